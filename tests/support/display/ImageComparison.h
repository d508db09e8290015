#pragma once

// Comparison of rendered images with stored PNGs.
//
// An image matches its reference when, per pixel, every channel (A, R, G, B)
// differs by at most the tolerance's `channel` except on at most its
// `maxOutsideFraction` of the pixels. The rendering is always written to
// the output folder as "<name>.png" for a look; with the tolerance's update
// variable set to 1 (CORVANE_UPDATE_IMAGES for the in-process renders,
// CORVANE_UPDATE_SNAPSHOTS for the harness's editor snapshots) it also
// replaces the reference, which is then reviewed by eye.

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace vantor::test
{

struct ImageDifference
{
    bool sizeMatches = false;
    int pixelsOutside = 0;
    int totalPixels = 0;
    int largestChannelDifference = 0;
};

inline ImageDifference compareImages (const juce::Image& actual, const juce::Image& reference, int channelTolerance)
{
    ImageDifference d;

    if (! actual.isValid() || ! reference.isValid() || actual.getBounds() != reference.getBounds())
        return d;

    d.sizeMatches = true;
    d.totalPixels = actual.getWidth() * actual.getHeight();

    const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData r (reference, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < actual.getHeight(); ++y)
    {
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            const auto ca = a.getPixelColour (x, y).getARGB();
            const auto cr = r.getPixelColour (x, y).getARGB();
            auto largest = 0;

            for (int shift = 0; shift < 32; shift += 8)
                largest = juce::jmax (largest, std::abs ((int) ((ca >> shift) & 0xff) - (int) ((cr >> shift) & 0xff)));

            d.largestChannelDifference = juce::jmax (d.largestChannelDifference, largest);

            if (largest > channelTolerance)
                ++d.pixelsOutside;
        }
    }

    return d;
}

// In-process renders are compared at this tolerance: per channel within 8,
// at most 0.5 % of the pixels outside.
constexpr int referenceChannelTolerance = 8;
constexpr double referenceMaxOutsideFraction = 0.005;

struct ImageTolerance
{
    int channel = referenceChannelTolerance;
    double maxOutsideFraction = referenceMaxOutsideFraction;
    // Set to "1", the rendering becomes the new reference.
    const char* updateVariable = "CORVANE_UPDATE_IMAGES";
};

// The harness's editor snapshots (a window read back from the X server):
// per channel within 16, at most 0.2 % of the pixels outside.
constexpr ImageTolerance snapshotTolerance { 16, 0.002, "CORVANE_UPDATE_SNAPSHOTS" };

// Whether the difference is within the tolerance.
inline bool isWithin (const ImageDifference& d, const ImageTolerance& tolerance)
{
    return d.sizeMatches && (double) d.pixelsOutside <= tolerance.maxOutsideFraction * d.totalPixels;
}

// Writes the rendering to `outputFolder`, updates the reference when asked,
// and tells whether the rendering matches the reference in `referenceFolder`
// (empty when it does).
inline juce::String checkAgainstReference (const juce::Image& actual, const juce::File& referenceFolder,
                                           const juce::File& outputFolder, const juce::String& name,
                                           const ImageTolerance& tolerance = {})
{
    const auto write = [&actual] (const juce::File& f)
    {
        f.getParentDirectory().createDirectory();
        f.deleteFile();
        juce::FileOutputStream out (f);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (actual, out);
    };

    write (outputFolder.getChildFile (name + ".png"));

    const auto referenceFile = referenceFolder.getChildFile (name + ".png");

    if (const char* update = std::getenv (tolerance.updateVariable); update != nullptr && juce::String (update) == "1")
        if (! write (referenceFile))
            return "could not write " + referenceFile.getFullPathName();

    const auto reference = juce::ImageFileFormat::loadFrom (referenceFile);

    if (! reference.isValid())
        return "no reference image " + referenceFile.getFullPathName();

    const auto d = compareImages (actual.convertedToFormat (juce::Image::ARGB), reference.convertedToFormat (juce::Image::ARGB),
                                  tolerance.channel);

    if (! d.sizeMatches)
        return name + ": the size differs from the reference";

    if (! isWithin (d, tolerance))
        return name + ": " + juce::String (d.pixelsOutside) + " of " + juce::String (d.totalPixels)
               + " pixels differ by more than " + juce::String (tolerance.channel) + " (largest "
               + juce::String (d.largestChannelDifference) + ")";

    return {};
}

// A PNG the harness wrote, checked as a snapshot against the reference
// "<name>.png" in `referenceFolder` (a copy goes to `outputFolder`).
inline juce::String checkSnapshot (const juce::File& png, const juce::File& referenceFolder, const juce::File& outputFolder,
                                   const juce::String& name)
{
    const auto image = juce::ImageFileFormat::loadFrom (png);

    if (! image.isValid())
        return "no image in " + png.getFullPathName();

    return checkAgainstReference (image, referenceFolder, outputFolder, name, snapshotTolerance);
}

} // namespace vantor::test
