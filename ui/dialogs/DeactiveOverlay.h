#pragma once

// DeactiveOverlay: the layer that the plug-in editor lays over its whole
// interface to put the engine's overlay messages in front of the user. It
// listens to the main controller's OverlayMessageBroadcaster and, while at
// least one overlay state is active, covers the interface with a darkened,
// blurred copy of it, the text of the lowest active state and the buttons
// that resolve it:
//
//   state                          text                            buttons
//   0  AppDataDirectoryNotFound    the broadcaster's fixed text    unchanged
//   8  CriticalCustomErrorMessage  the sent message                none
//   9  SamplesNotInstalled         (can only be cleared)           none
//   10 SamplesNotFound             the broadcaster's fixed text    "Choose Sample Folder", "Ignore"
//   11 IllegalBufferSize           the broadcaster's fixed text    unchanged
//   12 CustomErrorMessage          the sent message                "Ignore"
//   13 CustomInformation           the sent message                "OK" (the "Ignore" button)
//
// Messages only add states; only the overlay's own buttons (or the editor,
// through setState) clear them. "Choose Sample Folder" asks for a folder
// through the platform dialog seam, records it in the sample link file and
// checks the sample references again: when every sample is found, a message
// window "Sample Folder changed" says so and states 10 and 9 are cleared. A
// link that cannot be written stays as it was, and a message window "Sample
// Folder not changed" says why. A choice that returns after the overlay was
// deleted (the editor closed during the chooser's modal loop) is dropped.
// "Ignore" ("OK") clears 12 and 13 where active; only when 13 was not
// active does it go on to mark the samples as found and clear 10.
//
// While it shows in full, the overlay looks at the interface beneath every
// backdropWatchIntervalMs and builds its background again when the
// interface changed (a script interface paints itself after the editor
// opened; an animation goes on).
//
// The overlay stays visible one timer tick (fadeIntervalMs) after its last
// state was cleared, then hides and drops the snapshot of the interface.
//
// The editor constructs it with the main controller, adds it over its whole
// interface (visible or not: it sets its own visibility when it gets a
// parent) and calls setBounds; it raises state 10 itself when it opens while
// the samples are not found. "Ignore" on state 10 and a relocation that finds
// every sample also let a front-end processor play again (it holds host
// processing while its samples are missing).
//
// Threads: the message thread only (the broadcaster delivers there).

#include "frontend/controller/ControlledObject.h"
#include "frontend/controller/OverlayMessageBroadcaster.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{

class MainController;

class DeactiveOverlay : public juce::Component,
                        public juce::Button::Listener,
                        public ControlledObject,
                        public juce::Timer,
                        public juce::AsyncUpdater,
                        public OverlayMessageBroadcaster::Listener
{
public:
    // Builds the alert look-and-feel (the script-drawn one when the
    // controller holds a global script look-and-feel), the label and the two
    // buttons, and registers with the controller's overlay broadcaster.
    explicit DeactiveOverlay (MainController* mc);

    // Leaves the broadcaster.
    ~DeactiveOverlay() override;

    // Stores the message as the custom message for states 8, 12 and 13, then
    // sets the state on.
    void overlayMessageSent (int state, const juce::String& message) override;

    // Turns a state on or off (state 9 can only be turned off) and updates
    // visibility, fade, label and layout. Numbers that name none of the
    // states above are ignored (nothing could show or clear them).
    void setState (int state, bool on);

    // Whether the state is active.
    bool check (int state) const noexcept;

    // Whether any state is active.
    bool isAnyStateActive() const noexcept;

    // The label shows the text of the lowest active state (empty for none).
    void refreshLabel();

    juce::String getLabelText() const;
    const juce::String& getCustomMessage() const noexcept { return customMessage; }

    // The two buttons, for the editor's tests and the interface's own.
    juce::TextButton& getChooseSampleFolderButton() noexcept { return chooseSampleFolderButton; }
    juce::TextButton& getIgnoreButton() noexcept { return ignoreButton; }
    juce::Label& getDescriptionLabel() noexcept { return descriptionLabel; }

    // 10 while a state is active, 1 from the clearing of the last one to the
    // next timer tick, then 0.
    int getFadeLevel() const noexcept { return fadeLevel; }

    // The interface's snapshot (invalid until one was taken) and the blurred
    // and darkened image painted from it.
    const juce::Image& getSnapshot() const noexcept { return parentSnapshot; }
    const juce::Image& getBackground() const noexcept { return processedBackground; }

    static constexpr int fadeIntervalMs = 30;
    static constexpr int backdropWatchIntervalMs = 250;
    static constexpr int buttonWidth = 200;
    static constexpr int buttonHeight = 32;
    static constexpr int buttonSpacing = 40;
    static constexpr int defaultLabelHeight = 150;

    // The least room between the text's last line and the first button, and
    // between the last button and the overlay's bottom edge.
    static constexpr int textToButtonGap = 10;
    static constexpr int edgeMargin = 10;

    void paint (juce::Graphics& g) override;

    // Repaints on a change of the alpha, except for the overlay's own
    // transparent moment while it takes the interface's snapshot (which
    // ends at the alpha it began with: nothing to repaint).
    void alphaChanged() override;

    // The label, (width - 20) by 150 and centred, shows its text from the
    // top; the shown buttons lie below the overlay's middle, centred, 40
    // apart. A text that would reach the first button pushes the buttons
    // down below its last line; only where they would leave the overlay do
    // text and buttons move up together (a text taller than the overlay is
    // cut above the buttons). Text and buttons never overlap.
    void resized() override;

    // Added to a parent, the overlay shows exactly while a state is active
    // (or the last one fades out), whether it was added visible or not.
    void parentHierarchyChanged() override;
    void buttonClicked (juce::Button* b) override;
    void timerCallback() override;

    // Takes the snapshot when there is none, builds the background from it
    // and repaints.
    void handleAsyncUpdate() override;

    // While the overlay shows in full: takes a new snapshot of the interface
    // and, when it differs from the last one, builds the background from it
    // and repaints; whether it did. (The backdrop watch calls it.)
    bool refreshBackdrop();

private:
    // The text of the lowest active state.
    juce::String getTextForLowestState() const;

    // The parent's picture without the overlay (invalid without a parent or
    // with an empty one).
    juce::Image takeParentSnapshot();

    // The blurred, darkened background from the snapshot (noise added to a
    // fresh one), then a repaint.
    void buildBackground (bool freshSnapshot);

    static bool sameImages (const juce::Image& a, const juce::Image& b);

    // The height the label needs for its text, wrapped at the given label
    // width, with the label's border.
    int getTextHeight (int labelWidth);

    // The height of the whole lines (with the border) that fit in the room.
    int getWholeLinesHeight (int room);

    // "Choose Sample Folder": asks for the folder and checks the samples.
    void chooseSampleFolder();

    // "Ignore" / "OK".
    void ignore();

    // Sets the front end's samples-found flag and lets the processor play.
    void markSamplesFound();

    // Checks every sample reference again; whether the samples are found.
    bool checkSampleReferences();

    juce::BigInteger currentState;
    juce::String customMessage;

    juce::Image parentSnapshot;
    juce::Image processedBackground;
    int fadeLevel = 0;
    bool takingSnapshot = false;

    // Before the children that use it, so that it outlives them.
    std::unique_ptr<juce::LookAndFeel> alertLookAndFeel;

    juce::Label descriptionLabel;
    juce::TextButton chooseSampleFolderButton { "Choose Sample Folder" };
    juce::TextButton ignoreButton { "Ignore" };

    // Last: it stops before what it looks at goes.
    struct BackdropWatch : juce::Timer
    {
        explicit BackdropWatch (DeactiveOverlay& o) : owner (o) {}
        void timerCallback() override { owner.refreshBackdrop(); }
        DeactiveOverlay& owner;
    };

    BackdropWatch backdropWatch { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeactiveOverlay)
};

} // namespace vantor
