#pragma once

// The languages of the code editor beyond the C-like defaults.
//
// XmlLanguage ("XML"): JUCE's XML colouring; one fold range per element
// that spans lines, self-closing elements over several lines as children of
// the enclosing element; labels shown as "<Tag (value)>" with the first of
// the attributes FileName, ID, id, name, file; no breakpoints.
//
// MarkdownLanguage ("Markdown"): headings of levels 1 to 3 fold to the
// line before the next heading of the same or a higher level, nested by
// level; fenced blocks ("``", "--", and "##" inside a block, at a line's
// start) fold between their two marker lines; labels lose their '#'
// characters; no breakpoints and no completion.
//
// Threads: message thread only.

#include "editor/mcl/tokens/LanguageManager.h"

namespace mcl
{

class XmlLanguage : public LanguageManager
{
public:
    juce::CodeTokeniser* createTokeniser() override;
    FoldableLineRange::List createFoldRanges (const juce::CodeDocument& doc) override;
    juce::Identifier getLanguageIdentifier() const override { return "XML"; }
    void rewriteBookmarkTitle (juce::String& title) override;
    void registerTokenProviders (TokenCollection*) override {}
    void prepare (TextEditor& editor) override { prepareWithoutBreakpoints (editor); }
};

class MarkdownLanguage : public LanguageManager
{
public:
    juce::CodeTokeniser* createTokeniser() override { return nullptr; }
    FoldableLineRange::List createFoldRanges (const juce::CodeDocument& doc) override;
    juce::Identifier getLanguageIdentifier() const override { return "Markdown"; }
    void rewriteBookmarkTitle (juce::String& title) override { removeLeadingHashes (title); }
    void registerTokenProviders (TokenCollection*) override {}
    void prepare (TextEditor& editor) override { prepareWithoutCompletion (editor); }
};

} // namespace mcl
