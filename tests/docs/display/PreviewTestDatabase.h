#pragma once

// Fixtures of the documentation browser's tests: a holder whose database the
// test fills directly (no cache, no sources) and whose pages come from a
// table of texts, and database items made as the cache makes them (links
// with an empty root).

#include "docs/database/MarkdownContentProcessor.h"
#include "docs/database/MarkdownDatabaseHolder.h"
#include "docs/display/MarkdownPreview.h"

#include <map>
#include <memory>

namespace vantor::test
{

// Pages by their url ("/a"), the text shown for a link to them.
using PageTable = std::map<juce::String, juce::String>;

struct PageTableResolver : public MarkdownParser::LinkResolver
{
    explicit PageTableResolver (std::shared_ptr<const PageTable> table) : pages (std::move (table)) {}

    juce::String resolveURL (const MarkdownLink& link) override
    {
        const auto found = pages->find (link.toString (MarkdownLink::UrlOnly));
        return found != pages->end() ? found->second : juce::String();
    }

    LinkResolver* clone (MarkdownParser*) const override { return new PageTableResolver (pages); }
    juce::Identifier getId() const override { return "PageTable"; }
    int getPriority() const override { return 3; }

    std::shared_ptr<const PageTable> pages;
};

struct PageTableHolder : public MarkdownDatabaseHolder
{
    PageTableHolder (std::initializer_list<PageTable::value_type> table = {}) : pages (std::make_shared<PageTable> (table)) {}

    void setupContentProcessor (MarkdownContentProcessor* p) override
    {
        p->linkResolvers.add (new PageTableResolver (pages));
    }

    void createItemGenerators() override {}
    juce::File getCacheFolder() const override { return {}; }
    juce::File getSourceFolder() const override { return {}; }

    // Replaces the database's tree (and the flat list made from it).
    void setRoot (MarkdownDataBase::Item root)
    {
        getDatabase().rootItem = std::move (root);
        getDatabase().clearFlatList();
    }

    std::shared_ptr<PageTable> pages;
};

inline MarkdownDataBase::Item docItem (const juce::String& url, const juce::String& title, int linkType = MarkdownLink::File,
                                       std::initializer_list<MarkdownDataBase::Item> children = {})
{
    MarkdownDataBase::Item item;
    item.url = MarkdownLink::fromTextWithoutRoot (url, linkType);
    item.tocString = title;
    item.keywords.add (title);
    item.colour = juce::Colour (0xff336699);

    for (const auto& c : children)
        item.children.push_back (c);

    return item;
}

inline MarkdownDataBase::Item docRoot (std::initializer_list<MarkdownDataBase::Item> children)
{
    return docItem ("/", {}, MarkdownLink::Folder, children);
}

// The titles of the tree's entries as they are shown (open entries with
// their children in brackets): "A[A1,A2],B".
inline juce::String shownEntries (juce::TreeViewItem& item)
{
    juce::StringArray parts;

    for (int i = 0; i < item.getNumSubItems(); ++i)
    {
        auto* child = dynamic_cast<MarkdownPreview::MarkdownDatabaseTreeview::Item*> (item.getSubItem (i));

        if (child == nullptr)
            continue;

        auto text = child->entry.tocString;

        if (child->getNumSubItems() > 0)
            text << "[" << shownEntries (*child) << "]";

        parts.add (text);
    }

    return parts.joinIntoString (",");
}

// The entry whose title this is, among those that exist.
inline MarkdownPreview::MarkdownDatabaseTreeview::Item* entryTitled (juce::TreeViewItem& item, const juce::String& title)
{
    for (int i = 0; i < item.getNumSubItems(); ++i)
    {
        if (auto* child = dynamic_cast<MarkdownPreview::MarkdownDatabaseTreeview::Item*> (item.getSubItem (i)))
        {
            if (child->entry.tocString == title)
                return child;

            if (auto* found = entryTitled (*child, title))
                return found;
        }
    }

    return nullptr;
}

// The title of the tree's selected entry, empty when none is selected.
inline juce::String selectedTitle (MarkdownPreview& preview)
{
    auto* item = dynamic_cast<MarkdownPreview::MarkdownDatabaseTreeview::Item*> (preview.getContentsTree().tree.getSelectedItem (0));
    return item != nullptr ? item->entry.tocString : juce::String();
}

} // namespace vantor::test
