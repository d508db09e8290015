// The compiled-network hosts' preset (tools/data/test-hardcoded.json) in the
// plug-in processor: the three modules are built from their rows, hold no
// network (the product compiles none in), and each exports exactly the tree
// the file holds for it, its network name and parameter values included.

#include "tests/frontend/processor/ProcessorTestSupport.h"

#include "modules/hardcoded/HardcodedModules.h"
#include "tools/embedded_project/JsonTree.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

// The first tree below v (v included) whose "ID" is id.
juce::ValueTree findById (const juce::ValueTree& v, const juce::String& id)
{
    if (v["ID"].toString() == id)
        return v;

    for (const auto& child : v)
        if (auto found = findById (child, id); found.isValid())
            return found;

    return {};
}

juce::MemoryBlock binaryOf (const juce::ValueTree& v)
{
    juce::MemoryOutputStream out;
    v.writeToStream (out);
    return out.getMemoryBlock();
}

TEST (HardcodedPreset, EachNetworkHostExportsTheTreeItWasLoadedFrom)
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-hardcoded.json");
    const auto read = JsonTree::readFile (file, "Processor", preset);
    ASSERT_TRUE (read.wasOk()) << read.getErrorMessage();

    auto processor = createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
    processor->prepareToPlay (44100.0, 512);

    struct Host
    {
        const char* id;
        const char* type;
    };

    for (const auto& h : { Host { "Master Network", "Hardcoded Master FX" }, Host { "Voice Network", "HardcodedPolyphonicFX" },
                           Host { "Modulation Network", "Hardcoded Timevariant Modulator" } })
    {
        SCOPED_TRACE (h.id);

        auto* module = Processor::findProcessorWithId (processor->getRootChain(), h.id);
        ASSERT_NE (module, nullptr);
        EXPECT_EQ (module->getType().toString(), h.type);

        auto* host = dynamic_cast<HardcodedSwappableEffect*> (module);
        ASSERT_NE (host, nullptr);
        EXPECT_FALSE (host->hasNetwork());
        EXPECT_EQ (host->getFactory(), nullptr);
        EXPECT_EQ (module->getNumParameters(), 0);

        const auto stored = findById (preset, h.id);
        ASSERT_TRUE (stored.isValid());
        ASSERT_TRUE (stored.hasProperty ("Network"));
        EXPECT_EQ (binaryOf (module->exportAsValueTree()), binaryOf (stored))
            << module->exportAsValueTree().toXmlString() << stored.toXmlString();
    }

    // The whole instrument's state holds them as they came.
    const auto exported = processor->getRootChain()->exportAsValueTree();

    for (const auto* id : { "Master Network", "Voice Network", "Modulation Network" })
        EXPECT_TRUE (findById (exported, id).isEquivalentTo (findById (preset, id))) << id;
}

} // namespace
} // namespace vantor::test
