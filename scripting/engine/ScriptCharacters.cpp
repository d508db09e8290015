/*
 * Classifies characters by searching sorted range tables, with a short path for ASCII, and decodes
 * UTF-8 one sequence at a time. One decoder, readSequence, serves both public readers: read drops
 * its malformed flag, while makeWellFormed uses the flag to find what to replace. Both therefore
 * cut a text into the same sequences.
 */
#include "scripting/engine/ScriptCharacters.h"

#include "scripting/engine/UnicodeRanges.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace vantor::ScriptCharacters
{

namespace
{

template <size_t N>
bool contains (const unicode_ranges::CodePointRange (&table)[N], juce::juce_wchar c) noexcept
{
    const auto value = (unsigned int) c;
    auto* end = std::end (table);
    // Finds the first range that starts past the value, so only the range before it can hold the
    // value. This needs a table sorted by first, without overlaps; a value below every range has
    // no range before it.
    auto* it = std::upper_bound (std::begin (table), end, value,
                                 [] (unsigned int v, const unicode_ranges::CodePointRange& r) { return v < r.first; });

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
    // The mask keeps the lead's payload bits: 0x1f, 0x0f or 0x07. The bytes e2 82 ac give 0x2,
    // then 0x82, then 0x20ac.
    auto value = (juce::juce_wchar) (lead & (0x3f >> expected));
    int found = 0;

    // A zero byte is no continuation byte, so a sequence cut off by the end of the text stops in
    // front of the terminator.
    while (found < expected && (((unsigned char) *text) & 0xc0) == 0x80)
    {
        value = (value << 6) | (juce::juce_wchar) (((unsigned char) *text) & 0x3f);
        ++text;
        ++found;
    }

    const juce::juce_wchar smallestOfLength[] = { 0x80, 0x800, 0x10000 };

    // The bytes c0 80 decode to 0, below the 0x80 that a two-byte form must reach, and so count as
    // malformed.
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

juce::String makeWellFormed (const juce::String& text)
{
    const char* start = text.toRawUTF8();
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
        return text;

    std::string result (start, firstMalformed);

    for (auto* p = firstMalformed; *p != 0;)
    {
        auto* sequence = p;
        bool malformed;
        readSequence (p, malformed);

        // One U+FFFD replaces the whole sequence: e2 82 followed by "a" becomes U+FFFD and "a".
        if (malformed)
            result += "\xef\xbf\xbd";
        else
            result.append (sequence, p);
    }

    return juce::String::fromUTF8 (result.data(), (int) result.size());
}

} // namespace vantor::ScriptCharacters
