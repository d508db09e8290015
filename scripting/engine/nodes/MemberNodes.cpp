/*
 * Reads and writes members of script values, by name after a dot and by subscript. An access
 * evaluates the parent object first and then tries the kinds of value it may be in a fixed order;
 * a read that no kind takes gives undefined, a write goes to the base Expression. Subscripts hand
 * the index on as a callable, so that it is evaluated only in the branch that needs it. Number and
 * integer reads have shorter ways into arrays, which rely on the indexReadsOnly flag that
 * childrenChanged keeps current.
 */
#include "scripting/engine/nodes/MemberNodes.h"

#include "scripting/engine/CallDepth.h"
#include "scripting/engine/nodes/NodeChildren.h"
#include "scripting/engine/nodes/ScriptValues.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "ui/data/VariantBuffer.h"

namespace vantor
{

using RootObject = VantorJavascriptEngine::RootObject;

namespace
{

// Null when the value holds no object or one of another type, since dynamic_cast passes null
// through.
template <typename Interface>
Interface* getAs (const juce::var& v) noexcept
{
    return dynamic_cast<Interface*> (v.getObject());
}

} // namespace

//==============================================================================
RootObject::DotOperator::DotOperator (const CodeLocation& l, Expression::Ptr parentExpression, const juce::Identifier& member) noexcept
    : Expression (l), parent (std::move (parentExpression)), child (member)
{
}

juce::var RootObject::DotOperator::getResult (const Scope& scope) const
{
    return getMemberOf (parent->getResult (scope));
}

juce::var RootObject::DotOperator::getMemberOf (const juce::var& p) const
{
    static const juce::Identifier lengthId ("length");

    // Arrays, buffers and texts answer "length" themselves; for any other value it is an ordinary
    // name and falls through to the look-ups below.
    if (child == lengthId)
    {
        if (auto* array = p.getArray())
            return array->size();

        if (auto* buffer = VariantBuffer::getBuffer (p))
            return buffer->getNumSamples();

        if (p.isString())
            return p.toString().length();
    }

    if (auto* object = p.getDynamicObject())
    {
        // The stored property is found without a virtual call. getProperty is virtual, so a
        // subclass may still answer for a name that is not in its list.
        if (auto* v = object->getProperties().getVarPointer (child))
            return *v;

        return object->getProperty (child);
    }

    if (auto* apiObject = getAs<ConstScriptingObject> (p))
    {
        // -1 means that no constant has this name; the object may still answer as an
        // AssignableDotObject below.
        const auto constantIndex = apiObject->getConstantIndex (child);

        if (constantIndex != -1)
            return apiObject->getConstantValue (constantIndex);
    }

    if (auto* dotObject = getAs<AssignableDotObject> (p))
        return dotObject->getDotProperty (child);

    return juce::var::undefined();
}

void RootObject::DotOperator::assign (const Scope& scope, const juce::var& newValue) const
{
    assignMemberOf (parent->getResult (scope), scope, newValue);
}

void RootObject::DotOperator::assignMemberOf (const juce::var& p, const Scope& scope, const juce::var& newValue) const
{
    if (auto* object = p.getDynamicObject())
    {
        try
        {
            ScriptValues::setProperty (*object, child, newValue);
        }
        catch (const juce::String& message)
        {
            location.raiseError (message);
        }

        return;
    }

    if (auto* dotObject = getAs<AssignableDotObject> (p))
    {
        // The object may note where its properties are assigned.
        if (auto* api = getAs<ConstScriptingObject> (p))
            api->registerCallLocation (child, location);

        if (! dotObject->assign (child, newValue))
            location.raiseError ("Cannot assign to " + child.toString() + " property");

        return;
    }

    Expression::assign (scope, newValue);
}

bool RootObject::DotOperator::isConstant() const
{
    if (! parent->isConstant())
        return false;

    // The parent is constant, so its value can be read without a real scope. Only a named constant
    // of an engine object counts: a property of a plain object can change between two reads.
    const Scope noScope (nullptr, nullptr, nullptr);

    if (auto* apiObject = getAs<ConstScriptingObject> (parent->getResult (noScope)))
        return apiObject->getConstantIndex (child) != -1;

    return false;
}

RootObject::Statement* RootObject::DotOperator::getChildStatement (int index)
{
    return index == 0 ? parent.get() : nullptr;
}

//==============================================================================
RootObject::ArraySubscript::ArraySubscript (const CodeLocation& l, Expression::Ptr objectExpression, Expression::Ptr indexExpression) noexcept
    : Expression (l), object (std::move (objectExpression)), index (std::move (indexExpression))
{
    // Sets indexReadsOnly, which the number and integer reads test before they hold a pointer into
    // storage.
    childrenChanged();
}

RootObject::ArraySubscript::~ArraySubscript()
{
    delete cachedKey.exchange (nullptr);
}

// Gives the property name for a subscript. With a constant index the name is made once and then
// shared by all threads, so later calls do not run indexValue at all; the acquire load pairs with
// the releasing exchange below, so a reader that sees the pointer also sees the finished name.
template <typename IndexValue>
juce::Identifier RootObject::ArraySubscript::getKeyOf (IndexValue&& indexValue) const
{
    const bool constantIndex = index->isConstant();

    if (constantIndex)
        if (auto* key = cachedKey.load (std::memory_order_acquire))
            return *key;

    const auto text = ValueTreeReader::toText (indexValue());

    // An Identifier must not be made from empty text, so an invalid one is returned and callers
    // test isValid. Nothing is cached in this case.
    if (text.isEmpty())
        return {};

    const juce::Identifier key (text);

    if (constantIndex)
    {
        // The first name published stays; a thread that lost the race keeps
        // its own copy to itself.
        auto* made = new juce::Identifier (key);
        juce::Identifier* expected = nullptr;

        if (! cachedKey.compare_exchange_strong (expected, made, std::memory_order_acq_rel))
            delete made;
    }

    return key;
}

juce::var RootObject::ArraySubscript::getResult (const Scope& scope) const
{
    return getElement (object->getResult (scope), scope);
}

bool RootObject::ArraySubscript::getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const
{
    // The object is a read of storage and the index changes no storage: an
    // array kept there is read in place, as evaluating the index leaves it
    // where it is. Anything else takes the general way, the index not yet
    // evaluated.
    if (indexReadsOnly)
        if (const auto* stored = object->findStoredValue (scope))
            if (const auto* array = ScriptValues::arrayOf (*stored))
                return getNumberOfElement (*array, scope, n, value);

    // This copy keeps a reference to the array, so it outlives an index expression that overwrites
    // the variable it came from.
    const auto o = object->getResult (scope);

    if (auto* array = ScriptValues::arrayOf (o))
        return getNumberOfElement (*array, scope, n, value);

    // Here value is filled even when the result is true; n is then the number read from it.
    value.emplace (getElement (o, scope));
    return ScriptValues::readNumber (*value, n);
}

// False means only that this way does not apply, and the caller may evaluate the node again by
// another one. That repeats no effects, because an index that may have some is refused before it
// is evaluated.
bool RootObject::ArraySubscript::getInteger (const Scope& scope, juce::int64& i) const
{
    if (! indexReadsOnly)
        return false;

    const auto* stored = object->findStoredValue (scope);
    const auto* array = stored != nullptr ? ScriptValues::arrayOf (*stored) : nullptr;
    juce::int64 k = 0;

    // The range is tested in 64 bits before k is narrowed to int: 4294967296 would otherwise be
    // cut to 0 and read the first element.
    if (array == nullptr || ! index->getInteger (scope, k) || ! juce::isPositiveAndBelow (k, (juce::int64) array->size()))
        return false;

    return ScriptValues::readInteger (array->getReference ((int) k), i);
}

// Tells only what the index allows. Whether the element is an integer shows at run time, so
// getInteger can still fail after a true here.
bool RootObject::ArraySubscript::mayGiveInteger() const
{
    return indexReadsOnly && index->mayGiveInteger();
}

bool RootObject::ArraySubscript::getNumberOfElement (const juce::Array<juce::var>& array, const Scope& scope, ScriptValues::Number& n,
                                                     std::optional<juce::var>& value) const
{
    ScriptValues::Number k;
    std::optional<juce::var> key;
    // The index fills either k or key, and the result of getNumber tells which one to convert.
    const auto i = index->getNumber (scope, k, key) ? ScriptValues::toInt (k) : ScriptValues::toInt (*key);

    if (! juce::isPositiveAndBelow (i, array.size()))
    {
        // An index outside the array is no error: n is reset to its default and value stays empty.
        n = {};
        return true;
    }

    const auto& element = array.getReference (i);

    if (ScriptValues::readNumber (element, n))
        return true;

    value.emplace (element);
    return false;
}

juce::var RootObject::ArraySubscript::getElement (const juce::var& o, const Scope& scope) const
{
    return getElementOf (o, [&] { return index->getResult (scope); });
}

// For a caller that already has the index's value, so that the index expression and its effects do
// not run a second time.
juce::var RootObject::ArraySubscript::getElementAt (const juce::var& o, const juce::var& indexValue) const
{
    return getElementOf (o, [&] { return indexValue; });
}

template <typename IndexValue>
juce::var RootObject::ArraySubscript::getElementOf (const juce::var& o, IndexValue&& indexValue) const
{
    // An array is neither a buffer nor an assignable object: it goes first,
    // without the type tests the others need.
    if (auto* array = ScriptValues::arrayOf (o))
    {
        const auto i = ScriptValues::toInt (indexValue());
        // With three elements, index 3 or -1 gives an empty var, not the undefined that a value
        // without subscripts gives at the end.
        return juce::isPositiveAndBelow (i, array->size()) ? array->getReference (i) : juce::var();
    }

    if (auto* buffer = VariantBuffer::getBuffer (o))
        return buffer->getSample (ScriptValues::toInt (indexValue()));

    // The object says which position a subscript denotes (a node network
    // finds a node's position by its id).
    if (auto* assignable = dynamic_cast<AssignableObject*> (o.getObject()))
    {
        // An object that cannot resolve the subscript throws a text (a
        // module reference whose module went): the error is the read's.
        try
        {
            return assignable->getValueAt (assignable->getIndexFor (indexValue()));
        }
        catch (const juce::String& message)
        {
            location.raiseError (message);
        }
    }

    if (auto* dynamicObject = o.getDynamicObject())
    {
        const auto key = getKeyOf (indexValue);
        return key.isValid() ? dynamicObject->getProperty (key) : juce::var();
    }

    return juce::var::undefined();
}

void RootObject::ArraySubscript::assign (const Scope& scope, const juce::var& newValue) const
{
    assignElementOf (object->getResult (scope), [&] { return index->getResult (scope); }, scope, newValue);
}

void RootObject::ArraySubscript::assignAt (const juce::var& o, const juce::var& indexValue, const Scope& scope,
                                           const juce::var& newValue) const
{
    assignElementOf (o, [&] { return indexValue; }, scope, newValue);
}

// The new value is evaluated before this is called, the index only inside the branch that takes
// the object. Script arrays are shared by reference, so a write here is seen through every var
// that holds the same array.
template <typename IndexValue>
void RootObject::ArraySubscript::assignElementOf (const juce::var& o, IndexValue&& indexValue, const Scope& scope,
                                                  const juce::var& newValue) const
{
    if (auto* buffer = VariantBuffer::getBuffer (o))
    {
        buffer->setSample (ScriptValues::toInt (indexValue()), ScriptValues::toFloat (newValue));
        return;
    }

    if (auto* array = o.getArray())
    {
        const auto i = ScriptValues::toInt (indexValue());

        // A write to a negative index is dropped without an error and without growing the array.
        if (i < 0)
            return;

        if (i < array->size())
        {
            ScriptValues::assign (array->getReference (i), newValue);
            return;
        }

        // Tested before anything is added, so a refused index leaves the array as it was. The
        // highest index allowed is maxArrayLength - 1, which makes exactly maxArrayLength
        // elements.
        if (i >= ScriptValues::maxArrayLength)
        {
            ScriptRunFault::note();
            location.raiseError ("Array index " + juce::String (i) + " is too large: an array holds at most "
                                 + juce::String (ScriptValues::maxArrayLength) + " elements");
        }

        // Writing index 5 of an array of two fills 2, 3 and 4 with undefined; the add then puts
        // the value at 5, as fillUpTo stops at size i.
        fillUpTo (*array, i);
        array->add (newValue);
        return;
    }

    if (auto* assignable = dynamic_cast<AssignableObject*> (o.getObject()))
    {
        // An object that refuses the value throws a text: the error is the
        // assignment's.
        try
        {
            assignable->assign (assignable->getIndexFor (indexValue()), newValue);
        }
        catch (const juce::String& message)
        {
            location.raiseError (message);
        }

        return;
    }

    if (auto* dynamicObject = o.getDynamicObject())
    {
        const auto key = getKeyOf (indexValue);

        // Without a valid name the write falls through to the base class, like one to a value that
        // takes no subscripts.
        if (key.isValid())
        {
            try
            {
                ScriptValues::setProperty (*dynamicObject, key, newValue);
            }
            catch (const juce::String& message)
            {
                location.raiseError (message);
            }

            return;
        }
    }

    Expression::assign (scope, newValue);
}

void RootObject::ArraySubscript::fillUpTo (juce::Array<juce::var>& array, int size) const
{
    try
    {
        // One more than the gap needs, for the element the caller adds afterwards; the sum is made
        // in 64 bits so that it cannot overflow.
        ScriptValues::reserveElements (array, (juce::int64) size + 1);

        // In steps that count as work of the run: a long gap ends at the
        // deadline where it got to. The elements it added stay (as those of
        // a loop of pushes stopped by its deadline do): taking them back
        // would cost about half the time that made them, after the
        // deadline; they go with the array, whenever it goes.
        constexpr int step = 4096;

        while (array.size() < size)
        {
            // A gap of 10000 is filled in blocks of 4096, 4096 and 1808, the work being counted
            // after each block. Index -1 makes insertMultiple append.
            const auto n = juce::jmin (step, size - array.size());
            array.insertMultiple (-1, juce::var::undefined(), n);
            ScriptDeadline::work ((uint32_t) n);
        }
    }
    catch (const juce::String& message)
    {
        location.raiseError (message);
    }
}

RootObject::Statement* RootObject::ArraySubscript::getChildStatement (int i)
{
    return NodeChildren::at ({ object.get(), index.get() }, i);
}

bool RootObject::ArraySubscript::replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild)
{
    // The index is tried only when oldChild is not the object, so newChild goes into one place at
    // most.
    const bool replaced = NodeChildren::replace (object, newChild, oldChild) || NodeChildren::replace (index, newChild, oldChild);
    // A new index may write to storage where the old one only read; with a stale flag, getNumber
    // would hold a pointer to a stored array while that index changes it.
    childrenChanged();
    return replaced;
}

// Must run after construction and after each change of a child. A missing child gives false, which
// sends reads the general way.
void RootObject::ArraySubscript::childrenChanged()
{
    // The object is a leaf that reads storage; the index may be evaluated
    // while a pointer to the stored value is held.
    indexReadsOnly = index != nullptr && index->readsOnly() && object != nullptr && object->readsOnly()
                     && object->getChildStatement (0) == nullptr;
}

} // namespace vantor
