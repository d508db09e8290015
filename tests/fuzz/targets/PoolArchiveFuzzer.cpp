// libFuzzer target: the input is a pool archive. It is restored into every
// pool (audio files, images, sample maps, MIDI files, texts); every item the
// index names is read, described and loaded through the pool (audio items
// are FLAC, images any format JUCE reads). Whatever the bytes, this must end
// without a crash, a leak or undefined behaviour.
//
// Run with scripts/fuzz pool_archive_fuzzer <seconds>.

#include "core/files/ExpansionResolver.h"
#include "core/files/ResourceServices.h"
#include "core/pools/PoolCollection.h"

#include <cstdint>

namespace
{

using namespace vantor;

// Enabled, without expansions: collections get their text pool.
struct NoExpansions : public ExpansionResolver
{
    bool isEnabled() const override { return true; }
    juce::File getExpansionFolder() override { return {}; }
    FileHandlerBase* getCurrentExpansion() override { return nullptr; }
    FileHandlerBase* getExpansionForRootFolder (const juce::File&) override { return nullptr; }
    FileHandlerBase* getExpansionForWildcardReference (const juce::String&) override { return nullptr; }
    juce::String getExpansionName (FileHandlerBase&) override { return {}; }
    int getExpansionType (FileHandlerBase&) override { return 0; }
};

struct QuietServices : public ResourceServices
{
    ExpansionResolver* getExpansionResolver() override { return &expansions; }
    void logMessage (const juce::String&) override {}
    NoExpansions expansions;
};

struct NoFolders : public FileHandlerBase
{
    explicit NoFolders (ResourceServices* s) : FileHandlerBase (s) {}
    juce::File getRootFolder() override { return {}; }
};

template <typename T>
void exercise (SharedPoolBase<T>& pool, const uint8_t* data, size_t size)
{
    auto* provider = pool.getDataProvider();
    provider->restorePool (new juce::MemoryInputStream (data, size, true));

    for (const auto& ref : provider->getListOfEmbeddedReferences())
    {
        std::unique_ptr<juce::InputStream> stream (provider->createInputStream (ref.getReferenceString()));
        provider->getAdditionalData (ref);
        provider->containsReference (ref);
        pool.loadFromReference (ref, PoolBase::FindOrLoad);
    }

    pool.loadAllFilesFromDataProvider();
    pool.getStatisticsText();
    pool.clearEntries();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static QuietServices services;
    static NoFolders handler (&services);

    auto* pools = handler.getPoolCollection();
    exercise (pools->getAudioSampleBufferPool(), data, size);
    exercise (pools->getImagePool(), data, size);
    exercise (pools->getSampleMapPool(), data, size);
    exercise (pools->getMidiFilePool(), data, size);
    exercise (*pools->getAdditionalDataPool(), data, size);
    return 0;
}
