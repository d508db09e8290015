#pragma once

// The documentation served from its two cache files, without the markdown
// source folder: "content.dat" (every page's text, in the database's tree
// of items) and "images.dat" (every image the pages show), which sit
// together in one folder. Each file is one zstd frame that records its
// content size, holding one value tree in JUCE's binary form:
//
// - "content.dat": "Item" nodes, the database's root item and its subtree
//   in the item form of MarkdownDataBase::Item, each node with "URL" (link,
//   anchor, ":" and extra data), "LinkType" and, for pages, "FilePath" and
//   "Content" (the page's markdown text).
// - "images.dat": a root "Images" with "Image" children: "URL" (with its
//   anchor) and "Data" (a PNG, or for SVG links the SVG file's bytes).
//
// Resolver ("CompressedDatabaseResolver") answers a link with the text
// stored for its URL (without the anchor); a matching node ends the search
// of its subtree even with an empty "Content". rewriteLink gives a link the
// stored "LinkType". Provider ("DatabaseImageProvider") answers an image
// link (looked up with its anchor) with the stored image fitted to the width.
// Both have priority 4, so the parser asks them before the file-based ones.
//
// The files come from a download: they are read through the zstd layer's
// cap on the stated size and the checked value-tree reader (bounded counts,
// nesting at most 256), and a file that is refused leaves the tree invalid:
// every lookup then finds nothing (empty text, unchanged link, null image).
//
// Shared trees: every Resolver of the process shares one content tree and
// every Provider one image tree, held while any object of the kind lives.
// The first object's root folder decides the tree for all while any lives;
// the tree is loaded by the first object (a failed load is tried again by
// the next object constructed) and its nodes indexed by "URL" then, so a
// Resolver's lookup walks no tree (an export asks one for every link of
// every page). Every later object's construction checks the file's
// modification time, size and identity (and whether cacheFilesReplaced was
// called since) and loads it again when it changed: the
// objects a rebuild makes after an update replaced the file give its new
// texts and images to every object of the kind, older ones included. A
// changed file that cannot be read leaves the loaded tree.
//
// Threads: objects may be constructed on any thread; a holder loads under
// its own lock, so an object constructed on a second thread waits for the
// first one's load instead of racing it. Lookups take no lock (an atomic
// snapshot of the tree) and may run on any thread: a loaded tree never
// changes, a reload puts a new one in its place. The SVG drawings
// are made on the thread that lays out the page (the message thread for
// views), as the file-based provider's are.
//
// The crawler (a content processor of a holder) walks the holder's
// database into these two trees and writes a static HTML site:
//
// - buildContentTree: the database's root item as a tree, each page node
//   with "FilePath" (its markdown file relative to the documentation root)
//   and "Content" (the first text the link resolvers give, asked in list
//   order under the message manager's lock); a link with an anchor ends its
//   subtree. The log gets "Can't resolve URL <link>" per page no resolver
//   answers, then "Resolved URLs: n" and "unresolved URLs: n" (counters
//   that are never reset).
// - collectImages: every image the pages show, once (the first page in
//   depth-first order wins), resolved at width 1000 by a renderer with
//   clones of the crawler's image providers.
// - writeIndexScripts: "template/scripts/toc.json" ("var rootDb = " + the
//   contents object + ";\n") and "template/scripts/search.json" (the search
//   array), multi-line JSON with line feeds only.
// - exportHtmlPages: one file per page (header template + the page's HTML
//   + footer template, both templates read for every page), the links
//   prepared without a root; a page whose links throw is written all the
//   same after an "ERROR: <file> : <message>" line.
// - exportImageFiles: the images collected again in the bright style, each
//   written as PNG (or the stored SVG bytes).
// - exportHtmlSite: the index scripts and the pages, as one export.
//
// Each export is all or nothing (ExportFiles::StagedFiles): every file is
// written first to a hidden file beside its target, its size checked, and
// only when all were written do they move into place (the old ones aside
// to hidden backups, put back when a move fails, deleted once all moved).
// A write that fails logs "ERROR: <file> : write failed", a move that fails
// "ERROR: <file> : could not be replaced", and a stop request ends the
// export; the staged files are deleted then, every existing file is left
// as it was, the log gets "<export> failed: no file written" or "<export>
// stopped: no file written", and the call answers false. A target whose
// path is not inside the export root (an item or image URL of a downloaded
// cache file may say "../") is refused with "ERROR: <path> : outside export
// folder" and the export goes on with the next one; image data that does
// not decode is skipped and leaves the old file. Nothing is written
// outside the export root.
//
// Stop requests: on a thread other than the message thread, a juce::Thread
// asked to exit ends the content build and the image collection where they
// are (the trees keep what they have); every wait for the message manager's
// lock gives up then too.
//
// Threads: a crawler is used by one thread. On the message thread it is a
// listener of its holder; the export entry points make theirs on their
// worker without listening (registration is the message thread's).

#include "docs/database/ExportFiles.h"
#include "docs/database/MarkdownContentProcessor.h"
#include "docs/parser/MarkdownParser.h"
#include "docs/parser/MarkdownStyleData.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

namespace vantor
{

class DatabaseCrawler : public MarkdownContentProcessor
{
public:
    // Weak-referenceable message sink; the default does nothing.
    class Logger
    {
    public:
        virtual ~Logger() { masterReference.clear(); }
        virtual void handleMessage (const juce::String& message) {}

        JUCE_DECLARE_WEAK_REFERENCEABLE (Logger)
    };

    // With a FolderTocCreator and a FileLinkResolver on the holder's
    // documentation root, a GlobalPathProvider and an owned default logger.
    explicit DatabaseCrawler (MarkdownDatabaseHolder& holder, bool listenToHolder = true);
    ~DatabaseCrawler() override;

    // Owned: replaces the owned logger; not owned: observed weakly.
    void attachLogger (Logger* logger, bool owned);
    void writeToLog (const juce::String& message);

    void removeAllResolvers() { clearResolvers(); }

    // Reads the folder's "content.dat" and "images.dat" into the trees that
    // are not valid yet, then adds a Resolver and a Provider on the folder;
    // nothing when both trees are valid.
    void loadCacheFiles (const juce::File& folder);

    void buildContentTree();
    // Every image once, at width 1000; nothing while the image tree is
    // valid. collectImagesAtWidth walks the content tree at another width,
    // adding the images the tree does not have yet.
    void collectImages();
    void collectImagesAtWidth (float width);

    // Each export below answers true when every file was written and false
    // (every existing file left as it was, the reason logged) when a write
    // or a move failed or the export was stopped.
    bool writeIndexScripts (const juce::File& exportRoot);
    bool exportHtmlPages (const juce::File& exportRoot, const juce::String& linkBase);
    // The images collected again in the bright style, then writeImageTree;
    // a stop request during the collection writes nothing (logged).
    bool exportImageFiles (const juce::File& exportRoot);

    // Every "Image" child of the image tree as a file below the root.
    bool writeImageTree (const juce::File& exportRoot);

    // Each with a crawler of its own for the holder, loaded from the
    // holder's cache folder; logger and progress may be null. The site is
    // the index scripts and the pages together: all of them, or none.
    static bool exportHtmlSite (const juce::File& exportRoot, MarkdownDatabaseHolder& holder, Logger* logger,
                                std::atomic<double>* progress);
    static bool exportImageFolder (const juce::File& exportRoot, MarkdownDatabaseHolder& holder, Logger* logger,
                                   std::atomic<double>* progress);

    const juce::ValueTree& getContentTree() const noexcept { return contentTree; }
    const juce::ValueTree& getImageTree() const noexcept { return imageTree; }
    void setContentTree (const juce::ValueTree& tree) { contentTree = tree; }
    void setImageTree (const juce::ValueTree& tree) { imageTree = tree; }

    // Written by the thread that runs the crawler, read by its observer on
    // another: an atomic.
    std::atomic<double>* progress = nullptr;
    int totalItems = 0;
    int itemCounter = 0;
    int resolvedCount = 0;
    int unresolvedCount = 0;
    MarkdownStyleData styleData;
    juce::String linkBase;
    juce::File exportRoot;

    // The tree of a cache file, or an invalid tree when the path is empty,
    // names no file (a folder among them), is larger than any frame of the
    // zstd layer's largest content, or does not expand into a readable,
    // non-empty tree.
    static juce::ValueTree readCacheFile (const juce::File& file);

    // Tells every shared tree that a cache file was replaced: the next
    // object constructed reads its file again, whatever its time stamp says
    // (file systems keep the modification time in coarse steps). Any thread.
    static void cacheFilesReplaced() noexcept;

    // One shared tree, bound to the root folder of its first load. Each
    // load (every object's construction) checks the file's modification
    // time, size and identity (and cacheFilesReplaced) and reads it again
    // when they changed, so that objects
    // made after a replaced file (a rebuild after an update) see its tree
    // while older ones live. A file that cannot be read leaves the tree in
    // place. Readers take the tree as a snapshot, which stays whole while
    // they hold it, however often the file is reloaded meanwhile.
    class CachedTreeHolder
    {
    public:
        struct Snapshot
        {
            juce::ValueTree tree;

            // The nodes whose "URL" is the text that a depth-first search
            // from the root reaches (none inside a node of the same text,
            // whose match ends the search of its subtree), in search order;
            // indexed when the tree is loaded, so that a lookup walks no
            // tree. Null for a text no node has.
            const std::vector<juce::ValueTree>* findNodes (const juce::String& url) const;

            std::unordered_map<juce::String, std::vector<juce::ValueTree>> nodesByUrl;
        };

        // Reads root/fileName when no tree is loaded yet, or when the file
        // under the loaded tree's root changed since it was last read.
        void load (const juce::File& root, const char* fileName);

        // The loaded tree (null before the first successful load). Any thread.
        std::shared_ptr<const Snapshot> getSnapshot() const { return std::atomic_load (&current); }
        bool isLoaded() const { return getSnapshot() != nullptr; }

    private:
        struct FileStamp
        {
            juce::int64 modified = 0, size = -1;
            juce::uint64 fileId = 0, generation = 0;

            bool operator== (const FileStamp& o) const noexcept
            {
                return modified == o.modified && size == o.size && fileId == o.fileId && generation == o.generation;
            }
        };

        static FileStamp stampOf (const juce::File& file);
        static void index (Snapshot& s, const juce::ValueTree& node, std::unordered_map<juce::String, int>& onPath);

        std::mutex lock;
        juce::File loadedRoot;   // guarded by lock
        FileStamp lastRead;      // guarded by lock: the stamp of the last read tried
        std::shared_ptr<const Snapshot> current;   // atomic_load / atomic_store
    };

    struct ContentTreeHolder : public CachedTreeHolder {};
    struct ImageTreeHolder : public CachedTreeHolder {};

    class Resolver : public MarkdownParser::LinkResolver
    {
    public:
        explicit Resolver (const juce::File& rootDirectory);

        juce::String resolveURL (const MarkdownLink& link) override;
        LinkResolver* clone (MarkdownParser*) const override { return new Resolver (root); }
        juce::Identifier getId() const override { return "CompressedDatabaseResolver"; }

        // The link with the type stored for its URL (a stored type outside
        // the known ones leaves it); unchanged without a match.
        MarkdownLink rewriteLink (const MarkdownLink& link) override;
        int getPriority() const override { return 4; }

        const juce::File root;

    private:
        juce::SharedResourcePointer<ContentTreeHolder> holder;
    };

    class Provider : public MarkdownParser::ImageProvider
    {
    public:
        Provider (const juce::File& rootDirectory, MarkdownParser* parser);

        int getPriority() const override { return 4; }
        juce::Image getImage (const MarkdownLink& link, float width) override;
        ImageProvider* clone (MarkdownParser* newParser) const override { return new Provider (root, newParser); }
        juce::Identifier getId() const override { return "DatabaseImageProvider"; }

        const juce::File root;

    private:
        juce::SharedResourcePointer<ImageTreeHolder> holder;
    };

private:
    bool shouldStop() const;
    void addContentToNode (juce::ValueTree node);
    bool collectImagesOfNode (juce::ValueTree node, float width, std::set<juce::String>& keys);

    // The files of an export staged into one batch, then moved into place
    // (or discarded, with the reason logged) by finishExport. Each stage
    // call does nothing once the batch failed or a stop was asked for.
    void stageIndexScripts (const juce::File& root, ExportFiles::StagedFiles& files);
    void stageHtmlPages (const juce::File& root, const juce::String& base, ExportFiles::StagedFiles& files);
    void stagePage (const juce::ValueTree& node, ExportFiles::StagedFiles& files);
    void stageImageTree (const juce::File& root, ExportFiles::StagedFiles& files);
    bool stageFile (ExportFiles::StagedFiles& files, const juce::File& target, const void* data, size_t numBytes);
    // 8-bit text without byte-order mark.
    bool stageText (ExportFiles::StagedFiles& files, const juce::File& target, const juce::String& text);
    bool finishExport (ExportFiles::StagedFiles& files, const juce::String& what);

    // The target of a file below the export root, or an empty file (logged
    // as outside the export folder) when it is not inside it.
    juce::File checkedTarget (const juce::File& target, const juce::String& urlText);

    // The database in place when the crawler was made, kept alive while it
    // works on another thread.
    std::shared_ptr<const MarkdownDataBase> database;

    juce::WeakReference<Logger> externalLogger;
    std::unique_ptr<Logger> ownedLogger;
    juce::ValueTree contentTree, imageTree;
};

} // namespace vantor
