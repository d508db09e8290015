// The waveform of a sampler sound: its four regions and display gain from
// the sound's properties (on the sampler of tools/data/test-sampler.json),
// the release-start marker, and the timer that follows the preview and the
// last started voice.

#include "sampler/sound/SampleIds.h"
#include "tests/frontend/presets/SamplerHarnessInstrument.h"
#include "tests/ui/views/audio/SamplerWaveformTestSupport.h"
#include "ui/views/audio/SamplerSoundWaveform.h"

#include <gtest/gtest.h>

namespace vantor::test
{

namespace
{

using Range = juce::Range<int>;
using Props = std::vector<std::pair<juce::Identifier, juce::var>>;

void setProperties (ModulatorSamplerSound& sound, const Props& props)
{
    for (const auto& [id, value] : props)
        sound.getData().setProperty (id, value, nullptr);
}

// The harness sampler's only sound (120000 samples at 48 kHz) in a waveform
// of 600 x 200.
struct HarnessWaveform
{
    HarnessWaveform()
    {
        HarnessSampler::installLibrary ("Waveform Library");
        processor = HarnessInstrument::create();
        sampler = HarnessInstrument::samplerOf (*processor);
        EXPECT_NE (sampler, nullptr);
        EXPECT_EQ (sampler->getNumSounds(), 1);
        waveform = std::make_unique<SamplerSoundWaveform> (sampler);
        waveform->setSize (600, 200);
    }

    ModulatorSamplerSound& sound() { return *sampler->getSamplerSound (0); }
    AudioDisplayComponent::SampleArea& area (int i) { return *waveform->getSampleArea (i); }

    std::unique_ptr<FrontendProcessor> processor;
    ModulatorSampler* sampler = nullptr;
    std::unique_ptr<SamplerSoundWaveform> waveform;
};

} // namespace

TEST (SamplerSoundWaveform, TheRegionsFollowTheSoundsPropertiesAndPlayDirection)
{
    HarnessWaveform f;
    ASSERT_NE (f.sampler, nullptr);

    struct Case
    {
        const char* name;
        Props props;
        bool reversed;
        Range play, startMod;
        bool loopShown;
        Range loop, crossfade;
        bool startModResizable;
    };

    const Props looped { { "SampleStart", 1000 }, { "SampleEnd", 50000 }, { "SampleStartMod", 3000 }, { "LoopEnabled", 1 },
                         { "LoopStart", 20000 }, { "LoopEnd", 40000 }, { "LoopXFade", 500 } };
    auto unlooped = looped;
    unlooped[3].second = 0;

    const Case cases[] = {
        { "forward", looped, false, { 1000, 50000 }, { 1000, 4000 }, true, { 20000, 40000 }, { 19500, 20000 }, true },
        { "reversed", looped, true, { 1000, 50000 }, { 47000, 50000 }, true, { 20000, 40000 }, { 40000, 40500 }, true },
        { "loop off", unlooped, false, { 1000, 50000 }, { 1000, 4000 }, false, { 20000, 40000 }, { 19500, 20000 }, true },
        { "end before start", { { "SampleStart", 5000 }, { "SampleEnd", 3000 }, { "SampleStartMod", 0 }, { "LoopEnabled", 0 } }, false,
          { 5000, 5000 }, { 5000, 5000 }, false, { 20000, 40000 }, { 19500, 20000 }, true },
        { "nowhere to drag", { { "SampleStart", 0 }, { "SampleEnd", 0 }, { "SampleStartMod", 0 }, { "LoopStart", 0 }, { "LoopEnd", 0 }, { "LoopXFade", 0 } },
          false, { 0, 0 }, { 0, 0 }, false, { 0, 0 }, { 0, 0 }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        f.sound().setPlayReversed (c.reversed);
        setProperties (f.sound(), c.props);
        f.waveform->setSoundToDisplay (&f.sound());

        ASSERT_EQ (f.waveform->getCurrentSound(), &f.sound());
        EXPECT_EQ (f.waveform->getTotalSampleAmount(), HarnessSampler::length);
        EXPECT_EQ (f.area (0).getSampleRange(), c.play);
        EXPECT_EQ (f.area (1).getSampleRange(), c.startMod);
        EXPECT_EQ (f.area (2).isVisible(), c.loopShown);
        EXPECT_EQ (f.area (2).getSampleRange(), c.loop);
        EXPECT_EQ (f.area (3).getSampleRange(), c.crossfade);
        EXPECT_EQ (f.area (3).isReversed(), c.reversed);
        EXPECT_EQ (f.area (1).isResizable(), c.startModResizable);

        // Only the edge that moves the start within its range is offered.
        EXPECT_EQ (f.area (1).getLeftEdge().isVisible(), c.reversed);
        EXPECT_EQ (f.area (1).getRightEdge().isVisible(), ! c.reversed);
    }

    f.sound().setPlayReversed (false);
}

// The time properties: the first mic sample's file length and rate while
// its sound shows, 0 again for no sound and for a purged one, which is not
// shown (the rate then -1, the total length 0).
TEST (SamplerSoundWaveform, TheTimePropertiesAreTheShownSamplesFileLengthAndRate)
{
    HarnessWaveform f;
    ASSERT_NE (f.sampler, nullptr);

    const auto expectNone = [&f] (const char* what)
    {
        SCOPED_TRACE (what);
        EXPECT_EQ (f.waveform->getCurrentSound(), nullptr);
        EXPECT_EQ (f.waveform->getTimeProperties().sampleLength, 0);
        EXPECT_EQ (f.waveform->getTimeProperties().sampleRate, 0.0);
        EXPECT_EQ (f.waveform->getSampleRate(), -1.0);
        EXPECT_EQ (f.waveform->getTotalSampleAmount(), 0);
        EXPECT_EQ (f.area (0).getSampleRange(), Range());
    };

    setProperties (f.sound(), { { "SampleStart", 1000 }, { "SampleEnd", 50000 } });
    f.waveform->setSoundToDisplay (&f.sound());
    ASSERT_EQ (f.waveform->getCurrentSound(), &f.sound());
    EXPECT_EQ (f.waveform->getTimeProperties().sampleLength, HarnessSampler::length);
    EXPECT_EQ (f.waveform->getTimeProperties().sampleRate, HarnessSampler::sampleRate);
    EXPECT_EQ (f.waveform->getSampleRate(), HarnessSampler::sampleRate);
    EXPECT_EQ (f.waveform->getTotalSampleAmount(), HarnessSampler::length);

    f.waveform->setSoundToDisplay (nullptr);
    expectNone ("no sound");

    f.sound().setPurged (true);
    f.waveform->setSoundToDisplay (&f.sound());
    expectNone ("a purged sound");

    f.sound().setPurged (false);
    f.waveform->setSoundToDisplay (&f.sound());
    EXPECT_EQ (f.waveform->getTimeProperties().sampleLength, HarnessSampler::length);
    EXPECT_EQ (f.area (0).getSampleRange(), Range (1000, 50000));
}

TEST (SamplerSoundWaveform, GainAndCrossfadeCurveComeFromTheSoundAndItsMap)
{
    HarnessWaveform f;
    ASSERT_NE (f.sampler, nullptr);
    f.waveform->setSoundToDisplay (&f.sound());
    f.sound().getData().setProperty ("Normalized", 0, nullptr);

    struct GainCase
    {
        double volume;
        float gain;
    };

    for (const auto& c : { GainCase { 0.0, 1.0f }, GainCase { -6.0, 0.501f }, GainCase { -100.0, 0.0f }, GainCase { -120.0, 0.0f } })
    {
        f.sound().getData().setProperty ("Volume", c.volume, nullptr);
        f.waveform->updateGain();
        EXPECT_NEAR (f.waveform->getDisplayedGain(), c.gain, 0.001) << c.volume << " dB";
    }

    // The map's crossfade gamma, held within 0.125 ... 16.
    auto map = f.sampler->getSampleMap()->getValueTree();

    for (const auto& [stored, shown] : { std::pair<double, float> { 40.0, 16.0f }, { 0.01, 0.125f }, { 2.0, 2.0f } })
    {
        map.setProperty (SampleIds::CrossfadeGamma, stored, nullptr);
        f.waveform->timerCallback();
        EXPECT_EQ (f.area (3).getGamma(), shown) << stored;
    }
}

//==============================================================================
namespace
{

// The waveform drawn into an image, without its thumbnail (whose reduction
// runs on a thread of its own).
juce::Image drawWithoutThumbnail (SamplerSoundWaveform& w)
{
    w.getThumbnail()->setVisible (false);
    juce::Image image (juce::Image::ARGB, w.getWidth(), w.getHeight(), true);
    juce::Graphics g (image);
    w.paintEntireComponent (g, false);
    return image;
}

} // namespace

TEST_F (WaveformSampler, TheReleaseMarkerStandsAtItsSampleWithTheMapsFade)
{
    auto* s = sound (0);
    waveform->setSoundToDisplay (s);
    ASSERT_EQ (waveform->getTotalSampleAmount(), 60000);

    // The marker at 30000 of 60000 lies at x 300; its fade of 6000 samples
    // covers 60 pixels.
    auto options = sampler->getSampleMap()->getReleaseStartOptions();
    options->releaseFadeTime = 6000;

    const auto none = drawWithoutThumbnail (*waveform);
    s->getData().setProperty ("ReleaseStart", 30000, nullptr);
    const auto marked = drawWithoutThumbnail (*waveform);
    options->releaseFadeTime = 0;
    const auto withoutFade = drawWithoutThumbnail (*waveform);

    const auto differs = [] (const juce::Image& a, const juce::Image& b, int x, int y) { return a.getPixelAt (x, y) != b.getPixelAt (x, y); };

    // ReleaseStart 0 draws nothing; the line, the flag and the fade show.
    EXPECT_TRUE (differs (none, marked, 300, 150)) << "the line";
    EXPECT_TRUE (differs (none, marked, 320, 3)) << "the flag";
    EXPECT_TRUE (differs (none, marked, 350, 150)) << "the fade";
    EXPECT_FALSE (differs (none, marked, 370, 150)) << "past the fade";

    // A fade time of 0: the line and the flag, no fade.
    EXPECT_TRUE (differs (none, withoutFade, 300, 150));
    EXPECT_TRUE (differs (none, withoutFade, 320, 3));
    EXPECT_FALSE (differs (none, withoutFade, 350, 150));
}

TEST_F (WaveformSampler, ASoundWithoutAReaderStaysShownWithNothingDrawnOverIt)
{
    auto* s = sound (1);
    s->getData().setProperty ("ReleaseStart", 1000, nullptr);
    s->getData().setProperty ("SampleStartMod", 1000, nullptr);

    // The file exists but no format reads it any more.
    ASSERT_TRUE (folder.getChildFile ("s1.wav").replaceWithText ("no audio"));
    waveform->setSoundToDisplay (s);

    EXPECT_EQ (waveform->getCurrentSound(), s);
    EXPECT_EQ (waveform->getTotalSampleAmount(), 0);

    // Only the background: the release marker and the start indicator need
    // a length.
    const auto image = drawWithoutThumbnail (*waveform);

    for (const auto& p : { juce::Point<int> (0, 0), juce::Point<int> (5, 100), juce::Point<int> (599, 199) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getARGB(), 0xFF383838u) << p.toString();
}

TEST_F (WaveformSampler, TheRulerFollowsOnlyAVoiceOfTheShownSound)
{
    waveform->setSoundToDisplay (sound (1));

    // Without a voice or a preview the ruler stays at 0.
    waveform->timerCallback();
    EXPECT_EQ (waveform->getPlaybackPosition(), 0.0);
    EXPECT_EQ (waveform->getSampleStartPosition(), -1.0);

    // A voice of another sound leaves it there.
    startNote (60);
    ASSERT_EQ (sampler->getLastStartedSound(), sound (0));
    renderBlock (*sampler, 512);
    ASSERT_GT (sampler->getCurrentSamplePosition(), 0.0);
    waveform->timerCallback();
    EXPECT_EQ (waveform->getPlaybackPosition(), 0.0);

    // A voice of the shown sound moves it, with the start indicator: 250 of
    // its 1000 samples of start modulation.
    sound (1)->getData().setProperty ("SampleStartMod", 1000, nullptr);
    ASSERT_TRUE (pumpUntil ([this] { return sound (1)->getMicSample (0)->getSampleStartModulation() == 1000; }))
        << "waited for the range to reach the sample";
    waveform->setSoundToDisplay (sound (1));

    auto e = noteOnAt (62, nextId++, 0);
    e.setStartOffset (250);
    renderBlock (*sampler, 512, { e });
    renderBlock (*sampler, 512);
    waveform->timerCallback();
    EXPECT_EQ (waveform->getPlaybackPosition(), sampler->getCurrentSamplePosition());
    EXPECT_GT (waveform->getPlaybackPosition(), 0.0);
    EXPECT_DOUBLE_EQ (waveform->getSampleStartPosition(), 0.25);

}

TEST (SamplerSoundWaveform, ThePreviewRepaintsTheWaveformOncePerChangeNotEveryTick)
{
    HarnessWaveform f;
    ASSERT_NE (f.sampler, nullptr);
    f.waveform->setSoundToDisplay (&f.sound());

    const auto render = [&f]
    {
        HostBlock b (512, 0.0f);
        f.processor->processBlock (b.audio, b.midi);
    };

    juce::AudioSampleBuffer tone (2, 48000);
    tone.clear();
    f.processor->setBufferToPlay (tone, 48000.0);
    render();
    ASSERT_GT (f.processor->getPreviewBufferPosition(), 0);

    for (int i = 0; i < 5; ++i)
        f.waveform->timerCallback();

    EXPECT_TRUE (f.waveform->isPreviewActive());
    EXPECT_EQ (f.waveform->getNumPreviewRepaints(), 1);

    f.processor->stopBufferToPlay();

    for (int i = 0; i < 100 && f.processor->getPreviewBufferPosition() > 0; ++i)
        render();

    ASSERT_LE (f.processor->getPreviewBufferPosition(), 0) << "waited for the preview's fade to end";

    for (int i = 0; i < 5; ++i)
        f.waveform->timerCallback();

    EXPECT_FALSE (f.waveform->isPreviewActive());
    EXPECT_EQ (f.waveform->getNumPreviewRepaints(), 2);
}

TEST_F (WaveformSampler, TheSamplersDeletionStopsTheTimerWithoutTouchingItAgain)
{
    waveform->setSoundToDisplay (sound (0));
    ASSERT_TRUE (waveform->isTimerRunning());

    // As the controller removes a module: its delete listeners first.
    sampler->sendDeleteMessage();
    EXPECT_FALSE (waveform->isTimerRunning());
    sampler.reset();

    EXPECT_EQ (waveform->getSampler(), nullptr);
    waveform->timerCallback();
    waveform.reset();
}

} // namespace vantor::test
