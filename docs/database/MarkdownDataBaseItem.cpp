#include "docs/database/MarkdownDataBase.h"

#include "core/compression/ValueTreeReader.h"
#include "docs/elements/MarkdownElements.h"
#include "scripting/engine/parser/ScriptCharacters.h"

#include <algorithm>
#include <limits>

namespace vantor
{

namespace
{
    int saturate (juce::int64 v) noexcept
    {
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(), v);
    }

    // The rules of atol: leading white space, an optional sign, decimal
    // digits up to the first other character; 0 without digits. Saturated
    // at the range of int (atol itself is undefined past the range of long).
    int readInteger (const juce::String& text) noexcept
    {
        auto p = text.getCharPointer();

        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
            ++p;

        bool negative = false;

        if (*p == '-' || *p == '+')
        {
            negative = (*p == '-');
            ++p;
        }

        juce::int64 value = 0;

        for (; *p >= '0' && *p <= '9'; ++p)
            value = juce::jmin ((juce::int64) 1 << 40, value * 10 + (*p - '0'));

        return saturate (negative ? -value : value);
    }

    // The file's bytes as a well-formed text (pages may be downloaded), a
    // UTF-8 byte-order mark skipped.
    juce::String loadPageText (const juce::File& file)
    {
        juce::MemoryBlock bytes;

        if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
            return {};

        auto* data = static_cast<const char*> (bytes.getData());
        auto size = bytes.getSize();

        if (size >= 3 && (juce::uint8) data[0] == 0xef && (juce::uint8) data[1] == 0xbb && (juce::uint8) data[2] == 0xbf)
        {
            data += 3;
            size -= 3;
        }

        return ScriptCharacters::fromUtf8Bytes (data, size);
    }

    juce::String textOf (const juce::ValueTree& v, const juce::Identifier& id)
    {
        return ValueTreeReader::toText (v.getProperty (id));
    }

    const juce::Identifier idDescription ("Description"), idKeywords ("Keywords"), idURL ("URL"),
        idLinkType ("LinkType"), idTocString ("TocString"), idColour ("Colour"), idIcon ("Icon"),
        idAlwaysOpen ("AlwaysOpen"), idIndex ("Index"), idDeltaWeight ("DeltaWeight"),
        idAbsoluteWeight ("AbsoluteWeight");
}

//==============================================================================
MarkdownDataBase::Item::Item (const juce::File& root, const juce::File& file, const juce::StringArray& k,
                              const juce::String& d)
    : url (root, file.getRelativePathFrom (root)), keywords (k), description (d)
{
}

int MarkdownDataBase::Item::getWeight() const noexcept
{
    const auto base = absoluteWeight != -1 ? absoluteWeight : parentWeight;
    return saturate ((juce::int64) base + deltaWeight);
}

void MarkdownDataBase::Item::applyParentWeight (int weight)
{
    parentWeight = weight;
    const auto childWeight = saturate ((juce::int64) getWeight() - 10);

    for (auto& c : children)
        c.applyParentWeight (childWeight);
}

void MarkdownDataBase::Item::addChild (Item child)
{
    child.applyParentWeight (saturate ((juce::int64) getWeight() - 10));

    if (child.url.getType() == MarkdownLink::FileOrFolder)
        child.url.setType (url.getType());

    children.push_back (std::move (child));
}

void MarkdownDataBase::Item::inheritColour (juce::Colour parentColour)
{
    if (colour.getAlpha() == 0)
        colour = parentColour;

    for (auto& c : children)
        c.inheritColour (colour);
}

void MarkdownDataBase::Item::sortChildren()
{
    // A merge sort: whatever the natural comparison of two texts answers,
    // it never reads outside the list.
    std::stable_sort (children.begin(), children.end(),
                      [] (const Item& a, const Item& b) { return compareByIndex (a, b) < 0; });
}

bool MarkdownDataBase::Item::visit (const std::function<bool (Item&)>& f)
{
    if (f (*this))
        return true;

    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].visit (f))
            return true;

    return false;
}

void MarkdownDataBase::Item::appendTo (std::vector<Item>& list) const
{
    // Each entry without its subtree, which follows it in the list: copies
    // with their subtrees would cost the items times their depth (a stored
    // tree 256 deep with many leaves, hundreds of copies of each leaf).
    Item entry;
    entry.tocString = tocString;
    entry.url = url;
    entry.keywords = keywords;
    entry.description = description;
    entry.alwaysOpen = alwaysOpen;
    entry.colour = colour;
    entry.icon = icon;
    entry.index = index;
    entry.deltaWeight = deltaWeight;
    entry.absoluteWeight = absoluteWeight;
    entry.parentWeight = parentWeight;
    list.push_back (std::move (entry));

    for (const auto& c : children)
        c.appendTo (list);
}

int MarkdownDataBase::Item::compareByIndex (const Item& first, const Item& second)
{
    const bool firstHas = first.index != -1, secondHas = second.index != -1;

    if (firstHas && secondHas)
        return first.index < second.index ? -1 : (first.index > second.index ? 1 : 0);

    if (firstHas != secondHas)
        return firstHas ? -1 : 1;

    return first.tocString.compareNatural (second.tocString);
}

int MarkdownDataBase::Item::compareByWeight (const Item& first, const Item& second)
{
    return first.getWeight() > second.getWeight() ? -1 : 1;
}

void MarkdownDataBase::Item::sortByWeight (std::vector<Item>& items)
{
    std::stable_sort (items.begin(), items.end(),
                      [] (const Item& a, const Item& b) { return a.getWeight() > b.getWeight(); });
}

juce::String MarkdownDataBase::Item::normaliseSearchText (const juce::String& text)
{
    juce::String result;
    int length = 0;

    // Stops at the 64th kept character: a long description costs no more.
    for (auto p = text.getCharPointer(); ! p.isEmpty() && length < maxSearchLength; ++p)
    {
        const auto c = juce::CharacterFunctions::toLowerCase (*p);

        switch (c)
        {
            case '\\': case '/': case '[': case ']': case '(': case ')': case '`': case '*': case ' ':
                continue;
            default:
                result += juce::String::charToString (c);
                ++length;
        }
    }

    return result;
}

bool MarkdownDataBase::Item::matchesSearchText (const juce::String& search) const
{
    const auto s = normaliseSearchText (search);

    if (s.isEmpty())
        return true;

    for (const auto& k : keywords)
        if (normaliseSearchText (k).contains (s))
            return true;

    return normaliseSearchText (description).contains (s) || normaliseSearchText (tocString).contains (s);
}

//==============================================================================
void MarkdownDataBase::Item::readIndex (const MarkdownHeader& header)
{
    const auto text = header.getKeyValue ("index");

    if (text.isNotEmpty())
        index = readInteger (text);
}

void MarkdownDataBase::Item::readWeight (const MarkdownHeader& header)
{
    const auto text = header.getKeyValue ("weight");

    if (text.isNotEmpty())
        parseWeight (text);
}

void MarkdownDataBase::Item::parseWeight (const juce::String& text)
{
    if (text.containsChar ('!'))
        absoluteWeight = readInteger (text.upToFirstOccurrenceOf ("!", false, false));
    else if (text.containsChar ('+'))
        deltaWeight = readInteger (text.fromFirstOccurrenceOf ("+", false, false));
    else if (text.containsChar ('-'))
        deltaWeight = saturate (-(juce::int64) readInteger (text.fromFirstOccurrenceOf ("-", false, false)));
}

void MarkdownDataBase::Item::readMetadataFromLink()
{
    const auto file = url.toFile (MarkdownLink::MarkdownFile);

    if (file == juce::File() || ! file.existsAsFile())
        return;

    MarkdownParser parser (url.toString (MarkdownLink::HeaderText));
    parser.parse();
    const auto header = parser.getHeader();

    keywords = header.getKeywords();
    tocString = keywords[0];
    description = header.getDescription();
    icon = header.getIcon();

    const auto c = header.getColour();

    if (c.getAlpha() != 0)
        colour = c;

    readIndex (header);
    readWeight (header);
}

void MarkdownDataBase::Item::fillFromMarkdownFile (const juce::File& root, const juce::File& file, juce::Colour c)
{
    try
    {
        MarkdownParser parser (loadPageText (file));
        parser.parse();
        const auto header = parser.getHeader();

        const auto previousLink = url;
        *this = Item (root, file, header.getKeywords(), header.getDescription());

        if (previousLink.getType() != MarkdownLink::Invalid)
            url = previousLink;

        colour = c;
        tocString = keywords[0];
        icon = header.getIcon();
        readIndex (header);
        readWeight (header);

        const auto pageLink = MarkdownLink (url.getRoot(), url.toString (MarkdownLink::UrlWithAnchor));

        for (const auto* e : parser.getElements())
        {
            const auto* headline = dynamic_cast<const MarkdownParser::Headline*> (e);

            if (headline == nullptr)
                continue;

            const auto text = headline->content.getText();

            Item child (root, file, header.getKeywords(), header.getDescription());
            child.description = text;

            if (text.trim() == tocString)
                continue;

            child.url = pageLink.getChildLink (headline->anchorURL);
            child.colour = c;
            child.tocString = headline->level >= 3 ? juce::String() : text;
            addChild (std::move (child));
        }
    }
    catch (const juce::String&)
    {
        // A page that cannot be read further keeps what was filled.
    }
}

//==============================================================================
juce::String MarkdownDataBase::Item::toColourText (juce::Colour c)
{
    return "#" + c.toDisplayString (false);
}

juce::ValueTree MarkdownDataBase::Item::createValueTree() const
{
    juce::ValueTree v ("Item");
    v.setProperty (idDescription, description, nullptr);
    v.setProperty (idKeywords, keywords.joinIntoString (";"), nullptr);
    v.setProperty (idURL, url.toString (MarkdownLink::UrlWithAnchorAndExtra), nullptr);
    v.setProperty (idLinkType, url.getType(), nullptr);
    v.setProperty (idTocString, tocString, nullptr);
    v.setProperty (idColour, juce::String::toHexString ((juce::uint32) colour.getARGB()), nullptr);
    v.setProperty (idIcon, icon, nullptr);
    v.setProperty (idAlwaysOpen, alwaysOpen, nullptr);
    v.setProperty (idIndex, index, nullptr);
    v.setProperty (idDeltaWeight, deltaWeight, nullptr);
    v.setProperty (idAbsoluteWeight, absoluteWeight, nullptr);

    for (const auto& c : children)
        v.appendChild (c.createValueTree(), nullptr);

    return v;
}

void MarkdownDataBase::Item::restoreFromValueTree (const juce::ValueTree& v)
{
    description = textOf (v, idDescription);

    keywords.clear();
    keywords.addTokens (textOf (v, idKeywords), ";", "");

    url = MarkdownLink::fromTextWithoutRoot (textOf (v, idURL));

    const auto type = ValueTreeReader::toInt (v.getProperty (idLinkType), MarkdownLink::FileOrFolder);
    url.setType (type >= MarkdownLink::Invalid && type <= MarkdownLink::SVG ? type : (int) MarkdownLink::FileOrFolder);

    tocString = textOf (v, idTocString);
    colour = juce::Colour ((juce::uint32) textOf (v, idColour).getHexValue32());
    icon = textOf (v, idIcon);

    const auto& open = v.getProperty (idAlwaysOpen);
    alwaysOpen = ValueTreeReader::toInt (open, 0) != 0;

    index = ValueTreeReader::toInt (v.getProperty (idIndex), -1);
    deltaWeight = ValueTreeReader::toInt (v.getProperty (idDeltaWeight), 0);
    absoluteWeight = ValueTreeReader::toInt (v.getProperty (idAbsoluteWeight), -1);

    for (const auto& c : v)
    {
        Item child;
        child.restoreFromValueTree (c);
        addChild (std::move (child));
    }
}

//==============================================================================
juce::var MarkdownDataBase::Item::createTocObject() const
{
    auto* o = new juce::DynamicObject();
    juce::var result (o);

    o->setProperty ("URL", url.toString (MarkdownLink::HtmlPath));
    o->setProperty ("Title", tocString);
    o->setProperty ("Colour", toColourText (colour));

    juce::Array<juce::var> list;

    for (const auto& c : children)
        list.add (c.createTocObject());

    o->setProperty ("Children", list);
    return result;
}

juce::var MarkdownDataBase::Item::createKeywordIndexEntry (const Item& child, const juce::File& databaseRoot) const
{
    const MarkdownLink apiFolder (databaseRoot, "/scripting/scripting-api/");
    const bool isApiMethod = child.url.isChildOf (apiFolder)
                             && child.url.toString (MarkdownLink::AnchorWithHash).isNotEmpty();

    auto* o = new juce::DynamicObject();
    juce::var result (o);

    o->setProperty ("key", isApiMethod ? tocString + "." + child.tocString + "()" : tocString + ": " + child.tocString);
    o->setProperty ("url", child.url.toString (MarkdownLink::HtmlPath));
    o->setProperty ("weight", child.getWeight());
    o->setProperty ("color", toColourText (child.colour));
    return result;
}

} // namespace vantor
