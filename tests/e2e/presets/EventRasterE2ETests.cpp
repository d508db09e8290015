// The engine's 8-sample raster through the built test bundle: the test sine
// (tools/data/test-sine.json) rendered by corvane-host with an event list
// plays a note whose events are rounded to multiples of 8 inside each host
// block (a remainder of 4 or less rounds down, 5 to 7 up; a step that
// reaches the block's end comes back by 8). So the render of 509/1533 is
// sample for sample the one of 504/1528, in blocks of 512 and of 64 alike.

#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace vantor::test::bundle;

namespace
{

// The render of the test sine with the event list in blocks of that size;
// empty (with a failure) when the harness failed.
juce::AudioBuffer<float> renderEvents (const juce::String& events, int blockSize)
{
    const ScopedTestPreset preset (dataFile ("test-sine.json").getFullPathName());
    const auto wav = vantor::test::testHome().getChildFile ("raster.wav");
    wav.deleteFile();

    const auto run = vantor::test::runChild ({ CORVANE_HOST_PATH, "render", "--plugin", testBundle().getFullPathName(),
                                               "--events", events, "--block", juce::String (blockSize), "--tail", "0.05",
                                               "--rate", "48000", "--out", wav.getFullPathName() }, 120000);
    EXPECT_EQ (run.exitCode, 0) << events << "\n" << run.output;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));

    if (reader == nullptr || reader->lengthInSamples > 10 * 48000)
    {
        ADD_FAILURE() << "no readable render for " << events;
        return {};
    }

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// Whether two renders hold the same samples, and where they first differ.
// The render's length follows the last event as the list gives it, so the
// part both hold is compared: at least the note and 40 ms after its end.
::testing::AssertionResult sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    const auto length = juce::jmin (a.getNumSamples(), b.getNumSamples());

    if (a.getNumChannels() != b.getNumChannels() || length < 1528 + 1920)
        return ::testing::AssertionFailure() << a.getNumChannels() << "x" << a.getNumSamples() << " against "
                                             << b.getNumChannels() << "x" << b.getNumSamples();

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < length; ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return ::testing::AssertionFailure() << "channel " << c << " differs first at sample " << i << ": "
                                                     << a.getSample (c, i) << " against " << b.getSample (c, i);

    return ::testing::AssertionSuccess();
}

// The first sample of channel 0 that is not silent, -1 for none.
int firstSound (const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (b.getSample (0, i) != 0.0f)
            return i;

    return -1;
}

TEST (EventRaster, TheHostsEventsAreRenderedOnTheRasterOfEachBlock)
{
    const auto reference = renderEvents ("504:on:1:69:100,1528:off:1:69", 512);
    ASSERT_GT (reference.getNumSamples(), 1528);
    ASSERT_GT (reference.getMagnitude (0, 504, 1024), 0.05f) << "the test sine plays its note";
    const auto start = firstSound (reference);
    EXPECT_GE (start, 504);
    EXPECT_LT (start, 512);

    struct Case
    {
        const char* events;
        int blockSize;
    };

    // 509 and 1533 lie 509 into their blocks of 512 and 61 into their blocks
    // of 64: both round to the block's end and come back by 8. 508 rounds
    // down (a remainder of 4).
    const Case cases[] = {
        { "509:on:1:69:100,1533:off:1:69", 512 },
        { "508:on:1:69:100,1532:off:1:69", 512 },
        { "509:on:1:69:100,1533:off:1:69", 64 },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (sameSamples (renderEvents (c.events, c.blockSize), reference)) << c.events << " in blocks of " << c.blockSize;

    // 500 has a remainder of 4 as well: it plays at 496.
    EXPECT_TRUE (sameSamples (renderEvents ("500:on:1:69:100,1528:off:1:69", 512),
                              renderEvents ("496:on:1:69:100,1528:off:1:69", 512)));
}

} // namespace
