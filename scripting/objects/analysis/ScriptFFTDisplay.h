#pragma once

// ScriptFFT::FFTDebugComponent ("FFT Display", 500 x 500, resizable from
// its bottom-right corner): the popup a debugger asks an FFT object for. It
// repaints on every tick of the pooled UI timer and shows the object's last
// spectrograms stretched over its area: the input's over the whole area, or
// with the inverse transform on the input's over the top half and the
// rebuilt output's below it. With the spectrogram off it writes "Spectrum
// is disabled" in white at alpha 178. No background is filled, and an image
// that is not there leaves its area as it was.
//
// The images are the counted copies the object hands out
// (ScriptFFT::getSpectrumImage, swapped under the object's own lock), so a
// process replacing them on another thread never frees what is painted.
// The viewer holds the object weakly and binds the FFT object of the same
// name after a recompilation; it reads it under the script lock and the
// provider lock (ScriptObjectView), and paints what it read last while the
// script lock is busy.
//
// Threads: the message thread (construction, ticks, painting).

#include "scripting/objects/analysis/ScriptFFT.h"
#include "scripting/objects/debug/ObjectViewerSupport.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{
namespace ScriptingObjects
{

struct ScriptFFT::FFTDebugComponent : public juce::Component,
                                      public ScriptObjectView,
                                      public PooledUIUpdater::SimpleTimer
{
    explicit FFTDebugComponent (ScriptFFT& fft);
    ~FFTDebugComponent() override;

    void timerCallback() override { repaint(); }
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::ResizableCornerComponent resizer { this, nullptr };

    // The last read of the object.
    struct Shown
    {
        bool found = false, spectrumOn = false, inverseOn = false;
        juce::Image input, output;
    };

    Shown last;

    JUCE_DECLARE_NON_COPYABLE (FFTDebugComponent)
};

} // namespace ScriptingObjects
} // namespace vantor
