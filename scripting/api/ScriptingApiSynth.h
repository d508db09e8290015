#pragma once

// Synth: the global script object through which a script reaches the sound
// generator that holds its processor (the owner) and the stream of engine
// events that passes through that processor ("Synth.playNote(60, 100)" ...).
// The script MIDI processor (and later the scripted modulators and built-in
// MIDI scripts) makes one each time it registers its script objects.
//
// Key state: the processor hands every event that reaches it to
// updateKeyState before its callbacks run (note-ons and note-offs that are
// not artificial count the held keys), and sets the sustain-pedal state from
// controller 64.
//
// Threads: updateKeyState, the sustain state and the key queries on the
// thread that runs the processor's event callbacks (no lock, no
// allocation). Construction on the compiling thread.

#include "frontend/VantorEvent.h"
#include "scripting/objects/ScriptingBaseObjects.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <bitset>

namespace vantor
{

class JavascriptMidiProcessor;
class ModulatorSynth;
class ProcessorWithScriptingContent;
class ScriptBaseMidiProcessor;

namespace ScriptingApi
{

class Message;

class Synth : public ScriptingObject,
              public ApiClass
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Synth>;

    // owner: the generator whose MIDI processor chain holds the processor
    // (may be null); messageObject: the processor's Message object (may be
    // null).
    Synth (ProcessorWithScriptingContent* p, Message* messageObject, ModulatorSynth* owner);
    ~Synth() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName() { return "Synth"; }

    //==========================================================================
    // Key state, on the thread that runs the event callbacks.

    // Counts a note-on or note-off that is not artificial.
    void updateKeyState (const VantorEvent& e) noexcept;

    // An all-notes-off that is not artificial: no key is held.
    void clearKeyState() noexcept;

    void setSustainState (bool isDown) noexcept { sustainState.store (isDown, std::memory_order_relaxed); }
    bool getSustainState() const noexcept { return sustainState.load (std::memory_order_relaxed); }

    int getNumPressedKeysValue() const noexcept { return numPressedKeys.load(); }
    bool isKeyHeld (int noteNumber) const noexcept;

    ModulatorSynth* getOwner() const noexcept { return owner; }

private:
    juce::WeakReference<Message> messageObject;
    ModulatorSynth* const owner;

    std::atomic<int> numPressedKeys { 0 };
    std::bitset<128> keyDown;
    std::atomic<bool> sustainState { false };

    ScriptBaseMidiProcessor* parentMidiProcessor = nullptr;
    JavascriptMidiProcessor* scriptMidiProcessor = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Synth)
    JUCE_DECLARE_NON_COPYABLE (Synth)
};

} // namespace ScriptingApi
} // namespace vantor
