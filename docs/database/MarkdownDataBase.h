#pragma once

// MarkdownDataBase: the documentation as a tree of items under one root item,
// one item per folder, page and headline. The tree is read from the cache
// file "content.dat" in the database's root folder (DatabaseCrawler.h reads
// it) or built by item generators, each contributing one top-level item;
// DirectoryItemGenerator turns a folder of markdown pages into items. The
// database answers link lookups (findLink), gives a flat list of every item
// for searching (getAllItems) and the keyword index of named items
// ("Array.push()", createKeywordIndex).
//
// Items (MarkdownDataBase::Item, MarkdownDataBaseItem.cpp):
// - Weights: an item weighs its absolute weight when it has one (not -1),
//   else the weight it inherits from its parent, plus its delta weight; each
//   level weighs 10 less than its parent. The sums saturate at the range of
//   int (stored weights come from downloads).
// - Colours: alpha 0 means "not set"; an item without a colour takes its
//   parent's (inheritColour).
// - Order: compareByIndex (index first, then items without one in natural
//   order of their table-of-contents text) sorts children; compareByWeight
//   puts the heavier item first and, for equal weights, always the second
//   argument (it never answers equality, so it is no ordering for a sort);
//   sortByWeight sorts search results stably by weight, highest first.
// - Search: matchesSearchText compares normalised texts (lower case, without
//   "\/[]()`*" and blanks, at most 64 characters).
// - Page metadata: the page header's "keywords" (the first is the title),
//   "summary", "icon", "colour" (folder pages only), "index" and "weight"
//   ("50!" absolute, "+5" / "-5" delta, a bare number changes nothing).
// - Serial forms: the value tree "Item" (the form of "content.dat", read
//   through ValueTreeReader's number rules), the table-of-contents object
//   and the keyword-index entry.
//
// Threads: a database and its items are plain values without locks. build
// runs on the thread that asks for it (the message thread or a worker: a
// worker asked to stop ends the generator loop with the items made so far);
// readers on other threads are not synchronised with a running build. Pages
// are parsed on the building thread.

#include "docs/parser/MarkdownHeader.h"
#include "docs/MarkdownLink.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace vantor
{

class MarkdownDataBase
{
public:
    struct Item
    {
        // A link of type Invalid with an empty root, no weight of its own.
        Item() = default;

        // The link made from root and the file's path relative to it.
        Item (const juce::File& root, const juce::File& file, const juce::StringArray& keywords,
              const juce::String& description);

        // absoluteWeight (when not -1) or parentWeight, plus deltaWeight,
        // saturated at the range of int.
        int getWeight() const noexcept;

        // Sets the inherited weight and passes (own weight - 10) down.
        void applyParentWeight (int weight);

        // Appends the child, weighted as a child of this item; a child whose
        // link is a plain FileOrFolder link takes this item's link type.
        void addChild (Item child);

        // An item without a colour takes this one; then every child is
        // given the item's colour.
        void inheritColour (juce::Colour parentColour);

        // The direct children by compareByIndex (no promise of stability).
        void sortChildren();

        // Calls the function on this item, then on each child's subtree in
        // order (pre-order), until one call answers true (then true). The
        // function may change the item it is given (its children are then
        // visited as they are after the call), not the item's ancestors.
        bool visit (const std::function<bool (Item&)>& f);

        // Appends a copy of this item's own fields (its weight included,
        // without its children), then those of the children's subtrees, in
        // pre-order: every item of the subtree once.
        void appendTo (std::vector<Item>& list) const;

        // Negative: the first argument comes first.
        static int compareByIndex (const Item& first, const Item& second);
        static int compareByWeight (const Item& first, const Item& second);

        // Highest weight first; equal weights keep their order.
        static void sortByWeight (std::vector<Item>& items);

        // The search form of a text: lower case, without backslash, "/",
        // "[", "]", "(", ")", "`", "*" and blanks, at most 64 characters.
        static juce::String normaliseSearchText (const juce::String& text);
        static constexpr int maxSearchLength = 64;

        // Whether a keyword, the description or the TOC text contains the
        // search text, each compared in its search form; an empty search
        // matches every item.
        bool matchesSearchText (const juce::String& search) const;

        // The header's "index" and "weight", read by the rules of atol (a
        // number prefix, 0 without one, saturated at the range of int).
        void readIndex (const MarkdownHeader& header);
        void readWeight (const MarkdownHeader& header);
        void parseWeight (const juce::String& text);

        // Keywords, title, summary, icon, colour (when set), index and weight
        // from the header of the item's own page; nothing changes when the
        // page does not exist as a file.
        void readMetadataFromLink();

        // The item of one page (its link, header, colour and one child per
        // headline but the title's; level 3 and deeper without TOC text).
        // An item that had a link keeps it. A missing or empty file gives an
        // item with link and colour only.
        void fillFromMarkdownFile (const juce::File& root, const juce::File& file, juce::Colour colour);

        // The value tree "Item" and back. Reading takes every number through
        // ValueTreeReader::toInt (the defaults for a value that is none, or
        // beyond the range of int) and a link type outside the known types
        // as FileOrFolder; links are read with an empty root; children are
        // read whatever their type name and added with addChild.
        juce::ValueTree createValueTree() const;
        void restoreFromValueTree (const juce::ValueTree& v);

        // {"URL", "Title", "Colour" ("#RRGGBB"), "Children"}.
        juce::var createTocObject() const;

        // This item as the parent of one of its children in the keyword index:
        // {"key", "url", "weight", "color"}; the key "Parent.child()" for a
        // child with an anchor below the root's "/scripting/scripting-api/",
        // else "Parent: child".
        juce::var createKeywordIndexEntry (const Item& child, const juce::File& databaseRoot) const;

        static juce::String toColourText (juce::Colour c);

        juce::String tocString;
        MarkdownLink url;
        juce::StringArray keywords;
        juce::String description;
        bool alwaysOpen = false;
        juce::Colour colour { 0x00000000 };
        juce::String icon;
        int index = -1;
        int deltaWeight = 0;
        int absoluteWeight = -1;
        int parentWeight = 100;
        std::vector<Item> children;
    };

    class ItemGeneratorBase
    {
    public:
        explicit ItemGeneratorBase (const juce::File& root) : rootDirectory (root) {}
        virtual ~ItemGeneratorBase() = default;

        // The generator's top-level item for the database.
        virtual Item createRootItem (MarkdownDataBase& database) = 0;

        juce::Colour colour { 0x00000000 };
        juce::File rootDirectory;
    };

    // One item per folder (its "Readme.md" gives the folder's metadata and
    // its headlines the folder's first children, index 0), per markdown page
    // (".md" in any case; a readme is never a page of its own) and per
    // headline. Links are relative to the database's root. Each folder is
    // visited once by the folder it really is (a link back up the tree ends
    // there), and folders deeper than maxFolderDepth below the start are not
    // entered (so every tree fits the cache form's nesting).
    class DirectoryItemGenerator : public ItemGeneratorBase
    {
    public:
        DirectoryItemGenerator (const juce::File& startDirectory, juce::Colour colour);

        Item createRootItem (MarkdownDataBase& database) override;

        // Fills the item from a folder (with its pages and folders) or from
        // one page; each call is a walk of its own (every folder once).
        void addFile (Item& item, const juce::File& file);

        static constexpr int maxFolderDepth = 200;

        const juce::File startDirectory;

    private:
        void addFile (Item& item, const juce::File& file, int depth);

        std::set<juce::String> visitedFolders;
    };

    MarkdownDataBase();
    ~MarkdownDataBase();

    void setRootDirectory (const juce::File& folder) { rootDirectory = folder; }
    juce::File getRootDirectory() const { return rootDirectory; }

    // Takes ownership.
    void addItemGenerator (ItemGeneratorBase* generator);
    void clearItemGenerators();
    int getNumItemGenerators() const noexcept { return itemGenerators.size(); }

    // Rebuilds rootItem: with useCache from a usable "content.dat" in the
    // root folder (the stored tree as it is), else (or when it is missing or
    // refused) from the generators in order, then sorted by index. The flat
    // list is not touched.
    void build (bool useCache);

    // The flat list (pre-order, the root first; each entry an item's own
    // fields without its children), made when it is empty: a snapshot until
    // clearFlatList.
    std::vector<Item>& getAllItems();
    void clearFlatList() { flatList.clear(); }

    // The link of the item whose url (with its anchor) is the text, for a
    // relative link that names no existing file; otherwise, or without such
    // an item, the link made from the text with an empty root.
    MarkdownLink findLink (const juce::String& text) const;

    // The item links by url with anchor (the first in pre-order for each),
    // made once for a tree that no longer changes, so that many lookups (an
    // export asks one per link of every page) do not each walk the tree.
    class LinkIndex
    {
    public:
        explicit LinkIndex (const Item& root);
        const MarkdownLink* find (const juce::String& urlWithAnchor) const;

    private:
        std::unordered_map<juce::String, MarkdownLink> links;
    };

    // findLink's answer through the index of this database's tree.
    MarkdownLink findLink (const juce::String& text, const LinkIndex& index) const;

    // The keyword-index entries of every named child of every named item
    // with children, in pre-order.
    juce::var createKeywordIndex() const;

    // True on a thread other than the message thread that has been asked to
    // stop: the build's abort test.
    static bool shouldAbort();

    Item rootItem;
    bool createFooter = true;

    // When set, build writes its progress (0 to below 1) into it; an
    // observer on another thread reads it.
    std::atomic<double>* progress = nullptr;

private:
    std::vector<Item> flatList;
    juce::File rootDirectory;
    juce::OwnedArray<ItemGeneratorBase> itemGenerators;

    JUCE_DECLARE_NON_COPYABLE (MarkdownDataBase)
};

} // namespace vantor
