// The stretch player and the recorder in networks of the test bundle:
// tools/data/test-node-stretch.json (a master effect's network whose
// stretch player loops "{AUDIO_FILES}clicks3s.wav", 3 s with a click at its
// start, written here) follows the host's 120 BPM with ClockSync (8 beats
// of 160 BPM: a click every 4 s), plays at TimeRatio 2 and 0.5 without it,
// raises a 440 Hz tone an octave with Pitch 12, and without stretching
// reads a 48 kHz file at 440 Hz in a 44.1 kHz render. The state chunk
// carries it and tools/data/test-node-recorder.json (a recorder and a file
// player sharing one audio file behind a sine) into a second instance; with
// an editor open the recorder's take of the sine reaches the file player.

#include "tests/e2e/NetworkRenderSupport.h"
#include "tests/modules/generators/LooperTestSupport.h"

#include <cmath>

using namespace vantor::test::bundle;

namespace
{

#define SKIP_WITHOUT_NODES()                                                                                        \
    {                                                                                                               \
        const auto missing = missingNodeTypes ({ "core.stretch_player", "core.recorder", "core.file_player",        \
                                                 "core.oscillator", "core.gain" });                                 \
        if (missing.isNotEmpty())                                                                                   \
            GTEST_SKIP() << "node types not built into this engine: " << missing;                                   \
    }

bool writeFiles()
{
    juce::AudioSampleBuffer clicks (2, (int) (3.0 * networkRate));
    clicks.clear();

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 32; ++i)
            clicks.setSample (c, i, 0.9f);

    auto sine = [] (double rate)
    {
        juce::AudioSampleBuffer b (2, (int) (rate * 3.0));

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / rate));

        return b;
    };

    return vantor::test::writeAudioFile ("clicks3s.wav", clicks, networkRate, 32).isNotEmpty()
           && vantor::test::writeAudioFile ("tone440.wav", sine (networkRate), networkRate, 32).isNotEmpty()
           && vantor::test::writeAudioFile ("tone440at48k.wav", sine (48000.0), 48000.0, 32).isNotEmpty();
}

// The preset with the script's file and parameter values replaced.
juce::File stretchPreset (const juce::String& name, const juce::String& fileName, const juce::String& parameters)
{
    return editedPreset ("test-node-stretch.json", name, [&] (juce::var& p)
    {
        auto fx = rootChildren (p)[3]["children"][1]["children"][0];
        auto* props = fx["properties"].getDynamicObject();
        props->setProperty ("Script", props->getProperty ("Script")
                                          .toString()
                                          .replace ("clicks3s.wav", fileName)
                                          .replace ("\"sp.ClockSync\": 1.0, \"sp.Enable\": 1.0, \"sp.TimeRatio\": 1.0, \"sp.Pitch\": 0.0",
                                                    parameters));
    });
}

// Offline, or in real time.
juce::AudioBuffer<float> renderWith (vantor::harness::HostedPlugin& plugin, double seconds, bool realtime = false)
{
    auto o = options (networkBlockSize);
    o.sampleRate = networkRate;
    o.tailSeconds = 0.0;
    o.minimumSamples = (int) (seconds * networkRate);
    o.bpm = 120.0;
    o.transportPlaying = true;
    o.nonRealtime = ! realtime;
    return plugin.render ({}, o);
}

juce::AudioBuffer<float> renderSeconds (const juce::File& preset, double seconds, bool realtime = false)
{
    const ScopedTestPreset scoped (preset.getFullPathName());
    auto plugin = loadAt44k();
    return plugin != nullptr ? renderWith (*plugin, seconds, realtime) : juce::AudioBuffer<float>();
}

// The state of one instance restored into another: the module's networks
// come back equal and play (the same samples, when asked).
void expectStateRoundTrip (const juce::File& preset, const juce::String& moduleId, double seconds, bool realtime, bool audible)
{
    const ScopedTestPreset scoped (preset.getFullPathName());
    auto a = loadAt44k();
    auto b = loadAt44k();
    ASSERT_TRUE (a != nullptr && b != nullptr);

    const auto first = renderWith (*a, seconds, realtime);
    const auto state = a->getState();

    auto networksOf = [&moduleId] (const juce::MemoryBlock& s)
    {
        const auto modules = vantor::harness::controlDataOf (s).getChildWithName ("Modules");
        return modules.getChildWithProperty ("ID", moduleId).getChildWithName ("Networks");
    };

    const auto stored = networksOf (state);
    ASSERT_TRUE (stored.isValid());
    ASSERT_EQ (stored.getNumChildren(), 1);

    b->setState (state);
    EXPECT_TRUE (networksOf (b->getState()).isEquivalentTo (stored));

    const auto second = renderWith (*b, seconds, realtime);
    ASSERT_EQ (second.getNumSamples(), first.getNumSamples());
    if (audible)
    {
        EXPECT_GT (first.getMagnitude (0, 0, first.getNumSamples()), 0.1f);
        EXPECT_GT (second.getMagnitude (0, 0, second.getNumSamples()), 0.1f);
    }

    if (! realtime)
        for (int i = 0; i < first.getNumSamples(); ++i)
            ASSERT_NEAR (second.getSample (0, i), first.getSample (0, i), 1.0e-5f) << "sample " << i;
}

// The times (s) of the clicks: the loudest sample of each stretch above
// half the peak, stretches at least 0.5 s apart.
std::vector<double> clickTimes (const juce::AudioBuffer<float>& b)
{
    std::vector<double> times;
    const auto peak = b.getMagnitude (0, 0, b.getNumSamples());
    const auto gap = (int) (0.5 * networkRate);
    int i = 0;

    while (i < b.getNumSamples())
    {
        if (std::abs (b.getSample (0, i)) > 0.5f * peak)
        {
            int best = i;

            for (int k = i; k < juce::jmin (b.getNumSamples(), i + 4096); ++k)
                if (std::abs (b.getSample (0, k)) > std::abs (b.getSample (0, best)))
                    best = k;

            times.push_back (best / networkRate);
            i = best + gap;
        }
        else
        {
            ++i;
        }
    }

    return times;
}

void expectSpacing (const juce::AudioBuffer<float>& out, double seconds)
{
    const auto t = clickTimes (out);
    juce::String text;

    for (auto x : t)
        text << juce::String (x, 4) << " ";

    ASSERT_GE (t.size(), 3u) << "clicks at " << text << ", peak " << out.getMagnitude (0, 0, out.getNumSamples());

    // The first click may come out of the engine's start-up; the following
    // ones repeat at the loop's length, each within a hop of the engine
    // (the analysis window meets the click at another phase in each loop),
    // on average within 10 ms.
    for (size_t k = 2; k < t.size(); ++k)
        EXPECT_NEAR (t[k] - t[k - 1], seconds, 0.025) << "click " << k << " of " << text;

    EXPECT_NEAR ((t.back() - t[1]) / (double) (t.size() - 2), seconds, 0.01) << text;
}

} // namespace

TEST (StretchRecorderE2E, TheStretchPlayerFollowsTheClockAndItsRatio)
{
    SKIP_WITHOUT_NODES();
    ASSERT_TRUE (writeFiles());

    expectSpacing (renderSeconds (dataFile ("test-node-stretch.json"), 13.0), 4.0);

    expectSpacing (renderSeconds (stretchPreset ("stretch-ratio2.json", "clicks3s.wav",
                                                 "\"sp.ClockSync\": 0.0, \"sp.Enable\": 1.0, \"sp.TimeRatio\": 2.0, \"sp.Pitch\": 0.0"),
                                  7.0),
                   1.5);

    expectSpacing (renderSeconds (stretchPreset ("stretch-ratio05.json", "clicks3s.wav",
                                                 "\"sp.ClockSync\": 0.0, \"sp.Enable\": 1.0, \"sp.TimeRatio\": 0.5, \"sp.Pitch\": 0.0"),
                                  19.0),
                   6.0);
}

TEST (StretchRecorderE2E, PitchAndRateKeepTheTone)
{
    SKIP_WITHOUT_NODES();
    ASSERT_TRUE (writeFiles());

    const auto octave = renderSeconds (stretchPreset ("stretch-pitch.json", "tone440.wav",
                                                      "\"sp.ClockSync\": 0.0, \"sp.Enable\": 1.0, \"sp.TimeRatio\": 1.0, \"sp.Pitch\": 12.0"),
                                       3.0);
    ASSERT_GT (octave.getNumSamples(), (int) (2.5 * networkRate));
    EXPECT_NEAR (frequencyOf (octave, (int) (0.5 * networkRate), (int) (2.5 * networkRate)), 880.0, 8.8);

    const auto plain = renderSeconds (stretchPreset ("stretch-rate.json", "tone440at48k.wav",
                                                     "\"sp.ClockSync\": 0.0, \"sp.Enable\": 0.0, \"sp.TimeRatio\": 1.0, \"sp.Pitch\": 0.0"),
                                      3.0);
    ASSERT_GT (plain.getNumSamples(), (int) (2.5 * networkRate));
    EXPECT_NEAR (frequencyOf (plain, (int) (0.5 * networkRate), (int) (2.5 * networkRate)), 440.0, 0.5);
}

TEST (StretchRecorderE2E, TheStateCarriesBothNetworks)
{
    SKIP_WITHOUT_NODES();
    ASSERT_TRUE (writeFiles());
    expectStateRoundTrip (dataFile ("test-node-stretch.json"), "Stretch FX", 5.0, false, true);

    // Offline and without an editor the plug-in's pooled timers are held,
    // so no take is handed over: both instances give the same samples.
    expectStateRoundTrip (dataFile ("test-node-recorder.json"), "Recorder FX", 2.0, false, false);
}

// With an editor open the pooled timers run: the recorder builds its
// buffer, takes 0.5 s of the 220 Hz sine (muted behind it) when the
// script's timer starts it, its pooled timer hands the take to the shared
// slot and the file player loops it. Rendered in real time, so the message
// loop runs while the audio thread plays.
TEST (StretchRecorderE2E, TheRecordersTakeReachesTheFilePlayer)
{
    SKIP_WITHOUT_NODES();

    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display for the editor";

    const ScopedTestPreset scoped (dataFile ("test-node-recorder.json").getFullPathName());
    auto plugin = loadAt44k();
    ASSERT_NE (plugin, nullptr);
    auto& instance = plugin->getInstance();

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    juce::Component window;
    window.setSize (editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible (*editor);
    window.addToDesktop (0);
    window.setVisible (true);

    const auto out = renderWith (*plugin, 3.0, true);
    editor = nullptr;

    ASSERT_GE (out.getNumSamples(), (int) (3.0 * networkRate));

    // Silent (once the gain glided down) while the take records: the sine
    // is muted behind the recorder. Then the take.
    EXPECT_LT (out.getMagnitude (0, (int) (0.1 * networkRate), (int) (0.2 * networkRate)), 1.0e-3f);
    const auto from = (int) (2.0 * networkRate), to = (int) (3.0 * networkRate);
    EXPECT_GT (out.getMagnitude (0, from, to - from), 0.5f) << "no take reached the file player";
    EXPECT_NEAR (frequencyOf (out, from, to), 220.0, 0.5);
}
