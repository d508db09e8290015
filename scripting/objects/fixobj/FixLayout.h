#pragma once

// Fixed-layout records: the memory layout every record, array and stack of
// one factory shares.
//
// A prototype object (a script object literal such as {note: 0, gain: 1.0,
// active: false, steps: [0, 0, 0, 0]}) is read once into a list of members
// (LayoutBase::MemoryLayoutItem): its properties in their stored order, each
// with a type taken from the value (for an array from its first element,
// descending through nested arrays), an element count (an array's length,
// else 1) and a byte offset. Members are packed without padding; every
// stored element takes one little-endian 32-bit word:
//
//   MemberType::Int   (0) a signed 32-bit integer; a double is cut towards
//                         zero, NaN and the infinities give 0, anything
//                         beyond 32 bits is clamped
//   MemberType::Bool  (1) the word 1 or 0; reads true for any word but 0
//   MemberType::Float (2) a float narrowed from the value's double; reads
//                         back as the float widened
//   MemberType::Invalid (3) anything else: takes no bytes, reads undefined
//
// The script language's true and false are the integers 1 and 0, so a
// prototype written in a script declares int members with them; bool
// members come from prototypes made in C++ or read from JSON.
//
// Layout failures go into the result handed to createLayout (the last
// failing member's text): "illegal type" for a string or a non-array object,
// "illegal data type: " with the value's text quoted for any other kind (an
// empty array among them: it has no first element, and none is read), "No
// data" for a prototype without properties, "layout too large" for a member
// that would end past 2^31 - 1 bytes (it takes none, so offsets and the
// element size always fit in an int).
//
// The type hash: the text of each member's name followed by its type code,
// hashed as h = h * 31 + c over its code points (signed 32-bit, wrapping):
// x (int), y (float), on (bool) give "x0y2on1" and 613804289. Layouts are
// recognised by it, so it never changes.
//
// Allocator: owns the data blocks of one family (a factory and everything it
// made). Each block is zero-filled and starts at a 16-byte boundary; blocks
// are freed only with the allocator. A block that cannot be had gives null.
//
// LayoutBase: the base of the factory, the array (and stack) and the record
// view: the shared allocator, its copy of the member list, the type hash and
// the layout's result. Records refer to their owner weakly through it.
//
// ObjectWithJSONConverter: the interface of objects that write themselves
// as JSON-like text (records and arrays).
//
// Threads: a layout is built on the script thread and never changes; the
// element conversions allocate nothing and run on any thread. allocate is
// called only while a record, array or stack is created.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vantor
{

class ObjectWithJSONConverter
{
public:
    virtual ~ObjectWithJSONConverter() = default;

    virtual void writeAsJSON (juce::OutputStream& out, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces) = 0;

protected:
    // The two actions of one writeAsJSON call: the indent (as many spaces as
    // the level, nothing on one line) and the line break (the stream's new
    // line, a space on one line).
    static void writeIndent (juce::OutputStream& out, int indentLevel, bool allOnOneLine)
    {
        if (! allOnOneLine)
            out << juce::String::repeatedString (" ", juce::jmax (0, indentLevel));
    }

    static void writeLineBreak (juce::OutputStream& out, bool allOnOneLine)
    {
        out << (allOnOneLine ? juce::String (" ") : juce::String (juce::newLine));
    }
};

namespace fixobj
{

enum class MemberType : int
{
    Int = 0,
    Bool = 1,
    Float = 2,
    Invalid = 3
};

// Bytes one stored element of the type takes (0 for Invalid).
int getElementSizeOf (MemberType type) noexcept;

// The per-element conversions (see the header comment). writeElement of
// Invalid writes nothing, readElement of Invalid gives undefined.
void writeElement (MemberType type, std::uint8_t* address, const juce::var& value) noexcept;
juce::var readElement (MemberType type, const std::uint8_t* address) noexcept;

// The stored integer of a value: ints as they are, doubles cut towards zero
// and clamped (NaN and the infinities 0), texts by the number they start
// with, anything else by the rules of ValueTreeReader::toInt.
int toStoredInt (const juce::var& value) noexcept;

class Allocator : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Allocator>;

    Allocator() = default;
    ~Allocator() override;

    // A new zero-filled block of numBytes starting at a 16-byte boundary,
    // owned until the allocator goes; null when it cannot be had.
    std::uint8_t* allocate (size_t numBytes);

    int getNumBlocks() const noexcept { return (int) blocks.size(); }

private:
    std::vector<void*> blocks;

    JUCE_DECLARE_NON_COPYABLE (Allocator)
};

class LayoutBase
{
public:
    struct MemoryLayoutItem : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<MemoryLayoutItem>;
        using List = juce::ReferenceCountedArray<MemoryLayoutItem>;

        MemoryLayoutItem (Allocator::Ptr allocator, int offset, const juce::Identifier& id, const juce::var& defaultValue);

        // The element size of the type times numElements.
        int getByteSize() const noexcept;

        // Writes the default value into the record starting at the address:
        // an array member only from an array of exactly numElements
        // entries, a single member only from a value that is no array.
        void resetToDefault (std::uint8_t* recordStart) const noexcept;

        // A single value, or for an array member an array of exactly
        // numElements values (anything else writes nothing).
        void writeValue (std::uint8_t* recordStart, const juce::var& value) const noexcept;

        // A single member's value; undefined for an array member.
        juce::var readValue (const std::uint8_t* recordStart) const noexcept;

        // The type text the debugger shows ("int", "bool", "float"; empty
        // for an invalid member).
        juce::String getTypeName() const;

        juce::Identifier id;
        MemberType type = MemberType::Invalid;
        int offset = 0;
        int numElements = 1;
        juce::var defaultValue;
        Allocator::Ptr allocator;
    };

    virtual ~LayoutBase();

    // The member list of a prototype (see the header comment); the result
    // holds the last failure or success.
    static MemoryLayoutItem::List createLayout (Allocator::Ptr allocator, const juce::var& prototype, juce::Result& result);

    // The sum of the members' byte sizes.
    static size_t getElementSize (const MemoryLayoutItem::List& layout) noexcept;

    static int computeTypeHash (const MemoryLayoutItem::List& layout);

    // The member of that name, or null.
    MemoryLayoutItem* findMember (const juce::Identifier& id) const noexcept;
    MemoryLayoutItem* findMember (const juce::String& name) const noexcept;

    Allocator::Ptr allocator;
    MemoryLayoutItem::List layout;
    int typeHash = 0;
    juce::Result initResult = juce::Result::ok();

    JUCE_DECLARE_WEAK_REFERENCEABLE (LayoutBase)
};

} // namespace fixobj
} // namespace vantor
