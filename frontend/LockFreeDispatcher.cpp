/*
 * Keeps a list of weakly held listeners without duplicates, and calls a listener back as soon as
 * it is added.
 */
#include "frontend/LockFreeDispatcher.h"

#include <algorithm>

namespace vantor
{

MainController::LockFreeDispatcher::LockFreeDispatcher (MainController* controller)
    : mainController (controller)
{
}

MainController::LockFreeDispatcher::~LockFreeDispatcher()
{
    masterReference.clear();
}

void MainController::LockFreeDispatcher::addPresetLoadListener (PresetLoadListener* listener)
{
    if (listener == nullptr)
        return;

    // Entries of deleted listeners read as null and cannot match, as null was refused above.
    const auto alreadyListed = std::any_of (presetLoadListeners.begin(), presetLoadListeners.end(),
                                            [listener] (const juce::WeakReference<PresetLoadListener>& ref)
                                            { return ref.get() == listener; });

    if (! alreadyListed)
        presetLoadListeners.add (listener);

    // Called after the add, so a listener that removes itself in the callback does leave the list.
    listener->onPresetLoaded();
}

void MainController::LockFreeDispatcher::removePresetLoadListener (PresetLoadListener* listener)
{
    // Without this return, null would match the entries of deleted listeners.
    if (listener == nullptr)
        return;

    presetLoadListeners.removeIf ([listener] (const juce::WeakReference<PresetLoadListener>& ref)
                                  { return ref.get() == listener; });
}

} // namespace vantor
