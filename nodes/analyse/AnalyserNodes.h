#pragma once

// The "analyse" node library: nodes that show what passes through them and
// leave the audio unchanged.
//
// - analyse_base<H> with H = Helpers::FFT ("fft"), Helpers::Oscilloscope
//   ("oscilloscope"), Helpers::GonioMeter ("goniometer"): copies each block
//   into the display ring buffer of its slot (wrapped as wrap::data<...,
//   data::dynamic::displaybuffer>, nodes/graph/DataWrapper.h) and names the
//   property object the buffer needs (3001, 3002, 3003). "fft" writes
//   channel 0, "oscilloscope" the block's channels (the ring takes at most
//   its own count), "goniometer" two channels (channel 0 twice in a
//   one-channel network). Frames record nothing; reset clears the buffer; a
//   note-on sets the oscilloscope buffer's write period to one period of the
//   note (sample rate / frequency) and so synchronises the trace. One-voice
//   types only: a polyphonic network finds them in the single-voice list.
// - SpecNode ("specs"): a node class of its own that keeps the processing
//   specifications it was prepared with, whether events reach its place in
//   the network, and per channel (at most 16) the block's extreme with the
//   larger magnitude (the maximum when both are equal).
//
// Property objects (vantor::SimpleRingBuffer::PropertyObject, made by the
// ring buffer's registry):
// - Helpers::FFT (3001): one channel, "BufferLength" n (a power of two,
//   1024 ... 32768) times (overlap + 1) samples; the properties
//   "BufferLength" (reads n), "WindowType" (0 "Rectangle" ... 6 "FlatTop"),
//   "Overlap" (0 ... 0.875), "DecibelRange", "UsePeakDecay",
//   "UseDecibelScale", "YGamma" (0.1 ... 32), "Decay" (0 ... 0.99999),
//   "UseLogarithmicFreqAxis". The transform turns the read buffer into a
//   smoothed magnitude spectrum (windowed real transform per overlapping
//   frame, DC dropped, 1/n scaled); the path draws it over 20 Hz ... 20 kHz
//   on a logarithmic axis, closed along the area's bottom.
// Each object's display (createComponent) is one of AnalyserDisplays.h.
// - Helpers::Oscilloscope (3002): 1 or 2 channels, 128 ... 65536 samples
//   (8192 when unset); the path shows one waveform per channel (two: upper
//   and lower half), the visible length when a write period is set.
// - Helpers::GonioMeter (3003): always two channels, 512 ... 32768 samples.
//
// Threads:
// - process, processFrame, reset and handleEvent: the audio thread; no
//   allocation, no wait (a rebinding or resize in progress drops the block).
// - prepare and the binding (setExternalData): where the network prepares
//   and binds its data slots (not the audio thread).
// - The property objects' setters, the transform and the paths: the message
//   thread (node property editors, scripts, displays that repaint).
// - SpecNode's values: written on the audio thread, read by its display on
//   the message thread as relaxed atomics.

#include "nodes/core/DisplayBuffer.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/network/NodeBase.h"

#include <array>
#include <atomic>
#include <memory>

namespace juce::dsp
{
class FFT;
}

namespace nodalis
{
namespace analyse
{

struct Helpers
{
    // The display-buffer base of the analyser nodes.
    class AnalyserDataProvider : public data::display_buffer_base<true>
    {
    public:
        AnalyserDataProvider() = default;
        ~AnalyserDataProvider() override;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (AnalyserDataProvider)
    };

    //==========================================================================
    class FFT : public vantor::SimpleRingBuffer::PropertyObject
    {
    public:
        static constexpr int PropertyIndex = 3001;
        static constexpr const char* nodeId = "fft";
        static constexpr const char* description = "A FFT analyser";

        // The window list, by index.
        static juce::StringArray getWindowNames();

        explicit FFT (vantor::SimpleRingBuffer::WriterBase* writer = nullptr);
        ~FFT() override;

        int getClassIndex() const override { return PropertyIndex; }

        // A simple_fft_display (AnalyserDisplays.h).
        vantor::RingBufferComponentBase* createComponent() override;

        // "BufferLength": n = round (value / (overlap + 1)) taken to the
        // nearest power of two within 1024 ... 32768, then value = round (n
        // * (overlap + 1)); "NumChannels": always 1.
        bool validateInt (const juce::Identifier& id, int& value) const override;

        void initialiseRingBuffer (vantor::SimpleRingBuffer* b) override;
        juce::var getProperty (const juce::Identifier& id) const override;
        void setProperty (const juce::Identifier& id, const juce::var& newValue) override;

        void transformReadBuffer (juce::AudioSampleBuffer& readBuffer) override;

        // The spectrum over the target area (sample and value ranges are
        // not used); empty for an area under 1 px or not finite.
        juce::Path createPath (juce::Range<int> sampleRange, juce::Range<float> valueRange,
                               juce::Rectangle<float> targetBounds, double startValue) const override;

        int getWindowType() const noexcept { return windowType; }
        float getOverlap() const noexcept { return overlap.load (std::memory_order_relaxed); }

        // The smoothed spectrum (one value per transform point).
        const juce::AudioSampleBuffer& getSpectrum() const noexcept { return spectrum; }

    private:
        void resizeBuffer();
        void sendContentChange();
        void fillWindow (int n);

        int windowType = 4;
        bool useLogFreqAxis = true;
        bool useDecibelScale = true;
        float dbMin = -100.0f, dbMax = 0.0f;
        float yGamma = 1.0f;
        float decay = 0.7f;
        // Read by the ring buffer's validation, which a preparation may run
        // on another thread while the message thread sets the property.
        std::atomic<float> overlap { 0.0f };
        int fftSize = 0;
        juce::AudioSampleBuffer window;
        juce::AudioSampleBuffer spectrum;
        bool spectrumCleared = false;
        bool usePeakDecay = false;

        // The transform and its work storage, kept between repaints.
        std::unique_ptr<juce::dsp::FFT> transform;
        juce::HeapBlock<float> workBuffer, magnitudes;
        int workSize = 0;
    };

    //==========================================================================
    class Oscilloscope : public vantor::SimpleRingBuffer::PropertyObject
    {
    public:
        static constexpr int PropertyIndex = 3002;
        static constexpr const char* nodeId = "oscilloscope";
        static constexpr const char* description = "an oscilloscope with optional MIDI input sync";

        explicit Oscilloscope (vantor::SimpleRingBuffer::WriterBase* writer = nullptr);

        int getClassIndex() const override { return PropertyIndex; }

        // A simple_osc_display (AnalyserDisplays.h).
        vantor::RingBufferComponentBase* createComponent() override;

        // "BufferLength" 128 ... 65536, "NumChannels" 1 or 2.
        bool validateInt (const juce::Identifier& id, int& value) const override;

        // Binds, then sizes the buffer to its channels (1 when none) and
        // length (8192 when none).
        void initialiseRingBuffer (vantor::SimpleRingBuffer* b) override;

        // The waveform of each channel over the target area (see the header
        // comment); empty for an area under 1 px after the 2 px inset or one
        // that is not finite.
        juce::Path createPath (juce::Range<int> sampleRange, juce::Range<float> valueRange,
                               juce::Rectangle<float> targetBounds, double startValue) const override;

    private:
        void addChannelPath (juce::Path& target, const juce::AudioSampleBuffer& rb, int channel,
                             juce::Rectangle<float> area) const;
    };

    //==========================================================================
    class GonioMeter : public vantor::SimpleRingBuffer::PropertyObject
    {
    public:
        static constexpr int PropertyIndex = 3003;
        static constexpr const char* nodeId = "goniometer";
        static constexpr const char* description = "A goniometer (stereo correlation display).";

        explicit GonioMeter (vantor::SimpleRingBuffer::WriterBase* writer = nullptr);

        int getClassIndex() const override { return PropertyIndex; }

        // A simple_gon_display (AnalyserDisplays.h).
        vantor::RingBufferComponentBase* createComponent() override;

        // "BufferLength" 512 ... 32768, "NumChannels" always 2.
        bool validateInt (const juce::Identifier& id, int& value) const override;
    };
};

//==============================================================================
template <typename H>
struct analyse_base : public Helpers::AnalyserDataProvider
{
    static constexpr bool processesEvents = std::is_same_v<H, Helpers::Oscilloscope>;
    static constexpr bool normalisedModulation = false;

    NODALIS_TYPE_ID (H::nodeId)
    static juce::String getDescription() { return H::description; }

    analyse_base() = default;

    void initialiseRingBuffer (vantor::SimpleRingBuffer* b) override { b->setPropertyIndex (H::PropertyIndex); }

    void prepare (PrepareSpecs specs) override { display_buffer_base<true>::prepare (specs); }

    void reset() noexcept
    {
        withBoundBuffer ([] (vantor::SimpleRingBuffer& b) { b.clear(); });
    }

    void process (ProcessData& d) noexcept
    {
        if (d.numChannels <= 0 || d.channels == nullptr)
            return;

        if constexpr (std::is_same_v<H, Helpers::FFT>)
        {
            writeToBuffer (d.channels, 1, d.numSamples);
        }
        else if constexpr (std::is_same_v<H, Helpers::GonioMeter>)
        {
            // Two channels always: a one-channel block shows on both sides.
            const float* pair[2] = { d.channels[0], d.channels[d.numChannels > 1 ? 1 : 0] };
            writeToBuffer (pair, 2, d.numSamples);
        }
        else
        {
            // Only the block's own channels (the ring takes at most its own).
            writeToBuffer (d.channels, juce::jmin (2, d.numChannels), d.numSamples);
        }
    }

    // Frame processing records nothing.
    template <size_t N>
    void processFrame (std::array<float, N>&) noexcept {}

    void handleEvent (vantor::VantorEvent& e) noexcept
    {
        if constexpr (processesEvents)
        {
            if (e.getType() != vantor::VantorEvent::Type::NoteOn)
                return;

            const auto frequency = e.getFrequency();

            withBoundBuffer ([frequency] (vantor::SimpleRingBuffer& b)
            {
                const auto rate = b.getSamplerate();

                if (frequency > 0.0 && rate > 0.0)
                    b.setWritePeriod (rate / frequency);
            });
        }
        else
        {
            juce::ignoreUnused (e);
        }
    }
};

//==============================================================================
class SpecNode : public NodeBase
{
public:
    static constexpr int MaxChannels = 16;

    // The node's own component in the graph (SpecNodeComponent.h).
    class Comp;

    static juce::Identifier typeId() { return "specs"; }
    static NodeBase* createNode (DspNetwork* network, juce::ValueTree tree) { return new SpecNode (network, tree); }

    SpecNode (DspNetwork* network, juce::ValueTree tree);

    // Stores the specifications; the MIDI flag tells whether events may
    // reach this node (the network's check; its refusal is no node error).
    void prepare (PrepareSpecs specs) override;
    void process (ProcessData& data) override;
    void processFrame (FrameData& frame) override;
    void reset() override;

    juce::Rectangle<int> getPositionInCanvas (juce::Point<int> topLeft) const override;

    // A Comp with the node component's header height (24), on the pooled
    // updater of the network's controller.
    juce::Component* createComponent() override;

    // The specifications of the last prepare, from copies kept as atomics:
    // the node's component reads them on the message thread while a
    // prepare may run on another.
    PrepareSpecs getSpecs() const noexcept;
    bool isMidiProcessed() const noexcept { return midiProcessed.load (std::memory_order_relaxed); }
    float getLastValue (int channel) const noexcept;
    juce::uint32 getLastProcessTime() const noexcept { return lastTime.load (std::memory_order_relaxed); }

private:
    std::atomic<double> specRate { 0.0 };
    std::atomic<int> specBlockSize { 0 }, specNumChannels { 0 };
    std::atomic<VoiceHandler*> specVoiceHandler { nullptr };
    std::atomic<bool> midiProcessed { false };
    std::atomic<juce::uint32> lastTime { 0 };
    std::array<std::atomic<float>, MaxChannels> lastValues {};
};

} // namespace analyse
} // namespace nodalis
