#pragma once

// ScriptingObjects::ScriptedMidiAutomationHandler: the script object
// "MidiAutomationHandler", made by Engine.createMidiAutomationHandler(): the
// script side of MIDI learn, over the controller's one
// MidiControllerAutomationHandler. It keeps no copy of the mappings: every
// read and write goes to that handler, for every script and object at once.
//
// The automation data object is an Array of plain objects, one per mapping
// whose module exists, carrying the properties of the handler's
// "Controller" trees in their order (Controller, Processor, MacroIndex,
// Start, End, FullStart, FullEnd, Skew, Interval, Converter, Attribute,
// Inverted); reading one back follows the handler's restore (missing
// properties and the controller range there). An element whose "Controller"
// is a number that is no finite number is dropped as well.
//
// Methods, in this order: getAutomationDataObject (); setAutomationDataFromObject
// (data) (replaces all mappings; anything but an Array removes them all);
// setControllerNumbersInPopup (numbers) (negative numbers and numbers past
// the handler's 256 stored bits are skipped; an empty list lifts the
// limit); setExclusiveMode (bool); setUpdateCallback (f) (f is called at
// once on the calling thread with the data, then with new data after every
// change broadcast of the handler, as a low-priority job of the script
// thread pool); setConsumeAutomatedControllers (bool);
// setControllerNumberNames (prefix, names).
//
// Threads: the methods from the thread that runs the script;
// setAutomationDataFromObject does nothing on an audio thread (it builds a
// table and enters the audio lock); setControllerNumbersInPopup and
// setControllerNumberNames build lists, and an audio thread's call is
// refused with a script error ("... can't be called on the audio thread"). The handler's change messages arrive on
// the message thread, at a relay the object registers: the object may be
// released on any thread (a compilation on the script thread drops the old
// objects), so its destructor waits for a message reading it, and the relay
// itself goes to the message thread to be deleted there (a pooled delivery
// calls its listeners without the handler's lock). The callback's call is
// posted out of the handler's delivery, so that it never takes the script
// lock under the handler's lock. The callback is copied under a small lock.

#include "scripting/objects/GuardedCallback.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "ui/infrastructure/messaging/SafeChangeBroadcaster.h"

#include <memory>

namespace vantor
{

class MainController;
class MidiControllerAutomationHandler;

namespace ScriptingObjects
{

class ScriptedMidiAutomationHandler : public ConstScriptingObject
{
public:
    explicit ScriptedMidiAutomationHandler (ProcessorWithScriptingContent* owner);
    ~ScriptedMidiAutomationHandler() override;

    juce::Identifier getObjectName() const override { return "MidiAutomationHandler"; }

    juce::var getAutomationDataObject() const;
    void setAutomationDataFromObject (const juce::var& automationData);
    void setControllerNumbersInPopup (const juce::var& numberArray);
    void setExclusiveMode (bool shouldBeExclusive) noexcept;
    void setUpdateCallback (const juce::var& callback);
    void setConsumeAutomatedControllers (bool shouldBeConsumed) noexcept;
    void setControllerNumberNames (const juce::String& ccName, const juce::var& nameArray);

private:
    // The change listener of the handler: the object while it lives, and the
    // lock a change message reads the object under.
    struct Relay;

    // Message thread, under the relay's lock: the callback and the data to
    // hand it.
    void readUpdate (std::unique_ptr<WeakCallbackHolder>& callback, juce::var& data);

    MainController* const mc;
    MidiControllerAutomationHandler* const handler;
    GuardedCallback updateCallback;
    std::shared_ptr<Relay> relay;

    JUCE_DECLARE_NON_COPYABLE (ScriptedMidiAutomationHandler)
};

} // namespace ScriptingObjects
} // namespace vantor
