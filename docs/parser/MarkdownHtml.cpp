#include "docs/parser/MarkdownHtml.h"

#include "docs/MarkdownLink.h"
#include "docs/elements/MarkdownTextLayout.h"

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

juce::String markdownRunsToHtml (const juce::AttributedString& text, int& linkCounter, const std::vector<int>& linkBreaks)
{
    auto nextBreak = linkBreaks.begin();

    const auto content = text.getText();
    const auto length = content.length();
    auto position = content.getCharPointer();
    int index = 0;

    juce::String html;
    html.preallocateBytes (content.getNumBytesAsUTF8() + 16);

    for (int a = 0; a < text.getNumAttributes(); ++a)
    {
        const auto& attribute = text.getAttribute (a);
        const auto range = attribute.range.getIntersectionWith ({ 0, length });

        // Runs come in order: the text is walked once.
        if (range.getStart() < index)
            continue;

        position += (range.getStart() - index);
        const auto start = position;
        position += range.getLength();
        index = range.getEnd();

        const auto& font = attribute.font;

        auto asHtmlText = [] (juce::CharPointer_UTF8 from, juce::CharPointer_UTF8 to)
        {
            return MarkdownLink::Helpers::replaceAll (juce::String (from, to), "\n", "<br>");
        };

        if (font.isUnderlined())
        {
            // One <a> per piece between the breaks inside the run.
            auto pieceStart = start;
            auto pieceIndex = range.getStart();

            for (;;)
            {
                while (nextBreak != linkBreaks.end() && *nextBreak <= pieceIndex)
                    ++nextBreak;

                const auto pieceEnd = (nextBreak != linkBreaks.end() && *nextBreak < range.getEnd()) ? *nextBreak : range.getEnd();
                auto endPosition = pieceStart;
                endPosition += (pieceEnd - pieceIndex);

                html << createHtmlTag (asHtmlText (pieceStart, endPosition), "a",
                                       "href=\"{LINK" + juce::String (linkCounter++) + "}\"");

                pieceStart = endPosition;
                pieceIndex = pieceEnd;

                if (pieceIndex >= range.getEnd())
                    break;
            }

            continue;
        }

        const auto runText = asHtmlText (start, position);

        if (isBoldFont (font))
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
