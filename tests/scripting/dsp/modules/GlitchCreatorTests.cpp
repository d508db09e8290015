// The glitch creator: nothing while it is off; about 3 % of the blocks of
// each channel hit while on (seeded); through the DSP instance of a script
// processor whose engine's logger records, the NaN and infinities it
// injects never reach the next block and the extreme values are recorded
// after the module.

#include "tests/scripting/dsp/modules/ModuleTestSupport.h"

#include "frontend/debug/DebugLogger.h"

namespace vantor::test
{
namespace
{

using ScriptingDsp::GlitchCreator;

bool changed (const Block& b, int channel, float value)
{
    for (int i = 0; i < b.audio.getNumSamples(); ++i)
    {
        const auto x = b.get (channel, i);

        if (! (x == value))
            return true;
    }

    return false;
}

TEST (CoreDspGlitchCreator, OffLeavesAudioAloneOnHitsAboutThreePercentOfBlocksPerChannel)
{
    GlitchCreator g;
    g.setSeed (42);
    g.setParameter (GlitchCreator::EnableGlitches, 0.0f);

    for (int k = 0; k < 2000; ++k)
    {
        Block b (2, 32, 0.25f);
        b.runThrough (g);
        ASSERT_FALSE (changed (b, 0, 0.25f) || changed (b, 1, 0.25f)) << "block " << k;
    }

    g.setParameter (GlitchCreator::EnableGlitches, 1.0f);
    constexpr int numBlocks = 10000;
    int hits[2] = {};

    for (int k = 0; k < numBlocks; ++k)
    {
        Block b (2, 32, 0.25f);
        b.runThrough (g);

        for (int c = 0; c < 2; ++c)
            hits[c] += changed (b, c, 0.25f) ? 1 : 0;
    }

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_GE (hits[c], numBlocks * 21 / 1000) << "channel " << c;
        EXPECT_LE (hits[c], numBlocks * 39 / 1000) << "channel " << c;
    }

    // The slow parameter runs, and changes nothing that is read.
    g.setParameter (GlitchCreator::SlowParameter, 1.0f);
    EXPECT_EQ (g.getParameter (GlitchCreator::SlowParameter), -1.0f);
}

TEST (CoreDspGlitchCreator, TheInstanceKeepsInvalidValuesFromTheNextBlockAndRecordsExtremeOnes)
{
    DebugLogger::getLogFolder().deleteRecursively();
    ScriptProcessorFixture p;
    auto& logger = p.mc.getDebugLogger();
    logger.startLogging();

    auto core = coreLibrary();
    auto d = createTestInstance (*core, "glitch_creator", p.script);
    moduleOf<GlitchCreator> (*d).setSeed (7);
    d->prepareToPlay (44100.0, 64);

    VariantBuffer::Ptr l (new VariantBuffer (64)), r (new VariantBuffer (64));
    const juce::var channels (juce::Array<juce::var> { juce::var (l.get()), juce::var (r.get()) });
    int extremeBlocks = 0;

    for (int k = 0; k < 3000; ++k)
    {
        l->fillUnsanitised (0.125f);
        r->fillUnsanitised (0.125f);
        d->processBlock (channels);

        bool extreme = false;

        for (auto* b : { l.get(), r.get() })
        {
            for (int i = 0; i < 64; ++i)
            {
                const auto x = b->getReadPointer()[i];
                ASSERT_TRUE (std::isfinite (x)) << "block " << k << ", sample " << i;
                extreme = extreme || std::abs (x) > 32.0f;
            }
        }

        extremeBlocks += extreme ? 1 : 0;
    }

    EXPECT_GT (extremeBlocks, 0) << "extreme values pass the sanitiser and reach the caller";

    logger.timerCallback();
    const auto text = logger.getCurrentLogFile().loadFileAsString();
    logger.stopLogging();

    EXPECT_TRUE (text.contains ("glitch_creator::DspInstanceRenderingPost`")) << text;
    EXPECT_FALSE (text.contains ("glitch_creator::DspInstanceRendering`")) << "nothing extreme went into the module";
}

} // namespace
} // namespace vantor::test
