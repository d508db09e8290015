#pragma once

// A value shared by every copy: the MIDI-file and text pools hold their data
// in one reference-counted holder, so whoever holds an entry's data sees
// changes made through any copy. The holder keeps the value and an
// identifier text.
//
// Threads: copies may move between threads; the shared value itself is not
// guarded (pools load and change it on one thread at a time).

#include <juce_core/juce_core.h>

namespace vantor
{

template <typename T>
class SharedFileReference
{
public:
    struct SharedObject : public juce::ReferenceCountedObject
    {
        T value {};
        juce::String identifier;
    };

    SharedFileReference() : object (new SharedObject()) {}

    T& getValue() noexcept { return object->value; }
    const T& getValue() const noexcept { return object->value; }

    const juce::String& getIdentifier() const noexcept { return object->identifier; }
    void setIdentifier (const juce::String& id) { object->identifier = id; }

    // Whether two references share one holder.
    bool sharesWith (const SharedFileReference& other) const noexcept { return object == other.object; }

private:
    juce::ReferenceCountedObjectPtr<SharedObject> object;
};

} // namespace vantor
