#pragma once

// The bases through which engine objects appear to scripts.
//
// ScriptingObject: a script-visible object bound to the module whose script
// made it (a ProcessorWithScriptingContent, held by weak reference; none for
// objects made without an owner), with the small checks that method
// implementations share. The checks report nothing: only their answers carry
// information (see "Misuse texts" below).
//
// ApiClass: a per-object registry of methods and constants. Methods are
// registered by name in one table per argument count (0 to 5), 64 slots
// each; the parser binds a call such as "Engine.getSampleRate()" once, to a
// slot index and an argument count, and the call node dispatches by index
// (callFunction) without any name lookup. Constants are a fixed number of
// (name, value) records chosen at construction; the parser binds them the
// same way. A class fills its tables in its own constructor; afterwards they
// never change. The method tables are shared: objects that register the same
// methods in the same order (those of one kind) use one table, made by the
// first of them and kept for the process. Its debug face: named by the object name, one child entry
// per constant.
//
// ConstScriptingObject: ScriptingObject plus ApiClass: the base of script
// objects that scripts create at run time and of references to engine
// objects. checkValidObject asks whether the wrapped engine object still
// exists; a class that overrides neither existence question never passes it.
//
// AssignableObject, AssignableDotObject: what an object implements when a
// script may write obj[index] or obj.name.
//
// Misuse texts: reportIllegalCall, reportScriptError, checkArguments, checkArgumentCount and
// checkValidObject compose a text for each misuse they find and drop it:
// nothing is shown, logged or thrown. Tests may install a sink that receives
// every composed text (setMisuseTextSink); only while one is installed are the
// texts composed at all, so the checks never allocate otherwise.
//
// Threads: tables are filled on the thread that constructs the object and
// only read afterwards: lookups and dispatches take no lock and run on any
// thread that runs script code. Objects may be made on several threads at
// once: the first of a kind makes the shared tables under a lock (not on the
// audio thread, as any object's construction); the later ones only read. A method wrapper runs on the calling thread.
// The misuse sink is set and read atomically; it is called on the thread
// that found the misuse.

#include "scripting/engine/parser/CodeLocation.h"
#include "editor/debug/DebugableObject.h"
#include "scripting/objects/LiteralIdentifier.h"

#include <atomic>
#include <functional>

namespace vantor
{

class ProcessorWithScriptingContent;
class Processor;
class ApiClass;

namespace ApiHelpers
{
void addScriptParametersConstant (ApiClass& object, Processor* module);
}

class ScriptingObject
{
public:
    // owner may be null.
    explicit ScriptingObject (ProcessorWithScriptingContent* owner);
    virtual ~ScriptingObject();

    // The owning module while it lives, else null.
    ProcessorWithScriptingContent* getScriptProcessor() const noexcept;

    // The owner seen as a module (null without an owner or when the owner is
    // no module).
    Processor* getOwnerAsProcessor() const noexcept { return ownerAsProcessor; }

    // A script used callName outside the callback that allows it
    // (callbackName). Changes nothing; the calling method decides its answer.
    void reportIllegalCall (const juce::String& callName, const juce::String& callbackName) const;

    // A method found its arguments or its setting wrong (text: what is
    // wrong). Records nothing and stops nothing: the method goes on to its
    // fallback answer. The text is only composed while a test sink listens,
    // so the call never allocates otherwise (script methods on the audio
    // thread use it). The second form appends number and then suffix.
    void reportScriptError (const char* text) const;
    void reportScriptError (const char* text, int number, const char* suffix) const;

    // The index of the first argument that is undefined (not void), or -1.
    int checkArguments (const juce::var::NativeFunctionArgs& args) const;

    // True when numArguments is at least expectedArguments.
    bool checkArgumentCount (const juce::String& callName, int numArguments, int expectedArguments) const;

    using MisuseTextSink = void (*) (const juce::String& text);

    // For tests: receives every misuse text composed from now on (null: none).
    static void setMisuseTextSink (MisuseTextSink sink) noexcept;

protected:
    static bool composesMisuseTexts() noexcept;
    static void dropMisuseText (const juce::String& text);

private:
    juce::WeakReference<ProcessorWithScriptingContent> scriptProcessor;
    Processor* ownerAsProcessor = nullptr;

    static std::atomic<MisuseTextSink> misuseTextSink;

    JUCE_DECLARE_NON_COPYABLE (ScriptingObject)
};

class ApiClass : public juce::ReferenceCountedObject,
                 public DebugableObjectBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ApiClass>;

    static constexpr int maxArguments = 5;
    static constexpr int numSlotsPerArity = 64;
    static constexpr int numInlineConstants = 8;

    // One registered method: its name and argument count (the script
    // objects list their methods in registration order with it).
    struct MethodInfo
    {
        const char* name;
        int numArgs;
    };

    // Method wrappers: the result to fill, the object and the arguments, by
    // value. A wrapper reports a script error by throwing a juce::String.
    using call0 = void (*) (juce::var& result, ApiClass* object);
    using call1 = void (*) (juce::var& result, ApiClass* object, juce::var a1);
    using call2 = void (*) (juce::var& result, ApiClass* object, juce::var a1, juce::var a2);
    using call3 = void (*) (juce::var& result, ApiClass* object, juce::var a1, juce::var a2, juce::var a3);
    using call4 = void (*) (juce::var& result, ApiClass* object, juce::var a1, juce::var a2, juce::var a3, juce::var a4);
    using call5 = void (*) (juce::var& result, ApiClass* object, juce::var a1, juce::var a2, juce::var a3, juce::var a4, juce::var a5);

    struct Constant
    {
        juce::Identifier name;
        juce::var value;
    };

    // Room for numConstants constants (negative counts as 0).
    explicit ApiClass (int numConstants);
    ~ApiClass() override;

    // The name a script sees for the object's kind ("Timer", ...).
    virtual juce::Identifier getObjectName() const = 0;

    // Finds the slot of the name: slot indexes from 0 upwards, and within one
    // index argument counts from 0 to 5, so the lowest slot wins and then the
    // fewest arguments. False (index and numArgs -1) when no slot has it.
    // Calls resolve their methods here (a subclass may watch the lookups).
    virtual bool getIndexAndNumArgsForFunction (const juce::Identifier& name, int& index, int& numArgs) const noexcept;

    // Runs the wrapper in slot index of the table for numArgs arguments with
    // the first numArgs values of args (which holds at least that many) and
    // answers its result. An index
    // outside 0 to 63, a count outside 0 to 5 or a free slot give void and run
    // nothing. What the wrapper throws passes.
    juce::var callFunction (int index, const juce::var* args, int numArgs);

    int getNumConstants() const noexcept { return numConstants; }

    // Name of constant index; empty outside the records.
    juce::Identifier getConstantName (int index) const noexcept;

    // Index of the first record with that name, or -1.
    int getConstantIndex (const juce::Identifier& name) const noexcept;

    // A copy of constant index's value; void outside the records.
    juce::var getConstantValue (int index) const override;

    // Appends the names of the filled constant records, in index order.
    void getAllConstants (juce::Array<juce::Identifier>& names) const;

    // Appends every registered method name and sorts the whole list by name
    // (case-sensitive character order).
    void getAllFunctionNames (juce::Array<juce::Identifier>& names) const;

    // Whether the two objects use one method table (inspection and tests:
    // objects of one kind do).
    bool sharesMethodTableWith (const ApiClass& other) const noexcept { return methods == other.methods; }

    // True when the object declares the method free of side effects: a call
    // of it with constant arguments is constant.
    bool isConstantFunction (const juce::Identifier& name) const noexcept;

    // Debug face: named by the object name; one entry per constant record,
    // inserted as "%PARENT%.<name>" with the constant's value.
    juce::Identifier getObjectClassName() const override { return getObjectName(); }
    juce::String getDisplayName() const override { return getObjectName().toString(); }
    int getNumChildren() const override { return numConstants; }
    juce::ReferenceCountedObjectPtr<DebugInformationBase> getChild (int index) override;
    void addMethodNames (juce::Array<juce::Identifier>& names) const override { getAllFunctionNames (names); }
    void addConstantNames (juce::Array<juce::Identifier>& names) const override { getAllConstants (names); }

    // The script functions that callback holders of this object keep: add
    // appends a weak reference to the value's object when it is a
    // DebugableObjectBase not listed yet (nothing else), dropping the
    // entries whose object is gone; keepDebugChildren drops every entry the
    // predicate refuses (and the gone ones); the getter gives an array with
    // one object value per entry that still lives, in the order of adding.
    // Any thread but the audio thread (all take the object's small list
    // lock; the predicate runs under it).
    void addDebugChild (const juce::var& value);
    void keepDebugChildren (const std::function<bool (const juce::var&)>& keep);
    juce::var getDebugChildren() const;

protected:
    // Registration, for the constructors of subclasses: the name and wrapper
    // go into the first free slot of the table for that argument count; a
    // full table ignores the call. Names are not checked for duplicates.
    void addFunction0 (const juce::Identifier& name, call0 f) { addFunction (name, f, 0); }
    void addFunction1 (const juce::Identifier& name, call1 f) { addFunction (name, f, 1); }
    void addFunction2 (const juce::Identifier& name, call2 f) { addFunction (name, f, 2); }
    void addFunction3 (const juce::Identifier& name, call3 f) { addFunction (name, f, 3); }
    void addFunction4 (const juce::Identifier& name, call4 f) { addFunction (name, f, 4); }
    void addFunction5 (const juce::Identifier& name, call5 f) { addFunction (name, f, 5); }

    // The same for a name written as a literal: its Identifier is made once
    // per thread (LiteralIdentifier.h), not searched for in JUCE's string
    // pool by every object made.
    void addFunction0 (const char* name, call0 f) { addFunction (literalIdentifier (name), f, 0); }
    void addFunction1 (const char* name, call1 f) { addFunction (literalIdentifier (name), f, 1); }
    void addFunction2 (const char* name, call2 f) { addFunction (literalIdentifier (name), f, 2); }
    void addFunction3 (const char* name, call3 f) { addFunction (literalIdentifier (name), f, 3); }
    void addFunction4 (const char* name, call4 f) { addFunction (literalIdentifier (name), f, 4); }
    void addFunction5 (const char* name, call5 f) { addFunction (literalIdentifier (name), f, 5); }

    // Stores the pair in the first record without a name; dropped when every
    // record is taken (or the name is empty).
    void addConstant (const juce::String& name, const juce::var& value);
    void addConstant (const char* name, const juce::var& value);

    // Methods a call of which with constant arguments is constant.
    juce::Array<juce::Identifier> constantFunctions;

    // Adds the shared "ScriptParameters" constant of module references.
    friend void ApiHelpers::addScriptParametersConstant (ApiClass& object, Processor* module);

private:
    // The call of a filled slot, cast back to its own type by callFunction
    // (a function pointer converted to another function pointer type and
    // back is the same pointer).
    using AnyCall = void (*)();

    // The registered methods of an object: one shared table per sequence of
    // registrations (see methods below).
    class MethodTable;

    // Moves the object on from its table to the one that has the method
    // added, which every object that registered the same methods in the
    // same order shares; a full table ignores the call.
    void registerMethod (const juce::Identifier& name, AnyCall f, int numArgs);

    template <typename Call>
    void addFunction (const juce::Identifier& name, Call f, int numArgs)
    {
        if (f != nullptr)
            registerMethod (name, reinterpret_cast<AnyCall> (f), numArgs);
    }

    // The filled slot's call, or null.
    AnyCall getSlot (int numArgs, int index) const noexcept;

    // Objects of one kind register the same methods in the same order, so
    // they share the tables made by the first of them (made once, read-only
    // afterwards, kept for the process): making another object of the kind
    // follows the tables without allocating, and deleting it frees nothing
    // of them.
    const MethodTable* methods;

    juce::CriticalSection debugChildLock;
    juce::Array<juce::WeakReference<DebugableObjectBase>> debugChildren;

    Constant inlineConstants[numInlineConstants];
    const int numConstants;
    Constant* constants = nullptr;
    juce::Array<Constant> heapConstants;

    JUCE_DECLARE_NON_COPYABLE (ApiClass)
};

class ConstScriptingObject : public ScriptingObject,
                             public ApiClass
{
public:
    ConstScriptingObject (ProcessorWithScriptingContent* owner, int numConstants);
    ~ConstScriptingObject() override;

    // Whether the engine object this script object wraps was deleted /
    // exists. Both answer false here.
    virtual bool objectDeleted() const;
    virtual bool objectExists() const;

    // Lets the object record where one of its methods is called; answers
    // whether it did. False here.
    virtual bool registerCallLocation (const juce::Identifier& method, const VantorJavascriptEngine::RootObject::CodeLocation& location);

    // True exactly when objectExists() and then not objectDeleted().
    bool checkValidObject() const;

    // The custom name when there is one, else the object name.
    juce::String getInstanceName() const override;

    juce::String customName;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ConstScriptingObject)
};

class AssignableObject
{
public:
    virtual ~AssignableObject();

    // obj[index] = value.
    virtual void assign (int index, juce::var newValue) = 0;

    // The value of obj[index].
    virtual juce::var getValueAt (int index) const = 0;

    // The index a subscript value denotes.
    virtual int getIndexFor (const juce::var& subscript) const = 0;
};

class AssignableDotObject
{
public:
    virtual ~AssignableDotObject();

    // obj.name = value; answers whether the object handled the name.
    virtual bool assign (const juce::Identifier& name, const juce::var& newValue) = 0;

    // The value of obj.name.
    virtual juce::var getDotProperty (const juce::Identifier& name) const = 0;
};

} // namespace vantor
