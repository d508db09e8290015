/*
 * Mixes a decaying click of sine and noise into the block whenever the player's position has moved
 * to another beat. The setter stores converted values in atomics, which applyEffect reads once per
 * block. The last beat, the click gain and the phase are carried from block to block, so a click
 * rings on past the block it started in. A restore looks up the player by its id before it sets
 * the numbers.
 */
#include "modules/effects/MidiMetronome.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/MainController.h"

#include <cmath>
#include <limits>

namespace vantor
{

namespace
{
// Export and restore index this with the Parameters values, so the order must stay that of the
// enum.
const juce::Identifier parameterIds[] = { "Enabled", "Volume", "NoiseAmount" };
const juce::Identifier playerIdProperty ("PlayerID");

// Cut to a whole number, clamped to the range of int.
int toWholeNumber (double value, int fallback) noexcept
{
    return ValueTreeReader::clampToInt (value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), fallback);
}
} // namespace

MidiMetronome::MidiMetronome (MainController* mc, const juce::String& id)
    : ChildlessMasterEffect (mc, id)
{
    for (const auto& p : parameterIds)
        addParameterName (p);

    finaliseModulationChains();
    random.setSeedRandomly();
}

MidiMetronome::~MidiMetronome() = default;

//==============================================================================
float MidiMetronome::getAttribute (int index) const
{
    switch (index)
    {
        case Enabled: return enabled.load() ? 1.0f : 0.0f;

        case Volume:
        {
            const auto gain = volumeGain.load();
            // The initial gain of 0.25 reads as about -12.04 dB; a gain of 0 has no finite
            // logarithm and reads as -100.
            return gain > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (gain)) : -100.0f;
        }

        case NoiseAmount: return noiseAmount.load();
        default:          return 0.0f;
    }
}

float MidiMetronome::getDefaultValue (int index) const
{
    switch (index)
    {
        case Volume:      return -12.0f;
        case NoiseAmount: return 0.5f;
        default:          return 0.0f;
    }
}

void MidiMetronome::setInternalAttribute (int index, float newValue)
{
    switch (index)
    {
        case Enabled: enabled.store (newValue > 0.5f); break;

        case Volume:
        {
            // A NaN fails the comparison and ends as 0; 10 dB is cut to 6, which gives 10^0.3,
            // about 2.
            const auto gain = newValue > -100.0f ? std::pow (10.0f, juce::jmin (newValue, 6.0f) / 20.0f) : 0.0f;
            volumeGain.store (std::isfinite (gain) ? gain : 0.0f);
            break;
        }

        case NoiseAmount:
            // A NaN or an infinity leaves the old amount in place; a NaN would spread to the
            // output through the sum in applyEffect.
            if (std::isfinite (newValue))
                noiseAmount.store (juce::jlimit (0.0f, 1.0f, newValue));

            break;

        default: break;
    }
}

void MidiMetronome::connectToPlayer (Processor* module)
{
    // Under the audio lock: a block reads the reference while it renders.
    auto* mc = getMainController();
    const LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock, mc != nullptr);
    player = dynamic_cast<MidiPlayerView*> (module);
}

//==============================================================================
void MidiMetronome::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    auto* p = player.get();

    // The click state stays untouched here, so a click cut by switching off goes on from its last
    // gain when the beat is still the same.
    if (! enabled.load (std::memory_order_relaxed) || p == nullptr)
        return;

    MidiPlayerView::SequenceInfo info;
    const auto hasSequence = p->getCurrentSequenceInfo (info);

    if (hasSequence)
    {
        numerator = toWholeNumber (info.numerator, 4);
        denominator = toWholeNumber (info.denominator, 4);
    }

    const auto stop = [this]
    {
        // The click gain is left alone: after -1 the next beat from 0 up counts as new and sets
        // gain and phase again.
        lastBeat = -1;
        phaseIncrement = 0.0;
    };

    if (! hasSequence || p->getPlayState() == 0)
    {
        stop();
        return;
    }

    // The position is a fraction of the sequence: halfway through 16 quarters in 6/8 this is 0.5 x
    // 16 x 8 x 0.25 = 16, and 16 % 6 = 4 is not the start of a bar.
    positionInBeats = p->getPlaybackPosition() * info.lengthInQuarters * (double) denominator * 0.25;
    // With floor a position just below 0 gives -1, no beat, where a plain cut would give beat 0.
    const auto beat = toWholeNumber (std::floor (positionInBeats), -1);

    if (beat == -1)
    {
        stop();
        return;
    }

    // A jump back, such as a loop to beat 0, counts as new too. The test runs once a block, so a
    // click starts on a block's first sample.
    if (beat != lastBeat && beat >= 0)
    {
        // A numerator of 0 would leave the bar test without a value.
        const auto beatsPerBar = numerator != 0 ? numerator : 1;

        clickGain = 1.0f;
        phase = 0.0;
        // At 44100 Hz these steps are about 1404 Hz and 702 Hz; the pitch follows the sample rate.
        phaseIncrement = beat % beatsPerBar == 0 ? 0.2 : 0.1;
        lastBeat = beat;
    }

    if (clickGain == 0.0f || numSamples <= 0)
        return;

    buffer.setNotClear();

    const auto noise = noiseAmount.load (std::memory_order_relaxed);
    const auto volume = volumeGain.load (std::memory_order_relaxed);
    auto* left = buffer.getWritePointer (0, startSample);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, startSample) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        // The gain halves in about 577 samples.
        clickGain *= 0.9988f;
        const auto r = random.nextFloat();
        // The noise term lies from -0.5 up to just below 0 before gain and amount are applied.
        const auto value = ((float) std::sin (phase) * clickGain * (1.0f - noise) + (r * 0.5f - 0.5f) * clickGain * noise) * volume;
        phase += phaseIncrement;

        left[i] += value;

        if (right != nullptr)
            right[i] += value;
    }
}

//==============================================================================
juce::ValueTree MidiMetronome::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();

    auto* module = dynamic_cast<Processor*> (player.get());
    v.setProperty (playerIdProperty, module != nullptr ? module->getId() : juce::String(), nullptr);

    for (int i = 0; i < numParameters; ++i)
        v.setProperty (parameterIds[i], (double) getAttribute (i), nullptr);

    return v;
}

void MidiMetronome::restoreFromValueTree (const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree (v);

    const auto playerId = ValueTreeReader::toText (v.getProperty (playerIdProperty));
    Processor* found = nullptr;

    // Without an id, or without a match, found stays null and the call below drops a player held
    // before.
    if (playerId.isNotEmpty())
        if (auto* mc = getMainController())
            found = findProcessorWithId (mc->getRootChain(), playerId);

    connectToPlayer (found);
    sendOtherChangeMessage (4, dispatch::sendNotificationAsync);

    for (int i = 0; i < numParameters; ++i)
        setInternalAttribute (i, ValueTreeReader::toFloat (v.getProperty (parameterIds[i]), 0.0f));
}

} // namespace vantor
