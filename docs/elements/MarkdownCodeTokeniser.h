#pragma once

// Colouring tokenisers of markdown texts (juce::CodeTokeniser kind).
//
// MarkdownCodeTokeniser colours markdown source; after white space the next
// character decides the token:
// - "#" headline (1), ">" quote (4, "comment"), "|" table row (7): the rest
//   of the line;
// - "*": the run of stars, the text up to the next star, the closing run
//   (2, "highlighted");
// - a backquote: up to and with the closing backquote, or to the end (3);
// - "!" or "[": up to the next "]", then up to the next ")" and one more
//   character (6, "link");
// - "-": "---" starts a header block that runs to the next line starting
//   with "---" (or to the end, 5); "-x" and "--x" are one normal token of
//   two and three characters;
// - anything else: one character (0).
// Types: 0 normal, 1 headline, 2 highlighted, 3 fixed, 4 comment,
// 5 metadata, 6 link, 7 table.
//
// MarkdownParser::SnippetTokeniser colours snippet code blocks: a "{"
// starts a content token (1) to the end of the line, every other character
// is one normal token (0).
//
// Each token consumes every character it looks at, so a text is read in
// time linear in its length, and every call advances the iterator or finds
// it at the end (where it reads nothing and returns 0).
//
// Threads: the thread of the editor that uses them (the message thread).

#include "docs/parser/MarkdownParser.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace vantor
{

class MarkdownCodeTokeniser : public juce::CodeTokeniser
{
public:
    enum Token
    {
        normal = 0,
        headline,
        highlighted,
        fixed,
        comment,
        metadata,
        link,
        table
    };

    int readNextToken (juce::CodeDocument::Iterator& source) override;
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;
};

class MarkdownParser::SnippetTokeniser : public juce::CodeTokeniser
{
public:
    enum Token
    {
        normal = 0,
        content
    };

    int readNextToken (juce::CodeDocument::Iterator& source) override;
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;
};

} // namespace vantor
