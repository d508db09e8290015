/*
 * Turns a documentation database into two value trees, one with the text of its pages and one with
 * their images, and exports them as HTML pages, index scripts and image files. The trees are built
 * by walking the database with link resolvers and image providers, or read from content.dat and
 * images.dat in a cache folder. The resolver and provider defined here answer from snapshots of
 * those same two files, looked up by URL. Exports first stage their files and then pass through
 * finishExport, which commits or discards them together. Work on resolvers and renderers takes the
 * message manager's lock in short stretches, and long walks poll shouldStop.
 */
#include "docs/database/DatabaseCrawler.h"

#include "core/compression/ValueTreeReader.h"
#include "core/compression/ZCompressor.h"
#include "core/files/ZipDirectory.h"
#include "core/pools/ImageDecoder.h"
#include "docs/database/ExportFiles.h"
#include "docs/database/Markdown2HtmlConverter.h"
#include "docs/display/MarkdownRenderer.h"
#include "docs/parser/MarkdownImageProviders.h"
#include "scripting/graphics/SVGObject.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <filesystem>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace vantor
{

namespace
{
    const juce::Identifier idURL ("URL"), idContent ("Content"), idLinkType ("LinkType"), idData ("Data");

    // A node without the property, or with one that is no string, matches no key, not even an
    // empty one.
    bool hasUrl (const juce::ValueTree& node, const juce::String& key)
    {
        const auto* v = node.getPropertyPointer (idURL);
        return v != nullptr && v->isString() && v->toString() == key;
    }

    // The SVG document of the bytes, when they are well-formed UTF-8 XML
    // within the drawing's size bound; empty otherwise.
    juce::String svgText (const juce::MemoryBlock& bytes)
    {
        // The size is checked before the UTF-8 scan and the XML parse, so an oversized block costs
        // nothing more than this comparison.
        if (bytes.isEmpty() || bytes.getSize() > ScriptingObjects::SVGObject::maxDocumentBytes
            || ! ZipDirectory::isWellFormedUtf8 (bytes.getData(), bytes.getSize()))
            return {};

        auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
        // The parsed XML is only a test and is thrown away; the caller gets the text itself, which
        // the drawable is made from.
        return ValueTreeReader::parseXml (text) != nullptr ? text : juce::String();
    }

    // Searches depth first, a node before its children, and returns the first valid image. An
    // invalid result from one subtree does not end the search: the loop of the calling level goes
    // on with the next sibling.
    juce::Image findImage (const juce::ValueTree& node, const juce::String& key, bool isSvg, float width)
    {
        if (hasUrl (node, key))
        {
            const auto* data = node.getPropertyPointer (idData);
            const auto* block = data != nullptr ? data->getBinaryData() : nullptr;

            // A matching node without binary data ends the search of its own subtree, so its
            // children are not asked.
            if (block == nullptr)
                return {};

            // The decoder's answer is final for this subtree, even when it is an invalid image.
            // Only drawings fall through to the children.
            if (! isSvg)
                return ImageDecoder::decode (block->getData(), block->getSize());

            const auto text = svgText (*block);

            // A drawing that is no XML: its node answers nothing, its
            // children are asked instead.
            if (text.isNotEmpty())
            {
                const auto drawable = ScriptingObjects::SVGObject::createCheckedDrawable (text, true);
                return MarkdownImages::renderDrawable (drawable.get(), width);
            }
        }

        for (const auto& c : node)
        {
            auto image = findImage (c, key, isSvg, width);

            if (image.isValid())
                return image;
        }

        return {};
    }
}

//==============================================================================
juce::ValueTree DatabaseCrawler::readCacheFile (const juce::File& file)
{
    // Every failure gives the same answer, an invalid tree, so callers need only test isValid()
    // and cannot tell a missing file from a damaged one.
    if (file == juce::File() || ! file.existsAsFile())
        return {};

    // No frame whose content the zstd layer accepts is larger than this.
    if (file.getSize() > (juce::int64) ZSTD_compressBound ((size_t) zstd::maxExpandedSize))
        return {};

    juce::ValueTree tree;
    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor;

    // The tree is handed out only after a complete success; whatever a failed expansion left in it
    // is dropped here.
    if (compressor.expand (file, tree).failed())
        return {};

    return tree;
}

namespace
{
    // Shared by all holders in the process and copied into each stamp, so a replaced cache file
    // can be noticed even when its size and time look the same.
    std::atomic<juce::uint64> cacheGeneration { 0 };
}

void DatabaseCrawler::cacheFilesReplaced() noexcept
{
    cacheGeneration.fetch_add (1);
}

// Describes the state of a file for comparison with a later one. When the size or time cannot be
// read, the stamp carries the generation alone and the other fields keep their defaults.
DatabaseCrawler::CachedTreeHolder::FileStamp DatabaseCrawler::CachedTreeHolder::stampOf (const juce::File& file)
{
    FileStamp stamp;
    // Read before the file is looked at. If a replacement is announced in between, the stamp keeps
    // the older generation and the next load sees a difference; the other order could hide the
    // change.
    stamp.generation = cacheGeneration.load();

    // Nanoseconds where the file system keeps them: a file replaced within
    // the same second with the same size is still seen as changed.
    std::error_code error;
    const std::filesystem::path path (file.getFullPathName().toStdString());
    const auto size = std::filesystem::file_size (path, error);

    if (error)
        return stamp;

    const auto time = std::filesystem::last_write_time (path, error);

    if (error)
        return stamp;

   #if ! JUCE_WINDOWS
    // A file moved into place (a new inode) within the same tick.
    struct stat info;

    if (::stat (file.getFullPathName().toRawUTF8(), &info) == 0)
        stamp.fileId = (juce::uint64) info.st_ino;
   #endif

    // The raw tick count of the file clock. It serves for comparison only, so its epoch and unit
    // do not matter.
    stamp.modified = (juce::int64) time.time_since_epoch().count();
    stamp.size = (juce::int64) size;
    return stamp;
}

// Reads the file when nothing is loaded yet or its stamp has changed, and publishes the result as
// a new snapshot. The mutex keeps loads apart, while the snapshot itself is exchanged atomically.
// A call that reads nothing new leaves the current snapshot in place.
void DatabaseCrawler::CachedTreeHolder::load (const juce::File& root, const char* fileName)
{
    const std::lock_guard<std::mutex> sl (lock);

    if (root == juce::File())
        return;

    const auto loaded = std::atomic_load (&current) != nullptr;

    // The first loaded root decides for every object while any lives.
    if (loaded && root != loadedRoot)
        return;

    const auto file = root.getChildFile (fileName);
    // Taken before the file is read: if it is replaced during the read, the stored stamp is the
    // old one and the next load reads again.
    const auto stamp = stampOf (file);

    // Applies only with a tree in place. While none is loaded, each call tries the file again, so
    // a cache file that appears later is picked up.
    if (loaded && stamp == lastRead)
        return;

    auto t = readCacheFile (file);

    if (! t.isValid())
    {
        // A loaded tree stays; the same damaged file is not read again.
        if (loaded)
            lastRead = stamp;

        return;
    }

    // The snapshot is filled completely before it is published and not changed afterwards. Threads
    // that still hold the previous one keep a consistent tree and index until they let go of it.
    auto fresh = std::make_shared<Snapshot>();
    fresh->tree = t;
    std::unordered_map<juce::String, int> onPath;
    index (*fresh, fresh->tree, onPath);

    loadedRoot = root;
    lastRead = stamp;
    std::atomic_store (&current, std::shared_ptr<const Snapshot> (std::move (fresh)));
}

// Lists nodes by URL in document order, leaving out a node when an ancestor has the same URL.
// onPath counts the open ancestors per URL. With A "/x" holding B "/x", followed by a sibling C
// "/x", A finds 0 and is listed, B finds 1 and is not, and the count is back at 0 for C, so the
// list is A, C.
void DatabaseCrawler::CachedTreeHolder::index (Snapshot& s, const juce::ValueTree& node,
                                               std::unordered_map<juce::String, int>& onPath)
{
    // The checked reader bounds the nesting: the recursion is shallow.
    const auto* v = node.getPropertyPointer (idURL);
    const bool hasText = v != nullptr && v->isString();
    const auto url = hasText ? v->toString() : juce::String();

    if (hasText && onPath[url]++ == 0)
        s.nodesByUrl[url].push_back (node);

    for (const auto& c : node)
        index (s, c, onPath);

    // Undoes the increment on the way out, whether or not the node was listed; without it later
    // siblings with this URL would be taken for descendants.
    if (hasText)
        --onPath[url];
}

// The pointer leads into the snapshot's own map, so it may be used only while the caller holds the
// snapshot. Null means that no node has this URL.
const std::vector<juce::ValueTree>* DatabaseCrawler::CachedTreeHolder::Snapshot::findNodes (const juce::String& url) const
{
    const auto it = nodesByUrl.find (url);
    return it != nodesByUrl.end() ? &it->second : nullptr;
}

//==============================================================================
DatabaseCrawler::Resolver::Resolver (const juce::File& rootDirectory) : root (rootDirectory)
{
    // Every new resolver passes through load, which makes construction the moment at which a
    // changed cache file is noticed.
    holder->load (root, "content.dat");
}

juce::String DatabaseCrawler::Resolver::resolveURL (const MarkdownLink& link)
{
    // Held in a local for the whole call, since the node list found below belongs to it and
    // another thread may publish a newer snapshot meanwhile.
    const auto snapshot = holder->getSnapshot();

    if (snapshot == nullptr)
        return {};

    // The first reached node with a text answers; an empty one lets the
    // search go on.
    if (const auto* nodes = snapshot->findNodes (link.toString (MarkdownLink::UrlOnly)))
    {
        for (const auto& node : *nodes)
        {
            const auto* content = node.getPropertyPointer (idContent);

            if (content != nullptr && content->isString() && content->toString().isNotEmpty())
                return content->toString();
        }
    }

    return {};
}

// Gives the link the type stored with its page. Unlike resolveURL, only the first listed node
// counts, whether or not it has content; an unknown URL returns the link unchanged.
MarkdownLink DatabaseCrawler::Resolver::rewriteLink (const MarkdownLink& link)
{
    auto copy = link;

    const auto snapshot = holder->getSnapshot();

    if (snapshot == nullptr)
        return copy;

    const auto* nodes = snapshot->findNodes (link.toString (MarkdownLink::UrlOnly));

    if (nodes != nullptr && ! nodes->empty())
    {
        const auto& node = nodes->front();
        const auto type = ValueTreeReader::toInt (node.getProperty (idLinkType), -1);

        // The stored number comes from a file, so only values within the enum's range are taken
        // over; others leave the link's own type as it was.
        if (type >= MarkdownLink::Invalid && type <= MarkdownLink::SVG)
            copy.setType (type);
    }

    return copy;
}

//==============================================================================
DatabaseCrawler::Provider::Provider (const juce::File& rootDirectory, MarkdownParser* parser)
    : ImageProvider (parser), root (rootDirectory)
{
    holder->load (root, "images.dat");
}

juce::Image DatabaseCrawler::Provider::getImage (const MarkdownLink& link, float width)
{
    link.getImageWidth (width);

    // As every provider: no image for a width that is not a positive number.
    const auto snapshot = holder->getSnapshot();

    // The finite test is needed beside the sign test, because NaN compares false with 0 and would
    // pass the latter.
    if (snapshot == nullptr || ! std::isfinite (width) || width <= 0.0f)
        return {};

    // The key has the form with anchor, the same one that collectImagesOfNode stores as the
    // image's URL. The two must stay alike or no lookup would match.
    const auto image = findImage (snapshot->tree, link.toString (MarkdownLink::UrlWithAnchor),
                                  link.getType() == MarkdownLink::SVG, width);

    return MarkdownImages::fitToWidth (image, width);
}

//==============================================================================
namespace
{
    const juce::Identifier idFilePath ("FilePath");

    // The message manager's lock for the crawler's calls into resolvers,
    // providers and renderers: held already on the message thread (or by a
    // thread that locked it), else taken with the worker's exit check, so a
    // worker asked to stop gives up. Without a message manager there is no
    // message thread to keep out. A thread that cannot be asked to stop (no
    // juce::Thread) does not wait: JUCE's lock could spin for ever.
    class CrawlerLock
    {
    public:
        // Acquisition can fail, so each user must ask wasGained() before touching anything the
        // lock protects. If no branch applies, gained stays false.
        CrawlerLock()
        {
            // Asks for an existing instance only, so that a worker thread does not create the
            // message manager by accident.
            auto* mm = juce::MessageManager::getInstanceWithoutCreating();

            if (mm == nullptr || mm->currentThreadHasLockedMessageManager())
            {
                gained = true;
                return;
            }

            if (auto* thread = juce::Thread::getCurrentThread())
            {
                // Given the thread, JUCE's lock stops waiting once that thread is asked to exit,
                // and then reports that it was not gained.
                lock = std::make_unique<juce::MessageManagerLock> (thread);
                gained = lock->lockWasGained();
            }
        }

        bool wasGained() const noexcept { return gained; }

    private:
        // Empty when the calling thread held the lock already or there was no message manager; the
        // destructor then releases nothing that someone else took.
        std::unique_ptr<juce::MessageManagerLock> lock;
        bool gained = false;
    };

    // A renderer or page converter goes under the message manager's lock,
    // as its elements' components were made under it. A thread that gets
    // no lock (asked to stop, or one that may not wait) hands it to the
    // message thread instead; without a message manager there is no other
    // thread to keep out and it goes here.
    template <typename ObjectType>
    void destroyUnderLock (std::unique_ptr<ObjectType>& object)
    {
        if (object == nullptr)
            return;

        {
            const CrawlerLock lock;

            if (lock.wasGained())
            {
                object.reset();
                return;
            }
        }

        // The callback is stored as a std::function, which must be copyable, so a shared pointer
        // carries the object instead of a unique one. The lambda's body is empty because
        // destroying the lambda is what deletes the object. The caller's pointer is null from here
        // on.
        std::shared_ptr<ObjectType> shared (object.release());
        juce::MessageManager::callAsync ([toDelete = std::move (shared)] {});
    }

    // Counts the root and all its descendants, as the total for progress values. A root with two
    // children, one of which has a child, gives 4. An explicit stack takes the place of recursion;
    // its pointers stay valid as the items are not changed meanwhile.
    int countItems (const MarkdownDataBase::Item& root)
    {
        int n = 0;
        std::vector<const MarkdownDataBase::Item*> stack { &root };

        while (! stack.empty())
        {
            const auto* item = stack.back();
            stack.pop_back();
            ++n;

            for (const auto& c : item->children)
                stack.push_back (&c);
        }

        return n;
    }

    // Leaves plain line feeds in the scripts, whichever line ends the JSON writer used.
    juce::String scriptText (const juce::String& text)
    {
        return text.removeCharacters ("\r");
    }

    // The stored link type of a node, with FileOrFolder in place of a number outside the enum's
    // range.
    int storedLinkType (const juce::ValueTree& node)
    {
        const auto type = ValueTreeReader::toInt (node.getProperty (idLinkType), 0);
        return type >= MarkdownLink::Invalid && type <= MarkdownLink::SVG ? type : (int) MarkdownLink::FileOrFolder;
    }
}

DatabaseCrawler::DatabaseCrawler (MarkdownDatabaseHolder& h, bool listenToHolder)
    : MarkdownContentProcessor (h, listenToHolder),
      database (h.getDatabaseSnapshot()),
      ownedLogger (std::make_unique<Logger>())
{
    const auto root = holder.getDatabaseRootDirectory();
    // The order counts: addContentToNode takes the first text that is not empty. The folder's
    // table of contents is asked before the file, and the resolver for cached content that
    // loadCacheFiles appends comes last.
    linkResolvers.add (new MarkdownParser::FolderTocCreator (root));
    linkResolvers.add (new MarkdownParser::FileLinkResolver (root));
    // Registered without a parser, since this instance serves as a pattern: each renderer gets a
    // clone bound to itself.
    imageProviders.add (new MarkdownParser::GlobalPathProvider (nullptr));
}

DatabaseCrawler::~DatabaseCrawler() = default;

// An owned logger replaces the previous owned one and is deleted by the crawler; an external one
// is only referred to. The two are kept side by side, and writeToLog sends each message to both.
void DatabaseCrawler::attachLogger (Logger* logger, bool owned)
{
    if (owned)
    {
        // Resetting a unique_ptr to the pointer it already holds would delete the logger and keep
        // a dangling pointer.
        if (logger != ownedLogger.get())
            ownedLogger.reset (logger);
    }
    else
    {
        externalLogger = logger;
    }
}

void DatabaseCrawler::writeToLog (const juce::String& message)
{
    if (ownedLogger != nullptr)
        ownedLogger->handleMessage (message);

    if (auto* l = externalLogger.get())
        l->handleMessage (message);
}

bool DatabaseCrawler::shouldStop() const
{
    return MarkdownDataBase::shouldAbort();
}

// Passes a target through only when it lies below exportRoot, which must be set beforehand; the
// root itself does not count as its own child. Otherwise the message is logged and an empty file
// returned, which callers take as the sign to skip this one.
juce::File DatabaseCrawler::checkedTarget (const juce::File& target, const juce::String& urlText)
{
    if (target != juce::File() && target.isAChildOf (exportRoot))
        return target;

    // Only a name for the message: nothing is written there.
    const auto shown = target != juce::File() ? target.getFullPathName()
                                              : exportRoot.getChildFile (urlText.trimCharactersAtStart ("/")).getFullPathName();
    writeToLog ("ERROR: " + shown + " : outside export folder");
    return {};
}

void DatabaseCrawler::loadCacheFiles (const juce::File& folder)
{
    // With both trees in place the resolver and provider are not added either, so a repeated call
    // does not register them twice.
    if (contentTree.isValid() && imageTree.isValid())
        return;

    // A tree already built stays: only the missing ones come from the files.
    if (! contentTree.isValid())
        contentTree = readCacheFile (folder.getChildFile ("content.dat"));

    if (! imageTree.isValid())
        imageTree = readCacheFile (folder.getChildFile ("images.dat"));

    linkResolvers.add (new Resolver (folder));
    imageProviders.add (new Provider (folder, nullptr));
}

//==============================================================================
void DatabaseCrawler::buildContentTree()
{
    // A tree loaded from the cache counts as built, so the resolvers are not run again for it.
    if (contentTree.isValid())
        return;

    // Kept in a member because addContentToNode reads the root directory from the same snapshot
    // that the tree is made of.
    database = holder.getDatabaseSnapshot();
    totalItems = countItems (database->rootItem);
    contentTree = database->rootItem.createValueTree();

    addContentToNode (contentTree);

    writeToLog ("Resolved URLs: " + juce::String (resolvedCount));
    writeToLog ("unresolved URLs: " + juce::String (unresolvedCount));
}

// Fills in one node and then its children. The node is passed by value, but a ValueTree refers to
// shared data, so the properties set here appear in contentTree.
void DatabaseCrawler::addContentToNode (juce::ValueTree node)
{
    if (shouldStop())
        return;

    ++itemCounter;

    if (progress != nullptr && totalItems > 0)
        progress->store ((double) itemCounter / (double) totalItems);

    const auto root = database->getRootDirectory();
    const MarkdownLink link (root, node.getProperty (idURL).toString());

    // A link with an anchor gets no content and is counted neither as resolved nor as unresolved;
    // its children are not visited.
    if (link.hasAnchor())
        return;

    node.setProperty (idFilePath, link.toFile (MarkdownLink::MarkdownFile).getRelativePathFrom (root), nullptr);
    // Writes the default 0 when the property is missing, so every node that gets this far has a
    // link type.
    node.setProperty (idLinkType, node.getProperty (idLinkType, 0), nullptr);

    for (auto* r : linkResolvers)
    {
        if (shouldStop())
            return;

        juce::String text;

        {
            // Taken anew for each resolver and released after the call, so the message thread can
            // run in between. When it is not gained, the node and its children are left as they
            // are.
            const CrawlerLock lock;

            if (! lock.wasGained())
                return;

            text = r->resolveURL (link);
        }

        if (text.isNotEmpty())
        {
            node.setProperty (idContent, text, nullptr);
            ++resolvedCount;
            break;
        }
    }

    if (! node.hasProperty (idContent))
    {
        writeToLog ("Can't resolve URL " + link.toString (MarkdownLink::UrlWithAnchorAndExtra));
        ++unresolvedCount;
    }

    for (int i = 0; i < node.getNumChildren(); ++i)
        addContentToNode (node.getChild (i));
}

//==============================================================================
void DatabaseCrawler::collectImagesAtWidth (float width)
{
    // Unlike collectImages, this adds to a tree that already has images.
    if (! imageTree.isValid())
        imageTree = juce::ValueTree ("Images");

    // The URLs present so far. An image found again, on another page or in a later call with
    // another width, is skipped, so the width that was collected first stays.
    std::set<juce::String> keys;

    for (const auto& c : imageTree)
        keys.insert (c.getProperty (idURL).toString());

    if (contentTree.isValid())
        collectImagesOfNode (contentTree, width, keys);
}

void DatabaseCrawler::collectImages()
{
    // A valid tree, even one from the cache, is taken as complete. To collect afresh the caller
    // has to clear it first, as exportImageFiles does.
    if (imageTree.isValid())
        return;

    imageTree = juce::ValueTree ("Images");

    if (progress != nullptr)
        progress->store (0.0);

    itemCounter = 0;
    collectImagesAtWidth (1000.0f);
}

// Returns false only when the walk was stopped or the lock was not gained, and that ends the
// recursion at every level. Images that cannot be rendered do not count as failure.
bool DatabaseCrawler::collectImagesOfNode (juce::ValueTree node, float width, std::set<juce::String>& keys)
{
    if (shouldStop())
        return false;

    if (progress != nullptr && totalItems > 0)
    {
        progress->store ((double) itemCounter / (double) totalItems);
        ++itemCounter;
    }

    const auto content = node.getProperty (idContent).toString();

    if (content.isNotEmpty())
    {
        const auto root = holder.getDatabaseRootDirectory();
        std::unique_ptr<MarkdownRenderer> renderer;
        juce::Array<MarkdownLink> links;

        // Used on each way out once the renderer exists, because a plain return would destroy it
        // without the message manager's lock.
        auto destroyRenderer = [&renderer] { destroyUnderLock (renderer); };

        {
            // Covers the setup and the layout only. It is released before the loop, which takes
            // the lock once per image, so a page with many images does not block the message
            // thread throughout.
            const CrawlerLock lock;

            if (! lock.wasGained())
                return false;

            renderer = std::make_unique<MarkdownRenderer> ("");
            renderer->setTargetComponent (nullptr);
            renderer->setStyleData (styleData);
            renderer->setDatabaseHolder (&holder);

            // Each clone belongs to this page's renderer; the crawler's own providers stay
            // available for the next page.
            for (auto* p : imageProviders)
                renderer->addImageProvider (p->clone (renderer.get()));

            renderer->setNewText (content);
            links = renderer->collectImageLinks();
        }

        for (const auto& l : links)
        {
            if (shouldStop())
            {
                destroyRenderer();
                return false;
            }

            const auto link = l.withRoot (root, true);
            const auto key = link.toString (MarkdownLink::UrlWithAnchor);

            if (keys.count (key) > 0)
                continue;

            juce::Image image;

            {
                const CrawlerLock lock;

                if (! lock.wasGained())
                {
                    destroyRenderer();
                    return false;
                }

                image = renderer->getImageForLink (link, width);
            }

            // The key is not recorded here, so a later page that uses the same image tries it
            // again.
            if (! image.isValid())
                continue;

            writeToLog ("Writing image " + key);

            juce::ValueTree child ("Image");
            child.setProperty (idURL, key, nullptr);

            const auto type = link.getType();

            if (type == MarkdownLink::Web || type == MarkdownLink::Icon || type == MarkdownLink::Image)
            {
                // Stores the image as rendered for this width and not the source file's bytes, so
                // every raster image in the tree is a PNG.
                juce::MemoryOutputStream png;
                juce::PNGImageFormat().writeImageToStream (image, png);
                child.setProperty (idData, png.getMemoryBlock(), nullptr);
            }
            else if (type == MarkdownLink::SVG)
            {
                juce::MemoryBlock bytes;

                // A drawing keeps its source bytes, as findImage can render them at whatever width
                // is asked for later. If the file cannot be read, the node is still added, only
                // without data, and readers of the tree skip it.
                if (link.toFile (MarkdownLink::ImageFile).loadFileAsData (bytes))
                    child.setProperty (idData, bytes, nullptr);
            }

            imageTree.appendChild (child, nullptr);
            keys.insert (key);
        }

        destroyRenderer();
    }

    for (int i = 0; i < node.getNumChildren(); ++i)
        if (! collectImagesOfNode (node.getChild (i), width, keys))
            return false;

    return true;
}

//==============================================================================
bool DatabaseCrawler::finishExport (ExportFiles::StagedFiles& files, const juce::String& what)
{
    // The stop check comes first, so an export that was both stopped and failed is reported as
    // stopped. True is returned only after a successful commit.
    if (shouldStop())
    {
        files.discard();
        writeToLog (what + " stopped: no file written");
        return false;
    }

    if (files.hasFailed())
    {
        files.discard();
        writeToLog (what + " failed: no file written");
        return false;
    }

    if (! files.commit())
    {
        writeToLog ("ERROR: " + files.getFailedFile().getFullPathName() + " : could not be replaced");
        writeToLog (what + " failed: no file written");
        return false;
    }

    return true;
}

// Adds the bytes to the staged set and logs a failure with its path. Callers may ignore the
// result, since their loops and finishExport ask hasFailed().
bool DatabaseCrawler::stageFile (ExportFiles::StagedFiles& files, const juce::File& target, const void* data, size_t numBytes)
{
    if (files.stage (target, data, numBytes))
        return true;

    writeToLog ("ERROR: " + target.getFullPathName() + " : write failed");
    return false;
}

bool DatabaseCrawler::stageText (ExportFiles::StagedFiles& files, const juce::File& target, const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    // sizeInBytes() counts the terminating zero, which does not belong in the file: "abc" gives 4,
    // so 3 bytes are staged.
    return stageFile (files, target, utf8.getAddress(), utf8.sizeInBytes() - 1);
}

bool DatabaseCrawler::writeIndexScripts (const juce::File& root)
{
    ExportFiles::StagedFiles files;
    stageIndexScripts (root, files);
    return finishExport (files, "Index script export");
}

// Stages without committing, so that exportHtmlSite can join the scripts with the pages in one
// set, while writeIndexScripts commits them alone.
void DatabaseCrawler::stageIndexScripts (const juce::File& root, ExportFiles::StagedFiles& files)
{
    database = holder.getDatabaseSnapshot();

    // Despite its .json name, this file is a script that assigns the tree to a variable; the
    // search index below is bare JSON. The 15 is the maximum number of decimal places.
    const auto toc = "var rootDb = " + juce::JSON::toString (database->rootItem.createTocObject(), false, 15) + ";\n";
    const auto search = juce::JSON::toString (database->createKeywordIndex(), false, 15);

    const auto scripts = root.getChildFile ("template/scripts");

    for (const auto& [name, text] : { std::pair<const char*, juce::String> { "toc.json", toc }, { "search.json", search } })
    {
        if (shouldStop() || files.hasFailed())
            return;

        stageText (files, scripts.getChildFile (name), scriptText (text));
    }
}

bool DatabaseCrawler::exportHtmlPages (const juce::File& root, const juce::String& base)
{
    ExportFiles::StagedFiles files;
    stageHtmlPages (root, base, files);
    return finishExport (files, "HTML export");
}

void DatabaseCrawler::stageHtmlPages (const juce::File& root, const juce::String& base, ExportFiles::StagedFiles& files)
{
    // Root, link base and snapshot must be set before the first stagePage call, which reads all
    // three from the members.
    exportRoot = root;
    linkBase = base;
    database = holder.getDatabaseSnapshot();
    totalItems = countItems (database->rootItem);
    itemCounter = 0;

    writeToLog ("Create HTML files");

    if (! contentTree.isValid())
        return;

    // Starts with the children, so the root node itself gets no page.
    for (int i = 0; i < contentTree.getNumChildren(); ++i)
        stagePage (contentTree.getChild (i), files);
}

// Stages the page of one node and then those of its children. A target refused by checkedTarget
// drops this page only, and the walk goes on below it.
void DatabaseCrawler::stagePage (const juce::ValueTree& node, ExportFiles::StagedFiles& files)
{
    // A stopped or failed export stages nothing more.
    if (shouldStop() || files.hasFailed())
        return;

    if (progress != nullptr && totalItems > 0)
    {
        progress->store ((double) itemCounter / (double) totalItems);
        ++itemCounter;
    }

    // The node's own fields: its children are visited as nodes below.
    juce::ValueTree fields (node.getType());
    // Copies the properties without the children. Restoring from the node itself would rebuild the
    // whole subtree again at each level.
    fields.copyPropertiesFrom (node, nullptr);

    MarkdownDataBase::Item item;
    item.restoreFromValueTree (fields);

    const auto urlText = item.url.toString (MarkdownLink::UrlOnly);

    // Nodes without a URL or with an anchor have no page of their own, and the walk does not go
    // below them.
    if (urlText.isEmpty() || item.url.hasAnchor())
        return;

    auto link = item.url.withRoot (exportRoot, true);
    link.setType (storedLinkType (node));

    // Cuts an anchor off the path: "guide/a.html#b" becomes "guide/a.html", and a path without "#"
    // stays whole.
    const auto htmlPath = link.toString (MarkdownLink::HtmlPath).upToFirstOccurrenceOf ("#", false, false);
    const auto target = checkedTarget (MarkdownLink::Helpers::getChildFileInside (exportRoot, htmlPath), htmlPath);

    if (target != juce::File())
    {
        auto converter = std::make_unique<Markdown2HtmlConverter> (*database, node.getProperty (idContent).toString());
        converter->setCurrentLink (link);
        converter->setDatabaseHolder (&holder);

        // The resolvers are in place before the links are prepared below; clones are used because
        // each is tied to its converter.
        for (auto* r : linkResolvers)
            converter->addLinkResolver (r->clone (converter.get()));

        try
        {
            converter->prepareLinksWithoutRoot (linkBase);
        }
        catch (const juce::String& message)
        {
            // A link error is logged but does not fail the export: the page is generated and
            // staged all the same.
            writeToLog ("ERROR: " + target.getFullPathName() + " : " + message);
        }

        converter->setHeaderFile (exportRoot.getChildFile ("template/header.html"));
        converter->setFooterFile (exportRoot.getChildFile ("template/footer.html"));

        // The bytes the converter's own writeToFile writes.
        stageText (files, target, converter->generateHtml().removeCharacters ("\r"));

        // Laying the page out for its links made the code blocks' components.
        destroyUnderLock (converter);
    }

    for (int i = 0; i < node.getNumChildren(); ++i)
        stagePage (node.getChild (i), files);
}

bool DatabaseCrawler::exportImageFiles (const juce::File& root)
{
    styleData = MarkdownStyleData::makeLightStyle();
    // Cleared because collectImages returns at once for a valid tree; images from the cache would
    // otherwise be written out as they are. The pages to search come from contentTree, and without
    // one the new image tree stays empty.
    imageTree = {};
    collectImages();

    // Stopped while collecting: the tree holds only some of the images, and
    // a stopped export leaves the files as they were.
    if (shouldStop())
    {
        writeToLog ("Image export stopped: no image file written");
        return false;
    }

    return writeImageTree (root);
}

bool DatabaseCrawler::writeImageTree (const juce::File& root)
{
    ExportFiles::StagedFiles files;
    stageImageTree (root, files);
    return finishExport (files, "Image export");
}

void DatabaseCrawler::stageImageTree (const juce::File& root, ExportFiles::StagedFiles& files)
{
    exportRoot = root;

    if (! imageTree.isValid())
        return;

    // The number of children serves as the progress total here, so progress is counted per image
    // and not per page.
    const auto n = imageTree.getNumChildren();

    for (int i = 0; i < n; ++i)
    {
        if (shouldStop() || files.hasFailed())
            return;

        if (progress != nullptr)
            progress->store ((double) i / (double) n);

        const auto child = imageTree.getChild (i);
        const auto url = child.getProperty (idURL).toString();
        const MarkdownLink link (exportRoot, url);
        const auto target = checkedTarget (link.toFile (MarkdownLink::ImageFile, exportRoot), url);

        // The refused target has been logged already; the other images are still exported.
        if (target == juce::File())
            continue;

        const auto* block = child.getProperty (idData).getBinaryData();

        if (link.getType() == MarkdownLink::SVG)
        {
            // The drawing goes out byte for byte as stored, with no decoding; one that has no data
            // is left out.
            if (block != nullptr)
                stageFile (files, target, block->getData(), block->getSize());

            continue;
        }

        // Decoded first: only a valid image replaces the file.
        const auto image = block != nullptr ? ImageDecoder::decode (block->getData(), block->getSize()) : juce::Image();

        if (! image.isValid())
            continue;

        writeToLog ("Writing image file " + target.getFullPathName());

        // Encoded again from the decoded pixels, so the file holds PNG data whatever format the
        // stored block had.
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (image, png);
        stageFile (files, target, png.getData(), png.getDataSize());
    }
}

//==============================================================================
bool DatabaseCrawler::exportHtmlSite (const juce::File& root, MarkdownDatabaseHolder& holder, Logger* logger,
                                      std::atomic<double>* progress)
{
    // The crawler lives only for this call and does not listen to the holder. The logger and
    // progress value stay the caller's.
    DatabaseCrawler crawler (holder, false);
    crawler.attachLogger (logger, false);
    crawler.progress = progress;
    // The pages come from the cached content, as no content tree is built here; without a readable
    // content.dat only the index scripts are staged.
    crawler.loadCacheFiles (holder.getCacheFolder());

    // The scripts and the pages are one export: all written, or none.
    ExportFiles::StagedFiles files;
    crawler.stageIndexScripts (root, files);
    crawler.stageHtmlPages (root, root.getFullPathName(), files);
    return crawler.finishExport (files, "HTML export");
}

bool DatabaseCrawler::exportImageFolder (const juce::File& root, MarkdownDatabaseHolder& holder, Logger* logger,
                                         std::atomic<double>* progress)
{
    DatabaseCrawler crawler (holder, false);
    crawler.attachLogger (logger, false);
    crawler.progress = progress;
    // Supplies the content tree whose pages are searched for images. The image tree it may load is
    // cleared again by exportImageFiles, but the cache provider stays registered as a source for
    // rendering.
    crawler.loadCacheFiles (holder.getCacheFolder());
    return crawler.exportImageFiles (root);
}

} // namespace vantor
