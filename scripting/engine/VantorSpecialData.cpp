/*
 * Keeps the engine's shared lists, finds entries in them by name, and walks them for the cycle
 * check, the optimisation passes and the debug list. The first two walks begin with the root
 * namespace's own part through the base class and then go on to the other namespaces. Debug
 * entries for constants, registers and properties store no value: they hold a weak reference to
 * this object plus a position, and look the value up when asked. The remaining entries are built
 * around the API objects, namespaces, functions and callbacks, so teardown empties the debug list
 * before the lists those come from.
 */
#include "scripting/engine/VantorSpecialData.h"

#include "scripting/engine/nodes/ControlFlowNodes.h"
#include "scripting/engine/parser/NameIndex.h"
#include "scripting/engine/debug/CycleCheckState.h"
#include "scripting/engine/debug/DebugInformationObjects.h"
#include "scripting/engine/FunctionObject.h"

namespace vantor
{

using RootObject = VantorJavascriptEngine::RootObject;
using VantorSpecialData = RootObject::VantorSpecialData;

VantorSpecialData::VantorSpecialData (RootObject* owner) : JavascriptNamespace ("root"), root (owner) {}

VantorSpecialData::~VantorSpecialData()
{
    {
        // The inner block limits the lock to the debug list; the lists below are released without
        // holding it.
        const juce::ScopedLock sl (debugLock);
        debugInformation.clear();
    }

    // From here on the weak references inside the value entries give null, so an entry still held
    // elsewhere answers void instead of reading an object that is being taken apart.
    masterReference.clear();
    includedFiles.clear();
    callbacks.clear();
    globals = nullptr;
    namespaces.clear();
    apiIds.clear();
    apiObjects.clear();
}

juce::String VantorSpecialData::getStorageKindName (StorageKind kind)
{
    switch (kind)
    {
        case StorageKind::undeclared:       return "undeclared";
        case StorageKind::localVariable:    return "local variable";
        case StorageKind::variable:         return "variable";
        case StorageKind::registerVariable: return "register variable";
        case StorageKind::constVariable:    return "const variable";
        case StorageKind::globalVariable:   return "global variable";
    }

    // The switch handles each enumerator, so only a value cast from outside the enum gets here and
    // has an empty name.
    return {};
}

juce::StringArray VantorSpecialData::getInlineFunctionNames (int numParameters) const
{
    juce::StringArray names;

    // Serves the root and the other namespaces alike; only the prefix differs. With numParameters
    // 2, a function f of two parameters in namespace N is added as "N.f", while one of three
    // parameters is left out. Names are not checked for duplicates.
    const auto addFrom = [&] (const JavascriptNamespace& ns, const juce::String& prefix)
    {
        for (auto* f : ns.inlineFunctionList)
            if (numParameters == -1 || f->parameters.size() == numParameters)
                names.add (prefix + f->name.toString());
    };

    addFrom (*this, {});

    for (auto* ns : namespaces)
        addFrom (*ns, ns->id.toString() + ".");

    return names;
}

void VantorSpecialData::clear()
{
    // Goes first and takes debugLock itself, so a reader of the debug list does not meet entries
    // for objects that the lines below let go.
    clearDebugInformation();
    apiObjects.clear();
    apiIds.clear();
    namespaces.clear();
    callbacks.clear();
    globals = nullptr;
}

juce::Identifier VantorSpecialData::getObjectClassName() const
{
    static const juce::Identifier className ("RootNamespace");
    return className;
}

RootObject::JavascriptNamespace* VantorSpecialData::getNamespace (const juce::Identifier& namespaceId)
{
    // The root is not in its own namespaces list, so its id is tested separately, and before the
    // list: a listed namespace with the same id would not be reached.
    if (namespaceId == id)
        return this;

    for (auto* ns : namespaces)
        if (ns->id == namespaceId)
            return ns;

    return nullptr;
}

RootObject::Callback* VantorSpecialData::getCallback (const juce::Identifier& callbackId)
{
    for (auto* c : callbacks)
        if (c->getName() == callbackId)
            return c;

    return nullptr;
}

void VantorSpecialData::clearDebugInformation()
{
    const juce::ScopedLock sl (debugLock);
    debugInformation.clear();
}

void VantorSpecialData::armCycleCheck()
{
    // The qualified name runs the base version on the root's own part; an unqualified call would
    // enter this override again without end.
    JavascriptNamespace::armCycleCheck();

    for (auto* ns : namespaces)
        ns->armCycleCheck();
}

bool VantorSpecialData::walkReferences (CycleCheckState& state, const juce::Identifier& pathId)
{
    state.showStatusMessage ("Checking root namespace");

    // False means that the walk ended early, either because the base walk said so or because the
    // state asks to stop. Callers must not take it for a finished walk.
    if (! JavascriptNamespace::walkReferences (state, pathId) || state.shouldStop())
        return false;

    for (int i = 0; i < namespaces.size(); ++i)
    {
        // The share counts the namespaces already done: with four of them it reports 0, 0.25, 0.5
        // and 0.75. With none the loop body does not run, so there is no division by zero.
        state.setProgress ((double) i / (double) namespaces.size());

        // Each namespace starts a path of its own id, not one below pathId.
        if (! namespaces[i]->walkReferences (state, namespaces[i]->id) || state.shouldStop())
            return false;
    }

    return true;
}

//==============================================================================
OptimizationPass::OptimizationResult VantorSpecialData::runOptimisation (OptimizationPass& pass)
{
    // The base result is the one returned; the steps below add only their statement counts to it.
    auto result = JavascriptNamespace::runOptimisation (pass);

    for (auto* api : apiObjects)
        result.numOptimizedStatements += optimiseApiConstants (pass, juce::var (api));

    // Each root property is handed over whatever its value; telling functions from other values is
    // left to optimiseFunction.
    for (const auto& p : root->getProperties())
        result.numOptimizedStatements += optimiseFunction (pass, p.value);

    for (auto* ns : namespaces)
        result.numOptimizedStatements += ns->runOptimisation (pass).numOptimizedStatements;

    // A callback without a body has no statements to pass on and is skipped.
    for (auto* callback : callbacks)
        if (callback->getStatements() != nullptr)
            result.numOptimizedStatements += pass.executePass (callback->getStatements()).numOptimizedStatements;

    return result;
}

juce::String VantorSpecialData::runOptimisationPasses()
{
    if (optimizationPasses.empty())
        return {};

    const auto start = juce::Time::getMillisecondCounterHiRes();
    juce::Array<OptimizationPass::OptimizationResult> results;

    // One pass covers the whole engine before the next begins, so a later pass works on what the
    // earlier ones left. Registration order therefore matters.
    for (auto& pass : optimizationPasses)
        results.add (runOptimisation (*pass));

    // The clock is read again after the loop, so the time reported is the sum over the passes, in
    // milliseconds.
    return OptimizationPass::makeReport (results, juce::Time::getMillisecondCounterHiRes() - start);
}

//==============================================================================
void VantorSpecialData::createDebugInformation()
{
    // Held until the method returns, so a reader that takes the lock sees either the previous list
    // or the complete new one.
    const juce::ScopedLock sl (debugLock);
    debugInformation.clear();

    // Copied into the value entries below. A plain pointer would dangle if an entry outlived this
    // object.
    const juce::WeakReference<VantorSpecialData> self (this);

    // Every constant may have a comment.
    NameIndex commentIndex;
    // Looks a comment up by name through the index, which spans the calls of this one build; -1
    // means no comment and gives an empty text. It captures locals by reference, so it must be
    // called here and not from inside an entry.
    const auto commentOf = [this, &commentIndex] (const juce::Identifier& name)
    {
        const auto i = commentIndex.find (name, commentTable.size(), [this] (int k) -> const juce::Identifier& { return commentTable.begin()[k].name; });
        return i != -1 ? commentTable.getValueAt (i).toString() : juce::String();
    };

    for (int i = 0; i < constTable.size(); ++i)
    {
        const auto name = constTable.getName (i);
        // The entry captures the position, not the value. The position is checked again at each
        // read, because the table may have become shorter since the list was built.
        // constDeclarationSites is read with the same index, so it has to stay parallel to
        // constTable.
        debugInformation.add (new LambdaValueInformation ([self, i]() -> juce::var
                                                          {
                                                              if (auto* data = self.get())
                                                                  if (i < data->constTable.size())
                                                                      return *data->constTable.getVarPointerAt (i);

                                                              return {};
                                                          },
                                                          name, {}, DebugInformation::Constant, constDeclarationSites[i],
                                                          commentOf (name)));
    }

    for (int slot = 0; slot < registerBank.getNumUsed(); ++slot)
    {
        const auto name = registerBank.getName (slot);

        // The first slot without a name ends the register entries, even if later slots are in use.
        if (name.isNull())
            break;

        debugInformation.add (new LambdaValueInformation ([self, slot]() -> juce::var
                                                          {
                                                              if (auto* data = self.get())
                                                                  return data->registerBank.getValueOrEmpty (slot);

                                                              return {};
                                                          },
                                                          name, {}, DebugInformation::RegisterVariable,
                                                          registerDeclarationSites[slot], commentOf (name)));
    }

    for (auto* api : apiObjects)
        debugInformation.add (new ObjectDebugInformation (api, DebugInformation::ApiClass));

    // A property entry reads the value live from its object (void once the
    // object or the property is gone), first at the position it had.
    const auto addProperty = [this] (const juce::Identifier& name, int position, int type)
    {
        const juce::WeakReference<VantorSpecialData> owner (this);
        const auto isGlobal = type == DebugInformation::Globals;

        debugInformation.add (new LambdaValueInformation ([owner, name, position, isGlobal]() -> juce::var
                                                          {
                                                              if (auto* data = owner.get())
                                                              {
                                                                  // Chosen at each read, so a global entry follows the
                                                                  // current storage and answers void once clear() has
                                                                  // dropped it.
                                                                  auto* o = isGlobal ? data->globals.get()
                                                                                     : static_cast<juce::DynamicObject*> (data->root);

                                                                  if (o == nullptr)
                                                                      return {};

                                                                  const auto& properties = o->getProperties();

                                                                  // The remembered position saves a search by name,
                                                                  // but counts only while the same name still sits
                                                                  // there. If a property at position 2 moves to 1
                                                                  // after a removal, the test fails and the lookup by
                                                                  // name finds it.
                                                                  if (juce::isPositiveAndBelow (position, properties.size())
                                                                      && properties.begin()[position].name == name)
                                                                      return properties.begin()[position].value;

                                                                  return o->getProperty (name);
                                                              }

                                                              return {};
                                                          },
                                                          name, {}, type, {}));
    };

    // Without a "Globals" property that holds an object, no global entries are made.
    if (auto* globalObject = root->getProperty ("Globals").getDynamicObject())
    {
        const auto& properties = globalObject->getProperties();

        for (int i = 0; i < properties.size(); ++i)
            addProperty (properties.getName (i), i, DebugInformation::Globals);
    }

    const auto& reserved = RootObject::getReservedNames();
    const auto& rootProperties = root->getProperties();

    // The index i is the place among all root properties, reserved ones included, since that is
    // the place the entry checks when it reads.
    for (int i = 0; i < rootProperties.size(); ++i)
        if (const auto& p = rootProperties.begin()[i]; ! reserved.contains (p.name))
            addProperty (p.name, i, p.value.isMethod() ? DebugInformation::ExternalFunction : DebugInformation::Variables);

    for (auto* ns : namespaces)
        debugInformation.add (new ObjectDebugInformation (ns, DebugInformation::Namespace));

    for (auto* f : inlineFunctionList)
        debugInformation.add (new ObjectDebugInformation (f, DebugInformation::InlineFunction));

    // A callback that is registered but that the script left undefined gets no entry.
    for (auto* callback : callbacks)
        if (callback->isDefined())
            debugInformation.add (new ObjectDebugInformation (callback, DebugInformation::Callback));

    debugInformation.add (new ManualDebugObject::Holder (std::make_unique<ManualGraphicsObject>()));
    debugInformation.add (new ManualDebugObject::Holder (std::make_unique<ManualEventObject>()));
}

} // namespace vantor
