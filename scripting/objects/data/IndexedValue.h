#pragma once

// IndexedValue: the live value getter of one element of an assignable
// script object (obj[index]), as the debug entries of "MidiList" and
// "UnorderedStack" hold it (a function object of juce::var ()). It keeps an
// index and the object by weak reference and reads the object's getValueAt
// (index) each time it is called: void once the object is gone, and void
// for an index outside the object's current size, which is its count of
// debug children (one per element for those objects: a stack that shrank
// since the entry was made reads void past its count).
//
// Threads: called on the thread that shows the entry; the object's deletion
// clears the weak reference on the thread that releases it.

#include "scripting/objects/ScriptingBaseObjects.h"

namespace vantor
{

struct IndexedValue
{
    // object: an assignable script object (one that is no script object
    // reads void).
    IndexedValue (int elementIndex, AssignableObject* object);

    juce::var operator()() const;

    int index;
    juce::WeakReference<ConstScriptingObject> object;
};

} // namespace vantor
