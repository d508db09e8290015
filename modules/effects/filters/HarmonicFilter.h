#pragma once

// The harmonic filters: up to 16 narrow bell filters tuned to a note's
// fundamental and its harmonics (band i, from 0, at (i + 1) x f0), whose
// gains in dB blend between two slider packs, A (crossfade 0) and B
// (crossfade 1), by a crossfade value that the chain "X-Fade Modulation"
// may modulate.
//
// HarmonicBandBank: the band bank. Bands are state-variable bells in single
// precision (A = 10^(gain / 40), k = 1 / (A x Q), m1 = (A^2 - 1) k,
// a1 = 1 / (1 + g (g + k)), a2 = g a1, a3 = g a2, g = tan(pi f / rate)).
// Q takes part in the coefficients as at least 0.1 (a Q of 0, what a tree
// without "QFactor" restores, would give no number); the bank keeps the Q
// as given. The same gain again only clears the band's changed flag. A
// base frequency sets the active count to round(0.4 x rate / f0) (ties to
// even) within 1 ... the band limit (a band is tuned at most to 0.49 x the
// rate: the one band of a fundamental past half the rate stays stable);
// one that is not positive changes nothing. process filters channel 0 through the active bands in series and
// writes the result to every channel.
//
// BaseHarmonicFilter: the slider packs (0 A "LeftSliderPackData", 1 B
// "RightSliderPackData", 2 the crossfaded gains for display, not stored;
// -24 ... 24 dB in steps of 0.1, one slider per band) and the crossfade
// value (not clamped: values outside 0 ... 1 extrapolate). The display pack
// follows the modulated crossfade of the rendered pieces while the stored
// crossfade stays the value last set.
//
// HarmonicFilter ("HarmonicFilter"): a voice effect with a bank for each
// of up to 256 voices and a spare bank for voices past them, each tuned at
// its voice's start. HarmonicMonophonicFilter ("HarmonicFilterMono"): a
// monophonic effect with one bank on the summed voices, tuned at every
// voice start. Both: parameters 0 "NumFilterBands" (1 ... 5: 1, 2, 4, 8 or
// 16 bands; any other value: a count of 0, which keeps the packs' sizes,
// limits the banks to one band and updates no band gain), 1 "QFactor"
// (initially 12; heard from the next note start), 2 "Crossfade" (initially
// 0.5), 3 "SemiToneTranspose" (added to the note before tuning). Other
// indexes read 1.
//
// Value tree: the module's tree, then "NumFilterBands", "QFactor",
// "SemitoneTranspose", "LeftSliderPackData", "RightSliderPackData",
// "CrossfadeValue", read back in that order through the checked reader (a
// missing number counts as 0; an empty or missing pack text leaves the
// pack as it is).
//
// Threads: parameters from any thread but the audio thread (a band count
// change takes the controller's audio lock; the Q, the crossfade and the
// transpose are atomics that the audio thread takes over at the next note
// or piece); tuning and rendering on the audio thread, which neither
// allocates nor waits (the packs are read and the display pack written
// only when no other thread resizes them at that moment, else the piece
// keeps the gains and display it had; asynchronous notifications). The
// display shows the first 16 values, the bands a bank plays.

#include "core/tree/effects/MonophonicEffectProcessor.h"
#include "core/tree/ProcessorWithExternalData.h"
#include "core/tree/effects/VoiceEffectProcessor.h"

#include <array>
#include <atomic>

namespace vantor
{

class VantorEvent;

struct HarmonicBand
{
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, m1 = 0.0f;
    float A = 1.0f, sqrtA = 1.0f;
    float ic1eq = 0.0f, ic2eq = 0.0f;
    float g = 0.0f, k = 1.0f, q = 1.0f;
    float gainDb = 0.0f;
    bool changed = false;
};

class HarmonicBandBank
{
public:
    static constexpr int maxBands = 16;
    static constexpr double minCoefficientQ = 0.1;
    static constexpr double maxBandFrequencyRatio = 0.49;

    HarmonicBandBank() noexcept;

    void setSampleRate (double newSampleRate) noexcept { sampleRate = newSampleRate; }
    void setQ (double newQ) noexcept { q = newQ; }
    double getQ() const noexcept { return q; }

    // Limits the bank to n bands (1 ... 16) as its maximum and active count
    // and clears their states.
    void setNumBands (int n) noexcept;

    void setGain (int band, float gainDb) noexcept;
    void setFrequency (double baseFrequency) noexcept;
    void clearStates() noexcept;

    void process (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) noexcept;

    int getNumActiveBands() const noexcept { return numActive; }
    int getMaxBands() const noexcept { return numMax; }
    double getBaseFrequency() const noexcept { return baseFrequency; }
    const HarmonicBand& getBand (int index) const noexcept { return bands[(size_t) juce::jlimit (0, maxBands - 1, index)]; }

private:
    void updateCoefficients (HarmonicBand& b) const noexcept;

    std::array<HarmonicBand, maxBands> bands {};
    int numMax = maxBands, numActive = maxBands;
    double q = 1.0, sampleRate = 44100.0, baseFrequency = 0.0;
};

//==============================================================================
class BaseHarmonicFilter : public SliderPackProcessor
{
public:
    enum Parameters
    {
        NumFilterBands = 0,
        QFactor,
        Crossfade,
        SemiToneTranspose,
        numParameters
    };

    enum Packs
    {
        PackA = 0,
        PackB,
        MixPack,
        numPacks
    };

    static constexpr int maxVoiceBanks = 256;

    explicit BaseHarmonicFilter (MainController* mc);
    ~BaseHarmonicFilter() override;

    // Stores the crossfade and writes the blended gains into the display
    // pack.
    virtual void setCrossfadeValue (double x);
    float getCrossfadeValue() const noexcept { return crossfade.load (std::memory_order_relaxed); }

    // 1, 2, 4, 8, 16 for the indexes 0 ... 4; 0 for any other.
    static int getBandCountForIndex (int index) noexcept;
    int getBandCount() const noexcept { return getBandCountForIndex (bandCountIndex.load (std::memory_order_relaxed)); }

    // The fundamental of a start event with the semitone transpose added.
    double getFundamental (const VantorEvent& e) const noexcept;

protected:
    // The parameters both modules share; the band count and the Q go on to
    // the banks through the callbacks.
    float getSharedAttribute (int index) const;
    void setSharedAttribute (int index, float value);

    virtual void bandCountChanged (int bandsPerBank) = 0;

    // A new band count reaches a bank on the audio thread, at the bank's next
    // voice start or piece (a live module's setter takes no lock: a block
    // that found the audio lock taken would be dropped with its notes). The
    // bank is tuned again to its note, so the bands it gains are tuned too.
    void setRequestedBandCount (int bandsPerBank) noexcept { requestedBands.store (bandsPerBank, std::memory_order_relaxed); }
    void applyRequestedBandCount (HarmonicBandBank& bank) noexcept;

    // The gains of one piece at the crossfade x (the display pack too when
    // asked), then the bank's processing.
    void renderBank (HarmonicBandBank& bank, juce::AudioSampleBuffer& buffer, int startSample, int numSamples, float x, bool updateDisplay);

    // The piece's crossfade: the chain's value when it modulates, else the
    // stored one.
    float getModulatedCrossfade (EffectProcessor& effect, int startSample);

    void retune (HarmonicBandBank& bank, const VantorEvent& e);

    void exportSharedState (juce::ValueTree& v) const;
    void restoreSharedState (const juce::ValueTree& v);

private:
    void writeDisplay (float x);

    std::atomic<int> bandCountIndex { 0 };
    std::atomic<double> qFactor { 12.0 };
    std::atomic<float> crossfade { 0.5f };
    std::atomic<int> semitoneTranspose { 0 };
    std::atomic<int> requestedBands { 1 };
};

//==============================================================================
// What both modules share on top of their effect base: identity texts,
// parameters, the one chain and the value tree.
template <class EffectBase>
class HarmonicFilterModule : public EffectBase,
                             public BaseHarmonicFilter
{
public:
    template <typename... BaseArgs>
    explicit HarmonicFilterModule (MainController* mc, const juce::String& id, BaseArgs... args);

    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    float getAttribute (int index) const override { return getSharedAttribute (index); }
    void setInternalAttribute (int index, float value) override { setSharedAttribute (index, value); }

    // The crossfade chain for any index.
    Processor* getChildProcessor (int) override { return this->modChains.getChain (0); }
    const Processor* getChildProcessor (int) const override { return const_cast<HarmonicFilterModule*> (this)->getChildProcessor (0); }
    int getNumChildProcessors() const override { return 1; }
    int getNumInternalChains() const override { return 1; }

    bool hasTail() const override { return true; }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

protected:
    // Whether the module plays: its banks then change only on the audio
    // thread.
    bool isPlaying() const { return this->isOnAir(); }
};

//==============================================================================
class HarmonicFilter : public HarmonicFilterModule<VoiceEffectProcessor>
{
public:
    HarmonicFilter (MainController* mc, const juce::String& id, int numVoices);
    ~HarmonicFilter() override;

    static juce::Identifier getClassType() { return juce::Identifier ("HarmonicFilter"); }
    juce::Identifier getType() const override { return getClassType(); }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    void renderAllChains (juce::AudioSampleBuffer&, int, int) override {}
    void applyEffect (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;
    void startVoice (int voiceIndex, const VantorEvent& e) override;

    // The bank of a voice: the spare one at or past the bank count.
    HarmonicBandBank& getBank (int voiceIndex) noexcept;
    int getNumVoiceBanks() const noexcept { return numBanks; }

    // Also the banks of the new voices (taken from the spare, with cleared
    // states; no allocation).
    bool prepareVoiceStates (int numVoices) override;
    void commitVoiceStates() noexcept override;

private:
    void bandCountChanged (int bandsPerBank) override;

    int numBanks, pendingBanks = 0;
    std::array<HarmonicBandBank, maxVoiceBanks + 1> banks;
    std::atomic<int> lastStartedVoice { -1 };
};

//==============================================================================
class HarmonicMonophonicFilter : public HarmonicFilterModule<MonophonicEffectProcessor>
{
public:
    HarmonicMonophonicFilter (MainController* mc, const juce::String& id);
    ~HarmonicMonophonicFilter() override;

    static juce::Identifier getClassType() { return juce::Identifier ("HarmonicFilterMono"); }
    juce::Identifier getType() const override { return getClassType(); }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    using MonophonicEffectProcessor::startMonophonicVoice;
    void startMonophonicVoice (const VantorEvent& e) override;
    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    HarmonicBandBank& getBank() noexcept { return bank; }

private:
    void bandCountChanged (int bandsPerBank) override;

    HarmonicBandBank bank;
};

} // namespace vantor
