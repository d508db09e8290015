#pragma once

// NoiseMapManager: the process-wide cache of the noise images that the noise
// drawing of script panels lays over an area. A map is made for one size and
// kind on first request and kept in creation order while the stored maps
// hold at most maxCachedPixels together (beyond that the oldest go first;
// the newest is always kept, and a map handed out stays valid with its
// holder): monochrome maps hold an opaque grey per pixel whose brightness is
// the next float of a randomly seeded juce::Random, colour maps the next
// 32-bit integer as the pixel's ARGB colour (rows top to bottom, each left
// to right). A map whose pixels cannot be had (DrawActions::
// createBoundedImage) is handed out without an image and not kept. Every
// draw-action handler holds the one cache through
// juce::SharedResourcePointer (created with the first handler, gone with the
// last; its holder is guarded by a spin lock).
//
// Threads: getNoiseMap may come from any thread (a critical section guards
// the list; a map is made while it is held).

#include <juce_graphics/juce_graphics.h>

namespace vantor
{

class NoiseMapManager
{
public:
    struct NoiseMap
    {
        int width = 0;
        int height = 0;
        juce::Image image;
        bool monochrome = false;
    };

    // Pixels of all stored maps together (a script drawing noise over an
    // area whose size changes each frame would otherwise keep every size).
    static constexpr juce::int64 maxCachedPixels = (juce::int64) 1 << 24;

    NoiseMapManager() = default;

    // The stored map of the area's width and height and the same kind, made
    // and stored when there is none. An area without pixels gives a map with
    // a null image, which is not stored.
    NoiseMap getNoiseMap (juce::Rectangle<int> area, bool monochrome);

    int getNumNoiseMaps() const;

private:
    static NoiseMap createNoiseMap (int width, int height, bool monochrome);

    juce::CriticalSection lock;
    juce::Array<NoiseMap> maps;

    JUCE_DECLARE_NON_COPYABLE (NoiseMapManager)
};

} // namespace vantor
