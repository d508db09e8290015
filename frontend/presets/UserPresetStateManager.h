#pragma once

// UserPresetStateManager: a service whose state travels in user presets and
// in the host's state chunk as one child tree, named by its state id. The
// user-preset service keeps the managers in registration order and saves or
// restores them by id (MainController::UserPresetHandler::processStateManagers).
//
// exportAsValueTree returns an invalid tree when there is nothing to store
// (the preset then gets no child for the manager); resetState is called when
// a preset being loaded has no child for it.
//
// Threads: export on the thread that saves (message thread); restore and
// reset on the thread that loads, while audio is held (the sample-loading
// thread for presets, the host's thread for the state chunk).

#include "core/tree/Processor.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace vantor
{

class UserPresetStateManager : public RestorableObject
{
public:
    ~UserPresetStateManager() override = default;

    juce::ValueTree exportAsValueTree() const override = 0;
    void restoreFromValueTree (const juce::ValueTree& v) override = 0;

    virtual juce::Identifier getStateId() const = 0;

    virtual void resetState() = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (UserPresetStateManager)
};

} // namespace vantor
