/*
 * Turns normalised cable values into macro values and module attributes. The receiving object can
 * vanish between two values, so it is resolved on each call: the macro slot through the
 * controller's chain, the module through a weak reference. The module path smooths first, then
 * clamps to 0 ... 1, converts through the range and sets the attribute. Its step count is cached
 * in atomics together with the sample rate and block size it was computed for, so steady playback
 * only compares.
 */
#include "scripting/objects/routing/GlobalCableTargets.h"

#include "core/tree/Processor.h"
#include "core/tree/modulation/MacroControlBroadcaster.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/KillStateHandler.h"

#include <cmath>

namespace vantor
{

juce::Path createModuleTargetIcon()
{
    juce::Path p;
    p.addRoundedRectangle (0.0f, 0.0f, 10.0f, 10.0f, 1.5f);
    p.addRectangle (2.0f, 2.0f, 6.0f, 1.5f);
    p.addRectangle (2.0f, 5.0f, 4.0f, 1.5f);
    // Even-odd filling leaves the two inner bars as holes in the outline.
    p.setUsingNonZeroWinding (false);
    return p;
}

//==============================================================================
MacroCableTarget::MacroCableTarget (MainController* mc, int index, bool filter)
    : ControlledObject (mc),
      macroIndex (index),
      filterRepetitions (filter)
{
}

void MacroCableTarget::sendValue (double v)
{
    // The first clamp works in double, because converting a double beyond float's range to float
    // is undefined. NaN counts as 0. An input of 0.5 gives 63.5; 7.0 becomes 2.0, then 1.0, then
    // 127.
    const auto c = juce::jlimit (0.0f, 1.0f, std::isnan (v) ? 0.0f : (float) juce::jlimit (-1.0, 2.0, v)) * 127.0f;

    if (filterRepetitions && lastValue.load (std::memory_order_relaxed) == c)
        return;

    auto* mc = getMainController();
    auto* chain = mc != nullptr ? mc->getMacroChain() : nullptr;
    auto* slot = chain != nullptr && juce::isPositiveAndBelow (macroIndex, chain->getNumMacroControls())
                     ? chain->getMacroControlData (macroIndex)
                     : nullptr;

    if (slot == nullptr)
        return;

    // Stored only once a slot is found, so a value that met no slot does not count as sent and can
    // be repeated later. The initial -1 lies outside 0 ... 127, which lets the first value pass
    // the filter.
    lastValue.store (c, std::memory_order_relaxed);
    slot->setValue (c);
}

//==============================================================================
namespace
{
juce::String parameterTargetId (Processor* p, int index)
{
    if (p == nullptr)
        return "::";

    const auto id = juce::isPositiveAndBelow (index, p->getNumParameters()) ? p->getIdentifierForParameterIndex (index).toString()
                                                                            : juce::String();
    return p->getId() + "::" + id;
}

// A smoothing time that is no positive finite number means none.
double checkedSmoothingTime (double ms) noexcept
{
    return std::isfinite (ms) && ms > 0.0 ? ms : 0.0;
}
} // namespace

ProcessorParameterTarget::ProcessorParameterTarget (Processor* p, int index, const nodalis::ParameterRange& r, double ms)
    : ControlledObject (p != nullptr ? p->getMainController() : nullptr),
      parameterIndex (index),
      range (r),
      smoothingTimeMs (checkedSmoothingTime (ms)),
      module (p),
      targetId (parameterTargetId (p, index))
{
}

int ProcessorParameterTarget::updateSteps (const Processor& p) noexcept
{
    const auto sampleRate = p.getSampleRate();
    const auto blockSize = p.getLargestBlockSize();

    // Not prepared yet: no control rate to count steps in.
    if (smoothingTimeMs <= 0.0 || ! (sampleRate > 0.0) || blockSize <= 0)
        return 0;

    if (stepsSampleRate.load (std::memory_order_relaxed) != sampleRate || stepsBlockSize.load (std::memory_order_relaxed) != blockSize)
    {
        // With 50 ms, 48000 Hz and 512 samples the period is 10.67 ms, which makes 4.69 periods
        // and so 5 steps. A time of 5 ms gives 0.47, rounded to 0, and sendValue then applies
        // values at once.
        const auto controlPeriodMs = 1000.0 * (double) blockSize / sampleRate;
        const auto n = std::nearbyint (smoothingTimeMs / controlPeriodMs);
        steps.store ((int) juce::jlimit (0.0, 1.0e6, n), std::memory_order_relaxed);
        stepsSampleRate.store (sampleRate, std::memory_order_relaxed);
        stepsBlockSize.store (blockSize, std::memory_order_relaxed);
    }

    return steps.load (std::memory_order_relaxed);
}

int ProcessorParameterTarget::getNumSteps() const noexcept
{
    auto* p = module.get();
    return p != nullptr ? const_cast<ProcessorParameterTarget*> (this)->updateSteps (*p) : 0;
}

void ProcessorParameterTarget::sendValue (double x)
{
    auto* p = module.get();
    const auto n = p != nullptr ? updateSteps (*p) : 0;

    auto applied = x;

    if (n <= 0)
    {
        // Keeps the smoother at the latest value, so smoothing that begins once the module is
        // prepared continues from here.
        current.store (x, std::memory_order_relaxed);
    }
    else
    {
        // The value from before this step goes out, and the step shows with the next delivery. No
        // timer drives it: without further cable values the smoother stands still.
        applied = current.load (std::memory_order_relaxed);
        current.store (applied + (x - applied) / (double) n, std::memory_order_relaxed);
    }

    // An index outside the module's attributes sets nothing.
    if (p == nullptr || ! juce::isPositiveAndBelow (parameterIndex, p->getNumParameters()))
        return;

    const auto normalised = juce::jlimit (0.0f, 1.0f, std::isnan (applied) ? 0.0f : (float) juce::jlimit (-1.0, 2.0, applied));
    const auto value = range.convertFrom0to1 ((double) normalised, true);

    // The audio thread announces asynchronously: a synchronous delivery
    // takes the sender's lock.
    const auto notification = MainController::KillStateHandler::isAudioThread (getMainController()) ? dispatch::sendNotificationAsync
                                                                                                    : dispatch::sendNotification;

    // The range's bounds are finite, so the value is; float's range bounds it.
    p->setAttribute (parameterIndex, (float) juce::jlimit ((double) -std::numeric_limits<float>::max(),
                                                           (double) std::numeric_limits<float>::max(), value),
                     notification);
}

} // namespace vantor
