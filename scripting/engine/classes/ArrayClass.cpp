/*
 * Implements the methods scripts call on arrays, in two groups. Methods without a callback are
 * registered by the constructor; those that take a function are found through getCallbackMethod,
 * because they also need the caller's scope. Except for sort, the latter share
 * iterateWithCallback, which calls the script function per element and lets a small step function
 * build the result and decide when to stop. The methods work on the array in thisObject itself,
 * and their loops report work to ScriptDeadline, which can end a run by throwing, so code that
 * changes an array must leave it whole at each such point.
 */
#include "scripting/engine/classes/ArrayClass.h"

#include "scripting/engine/CallDepth.h"
#include "scripting/engine/FunctionObject.h"
#include "scripting/engine/InlineFunction.h"
#include "scripting/engine/classes/ScriptSort.h"
#include "scripting/engine/nodes/ScriptValues.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace vantor
{

using RootObject = VantorJavascriptEngine::RootObject;
using ArrayClass = RootObject::ArrayClass;
using Args = juce::var::NativeFunctionArgs;

using ScriptSort::sortArray;

namespace
{

const juce::var& argument (const Args& a, int index) noexcept
{
    // A missing argument reads as this shared void value, so methods need no count check of their
    // own. The reference returned is either to it or into the caller's arguments, and is valid as
    // long as those are.
    static const juce::var none;
    return juce::isPositiveAndBelow (index, a.numArguments) ? a.arguments[index] : none;
}

// The loose equality of the methods: juce::var's, with two arrays compared
// within ScriptValues' bounds (juce::var would recurse into an array that
// holds itself).
bool looselyEqual (const juce::var& value, const juce::var& element)
{
    // Only a pair of arrays takes the bounded comparison here; an array against anything else goes
    // on to looselyEquals.
    if (value.isArray() && element.isArray())
        return ScriptValues::areContainersEqual (value, element);

    return ScriptValues::looselyEquals (value, element);
}

// Makes room for extra elements more (ScriptValues::reserveElements).
void makeRoom (juce::Array<juce::var>& array, juce::int64 extra)
{
    // The sum is made in 64 bits, so a large array plus a large extra reaches the check as its
    // true size and not as a wrapped negative int.
    ScriptValues::reserveElements (array, (juce::int64) array.size() + extra);
}

//==============================================================================
// The callback of a callback method and how it is called.
struct Callback
{
    // The first argument as a callback; anything else raises "not a
    // function".
    explicit Callback (const juce::var& value)
        : function (dynamic_cast<RootObject::FunctionObject*> (value.getObject())),
          inlineFunction (dynamic_cast<RootObject::InlineFunction::Object*> (value.getObject()))
    {
        // At most one of the two pointers is set, and numParameters follows from it. A native
        // method passes the check with both null and no parameters. The pointers do not own the
        // function, so the argument has to outlive this struct.
        if (function != nullptr)
            numParameters = function->parameters.size();
        else if (inlineFunction != nullptr)
            numParameters = inlineFunction->parameters.size();
        else if (! value.isMethod())
            throw juce::String ("not a function");
    }

    // Calls the function with the values of its parameters (as many as it
    // declares) in the scope, with the local scope object; a native method
    // is not called (void).
    juce::var call (const RootObject::Scope& scope, const juce::var* values, int numValues,
                    const juce::DynamicObject::Ptr& localScope) const
    {
        if (function != nullptr)
            return function->invokeWithScopeObject (scope, Args (juce::var(), values, numValues), localScope);

        if (inlineFunction != nullptr)
            return inlineFunction->callExternally (scope, values, numValues);

        return {};
    }

    const RootObject::FunctionObject* function = nullptr;
    RootObject::InlineFunction::Object* inlineFunction = nullptr;
    int numParameters = 0;
};

// What a callback method does after each call: (index, callback result,
// element, the method's result); true ends the iteration.
using Step = bool (*) (int index, const juce::var& answer, const juce::var& element, juce::var& result);

// Runs the callback over the array and returns what the step function made of the answers. A first
// argument that is no function raises the error even for an empty array. If no call takes place,
// because the array is empty or holds only void and undefined elements, the result stays void.
juce::var iterateWithCallback (const Args& a, const RootObject::Scope& caller, Step step)
{
    auto* array = a.thisObject.getArray();

    if (array == nullptr)
        return {};

    const Callback callback (argument (a, 0));

    static const juce::Identifier thisId ("this");
    juce::DynamicObject::Ptr localScope (new juce::DynamicObject());
    // The second argument of the method becomes "this" in the callback. The same scope object
    // serves each call of the iteration.
    localScope->setProperty (thisId, argument (a, 1));
    const RootObject::Scope scope (caller, *localScope);

    // The element, its index and the array; parameters beyond them read
    // undefined.
    std::vector<juce::var> values ((size_t) std::max (3, callback.numParameters), juce::var::undefined());
    // A callback with one parameter is passed just the element; one with five gets element, index,
    // array and two undefined values. The array's slot is filled once, as only the first two
    // change per element.
    values[2] = a.thisObject;

    juce::var result;
    // Taken once, so elements the callback appends are not visited and a callback that keeps
    // pushing cannot prolong the loop. If it shortens the array, positions past the end read as
    // void and are skipped below.
    const auto size = array->size();

    for (int i = 0; i < size; ++i)
    {
        ScriptDeadline::work();
        // A copy, not a reference: the callback may remove the element or make the array move its
        // storage, and the step still needs the value afterwards.
        const auto element = (*array)[i];

        // Skipped elements still count in the index: for [5, undefined, 7] the callback sees the
        // indices 0 and 2.
        if (element.isVoid() || element.isUndefined())
            continue;

        values[0] = element;
        values[1] = i;

        // Passes only as many values as the callback declares, though the vector holds at least
        // three.
        const auto answer = callback.call (scope, values.data(), callback.numParameters, localScope);

        if (step (i, answer, element, result))
            break;
    }

    return result;
}

bool isTrue (const juce::var& v)
{
    return ScriptValues::toBool (v);
}

//==============================================================================
// The methods of the class object.
namespace methods
{

juce::var contains (const Args& a)
{
    if (auto* array = a.thisObject.getArray())
    {
        for (const auto& element : *array)
        {
            if (looselyEqual (argument (a, 0), element))
                return true;

            ScriptDeadline::work();
        }
    }

    return false;
}

// Removes each match in place and returns void. Removing 1 from [1, 2, 1, 3] moves 2 to slot 0 and
// 3 to slot 1, so kept ends at 2 and the last two slots are cut off.
juce::var remove (const Args& a)
{
    if (auto* array = a.thisObject.getArray())
    {
        // One pass that moves the kept elements together (removing one at a
        // time would take quadratic time).
        const auto& value = argument (a, 0);
        int kept = 0, i = 0;

        try
        {
            for (; i < array->size(); ++i)
            {
                // Must come before the element is touched: if it throws, element i is still in its
                // place and the handler can close the gap just in front of it.
                ScriptDeadline::work();
                auto& element = array->getReference (i);

                if (looselyEqual (value, element))
                {
                    ScriptValues::release (element);
                    continue;
                }

                // Until the first match both indices agree and the element is already where it
                // belongs; the test avoids moving it onto itself.
                if (kept != i)
                    array->getReference (kept) = std::move (element);

                ++kept;
            }
        }
        catch (...)
        {
            // Stopped part way (its deadline): the slots left behind the
            // kept elements close up, so the array holds what it held less
            // the matches removed so far, never emptied slots.
            array->removeRange (kept, i - kept);
            throw;
        }

        array->removeRange (kept, array->size() - kept);
    }

    return {};
}

juce::var removeElement (const Args& a)
{
    if (auto* array = a.thisObject.getArray())
    {
        const auto index = ScriptValues::toInt (argument (a, 0));

        // A negative index or one at or past the end changes nothing.
        if (juce::isPositiveAndBelow (index, array->size()))
        {
            // Releases the value while its slot still exists, as clear() does for its elements, so
            // that remove() has only an empty slot left to take out.
            ScriptValues::release (array->getReference (index));
            array->remove (index);
        }
    }

    return {};
}

juce::var join (const Args& a)
{
    auto* array = a.thisObject.getArray();

    if (array == nullptr || array->isEmpty())
        return juce::String();

    // The size is added up as the texts are made: a result past the text
    // bound is refused before it is joined.
    const auto separator = ValueTreeReader::toText (argument (a, 0));
    const auto separatorBytes = (juce::int64) separator.getNumBytesAsUTF8();
    juce::StringArray texts;
    juce::int64 numBytes = 0;

    for (const auto& element : *array)
    {
        texts.add (ValueTreeReader::toText (element));
        const auto elementBytes = (juce::int64) texts.getReference (texts.size() - 1).getNumBytesAsUTF8();
        // The separator is counted before each text but the first: "a" and "bc" joined by ", " add
        // up to 1 + 2 + 2 = 5 bytes.
        numBytes += elementBytes + (texts.size() > 1 ? separatorBytes : 0);
        ScriptValues::checkTextSize (numBytes);
        // Long texts cost more than short ones, one unit plus one per full 1024 bytes: a text of
        // 5000 bytes counts as 5.
        ScriptDeadline::work (1 + (uint32_t) (elementBytes >> 10));
    }

    return texts.joinIntoString (separator);
}

juce::var push (const Args& a)
{
    auto* array = a.thisObject.getArray();

    if (array == nullptr)
        return {};

    // Asked for once for the whole call, before the first element is added, so a refusal leaves
    // the array as it was.
    makeRoom (*array, a.numArguments);

    for (int i = 0; i < a.numArguments; ++i)
        array->add (a.arguments[i]);

    return array->size();
}

juce::var pushIfNotAlreadyThere (const Args& a)
{
    auto* array = a.thisObject.getArray();

    if (array == nullptr)
        return {};

    // Room for the case that no argument is a duplicate; fewer may be added.
    makeRoom (*array, a.numArguments);

    for (int i = 0; i < a.numArguments; ++i)
    {
        const auto& value = a.arguments[i];

        // Searches the array as it has grown so far, so a value given twice in one call is added
        // once: 4, 4 on an empty array gives [4].
        if (std::none_of (array->begin(), array->end(), [&] (const juce::var& e)
                          {
                              ScriptDeadline::work();
                              return looselyEqual (value, e);
                          }))
            array->add (value);
    }

    return array->size();
}

juce::var pop (const Args& a)
{
    // The emptiness test keeps the index from becoming -1; an empty array answers void.
    if (auto* array = a.thisObject.getArray(); array != nullptr && ! array->isEmpty())
        return array->removeAndReturn (array->size() - 1);

    return {};
}

juce::var sortNatural (const Args& a)
{
    // Compares the elements as text, ignoring case and taking runs of digits as numbers, so "a9"
    // comes before "a10". The array is sorted in place and handed back.
    if (auto* array = a.thisObject.getArray())
        sortArray (*array, [] (const juce::var& x, const juce::var& y)
                   { return ValueTreeReader::toText (x).compareNatural (ValueTreeReader::toText (y), false) < 0; });

    return a.thisObject;
}

juce::var insert (const Args& a)
{
    auto* array = a.thisObject.getArray();

    if (array == nullptr || a.numArguments < 2)
        return {};

    makeRoom (*array, a.numArguments - 1);

    // 64 bits: a position that starts at the largest int still grows.
    auto position = (juce::int64) ScriptValues::toInt (a.arguments[0]);

    for (int i = 1; i < a.numArguments; ++i, ++position)
    {
        // Tested for each value against the size reached so far. Inserting 8 and 9 at 1 into [1,
        // 2, 3] gives [1, 8, 2, 3] and then [1, 8, 9, 2, 3]; a position outside the array appends
        // instead.
        if (position >= 0 && position < array->size())
        {
            // The elements after it move: work of the run.
            array->insert ((int) position, a.arguments[i]);
            ScriptDeadline::work ((uint32_t) (array->size() - position));
        }
        else
        {
            array->add (a.arguments[i]);
        }
    }

    return {};
}

juce::var concat (const Args& a)
{
    auto* array = a.thisObject.getArray();

    if (array == nullptr)
        return {};

    for (int i = 0; i < a.numArguments; ++i)
    {
        // Appends in place and returns void. Arguments that are not arrays are passed over.
        if (auto* other = a.arguments[i].getArray())
        {
            // Taken once: other may be the array itself.
            const auto count = other->size();
            // With the array as its own argument, [1, 2] has the count 2 and becomes [1, 2, 1, 2];
            // testing the growing size instead would not end. The pointer other stays valid when
            // room is made, since it points to the array object and not to its storage.
            makeRoom (*array, count);

            for (int j = 0; j < count; ++j)
            {
                auto element = (*other)[j];
                array->add (std::move (element));
                ScriptDeadline::work();
            }
        }
    }

    return {};
}

juce::var indexOf (const Args& a)
{
    auto* array = a.thisObject.getArray();

    if (array == nullptr)
        return -1;

    const auto& value = argument (a, 0);
    // A negative start searches from the beginning; one past the end finds nothing and gives -1.
    const auto start = std::max (0, ScriptValues::toInt (argument (a, 1)));
    const auto strict = ScriptValues::toInt (argument (a, 2)) != 0;

    for (int i = start; i < array->size(); ++i)
    {
        const auto& element = array->getReference (i);

        // The strict mode adds a test of the type to the loose comparison, so the integer 1 does
        // not match the double 1.0.
        if ((! strict || element.hasSameTypeAs (value)) && looselyEqual (value, element))
            return i;

        ScriptDeadline::work();
    }

    return -1;
}

juce::var isArray (const Args& a)
{
    // Looks at the argument, not at thisObject as its neighbours do.
    return argument (a, 0).isArray();
}

juce::var reverse (const Args& a)
{
    if (auto* array = a.thisObject.getArray())
    {
        // The swaps are counted before the first one, so a run out of time
        // ends with the array as it was, never half reversed.
        ScriptDeadline::work ((uint32_t) (array->size() / 2));
        // The middle element of an odd length stays where it is: five elements take two swaps.
        std::reverse (array->begin(), array->end());
    }

    return {};
}

juce::var reserve (const Args& a)
{
    // The request is limited before it is passed on, so a negative number counts as 0 and a huge
    // one as the longest array allowed. The size itself does not change.
    if (auto* array = a.thisObject.getArray())
        ScriptValues::reserveElements (*array, juce::jlimit (0, ScriptValues::maxArrayLength, ScriptValues::toInt (argument (a, 0))));

    return {};
}

juce::var clear (const Args& a)
{
    if (auto* array = a.thisObject.getArray())
    {
        // The elements go one by one, without recursing into nested ones.
        juce::Array<juce::var> elements;
        // The array is already empty when the first element is released, so nothing that happens
        // during a release can reach a half cleared array.
        elements.swapWith (*array);

        for (auto& e : elements)
            ScriptValues::release (e);
    }

    return {};
}

} // namespace methods

} // namespace

//==============================================================================
int VariantOrderComparator::compareElements (const juce::var& a, const juce::var& b)
{
    // Undefined counts as a number here but void does not, so undefined against void falls through
    // to the equality test further down.
    const auto numeric = [] (const juce::var& v)
    { return v.isDouble() || v.isInt() || v.isInt64() || v.isBool() || v.isUndefined(); };

    if (numeric (a) && numeric (b))
    {
        if (a.isDouble() || b.isDouble())
        {
            // One double is enough to compare both as doubles, so 1 against 1.5 keeps its fraction
            // and gives -1.
            const auto x = (double) a, y = (double) b;
            return x > y ? 1 : (x == y ? 0 : -1);
        }

        // 64 bits: two large integers compare by their values, not by what
        // is left of them in 32.
        const auto x = (juce::int64) a, y = (juce::int64) b;
        // 3000000000 against 1 gives 1; cut to 32 bits the first would be negative and give -1.
        return x > y ? 1 : (x < y ? -1 : 0);
    }

    if ((a.isVoid() || a.isUndefined()) && (b.isVoid() || b.isUndefined()))
        return 0;

    // Only the left operand is tested, which is why sort passes its operands in a chosen order.
    if (a.isArray() || a.isObject())
        throw juce::String ("Can't compare arrays or objects");

    // What remains, such as two texts or a number against a text, ranks as equal.
    return 0;
}

//==============================================================================
ArrayClass::ArrayClass()
{
    // Only methods that need no scope are registered here; find, map, sort and the like are not
    // among them and have to be asked for through getCallbackMethod.
    setMethod ("contains", methods::contains);
    setMethod ("remove", methods::remove);
    setMethod ("removeElement", methods::removeElement);
    setMethod ("join", methods::join);
    setMethod ("push", methods::push);
    setMethod ("pushIfNotAlreadyThere", methods::pushIfNotAlreadyThere);
    setMethod ("pop", methods::pop);
    setMethod ("sortNatural", methods::sortNatural);
    setMethod ("insert", methods::insert);
    setMethod ("concat", methods::concat);
    setMethod ("indexOf", methods::indexOf);
    setMethod ("isArray", methods::isArray);
    setMethod ("reverse", methods::reverse);
    setMethod ("reserve", methods::reserve);
    setMethod ("clear", methods::clear);

    // The names are made here, on the thread that builds the engine, not
    // by the first call (which may come from the audio thread).
    getClassName();
    // The null name matches no entry; the call is made for its side effect of building the static
    // table.
    getCallbackMethod ({});
}

const juce::Identifier& ArrayClass::getClassName()
{
    static const juce::Identifier name ("Array");
    return name;
}

ArrayClass::CallbackMethod ArrayClass::getCallbackMethod (const juce::Identifier& name) noexcept
{
    struct Entry
    {
        juce::Identifier name;
        CallbackMethod method;
    };

    static const Entry entries[] = { { "find", find },     { "findIndex", findIndex }, { "some", some },   { "map", map },
                                     { "filter", filter }, { "forEach", forEach },     { "every", every }, { "sort", sort } };

    // Returns null for a name that is not in the table, which callers must check. A new callback
    // method needs an entry here as well as its function.
    for (const auto& e : entries)
        if (e.name == name)
            return e.method;

    return nullptr;
}

juce::var ArrayClass::find (const Args& a, const Scope& scope)
{
    return iterateWithCallback (a, scope, [] (int, const juce::var& answer, const juce::var& element, juce::var& result)
                                {
                                    if (! isTrue (answer))
                                        return false;

                                    // Without a match this line is not reached and the result is
                                    // void, the same as for an array without elements to visit.
                                    result = element;
                                    return true;
                                });
}

juce::var ArrayClass::findIndex (const Args& a, const Scope& scope)
{
    return iterateWithCallback (a, scope, [] (int index, const juce::var& answer, const juce::var&, juce::var& result)
                                {
                                    if (! isTrue (answer))
                                        return false;

                                    // Set only on a match, so a search that fails answers void,
                                    // whereas indexOf answers -1.
                                    result = index;
                                    return true;
                                });
}

juce::var ArrayClass::some (const Args& a, const Scope& scope)
{
    return iterateWithCallback (a, scope, [] (int, const juce::var& answer, const juce::var&, juce::var& result)
                                {
                                    // Holds the latest answer as a bool: the first true ends the
                                    // run and is returned, otherwise the last false remains. With
                                    // no call the result is void, not false.
                                    result = isTrue (answer);
                                    return (bool) result;
                                });
}

juce::var ArrayClass::every (const Args& a, const Scope& scope)
{
    return iterateWithCallback (a, scope, [] (int, const juce::var& answer, const juce::var&, juce::var& result)
                                {
                                    // The mirror image of some: the first false ends the run, and
                                    // true remains only if each call gave true. With no call the
                                    // result is void, not true.
                                    result = isTrue (answer);
                                    return ! (bool) result;
                                });
}

juce::var ArrayClass::map (const Args& a, const Scope& scope)
{
    return iterateWithCallback (a, scope, [] (int, const juce::var& answer, const juce::var&, juce::var& result)
                                {
                                    // The array is made at the first call, so with no call the
                                    // result is void. As skipped elements add nothing, [1,
                                    // undefined, 3] maps to two values and the positions after a
                                    // gap shift down.
                                    if (! result.isArray())
                                        result = juce::Array<juce::var>();

                                    makeRoom (*result.getArray(), 1);
                                    result.getArray()->add (answer);
                                    return false;
                                });
}

juce::var ArrayClass::filter (const Args& a, const Scope& scope)
{
    return iterateWithCallback (a, scope, [] (int, const juce::var& answer, const juce::var& element, juce::var& result)
                                {
                                    // Made before the answer is looked at, so a callback that
                                    // accepts nothing still yields an empty array; void is left
                                    // only when there was no call at all.
                                    if (! result.isArray())
                                        result = juce::Array<juce::var>();

                                    if (isTrue (answer))
                                    {
                                        makeRoom (*result.getArray(), 1);
                                        result.getArray()->add (element);
                                    }

                                    return false;
                                });
}

juce::var ArrayClass::forEach (const Args& a, const Scope& scope)
{
    // The step never stops the run and the callback's answers are dropped.
    iterateWithCallback (a, scope, [] (int, const juce::var&, const juce::var&, juce::var&) { return false; });
    return {};
}

juce::var ArrayClass::sort (const Args& a, const Scope& caller)
{
    auto* array = a.thisObject.getArray();

    if (array == nullptr)
        return a.thisObject;

    const auto& comparator = argument (a, 0);

    // An object is taken as the comparator. Anything else, a missing argument included, selects
    // the ascending value order: for 2 on the right and 5 on the left compareElements gives 1, so
    // 2 goes first.
    if (comparator.isObject())
    {
        auto* function = dynamic_cast<FunctionObject*> (comparator.getObject());
        auto* inlineFunction = dynamic_cast<InlineFunction::Object*> (comparator.getObject());

        // An object that is neither kind of function leaves the array unsorted and raises no
        // error.
        if (function == nullptr && inlineFunction == nullptr)
            return a.thisObject;

        juce::DynamicObject::Ptr localScope (new juce::DynamicObject());
        const Scope scope (caller, *localScope);
        const juce::var zero (0);

        sortArray (*array, [&] (const juce::var& x, const juce::var& y)
                   {
                       // Copies of both elements, so the values passed to the script do not depend
                       // on the storage being sorted.
                       const juce::var pair[] = { x, y };
                       const auto answer = function != nullptr
                                               ? function->invokeWithScopeObject (scope, Args (juce::var(), pair, 2), localScope)
                                               : inlineFunction->callExternally (scope, pair, 2);
                       // A negative answer puts x before y: a comparator returning x - y gives -2
                       // for 3 and 5, so 3 comes first. Zero and positive answers both count as
                       // "not before".
                       return answer < zero;
                   });
    }
    else
    {
        // The value order ranks the left element first, so that an array
        // or object there is what raises the error of the comparison.
        sortArray (*array, [] (const juce::var& right, const juce::var& left)
                   { return VariantOrderComparator::compareElements (left, right) > 0; });
    }

    return a.thisObject;
}

} // namespace vantor
