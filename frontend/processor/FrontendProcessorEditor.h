#pragma once

// FrontendProcessorEditor: the window content the host shows for the
// plug-in. It paints an opaque black background (and, while the processor
// runs deactivated, says so) and takes the default interface size of the
// device type (1024 x 768 on the desktop) until an interface tells it its
// own size. While it lives the processor counts it as an open editor, so
// the engine's interface timers run.
//
// The interface size: listenToInterfaceSize binds the editor to a
// broadcaster of (width, height); the editor takes the current size at once
// and every later one, and shows the interface at size x scale factor. The
// binding ends by itself when the editor goes. When the editor is made, the
// interface script processor (the first script MIDI processor marked as the
// front interface) gives its content's size, the user's scale factor
// ("SCALE_FACTOR") applies, and the editor follows the content's size
// broadcaster.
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

#include "ui/dialogs/ModalBaseWindow.h"
#include "ui/infrastructure/messaging/LambdaBroadcaster.h"
#include "ui/infrastructure/TopLevelWindowWithOptionalOpenGL.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vantor
{

class FrontendProcessor;

class FrontendProcessorEditor : public juce::AudioProcessorEditor,
                                public ModalBaseWindow,
                                public TopLevelWindowWithOptionalOpenGL
{
public:
    explicit FrontendProcessorEditor (FrontendProcessor& processor);
    ~FrontendProcessorEditor() override;

    // Black, and the deactivation text while the processor is deactivated.
    void paint (juce::Graphics& g) override;
    void resized() override {}

    static juce::String getDeactivationText() { return "Deactivated because of AUv3 memory limitation"; }

    void listenToInterfaceSize (LambdaBroadcaster<int, int>& sizeBroadcaster);

    // A size of 0 or less in either direction is ignored.
    void setInterfaceSize (int width, int height);

    // Scales the interface: the editor becomes interface size x scale (each
    // side at most maxEditorSide, truncated). A scale of 0.2 or less is
    // ignored; the current one changes nothing unless forced.
    void setGlobalScaleFactor (float newScale, bool forceUpdate);

    static constexpr int maxEditorSide = 16384;

    float getScaleFactor() const noexcept { return scaleFactor; }
    int getInterfaceWidth() const noexcept { return interfaceWidth; }
    int getInterfaceHeight() const noexcept { return interfaceHeight; }

private:
    FrontendProcessor& processor;
    float scaleFactor = 1.0f;
    int interfaceWidth = 0;
    int interfaceHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrontendProcessorEditor)
};

} // namespace vantor
