#pragma once

// ScriptingObjects::ScriptedMacroHandler: the script object "MacroHandler",
// made by Engine.createMacroHandler(), over the root chain's eight macro
// slots (MacroControlBroadcaster). It keeps no copy of the connections.
//
// The macro data object is an Array of plain objects, one per connection,
// slot 0's first, each slot's in list order, with MacroIndex, Processor,
// Attribute, CustomAutomation (only, and true, for a custom-automation
// connection), FullStart, FullEnd, Inverted, Interval, Skew, Start, End: the
// attribute's full range (ParameterRange's "MidiAutomationFull" names), then
// the connection's own range and inversion ("MidiAutomation" names). A
// connection whose module is gone gives MacroIndex only. Converters are not
// part of it: a round trip gives the default converter.
//
// Methods, in this order: getMacroDataObject (); setMacroDataFromObject
// (data) (anything but an Array changes nothing; otherwise every connection
// is removed, announced asynchronously, each element is added (a slot
// outside 0 ... 7, missing: 0, or an unknown module skips it; a text
// Attribute names the attribute, or with CustomAutomation the custom slot
// of that id, 0 when none has it; a number is the index; a full range with
// its start above its end takes the connection range; the connection range
// applies when it differs and is not empty; Inverted; the lower-case
// "converter" text) and every connection is announced as added);
// setUpdateCallback (f) (f is called at once on the calling thread with the
// data, then, after any number of connection changes, once with new data as
// a low-priority job of the script thread pool, after the message thread
// handled the change); setExclusiveMode (bool) (the controller's macro
// exclusive switch, which addParameter consults).
//
// Threads: the methods from the thread that runs the script;
// setMacroDataFromObject does nothing on an audio thread (it allocates and
// takes the slots' writer locks). The connections are read under each
// slot's read side. Connection changes are announced on the message thread
// and post one update there. The object may be released on any thread (a
// compilation on the script thread drops the old objects): the posted update
// holds only a shared state, and the destructor waits for an update that
// is reading the object on the message thread. The callback holder is copied
// under a small lock.

#include "core/tree/modulation/MacroControlBroadcaster.h"
#include "scripting/objects/GuardedCallback.h"
#include "scripting/objects/ScriptingBaseObjects.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace vantor
{

class MainController;

namespace ScriptingObjects
{

class ScriptedMacroHandler : public ConstScriptingObject,
                             public MacroControlBroadcaster::MacroConnectionListener
{
public:
    explicit ScriptedMacroHandler (ProcessorWithScriptingContent* owner);
    ~ScriptedMacroHandler() override;

    juce::Identifier getObjectName() const override { return "MacroHandler"; }

    // Message thread: posts one update (any number of changes before it
    // runs give one).
    void macroConnectionChanged (int macroIndex, Processor* module, int parameterIndex, bool wasAdded) override;

    juce::var getMacroDataObject() const;
    void setMacroDataFromObject (const juce::var& jsonData);
    void setUpdateCallback (const juce::var& callback);
    void setExclusiveMode (bool shouldBeExclusive) noexcept;

private:
    MacroControlBroadcaster* getBroadcaster() const noexcept;

    // Adds one element of the data object as a connection (or skips it).
    void addElement (MacroControlBroadcaster& macros, const juce::var& element);

    // The state a posted update holds: the object while it lives, and the
    // lock an update reads the object under.
    struct UpdateState;

    // Message thread, under the update state's lock: the callback and the
    // data to hand it.
    void readUpdate (std::unique_ptr<WeakCallbackHolder>& callback, juce::var& data);

    MainController* const mc;
    juce::WeakReference<MacroControlBroadcaster> broadcaster;
    GuardedCallback updateCallback;
    const std::shared_ptr<UpdateState> updateState;

    JUCE_DECLARE_NON_COPYABLE (ScriptedMacroHandler)
};

} // namespace ScriptingObjects
} // namespace vantor
