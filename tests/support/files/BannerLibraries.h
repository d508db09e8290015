#pragma once

// A library list whose banners are large, in a product's application-data
// folder: `count` banners of width x height in "Images" (every second one a
// library's, the others its instrument's), one open library file "*.cvl"
// per pair with its one instrument, each instrument installed in
// "Expansions" as a package that holds only its name, and a small
// "ImageNotFound.png" beside the banners. The banners are written a row at
// a time (tests/support/display/LargePng.h) and copied, so no picture is held whole.
//
// Threads: any; files only.

#include "tests/support/display/LargePng.h"

#include <juce_data_structures/juce_data_structures.h>

namespace vantor::test
{

inline bool writeBannerLibraries (const juce::File& appData, int width, int height, int count, juce::uint32 rgb)
{
    const auto images = appData.getChildFile ("Images");
    const auto first = images.getChildFile ("banner_0.png");

    if (! writeLargePng (first, width, height, rgb, rgb ^ 0x404040)
        || ! writeLargePng (images.getChildFile ("ImageNotFound.png"), 424, 216, 0x404040, 0x606060))
        return false;

    for (int i = 1; i < count; ++i)
        if (! first.copyFileTo (images.getChildFile ("banner_" + juce::String (i) + ".png")))
            return false;

    for (int pair = 0; pair * 2 < count; ++pair)
    {
        const auto library = "Banner Library " + juce::String (pair);
        const auto instrument = "BannerInstrument" + juce::String (pair);
        const auto instrumentBanner = pair * 2 + 1 < count ? "banner_" + juce::String (pair * 2 + 1) + ".png" : juce::String ("none.png");

        const auto text = "{ \"Name\": \"" + library + "\", \"LibImage\": \"banner_" + juce::String (pair * 2) + ".png\", \"SourceFile\": \"Banner"
                          + juce::String (pair) + ".cvl\", \"Sequence\": " + juce::String (pair)
                          + ", \"DisplayState\": 1, \"Categories\": [], \"Instruments\": [ { \"InstName\": \"Instrument " + juce::String (pair)
                          + "\", \"ExpName\": \"" + instrument + "\", \"LoadImage\": \"" + instrumentBanner
                          + "\", \"TextColour\": \"0xFFFFFFFF\", \"TextXPosition\": 20 } ] }";

        if (! appData.getChildFile ("Banner" + juce::String (pair) + ".cvl").replaceWithText (text))
            return false;

        juce::ValueTree package ("FullData");
        package.appendChild (juce::ValueTree ("ExpansionInfo").setProperty ("Name", instrument, nullptr), nullptr);

        const auto folder = appData.getChildFile ("Expansions").getChildFile (instrument);
        juce::MemoryOutputStream out;
        package.writeToStream (out);

        if (! folder.createDirectory().wasOk() || ! folder.getChildFile ("info.vxi").replaceWithData (out.getData(), out.getDataSize()))
            return false;
    }

    return true;
}

} // namespace vantor::test
