#pragma once

// Sample references for the tests of the sample check: a sample-map pool
// archive naming one sample of the sample folder, and the link file pointed
// elsewhere for a scope.

#include "core/files/FrontendHandler.h"
#include "core/pools/PoolCollection.h"
#include "core/pools/PoolReference.h"
#include "frontend/threads/SampleManager.h"
#include "tests/core/pools/PoolTestData.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"

#include <memory>

namespace vantor::test
{

// A sample-map pool archive (as the plug-in ships it) holding one map with
// one sample of the sample folder.
inline std::unique_ptr<juce::InputStream> archiveWithMapNamingSample (const juce::String& mapName, const juce::String& sampleName)
{
    juce::ValueTree sample ("sample");
    sample.setProperty ("FileName", "{PROJECT_FOLDER}" + sampleName, nullptr);
    sample.setProperty ("Root", 60, nullptr);
    sample.setProperty ("LoKey", 0, nullptr);
    sample.setProperty ("HiKey", 127, nullptr);

    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", mapName, nullptr);
    map.setProperty ("SaveMode", 0, nullptr);
    map.appendChild (sample, nullptr);

    const auto mapFile = FrontendHandler::getAppDataDirectory().getChildFile ("TestMaps").getChildFile (mapName + ".xml");
    mapFile.getParentDirectory().createDirectory();
    if (! map.createXml()->writeTo (mapFile))
        return nullptr;

    // The map file enters a scratch instance's pool, which writes the archive.
    auto scratch = createProcessor();
    auto& pool = scratch->getSampleManager().getProjectHandler().getPoolCollection()->getSampleMapPool();

    if (! pool.loadFromReference (sampleMapFileReference (mapFile), PoolBase::FindOrLoadKeep))
        return nullptr;

    juce::MemoryBlock archive;

    if (! pool.getDataProvider()->writePool (new juce::MemoryOutputStream (archive, false)).wasOk())
        return nullptr;

    return std::make_unique<juce::MemoryInputStream> (archive, true);
}

// Points the link file at another sample folder for the scope and puts the
// old link back afterwards.
struct ScopedSampleLink
{
    explicit ScopedSampleLink (const juce::String& linkText)
    {
        hadLink = link.loadFileAsData (previous);

        if (linkText.isNotEmpty())
            active = link.replaceWithText (linkText);
    }

    ~ScopedSampleLink()
    {
        if (hadLink)
            link.replaceWithData (previous.getData(), previous.getSize());
        else
            link.deleteFile();
    }

    const juce::File link { FrontendHandler::getSampleLinkFile() };
    juce::MemoryBlock previous;
    bool hadLink = false;
    bool active = true;
};

} // namespace vantor::test
