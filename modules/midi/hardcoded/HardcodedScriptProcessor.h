#pragma once

// HardcodedScriptProcessor: the base of the built-in MIDI scripts, MIDI
// processors written in C++ that behave like script MIDI processors. Each
// owns a script content of its own whose components it makes itself (they
// are its parameters, saved with its state as a script processor's are), the
// Message, Synth (bound to the generator that holds it) and Engine objects a
// script would use, and gets the callbacks a script MIDI processor gets
// (onInit, onNoteOn, onNoteOff, onController, onTimer, onControl,
// onAllNotesOff; every default does nothing). It can own tables and slider
// packs made through its components (dynamic external data).
//
// A type's constructor initialises its fields and calls initialise(), which
// runs onInit and registers the components' names as the parameter names, in
// content order. processEvent names the event as the current one (for the
// Message object and the base's current event), clears its ignored flag,
// hands it to the Synth object's key tracking and calls the callback of its
// type: note-on, note-off, controller (Controller, PitchBend, Aftertouch),
// all-notes-off, and a timer event only when its channel byte is this
// module's timer slot (then onTimer with the 28-bit timestamp, and the event
// is ignored afterwards). A restore puts the module state back, runs onInit
// again (the content answers the components of the same names, so none is
// added twice), restores the saved values and calls onControl once per
// component in content order with its value. A control change tells the
// host parameters and calls onControl, on the thread the change comes from.
// An error text a callback throws is dropped.
//
// The Sampler and Console script objects are not held: no built-in script
// reaches them (CC to note talks to its parent sampler directly).
//
// Threads: processEvent and the note, controller, timer and all-notes-off
// callbacks on the audio thread (no lock, no allocation); onInit on the
// thread that creates or restores the module; onControl on the thread of the
// control change (the audio thread for a host's automation, so the types
// keep what onControl sets in atomics and do interface work on the message
// thread). Types that register listeners remove them in their destructor;
// the base gives a timer slot the module holds back to its generator.

#include "core/tree/ProcessorWithExternalData.h"
#include "scripting/api/ScriptingApiMessage.h"
#include "scripting/api/ScriptingApiSynth.h"
#include "scripting/api/engine/ScriptingApiEngine.h"
#include "scripting/processors/ScriptBaseMidiProcessor.h"

#include <initializer_list>
#include <utility>

namespace vantor
{

class ModulatorSynth;

class HardcodedScriptProcessor : public ScriptBaseMidiProcessor,
                                 public ProcessorWithDynamicExternalData
{
public:
    using ScriptComponent = ScriptingApi::Content::ScriptComponent;

    // parent: the generator whose MIDI chain holds the module (may be null).
    HardcodedScriptProcessor (MainController* mc, const juce::String& id, ModulatorSynth* parent);
    ~HardcodedScriptProcessor() override;

    // The name and description of the type's row in the module type lists.
    juce::String getName() const override;
    juce::String getDescription() const override;

    void processEvent (VantorEvent& e) override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    // Tells the host parameters and calls controlCallback.
    void handleControlChange (ScriptComponent* component, const juce::var& value) override;

    // onControl with the same arguments; an error text is dropped.
    void controlCallback (ScriptComponent* component, const juce::var& value);

    ScriptingApi::Content& getContent() const noexcept { return *getScriptingContent(); }
    ScriptingApi::Synth& getSynthObject() const noexcept { return *synthObject; }
    ScriptingApi::Message& getMessageObject() const noexcept { return *messageObject; }
    ScriptingApi::Engine& getEngineObject() const noexcept { return *engineObject; }

    // The generator the module was made for (null for none).
    ModulatorSynth* getParentSynth() const noexcept { return parentSynth; }

    // A component value as a whole number within lo ... hi (the nearest
    // whole number; a value that is no finite number gives lo).
    static int toWholeNumber (double value, int lo, int hi) noexcept;

    // A control value as a number: 0 for one that is not a finite number
    // (texts, objects, NaN). No allocation.
    static double toNumber (const juce::var& value) noexcept;

protected:
    // Runs onInit and registers the component names as parameter names
    // (unless registerParameters is false); the end of a type's constructor.
    void initialise (bool registerParameters = true);

    virtual void onInit() {}
    virtual void onNoteOn() {}
    virtual void onNoteOff() {}
    virtual void onController() {}
    virtual void onTimer (int /*timestamp*/) {}
    virtual void onControl (ScriptComponent* /*component*/, const juce::var& /*value*/) {}
    virtual void onAllNotesOff() {}

    // The content's component of that type and name at (x, y) (the one it
    // has when onInit runs again), with the properties set in order; null
    // for a name the content holds with another type.
    ScriptComponent* addComponent (const juce::Identifier& type, const juce::Identifier& name, int x, int y,
                                   std::initializer_list<std::pair<const char*, juce::var>> properties = {});

    // The event of the callback that runs (only inside processEvent's
    // callbacks).
    VantorEvent& currentEvent() const noexcept { return *eventInProcess; }

    // Whether the calling thread is one of the engine's audio threads.
    bool isOnAudioThread() const noexcept;

private:
    ModulatorSynth* const parentSynth;

    ScriptingApi::Message::Ptr messageObject;
    ScriptingApi::Synth::Ptr synthObject;
    ScriptingApi::Engine::Ptr engineObject;

    VantorEvent* eventInProcess = nullptr;

    JUCE_DECLARE_NON_COPYABLE (HardcodedScriptProcessor)
};

} // namespace vantor
