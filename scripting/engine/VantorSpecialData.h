#pragma once

// VantorSpecialData: the root namespace of a script engine (id "root",
// class "RootNamespace") together with the engine's shared lists: the other
// namespaces in declaration order, the registered callbacks in registration
// order (a callback's index is its registration order), the global storage
// shared by every script of the instrument ("Globals") and the list of debug
// information entries, which is rebuilt after each compilation and guarded
// by debugLock.
//
// Threads: filled on the compiling thread; the callbacks and namespaces are
// used by the thread that runs the script; the debug list is read and
// changed only under debugLock.

#include "editor/debug/DebugInformation.h"
#include "scripting/engine/Callback.h"

namespace vantor
{

class VantorJavascriptEngine::RootObject::VantorSpecialData : public JavascriptNamespace
{
public:
    explicit VantorSpecialData (RootObject* owner);
    ~VantorSpecialData() override;

    juce::Identifier getObjectClassName() const override;

    // The special data itself for "root", otherwise the first namespace of
    // that id; null when there is none.
    JavascriptNamespace* getNamespace (const juce::Identifier& namespaceId);

    // The first callback of that name, or null.
    Callback* getCallback (const juce::Identifier& callbackId);

    // Empties the debug list and frees its storage, under debugLock.
    void clearDebugInformation();

    // Arms itself as a namespace, then every other namespace.
    void armCycleCheck() override;

    // Walks itself as a namespace, then every other namespace (reporting the
    // share done to the state's progress).
    bool walkReferences (CycleCheckState& state, const juce::Identifier& pathId) override;

    juce::ReferenceCountedArray<JavascriptNamespace> namespaces;
    RootObject* const root;
    juce::DynamicObject::Ptr globals;
    juce::ReferenceCountedArray<Callback> callbacks;
    juce::CriticalSection debugLock;
    juce::ReferenceCountedArray<DebugInformationBase> debugInformation;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VantorSpecialData)
    JUCE_DECLARE_NON_COPYABLE (VantorSpecialData)
};

} // namespace vantor
