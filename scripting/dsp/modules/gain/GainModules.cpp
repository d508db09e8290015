/*
 * Two processors around the one-pole smoother: one multiplies the signal by a gliding gain, the
 * other sends the signal itself through the smoother. The setters store targets, times and the
 * mode, and the gliding happens sample by sample in processBlock. The gain processor holds two
 * independent glide states, the smoother's and fastState, and the mode decides which one a block
 * moves.
 */
#include "scripting/dsp/modules/gain/GainModules.h"

#include "scripting/dsp/modules/ModuleSupport.h"

namespace vantor::ScriptingDsp
{

namespace
{

const char* const gainerNames[] = { "Gain", "SmoothingTime", "FastMode", "TargetValue" };

} // namespace

SmoothedGainer::SmoothedGainer()
{
    smoother.snapTo (1.0f);
}

void SmoothedGainer::prepareToPlay (double sampleRate, int32_t)
{
    smoother.setSampleRate (rateAsFloat (sampleRate));
    smoother.setSmoothingTime (smoother.getSmoothingTime());
    smoother.setSmoothingTime (smoothingTime);
}

void SmoothedGainer::processBlock (float** data, int32_t numChannels, int32_t numSamples)
{
    if (numChannels != 1 && numChannels != 2)
        return;

    auto* left = data[0];
    auto* right = numChannels == 2 ? data[1] : nullptr;
    const auto target = gain;

    // The state of the mode not in use stands still, so after a switch the gain continues from
    // where that mode last stopped.
    if (fastMode)
    {
        auto g = fastState;

        for (int i = 0; i < numSamples; ++i)
        {
            // From 0 towards 1, g is 0.01 after one sample and about 0.63 after 100. The factors
            // are fixed per sample, so neither SmoothingTime nor the sample rate changes that
            // count.
            g = g * fastFeedback + target * fastInput;
            left[i] *= g;

            if (right != nullptr)
                right[i] *= g;
        }

        fastState = g;
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // One step per sample position, outside the channel test: a step per channel would double
        // the glide's speed in stereo.
        const auto g = smoother.smooth (target);
        left[i] *= g;

        if (right != nullptr)
            right[i] *= g;
    }
}

float SmoothedGainer::getParameter (int32_t index) const
{
    switch (index)
    {
        case Gain:          return gain;
        case SmoothingTime: return smoothingTime;
        case FastMode:      return smoother.getPreviousValue();
        default:            return -1.0f;
    }
}

void SmoothedGainer::setParameter (int32_t index, float newValue)
{
    if (! isUsable (newValue))
        return;

    switch (index)
    {
        case Gain:
            gain = limitedGain (newValue);
            break;
        case SmoothingTime:
            smoothingTime = newValue;
            smoother.setSmoothingTime (newValue);
            break;
        case FastMode:
            fastMode = newValue > 0.5f;
            break;
        case TargetValue:
            // This moves the smoother alone; fastState, and so the fast mode, is not affected.
            smoother.setPreviousValue (limitedGain (newValue));
            break;
        default:
            break;
    }
}

void SmoothedGainer::getConstantId (int32_t index, char* name, int32_t& length) const
{
    writeConstantId (gainerNames, numParameters, index, name, length);
}

//==============================================================================
void SignalSmoother::prepareToPlay (double sampleRate, int32_t)
{
    for (auto& s : smoothers)
    {
        s.setSampleRate (rateAsFloat (sampleRate));
        s.setSmoothingTime (smoothingTime);
    }
}

void SignalSmoother::processBlock (float** data, int32_t numChannels, int32_t numSamples)
{
    if (numChannels <= 0)
        return;

    smoothers[0].smoothBuffer (data[0], numSamples);

    if (numChannels == 2)
        smoothers[1].smoothBuffer (data[1], numSamples);
}

void SignalSmoother::setParameter (int32_t, float newValue)
{
    if (! isUsable (newValue))
        return;

    smoothingTime = newValue;

    // Both smoothers get the time even if one channel runs, so the second is ready for a
    // two-channel block.
    for (auto& s : smoothers)
        s.setSmoothingTime (newValue);
}

} // namespace vantor::ScriptingDsp
