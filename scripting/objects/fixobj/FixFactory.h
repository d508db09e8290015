#pragma once

// fixobj::Factory ("FixObjectFactory", made by Engine.createFixObjectFactory
// (prototype)): reads the prototype once into a fixed layout (FixLayout.h)
// and makes records (create), arrays (createArray (n)) and stacks
// (createStack (n)) of it, all in the blocks of one allocator that lives as
// long as any of them. The factory keeps everything it made. Products are
// void while the layout holds an error, for a negative count, for a count
// whose byte size does not fit in 32 bits and when the block cannot be had.
// The constant "prototype" is the object it was given.
//
// The comparison every product searches, sorts and de-duplicates with
// (setCompareFunction):
//   "name"            that member (its elements in turn for an array member);
//                     an unknown or invalid member keeps the comparison
//   "a,b[,c[,d]]"     those members in turn; parts are not trimmed and
//                     parts naming no member are skipped: unless two to four
//                     remain, the comparison is kept
//   a function        stored as the script compare function (called with the
//                     two records, its result as an integer), used only while
//                     the default comparison is installed
//   anything else     the default comparison: the script function when one
//                     lives, else equal bytes of the same layout (a record
//                     without a block equals only another one), else the
//                     order of the record objects in memory.
// Every array and stack gets a copy of the result. Their default comparison
// is bound to the factory weakly: once it is gone they compare bytes.
//
// Threads: the factory is made and its methods run on the thread that runs
// the script; on the audio thread create, createArray, createStack and
// setCompareFunction (they allocate) stop the script with an error, as the
// Engine's createFixObjectFactory does. Comparisons run
// on the thread of the product's caller, the audio thread in MIDI
// callbacks, where a built-in comparison allocates nothing.

#include "scripting/objects/ScriptingBaseObjects.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "scripting/objects/fixobj/FixArray.h"

namespace vantor
{
namespace fixobj
{

class Factory : public LayoutBase,
                public ConstScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Factory>;

    Factory (ProcessorWithScriptingContent* owner, const juce::var& prototype);
    ~Factory() override;

    juce::Identifier getObjectName() const override { return "FixObjectFactory"; }
    juce::Identifier getObjectClassName() const override { return getObjectName(); }

    juce::var create();
    juce::var createArray (int numElements);
    juce::var createStack (int numElements);
    void setCompareFunction (const juce::var& newCompareFunction);

    // The default comparison of this factory's products (see the header).
    int defaultCompare (ObjectReference* a, ObjectReference* b);

    // The comparison of records without the script function.
    static int compareBytes (const ObjectReference* a, const ObjectReference* b) noexcept;

    // The default comparison bound weakly to the factory.
    static CompareFunction makeDefaultCompare (Factory& factory);

    size_t getElementSize() const noexcept { return LayoutBase::getElementSize (layout); }

    WeakCallbackHolder customCompareFunction;
    CompareFunction compareFunction;
    ObjectReference::List createdObjects;
    juce::ReferenceCountedArray<Array> createdArrays;

private:
    template <typename ProductType>
    juce::var createProduct (int numElements);
};

} // namespace fixobj
} // namespace vantor
