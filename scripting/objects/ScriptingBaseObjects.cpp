/*
 * Gives script-visible objects their constants, their callable methods and their reports of wrong
 * use. Registering a method moves an object's `methods` pointer from one shared, immutable table
 * to a child table, so objects that register the same methods in the same order end on the same
 * table. A call by name is resolved to an index and an argument count, and callFunction() uses
 * that pair to fetch the wrapper and cast it back to its real signature. Constants live per object
 * in a fixed number of slots, filled front to back. Misuse texts are built only while a sink is
 * installed.
 */
#include "scripting/objects/ScriptingBaseObjects.h"

#include "core/tree/Processor.h"
#include "scripting/engine/debug/DebugInformationObjects.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <vector>

namespace vantor
{

// Null means that nobody listens. It is atomic because one thread may swap the sink while others
// report through it.
std::atomic<ScriptingObject::MisuseTextSink> ScriptingObject::misuseTextSink { nullptr };

// The cast to Processor is done once here; ownerAsProcessor is null when the owner is null or is
// no Processor.
ScriptingObject::ScriptingObject (ProcessorWithScriptingContent* owner)
    : scriptProcessor (owner), ownerAsProcessor (dynamic_cast<Processor*> (owner))
{
}

ScriptingObject::~ScriptingObject() = default;

ProcessorWithScriptingContent* ScriptingObject::getScriptProcessor() const noexcept
{
    return scriptProcessor.get();
}

void ScriptingObject::setMisuseTextSink (MisuseTextSink sink) noexcept
{
    misuseTextSink.store (sink);
}

// Callers ask this before they join strings, so that a report costs one atomic load and no
// allocation while there is no sink.
bool ScriptingObject::composesMisuseTexts() noexcept
{
    return misuseTextSink.load() != nullptr;
}

void ScriptingObject::dropMisuseText (const juce::String& text)
{
    // The sink is loaded again although callers have checked it: it may have been cleared in
    // between. The local copy is what is tested and called, so a null pointer is never called.
    if (auto sink = misuseTextSink.load())
        sink (text);
}

void ScriptingObject::reportIllegalCall (const juce::String& callName, const juce::String& callbackName) const
{
    if (composesMisuseTexts())
        dropMisuseText ("Call of " + callName + " outside of " + callbackName + " callback");
}

void ScriptingObject::reportScriptError (const char* text) const
{
    if (composesMisuseTexts())
        dropMisuseText (juce::String (text));
}

void ScriptingObject::reportScriptError (const char* text, int number, const char* suffix) const
{
    if (composesMisuseTexts())
        dropMisuseText (juce::String (text) + juce::String (number) + juce::String (suffix));
}

// Returns the zero-based index of the first undefined argument, or -1 when there is none. The text
// counts from one: for (5, undefined) it says "Argument 2" while the result is 1.
int ScriptingObject::checkArguments (const juce::var::NativeFunctionArgs& args) const
{
    for (int i = 0; i < args.numArguments; ++i)
    {
        if (args.arguments[i].isUndefined())
        {
            if (composesMisuseTexts())
                dropMisuseText ("Argument " + juce::String (i + 1) + " is undefined");

            return i;
        }
    }

    return -1;
}

// Only too few arguments fail; 3 given where 2 are expected passes. The result does not depend on
// whether a sink is installed.
bool ScriptingObject::checkArgumentCount (const juce::String& callName, int numArguments, int expectedArguments) const
{
    if (numArguments >= expectedArguments)
        return true;

    if (composesMisuseTexts())
        dropMisuseText (callName + ": too few arguments (" + juce::String (numArguments) + ", expected "
                        + juce::String (expectedArguments) + ")");

    return false;
}

//==============================================================================
// The method tables. A table is the state after a sequence of registrations;
// adding a method leads to its child for that (name, call, argument count),
// made on first need, so the objects that register alike walk one chain of
// tables and end on the same one. A table's entries are views into stores
// that only grow at their end: a child that extends the last view of a store
// appends to it (the entries below a view's count never change), any other
// copies its parent's entries into a new store. So a kind of n methods costs
// its n tables and about 2n entries per list, not n * n.
namespace
{
template <typename T>
struct MethodStore
{
    // The array never grows or moves, since views keep raw pointers into it. A full store is
    // followed by a new one and stays as it is for the tables that still view it.
    explicit MethodStore (int capacityToUse) : items (new T[(size_t) capacityToUse]), capacity (capacityToUse) {}

    std::unique_ptr<T[]> items;
    const int capacity;
    // Number of entries written so far. A view may be extended in place only if its count equals
    // this, which makes it the longest view of the store.
    int used = 0; // under the table lock
};

template <typename T>
struct MethodView
{
    const T* items = nullptr;
    // Entries at or past this count may belong to other tables or still be under construction, so
    // readers must stop here.
    int count = 0;
    MethodStore<T>* store = nullptr;
};
} // namespace

// A table is filled in completely before it is published, and after that only firstChild changes.
// That is why lookups and calls read it without the lock.
class ApiClass::MethodTable
{
public:
    struct NamedSlot
    {
        juce::Identifier name;
        // Position within the list for numArgs, not among all methods: the first method with one
        // argument and the first with two both have index 0. The narrow type needs the per-arity
        // limit checked in registerMethod() to stay within 256.
        juce::uint8 index = 0;
        juce::uint8 numArgs = 0;
    };

    MethodTable() = default;

    // The table with the method added: found among the children, or made
    // (under the lock; every table and store lives as long as the process).
    const MethodTable* with (const juce::Identifier& name, AnyCall f, int numArgs) const;

    // Does no range check of its own; numArgs must lie in 0 to maxArguments. registerMethod() and
    // getSlot() test that first.
    int getNumFilled (int numArgs) const noexcept { return calls[(size_t) numArgs].count; }

    AnyCall getCall (int numArgs, int index) const noexcept { return calls[(size_t) numArgs].items[index]; }

    // The lowest slot with the name, then the fewest arguments.
    bool find (const juce::Identifier& name, int& index, int& numArgs) const noexcept
    {
        const NamedSlot* best = nullptr;

        for (int i = 0; i < names.count; ++i)
        {
            const auto& n = names.items[i];

            if (n.name != name)
                continue;

            // Without duplicates the first match is the only one, so the scan can end early.
            if (! duplicateNames)
            {
                best = &n;
                break;
            }

            // The index decides before the argument count. With a name at (index 1, 0 arguments)
            // and (index 0, 2 arguments), the second wins; at index 0 with 1 and with 3 arguments,
            // the one with 1 wins.
            if (best == nullptr || n.index < best->index || (n.index == best->index && n.numArgs < best->numArgs))
                best = &n;
        }

        // The outputs stay untouched on failure; getIndexAndNumArgsForFunction() has set both to
        // -1 beforehand.
        if (best == nullptr)
            return false;

        index = best->index;
        numArgs = best->numArgs;
        return true;
    }

    // Names come in registration order, and one registered twice is added twice.
    void addNames (juce::Array<juce::Identifier>& result) const
    {
        for (int i = 0; i < names.count; ++i)
            result.add (names.items[i].name);
    }

    // The table of no methods, where every object starts.
    static const MethodTable* getEmpty();

private:
    struct Registry;
    static Registry& registry();

    // Walks the sibling list, which needs no lock because nextSibling is fixed before a table
    // becomes reachable. The function is part of the key, so the same name bound to another
    // function leads to another table.
    static const MethodTable* findChild (const MethodTable* t, const juce::Identifier& name, AnyCall f, int numArgs) noexcept
    {
        for (; t != nullptr; t = t->nextSibling)
            if (t->keyCall == f && t->keyNumArgs == numArgs && t->keyName == name)
                return t;

        return nullptr;
    }

    // Under the lock: the view with the value after the entries of v.
    template <typename T>
    static MethodView<T> append (std::vector<std::unique_ptr<MethodStore<T>>>& stores, const MethodView<T>& v, const T& value)
    {
        auto* store = v.store;

        // A new store is needed when the view has none, when another child has already written
        // past the view's end, or when the store is full. Writing in place in the second case
        // would overwrite that sibling's entry.
        if (store == nullptr || store->used != v.count || v.count >= store->capacity)
        {
            // Room for at least 8 entries, otherwise double the new count: an empty view gets 8,
            // and a full view of 8 moves to a store of 18. The doubling keeps copies rare along a
            // chain.
            stores.push_back (std::make_unique<MethodStore<T>> (juce::jmax (8, 2 * (v.count + 1))));
            store = stores.back().get();

            for (int i = 0; i < v.count; ++i)
                store->items[i] = v.items[i];

            store->used = v.count;
        }

        // This slot lies beyond the count of every existing view, so threads reading older tables
        // without the lock never touch it.
        store->items[v.count] = value;
        ++store->used;
        return { store->items.get(), v.count + 1, store };
    }

    // The registration that leads from the parent to this table. The empty root keeps the
    // defaults, as it is nobody's child.
    juce::Identifier keyName;
    AnyCall keyCall = nullptr;
    int keyNumArgs = -1;

    MethodView<NamedSlot> names;
    // Set once a name occurs twice, whatever the argument counts, and inherited by all further
    // children. It makes find() look at every entry.
    bool duplicateNames = false;
    // One list for each argument count from 0 to maxArguments, hence the extra element.
    std::array<MethodView<AnyCall>, (size_t) maxArguments + 1> calls;

    // Mutable because with() adds children to a const table, and atomic because it is read without
    // the lock.
    mutable std::atomic<const MethodTable*> firstChild { nullptr };
    const MethodTable* nextSibling = nullptr;
};

// Every table and store, kept for the process (never freed, so an object
// that outlives the static objects at exit still finds its table); the lock
// guards the making.
struct ApiClass::MethodTable::Registry
{
    std::mutex lock;
    MethodTable empty;
    // Held by pointer, so growth of the vector does not move the tables that objects and siblings
    // point to.
    std::vector<std::unique_ptr<MethodTable>> tables;
    std::vector<std::unique_ptr<MethodStore<AnyCall>>> callStores;
    std::vector<std::unique_ptr<MethodStore<NamedSlot>>> nameStores;
};

ApiClass::MethodTable::Registry& ApiClass::MethodTable::registry()
{
    // A function-local static is constructed once even if several threads arrive together; holding
    // only a pointer means no destructor runs at exit.
    static Registry* const r = new Registry();
    return *r;
}

const ApiClass::MethodTable* ApiClass::MethodTable::getEmpty()
{
    return &registry().empty;
}

const ApiClass::MethodTable* ApiClass::MethodTable::with (const juce::Identifier& name, AnyCall f, int numArgs) const
{
    // The common case, an object of a kind built before, ends here without the lock.
    if (auto* existing = findChild (firstChild.load (std::memory_order_acquire), name, f, numArgs))
        return existing;

    auto& r = registry();
    const std::lock_guard<std::mutex> sl (r.lock);

    // Read again under the lock: another thread may have added the same child since the first
    // look, and a second one would split the shared chain.
    const auto head = firstChild.load (std::memory_order_acquire);

    if (auto* existing = findChild (head, name, f, numArgs))
        return existing;

    auto child = std::make_unique<MethodTable>();
    child->keyName = name;
    child->keyCall = f;
    child->keyNumArgs = numArgs;
    // Copies views, not entries. Only the list for numArgs is then extended; the others keep
    // sharing the parent's stores.
    child->calls = calls;
    child->calls[(size_t) numArgs] = append (r.callStores, calls[(size_t) numArgs], f);

    child->names = names;
    child->duplicateNames = duplicateNames;

    // A method with a null name still gets its call slot, but can be reached only by index.
    if (! name.isNull())
    {
        for (int i = 0; i < names.count; ++i)
            child->duplicateNames = child->duplicateNames || names.items[i].name == name;

        // The parent's count is the index of the slot just appended: with two calls of this arity
        // already there, the new one gets index 2.
        child->names = append (r.nameStores, names, NamedSlot { name, (juce::uint8) calls[(size_t) numArgs].count, (juce::uint8) numArgs });
    }

    // Must be set before the store below, since readers follow this link as soon as they see the
    // child.
    child->nextSibling = head;

    auto* made = child.get();
    r.tables.push_back (std::move (child));
    // Release pairs with the acquire loads above, so a thread that sees the pointer also sees the
    // finished table and its entries.
    firstChild.store (made, std::memory_order_release);
    return made;
}

//==============================================================================
ApiClass::ApiClass (int numConstantsToUse) : methods (MethodTable::getEmpty()), numConstants (juce::jmax (0, numConstantsToUse))
{
    // Small sets use the array inside the object and need no allocation. Either way `constants`
    // points to numConstants slots, and a negative count has become 0.
    if (numConstants <= numInlineConstants)
    {
        constants = inlineConstants;
    }
    else
    {
        heapConstants.insertMultiple (0, {}, numConstants);
        constants = heapConstants.data();
    }
}

// Values that hold no debugable object are ignored. Entries whose object is gone are removed on
// each addition, so the list does not pile up dead ones, and an object already listed is not added
// again.
void ApiClass::addDebugChild (const juce::var& value)
{
    if (auto* d = dynamic_cast<DebugableObjectBase*> (value.getObject()))
    {
        const juce::ScopedLock sl (debugChildLock);
        debugChildren.removeIf ([] (const auto& child) { return child.get() == nullptr; });

        for (const auto& child : debugChildren)
            if (child.get() == d)
                return;

        debugChildren.add (d);
    }
}

// The callback runs with debugChildLock held and in the middle of the removal, so it must not
// change this list.
void ApiClass::keepDebugChildren (const std::function<bool (const juce::var&)>& keep)
{
    const juce::ScopedLock sl (debugChildLock);

    debugChildren.removeIf ([&keep] (const auto& child)
                            {
                                // The callback takes a juce::var, which can hold only a
                                // reference-counted object; a child that is gone or is of another
                                // kind is dropped without being asked about.
                                auto* object = dynamic_cast<juce::ReferenceCountedObject*> (child.get());
                                return object == nullptr || ! keep (juce::var (object));
                            });
}

// The result holds counted references, so the listed objects stay alive while the caller uses it,
// even after the lock is released.
juce::var ApiClass::getDebugChildren() const
{
    juce::Array<juce::var> living;
    const juce::ScopedLock sl (debugChildLock);

    for (const auto& child : debugChildren)
        if (auto* object = dynamic_cast<juce::ReferenceCountedObject*> (child.get()))
            living.add (juce::var (object));

    return juce::var (living);
}

ApiClass::~ApiClass() = default;

bool ApiClass::getIndexAndNumArgsForFunction (const juce::Identifier& name, int& index, int& numArgs) const noexcept
{
    index = -1;
    numArgs = -1;

    if (name.isNull())
        return false;

    return methods->find (name, index, numArgs);
}

void ApiClass::registerMethod (const juce::Identifier& name, AnyCall f, int numArgs)
{
    // The range test must come first, as getNumFilled() indexes an array with numArgs. A
    // registration out of range or beyond the slots of its arity is ignored, and the object keeps
    // its current table.
    if (! juce::isPositiveAndBelow (numArgs, maxArguments + 1) || methods->getNumFilled (numArgs) >= numSlotsPerArity)
        return;

    methods = methods->with (name, f, numArgs);
}

// Checks both values, so callFunction() may pass on whatever it was given; null means there is no
// such method.
ApiClass::AnyCall ApiClass::getSlot (int numArgs, int index) const noexcept
{
    if (! juce::isPositiveAndBelow (numArgs, maxArguments + 1)
        || ! juce::isPositiveAndBelow (index, methods->getNumFilled (numArgs)))
        return nullptr;

    return methods->getCall (numArgs, index);
}

// The args array must hold at least numArgs values; with 0 it is not read and may be null. An
// unknown index gives an undefined result without a call.
juce::var ApiClass::callFunction (int index, const juce::var* args, int numArgs)
{
    juce::var result;

    const auto call = getSlot (numArgs, index);

    if (call == nullptr)
        return result;

    // The arguments are copied last first, into values the wrapper receives.
    switch (numArgs)
    {
        case 0:
            // The slot holds a type-erased pointer. The cast is right only if the wrapper was
            // registered with the argument count of its real signature, because numArgs alone
            // picks the type.
            reinterpret_cast<call0> (call) (result, this);
            break;

        case 1:
        {
            juce::var a1 (args[0]);
            reinterpret_cast<call1> (call) (result, this, std::move (a1));
            break;
        }

        case 2:
        {
            // Separate declarators run left to right, which fixes the copy order; copies made
            // inside the call's argument list would have no set order.
            juce::var a2 (args[1]), a1 (args[0]);
            reinterpret_cast<call2> (call) (result, this, std::move (a1), std::move (a2));
            break;
        }

        case 3:
        {
            juce::var a3 (args[2]), a2 (args[1]), a1 (args[0]);
            reinterpret_cast<call3> (call) (result, this, std::move (a1), std::move (a2), std::move (a3));
            break;
        }

        case 4:
        {
            juce::var a4 (args[3]), a3 (args[2]), a2 (args[1]), a1 (args[0]);
            reinterpret_cast<call4> (call) (result, this, std::move (a1), std::move (a2), std::move (a3), std::move (a4));
            break;
        }

        case 5:
        {
            juce::var a5 (args[4]), a4 (args[3]), a3 (args[2]), a2 (args[1]), a1 (args[0]);
            reinterpret_cast<call5> (call) (result, this, std::move (a1), std::move (a2), std::move (a3), std::move (a4), std::move (a5));
            break;
        }

        default:
            break;
    }

    return result;
}

juce::Identifier ApiClass::getConstantName (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numConstants) ? constants[index].name : juce::Identifier();
}

// With a name added twice, the index of the earlier one is returned. The null test keeps unused
// slots, whose names are null, from matching.
int ApiClass::getConstantIndex (const juce::Identifier& name) const noexcept
{
    if (! name.isNull())
        for (int i = 0; i < numConstants; ++i)
            if (constants[i].name == name)
                return i;

    return -1;
}

juce::var ApiClass::getConstantValue (int index) const
{
    return juce::isPositiveAndBelow (index, numConstants) ? constants[index].value : juce::var();
}

void ApiClass::getAllConstants (juce::Array<juce::Identifier>& names) const
{
    for (int i = 0; i < numConstants; ++i)
        if (! constants[i].name.isNull())
            names.add (constants[i].name);
}

void ApiClass::getAllFunctionNames (juce::Array<juce::Identifier>& names) const
{
    methods->addNames (names);

    // The table lists names in registration order, so they are sorted by text here. The sort
    // covers the whole array, including names the caller had already put in.
    std::sort (names.begin(), names.end(), [] (const juce::Identifier& a, const juce::Identifier& b)
               { return a.toString().compare (b.toString()) < 0; });
}

bool ApiClass::isConstantFunction (const juce::Identifier& name) const noexcept
{
    return ! name.isNull() && constantFunctions.contains (name);
}

juce::ReferenceCountedObjectPtr<DebugInformationBase> ApiClass::getChild (int index)
{
    if (! juce::isPositiveAndBelow (index, numConstants))
        return nullptr;

    // A slot in range that is still unused is passed on as well, with an empty name and value.
    return SettableDebugInfo::createForConstant (constants[index].name.toString(), constants[index].value).get();
}

void ApiClass::addConstant (const juce::String& name, const juce::var& value)
{
    if (name.isEmpty())
        return;

    // Takes the first free slot; once all are used the constant is dropped. An object made for 2
    // constants ignores a third. An existing name is not replaced but takes another slot.
    for (int i = 0; i < numConstants; ++i)
    {
        if (constants[i].name.isNull())
        {
            constants[i].name = juce::Identifier (name);
            constants[i].value = value;
            return;
        }
    }
}

void ApiClass::addConstant (const char* name, const juce::var& value)
{
    // The pointer is tested before it is read. Otherwise this works like the overload above,
    // except that the name comes from literalIdentifier() and not from a juce::String.
    if (name == nullptr || *name == 0)
        return;

    for (int i = 0; i < numConstants; ++i)
    {
        if (constants[i].name.isNull())
        {
            constants[i].name = literalIdentifier (name);
            constants[i].value = value;
            return;
        }
    }
}

//==============================================================================
ConstScriptingObject::ConstScriptingObject (ProcessorWithScriptingContent* owner, int numConstantsToUse)
    : ScriptingObject (owner), ApiClass (numConstantsToUse)
{
    // The weak master exists from the start: the script's call nodes refer
    // to the object weakly, and the first such reference may be taken on
    // the audio thread (which must not allocate) or by two threads at once.
    masterReference.getSharedPointer (this);
}

ConstScriptingObject::~ConstScriptingObject()
{
    // Weak references, such as those in the script's call nodes, give null from here on. This has
    // to happen before the members and base classes are destroyed.
    masterReference.clear();
}

bool ConstScriptingObject::objectDeleted() const
{
    return false;
}

// As long as this version is the one called, checkValidObject() fails, so a usable object needs
// one that returns true.
bool ConstScriptingObject::objectExists() const
{
    return false;
}

bool ConstScriptingObject::registerCallLocation (const juce::Identifier&, const VantorJavascriptEngine::RootObject::CodeLocation&)
{
    return false;
}

// Existence is checked before deletion, so an object for which both tests fail is reported as not
// existing. Without a sink the result is the same, only no text is built.
bool ConstScriptingObject::checkValidObject() const
{
    if (! objectExists())
    {
        if (composesMisuseTexts())
            dropMisuseText (getInstanceName() + ": the object does not exist");

        return false;
    }

    if (objectDeleted())
    {
        if (composesMisuseTexts())
            dropMisuseText (getInstanceName() + ": the object was deleted");

        return false;
    }

    return true;
}

juce::String ConstScriptingObject::getInstanceName() const
{
    // A custom name, when set, takes the place of the object's type name in the misuse texts.
    return customName.isNotEmpty() ? customName : getObjectName().toString();
}

//==============================================================================
AssignableObject::~AssignableObject() = default;
AssignableDotObject::~AssignableDotObject() = default;

} // namespace vantor
