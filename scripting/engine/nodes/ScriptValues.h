#pragma once

// Conversions of script values that the value nodes share. They follow
// juce::var's own conversions except where those are undefined or wrap: a
// double or a 64-bit integer beyond the range of the target type saturates
// (not a number gives 0), so a script can never reach an undefined
// conversion, nor an index that wraps around to a small one.
//
// Equality of containers walks nested arrays at most maxEqualityDepth levels
// deep and opens at most maxEqualityArrays pairs of arrays per comparison: two
// arrays that hold themselves, or that share their elements at every level,
// would otherwise recurse until the stack ends or take exponential time.
// Past either limit the arrays count as unequal.
//
// The JSON text of a value (trace, JSON.stringify) is written only after a
// walk has made sure that no array or object in it holds itself, that it
// nests at most maxJsonDepth levels deep, that it opens at most
// maxJsonContainers arrays and objects and that its text stays within
// maxTextBytes (counted from below: a text's bytes, a few for anything
// else): JUCE's writer would otherwise recurse until the stack ends, or
// write for ever. The walks of both count their steps as the run's work
// (ScriptDeadline).
//
// Threads: pure functions; any thread that may read the values.

#include "core/compression/ValueTreeReader.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace vantor::ScriptValues
{

// Integers (32 and 64 bit), doubles, booleans, undefined and void.
inline bool isNumericOrEmpty (const juce::var& v) noexcept
{
    return v.isInt() || v.isInt64() || v.isDouble() || v.isBool() || v.isUndefined() || v.isVoid();
}

// A value that isNumericOrEmpty accepts, as the operators see it: a double
// (isReal) or an integer (true 1, undefined and void 0) with its double, and
// the kind of value it came from (toVar gives that value back).
struct Number
{
    enum Kind : unsigned char
    {
        int32Kind,
        int64Kind,
        realKind,
        booleanKind,
        undefinedKind,
        voidKind
    };

    juce::int64 integer = 0;
    double real = 0.0;
    bool isReal = false;
    Kind kind = voidKind;

    static Number fromInteger (juce::int64 i) noexcept { return { i, (double) i, false, int64Kind }; }
    static Number fromDouble (double d) noexcept { return { 0, d, true, realKind }; }
    static Number fromBool (bool b) noexcept { return { b ? 1 : 0, b ? 1.0 : 0.0, false, booleanKind }; }

    // The truth of the value as juce::var tells it.
    bool isTrue() const noexcept { return isReal ? real != 0.0 : integer != 0; }
};

// The value a Number was read from.
inline juce::var toVar (const Number& n)
{
    switch (n.kind)
    {
        case Number::int32Kind:          return (int) n.integer;
        case Number::int64Kind:          return n.integer;
        case Number::realKind:           return n.real;
        case Number::booleanKind:        return n.integer != 0;
        case Number::undefinedKind:      return juce::var::undefined();
        case Number::voidKind:           break;
    }

    return {};
}

namespace Detail
{

// The kind records of JUCE 7's numeric and empty values, read from the
// value's first member. The layout (the kind's address, then the payload)
// is checked once against what juce::var itself answers; where it does not
// hold, known stays false and every value takes the general tests.
struct NumberKinds
{
    const void* integer = nullptr;
    const void* integer64 = nullptr;
    const void* real = nullptr;
    const void* boolean = nullptr;
    const void* undefinedKind = nullptr;
    const void* voidKind = nullptr;
    bool known = false;

    // The kind record of an array and the distance from the array's holder
    // (the payload) to its element list, checked the same way; arrayKnown
    // false when it does not hold.
    const void* array = nullptr;
    std::ptrdiff_t arrayOffset = 0;
    bool arrayKnown = false;

    // The kind record of a reference-counted object (its address is the
    // payload), checked the same way; objectKnown false when it does not
    // hold.
    const void* object = nullptr;
    bool objectKnown = false;

    // The six numeric and empty kind records as one range of addresses:
    // numericLow and the distance to the last of them, when every other
    // kind record (method, array, text, binary, object) lies outside it, so
    // that one comparison tells a number (numericRangeKnown; false leaves
    // the records to be compared one by one).
    std::uintptr_t numericLow = 0;
    std::uintptr_t numericSpan = 0;
    bool numericRangeKnown = false;
};

extern const NumberKinds numberKinds;

inline const void* kindOf (const juce::var& v) noexcept
{
    const void* kind;
    std::memcpy (&kind, &v, sizeof (kind));
    return kind;
}

template <typename T>
T payloadOf (const juce::var& v) noexcept
{
    T value;
    std::memcpy (&value, reinterpret_cast<const char*> (&v) + sizeof (void*), sizeof (T));
    return value;
}

bool readNumberSlowly (const juce::var& v, Number& n) noexcept;

// True when the kind records are known and v is numeric or empty (false
// tells nothing).
inline bool isKnownNumber (const juce::var& v) noexcept
{
    const auto& kinds = numberKinds;
    const auto* kind = kindOf (v);

    if (kinds.numericRangeKnown)
        return reinterpret_cast<std::uintptr_t> (kind) - kinds.numericLow <= kinds.numericSpan;

    return kinds.known
           && (kind == kinds.integer || kind == kinds.real || kind == kinds.integer64 || kind == kinds.boolean
               || kind == kinds.undefinedKind || kind == kinds.voidKind);
}

} // namespace Detail

// Reads a numeric or empty value into n; false (n unspecified) for any other.
inline bool readNumber (const juce::var& v, Number& n) noexcept
{
    const auto& kinds = Detail::numberKinds;

    if (! kinds.known)
        return Detail::readNumberSlowly (v, n);

    const auto* kind = Detail::kindOf (v);

    if (kind == kinds.integer)
    {
        n.integer = Detail::payloadOf<int> (v);
        n.kind = Number::int32Kind;
    }
    else if (kind == kinds.real)
    {
        n.real = Detail::payloadOf<double> (v);
        n.isReal = true;
        n.kind = Number::realKind;
        return true;
    }
    else if (kind == kinds.integer64)
    {
        n.integer = Detail::payloadOf<juce::int64> (v);
        n.kind = Number::int64Kind;
    }
    else if (kind == kinds.boolean)
    {
        n.integer = Detail::payloadOf<bool> (v) ? 1 : 0;
        n.kind = Number::booleanKind;
    }
    else if (kind == kinds.undefinedKind || kind == kinds.voidKind)
    {
        n.integer = 0;
        n.kind = kind == kinds.voidKind ? Number::voidKind : Number::undefinedKind;
    }
    else
        return false;

    n.real = (double) n.integer;
    n.isReal = false;
    return true;
}

// Reads a 32- or 64-bit integer value into i; false (i unchanged) for any
// other.
inline bool readInteger (const juce::var& v, juce::int64& i) noexcept
{
    const auto& kinds = Detail::numberKinds;

    if (! kinds.known)
    {
        if (! (v.isInt() || v.isInt64()))
            return false;

        i = (juce::int64) v;
        return true;
    }

    const auto* kind = Detail::kindOf (v);

    if (kind == kinds.integer)
    {
        i = Detail::payloadOf<int> (v);
        return true;
    }

    if (kind == kinds.integer64)
    {
        i = Detail::payloadOf<juce::int64> (v);
        return true;
    }

    return false;
}

// v.isUndefined() without the value's call.
inline bool isUndefined (const juce::var& v) noexcept
{
    const auto& kinds = Detail::numberKinds;
    return kinds.known ? Detail::kindOf (v) == kinds.undefinedKind : v.isUndefined();
}

// v.getObject(): for an object and a number without the value's call.
inline juce::ReferenceCountedObject* objectOf (const juce::var& v) noexcept
{
    const auto& kinds = Detail::numberKinds;

    if (kinds.objectKnown)
    {
        if (Detail::kindOf (v) == kinds.object)
            return Detail::payloadOf<juce::ReferenceCountedObject*> (v);

        if (Detail::isKnownNumber (v))
            return nullptr;
    }

    return v.getObject();
}

// The array v holds, or null: v.getArray() without its type test through
// dynamic_cast.
inline juce::Array<juce::var>* arrayOf (const juce::var& v) noexcept
{
    const auto& kinds = Detail::numberKinds;

    if (! kinds.arrayKnown)
        return v.getArray();

    if (Detail::kindOf (v) != kinds.array)
        return nullptr;

    return reinterpret_cast<juce::Array<juce::var>*> (Detail::payloadOf<char*> (v) + kinds.arrayOffset);
}

// Writes n into slot when slot holds a number or is empty (what
// slot = toVar (n) does, without the value's calls) and answers true;
// answers false and leaves slot for any other value.
inline bool storeNumber (juce::var& slot, const Number& n) noexcept
{
    if (! Detail::isKnownNumber (slot))
        return false;

    const auto& kinds = Detail::numberKinds;
    const void* kind = kinds.voidKind;
    char payload[sizeof (juce::int64)] = {};

    switch (n.kind)
    {
        case Number::int32Kind:     kind = kinds.integer;   { const auto i = (int) n.integer; std::memcpy (payload, &i, sizeof (i)); } break;
        case Number::int64Kind:     kind = kinds.integer64; std::memcpy (payload, &n.integer, sizeof (n.integer)); break;
        case Number::realKind:      kind = kinds.real;      std::memcpy (payload, &n.real, sizeof (n.real)); break;
        case Number::booleanKind:   kind = kinds.boolean;   { const bool b = n.integer != 0; std::memcpy (payload, &b, sizeof (b)); } break;
        case Number::undefinedKind: kind = kinds.undefinedKind; break;
        case Number::voidKind:      break;
    }

    auto* bytes = reinterpret_cast<char*> (&slot);
    std::memcpy (bytes, &kind, sizeof (kind));
    std::memcpy (bytes + sizeof (void*), payload, sizeof (payload));
    return true;
}

// storeNumber of a 64-bit integer, for a slot known to hold a number or to
// be empty (readNumber read it).
inline void storeInteger64 (juce::var& slot, juce::int64 i) noexcept
{
    if (! Detail::numberKinds.known)
    {
        slot = i;
        return;
    }

    auto* bytes = reinterpret_cast<char*> (&slot);
    std::memcpy (bytes, &Detail::numberKinds.integer64, sizeof (void*));
    std::memcpy (bytes + sizeof (void*), &i, sizeof (i));
}

// slot = value where both hold a number or are empty, without the values'
// calls (such a value is its kind and its payload); answers false and
// changes nothing for any other pair.
inline bool copyNumber (juce::var& slot, const juce::var& value) noexcept
{
    if (! Detail::isKnownNumber (slot) || ! Detail::isKnownNumber (value))
        return false;

    std::memcpy (static_cast<void*> (&slot), &value, sizeof (juce::var));
    return true;
}

// Makes the value toVar (n) gives in storage that holds no value yet, without
// the values' calls; answers false (storage untouched) where the layout of
// values is not known. Such a value needs no destructor call (see
// destroyValue).
inline bool constructNumber (void* storage, const Number& n) noexcept
{
    const auto& kinds = Detail::numberKinds;

    if (! kinds.known)
        return false;

    std::memset (storage, 0, sizeof (juce::var));
    std::memcpy (storage, &kinds.voidKind, sizeof (void*));
    return storeNumber (*static_cast<juce::var*> (storage), n);
}

// Makes a copy of value in storage that holds no value yet: a number or an
// empty value without the value's calls (see destroyValue).
inline void copyConstruct (void* storage, const juce::var& value)
{
    if (Detail::isKnownNumber (value))
        std::memcpy (storage, static_cast<const void*> (&value), sizeof (juce::var));
    else
        new (storage) juce::var (value);
}

// Ends the life of a value made in storage of its own: a number or an empty
// value without its destructor's call (it has nothing to release).
inline void destroyValue (juce::var& v) noexcept
{
    if (! Detail::isKnownNumber (v))
        v.~var();
}

// A value that refers to an object without counting a reference to it, for
// a slot that a caller lends for the length of a call while it holds the
// object itself. placeUncounted writes it into a slot that holds a number
// or is empty (false, nothing written, where the layout of values is not
// known); holdsUncounted tells whether the slot holds such a value of the
// object (which a counted value of it looks like too); forgetUncounted
// empties the slot without letting go of a reference. The lender must
// balance what others did with the value meanwhile: a store over it or its
// removal let go of one reference it never had.
inline bool placeUncounted (juce::var& slot, juce::ReferenceCountedObject* o) noexcept
{
    const auto& kinds = Detail::numberKinds;

    if (! kinds.objectKnown || o == nullptr || ! Detail::isKnownNumber (slot))
        return false;

    auto* bytes = reinterpret_cast<char*> (&slot);
    std::memcpy (bytes, &kinds.object, sizeof (void*));
    std::memcpy (bytes + sizeof (void*), &o, sizeof (o));
    return true;
}

inline bool holdsUncounted (const juce::var& slot, const juce::ReferenceCountedObject* o) noexcept
{
    return Detail::numberKinds.objectKnown && Detail::kindOf (slot) == Detail::numberKinds.object
           && Detail::payloadOf<const juce::ReferenceCountedObject*> (slot) == o;
}

inline void forgetUncounted (juce::var& slot) noexcept
{
    std::memcpy (static_cast<void*> (&slot), &Detail::numberKinds.voidKind, sizeof (void*));
}

// The two above for a slot that holds a number or is empty (so that what it
// held needs no release): copyIntoEmpty is slot = value, moveIntoEmpty
// slot = std::move (value) leaving value void; a number or an empty value is
// written without the values' calls, and so is every move.
inline void copyIntoEmpty (juce::var& slot, const juce::var& value)
{
    if (! copyNumber (slot, value))
        slot = value;
}

inline void moveIntoEmpty (juce::var& slot, juce::var& value) noexcept
{
    if (! Detail::isKnownNumber (slot))
    {
        slot = std::move (value);
        value = juce::var();
        return;
    }

    std::memcpy (static_cast<void*> (&slot), &value, sizeof (juce::var));
    std::memcpy (static_cast<void*> (&value), &Detail::numberKinds.voidKind, sizeof (void*));
}

// A double as a 32-bit integer, cut towards zero.
inline int saturateToInt (double d) noexcept
{
    if (std::isnan (d))
        return 0;

    if (d <= (double) std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();

    if (d >= (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();

    return (int) d;
}

// A double rounded to the nearest 32-bit integer, ties to even.
inline int roundToInt (double d) noexcept
{
    return saturateToInt (std::nearbyint (d));
}

// The leading decimal integer of a text (after white space, with an optional
// sign, "-" or "+"; none gives 0), wrapped to 32 bits as
// juce::String::getIntValue answers it, but without its signed overflow for
// "-2147483648".
int parseInt (const juce::String& text) noexcept;

// The same reading in 64 bits, as juce::String::getLargeIntValue answers it
// (digits beyond the range wrap), without its signed overflow for
// "-9223372036854775808".
juce::int64 parseInt64 (const juce::String& text) noexcept;

// The script function parseInt. A double is cut towards zero to a 32-bit
// integer (saturated; not a number gives 0). Any other value is read as
// its text, trimmed, into a 64-bit integer: after "0x" every hexadecimal
// digit (either case) in order, other characters skipped, wrapping in 64
// bits; any other text that starts with "0" as octal the same way, keeping
// the low 63 bits ("0X1F" is 1, "019" is 1); any other text by parseInt64
// ("-0x10" is 0).
juce::var parseIntValue (const juce::var& v);

// A 64-bit integer as a 32-bit integer, saturated at the 32-bit range.
inline int saturateToInt (juce::int64 i) noexcept
{
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), i);
}

// A value as a 32-bit integer (an index, a sample position): doubles and
// 64-bit integers beyond the range saturate.
inline int toInt (const juce::var& v) noexcept
{
    if (v.isDouble())
        return saturateToInt ((double) v);

    if (v.isInt64())
        return saturateToInt ((juce::int64) v);

    if (v.isString())
        return parseInt (v.toString());

    return (int) v;
}

// toInt of the value a Number was read from.
inline int toInt (const Number& n) noexcept
{
    if (n.isReal)
        return saturateToInt (n.real);

    return n.kind == Number::int64Kind ? saturateToInt (n.integer) : (int) n.integer;
}

// A value as a boolean, as juce::var converts it (a text is true when its
// leading integer is not 0 or it reads "true" or "yes"), but with the text's
// integer read by parseInt.
bool toBool (const juce::var& v);

//==============================================================================
// Memory. A script runs on threads that must not die of it (the audio
// thread among them), so what it makes is bounded and its growth is asked
// for before it is made:
// - An array holds at most maxArrayLength elements (4194304, 64 MiB of
//   values): a bigger array than an instrument's tables and lists is a
//   script gone wrong, and a[1e9] = 1 would otherwise ask for gigabytes.
//   Every growth a script drives (push, insert, concat, a[n] = x, reserve,
//   literals, the results of map, filter and split) goes through
//   reserveElements: past the bound it throws "Array is too large: an array
//   holds at most 4194304 elements"; the block JUCE's array will ask for is
//   allocated and freed first, and "out of memory" is thrown when it cannot
//   be had (JUCE's array would otherwise go on writing through a null
//   block). A new property of an object is asked for the same way
//   (reserveProperty).
// - A text holds at most maxTextBytes UTF-8 bytes (16 MiB): what builds a
//   text (the + operator, concat, join, replace, JSON) checks the size first
//   with checkTextSize ("Text is too large: a text holds at most 16777216
//   bytes"). JUCE's texts throw std::bad_alloc when their memory cannot be
//   had, which the statement turns into "out of memory".
// - Nesting is not bounded: an array or object nested however deep is
//   released without recursion (release, assign, setProperty), where JUCE's
//   destructors would recurse once per level until the thread's stack ends.
//   The engine's stores, the locals of calls and callbacks, dropped results,
//   removed elements and a script's values when its engine goes are
//   released this way.
// Threads: the functions touch only the values given; any thread that may
// change them.
inline constexpr int maxArrayLength = 1 << 22;
inline constexpr juce::int64 maxTextBytes = (juce::int64) 1 << 24;

// Makes room for newSize elements in an array (see above); throws a text.
void reserveElements (juce::Array<juce::var>& array, juce::int64 newSize);

// The checks above read JUCE 7's array layout (its element block and room,
// and the count of an array value's holder), checked once against what the
// containers say. prepareMemoryChecks makes those checks (a thread that
// builds an engine calls it, so that no audio thread makes them);
// knowsContainerLayouts tells whether they held (when not, every growth is
// tried and arrays are not taken apart).
void prepareMemoryChecks() noexcept;
bool knowsContainerLayouts() noexcept;

// Makes room for one more property in an object's list (see above); throws
// a text.
void reserveProperty (const juce::NamedValueSet& properties);

// Appends the properties names[i] = values[i] (the values are moved) to a
// list that holds none of those names, the names distinct: in one pass,
// without the search of every name held that a set makes (an object literal
// of 100,000 members took seconds). Room is asked for as reserveProperty
// asks for it; throws a text.
void appendDistinctProperties (juce::NamedValueSet& properties, const juce::Array<juce::Identifier>& names,
                               std::vector<juce::var>& values);

// Throws "Text is too large ..." when a text of numBytes UTF-8 bytes would
// pass maxTextBytes.
void checkTextSize (juce::int64 numBytes);

// Throws the text of a bound that a script's value would pass (the texts
// above, the JSON size); the run counts as stopped by the system
// (ScriptRunFault, CallDepth.h), as one that ran out of memory does: a
// script that keeps reaching for more than its bounds is stopped where a
// stall would hurt, not run again and again.
[[noreturn]] void throwPastBound (const juce::String& message);

namespace Detail
{
void releaseValue (juce::var& v) noexcept;
}

// Drops the value v holds (v becomes void). An array or a plain object that
// only v holds, and that holds arrays or objects, is taken apart one level
// at a time with a list of its own: what goes is released without
// recursion. Shared values are only let go of. Never throws (when the list
// cannot grow, the rest goes the usual way). A number is overwritten in
// place.
inline void release (juce::var& v) noexcept
{
    if (Detail::isKnownNumber (v))
    {
        // What storeNumber of an empty Number writes: the void kind, no payload.
        const char payload[sizeof (juce::int64)] = {};
        auto* bytes = reinterpret_cast<char*> (&v);
        std::memcpy (bytes, &Detail::numberKinds.voidKind, sizeof (void*));
        std::memcpy (bytes + sizeof (void*), payload, sizeof (payload));
        return;
    }

    Detail::releaseValue (v);
}

// slot = newValue, the old value released as above.
inline void assign (juce::var& slot, const juce::var& newValue)
{
    if (&slot == &newValue)
        return;

    if (Detail::isKnownNumber (slot) || ! slot.isObject())
    {
        slot = newValue;
        return;
    }

    auto old = std::move (slot);
    slot = newValue;
    release (old);
}

// Sets a property of an object the way the script's stores do: an old value
// is released as above (a plain object's slot is written directly, any
// other object's own setProperty is called), a new property asked for with
// reserveProperty first.
void setProperty (juce::DynamicObject& object, const juce::Identifier& name, const juce::var& value);

// setProperty of a name the object does not hold (its room asked for
// first), without searching its list for it.
void addProperty (juce::DynamicObject& object, const juce::Identifier& name, const juce::var& value);

// set.set (name, value), the old value released as above (a new one asked
// for first).
void setProperty (juce::NamedValueSet& set, const juce::Identifier& name, const juce::var& value);

// Releases every property value of the object as release does, then removes
// the properties (the scripts' shared global storage when it is emptied).
void clearProperties (juce::DynamicObject& object) noexcept;

// Empties the arrays and plain objects reachable from the slots that
// nothing but the slots and one another holds, cycles among them included:
// an array that holds itself ("a.push (a)") keeps itself alive however its
// holders let go of it, and would never be freed. What anything else holds
// as well (another script's value, a component's, a function object's) and
// what it reaches stay as they are. The slots keep their values (emptied
// where taken apart) for the release that follows. For a holder whose
// values all go (an engine that ends); the slots' values are not changed
// by another thread meanwhile. Never throws: when its lists cannot grow,
// nothing is emptied.
void emptyUnheldContainers (const std::vector<juce::var*>& slots) noexcept;

// A value as a double; a text gives the number it starts with (0 for none,
// and for one beyond the range or precision of a double), read without
// JUCE's overflow of long exponents. The script function parseFloat.
inline double toDouble (const juce::var& v) noexcept
{
    if (! v.isString())
        return (double) v;

    const auto d = ValueTreeReader::leadingNumber (v.toString());
    return std::isnan (d) ? 0.0 : d;
}

// A value as a 32-bit float (a text as in toDouble); a double beyond the
// float range becomes an infinity of its sign.
inline float toFloat (const juce::var& v) noexcept
{
    const auto d = toDouble (v);

    if (d > (double) std::numeric_limits<float>::max())
        return std::numeric_limits<float>::infinity();

    if (d < -(double) std::numeric_limits<float>::max())
        return -std::numeric_limits<float>::infinity();

    return (float) d;
}

inline constexpr int maxEqualityDepth = 256;
inline constexpr int maxEqualityArrays = 65536;

// The equality of the == operator for a left array or object: two arrays
// are equal when they are the same array or hold as many elements, equal
// pair by pair (arrays as here, other elements by juce::var's equality);
// anything else only when both refer to the same object.
bool areContainersEqual (const juce::var& a, const juce::var& b);

// juce::var's loose equality (var::equals: the text "2" equals 2, by the
// number's text), except that a double that is not a number compares with a
// text as "nan" (ValueTreeReader::toText): var::equals would write it
// through JUCE's undefined text of such a double.
bool looselyEquals (const juce::var& a, const juce::var& b);

// The strict equality of ===: the same type, and both undefined or void, or
// equal by the type's equality (arrays as in areContainersEqual, objects by
// identity, doubles by juce::var's equality).
bool areStrictlyEqual (const juce::var& a, const juce::var& b);

inline constexpr int maxJsonDepth = 256;
inline constexpr int maxJsonContainers = 65536;

// The value as JSON text (over several lines unless allOnOneLine, numbers
// with at most maximumDecimalPlaces decimals). Throws a message text when
// the value holds itself ("The value holds itself and cannot be written as
// JSON"), nests deeper than maxJsonDepth or opens more than
// maxJsonContainers containers ("The value is too large or nests too deeply
// to be written as JSON").
juce::String toJSON (const juce::var& v, bool allOnOneLine, int maximumDecimalPlaces);

// The walk toJSON makes first (without the text bound), for anything else
// that follows every array and object in a value (a deep copy): throws
// cycleMessage when the value holds itself and sizeMessage when it nests
// deeper than maxJsonDepth or opens more than maxJsonContainers containers.
void checkContainerWalk (const juce::var& v, const char* cycleMessage, const char* sizeMessage);

} // namespace vantor::ScriptValues
