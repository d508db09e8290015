// Inline text of MarkdownParser: one line of a block (or up to a "|" outside
// a code span) appended to the current block, with emphasis, code spans,
// line breaks and links.

#include "docs/elements/MarkdownElements.h"
#include "scripting/engine/parser/ScriptCharacters.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <string>

namespace vantor
{

// Each character is consumed before the switch sees it, so the line end or table bar that ends the
// loop is already gone from the reader on return. The inline state is left as it stands, so an
// open span goes on in the next call.
void MarkdownParser::parseText (bool)
{
    juce::juce_wchar c = 0;

    if (! reader.next (c))
        return;

    for (;;)
    {
        if (c == 0 || c == '\n' || c == '\r')
            return;

        switch (c)
        {
            case '|':
                if (! code)
                    return;

                appendCharacter (c);
                break;

            // The first blank takes the second with it, so three blanks give a line break and then
            // a blank. Unlike "*" and "[", this also holds inside a code span.
            case ' ':
                // Two blanks make a line break.
                if (reader.advanceIfNext (' '))
                    appendCharacter ('\n');
                else
                    appendCharacter (' ');
                break;

            case '*':
                if (code)
                    appendCharacter (c);
                else if (reader.advanceIfNext ('*'))
                    toggleBold();
                else
                    toggleItalic();
                break;

            case '`':
                toggleCode();
                break;

            case '[':
                if (code)
                    appendCharacter (c);
                else
                    parseLink();
                break;

            default:
                appendCharacter (c);
                break;
        }

        if (! reader.next (c))
            return;
    }
}

void MarkdownParser::toggleBold()
{
    // The height is read before the font is replaced, so text of another size than the style's
    // keeps its size across the switch.
    bold = ! bold;
    const auto height = currentFont.getHeight();
    currentFont = (bold ? styleData.getBoldFont() : styleData.font).withHeight (height);
}

void MarkdownParser::toggleItalic()
{
    italic = ! italic;
    currentFont = italic ? FontHelpers::toItalicFont (currentFont) : FontHelpers::toPlainFont (currentFont);
}

void MarkdownParser::toggleCode()
{
    code = ! code;

    // The traits are read from the outgoing font because the new one is built from scratch.
    // Boldness is taken from the typeface's name, not from the font's flag.
    const auto height = currentFont.getHeight();
    const bool wasBold = currentFont.getTypefaceName().contains ("Bold");
    const bool wasItalic = currentFont.isItalic();
    const bool wasUnderlined = currentFont.isUnderlined();

    auto f = (code ? getCodeSpanFont() : styleData.font.withHeight (styleData.fontSize)).withHeight (height);

    // Only flags that change are set: setting one makes JUCE look the
    // typeface up again by name.
    if (f.isBold() != wasBold)
        f.setBold (wasBold);

    if (f.isItalic() != wasItalic)
        f.setItalic (wasItalic);

    if (f.isUnderlined() != wasUnderlined)
        f.setUnderline (wasUnderlined);

    currentFont = f;
    currentColour = code ? styleData.textColour : styleData.textColour.withAlpha ((juce::uint8) 0xcc);
}

// parseText has already consumed the opening bracket. The first "]" closes the text, and only a
// "(" directly after it starts an address: "[a] (b)" appends "[a]" as plain text, and parseText
// goes on with the blank.
void MarkdownParser::parseLink()
{
    std::string text, url;
    bool containsCode = false, closed = false, valid = false;
    juce::juce_wchar c = 0;

    while (reader.next (c))
    {
        if (c == ']')
        {
            closed = true;
            break;
        }

        // Backticks are dropped from the visible text; a single one puts the whole link in the
        // code font.
        if (c == '`')
        {
            containsCode = true;
            continue;
        }

        // Gathered as bytes and converted once after the loop: juce::String searches for its end
        // on every append, so a long link would cost the square of its length.
        ScriptCharacters::appendUtf8 (text, c);
    }

    if (closed && reader.advanceIfNext ('('))
    {
        while (reader.next (c))
        {
            if (c == ')')
            {
                valid = true;
                break;
            }

            ScriptCharacters::appendUtf8 (url, c);
        }
    }

    auto linkText = juce::String::fromUTF8 (text.data(), (int) text.size());

    // Compared in lower case but cut from the text as written: "Button: Open" shows "Open".
    if (linkText.substring (0, 8).toLowerCase() == "button: ")
        linkText = linkText.substring (8);

    if (! valid)
    {
        // The text as it was written, in the font and colour of the last run.
        const auto& runs = currentBlock.getRuns();
        const auto font = runs.empty() ? juce::Font() : runs.back().font;
        const auto colour = runs.empty() ? juce::Colour (0xff000000) : runs.back().colour;
        currentBlock.append ("[" + linkText + "]", font, colour);
        return;
    }

    // Taken before the append and counted in characters: after "See ", the link "docs" starts at 4
    // and gets the range 4 to 8.
    const auto start = currentBlock.getLength();
    const auto textLength = linkText.length();

    auto linkFont = (containsCode ? getCodeSpanFont() : styleData.font).withHeight (styleData.fontSize);
    linkFont.setUnderline (true);
    currentBlock.append (linkText, linkFont, juce::Colour (linkTextColour));

    currentFont = (code ? getCodeSpanFont() : styleData.font).withHeight (styleData.fontSize);

    LinkHotspot hotspot;
    hotspot.valid = true;
    hotspot.url = MarkdownLink (getLinkRoot(), juce::String::fromUTF8 (url.data(), (int) url.size()));
    hotspot.displayText = linkText;
    hotspot.urlRange = { start, start + textLength };
    currentHotspots.add (hotspot);

    // getHotspotAt gives up at once on a page without links, so a hotspot is only found with this
    // set.
    containsLinks = true;
}

} // namespace vantor
