#pragma once

// ScriptingObjects::ScriptFFT: the script object "FFT" (Engine.createFFT).
// It cuts script Buffers (one, or an array of one per channel) into
// overlapping windowed chunks of N samples, transforms each chunk, hands the
// chunk's magnitude spectrum (linear or in dB) and phase spectrum, N values
// each, to script functions, and can rebuild the signal by overlap-add from
// the spectra those functions changed. It also renders spectrograms of its
// input and of its rebuilt output (a Spectrum2D holder with its own
// parameters), which dumpSpectrum writes as PNG files.
//
// Constants: Rectangle 0, Triangle 1, Hamming 2, Hann 3, BlackmanHarris 4,
// Kaiser 5, FlatTop 6 (JUCE's windows, not normalised; other numbers give a
// window of zeros).
//
// Methods, in this order: setWindowType (type), prepare (size, channels),
// setOverlap (share 0 ... 0.99), process (data), setMagnitudeFunction
// (function, convertToDecibels), setPhaseFunction (function),
// setEnableSpectrum2D (flag), setEnableInverseFFT (flag),
// setSpectrum2DParameters (object), getSpectrum2DParameters (),
// dumpSpectrum (File object, output).
//
// prepare records its arguments (also when it refuses them) and builds, for
// a power of two 1 ... 65536 (others are refused and the previous
// preparation stays), the window, the transform and 1 ... 16 channel sets
// of Buffers. The object counts as prepared for re-preparing once the
// recorded size and channel count are positive; the function setters,
// setWindowType and setEnableInverseFFT re-prepare then. The callback
// arguments are [the channel's Buffer, or an array of one per channel,
// chunk offset]; they are the object's own Buffers, overwritten by the
// next chunk. process returns the rebuilt Buffer (an array of them for
// several channels) while the inverse transform is on, else undefined.
//
// Input outside the contract stays inside every buffer: an array element
// that is no Buffer (a nested array, a number) is a channel of zeros, an
// element shorter than the first is read to its end and zero-filled after.
// A function that gives one of the spectrum Buffers another size (fromBase64)
// ends the run after that chunk. The spectrograms use the parameters'
// "FFTSize" rule, so chunk sizes below 128 or above 8192 draw with the
// nearest of those.
//
// Threads: the thread that runs the script. Everything but the plain
// setters (overlap, spectrogram switch) allocates, so on an audio thread (a
// MIDI callback) it is refused and does nothing (undefined, false); the
// plain setters store atomics there, which a running process reads. process
// holds the object's SpinReadWriteLock for reading while it runs the
// chunks; prepare and the function setters take it for writing (re-entrant
// for their own thread). The script functions run synchronously on
// process's thread. A call that would take the write lock (prepare, the
// function setters, setWindowType, setEnableInverseFFT) from inside one of
// this object's functions is refused and changes nothing, and so is a
// process nested inside them: the read lock that the running process holds
// would make the writer wait for its own thread. The spectrogram images are
// swapped under a small lock, so a display may copy them from the message
// thread.

#include "scripting/objects/ScriptingBaseObjects.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "ui/data/Spectrum2D.h"
#include "ui/data/VariantBuffer.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

namespace vantor
{
namespace ScriptingObjects
{

class ScriptFFT : public ConstScriptingObject,
                  public Spectrum2D::Holder
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptFFT>;

    // The object's debug popup (ScriptFFTDisplay.h).
    struct FFTDebugComponent;

    enum WindowType
    {
        Rectangle = 0,
        Triangle,
        Hamming,
        Hann,
        BlackmanHarris,
        Kaiser,
        FlatTop,
        numWindowTypes
    };

    // The largest chunk length prepare accepts.
    static constexpr int MaxFFTSize = 65536;
    static constexpr int MaxChannels = 16;

    explicit ScriptFFT (ProcessorWithScriptingContent* owner);
    ~ScriptFFT() override;

    juce::Identifier getObjectName() const override { return "FFT"; }

    Spectrum2D::Parameters::Ptr getParameters() const override { return spectrumParameters; }

    //==========================================================================
    void setWindowType (int windowType);
    void prepare (int powerOfTwoSize, int maxNumChannels);
    void setOverlap (double percentageOfOverlap);
    juce::var process (const juce::var& dataToProcess);
    void setMagnitudeFunction (const juce::var& newMagnitudeFunction, bool convertToDecibels);
    void setPhaseFunction (const juce::var& newPhaseFunction);
    void setEnableSpectrum2D (bool shouldBeEnabled) noexcept { spectrumEnabled = shouldBeEnabled; }
    void setEnableInverseFFT (bool shouldApplyReverseTransformToInput);
    void setSpectrum2DParameters (const juce::var& jsonData);
    juce::var getSpectrum2DParameters() const;
    bool dumpSpectrum (const juce::var& file, bool output);

    //==========================================================================
    // What the FFT display reads.
    bool isSpectrum2DEnabled() const noexcept { return spectrumEnabled; }
    bool isInverseFFTEnabled() const noexcept { return inverseEnabled; }
    juce::Image getSpectrumImage (bool output) const;

    // An FFTDebugComponent of this object.
    std::unique_ptr<juce::Component> createPopupComponent (const juce::MouseEvent& event, juce::Component* requestingComponent) override;

    int getFFTSize() const noexcept { return fftSize; }
    double getOverlap() const noexcept { return overlap; }
    int getWindowType() const noexcept { return windowType; }
    int getNumChannelSets() const;

    // The chunk step for the current overlap and size.
    int getHopSize() const noexcept;

private:
    struct ChannelSet
    {
        VariantBuffer::Ptr work, inverse, magnitude, phase;
    };

    // One input channel: the Buffer, or none (zeros). Its samples are looked
    // up again for every chunk, as a script function may give the Buffer a
    // new block meanwhile.
    struct InputChannel
    {
        VariantBuffer::Ptr buffer;

        int getNumSamples() const noexcept { return buffer != nullptr ? buffer->getNumSamples() : 0; }
        const float* getData() const { return buffer != nullptr ? buffer->getReadPointer() : nullptr; }
    };

    // Whether every Buffer of the first numChannels sets still has the size
    // prepare gave it (script functions hold the spectrum Buffers).
    bool channelSetsIntact (int numChannels, bool magnitudes, bool phases, bool inverse) const;

    bool isPrepared() const noexcept { return lastSampleRate > 0.0 && lastSize > 0 && lastNumChannels > 0; }
    void reprepare();

    // Whether the calling thread runs inside this object's process.
    bool isInsideOwnProcess() const noexcept;

    // Calls that allocate are refused on an audio thread; those that also
    // take the write lock or rewrite the chunk Buffers inside this object's
    // process as well.
    bool isOnAudioThread() const noexcept;
    bool isRefusedHere() const noexcept;

    juce::Image renderSpectrum (const juce::AudioSampleBuffer& source);
    void storeImage (bool output, const juce::Image& image);

    int windowType = Rectangle;
    // Set on an audio thread (a MIDI callback) or read by the display while
    // a script thread processes.
    std::atomic<double> overlap { 0.0 };
    bool convertToDecibels = false;
    std::atomic<bool> inverseEnabled { false };
    std::atomic<bool> spectrumEnabled { false };

    double lastSampleRate = 0.0;
    int lastSize = 0;
    int lastNumChannels = 0;

    int fftSize = 0;
    juce::AudioSampleBuffer window;
    std::unique_ptr<juce::dsp::FFT> fft;
    juce::Array<ChannelSet> channelSets;

    WeakCallbackHolder magnitudeFunction, phaseFunction;
    Spectrum2D::Parameters::Ptr spectrumParameters;

    juce::AudioSampleBuffer inputCopy;
    juce::Image inputSpectrum, outputSpectrum;
    mutable juce::SpinLock imageLock;

    juce::Array<juce::var> callbackArguments;

    mutable SpinReadWriteLock lock;

    JUCE_DECLARE_NON_COPYABLE (ScriptFFT)
};

} // namespace ScriptingObjects
} // namespace vantor
