#pragma once

// Sample archives of a library for the install tests: the package
// "info.vxi" (its metadata only) and a monolith of 16-bit stereo material
// at 48 kHz split over two parts.

#include "tests/sampler/vlac/ArchiveTestSupport.h"

#include <juce_data_structures/juce_data_structures.h>

namespace vantor::test
{

// The package of a library: its metadata only.
inline juce::MemoryBlock packageBytes (const juce::String& name, const juce::String& version = "1.0.0")
{
    juce::ValueTree package ("FullData");
    package.appendChild (juce::ValueTree ("ExpansionInfo").setProperty ("Name", name, nullptr).setProperty ("Version", version, nullptr), nullptr);
    juce::MemoryOutputStream out;
    package.writeToStream (out);
    return out.getMemoryBlock();
}

struct LibraryArchiveSource
{
    LibraryArchiveSource()
        : material (vlac::test::toFloat ({ vlac::test::structuredValues (20000, 31), vlac::test::structuredValues (20000, 32) })),
          flac (vlac::test::makeFlac (material, 48000.0))
    {
    }

    // The archive of "Lib": the metadata, the package of "Lib" (unless
    // left out) and the monolith "Lib.ch1" split in its middle (the two
    // parts "Lib.vpk1" and "Lib.vpk2").
    vlac::test::TestArchive archive (const juce::String& metadata = "{\"VxiName\": \"Lib\"}", bool withHeader = true,
                                     const juce::String& version = "1.0.0") const
    {
        vlac::test::TestArchive a;
        a.metadata (metadata);

        if (withHeader)
            a.headerFile (packageBytes ("Lib", version));

        a.monolith ("Lib.ch1", juce::Time (2020, 0, 1, 12, 0), flac, { flac.getSize() / 2 }).end();
        return a;
    }

    // The archive written into folder as "Lib.vpk1" and "Lib.vpk2".
    juce::File write (const juce::File& folder, const juce::String& metadata = "{\"VxiName\": \"Lib\"}", bool withHeader = true,
                      const juce::String& version = "1.0.0") const
    {
        folder.createDirectory();
        return archive (metadata, withHeader, version).write (folder, "Lib");
    }

    juce::AudioSampleBuffer material;
    juce::MemoryBlock flac;
};

} // namespace vantor::test
