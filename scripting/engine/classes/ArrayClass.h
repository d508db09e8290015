#pragma once

// The methods of script arrays. Script arrays are juce::var arrays, shared by
// reference: every method changes the one array all holders of the value
// see. A method called on an array value is found in two places:
//
// ArrayClass, the class object the engine sets as the root property "Array"
// (getClassName): a dynamic object whose only properties are its fifteen
// native methods, in this order:
//   contains(v)            true when an element equals v
//   remove(v)              removes every element equal to v (from the end)
//   removeElement(i)       removes the element at i when 0 <= i < size
//   join(sep)              the elements' texts joined with sep's text
//   push(v, ...)           appends every argument; the new size
//   pushIfNotAlreadyThere(v, ...)  appends each argument not yet present
//                          (arguments appended before it count); the new size
//   pop()                  removes and answers the last element (void when
//                          empty)
//   sortNatural()          sorts by the elements' texts in natural order,
//                          ignoring case (digit runs compare as numbers);
//                          answers the array
//   insert(i, v, ...)      inserts the values one by one at a position that
//                          starts at i and grows by one after each; a
//                          position outside 0..size-1 appends
//   concat(a, ...)         appends the elements of every argument that is an
//                          array (each argument's size is taken before
//                          appending, so a.concat(a) doubles a); void
//   indexOf(v, start, strict)  the first index from start (0 when absent or
//                          negative) whose element equals v and, when strict
//                          is not 0, has v's type; -1 when none
//   isArray(v)             whether v is an array (also Array.isArray(v))
//   reverse(), clear()     in place; void
//   reserve(n)             room for n elements, contents unchanged; void
// On a value that is no array every method does nothing and answers false
// (contains), the empty text (join), -1 (indexOf), the value (sortNatural),
// whether its argument is an array (isArray) or void (the rest). Missing
// arguments read as void (0, the empty text, false). Equality is juce::var's
// loose one (the text "2" equals 2; ScriptValues::looselyEquals, where a
// double that is not a number has the text "nan"), with two arrays compared
// element by element within ScriptValues' bounds (an array holding itself
// ends). join and sortNatural read elements as ValueTreeReader::toText
// writes them ("nan" for a double that is not a number).
//
// Sizes and indices come from scripts: they are read saturated (1e12 is the
// largest int), and no method lets an array grow beyond
// ScriptValues::maxArrayLength elements ("Array is too large: an array holds
// at most <n> elements"; reserve asks for at most that many); the room a
// growth needs is tried first ("out of memory", ScriptValues). The methods
// whose work grows with the array (the searches, sorts, copies, join,
// reverse, remove, insert and the callback methods) count a step of the
// run's work per element (ScriptDeadline), so a run out of time ends inside
// them; a sort that ends so leaves the array as it was, a remove without
// the matches it got to (and no emptied slots). clear, remove and
// removeElement let go of what they drop without recursing into it.
//
// The eight methods that take a callback (find, findIndex, some, map,
// filter, forEach, every, sort) are no properties of the class object: the
// call node (CallNodes.h) asks getCallbackMethod for the name when it calls
// a method on an array value and calls the handler with its own scope.
// Arguments: the callback (a script function or an inline function), then
// an optional value that is "this" inside the callback. Anything else as the
// callback raises "not a function"; a native method passes but is never
// called. The callback receives as many arguments as it declares: the
// element, its index and the array; a fourth and later parameter reads
// undefined. The size is taken once; an element that is void or undefined
// (also one beyond the end after the array shrank) is skipped.
//   find       the first element the callback answers true for; void if none
//   findIndex  that element's index; void (not -1) if none
//   some       true at the first true answer, false when none was true
//   every      false at the first answer that is not true, else true
//   map        a new array of the answers
//   filter     a new array of the elements answered true
//   forEach    void
// find, findIndex, some, every, map and filter answer void when no element
// was visited (an empty array among them). Errors of the callback pass
// unchanged and end the method.
//
// sort(comparator): with a callback (any object as the first argument), a
// comes before b when comparator(a, b) answers below 0 under juce::var's
// comparison; the sort is stable, and an object that is no function keeps
// the order. Without one, the elements are ordered by
// VariantOrderComparator; numbers ascending, texts in no particular order.
// Both sorts work on a copy and put it into the array only when done: an
// error (of the callback, or "Can't compare arrays or objects") leaves the
// array as it was, and a callback that changes the array cannot disturb the
// sort. Answers the array.
//
// Threads: the class object is made with the engine and only read
// afterwards; the methods run on the thread of the calling script and take
// no lock. isArray and reverse allocate nothing; contains and indexOf
// allocate nothing while the value they look for and the elements are of
// one kind, numbers or texts (juce::var compares an integer with a text by
// writing the integer as a new text). The methods that remove elements may
// give memory back.

#include "scripting/engine/nodes/Statement.h"

namespace vantor
{

// The order of the sort without a callback.
struct VariantOrderComparator
{
    // Numbers (integers of 32 and 64 bits, doubles, booleans and undefined,
    // read as 0) by value: 1, -1 or 0; a pair with a double that is not a
    // number is unordered and gives -1 either way round. Any other pair is
    // equal (0), except that a first value
    // that is an array or an object raises "Can't compare arrays or
    // objects".
    static int compareElements (const juce::var& a, const juce::var& b);
};

class VantorJavascriptEngine::RootObject::ArrayClass : public juce::DynamicObject
{
public:
    ArrayClass();

    // "Array", made once.
    static const juce::Identifier& getClassName();

    // A method that takes a callback: the array is the this-object.
    using CallbackMethod = juce::var (*) (const juce::var::NativeFunctionArgs& args, const Scope& scope);

    // The handler of one of the eight callback methods, or null for any
    // other name.
    static CallbackMethod getCallbackMethod (const juce::Identifier& name) noexcept;

    static juce::var find (const juce::var::NativeFunctionArgs& args, const Scope& scope);
    static juce::var findIndex (const juce::var::NativeFunctionArgs& args, const Scope& scope);
    static juce::var some (const juce::var::NativeFunctionArgs& args, const Scope& scope);
    static juce::var map (const juce::var::NativeFunctionArgs& args, const Scope& scope);
    static juce::var filter (const juce::var::NativeFunctionArgs& args, const Scope& scope);
    static juce::var forEach (const juce::var::NativeFunctionArgs& args, const Scope& scope);
    static juce::var every (const juce::var::NativeFunctionArgs& args, const Scope& scope);
    static juce::var sort (const juce::var::NativeFunctionArgs& args, const Scope& scope);

    JUCE_DECLARE_NON_COPYABLE (ArrayClass)
};

} // namespace vantor
