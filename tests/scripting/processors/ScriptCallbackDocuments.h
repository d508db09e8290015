#pragma once

// The callback documents of the script MIDI processor, for test modules
// that stand in for one: onInit, onNoteOn, onNoteOff, onController,
// onTimer, and onControl with "number value", in this order.

#include "scripting/processors/JavascriptProcessor.h"

#include <juce_core/juce_core.h>

namespace vantor::test
{

inline void addScriptMidiCallbackDocuments (juce::OwnedArray<JavascriptProcessor::SnippetDocument>& documents)
{
    documents.add (new JavascriptProcessor::SnippetDocument ("onInit"));
    documents.add (new JavascriptProcessor::SnippetDocument ("onNoteOn"));
    documents.add (new JavascriptProcessor::SnippetDocument ("onNoteOff"));
    documents.add (new JavascriptProcessor::SnippetDocument ("onController"));
    documents.add (new JavascriptProcessor::SnippetDocument ("onTimer"));
    documents.add (new JavascriptProcessor::SnippetDocument ("onControl", "number value"));
}

} // namespace vantor::test
