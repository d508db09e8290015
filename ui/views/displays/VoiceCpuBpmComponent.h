#pragma once

// VoiceCpuBpmComponent: a small status display (110 x 28) of one or more
// main controllers: the number of active voices, the CPU load as a meter
// with its percentage, the tempo, a panic button that stops every voice
// and a MIDI activity light. While samples preload it shows the preload
// progress ("Preloading: 43%") instead, while a status message is set the
// message.
//
// - Every 300 ms (30 ms while preloading): controllers that are gone are
//   dropped; the meter shows the summed CPU usage of the others (0 ... 1
//   per controller), the voice label their summed active voices (kept as
//   it was while another thread changes one's module tree); the first
//   one's tempo (120 when it is not above 0) goes to the tempo label and its
//   MIDI flag (read and cleared) lights the light in 0xff90ffb1, else white
//   at alpha 0x99. Without a live controller the voices read 0, the meter
//   falls to 0 and the tempo keeps its text.
// - The panic button kills the voices of every live controller's root
//   chain and then, on its sample-loading thread, resets every sound
//   generator (resetAllSoundGenerators, frontend/controller/SoundGeneratorReset.h).
// - The background is colour id backgroundColour (0x1001200) of the display
//   or its look-and-feel; the captions "Voices", "BPM" and "CPU" are drawn
//   while neither preloading nor a status message shows.
// - A debug-logger run tints the display red.
//
// The constructor takes the controllers (at least one); the first one's
// sample manager and debug logger tell it of preloads and logging runs. A
// controller may be deleted before the display: it is dropped from the
// list, and the display unregisters only from a logger that still exists.
//
// Threads: the message thread.

#include "frontend/controller/ControlledObject.h"
#include "frontend/controller/MainController.h"
#include "frontend/debug/DebugLogger.h"
#include "frontend/threads/SampleManager.h"
#include "ui/views/displays/VuMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vantor
{

class VoiceCpuBpmComponent : public juce::Component,
                             public ControlledObject,
                             public juce::Timer,
                             public juce::Button::Listener,
                             public MainController::SampleManager::PreloadListener,
                             public DebugLogger::Listener
{
public:
    enum ColourIds
    {
        backgroundColour = 0x1001200
    };

    static constexpr int idleIntervalMs = 300;
    static constexpr int preloadIntervalMs = 30;

    static constexpr juce::uint32 midiOnColour = 0xff90ffb1;
    static constexpr juce::uint32 midiOffColour = 0x99ffffff;

    explicit VoiceCpuBpmComponent (const juce::Array<MainController*>& controllersToShow);
    ~VoiceCpuBpmComponent() override;

    // Where the display reads a controller's CPU usage in percent: the
    // controller's meter unless a test sets another function.
    using CpuUsageReader = std::function<double (MainController&)>;
    void setCpuUsageReader (CpuUsageReader reader) { cpuUsageReader = std::move (reader); }

    // A non-empty text takes over the display.
    void setStatusMessage (const juce::String& message);
    juce::String getStatusMessage() const;

    // The controllers still alive (the dead ones dropped).
    int getNumControllers();

    bool isPreloadingShown() const noexcept { return preloadingActive; }
    bool isLoggingShown() const noexcept { return loggingActive; }

    // The text painted over the children while preloading or a status
    // message shows, else empty.
    juce::String getOverlayText();

    // The CPU percentage drawn over the meter ("50.0%").
    juce::String getCpuText();

    juce::Button& getPanicButton() noexcept { return *panicButton; }
    juce::ShapeButton& getMidiLight() noexcept { return *midiLight; }
    juce::Label& getVoiceLabel() noexcept { return *voiceLabel; }
    juce::Label& getBpmLabel() noexcept { return *bpmLabel; }
    VuMeter& getCpuMeter() noexcept { return *cpuMeter; }

    void onPreloadStateChanged (bool isPreloading) override;
    void logStarted() override;
    void logEnded() override;

    void buttonClicked (juce::Button* b) override;
    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

private:
    struct StatusMessageSource
    {
        juce::String text;
    };

    void dropDeletedControllers();
    double getSummedCpuUsage();
    void setLoggingActive (bool shouldBeActive);
    double readCpuUsage (MainController& mc) const;

    std::unique_ptr<StatusMessageSource> statusMessageSource;
    bool loggingActive = false;
    bool preloadingActive = false;
    juce::Array<juce::WeakReference<MainController>> controllers;
    juce::WeakReference<MainController> loggerOwner;
    CpuUsageReader cpuUsageReader;

    std::unique_ptr<juce::ShapeButton> panicButton;
    std::unique_ptr<juce::ShapeButton> midiLight;
    std::unique_ptr<juce::Label> voiceLabel;
    std::unique_ptr<juce::Label> bpmLabel;
    std::unique_ptr<VuMeter> cpuMeter;

    JUCE_DECLARE_NON_COPYABLE (VoiceCpuBpmComponent)
};

} // namespace vantor
