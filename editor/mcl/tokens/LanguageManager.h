#pragma once

// LanguageManager: what the code editor learns from the language of its
// text: the colouring tokeniser, the fold ranges (rebuilt by the editor
// after every edit that spans more than one row), the labels of fold
// ranges, inline values, the language's completion token providers and
// the set-up of an editor. A TextEditor owns at most one; without one it
// has no fold ranges.
//
// This is the interface with the defaults that need nothing of a language:
// no fold ranges, no inline values, no set-up. Languages derive from it.
//
// Threads: message thread only.

#include "editor/mcl/document/FoldableLineRange.h"
#include "editor/mcl/tokens/TokenCollection.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace mcl
{

class TextEditor;

class LanguageManager
{
public:
    struct InlineValue
    {
        int line = 0;
        int column = 0;
        juce::String text;
    };

    virtual ~LanguageManager();

    // A new tokeniser; the caller owns it.
    virtual juce::CodeTokeniser* createTokeniser() = 0;

    // The root fold ranges of the whole document (nested ones in their
    // parents' children). None by default.
    virtual FoldableLineRange::List createFoldRanges (const juce::CodeDocument& doc);

    virtual juce::Identifier getLanguageIdentifier() const = 0;

    // True when the editor is to draw the collected values; by default
    // nothing is collected.
    virtual bool collectInlineValues (juce::Array<InlineValue>& values);

    // Rewrites the label of a fold range (the text of its first line).
    virtual void rewriteBookmarkTitle (juce::String& title) = 0;

    virtual void registerTokenProviders (TokenCollection* collection) = 0;

    // Sets an editor up for the language; nothing by default.
    virtual void prepare (TextEditor& editor);

    bool skipHashLines = false;
};

} // namespace mcl
