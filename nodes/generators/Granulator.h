#pragma once

// granulator, node id "granulator" of the "core" library (one build): while
// notes are held it plays clouds of short overlapping grains cut from the
// audio file of its audio-file slot (wrapped with one dynamic audio-file
// slot, wrap::data). Grains start at a jittered spacing derived from grain
// size, density and pitch; each reads a window of the file at Position
// plus a random offset, pitched by a held note (a multi-sample slot picks
// the zone through ostrin::getStereoSample; a single file counts 64
// as its root) and a random detune, panned at random within Spread, shaped
// by a linear attack, flat middle and linear release whose level is
// squared. Stereo only: other blocks and mono frames pass unchanged.
//
// Parameters (index order):
//   0 "Position"  0 ... 1
//   1 "Pitch"     0.5 ... 2, 1 at the middle, default 1 (stored within the
//                 range; it reaches grains started afterwards)
//   2 "GrainSize" 20 ... 800 ms, default 80 (whole milliseconds)
//   3 "Density"   0 ... 1 (stored within 0 ... 0.99)
//   4 "Spread"    0 ... 1 (values up to 8 are kept: wider pans)
//   5 "Detune"    0 ... 1
// A value that is no finite number changes nothing.
//
// Grain timing: length = size x 0.001 x sample rate; spacing = (int)
// (length x (1 - density) / pitch) / 2, at least 400 samples; output gain =
// (spacing / length)^0.3.
//
// Held notes: eight slots, seven counted (an eighth note-on overwrites slot
// 7, which takes no part in grain selection); with the sustain pedal down
// note-offs are kept (without duplicates) and applied when it goes up;
// all-notes-off stops new grains, sounding grains finish. A grain window
// stays inside the file: the start offset is clamped into it and the
// window shortened to what is left; fewer than 4 samples start no grain.
// With all 128 grains sounding a due grain is skipped.
//
// The random numbers come from the node's own generator, seeded with one
// fixed value at construction (setRandomSeed sets another).
//
// Threads: setters on any thread (plain values; none touches a sounding
// grain); prepare and setExternalData where the network is prepared and
// bound (the slot hands a new view over while it holds the file's write
// lock); process, frames, events and reset on the audio thread: no
// allocation, no waiting. Blocks and frames run under a tried read entry of
// the file's data lock and pass unchanged while a loader holds it.

#include "nodes/core/DisplayBuffer.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/RelaxedValue.h"
#include "frontend/events/VantorEvent.h"
#include "ui/data/StereoSample.h"

#include <array>
#include <atomic>

namespace nodalis
{
namespace core
{

struct granulator : public data::base
{
    enum Parameters
    {
        Position = 0,
        Pitch,
        GrainSize,
        Density,
        Spread,
        Detune,
        numParameters
    };

    static constexpr int NumVoices = 1;
    static constexpr bool processesEvents = false;
    static constexpr int numGrains = 128;
    static constexpr int numHeldSlots = 8;
    static constexpr int maxCountedNotes = 7;
    static constexpr int minimumSpacing = 400;
    static constexpr int minimumWindow = 4;

    struct Grain
    {
        enum State { Attack = 0, Sustain, Release, Idle };

        // Adds the grain's frame to the sums and moves it on.
        void tick (float& sumL, float& sumR) noexcept;

        double position = 0.0;
        double increment = 1.0;
        int rampLength = 0;
        float fadeIncrement = 1.0f;
        float envelope = 0.0f;
        int state = Idle;
        float gain = 1.0f;
        float leftGain = 1.0f;
        float rightGain = 1.0f;
        ostrin::block channels[2];
    };

    NODALIS_TYPE_ID ("granulator")
    static juce::String getDescription();

    granulator();

    void createParameters (ParameterDataList& data);

    void prepare (PrepareSpecs specs);
    void reset() noexcept;
    void handleEvent (vantor::VantorEvent& e) noexcept;
    void process (ProcessData& d) noexcept;

    void processFrame (std::array<float, 1>&) noexcept {}
    void processFrame (std::array<float, 2>& frame) noexcept;

    void setExternalData (const ostrin::ExternalData& d, int index) override;

    void setPosition (double v);
    void setPitch (double v);
    void setGrainSize (double v);
    void setDensity (double v);
    void setSpread (double v);
    void setDetune (double v);

    void setRandomSeed (juce::int64 seed) noexcept { random.setSeed (seed); }

    // Inspection (tests, the editor).
    int getNumHeldNotes() const noexcept { return heldCount; }
    const vantor::VantorEvent& getHeldNote (int slot) const noexcept { return heldNotes[(size_t) slot]; }
    int getNumSustainedNoteOffs() const noexcept { return sustainedCount; }
    int getNumActiveGrains() const noexcept;

    // The grain records (128).
    std::array<Grain, numGrains> grains;

    RelaxedValue<float> outputGain = 1.0f;
    juce::int64 frameCounter = 0;
    juce::int64 nextGrainTime = 0;
    RelaxedValue<int> grainSpacing = 20;
    RelaxedValue<int> grainSize = 9000;
    RelaxedValue<double> grainLength = 2000.0;
    RelaxedValue<double> pitch = 1.0;
    RelaxedValue<double> sampleRate = 44100.0;
    RelaxedValue<double> fileSampleRate = 44100.0;
    RelaxedValue<double> density = 1.0;
    RelaxedValue<double> detune = 0.0;
    RelaxedValue<float> spread = 0.0f;
    RelaxedValue<double> position = 0.0;

private:
    void updateGrainTiming() noexcept;
    void frame (float& left, float& right) noexcept;
    void startGrain() noexcept;
    void noteOff (const vantor::VantorEvent& e) noexcept;
    void clearHeldNotesIfAsked() noexcept;
    float nextFloat() noexcept;

    std::array<vantor::VantorEvent, numHeldSlots> heldNotes {};
    int heldCount = 0;
    bool pedalDown = false;
    std::array<vantor::VantorEvent, numHeldSlots> sustainedNoteOffs {};
    int sustainedCount = 0;
    int noteSelector = 0;
    juce::Random random;

    // A new file asks the audio thread to let go of the held notes (the
    // notes are the audio thread's own).
    std::atomic<bool> heldNotesCleared { false };
};

} // namespace core
} // namespace nodalis
