#pragma once

// OscillatorDisplayProvider: the waveform state that the oscillator node
// shares with its display, and the display itself.
//
// The provider is the node object's display-buffer base: binding a ring
// buffer gives it the oscillator's property object (class 9000,
// OscillatorDisplayObject), made by the ring buffer's registry when the
// binding refreshes its property object, which keeps the buffer at
// 1 channel x 256 samples whatever its owner asks for. It holds the mode,
// the mode names, a display copy of the voice state (ratio, phase offset,
// gain; the phase stays 0), a reference to the shared sine table and a
// random generator of its own for the displayed noise.
//
// OscillatorDisplayObject: on every refresh of the read buffer it writes
// 256 samples of the provider's current waveform into the first channel:
// `multiplier` cycles from the phase offset (the copy's increment is 8
// table steps), without the gain. Its path runs from (0, 0) through
// (i, -sample i) to (255, 0), scaled to fill the area asked for. It holds
// the provider weakly: a display that outlives the node shows nothing new.
//
// osc_display: the waveform display, 300 x 60. Waveform area: x = (max (w,
// 0) - 180) / 2 + 10 with w = width - 20, y = 3, 180 wide, height - 6
// high; the background is that area grown by 3 pixels on every side. A
// refresh asks the property object for the path over the waveform area
// (samples 0 ... 256, values -1 ... 1) and repaints. A ring-buffer display
// (ui/views/displays/RingBufferComponentBase.h) that draws in its own colours.
//
// Threads: the provider's fields are written by the node's setters (any
// thread; single stores) and read by the transform where the ring buffer
// refreshes its read buffer (the message thread); binding and the property
// object's sizing where the network binds data (not the audio thread);
// osc_display on the message thread.

#include "nodes/core/DisplayBuffer.h"
#include "nodes/generators/OscillatorState.h"
#include "ui/views/displays/RingBufferComponentBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace vantor
{

class OscillatorDisplayProvider : public nodalis::data::display_buffer_base<true>
{
public:
    // The class index of the oscillator's ring-buffer property object.
    static constexpr int PropertyClassIndex = 9000;
    static constexpr int DisplayLength = 256;

    class OscillatorDisplayObject : public SimpleRingBuffer::PropertyObject
    {
    public:
        explicit OscillatorDisplayObject (SimpleRingBuffer::WriterBase* writer);

        int getClassIndex() const override { return PropertyClassIndex; }

        // "BufferLength" becomes 256 and "NumChannels" 1 (true when the
        // value was so already); every other property is accepted.
        bool validateInt (const juce::Identifier& id, int& value) const override;

        void transformReadBuffer (juce::AudioSampleBuffer& readBuffer) override;

        juce::Path createPath (juce::Range<int> sampleRange, juce::Range<float> valueRange,
                               juce::Rectangle<float> targetBounds, double startValue) const override;

        // A new waveform display (osc_display).
        RingBufferComponentBase* createComponent() override;

    private:
        juce::WeakReference<OscillatorDisplayProvider> provider;
    };

    class osc_display : public juce::Component,
                        public RingBufferComponentBase,
                        public ComponentWithDefinedSize
    {
    public:
        static constexpr int FixedWidth = 300;
        static constexpr int FixedHeight = 60;

        osc_display();

        juce::Rectangle<int> getFixedBounds() const override { return { 0, 0, FixedWidth, FixedHeight }; }

        juce::Rectangle<int> getWaveformArea() const;
        juce::Rectangle<int> getBackgroundArea() const;
        const juce::Path& getWaveformPath() const noexcept { return waveform; }

        // Takes the path of the buffer's current content and repaints.
        void refresh() override;

        void paint (juce::Graphics& g) override;

    private:
        juce::Path waveform;
    };

    OscillatorDisplayProvider();
    ~OscillatorDisplayProvider() override;

    // Names class 9000 (the binding then refreshes the buffer's object).
    void initialiseRingBuffer (SimpleRingBuffer* b) override;

    // Lets a bound display draw again (display index 0).
    void sendRedraw() noexcept;

    // The waveform of the mode for the display copy (one sample, advancing
    // the copy).
    float readDisplaySample (int modeToRead, OscVoiceState& s) noexcept
    {
        return OscWaveforms::read (modeToRead, s, sineTable.get(), random);
    }

    // The values the display shows, written by the node's setters on any
    // thread and read by the transform: single atomic stores and loads.
    struct DisplayState
    {
        // A voice state of these values, its phase 0.
        OscVoiceState load() const noexcept;

        std::atomic<double> phaseDelta { 0.0 };
        std::atomic<double> multiplier { 1.0 };
        std::atomic<double> phaseOffset { 0.0 };
        std::atomic<float> gain { 1.0f };
    };

    const juce::StringArray modes { "Sine", "Saw", "Triangle", "Square", "Noise" };

    juce::Random random;
    SineTable sineTable;
    std::atomic<int> mode { 0 };
    DisplayState displayState;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (OscillatorDisplayProvider)
};

} // namespace vantor
