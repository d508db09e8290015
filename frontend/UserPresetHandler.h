#pragma once

// MainController::UserPresetHandler: the controller's user-preset service.
// So far it holds the internal-preset-load flag: true while the front end
// restores a state on its own (the host's state chunk, the initial state)
// rather than because the user chose a preset. ScopedInternalPresetLoadSetter
// raises it for a scope. Preset files, listeners, state managers and custom
// automation arrive with the user-preset handling.
//
// Threads: the flag may be read from any thread; setters are made and ended
// on the thread that restores the state (one at a time per controller).

#include "frontend/ControlledObject.h"
#include "frontend/MainController.h"

namespace vantor
{

class MainController::UserPresetHandler
{
public:
    // Saves the flag, sets it, and writes the saved value back when it ends,
    // so nested setters leave the flag as the outermost one found it.
    class ScopedInternalPresetLoadSetter : public ControlledObject
    {
    public:
        explicit ScopedInternalPresetLoadSetter (MainController* controller);
        ~ScopedInternalPresetLoadSetter() override;

    private:
        const bool previousValue;

        JUCE_DECLARE_NON_COPYABLE (ScopedInternalPresetLoadSetter)
    };

    explicit UserPresetHandler (MainController* controller);
    ~UserPresetHandler();

    // Whether a state is being restored internally (see the class comment).
    bool isInternalPresetLoad() const noexcept { return internalPresetLoad.load(); }

    MainController* getMainController() const noexcept { return mainController; }

private:
    MainController* const mainController;
    std::atomic<bool> internalPresetLoad { false };

    JUCE_DECLARE_NON_COPYABLE (UserPresetHandler)
};

} // namespace vantor
