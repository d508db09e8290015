#pragma once

// ScriptModuleTreeEditor: how scripts change the module tree while the
// instrument plays. It creates a module of a type in a chain, takes a module
// out of its chain, and creates a modulator that follows a modulator of a
// global modulator container. It is no script object: the Synth object and
// the module references own one each and check the script's arguments
// (chain indexes, chain kinds, references whose module went) before they
// call it. Failures are thrown as script errors (juce::String), with these
// texts:
//
// - insertModule (chain, type, id, index): a module of the chain with the id
//   is answered as it is (whatever its type). Otherwise, while the guard
//   hands out tickets, one is held for the call (given back on every path,
//   the thrown ones included) and the voices are awaited (at most 1000 ms,
//   added to the running script's time limit). The module is made through
//   the chain's factory with the id ("Module with type <type> could not be
//   generated." when the factory lacks the type) and handed to the
//   controller's tree insertion (MainController::KillStateHandler::
//   callTreeChangeOnScriptThread): at once on the script thread, otherwise on
//   the sample-loading thread once the voices are silent. It goes before the
//   chain's module at index when 0 <= index < the chain's count, otherwise
//   at the end; a chain that is gone by the time the insertion runs deletes
//   the new module. The answer is the new module while it lives (it may not
//   be in the chain yet when the insertion was deferred).
// - detachModule (module): true for null. On an audio thread it throws
//   "Effects can't be removed from the audio thread!" (for every kind of
//   module). Otherwise the module is handed to the controller's tree change
//   (callProcessorTreeChange), which takes it out of its chain and deletes it
//   on the message thread once its delete listeners were told; a module
//   whose parent is no chain is left where it is. Answers true.
// - insertGlobalModulatorReceiver (chain, global modulator, id, static): for
//   a null modulator "Global Modulator does not exist"; for one outside a
//   global modulator container "The modulator you passed in is not a global
//   modulator. You must specify a modulator in a Global Modulator
//   Container"; then a "GlobalVoiceStartModulator" for a voice-start
//   modulator, a "GlobalStaticTimeVariantModulator" (static) or
//   "GlobalTimeVariantModulator" for a time-variant one, "Not a global
//   modulator" for any other, inserted at the end of the chain
//   ("Global modulator can't be created" when what came back is no global
//   modulator) and connected to "<container id>:<modulator id>" ("Can't
//   connect to global modulator" when that fails).
//
// Modules are made within a dispatch tree build (the message thread's
// flushes wait), and the check for the id, the insertion and the removal
// read and change their chain holding the controller's iterator lock (the
// check on an audio thread excepted, which takes no lock).
//
// Threads: the thread of the calling script (the script thread, or the
// message thread while a script compiles); detachModule refuses audio
// threads, and so does insertModule (no ticket may be taken there: it throws
// "Modules can't be added from the audio thread!"). The editor keeps no
// state but its parent module, held weakly.

#include "core/tree/Processor.h"

#include <juce_core/juce_core.h>

namespace vantor
{

class Chain;
class Modulator;

class ScriptModuleTreeEditor
{
public:
    // How long insertModule waits for the voices.
    static constexpr int voiceKillTimeoutMs = 1000;

    // parent: the module whose owner made the editor (may be null).
    explicit ScriptModuleTreeEditor (Processor* parent);
    ~ScriptModuleTreeEditor();

    Processor* insertModule (Chain* chain, const juce::String& type, const juce::String& id, int index);

    bool detachModule (Processor* module);

    Processor* insertGlobalModulatorReceiver (Chain* chain, Modulator* globalModulator, const juce::String& id,
                                              bool isStatic);

    Processor* getParent() const noexcept { return parent.get(); }

private:
    juce::WeakReference<Processor> parent;

    JUCE_DECLARE_NON_COPYABLE (ScriptModuleTreeEditor)
};

} // namespace vantor
