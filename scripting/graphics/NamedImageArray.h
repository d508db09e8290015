#pragma once

// NamedImageArray: the pictures a script panel or a script look-and-feel
// loaded from the image pool (the expansion a reference names, else the
// controller's own), each under a pretty name that scripts draw it by
// (compared exactly, letter case included). Loading a name again replaces
// its picture in place, keeping the order, and only when the reference
// differs; a picture the pool cannot load adds nothing. A panel's large
// picture from disk stands here as a deferred one (DeferredImages.h): it
// counts as loaded until its decoding fails, and get() gives its picture
// once it is decoded.
//
// Threads: any; one lock of its own, not held while the pool loads; the
// handles of removed pictures are released after it.

#include "core/pools/SharedPool.h"
#include "scripting/graphics/DeferredImages.h"

#include <juce_graphics/juce_graphics.h>

namespace vantor
{

class MainController;

class NamedImageArray
{
public:
    enum class LoadResult
    {
        added,
        replaced,
        unchanged,  // the same reference again, or a replacement the pool could not load
        notFound    // a new name whose picture the pool could not load
    };

    LoadResult load (MainController& mc, const juce::String& reference, const juce::String& prettyName);

    // The deferred picture under the name (replacing what the name held).
    LoadResult loadDeferred (std::shared_ptr<DeferredImage> picture, juce::int64 referenceHash, const juce::String& prettyName);

    void clear();

    // Whether the name holds a picture (a deferred one until it failed).
    bool contains (const juce::String& prettyName) const;

    // The picture of the first entry of that name; a null image without one
    // (and for a deferred one that is not decoded).
    juce::Image get (const juce::String& prettyName) const;

    // The name's deferred picture while it is not decoded yet; null else.
    std::shared_ptr<DeferredImage> getPending (const juce::String& prettyName) const;

    int size() const;

private:
    struct Entry
    {
        ImagePool::ManagedPtr image;
        juce::String prettyName;
        juce::int64 referenceHash = 0;
        std::shared_ptr<DeferredImage> deferred;
    };

    mutable juce::CriticalSection lock;
    juce::Array<Entry> entries;
};

} // namespace vantor
