/*
 * Turns held notes and a loaded file into stereo grains that are added on top of the input. Events
 * maintain the list of held notes; while a counted note is held, every frame advances a clock in
 * startGrain, which may claim an idle grain, and the sounding grains then add their samples
 * through tick. Setters and prepare store plain values and derive length, spacing and gain in
 * updateGrainTiming, so the audio path reads finished numbers. Grains point straight into the
 * file's memory, so they are ticked only under the read entry and are all idled when
 * setExternalData brings another file.
 */
#include "nodes/generators/Granulator.h"

#include "nodes/core/ParameterForwarders.h"
#include "nodes/generators/CoreNodeTable.h"
#include "nodes/generators/FilePlayer.h"

#include <cmath>
#include <cstring>

namespace nodalis
{
namespace core
{

namespace
{
// The same note-off: the leading 8 bytes and the event id.
bool isSameEvent (const vantor::VantorEvent& a, const vantor::VantorEvent& b) noexcept
{
    return std::memcmp (&a, &b, 8) == 0 && a.getEventId() == b.getEventId();
}

// Clamping lets the interpolation ask for index + 1 at the last sample: it gets that sample again
// instead of reading past the window. The block must hold at least one sample.
float sampleAt (const ostrin::block& b, int index) noexcept
{
    return b.data[juce::jlimit (0, b.size - 1, index)];
}
} // namespace

//==============================================================================
void granulator::Grain::tick (float& sumL, float& sumR) noexcept
{
    // Squaring bends the linear ramp: an envelope of 0.5 gives a quarter of the level.
    const auto f = envelope * envelope * gain;
    const auto i = (int) position;
    const auto t = (float) (position - (double) i);

    const auto l0 = sampleAt (channels[0], i);
    const auto l1 = sampleAt (channels[0], i + 1);
    const auto r0 = sampleAt (channels[1], i);
    const auto r1 = sampleAt (channels[1], i + 1);

    sumL += (l0 + (l1 - l0) * t) * f * leftGain;
    sumR += (r0 + (r1 - r0) * t) * f * rightGain;

    position += increment;

    const auto length = channels[0].size;

    // Written as a negation so that a position that is not a number also ends the grain.
    if (! (position < (double) length))
    {
        state = Idle;
        return;
    }

    const auto w = (int) position;
    const auto r = rampLength;
    // The sum of the comparisons is the State value, so the enum order matters. With a window of
    // 3528 and a ramp of 882, sample 881 gives 0 (Attack), 882 gives 1 (Sustain) and 2646 gives 2
    // (Release).
    state = (w >= length - r ? 1 : 0) + (w >= length ? 1 : 0) + (w >= r ? 1 : 0);

    switch (state)
    {
        // The step is scaled by the increment because the ramp is measured in file samples: a ramp
        // of 882 takes 882 frames at increment 1 and 441 at increment 2.
        case Attack:  envelope = juce::jmin (1.0f, envelope + fadeIncrement * (float) increment); break;
        case Release: envelope = juce::jmax (0.0f, envelope - fadeIncrement * (float) increment); break;
        case Sustain: envelope = 1.0f; break;
        default: break;
    }
}

//==============================================================================
juce::String granulator::getDescription() { return coreNodeRow ("granulator")->description; }

// A fixed seed: a restored instance plays the same cloud.
granulator::granulator() { random.setSeed (0x4752414e); }

void granulator::createParameters (ParameterDataList& data)
{
    using G = granulator;

    // The index is the list size at the time of the call, so the calls below must follow the order
    // of the Parameters enum; the skew for Pitch also looks its entry up by that index.
    auto add = [&] (const char* name, ParameterRange range, float defaultValue, ParameterData::Callback::Function f)
    {
        ParameterData p (name, range);
        p.defaultValue = defaultValue;
        p.callback = { this, f };
        p.index = data.size();
        data.add (p);
    };

    add ("Position", { 0.0, 1.0 }, 0.0f, parameter::forwardTo<G, &G::setPosition>);

    add ("Pitch", { 0.5, 2.0 }, 1.0f, parameter::forwardTo<G, &G::setPitch>);
    data.getReference (Pitch).setSkewForMidpoint (1.0);

    add ("GrainSize", { 20.0, 800.0 }, 80.0f, parameter::forwardTo<G, &G::setGrainSize>);
    add ("Density", { 0.0, 1.0 }, 0.0f, parameter::forwardTo<G, &G::setDensity>);
    add ("Spread", { 0.0, 1.0 }, 0.0f, parameter::forwardTo<G, &G::setSpread>);
    add ("Detune", { 0.0, 1.0 }, 0.0f, parameter::forwardTo<G, &G::setDetune>);
}

//==============================================================================
void granulator::prepare (PrepareSpecs specs)
{
    // An unusable rate leaves the previous one in force, which keeps the divisions by sampleRate
    // valid.
    if (specs.sampleRate > 0.0 && std::isfinite (specs.sampleRate))
        sampleRate = specs.sampleRate;

    updateGrainTiming();
}

void granulator::reset() noexcept
{
    heldCount = 0;
    heldNotes.fill ({});
}

void granulator::clearHeldNotesIfAsked() noexcept
{
    // The exchange reads and lowers the flag in one step, so a request raised by another thread is
    // carried out once and one that arrives later is kept for the next call.
    if (heldNotesCleared.exchange (false))
    {
        heldCount = 0;
        heldNotes.fill ({});
    }
}

void granulator::handleEvent (vantor::VantorEvent& e) noexcept
{
    using Type = vantor::VantorEvent::Type;

    clearHeldNotesIfAsked();

    switch (e.getType())
    {
        case Type::Controller:
        {
            if (e.getControllerNumber() != 64)
                break;

            pedalDown = e.getControllerValue() > 64;

            if (! pedalDown)
            {
                // The list is copied and emptied before the replay. pedalDown is already false
                // here, so noteOff releases the notes instead of storing them again.
                const auto kept = sustainedNoteOffs;
                const auto numKept = sustainedCount;
                sustainedCount = 0;
                sustainedNoteOffs.fill ({});

                for (int i = 0; i < numKept; ++i)
                    noteOff (kept[(size_t) i]);
            }

            break;
        }

        case Type::AllNotesOff:
            heldCount = 0;
            heldNotes.fill ({});
            sustainedCount = 0;
            sustainedNoteOffs.fill ({});
            break;

        case Type::NoteOn:
            // heldCount stops at 7, so the index stays within the eight slots: a ninth note-on
            // overwrites slot 7 just as the eighth did.
            heldNotes[(size_t) heldCount] = e;
            heldCount = juce::jmin (heldCount + 1, maxCountedNotes);
            break;

        case Type::NoteOff:
            noteOff (e);
            break;

        default:
            break;
    }
}

void granulator::noteOff (const vantor::VantorEvent& e) noexcept
{
    const auto id = e.getEventId();

    if (pedalDown)
    {
        // All eight slots are searched, so a note in the uncounted slot can have its note-off kept
        // too. A note-off without a held note is dropped and takes up no room.
        bool held = false;

        for (const auto& n : heldNotes)
            held = held || (n.getType() == vantor::VantorEvent::Type::NoteOn && n.getEventId() == id);

        if (! held)
            return;

        for (int i = 0; i < sustainedCount; ++i)
            if (isSameEvent (sustainedNoteOffs[(size_t) i], e))
                return;

        if (sustainedCount < numHeldSlots)
            sustainedNoteOffs[(size_t) sustainedCount++] = e;

        return;
    }

    // Counted slots: the last counted note moves into the freed slot.
    for (int i = 0; i < heldCount;)
    {
        if (heldNotes[(size_t) i].getEventId() != id)
        {
            ++i;
            continue;
        }

        // The index does not advance after a removal, because the note moved into slot i has yet
        // to be tested. With A, B, C held and B released, C moves to slot 1, the count becomes 2
        // and C is checked next.
        const auto last = heldCount - 1;
        heldNotes[(size_t) i] = heldNotes[(size_t) last];
        heldNotes[(size_t) last] = {};
        heldCount = last;
    }

    // The uncounted slot is only cleared.
    for (int i = heldCount; i < numHeldSlots; ++i)
        if (heldNotes[(size_t) i].getType() == vantor::VantorEvent::Type::NoteOn && heldNotes[(size_t) i].getEventId() == id)
            heldNotes[(size_t) i] = {};
}

//==============================================================================
void granulator::process (ProcessData& d) noexcept
{
    // Done ahead of the early returns, so a block that is passed through still honours the
    // request.
    clearHeldNotesIfAsked();

    if (d.numChannels != 2)
        return;

    const file_detail::ScopedViewAndFileRead rl (*this, externalData);

    if (! rl.ok() || ! file_detail::hasFile (externalData))
        return;

    auto* l = d.channels[0];
    auto* r = d.channels[1];

    for (int i = 0; i < d.numSamples; ++i)
        frame (l[i], r[i]);
}

void granulator::processFrame (std::array<float, 2>& f) noexcept
{
    clearHeldNotesIfAsked();

    // The frame reads the file as the block does: under the tried entry.
    const file_detail::ScopedViewAndFileRead rl (*this, externalData);

    if (rl.ok() && file_detail::hasFile (externalData))
        frame (f[0], f[1]);
}

void granulator::frame (float& left, float& right) noexcept
{
    // The test is also a precondition of startGrain, which takes a remainder by heldCount. The
    // grain clock therefore stands still while no counted note is held.
    if (heldCount > 0)
        startGrain();

    float sumL = 0.0f, sumR = 0.0f;

    for (auto& g : grains)
        if (g.state < Grain::Idle)
            g.tick (sumL, sumR);

    const float gain = outputGain;
    left += sumL * gain;
    right += sumR * gain;
}

float granulator::nextFloat() noexcept
{
    const auto v = random.nextFloat();
    // Keeps the result below 1, so that scaling by 190 in startGrain gives at most 189 after
    // truncation.
    return v >= 1.0f ? 0.9999999f : v;
}

void granulator::startGrain() noexcept
{
    // The 32 random bits are read as unsigned and divided by 2^32, which gives a value from 0 up
    // to but not including 1.
    auto nextDouble = [this] { return (double) (juce::uint32) random.nextInt() / 4294967296.0; };

    ++frameCounter;
    const int spacing = grainSpacing;

    if (frameCounter - nextGrainTime <= spacing)
        return;

    // Stores the start time of this grain shifted by up to 15 percent of the spacing either way;
    // the next grain is due one spacing later. A spacing of 1764 thus gives gaps of roughly 1500
    // to 2030 frames. It is set before the checks below, so a grain that cannot start uses up its
    // turn and is not retried on every frame.
    nextGrainTime = (juce::int64) ((double) frameCounter + (nextDouble() - 0.5) * (double) spacing * 0.3);

    // File samples per output frame: a 48000 Hz file played at 96000 Hz with pitch 1 advances by
    // 0.5.
    auto increment = pitch.load() * fileSampleRate.load() / sampleRate.load();

    vantor::StereoSample s;
    // The selector was drawn while the previous grain was being set up, so the first grain takes
    // slot 0. The remainder is taken against the current count, since notes may have been released
    // in between.
    const auto& e = heldNotes[(size_t) (((noteSelector % heldCount) + heldCount) % heldCount)];
    ostrin::getStereoSample (externalData, s, e);
    // For a single file, note 76 lies 12 semitones above 64 and doubles the increment.
    const auto root = externalData.isXYZ != 0 ? s.rootNote : 64.0;
    increment *= std::pow (2.0, (s.noteNumber - root) / 12.0);
    noteSelector = (int) (nextFloat() * 190.0f);

    if (! s.hasSamples())
        return;

    const auto n = s.getNumSamples();
    const double length = grainLength;
    // Two grain lengths are held back: one for the window, one for the random offset at spread 1.
    // With 44100 samples, length 3528, position 0.5 and spread 0, the start is 37044 x 0.5 =
    // 18522, which the rounding to a multiple of 4 below turns into 18520. A file shorter than two
    // lengths gives a negative start, which becomes 0.
    auto start = ((double) n - 2.0 * length) * position.load() + nextDouble() * (double) spread.load() * length;

    if (! (start > 0.0))
        start = 0.0;

    auto offset = (int) juce::jmin (start, (double) (n - 1));
    offset -= offset % 4;

    const auto windowLength = juce::jmin ((int) length, n - offset);

    if (windowLength < minimumWindow)
        return;

    Grain* g = nullptr;

    for (auto& candidate : grains)
        if (candidate.state == Grain::Idle)
        {
            g = &candidate;
            break;
        }

    if (g == nullptr)
        return;

    g->envelope = 0.0f;
    g->state = Grain::Attack;
    g->position = 0.0;
    // The blocks refer to the file's samples without copying them. A mono sample feeds both sides
    // from its first channel.
    g->channels[0] = ostrin::block (s.channels[0].data + offset, windowLength);
    g->channels[1] = ostrin::block ((s.channels[1].isEmpty() ? s.channels[0].data : s.channels[1].data) + offset, windowLength);

    const auto ramp = windowLength / 4;

    if (ramp != g->rampLength)
    {
        g->rampLength = ramp;
        g->fadeIncrement = ramp > 0 ? 1.0f / (float) ramp : 1.0f;
    }

    g->gain = 1.0f;

    // At spread 0.5 a random value of 0.75 gives pan 0.25, so left gets 1.25 and right 0.75. A
    // spread above 1 can make one gain negative, which inverts that side.
    const auto pan = (2.0f * nextFloat() - 1.0f) * spread.load();
    g->leftGain = 1.0f + pan;
    g->rightGain = 1.0f - pan;

    // Detune is in octaves: at 1 the factor lies between 0.5 and 2. The fallback to 1 below keeps
    // the position moving forward, without which a grain would not reach its end.
    increment *= std::pow (2.0, (2.0 * nextDouble() - 1.0) * detune.load());
    g->increment = std::isfinite (increment) && increment > 0.0 ? increment : 1.0;
}

int granulator::getNumActiveGrains() const noexcept
{
    int n = 0;

    for (const auto& g : grains)
        n += g.state < Grain::Idle ? 1 : 0;

    return n;
}

//==============================================================================
void granulator::setExternalData (const ostrin::ExternalData& d, int index)
{
    data::base::setExternalData (d, index);

    if (d.sampleRate > 0.0 && std::isfinite (d.sampleRate))
        fileSampleRate = d.sampleRate;

    // The grains still point into the previous file, so none may be ticked again.
    for (auto& g : grains)
        g.state = Grain::Idle;

    heldNotesCleared = true;
    updateGrainTiming();
}

//==============================================================================
void granulator::setPosition (double v)
{
    if (! std::isfinite (v))
        return;

    position = juce::jlimit (0.0, 1.0, v);

    const data::base::ScopedViewRead vl (*this);

    // The position is stored already, so without the view lock just the display update is left
    // out.
    if (vl.holdsLock() && externalData.isXYZ == 0 && externalData.obj != nullptr)
        externalData.sendDisplayIndex ((float) ((double) externalData.numSamples * position.load() - grainLength.load()));
}

void granulator::setPitch (double v)
{
    if (! std::isfinite (v))
        return;

    pitch = juce::jlimit (0.5, 2.0, v);
    updateGrainTiming();
}

void granulator::setGrainSize (double v)
{
    if (! std::isfinite (v))
        return;

    grainSize = parameter::toInt (v, 20, 800, false);
    updateGrainTiming();
}

void granulator::setDensity (double v)
{
    if (! std::isfinite (v))
        return;

    // The limit of 0.99 keeps the factor 1 - density above zero.
    density = juce::jlimit (0.0, 0.99, v);
    updateGrainTiming();
}

void granulator::setSpread (double v)
{
    if (std::isfinite (v))
        spread = (float) juce::jlimit (0.0, 8.0, v);
}

void granulator::setDetune (double v)
{
    if (std::isfinite (v))
        detune = juce::jlimit (0.0, 1.0, v);
}

void granulator::updateGrainTiming() noexcept
{
    // At 80 ms, 44100 Hz, density 0 and pitch 1 the length is 3528, the spacing 1764 and the gain
    // 0.5^0.3, about 0.81. Density 0.99 would give 17, so the minimum of 400 applies and the gain
    // drops to about 0.52: the closer the grains overlap, the lower the level of each.
    const auto length = (double) grainSize.load() * 0.001 * sampleRate.load();
    const auto spacing = juce::jmax (minimumSpacing, ((int) (length * (1.0 - density.load()) / pitch.load())) / 2);

    grainLength = length;
    grainSpacing = spacing;
    outputGain = (float) std::pow ((double) spacing / length, 0.3);
}

} // namespace core
} // namespace nodalis
