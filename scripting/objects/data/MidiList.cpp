/*
 * Gives scripts a fixed list of 128 integers together with a running count of the entries that
 * differ from -1. The registered lambdas convert script arguments to integers and call the typed
 * methods. Single writes go through write(), which adjusts the count by what changes, while
 * filling and restoring touch the whole list and set the count afresh. The searches and the
 * emptiness question rely on that count, so code that changes an entry must keep it in step.
 */
#include "scripting/objects/data/MidiList.h"

#include "scripting/engine/debug/DebugInformationObjects.h"
#include "scripting/objects/data/IndexedValue.h"
#include "scripting/objects/ApiHelpers.h"

#include <cstring>

namespace vantor
{
namespace ScriptingObjects
{

namespace
{
using juce::var;

// The cast is unchecked: the lambdas that use it are registered by this class's constructor and
// expect the object they were registered on.
MidiList& self (ApiClass* o) noexcept { return *static_cast<MidiList*> (o); }
int toInt (const var& v) noexcept { return ApiHelpers::toIntArgument (v); }

// Gives 0 to 63 for a character of the Base64 alphabet, for example 1 for B, 27 for b and 52 for
// 0. Everything else gives -1, including the padding sign and the null that ends a text, which is
// how the decoder notices the end.
int base64Digit (juce::juce_wchar c) noexcept
{
    if (c >= 'A' && c <= 'Z') return (int) (c - 'A');
    if (c >= 'a' && c <= 'z') return (int) (c - 'a') + 26;
    if (c >= '0' && c <= '9') return (int) (c - '0') + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
} // namespace

MidiList::MidiList (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, 0)
{
    // The count starts at 0 by its initialiser, so the entries must start as -1 to agree with it.
    values.fill (-1);

    addFunction1 ("fill", [] (var& r, ApiClass* o, var a) { self (o).fill (toInt (a)); r = var::undefined(); });
    addFunction0 ("clear", [] (var& r, ApiClass* o) { self (o).clear(); r = var::undefined(); });
    addFunction1 ("getValue", [] (var& r, ApiClass* o, var a) { r = self (o).getValue (toInt (a)); });
    addFunction1 ("getValueAmount", [] (var& r, ApiClass* o, var a) { r = self (o).getValueAmount (toInt (a)); });
    addFunction1 ("getIndex", [] (var& r, ApiClass* o, var a) { r = self (o).getIndex (toInt (a)); });
    addFunction0 ("isEmpty", [] (var& r, ApiClass* o) { r = self (o).isEmpty(); });
    addFunction3 ("setRange", [] (var& r, ApiClass* o, var a, var b, var c)
                  { self (o).setRange (toInt (a), toInt (b), toInt (c)); r = var::undefined(); });
    addFunction0 ("getNumSetValues", [] (var& r, ApiClass* o) { r = self (o).getNumSetValues(); });
    addFunction2 ("setValue", [] (var& r, ApiClass* o, var a, var b) { self (o).setValue (toInt (a), toInt (b)); r = var::undefined(); });
    addFunction1 ("restoreFromBase64String", [] (var& r, ApiClass* o, var a)
                  { self (o).restoreFromBase64String (a.toString()); r = var::undefined(); });
    addFunction0 ("getBase64String", [] (var& r, ApiClass* o) { r = self (o).getBase64String(); });
}

MidiList::~MidiList() = default;

void MidiList::assign (int index, juce::var newValue)
{
    setValue (index, toInt (newValue));
}

int MidiList::getIndexFor (const juce::var& subscript) const
{
    return toInt (subscript);
}

// Expects an index inside the list; the callers check or clamp it. The count moves only when an
// entry crosses between -1 and another value: 5 over -1 adds one, 7 over 5 leaves it, -1 over 7
// takes one away.
void MidiList::write (int index, int value) noexcept
{
    auto& entry = values[(size_t) index];

    if (entry == -1 && value != -1)
        ++numSetValues;
    else if (entry != -1 && value == -1)
        --numSetValues;

    entry = value;
}

void MidiList::fill (int valueToFill) noexcept
{
    values.fill (valueToFill);
    numSetValues = valueToFill == -1 ? 0 : numEntries;
}

int MidiList::getValue (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numEntries) ? values[(size_t) index] : -1;
}

int MidiList::getValueAmount (int valueToCheck) const noexcept
{
    // With no value set all entries are -1, so the answer is known without a scan.
    if (numSetValues == 0)
        return valueToCheck == -1 ? numEntries : 0;

    int n = 0;

    for (auto v : values)
        n += v == valueToCheck ? 1 : 0;

    return n;
}

int MidiList::getIndex (int value) const noexcept
{
    // An empty list answers -1 here even when -1 itself is searched; with at least one value set,
    // that search gives the lowest empty index.
    if (numSetValues == 0)
        return -1;

    for (int i = 0; i < numEntries; ++i)
        if (values[(size_t) i] == value)
            return i;

    return -1;
}

void MidiList::setRange (int startIndex, int numToFill, int value) noexcept
{
    // A start of 120 with a count of 20 leaves min (20, 127 - 120) = 7 entries, 120 to 126. A
    // negative count runs the loop zero times.
    startIndex = juce::jlimit (0, numEntries - 1, startIndex);
    numToFill = juce::jmin (numToFill, numEntries - 1 - startIndex);

    for (int i = 0; i < numToFill; ++i)
        write (startIndex + i, value);
}

void MidiList::setValue (int index, int value) noexcept
{
    if (juce::isPositiveAndBelow (index, numEntries))
        write (index, value);
}

void MidiList::restoreFromBase64String (const juce::String& base64encodedValues)
{
    // Groups of four characters, each giving up to three bytes; the first
    // character outside the alphabet (a "=" in the first two places of a
    // group, or the end of the text inside a group) ends the decoding, and
    // the groups before it stay written.
    std::uint8_t bytes[numEntries * 4];
    // Starting from the current contents lets entries that the text does not reach keep their
    // values when the list is put together again below.
    std::memcpy (bytes, values.data(), sizeof (bytes));

    size_t numWritten = 0;
    auto p = base64encodedValues.getCharPointer();

    while (numWritten < sizeof (bytes))
    {
        int d[4];
        int numDigits = 0;

        for (; numDigits < 4; ++numDigits)
        {
            const auto c = p.getAndAdvance();
            d[numDigits] = base64Digit (c);

            if (d[numDigits] < 0)
            {
                // "=" may pad the third and fourth places.
                if (c == '=' && numDigits >= 2)
                    break;

                // Makes the check below drop the whole group, including digits already read from
                // it.
                numDigits = -1;
                break;
            }
        }

        if (numDigits < 2)
            break;

        // Four digits of six bits form 24 bits, with missing digits as 0. The group "/w==" has the
        // digits 63 and 48, which give 0xFF0000 and so the single byte 0xFF.
        const std::uint32_t group = ((std::uint32_t) d[0] << 18) | ((std::uint32_t) d[1] << 12)
                                    | ((std::uint32_t) (numDigits > 2 ? d[2] : 0) << 6)
                                    | (std::uint32_t) (numDigits > 3 ? d[3] : 0);
        const int numBytes = numDigits - 1;

        for (int i = 0; i < numBytes && numWritten < sizeof (bytes); ++i)
            bytes[numWritten++] = (std::uint8_t) ((group >> (16 - 8 * i)) & 0xFF);

        if (numDigits < 4)
            break;
    }

    for (size_t i = 0; i < (size_t) numEntries; ++i)
    {
        const auto* b = bytes + i * 4;
        values[i] = (std::int32_t) ((std::uint32_t) b[0] | ((std::uint32_t) b[1] << 8) | ((std::uint32_t) b[2] << 16)
                                    | ((std::uint32_t) b[3] << 24));
    }

    // The entries were written without write(), so the count has to be taken again.
    numSetValues = 0;

    for (auto v : values)
        numSetValues += v != -1 ? 1 : 0;
}

juce::String MidiList::getBase64String() const
{
    std::uint8_t bytes[numEntries * 4];

    for (size_t i = 0; i < (size_t) numEntries; ++i)
    {
        // Shifting an unsigned copy gives the same byte order on any host, lowest byte first.
        const auto u = (std::uint32_t) values[i];

        for (size_t k = 0; k < 4; ++k)
            bytes[i * 4 + k] = (std::uint8_t) ((u >> (8 * k)) & 0xFF);
    }

    juce::MemoryOutputStream out;
    juce::Base64::convertToBase64 (out, bytes, sizeof (bytes));
    return out.toString();
}

int MidiList::getNumChildren() const
{
    // IndexedValue checks its index against this number, so it must stay the number of entries.
    return numEntries;
}

juce::ReferenceCountedObjectPtr<DebugInformationBase> MidiList::getChild (int index)
{
    if (! juce::isPositiveAndBelow (index, numEntries))
        return nullptr;

    SettableDebugInfo::Ptr info (new SettableDebugInfo());
    info->nameText = ApiHelpers::getChildNameForIndex (index).toString();
    info->lookupName = info->nameText;
    info->liveValue = IndexedValue (index, this);
    return info.get();
}

} // namespace ScriptingObjects
} // namespace vantor
