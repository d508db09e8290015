/*
 * Picks out a scripted interface's large pictures by their file headers and decodes them on one
 * low-priority thread shared by the process. find() returns a picture in its waiting state;
 * request() queues it, the thread calls decode(), and finish() settles it as ready or failed
 * before telling the listeners. Stores own the decoder, while the queue and the pictures refer to
 * each other weakly, so neither keeps the other alive. Each picture guards its state with its own
 * lock, and the bytes of ready pictures count against the store's atomic budget until they are
 * destroyed.
 */
#include "scripting/graphics/DeferredImages.h"

#include "core/pools/ImageDecoder.h"

#include <deque>

namespace vantor
{

//==============================================================================
// The process's image-decoding thread: pictures one after the other, as they
// were asked for. The queue holds them weakly: a picture nobody waits for
// any more is never decoded.
class DeferredImage::Decoder : private juce::Thread
{
public:
    Decoder() : juce::Thread ("Image Decoding") { startThread (juce::Thread::Priority::low); }

    ~Decoder() override
    {
        // The exit flag is set before the signal, so the woken thread sees it and does not wait
        // out its second. The stop has no time limit, so a running decoding has to return through
        // shouldStop.
        signalThreadShouldExit();
        wake.signal();
        stopThread (-1);
    }

    // The one decoder of the process while any store holds it.
    static std::shared_ptr<Decoder> getShared()
    {
        static std::mutex sharedLock;
        static std::weak_ptr<Decoder> shared;

        // Looking up and creating are one step under this lock; otherwise two stores asking at
        // once could each start a thread.
        const std::lock_guard<std::mutex> sl (sharedLock);
        auto decoder = shared.lock();

        if (decoder == nullptr)
        {
            decoder = std::make_shared<Decoder>();
            shared = decoder;
        }

        return decoder;
    }

    void enqueue (const std::shared_ptr<DeferredImage>& picture)
    {
        {
            const std::lock_guard<std::mutex> sl (queueLock);
            queue.push_back (picture);
        }

        wake.signal();
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            std::shared_ptr<DeferredImage> next;

            {
                const std::lock_guard<std::mutex> sl (queueLock);

                while (next == nullptr && ! queue.empty())
                {
                    // The strong reference keeps the picture alive through decode(); entries whose
                    // picture has gone give null and are dropped by the loop.
                    next = queue.front().lock();
                    queue.pop_front();
                }
            }

            if (next == nullptr)
            {
                // A signal sent after the queue was found empty stays set until this wait, so no
                // picture is missed.
                wake.wait (1000);
                continue;
            }

            next->decode ([this] { return threadShouldExit(); });
        }
    }

    std::mutex queueLock;
    std::deque<std::weak_ptr<DeferredImage>> queue;
    juce::WaitableEvent wake;
};

//==============================================================================
bool DeferredImage::Budget::take (size_t bytes)
{
    auto current = used.load();

    // A failed exchange reloads current, so the limit is tested again with what other threads took
    // meanwhile. With a limit of 128 MB and 120 MB used, 8 MB still fits and one byte more is
    // refused.
    while (current + bytes <= limit)
        if (used.compare_exchange_weak (current, current + bytes))
            return true;

    return false;
}

DeferredImage::DeferredImage (const juce::File& f, int w, int h, std::shared_ptr<Budget> b, std::weak_ptr<Decoder> d)
    : file (f), sourceWidth (w), sourceHeight (h), budget (std::move (b)), decoder (std::move (d))
{
}

DeferredImage::~DeferredImage()
{
    if (accountedBytes > 0)
        budget->give (accountedBytes);
}

juce::Image DeferredImage::getImage() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return state == State::ready ? image : juce::Image();
}

bool DeferredImage::isPending() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return state == State::waiting || state == State::queued;
}

bool DeferredImage::hasFailed() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return state == State::failed;
}

void DeferredImage::addListener (const std::shared_ptr<Listener>& listener)
{
    const std::lock_guard<std::mutex> sl (lock);

    for (const auto& l : listeners)
        if (l.lock() == listener)
            return;

    listeners.push_back (listener);
}

void DeferredImage::request (int minWidth)
{
    {
        const std::lock_guard<std::mutex> sl (lock);

        if (state != State::waiting)
            return;

        // Leaving the waiting state under the lock is what makes later requests return early, so a
        // picture enters the queue once.
        state = State::queued;
        width = juce::jmax (1, minWidth);
    }

    if (auto d = decoder.lock())
        d->enqueue (shared_from_this());
}

void DeferredImage::decode (const std::function<bool()>& shouldStop)
{
    int minWidth = 1;

    {
        const std::lock_guard<std::mutex> sl (lock);

        if (state != State::queued)
            return;

        minWidth = width;
    }

    juce::Image result;
    juce::MemoryBlock bytes;

    if (file.getSize() <= DeferredImageStore::maxFileBytes && file.loadFileAsData (bytes))
        result = ImageDecoder::decodeReduced (bytes.getData(), bytes.getSize(), minWidth, DeferredImageStore::maxDecodedPixels,
                                              shouldStop);

    // A stopped decoding leaves the picture queued: it is not a failure, and no listener is called
    // during shutdown.
    if (shouldStop())
        return;

    finish (result);
}

void DeferredImage::finish (const juce::Image& result)
{
    // Four bytes are counted per pixel: 2048 x 2048 takes 16 MB, so eight such pictures fill the
    // default budget.
    const auto bytes = result.isValid() ? (size_t) result.getWidth() * (size_t) result.getHeight() * 4 : 0;
    const bool kept = result.isValid() && budget->take (bytes);
    std::vector<std::shared_ptr<Listener>> toTell;

    {
        const std::lock_guard<std::mutex> sl (lock);
        state = kept ? State::ready : State::failed;

        if (kept)
        {
            image = result;
            accountedBytes = bytes;
        }

        // Listeners are gathered as strong references and called after the lock is released,
        // because one that calls getImage() would otherwise lock the same mutex twice.
        for (const auto& l : listeners)
            if (auto listener = l.lock())
                toTell.push_back (listener);
    }

    for (const auto& listener : toTell)
        listener->deferredImageChanged();
}

//==============================================================================
DeferredImageStore::DeferredImageStore (size_t limit) : budget (std::make_shared<DeferredImage::Budget> (limit)) {}

DeferredImageStore::~DeferredImageStore() = default;

std::shared_ptr<DeferredImage::Decoder> DeferredImageStore::getDecoder()
{
    // The caller holds the store's lock. The thread is first needed here, so a store without large
    // pictures starts none.
    if (decoder == nullptr)
        decoder = DeferredImage::Decoder::getShared();

    return decoder;
}

std::shared_ptr<DeferredImage> DeferredImageStore::find (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    // Size and modification time are part of the key, so a file changed on disk gets a new
    // picture.
    const auto key = file.getFullPathName() + "|" + juce::String (file.getSize()) + "|"
                     + juce::String (file.getLastModificationTime().toMilliseconds());

    {
        const std::lock_guard<std::mutex> sl (lock);

        if (auto found = pictures.find (key); found != pictures.end())
            if (auto picture = found->second.lock())
                return picture;
    }

    // Only the header: the first bytes hold a PNG's or GIF's size, and a
    // JPEG's unless a megabyte of other data comes before it.
    juce::MemoryBlock header;

    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return {};

        header.setSize (headerBytes);
        // Shrinks the block to the bytes really read; a failed read gives a negative count, which
        // becomes 0.
        header.setSize ((size_t) juce::jmax (0, in.read (header.getData(), (int) headerBytes)));
    }

    int width = 0, height = 0;

    if (! ImageDecoder::readSize (header.getData(), header.getSize(), width, height) || (juce::int64) width * height <= directPixels)
        return {};

    const std::lock_guard<std::mutex> sl (lock);

    // The entries of pictures that went are dropped once the map has
    // doubled since the last time (a walk per doubling, not per picture).
    if (pictures.size() >= 2 * sizeAfterCleanup + 16)
    {
        // With sizeAfterCleanup at 0 the first walk comes at 16 entries; if 10 survive it, the
        // next comes at 36.
        for (auto i = pictures.begin(); i != pictures.end();)
            i = i->second.expired() ? pictures.erase (i) : std::next (i);

        sizeAfterCleanup = pictures.size();
    }

    auto picture = std::make_shared<DeferredImage> (file, width, height, budget, getDecoder());
    pictures[key] = picture;
    return picture;
}

} // namespace vantor
