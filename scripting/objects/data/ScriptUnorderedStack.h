#pragma once

// ScriptingObjects::ScriptUnorderedStack: the script object
// "UnorderedStack", a set of numbers or of events without order and without
// duplicates in fixed storage allocated with the object. Removing an element
// moves the last one into its place. Number mode stores floats and shows
// them as two float buffers (VariantBuffer views: all 128 slots, and the
// stored elements); event mode stores engine events that enter and leave
// through message holders and are found with a chosen comparison.
//
// Capacity: 128 slots, at most 127 elements: an insert into a full stack
// writes slot 127, answers true and leaves the count at 127.
//
// Constants: "BitwiseEqual" 0 (all 16 bytes), "EventId" 1,
// "NoteNumberAndVelocity" 2 (two note-ons with equal number and value),
// "NoteNumberAndChannel" 3 (both numbers other than 0, equal channels),
// "EqualData" 4 (type, channel, number, value, transpose, gain and both
// detunes equal). A function given to setIsEventStack is the comparison
// instead (mode 5), called with a holder of the stored event and the
// argument's holder. Until a comparison is chosen (or after an unknown
// number), a lookup finds nothing.
//
// Methods, in this order: isEmpty, size, asBuffer (getAllElements), insert,
// remove, removeElement (index), contains, clear, setIsEventStack
// (shouldBeEventStack, eventCompareFunction), storeEvent (index, holder),
// removeIfEqual (holder), copyTo (target: an array, a float buffer longer
// than the count, or another stack in the same mode). Misuse answers false.
// The index operator reads the float of slot index (clamped to 0 ... 127);
// assigning through it does nothing. A comparison function's script error
// comes back as the calling method's error.
//
// Threads: no lock; the thread that runs the script. Inserting, removing,
// testing and clearing allocate nothing; copyTo into an array,
// setIsEventStack with a function and the calls of such a function do.

#include "frontend/events/VantorEvent.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "scripting/objects/data/ScriptingMessageHolder.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "ui/data/VariantBuffer.h"

namespace vantor
{
namespace ScriptingObjects
{

class ScriptUnorderedStack : public ConstScriptingObject,
                             public AssignableObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptUnorderedStack>;

    static constexpr int numSlots = 128;
    static constexpr int maxElements = numSlots - 1;

    enum CompareMode
    {
        BitwiseEqual = 0,
        EventId,
        NoteNumberAndVelocity,
        NoteNumberAndChannel,
        EqualData,
        ScriptFunction
    };

    explicit ScriptUnorderedStack (ProcessorWithScriptingContent* owner);
    ~ScriptUnorderedStack() override;

    juce::Identifier getObjectName() const override { return "UnorderedStack"; }

    // Debugger: one entry per stored number, "%PARENT%[index]" with its live
    // value (IndexedValue.h: void once the index lies past the count).
    int getNumChildren() const override;
    juce::ReferenceCountedObjectPtr<DebugInformationBase> getChild (int index) override;
    juce::String getValueText() const override { return "Used: " + juce::String (size()); }

    void assign (int, juce::var) override {}
    juce::var getValueAt (int index) const override;
    int getIndexFor (const juce::var& subscript) const override;

    bool isEmpty() const noexcept { return size() == 0; }
    int size() const noexcept { return isEventStack ? eventStack.count : floatStack.count; }
    juce::var asBuffer (bool getAllElements) const;
    bool insert (const juce::var& value);
    bool remove (const juce::var& value);
    bool removeElement (int index);
    bool contains (const juce::var& value);
    bool clear();
    void setIsEventStack (bool shouldBeEventStack, const juce::var& eventCompareFunction);
    bool storeEvent (int index, const juce::var& holder);
    bool removeIfEqual (const juce::var& holder);
    bool copyTo (const juce::var& target);

private:
    template <typename Element>
    struct FixedStack
    {
        Element* data = nullptr;
        int count = 0;

        void append (const Element& e) noexcept
        {
            data[count] = e;
            count = juce::jmin (count + 1, maxElements);
        }

        bool removeAt (int index) noexcept
        {
            if (index < 0 || index >= count)
                return false;

            --count;
            data[index] = data[count];
            data[count] = Element {};
            return true;
        }

        bool clear() noexcept
        {
            const bool hadElements = count > 0;

            for (int i = 0; i < count; ++i)
                data[i] = Element {};

            count = 0;
            return hadElements;
        }
    };

    // The float slots live apart from the object, so the views handed to
    // scripts keep them alive after the stack has gone.
    struct FloatSlots : public juce::ReferenceCountedObject
    {
        float data[numSlots] = {};
    };

    using EventComparison = bool (*) (const VantorEvent& a, const VantorEvent& b) noexcept;

    int indexOfNumber (float value) const noexcept;
    int indexOfEvent (const VantorEvent& e) const noexcept;

    // The first stored event that matches the holder's event in the chosen
    // comparison, or -1.
    int findEvent (const juce::var& holder);
    void updateElementView() noexcept;

    WeakCallbackHolder compareFunction;
    ScriptingMessageHolder::Ptr compareHolder;
    int compareMode = -1;
    EventComparison compareEvents = nullptr;

    juce::ReferenceCountedObjectPtr<FloatSlots> floatSlots;
    VariantBuffer::Ptr allElementsView;
    VariantBuffer::Ptr elementView;
    VantorEvent eventSlots[numSlots];
    FixedStack<float> floatStack;
    FixedStack<VantorEvent> eventStack;
    bool isEventStack = false;

    JUCE_DECLARE_NON_COPYABLE (ScriptUnorderedStack)
};

} // namespace ScriptingObjects
} // namespace vantor
