// Documentation items: weights passed down the tree (saturated), index and
// natural order, the weight comparison and the stable weight sort, search
// normalisation, page metadata, the items of a page and its headlines, and
// the value tree, table-of-contents and colour forms.

#include "core/compression/ValueTreeReader.h"
#include "docs/database/MarkdownDataBase.h"
#include "tests/docs/database/DocumentationFixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantor
{
namespace
{

using Item = MarkdownDataBase::Item;

// The default index of -1 is what an item holds when its page states none, so items named without
// an index sort as unindexed ones.
Item named (const juce::String& toc, int index = -1)
{
    Item i;
    i.tocString = toc;
    i.index = index;
    return i;
}

// The text goes through parseWeight instead of straight into the fields, so these tests cover the
// parsing rules as well: a trailing "!" makes the weight absolute, a leading sign makes it a
// change to the inherited one.
Item withWeight (const juce::String& weight)
{
    Item i;
    i.parseWeight (weight);
    return i;
}

// The expected values follow from 100 at the root and 10 less per level. "-5" at depth 1 gives 100
// - 10 - 5 = 85, and "+5" at depth 2 gives 100 - 20 + 5 = 85. A bare "7" has neither sign nor "!"
// and changes nothing, while "x!" is absolute with no digits and reads as 0.
TEST (MarkdownDataBaseItem, WeightsFallByTenPerLevelUnlessAbsolute)
{
    constexpr int intMax = std::numeric_limits<int>::max();

    // A child of the root and its child, the weight text on the child
    // (depth 1) or on the grandchild (depth 2).
    const struct
    {
        const char* weight;
        int depth;
        // The weight of the item that carries the text, not of its parent. The huge negative delta
        // is held at -intMax, which is why 90 - intMax is expected and still fits an int.
        int expected;
    } cases[] = {
        { "", 1, 90 },   { "", 2, 80 },       { "50!", 1, 50 },  { "50!", 2, 50 },
        { "+5", 1, 95 }, { "-5", 1, 85 },     { "7", 1, 90 },    { "+5", 2, 85 },
        { "x!", 1, 0 },  { " 12abc!", 1, 12 }, { "99999999999!", 1, intMax }, { "-99999999999", 1, 90 - intMax },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.weight + juce::String (" at depth ") + juce::String (c.depth));
        Item root;
        // At depth 2 this item stays plain, so that the weight text on the grandchild meets an
        // inherited 90 instead of the root's own weight.
        Item child = c.depth == 1 ? withWeight (c.weight) : Item();

        if (c.depth == 2)
            child.addChild (withWeight (c.weight));

        // The grandchild joined before its parent had a place in the tree. The expected 80
        // therefore needs this call to pass weights down the whole added subtree, not just to the
        // direct child.
        root.addChild (child);
        // Read back through the root, because the tree holds its own items: the local child does
        // not show what the root passed down.
        const auto& item = c.depth == 1 ? root.children[0] : root.children[0].children[0];
        EXPECT_EQ (item.getWeight(), c.expected);
    }

    // A parent's absolute weight sets what its children inherit; a child's
    // own absolute weight wins.
    Item root, parent = withWeight ("200!");
    parent.addChild (Item());
    parent.addChild (withWeight ("30!"));
    root.addChild (parent);
    // 200 - 10: the absolute weight of the parent replaces what the root would have handed down,
    // and the usual step of ten then applies.
    EXPECT_EQ (root.children[0].children[0].getWeight(), 190);
    EXPECT_EQ (root.children[0].children[1].getWeight(), 30);

    // The sums saturate instead of overflowing.
    Item heavy;
    // Set directly, since one weight text gives either an absolute weight or a delta. A value tree
    // can store both, and intMax + 1 would be signed overflow, which is undefined.
    heavy.absoluteWeight = intMax;
    heavy.deltaWeight = 1;
    EXPECT_EQ (heavy.getWeight(), intMax);
    heavy.addChild (Item());
    // The child starts from the saturated sum, so the step of ten is taken from intMax and not
    // from a wrapped negative number.
    EXPECT_EQ (heavy.children[0].getWeight(), intMax - 10);
}

TEST (MarkdownDataBaseItem, ChildrenSortByIndexThenNaturalOrder)
{
    Item parent;

    for (auto i : { named ("x", 3), named ("b"), named ("y", 1), named ("A"), named ("Item 10"), named ("Item 2") })
        parent.addChild (i);

    parent.sortChildren();

    juce::StringArray order;

    for (const auto& c : parent.children)
        order.add (c.tocString);

    // Indexed items lead in index order, y (1) before x (3), although x was added first. The rest
    // follow by name: case is ignored, or "b" would come last, and digits compare as numbers, or
    // "Item 10" would precede "Item 2".
    EXPECT_EQ (order.joinIntoString (","), "y,x,A,b,Item 2,Item 10");

    // Two items with the same real index compare as equal even though their names differ: the name
    // decides among unindexed items, not between equal indexes.
    EXPECT_EQ (Item::compareByIndex (named ("a", 4), named ("b", 4)), 0);

    // Index values by the rules of atol.
    const struct { const char* text; int expected; } indexes[] = {
        { " 12abc", 12 }, { "-3", -3 }, { "+7", 7 }, { "x", 0 }, { "99999999999", std::numeric_limits<int>::max() }
    };

    for (const auto& c : indexes)
    {
        Item i;
        // The text is read up to the first character that is no digit, so " 12abc" gives 12. A
        // stated index without digits gives 0, not the -1 of a missing one, and a number too large
        // for an int is held at the maximum.
        i.readIndex (MarkdownHeader::parse (juce::String ("---\nindex: ") + c.text + "\n---\n"));
        EXPECT_EQ (i.index, c.expected) << c.text;
    }

    // A header without an index line must leave the field as it was, or every such page would
    // count as indexed.
    Item untouched;
    untouched.readIndex (MarkdownHeader::parse ("---\nsummary: s\n---\n"));
    EXPECT_EQ (untouched.index, -1);
}

TEST (MarkdownDataBaseItem, WeightComparisonPutsTheSecondFirstForEqualWeightsAndTheSortKeepsTheirOrder)
{
    const auto a = withWeight ("40!"), b = withWeight ("40!"), heavy = withWeight ("60!");

    // A tie gives a positive result both ways round, so a caller can't detect equal weights by
    // testing for 0.
    EXPECT_GT (Item::compareByWeight (a, b), 0);
    EXPECT_GT (Item::compareByWeight (b, a), 0);
    EXPECT_LT (Item::compareByWeight (heavy, a), 0);
    EXPECT_GT (Item::compareByWeight (a, heavy), 0);

    // Equal weights keep their order in the search results' sort.
    std::vector<Item> items;

    // Ten items of weight 70 are spread among 9990 of weight 50. The list is long on purpose: an
    // unstable sort can keep the order of a short one by chance.
    for (int i = 0; i < 10000; ++i)
    {
        auto item = withWeight (i % 1000 == 999 ? "70!" : "50!");
        // The index serves here as a serial number of the insertion order; the weight sort must
        // not look at it.
        item.index = i;
        items.push_back (item);
    }

    Item::sortByWeight (items);

    // The heavy items were inserted at 999, 1999 and so on up to 9999, and must fill the first ten
    // places in that order.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (items[(size_t) i].index, i * 1000 + 999);

    // Starts at 11 because each step looks back one place: the pair 9 and 10 crosses from weight
    // 70 to 50, where the serial number drops from 9999 to 0.
    for (size_t i = 11; i < items.size(); ++i)
        ASSERT_LT (items[i - 1].index, items[i].index) << "at " << i;
}

TEST (MarkdownDataBaseItem, SearchComparesNormalisedTexts)
{
    // Letters become lower case and the parentheses go, but the dot stays. That is why
    // "array.push" fails below against a description that normalises to "arraypush".
    EXPECT_EQ (Item::normaliseSearchText ("Array.Push()"), "array.push");
    EXPECT_EQ (Item::normaliseSearchText ("[a]\\b/`c`*d e"), "abcde");

    Item item;
    item.description = "Array push";

    const struct { const char* search; bool matches; } cases[] = {
        { "ArrayPush", true }, { "array push", true }, { "array.push", false }, { "(push)", true }, { "pull", false }, { "", true },
    };

    // Both sides are normalised and the search need only be a part of the candidate: "(push)"
    // becomes "push", which "arraypush" contains. An empty search is part of any text.
    for (const auto& c : cases)
        EXPECT_EQ (item.matchesSearchText (c.search), c.matches) << c.search;

    // Keywords and the TOC text are candidates too.
    Item keyed;
    keyed.keywords = { "Synth", "Sampler" };
    keyed.tocString = "Modules";
    EXPECT_TRUE (keyed.matchesSearchText ("sampler"));
    EXPECT_TRUE (keyed.matchesSearchText ("MODULES"));

    // A search of 70 characters is cut to 64; so is each candidate.
    const auto sixtyFour = juce::String::repeatedString ("a", 64);
    Item longToc;
    longToc.tocString = sixtyFour;
    // Without the cut, a search of 70 characters could not be contained in a text of 64.
    EXPECT_TRUE (longToc.matchesSearchText (sixtyFour + "zzzzzz"));

    Item late;
    // The word starts right after the 64th character and is cut off; with 58 characters before it,
    // its six letters end exactly at the limit and are found.
    late.description = juce::String::repeatedString ("x", 64) + "needle";
    EXPECT_FALSE (late.matchesSearchText ("needle"));
    late.description = juce::String::repeatedString ("x", 58) + "needle";
    EXPECT_TRUE (late.matchesSearchText ("needle"));

    EXPECT_TRUE (Item().matchesSearchText (""));
    // This search consists of removed characters alone, so it normalises to nothing and behaves
    // like the empty one, even on an item without any text.
    EXPECT_TRUE (Item().matchesSearchText (" ()[] "));
}

TEST (MarkdownDataBaseItem, PagesGiveOneChildPerHeadlineButTheTitle)
{
    test::TemporaryDocs docs;
    const auto file = docs.write ("functions.md", test::page ({ "Functions", "API" }, { "summary: All functions", "icon: /images/icon_f", "index: 4", "weight: +5" },
                                                             "# Functions\n\nText.\n\n## Clear\n\nClears.\n\n### Detail text\n\nMore.\n"));

    Item item;
    // The link is made from the file's path below the root, without its extension. The title in
    // the table of contents is the first keyword, not the headline of the page.
    item.fillFromMarkdownFile (docs.root, file, juce::Colour (0xff112233));

    EXPECT_EQ (item.tocString, "Functions");
    EXPECT_EQ (item.keywords.joinIntoString (","), "Functions,API");
    EXPECT_EQ (item.description, "All functions");
    EXPECT_EQ (item.icon, "/images/icon_f");
    EXPECT_EQ (item.index, 4);
    EXPECT_EQ (item.deltaWeight, 5);
    EXPECT_EQ (item.colour, juce::Colour (0xff112233));
    EXPECT_EQ (item.url.toString (MarkdownLink::UrlWithAnchor), "/functions");
    EXPECT_EQ (item.url.getType(), MarkdownLink::File);

    // Three headlines less the title leave two. The list is flat: the third-level headline is a
    // sibling of "Clear", not its child.
    ASSERT_EQ (item.children.size(), 2u);
    const auto& clear = item.children[0];
    EXPECT_EQ (clear.tocString, "Clear");
    EXPECT_EQ (clear.description, "Clear");
    EXPECT_EQ (clear.url.toString (MarkdownLink::UrlWithAnchor), "/functions#clear");
    EXPECT_EQ (clear.url.getRoot(), docs.root);
    EXPECT_EQ (clear.colour, juce::Colour (0xff112233));
    EXPECT_EQ (clear.getWeight(), item.getWeight() - 10);

    const auto& detail = item.children[1];
    // A third-level headline gets no title for the table of contents, but its description still
    // lets a search find it.
    EXPECT_TRUE (detail.tocString.isEmpty());
    EXPECT_EQ (detail.description, "Detail text");
    EXPECT_EQ (detail.url.toString (MarkdownLink::AnchorWithHash), "#detail-text");

    // A missing page: the link and colour only.
    Item missing;
    missing.fillFromMarkdownFile (docs.root, docs.root.getChildFile ("missing.md"), juce::Colour (0xff445566));
    // With nothing on disk, the link can't be settled as a file or a folder and keeps the
    // undecided type.
    EXPECT_EQ (missing.url.getType(), MarkdownLink::FileOrFolder);
    EXPECT_EQ (missing.colour, juce::Colour (0xff445566));
    EXPECT_TRUE (missing.tocString.isEmpty() && missing.keywords.isEmpty() && missing.description.isEmpty());
    EXPECT_TRUE (missing.children.empty());

    // An item that has a link keeps it.
    Item folder;
    folder.url = MarkdownLink (docs.root, "/elsewhere");
    folder.fillFromMarkdownFile (docs.root, file, {});
    EXPECT_EQ (folder.url.toString (MarkdownLink::UrlWithAnchor), "/elsewhere");
    // Headline links build on the link the item kept, not on the path of the file that was read.
    EXPECT_EQ (folder.children[0].url.toString (MarkdownLink::UrlWithAnchor), "/elsewhere#clear");
}

TEST (MarkdownDataBaseItem, MetadataComesFromTheItemsOwnPageWhenItIsAFile)
{
    test::TemporaryDocs docs;
    docs.write ("guide/Readme.md", test::page ({ "Guide", "Start" }, { "summary: First steps", "icon: /images/icon_g", "colour: #ff8888ff", "index: 3", "weight: 20!" }));
    docs.write ("plain/Readme.md", test::page ({ "Plain" }, { "colour: #8888ff" }));
    docs.folder ("no-readme");
    docs.folder ("folder.md");
    docs.folder ("odd/Readme.md"); // the page of the folder "odd" is a folder

    Item guide;
    // The link names a folder, so its metadata comes from the Readme.md inside it.
    guide.url = MarkdownLink (docs.root, "guide");
    guide.readMetadataFromLink();
    EXPECT_EQ (guide.tocString, "Guide");
    EXPECT_EQ (guide.keywords.size(), 2);
    EXPECT_EQ (guide.description, "First steps");
    EXPECT_EQ (guide.icon, "/images/icon_g");
    EXPECT_EQ (guide.colour, juce::Colour (0xff8888ff));
    EXPECT_EQ (guide.index, 3);
    EXPECT_EQ (guide.getWeight(), 20);

    // A colour of six digits has no alpha: the item's colour stays.
    Item plain;
    plain.url = MarkdownLink (docs.root, "plain");
    plain.colour = juce::Colour (0xff010203);
    plain.readMetadataFromLink();
    EXPECT_EQ (plain.tocString, "Plain");
    EXPECT_EQ (plain.colour, juce::Colour (0xff010203));

    // A missing page, and a page path that is a folder, change nothing.
    for (const auto* text : { "missing-page", "no-readme/nothing", "folder.md", "odd" })
    {
        Item item;
        item.url = MarkdownLink (docs.root, text);
        // Values set beforehand show that a failed read leaves the fields alone instead of
        // resetting them.
        item.tocString = "kept";
        item.index = 9;
        item.readMetadataFromLink();
        EXPECT_EQ (item.tocString, "kept") << text;
        EXPECT_EQ (item.index, 9) << text;
        EXPECT_TRUE (item.keywords.isEmpty()) << text;
    }
}

TEST (MarkdownDataBaseItem, TocObjectHasItsKeysInOrderAndUpperCaseColours)
{
    test::TemporaryDocs docs;
    docs.write ("page.md", "text\n");

    Item item;
    item.url = MarkdownLink (docs.root, "page");
    item.tocString = "Page";
    // The alpha of 0x80 must not appear in the result, which holds the six digits of red, green
    // and blue.
    item.colour = juce::Colour (0x80ab12cd);

    Item child;
    child.url = MarkdownLink (docs.root, "page#part");
    child.tocString = "Part";
    item.addChild (child);

    const auto toc = item.createTocObject();
    auto* o = toc.getDynamicObject();
    ASSERT_NE (o, nullptr);

    juce::StringArray keys;

    for (const auto& p : o->getProperties())
        keys.add (p.name.toString());

    EXPECT_EQ (keys.joinIntoString (","), "URL,Title,Colour,Children");
    EXPECT_EQ (toc["URL"].toString(), "page.html");
    EXPECT_EQ (toc["Title"].toString(), "Page");
    EXPECT_EQ (toc["Colour"].toString(), "#AB12CD");
    ASSERT_EQ (toc["Children"].size(), 1);
    // The extension goes between the page and its anchor; added at the end, it would become part
    // of the anchor.
    EXPECT_EQ (toc["Children"][0]["URL"].toString(), "page.html#part");
    // A child without a colour gets black, not the colour of its parent.
    EXPECT_EQ (toc["Children"][0]["Colour"].toString(), "#000000");
    EXPECT_EQ (toc["Children"][0]["Children"].size(), 0);
    // Checked apart from the size, because a juce::var that is no array also reports a size of 0.
    EXPECT_TRUE (toc["Children"][0]["Children"].isArray());
}

void expectSameFields (const Item& a, const Item& b, const juce::String& where)
{
    SCOPED_TRACE (where);
    EXPECT_EQ (a.tocString, b.tocString);
    EXPECT_EQ (a.url.toString (MarkdownLink::UrlWithAnchorAndExtra), b.url.toString (MarkdownLink::UrlWithAnchorAndExtra));
    EXPECT_EQ (a.url.getType(), b.url.getType());
    EXPECT_EQ (a.keywords, b.keywords);
    EXPECT_EQ (a.description, b.description);
    EXPECT_EQ (a.alwaysOpen, b.alwaysOpen);
    EXPECT_EQ (a.colour, b.colour);
    EXPECT_EQ (a.icon, b.icon);
    EXPECT_EQ (a.index, b.index);
    EXPECT_EQ (a.deltaWeight, b.deltaWeight);
    EXPECT_EQ (a.absoluteWeight, b.absoluteWeight);
    // The inherited weight is not among the stored properties, so equality here means that
    // restoring worked it out again from the tree.
    EXPECT_EQ (a.parentWeight, b.parentWeight);
    // Ends this call on a mismatch, before the loop could index past the shorter list of children.
    ASSERT_EQ (a.children.size(), b.children.size());

    for (size_t i = 0; i < a.children.size(); ++i)
        expectSameFields (a.children[i], b.children[i], where + "/" + juce::String ((int) i));
}

TEST (MarkdownDataBaseItem, ValueTreeRoundTripKeepsEveryFieldButTheRoots)
{
    test::TemporaryDocs docs;
    docs.write ("guide/Readme.md", "text\n");
    docs.write ("guide/page.md", "text\n");

    Item root;
    root.url = MarkdownLink (docs.root, "/");

    Item guide;
    guide.url = MarkdownLink (docs.root, "guide");
    guide.tocString = "Guide";
    guide.keywords = { "Guide", "Start" };
    guide.description = "First steps";
    guide.alwaysOpen = true;
    guide.colour = juce::Colour (0xff8800ff);
    guide.icon = "/images/icon_g";
    guide.index = 2;
    // This delta shapes the weight of the guide alone; the absolute 40 of the page below it stops
    // it from reaching further down.
    guide.parseWeight ("+3");

    Item pageItem;
    pageItem.url = MarkdownLink (docs.root, "guide/page#intro:64px");
    pageItem.tocString = "Intro";
    pageItem.parseWeight ("40!");

    Item detail;
    detail.url = MarkdownLink (docs.root, "guide/page#detail");
    detail.description = "Detail";

    pageItem.addChild (detail);
    guide.addChild (pageItem);
    root.addChild (guide);
    root.addChild (Item()); // colour 0, no keywords, an invalid link

    const auto tree = root.createValueTree();
    EXPECT_EQ (tree.getType().toString(), "Item");

    juce::StringArray names;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i).toString());

    EXPECT_EQ (names.joinIntoString (","), "Description,Keywords,URL,LinkType,TocString,Colour,Icon,AlwaysOpen,Index,DeltaWeight,AbsoluteWeight");
    EXPECT_EQ (tree.getChild (0)["Colour"].toString(), "ff8800ff");
    EXPECT_EQ (tree.getChild (0)["Keywords"].toString(), "Guide;Start");
    // A colour of zero is written as the single digit "0", without padding to eight digits, and
    // must still read back as transparent.
    EXPECT_EQ (tree.getChild (1)["Colour"].toString(), "0");
    EXPECT_EQ (tree.getChild (0).getChild (0)["URL"].toString(), "/guide/page#intro:64px");

    // Through the binary form, as the cache file holds it.
    Item restored;
    restored.restoreFromValueTree (ValueTreeReader::read (test::bytesOf (tree)));

    expectSameFields (root, restored, "root");
    ASSERT_EQ (restored.children.size(), 2u);
    // The stored URL is relative to the documentation root and the root itself is not saved, so a
    // restored link has an empty one. The field comparison above leaves it out for that reason.
    EXPECT_EQ (restored.children[0].url.getRoot(), juce::File());
    EXPECT_EQ (restored.children[1].colour.getAlpha(), 0);
    // 40 from the absolute weight of the page, less ten for one level.
    EXPECT_EQ (restored.children[0].children[0].children[0].getWeight(), 30);

    // A tree without properties: the defaults, with a FileOrFolder link.
    Item empty;
    // The type name of the tree is not checked, so a foreign name still restores to the defaults.
    empty.restoreFromValueTree (juce::ValueTree ("Anything"));
    EXPECT_EQ (empty.url.getType(), MarkdownLink::FileOrFolder);
    EXPECT_EQ (empty.index, -1);
    EXPECT_EQ (empty.absoluteWeight, -1);
    EXPECT_EQ (empty.deltaWeight, 0);
    EXPECT_EQ (empty.colour.getARGB(), 0u);
    EXPECT_TRUE (empty.keywords.isEmpty() && empty.tocString.isEmpty() && ! empty.alwaysOpen);
}

TEST (MarkdownDataBaseItem, StoredNumbersBeyondTheirRangeReadAsTheirDefaults)
{
    const struct
    {
        const char* property;
        juce::var value;
        int index, deltaWeight, absoluteWeight, linkType;
    } cases[] = {
        { "Index", 1.0e300, -1, 0, -1, MarkdownLink::FileOrFolder },
        { "Index", std::numeric_limits<double>::quiet_NaN(), -1, 0, -1, MarkdownLink::FileOrFolder },
        { "Index", "7 pages", 7, 0, -1, MarkdownLink::FileOrFolder },
        { "DeltaWeight", -1.0e300, -1, 0, -1, MarkdownLink::FileOrFolder },
        { "AbsoluteWeight", juce::var (juce::Array<juce::var> { 1, 2 }), -1, 0, -1, MarkdownLink::FileOrFolder },
        { "LinkType", 99, -1, 0, -1, MarkdownLink::FileOrFolder },
        { "LinkType", 1.0e12, -1, 0, -1, MarkdownLink::FileOrFolder },
        { "LinkType", 9, -1, 0, -1, MarkdownLink::SVG },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.property) + " " + ValueTreeReader::toText (c.value));
        juce::ValueTree v ("Item");
        // Just one property is set per case, so the other expected columns are the defaults and
        // show that a bad value does not spill into its neighbours.
        v.setProperty (c.property, c.value, nullptr);

        Item item;
        item.restoreFromValueTree (v);
        EXPECT_EQ (item.index, c.index);
        EXPECT_EQ (item.deltaWeight, c.deltaWeight);
        EXPECT_EQ (item.absoluteWeight, c.absoluteWeight);
        // 99 lies outside the link types and falls back to the undecided one, while 9 is in range
        // and is taken as it is. Likewise "7 pages" reads as 7, but an array, a NaN or 1.0e300
        // gives the default.
        EXPECT_EQ (item.url.getType(), c.linkType);
    }

    // The largest weight and a delta of 1: no overflow, down the tree too.
    juce::ValueTree v ("Item");
    v.setProperty ("AbsoluteWeight", std::numeric_limits<int>::max(), nullptr);
    v.setProperty ("DeltaWeight", 1, nullptr);
    // The child has no properties of its own, so its weight shows what restoring passes down from
    // the saturated sum.
    v.appendChild (juce::ValueTree ("Item"), nullptr);

    Item item;
    item.restoreFromValueTree (v);
    EXPECT_EQ (item.getWeight(), std::numeric_limits<int>::max());
    EXPECT_EQ (item.children[0].getWeight(), std::numeric_limits<int>::max() - 10);
}

} // namespace
} // namespace vantor
