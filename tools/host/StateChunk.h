#pragma once

// The plug-in's state chunk "ControlData" inside the state record that the
// harness's VST3 host keeps (the component state; the VST3 wrapper appends
// its private data after the tree), and the record with a property of the
// chunk changed. Pure functions; any thread.

#include <juce_audio_processors/juce_audio_processors.h>

namespace vantor::harness
{

// The plug-in's own chunk inside the host's state record.
inline juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* c = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (c->getAllSubText());

    return component;
}

// The host's state record with another component state.
inline juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& component)
{
    juce::MemoryBlock result;
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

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

// The chunk's tree (invalid when the record holds none).
inline juce::ValueTree controlDataOf (const juce::MemoryBlock& hostState)
{
    const auto component = componentStateOf (hostState);
    return juce::ValueTree::readFromData (component.getData(), component.getSize());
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
