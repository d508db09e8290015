/*
 * Turns a prototype object into a packed list of members and converts values to and from the
 * 32-bit words those members occupy. createLayout types each property, counts its elements and
 * gives it the next free offset; from then on a member works at record start plus that offset,
 * through readElement and writeElement. Those two must agree on the word format, since what one
 * writes the other reads. Blocks come from Allocator, which each member keeps alive through a
 * counted reference. Offsets and the type hash both depend on the order of the members.
 */
#include "scripting/objects/fixobj/FixLayout.h"

#include "core/compression/ValueTreeReader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vantor
{
namespace fixobj
{

// Every stored type takes the same 4 bytes, which writeValue relies on when it steps through an
// array by 4 * i.
int getElementSizeOf (MemberType type) noexcept
{
    return type == MemberType::Invalid ? 0 : 4;
}

int toStoredInt (const juce::var& value) noexcept
{
    constexpr auto lowest = std::numeric_limits<int>::min();
    constexpr auto highest = std::numeric_limits<int>::max();

    if (value.isInt())
        return (int) value;

    if (value.isBool())
        return (bool) value ? 1 : 0;

    // A plain cast would keep only the low 32 bits: 5000000000 would become 705032704, while the
    // limit gives 2147483647.
    if (value.isInt64())
        return (int) juce::jlimit ((juce::int64) lowest, (juce::int64) highest, (juce::int64) value);

    if (value.isDouble())
        return ValueTreeReader::clampToInt ((double) value, lowest, highest, 0);

    return ValueTreeReader::toInt (value, lowest, highest, 0);
}

namespace
{

float toStoredFloat (const juce::var& value) noexcept
{
    // Void, undefined, objects and arrays match neither branch below and are stored as 0.
    double d = 0.0;

    if (value.isDouble() || value.isInt() || value.isInt64() || value.isBool())
        d = (double) value;
    else if (value.isString())
        d = value.toString().getDoubleValue();

    // Beyond the range of float the narrowing is undefined: the infinity of
    // that sign is what it would give.
    if (std::isfinite (d) && std::abs (d) > (double) std::numeric_limits<float>::max())
        return d > 0.0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();

    return (float) d;
}

// JUCE's boolean conversion, without its unbounded digit loop for texts.
bool toStoredBool (const juce::var& value) noexcept
{
    // Doubles are tested before any integer conversion: 0.4 is true here, but toStoredInt would
    // cut it to 0.
    if (value.isDouble())
        return (double) value != 0.0;

    if (value.isString())
        return toStoredInt (value) != 0 || value.toString().trim().equalsIgnoreCase ("true");

    if (value.isObject() || value.isArray() || value.isMethod())
        return (bool) value;

    return toStoredInt (value) != 0;
}

// The type of a prototype value; an empty array has no element to type it.
MemberType typeOf (const juce::var& value, juce::Result& result)
{
    const juce::var* v = &value;

    // Only the first element of each level is looked at, so [[1.5], [2]] is Float and [0, 1.5] is
    // Int, its second entry then stored as 1. The pointer stays inside the prototype, so no array
    // is copied.
    while (auto* a = v->getArray())
    {
        if (a->isEmpty())
        {
            result = juce::Result::fail ("illegal data type: \"[]\"");
            return MemberType::Invalid;
        }

        v = &a->getReference (0);
    }

    // The result is left alone on success, so the failure of an earlier member survives the good
    // members after it.
    if (v->isInt() || v->isInt64())
        return MemberType::Int;

    if (v->isDouble())
        return MemberType::Float;

    if (v->isBool())
        return MemberType::Bool;

    result = juce::Result::fail ("illegal data type: \"" + v->toString() + "\"");
    return MemberType::Invalid;
}

// Counts the outermost array only: [[1, 2], [3, 4], [5, 6]] gives 3. It runs after typeOf, so for
// a text or a plain object its message replaces the one typeOf left.
int numElementsOf (const juce::var& value, juce::Result& result)
{
    if (auto* a = value.getArray())
        return a->size();

    if ((value.isObject() && value.getArray() == nullptr) || value.isString())
        result = juce::Result::fail ("illegal type");

    return 1;
}

} // namespace

void writeElement (MemberType type, std::uint8_t* address, const juce::var& value) noexcept
{
    switch (type)
    {
        case MemberType::Int:
        {
            const auto i = (std::int32_t) toStoredInt (value);
            std::memcpy (address, &i, sizeof (i));
            break;
        }
        case MemberType::Bool:
        {
            // The whole word is written, so no old byte stays behind. With the low byte stored
            // first, that byte alone is 1 or 0, which is what compareElement reads for bool.
            const std::int32_t i = toStoredBool (value) ? 1 : 0;
            std::memcpy (address, &i, sizeof (i));
            break;
        }
        case MemberType::Float:
        {
            const auto f = toStoredFloat (value);
            std::memcpy (address, &f, sizeof (f));
            break;
        }
        case MemberType::Invalid:
            break;
    }
}

juce::var readElement (MemberType type, const std::uint8_t* address) noexcept
{
    switch (type)
    {
        case MemberType::Int:
        {
            std::int32_t i;
            std::memcpy (&i, address, sizeof (i));
            return (int) i;
        }
        case MemberType::Bool:
        {
            std::int32_t i;
            std::memcpy (&i, address, sizeof (i));
            return i != 0;
        }
        case MemberType::Float:
        {
            float f;
            std::memcpy (&f, address, sizeof (f));
            return (double) f;
        }
        case MemberType::Invalid:
            break;
    }

    return juce::var::undefined();
}

//==============================================================================
Allocator::~Allocator()
{
    // The list holds the addresses calloc returned, not the advanced ones allocate handed out;
    // free accepts only the former.
    for (auto* b : blocks)
        std::free (b);
}

std::uint8_t* Allocator::allocate (size_t numBytes)
{
    // Without this test the sum below could wrap round and yield a tiny block for a huge request.
    if (numBytes > std::numeric_limits<size_t>::max() - 16)
        return nullptr;

    auto* raw = static_cast<std::uint8_t*> (std::calloc (numBytes + 16, 1));

    if (raw == nullptr)
        return nullptr;

    try
    {
        blocks.push_back (raw);
    }
    catch (const std::bad_alloc&)
    {
        // A block missing from the list would never be freed, so it is given back at once and the
        // caller sees an ordinary failure.
        std::free (raw);
        return nullptr;
    }

    // An aligned start is advanced by a whole 16 bytes as well.
    const auto misalignment = (size_t) (reinterpret_cast<std::uintptr_t> (raw) % 16);
    // The step is 1 to 16 bytes, which the 16 extra bytes cover: a raw address 8 past a boundary
    // moves by 8, one on a boundary by 16.
    return raw + (16 - misalignment);
}

//==============================================================================
LayoutBase::MemoryLayoutItem::MemoryLayoutItem (Allocator::Ptr a, int o, const juce::Identifier& i, const juce::var& d)
    : id (i), offset (o), defaultValue (d), allocator (std::move (a))
{
}

int LayoutBase::MemoryLayoutItem::getByteSize() const noexcept
{
    return getElementSizeOf (type) * numElements;
}

void LayoutBase::MemoryLayoutItem::resetToDefault (std::uint8_t* recordStart) const noexcept
{
    writeValue (recordStart, defaultValue);
}

// All or nothing for an array member: 3 values offered to a member of 4 leave its words as they
// were.
void LayoutBase::MemoryLayoutItem::writeValue (std::uint8_t* recordStart, const juce::var& value) const noexcept
{
    if (recordStart == nullptr)
        return;

    auto* start = recordStart + offset;

    if (numElements != 1)
    {
        if (auto* a = value.getArray(); a != nullptr && a->size() == numElements)
            for (int i = 0; i < numElements; ++i)
                writeElement (type, start + 4 * i, a->getReference (i));

        return;
    }

    if (! value.isArray())
        writeElement (type, start, value);
}

juce::var LayoutBase::MemoryLayoutItem::readValue (const std::uint8_t* recordStart) const noexcept
{
    // An array member has no single value to give; its elements are read through the children of a
    // MemberReference.
    if (recordStart == nullptr || numElements != 1)
        return juce::var::undefined();

    return readElement (type, recordStart + offset);
}

juce::String LayoutBase::MemoryLayoutItem::getTypeName() const
{
    switch (type)
    {
        case MemberType::Int: return "int";
        case MemberType::Bool: return "bool";
        case MemberType::Float: return "float";
        case MemberType::Invalid: break;
    }

    return {};
}

//==============================================================================
LayoutBase::~LayoutBase()
{
    // Weak references to this object turn null here, which is how ObjectReference::isValid notices
    // that its owner has gone.
    masterReference.clear();
}

LayoutBase::MemoryLayoutItem::List LayoutBase::createLayout (Allocator::Ptr allocator, const juce::var& prototype, juce::Result& result)
{
    MemoryLayoutItem::List list;
    result = juce::Result::ok();

    if (auto* object = prototype.getDynamicObject())
    {
        // Running end of the members so far: {note: 0, gain: 1.0, steps: [0, 0, 0, 0]} gets the
        // offsets 0, 4 and 8 and ends at 24.
        int offset = 0;

        for (const auto& p : object->getProperties())
        {
            MemoryLayoutItem::Ptr item (new MemoryLayoutItem (allocator, offset, p.name, p.value));
            item->type = typeOf (p.value, result);
            item->numElements = numElementsOf (p.value, result);

            // Offsets and the element size stay within a signed 32-bit
            // number: a member that would pass it fails and takes no bytes.
            if (offset + (juce::int64) getElementSizeOf (item->type) * item->numElements > std::numeric_limits<int>::max())
            {
                // Invalid brings getByteSize to 0, so the offset stays put and the int product in
                // getByteSize cannot overflow.
                item->type = MemberType::Invalid;
                result = juce::Result::fail ("layout too large");
            }

            // A failed member stays in the list and so in the type hash; as it takes no bytes, the
            // next member gets the same offset.
            list.add (item);
            offset += item->getByteSize();
        }
    }

    // A prototype that is no object ends up here too, as it yields no members.
    if (list.isEmpty())
        result = juce::Result::fail ("No data");

    return list;
}

size_t LayoutBase::getElementSize (const MemoryLayoutItem::List& layout) noexcept
{
    size_t size = 0;

    for (auto* item : layout)
        size += (size_t) item->getByteSize();

    return size;
}

int LayoutBase::computeTypeHash (const MemoryLayoutItem::List& layout)
{
    juce::String text;

    for (auto* item : layout)
        text << item->id.toString() << juce::String ((int) item->type);

    // Unsigned arithmetic wraps by definition, where signed overflow would be undefined. A single
    // int member x gives the text x0 and 120 * 31 + 48 = 3768.
    std::uint32_t h = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        h = h * 31u + (std::uint32_t) p.getAndAdvance();

    return (int) h;
}

// Identifiers compare by their pooled text pointer, which is cheaper than the character comparison
// of the other overload. The result belongs to the layout list.
LayoutBase::MemoryLayoutItem* LayoutBase::findMember (const juce::Identifier& id) const noexcept
{
    for (auto* item : layout)
        if (item->id == id)
            return item;

    return nullptr;
}

LayoutBase::MemoryLayoutItem* LayoutBase::findMember (const juce::String& name) const noexcept
{
    for (auto* item : layout)
        if (item->id.toString() == name)
            return item;

    return nullptr;
}

} // namespace fixobj
} // namespace vantor
