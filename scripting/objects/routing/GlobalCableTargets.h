#pragma once

// Engine-side targets of the global value cables that scripts attach with
// a cable reference (GlobalCableReference::connectToMacroControl and
// connectToModuleParameter). The routing manager owns them between the
// connect call that made them and the one that removes them
// (GlobalRoutingManager::keepTarget / removeKeptTargets).
//
// MacroCableTarget ("Macro " + (index + 1)): every cable value v sets macro
// slot index of the root chain to clamp (v, 0, 1) * 127. With filter
// repetitions a value equal to the last one sent is dropped. An index
// without a slot sets nothing (the slot is looked up again on every value).
//
// ProcessorParameterTarget (module id + "::" + attribute identifier): every
// cable value sets the module's attribute, through the target's range
// (inversion applied), and marks the attribute's dispatch slot changed
// (sendNotification; asynchronously on the audio thread, where a delivery
// must not take the sender's lock), attributes from 32 on in the module's
// further attribute senders. With a smoothing time the
// target applies its current value and moves it one step towards the new
// one per delivered value (a jump of 0 to 1 over 10 steps applies 0, 0.1,
// 0.19 ...); the number of steps is the smoothing time over the module's
// control period (block size / sample rate, rounded to the nearest, ties to
// even), taken again whenever the module's sample rate or block size
// changed. A module that is not prepared yet, and a smoothing time that is
// not a positive finite number, apply values at once. A deleted module
// ignores values.
//
// Threads: sendValue on whichever thread sets the cable, the audio thread
// included: no allocation, no lock but the macro slot's read side; the
// smoothing state and the last sent value are atomics, so two threads
// setting the cable at once only interleave their steps. Construction and
// destruction on script threads.

#include "frontend/controller/ControlledObject.h"
#include "nodes/core/ParameterRange.h"
#include "nodes/routing/GlobalRoutingManager.h"

#include <atomic>

namespace vantor
{

class MacroControlBroadcaster;
class Processor;

// The icon of the engine-side targets (a small module outline).
juce::Path createModuleTargetIcon();

class MacroCableTarget : public nodalis::routing::GlobalRoutingManager::CableTargetBase,
                         public ControlledObject
{
public:
    MacroCableTarget (MainController* mc, int macroIndex, bool filterRepetitions);

    juce::String getTargetId() const override { return "Macro " + juce::String (macroIndex + 1); }
    void sendValue (double v) override;
    juce::Path getTargetIcon() const override { return createModuleTargetIcon(); }

    const int macroIndex;
    const bool filterRepetitions;

private:
    std::atomic<float> lastValue { -1.0f };
};

class ProcessorParameterTarget : public nodalis::routing::GlobalRoutingManager::CableTargetBase,
                                 public ControlledObject
{
public:
    ProcessorParameterTarget (Processor* module, int parameterIndex, const nodalis::ParameterRange& range,
                              double smoothingTimeMs);

    juce::String getTargetId() const override { return targetId; }
    void sendValue (double v) override;
    juce::Path getTargetIcon() const override { return createModuleTargetIcon(); }

    Processor* getModule() const noexcept { return module.get(); }

    // The smoothing steps for the module as it is prepared now (0: none).
    int getNumSteps() const noexcept;

    const int parameterIndex;
    const nodalis::ParameterRange range;
    const double smoothingTimeMs;

private:
    // Refreshes the steps when the module's rate or block size changed.
    int updateSteps (const Processor& p) noexcept;

    juce::WeakReference<Processor> module;
    const juce::String targetId;

    std::atomic<double> current { 0.0 };
    std::atomic<int> steps { 0 };
    std::atomic<double> stepsSampleRate { 0.0 };
    std::atomic<int> stepsBlockSize { 0 };
};

} // namespace vantor
