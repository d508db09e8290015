#pragma once

// FrontendProcessorEditor: the window content the host shows for the
// plug-in. It does not draw the instrument itself: it carries a holder
// component, scaled as a whole by the user's scale factor, with
// - the root floating tile, whose panel is "InterfacePanel" (the scripted
//   interface of the front interface script, or "No interface found" with a
//   "Refresh" button);
// - the sample-location and error overlay (DeactiveOverlay) over the whole
//   interface, made only while the controller's default overlay is on (a
//   script that handles the overlay messages itself turns it off), shown
//   while one of its states is active;
// - the progress overlay (hidden while no background task shows a dialog);
// - the debug-log bar along the bottom, 90 pixels high, shown while a
//   logging run is active.
// Everything is laid out in interface coordinates (the unscaled size of the
// scripted interface); the editor itself is that size x scale. It paints
// opaque black (and, while the processor runs deactivated, says so).
//
// While it lives the processor counts it as an open editor, so the engine's
// interface timers run (they rest 500 ms after the last editor closed), and
// its own LookAndFeel_V3 is the process-wide default look-and-feel. With
// several editors open the latest one's is; when that editor goes, the
// default goes back to the latest other open editor's, or to JUCE's own
// after the last (one that somebody else installed meanwhile stays).
//
// Size and scale:
// - Until an interface tells it its size the editor has the device type's
//   default interface size (1024 x 768 on the desktop).
// - The front interface script processor (the first script MIDI processor
//   marked as the front interface) gives its content's size; the user's
//   scale factor ("SCALE_FACTOR") applies, and the editor follows the
//   content's size broadcaster. After every preset load the interface is
//   looked up again and followed the same way.
// - On a main display of scale 1 whose usable height leaves less than 40
//   pixels above the editor, the editor opens at 0.85 (not stored).
// - The user's scale follows the settings' scale-factor changes.
// - A scale of 0.2 or less (or no number) is ignored.
//
// Missing samples are overlay states: when the product's application-data
// folder holds no link file "LinkWindows", state 9 (samples not installed);
// when the file handler's samples-found flag is clear, state 10.
//
// With the "OPEN_GL" setting on (off by default) the editor attaches an
// OpenGL context holder to itself, which components below it find through
// TopLevelWindowWithOptionalOpenGL::findRoot; the holder is detached from
// every component it serves and deleted when the editor closes.
//
// Quasi-modal components (ui/dialogs/ModalBaseWindow.h) are shown over the
// editor, one at a time.
//
// Threads: message thread only.

#include "frontend/settings/GlobalSettingManager.h"
#include "frontend/threads/LockFreeDispatcher.h"
#include "platform/display/XErrorGuard.h"
#include "ui/dialogs/ModalBaseWindow.h"
#include "ui/floating/tiles/ComponentWithBackendConnection.h"
#include "ui/infrastructure/messaging/LambdaBroadcaster.h"
#include "ui/infrastructure/TopLevelWindowWithOptionalOpenGL.h"
#include "ui/dialogs/ThreadWithQuasiModalProgressWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vantor
{

class DebugLoggerComponent;
class DeactiveOverlay;
class FloatingTile;
class FrontendProcessor;

// The plain component that carries the editor's parts and is scaled as a
// whole.
class FrontendEditorHolder : public juce::Component
{
public:
    FrontendEditorHolder() { setInterceptsMouseClicks (false, true); }
};

class FrontendProcessorEditor : public juce::AudioProcessorEditor,
                                public ModalBaseWindow,
                                public ComponentWithBackendConnection,
                                public GlobalSettingManager::ScaleFactorListener,
                                public TopLevelWindowWithOptionalOpenGL,
                                public MainController::LockFreeDispatcher::PresetLoadListener
{
public:
    explicit FrontendProcessorEditor (FrontendProcessor& processor);
    ~FrontendProcessorEditor() override;

    // Black, and the deactivation text while the processor is deactivated.
    void paint (juce::Graphics& g) override;

    // Lays the parts out in interface coordinates (see the header comment).
    void resized() override;

    static juce::String getDeactivationText() { return "Deactivated because of AUv3 memory limitation"; }

    // Follows the broadcaster's (width, height), the current one at once; a
    // second call with the same broadcaster replaces the first binding.
    void listenToInterfaceSize (LambdaBroadcaster<int, int>& sizeBroadcaster);

    // A size of 0 or less in either direction is ignored.
    void setInterfaceSize (int width, int height);

    // Scales the interface: the editor becomes interface size x scale (each
    // side at most maxEditorSide, truncated). A scale of 0.2 or less is
    // ignored; the current one changes nothing unless forced.
    void setGlobalScaleFactor (float newScale, bool forceUpdate);

    static constexpr int maxEditorSide = 16384;
    static constexpr int debugBarHeight = 90;

    // A usable display height less than this above the editor's height
    // opens it at smallDisplayScale.
    static constexpr int minimumDisplayMargin = 40;
    static constexpr float smallDisplayScale = 0.85f;

    float getScaleFactor() const noexcept { return scaleFactor; }
    int getInterfaceWidth() const noexcept { return interfaceWidth; }
    int getInterfaceHeight() const noexcept { return interfaceHeight; }

    // GlobalSettingManager::ScaleFactorListener
    void scaleFactorChanged (float newScale) override;

    // LockFreeDispatcher::PresetLoadListener
    void onPresetLoaded() override;

    // ComponentWithBackendConnection
    FloatingTile* getRootFloatingTile() override { return rootTile.get(); }

    FrontendEditorHolder& getHolder() noexcept { return *holder; }
    DeactiveOverlay* getDeactiveOverlay() const noexcept { return deactiveOverlay.get(); }
    ThreadWithQuasiModalProgressWindow::Overlay& getProgressOverlay() noexcept { return *progressOverlay; }
    DebugLoggerComponent& getDebugLoggerComponent() noexcept { return *loggerBar; }

private:
    // Follows the front interface's content size, when there is one.
    bool followInterfaceProcessor();

    // The sample check that raises overlay states 9 and 10.
    void checkSampleInstallation();

    // While the editor exists the X errors of the plug-in's own windows
    // (its window, made by the host's wrapper, and every pop-up of the
    // interface) cannot end the host (platform/display/XErrorGuard.h).
    platform::ScopedXErrorGuard xErrors;

    FrontendProcessor& processor;

    juce::LookAndFeel_V3 lookAndFeel;
    std::unique_ptr<FrontendEditorHolder> holder;
    std::unique_ptr<FloatingTile> rootTile;
    std::unique_ptr<DeactiveOverlay> deactiveOverlay;
    std::unique_ptr<ThreadWithQuasiModalProgressWindow::Overlay> progressOverlay;
    std::unique_ptr<DebugLoggerComponent> loggerBar;

    float scaleFactor = 1.0f;
    int interfaceWidth = 0;
    int interfaceHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrontendProcessorEditor)
};

} // namespace vantor
