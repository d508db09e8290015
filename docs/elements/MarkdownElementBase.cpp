// What every markdown element shares: the cached height, the selection and
// search highlights, the HTML links and their export, and over a parsed
// page the hit test of links and the mapping of source lines to heights.

#include "docs/elements/MarkdownElements.h"

#include "docs/database/MarkdownDatabaseHolder.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace vantor
{

// Keeps one height, for the last width asked; force lays out again at an unchanged width. Width
// and height are stored only after the layout has returned, so the pair stays matched. The mapping
// between lines and heights reads cachedHeight directly.
float MarkdownParser::Element::getHeightForWidthCached (float width, bool force)
{
    if (width == lastWidth && ! force)
        return cachedHeight;

    const auto height = getHeightForWidth (width);
    lastWidth = width;
    cachedHeight = height;
    return height;
}

void MarkdownParser::Element::drawHighlights (juce::Graphics& g, juce::Rectangle<float> area,
                                              juce::Point<float> bandTopLeft)
{
    if (selected)
    {
        g.setColour (parent->getStyleData().bgColour.contrasting (1.0f).withAlpha ((juce::uint8) 0x0d));
        g.fillRoundedRectangle (area.getX(), area.getY() - 6.0f, area.getWidth(), area.getHeight() + 12.0f, 3.0f);
    }

    if (searchResults.isEmpty())
        return;

    const auto red = juce::Colour (0xffff0000).withAlpha ((juce::uint8) 0x80);
    g.setColour (red);

    for (const auto& r : searchResults)
    {
        const auto moved = r + bandTopLeft;
        g.fillRoundedRectangle (moved, 3.0f);
        g.drawRoundedRectangle (moved, 3.0f, 1.0f);
    }
}

void MarkdownParser::Element::updateSearchResults (const juce::AttributedString& content, const juce::String& searchText,
                                                   float width, juce::Point<float> layoutOrigin)
{
    // Cleared first, so an empty search or one without a hit also removes the old marks.
    searchResults.clear();

    if (searchText.isEmpty())
        return;

    // Line feeds are not counted, because the ranges serve as glyph indices below.
    const auto ranges = findSearchRanges (content.getText(), searchText, false);

    if (ranges.isEmpty())
        return;

    MarkdownTextLayout searchLayout (content, width, stringWidthFunction, true);
    searchLayout.addXOffset (layoutOrigin.getX());
    searchLayout.addYOffset (layoutOrigin.getY());

    const auto numGlyphs = searchLayout.normalText.getNumGlyphs();

    for (const auto& r : ranges)
    {
        // The ranges ascend, so the later ones lie past the last glyph too. One that begins before
        // the end is cut: 8 to 12 with 10 glyphs becomes the two from 8.
        if (r.getStart() >= numGlyphs)
            break;

        const auto box = searchLayout.normalText.getBoundingBox (r.getStart(), juce::jmin (r.getLength(), numGlyphs - r.getStart()), true);

        if (box.isFinite() && ! box.isEmpty())
            searchResults.addWithoutMerging (box);
    }
}

// Finds the search text from left to right, with letter case counting and without overlaps: "aaaa"
// searched for "aa" gives 0 to 2 and 2 to 4. In "ab", a line feed and "cd", the hit "cd" is 2 to
// 4, or 3 to 5 with countNewlines.
juce::Array<juce::Range<int>> MarkdownParser::Element::findSearchRanges (const juce::String& text, const juce::String& searchText,
                                                                         bool countNewlines)
{
    juce::Array<juce::Range<int>> ranges;

    auto toCharacters = [] (const juce::String& s)
    {
        std::vector<juce::juce_wchar> characters;
        characters.reserve (s.getNumBytesAsUTF8());

        for (auto p = s.getCharPointer(); ! p.isEmpty();)
            characters.push_back (p.getAndAdvance());

        return characters;
    };

    const auto needle = toCharacters (searchText);
    const auto length = (int) needle.size();

    // A single character finds nothing, and an empty needle stops here before the code below could
    // index into it.
    if (length < 2)
        return ranges;

    const auto haystack = toCharacters (text);
    const auto size = (int) haystack.size();

    if (size < length)
        return ranges;

    // Where the search text starts (Knuth-Morris-Pratt, linear in both), so
    // that the walk below tests each place at once.
    std::vector<int> border ((size_t) length, 0);

    // border[i] is the length of the longest proper prefix of the needle that also ends at i:
    // "abab" gives 0, 0, 1, 2. After a mismatch the match goes on from there, without stepping
    // back in the text.
    for (int i = 1, k = 0; i < length; ++i)
    {
        while (k > 0 && needle[(size_t) i] != needle[(size_t) k])
            k = border[(size_t) k - 1];

        if (needle[(size_t) i] == needle[(size_t) k])
            ++k;

        border[(size_t) i] = k;
    }

    std::vector<bool> startsHere ((size_t) size, false);

    for (int i = 0, k = 0; i < size; ++i)
    {
        while (k > 0 && haystack[(size_t) i] != needle[(size_t) k])
            k = border[(size_t) k - 1];

        if (haystack[(size_t) i] == needle[(size_t) k])
            ++k;

        if (k == length)
        {
            startsHere[(size_t) (i - length + 1)] = true;
            // Falling back to the border instead of 0 marks overlapping starts as well ("aa" in
            // "aaaa" starts at 0, 1 and 2) and keeps k below length for the next comparison. The
            // walk below picks those that do not overlap.
            k = border[(size_t) k - 1];
        }
    }

    // A hit consumes its characters; a line feed outside a hit counts only
    // with countNewlines.
    for (int i = 0, position = 0; i < size;)
    {
        if (startsHere[(size_t) i])
        {
            ranges.add ({ position, position + length });
            i += length;
            position += length;
        }
        else
        {
            if (countNewlines || haystack[(size_t) i] != '\n')
                ++position;

            ++i;
        }
    }

    return ranges;
}

juce::RectangleList<float> MarkdownParser::Element::mergeOverlapping (std::vector<juce::Rectangle<float>> found)
{
    // In the order of their tops, a rectangle that ends above one can meet
    // no later one and is put aside. Merging each into all earlier ones
    // would take the square of the page's hits.
    std::stable_sort (found.begin(), found.end(), [] (const auto& a, const auto& b) { return a.getY() < b.getY(); });

    juce::RectangleList<float> merged, open;

    for (const auto& r : found)
    {
        const auto endsAbove = [&r] (const juce::Rectangle<float>& o) { return o.getBottom() <= r.getY(); };

        if (std::any_of (open.begin(), open.end(), endsAbove))
        {
            juce::RectangleList<float> stillOpen;

            for (const auto& o : open)
            {
                if (endsAbove (o))
                    merged.addWithoutMerging (o);
                else
                    stillOpen.addWithoutMerging (o);
            }

            open.swapWith (stillOpen);
        }

        // add cuts away what overlaps, so the open rectangles cover the same area without covering
        // a point twice. With rectangles from 0 to 10, 5 to 15 and 20 to 30 in height, the first
        // two meet here and are put aside when the third arrives.
        open.add (r);
    }

    for (const auto& o : open)
        merged.addWithoutMerging (o);

    return merged;
}

juce::String MarkdownParser::Element::renderHtml (const juce::File& exportRoot)
{
    const auto html = getHtml();

    if (hotspots.isEmpty() || ! html.contains ("{LINK"))
        return html;

    const bool useRoot = exportRoot.isDirectory();
    juce::StringArray replacements;

    // Replacement i belongs to hotspot i, the number used in the placeholders. An export root that
    // is not an existing folder is ignored.
    for (const auto& h : hotspots)
        replacements.add ((useRoot ? h.url.withRoot (exportRoot, false) : h.url).toString (MarkdownLink::HtmlPath));

    // One pass: what is put in is never searched again.
    const std::string source (html.toStdString());
    static constexpr char prefix[] = "{LINK";
    const size_t prefixLength = sizeof (prefix) - 1;
    std::string result;
    result.reserve (source.size());

    size_t from = 0;

    for (;;)
    {
        const auto found = source.find (prefix, from);

        if (found == std::string::npos)
            break;

        // The index in decimal, as written ("{LINK0}", "{LINK12}", never
        // "{LINK012}").
        auto p = found + prefixLength;
        const auto digitsStart = p;
        long long index = 0;

        // Ten digits at most, which fit a long long; the value is compared with the number of
        // links before it is narrowed to int. An eleventh digit stands where "}" is required, so
        // such a text stays as it is.
        while (p < source.size() && source[p] >= '0' && source[p] <= '9' && p - digitsStart < 10)
            index = index * 10 + (source[p++] - '0');

        const auto numDigits = p - digitsStart;
        const bool canonical = numDigits > 0 && (numDigits == 1 || source[digitsStart] != '0');

        if (canonical && p < source.size() && source[p] == '}' && index < replacements.size())
        {
            result.append (source, from, found - from);
            result += replacements[(int) index].toStdString();
            from = p + 1;
        }
        else
        {
            // Not a placeholder: the prefix is copied and the search goes on right after it, so
            // "{LINK{LINK0}" still gets its second part replaced.
            result.append (source, from, digitsStart - from);
            from = digitsStart;
        }
    }

    result.append (source, from, std::string::npos);
    return juce::String::fromUTF8 (result.data(), (int) result.size());
}

// Replaces each hotspot's link by the one the database and then the resolvers give, which
// renderHtml writes when called afterwards. A link that is still a plain file or folder ends this
// with a thrown juce::String; the links before it are already replaced by then.
void MarkdownParser::Element::resolveLinksForExport (const juce::String&)
{
    getHeightForWidth (850.0f);

    auto unresolved = [] (const MarkdownLink& l)
    {
        return juce::String ("Can't resolve link `") + l.toString (MarkdownLink::UrlWithAnchor) + "`";
    };

    for (auto& h : hotspots)
    {
        // Without a holder there is no database to ask: the resolvers alone
        // may still place the link.
        const auto found = parent->databaseHolder != nullptr
                               ? parent->databaseHolder->findLink (h.url.toString (MarkdownLink::UrlWithAnchor))
                               : h.url;

        const auto link = parent->rewriteLinkByResolvers (found);

        if (link.getType() == MarkdownLink::FileOrFolder)
            throw unresolved (h.url);

        h.url = link;
    }
}

//==============================================================================
MarkdownParser::LinkHotspot MarkdownParser::getHotspotAt (juce::Point<float> position, juce::Rectangle<float> area)
{
    if (! containsLinks)
        return {};

    if (! (position.getX() >= area.getX() && position.getX() < area.getRight()))
        return {};

    auto y = area.getY();

    for (auto* e : elements)
    {
        const auto h = e->getHeightForWidthCached (area.getWidth());
        const auto m = e->getTopMargin();

        // Bands are half open and include the top margin, so a position on a border belongs to the
        // lower element alone.
        if (position.getY() >= y && position.getY() < y + m + h)
        {
            const juce::Point<float> inElement (position.getX() - area.getX(), position.getY() - y);
            const LinkHotspot* best = nullptr;

            for (const auto& hotspot : e->hotspots)
            {
                if (! hotspot.area.contains (inElement))
                    continue;

                // Among overlapping areas the smallest wins, the first of equals: 30 x 20 inside
                // 100 x 20 is chosen, 600 against 2000.
                if (best == nullptr
                    || hotspot.area.getWidth() * hotspot.area.getHeight() < best->area.getWidth() * best->area.getHeight())
                    best = &hotspot;
            }

            if (best != nullptr)
                return *best;
        }

        y += m + h;
    }

    return {};
}

MarkdownLink MarkdownParser::getLinkAt (juce::Point<float> position, juce::Rectangle<float> area)
{
    return getHotspotAt (position, area).url;
}

float MarkdownParser::getYForLine (int line) const
{
    float y = 0.0f;

    for (int i = 0; i < elements.size(); ++i)
    {
        auto* e = elements.getUnchecked (i);
        const auto s = e->getLineNumber();
        const auto t = i + 1 < elements.size() ? elements.getUnchecked (i + 1)->getLineNumber() : s;
        const auto end = juce::jmax (s, t);
        const auto h = e->getTopMargin() + e->cachedHeight;

        if (s <= line && line < end)
            return y + (float) (line - s) / (float) (end - s) * h;

        y += h;
    }

    return 0.0f;
}

int MarkdownParser::getLineForY (float y) const
{
    float sum = 0.0f;

    for (int i = 0; i < elements.size(); ++i)
    {
        auto* e = elements.getUnchecked (i);
        const auto h = e->getTopMargin() + e->cachedHeight;
        sum += h;

        if (sum > y)
        {
            const auto s = e->getLineNumber();
            const auto n = i + 1 < elements.size() ? elements.getUnchecked (i + 1)->getLineNumber() - s : 0;

            // A band of no height holds no position inside it.
            if (! (h > 0.0f))
                return s;

            const auto fraction = juce::jlimit (0.0f, 1.0f, 1.0f - (sum - y) / h);
            return s + juce::roundToInt (fraction * (float) n);
        }
    }

    return 0;
}

} // namespace vantor
