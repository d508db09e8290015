#pragma once

// ScriptingObjects::MidiList: the script object "MidiList", 128 integers
// indexed like MIDI numbers, -1 meaning "no value". It counts the entries
// that hold a value, so that the emptiness questions need no scan, and saves
// to and restores from a Base64 text (the 512 bytes of the list, entry 0
// first, each a little-endian 32-bit integer: 684 characters ending in one
// "="; the count is not part of it).
//
// Methods, registered in this order: fill (value), clear (), getValue
// (index; -1 outside 0 ... 127), getValueAmount (value), getIndex (value;
// the lowest index, -1 when none), isEmpty (), setRange (start, count,
// value; start clamped to 0 ... 127, at most 127 - start entries, so index
// 127 is never written), getNumSetValues (), setValue (index, value;
// nothing outside 0 ... 127), restoreFromBase64String (text; the bytes
// decoded before the first character outside the alphabet are written from
// entry 0 on, at most 512, the rest keeps its contents; the count is
// recounted), getBase64String (). The index operator reads and writes the
// entries as getValue and setValue do. Nothing reports.
//
// Threads: no lock; the thread that runs the script. Nothing allocates but
// getBase64String.

#include "scripting/objects/ScriptingBaseObjects.h"

#include <array>

namespace vantor
{
namespace ScriptingObjects
{

class MidiList : public ConstScriptingObject,
                 public AssignableObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MidiList>;

    static constexpr int numEntries = 128;

    explicit MidiList (ProcessorWithScriptingContent* owner);
    ~MidiList() override;

    juce::Identifier getObjectName() const override { return "MidiList"; }

    // Debugger: one entry per entry, "%PARENT%[index]" with its live value
    // (IndexedValue.h).
    int getNumChildren() const override;
    juce::ReferenceCountedObjectPtr<DebugInformationBase> getChild (int index) override;

    void assign (int index, juce::var newValue) override;
    juce::var getValueAt (int index) const override { return getValue (index); }
    int getIndexFor (const juce::var& subscript) const override;

    void fill (int valueToFill) noexcept;
    void clear() noexcept { fill (-1); }
    int getValue (int index) const noexcept;
    int getValueAmount (int valueToCheck) const noexcept;
    int getIndex (int value) const noexcept;
    bool isEmpty() const noexcept { return numSetValues == 0; }
    void setRange (int startIndex, int numToFill, int value) noexcept;
    int getNumSetValues() const noexcept { return numSetValues; }
    void setValue (int index, int value) noexcept;
    void restoreFromBase64String (const juce::String& base64encodedValues);
    juce::String getBase64String() const;

private:
    void write (int index, int value) noexcept;

    std::array<std::int32_t, numEntries> values;
    int numSetValues = 0;

    JUCE_DECLARE_NON_COPYABLE (MidiList)
};

} // namespace ScriptingObjects
} // namespace vantor
