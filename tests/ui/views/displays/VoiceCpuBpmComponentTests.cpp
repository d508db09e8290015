// The voice, CPU and tempo display: its timer steps over one and two
// controllers (one of them deleted), the tempo fallback, the preload and
// status faces, the panic button stopping a held note, and its drawing.

#include "tests/frontend/threads/IteratorLockHeldElsewhere.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "ui/views/displays/VoiceCpuBpmComponent.h"

#include <gtest/gtest.h>

#include <map>

namespace vantor::test
{
namespace
{

// A display over the processors with CPU usages the test sets.
struct DisplayFixture
{
    explicit DisplayFixture (int numProcessors = 1)
    {
        juce::Array<MainController*> list;

        for (int i = 0; i < numProcessors; ++i)
        {
            processors.push_back (createProcessorWithoutInterface());
            list.add (processors.back().get());
        }

        display = std::make_unique<VoiceCpuBpmComponent> (list);
        display->stopTimer();
        display->setCpuUsageReader ([this] (MainController& mc) { return cpu.count (&mc) != 0 ? cpu[&mc] : 0.0; });
    }

    ~DisplayFixture()
    {
        display = nullptr;
    }

    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, display->getWidth(), display->getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        display->paintEntireComponent (g, false);
        return image;
    }

    std::vector<std::unique_ptr<FrontendProcessor>> processors;
    std::map<MainController*, double> cpu;
    std::unique_ptr<VoiceCpuBpmComponent> display;
};

TEST (VoiceCpuBpmComponent, TheTimerStepOverItsControllers)
{
    DisplayFixture f (2);
    auto& d = *f.display;
    EXPECT_EQ (d.getBounds(), juce::Rectangle<int> (0, 0, 110, 28));
    EXPECT_EQ (d.getTimerInterval(), 0);

    // The children where the layout puts them.
    EXPECT_EQ (d.getPanicButton().getBounds(), juce::Rectangle<int> (0, 0, 12, 12));
    EXPECT_EQ (d.getMidiLight().getBounds(), juce::Rectangle<int> (0, 14, 12, 12));
    EXPECT_EQ (d.getVoiceLabel().getBounds(), juce::Rectangle<int> (17, 13, 30, 14));
    EXPECT_EQ (d.getBpmLabel().getBounds(), juce::Rectangle<int> (48, 13, 30, 14));
    EXPECT_EQ (d.getCpuMeter().getBounds(), juce::Rectangle<int> (79, 13, 30, 14));

    // Two controllers at 20 % and 30 %: the meter at 0.5, "50.0%".
    f.cpu[f.processors[0].get()] = 20.0;
    f.cpu[f.processors[1].get()] = 30.0;
    d.timerCallback();
    EXPECT_FLOAT_EQ (d.getCpuMeter().getLeft(), 0.5f);
    EXPECT_EQ (d.getCpuText(), "50.0%");
    EXPECT_EQ (d.getVoiceLabel().getText(), "0");

    // The tempo of the first controller; 120 when it is not above 0.
    const std::pair<double, const char*> tempos[] = { { 98.6, "99" }, { 0.0, "120" }, { -40.0, "120" }, { 140.0, "140" } };

    for (const auto& [bpm, text] : tempos)
    {
        f.processors[0]->setHostBpm (bpm);
        d.timerCallback();
        EXPECT_EQ (d.getBpmLabel().getText(), juce::String (text)) << bpm;
    }

    // The background colour goes to the meter and the voice label.
    d.setColour (VoiceCpuBpmComponent::backgroundColour, juce::Colour (0xff102030));
    d.timerCallback();
    EXPECT_EQ (d.getCpuMeter().getColour (VuMeter::backgroundColour).getARGB(), 0xff102030u);
    EXPECT_EQ (d.getVoiceLabel().findColour (juce::Label::backgroundColourId).getARGB(), 0xff102030u);

    // The second controller goes: dropped without a crash, its share gone.
    f.cpu.erase (f.processors[1].get());
    f.processors[1] = nullptr;
    d.timerCallback();
    EXPECT_EQ (d.getNumControllers(), 1);
    EXPECT_FLOAT_EQ (d.getCpuMeter().getLeft(), 0.2f);

    // The last one goes: no voices, the meter falls to 0, the tempo keeps
    // its text; painting and the panic button still work.
    f.cpu.clear();
    f.processors[0] = nullptr;
    d.timerCallback();
    EXPECT_EQ (d.getNumControllers(), 0);
    EXPECT_EQ (d.getVoiceLabel().getText(), "0");
    EXPECT_FLOAT_EQ (d.getCpuMeter().getLeft(), 0.0f);
    EXPECT_EQ (d.getBpmLabel().getText(), "140");
    EXPECT_EQ (d.getCpuText(), "0.0%");
    d.buttonClicked (&d.getPanicButton());
    f.render();
}

TEST (VoiceCpuBpmComponent, TheMidiLightFollowsTheFirstController)
{
    DisplayFixture f;
    auto& d = *f.display;
    auto& p = *f.processors[0];
    addTestTone (p);
    p.prepareToPlay (44100.0, 512);

    HostBlock withNote (512);
    withNote.noteOn (0, 69);
    p.processBlock (withNote.audio, withNote.midi);

    d.timerCallback();
    const auto litImage = f.render();
    EXPECT_EQ (d.getVoiceLabel().getText(), "1");

    // The flag was taken: the next step shows it off again.
    d.timerCallback();
    const auto offImage = f.render();
    EXPECT_NE (litImage.getPixelAt (6, 20).getARGB(), offImage.getPixelAt (6, 20).getARGB());
    EXPECT_EQ (litImage.getPixelAt (6, 20).getARGB(), VoiceCpuBpmComponent::midiOnColour);
}

TEST (VoiceCpuBpmComponent, KeepsTheVoiceCountWhileAnotherThreadChangesTheTree)
{
    DisplayFixture f (2);
    auto& d = *f.display;
    auto& p = *f.processors[1];
    addTestTone (p);
    p.prepareToPlay (44100.0, 512);

    HostBlock withNote (512);
    withNote.noteOn (0, 69);
    p.processBlock (withNote.audio, withNote.midi);
    ASSERT_EQ (p.getNumActiveVoices(), 1);

    d.getVoiceLabel().setText ("7", juce::dontSendNotification);

    // The second controller's generator list may be changing: the label
    // keeps its count, the CPU meter goes on.
    {
        IteratorLockHeldElsewhere loading (&p);
        ASSERT_TRUE (loading.isHeld()) << "waited for the other thread to take the iterator lock";
        f.cpu[f.processors[0].get()] = 40.0;
        d.timerCallback();
        EXPECT_EQ (d.getVoiceLabel().getText(), "7");
        EXPECT_FLOAT_EQ (d.getCpuMeter().getLeft(), 0.4f);
    }

    d.timerCallback();
    EXPECT_EQ (d.getVoiceLabel().getText(), "1");
}

TEST (VoiceCpuBpmComponent, PreloadAndStatusFacesReplaceTheCaptions)
{
    DisplayFixture f;
    auto& d = *f.display;
    d.timerCallback();
    auto& manager = f.processors[0]->getSampleManager();
    manager.setStatusText ({});

    const auto plain = f.render();
    EXPECT_TRUE (d.getOverlayText().isEmpty());

    // Preloading: the progress, the 30 ms timer; back at 300 ms after it.
    manager.setPreloadProgress (0.426);
    d.onPreloadStateChanged (true);
    EXPECT_TRUE (d.isPreloadingShown());
    EXPECT_EQ (d.getTimerInterval(), 30);
    EXPECT_EQ (d.getOverlayText(), "Preloading: 43%");
    const auto preloading = f.render();
    EXPECT_EQ (preloading.getPixelAt (20, 4).getARGB(), 0xff515151u);
    EXPECT_EQ (preloading.getPixelAt (0, 0).getARGB(), 0xff444444u);

    // The sample manager's message takes the progress's place.
    manager.setStatusText ("Loading samples");
    EXPECT_EQ (d.getOverlayText(), "Loading samples");
    manager.setStatusText ({});

    d.onPreloadStateChanged (false);
    EXPECT_EQ (d.getTimerInterval(), 300);
    EXPECT_TRUE (d.getOverlayText().isEmpty());

    // A status message takes over also while nothing preloads: no captions,
    // only the message face.
    d.setStatusMessage ("Offline");
    EXPECT_EQ (d.getOverlayText(), "Offline");
    const auto status = f.render();
    EXPECT_EQ (status.getPixelAt (20, 4).getARGB(), 0xff515151u);
    EXPECT_NE (compareImages (plain, status, 8).pixelsOutside, 0);

    d.setStatusMessage ({});
    EXPECT_EQ (compareImages (plain, f.render(), 0).pixelsOutside, 0);

    // A logging run tints the display.
    d.logStarted();
    EXPECT_TRUE (d.isLoggingShown());
    const auto logging = f.render();
    EXPECT_EQ (plain.getPixelAt (5, 27).getAlpha(), 0);
    EXPECT_EQ (logging.getPixelAt (5, 27).getARGB(), juce::Colours::red.withAlpha ((juce::uint8) 0x4c).getARGB());
    d.logEnded();
    EXPECT_FALSE (d.isLoggingShown());
}

TEST (VoiceCpuBpmComponent, ThePanicButtonStopsAHeldNoteWithinOneKillFade)
{
    DisplayFixture f;
    auto& p = *f.processors[0];
    addTestTone (p);
    p.prepareToPlay (44100.0, 512);

    HostBlock first (512);
    first.noteOn (0, 69);
    p.processBlock (first.audio, first.midi);

    for (int i = 0; i < 4; ++i)
    {
        HostBlock b (512);
        p.processBlock (b.audio, b.midi);
    }

    ASSERT_EQ (p.getNumActiveVoices(), 1);

    // The button's click comes through the message loop, as a user's does.
    struct Clicks : public juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override { ++count; }
        int count = 0;
    } clicks;

    f.display->getPanicButton().addListener (&clicks);
    f.display->getPanicButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&clicks] { return clicks.count == 1; }, 5000)) << "waited for the click";
    f.display->getPanicButton().removeListener (&clicks);

    // The kill fade of the root's voices is 20 ms: 882 samples, two blocks
    // at most; a third block for the request to reach the audio thread.
    int renderedSamples = 0;

    for (int i = 0; i < 40 && p.getNumActiveVoices() > 0; ++i)
    {
        HostBlock b (512);
        p.processBlock (b.audio, b.midi);
        renderedSamples += 512;
    }

    EXPECT_EQ (p.getNumActiveVoices(), 0);
    EXPECT_LE (renderedSamples, 3 * 512);

    // The reset runs on the sample-loading thread: afterwards the engine
    // plays again and nothing holds.
    ASSERT_TRUE (pumpUntil ([&p]
    {
        HostBlock b (512);
        p.processBlock (b.audio, b.midi);
        return ! p.isAllNotesOffPending() && p.getKillStateHandler().getState() == MainController::KillStateHandler::KillState::Running;
    }, 5000)) << "waited for the engine to resume after the reset";

    HostBlock again (512);
    again.noteOn (0, 60);
    p.processBlock (again.audio, again.midi);
    EXPECT_EQ (p.getNumActiveVoices(), 1);
}

TEST (VoiceCpuBpmComponent, Drawing)
{
    DisplayFixture f;
    f.cpu[f.processors[0].get()] = 42.0;
    f.processors[0]->setHostBpm (128.0);
    f.display->setOpaque (true);
    f.display->timerCallback();

    // Lato captions and digits: per channel within 8, at most 0.5 % of the
    // pixels outside.
    EXPECT_EQ (checkAgainstReference (f.render(), juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/views/images"),
                                      testHome().getChildFile ("views-renders"), "voice-cpu-bpm"),
               "");
}

} // namespace
} // namespace vantor::test
