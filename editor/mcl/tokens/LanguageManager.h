#pragma once

// LanguageManager: what the code editor learns from the language of its
// text: the colouring tokeniser, the fold ranges (rebuilt by the editor
// after every edit that spans more than one row), the labels of fold
// ranges, inline values, the language's completion token providers, the
// set-up of an editor and how a line is commented out. A TextEditor owns at
// most one (TextEditor::setLanguageManager installs it).
//
// The defaults describe a C-like language: braces open fold ranges, "//"
// starts a line comment, "/*" and "*/" enclose block comments, double quotes
// enclose strings (without an escape character). The fold tree is rebuilt
// from the whole document on every call.
//
// Threads: message thread only.

#include "editor/mcl/document/FoldableLineRange.h"
#include "editor/mcl/document/Selection.h"
#include "editor/mcl/tokens/TokenCollection.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace mcl
{

class TextDocument;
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

    // A new tokeniser; the caller owns it. Null keeps the editor's own.
    virtual juce::CodeTokeniser* createTokeniser() = 0;

    // The root fold ranges of the whole document (nested ones in their
    // parents' children): the C-like builder by default.
    virtual FoldableLineRange::List createFoldRanges (const juce::CodeDocument& doc);

    virtual juce::Identifier getLanguageIdentifier() const = 0;

    // True when the editor is to draw the collected values; by default
    // nothing is collected.
    virtual bool collectInlineValues (juce::Array<InlineValue>& values);

    // Rewrites the label of a fold range (the text of its first line).
    virtual void rewriteBookmarkTitle (juce::String& title) = 0;

    // Fills a collection that no editor of this language has filled yet.
    virtual void registerTokenProviders (TokenCollection* collection) = 0;

    // This manager's editor joins a collection that an earlier editor of the
    // language filled (providers that serve one document add theirs here).
    // Nothing by default.
    virtual void joinTokenCollection (TokenCollection* collection);

    // Sets an editor up for the language; nothing by default.
    virtual void prepare (TextEditor& editor);

    // True when the probe's line starts (after blanks) with "//". The probe
    // is moved.
    virtual bool isCommentedLine (TextDocument& doc, Selection& probe);

    // With every caret on the first non-blank character of its line: adds
    // "//" there, or removes the two characters after every caret.
    virtual void setLineComment (TextEditor& editor, bool add);

    // The versions a language picks when they suit it.

    // Drops the leading '#' characters, then leading and trailing blanks.
    static void removeLeadingHashes (juce::String& title);
    // For languages without breakpoints.
    static void prepareWithoutBreakpoints (TextEditor& editor);
    // For languages without breakpoints and completion.
    static void prepareWithoutCompletion (TextEditor& editor);

    // The deepest nesting of fold ranges the builders create: blocks opened
    // deeper still make no range (their closings are matched to them), so
    // that a text of many thousand open braces or tags cannot build a tree
    // too deep for the walks and the release of its ranges.
    static constexpr int maxFoldDepth = 256;

    // When true the C-like builder skips from a '#' to the line's end
    // (preprocessor lines); when false a '#' counts as a '/'.
    bool skipHashLines = false;
};

} // namespace mcl
