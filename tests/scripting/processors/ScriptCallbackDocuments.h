#pragma once

// The callback documents of the script MIDI processor, for test modules
// that stand in for one: onInit, onNoteOn, onNoteOff, onController,
// onTimer, and onControl with "number value", in this order. And the text
// of one callback of any script module set from its body.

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

// Sets callback index of the module: its body inside the callback's
// function (onInit, index 0: the whole text).
inline void setCallbackBody (JavascriptProcessor& p, int index, const juce::String& body)
{
    auto* d = p.getCallbackDocument (index);

    if (index == 0)
    {
        d->setTextNow (body);
        return;
    }

    d->setTextNow ("function " + d->getCallbackId().toString() + "(" + d->getParameterNames().joinIntoString (", ") + ")\n{\n" + body
                   + "\n}\n");
}

} // namespace vantor::test
