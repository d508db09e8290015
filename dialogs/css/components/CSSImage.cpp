#include "dialogs/css/components/CSSImage.h"

#include "core/pools/ImageDecoder.h"
#include "dialogs/css/drawing/CSSRootComponent.h"
#include "dialogs/css/drawing/Renderer.h"

#include <vector>

namespace vantor::simple_css
{

namespace
{

juce::String keyOf (const juce::URL& url)
{
    return url.toString (true);
}

} // namespace

//==============================================================================
juce::Image CSSImage::ImageCache::getImage (const juce::URL& url) const
{
    if (auto it = entries.find (keyOf (url)); it != entries.end())
        return it->second;

    return {};
}

void CSSImage::ImageCache::addImage (const juce::URL& url, const juce::Image& newImage)
{
    // One entry per URL: a failed download's null entry gives way to a
    // later result, a valid image stays.
    auto& kept = entries[keyOf (url)];

    if (! kept.isValid())
        kept = newImage;
}

//==============================================================================
bool CSSImage::readAtMost (juce::InputStream& input, juce::MemoryBlock& into, size_t maxBytes,
                           const std::function<bool()>& shouldStop)
{
    into.reset();

    const auto announced = input.getTotalLength();

    const auto left = announced - juce::jmax ((juce::int64) 0, input.getPosition());

    if (announced >= 0 && left > (juce::int64) maxBytes)
        return false;

    juce::MemoryOutputStream out (into, false);

    if (announced >= 0 && left > 0)
        out.preallocate ((size_t) left);

    std::vector<char> piece ((size_t) downloadPieceBytes);
    size_t total = 0;

    for (;;)
    {
        if (shouldStop && shouldStop())
            return false;

        // One byte more than allowed at most: enough to see that there is more.
        const auto wanted = (int) juce::jmin ((size_t) downloadPieceBytes, maxBytes + 1 - total);
        const auto n = input.read (piece.data(), wanted);

        if (n <= 0)
            break;

        total += (size_t) n;

        if (total > maxBytes)
            return false;

        out.write (piece.data(), (size_t) n);
    }

    out.flush();
    return true;
}

//==============================================================================
CSSImage::LoadThread::LoadThread (CSSImage& o, const juce::URL& u)
    : juce::Thread ("Load image"), owner (o), url (u)
{
}

CSSImage::LoadThread::~LoadThread()
{
    cancelPendingUpdate();
    signalThreadShouldExit();

    {
        const juce::ScopedLock sl (streamLock);

        if (stream != nullptr)
            stream->cancel();
    }

    // The cancelled stream returns from its connect or read at once; a
    // decode under way ends on its own.
    waitForThreadToExit (-1);
}

void CSSImage::LoadThread::run()
{
    juce::MemoryBlock bytes;
    bool complete = false;

    // Only web addresses are downloaded: the stream's library would also
    // read local files and other protocols that a URL from outside names.
    const auto scheme = url.toString (false).upToFirstOccurrenceOf (":", false, false).toLowerCase();

    if (scheme == "http" || scheme == "https")
    {
        CancellableWebStream s (url, false, {}, connectionTimeoutMs, 5);

        {
            const juce::ScopedLock sl (streamLock);

            if (threadShouldExit())
                return;

            stream = &s;
        }

        // A stream that cannot be opened reads nothing; a body that broke
        // off is no image either (a decoder could show and the cache keep
        // what came of it).
        if (s.connect())
            complete = readAtMost (s, bytes, maxDownloadBytes, [this] { return threadShouldExit(); }) && ! s.isError();

        const juce::ScopedLock sl (streamLock);
        stream = nullptr;
    }

    if (threadShouldExit())
        return;

    // Bytes that decode to no image (or none at all) give a null image,
    // which is handed over all the same, so that the owner lets go of this.
    if (complete && bytes.getSize() > 0)
        result = ImageDecoder::decodeReduced (bytes.getData(), bytes.getSize(), 0, maxDecodedPixels,
                                              [this] { return threadShouldExit(); });

    triggerAsyncUpdate();
}

void CSSImage::LoadThread::handleAsyncUpdate()
{
    auto& o = owner;
    const auto loaded = result;

    o.cache->addImage (url, loaded);
    o.setImage (loaded);

    // Deletes this object: nothing of it is touched afterwards.
    if (o.loader.get() == this)
        o.loader.reset();
}

//==============================================================================
CSSImage::CSSImage()
{
    getProperties().set ("custom-type", "img");
}

CSSImage::~CSSImage()
{
    loader.reset();
}

void CSSImage::setImage (const juce::Image& newImage)
{
    if (newImage == image)
        return;

    image = newImage;
    repaint();
}

void CSSImage::setImage (const juce::URL& url)
{
    if (const auto cached = cache->getImage (url); cached.isValid())
    {
        // A download under way for another URL would replace it later.
        loader.reset();
        setImage (cached);
        return;
    }

    // The old loader ends before the new one starts.
    loader.reset();
    loader = std::make_unique<LoadThread> (*this, url);
    loader->startThread (juce::Thread::Priority::normal);
}

void CSSImage::paint (juce::Graphics& g)
{
    auto* root = CSSRootComponent::findRoot (this);

    if (root == nullptr)
        return;

    const auto sheet = root->getCollection().getForComponent (this);

    if (sheet == nullptr)
        return;

    Renderer r (this, root->getStateWatcher());
    root->getStateWatcher().checkChanges (this, sheet, r.getPseudoClassState());
    r.drawImage (g, image, getLocalBounds().toFloat(), sheet, true);
}

} // namespace vantor::simple_css
