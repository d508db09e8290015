#pragma once

// Pictures of a scripted interface that are decoded off the script thread,
// reduced to the size they are drawn at: what a panel loads from a file on
// disk (an absolute path, not a pool's reference) whose header states more
// than directPixels pixels, such as a library's banner made many times the
// size of its row. Decoding those whole on the script thread (a few tenths
// of a second and 256 MB each for 8192 x 8192) held the interface's start-up
// past its time limit and its memory at gigabytes.
//
// - When the panel loads it, only the file's first bytes are read (its
//   header); it counts as loaded until its decoding fails.
// - Its first drawing asks for it at twice the drawn width (the interface's
//   largest zoom) and draws nothing; the decoding (ImageDecoder::
//   decodeReduced, at most maxDecodedPixels) runs on the process's one
//   image-decoding thread, one picture after the other, and then repaints
//   the panels that wait for it (through their weak listeners).
// - An interface keeps its decoded pictures within budgetBytes; a picture
//   that would go beyond, or whose file (at most maxFileBytes) cannot be
//   decoded so, fails, and the panels are repainted: the panel then says it
//   is not loaded, so the script can draw its stand-in.
// - Within an interface, the pictures of one file (its path, size and
//   modification time) share one decoding, at the width first asked for.
//
// Threads: the store and the pictures from any thread (their state under a
// lock of their own; listeners are told outside it, on the decoding
// thread). The decoding thread runs while any store lives and is stopped
// (a decoding in progress stops within a row) when the last one goes.

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vantor
{

class DeferredImage : public std::enable_shared_from_this<DeferredImage>
{
public:
    struct Listener
    {
        virtual ~Listener() = default;

        // The picture was decoded or failed (on the decoding thread).
        virtual void deferredImageChanged() = 0;
    };

    // The bytes an interface's decoded pictures may hold together.
    class Budget
    {
    public:
        explicit Budget (size_t limitBytes) : limit (limitBytes) {}

        bool take (size_t bytes);
        void give (size_t bytes) noexcept { used.fetch_sub (bytes); }
        size_t getUsed() const noexcept { return used.load(); }

    private:
        const size_t limit;
        std::atomic<size_t> used { 0 };
    };

    class Decoder;

    DeferredImage (const juce::File& file, int sourceWidth, int sourceHeight, std::shared_ptr<Budget> budget,
                   std::weak_ptr<Decoder> decoder);
    ~DeferredImage();

    const juce::File& getFile() const noexcept { return file; }
    int getSourceWidth() const noexcept { return sourceWidth; }
    int getSourceHeight() const noexcept { return sourceHeight; }

    // The decoded picture; a null image while it waits or when it failed.
    juce::Image getImage() const;

    bool isPending() const;
    bool hasFailed() const;

    // Asks for the decoding: the result at least minWidth wide (where the
    // source is wider). Only the first request counts.
    void request (int minWidth);

    void addListener (const std::shared_ptr<Listener>& listener);

    // The decoding thread's side: decodes, keeps the result or the failure,
    // tells the listeners.
    void decode (const std::function<bool()>& shouldStop);

private:
    enum class State
    {
        waiting,
        queued,
        ready,
        failed
    };

    void finish (const juce::Image& result);

    const juce::File file;
    const int sourceWidth, sourceHeight;
    const std::shared_ptr<Budget> budget;
    const std::weak_ptr<Decoder> decoder;

    mutable std::mutex lock;
    State state = State::waiting;
    int width = 0;
    juce::Image image;
    size_t accountedBytes = 0;
    std::vector<std::weak_ptr<Listener>> listeners;
};

// One interface's pictures (held by its content).
class DeferredImageStore
{
public:
    static constexpr juce::int64 directPixels = (juce::int64) 1 << 20;
    static constexpr juce::int64 maxDecodedPixels = (juce::int64) 1 << 22;
    static constexpr size_t budgetBytes = (size_t) 128 << 20;
    static constexpr juce::int64 maxFileBytes = (juce::int64) 64 << 20;
    static constexpr size_t headerBytes = (size_t) 1 << 20;

    explicit DeferredImageStore (size_t budget = budgetBytes);
    ~DeferredImageStore();

    // The picture of the file, when it is one to decode this way: a file
    // whose header states more than directPixels pixels. Null for any other
    // file (it is loaded through the pool as before).
    std::shared_ptr<DeferredImage> find (const juce::File& file);

    const DeferredImage::Budget& getBudget() const noexcept { return *budget; }

private:
    std::shared_ptr<DeferredImage::Decoder> getDecoder();

    const std::shared_ptr<DeferredImage::Budget> budget;

    std::mutex lock;
    std::shared_ptr<DeferredImage::Decoder> decoder;
    std::map<juce::String, std::weak_ptr<DeferredImage>> pictures;
    size_t sizeAfterCleanup = 0;
};

} // namespace vantor
