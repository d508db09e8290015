#include "scripting/objects/ScriptingBaseObjects.h"

#include "core/tree/Processor.h"
#include "scripting/engine/debug/DebugInformationObjects.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <algorithm>

namespace vantor
{

std::atomic<ScriptingObject::MisuseTextSink> ScriptingObject::misuseTextSink { nullptr };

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

bool ScriptingObject::composesMisuseTexts() noexcept
{
    return misuseTextSink.load() != nullptr;
}

void ScriptingObject::dropMisuseText (const juce::String& text)
{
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
ApiClass::ApiClass (int numConstantsToUse) : numConstants (juce::jmax (0, numConstantsToUse))
{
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

void ApiClass::keepDebugChildren (const std::function<bool (const juce::var&)>& keep)
{
    const juce::ScopedLock sl (debugChildLock);

    debugChildren.removeIf ([&keep] (const auto& child)
                            {
                                auto* object = dynamic_cast<juce::ReferenceCountedObject*> (child.get());
                                return object == nullptr || ! keep (juce::var (object));
                            });
}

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

    // The entries are in slot order and then by argument count: the first
    // with the name is the lowest slot with the fewest arguments.
    for (const auto& f : functionNames)
    {
        if (f.name == name)
        {
            index = f.index;
            numArgs = f.numArgs;
            return true;
        }
    }

    return false;
}

void ApiClass::addSlot (int numArgs, int slot, AnyCall f)
{
    // Registration happens while the object is made: a slot goes in after
    // the others of its argument count, and the later counts move up.
    jassert (slot == slotStart[numArgs + 1] - slotStart[numArgs]);
    slots.insert ((int) slotStart[numArgs] + slot, f);

    for (int a = numArgs + 1; a <= maxArguments + 1; ++a)
        ++slotStart[a];
}

ApiClass::AnyCall ApiClass::getSlot (int numArgs, int index) const noexcept
{
    if (! juce::isPositiveAndBelow (numArgs, maxArguments + 1)
        || ! juce::isPositiveAndBelow (index, (int) numFilled[numArgs]))
        return nullptr;

    return slots.getUnchecked ((int) slotStart[numArgs] + index);
}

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
    for (const auto& f : functionNames)
        names.add (f.name);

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

    return SettableDebugInfo::createForConstant (constants[index].name.toString(), constants[index].value).get();
}

void ApiClass::addConstant (const juce::String& name, const juce::var& value)
{
    if (name.isEmpty())
        return;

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
    masterReference.clear();
}

bool ConstScriptingObject::objectDeleted() const
{
    return false;
}

bool ConstScriptingObject::objectExists() const
{
    return false;
}

bool ConstScriptingObject::registerCallLocation (const juce::Identifier&, const VantorJavascriptEngine::RootObject::CodeLocation&)
{
    return false;
}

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
    return customName.isNotEmpty() ? customName : getObjectName().toString();
}

//==============================================================================
AssignableObject::~AssignableObject() = default;
AssignableDotObject::~AssignableDotObject() = default;

} // namespace vantor
