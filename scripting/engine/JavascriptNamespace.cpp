/*
 * Presents the registers, inline functions and constants of one namespace to the debugger, the
 * cycle check, the optimiser and the engine's shutdown. The debugger's child index runs through
 * the three stores as one list, registers first, so counting and lookup have to agree on that
 * order. The cycle check arms the held objects through one method and walks them through another,
 * which stops at the first refusal. An optimisation pass reports a count for each body, and a
 * function whose body changed is told so, since it keeps facts derived from the old tree.
 */
#include "scripting/engine/JavascriptNamespace.h"

#include "scripting/engine/nodes/ScriptValues.h"

#include "scripting/engine/debug/CycleCheckState.h"
#include "scripting/engine/nodes/ControlFlowNodes.h"
#include "scripting/engine/debug/DebugInformationObjects.h"
#include "scripting/engine/FunctionObject.h"
#include "scripting/objects/ScriptingBaseObjects.h"

namespace vantor
{

using RootObject = VantorJavascriptEngine::RootObject;
using JavascriptNamespace = RootObject::JavascriptNamespace;

JavascriptNamespace::JavascriptNamespace (const juce::Identifier& namespaceId) : id (namespaceId) {}

JavascriptNamespace::~JavascriptNamespace()
{
    // Cleared before the functions let go, so that a debug entry asking for the namespace during
    // the teardown gets null and not a half-destroyed object.
    masterReference.clear();

    // What the functions keep may hold them (or functions of other
    // namespaces); a function someone else still holds can no longer run.
    for (auto* f : inlineFunctionList)
        f->releaseKeptState();
}

juce::Identifier JavascriptNamespace::getObjectClassName() const
{
    static const juce::Identifier className ("Namespace");
    return className;
}

int JavascriptNamespace::getNumChildren() const
{
    return registerBank.getNumUsed() + inlineFunctionList.size() + constTable.size();
}

juce::ReferenceCountedObjectPtr<DebugInformationBase> JavascriptNamespace::getChild (int index)
{
    // A negative index would pass the upper-bound tests below and reach the stores.
    if (index < 0)
        return nullptr;

    // Weak, so that an entry the debugger keeps does not keep the namespace alive.
    const juce::WeakReference<JavascriptNamespace> self (this);
    const auto prefix = id.toString();

    if (index < registerBank.getNumUsed())
    {
        const auto slot = index;
        const auto name = registerBank.getName (slot);

        // The value is fetched through the lambda, while name, location and comment are fixed
        // here. A name without a comment gives an empty text, as the set returns a void value for
        // it.
        return new LambdaValueInformation ([self, slot]() -> juce::var
                                           {
                                               if (auto* ns = self.get())
                                                   return ns->registerBank.getValueOrEmpty (slot);

                                               return {};
                                           },
                                           name, prefix, DebugInformation::RegisterVariable,
                                           registerDeclarationSites[slot], commentTable[name].toString());
    }

    // From here the index is relative to the next store. With 2 registers, 3 functions and 1
    // constant, index 5 becomes 3, which is past the functions, then 0, the first constant.
    index -= registerBank.getNumUsed();

    if (index < inlineFunctionList.size())
        return new ObjectDebugInformation (inlineFunctionList[index].get(), DebugInformation::InlineFunction, prefix);

    index -= inlineFunctionList.size();

    if (index < constTable.size())
    {
        // The same index reads the constant and its declaration site, so both lists must be filled
        // in the same order.
        const auto constIndex = index;
        const auto name = constTable.getName (constIndex);

        return new LambdaValueInformation ([self, constIndex]() -> juce::var
                                           {
                                               // The bound is tested again at reading time, because
                                               // the table may have changed size since the entry
                                               // was made.
                                               if (auto* ns = self.get())
                                                   if (constIndex < ns->constTable.size())
                                                       return *ns->constTable.getVarPointerAt (constIndex);

                                               return {};
                                           },
                                           name, prefix, DebugInformation::Constant,
                                           constDeclarationSites[constIndex], commentTable[name].toString());
    }

    return nullptr;
}

void JavascriptNamespace::armCycleCheck()
{
    auto arm = [] (const juce::var& value)
    {
        // A value that holds no object gives a null pointer, which the cast passes on as null, so
        // numbers and strings are skipped.
        if (auto* c = dynamic_cast<CyclicReferenceCheckBase*> (value.getObject()))
            c->armCycleCheck();
    };

    for (int i = 0; i < registerBank.getNumUsed(); ++i)
        arm (registerBank.getValueOrEmpty (i));

    for (const auto& c : constTable)
        arm (c.value);

    for (auto* f : inlineFunctionList)
        if (auto* c = dynamic_cast<CyclicReferenceCheckBase*> (f))
            c->armCycleCheck();
}

bool JavascriptNamespace::walkReferences (CycleCheckState& state, const juce::Identifier& pathId)
{
    // The path given by the caller appears only in this message; the names reported for constants
    // and registers start with the namespace's own id.
    state.showStatusMessage ("Checking namespace " + pathId.toString());
    const auto prefix = id.toString() + ".";

    // False means either a failed check or a requested stop; the return value alone does not tell
    // them apart.
    for (const auto& c : constTable)
        if (! state.checkValue (c.value, prefix + c.name.toString()) || state.shouldStop())
            return false;

    for (int i = 0; i < registerBank.getNumUsed(); ++i)
        if (! state.checkValue (registerBank.getValueOrEmpty (i), prefix + registerBank.getName (i).toString()) || state.shouldStop())
            return false;

    for (auto* f : inlineFunctionList)
        if (auto* c = dynamic_cast<CyclicReferenceCheckBase*> (f))
            if (! c->walkReferences (state, f->name) || state.shouldStop())
                return false;

    return true;
}

//==============================================================================
int JavascriptNamespace::optimiseFunction (OptimizationPass& pass, const juce::var& value)
{
    if (auto* f = dynamic_cast<InlineFunction::Object*> (value.getObject()))
    {
        // A function without a body counts as 0 and so is not told of a change either.
        const auto count = f->body != nullptr ? pass.executePass (f->body.get()).numOptimizedStatements : 0;

        // What the body may do was told from the tree before the pass.
        if (count > 0)
            f->bodyChanged();

        return count;
    }

    if (auto* f = dynamic_cast<FunctionObject*> (value.getObject()))
    {
        const auto count = f->body != nullptr ? pass.executePass (f->body.get()).numOptimizedStatements : 0;

        // What the body may do was told from the tree before the pass.
        if (count > 0)
            f->bodyChanged();

        return count;
    }

    return 0;
}

int JavascriptNamespace::optimiseApiConstants (OptimizationPass& pass, const juce::var& value)
{
    int count = 0;

    // Goes one level deep: an API object among these constants is not followed, as only functions
    // are optimised.
    if (auto* api = dynamic_cast<ApiClass*> (value.getObject()))
        for (int i = 0; i < api->getNumConstants(); ++i)
            count += optimiseFunction (pass, api->getConstantValue (i));

    return count;
}

OptimizationPass::OptimizationResult JavascriptNamespace::runOptimisation (OptimizationPass& pass)
{
    OptimizationPass::OptimizationResult result { pass.getPassName(), 0 };

    for (auto* f : inlineFunctionList)
    {
        if (f->body == nullptr)
            continue;

        // If two bodies report 2 and 0 statements, the sum is 2 and only the first function is
        // notified.
        const auto count = pass.executePass (f->body.get()).numOptimizedStatements;
        result.numOptimizedStatements += count;

        if (count > 0)
            f->bodyChanged();
    }

    // A constant that is not an API object adds 0, even if it holds a function directly. Register
    // values are not visited.
    for (const auto& constant : constTable)
        result.numOptimizedStatements += optimiseApiConstants (pass, constant.value);

    return result;
}

void JavascriptNamespace::releaseValues() noexcept
{
    // Works on the stored value itself through its pointer, as a copy would leave the table
    // holding its reference.
    for (int i = 0; i < constTable.size(); ++i)
        ScriptValues::release (*constTable.getVarPointerAt (i));

    // Covers the whole bank, not just the used slots, and skips those that give no pointer.
    for (int i = 0; i < RegisterSlots::numSlots; ++i)
        if (auto* v = registerBank.getValuePointer (i))
            ScriptValues::release (*v);
}

} // namespace vantor
