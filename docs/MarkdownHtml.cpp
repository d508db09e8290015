/*
 * Turns styled text into HTML by walking its attribute runs once and choosing one tag for each run
 * from its font. Link targets are not known here, so a link run gets a numbered placeholder as its
 * address. The same tag helper serves all kinds of runs.
 */
#include "docs/MarkdownHtml.h"

#include "docs/MarkdownLink.h"
#include "docs/MarkdownTextLayout.h"

namespace vantor
{

namespace
{
    // A bold font as the grammar makes them: the bold flag, or a typeface
    // of its own whose name or style says so (Lato Bold).
    bool isBoldFont (const juce::Font& f)
    {
        return f.isBold() || f.getTypefaceStyle().containsIgnoreCase ("Bold")
               || f.getTypefaceName().containsIgnoreCase ("Bold");
    }
}

juce::String markdownRunsToHtml (const juce::AttributedString& text, int& linkCounter)
{
    const auto content = text.getText();
    const auto length = content.length();
    auto position = content.getCharPointer();
    int index = 0;

    juce::String html;
    html.preallocateBytes (content.getNumBytesAsUTF8() + 16);

    for (int a = 0; a < text.getNumAttributes(); ++a)
    {
        const auto& attribute = text.getAttribute (a);
        // Clipped to the text, so the character pointer cannot run past its end. The pointer moves
        // along with index because reaching a character of a UTF-8 string by number means counting
        // from the start.
        const auto range = attribute.range.getIntersectionWith ({ 0, length });

        // Runs come in order: the text is walked once.
        if (range.getStart() < index)
            continue;

        position += (range.getStart() - index);
        const auto start = position;
        position += range.getLength();
        index = range.getEnd();

        const auto runText = MarkdownLink::Helpers::replaceAll (juce::String (start, position), "\n", "<br>");
        const auto& font = attribute.font;

        // The first match wins: a bold link becomes only a link. The counter belongs to the
        // caller, so numbering goes on over several texts: {LINK0}, {LINK1}.
        if (font.isUnderlined())
            html << createHtmlTag (runText, "a", "href=\"{LINK" + juce::String (linkCounter++) + "}\"");
        else if (isBoldFont (font))
            html << createHtmlTag (runText, "b");
        else if (font.isItalic())
            html << createHtmlTag (runText, "i");
        else if (MarkdownTextLayout::isCodeFont (font))
            html << createHtmlTag (runText, "code");
        else
            html << runText;
    }

    return html;
}

juce::String createHtmlTag (const juce::String& text, const juce::String& tag, const juce::String& attributes)
{
    juce::String html;
    html << "<" << tag;

    if (attributes.isNotEmpty())
        html << " " << attributes;

    html << ">" << text << "</" << tag << ">\n";
    return html;
}

} // namespace vantor
