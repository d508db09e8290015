#pragma once

// Shared by the web-view tests: one resource of a "WebViewResources" tree.

#include <juce_data_structures/juce_data_structures.h>

namespace vantor::test
{

inline juce::ValueTree resourceChild (const juce::String& path, const juce::String& mime, const juce::String& content)
{
    juce::ValueTree child ("Resource");
    child.setProperty ("path", path, nullptr);
    child.setProperty ("mime-type", mime, nullptr);
    child.setProperty ("data", juce::MemoryBlock (content.toRawUTF8(), content.getNumBytesAsUTF8()), nullptr);
    return child;
}

} // namespace vantor::test
