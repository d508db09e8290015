#pragma once

// What the document-model tests share: the monospaced test font and a
// check that the layout entries are in step with the code document.

#include "editor/mcl/document/TextDocument.h"

#include <gtest/gtest.h>

namespace mcl::test
{

inline juce::Font codeFont()
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), 15.0f, juce::Font::plain);
}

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
