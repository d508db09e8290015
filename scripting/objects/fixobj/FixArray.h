#pragma once

// fixobj::Array ("FixObjectArray"): a fixed number of records of one layout
// one after another in a single block, each seen through an element record
// (ObjectReference). The element count ("length") and the block never
// change; only the bytes and the order of the element views do.
//
// Methods: indexOf (the first of the first size() elements equal to a record
// under the comparison; -1 for anything else), contains, fill (a record
// copied into every element; anything else resets them), clear, copy
// (name, target: one member of every element, in block order, into a float
// buffer (its own error past its end) or a script array; false for another
// target; an unknown name gives undefined values), size, sort (the first
// size() views, smallest first, the bytes staying where they are; a sort
// that its own compare function starts does nothing), toBase64
// (the block in JUCE's Base64 form: the byte count, ".", then the text) and
// fromBase64 (the same text of exactly the block's size; false otherwise,
// with the block unchanged). obj[i] reads the element view itself (undefined
// outside 0 ... length - 1) and assigning a record copies it into that
// element; records of another layout are never copied.
//
// fixobj::Stack ("FixObjectStack"): the array as an unordered set with a
// used count (size()). insert copies a record that is not yet in it into the
// first unused slot (false for an equal one or a non-record); the count
// stops at capacity - 1, where an insert still writes the uncounted slot
// and answers true. remove / removeElement move the last record into the
// gap and reset the freed slot; set replaces the equal record or appends
// one (a non-record changes nothing); clear resets every element,
// clearQuick only forgets the count. A stack of no elements takes nothing.
// indexOf, contains, sort and the JSON text see the counted records; fill,
// copy and the Base64 texts all elements. Its debug popup is a live table
// of its slots (Stack::Viewer, FixStackViewer.h).
//
// Threads: no locks; the thread that runs the calling script. Inserting,
// removing, setting, searching, sorting and the member comparisons
// allocate nothing (a script compare function does what its calls do);
// copy into a script array, the Base64 texts and the JSON text do. A search
// or sort that a script starts past its run's deadline stops the run with
// "Execution timed out".

#include "scripting/objects/ScriptingBaseObjects.h"
#include "scripting/objects/fixobj/FixObjectReference.h"

namespace vantor
{
namespace fixobj
{

class Factory;

class Array : public LayoutBase,
              public AssignableObject,
              public ObjectWithJSONConverter,
              public ConstScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Array>;

    Array (ProcessorWithScriptingContent* owner, int numElements);
    ~Array() override;

    // Takes the factory's layout and allocator and allocates the block;
    // false when the block cannot be had (the array then has no elements).
    bool init (const LayoutBase& factory);

    virtual void clear();
    virtual int size() const;

    juce::Identifier getObjectName() const override { return "FixObjectArray"; }
    juce::Identifier getObjectClassName() const override { return getObjectName(); }

    int indexOf (const juce::var& obj) const;
    bool contains (const juce::var& obj) const { return indexOf (obj) != -1; }
    void fill (const juce::var& obj);
    bool copy (const juce::String& propertyName, const juce::var& target) const;
    void sort();
    juce::String toBase64() const;
    bool fromBase64 (const juce::String& b64);

    void assign (int index, juce::var newValue) override;
    juce::var getValueAt (int index) const override;
    int getIndexFor (const juce::var& subscript) const override;

    void writeAsJSON (juce::OutputStream& out, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces) override;

    int getNumChildren() const override { return items.size(); }
    juce::ReferenceCountedObjectPtr<DebugInformationBase> getChild (int index) override;

    ObjectReference* getElement (int index) const noexcept { return (juce::isPositiveAndBelow (index, items.size()) ? items.getObjectPointerUnchecked (index) : nullptr); }
    int getCapacity() const noexcept { return (int) numElements; }

    CompareFunction compareFunction;

protected:
    // The element view at index, or null (no range check beyond the views).
    ObjectReference* viewAt (int index) const noexcept;

    // Whether the value is a record whose layout matches this array's.
    ObjectReference* matchingRecord (const juce::var& obj) const noexcept;

    size_t elementSize = 0;
    juce::int64 numElements = 0;
    size_t numBytes = 0;
    ObjectReference::List items;
    std::uint8_t* data = nullptr;

private:
    // Throws the run's time-out text once its deadline has passed.
    static void stopPastTheDeadline();

    bool sorting = false;
};

class Stack : public Array
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Stack>;

    // The stack's debug popup (FixStackViewer.h).
    class Viewer;

    Stack (ProcessorWithScriptingContent* owner, int numElements);
    ~Stack() override;

    juce::Identifier getObjectName() const override { return "FixObjectStack"; }

    void clear() override;
    int size() const override { return position; }

    bool insert (const juce::var& obj);
    bool remove (const juce::var& obj);
    bool removeElement (int index);
    bool isEmpty() const noexcept { return position == 0; }
    bool set (const juce::var& obj);
    void clearQuick() noexcept { position = 0; }

    // A Viewer of this stack.
    std::unique_ptr<juce::Component> createPopupComponent (const juce::MouseEvent& event, juce::Component* requestingComponent) override;

private:
    int position = 0;
};

} // namespace fixobj
} // namespace vantor
