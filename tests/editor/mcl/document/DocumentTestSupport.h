#pragma once

// What the document-model tests share: the monospaced test font, a code
// document with its text document, and a check that the layout entries are
// in step with the code document.

#include "editor/mcl/document/TextDocument.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace juce
{
// Points print as (line, column) in failure messages.
inline void PrintTo (const Point<int>& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}
} // namespace juce

namespace mcl
{
inline void PrintTo (const Selection& s, std::ostream* os)
{
    *os << "(" << s.head.x << ", " << s.head.y << ")-(" << s.tail.x << ", " << s.tail.y << ")";
}
} // namespace mcl

namespace juce
{
// Selection lists print entry by entry.
inline void PrintTo (const Array<mcl::Selection>& list, std::ostream* os)
{
    *os << "{";

    for (const auto& s : list)
    {
        *os << " ";
        mcl::PrintTo (s, os);
    }

    *os << " }";
}
} // namespace juce

namespace mcl::test
{

inline juce::Font codeFont()
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), 15.0f, juce::Font::plain);
}

// A code document holding a text (its undo history empty) and a text
// document on it.
struct EditedDocument
{
    explicit EditedDocument (const juce::String& text, float lineSpacing = 1.5f)
    {
        code.replaceAllContent (text);
        code.getUndoManager().clearUndoHistory();
        doc = std::make_unique<TextDocument> (code, codeFont(), lineSpacing);
    }

    juce::CodeDocument code;
    std::unique_ptr<TextDocument> doc;
};

// Entry texts equal the code document's lines (without line breaks), and
// the line positions equal a fresh rebuild.
inline ::testing::AssertionResult layoutInStep (TextDocument& doc)
{
    auto& code = doc.getCodeDocument();
    auto& layout = doc.getLayout();

    if (layout.size() != code.getNumLines())
        return ::testing::AssertionFailure() << layout.size() << " entries for " << code.getNumLines() << " lines";

    for (int i = 0; i < layout.size(); ++i)
    {
        const auto expected = code.getLine (i).removeCharacters ("\r\n");

        if (layout.getText (i) != expected)
            return ::testing::AssertionFailure() << "line " << i << ": \"" << layout.getText (i) << "\" for \""
                                                 << expected << "\"";
    }

    const auto positions = doc.getLinePositions();
    doc.rebuildLinePositions();

    if (positions != doc.getLinePositions())
        return ::testing::AssertionFailure() << "line positions out of step";

    return ::testing::AssertionSuccess();
}

} // namespace mcl::test
