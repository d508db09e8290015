#pragma once

// JavascriptMidiProcessor: the script MIDI processor, the module that runs a
// script on the events of its sound generator and whose script content may
// be the instrument's interface. So far it carries what the engine asks of
// it without running scripts: it is a script MIDI processor base (its
// parameters are its content's components) with the front-interface flag,
// which the script call "makeFrontInterface" sets
// (MainController::findInterfaceScriptProcessor returns the first flagged
// processor of the tree). The script engine and its callbacks arrive with
// the script processors; until then the class stays abstract.
//
// Threads: the flag is read and written from any thread.

#include "scripting/processors/ScriptBaseMidiProcessor.h"

#include <atomic>

namespace vantor
{

class JavascriptMidiProcessor : public ScriptBaseMidiProcessor
{
public:
    JavascriptMidiProcessor (MainController* mc, const juce::String& id);
    ~JavascriptMidiProcessor() override;

    // Whether this processor's content is the plug-in's interface.
    void setFrontInterface (bool isFront) noexcept { frontInterface.store (isFront); }
    bool isFrontInterface() const noexcept { return frontInterface.load(); }

    // Deferred mode: the event callbacks run read-only on the script thread
    // pool instead of on the audio thread. Switching it on stops the
    // generator timer this processor holds (its slot stays its own).
    void setDeferredMode (bool shouldBeDeferred) noexcept;
    bool isDeferredMode() const noexcept { return deferredMode.load(); }

private:
    std::atomic<bool> frontInterface { false };
    std::atomic<bool> deferredMode { false };

    JUCE_DECLARE_NON_COPYABLE (JavascriptMidiProcessor)
};

} // namespace vantor
