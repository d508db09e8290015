#pragma once

// Per-pixel kernels of the image post-effects and the row runners that every
// per-pixel effect and blend walks its rows with.
//
// Pixels are JUCE's: ARGB is 4 bytes (blue, green, red, alpha; colours
// premultiplied), RGB 3 bytes (blue, green, red). Stored bytes are used as
// they are: nothing is un-premultiplied.
//
//   soften   one 3 x 3 average pass: each colour byte becomes the floor of
//            the mean of its nine neighbours (edge pixels repeated).
//   sharpen  one five-point pass: 5 c - (up, left, right, down), clamped.
//            Both passes write a new image of the same format and size and
//            make the caller's image refer to it; ARGB keeps each pixel's
//            alpha.
//   HslRowTask  the hue, saturation and lightness adjustment of one row, in
//            place: saturation factor k (1024 keeps the saturation), hue
//            offset in whole turns, lightness in percent. Any float is
//            safe: no number counts as the neutral value (an infinite hue
//            offset as well), a huge k saturates.
//
// Threads: everything runs on the calling thread, rows in increasing order;
// the caller keeps other threads away from the image meanwhile.

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace vantor
{

// Calls task (y) for y = 0 .. count - 1 in order on the calling thread; the
// task goes afterwards.
template <typename Task>
void runForEachRow (int count, Task&& task)
{
    auto t = std::forward<Task> (task);

    for (int y = 0; y < count; ++y)
        t (y);
}

// What the workers of one threaded row run share: the workers still running
// and the signal that the last one has finished.
struct RowRunnerCompletion
{
    std::atomic<int> remaining { 0 };
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

// One worker's share of a threaded row run: rows start + w x stride, then
// every W x stride rows, while below end. The worker that finishes last sets
// the done flag under the mutex and wakes every waiter. None of the effects
// uses it: they all run single-threaded.
void runForEachRowThreaded (int workerIndex, const std::function<void (int)>& task, int start, int end,
                            int stride, int numWorkers, RowRunnerCompletion& completion);

void softenImageARGB (juce::Image& image);
void softenImageRGB (juce::Image& image);
void sharpenImageARGB (juce::Image& image);
void sharpenImageRGB (juce::Image& image);

// The hue, saturation and lightness adjustment of one row of a bitmap, in
// place. hasAlpha selects the ARGB form (the lightness weighs D by the pixel's
// alpha and rewrites the alpha) against the RGB form.
struct HslRowTask
{
    HslRowTask (const juce::Image::BitmapData& bitmap, int width, float saturationFactor, float hueOffset,
                float lightness, bool hasAlpha) noexcept
        : data (bitmap), width (width), k (saturationFactor), hue (hueOffset), lightness (lightness), hasAlpha (hasAlpha)
    {
    }

    void operator() (int y) const noexcept;

    const juce::Image::BitmapData& data;
    const int width;
    const float k, hue, lightness;
    const bool hasAlpha;
};

} // namespace vantor
