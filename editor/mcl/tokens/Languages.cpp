/*
 * Builds the fold trees of XML and Markdown texts, each from a flat list made first: tags with
 * their lines, or headings and fence markers. A later walk over that list hangs each range under
 * the range that encloses it, or among the roots. The lists, stacks and the pointer to the current
 * range are local to a call, so nothing carries over between rebuilds. XML labels are made
 * separately, by parsing a range's title as one element.
 */
#include "editor/mcl/tokens/Languages.h"

#include "core/compression/ValueTreeReader.h"

#include <map>
#include <vector>

namespace mcl
{

namespace
{
void addUnder (FoldableLineRange::List& roots, FoldableLineRange* parent, const FoldableLineRange::Ptr& r)
{
    if (parent != nullptr)
    {
        parent->children.add (r);
        r->parent = parent;
    }
    else
    {
        roots.add (r);
    }
}
} // namespace

//==============================================================================
juce::CodeTokeniser* XmlLanguage::createTokeniser()
{
    return new juce::XmlTokeniser();
}

FoldableLineRange::List XmlLanguage::createFoldRanges (const juce::CodeDocument& doc)
{
    struct Tag
    {
        juce::String name;
        bool closing = false;
        bool selfClosing = false;
        int line = 0;
    };

    // First pass: the tags in order.
    std::vector<Tag> tags;
    Tag tag;
    bool inTag = false, readingName = false, instruction = false;
    juce::CodeDocument::Iterator it (doc);

    while (! it.isEOF())
    {
        const auto line = it.getLine();
        const auto c = it.nextChar();

        if (c == 0)
            break;

        if (c == '<' && it.peekNextChar() == '!')
        {
            // A comment, a character-data section or a declaration is no
            // element: it is read to its own end, so that the text inside
            // (quotes, slashes, tags) counts for nothing.
            it.skip();
            juce::String opening;

            // Seven characters are enough to recognise "[CDATA["; the test after each one stops at
            // "--", so that a comment's own text is not taken into the opening.
            while (opening.length() < 7 && ! it.isEOF() && it.peekNextChar() != '>')
            {
                opening += juce::String::charToString (it.nextChar());

                if (opening == "--" || opening == "[CDATA[")
                    break;
            }

            const juce::String end = opening == "--" ? "-->" : opening == "[CDATA[" ? "]]>" : ">";
            // The two characters before the current one. A comment ends at a '>' only when both
            // are '-'; they start as zeros, so the dashes of the opening do not count towards the
            // end.
            juce::juce_wchar last[2] = { 0, 0 };

            while (! it.isEOF())
            {
                const auto next = it.nextChar();

                if (next == 0)
                    break;

                if (next == '>' && (end.length() == 1 || (last[0] == end[0] && last[1] == end[1])))
                    break;

                last[0] = last[1];
                last[1] = next;
            }

            inTag = false;
            readingName = false;
        }
        else if (c == '<')
        {
            // A '<' inside an unfinished tag starts afresh, and the unfinished tag is dropped.
            tag = {};
            tag.line = line;
            inTag = true;
            readingName = true;
            instruction = it.peekNextChar() == '?';
        }
        else if (c == ' ' || c == '\t')
        {
            readingName = false;
        }
        else if (inTag && (c == '"' || c == '\''))
        {
            // Quotes count inside a tag only: an apostrophe in the text
            // between tags opens nothing.
            while (! it.isEOF() && it.nextChar() != c)
            {
            }
        }
        else if (c == '/')
        {
            // In "</a>" the slash comes before the name and marks a closing tag. In "<a/>" it
            // comes after it and sets both flags, which is why the walks below test selfClosing
            // first. A slash in the text between tags only touches a tag already stored, and the
            // next '<' resets it.
            tag.closing = true;

            if (tag.name.isNotEmpty())
                tag.selfClosing = true;
        }
        else if (c == '>')
        {
            readingName = false;

            // A '>' in the text between tags ends no tag.
            if (inTag && ! instruction)
                tags.push_back (tag);

            inTag = false;
        }
        else if (readingName && juce::CharacterFunctions::isLetterOrDigit (c))
        {
            // Punctuation is left out, so "my-item" is kept as "myitem"; its closing tag is
            // shortened alike and still matches.
            tag.name += juce::String::charToString (c);
        }
    }

    // Each opening tag's partner: the first later closing tag of its name
    // with as many openings as closings of that name in between. A stack of
    // open tags per name finds them in one walk.
    const auto num = tags.size();
    // -1 marks an opening without a partner. In "<a><br></a>" the br keeps -1 and opens no range,
    // so "</a>" still closes a.
    std::vector<int> partnerLine (num, -1);
    std::map<juce::String, std::vector<size_t>> open;

    for (size_t i = 0; i < num; ++i)
    {
        const auto& t = tags[i];

        if (t.selfClosing)
            continue;

        auto& stack = open[t.name];

        if (! t.closing)
        {
            stack.push_back (i);
        }
        else if (! stack.empty())
        {
            partnerLine[stack.back()] = t.line;
            stack.pop_back();
        }
    }

    // Second pass: the ranges.
    FoldableLineRange::List roots;
    FoldableLineRange::WeakPtr current;
    int depth = 0, openedTooDeep = 0;

    for (size_t i = 0; i < num; ++i)
    {
        const auto& t = tags[i];

        if (t.selfClosing)
        {
            const auto end = i + 1 < num ? juce::jmax (t.line, tags[i + 1].line - 1) : t.line;

            if (end > t.line)
                if (auto* parent = current.get())
                    addUnder (roots, parent, new FoldableLineRange (doc, { t.line, end }));
        }
        else if (! t.closing)
        {
            // Only openings with a partner are counted, because only they have a closing tag that
            // takes the count down again.
            if (partnerLine[i] >= 0 && depth >= maxFoldDepth)
            {
                ++openedTooDeep;
            }
            else if (partnerLine[i] >= 0)
            {
                FoldableLineRange::Ptr r (new FoldableLineRange (doc, { t.line, juce::jmax (t.line, partnerLine[i]) }));
                addUnder (roots, current.get(), r);
                current = r.get();
                ++depth;
            }
        }
        else if (openedTooDeep > 0)
        {
            --openedTooDeep;
        }
        else if (auto* open = current.get())
        {
            current = open->getParent();
            --depth;
        }
    }

    return roots;
}

void XmlLanguage::rewriteBookmarkTitle (juce::String& title)
{
    // The title holds an opening tag without its end, so it is made self-closing to parse alone:
    // "<Tag ID="a">" becomes "<Tag ID="a"/>".
    if (! title.trim().endsWith ("/>"))
        title = title.replace (">", "/>");

    // JUCE's parser also expands entities into themselves: only a text that
    // the checked reader accepts is parsed.
    if (! vantor::ValueTreeReader::isSafeToParseXml (title))
        return;

    auto xml = juce::XmlDocument::parse (title);

    if (xml == nullptr)
        return;

    juce::String label ("<");
    label << xml->getTagName();

    // The order decides: with both ID="Gain" and name="x" the label is "<Tag (Gain)>".
    for (const auto* id : { "FileName", "ID", "id", "name", "file" })
    {
        if (xml->hasAttribute (id))
        {
            label << " (" << xml->getStringAttribute (id) << ")";
            break;
        }
    }

    title = label + ">";
}

//==============================================================================
FoldableLineRange::List MarkdownLanguage::createFoldRanges (const juce::CodeDocument& doc)
{
    // Lies above the heading levels that fold (1 to 3), so the search for a heading's end passes
    // over markers without a test of its own.
    constexpr int markerLevel = 9000;

    struct Entry
    {
        int line;
        int level;
    };

    std::vector<Entry> entries;
    bool insideCode = false;
    const auto numLines = doc.getNumLines();

    for (int i = 0; i < numLines; ++i)
    {
        const auto text = doc.getLine (i);
        const auto first = text[0];

        // Inside a block "# note" is no heading; it reaches the next branch, which wants two equal
        // characters and ignores it.
        if (first == '#' && ! insideCode)
        {
            int level = 0;

            while (text[level] == '#')
                ++level;

            entries.push_back ({ i, level });
        }
        else if (first == '-' || first == '`' || first == '#')
        {
            if (text[1] == first)
            {
                entries.push_back ({ i, markerLevel });
                insideCode = ! insideCode;
            }
        }
    }

    FoldableLineRange::List roots;
    FoldableLineRange::WeakPtr current;
    // Ranges do not store their level, so it is looked up by start line, which no two headings
    // share.
    std::map<int, int> levelOfLine;
    bool insideFence = false;
    const auto lastLine = juce::jmax (0, numLines - 1);
    const auto num = entries.size();

    for (size_t i = 0; i < num; ++i)
    {
        const auto e = entries[i];

        if (e.level == markerLevel)
        {
            if (insideFence)
            {
                insideFence = false;
            }
            else
            {
                insideFence = true;

                // The first pass records no headings inside a block, so a following entry is the
                // closing marker. A block still open at the end of the text has none and gets no
                // range.
                if (i + 1 < num && entries[i + 1].level == markerLevel)
                    addUnder (roots, current.get(), new FoldableLineRange (doc, { e.line, entries[i + 1].line }));
            }

            continue;
        }

        if (e.level > 3)
            continue;

        auto end = lastLine;

        for (size_t j = i + 1; j < num; ++j)
        {
            if (entries[j].level <= e.level)
            {
                end = entries[j].line - 1;
                break;
            }
        }

        // Climbs from the latest heading past those of the same or a deeper level: after levels 1,
        // 2 and 3 a new level 2 passes the 3 and the 2 and goes under the 1. When none is left it
        // becomes a root.
        auto parent = current;

        while (auto* p = parent.get())
        {
            if (levelOfLine[p->start.getLineNumber()] < e.level)
                break;

            parent = p->getParent();
        }

        FoldableLineRange::Ptr r (new FoldableLineRange (doc, { e.line, juce::jmax (e.line, end) }));
        levelOfLine[e.line] = e.level;
        addUnder (roots, parent.get(), r);
        current = r.get();
    }

    return roots;
}

} // namespace mcl
