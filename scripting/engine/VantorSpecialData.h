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
#include "scripting/objects/ScriptingBaseObjects.h"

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

    // Builds the debug list again, under debugLock: the constants, then the
    // register variables of the root namespace (read live through a weak
    // reference), the registered API objects, the properties of the global
    // storage, the root's own properties other than the reserved names
    // (native functions as external functions), the namespaces, the root
    // namespace's inline functions, the defined callbacks and last the
    // descriptions of the graphics and the event objects of panel scripts.
    void createDebugInformation();

    // Arms itself as a namespace, then every other namespace.
    void armCycleCheck() override;

    // Walks itself as a namespace, then every other namespace (reporting the
    // share done to the state's progress).
    bool walkReferences (CycleCheckState& state, const juce::Identifier& pathId) override;

    // The namespace part, then the constants of every registered API
    // object, the inline and script functions held in root properties,
    // every other namespace and every callback with a body.
    OptimizationPass::OptimizationResult runOptimisation (OptimizationPass& pass) override;

    // Runs every registered pass and answers the report
    // (OptimizationPass::makeReport; empty when nothing was replaced).
    juce::String runOptimisationPasses();

    // The storage kinds of names.
    enum class StorageKind
    {
        undeclared = 0,
        localVariable,
        variable,
        registerVariable,
        constVariable,
        globalVariable
    };

    // The storage kinds of names, for the parser's duplicate check.
    static juce::String getStorageKindName (StorageKind kind);

    // The inline functions with that many parameters (any with -1): those of
    // the root namespace by name, then every namespace's as "<ns>.<name>".
    juce::StringArray getInlineFunctionNames (int numParameters = -1) const;

    // Empties the debug list, the API objects, the namespaces and the
    // callbacks, and drops the global storage.
    void clear();

    // One include the parser read: the resolved name, the full path for a
    // file (empty for a project script file) and the message of an error the
    // included text raised (empty when none).
    struct IncludedFile
    {
        juce::String name, file, errorMessage;
    };

    // The API objects scripts reach by name, with their names (same order).
    juce::ReferenceCountedArray<ApiClass> apiObjects;
    juce::Array<juce::Identifier> apiIds;

    juce::ReferenceCountedArray<JavascriptNamespace> namespaces;
    RootObject* const root;
    juce::DynamicObject::Ptr globals;
    juce::ReferenceCountedArray<Callback> callbacks;
    juce::CriticalSection debugLock;
    juce::ReferenceCountedArray<DebugInformationBase> debugInformation;
    juce::OwnedArray<IncludedFile> includedFiles;

    // The registered optimisation passes, in registration order (none by
    // default).
    std::vector<std::unique_ptr<OptimizationPass>> optimizationPasses;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VantorSpecialData)
    JUCE_DECLARE_NON_COPYABLE (VantorSpecialData)
};

} // namespace vantor
