/*
 * Tests and case-maps code points by binary search in range tables, and converts between UTF-8
 * bytes and code points. One decoder, readSequence, serves both character-by-character scanning
 * and the repair of whole texts: it reports malformed input through a flag, which replaceMalformed
 * uses to decide whether a text must be rebuilt. Case mapping of a whole text decodes it, maps
 * each character and encodes the result with appendUtf8. ASCII is settled by plain comparisons
 * before a table is searched.
 */
#include "scripting/engine/parser/ScriptCharacters.h"

#include "scripting/engine/parser/UnicodeRanges.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace vantor::ScriptCharacters
{

namespace
{

// Needs ranges in ascending order without overlap; both ends are inclusive. The search finds the
// first range that starts after the value, so only the range before it can hold the value. With
// ranges 10 to 20 and 30 to 40, 25 steps back to the first range and fails because 25 is above 20.
template <size_t N>
bool contains (const unicode_ranges::CodePointRange (&table)[N], juce::juce_wchar c) noexcept
{
    const auto value = (unsigned int) c;
    auto* end = std::end (table);
    auto* it = std::upper_bound (std::begin (table), end, value,
                                 [] (unsigned int v, const unicode_ranges::CodePointRange& r) { return v < r.first; });

    // The begin test comes first because a value below the first range has no previous range to
    // step back to.
    return it != std::begin (table) && value <= std::prev (it)->last;
}

} // namespace

bool isLetter (juce::juce_wchar c) noexcept
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');

    return contains (unicode_ranges::letters, c);
}

bool isDigit (juce::juce_wchar c) noexcept
{
    if (c < 0x80)
        return c >= '0' && c <= '9';

    return contains (unicode_ranges::decimalDigits, c);
}

namespace
{

constexpr juce::juce_wchar replacement = 0xfffd;

// Consumes at least one byte, so loops over a text end. The flag is separate from the result
// because a text may hold a correctly encoded U+FFFD, which is not malformed.
juce::juce_wchar readSequence (const char*& text, bool& malformed) noexcept
{
    malformed = false;
    const auto lead = (unsigned char) *text++;

    if (lead < 0x80)
        return (juce::juce_wchar) lead;

    malformed = true;

    if (lead < 0xc0)
        return replacement; // a continuation byte without its lead

    // The number of continuation bytes the lead announces, counted as
    // CharPointer_UTF8 counts them (at most three).
    const int expected = lead < 0xe0 ? 1 : (lead < 0xf0 ? 2 : 3);
    // Keeps the lead's payload bits: the mask is 0x1f, 0x0f or 0x07 for one, two or three
    // continuation bytes. For E2 82 AC the value goes 0x2, 0x82, 0x20AC.
    auto value = (juce::juce_wchar) (lead & (0x3f >> expected));
    int found = 0;

    // The terminating zero is no continuation byte, so a truncated sequence stops in front of it.
    // A byte that does not fit stays unread and starts the next sequence.
    while (found < expected && (((unsigned char) *text) & 0xc0) == 0x80)
    {
        value = (value << 6) | (juce::juce_wchar) (((unsigned char) *text) & 0x3f);
        ++text;
        ++found;
    }

    const juce::juce_wchar smallestOfLength[] = { 0x80, 0x800, 0x10000 };

    if (found < expected || lead >= 0xf8 || value > 0x10ffff
        || value < smallestOfLength[expected - 1]        // an overlong form
        || (value >= 0xd800 && value <= 0xdfff))         // a surrogate
        return replacement;

    malformed = false;
    return value;
}

} // namespace

juce::juce_wchar read (const char*& text) noexcept
{
    bool malformed;
    return readSequence (text, malformed);
}

namespace
{

// The null-terminated text with U+FFFD in place of every malformed sequence;
// false when it is well-formed (result is then left alone).
bool replaceMalformed (const char* start, std::string& result)
{
    const char* firstMalformed = nullptr;

    for (auto* p = start; *p != 0 && firstMalformed == nullptr;)
    {
        auto* sequence = p;
        bool malformed;
        readSequence (p, malformed);

        if (malformed)
            firstMalformed = sequence;
    }

    if (firstMalformed == nullptr)
        return false;

    // Everything before the first malformed sequence is known to be good and is copied in one go;
    // only the rest is decoded again.
    result.assign (start, firstMalformed);

    for (auto* p = firstMalformed; *p != 0;)
    {
        auto* sequence = p;
        bool malformed;
        readSequence (p, malformed);

        if (malformed)
            result += "\xef\xbf\xbd";
        else
            result.append (sequence, p);
    }

    return true;
}

// Step lets one range cover alternating characters. With first 100, last 110, step 2 and delta 1,
// 104 becomes 105, while 105 is off the step and comes back unchanged.
template <size_t N>
juce::juce_wchar mapCase (const unicode_ranges::CaseRange (&table)[N], juce::juce_wchar c) noexcept
{
    const auto value = (unsigned int) c;
    auto* end = std::end (table);
    auto* it = std::upper_bound (std::begin (table), end, value,
                                 [] (unsigned int v, const unicode_ranges::CaseRange& r) { return v < r.first; });

    if (it == std::begin (table))
        return c;

    const auto& range = *std::prev (it);

    if (value > range.last || (value - range.first) % range.step != 0)
        return c;

    return (juce::juce_wchar) ((int) value + range.delta);
}

template <typename Mapping>
juce::String mapText (const juce::String& text, Mapping mapping)
{
    std::string result;
    // Only a starting size: a mapped character may take more or fewer bytes than the original.
    result.reserve (text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        appendUtf8 (result, mapping (p.getAndAdvance()));

    return juce::String::fromUTF8 (result.data(), (int) result.size());
}

} // namespace

juce::String makeWellFormed (const juce::String& text)
{
    std::string result;

    if (! replaceMalformed (text.toRawUTF8(), result))
        return text;

    return juce::String::fromUTF8 (result.data(), (int) result.size());
}

juce::String fromUtf8Bytes (const char* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    const auto* zero = static_cast<const char*> (std::memchr (data, 0, numBytes));
    // The copy supplies the terminating zero that replaceMalformed relies on, since data may have
    // none. A sequence cut off by numBytes therefore ends at that zero and becomes one U+FFFD.
    const std::string bytes (data, zero != nullptr ? (size_t) (zero - data) : numBytes);
    std::string result;

    if (! replaceMalformed (bytes.c_str(), result))
        result = bytes;

    return juce::String::fromUTF8 (result.data(), (int) result.size());
}

juce::juce_wchar toUpperCase (juce::juce_wchar c) noexcept
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;

    return mapCase (unicode_ranges::toUpperCase, c);
}

juce::juce_wchar toLowerCase (juce::juce_wchar c) noexcept
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;

    return mapCase (unicode_ranges::toLowerCase, c);
}

bool isUpperCase (juce::juce_wchar c) noexcept
{
    return toLowerCase (c) != c;
}

juce::String toUpperCase (const juce::String& text)
{
    return mapText (text, [] (juce::juce_wchar c) { return toUpperCase (c); });
}

juce::String toLowerCase (const juce::String& text)
{
    return mapText (text, [] (juce::juce_wchar c) { return toLowerCase (c); });
}

void appendUtf8 (std::string& target, juce::juce_wchar c)
{
    // Unsigned, so that a negative value counts as past U+10FFFF and reaches the last branch.
    const auto v = (juce::uint32) c;

    if (v < 0x80)
    {
        target += (char) v;
    }
    else if (v < 0x800)
    {
        // U+00E9 gives C3 (0xc0 | 3) and A9 (0x80 | 0x29).
        target += (char) (0xc0 | (v >> 6));
        target += (char) (0x80 | (v & 0x3f));
    }
    else if (v < 0x10000)
    {
        if (v >= 0xd800 && v <= 0xdfff)
        {
            target += "\xef\xbf\xbd";
            return;
        }

        target += (char) (0xe0 | (v >> 12));
        target += (char) (0x80 | ((v >> 6) & 0x3f));
        target += (char) (0x80 | (v & 0x3f));
    }
    else if (v <= 0x10ffff)
    {
        target += (char) (0xf0 | (v >> 18));
        target += (char) (0x80 | ((v >> 12) & 0x3f));
        target += (char) (0x80 | ((v >> 6) & 0x3f));
        target += (char) (0x80 | (v & 0x3f));
    }
    else
    {
        target += "\xef\xbf\xbd";
    }
}

} // namespace vantor::ScriptCharacters
