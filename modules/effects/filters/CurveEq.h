#pragma once

// CurveEq ("CurveEq"): the parametric equaliser, a master effect with a
// list of static biquad bands (the filter engine's MultiChannelFilter over
// StaticBiquadSubType), each with its own type, frequency, gain, Q and
// on/off state, and a spectrum analyser that feeds the equalised signal
// into the module's display ring buffer.
//
// Bands: none at construction. An added band is a Peak (type 4), enabled,
// for two channels, smoothed over 0.28 s, at the module's sample rate.
// Band b's parameter p has the index b x 5 + p:
//   0 "Gain"    dB; the band's gain factor 10^(dB / 20) above -100 dB, else
//               0 (the filter limits it to 18, about +25.1 dB); read back
//               as 20 log10(factor), at least -100
//   1 "Freq"    Hz (the filter keeps it within 20 ... 20000)
//   2 "Q"       (the filter keeps it within 0.3 ... 9.999)
//   3 "Enabled" on at 0.5 and above; read back as 1 or 0
//   4 "Type"    0 "LowPass", 1 "High Pass", 2 "Low Shelf", 3 "High Shelf",
//               4 "Peak", 5 "Reso Low"
// "BandOffset" (the stride 5) is the sixth registered identifier. The
// parameter count is five per band. An index outside the list sets nothing
// and reads 0; every set but that of index -1 posts the module's change
// message (other slot 4, asynchronous).
//
// Messages on getBroadcaster(), delivered synchronously: ("BandAdded", new
// index), ("BandRemoved", the index asked for; a removal outside the list,
// -1 among them, removes nothing), ("FFTEnabled", the analyser switch).
// Adding and removing also post the change message and resize the
// attribute slots to the new parameter count.
//
// Render: pieces of at most 64 samples; every enabled band in list order
// filters the piece in place (a disabled band keeps its state). While the
// analyser is on, the block is then written into the ring buffer (two
// channels of 8192 samples; its property class is the spectrum's, 3001,
// and it keeps a plain property object while the registry makes none of
// that class). Suspended on silence, no tail.
//
// Value tree: the master effect's tree, "NumFilters" (the band count),
// "Band<i>" for every parameter index i (its getAttribute value) and
// "FFTEnabled". A restore reads "NumFilters" through the checked reader,
// limited to maxNumBands (a larger count reads as maxNumBands), builds that
// many new bands (as when adding), swaps them in, sets every parameter from
// its property (a missing one counts as 0), switches the analyser, posts
// the change message and resizes the attribute slots.
//
// Threads: adding, removing, restoring and preparing take the controller's
// audio lock (so no block renders meanwhile) and change the list under the
// write side of the band lock; they come from the message, loading or
// script thread. Parameters and their reads from any thread (the read side
// of the band lock; the filters' setters are lock-free). applyEffect on the
// audio thread under the read side, without allocating. Broadcaster
// listeners run on the thread that made the change.

#include "core/tree/ProcessorWithExternalData.h"
#include "modules/effects/ChildlessMasterEffect.h"
#include "nodes/filters/Filters.h"
#include "ui/infrastructure/messaging/LambdaBroadcaster.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <atomic>
#include <memory>

namespace vantor
{

class CurveEq : public ChildlessMasterEffect,
                public ProcessorWithStaticExternalData
{
public:
    enum BandParameter
    {
        Gain = 0,
        Freq,
        Q,
        Enabled,
        Type,
        BandOffset
    };

    // The band types (the "Type" parameter).
    enum BandType
    {
        LowPass = 0,
        HighPass,
        LowShelf,
        HighShelf,
        Peak,
        ResoLow
    };

    using BandFilter = MultiChannelFilter<StaticBiquadSubType>;

    static constexpr int maxNumBands = 256;
    static constexpr int renderPieceSize = 64;
    static constexpr double bandSmoothingTime = 0.28;
    static constexpr int spectrumPropertyClass = 3001;
    static constexpr int spectrumBufferSize = 8192;

    CurveEq (MainController* mc, const juce::String& id);
    ~CurveEq() override;

    static juce::Identifier getClassType() { return juce::Identifier ("CurveEq"); }
    juce::Identifier getType() const override { return getClassType(); }

    float getAttribute (int index) const override;
    void setInternalAttribute (int index, float newValue) override;
    int getNumParameters() const override { return getNumFilterBands() * BandOffset; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    bool hasTail() const override { return false; }
    bool isSuspendedOnSilence() const override { return true; }

    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    //==========================================================================
    // The band list (see the header comment). The frequency in Hz, the gain
    // as a linear factor.
    void addFilterBand (double frequency, double gainFactor);
    void removeFilterBand (int index);
    int getNumFilterBands() const noexcept { return numBands.load (std::memory_order_acquire); }

    // The band's filter, or null outside the list (read it while the list
    // does not change).
    BandFilter* getFilterBand (int index) const;
    bool isBandEnabled (int index) const;

    // The band's curve at the module's rate (all zero outside the list or
    // without a rate), read under the band lock. Not the audio thread.
    FilterDataObject::CoefficientData getBandCoefficients (int index) const;

    void enableSpectrumAnalyser (bool shouldBeEnabled);
    bool isSpectrumAnalyserEnabled() const;

    LambdaBroadcaster<juce::String, juce::var>& getBroadcaster() noexcept { return broadcaster; }
    void sendBroadcasterMessage (const juce::String& type, const juce::var& value, juce::NotificationType n = juce::sendNotificationSync);

private:
    struct Band
    {
        BandFilter filter;
        std::atomic<bool> enabled { true };
    };

    std::unique_ptr<Band> createBand() const;
    void bandListChanged();

    mutable SpinReadWriteLock bandLock;
    juce::OwnedArray<Band> bands;
    std::atomic<int> numBands { 0 };
    std::atomic<double> lastSampleRate { 0.0 };

    LambdaBroadcaster<juce::String, juce::var> broadcaster;
};

} // namespace vantor
