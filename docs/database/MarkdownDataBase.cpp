#include "docs/database/MarkdownDataBase.h"

#include "core/files/ChildFiles.h"
#include "docs/database/DatabaseCrawler.h"

#include <algorithm>

namespace vantor
{

MarkdownDataBase::MarkdownDataBase() = default;

MarkdownDataBase::~MarkdownDataBase()
{
    itemGenerators.clear();
}

void MarkdownDataBase::addItemGenerator (ItemGeneratorBase* generator)
{
    itemGenerators.add (generator);
}

void MarkdownDataBase::clearItemGenerators()
{
    itemGenerators.clear();
}

bool MarkdownDataBase::shouldAbort()
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
        return false;

    auto* thread = juce::Thread::getCurrentThread();
    return thread != nullptr && thread->threadShouldExit();
}

void MarkdownDataBase::build (bool useCache)
{
    rootItem = Item();
    rootItem.url = MarkdownLink (rootDirectory, "/");

    if (useCache && rootDirectory != juce::File())
    {
        const auto tree = DatabaseCrawler::readCacheFile (rootDirectory.getChildFile ("content.dat"));

        if (tree.isValid())
        {
            rootItem = Item();
            rootItem.restoreFromValueTree (tree);
            return;
        }
    }

    const auto n = itemGenerators.size();

    for (int i = 0; i < n; ++i)
    {
        if (progress != nullptr)
            progress->store ((double) i / (double) n);

        if (shouldAbort())
            break;

        rootItem.addChild (itemGenerators[i]->createRootItem (*this));
    }

    rootItem.sortChildren();
}

std::vector<MarkdownDataBase::Item>& MarkdownDataBase::getAllItems()
{
    if (flatList.empty())
        rootItem.appendTo (flatList);

    return flatList;
}

MarkdownLink MarkdownDataBase::findLink (const juce::String& text) const
{
    const auto link = MarkdownLink::fromTextWithoutRoot (text);

    if (link.getType() != MarkdownLink::FileOrFolder)
        return link;

    const auto key = link.toString (MarkdownLink::UrlWithAnchor);

    // Pre-order, without recursion.
    std::vector<const Item*> stack { &rootItem };

    while (! stack.empty())
    {
        const auto* item = stack.back();
        stack.pop_back();

        if (item->url.toString (MarkdownLink::UrlWithAnchor) == key)
            return item->url;

        for (auto c = item->children.rbegin(); c != item->children.rend(); ++c)
            stack.push_back (&*c);
    }

    return link;
}

MarkdownDataBase::LinkIndex::LinkIndex (const Item& root)
{
    // Pre-order, as findLink walks: the first item of a url keeps it.
    std::vector<const Item*> stack { &root };

    while (! stack.empty())
    {
        const auto* item = stack.back();
        stack.pop_back();

        links.emplace (item->url.toString (MarkdownLink::UrlWithAnchor), item->url);

        for (auto c = item->children.rbegin(); c != item->children.rend(); ++c)
            stack.push_back (&*c);
    }
}

const MarkdownLink* MarkdownDataBase::LinkIndex::find (const juce::String& urlWithAnchor) const
{
    const auto it = links.find (urlWithAnchor);
    return it != links.end() ? &it->second : nullptr;
}

MarkdownLink MarkdownDataBase::findLink (const juce::String& text, const LinkIndex& index) const
{
    const auto link = MarkdownLink::fromTextWithoutRoot (text);

    if (link.getType() != MarkdownLink::FileOrFolder)
        return link;

    const auto* found = index.find (link.toString (MarkdownLink::UrlWithAnchor));
    return found != nullptr ? *found : link;
}

juce::var MarkdownDataBase::createKeywordIndex() const
{
    juce::Array<juce::var> entries;
    std::vector<const Item*> stack { &rootItem };

    while (! stack.empty())
    {
        const auto* item = stack.back();
        stack.pop_back();

        if (item->tocString.isNotEmpty())
            for (const auto& c : item->children)
                if (c.tocString.isNotEmpty())
                    entries.add (item->createKeywordIndexEntry (c, rootDirectory));

        for (auto c = item->children.rbegin(); c != item->children.rend(); ++c)
            stack.push_back (&*c);
    }

    return entries;
}

//==============================================================================
MarkdownDataBase::DirectoryItemGenerator::DirectoryItemGenerator (const juce::File& start, juce::Colour c)
    : ItemGeneratorBase (start), startDirectory (start)
{
    colour = c;
}

MarkdownDataBase::Item MarkdownDataBase::DirectoryItemGenerator::createRootItem (MarkdownDataBase& database)
{
    rootDirectory = database.getRootDirectory();

    Item item;
    addFile (item, startDirectory);

    if (item.colour.getAlpha() != 0)
        colour = item.colour;
    else
        item.colour = colour;

    for (auto& c : item.children)
        c.inheritColour (item.colour);

    return item;
}

void MarkdownDataBase::DirectoryItemGenerator::addFile (Item& item, const juce::File& file)
{
    visitedFolders.clear();
    addFile (item, file, 0);
    visitedFolders.clear();
}

void MarkdownDataBase::DirectoryItemGenerator::addFile (Item& item, const juce::File& file, int depth)
{
    if (file.isDirectory())
    {
        // Each folder once, by the folder it really is: a link to a folder
        // above it would otherwise be walked without end.
        if (depth > maxFolderDepth || ! visitedFolders.insert (ChildFiles::followLinks (file).getFullPathName()).second)
            return;

        item.url = MarkdownLink (rootDirectory, file.getRelativePathFrom (rootDirectory));
        item.readMetadataFromLink();

        if (item.url.fileExists())
        {
            Item page;
            page.fillFromMarkdownFile (rootDirectory, item.url.toFile (MarkdownLink::MarkdownFile), item.colour);

            if (page.url.getType() != MarkdownLink::Invalid)
            {
                item.description = page.description;
                item.keywords = page.keywords;

                const auto folderLink = item.url;

                page.visit ([&folderLink] (Item& i)
                {
                    i.index = 0;
                    i.url = folderLink.withAnchor (i.url.toString (MarkdownLink::AnchorWithoutHash));
                    return false;
                });

                for (auto& c : page.children)
                    item.addChild (std::move (c));
            }
        }

        auto entries = file.findChildFiles (juce::File::findFilesAndDirectories, false, "*");

        std::sort (entries.begin(), entries.end(), [] (const juce::File& a, const juce::File& b)
        {
            return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
        });

        for (const auto& entry : entries)
        {
            if (! entry.isDirectory() && ! entry.hasFileExtension (".md"))
                continue;

            Item child;
            addFile (child, entry, depth + 1);

            if (child.url.getType() != MarkdownLink::Invalid)
                item.addChild (std::move (child));
        }

        item.sortChildren();
        return;
    }

    // The file name after the platform's last separator: a folder's readme
    // is the folder's item, never a page of its own.
    if (file.getFileName().toLowerCase() == "readme.md")
        return;

    item.fillFromMarkdownFile (rootDirectory, file, colour);
}

} // namespace vantor
