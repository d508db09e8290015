#pragma once

// The plug-in's state chunk "ControlData" inside the state record that the
// harness's VST3 host keeps (the component state; the VST3 wrapper appends
// its private data after the tree), and the record with a property of the
// chunk changed. A record may come from a file (--state-in), so each layer
// goes through the checked reader (core/compression/ValueTreeReader.h): the
// record's XML text, the Base64 texts of its states and the chunk's tree.
// Pure functions; any thread.

#include "core/compression/ValueTreeReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vantor::harness
{

// The record's XML, or null when the record is none (JUCE's binary form of
// an XML text: a magic number, the text's byte count from 1 to the largest
// int, the text, cut at the record's end as JUCE's host cuts it) or its text
// is no valid UTF-8 or no XML that JUCE's parser reads without running out
// of stack (nested too deeply, entities of its own). JUCE's own reading of a
// record (AudioProcessor::getXmlFromBinary) checks none of this.
inline std::unique_ptr<juce::XmlElement> hostStateXml (const juce::MemoryBlock& hostState)
{
    constexpr juce::uint32 xmlRecordMagic = 0x21324356; // AudioProcessor::copyXmlToBinary's

    const auto* bytes = static_cast<const char*> (hostState.getData());
    const auto size = hostState.getSize();

    if (size <= 8 || juce::ByteOrder::littleEndianInt (bytes) != xmlRecordMagic)
        return {};

    // JUCE's host reads the count as an int: one past the largest int is
    // negative to it, and it restores nothing from such a record.
    const auto stated = juce::ByteOrder::littleEndianInt (bytes + 4);

    if (stated == 0 || stated > (juce::uint32) std::numeric_limits<int>::max())
        return {};

    const auto length = juce::jmin (size - 8, (size_t) stated);

    if (length > (size_t) std::numeric_limits<int>::max() || ! juce::CharPointer_UTF8::isValidString (bytes + 8, (int) length))
        return {};

    const auto text = juce::String::fromUTF8 (bytes + 8, (int) length);

    if (! ValueTreeReader::isSafeToParseXml (text))
        return {};

    return juce::parseXML (text);
}

// The names of the record's states that JUCE's VST3 host hands to the
// plug-in, each a Base64 text of JUCE's MemoryBlock form.
inline const juce::StringArray& hostStateParts()
{
    static const juce::StringArray parts { "IComponent", "IEditController" };
    return parts;
}

// What keeps JUCE's VST3 host from reading the record safely, or an empty
// text: the record must be readable (hostStateXml), hold the plug-in's
// component state and give each of its states (hostStateParts) a Base64
// text whose byte count its characters hold (JUCE's decoder reserves what
// the count says).
inline juce::String hostStateProblem (const juce::MemoryBlock& hostState)
{
    const auto xml = hostStateXml (hostState);

    if (xml == nullptr)
        return "it is no VST3 host state that JUCE's host reads (a binary XML record, valid UTF-8 nested at most "
               + juce::String (ValueTreeReader::maxDepth) + " deep)";

    if (xml->getChildByName ("IComponent") == nullptr)
        return "it holds no component state of a plug-in";

    for (const auto& part : hostStateParts())
        if (auto* e = xml->getChildByName (part))
            if (ValueTreeReader::getBase64Size (e->getAllSubText()) < 0)
                return "its " + part + " state is no Base64 text whose byte count its characters hold";

    return {};
}

// The plug-in's own chunk inside the host's state record (empty when the
// record or its component state cannot be read).
inline juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;

    if (auto xml = hostStateXml (hostState))
        if (auto* c = xml->getChildByName ("IComponent"))
            ValueTreeReader::fromBase64 (c->getAllSubText(), component);

    return component;
}

// The host's state record with another component state (empty when the
// record cannot be read).
inline juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& component)
{
    juce::MemoryBlock result;
    auto xml = hostStateXml (hostState);

    if (xml == nullptr)
        return result;

    if (auto* c = xml->getChildByName ("IComponent"))
    {
        c->deleteAllTextElements();
        c->addTextElement (component.toBase64Encoding());
    }

    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

// The chunk's tree, invalid when the record holds none or one that the
// checked reader refuses (a count past its end, trees nested deeper than
// ValueTreeReader::maxDepth).
inline juce::ValueTree controlDataOf (const juce::MemoryBlock& hostState)
{
    return ValueTreeReader::read (componentStateOf (hostState));
}

// The record with the chunk's "CurrentExpansion" naming the library (none
// for an empty name); an empty block when the record holds no chunk.
inline juce::MemoryBlock withCurrentLibrary (const juce::MemoryBlock& hostState, const juce::String& library)
{
    auto chunk = controlDataOf (hostState);

    if (! chunk.isValid())
        return {};

    if (library.isEmpty())
        chunk.removeProperty ("CurrentExpansion", nullptr);
    else
        chunk.setProperty ("CurrentExpansion", library, nullptr);

    juce::MemoryOutputStream out;
    chunk.writeToStream (out);
    return withComponentState (hostState, out.getMemoryBlock());
}

} // namespace vantor::harness
