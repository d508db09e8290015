#pragma once

// MarkdownBlockText: the text of the markdown block being parsed, as runs of
// characters that share a font and a colour, turned into the block's
// juce::AttributedString when the block's element is made.
//
// juce::AttributedString is not built character by character: each append
// copies its whole text and walks all its runs, so a long line or a block of
// many style changes would cost the square of its size. Here a character
// joins the last run when its font and colour are those of the run (a new
// run otherwise) and the attributed text is made once per block, by joining
// halves of equal size (n log n in the block's characters and runs), with
// the same runs as appending them in turn would give.
//
// Threads: a plain value; the thread that parses.

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

namespace vantor
{

class MarkdownBlockText
{
public:
    struct Run
    {
        std::string utf8;
        int numCharacters = 0;
        juce::Font font;
        juce::Colour colour;
    };

    void append (juce::juce_wchar c, const juce::Font& font, juce::Colour colour);
    void append (const juce::String& text, const juce::Font& font, juce::Colour colour);

    // Every run in this font (runs that become equal are joined).
    void setFont (const juce::Font& font);

    void clear() { runs.clear(); numCharacters = 0; }

    int getLength() const noexcept { return numCharacters; }
    bool isEmpty() const noexcept { return numCharacters == 0; }
    juce::String getText() const;

    // True when the last character is this ASCII one (false when empty).
    bool endsWith (char asciiCharacter) const noexcept
    {
        return ! runs.empty() && ! runs.back().utf8.empty() && runs.back().utf8.back() == asciiCharacter;
    }

    const std::vector<Run>& getRuns() const noexcept { return runs; }

    // The runs as an attributed text with this line spacing (the other
    // settings as a new juce::AttributedString has them).
    juce::AttributedString toAttributedString() const;

    float lineSpacing = 0.0f;

private:
    std::vector<Run> runs;
    int numCharacters = 0;
};

} // namespace vantor
