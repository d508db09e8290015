#pragma once

// ScriptingObjects::ScriptErrorHandler: the script object "ErrorHandler",
// made by Engine.createErrorHandler(). It takes the engine's overlay states
// (OverlayMessageBroadcaster: a missing application-data folder, missing
// samples, an unsuitable buffer size, custom errors and notices) away from
// the built-in overlay: making one clears the controller's default-overlay
// flag for good, so no editor opened afterwards builds its DeactiveOverlay.
// Every object hears every overlay message and keeps its own set of active
// states (0 ... 13) and its own texts per state.
//
// Constants: AppDataDirectoryNotFound 0, CriticalCustomErrorMessage 8,
// SamplesNotInstalled 9, SamplesNotFound 10, IllegalBufferSize 11,
// CustomErrorMessage 12, CustomInformation 13.
//
// Methods, in this order: setErrorCallback (f) (a function of (state,
// message), run as a high-priority job of the script thread pool; anything
// else does nothing; not called at once); setCustomMessageToShow (state,
// text); clearErrorLevel (state) (reports the current state when one is
// left, nothing when the last one went); clearAllErrors () (reports
// nothing); getErrorMessage (); getNumActiveErrors (); getCurrentErrorLevel
// () (the lowest active state, -1 without one); simulateErrorEvent (state)
// (sends the state through the broadcaster: it arrives later, on the message
// thread, like a real one, and is coalesced and refused as real ones are).
// States outside 0 ... 13 store, clear and send nothing.
//
// The current message: the custom text of the current state when it has
// one, else the broadcaster's default text of the state; empty without an
// active state. A message for states 8, 12 and 13 replaces that state's
// custom text; the text of other states comes from setCustomMessageToShow or
// the default texts.
//
// Threads: overlay messages arrive on the message thread; the script methods
// come from the thread that runs the script, an audio thread included. The
// active set is an atomic mask; the texts are guarded by a short spin lock
// that an audio thread only tries (a read there that finds it taken gives
// the default text, a write there that finds it taken is dropped). An audio
// thread never frees a text it replaces: it parks it in one of 16 retired
// places, which a pooled timer of the controller's interface updater empties
// on the message thread (a write there that finds them all taken is
// dropped, as is one that would store the text already there). The
// callback is copied under its own small lock; an audio thread
// reports nothing (the script thread pool drops its jobs anyway). A call for
// an overlay message is posted to the message thread, so that it never
// takes the script lock inside the broadcaster's delivery (a compilation
// holding the script lock adds and removes these objects as listeners).

#include "frontend/controller/OverlayMessageBroadcaster.h"
#include "scripting/objects/GuardedCallback.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "ui/infrastructure/lockfree/SpinLock.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vantor
{

class MainController;

namespace ScriptingObjects
{

class ScriptErrorHandler : public ConstScriptingObject,
                           public OverlayMessageBroadcaster::Listener
{
public:
    // The states 0 ... 13 an object keeps.
    static constexpr int numStates = 14;

    explicit ScriptErrorHandler (ProcessorWithScriptingContent* owner);
    ~ScriptErrorHandler() override;

    juce::Identifier getObjectName() const override { return "ErrorHandler"; }

    // Message thread.
    void overlayMessageSent (int state, const juce::String& message) override;

    void setErrorCallback (const juce::var& callback);
    void setCustomMessageToShow (int state, const juce::String& messageToShow);
    void clearErrorLevel (int stateToClear);
    void clearAllErrors() noexcept;
    juce::String getErrorMessage() const;
    int getNumActiveErrors() const noexcept;
    int getCurrentErrorLevel() const noexcept;
    void simulateErrorEvent (int state);

    static bool isKeptState (int state) noexcept { return state >= 0 && state < numStates; }

private:
    bool isCallerOnAudioThread() const noexcept;

    // The custom text of the state (empty when none, or when an audio thread
    // found the lock taken).
    juce::String getCustomText (int state) const;

    // Hands the current state and its text to the callback; from an overlay
    // delivery (which holds the broadcaster's listener lock) the call is
    // posted to the message thread.
    void notifyCurrentError (bool delivering);

    // Message thread: releases the texts an audio thread replaced.
    void releaseRetiredTexts();

    // Empties the retired places on the message thread; stopped for good
    // before the object's members go.
    struct TextReleaser : public PooledUIUpdater::SimpleTimer
    {
        TextReleaser (ScriptErrorHandler& o, PooledUIUpdater* updater) : SimpleTimer (updater, false), owner (o) {}
        ~TextReleaser() override { detachFromUpdater(); }

        void timerCallback() override { owner.releaseRetiredTexts(); }
        void detach() { detachFromUpdater(); }

        ScriptErrorHandler& owner;
    };

    static constexpr int numRetiredTexts = 16;

    MainController* const mc;
    std::array<juce::String, numStates> customMessages;
    // Under textLock: texts an audio thread replaced, the first numRetired
    // places taken.
    std::array<juce::String, numRetiredTexts> retiredTexts;
    int numRetired = 0;
    std::atomic<bool> hasRetiredTexts { false };
    mutable SpinLock textLock;
    std::atomic<std::uint32_t> activeErrors { 0 };
    GuardedCallback errorCallback;
    TextReleaser releaser;

    JUCE_DECLARE_NON_COPYABLE (ScriptErrorHandler)
};

} // namespace ScriptingObjects
} // namespace vantor
