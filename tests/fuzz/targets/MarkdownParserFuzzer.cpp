// libFuzzer target: the input is a markdown text (any bytes, UTF-8 or not),
// as library help texts and downloaded documentation give them. It is set
// as a parser's new text (which parses it) and given to a parser's
// constructor and parsed. Whatever the bytes, this must end without a crash
// or undefined behaviour, with a result, every element on a line of the
// text, every link of a block inside the block's text and no links in an
// element without text. The page is then laid out at a width (finite
// heights and link areas), searched, hit-tested, mapped from lines to
// heights and written as HTML.
//
// Run with scripts/fuzz markdown_parser_fuzzer <seconds>; the seeds are
// tests/fuzz/corpus/markdown_parser/.

#include "docs/elements/MarkdownElements.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace
{

void check (const vantor::MarkdownParser& parser)
{
    const auto text = parser.getCurrentText();

    if (! juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), -1))
        std::abort();

    const int lines = text.retainCharacters ("\n").length();

    using Kind = vantor::MarkdownParser::Element::Kind;

    for (const auto* e : parser.getElements())
    {
        if (e->getLineNumber() < 0 || e->getLineNumber() > lines)
            std::abort();

        // Elements without text of their own hold no links; an image holds
        // its own (the picture's source in the export).
        const auto kind = e->getKind();

        if ((kind == Kind::HorizontalRuler || kind == Kind::CodeBlock || kind == Kind::ActionButton
             || kind == Kind::ContentFooter)
            && ! e->hotspots.isEmpty())
            std::abort();

        if (kind == Kind::ImageElement && e->hotspots.size() != 1)
            std::abort();

        if (auto* t = dynamic_cast<const vantor::MarkdownParser::TextBlock*> (e))
        {
            const auto length = t->content.getText().length();

            for (const auto& h : e->hotspots)
                if (h.urlRange.getStart() < 0 || h.urlRange.getEnd() > length)
                    std::abort();
        }
    }
}

void layOut (vantor::MarkdownParser& parser, float width)
{
    float y = 0.0f;

    for (auto* e : parser.getElements())
    {
        const auto h = e->getHeightForWidthCached (width);

        if (! std::isfinite (h) || h < 0.0f)
            std::abort();

        for (const auto& hotspot : e->hotspots)
            if (! hotspot.area.isFinite())
                std::abort();

        e->searchInContent ("ab");
        e->renderHtml ({});
        y += e->getTopMargin() + h;
    }

    if (! std::isfinite (y))
        std::abort();

    parser.getHotspotAt ({ width * 0.5f, y * 0.5f }, { 0.0f, 0.0f, width, y });
    parser.getLineForY (y * 0.5f);

    if (! std::isfinite (parser.getYForLine (1)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The fonts stay for the whole run, as they do while a view shows a page.
    static juce::SharedResourcePointer<vantor::MarkdownParser::SharedFonts> fonts;

    // fromUTF8 with a size copies the bytes as they are: the parser checks them.
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data),
                                              (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

    vantor::MarkdownParser parser ("");
    parser.setNewText (text);
    check (parser);
    layOut (parser, 300.0f);
    layOut (parser, size > 0 && (data[0] & 1) ? -1.0f : std::numeric_limits<float>::quiet_NaN());

    vantor::MarkdownParser constructed (text);
    constructed.setCreateFooter (true);
    constructed.parse();
    check (constructed);
    return 0;
}
