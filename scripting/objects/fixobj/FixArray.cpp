/*
 * Keeps a fixed number of equally laid out records in one block of bytes and lets scripts search,
 * sort, copy and serialise them. init splits the block into element views; indexing, searching and
 * sorting then work on the views, while copy and the Base64 texts read the block directly, so the
 * two orders differ once sort has moved the views. Searching and sorting need compareFunction,
 * which is set from outside. Stack adds a used count and reports it through size(), which limits
 * the inherited search, sort and JSON code.
 */
#include "scripting/objects/fixobj/FixArray.h"

#include "scripting/engine/CallDepth.h"
#include "scripting/engine/debug/DebugInformationObjects.h"
#include "ui/data/VariantBuffer.h"

#include <algorithm>

namespace vantor
{
namespace fixobj
{

namespace
{

Array& array (ApiClass* o) { return *static_cast<Array*> (o); }
Stack& stack (ApiClass* o) { return *static_cast<Stack*> (o); }

} // namespace

Array::Array (ProcessorWithScriptingContent* owner, int count)
    : ConstScriptingObject (owner, 1),
      numElements (juce::jmax (0, count))
{
    addConstant ("length", (int) numElements);

    addFunction1 ("indexOf", [] (juce::var& r, ApiClass* o, juce::var a) { r = array (o).indexOf (a); });
    addFunction1 ("contains", [] (juce::var& r, ApiClass* o, juce::var a) { r = array (o).contains (a); });
    addFunction1 ("fill", [] (juce::var& r, ApiClass* o, juce::var a) { array (o).fill (a); r = juce::var::undefined(); });
    addFunction0 ("clear", [] (juce::var& r, ApiClass* o) { array (o).clear(); r = juce::var::undefined(); });
    addFunction2 ("copy", [] (juce::var& r, ApiClass* o, juce::var a, juce::var b) { r = array (o).copy (a.toString(), b); });
    addFunction0 ("size", [] (juce::var& r, ApiClass* o) { r = array (o).size(); });
    addFunction0 ("sort", [] (juce::var& r, ApiClass* o) { array (o).sort(); r = juce::var::undefined(); });
    addFunction0 ("toBase64", [] (juce::var& r, ApiClass* o) { r = array (o).toBase64(); });
    addFunction1 ("fromBase64", [] (juce::var& r, ApiClass* o, juce::var a) { r = array (o).fromBase64 (a.toString()); });
}

Array::~Array()
{
    LayoutBase::masterReference.clear();
    items.clear();
    compareFunction = nullptr;
}

// Has to run before any element can be reached; until then the length is known but there are no
// views. With 12-byte elements and a count of 5 the block takes 60 bytes and element 3 starts at
// byte 36.
bool Array::init (const LayoutBase& factory)
{
    layout = factory.layout;
    allocator = factory.allocator;
    elementSize = getElementSize (layout);
    numBytes = elementSize * (size_t) numElements;
    typeHash = computeTypeHash (layout);

    if (numBytes == 0)
        return true;

    data = allocator != nullptr ? allocator->allocate (numBytes) : nullptr;

    if (data == nullptr)
    {
        // With the byte count back at zero, the Base64 methods see an empty block and leave the
        // null data pointer alone.
        numBytes = 0;
        return false;
    }

    items.ensureStorageAllocated ((int) numElements);

    for (juce::int64 i = 0; i < numElements; ++i)
    {
        ObjectReference::Ptr element (new ObjectReference());
        element->init (this, data + (size_t) i * elementSize);
        items.add (element);
    }

    return true;
}

void Array::stopPastTheDeadline()
{
    // A script compare function whose failed calls count as equal may
    // search or sort again on every call: such a nesting grows by the
    // element count with every level, and the run's deadline is only seen
    // now and then inside it. Each search and sort looks at the clock as it
    // starts (no nested one begins past the deadline) and as it ends (the
    // time-out that its compare calls swallowed reaches the script).
    if (ScriptDeadline::passed())
        ScriptDeadline::throwTimedOut();
}

ObjectReference* Array::viewAt (int index) const noexcept
{
    // The bound is the number of views, not size(), so in a Stack an index past the used count
    // still reaches its slot.
    return juce::isPositiveAndBelow (index, items.size()) ? items.getObjectPointerUnchecked (index) : nullptr;
}

ObjectReference* Array::matchingRecord (const juce::var& obj) const noexcept
{
    auto* r = ObjectReference::fromVar (obj);
    // Callers copy bytes from the returned record, so type hash and byte size both have to agree
    // first.
    return r != nullptr && r->typeHash == typeHash && getElementSize (r->layout) == elementSize ? r : nullptr;
}

void Array::clear()
{
    fill (juce::var());
}

int Array::size() const
{
    return (int) numElements;
}

int Array::indexOf (const juce::var& obj) const
{
    auto* r = ObjectReference::fromVar (obj);

    if (r == nullptr || compareFunction == nullptr)
        return -1;

    stopPastTheDeadline();

    // size() is virtual, so a Stack searches its counted records only. The view count is the other
    // limit because a failed init leaves no views while size() still gives the requested count.
    const auto n = juce::jmin (size(), items.size());

    auto found = -1;

    for (int i = 0; i < n && found == -1; ++i)
        if (compareFunction (items.getObjectPointerUnchecked (i), r) == 0)
            found = i;

    stopPastTheDeadline();
    return found;
}

void Array::fill (const juce::var& obj)
{
    if (auto* r = ObjectReference::fromVar (obj))
    {
        // A record of another layout changes nothing; it does not fall through to the reset below.
        if (matchingRecord (obj) != nullptr)
            for (auto* e : items)
                e->copyFrom (*r);

        return;
    }

    for (auto* e : items)
        e->resetToDefault();
}

bool Array::copy (const juce::String& propertyName, const juce::var& target) const
{
    size_t offset = 0;
    auto type = MemberType::Invalid;

    // An unknown name leaves the type Invalid and the copy still runs: a script array receives
    // undefined values, a buffer receives zeros.
    if (auto* item = findMember (propertyName); item != nullptr && item->type != MemberType::Invalid)
    {
        offset = (size_t) item->offset;
        type = item->type;
    }

    const auto valueAt = [&] (juce::int64 i)
    {
        // Reads in block order, whatever sort did to the views. With 12-byte elements and a member
        // at offset 8, element 2 is read at byte 32.
        return data != nullptr && type != MemberType::Invalid ? readElement (type, data + (size_t) i * elementSize + offset)
                                                             : juce::var::undefined();
    };

    if (auto* buffer = VariantBuffer::getBuffer (target))
    {
        // Past the buffer's end its own error stops the copy.
        for (juce::int64 i = 0; i < numElements; ++i)
            buffer->setSample ((int) i, (float) (double) valueAt (i));

        return true;
    }

    // Filled in place: entries are overwritten, missing ones appended and surplus ones kept, so a
    // target of five entries keeps its last two when this array has three elements.
    if (auto* a = target.getArray())
    {
        a->ensureStorageAllocated ((int) numElements);

        for (juce::int64 i = 0; i < numElements; ++i)
        {
            if (i < a->size())
                a->getReference ((int) i) = valueAt (i);
            else
                a->add (valueAt (i));
        }

        return true;
    }

    return false;
}

void Array::sort()
{
    // A script compare function that sorts this array again is not let in:
    // two heaps over the same views would leave some of them twice and lose
    // others.
    if (compareFunction == nullptr || sorting)
        return;

    stopPastTheDeadline();
    // Restored on leaving the scope, also when the closing deadline check throws, so a timed-out
    // sort does not block later ones.
    const juce::ScopedValueSetter<bool> busy (sorting, true);
    const auto n = juce::jmin (size(), items.size());
    auto** first = items.begin();

    // A heap sort: no allocation, and a comparison that contradicts itself
    // (a script function) still keeps every step inside the range.
    const auto less = [this] (ObjectReference* a, ObjectReference* b) { return compareFunction (a, b) < 0; };
    // Only the view pointers move. Views on 30, 10, 20 end up as 10, 20, 30, while the block, and
    // with it copy, still holds 30, 10, 20. Equal elements may change places, as a heap sort is
    // not stable.
    std::make_heap (first, first + n, less);
    std::sort_heap (first, first + n, less);
    stopPastTheDeadline();
}

juce::String Array::toBase64() const
{
    juce::MemoryBlock block;

    if (numBytes > 0 && data != nullptr)
        block.append (data, numBytes);

    return block.toBase64Encoding();
}

// The size is compared as text, so a block of 60 bytes takes only texts starting with 60 and a
// dot. The dot needs its own test because a text without one is compared whole, and a bare 60
// would match.
bool Array::fromBase64 (const juce::String& b64)
{
    // The size before the dot must be the block's: JUCE's decoder reserves
    // whatever size the text names.
    if (b64.upToFirstOccurrenceOf (".", false, false) != juce::String ((juce::uint64) numBytes) || ! b64.containsChar ('.'))
        return false;

    // Decoded into a temporary block, so a text that fails to decode leaves the elements as they
    // were.
    juce::MemoryBlock block;

    if (! block.fromBase64Encoding (b64) || block.getSize() != numBytes)
        return false;

    if (numBytes > 0)
        std::memcpy (data, block.getData(), numBytes);

    return true;
}

void Array::assign (int index, juce::var newValue)
{
    auto* view = viewAt (index);

    if (auto* r = matchingRecord (newValue); view != nullptr && r != nullptr)
        view->copyFrom (*r);
}

juce::var Array::getValueAt (int index) const
{
    // Hands out the view, not a copy: a script that keeps it sees later writes to that element,
    // and after a sort it still shows the same bytes, perhaps under another index.
    if (auto* view = viewAt (index))
        return juce::var (view);

    return juce::var::undefined();
}

int Array::getIndexFor (const juce::var& subscript) const
{
    return toStoredInt (subscript);
}

void Array::writeAsJSON (juce::OutputStream& out, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces)
{
    const auto lineBreak = [&] { writeLineBreak (out, allOnOneLine); };
    const auto indent = [&] { writeIndent (out, indentLevel, allOnOneLine); };

    indent();
    out << "[";
    lineBreak();

    const auto n = juce::jmin (size(), items.size());

    for (int i = 0; i < n; ++i)
    {
        items.getObjectPointerUnchecked (i)->writeAsJSON (out, indentLevel + 1, allOnOneLine, maximumDecimalPlaces);

        if (i < n - 1)
            out << ",";
    }

    indent();
    out << "]";
    lineBreak();
}

juce::ReferenceCountedObjectPtr<DebugInformationBase> Array::getChild (int index)
{
    auto* view = viewAt (index);

    if (view == nullptr)
        return nullptr;

    return new ObjectDebugInformationWithCustomName (view, -1, "%PARENT%[" + juce::String (index) + "]");
}

//==============================================================================
Stack::Stack (ProcessorWithScriptingContent* owner, int count)
    : Array (owner, count)
{
    addFunction1 ("insert", [] (juce::var& r, ApiClass* o, juce::var a) { r = stack (o).insert (a); });
    addFunction1 ("remove", [] (juce::var& r, ApiClass* o, juce::var a) { r = stack (o).remove (a); });
    addFunction1 ("removeElement", [] (juce::var& r, ApiClass* o, juce::var a) { r = stack (o).removeElement (toStoredInt (a)); });
    addFunction0 ("size", [] (juce::var& r, ApiClass* o) { r = stack (o).size(); });
    addFunction1 ("indexOf", [] (juce::var& r, ApiClass* o, juce::var a) { r = stack (o).indexOf (a); });
    addFunction1 ("contains", [] (juce::var& r, ApiClass* o, juce::var a) { r = stack (o).contains (a); });
    addFunction0 ("isEmpty", [] (juce::var& r, ApiClass* o) { r = stack (o).isEmpty(); });
    addFunction1 ("set", [] (juce::var& r, ApiClass* o, juce::var a) { stack (o).set (a); r = juce::var::undefined(); });
    addFunction0 ("clear", [] (juce::var& r, ApiClass* o) { stack (o).clear(); r = juce::var::undefined(); });
    addFunction0 ("clearQuick", [] (juce::var& r, ApiClass* o) { stack (o).clearQuick(); r = juce::var::undefined(); });
}

Stack::~Stack() = default;

void Stack::clear()
{
    // Slots past the count are reset too: clearQuick leaves old bytes there, and an insert at the
    // limit writes one without counting it.
    for (auto* e : items)
        e->resetToDefault();

    position = 0;
}

bool Stack::insert (const juce::var& obj)
{
    auto* r = matchingRecord (obj);

    // A slot to write is needed: none in a stack of no elements, nor once
    // set has counted the only slot of a stack of one.
    if (r == nullptr || position >= items.size() || indexOf (obj) != -1)
        return false;

    items.getObjectPointerUnchecked (position)->copyFrom (*r);
    // The count stops one short of the capacity. With 4 slots it goes 0, 1, 2, 3 and stays at 3,
    // so further inserts overwrite slot 3; with a single slot it stays at 0.
    position = juce::jmax (0, juce::jmin (position + 1, items.size() - 1));
    return true;
}

bool Stack::remove (const juce::var& obj)
{
    const auto index = indexOf (obj);
    return index != -1 && removeElement (index);
}

bool Stack::removeElement (int index)
{
    if (! juce::isPositiveAndBelow (index, position))
        return false;

    // With 4 counted records, removing index 1 copies slot 3 over slot 1, resets slot 3 and leaves
    // a count of 3. Bytes move and views stay, so a reference held to index 1 now shows the former
    // last record.
    --position;
    auto* last = items.getObjectPointerUnchecked (position);
    items.getObjectPointerUnchecked (index)->copyFrom (*last);
    last->resetToDefault();
    return true;
}

bool Stack::set (const juce::var& obj)
{
    auto* r = matchingRecord (obj);

    if (r == nullptr || items.isEmpty())
        return false;

    // Handled apart so that a stack of one slot can take a record: the limit test further down
    // would refuse it, since 0 >= 1 - 1.
    if (position == 0)
    {
        items.getObjectPointerUnchecked (0)->copyFrom (*r);
        position = 1;
        return true;
    }

    if (const auto index = indexOf (obj); index != -1)
    {
        // Equal under the comparison need not mean identical: when only one member is compared,
        // this brings the others up to date.
        items.getObjectPointerUnchecked (index)->copyFrom (*r);
        return true;
    }

    // Stricter than insert at the limit: with 4 slots, set appends at 1 and 2 and returns false at
    // 3.
    if (position >= items.size() - 1)
        return false;

    items.getObjectPointerUnchecked (position)->copyFrom (*r);
    ++position;
    return true;
}

} // namespace fixobj
} // namespace vantor
