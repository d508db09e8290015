#include "nodes/control/Smoothers.h"

#include "nodes/control/ParameterNodeBase.h"
#include "ui/infrastructure/audio/FloatSanitizers.h"

#include <cmath>

namespace nodalis::smoothers
{

void base::setSmoothingTime (double ms)
{
    if (! std::isfinite (ms) || ms < 0.0)
        ms = 0.0;

    if (ms == smoothingTimeMs.load())
        return;

    smoothingTimeMs = ms;
    updateSmoothingTime();
}

double base::getBlockRate (const PrepareSpecs& specs) noexcept
{
    if (specs.blockSize <= 0 || ! (specs.sampleRate > 0.0) || ! std::isfinite (specs.sampleRate))
        return 0.0;

    return specs.sampleRate / (double) specs.blockSize;
}

//==============================================================================
void RampState::update (double rate, double ms) noexcept
{
    int steps = 0;

    if (rate > 0.0)
    {
        // Halves round to even (the default rounding mode); a count beyond
        // what a ramp can use (up to an infinity, for a time near the
        // largest double) is the longest ramp.
        const auto exact = std::nearbyint (ms / (1000.0 / rate));

        if (exact > 0.0)
            steps = (int) juce::jmin (exact, (double) (1 << 30));
    }

    numSteps = steps;
    stepFactor = steps > 0 ? 1.0 / (double) steps : 0.0;
}

void RampState::restart() noexcept
{
    const int steps = numSteps;

    if (steps != 0)
    {
        delta = (target.load() - value.load()) * stepFactor.load();
    }
    else
    {
        value = target.load();
        delta = 0.0;
    }

    stepsLeft = steps;
}

void RampState::snap() noexcept
{
    value = target.load();
    stepsLeft = 0;
    delta = 0.0;
}

void RampState::set (double x) noexcept
{
    target = x;
    restart();
    request.raise (PendingRequest::Set);
}

void RampState::reset() noexcept
{
    snap();
    request.raise (PendingRequest::Reset);
}

float RampState::advance (bool isEnabled) noexcept
{
    if (! isEnabled)
        return (float) target.load();

    switch (request.take())
    {
        case PendingRequest::Set:   restart(); break;
        case PendingRequest::Reset: snap(); break;
        default: break;
    }

    const double v = value;
    const int left = stepsLeft;

    if (left > 0)
    {
        stepsLeft = left - 1;
        value = v + delta.load();
    }

    return (float) v;
}

//==============================================================================
void LowPassState::update (double rate, double ms)
{
    smoother.setSampleRate ((float) rate);
    smoother.setSmoothingTime ((float) ms);
}

void LowPassState::set (double x) noexcept
{
    const auto t = (float) x;

    if (t == target.load())
        return;

    target = t;
    smoothing = (t != last.load());
    request.raise (PendingRequest::Set);
}

void LowPassState::snap() noexcept
{
    const float t = target;
    last = t;
    smoothing = false;
    smoother.setPreviousValue (t);
}

void LowPassState::reset() noexcept
{
    snap();
    request.raise (PendingRequest::Reset);
}

float LowPassState::advance (bool isEnabled, bool isPrepared) noexcept
{
    if (! isEnabled)
        return target;

    // The request first: the target it was raised for is then the one read
    // below (a target read before it could be older than the request).
    const auto pending = request.take();
    const float t = target;

    switch (pending)
    {
        case PendingRequest::Set:   smoothing = (t != last.load()); break;
        case PendingRequest::Reset: snap(); break;
        default: break;
    }

    // Outside a glide the output is the target, which last holds as well.
    // A target a setter on another thread has written but not yet raised
    // its request for is only taken with that request: until then the
    // output stays where it was, rather than jumping to the new target.
    if (! smoothing)
        return last;

    // Without a block rate there are no coefficients: the value jumps.
    const float y = isPrepared ? smoother.smooth (t) : t;

    // Within 0.001 of the target the glide ends; so it does where a step no
    // longer moves the output (near a large target, or with a pole close to
    // 1, the steps get smaller than the spacing of floats short of the
    // target). From the next step on the output is the exact target, and
    // the next glide starts there.
    if (vantor::FloatSanitizers::isSilence (y - t) || y == last.load())
    {
        smoothing = false;
        last = t;
        smoother.setPreviousValue (t);
        return y;
    }

    if (! isPrepared)
        smoother.setPreviousValue (t);

    last = y;
    return y;
}

//==============================================================================
const juce::StringArray& dynamic_base::getModeNames()
{
    static const juce::StringArray names { "NoSmoothing", "Linear Ramp", "Low Pass" };
    return names;
}

int dynamic_base::getModeIndex (const juce::String& text)
{
    const auto index = getModeNames().indexOf (text);
    return index == NoSmoothing || index == LowPass ? index : (int) LinearRamp;
}

void dynamic_base::attachToNode (NodeBase* node)
{
    control::pimpl::templated_mode::bindModeProperty (mode, node, [this] (juce::Identifier id, juce::var v)
    {
        onModeChange (id, v);
    });
}

} // namespace nodalis::smoothers
