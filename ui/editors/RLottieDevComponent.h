#pragma once

// RLottieDevComponent: a workbench for Lottie animations (the content of the
// animation preview panel). It previews an animation (RLottieComponent),
// shows its JSON in a code editor, plays it or scrubs through it on a
// timeline, and turns the JSON into the compact compressed text that the
// engine's animations accept:
// - "Load": the clipboard's text (JSON or the compressed text) becomes the
//   preview's animation (at scale 2, frame 0) and its JSON, laid out over
//   several lines, the editor's text.
// - "Play" (a toggle, "Stop" while on): plays the preview (which is
//   disabled meanwhile) and moves the timeline every 50 ms.
// - "Timeline" (0 ... 1): moving it stops playing and shows that frame.
// - "Compress": the editor's JSON on one line, compressed with zstd (no
//   dictionary, level 19) and written as Base64, replaces the editor's text.
// - "Apply changes": no action.
// Text that is not JSON (or nests too deep for the checked reader) is not
// reported: the actions go on with the empty value that the reader gives. When the manager reports an error, every
// child is hidden and the error is painted instead.
//
// Threads: the message thread.

#include "core/lottie/RLottieAnimation.h"
#include "ui/lookandfeel/SpecialisedLookAndFeels.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace vantor
{

class RLottieDevComponent : public juce::Component,
                            private juce::Timer
{
public:
    explicit RLottieDevComponent (RLottieManager* manager);
    ~RLottieDevComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The manager's error ("" when it is ready).
    juce::String getErrorText() const;

    // One step of the 50 ms timeline timer.
    void timerCallback() override;

    // The timeline timer's interval (0 while stopped).
    int getTimelineInterval() const { return isTimerRunning() ? getTimerInterval() : 0; }

    RLottieComponent preview;
    juce::CodeDocument document;
    juce::CodeEditorComponent editor;
    juce::TextButton loadButton { "Load" }, applyButton { "Apply changes" }, playButton { "Play" },
        compressButton { "Compress" };
    juce::Slider timeline { "Timeline" };

private:
    void load();
    void compress();
    void updatePlayState();

    juce::WeakReference<RLottieManager> manager;
    VaPropertyPanelLookAndFeel laf;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RLottieDevComponent)
};

} // namespace vantor
