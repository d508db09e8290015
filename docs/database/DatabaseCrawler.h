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
// the tree is loaded once (a failed load is tried again by the next object
// constructed).
//
// Threads: objects may be constructed on any thread; a holder loads under
// its own lock, so an object constructed on a second thread waits for the
// first one's load instead of racing it. Lookups take no lock and may run
// on any thread: a tree never changes once it is loaded. The SVG drawings
// are made on the thread that lays out the page (the message thread for
// views), as the file-based provider's are.
//
// The class is named after the crawler that writes these trees for the HTML
// export; it holds the readers.

#include "docs/parser/MarkdownParser.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <mutex>

namespace vantor
{

class DatabaseCrawler
{
public:
    // The tree of a cache file, or an invalid tree when the path is empty,
    // names no file (a folder among them), is larger than any frame of the
    // zstd layer's largest content, or does not expand into a readable,
    // non-empty tree.
    static juce::ValueTree readCacheFile (const juce::File& file);

    // One shared tree. Lookups call getTree only after isLoaded.
    class CachedTreeHolder
    {
    public:
        // Reads root/fileName once the tree is not valid yet.
        void load (const juce::File& root, const char* fileName);

        bool isLoaded() const noexcept { return loaded.load (std::memory_order_acquire); }
        const juce::ValueTree& getTree() const noexcept { return tree; }

    private:
        std::mutex lock;
        juce::ValueTree tree;
        std::atomic<bool> loaded { false };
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
};

} // namespace vantor
