/*
 * Renders one module quantity's modulation block by block. The monophonic modulators are rendered
 * once for the block into a shared buffer, then each voice builds its own values from its
 * voice-start constant, its envelopes and that shared buffer. The result is either a buffer or,
 * when nothing varies, a null pointer plus a constant, and the readers depend on which of the two
 * the last calculated voice left behind. That current-voice state is overwritten by the next
 * voice, so a voice has to be calculated, expanded and read before the next one begins. Only the
 * remembered last and start values are kept per voice.
 */
#include "core/tree/modulation/BufferedChain.h"

#include "core/tree/chains/ModuleFactoryTypes.h"

#include <algorithm>
#include <cstdint>

namespace vantor
{

namespace
{

// Rounds up to the next multiple of 16, so an aligned pointer stays as it is. A float pointer
// moves by at most 3 floats, which the caller must have spare in its allocation.
float* alignTo16Bytes (float* p) noexcept
{
    const auto address = reinterpret_cast<std::uintptr_t> (p);
    return reinterpret_cast<float*> ((address + 15) & ~(std::uintptr_t) 15);
}

} // namespace

//==============================================================================
ModulatorChain::BufferedChain::BufferedChain (const ConstructionData& data)
    : type (data.type)
{
    // The parent is dereferenced right below, and this check exists in debug builds only, so
    // callers must supply one.
    jassert (data.parent != nullptr);

    chain = std::make_unique<ModulatorChain> (data.parent->getMainController(), data.id, data.parent->getVoiceAmount(), data.mode, data.parent);
    chain->setParentProcessor (data.parent);

    if (type == VoiceStartOnly)
    {
        chain->setVoiceStartOnly (true);
        chain->setDisplayValue (1, 1.0f);
    }

    // The neutral value depends on the mode, so the 1.0 defaults of the members are replaced here
    // before anything can read them.
    const auto neutral = Modulation::getNeutralValue (data.mode);

    std::fill (std::begin (lastVoiceValues), std::end (lastVoiceValues), neutral);
    std::fill (std::begin (voiceStartValues), std::end (voiceStartValues), neutral);
    monophonicConstant = neutral;
    currentConstantValue = neutral;
    currentMonophonicValue = neutral;
    lastVoiceStartConstant = neutral;
}

ModulatorChain::BufferedChain::~BufferedChain()
{
    // Members are destroyed in reverse order of declaration, which would free the buffers first.
    // The explicit reset ends the chain while they and the callback still exist.
    chain.reset();
}

//==============================================================================
void ModulatorChain::BufferedChain::prepareToPlay (double sampleRate, int blockSize)
{
    chain->prepareToPlay (sampleRate, blockSize);

    // A VoiceStartOnly chain leaves with its buffer pointers still null, which is what the later
    // null checks rely on.
    if (type != Normal)
        return;

    const auto n = juce::jmax (0, blockSize);
    // Each buffer holds n floats, not n / 8, because expansion to audio rate happens in place. The
    // 48 extra floats cover the alignment shifts: a block size of 512 asks for 1584 floats.
    const auto required = 3 * n + 48;

    if (required > allocatedSize)
    {
        heap.allocate ((size_t) required, true);
        allocatedSize = required;
    }

    // Recomputed on each call, even without a reallocation, because the spacing of the buffers
    // follows the current block size.
    voiceValues = alignTo16Bytes (heap.get());
    monophonicValues = alignTo16Bytes (voiceValues + n);
    scratch = alignTo16Bytes (monophonicValues + n);

    // A pointer into the previous block must not survive it.
    currentVoiceValues = nullptr;
    valuesAtAudioRate = false;
}

//==============================================================================
float ModulatorChain::BufferedChain::combine (float a, float b) const noexcept
{
    return Modulation::combineWithMode (chain->getMode(), a, b);
}

// Pan offsets add up, while values of the other modes multiply. The loop runs forward over
// separate buffers and does nothing for a count of 0.
void ModulatorChain::BufferedChain::combineInto (float* dest, const float* source, int numValues) const noexcept
{
    if (chain->getMode() == Modulation::PanMode)
    {
        for (int k = 0; k < numValues; ++k)
            dest[k] += source[k];
    }
    else
    {
        for (int k = 0; k < numValues; ++k)
            dest[k] *= source[k];
    }
}

bool ModulatorChain::BufferedChain::hasMonophonicValues() const noexcept
{
    return type == Normal && monophonicValues != nullptr && chain->hasMonophonicTimeModulation();
}

//==============================================================================
float ModulatorChain::BufferedChain::startVoice (int voiceIndex)
{
    // Two values come out of a voice start. s is the complete level at the start, monophonic part
    // included, and is stored as the point from which the first expansion ramps; c is the voice's
    // constant alone.
    auto s = chain->getNeutralValue();

    if (options.includeMonophonicValues && chain->hasMonophonicTimeModulation())
        s = combine (s, monophonicConstant);

    // The chain's voice start also rebuilds the start value of the
    // monophonic envelopes; without it that value belongs to an earlier voice.
    if (chain->hasVoiceModulators())
    {
        s = combine (s, chain->startVoice (voiceIndex));
        s = combine (s, chain->getMonophonicEnvelopeStartValue());
    }

    const auto c = chain->getConstantVoiceValue (voiceIndex);

    lastVoiceStartConstant = c;
    currentConstantValue = c;

    if (juce::isPositiveAndBelow (voiceIndex, ModulatorChain::maxVoices))
    {
        // Storing the new constant as the last value as well keeps the first block from gliding
        // from the level of an earlier voice in this slot.
        lastVoiceValues[voiceIndex] = c;
        voiceStartValues[voiceIndex] = s;
    }

    return c;
}

void ModulatorChain::BufferedChain::stopVoice (int voiceIndex)
{
    if (chain->hasVoiceModulators())
        chain->stopVoice (voiceIndex);
}

void ModulatorChain::BufferedChain::handleVantorEvent (const VantorEvent& e)
{
    if (chain->hasAnyActiveModulator())
        chain->handleVantorEvent (e);
}

void ModulatorChain::BufferedChain::resetConstantValue() noexcept
{
    currentVoiceValues = nullptr;
    currentConstantValue = chain->getNeutralValue();
}

//==============================================================================
void ModulatorChain::BufferedChain::calculateMonophonicModulationValues (int startSample, int numSamples)
{
    if (! hasMonophonicValues())
        return;

    // Control-rate positions are one eighth of the sample positions. The division drops any
    // remainder, so starts and lengths should be multiples of 8.
    const auto s = startSample / 8;
    const auto n = numSamples / 8;

    // The buffer still holds the previous block's values, possibly expanded to audio rate, so the
    // range is reset before the modulators render into it.
    std::fill (monophonicValues + s, monophonicValues + s + n, chain->getNeutralValue());

    const auto& timeVariant = chain->handler.getActiveTimeVariantModulators();

    for (int i = 0; i < timeVariant.size(); ++i)
        timeVariant[i]->render (monophonicValues, scratch, s, n);

    const auto& mono = chain->handler.getActiveMonophonicEnvelopes();

    for (int i = 0; i < mono.size(); ++i)
        mono[i]->render (0, monophonicValues, scratch, s, n);

    currentMonophonicValue = monophonicValues[s];
}

// Leaves the voice's result in currentVoiceValues and currentConstantValue. The pointer is always
// the start of a buffer, not the start of the range, since the readers add the offset themselves.
void ModulatorChain::BufferedChain::calculateModulationValuesForCurrentVoice (int voiceIndex, int startSample, int numSamples)
{
    if (type == VoiceStartOnly || voiceValues == nullptr)
        return;

    chain->setCurrentVoice (voiceIndex);

    const auto s = startSample / 8;
    const auto n = numSamples / 8;
    const auto neutral = chain->getNeutralValue();
    const auto validVoice = juce::isPositiveAndBelow (voiceIndex, ModulatorChain::maxVoices);
    const auto withMono = options.includeMonophonicValues && hasMonophonicValues();

    valuesAtAudioRate = false;

    if (chain->hasActivePolyMods())
    {
        const auto b = chain->getConstantVoiceValue (voiceIndex);
        // For a voice index out of range both ends are equal, so it never glides and no array is
        // touched.
        const auto a = validVoice ? lastVoiceValues[voiceIndex] : b;
        auto* values = voiceValues + s;

        // A changed voice-start value glides to its new value over one block.
        const auto glides = std::abs (a - b) > 0.01f && n > 0;

        if (glides)
        {
            // From 0.2 to 1.0 over 64 values the step is 0.0125 and the last value written is
            // 0.9875; the next block then starts at 1.0, because the new value is remembered
            // below.
            const auto delta = (b - a) / (float) n;

            for (int k = 0; k < n; ++k)
                values[k] = a + delta * (float) k;
        }
        else
        {
            std::fill (values, values + n, b);
        }

        lastVoiceStartConstant = b;
        currentConstantValue = b;

        if (validVoice)
            lastVoiceValues[voiceIndex] = b;

        if (! chain->hasActivePolyEnvelopes())
        {
            if (withMono)
                combineInto (values, monophonicValues + s, n);

            // Without a glide or monophonic values the buffer holds only copies of b, so the voice
            // is reported as constant.
            currentVoiceValues = (withMono || glides) ? voiceValues : nullptr;
        }
        else
        {
            const auto& poly = chain->handler.getActivePolyEnvelopes();

            for (int i = 0; i < poly.size(); ++i)
            {
                auto* env = poly[i];
                env->render (voiceIndex, voiceValues, scratch, s, n);

                // Runs before the monophonic values are folded in and before the next envelope
                // reuses scratch, so a callback that needs the contents later must copy them.
                if (envelopeRenderCallback)
                    envelopeRenderCallback (voiceIndex, env, scratch, s, n);
            }

            if (withMono)
                combineInto (values, monophonicValues + s, n);

            currentVoiceValues = voiceValues;
        }
    }
    else
    {
        lastVoiceStartConstant = neutral;
        currentConstantValue = neutral;

        // With no active voice modulators the remembered value returns to neutral, so a modulator
        // that becomes active later glides from there.
        if (validVoice)
            lastVoiceValues[voiceIndex] = neutral;

        if (withMono)
        {
            if (options.shareMonophonicBuffer)
            {
                // No copy is made, so writing through the current pointer would change the values
                // for the voices that follow.
                currentVoiceValues = monophonicValues;
            }
            else
            {
                std::copy (monophonicValues + s, monophonicValues + s + n, voiceValues + s);
                currentVoiceValues = voiceValues;
            }
        }
        else
        {
            currentVoiceValues = nullptr;
        }
    }

    // Has to happen before any expansion, as it reads the values by control-rate index.
    setDisplayValueForVoice (voiceIndex, s, n);

    chain->setCurrentVoice (-1);
}

void ModulatorChain::BufferedChain::setDisplayValueForVoice (int voiceIndex, int startIndex, int numValues)
{
    // Voices share one display, so only the most recently started one updates it.
    if (voiceIndex != chain->getLastStartedVoice())
        return;

    auto first = currentVoiceValues != nullptr ? currentVoiceValues[startIndex] : currentConstantValue;

    // Maps the bipolar pan range onto the display: -1 becomes 0, 0 becomes 0.5 and 1 stays 1.
    if (chain->getMode() == Modulation::PanMode)
        first = first * 0.5f + 0.5f;

    chain->setDisplayValue (1, first);

    if (currentVoiceValues != nullptr)
        chain->pushPlotterValues (currentVoiceValues, startIndex, numValues);
}

//==============================================================================
bool ModulatorChain::BufferedChain::expandToAudioRate (float* data, int startSample, int numSamples, float& lastValue) noexcept
{
    const auto numControlValues = numSamples / 8;

    // Fewer than 8 samples contain no control value; lastValue stays untouched and the block
    // counts as constant.
    if (numControlValues <= 0)
        return false;

    const auto* control = data + startSample / 8;
    const auto range = std::minmax_element (control, control + numControlValues);
    const auto lo = *range.first;
    const auto hi = *range.second;

    // A flat block alone is not enough: if all values are 0.5 but lastValue is 0.2, the first 8
    // samples must still ramp up to 0.5. The next flat block is then constant.
    if (lastValue >= lo && lastValue <= hi && hi - lo < 0.001f)
    {
        lastValue = control[0];
        return false;
    }

    const auto controlStart = startSample / 8;
    // Saved now because the loop may overwrite this slot: with 64 samples from 0, the last control
    // value sits at index 7, inside the first output block.
    const auto last = control[numControlValues - 1];

    // Written from the end: block k only overwrites control values after the
    // ones it still needs, and reads its own two before writing.
    for (int k = numControlValues - 1; k >= 0; --k)
    {
        const auto current = data[controlStart + k];
        const auto previous = k == 0 ? lastValue : data[controlStart + k - 1];
        // From 0 to 1 the samples run 0, 0.125 ... 0.875. The target itself is reached on the
        // first sample of the next ramp, so consecutive ramps join without a step.
        const auto delta = (current - previous) * 0.125f;
        auto* out = data + startSample + 8 * k;

        for (int j = 0; j < 8; ++j)
            out[j] = previous + delta * (float) j;
    }

    lastValue = last;
    return true;
}

void ModulatorChain::BufferedChain::expandVoiceValuesToAudioRate (int voiceIndex, int startSample, int numSamples)
{
    if (currentVoiceValues == nullptr)
        return;

    // The shared monophonic values belong to every voice of the block: they
    // are expanded in a copy, never in place.
    if (currentVoiceValues == monophonicValues)
    {
        const auto s = startSample / 8;
        std::copy (monophonicValues + s, monophonicValues + s + numSamples / 8, voiceValues + s);
        currentVoiceValues = voiceValues;
    }

    valuesAtAudioRate = true;

    float fallback = currentConstantValue;
    // The voice's start value doubles as the memory between blocks: expansion ramps from it and
    // leaves the block's last value in it. An invalid index uses a local that is forgotten
    // afterwards.
    auto& lastValue = juce::isPositiveAndBelow (voiceIndex, ModulatorChain::maxVoices) ? voiceStartValues[voiceIndex] : fallback;

    if (expandToAudioRate (currentVoiceValues, startSample, numSamples, lastValue))
    {
        // The voice's constant is already contained in the expanded values.
        currentConstantValue = 1.0f;
    }
    else
    {
        currentConstantValue = lastValue;
        // Nothing was expanded, so the buffer still holds control-rate values; dropping the
        // pointer makes readers use the constant instead.
        currentVoiceValues = nullptr;
        valuesAtAudioRate = false;
    }
}

// Works in place and therefore overwrites control-rate values. The last value is carried to the
// next block in monophonicConstant, which voice starts also use.
void ModulatorChain::BufferedChain::expandMonophonicValuesToAudioRate (int startSample, int numSamples)
{
    if (! hasMonophonicValues())
        return;

    // Readers of the monophonic values get a buffer even for a constant block, so the whole sample
    // range is filled.
    if (! expandToAudioRate (monophonicValues, startSample, numSamples, monophonicConstant))
        std::fill (monophonicValues + startSample, monophonicValues + startSample + numSamples, monophonicConstant);
}

//==============================================================================
const float* ModulatorChain::BufferedChain::getReadPointerForVoiceValues (int startSample)
{
    if (currentVoiceValues == nullptr)
        return nullptr;

    valuesRead = true;
    // For sample 64 this is index 64 once expanded, but index 8 at control rate.
    return currentVoiceValues + (valuesAtAudioRate ? startSample : startSample / 8);
}

// Unlike the read pointer, the offset is never divided by 8, so it is a sample index only after
// expansion.
float* ModulatorChain::BufferedChain::getWritePointerForVoiceValues (int startSample) noexcept
{
    return currentVoiceValues != nullptr ? currentVoiceValues + startSample : nullptr;
}

const float* ModulatorChain::BufferedChain::getMonophonicModulationValues (int startSample) const noexcept
{
    return hasMonophonicValues() ? monophonicValues + startSample : nullptr;
}

// The index is used as it stands, without a range check, and must match the current rate of the
// values.
float ModulatorChain::BufferedChain::getOneModulationValue (int index) const noexcept
{
    return currentVoiceValues != nullptr ? currentVoiceValues[index] : currentConstantValue;
}

void ModulatorChain::BufferedChain::setCurrentConstantVoiceValue (int voiceIndex, float value) noexcept
{
    currentConstantValue = value;
    lastVoiceStartConstant = value;

    // The next calculation takes this as its starting point and glides from it if the chain's own
    // constant differs by more than 0.01.
    if (juce::isPositiveAndBelow (voiceIndex, ModulatorChain::maxVoices))
        lastVoiceValues[voiceIndex] = value;
}

void ModulatorChain::BufferedChain::setStartValue (int voiceIndex, float value) noexcept
{
    if (juce::isPositiveAndBelow (voiceIndex, ModulatorChain::maxVoices))
        voiceStartValues[voiceIndex] = value;
}

void ModulatorChain::BufferedChain::setDisplayValue (float value) noexcept
{
    chain->setDisplayValue (1, value);
}

float ModulatorChain::BufferedChain::getLastVoiceValue (int voiceIndex) const noexcept
{
    // An index out of range gives 0, whatever the chain's neutral value is.
    return juce::isPositiveAndBelow (voiceIndex, ModulatorChain::maxVoices) ? lastVoiceValues[voiceIndex] : 0.0f;
}

float ModulatorChain::BufferedChain::getVoiceStartValue (int voiceIndex) const noexcept
{
    return juce::isPositiveAndBelow (voiceIndex, ModulatorChain::maxVoices) ? voiceStartValues[voiceIndex] : 0.0f;
}

//==============================================================================
ModulatorChain::Collection::~Collection()
{
    chains.clear();
}

ModulatorChain::Collection& ModulatorChain::Collection::operator+= (const BufferedChain::ConstructionData& d)
{
    if (! finalised)
        data.add (d);

    return *this;
}

// Building a chain asks the parent for its controller and voice count, so both must be valid by
// the time this is called.
void ModulatorChain::Collection::finalise()
{
    if (finalised)
        return;

    chains.ensureStorageAllocated (data.size());

    for (const auto& d : data)
        chains.add (new BufferedChain (d));

    data.clearQuick();
    data.minimiseStorageOverheads();
    finalised = true;
}

ModulatorChain* ModulatorChain::Collection::getChain (int index) noexcept
{
    // The array's index operator returns null when out of range, so any index is accepted here,
    // including before finalise.
    auto* b = chains[index];
    return b != nullptr ? b->getChain() : nullptr;
}

} // namespace vantor
