#include "tests/sampler/module/SamplerTestSupport.h"

#include "core/pools/PoolReference.h"

namespace vantor::test
{

struct SamplerPoolMap : public SamplerFixture
{
    // A reference to a sample-map file, as a pool entry describes it.
    PoolReference mapReference (const juce::File& mapFile)
    {
        auto* obj = new juce::DynamicObject();
        obj->setProperty ("HashCode", mapFile.getFullPathName().hashCode64());
        obj->setProperty ("Mode", (int) PoolReference::AbsolutePath);
        obj->setProperty ("Reference", mapFile.getFullPathName());
        obj->setProperty ("Type", (int) FileHandlerBase::SampleMaps);
        obj->setProperty ("File", mapFile.getFullPathName());
        return PoolReference (juce::var (obj));
    }
};

TEST_F (SamplerPoolMap, APoolMapIsStoredByIdRestoredFromThePoolAndNotReloadedWhenAlreadyLoaded)
{
    const auto mapFile = folder.getChildFile ("Keys.xml");
    auto tree = mapOf ({ sampleTree (path ("a.wav"), 0, 60), sampleTree (path ("b.wav"), 61, 127) });
    ASSERT_TRUE (mapFile.replaceWithText (tree.toXmlString()));
    const auto reference = mapReference (mapFile);

    sampler->loadSampleMap (reference);
    ASSERT_EQ (sampler->getNumSounds(), 2);
    auto* first = sampler->getSamplerSound (0);

    // The same reference again keeps the sounds as they are.
    sampler->loadSampleMap (reference);
    EXPECT_EQ (sampler->getNumSounds(), 2);
    EXPECT_EQ (sampler->getSamplerSound (0), first);

    // An unedited pool map is stored as its reference, not embedded, and a
    // sampler restored from that state loads it from the pool.
    const auto state = sampler->exportAsValueTree();
    EXPECT_FALSE (state.getChildWithName ("samplemap").isValid());
    ASSERT_TRUE (state.hasProperty ("SampleMapID"));

    ModulatorSampler copy (&mc, "Copy", 8);
    copy.restoreFromValueTree (state);
    EXPECT_EQ (copy.getNumSounds(), 2);
}

} // namespace vantor::test
