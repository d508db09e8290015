#pragma once

// MainController::LockFreeDispatcher: the controller's road for work that has
// to reach the message thread. So far it holds the preset-load listeners:
// interface components that want to hear when the engine has finished
// building a preset. The deferred-call queue and the preset-loaded message
// that reaches these listeners arrive with the preset loading.
//
// Threads: listeners are added and removed on the message thread (their
// callers are interface components); onPresetLoaded is called on the thread
// that registers the listener, and later on the message thread.

#include "frontend/MainController.h"

namespace vantor
{

class MainController::LockFreeDispatcher
{
public:
    // Told when a preset has been built. Held through a weak reference: a
    // listener that is deleted is skipped, it need not unregister first.
    class PresetLoadListener
    {
    public:
        virtual ~PresetLoadListener() = default;

        virtual void onPresetLoaded() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (PresetLoadListener)
    };

    explicit LockFreeDispatcher (MainController* controller);
    ~LockFreeDispatcher();

    // Registers the listener unless it is listed already, then calls its
    // onPresetLoaded once at once (also when it was listed already), so a new
    // component starts from the preset that is loaded now.
    void addPresetLoadListener (PresetLoadListener* listener);

    // Removes every entry of the listener; an unknown listener changes nothing.
    void removePresetLoadListener (PresetLoadListener* listener);

    int getNumPresetLoadListeners() const noexcept { return presetLoadListeners.size(); }

    MainController* getMainController() const noexcept { return mainController; }

private:
    MainController* const mainController;
    juce::Array<juce::WeakReference<PresetLoadListener>> presetLoadListeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LockFreeDispatcher)
    JUCE_DECLARE_NON_COPYABLE (LockFreeDispatcher)
};

} // namespace vantor
