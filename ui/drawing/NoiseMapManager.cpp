/*
 * Looks a noise image up by size and kind and, on a miss, fills a new one and appends it to the
 * list. Since maps are only ever appended, index 0 is the oldest and eviction works from the
 * front. The lookup, the creation and the eviction all run under one lock, so two threads asking
 * for the same size cannot both make it.
 */
#include "ui/drawing/NoiseMapManager.h"

#include "ui/drawing/DrawActions.h"

namespace vantor
{

NoiseMapManager::NoiseMap NoiseMapManager::getNoiseMap (juce::Rectangle<int> area, bool monochrome)
{
    const int w = area.getWidth(), h = area.getHeight();

    if (w <= 0 || h <= 0)
        return { w, h, {}, monochrome };

    const juce::ScopedLock sl (lock);

    for (const auto& m : maps)
        if (m.width == w && m.height == h && m.monochrome == monochrome)
            return m;

    const auto map = createNoiseMap (w, h, monochrome);

    // Returning before the add means a later request of this size tries again.
    if (! map.image.isValid())
        return map;

    maps.add (map);

    const auto pixels = [] (const NoiseMap& m) { return (juce::int64) m.width * m.height; };
    juce::int64 total = 0;

    for (const auto& m : maps)
        total += pixels (m);

    // The newest map survives even when it alone is over the limit: 5000 x 4000 is 20,000,000
    // pixels against 16,777,216, so every older map goes and this one stays.
    while (maps.size() > 1 && total > maxCachedPixels)
    {
        total -= pixels (maps.getReference (0));
        maps.remove (0);
    }

    return maps.getLast();
}

int NoiseMapManager::getNumNoiseMaps() const
{
    const juce::ScopedLock sl (lock);
    return maps.size();
}

NoiseMapManager::NoiseMap NoiseMapManager::createNoiseMap (int width, int height, bool monochrome)
{
    auto image = DrawActions::createBoundedImage (juce::Image::ARGB, width, height);

    // An image without pixels is no map (the noise action then draws none).
    if (! image.isValid())
        return { width, height, {}, monochrome };

    juce::Random random;

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, monochrome ? juce::Colour::greyLevel (random.nextFloat())
                                               : juce::Colour ((juce::uint32) random.nextInt()));

    return { width, height, image, monochrome };
}

} // namespace vantor
