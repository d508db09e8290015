#pragma once

// The image providers of the markdown parser (the base placeholder provider
// is declared in MarkdownParser.h, its drawing lives here):
//
// - FileBasedImageProvider (priority 1): image and SVG links whose file
//   exists under its root. Bitmaps are decoded once while they stay in
//   JUCE's image cache (keyed by the 64-bit hash of the file's full path)
//   and fitted to the width (fitToWidth); an SVG file whose document
//   element is "svg" is read through the script SVG object's checks
//   (ScriptingObjects::SVGObject::createCheckedDrawable) and rendered at the
//   width (renderDrawable).
// - URLImageProvider (priority 3): web links, downloaded once into a cache
//   file below its image folder named by the address's sub-path (a
//   sub-path that is empty, would lead outside the folder or holds a part
//   that is no portable file name (a device name such as "CON", a
//   character Windows refuses or reads as a stream, a trailing dot or
//   blank) gives no image and creates nothing). An existing cache file is used as it is, also an
//   empty or broken one left by a failed download: it is never fetched
//   again. A download (UrlDownloadTask, core/files/UrlDownloadTask.h, with
//   the time-out as its connection time-out) blocks the calling thread for
//   up to about 5.5 s (checked every 500 ms, given up after 5000 ms; the
//   cancelled transfer ends within about a second more), also against a
//   server that takes the connection and never answers.
// - GlobalPathProvider (priority 5): icon links drawn from the vector paths
//   of the process-wide SharedPathFactoryPool (which starts empty and
//   lives while a provider does), filled in 0xff424242.
//
// Every image is at most maxImageSide pixels on either side, and a width
// that is not a positive finite number gives no image.
//
// Threads: getImage runs on the thread that lays out or draws the page;
// the pool's factory list is not locked (it is filled before providers
// draw). The image cache carries its own lock.

#include "docs/parser/MarkdownParser.h"
#include "ui/lookandfeel/PathFactory.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

namespace MarkdownImages
{
    // The largest side of any image a provider makes, and the largest image
    // file read.
    constexpr int maxImageSide = 16384;
    constexpr size_t maxFileBytes = (size_t) 64 * 1024 * 1024;

    // Null for a width of 0 (or one that is not finite); an image at least
    // (int) width wide rescaled to max (10, width) by max (10, its height
    // scaled alike); anything else unchanged (never enlarged).
    juce::Image fitToWidth (const juce::Image& image, float width);

    // The image of a file through JUCE's image cache, decoded by the checked
    // ImageDecoder (core/pools/ImageDecoder.h); null when it does not decode
    // or the file is larger than maxFileBytes.
    juce::Image loadCached (const juce::File& file);

    // The drawable at max (10, width) wide and as high as its outline's
    // proportions ask, both sides at most maxImageSide (the drawing fitted
    // into that box, centred). Null without a drawable, for an outline
    // whose width or height is not positive, or a ratio that is not finite.
    juce::Image renderDrawable (juce::Drawable* drawable, float width);
}

class MarkdownParser::FileBasedImageProvider : public MarkdownParser::ImageProvider
{
public:
    FileBasedImageProvider (MarkdownParser* p, const juce::File& rootDirectory) : ImageProvider (p), root (rootDirectory) {}

    int getPriority() const override { return 1; }
    juce::Image getImage (const MarkdownLink& link, float width) override;
    ImageProvider* clone (MarkdownParser* newParser) const override { return new FileBasedImageProvider (newParser, root); }
    juce::Identifier getId() const override { return "FileBasedImageProvider"; }

    const juce::File root;
};

class MarkdownParser::URLImageProvider : public MarkdownParser::ImageProvider
{
public:
    // Creates the image folder (and its parents) when it is no folder.
    URLImageProvider (const juce::File& imageFolder, MarkdownParser* p);

    int getPriority() const override { return 3; }
    juce::Image getImage (const MarkdownLink& link, float width) override;
    ImageProvider* clone (MarkdownParser* newParser) const override { return new URLImageProvider (imageDirectory, newParser); }
    juce::Identifier getId() const override { return "URLImageProvider"; }

    // The cache file of a web link; an empty file when it has none.
    juce::File getCacheFile (const MarkdownLink& link) const;

    static constexpr int downloadTimeoutMs = 5000;
    static constexpr int downloadPollMs = 500;

    const juce::File imageDirectory;
};

// The icon sets every GlobalPathProvider draws from: one list for the
// process, made with the first provider and deleted (with its factories)
// after the last one.
struct SharedPathFactoryPool
{
    juce::OwnedArray<PathFactory> factories;
};

class MarkdownParser::GlobalPathProvider : public MarkdownParser::ImageProvider
{
public:
    explicit GlobalPathProvider (MarkdownParser* p) : ImageProvider (p) {}

    int getPriority() const override { return 5; }
    juce::Image getImage (const MarkdownLink& link, float width) override;
    ImageProvider* clone (MarkdownParser* newParser) const override { return new GlobalPathProvider (newParser); }
    juce::Identifier getId() const override { return "GlobalPathProvider"; }

    SharedPathFactoryPool& getPool() { return *pool; }

    static constexpr juce::uint32 iconColour = 0xff424242;

private:
    juce::SharedResourcePointer<SharedPathFactoryPool> pool;
};

} // namespace vantor
