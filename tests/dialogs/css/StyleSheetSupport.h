#pragma once

// Helpers of the style-sheet tests: sheets built from texts, values read
// back by name and state.

#include "dialogs/css/parser/StyleSheetParser.h"

#include <gtest/gtest.h>

namespace vantor::simple_css::test
{

inline StyleSheet::Collection buildSheets (const juce::String& code)
{
    StyleSheet::Parser parser (code);
    const auto error = parser.parse();
    EXPECT_EQ (error, juce::String()) << code;
    return parser.expandShorthands();
}

// The first sheet of a text.
inline StyleSheet::Ptr firstSheet (const juce::String& code)
{
    auto sheets = buildSheets (code);
    return sheets.getFirst();
}

inline juce::String valueOf (const StyleSheet::Ptr& sheet, const juce::String& name, int state = 0,
                             PseudoElementType element = PseudoElementType::None)
{
    if (sheet == nullptr)
        return "<no sheet>";

    return sheet->getPropertyValue ({ name, PseudoState (state, element) }).toString();
}

// The names of a list's properties, in order, joined by ",".
inline juce::String propertyNames (const StyleSheet& sheet, PseudoElementType element = PseudoElementType::None)
{
    juce::StringArray names;

    for (auto& p : sheet.getProperties (element))
        names.add (p.name);

    return names.joinIntoString (",");
}

} // namespace vantor::simple_css::test
