#pragma once

// simple_css::CSSImage: an image shown inside a styled tree (element type
// "img", which it writes as its "custom-type" until its owner writes
// another). The image is given directly, or named by a URL (http or https;
// others give no image) that a "Load image" thread downloads and decodes
// once for the whole process:
//
// - ImageCache: one per process (a shared resource that the image
//   components and the header-content-footer roots hold), one entry per URL;
//   a download that gave no image is kept as a null entry, which the next
//   setImage with that URL downloads again and whose result then replaces
//   it. Message thread only.
// - setImage (URL): an image the cache holds for the URL is shown at once;
//   otherwise a new loader downloads it (replacing, and so ending, the one
//   that ran). A loader reads at most maxDownloadBytes in pieces and gives
//   up beyond them; answers that decode to no image (a 404 page, damaged
//   bytes, a body that broke off, a refused connection, no connection
//   within the 500 ms time-out, a server that stays silent for a second)
//   give a null image; an image beyond maxDecodedPixels is decoded
//   reduced. Its result goes to the cache and to the component on the
//   message thread, after which the loader is gone.
// - Deleting the component (or replacing a loader) ends the download under
//   way at once and waits only for the loader's thread to return; an update
//   the loader had posted runs nothing then.
// - paint: drawn with the root's sheet for the component through
//   Renderer::drawImage (object-fit, clip, opacity, shadows, border,
//   "::before" and "::after"); nothing outside a root or without a sheet.
//
// Threads: message thread, except the loader's run, which touches only its
// URL, its stream and its result.

#include "core/files/CancellableWebStream.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

namespace vantor::simple_css
{

class CSSImage : public juce::Component
{
public:
    // The largest download read; anything longer gives no image.
    static constexpr size_t maxDownloadBytes = (size_t) 64 << 20;

    // The connection time-out of a download.
    static constexpr int connectionTimeoutMs = 500;

    // The size of the pieces a download is read in (the stop is checked
    // between them).
    static constexpr int downloadPieceBytes = 64 * 1024;

    // The most pixels of an image kept (16 MB as ARGB): a larger PNG or
    // JPEG is decoded reduced by a whole factor until it fits, a row at a
    // time (a larger GIF gives no image), so that a small download stating
    // a huge size holds no more memory for the process's life, and a
    // deletion during its decoding waits for one row only.
    static constexpr juce::int64 maxDecodedPixels = (juce::int64) 1 << 22;

    class ImageCache
    {
    public:
        // The image kept for the URL (null when none or a failed one).
        juce::Image getImage (const juce::URL& url) const;

        // Keeps the image for the URL unless a valid one is kept already.
        void addImage (const juce::URL& url, const juce::Image& image);

        int getNumEntries() const noexcept { return (int) entries.size(); }

    private:
        std::map<juce::String, juce::Image> entries;
    };

    class LoadThread : public juce::Thread,
                       private juce::AsyncUpdater
    {
    public:
        LoadThread (CSSImage& owner, const juce::URL& url);

        // Ends the download under way and waits for the thread to return.
        ~LoadThread() override;

        void run() override;

        const juce::URL& getURL() const noexcept { return url; }

    private:
        void handleAsyncUpdate() override;

        CSSImage& owner;
        juce::Image result;
        const juce::URL url;

        // The stream while it is open, so that the destructor can end it.
        juce::CriticalSection streamLock;
        CancellableWebStream* stream = nullptr;

        JUCE_DECLARE_NON_COPYABLE (LoadThread)
    };

    // Reads what is left of the stream into the block, in pieces; false
    // (the block then holds what was read) when the stream holds more than
    // maxBytes (announced or found while reading: at most maxBytes + 1 bytes
    // are read) or shouldStop answers true, which is asked before each piece.
    static bool readAtMost (juce::InputStream& input, juce::MemoryBlock& into, size_t maxBytes,
                            const std::function<bool()>& shouldStop);

    CSSImage();
    ~CSSImage() override;

    // Shows the image (the same image data changes nothing).
    void setImage (const juce::Image& newImage);

    // Shows the cached image of the URL, or downloads it.
    void setImage (const juce::URL& url);

    const juce::Image& getImage() const noexcept { return image; }

    // Whether a download is under way or its result not yet shown.
    bool isLoading() const noexcept { return loader != nullptr; }

    ImageCache& getCache() noexcept { return *cache; }

    void paint (juce::Graphics& g) override;

private:
    juce::Image image;
    juce::SharedResourcePointer<ImageCache> cache;
    std::unique_ptr<LoadThread> loader;

    JUCE_DECLARE_NON_COPYABLE (CSSImage)
};

} // namespace vantor::simple_css
