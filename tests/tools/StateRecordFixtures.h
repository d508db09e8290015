#pragma once

// Host state records as the harness's VST3 host keeps them (JUCE's binary XML
// record with Base64 states), whole or damaged, for the tests of the
// harness's state files.

#include <juce_audio_processors/juce_audio_processors.h>

namespace vantor::test
{

// A record whose component state (and, when given, editor state) is the
// bytes given, as JUCE's host writes it.
inline juce::MemoryBlock hostRecordWithComponent (const juce::MemoryBlock& component, const juce::String& editorText = {})
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());

    if (editorText.isNotEmpty())
        state.createNewChildElement ("IEditController")->addTextElement (editorText);

    juce::MemoryBlock record;
    juce::AudioProcessor::copyXmlToBinary (state, record);
    return record;
}

// A record of the text's bytes given, framed as JUCE frames one (a magic
// number, the text's byte count, the text and a terminating zero).
inline juce::MemoryBlock hostRecordOfBytes (const void* text, size_t numBytes)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) numBytes);
    out.write (text, numBytes);
    out.writeByte (0);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock hostRecordOfText (const juce::String& xmlText)
{
    return hostRecordOfBytes (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
}

// JUCE's binary form of a tree of type "ControlData" whose child of type "a"
// holds one such child, and so on, `depth` trees in all, written byte by
// byte (building such a tree and writing it would recurse as deep).
inline juce::MemoryBlock nestedChunk (int depth)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < depth; ++i)
    {
        out.writeString (i == 0 ? "ControlData" : "a");
        out.writeCompressedInt (0);                       // properties
        out.writeCompressedInt (i + 1 < depth ? 1 : 0);   // children
    }

    return out.getMemoryBlock();
}

// A record whose XML nests `depth` elements inside its root before the
// component state.
inline juce::MemoryBlock nestedHostRecord (int depth)
{
    // Written as bytes: appending to a juce::String measures all of it again.
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><VST3PluginState>";

    for (int i = 0; i < depth; ++i)
        text.write ("<a>", 3);

    for (int i = 0; i < depth; ++i)
        text.write ("</a>", 4);

    text << "<IComponent>" << nestedChunk (1).toBase64Encoding() << "</IComponent></VST3PluginState>";
    return hostRecordOfBytes (text.getData(), text.getDataSize());
}

} // namespace vantor::test
