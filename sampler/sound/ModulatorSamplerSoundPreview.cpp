// The settings of a sound rendered into a preview buffer.

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "sampler/sound/ModulatorSamplerSound.h"

#include <cmath>

namespace vantor
{

namespace
{

// The loop repeated after the part up to its end until three seconds at the
// controller's rate are filled. Needs a loop that is not empty and a buffer
// that starts before it; a buffer of three seconds or more stays as it is.
void extendLoop (juce::AudioSampleBuffer& buffer, ModulatorSamplerSound& sound, int startOffset)
{
    const auto* mc = sound.getMainController();
    const auto rate = mc != nullptr ? mc->getHostSampleRate() : 0.0;
    const auto target = rate > 0.0 ? juce::roundToInt (3.0 * rate) : 0;
    const auto length = buffer.getNumSamples();

    if (target <= 0 || length >= target)
        return;

    const auto loopStart = (juce::int64) sound.getPropertyAsInt (SampleIds::LoopStart) - startOffset;
    const auto loopEnd = juce::jmin ((juce::int64) sound.getPropertyAsInt (SampleIds::LoopEnd) - startOffset, (juce::int64) length);

    if (loopStart < 0 || loopEnd <= loopStart)
        return;

    const auto start = (int) loopStart;
    const auto end = (int) loopEnd;
    const auto numChannels = juce::jmin (2, buffer.getNumChannels());

    juce::AudioSampleBuffer extended (2, target);
    extended.clear();

    const auto head = juce::jmin (end, target);

    for (int c = 0; c < numChannels; ++c)
        extended.copyFrom (c, 0, buffer, c, 0, head);

    for (int pos = head; pos < target;)
    {
        const auto n = juce::jmin (end - start, target - pos);

        for (int c = 0; c < numChannels; ++c)
            extended.copyFrom (c, pos, buffer, c, start, n);

        pos += n;
    }

    buffer = std::move (extended);
}

} // namespace

void ModulatorSamplerSound::applyPreviewProperty (juce::AudioSampleBuffer& buffer, ModulatorSamplerSound& sound, const juce::Identifier& id,
                                                  int startOffset)
{
    const auto value = ValueTreeReader::toInt (sound.getSampleProperty (id), 0);

    if (id == SampleIds::Normalized)
    {
        if (sound.isNormalized())
            buffer.applyGain (sound.getNormalizationGain());
    }
    else if (id == SampleIds::Volume)
    {
        // The sound takes at most 18 dB.
        buffer.applyGain (value <= -100 ? 0.0f : (float) std::pow (10.0, juce::jmin (value, 18) * 0.05));
    }
    else if (id == SampleIds::Pan)
    {
        if (value == 0 || buffer.getNumChannels() != 2)
            return;

        const auto x = (juce::jlimit (-1.0, 1.0, value / 100.0) + 1.0) * juce::MathConstants<double>::pi / 4.0;
        buffer.applyGain (0, 0, buffer.getNumSamples(), (float) (std::sqrt (2.0) * std::cos (x)));
        buffer.applyGain (1, 0, buffer.getNumSamples(), (float) (std::sqrt (2.0) * std::sin (x)));
    }
    else if (id == SampleIds::LoopEnabled)
    {
        if (value != 0)
            extendLoop (buffer, sound, startOffset);
    }
    else if (id == SampleIds::GainTable || id == SampleIds::PitchTable || id == SampleIds::LowPassTable)
    {
        const auto type = id == SampleIds::GainTable ? GainEnvelope : id == SampleIds::PitchTable ? PitchEnvelope : LowPassEnvelope;

        if (auto* t = sound.getEnvelope (type))
            t->applyToBuffer (buffer, startOffset);
    }
}

} // namespace vantor
