/*
 * Converts, compares and writes script values while keeping recursion and arithmetic within fixed
 * bounds. Both integer parsers share one unsigned reader, which parseIntValue and toBool reach
 * through them. Array comparisons start a fresh EqualityWalk, whose elements go back through
 * looselyEquals, so even a strict comparison of arrays is loose about their elements. JSON output
 * first passes a JsonWalk, which throws before JUCE's writer starts.
 */
#include "scripting/engine/ScriptValues.h"

namespace vantor::ScriptValues
{

namespace
{

struct EqualityWalk
{
    bool arraysEqual (const juce::var& a, const juce::var& b, int depth)
    {
        auto* x = a.getArray();
        auto* y = b.getArray();

        // The same array is equal without being opened, even when it holds itself.
        if (x == y)
            return true;

        if (x == nullptr || y == nullptr || x->size() != y->size())
            return false;

        // The depth bounds the stack and the count, shared by all branches of the walk, bounds the
        // time. Arrays of the form [x, x] nested 30 levels deep are few, yet offer 2^30 paths.
        // Once a limit is hit, the false ends every enclosing loop too.
        if (depth >= maxEqualityDepth || ++arraysOpened > maxEqualityArrays)
            return false;

        for (int i = 0; i < x->size(); ++i)
            if (! valuesEqual (x->getReference (i), y->getReference (i), depth + 1))
                return false;

        return true;
    }

    bool valuesEqual (const juce::var& a, const juce::var& b, int depth)
    {
        if (a.isArray())
            return arraysEqual (a, b, depth);

        return looselyEquals (a, b);
    }

    int arraysOpened = 0;
};

// The leading decimal integer of a text in the unsigned type's width, with
// wrap-around (the sign applied the same way).
template <typename UnsignedInt>
UnsignedInt readLeadingInteger (const juce::String& text) noexcept
{
    auto s = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *s == '-';

    if (negative)
        ++s;

    UnsignedInt value = 0;

    // Unsigned arithmetic wraps by definition, so "4294967297" gives 1 in 32 bits. The loop ends
    // at the first character that is no digit, the terminating zero included, so an empty text
    // gives 0.
    for (auto c = s.getAndAdvance(); c >= '0' && c <= '9'; c = s.getAndAdvance())
        value = (UnsignedInt) (value * 10u + (UnsignedInt) (c - '0'));

    // Negating in the unsigned type keeps the smallest value defined: for "-2147483648", 0 -
    // 2147483648 is 0x80000000, which the caller's cast turns into the smallest int.
    return negative ? (UnsignedInt) (0u - value) : value;
}

} // namespace

int parseInt (const juce::String& text) noexcept
{
    return (int) readLeadingInteger<juce::uint32> (text);
}

juce::int64 parseInt64 (const juce::String& text) noexcept
{
    return (juce::int64) readLeadingInteger<juce::uint64> (text);
}

juce::var parseIntValue (const juce::var& v)
{
    if (v.isDouble())
        return saturateToInt ((double) v);

    const auto text = v.toString().trim();

    if (! text.startsWithChar ('0'))
        return parseInt64 (text);

    const bool hex = text[1] == 'x';
    const juce::uint64 base = hex ? 16u : 8u;
    juce::uint64 value = 0;

    // The octal reading starts at the leading zero itself, which adds nothing: "017" gives 0, 1,
    // then 15. Skipped characters do not end the number, so "0x1g2" gives 0x12, which is 18.
    for (auto p = text.getCharPointer() + (hex ? 2 : 0); ! p.isEmpty(); ++p)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (*p);

        if (digit >= 0 && (juce::uint64) digit < base)
            value = value * base + (juce::uint64) digit;
    }

    // Without its top bit an octal result is never negative; a hexadecimal one can be, as sixteen
    // digits "f" after "0x" give -1.
    if (! hex)
        value &= ~((juce::uint64) 1 << 63);

    return (juce::int64) value;
}

bool toBool (const juce::var& v)
{
    if (! v.isString())
        return (bool) v;

    const auto text = v.toString();

    // The integer reading stops at a decimal point, so "0.5" counts as 0 here and, being neither
    // word below, is false.
    if (parseInt (text) != 0)
        return true;

    const auto trimmed = text.trim();
    return trimmed.equalsIgnoreCase ("true") || trimmed.equalsIgnoreCase ("yes");
}

bool areContainersEqual (const juce::var& a, const juce::var& b)
{
    if (a.isArray())
        return EqualityWalk().arraysEqual (a, b, 0);

    // Two values without an object both give a null pointer, which must not make them equal.
    return a.getObject() != nullptr && a.getObject() == b.getObject();
}

bool looselyEquals (const juce::var& a, const juce::var& b)
{
    // Only a text on the left compares by the other value's text; a double
    // on the left compares by numbers and stays defined.
    if (a.isString() && b.isDouble() && std::isnan ((double) b))
        return a.toString() == ValueTreeReader::toText (b);

    return a.equals (b);
}

bool areStrictlyEqual (const juce::var& a, const juce::var& b)
{
    // The type comes first because var's own equality converts between types: the integer 1 and
    // the text "1" would pass it.
    if (! a.hasSameTypeAs (b))
        return false;

    if (a.isUndefined() || a.isVoid())
        return true;

    if (a.isArray())
        return EqualityWalk().arraysEqual (a, b, 0);

    return a.equals (b);
}

namespace
{

// The walk before a value is written as JSON: the arrays and objects on the
// path from the value to the current one, and the count of those opened.
struct JsonWalk
{
    // The messages are kept as plain pointers, so their texts must outlive the walk; a throw
    // copies the text into a juce::String.
    JsonWalk (const char* cycle, const char* size) noexcept : cycleMessage (cycle), sizeMessage (size) {}

    void check (const juce::var& v)
    {
        const void* container = nullptr;

        if (auto* a = v.getArray())
            container = a;
        else if (auto* o = v.getDynamicObject())
            container = o;

        if (container == nullptr)
            return;

        // Only the containers still open are searched, so an array that appears twice side by side
        // is no cycle. It is walked and counted each time, as the writer would write it twice.
        if (path.contains (container))
            throw juce::String (cycleMessage);

        if (path.size() >= maxJsonDepth || ++containersOpened > maxJsonContainers)
            throw juce::String (sizeMessage);

        path.add (container);

        if (auto* a = v.getArray())
        {
            for (const auto& element : *a)
                check (element);
        }
        else
        {
            for (const auto& p : v.getDynamicObject()->getProperties())
                check (p.value);
        }

        // Closing the container here lets a later sibling refer to it again. A throw skips this
        // step, which does no harm as checkContainerWalk uses a new walk for each call.
        path.removeLast();
    }

    const char* const cycleMessage;
    const char* const sizeMessage;
    juce::Array<const void*> path;
    int containersOpened = 0;
};

} // namespace

void checkContainerWalk (const juce::var& v, const char* cycleMessage, const char* sizeMessage)
{
    JsonWalk (cycleMessage, sizeMessage).check (v);
}

juce::String toJSON (const juce::var& v, bool allOnOneLine, int maximumDecimalPlaces)
{
    checkContainerWalk (v, "The value holds itself and cannot be written as JSON",
                        "The value is too large or nests too deeply to be written as JSON");
    return juce::JSON::toString (v, allOnOneLine, maximumDecimalPlaces);
}

} // namespace vantor::ScriptValues
