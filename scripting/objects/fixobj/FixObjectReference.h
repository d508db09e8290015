#pragma once

// fixobj::ObjectReference: the script's view ("FixObject") on one record of
// a fixed layout, a record made by the factory's create (a block of its own)
// or an element of an array or stack. Scripts read and write its members by
// name through the interpreter's member access (rec.note, rec.note = 61; an
// unknown name reads undefined and its assignment is refused); an array
// member reads as its MemberReference ("FixObjectMember"), indexed by the
// subscript (rec.steps[2], undefined outside the member, where an assignment
// writes nothing); assigning a number to a whole array member changes
// nothing.
//
// A record is valid while its owner (the factory or the array) lives and it
// has a block. copyFrom copies the other record's bytes into a valid record
// or, into an invalid one, adopts the other's block, layout and allocator,
// its member references rebuilt on that block. A record of another layout
// (type hash or element size) is refused: nothing is copied or adopted.
// From a valid record into an invalid source the destination loses its
// block.
//
// writeAsJSON: "{", then each member as "name": value with "," between them,
// then "}", each followed by the line break (a space on one line); ints and
// bools as integers, floats as number literals ("3.", "0.25"),
// array members as 0. A record without a block writes "{" and "}" only.
//
// Comparisons (CompareFunction): a function of two records answering < 0, 0
// or > 0. NumberComparator compares one member (the elements of an array
// member pairwise), MultiComparator two to four members in turn; offsets and
// counts are kept whole. A record without a block, or too short for the
// member, never has its bytes read: two such records are equal, one such
// record orders before any other.
//
// Threads: no locks; the thread that runs the calling script (the audio
// thread in MIDI callbacks): member reads, writes, copies and comparisons
// allocate nothing. init and adoption build member references (they
// allocate) and run where records are made.

#include "editor/debug/DebugableObject.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "scripting/objects/fixobj/FixLayout.h"

#include <cstring>
#include <functional>
#include <type_traits>

namespace vantor
{
namespace fixobj
{

class ObjectReference : public LayoutBase,
                        public juce::ReferenceCountedObject,
                        public DebugableObjectBase,
                        public ObjectWithJSONConverter,
                        public AssignableDotObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ObjectReference>;
    using List = juce::ReferenceCountedArray<ObjectReference>;

    class MemberReference;

    template <typename T, bool isArray> struct NumberComparator;
    template <int N> struct MultiComparator;

    // One member as the multi comparator keeps it.
    struct MemberEntry
    {
        size_t offset = 0;
        MemberType type = MemberType::Invalid;
        int numElements = 1;
    };

    ObjectReference();
    ~ObjectReference() override;

    // The record at the address inside a block of the owner's allocator;
    // with an owner and an address, the members are reset to their defaults
    // and get their references.
    void init (LayoutBase* owner, std::uint8_t* recordStart);

    void copyFrom (const ObjectReference& other);
    void resetToDefault() noexcept;
    void invalidate() noexcept;
    bool isValid() const noexcept { return owner.get() != nullptr && data != nullptr; }

    // Whether the other record has this record's layout (type hash and
    // element size).
    bool hasSameLayout (const ObjectReference& other) const noexcept;

    MemberReference* getMember (const juce::Identifier& id) const noexcept;

    const std::uint8_t* getData() const noexcept { return data; }
    std::uint8_t* getData() noexcept { return data; }
    size_t getElementSize() const noexcept { return elementSize; }

    // The record of a value (null when it holds none).
    static ObjectReference* fromVar (const juce::var& v) noexcept;

    // AssignableDotObject.
    bool assign (const juce::Identifier& name, const juce::var& newValue) override;
    juce::var getDotProperty (const juce::Identifier& name) const override;

    void writeAsJSON (juce::OutputStream& out, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces) override;
    juce::String toJSONText (bool allOnOneLine) const;

    juce::Identifier getObjectClassName() const override { return "FixObject"; }
    int getNumChildren() const override { return members.size(); }
    juce::ReferenceCountedObjectPtr<DebugInformationBase> getChild (int index) override;

private:
    void buildMembers();

    size_t elementSize = 0;
    std::uint8_t* data = nullptr;
    juce::WeakReference<LayoutBase> owner;
    juce::NamedValueSet members;
};

class ObjectReference::MemberReference : public juce::ReferenceCountedObject,
                                         public AssignableObject,
                                         public DebugableObjectBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MemberReference>;

    MemberReference (LayoutBase::MemoryLayoutItem::Ptr item, std::uint8_t* recordStart, int index = -1);
    ~MemberReference() override;

    juce::var getValue() const;
    void setValue (const juce::var& newValue) noexcept;

    void assign (int index, juce::var newValue) override;
    juce::var getValueAt (int index) const override;
    int getIndexFor (const juce::var& subscript) const override;

    int getNumElements() const noexcept { return children.size(); }

    juce::Identifier getObjectClassName() const override { return "FixObjectMember"; }
    juce::String getDisplayName() const override { return "%PARENT%." + item->id.toString(); }
    juce::String getValueText() const override;
    juce::String getTypeText() const override;
    int getNumChildren() const override { return children.size(); }
    juce::ReferenceCountedObjectPtr<DebugInformationBase> getChild (int index) override;

    LayoutBase::MemoryLayoutItem::Ptr item;

private:
    std::uint8_t* getAddress() const noexcept;

    juce::ReferenceCountedArray<MemberReference> children;
    std::uint8_t* data = nullptr;
    int index = -1;
};

using CompareFunction = std::function<int (ObjectReference*, ObjectReference*)>;

namespace detail
{

// Whether both records hold numBytes from offset; else the order of records
// whose bytes are not read (equal when neither can be read) in order.
inline bool canRead (const ObjectReference* a, const ObjectReference* b, size_t end, int& order) noexcept
{
    const bool aOk = a != nullptr && a->getData() != nullptr && a->getElementSize() >= end;
    const bool bOk = b != nullptr && b->getData() != nullptr && b->getElementSize() >= end;

    if (aOk && bOk)
        return true;

    order = aOk == bOk ? 0 : (aOk ? 1 : -1);
    return false;
}

template <typename T>
inline int compareElement (const std::uint8_t* a, const std::uint8_t* b) noexcept
{
    if constexpr (std::is_same_v<T, bool>)
    {
        // The low byte of the stored word.
        return a[0] < b[0] ? -1 : (a[0] > b[0] ? 1 : 0);
    }
    else
    {
        T x, y;
        std::memcpy (&x, a, sizeof (T));
        std::memcpy (&y, b, sizeof (T));
        return x < y ? -1 : (x > y ? 1 : 0);
    }
}

} // namespace detail

template <typename T, bool isArray>
struct ObjectReference::NumberComparator
{
    NumberComparator (size_t byteOffset, int count) noexcept : offset (byteOffset), numElements (isArray ? count : 1) {}

    int operator() (ObjectReference* a, ObjectReference* b) const noexcept
    {
        int order = 0;

        if (! detail::canRead (a, b, offset + 4u * (size_t) numElements, order))
            return order;

        const auto* x = a->getData() + offset;
        const auto* y = b->getData() + offset;

        for (int i = 0; i < numElements; ++i)
            if (const auto r = detail::compareElement<T> (x + 4 * i, y + 4 * i); r != 0)
                return r;

        return 0;
    }

    size_t offset;
    int numElements;
};

template <int N>
struct ObjectReference::MultiComparator
{
    int operator() (ObjectReference* a, ObjectReference* b) const noexcept
    {
        for (const auto& e : entries)
        {
            int r = 0;

            switch (e.type)
            {
                case MemberType::Int: r = compare<int> (e, a, b); break;
                case MemberType::Bool: r = compare<bool> (e, a, b); break;
                case MemberType::Float: r = compare<float> (e, a, b); break;
                case MemberType::Invalid: break;
            }

            if (r != 0)
                return r;
        }

        return 0;
    }

    template <typename T>
    static int compare (const MemberEntry& e, ObjectReference* a, ObjectReference* b) noexcept
    {
        return e.numElements >= 2 ? NumberComparator<T, true> (e.offset, e.numElements) (a, b)
                                  : NumberComparator<T, false> (e.offset, 1) (a, b);
    }

    MemberEntry entries[N];
};

} // namespace fixobj
} // namespace vantor
