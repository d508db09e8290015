/*
 * Runs a script's callbacks on the MIDI events of a sound generator, either at once on the thread
 * that processes the event or later on the script thread pool. Both ways meet in
 * runEventCallbacks, which picks the callback by event type and writes its outcome into the result
 * its caller passes in: directResult from processEvent, deferredResult from runDeferredEvent and
 * timerCallback. Before that call the event must be made current and bound to the Message object,
 * and both scopes must outlive it. Compiling replaces the script objects, clears both results and,
 * when it succeeds, lets stopped direct callbacks run again.
 */
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "ui/data/RelaxedFloat.h"

#include "core/tree/synth/ModulatorSynth.h"
#include "frontend/debug/DebugLogger.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"
#include "scripting/api/ScriptingApiColours.h"
#include "scripting/api/ScriptingApiDate.h"
#include "scripting/api/ScriptingApiMessage.h"
#include "scripting/api/ScriptingApiModules.h"
#include "scripting/api/server/ScriptingApiServer.h"
#include "scripting/api/ScriptingApiSampler.h"
#include "scripting/api/ScriptingApiSynth.h"
#include "sampler/module/ModulatorSampler.h"
#include "scripting/engine/CallDepth.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/dsp/DspFactory.h"
#include "ui/data/VariantBuffer.h"

namespace vantor
{

//==============================================================================
JavascriptMidiProcessor::JavascriptMidiProcessor (MainController* mc, const juce::String& id)
    : ScriptBaseMidiProcessor (mc, id),
      JavascriptProcessor (mc)
{
    // In the order of the callback indexes.
    documents.add (new SnippetDocument ("onInit"));
    documents.add (new SnippetDocument ("onNoteOn"));
    documents.add (new SnippetDocument ("onNoteOff"));
    documents.add (new SnippetDocument ("onController"));
    documents.add (new SnippetDocument ("onTimer"));
    // The only callback here that is given parameters; the event callbacks take none and read
    // their event through Message.
    documents.add (new SnippetDocument ("onControl", "number value"));

    makeContent();

    for (auto* state : { "contentShown", "onInitOpen", "onNoteOnOpen", "onNoteOffOpen", "onControllerOpen",
                         "onTimerOpen", "onControlOpen", "externalPopupShown" })
        addEditorState (juce::Identifier (state));

    // Only these two states start as true; the states have to be added by the loop above first.
    setEditorState (juce::Identifier ("contentShown"), true);
    setEditorState (juce::Identifier ("onInitOpen"), true);
}

JavascriptMidiProcessor::~JavascriptMidiProcessor()
{
    // A host parameter's call on another thread ends before anything goes.
    lifetime.release();

    // The timer stops while the engine and the script objects still exist: left to the juce::Timer
    // base, it would end only after this class's members are gone, and a tick could still run
    // onTimer.
    stopTimer();
    releaseEngine();
    // A plain pointer, unlike the counted messageObject, so it is cleared by hand once the engine
    // is released and nothing can follow it afterwards.
    synthObject = nullptr;
    messageObject = nullptr;
}

juce::Path JavascriptMidiProcessor::getSymbol() const
{
    return createScriptSymbol();
}

juce::Path JavascriptMidiProcessor::createScriptSymbol()
{
    // Two braces around a dot: a script. The right brace mirrors the left.
    juce::Path brace;
    // The left brace spans x 10 to 30 and y 0 to 100, with its tip at (10, 50), where the two
    // middle curves meet.
    brace.startNewSubPath (30.0f, 0.0f);
    brace.quadraticTo (20.0f, 0.0f, 20.0f, 10.0f);
    brace.lineTo (20.0f, 40.0f);
    brace.quadraticTo (20.0f, 50.0f, 10.0f, 50.0f);
    brace.quadraticTo (20.0f, 50.0f, 20.0f, 60.0f);
    brace.lineTo (20.0f, 90.0f);
    brace.quadraticTo (20.0f, 100.0f, 30.0f, 100.0f);

    juce::Path p (brace);
    // The mirror maps x to 100 - x: the tip at 10 lands on 90 and the open ends at 30 land on 70,
    // so both braces fit a square of 100.
    p.addPath (brace, juce::AffineTransform::scale (-1.0f, 1.0f).translated (100.0f, 0.0f));

    juce::Path outline;
    juce::PathStrokeType (6.0f).createStrokedPath (outline, p);
    // Added after the stroke is made, so the dot is a filled circle around (50, 50) and not a
    // ring.
    outline.addEllipse (44.0f, 44.0f, 12.0f, 12.0f);
    return outline;
}

//==============================================================================
juce::ValueTree JavascriptMidiProcessor::exportAsValueTree() const
{
    auto v = ScriptBaseMidiProcessor::exportAsValueTree();
    writeScriptState (v);
    return v;
}

void JavascriptMidiProcessor::restoreFromValueTree (const juce::ValueTree& v)
{
    // The order matters: the content values come last, after the script has been read. The middle
    // call names MidiProcessor and so passes over ScriptBaseMidiProcessor, although the export
    // goes through that class.
    readScriptState (v);
    MidiProcessor::restoreFromValueTree (v);
    readContentState (v);
}

//==============================================================================
const JavascriptProcessor::SnippetDocument* JavascriptMidiProcessor::getCallbackDocument (int index) const
{
    // Valid indexes are 0 to 5; -1 or 6 gives null, so callers have to check the pointer.
    return juce::isPositiveAndBelow (index, (int) numCallbacks) ? documents[index] : nullptr;
}

JavascriptProcessor::SnippetDocument* JavascriptMidiProcessor::getCallbackDocument (int index)
{
    return juce::isPositiveAndBelow (index, (int) numCallbacks) ? documents[index] : nullptr;
}

ScriptingApi::Message* JavascriptMidiProcessor::getMessageObject() const noexcept
{
    return messageObject.get();
}

void JavascriptMidiProcessor::registerApiObjects()
{
    // Message is made first because Synth is given a pointer to it. Each compilation makes new
    // objects, so a pointer to an earlier Message or Synth must not be kept across one.
    messageObject = new ScriptingApi::Message (this);
    synthObject = new ScriptingApi::Synth (this, messageObject.get(), getOwnerSynth());

    // The Engine object is registered by the compilation before these.
    scriptEngine->registerApiObject (messageObject.get());
    scriptEngine->registerApiObject (synthObject);
    // The cast gives null when the owning generator is not a sampler; the Sampler object is
    // registered in either case.
    scriptEngine->registerApiObject (new ScriptingApi::Sampler (this, dynamic_cast<ModulatorSampler*> (getOwnerSynth())));
    scriptEngine->registerApiObject (new ScriptingApi::ModuleIds (getOwnerSynth()));
    scriptEngine->registerApiObject (new ScriptingApi::Date (this));
    scriptEngine->registerApiObject (new ScriptingApi::Server (this));
    scriptEngine->registerApiObject (new ScriptingApi::Colours());
    scriptEngine->registerNativeObject ("Libraries", juce::var (new DspFactory::LibraryLoader (this)));
    scriptEngine->registerNativeObject ("Buffer", juce::var (new VariantBuffer::Factory()));
}

JavascriptProcessor::SnippetResult JavascriptMidiProcessor::runCompilation()
{
    // The base compiles first; the limit set below therefore applies to the runs that come after
    // this compilation, not to its onInit.
    auto result = JavascriptProcessor::runCompilation();

    if (scriptEngine != nullptr)
        relaxed::store (scriptEngine->maximumExecutionTime, 5.0); // onInit's background task may read it

    // Audio is suspended and the script lock held: neither side runs a
    // callback meanwhile.
    directResult = juce::Result::ok();
    deferredResult = juce::Result::ok();
    directErrors.restart();

    // A failed compilation clears the two results above but leaves this flag alone: if direct
    // callbacks were stopped before, they stay stopped, and if they were not, they stay allowed.
    if (result.r.wasOk())
        directCallbacksStopped.store (false);

    return result;
}

//==============================================================================
void JavascriptMidiProcessor::processEvent (VantorEvent& e)
{
    // The mode is read anew for each event. A deferred event is copied and goes on down the chain
    // unchanged, since the script sees it only later.
    if (deferredMode.load (std::memory_order_relaxed))
    {
        deferredExecutioner.addPendingEvent (e);
        return;
    }

    const DebugLogger::ScopedPerformanceWarning warning (this, DebugLogger::Location::ScriptMidiEventCallback);

    auto* message = messageObject.get();

    // The objects are null until a compilation has registered them. An event that returns here
    // also skips the key state update in runEventCallbacks.
    if (message == nullptr || scriptEngine == nullptr || directCallbacksStopped.load (std::memory_order_relaxed))
        return;

    // Both scopes last to the end of the function, so the script's changes through Message reach e
    // itself and the binding does not outlive the event.
    const ScopedCurrentEvent current (*this, e);
    const ScriptingApi::Message::ScopedBinding binding (*message, e);

    const auto outcome = runEventCallbacks (e, directResult);

    if (outcome == RunOutcome::stopped)
        directCallbacksStopped.store (true);

    // The outcome decides, not directResult alone: an event that ran nothing leaves an older error
    // in directResult, and that error must not be reported again.
    if (outcome == RunOutcome::stopped || outcome == RunOutcome::failed)
        directErrors.report (directResult.getErrorMessage());
}

// The key and sustain states are brought up to date before the callback, and also for events whose
// callback is missing or inactive. The result changes only when a callback really runs.
JavascriptMidiProcessor::RunOutcome JavascriptMidiProcessor::runEventCallbacks (VantorEvent& e, juce::Result& result)
{
    using Type = VantorEvent::Type;

    if (e.getType() == Type::AllNotesOff)
    {
        // An artificial all-notes-off still calls the script but leaves the tracked keys as they
        // are.
        if (synthObject != nullptr && ! e.isArtificial())
            synthObject->clearKeyState();

        runAllNotesOffCallback();
        // Reported as not run whatever the script did, so processEvent neither stops the direct
        // callbacks nor reports an error for it.
        return RunOutcome::notRun;
    }

    if (synthObject != nullptr)
        synthObject->updateKeyState (e);

    switch (e.getType())
    {
        case Type::NoteOn:
            return runCallback (onNoteOn, result);

        case Type::NoteOff:
            return runCallback (onNoteOff, result);

        case Type::Controller:
            if (e.getControllerNumber() == 64 && synthObject != nullptr)
                synthObject->setSustainState (e.getControllerValue() > 64);

            return runCallback (onController, result);

        case Type::PitchBend:
        case Type::Aftertouch:
        case Type::ProgramChange:
            return runCallback (onController, result);

        case Type::TimerEvent:
            // A timer event carries its slot index in the channel field. With slot 2, an event of
            // channel 2 runs onTimer, while one of channel 1 falls through untouched for the
            // processor that holds slot 1.
            if (! e.isIgnored() && e.getChannel() == getTimerIndex())
            {
                const auto outcome = runOnTimer (result);
                // Ignored after the callback, so the script still sees a live event, and also when
                // runOnTimer ran nothing (bypassed or after an error): the slot belongs to this
                // processor alone.
                e.ignoreEvent (true);
                return outcome;
            }
            break;

        case Type::Empty:
        case Type::AllNotesOff:
        case Type::SongPosition:
        case Type::MidiStart:
        case Type::MidiStop:
        case Type::VolumeFade:
        case Type::PitchFade:
        default:
            break;
    }

    return RunOutcome::notRun;
}

// Asks the engine about its last run, so it has to be called right after executeCallback, before
// another callback runs.
JavascriptMidiProcessor::RunOutcome JavascriptMidiProcessor::outcomeOf (const juce::Result& result) noexcept
{
    if (result.wasOk())
        return RunOutcome::succeeded;

    return VantorJavascriptEngine::wasLastRunStopped() ? RunOutcome::stopped : RunOutcome::failed;
}

JavascriptMidiProcessor::RunOutcome JavascriptMidiProcessor::runOnTimer (juce::Result& result)
{
    if (isBypassed() || scriptEngine == nullptr)
        return RunOutcome::notRun;

    auto* d = documents[onTimer];

    // Only onTimer is held back by an earlier error. The other callbacks still run and write the
    // same result, so the next one that succeeds lets the timer callback run again.
    if (d == nullptr || ! d->isActive() || result.failed())
        return RunOutcome::notRun;

    return runCallback (onTimer, result);
}

void JavascriptMidiProcessor::runAllNotesOffCallback()
{
    if (messageObject == nullptr)
        return;

    // The callback is called from outside the engine's callbacks and would
    // get the engine's whole limit (seconds) on the audio thread.
    double limit = 0.0;

    // The budget is in milliseconds and the limit in seconds: a budget of 10 gives 0.01. On other
    // threads, or without a kill state handler, the limit stays 0.
    if (auto* mc = getMainController())
        if (auto* killState = mc->getKillStateHandlerIfBuilt(); killState != nullptr && killState->isAudioThread())
            limit = getCallbackBudget() * 0.001;

    // Its outcome is dropped: whatever stopped it, the event callbacks go
    // on.
    const ScriptDeadline::Scope deadline (limit);
    messageObject->onAllNotesOff();
}

void JavascriptMidiProcessor::timerCallback()
{
    // Only tried: a tick that finds the script lock taken (a compilation, a
    // deferred callback) comes back at the next one instead of holding the
    // message thread up.
    auto* mc = getMainController();
    const LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::ScriptLock, mc != nullptr, LockHelpers::ScopedCheckedLock::onlyTry);

    if (sl.wasRefused() || sl.wasBusy())
        return;

    // Uses the deferred result, which the deferred tasks also write; the script lock held here
    // keeps the two apart.
    runOnTimer (deferredResult);
}

JavascriptMidiProcessor::RunOutcome JavascriptMidiProcessor::runCallback (int index, juce::Result& result)
{
    auto* d = documents[index];

    if (d == nullptr || ! d->isActive() || scriptEngine == nullptr)
        return RunOutcome::notRun;

    // An undefined callback runs nothing and leaves the result as it was.
    if (! scriptEngine->isCallbackDefined (index))
        return RunOutcome::notRun;

    // Overwrites result with the outcome of this run, so an earlier error on the same side
    // disappears once a callback succeeds.
    scriptEngine->executeCallback (index, &result);
    return outcomeOf (result);
}

//==============================================================================
void JavascriptMidiProcessor::setDeferredMode (bool shouldBeDeferred)
{
    // The flag changes before the timers are touched, so events that arrive from here on already
    // take the new path.
    deferredMode.store (shouldBeDeferred);

    if (! shouldBeDeferred)
    {
        // Only a running timer is stopped: a direct callback (the audio
        // thread, where the own timer never runs) would take JUCE's timer
        // lock otherwise.
        if (isTimerRunning())
            stopTimer();

        return;
    }

    // A negative index means that the processor holds no generator timer, so there is nothing to
    // stop.
    if (auto* synth = getOwnerSynth(); synth != nullptr && getTimerIndex() >= 0)
        synth->stopSynthTimer (getTimerIndex());
}

void JavascriptMidiProcessor::onSuspendStateChanged (bool suspended)
{
    // Only the interface's own timers rest. The deferred executioner keeps
    // running: a deferred script's MIDI callbacks act with the window closed
    // (a controller that loads a preset), not late and all at once when an
    // editor opens, or never once the queue is full.
    if (auto* content = getScriptingContent())
        content->setPanelTimersSuspended (suspended);
}

juce::Result JavascriptMidiProcessor::runDeferredEvent (const VantorEvent& e)
{
    auto* message = messageObject.get();

    if (message == nullptr || scriptEngine == nullptr)
        return juce::Result::ok();

    // The queued event is const and its block is over; the scopes need an event that can be
    // written, and whatever happens to this copy never reaches the audio.
    VantorEvent copy (e);
    const ScopedCurrentEvent current (*this, copy);
    const ScriptingApi::Message::ScopedBinding binding (*message, copy, true);

    // The outcome is dropped: a stopped deferred run does not set directCallbacksStopped, and its
    // error is handed back to the pool through the returned result.
    runEventCallbacks (copy, deferredResult);
    return deferredResult;
}

//==============================================================================
JavascriptMidiProcessor::DeferredExecutioner::DeferredExecutioner (JavascriptMidiProcessor& p)
    : owner (p)
{
}

void JavascriptMidiProcessor::DeferredExecutioner::addPendingEvent (const VantorEvent& e) noexcept
{
    // An event that was not queued triggers nothing. With 1023 events waiting, the next one is
    // lost without a message.
    if (pendingEvents.push (e))
        triggerAsyncUpdate();
}

void JavascriptMidiProcessor::requestContentUpdatesRestart() noexcept
{
    // Set before the trigger, so the tick that follows is sure to find the request.
    contentRestartPending.store (true);
    deferredExecutioner.triggerAsyncUpdate();
}

void JavascriptMidiProcessor::DeferredExecutioner::handleAsyncUpdate()
{
    // The exchange takes the request and clears it in one step; one that arrives during the
    // restart stays set for the next tick.
    if (owner.contentRestartPending.exchange (false))
        if (auto* content = owner.getScriptingContent())
            if (auto* dispatcher = content->getUpdateDispatcher())
                dispatcher->suspend (false);

    auto* mc = owner.getMainController();
    auto* pool = mc != nullptr ? mc->getJavascriptThreadPoolIfBuilt() : nullptr;

    pendingEvents.callForEveryElementInQueue ([this, pool] (const VantorEvent& e)
    {
        // Skipped events leave the queue as well. Without a pool the whole queue is emptied and
        // its callbacks never run, instead of old events piling up until it is full.
        if (e.isIgnored() || e.isArtificial() || pool == nullptr)
            return true;

        // The event is captured by value because the job runs later on another thread, when the
        // queue's slot may already hold a newer event.
        pool->addJob (JavascriptThreadPool::Task::HighPriorityCallback, &owner, [e] (JavascriptProcessor& p)
        {
            if (auto* processor = dynamic_cast<JavascriptMidiProcessor*> (&p))
                return processor->runDeferredEvent (e);

            return juce::Result::fail ("Processor deleted");
        });

        return true;
    });
}

} // namespace vantor
