/*
 * Gives scripts named access to one record inside a block of raw memory. init, or adoption in
 * copyFrom, sets the block address and the layout, and buildMembers then creates one member
 * reference for each layout item, holding that same address. Reads and writes by name go through
 * these references to readElement and writeElement, while copies and defaults work on the record's
 * bytes directly. The owner is held weakly and decides validity; the allocator is held by a
 * counted reference, so the memory itself outlasts the owner.
 */
#include "scripting/objects/fixobj/FixObjectReference.h"

#include "core/compression/ValueTreeReader.h"
#include "nodes/core/TypedValue.h"
#include "scripting/engine/debug/DebugInformationObjects.h"

#include <limits>

namespace vantor
{
namespace fixobj
{

ObjectReference::ObjectReference()
{
    initResult = juce::Result::fail ("uninitialised");
}

ObjectReference::~ObjectReference() = default;

// With a null owner or address the record gets no members and an element size of 0, so isValid is
// false and comparisons never read it. An owner with a null address still supplies the layout and
// hash that copyFrom needs for a later adoption.
void ObjectReference::init (LayoutBase* newOwner, std::uint8_t* recordStart)
{
    elementSize = 0;
    data = recordStart;
    owner = newOwner;
    members.clear();

    if (newOwner != nullptr)
    {
        allocator = newOwner->allocator;
        layout = newOwner->layout;
    }

    typeHash = computeTypeHash (layout);
    initResult = juce::Result::ok();

    if (newOwner != nullptr && recordStart != nullptr)
    {
        // Defaults overwrite whatever the address held, so calling init on a record in use loses
        // its values.
        for (auto* item : layout)
            item->resetToDefault (data);

        buildMembers();
        elementSize = LayoutBase::getElementSize (layout);
    }
}

// Each reference keeps its own copy of the address, so this must run again whenever data moves to
// another block.
void ObjectReference::buildMembers()
{
    members.clear();

    for (auto* item : layout)
        members.set (item->id, juce::var (new MemberReference (item, data)));
}

bool ObjectReference::hasSameLayout (const ObjectReference& other) const noexcept
{
    // The hash covers names and types but no element counts. The size tells apart steps with 4
    // elements (16 bytes) and steps with 8 (32 bytes), which hash alike.
    return typeHash == other.typeHash && LayoutBase::getElementSize (layout) == LayoutBase::getElementSize (other.layout);
}

void ObjectReference::copyFrom (const ObjectReference& other)
{
    // This applies to adoption as well: a newly constructed record has no members and a size of 0,
    // so it is refused by any source whose layout stores data until init has given it that layout.
    if (&other == this || ! hasSameLayout (other))
        return;

    if (isValid())
    {
        if (! other.isValid())
        {
            invalidate();
            return;
        }

        // Two records may view the same block, and memcpy must not be given overlapping ranges.
        if (data != other.data)
            std::memcpy (data, other.data, elementSize);

        return;
    }

    // Adoption: this record views the other's block from now on, with the
    // other's allocator (the block may belong to another family) and member
    // references that point into it.
    data = other.data;
    elementSize = other.elementSize;
    // Validity now follows the source's owner: when that one goes, this record turns invalid too.
    owner = other.owner;
    initResult = other.initResult;
    allocator = other.allocator;
    layout = other.layout;
    typeHash = other.typeHash;

    // The source may itself have no block, in which case no member reference may remain.
    if (data != nullptr)
        buildMembers();
    else
        members.clear();
}

void ObjectReference::resetToDefault() noexcept
{
    if (! isValid())
        return;

    for (auto* item : layout)
        item->resetToDefault (data);
}

// The layout and type hash are kept, so copyFrom can later adopt a record of the same layout.
void ObjectReference::invalidate() noexcept
{
    data = nullptr;
    owner = nullptr;
    elementSize = 0;
    initResult = juce::Result::fail ("uninitialised");
}

ObjectReference::MemberReference* ObjectReference::getMember (const juce::Identifier& id) const noexcept
{
    // Only buildMembers fills the set, always with member references.
    if (auto* v = members.getVarPointer (id))
        return static_cast<MemberReference*> (v->getObject());

    return nullptr;
}

ObjectReference* ObjectReference::fromVar (const juce::var& v) noexcept
{
    return dynamic_cast<ObjectReference*> (v.getObject());
}

// True means that the name exists, not that bytes changed: a number assigned to a whole array
// member is accepted here and then ignored by setValue.
bool ObjectReference::assign (const juce::Identifier& name, const juce::var& newValue)
{
    if (auto* m = getMember (name))
    {
        m->setValue (newValue);
        return true;
    }

    return false;
}

juce::var ObjectReference::getDotProperty (const juce::Identifier& name) const
{
    if (auto* m = getMember (name))
        return m->getValue();

    return juce::var::undefined();
}

void ObjectReference::writeAsJSON (juce::OutputStream& out, int indentLevel, bool allOnOneLine, int)
{
    // On one line, a note of 60 and a gain of 0.25 give { "note": 60, "gain": 0.25 } with a space
    // after the closing brace as well.
    const auto lineBreak = [&] { writeLineBreak (out, allOnOneLine); };
    const auto indent = [&] { writeIndent (out, indentLevel, allOnOneLine); };

    out << "{";
    lineBreak();

    // Without a block there is nothing to read.
    if (data != nullptr)
    {
        for (int i = 0; i < layout.size(); ++i)
        {
            auto* item = layout.getObjectPointerUnchecked (i);
            const auto value = item->readValue (data);
            // Bool members are formatted as integers, and so is the undefined value that readValue
            // gives for an array member.
            const auto type = item->type == MemberType::Float ? ostrin::Types::Double : ostrin::Types::Integer;

            indent();
            out << "\"" << item->id.toString() << "\": " << ostrin::TypeHelpers::formatValueAsCode (value, type);

            if (i < layout.size() - 1)
                out << ",";

            lineBreak();
        }
    }

    out << "}";
    lineBreak();
}

juce::String ObjectReference::toJSONText (bool allOnOneLine) const
{
    juce::MemoryOutputStream out;
    // The interface declares writeAsJSON as non-const, but this implementation changes no field,
    // so the cast is harmless to a const record.
    const_cast<ObjectReference*> (this)->writeAsJSON (out, 0, allOnOneLine, 0);
    return out.toString();
}

juce::ReferenceCountedObjectPtr<DebugInformationBase> ObjectReference::getChild (int index)
{
    if (! juce::isPositiveAndBelow (index, members.size()))
        return nullptr;

    auto* m = dynamic_cast<MemberReference*> (members.getValueAt (index).getObject());
    return m != nullptr ? new ObjectDebugInformationWithCustomName (m, -1, "%PARENT%" + members.getName (index).toString()) : nullptr;
}

//==============================================================================
ObjectReference::MemberReference::MemberReference (LayoutBase::MemoryLayoutItem::Ptr i, std::uint8_t* recordStart, int elementIndex)
    : item (std::move (i)), data (recordStart), index (elementIndex)
{
    // An index of -1 stands for the whole member. Only that form creates children, one for each
    // element; they carry indices from 0 and so create none of their own.
    if (item->numElements >= 2 && index == -1)
        for (int e = 0; e < item->numElements; ++e)
            children.add (new MemberReference (item, data, e));
}

ObjectReference::MemberReference::~MemberReference() = default;

std::uint8_t* ObjectReference::MemberReference::getAddress() const noexcept
{
    // Element 2 of a member at offset 8 lies at 8 + 4 * 2 = 16 bytes into the record. Callers
    // check data for null first.
    return data + item->offset + (index != -1 ? 4 * index : 0);
}

juce::var ObjectReference::MemberReference::getValue() const
{
    // An array member answers with itself, so that a following subscript can reach getValueAt or
    // assign.
    if (! children.isEmpty())
        return juce::var (const_cast<MemberReference*> (this));

    if (data == nullptr)
        return {};

    return readElement (item->type, getAddress());
}

void ObjectReference::MemberReference::setValue (const juce::var& newValue) noexcept
{
    // Without the count test, a number assigned to a whole array member would overwrite its first
    // element.
    if (data == nullptr || (index == -1 && item->numElements != 1))
        return;

    writeElement (item->type, getAddress(), newValue);
}

void ObjectReference::MemberReference::assign (int i, juce::var newValue)
{
    // A single member has no children, so a subscript on it is out of range whatever its value.
    if (juce::isPositiveAndBelow (i, children.size()))
        children.getObjectPointerUnchecked (i)->setValue (newValue);
}

juce::var ObjectReference::MemberReference::getValueAt (int i) const
{
    if (juce::isPositiveAndBelow (i, children.size()))
        return children.getObjectPointerUnchecked (i)->getValue();

    return juce::var::undefined();
}

int ObjectReference::MemberReference::getIndexFor (const juce::var& subscript) const
{
    // Fractions are cut, so 2.9 selects element 2; a result of -1 is passed on and fails the range
    // checks in assign and getValueAt.
    return toStoredInt (subscript);
}

juce::String ObjectReference::MemberReference::getValueText() const
{
    // For an array member getValue would return this object rather than a number, so the text
    // stays empty.
    if (! children.isEmpty() || data == nullptr)
        return {};

    return getValue().toString();
}

juce::String ObjectReference::MemberReference::getTypeText() const
{
    auto t = item->getTypeName();

    // Four int elements show as int[4], a single one as int.
    if (! children.isEmpty())
        t << "[" << children.size() << "]";

    return t;
}

juce::ReferenceCountedObjectPtr<DebugInformationBase> ObjectReference::MemberReference::getChild (int i)
{
    if (! juce::isPositiveAndBelow (i, children.size()))
        return nullptr;

    // A new wrapper is made on each call, around the child that this member keeps; its name adds
    // the index, such as [2], to the parent's.
    return new ObjectDebugInformationWithCustomName (children.getObjectPointerUnchecked (i), -1, "%PARENT%[" + juce::String (i) + "]");
}

} // namespace fixobj
} // namespace vantor
