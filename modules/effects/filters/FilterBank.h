#pragma once

// FilterBank: the switchable multi-mode filter of the filter modules. It holds
// the filters of one filter kind at a time, either once (a mono bank, voice
// count 1) or once per voice (a poly bank: 256 voice filters and one spare,
// which renders voice index -1 and every index at or past the voice count).
// One of 18 filter modes picks the kind and its sub-mode; a mode that changes
// kind or sub-mode builds a new bank and swaps it in (the new filters start
// from the stored frequency, gain and Q without a ramp, with cleared states).
//
// | mode | name                    | kind           | sub-mode | display curve           |
// |------|-------------------------|----------------|----------|-------------------------|
// | 0    | "LowPass"               | static biquad  | 0        | low pass, Q 1/sqrt(2)   |
// | 1    | "HighPass"              | static biquad  | 1        | high pass with Q        |
// | 2    | "LowShelf"              | static biquad  | 2        | low shelf with Q, gain  |
// | 3    | "HighShelf"             | static biquad  | 3        | high shelf with Q, gain |
// | 4    | "Peak"                  | static biquad  | 4        | peak with Q, gain       |
// | 5    | "ResoLow"               | static biquad  | 5        | low pass with Q         |
// | 6    | "StateVariableLP"       | state-variable | 0        | low pass with Q         |
// | 7    | "StateVariableHP"       | state-variable | 1        | high pass with Q        |
// | 8    | "MoogLP"                | Moog           | 0        | low pass with Q         |
// | 9    | "OnePoleLowPass"        | one-pole       | 0        | low pass, Q 1/sqrt(2)   |
// | 10   | "OnePoleHighPass"       | one-pole       | 1        | high pass, Q 1/sqrt(2)  |
// | 11   | "StateVariablePeak"     | none           | -        | peak with Q, gain       |
// | 12   | "StateVariableNotch"    | state-variable | 3        | notch with Q            |
// | 13   | "StateVariableBandPass" | state-variable | 2        | band pass with Q        |
// | 14   | "Allpass"               | phase all-pass | 0        | all-pass with Q         |
// | 15   | "LadderFourPoleLP"      | ladder         | 0        | low pass with 2 x Q     |
// | 16   | "LadderFourPoleHP"      | none           | -        | high pass with 2 x Q    |
// | 17   | "RingMod"               | ring modulator | 0        | all-pass with Q         |
//
// Modes 11 and 16 have names and curves but no filter of their own (the
// state-variable and ladder engines offer no peak and no high-pass): the
// filter of the previous mode keeps running. A mode outside 0 ... 17 is
// stored and selects nothing.
//
// Kinds are numbered by the engine's bank index (Filters.h): 0 Moog, 1
// ladder, 2 state-variable, 4 static biquad, 5 one-pole, 6 phase all-pass, 7
// ring modulator.
//
// Threads:
// - construction, destruction and setMode: the thread that builds the module
//   or sets its attributes, never the audio thread (a mode change builds a
//   bank: a poly bank allocates its 257 filters). Owners that receive a mode
//   on the audio thread hand it on to another thread.
// - setFrequency, setGain, setQ, setSampleRate, setSmoothingTime: any thread
//   (an atomic store: no lock, no allocation). The filters take the value at
//   the next render, reset or inspection: the last value set arrives.
// - renderMono, renderPoly, reset, resetVoice and setDisplayValues: the
//   audio thread, one thread at a time for a bank. They take no lock and
//   never wait: a new bank is handed over through an atomic pointer, and a
//   bank replaced while a render may still use it is freed later by a
//   thread that changes the mode or the voice count (or by the destructor).
//   setDisplayVoice: the thread that draws the curve (an atomic store).
// - prepareGrowth: the loading or message thread (never the audio thread;
//   the bank may render meanwhile); commitGrowth: where the owner's
//   generator remakes its voices, under the audio lock or before the bank
//   renders (no allocation there).
// - getCurrentBank: for inspection while nothing renders.
// - getApproximateCoefficients and the getters: any thread.

#include "nodes/filters/Filters.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantor
{

// The block a filter bank renders: the buffer (in place), voice index (-1
// for none), range and the four modulation values.
using FilterRenderData = FilterBlockData;

class FilterBank
{
public:
    enum FilterMode
    {
        LowPass = 0,
        HighPass,
        LowShelf,
        HighShelf,
        Peak,
        ResoLow,
        StateVariableLP,
        StateVariableHP,
        MoogLP,
        OnePoleLowPass,
        OnePoleHighPass,
        StateVariablePeak,
        StateVariableNotch,
        StateVariableBandPass,
        Allpass,
        LadderFourPoleLP,
        LadderFourPoleHP,
        RingMod,
        numFilterModes
    };

    static constexpr int maxVoices = 256;

    // The name of a mode ("LowPass" ...), empty outside 0 ... 17.
    static const char* getModeName (int mode) noexcept;

    // The kind (bank index) and sub-mode of a mode; false for a mode that
    // selects no filter (11, 16 and modes outside the table).
    static bool getKindForMode (int mode, int& kind, int& subMode) noexcept;

    //==========================================================================
    // The interface of a bank: the six parameter operations, the render and
    // the reset of one filter state. A poly bank forwards the parameters to
    // every voice state and the spare.
    class InternalBankBase
    {
    public:
        explicit InternalBankBase (int kindIndex) noexcept : kind (kindIndex) {}
        virtual ~InternalBankBase() = default;

        virtual void setSampleRate (double sampleRate) noexcept = 0;
        virtual void setMode (int subMode) noexcept = 0;
        virtual void setSmoothingTime (double seconds) noexcept = 0;
        virtual void setFrequency (double hz) noexcept = 0;
        virtual void setQ (double q) noexcept = 0;
        // A linear factor.
        virtual void setGain (double gainFactor) noexcept = 0;

        // The filter state of the data's voice filters the data's range.
        virtual void render (FilterRenderData& d) noexcept = 0;

        // Ramps jump to their targets and the channel states clear for the
        // voice's state (the mono bank ignores the index).
        virtual void reset (int voiceIndex) noexcept = 0;

        // What a new voice state of a grown bank starts from.
        struct Parameters
        {
            int subMode = 0;
            double frequency = 0.0, gain = 1.0, q = 1.0, sampleRate = 44100.0;
        };

        // A poly bank's voice states for numVoices voices (clamped to 256):
        // the new ones take the parameters (in the order a new bank takes
        // them) with cleared states, the others stay as they are. A mono
        // bank or a smaller count: nothing.
        virtual void growVoices (int /*numVoices*/, const Parameters&) noexcept {}

        int getKind() const noexcept { return kind; }

        // The values a bank takes from its owner, in the order it takes
        // them.
        enum Value
        {
            frequencyValue = 0,
            gainValue,
            qValue,
            sampleRateValue,
            smoothingValue,
            numValues
        };

        // The owner's record of which change of each value this bank has
        // (FilterBank's change counters); written by the thread that builds
        // the bank, then by the thread that renders it.
        std::uint32_t takenChanges[numValues] = {};

    private:
        const int kind;

        JUCE_DECLARE_NON_COPYABLE (InternalBankBase)
    };

    template <class T>
    class InternalMonoBank : public InternalBankBase
    {
    public:
        InternalMonoBank() noexcept : InternalBankBase (T::bankIndex) {}

        void setSampleRate (double sampleRate) noexcept override { filter.setSampleRate (sampleRate); }
        void setMode (int subMode) noexcept override { filter.setType (subMode); }
        void setSmoothingTime (double seconds) noexcept override { filter.setSmoothing (seconds); }
        void setFrequency (double hz) noexcept override { filter.setFrequency (hz); }
        void setQ (double q) noexcept override { filter.setQ (q); }
        void setGain (double gainFactor) noexcept override { filter.setGain (gainFactor); }
        void render (FilterRenderData& d) noexcept override { filter.process (d); }
        void reset (int) noexcept override { filter.reset(); }

        MultiChannelFilter<T>& getFilter() noexcept { return filter; }

    private:
        MultiChannelFilter<T> filter;
    };

    template <class T>
    class InternalPolyBank : public InternalBankBase
    {
    public:
        explicit InternalPolyBank (int numVoicesToUse) noexcept
            : InternalBankBase (T::bankIndex), numVoices (juce::jlimit (0, maxVoices, numVoicesToUse))
        {
        }

        void setSampleRate (double sampleRate) noexcept override { forEach ([=] (auto& f) { f.setSampleRate (sampleRate); }); }
        void setMode (int subMode) noexcept override { forEach ([=] (auto& f) { f.setType (subMode); }); }
        void setSmoothingTime (double seconds) noexcept override { forEach ([=] (auto& f) { f.setSmoothing (seconds); }); }
        void setFrequency (double hz) noexcept override { forEach ([=] (auto& f) { f.setFrequency (hz); }); }
        void setQ (double q) noexcept override { forEach ([=] (auto& f) { f.setQ (q); }); }
        void setGain (double gainFactor) noexcept override { forEach ([=] (auto& f) { f.setGain (gainFactor); }); }
        void render (FilterRenderData& d) noexcept override { getFilterForVoice (d.voiceIndex).process (d); }
        void reset (int voiceIndex) noexcept override { getFilterForVoice (voiceIndex).reset(); }

        int getNumVoices() const noexcept { return numVoices; }

        void growVoices (int newNumVoices, const Parameters& p) noexcept override
        {
            const auto n = juce::jlimit (0, maxVoices, newNumVoices);

            for (int i = numVoices; i < n; ++i)
            {
                auto& f = filters[i];
                f.setType (p.subMode);
                f.setFrequency (p.frequency);
                f.setGain (p.gain);
                f.setQ (p.q);
                f.setSampleRate (p.sampleRate);
                f.reset();
            }

            numVoices = juce::jmax (numVoices, n);
        }

        // The voice's filter state; the spare for -1 and every index at or
        // past the voice count.
        MultiChannelFilter<T>& getFilterForVoice (int voiceIndex) noexcept
        {
            return juce::isPositiveAndBelow (voiceIndex, numVoices) ? filters[voiceIndex] : spare;
        }

        MultiChannelFilter<T>& getVoiceFilter (int index) noexcept { return filters[juce::jlimit (0, maxVoices - 1, index)]; }
        MultiChannelFilter<T>& getSpareFilter() noexcept { return spare; }

    private:
        // The voices in index order, then the spare, which renders the
        // indexes without a voice state and so follows every operation too.
        template <class F>
        void forEach (F&& f) noexcept
        {
            for (int i = 0; i < numVoices; ++i)
                f (filters[i]);

            f (spare);
        }

        int numVoices;
        MultiChannelFilter<T> filters[maxVoices];
        MultiChannelFilter<T> spare;
    };

    //==========================================================================
    // A count of exactly 1 makes every bank a mono bank, any other a poly
    // bank (voice states for the count clamped to 0 ... 256). Builds the bank
    // of mode 6 at 44100 Hz.
    explicit FilterBank (int numVoices);
    ~FilterBank();

    // Stores the mode; a mode whose kind or sub-mode differs from the current
    // bank's builds a new bank (on this thread) with the stored sub-mode,
    // frequency, gain, Q and sample rate, in that order, and swaps it in. The
    // same mode again does nothing. Not the audio thread.
    void setMode (int newMode);

    // Store the value; the current bank takes it at its next render, reset
    // or inspection.
    void setFrequency (double hz);
    void setGain (double gainFactor);
    void setQ (double q);
    void setSampleRate (double newSampleRate);

    // For the current bank only: a new bank starts with the filters'
    // default smoothing time.
    void setSmoothingTime (double seconds);

    // The mono bank's filter (reset, renderMono) or a voice's state of a poly
    // bank (resetVoice, renderPoly; the spare for -1 and indexes at or past
    // the voice count). Audio thread.
    void reset();
    void resetVoice (int voiceIndex);
    void renderMono (FilterRenderData& d);
    void renderPoly (FilterRenderData& d);

    //==========================================================================
    // A raised voice count (see Threads). prepareGrowth makes what a count of
    // numVoices needs (a poly bank in place of a bank made for one voice);
    // commitGrowth puts it in place: the voice states of a poly bank stay,
    // the new ones start cleared with the bank's parameters. A smaller count
    // keeps the larger bank. prepareGrowth answers false when the memory was
    // not there.
    bool prepareGrowth (int numVoices);
    void commitGrowth() noexcept;

    //==========================================================================
    // The values the display follows (written by the owner while rendering).
    void setDisplayValues (float frequency, float gainFactor) noexcept
    {
        displayFrequency.store (frequency, std::memory_order_relaxed);
        displayGainFactor.store (gainFactor, std::memory_order_relaxed);
    }

    void setDisplayVoice (int voiceIndex) noexcept { displayVoice.store (voiceIndex, std::memory_order_relaxed); }
    int getDisplayVoice() const noexcept { return displayVoice.load (std::memory_order_relaxed); }

    // The curve of the filter display: the mode's display curve (JUCE's
    // biquad designs) at the display frequency (20 Hz to half the rate), Q
    // (0.3 to 8) and the display gain factor times the gain (0.01 to 32), at
    // the stored rate (44100 below 1). All five coefficients are 0 for a mode
    // outside the table.
    CurveCoefficients getApproximateCoefficients() const noexcept;

    //==========================================================================
    int getMode() const noexcept { return mode.load (std::memory_order_relaxed); }
    double getFrequency() const noexcept { return frequency.load (std::memory_order_relaxed); }
    double getGain() const noexcept { return gain.load (std::memory_order_relaxed); }
    double getQ() const noexcept { return q.load (std::memory_order_relaxed); }
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    float getDisplayFrequency() const noexcept { return displayFrequency.load (std::memory_order_relaxed); }
    float getDisplayGainFactor() const noexcept { return displayGainFactor.load (std::memory_order_relaxed); }
    int getNumVoices() const noexcept { return numVoices.load (std::memory_order_relaxed); }
    bool isPolyphonic() const noexcept { return getNumVoices() != 1; }

    // The current kind (bank index, -1 for none) and sub-mode.
    int getCurrentKind() const noexcept { return currentKind.load (std::memory_order_relaxed); }
    int getCurrentSubMode() const noexcept { return currentSubMode.load (std::memory_order_relaxed); }

    // How many banks were built so far (the constructor's included).
    int getNumBanksBuilt() const noexcept { return numBanksBuilt.load (std::memory_order_relaxed); }

    // The current bank, for inspection while nothing renders or changes the
    // mode (it takes the values set since its last render first).
    InternalBankBase* getCurrentBank() noexcept;

private:
    // A bank of the kind for the larger of the voice count and a prepared
    // one.
    std::unique_ptr<InternalBankBase> createBank (int kind) const;
    void applyParameters (InternalBankBase& b, int subMode) const noexcept;

    using Value = InternalBankBase::Value;

    // Stores the value and counts a change of it.
    void store (std::atomic<double>* stored, Value which, double value) noexcept;

    // Hands the values changed since the bank took them last to it (the
    // thread that renders it, or one that owns it alone).
    void takeChanges (InternalBankBase& b) noexcept;

    // Marks the bank as having every value as stored now (before it is
    // handed over, or after a commit that set them).
    void markAllTaken (InternalBankBase& b) const noexcept;

    // Swaps the new bank in (the old one ends in newBank) and hands it to
    // the audio thread; the old bank goes with newBank unless a render may
    // still use it, which leaves it among the retired banks. Under modeLock.
    void handOver (std::unique_ptr<InternalBankBase>& newBank) noexcept;

    // Frees the retired banks once no render has begun before their
    // replacement and still runs. Under modeLock.
    void freeRetiredBanks() noexcept;

    // No render runs at this moment (read after a hand-over: none of them
    // can still use a replaced bank).
    bool noRenderRuns() const noexcept;

    // Counts a render (or reset) in while it runs.
    struct RenderScope
    {
        explicit RenderScope (FilterBank& b) noexcept : bank (b) { bank.rendersBegun.fetch_add (1, std::memory_order_seq_cst); }
        ~RenderScope() { bank.rendersEnded.fetch_add (1, std::memory_order_seq_cst); }
        FilterBank& bank;
    };

    // The bank the audio thread renders, counted in by a RenderScope.
    InternalBankBase* beginRender() noexcept;

    // Serialises mode changes (never taken on the audio thread).
    juce::CriticalSection modeLock;

    std::atomic<int> mode { numFilterModes };
    std::atomic<double> frequency { 20000.0 };
    std::atomic<double> gain { 1.0 };
    std::atomic<double> q { 1.0 };
    std::atomic<float> displayFrequency { 1.0f };
    std::atomic<float> displayGainFactor { 1.0f };
    std::atomic<int> displayVoice { -1 };
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<double> smoothingTime { 0.0 };
    // How often each value was set (a bank takes the values whose count
    // differs from its record).
    std::atomic<std::uint32_t> changes[InternalBankBase::numValues] {};
    std::atomic<int> numVoices;
    // The prepared count and, for a bank made for one voice, the poly bank
    // (with its kind and sub-mode) that replaces it (under modeLock).
    int pendingVoices = 0, pendingKind = -1, pendingSubMode = -1;
    std::unique_ptr<InternalBankBase> pendingBank;

    std::atomic<int> currentKind { -1 };
    std::atomic<int> currentSubMode { -1 };
    // The bank (owned under modeLock) and the pointer the audio thread reads.
    std::unique_ptr<InternalBankBase> bank;
    std::atomic<InternalBankBase*> liveBank { nullptr };
    // Renders begun and ended, and the replaced banks a render may still
    // have used (under modeLock; room for a few made outside the audio
    // lock, so that a commit never allocates).
    std::atomic<std::uint64_t> rendersBegun { 0 }, rendersEnded { 0 };
    std::vector<std::unique_ptr<InternalBankBase>> retiredBanks;
    std::atomic<int> numBanksBuilt { 0 };

    JUCE_DECLARE_NON_COPYABLE (FilterBank)
};

} // namespace vantor
