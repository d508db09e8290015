// What a sound generator tells the debug logger while a logging run is
// active: samples beyond the checked range in its block, and a voice pass
// that takes too long.

#include "tests/core/tree/synth/SynthTestSupport.h"

#include "frontend/debug/DebugLogger.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

// A sine voice that can put chosen samples into its block and take its
// time over it.
class LoudVoice : public SineVoice
{
public:
    using SineVoice::SineVoice;

    void calculateBlock (int startSample, int numSamples) override
    {
        SineVoice::calculateBlock (startSample, numSamples);

        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < extra[c].size(); ++i)
                voiceBuffer.setSample (c, startSample + (int) i, extra[c][i]);

        if (delayMs > 0)
            juce::Thread::sleep (delayMs);
    }

    std::vector<float> extra[2];
    int delayMs = 0;
};

class LoudSynth : public ModulatorSynth
{
public:
    LoudSynth (MainController* mc, const juce::String& id) : ModulatorSynth (mc, id, 1)
    {
        addVoice (voice = new LoudVoice (this));
        addSound (new SineSound());
        finaliseModulationChains();

        // Holds the voice until its note-off.
        getGainChain()->getHandler()->add (new TestEnvelope (mc, "Hold", 1, Modulation::GainMode), nullptr);
    }

    juce::Identifier getType() const override { return "TestLoudSynth"; }
    juce::String getDescription() const override { return "A generator for the logger's tests."; }

    LoudVoice* voice = nullptr;
};

struct GeneratorDebugLog : public ::testing::Test
{
    GeneratorDebugLog()
    {
        DebugLogger::getLogFolder().deleteRecursively();
        DebugLogger::ScopedPerformanceWarning::resetStatistics();
        startEngine (mc);
        synth.prepareToPlay (44100.0, 512);
        logger.startLogging();
        logger.timerCallback();
    }

    ~GeneratorDebugLog() override
    {
        logger.stopLogging();
        DebugLogger::ScopedPerformanceWarning::resetStatistics();
    }

    juce::String flushAndRead()
    {
        logger.timerCallback();
        return logger.getCurrentLogFile().loadFileAsString();
    }

    TreeTestController mc;
    LoudSynth synth { &mc, "Loud" };
    DebugLogger& logger = mc.getDebugLogger();
};

// The block is checked channel by channel before the master effects: one
// loud sample on the left is a click, a loud and a negative one on the
// right a burst valued by the negative one.
TEST_F (GeneratorDebugLog, TheBlockIsCheckedForLoudSamples)
{
    renderBlock (synth, 512, { noteOnAt (60, 1, 0) });
    ASSERT_EQ (synth.getNumActiveVoices(), 1);
    EXPECT_FALSE (flushAndRead().contains ("Left")) << "a sine is not loud";

    synth.voice->extra[0] = { 40.0f };
    synth.voice->extra[1] = { 40.0f, -50.0f };
    renderBlock (synth, 512);

    const auto text = flushAndRead();
    const auto click = text.fromFirstOccurrenceOf ("### ClickLeft\n", false, false).upToFirstOccurrenceOf ("###", false, false);
    const auto burst = text.fromFirstOccurrenceOf ("### BurstRight\n", false, false).upToFirstOccurrenceOf ("###", false, false);

    EXPECT_TRUE (click.contains ("- Location: `Loud::SynthRendering`  \n- AdditionalInfo: **40.000**  \n")) << text;
    EXPECT_TRUE (burst.contains ("- Location: `Loud::SynthRendering`  \n- AdditionalInfo: **-50.000**  \n")) << text;

    // Without a run nothing is looked at.
    logger.stopLogging();
    renderBlock (synth, 512);
    logger.startLogging();
    EXPECT_FALSE (flushAndRead().contains ("Left"));
}

// A slow voice pass is reported where it happened, the generator's voice
// rendering; the block around it keeps quiet while that location is over
// its share.
TEST_F (GeneratorDebugLog, ASlowVoicePassWarnsAtTheVoiceRendering)
{
    renderBlock (synth, 512, { noteOnAt (60, 1, 0) });
    ASSERT_EQ (synth.getNumActiveVoices(), 1);

    // On a loaded machine the scheduler may take the processor from the block
    // inside any other scope and make that one look slow as well; what is
    // looked for is a pass in which only the slowed voice warned, within a
    // few tries (a warning at the wrong place fails every try).
    juce::String warning;
    int numWarnings = 0;

    for (int attempt = 0; attempt < 5; ++attempt)
    {
        DebugLogger::ScopedPerformanceWarning::resetStatistics();
        const auto before = flushAndRead().length();

        synth.voice->delayMs = 30;
        renderBlock (synth, 512);
        synth.voice->delayMs = 0;

        const auto text = flushAndRead().substring (before);
        numWarnings = 0;

        for (auto i = text.indexOf ("### PerformanceWarning"); i >= 0; i = text.indexOf (i + 1, "### PerformanceWarning"))
            ++numWarnings;

        warning = text.fromFirstOccurrenceOf ("### PerformanceWarning", false, false);

        if (numWarnings == 1 && warning.contains ("- Location: `Loud::SynthVoiceRendering`  \n"))
            break;
    }

    EXPECT_EQ (numWarnings, 1) << warning;
    EXPECT_TRUE (warning.contains ("- Location: `Loud::SynthVoiceRendering`  \n")) << warning;
    EXPECT_TRUE (warning.contains ("- Voice Amount: **0**  \n")) << "the generator is not below the root chain";
    EXPECT_TRUE (warning.contains ("- Limit: `20.0%`"));
    EXPECT_EQ (DebugLogger::ScopedPerformanceWarning::getCurrentWarningLocation(), DebugLogger::Location::SynthVoiceRendering);
}

} // namespace
} // namespace vantor::test
