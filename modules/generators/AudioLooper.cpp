/*
 * Plays one audio file through a set of voices, either by interpolating between samples or, when
 * synchronised, through a time stretcher per voice. startNote sets a voice's read position
 * (uptime) and step (uptimeDelta); calculateBlock then advances the position in renderFree or
 * renderSynced, applies the gain modulation and passes the result to the effect chain. Voices read
 * the buffer under the slot's read side and then the buffer's data lock, taken in that order. Work
 * that does not suit the calling thread, such as switching engines or detecting the root note, is
 * marked with a flag and done later by applyDeferred.
 */
#include "modules/generators/AudioLooper.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/MainController.h"
#include "nodes/analysis/PitchDetector.h"

#include <cmath>
#include <limits>

namespace vantor
{

namespace
{
const juce::Identifier syncModeId ("SyncMode");
const juce::Identifier loopEnabledId ("LoopEnabled");
const juce::Identifier pitchTrackingId ("PitchTracking");
const juce::Identifier rootNoteId ("RootNote");
const juce::Identifier sampleStartModId ("SampleStartMod");
const juce::Identifier reversedId ("Reversed");

// The transposition limit the engines get while synchronised.
constexpr double tonalityLimit = 0.17;

// Stored values a real instrument fits in: sync modes far beyond the table,
// the MIDI note range, ten minutes of start modulation.
struct StoredRange
{
    const juce::Identifier* id;
    int index;
    // Handed to ValueTreeReader::toFloat when restoring; exporting writes the current value
    // without them.
    float min, max;
};

// Drives both export and restore, so a parameter without a row here would be neither saved nor
// loaded. Each row carries its own index, so the order of the rows need not follow the order in
// which the constructor adds the names.
const StoredRange storedRanges[] = {
    { &syncModeId, AudioLooper::SyncMode, -1000.0f, 1000.0f },
    { &pitchTrackingId, AudioLooper::PitchTracking, 0.0f, 1.0f },
    { &loopEnabledId, AudioLooper::LoopEnabled, 0.0f, 1.0f },
    { &rootNoteId, AudioLooper::RootNote, 0.0f, 127.0f },
    { &sampleStartModId, AudioLooper::SampleStartMod, 0.0f, 600000.0f },
    { &reversedId, AudioLooper::Reversed, 0.0f, 1.0f },
};

// Equal temperament with note 69 at 440 Hz; twelve notes up double the frequency, so 81 gives 880
// and 57 gives 220.
double noteFrequency (int note) noexcept
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}
} // namespace

//==============================================================================
AudioLooperVoice::AudioLooperVoice (ModulatorSynth* o)
    : ModulatorSynthVoice (o)
{
    // The rate difference of file and module is taken care of by the ratio
    // and the transposition, so the holder never resamples.
    stretcher.setResampleRatio (1.0, nullptr, 0);
}

// The unchecked cast relies on these voices being made by an AudioLooper, as its constructor does.
AudioLooper& AudioLooperVoice::getLooper() noexcept
{
    return *static_cast<AudioLooper*> (getOwnerSynth());
}

// Returns the loop relative to the start of the range, the same origin the read position counts
// from. A range of 100 to 1100 with a loop of 300 to 700 gives start 200 and length 400.
AudioLooperVoice::LoopBounds AudioLooperVoice::getLoopBounds (juce::Range<int> range, juce::Range<int> loop, bool looping) noexcept
{
    const auto length = range.getLength();

    if (! looping)
        return { 0, length };

    // The loop range as the buffer clips it: inside the range, the whole
    // range while it encloses nothing.
    auto start = range.getStart();
    auto end = range.getEnd();

    // A loop that is empty or begins at or behind the range's end is ignored, which leaves the
    // whole range.
    if (! loop.isEmpty() && loop.getStart() < range.getEnd())
    {
        start = juce::jmax (loop.getStart(), range.getStart());
        // The outer jmax stops the end from falling before the start. A loop of 0 to 50 against a
        // range from 100 gives start and end 100, so length 0, and the check below then takes the
        // whole range.
        end = juce::jmax (start, juce::jmin (range.getEnd(), loop.getEnd()));
    }

    LoopBounds b { juce::jmax (0, start - range.getStart()), end - start };

    // A loop of no length would wrap by nothing: the range loops instead.
    if (b.length <= 0 || b.start + b.length > length)
        b = { 0, length };

    return b;
}

// Turns a position that may run past the loop into a sample index inside the range. With loop
// start 200 and length 400, position 650 reads 200 + 450 % 400 = 250. Reversed, it counts back
// from the last sample: in a range of 1000, position 450 reads 999 - 50 = 949.
int AudioLooperVoice::getReadIndex (juce::int64 p, LoopBounds b, int rangeLength, bool reversed) noexcept
{
    // At least 1, because the modulo below would otherwise divide by zero.
    const auto f = (juce::int64) juce::jmax (1, b.length);
    const auto o = (juce::int64) rangeLength - 1;

    juce::int64 index;

    if (reversed)
        index = o - (p >= f ? p % f : p);
    else
        index = p < b.start ? p : b.start + (p - b.start) % f;

    // The inner jmax keeps the upper limit from dropping below the lower one for an empty range,
    // where o is -1.
    return (int) juce::jlimit ((juce::int64) 0, juce::jmax ((juce::int64) 0, o), index);
}

// Sets up the read position and step for a new note and, when synchronised, feeds the stretcher
// its first input so that the note does not begin with the engine's latency.
void AudioLooperVoice::startNote (int note, float velocity, juce::SynthesiserSound* sound, int pitchWheel)
{
    ModulatorSynthVoice::startNote (note, velocity, sound, pitchWheel);

    auto& looper = getLooper();
    const auto voiceRate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;

    uptime = (double) getStartEvent().getStartOffset();

    // Drawn once per note, so notes begin at different points within the modulation time: 100 ms
    // in a file of 48000 Hz with r = 0.5 moves the start by 2400 samples.
    auto r = random.nextFloat();
    r = r >= 1.0f ? 0.9999999f : r;

    // Held until the method returns, because buffer and the sample pointers taken from it must
    // stay valid during priming.
    const ProcessorWithExternalData::ScopedSlotRead slot (looper);
    auto& buffer = looper.getAudioFileBuffer();
    const SpinReadWriteLock::ScopedRead sl (buffer.getDataLock());
    const auto& b = buffer.getBuffer();
    const auto fileRate = looper.getFileSampleRate();

    // The start modulation is a time: in file samples at the file's rate.
    uptime += (double) looper.getSampleStartModMs() / 1000.0 * (fileRate > 0.0 ? fileRate : voiceRate) * (double) r;

    // An empty buffer gives a step of 0; calculateBlock ends such a voice at its next block.
    auto increment = (b.getNumChannels() > 0 && b.getNumSamples() > 0) ? 1.0 : 0.0;

    // Makes up for differing rates: a 44100 Hz file in an 88200 Hz voice advances by half a sample
    // per output sample.
    if (fileRate > 0.0)
        increment *= fileRate / voiceRate;

    increment *= looper.getMainController()->getGlobalPitchFactor();

    if (looper.isPitchTracking())
    {
        // In double: a root note set to the end of int's range would overflow.
        const auto semitones = juce::jlimit (-120.0, 120.0, (double) note + (double) getTransposeAmount() - (double) looper.getRootNote());
        // Twelve semitones above the root note double the step. The limit of 120 either way keeps
        // the factor between 1/1024 and 1024.
        increment *= std::pow (2.0, semitones / 12.0);
    }

    // An infinite or NaN step would spoil uptime for good and make its casts to integer undefined.
    uptimeDelta = std::isfinite (increment) ? increment : 0.0;

    if (! looper.isSynchronised() || b.getNumSamples() == 0 || b.getNumChannels() == 0)
        return;

    // Priming reads its latency's worth of input from the start position;
    // a holder busy with a reconfiguration, or too little input left,
    // starts without it (the engine then starts from silence).
    const juce::ScopedTryLock tl (stretcher.getLock());

    if (! tl.isLocked() || ! stretcher.isEnabled())
        return;

    const auto ratio = looper.getTempoSyncer().computeRatio (1.0) * (fileRate > 0.0 ? fileRate / voiceRate : 1.0);
    const auto start = (int) juce::jlimit (0.0, (double) b.getNumSamples(), std::round (uptime));
    const auto latency = ratio > 0.0 ? stretcher.getLatency (ratio) : -1.0;

    // Written as a negated comparison so that NaN fails as well as the -1 that marks an unusable
    // ratio.
    if (! (latency >= 0.0) || latency > (double) (b.getNumSamples() - start))
    {
        stretcher.getEngine()->reset();
        return;
    }

    // A mono file feeds its single channel to both sides.
    const float* inputs[2] = { b.getReadPointer (0, start), b.getReadPointer (b.getNumChannels() > 1 ? 1 : 0, start) };
    // The position moves on by what priming reports, so that the first block continues from there
    // and does not repeat that input.
    uptime += (double) stretcher.tryPrime (inputs, ratio);
}

// Reads with linear interpolation between two neighbouring samples. At the end of a voice that
// does not loop it sets ended and leaves the reset to the caller, since the samples already
// written still have to pass the effects.
void AudioLooperVoice::renderFree (int startSample, int numSamples, const float* left, const float* right, LoopBounds bounds,
                                   int rangeLength, bool isLooping, bool isReversed, bool& ended)
{
    // Indexed by the position in the whole block, like voiceBuffer, and not from startSample.
    // Without pitch values the step is constant.
    const auto* pitch = getOwnerSynth()->getVoicePitchValues();
    auto* outL = voiceBuffer.getWritePointer (0);
    auto* outR = voiceBuffer.getWritePointer (1);
    const auto f = (juce::int64) bounds.length;

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        const auto p = (juce::int64) uptime;

        // Interpolation needs p and p + 1 inside the length: with f = 1000, position 998 still
        // plays and 999 ends the voice.
        if (! isLooping && p + 2 > f)
        {
            // Clears the rest of the section, so that nothing left in the buffer from earlier
            // reaches the effects.
            voiceBuffer.clear (i, startSample + numSamples - i);
            ended = true;
            break;
        }

        const auto a = getReadIndex (p, bounds, rangeLength, isReversed);
        const auto b = getReadIndex (p + 1, bounds, rangeLength, isReversed);
        const auto x = (float) (uptime - (double) p);

        outL[i] = (1.0f - x) * left[a] + x * left[b];
        outR[i] = (1.0f - x) * right[a] + x * right[b];

        uptime += pitch != nullptr ? (double) pitch[i] * uptimeDelta : uptimeDelta;
    }

    // A looping position is kept inside the loop, so that it never grows
    // beyond what a double counts exactly.
    if (isLooping && f > 0 && uptime >= (double) (bounds.start + f))
        uptime = (double) bounds.start + std::fmod (uptime - (double) bounds.start, (double) f);
}

// Feeds the stretcher as much input as the tempo ratio asks for and carries on at the range's
// start when the input runs out. A block that crosses the end takes two process calls, one for
// each side.
void AudioLooperVoice::renderSynced (int startSample, int numSamples, const float* const* inputs, int rangeLength)
{
    auto& looper = getLooper();
    const auto* pitch = getOwnerSynth()->getVoicePitchValues();
    const auto fileRate = looper.getFileSampleRate();
    const auto voiceRate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;

    // Input samples per output sample: the tempo ratio at the file's rate.
    const auto perOutput = looper.getTempoSyncer().computeRatio (1.0) * (fileRate > 0.0 ? fileRate / voiceRate : 1.0);

    const juce::ScopedTryLock tl (stretcher.getLock());

    // The negated comparison also rejects a NaN ratio, by which the code below divides. uptime is
    // left alone here, so playback resumes from the same place after the silence.
    if (! tl.isLocked() || ! stretcher.isEnabled() || ! (perOutput > 0.0) || rangeLength <= 0)
    {
        voiceBuffer.clear (startSample, numSamples);
        return;
    }

    // The note's pitch (with the file's rate) as the engine's transposition.
    stretcher.setTransposeFactor ((pitch != nullptr ? (double) pitch[startSample] : 1.0) * uptimeDelta, tonalityLimit);

    const auto o = rangeLength - 1;
    // Limited to the last sample, so the input pointers start inside the range whatever uptime
    // holds.
    const auto h = (int) juce::jlimit (0.0, (double) o, std::round (uptime));
    auto count = numSamples;
    auto j = (double) count * perOutput;
    auto m = 0;
    auto k = 0;

    // With a range of 1000, h = 900, 200 output samples and a ratio of 1, j is 200 but 99 samples
    // remain before the last index. So m and k become 101, count and j become 99, and the next
    // block starts at position 101.
    if ((double) h + j > (double) o)
    {
        // The input beyond the range's end continues from its start.
        m = (int) juce::jmin ((double) rangeLength, j - (double) (o - h));
        // The share of the output that belongs to the wrapped input. Its limit of count keeps the
        // first part from getting a negative length.
        k = (int) std::lround (juce::jlimit (0.0, (double) count, (double) m / perOutput));
        count -= k;
        j = (double) (o - h);
    }

    const float* in[2] = { inputs[0] + h, inputs[1] + h };
    float* out[2] = { voiceBuffer.getWritePointer (0, startSample), voiceBuffer.getWritePointer (1, startSample) };

    // count can be 0 when the position is already at the range's end. The section is then cleared
    // first and the wrapped part below writes over it.
    if (count > 0)
        stretcher.process (in, (int) std::lround (j), out, count);
    else
        voiceBuffer.clear (startSample, numSamples);

    uptime = (double) h + j;

    if (m >= 1)
    {
        const float* wrapped[2] = { inputs[0], inputs[1] };
        // count has already been reduced by k, so this continues right behind the first part.
        float* rest[2] = { out[0] + count, out[1] + count };

        if (k > 0)
            stretcher.process (wrapped, m, rest, k);

        uptime = (double) m;
    }
}

// Renders one section of a block. Both locks cover the reading of the buffer and are released
// before the effects run, so that effect processing does not hold up a thread waiting to change
// the buffer.
void AudioLooperVoice::calculateBlock (int startSample, int numSamples)
{
    auto& looper = getLooper();
    auto ended = false;

    {
        const ProcessorWithExternalData::ScopedSlotRead slot (looper);
        auto& buffer = looper.getAudioFileBuffer();
        const SpinReadWriteLock::ScopedRead sl (buffer.getDataLock());
        const auto& b = buffer.getBuffer();
        const auto range = buffer.getCurrentRangeWhileReading();
        // Limited to the samples the buffer really holds, because the render methods trust this
        // length for their indices.
        const auto rangeLength = juce::jmin (range.getLength(), b.getNumSamples());
        const auto isLooping = looper.isLooping();

        // Ends the voice when there is nothing to read, or when a position without looping already
        // lies behind the range, as a large start modulation can cause.
        if (b.getNumChannels() == 0 || rangeLength <= 0 || (! isLooping && uptime > (double) rangeLength))
        {
            voiceBuffer.clear (startSample, numSamples);
            resetVoice();
            return;
        }

        const auto bounds = getLoopBounds ({ range.getStart(), range.getStart() + rangeLength }, buffer.getLoopRangeWhileReading(), isLooping);
        const float* inputs[2] = { b.getReadPointer (0), b.getReadPointer (b.getNumChannels() > 1 ? 1 : 0) };
        const auto isReversed = looper.isReversed();

        if (looper.isSynchronised())
            renderSynced (startSample, numSamples, inputs, rangeLength);
        else
            renderFree (startSample, numSamples, inputs[0], inputs[1], bounds, rangeLength, isLooping, isReversed, ended);

        applyGainModulation (startSample, numSamples);

        // One voice alone reports its position; otherwise several sounding voices would make the
        // display jump between them.
        if (looper.isLastStartedVoice (this) && bounds.length != 0)
        {
            const auto a = (juce::int64) uptime;
            const auto f = (juce::int64) bounds.length;
            // Reversed, the shown position runs downwards: with f = 400 and a = 450 it is 400 - 50
            // = 350.
            const auto d = isReversed ? (a >= f ? f - a % f : f - a)
                                      : (a < bounds.start ? a : bounds.start + (a - bounds.start) % f);
            buffer.sendDisplayIndexMessage ((float) d);
        }
    }

    looper.getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);

    // Comes after the effects, so the voice's last samples are still processed as part of a
    // running voice.
    if (ended)
        resetVoice();
}

// The display value is set to -1 by the last started voice alone, so an older voice that ends does
// not disturb the display of a newer one.
void AudioLooperVoice::resetVoice()
{
    auto& looper = getLooper();

    if (looper.isLastStartedVoice (this))
        looper.setDisplayValue (0, -1.0f);

    ModulatorSynthVoice::resetVoice();
}

//==============================================================================
AudioLooper::Documentation::Documentation()
{
    title = "Audio Loop Player";
    text = "Plays a single audio sample: looped, reversed, transposed from a root note or synchronised to the host tempo.\n";

    const auto add = [this] (int index, const char* id, const char* name, const char* description)
    {
        parameters.add ({ index, id, name, description, {} });
    };

    add (SyncMode, "SyncMode", "Sync Mode", "Syncs the looper to the host tempo");
    add (LoopEnabled, "LoopEnabled", "Loop Enabled", "Enables looped playback");
    add (PitchTracking, "PitchTracking", "Pitch Tracking", "Repitches the sample based on the note and the root note.");
    add (RootNote, "RootNote", "Root Note", "Sets the root note when pitch tracking is enabled");
    add (SampleStartMod, "SampleStartMod", "Sample Start modulation", "Modulates the sample start");
    add (Reversed, "Reversed", "Reversed", "Reverses the sample");
}

AudioLooper::AudioLooper (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices),
      AudioSampleProcessor (mc)
{
    finaliseModulationChains();

    for (const auto& p : { syncModeId, loopEnabledId, pitchTrackingId, rootNoteId, sampleStartModId, reversedId })
        addParameterName (p);

    updateParameterSlots();

    // The pointer is kept so that the destructor removes the listener from the very buffer it was
    // added to.
    listenedBuffer = &getAudioFileBuffer();
    listenedBuffer->getUpdater().addEventListener (this);

    for (int i = 0; i < numVoices; ++i)
        addVoice (new AudioLooperVoice (this));

    addSound (new AudioLooperSound());
}

AudioLooper::~AudioLooper()
{
    // Comes first, so that no deferred call reaches an object that is being taken apart.
    deferred.cancelPendingUpdate();

    // The controller was given a pointer to the member tempoSyncer, which must be withdrawn before
    // the member is destroyed.
    if (tempoListenerRegistered)
        getMainController()->removeTempoListener (&tempoSyncer);

    if (listenedBuffer != nullptr)
        listenedBuffer->getUpdater().removeEventListener (this);
}

juce::String AudioLooper::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String AudioLooper::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

std::unique_ptr<ProcessorDocumentation> AudioLooper::createDocumentation() const
{
    return std::make_unique<Documentation>();
}

float AudioLooper::getAttribute (int index) const
{
    switch (index)
    {
        case SyncMode:       return (float) syncMode.load();
        case LoopEnabled:    return looping.load() ? 1.0f : 0.0f;
        case PitchTracking:  return pitchTracking.load() ? 1.0f : 0.0f;
        case RootNote:       return (float) rootNote.load();
        case SampleStartMod: return (float) sampleStartMod.load();
        case Reversed:       return reversed.load() ? 1.0f : 0.0f;
        // Indices below the looper's own go to the base class; others, negative ones included,
        // give -1.
        default:             return index >= 0 && index < numModulatorSynthParameters ? ModulatorSynth::getAttribute (index) : -1.0f;
    }
}

float AudioLooper::getDefaultValue (int index) const
{
    switch (index)
    {
        case SyncMode:       return 0.0f;
        case LoopEnabled:    return 1.0f;
        case PitchTracking:  return 0.0f;
        case RootNote:       return 64.0f;
        case SampleStartMod: return 0.0f;
        case Reversed:       return 0.0f;
        default:             return index >= 0 && index < numModulatorSynthParameters ? ModulatorSynth::getDefaultValue (index) : -1.0f;
    }
}

void AudioLooper::setInternalAttribute (int index, float value)
{
    switch (index)
    {
        case SyncMode:      setSyncMode (truncatedAttribute (value)); break;
        case LoopEnabled:   looping.store (value > 0.5f); break;
        case PitchTracking: pitchTracking.store (value > 0.5f); break;
        case RootNote:      rootNote.store (truncatedAttribute (value)); break;
        case SampleStartMod:
        {
            const auto ms = truncatedAttribute (value);
            // Negative times become 0, so the modulation can move a note's start forwards but not
            // back.
            sampleStartMod.store (ms < 1 ? 0 : ms);
            break;
        }
        case Reversed:      reversed.store (value > 0.5f); break;
        default:
            if (index >= 0 && index < numModulatorSynthParameters)
                ModulatorSynth::setInternalAttribute (index, value);
            break;
    }
}

// Maps a mode to its factor for the beat length. Modes without a case, including stored values far
// outside the table such as 500, count as 1.
double AudioLooper::getBeatMultiplier (int mode) noexcept
{
    switch (mode)
    {
        case freeRunningMode: return 0.0;
        case 3:               return 2.0;
        case 4:               return 4.0;
        case 5:               return 8.0;
        case 6:               return 16.0;
        case 7:               return 32.0;
        case 8:               return 48.0;
        case 9:               return 64.0;
        default:              return 1.0;
    }
}

void AudioLooper::setSyncMode (int mode)
{
    syncMode.store (mode);

    // Free running keeps the previous multiplier, so its 0 never reaches
    // tempoSyncer.setSourceLength through updateSync.
    if (mode != freeRunningMode)
        beatMultiplier.store (getBeatMultiplier (mode));

    // Engines are made and the tempo listeners changed off the audio thread.
    if (MainController::KillStateHandler::isAudioThread (getMainController()))
    {
        // Set before the trigger, so the callback is sure to find it. Several changes in a row end
        // in one updateSync that uses the latest mode; until the engines are on, renderSynced
        // writes silence.
        syncPending.store (true);
        deferred.triggerAsyncUpdate();
        return;
    }

    updateSync();
}

// Brings the file's rate, the source length and the stretchers in line with the loaded file, then,
// if switchEngines is set, the tempo listener and the engines in line with the sync mode.
void AudioLooper::updateSync (bool switchEngines)
{
    auto& buffer = getAudioFileBuffer();
    const auto rate = buffer.getSampleRate();
    const auto total = buffer.getTotalRange().getLength();

    // 0 stands for an unusable rate; the voices test for it and then do without a rate correction.
    fileSampleRate.store (rate > 0.0 && std::isfinite (rate) ? rate : 0.0);

    if (total > 0 && rate > 0.0)
    {
        tempoSyncer.setSourceLength (rate, total, beatMultiplier.load());

        for (int i = 0; i < getNumVoices(); ++i)
            if (auto* v = dynamic_cast<AudioLooperVoice*> (getVoiceUnlocked (i)))
                v->getStretcher().prepare (2, rate);
    }

    if (! switchEngines)
        return;

    const auto synced = isSynchronised();
    auto* first = dynamic_cast<AudioLooperVoice*> (getVoiceUnlocked (0));

    // The first voice can speak for the others because the loop below switches them together.
    // Without this test each call would set every engine again.
    if (first != nullptr && first->getStretcher().isEnabled() == synced && tempoListenerRegistered == synced)
        return;

    // Acts on a change alone, so the listener is neither added twice nor removed without having
    // been added.
    if (synced != tempoListenerRegistered)
    {
        if (synced)
            getMainController()->addTempoListener (&tempoSyncer);
        else
            getMainController()->removeTempoListener (&tempoSyncer);

        tempoListenerRegistered = synced;
    }

    for (int i = 0; i < getNumVoices(); ++i)
        if (auto* v = dynamic_cast<AudioLooperVoice*> (getVoiceUnlocked (i)))
            v->getStretcher().setEnabled (synced, {});
}

void AudioLooper::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    ModulatorSynth::prepareToPlay (sampleRate, samplesPerBlock);
    updateSync();
}

void AudioLooper::bufferWasLoaded()
{
    // The loading thread holds the buffer's write lock here: the tempo
    // listeners (behind the audio lock) stay as they are.
    updateSync (false);

    // Without pitch tracking the root note has no effect on playback, so the detection is spared
    // and the set value stays.
    if (! pitchTracking.load())
        return;

    // Neither the copy nor the detection runs under the write lock, which
    // would hold up the audio thread's reads meanwhile: the message thread
    // copies the range under the read lock at its next tick.
    if (getAudioFileBuffer().getDataLock().isWriteLockedByCurrentThread() && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        detectionPending.store (true);
        deferred.triggerAsyncUpdate();
        return;
    }

    detectRootNote();
}

void AudioLooper::bufferWasModified()
{
    // A changed range is handled like a new file, so with pitch tracking on the root note is
    // detected again.
    bufferWasLoaded();
}

void AudioLooper::applyDeferred()
{
    // exchange clears the flag before the work starts, so a request that arrives during the work
    // sets it again and is not lost.
    if (syncPending.exchange (false))
        updateSync();

    if (detectionPending.exchange (false))
        detectRootNote();
}

// Works on a private copy, so the read lock is held for the copying and not for the much longer
// detection. An empty buffer leaves the copy without samples and the root note as it was.
void AudioLooper::detectRootNote()
{
    auto& buffer = getAudioFileBuffer();
    const auto rate = buffer.getSampleRate();
    juce::AudioSampleBuffer copy;
    {
        const SpinReadWriteLock::ScopedRead sl (buffer.getDataLock());
        const auto& b = buffer.getBuffer();

        if (b.getNumChannels() > 0 && b.getNumSamples() > 0)
            copy.makeCopyOf (b);
    }

    if (copy.getNumSamples() == 0 || ! (rate > 0.0))
        return;

    // The file's own rate: the module's would misplace a file recorded at
    // another rate.
    const auto frequency = PitchDetector::detectPitch (copy, 0, copy.getNumSamples(), rate);
    const auto note = getNoteForFrequency (frequency);

    // Goes through setAttribute and not straight to rootNote, so that listeners are notified of
    // the detected note.
    if (note >= 0)
        setAttribute (RootNote, (float) note, dispatch::sendNotificationAsync);
}

// Finds the note whose band holds the frequency, or -1. The midpoints are taken in Hz: note 69
// spans about 427.7 to 453.1, so 450 Hz gives 69 and 455 Hz gives 70.
int AudioLooper::getNoteForFrequency (double frequency) noexcept
{
    // Zero, NaN and infinity belong to no note; NaN passes the first test and is caught by
    // isfinite.
    if (! (frequency != 0.0) || ! std::isfinite (frequency))
        return -1;

    // Band 0 reaches up to half the frequency of note 1; band n spans the
    // midpoints to its neighbours.
    if (frequency >= 0.0 && frequency < noteFrequency (1) * 0.5)
        return 0;

    for (int n = 1; n <= 125; ++n)
    {
        const auto low = 0.5 * (noteFrequency (n - 1) + noteFrequency (n));
        const auto high = 0.5 * (noteFrequency (n) + noteFrequency (n + 1));

        if (frequency >= low && frequency < high)
            return n;
    }

    // Negative frequencies and those above the band of note 125 end here, and detectRootNote then
    // leaves the root note alone.
    return -1;
}

//==============================================================================
juce::ValueTree AudioLooper::exportAsValueTree() const
{
    auto v = ModulatorSynth::exportAsValueTree();

    for (const auto& r : storedRanges)
        v.setProperty (*r.id, (double) getAttribute (r.index), nullptr);

    AudioSampleProcessor::saveToValueTree (v);
    return v;
}

void AudioLooper::restoreFromValueTree (const juce::ValueTree& v)
{
    ModulatorSynth::restoreFromValueTree (v);
    AudioSampleProcessor::restoreFromValueTree (v);

    // Uses setInternalAttribute, so a stored sync mode takes the same route as a changed
    // parameter: setSyncMode picks the multiplier and switches the engines or defers that.
    for (const auto& r : storedRanges)
        setInternalAttribute (r.index, ValueTreeReader::toFloat (v.getProperty (*r.id), r.min, r.max, 0.0f));
}

} // namespace vantor
