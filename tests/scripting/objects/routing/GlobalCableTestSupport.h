#pragma once

// The product's processor with an interface script ("Interface") that holds
// a routing manager object "rm", a cable reference "c" on cable "a", and a
// function f that pushes what it hears into "calls"; helpers that reach the
// manager, its cables, the targets it keeps and the script's objects.

#include "core/tree/modulation/MacroControlBroadcaster.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "nodes/routing/GlobalRoutingManager.h"
#include "scripting/objects/routing/GlobalRoutingObjects.h"
#include "tests/scripting/objects/handlers/ScriptHandlerTestSupport.h"

namespace vantor::test
{

struct CableInstance : public ScriptHandlerInstance
{
    using Manager = nodalis::routing::GlobalRoutingManager;

    explicit CableInstance (const juce::String& extra = {}, const juce::String& onNoteOn = {})
        : ScriptHandlerInstance ("var rm = Engine.getGlobalRoutingManager();\nvar c = rm.getCable(\"a\");\nvar calls = [];\n"
                                 "function f(v) { calls.push(v); }\n" + extra,
                                 onNoteOn)
    {
    }

    Manager& manager() { return *Manager::getExisting (processor.get()); }

    Manager::Cable& cable (const char* id = "a")
    {
        return *dynamic_cast<Manager::Cable*> (manager().getOrCreateSlot (id, Manager::SlotType::Cable).get());
    }

    // The script object a global holds (the script keeps it alive).
    template <class T>
    T* object (const char* name)
    {
        const LockHelpers::ScopedCheckedLock sl (processor.get(), LockHelpers::Type::ScriptLock);
        return dynamic_cast<T*> (script->getEngine()->getRootObject()->getProperty (name).getObject());
    }

    int numCalls() { return global ("calls").size(); }

    MacroControlBroadcaster::MacroControlData& macro (int i) { return *processor->getRootChain()->getMacroControlData (i); }

    Processor& sine() { return *Processor::findProcessorWithId (processor->getRootChain(), "Sine"); }

    float gain() { return sine().getAttribute (ModulatorSynth::Gain); }

    template <class T>
    juce::Array<T*> kept (const char* id = "a")
    {
        juce::Array<T*> list;

        for (auto* t : manager().getKeptTargets (cable (id)))
            if (auto* typed = dynamic_cast<T*> (t))
                list.add (typed);

        return list;
    }

    juce::StringArray targetIds (const char* id = "a")
    {
        juce::StringArray ids;

        for (const auto& t : cable (id).getTargetList())
            if (auto* target = t.get())
                ids.add (target->getTargetId());

        return ids;
    }
};

} // namespace vantor::test
