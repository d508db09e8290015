/*
 * Collects a block's text as UTF-8 runs and keeps character counts beside the bytes. Both append
 * forms end in the single-character one, so the rule for starting a run sits in one place. setFont
 * rebuilds the runs, and toAttributedString reads them without changing them.
 */
#include "docs/elements/MarkdownBlockText.h"

#include "scripting/engine/parser/ScriptCharacters.h"

namespace vantor
{

void MarkdownBlockText::append (juce::juce_wchar c, const juce::Font& font, juce::Colour colour)
{
    // The empty test comes first because back() on an empty vector is undefined.
    if (runs.empty() || runs.back().colour != colour || runs.back().font != font)
        runs.push_back ({ {}, 0, font, colour });

    ScriptCharacters::appendUtf8 (runs.back().utf8, c);
    ++runs.back().numCharacters;
    ++numCharacters;
}

void MarkdownBlockText::append (const juce::String& text, const juce::Font& font, juce::Colour colour)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        append (p.getAndAdvance(), font, colour);
}

void MarkdownBlockText::setFont (const juce::Font& font)
{
    std::vector<Run> joined;

    for (auto& r : runs)
    {
        // The font is left out of the test because every run gets the same one: two red runs in
        // different fonts become one. The total count stays, as only the split changes.
        if (! joined.empty() && joined.back().colour == r.colour)
        {
            joined.back().utf8 += r.utf8;
            joined.back().numCharacters += r.numCharacters;
            continue;
        }

        joined.push_back (std::move (r));
        joined.back().font = font;
    }

    runs = std::move (joined);
}

juce::String MarkdownBlockText::getText() const
{
    std::string all;

    for (const auto& r : runs)
        all += r.utf8;

    return juce::String::fromUTF8 (all.data(), (int) all.size());
}

juce::AttributedString MarkdownBlockText::toAttributedString() const
{
    std::vector<juce::AttributedString> parts;
    parts.reserve (runs.size());

    for (const auto& r : runs)
    {
        juce::AttributedString part;
        part.append (juce::String::fromUTF8 (r.utf8.data(), (int) r.utf8.size()), r.font, r.colour);
        parts.push_back (std::move (part));
    }

    // Neighbours joined level by level: every level copies each character
    // and run once.
    while (parts.size() > 1)
    {
        std::vector<juce::AttributedString> next;
        next.reserve ((parts.size() + 1) / 2);

        // Five parts become 0+1, 2+3 and 4 alone, then two parts, then one; appending the right
        // neighbour to the left keeps the text in order.
        for (size_t i = 0; i < parts.size(); i += 2)
        {
            if (i + 1 < parts.size())
                parts[i].append (parts[i + 1]);

            next.push_back (std::move (parts[i]));
        }

        parts = std::move (next);
    }

    // Without runs there is no front() to take, so an empty text gets the line spacing.
    juce::AttributedString result = parts.empty() ? juce::AttributedString() : std::move (parts.front());
    result.setLineSpacing (lineSpacing);
    return result;
}

} // namespace vantor
