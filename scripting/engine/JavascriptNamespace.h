#pragma once

// JavascriptNamespace: one namespace of a script (the root namespace is the
// special data, VantorSpecialData.h; the others come from namespace blocks).
// It holds what the parser binds at parse time instead of looking it up at
// run time: const variables (name and value; "uninitialised" until the
// declaration runs), the register variables (RegisterSlots), the inline
// functions in declaration order, the documentation comments of declared
// names and where each register and constant was declared. When it goes, its
// inline functions let go of their bodies and kept values
// (InlineFunction::Object::releaseKeptState), so that what they kept holds
// none of them alive.
//
// Its debug face: class and type "Namespace", named by its id; its children
// are one entry per used register slot (type code 0, value read live from the
// slot), then one per inline function (3), then one per constant (2), each
// named "<namespace id>.<name>". The register and constant entries read their
// values through a weak reference to the namespace and read void once it is
// gone.
//
// Threads: filled on the compiling thread; read by the thread that runs the
// script and by the debugger's readers (under the special data's debug lock
// for the debug list). The debug entries read register and constant values
// without a lock: nothing guards them against the thread that runs the
// script, so a reader must not ask for value texts while a script may write
// them. Nodes that refer to namespace slots hold weak references.

#include "scripting/engine/InlineFunction.h"
#include "scripting/engine/nodes/OptimizationPass.h"
#include "scripting/objects/data/RegisterSlots.h"

namespace vantor
{

class VantorJavascriptEngine::RootObject::JavascriptNamespace : public juce::ReferenceCountedObject,
                                                                 public DebugableObject,
                                                                 public VantorJavascriptEngine::CyclicReferenceCheckBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<JavascriptNamespace>;

    explicit JavascriptNamespace (const juce::Identifier& namespaceId);
    ~JavascriptNamespace() override;

    juce::Identifier getObjectClassName() const override;
    juce::String getDisplayName() const override { return id.toString(); }
    juce::String getInstanceName() const override { return id.toString(); }
    juce::String getValueText() const override { return id.toString(); }
    juce::String getTypeText() const override { return "Namespace"; }

    // Used register slots, inline functions and constants.
    int getNumChildren() const override;

    // The entry of the register slot, inline function or constant at that
    // index (in that order); null past them.
    juce::ReferenceCountedObjectPtr<DebugInformationBase> getChild (int index) override;

    // Arms the objects held by the used register slots, then by the
    // constants, then the inline functions, where they take part in the
    // check.
    void armCycleCheck() override;

    // Checks the constants, the used register slots and the inline functions
    // under "<id>.<name>".
    bool walkReferences (CycleCheckState& state, const juce::Identifier& pathId) override;

    // The pass run over what the namespace keeps, the counts summed: the
    // body of every inline function, and of every inline or script function
    // among the constants of the API objects held in its constants.
    virtual OptimizationPass::OptimizationResult runOptimisation (OptimizationPass& pass);

    // Lets go of the values of the constants and register slots (names and
    // slots stay), without recursing into values nested deeply
    // (ScriptValues::release): the engine's last step before it goes.
    void releaseValues() noexcept;

    const juce::Identifier id;
    juce::ReferenceCountedArray<InlineFunction::Object> inlineFunctionList;
    juce::NamedValueSet constTable;
    RegisterSlots registerBank;
    juce::NamedValueSet commentTable;
    juce::Array<Location> registerDeclarationSites;
    juce::Array<Location> constDeclarationSites;

    // The declaration of the namespace itself is the stored location
    // (DebugableObject::location).

protected:
    // The pass over the body of an inline or script function held in the
    // value (0 for any other value); over the functions among the
    // constants of an API object held in the value.
    static int optimiseFunction (OptimizationPass& pass, const juce::var& value);
    static int optimiseApiConstants (OptimizationPass& pass, const juce::var& value);

public:

    JUCE_DECLARE_WEAK_REFERENCEABLE (JavascriptNamespace)
    JUCE_DECLARE_NON_COPYABLE (JavascriptNamespace)
};

} // namespace vantor
