/*
 * Builds the native functions that scripts call on text values and registers them by name in the
 * constructor. Apart from fromCharCode, a method takes its this-object through thisText, which
 * turns it into text and charges the run's work for its size. Arguments read by index go through
 * argument, so a missing one becomes void instead of a read past the argument array. The methods
 * replace, split, splitCamelCase, concat and encrypt measure their result before they build it and
 * refuse one past the bounds. The script methods encrypt and decrypt wrap encryptBytes and
 * decryptBytes, which share makeCipher and applyToBlocks and so mirror each other.
 */
#include "scripting/engine/classes/StringClass.h"

#include "core/compression/ValueTreeReader.h"
#include "scripting/engine/CallDepth.h"
#include "scripting/engine/parser/ScriptCharacters.h"
#include "scripting/engine/nodes/ScriptValues.h"

#include <juce_cryptography/juce_cryptography.h>

#include <string>
#include <string_view>

namespace vantor
{

using StringClass = VantorJavascriptEngine::RootObject::StringClass;
using Args = juce::var::NativeFunctionArgs;

namespace
{

const juce::var& argument (const Args& a, int index) noexcept
{
    // Static because a reference is returned: it has to stay valid after the call, as a local void
    // value would not.
    static const juce::var none;
    return index < a.numArguments ? a.arguments[index] : none;
}

// The text a method works on; a step of the run's work for every KB of it
// (every method walks or copies it at least once).
juce::String thisText (const Args& a)
{
    auto text = ValueTreeReader::toText (a.thisObject);
    // The shift rounds down: a text of 1023 bytes costs no step here, one of 2048 bytes costs two.
    ScriptDeadline::work ((uint32_t) (text.getNumBytesAsUTF8() >> 10));
    return text;
}

juce::String textArgument (const Args& a, int index)
{
    return ValueTreeReader::toText (argument (a, index));
}

std::string_view bytesOf (const juce::String& text) noexcept
{
    // The view points into the text's own storage and copies nothing, so it holds only as long as
    // that text lives unchanged.
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

juce::String textOf (std::string_view bytes)
{
    // The length is narrowed to int, so a caller must keep its bytes within that range; replace
    // does so with its bound on the result.
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

// The character at a position, 0 outside the text.
juce::juce_wchar characterAt (const juce::String& text, int index) noexcept
{
    // Without this test a negative index would skip the loop below and give the first character.
    if (index < 0)
        return 0;

    auto p = text.getCharPointer();

    // UTF-8 characters differ in length, so a position is reached by stepping from the start, and
    // the cost grows with the index. An index past the end stops at the terminator, which reads as
    // 0.
    for (int i = 0; i < index && ! p.isEmpty(); ++i)
        ++p;

    return *p;
}

juce::var replace (const Args& a)
{
    const auto text = thisText (a);
    const auto search = textArgument (a, 0);

    // An empty search text would match at every position without moving on, and the counting loop
    // below would never end.
    if (search.isEmpty())
        return text;

    const auto replacement = textArgument (a, 1);
    // The three texts are named locals because these views point into them until the result is
    // built.
    const auto t = bytesOf (text), s = bytesOf (search), r = bytesOf (replacement);

    // Well-formed UTF-8 matches only at character starts, so the bytes can
    // be searched as they are.
    size_t count = 0;

    // The next search starts behind the whole match, so matches cannot overlap: "aa" is counted
    // once in "aaa".
    for (auto i = t.find (s); i != std::string_view::npos; i = t.find (s, i + s.size()))
    {
        ++count;
        ScriptDeadline::work();
    }

    if (count == 0)
        return text;

    const auto maxBytes = (size_t) ScriptValues::maxTextBytes;

    // The growth is compared by division, so no product can overflow. With a text of 1000 bytes, a
    // search of 1 byte and a replacement of 16778 bytes, (16777216 - 1000) / 16777 is 999, so 1000
    // matches are refused. Testing t.size() first keeps the subtraction from wrapping, and a
    // replacement no longer than the search cannot make the text grow.
    if (r.size() > s.size() && (t.size() > maxBytes || count > (maxBytes - t.size()) / (r.size() - s.size())))
        ScriptValues::throwPastBound ("replace: the result would be longer than " + juce::String ((juce::int64) maxBytes) + " bytes");

    std::string result;
    // The exact final size: "aXbX" with X replaced by "yz" gives 4 - 2 + 4 = 6. Subtracting first
    // cannot wrap, since the counted matches do not overlap and so fit in the text.
    result.reserve (t.size() - count * s.size() + count * r.size());
    size_t start = 0;

    // Here start is both where the uncopied text begins and where the next search begins, so this
    // pass meets the same matches as the counting pass.
    for (auto i = t.find (s); i != std::string_view::npos; i = t.find (s, start))
    {
        result.append (t.substr (start, i - start));
        result.append (r);
        start = i + s.size();
        ScriptDeadline::work();
    }

    result.append (t.substr (start));
    return textOf (result);
}

juce::var split (const Args& a)
{
    const auto text = thisText (a);

    if (text.isEmpty())
        return {};

    // An empty separator yields the terminator, 0, which selects the cut into single characters.
    // Of a longer one only the first character counts: ",;" cuts at commas alone.
    const auto separator = textArgument (a, 0)[0];

    // Counted first, so that a text of too many parts is refused before
    // anything is made of it.
    int numParts = separator == 0 ? text.length() : 1;

    // One part more than there are separators: "a,,b" holds two commas and gives three parts, the
    // middle one empty.
    if (separator != 0)
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            if (p.getAndAdvance() == separator)
                ++numParts;

    if (numParts > ScriptValues::maxArrayLength)
        ScriptValues::throwPastBound ("split: the text has more than " + juce::String (ScriptValues::maxArrayLength) + " parts");

    juce::Array<juce::var> parts;
    ScriptValues::reserveElements (parts, numParts);
    auto start = text.getCharPointer();

    for (auto p = start; ! p.isEmpty();)
    {
        ScriptDeadline::work();
        // Kept before the advance: it is the start of a single-character part and the end of a
        // part that stops at a separator.
        const auto here = p;
        const auto c = p.getAndAdvance();

        if (separator == 0)
        {
            parts.add (juce::String (here, p));
        }
        else if (c == separator)
        {
            parts.add (juce::String (start, here));
            start = p;
        }
    }

    // The last part has no separator behind it, so the loop never adds it. For "a," this adds the
    // empty text after the comma, which brings the parts to the two counted above.
    if (separator != 0)
        parts.add (juce::String (start, text.getCharPointer().findTerminatingNull()));

    return parts;
}

// Calls emit (start, end) for every part of a text without white space:
// a new part starts before every run of digits and every run of capitals.
template <typename Emit>
void forEachCamelCasePart (juce::String::CharPointerType text, Emit&& emit)
{
    // The current part begins at start, and p runs ahead of it. In "A1b" the digit ends the part
    // "A", the b stays with the digit before it, and the parts are "A" and "1b".
    auto start = text, p = text;

    while (! p.isEmpty())
    {
        const auto c = *p;
        const bool digit = c >= '0' && c <= '9';

        // Characters that are neither digits nor capitals never open a part; they extend the one
        // under way.
        if (! digit && ! ScriptCharacters::isUpperCase (c))
        {
            ++p;
            continue;
        }

        // At the very start there is nothing before the run, and emitting would give an empty
        // part.
        if (p != start)
        {
            emit (start, p);
            start = p;
        }

        // Takes the whole run of the kind found, so that "12" is not cut between its digits. The
        // character at p belongs to that kind, so p moves at least once and the outer loop
        // advances.
        while (! p.isEmpty() && (digit ? (*p >= '0' && *p <= '9') : ScriptCharacters::isUpperCase (*p)))
            ++p;
    }

    if (p != start)
        emit (start, p);
}

juce::var splitCamelCase (const Args& a)
{
    const auto text = thisText (a).removeCharacters (" \t\n\r");

    // Counted first, as split does: a text of too many parts is refused
    // before anything is made of it.
    int numParts = 0;
    // The count comes from the same walk that later makes the parts, so the two cannot disagree
    // about where a text is cut.
    forEachCamelCasePart (text.getCharPointer(), [&numParts] (auto, auto) { ++numParts; });

    if (numParts > ScriptValues::maxArrayLength)
        ScriptValues::throwPastBound ("splitCamelCase: the text has more than " + juce::String (ScriptValues::maxArrayLength) + " parts");

    juce::Array<juce::var> parts;
    ScriptValues::reserveElements (parts, numParts);
    forEachCamelCasePart (text.getCharPointer(), [&parts] (auto start, auto end)
                          {
                              parts.add (juce::String (start, end));
                              ScriptDeadline::work();
                          });
    return parts;
}

juce::var capitalize (const Args& a)
{
    const auto text = thisText (a);
    std::string result;
    result.reserve (text.getNumBytesAsUTF8());
    bool startsPart = true;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        ScriptCharacters::appendUtf8 (result, startsPart ? ScriptCharacters::toUpperCase (c) : c);
        // Only the space counts as a break: a letter after a tab, a line end or a hyphen stays as
        // it is.
        startsPart = c == ' ';
    }

    return textOf (result);
}

juce::var trailingInt (const Args& a)
{
    // Digits and the minus sign are single bytes that no other character's
    // bytes can be mistaken for, so the text is read backwards byte by byte.
    // The digits are added up in 32 bits with wrap-around.
    const auto t = bytesOf (thisText (a));
    juce::uint32 value = 0, factor = 1;
    auto i = t.size();

    while (i > 0 && t[i - 1] >= '0' && t[i - 1] <= '9')
    {
        value += (juce::uint32) (t[i - 1] - '0') * factor;
        factor *= 10u;
        --i;
    }

    if (i > 0 && t[i - 1] == '-')
        value = 0u - value;

    return (int) value;
}

juce::var hash (const Args& a)
{
    const auto text = thisText (a);
    // Unsigned, so that overflow wraps by definition. For "ab" the steps are 0 * 101 + 97 = 97,
    // then 97 * 101 + 98 = 9895. The cast at the end can turn the result of a long text negative.
    juce::uint64 h = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        h = h * 101u + (juce::uint64) p.getAndAdvance();

    return (juce::int64) h;
}

juce::BlowFish makeCipher (const juce::String& key)
{
    // The cut is made in bytes and may fall inside a character. Keys that agree in their first
    // maxKeyBytes bytes therefore make the same cipher.
    const auto numBytes = juce::jmin ((int) key.getNumBytesAsUTF8(), StringClass::maxKeyBytes);

    // Gives the key setup one byte to read when the key has none.
    if (numBytes == 0)
    {
        const char zero = 0;
        return juce::BlowFish (&zero, 1);
    }

    return juce::BlowFish (key.toRawUTF8(), numBytes);
}

// Runs the cipher step over every 8-byte block, the block's halves read and
// written as little-endian words (JUCE's own block loop reads them in the
// machine's byte order).
void writeLittleEndian (juce::uint32 word, juce::uint8* target) noexcept
{
    // The lowest byte goes first whatever the machine: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        target[i] = (juce::uint8) (word >> (8 * i));
}

template <typename Step>
void applyToBlocks (juce::MemoryBlock& data, Step step)
{
    auto* bytes = static_cast<juce::uint8*> (data.getData());

    // Bytes behind the last full block are left untouched. Adding 8 to i, rather than taking 8
    // from the size, keeps the test right for data shorter than a block, where the unsigned size
    // would wrap.
    for (size_t i = 0; i + 8 <= data.getSize(); i += 8)
    {
        // This may end the run midway and leave the data partly changed; encryptBytes and
        // decryptBytes pass a local copy, so their input is unaffected.
        ScriptDeadline::work();
        auto left = juce::ByteOrder::littleEndianInt (bytes + i);
        auto right = juce::ByteOrder::littleEndianInt (bytes + i + 4);
        step (left, right);
        writeLittleEndian (left, bytes + i);
        writeLittleEndian (right, bytes + i + 4);
    }
}

juce::var encrypt (const Args& a)
{
    const auto text = thisText (a);

    // The base-64 text takes four characters for every three bytes.
    ScriptValues::checkTextSize (((juce::int64) text.getNumBytesAsUTF8() + 9) / 3 * 4 + 16);
    // The extra byte is the terminating zero of the text, so it is padded and enciphered along
    // with it.
    const juce::MemoryBlock plain (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    return StringClass::encryptBytes (plain, textArgument (a, 0)).toBase64Encoding();
}

juce::var decrypt (const Args& a)
{
    juce::MemoryBlock encrypted;

    // Nothing is deciphered when the text cannot be decoded; the script gets the empty text.
    if (! ValueTreeReader::fromBase64 (thisText (a), encrypted))
        return juce::String();

    const auto plain = StringClass::decryptBytes (encrypted, textArgument (a, 0));
    return ScriptCharacters::fromUtf8Bytes (static_cast<const char*> (plain.getData()), plain.getSize());
}

} // namespace

juce::MemoryBlock StringClass::encryptBytes (const juce::MemoryBlock& plain, const juce::String& key)
{
    // Between 1 and 8, never 0, so the last byte always tells how much was added: 4 bytes get 4
    // more, and 8 bytes get a whole block of 8.
    const auto padding = (juce::uint8) (8u - (plain.getSize() % 8u));
    juce::MemoryBlock data (plain.getSize() + padding);
    data.copyFrom (plain.getData(), 0, plain.getSize());

    for (auto i = plain.getSize(); i < data.getSize(); ++i)
        data[i] = (char) padding;

    const auto cipher = makeCipher (key);
    applyToBlocks (data, [&cipher] (juce::uint32& l, juce::uint32& r) { cipher.encrypt (l, r); });
    return data;
}

juce::MemoryBlock StringClass::decryptBytes (const juce::MemoryBlock& encrypted, const juce::String& key)
{
    juce::MemoryBlock data (encrypted);
    const auto size = data.getSize();

    // A size that is no multiple of 8 cannot come from encryptBytes, so the bytes are returned as
    // they came, without deciphering.
    if (size % 8u != 0)
        return data;

    const auto cipher = makeCipher (key);
    applyToBlocks (data, [&cipher] (juce::uint32& l, juce::uint32& r) { cipher.decrypt (l, r); });

    if (size > 0)
    {
        // Cast to an unsigned byte first: a negative char widened straight to size_t would become
        // a huge number.
        const auto padding = (size_t) (juce::uint8) data[size - 1];

        // Only the last byte is examined, not the other padding bytes. A value outside 1 to 8, as
        // a wrong key may give, leaves the data at full length.
        if (padding >= 1 && padding <= 8 && padding <= size)
            data.setSize (size - padding);
    }

    return data;
}

const juce::Identifier& StringClass::getClassName()
{
    static const juce::Identifier name ("String");
    return name;
}

StringClass::StringClass()
{
    // Made here rather than by the first method call, which may come from
    // the audio thread (a new identifier takes the string pool's lock).
    getClassName();

    setMethod ("substring", [] (const Args& a) -> juce::var
               { return thisText (a).substring (ScriptValues::toInt (argument (a, 0)), ScriptValues::toInt (argument (a, 1))); });

    setMethod ("indexOf", [] (const Args& a) -> juce::var { return thisText (a).indexOf (textArgument (a, 0)); });

    setMethod ("charAt", [] (const Args& a) -> juce::var
               {
                   const auto c = characterAt (thisText (a), ScriptValues::toInt (argument (a, 0)));
                   return c == 0 ? juce::String() : juce::String::charToString (c);
               });

    setMethod ("charCodeAt", [] (const Args& a) -> juce::var
               { return (int) characterAt (thisText (a), ScriptValues::toInt (argument (a, 0))); });

    setMethod ("fromCharCode", [] (const Args& a) -> juce::var
               {
                   const auto code = ScriptValues::toInt (argument (a, 0));

                   // Code 0 would be the terminator of the new text, and surrogates are no
                   // characters of their own: 0xd7ff and 0xe000 are accepted, the codes between
                   // them are not.
                   if (code <= 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                       return juce::String();

                   return juce::String::charToString ((juce::juce_wchar) code);
               });

    setMethod ("replace", replace);
    setMethod ("split", split);
    setMethod ("splitCamelCase", splitCamelCase);

    setMethod ("lastIndexOf", [] (const Args& a) -> juce::var { return thisText (a).lastIndexOf (textArgument (a, 0)); });

    setMethod ("toLowerCase", [] (const Args& a) -> juce::var { return ScriptCharacters::toLowerCase (thisText (a)); });
    setMethod ("toUpperCase", [] (const Args& a) -> juce::var { return ScriptCharacters::toUpperCase (thisText (a)); });
    setMethod ("capitalize", capitalize);

    setMethod ("parseAsJSON", [] (const Args& a) -> juce::var { return ValueTreeReader::readJson (thisText (a)); });

    setMethod ("trim", [] (const Args& a) -> juce::var { return thisText (a).trim(); });

    setMethod ("concat", [] (const Args& a) -> juce::var
               {
                   auto text = thisText (a);
                   auto numBytes = (juce::int64) text.getNumBytesAsUTF8();

                   for (int i = 0; i < a.numArguments; ++i)
                   {
                       const auto part = ValueTreeReader::toText (a.arguments[i]);
                       numBytes += (juce::int64) part.getNumBytesAsUTF8();
                       // Checked before the append, so a text past the bound is never built.
                       ScriptValues::checkTextSize (numBytes);
                       // Charges the total so far, not the part alone: 3 KB joined with two parts
                       // of 1 KB costs 4 steps, then 5.
                       ScriptDeadline::work ((uint32_t) (numBytes >> 10));
                       text += part;
                   }

                   return text;
               });

    setMethod ("encrypt", encrypt);
    setMethod ("decrypt", decrypt);

    setMethod ("contains", [] (const Args& a) -> juce::var { return thisText (a).contains (textArgument (a, 0)); });

    setMethod ("getTrailingIntValue", trailingInt);
    setMethod ("getIntValue", [] (const Args& a) -> juce::var { return ScriptValues::parseInt64 (thisText (a)); });
    setMethod ("hash", hash);

    // The two flags leave the found text out of the result and keep the search case-sensitive. For
    // "a.b.c" and "." the four methods give "b.c", "c", "a" and "a.b", in the order they are
    // registered here. When nothing is found, this one gives the empty text and the other three
    // the whole text.
    setMethod ("fromFirstOccurrenceOf", [] (const Args& a) -> juce::var
               { return thisText (a).fromFirstOccurrenceOf (textArgument (a, 0), false, false); });
    setMethod ("fromLastOccurrenceOf", [] (const Args& a) -> juce::var
               { return thisText (a).fromLastOccurrenceOf (textArgument (a, 0), false, false); });
    setMethod ("upToFirstOccurrenceOf", [] (const Args& a) -> juce::var
               { return thisText (a).upToFirstOccurrenceOf (textArgument (a, 0), false, false); });
    setMethod ("upToLastOccurrenceOf", [] (const Args& a) -> juce::var
               { return thisText (a).upToLastOccurrenceOf (textArgument (a, 0), false, false); });
}

} // namespace vantor
