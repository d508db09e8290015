#include "docs/parser/MarkdownImageProviders.h"

#include "core/files/UrlDownloadTask.h"
#include "core/files/ZipDirectory.h"
#include "core/pools/ImageDecoder.h"
#include "scripting/graphics/SVGObject.h"

#include <atomic>
#include <cmath>

namespace vantor
{

namespace
{
    // A width that makes an image: positive and finite; held below the
    // largest side before it becomes an integer.
    bool isUsableWidth (float width) noexcept
    {
        return std::isfinite (width) && width > 0.0f;
    }

    int toSide (float value) noexcept
    {
        return (int) juce::jlimit (0.0f, (float) MarkdownImages::maxImageSide, value);
    }
}

juce::Image MarkdownImages::fitToWidth (const juce::Image& image, float width)
{
    if (! std::isfinite (width) || width == 0.0f)
        return {};

    const auto w = toSide (width);

    if (image.isValid() && w > 0 && image.getWidth() >= w)
    {
        const auto newWidth = juce::jmax (10, w);
        const auto newHeight = juce::jmax (10, (int) ((double) image.getHeight() / ((double) image.getWidth() / (double) w)));
        return image.rescaled (newWidth, juce::jmin (newHeight, maxImageSide));
    }

    return image;
}

juce::Image MarkdownImages::loadCached (const juce::File& file)
{
    const auto key = file.getFullPathName().hashCode64();
    auto image = juce::ImageCache::getFromHashCode (key);

    if (image.isNull())
    {
        // Pages and their images may come from a download: decoded by the
        // checked decoder, which refuses damaged data and sizes beyond its
        // bound.
        juce::FileInputStream in (file);

        if (! in.openedOk() || in.getTotalLength() > (juce::int64) maxFileBytes)
            return {};

        image = ImageDecoder::decode (in, maxFileBytes);

        if (image.isValid())
            juce::ImageCache::addImageToCache (image, key);
    }

    return image;
}

juce::Image MarkdownImages::renderDrawable (juce::Drawable* drawable, float width)
{
    if (drawable == nullptr || ! std::isfinite (width))
        return {};

    const auto bounds = drawable->getOutlineAsPath().getBounds();

    if (! (bounds.getWidth() > 0.0f) || ! (bounds.getHeight() > 0.0f))
        return {};

    const auto ratio = (double) bounds.getHeight() / (double) bounds.getWidth();

    if (! std::isfinite (ratio))
        return {};

    const auto w = (double) juce::jlimit (10.0f, (float) maxImageSide, width);
    const auto h = juce::jmin ((double) maxImageSide, w * ratio);
    const auto iw = (int) w, ih = (int) h;

    if (iw <= 0 || ih <= 0)
        return {};

    juce::Image image (juce::Image::ARGB, iw, ih, true);
    juce::Graphics g (image);
    drawable->drawWithin (g, { 0.0f, 0.0f, (float) w, (float) h }, juce::RectanglePlacement::centred, 1.0f);
    return image;
}

//==============================================================================
juce::Image MarkdownParser::ImageProvider::getImage (const MarkdownLink&, float width)
{
    if (! isUsableWidth (width))
        return {};

    const auto w = juce::jmax (1, toSide (width));
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) w, 40.0f);

    juce::Image image (juce::Image::ARGB, w, 40, true);
    juce::Graphics g (image);
    g.setColour (juce::Colour (0xff808080));
    g.fillRect (area);
    g.setColour (juce::Colour (0xff000000));
    g.drawRect (area, 1.0f);
    g.setFont (juce::Font (14.0f));
    g.drawText ("Empty", juce::Rectangle<int> (0, 0, w, 40), juce::Justification::centred, true);
    return image;
}

//==============================================================================
juce::Image MarkdownParser::FileBasedImageProvider::getImage (const MarkdownLink& link, float width)
{
    link.getImageWidth (width);

    if (! link.fileExists (root))
        return {};

    const auto file = link.toFile (MarkdownLink::ImageFile, root);

    if (link.getType() == MarkdownLink::SVG)
    {
        // The text is checked as UTF-8 and as a drawing (its size, elements,
        // numbers and links) before and after JUCE's reader.
        juce::MemoryBlock bytes;

        if (file.getSize() > (juce::int64) ScriptingObjects::SVGObject::maxDocumentBytes || ! file.loadFileAsData (bytes)
            || ! ZipDirectory::isWellFormedUtf8 (bytes.getData(), bytes.getSize()))
            return {};

        const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
        const auto drawable = ScriptingObjects::SVGObject::createCheckedDrawable (text, true);
        return MarkdownImages::renderDrawable (drawable.get(), width);
    }

    return MarkdownImages::fitToWidth (MarkdownImages::loadCached (file), width);
}

//==============================================================================
MarkdownParser::URLImageProvider::URLImageProvider (const juce::File& imageFolder, MarkdownParser* p)
    : ImageProvider (p), imageDirectory (imageFolder)
{
    if (imageDirectory != juce::File() && ! imageDirectory.isDirectory())
        imageDirectory.createDirectory();
}

namespace
{
    // A part of a cache file's path that every system the plug-in runs on
    // takes as a plain file name: none of the characters Windows refuses or
    // reads as a stream (":"), no control character, no trailing dot or
    // blank (which Windows drops), and no device name ("CON", "NUL",
    // "COM1" ... also with an extension).
    bool isPortableName (const juce::String& part)
    {
        if (part.isEmpty() || part.endsWithChar ('.') || part.endsWithChar (' '))
            return false;

        for (auto p = part.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p < 32 || *p == 0x7f || juce::String ("<>:\"|?*\\").containsChar (*p))
                return false;

        const auto stem = part.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();

        if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
            return false;

        if (stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT")) && stem[3] >= '0' && stem[3] <= '9')
            return false;

        return true;
    }
}

juce::File MarkdownParser::URLImageProvider::getCacheFile (const MarkdownLink& link) const
{
    const auto subPath = link.toString (MarkdownLink::WebSubPath);

    // An address of the page names the file: it stays below the folder
    // (no "..", no absolute path), and the folder itself is never the file.
    if (subPath.isEmpty() || ! imageDirectory.isDirectory())
        return {};

    for (const auto& part : juce::StringArray::fromTokens (subPath, "/", ""))
        if (part.isNotEmpty() && ! isPortableName (part))
            return {};

    const auto file = MarkdownLink::Helpers::getChildFileInside (imageDirectory, subPath);

    if (file == juce::File() || file == imageDirectory || ! file.isAChildOf (imageDirectory))
        return {};

    return file;
}

juce::Image MarkdownParser::URLImageProvider::getImage (const MarkdownLink& link, float width)
{
    if (link.getType() != MarkdownLink::Web)
        return {};

    const auto cacheFile = getCacheFile (link);

    if (cacheFile == juce::File())
        return {};

    if (cacheFile.existsAsFile())
        return MarkdownImages::fitToWidth (MarkdownImages::loadCached (cacheFile), width);

    if (cacheFile.exists() || cacheFile.create().failed())
        return {};

    // The project's transfer: JUCE's own download task connects without a
    // time-out, so a server that takes the connection and never answers
    // would hold this thread for good. The listener outlives the task, whose
    // end cancels the transfer and waits for its thread.
    struct Outcome : public UrlDownloadTask::Listener
    {
        void progress (UrlDownloadTask&, juce::int64, juce::int64) override {}
        void finished (UrlDownloadTask&, bool success) override
        {
            ok.store (success);
            done.store (true);
        }

        std::atomic<bool> done { false }, ok { false };
    } outcome;

    UrlDownloadTask::Options options;
    options.connectionTimeoutMs = downloadTimeoutMs;

    auto task = UrlDownloadTask::start (juce::URL (link.toString (MarkdownLink::UrlWithAnchor)), cacheFile, options, &outcome);

    if (task == nullptr)
        return {};

    const auto start = juce::Time::getMillisecondCounter();

    while (! outcome.done.load())
    {
        if (juce::Time::getMillisecondCounter() - start > (juce::uint32) downloadTimeoutMs)
            break;

        juce::Thread::sleep (downloadPollMs);
    }

    task.reset();

    // A failed transfer leaves its cache file (a refused redirect removes
    // it): the address is not asked for again.
    if (! cacheFile.existsAsFile())
        cacheFile.create();

    if (! outcome.done.load() || ! outcome.ok.load())
        return {};

    return MarkdownImages::fitToWidth (MarkdownImages::loadCached (cacheFile), width);
}

//==============================================================================
juce::Image MarkdownParser::GlobalPathProvider::getImage (const MarkdownLink& link, float width)
{
    if (link.getType() != MarkdownLink::Icon)
        return {};

    link.getImageWidth (width);

    if (! std::isfinite (width))
        return {};

    const auto side = (float) juce::jlimit (10, MarkdownImages::maxImageSide, toSide (width));
    const auto name = link.toString (MarkdownLink::IconName);

    juce::Path path;

    for (auto* factory : pool->factories)
    {
        auto candidate = factory->createPath (name);

        if (! candidate.isEmpty())
        {
            path = std::move (candidate);
            break;
        }
    }

    const juce::Rectangle<float> square (0.0f, 0.0f, side, side);

    if (path.isEmpty() || ! PathHelpers::canScaleToFit (path, square))
        return {};

    PathHelpers::scalePathIntoArea (path, square);

    juce::Image image (juce::Image::ARGB, (int) side, (int) side, true);
    juce::Graphics g (image);
    g.setColour (juce::Colour (iconColour));
    g.fillPath (path);
    return image;
}

} // namespace vantor
