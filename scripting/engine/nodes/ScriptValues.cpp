#include "scripting/engine/nodes/ScriptValues.h"

#include "scripting/engine/CallDepth.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <typeinfo>
#include <unordered_map>
#include <vector>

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

        if (x == y)
            return true;

        if (x == nullptr || y == nullptr || x->size() != y->size())
            return false;

        if (depth >= maxEqualityDepth || ++arraysOpened > maxEqualityArrays)
            return false;

        for (int i = 0; i < x->size(); ++i)
        {
            ScriptDeadline::work();

            if (! valuesEqual (x->getReference (i), y->getReference (i), depth + 1))
                return false;
        }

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

    if (negative || *s == '+')
        ++s;

    UnsignedInt value = 0;

    for (auto c = s.getAndAdvance(); c >= '0' && c <= '9'; c = s.getAndAdvance())
        value = (UnsignedInt) (value * 10u + (UnsignedInt) (c - '0'));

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

    for (auto p = text.getCharPointer() + (hex ? 2 : 0); ! p.isEmpty(); ++p)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (*p);

        if (digit >= 0 && (juce::uint64) digit < base)
            value = value * base + (juce::uint64) digit;
    }

    if (! hex)
        value &= ~((juce::uint64) 1 << 63);

    return (juce::int64) value;
}

bool toBool (const juce::var& v)
{
    if (! v.isString())
        return (bool) v;

    const auto text = v.toString();

    if (parseInt (text) != 0)
        return true;

    const auto trimmed = text.trim();
    return trimmed.equalsIgnoreCase ("true") || trimmed.equalsIgnoreCase ("yes");
}

bool areContainersEqual (const juce::var& a, const juce::var& b)
{
    if (a.isArray())
        return EqualityWalk().arraysEqual (a, b, 0);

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
    JsonWalk (const char* cycle, const char* size, bool text) noexcept : cycleMessage (cycle), sizeMessage (size), countsText (text) {}

    void check (const juce::var& v)
    {
        ScriptDeadline::work();
        const void* container = nullptr;

        if (auto* a = v.getArray())
            container = a;
        else if (auto* o = v.getDynamicObject())
            container = o;

        // What the text will take at least (a text its bytes and quotes,
        // anything else a short number or name): past the text bound the
        // value is refused before it is written.
        if (countsText)
        {
            numBytes += v.isString() ? (juce::int64) v.toString().getNumBytesAsUTF8() + 3 : 8;

            if (numBytes > maxTextBytes)
                throwPastBound (sizeMessage);
        }

        if (container == nullptr)
            return;

        if (path.contains (container))
            throw juce::String (cycleMessage);

        if (path.size() >= maxJsonDepth || ++containersOpened > maxJsonContainers)
            throwPastBound (sizeMessage);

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

        path.removeLast();
    }

    const char* const cycleMessage;
    const char* const sizeMessage;
    const bool countsText;
    juce::Array<const void*> path;
    int containersOpened = 0;
    juce::int64 numBytes = 0;
};

} // namespace

void checkContainerWalk (const juce::var& v, const char* cycleMessage, const char* sizeMessage)
{
    JsonWalk (cycleMessage, sizeMessage, false).check (v);
}

juce::String toJSON (const juce::var& v, bool allOnOneLine, int maximumDecimalPlaces)
{
    JsonWalk walk ("The value holds itself and cannot be written as JSON",
                   "The value is too large or nests too deeply to be written as JSON", true);
    walk.check (v);

    // A step of the run's work for every KB the text will take at least.
    ScriptDeadline::work ((uint32_t) (walk.numBytes >> 10));
    return juce::JSON::toString (v, allOnOneLine, maximumDecimalPlaces);
}

//==============================================================================
namespace Detail
{

bool readNumberSlowly (const juce::var& v, Number& n) noexcept
{
    if (! isNumericOrEmpty (v))
        return false;

    n.isReal = v.isDouble();
    n.integer = n.isReal ? 0 : (juce::int64) v;
    n.real = n.isReal ? (double) v : (double) n.integer;
    n.kind = v.isInt() ? Number::int32Kind : v.isInt64() ? Number::int64Kind : v.isDouble() ? Number::realKind
           : v.isBool() ? Number::booleanKind : v.isUndefined() ? Number::undefinedKind : Number::voidKind;
    return true;
}

namespace
{

NumberKinds readNumberKinds() noexcept
{
    static_assert (sizeof (juce::var) == sizeof (void*) + sizeof (juce::int64), "juce::var is its kind and its payload");

    const juce::var i (0x12345678), i64 ((juce::int64) 0x123456789abLL), d (1.25), t (true), f (false);
    const juce::var u (juce::var::undefined()), e;

    NumberKinds kinds;
    kinds.integer = kindOf (i);
    kinds.integer64 = kindOf (i64);
    kinds.real = kindOf (d);
    kinds.boolean = kindOf (t);
    kinds.undefinedKind = kindOf (u);
    kinds.voidKind = kindOf (e);

    const void* all[] = { kinds.integer, kinds.integer64, kinds.real, kinds.boolean, kinds.undefinedKind, kinds.voidKind };
    bool distinct = true;

    for (size_t a = 0; a < std::size (all); ++a)
        for (size_t b = a + 1; b < std::size (all); ++b)
            distinct = distinct && all[a] != all[b];

    kinds.known = distinct && i.isInt() && i64.isInt64() && d.isDouble() && t.isBool() && u.isUndefined() && e.isVoid()
                  && payloadOf<int> (i) == 0x12345678 && payloadOf<juce::int64> (i64) == 0x123456789abLL
                  && payloadOf<double> (d) == 1.25 && payloadOf<bool> (t) && ! payloadOf<bool> (f)
                  && kindOf (f) == kinds.boolean && kindOf (juce::var (-7)) == kinds.integer;

    // Arrays: two of them (one empty, one not) share the kind record and the
    // distance to their element list; an object's kind differs.
    const juce::var a { juce::Array<juce::var>() }, b { juce::Array<juce::var> { juce::var (1), juce::var (2) } };
    const juce::var o { new juce::DynamicObject() };
    const auto offsetOf = [] (const juce::var& v) { return reinterpret_cast<const char*> (v.getArray()) - payloadOf<const char*> (v); };
    kinds.array = kindOf (a);
    kinds.arrayOffset = offsetOf (a);
    kinds.arrayKnown = kinds.known && a.getArray() != nullptr && b.getArray() != nullptr && kindOf (b) == kinds.array
                       && offsetOf (b) == kinds.arrayOffset && kindOf (o) != kinds.array && b.getArray()->size() == 2;

    for (auto* k : all)
        kinds.arrayKnown = kinds.arrayKnown && k != kinds.array;

    // Objects: the kind record and the object's address as the payload.
    kinds.object = kindOf (o);
    kinds.objectKnown = kinds.known && o.getObject() != nullptr && payloadOf<const void*> (o) == o.getObject()
                        && kindOf (a) != kinds.object;

    for (auto* k : all)
        kinds.objectKnown = kinds.objectKnown && k != kinds.object;

    // The numeric records as one range, when no other kind lies in it (a
    // value's kind is always one of the eleven records).
    const auto address = [] (const void* k) { return reinterpret_cast<std::uintptr_t> (k); };
    auto low = address (all[0]), high = low;

    for (auto* k : all)
    {
        low = std::min (low, address (k));
        high = std::max (high, address (k));
    }

    const juce::var method { juce::var::NativeFunction ([] (const juce::var::NativeFunctionArgs&) { return juce::var(); }) };
    const juce::var text { "x" }, binary { juce::MemoryBlock (1) };
    const void* others[] = { kindOf (method), kinds.array, kindOf (text), kindOf (binary), kinds.object };
    bool outside = method.isMethod() && text.isString() && binary.isBinaryData() && a.isArray() && o.isObject();

    for (auto* k : others)
        outside = outside && (address (k) < low || address (k) > high);

    kinds.numericRangeKnown = kinds.known && outside;
    kinds.numericLow = low;
    kinds.numericSpan = high - low;
    return kinds;
}

} // namespace

const NumberKinds numberKinds = readNumberKinds();

} // namespace Detail

//==============================================================================
namespace
{

// What JUCE 7 keeps of an array (ArrayBase, the only member of juce::Array
// and of juce::NamedValueSet): the element block, the number of elements it
// has room for and the number in use, in that order. Read to know whether
// a growth needs a new block, which is then tried first. The layout is
// checked once per container type against what the container itself says;
// where it does not hold, every growth is tried.
struct StorageLayout
{
    void* elements;
    int numAllocated;
    int numUsed;
};

template <typename Container>
StorageLayout readLayout (const Container& c) noexcept
{
    static_assert (sizeof (Container) == sizeof (StorageLayout), "JUCE's array is its storage");
    StorageLayout layout;
    std::memcpy (&layout, &c, sizeof (layout));
    return layout;
}

// The size JUCE's array grows its block to when it must hold n elements.
constexpr juce::int64 grownSize (juce::int64 n) noexcept
{
    return (n + n / 2 + 8) & ~(juce::int64) 7;
}

template <typename Container, typename Element>
bool layoutHolds (Container& c, const Element* first) noexcept
{
    const auto layout = readLayout (c);
    return layout.elements == first && layout.numUsed == c.size() && layout.numAllocated == grownSize (1);
}

bool arrayLayoutHolds() noexcept
{
    static const bool holds = []
    {
        juce::Array<juce::var> a;
        a.add (1);
        return layoutHolds (a, a.begin());
    }();

    return holds;
}

bool propertyLayoutHolds() noexcept
{
    static const bool holds = []
    {
        juce::NamedValueSet set;
        set.set ("a", 1);
        return layoutHolds (set, static_cast<const juce::NamedValueSet&> (set).begin());
    }();

    return holds;
}

// The room of a container's block, -1 when its layout is not known.
template <typename Container>
int roomOf (const Container& c, bool layoutKnown) noexcept
{
    return layoutKnown ? readLayout (c).numAllocated : -1;
}

// Allocates and frees a block of that size; "out of memory" when it cannot
// be had. Called through a volatile pointer, so that the pair is not left
// out as unused.
void tryBlock (juce::int64 numBytes)
{
    static void* (*volatile allocate) (size_t) = std::malloc;
    static void (*volatile deallocate) (void*) = std::free;

    auto* block = numBytes > 0 ? allocate ((size_t) numBytes) : nullptr;

    if (numBytes > 0 && block == nullptr)
    {
        ScriptRunFault::note (true);
        throwPastBound ("out of memory");
    }

    deallocate (block);
}

//==============================================================================
// JUCE keeps an array value in a reference-counted holder: a
// ReferenceCountedObject followed by the array. Its count, which tells
// whether a value is the array's only holder, lies at a fixed distance
// before the array. Checked once (the holder's type and its count following
// a copy); where it does not hold, arrays are not taken apart.
struct ArrayHolderLayout : public juce::ReferenceCountedObject
{
    juce::Array<juce::var> array;
};

std::ptrdiff_t arrayOffsetInHolder() noexcept
{
    static const std::ptrdiff_t offset = []
    {
        const ArrayHolderLayout holder;
        return reinterpret_cast<const char*> (&holder.array)
               - reinterpret_cast<const char*> (static_cast<const juce::ReferenceCountedObject*> (&holder));
    }();

    return offset;
}

const juce::ReferenceCountedObject& holderOf (const juce::Array<juce::var>& array) noexcept
{
    return *reinterpret_cast<const juce::ReferenceCountedObject*> (reinterpret_cast<const char*> (&array) - arrayOffsetInHolder());
}

bool arrayHoldersCount() noexcept
{
    static const bool counts = []
    {
        const juce::var a { juce::Array<juce::var>() };
        const auto& holder = holderOf (*a.getArray());

        if (std::strstr (typeid (holder).name(), "RefCountedArray") == nullptr || holder.getReferenceCount() != 1)
            return false;

        const juce::var b (a);
        return holder.getReferenceCount() == 2;
    }();

    return counts;
}

// Whether v holds an array or a plain script object that nothing else
// holds.
bool isOnlyHolder (const juce::var& v) noexcept
{
    if (auto* array = v.getArray())
        return arrayHoldersCount() && holderOf (*array).getReferenceCount() == 1;

    if (auto* object = v.getObject())
        return object->getReferenceCount() == 1 && typeid (*object) == typeid (juce::DynamicObject);

    return false;
}

// Calls f for every element or property value of v (an array or an
// object) until it answers false.
template <typename Function>
void forEachHeldValue (juce::var& v, Function&& f)
{
    if (auto* array = v.getArray())
    {
        for (auto& e : *array)
            if (! f (e))
                return;
    }
    else if (auto* object = v.getDynamicObject())
    {
        auto& properties = object->getProperties();

        for (int i = 0; i < properties.size(); ++i)
            if (! f (*properties.getVarPointerAt (i)))
                return;
    }
}

bool holdsContainers (juce::var& v) noexcept
{
    bool found = false;
    forEachHeldValue (v, [&found] (const juce::var& e) { return ! (found = e.isObject()); });
    return found;
}

} // namespace

void prepareMemoryChecks() noexcept
{
    arrayLayoutHolds();
    propertyLayoutHolds();
    arrayOffsetInHolder();
    arrayHoldersCount();
}

bool knowsContainerLayouts() noexcept
{
    return arrayLayoutHolds() && propertyLayoutHolds() && arrayHoldersCount();
}

void reserveElements (juce::Array<juce::var>& array, juce::int64 newSize)
{
    if (newSize > maxArrayLength)
        throwPastBound ("Array is too large: an array holds at most " + juce::String (maxArrayLength) + " elements");

    const auto room = roomOf (array, arrayLayoutHolds());

    if (newSize <= room || newSize <= array.size())
        return;

    tryBlock (grownSize (newSize) * (juce::int64) sizeof (juce::var));
    array.ensureStorageAllocated ((int) newSize);
}

void reserveProperty (const juce::NamedValueSet& properties)
{
    const auto newSize = (juce::int64) properties.size() + 1;

    if (newSize <= roomOf (properties, propertyLayoutHolds()))
        return;

    tryBlock (grownSize (newSize) * (juce::int64) sizeof (juce::NamedValueSet::NamedValue));
}

namespace
{
// The entries of a property set, reached through the member pointer that an
// explicit instantiation may name (access is not checked there): JUCE gives
// no way to add a name without searching the ones held.
using PropertyEntries = juce::Array<juce::NamedValueSet::NamedValue>;

struct EntriesOfSet
{
    using Pointer = PropertyEntries juce::NamedValueSet::*;
    friend Pointer entriesMember (EntriesOfSet);
};

template <EntriesOfSet::Pointer member>
struct EntriesAccess
{
    friend EntriesOfSet::Pointer entriesMember (EntriesOfSet) { return member; }
};

template struct EntriesAccess<&juce::NamedValueSet::values>;
} // namespace

void appendDistinctProperties (juce::NamedValueSet& properties, const juce::Array<juce::Identifier>& names,
                               std::vector<juce::var>& values)
{
    jassert ((size_t) names.size() == values.size());
    auto& entries = properties.*entriesMember (EntriesOfSet {});
    const auto newSize = (juce::int64) entries.size() + names.size();

    if (newSize > roomOf (properties, propertyLayoutHolds()))
        tryBlock (newSize * (juce::int64) sizeof (juce::NamedValueSet::NamedValue));

    entries.ensureStorageAllocated ((int) newSize);

    for (int i = 0; i < names.size(); ++i)
        entries.add (juce::NamedValueSet::NamedValue (names.getReference (i), std::move (values[(size_t) i])));
}

void throwPastBound (const juce::String& message)
{
    ScriptRunFault::note();
    throw message;
}

void checkTextSize (juce::int64 numBytes)
{
    if (numBytes > maxTextBytes)
        throwPastBound ("Text is too large: a text holds at most " + juce::String (maxTextBytes) + " bytes");
}

void Detail::releaseValue (juce::var& v) noexcept
{
    if (! v.isObject() || ! isOnlyHolder (v) || ! holdsContainers (v))
    {
        v = juce::var();
        return;
    }

    std::vector<juce::var> pending;

    try
    {
        pending.push_back (std::move (v));
    }
    catch (...)
    {
        v = juce::var();
        return;
    }

    while (! pending.empty())
    {
        auto value = std::move (pending.back());
        pending.pop_back();

        // Only what this value alone holds is taken apart; it then goes
        // holding no array or object any more.
        if (isOnlyHolder (value))
        {
            forEachHeldValue (value, [&pending] (juce::var& e)
            {
                if (! e.isObject())
                    return true;

                try
                {
                    pending.push_back (std::move (e));
                    return true;
                }
                catch (...)
                {
                    return false;
                }
            });
        }
    }
}

void emptyUnheldContainers (const std::vector<juce::var*>& slots) noexcept
{
    // Without the count of an array's holders nothing can be told apart.
    if (! knowsContainerLayouts())
        return;

    struct Node
    {
        juce::var* value;          // one of the values that hold it
        int heldWithin = 0;        // its holders among the slots and the nodes
        bool heldOutside = false;  // held (or reached) from anywhere else
    };

    // The container a value holds that this walk may take apart: an array
    // or a plain object (what any other object holds is not seen here).
    const auto containerOf = [] (const juce::var& v) -> const void*
    {
        if (auto* array = v.getArray())
            return array;

        if (auto* object = v.getObject(); object != nullptr && typeid (*object) == typeid (juce::DynamicObject))
            return object;

        return nullptr;
    };

    const auto holdersOf = [] (const juce::var& v)
    {
        if (auto* array = v.getArray())
            return holderOf (*array).getReferenceCount();

        return v.getObject()->getReferenceCount();
    };

    try
    {
        std::vector<Node> nodes;
        std::unordered_map<const void*, size_t> index;

        const auto count = [&] (juce::var& v)
        {
            if (const auto* c = containerOf (v))
            {
                const auto [it, added] = index.try_emplace (c, nodes.size());

                if (added)
                    nodes.push_back ({ &v });

                ++nodes[it->second].heldWithin;
            }

            return true;
        };

        // A slot named twice would count its container's holder twice. Only
        // the slots that hold a container count (most hold numbers, texts,
        // functions and API objects): only they are sorted.
        std::vector<juce::var*> distinct;

        for (auto* slot : slots)
            if (slot != nullptr && containerOf (*slot) != nullptr)
                distinct.push_back (slot);

        std::sort (distinct.begin(), distinct.end());
        distinct.erase (std::unique (distinct.begin(), distinct.end()), distinct.end());

        for (auto* slot : distinct)
            if (slot != nullptr)
                count (*slot);

        // Every container reachable, each counted once per holder among them.
        for (size_t i = 0; i < nodes.size(); ++i)
            forEachHeldValue (*nodes[i].value, count);

        // Held from outside: more holders than those counted; and all they
        // reach.
        std::vector<size_t> outside;

        for (size_t i = 0; i < nodes.size(); ++i)
        {
            if ((int) holdersOf (*nodes[i].value) > nodes[i].heldWithin)
            {
                nodes[i].heldOutside = true;
                outside.push_back (i);
            }
        }

        while (! outside.empty())
        {
            const auto i = outside.back();
            outside.pop_back();

            forEachHeldValue (*nodes[i].value, [&] (juce::var& e)
            {
                if (const auto* c = containerOf (e))
                {
                    auto& n = nodes[index.at (c)];

                    if (! n.heldOutside)
                    {
                        n.heldOutside = true;
                        outside.push_back (index.at (c));
                    }
                }

                return true;
            });
        }

        // The rest is held only here: each container's contents are moved
        // out first (none is freed while another is still being read), then
        // let go of, each of them now holding nothing that recurses.
        std::vector<juce::Array<juce::var>> elements;
        std::vector<juce::NamedValueSet> properties;
        size_t numArrays = 0, numObjects = 0;

        for (const auto& n : nodes)
            if (! n.heldOutside)
                ++(n.value->isArray() ? numArrays : numObjects);

        elements.reserve (numArrays);
        properties.reserve (numObjects);

        for (const auto& n : nodes)
        {
            if (n.heldOutside)
                continue;

            if (auto* array = n.value->getArray())
                elements.emplace_back().swapWith (*array);
            else
                properties.push_back (std::move (n.value->getDynamicObject()->getProperties()));
        }

        for (auto& list : elements)
            for (auto& e : list)
                release (e);

        for (auto& set : properties)
            for (int i = 0; i < set.size(); ++i)
                release (*set.getVarPointerAt (i));
    }
    catch (...)
    {
    }
}

void setProperty (juce::DynamicObject& object, const juce::Identifier& name, const juce::var& value)
{
    auto& properties = object.getProperties();

    if (auto* slot = properties.getVarPointer (name))
    {
        if (typeid (object) == typeid (juce::DynamicObject))
        {
            assign (*slot, value);
            return;
        }

        // The object's own store, the old value kept until it is done. JUCE's
        // store keeps the value it has when the new one is equal by content
        // (two empty arrays, two objects with the same properties), so an
        // array or object there is moved out first: a new array always lands.
        juce::var old;

        if (slot->isObject() || slot->isArray())
            old = std::move (*slot);

        object.setProperty (name, value);
        release (old);
        return;
    }

    addProperty (object, name, value);
}

void addProperty (juce::DynamicObject& object, const juce::Identifier& name, const juce::var& value)
{
    reserveProperty (object.getProperties());
    object.setProperty (name, value);
}

void setProperty (juce::NamedValueSet& set, const juce::Identifier& name, const juce::var& value)
{
    if (auto* slot = set.getVarPointer (name))
    {
        assign (*slot, value);
        return;
    }

    reserveProperty (set);
    set.set (name, value);
}

void clearProperties (juce::DynamicObject& object) noexcept
{
    auto& properties = object.getProperties();

    for (int i = 0; i < properties.size(); ++i)
        release (*properties.getVarPointerAt (i));

    object.clear();
}

} // namespace vantor::ScriptValues
