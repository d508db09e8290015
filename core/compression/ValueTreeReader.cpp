#include "core/compression/ValueTreeReader.h"

#include "core/files/ZipDirectory.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_set>

namespace vantor
{

namespace
{

// The markers of JUCE's binary var form.
enum VarMarker : std::uint8_t
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8,
    markerUndefined = 9
};

// Walks the binary value-tree form exactly as JUCE's reader consumes it, and
// fails where a well-formed writer never leads: a read past the end, a count
// larger than the bytes left can hold, a negative count, an empty type or
// property name, a property name twice in one tree, a text that is no valid
// UTF-8, or nesting deeper than the limit.
class Walker
{
public:
    Walker (const std::uint8_t* d, size_t n, int depth) : data (d), size (n), maxDepth (depth) {}

    bool tree (int depth)
    {
        if (depth > maxDepth)
            return false;

        // The type: a non-empty, terminated string.
        if (! string (true))
            return false;

        int numProps = 0;

        if (! count (numProps))
            return false;

        // Every property needs a name of at least one character with its
        // terminator and a value of at least one byte.
        if ((size_t) numProps > remaining() / 3)
            return false;

        // A name twice in one tree is refused too: JUCE compares the two
        // values when it sets the second, and comparing two empty binary
        // values hands a null pointer to memcmp.
        std::unordered_set<std::string_view> names;

        for (int i = 0; i < numProps; ++i)
        {
            const auto nameStart = pos;

            if (! string (true))
                return false;

            if (! names.emplace (reinterpret_cast<const char*> (data + nameStart), pos - 1 - nameStart).second)
                return false;

            if (! value (depth))
                return false;
        }

        int numChildren = 0;

        if (! count (numChildren))
            return false;

        // Every child needs a type of at least one character with its
        // terminator and its two counts.
        if ((size_t) numChildren > remaining() / 4)
            return false;

        for (int i = 0; i < numChildren; ++i)
            if (! tree (depth + 1))
                return false;

        return true;
    }

    // Whether a double value is NaN.
    bool foundNotANumber = false;

private:
    size_t remaining() const noexcept { return size - pos; }

    // A double, in JUCE's form: 8 bytes, little-endian.
    bool number()
    {
        if (remaining() < 8)
            return false;

        const auto bits = juce::ByteOrder::littleEndianInt64 (data + pos);
        double d = 0.0;
        std::memcpy (&d, &bits, sizeof (d));

        if (std::isnan (d))
            foundNotANumber = true;

        pos += 8;
        return true;
    }

    bool skip (size_t n)
    {
        if (n > remaining())
            return false;

        pos += n;
        return true;
    }

    bool string (bool mustNotBeEmpty)
    {
        const auto start = pos;

        while (pos < size && data[pos] != 0)
            ++pos;

        if (pos >= size)
            return false;

        const bool empty = pos == start;

        if (! isValidText (start, pos))
            return false;

        ++pos;
        return ! (mustNotBeEmpty && empty);
    }

    // JUCE walks texts by their UTF-8 sequences and may step past the end
    // of a text whose last sequence is cut short: such texts are refused.
    bool isValidText (size_t start, size_t end) const
    {
        const auto length = end - start;

        if (length > (size_t) std::numeric_limits<int>::max())
            return false;

        return juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data + start), (int) length);
    }

    // A text value: its bytes up to the first zero (or all of them).
    bool textValue (size_t length)
    {
        if (length > remaining())
            return false;

        size_t end = pos;

        while (end < pos + length && data[end] != 0)
            ++end;

        if (! isValidText (pos, end))
            return false;

        pos += length;
        return true;
    }

    // A compressed integer: a size byte (at most 4 value bytes, the top bit
    // for the sign) and its bytes.
    bool compressedInt (std::int64_t& result)
    {
        if (remaining() < 1)
            return false;

        const auto sizeByte = data[pos++];
        const int numValueBytes = sizeByte & 0x7f;

        if (numValueBytes > 4 || remaining() < (size_t) numValueBytes)
            return false;

        std::uint32_t v = 0;

        for (int i = 0; i < numValueBytes; ++i)
            v |= (std::uint32_t) data[pos++] << (8 * i);

        // JUCE negates the value as an int: a magnitude above INT_MAX has no
        // such form.
        if (v > 0x7fffffffu)
            return false;

        result = (sizeByte & 0x80) != 0 ? -(std::int64_t) v : (std::int64_t) v;
        return true;
    }

    bool count (int& result)
    {
        std::int64_t v = 0;

        if (! compressedInt (v) || v < 0)
            return false;

        result = (int) v;
        return true;
    }

    bool value (int depth)
    {
        if (depth > maxDepth)
            return false;

        std::int64_t numBytes = 0;

        if (! compressedInt (numBytes))
            return false;

        // JUCE reads nothing more for a size of zero or below.
        if (numBytes <= 0)
            return true;

        if (remaining() < 1)
            return false;

        const auto marker = data[pos++];
        const auto payload = (size_t) (numBytes - 1);

        switch (marker)
        {
            case markerInt:       return skip (4);
            case markerInt64:     return skip (8);
            case markerDouble:    return number();
            case markerBoolTrue:
            case markerBoolFalse: return true;
            case markerString:    return textValue (payload);
            case markerBinary:    return skip (payload);

            case markerArray:
            {
                int numElements = 0;

                if (! count (numElements))
                    return false;

                // Every element needs at least its size byte.
                if ((size_t) numElements > remaining())
                    return false;

                for (int i = 0; i < numElements; ++i)
                    if (! value (depth + 1))
                        return false;

                return true;
            }

            default:
                return skip (payload);
        }
    }

    const std::uint8_t* const data;
    const size_t size;
    const int maxDepth;
    size_t pos = 0;
};

// NaN values (and those inside arrays) become void (see read()).
void voidNotANumbers (juce::var& v)
{
    if (v.isDouble() && std::isnan ((double) v))
        v = juce::var();
    else if (auto* elements = v.getArray())
        for (auto& e : *elements)
            voidNotANumbers (e);
}

void voidNotANumbers (juce::ValueTree& tree)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        auto value = tree[name];

        if ((value.isDouble() && std::isnan ((double) value)) || value.isArray())
        {
            voidNotANumbers (value);
            tree.setProperty (name, value, nullptr);
        }
    }

    for (auto child : tree)
        voidNotANumbers (child);
}

// Walks an XML text as JUCE's XML parser reads it (elements, quoted
// attribute values, text, comments, CDATA sections, processing instructions
// outside the elements, a document type before the first element) and fails
// at anything outside plain XML: a document type with an internal subset or
// after the prolog, an entity other than the predefined and numeric ones, a
// tag that JUCE's parser would read in its own way (a gap after "<", an
// attribute without a quoted value, a comment inside a tag), a processing
// instruction inside an element (on which JUCE's parser can loop for ever),
// a construct cut short, or elements nested deeper than the limit. On the texts it accepts, every element that JUCE's parser
// enters is one that the walk counts, so the parser never nests deeper than
// the walk allows.
class XmlWalker
{
public:
    XmlWalker (const juce::String& text, int depth) : p (text.getCharPointer()), maxDepth (depth) {}

    bool document()
    {
        int depth = 0;

        // Until anything but blanks, comments and processing instructions
        // came: where JUCE's parser takes a document type.
        bool inProlog = true;

        for (;;)
        {
            const auto c = *p;

            if (c == 0)
                return true;

            if (c == '&')
            {
                if (! entity())
                    return false;

                inProlog = false;
            }
            else if (c != '<')
            {
                inProlog = inProlog && juce::CharacterFunctions::isWhitespace (c);
                ++p;
            }
            else if (inProlog && startsWith ("<!DOCTYPE"))
            {
                if (! documentType())
                    return false;

                inProlog = false;
            }
            else if (startsWith ("<!--"))
            {
                if (! skipPast (4, "-->"))
                    return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                inProlog = false;

                if (! skipPast (9, "]]>"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                // Only outside the elements: inside one, JUCE's parser steps
                // over the instruction, finds text, steps back to read the
                // text from the instruction on and loops there for ever
                // ("<T><?x?>t</T>").
                if (depth > 0 || ! skipPast (2, "?>"))
                    return false;
            }
            else if (startsWith ("</"))
            {
                inProlog = false;
                p += 2;

                if (! name())
                    return false;

                spaces();

                if (*p != '>')
                    return false;

                ++p;
                depth = juce::jmax (0, depth - 1);
            }
            else
            {
                inProlog = false;
                ++p;
                bool opens = false;

                if (! startTag (opens))
                    return false;

                if (numElements < std::numeric_limits<int>::max())
                    ++numElements;

                if (opens && ++depth > maxDepth)
                    return false;
            }
        }
    }

    // The start tags walked so far.
    int numElements = 0;

private:
    // The characters of JUCE's XML names.
    static bool isNameChar (juce::juce_wchar c) noexcept
    {
        if (c < 128)
            return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';

        return c >= 160 && juce::CharacterFunctions::isLetterOrDigit (c);
    }

    bool startsWith (const char* ascii) const noexcept
    {
        auto q = p;

        for (; *ascii != 0; ++ascii, ++q)
            if (*q != (juce::juce_wchar) *ascii)
                return false;

        return true;
    }

    // Steps over the opener and then past the closer; false when the closer
    // never comes.
    bool skipPast (int openerLength, const char* closer)
    {
        p += openerLength;

        while (*p != 0)
        {
            if (startsWith (closer))
            {
                p += (int) std::strlen (closer);
                return true;
            }

            ++p;
        }

        return false;
    }

    bool name()
    {
        const auto start = p;

        while (isNameChar (*p))
            ++p;

        return p != start;
    }

    void spaces()
    {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
    }

    // At "<!DOCTYPE": a document type without an internal subset (no "[",
    // so no entity declarations: JUCE's parser would expand their entities
    // without a bound), read up to the ">" that ends it as JUCE's parser
    // finds it (counting "<" and ">"). JUCE only reads the document type for
    // an entity that is neither predefined nor numeric, which the walk
    // refuses, so an external one is never looked for either.
    bool documentType()
    {
        p += 9;

        for (int open = 1; open > 0; ++p)
        {
            const auto c = *p;

            if (c == 0 || c == '[')
                return false;

            if (c == '<')
                ++open;
            else if (c == '>')
                --open;
        }

        return true;
    }

    // At "&": one of the predefined entities or a numeric one.
    bool entity()
    {
        ++p;

        for (const auto* known : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            if (startsWith (known))
            {
                p += (int) std::strlen (known);
                return true;
            }
        }

        if (*p != '#')
            return false;

        ++p;
        const bool hex = *p == 'x' || *p == 'X';

        if (hex)
            ++p;

        int numDigits = 0;

        for (; *p != ';'; ++p)
        {
            const auto c = *p;
            const bool isDigit = hex ? juce::CharacterFunctions::getHexDigitValue (c) >= 0 : (c >= '0' && c <= '9');

            if (! isDigit || ++numDigits > (hex ? 8 : 12))
                return false;
        }

        ++p;
        return numDigits > 0;
    }

    // After "<": the name and the attributes up to ">" (opens an element)
    // or "/>" (does not).
    bool startTag (bool& opens)
    {
        if (! name())
            return false;

        for (;;)
        {
            spaces();

            if (startsWith ("/>"))
            {
                p += 2;
                opens = false;
                return true;
            }

            if (*p == '>')
            {
                ++p;
                opens = true;
                return true;
            }

            if (! name())
                return false;

            spaces();

            if (*p != '=')
                return false;

            ++p;
            spaces();

            const auto quote = *p;

            if (quote != '"' && quote != '\'')
                return false;

            ++p;

            while (*p != quote)
            {
                if (*p == 0)
                    return false;

                if (*p == '&')
                {
                    if (! entity())
                        return false;
                }
                else
                {
                    ++p;
                }
            }

            ++p;
        }
    }

    juce::String::CharPointerType p;
    const int maxDepth;
};


// JUCE's JSON writer escapes a character beyond U+FFFF as a pair of \u
// escapes (UTF-16 surrogates), but its parser turns each escape into a
// character of its own, so such a character comes back as two surrogate
// code points that no valid UTF-8 text holds. The strings (and keys) of a
// parsed value get them joined again; a surrogate without its partner
// becomes U+FFFD.
bool isSurrogate (juce::juce_wchar c) noexcept
{
    return c >= 0xd800 && c <= 0xdfff;
}

bool holdsSurrogate (const juce::String& s) noexcept
{
    for (auto p = s.getCharPointer(); ! p.isEmpty();)
        if (isSurrogate (p.getAndAdvance()))
            return true;

    return false;
}

juce::String joinSurrogates (const juce::String& s)
{
    juce::MemoryOutputStream out ((size_t) s.getNumBytesAsUTF8() + 1);

    for (auto p = s.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();

        if (c >= 0xd800 && c <= 0xdbff)
        {
            auto next = p;
            const auto low = next.getAndAdvance();

            if (low >= 0xdc00 && low <= 0xdfff)
            {
                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                p = next;
            }
            else
            {
                c = 0xfffd;
            }
        }
        else if (isSurrogate (c))
        {
            c = 0xfffd;
        }

        out.appendUTF8Char (c);
    }

    return out.toUTF8();
}

void joinSurrogatesIn (juce::var& v)
{
    if (v.isString())
    {
        if (const auto s = v.toString(); holdsSurrogate (s))
            v = joinSurrogates (s);
    }
    else if (auto* a = v.getArray())
    {
        for (auto& element : *a)
            joinSurrogatesIn (element);
    }
    else if (auto* o = v.getDynamicObject())
    {
        auto& properties = o->getProperties();
        auto keysToJoin = false;

        for (int i = 0; i < properties.size(); ++i)
        {
            if (auto* value = properties.getVarPointerAt (i))
                joinSurrogatesIn (*value);

            keysToJoin = keysToJoin || holdsSurrogate (properties.getName (i).toString());
        }

        if (keysToJoin)
        {
            // Rebuilt in the same order.
            juce::NamedValueSet joined;

            for (const auto& p : properties)
                joined.set (holdsSurrogate (p.name.toString()) ? juce::Identifier (joinSurrogates (p.name.toString())) : p.name,
                            p.value);

            properties = joined;
        }
    }
}

// The parser can only have made surrogates from an escape of one.
void joinEscapedSurrogates (const juce::String& text, juce::var& parsed)
{
    if (text.containsIgnoreCase ("\\ud"))
        joinSurrogatesIn (parsed);
}

// A file's bytes as text, as JUCE reads a file's text: UTF-16 after its
// byte-order mark, UTF-8 otherwise (after its mark, when it has one). Bytes
// that are not well-formed UTF-8 give an empty text: JUCE would read them as
// another code page, or, where its own lax check passes them (overlong
// forms, surrogates), keep them as they are for its parser to step over.
juce::String textOfFile (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    auto size = bytes.getSize();

    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data) || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data)))
        return size <= (size_t) std::numeric_limits<int>::max() ? juce::String::createStringFromData (data, (int) size) : juce::String();

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
    {
        data += 3;
        size -= 3;
    }

    if (size == 0 || size > (size_t) std::numeric_limits<int>::max() || ! ZipDirectory::isWellFormedUtf8 (data, size))
        return {};

    return juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
}

} // namespace

bool ValueTreeReader::isWellFormedText (const juce::String& text) noexcept
{
    // Measured by its bytes: JUCE's own count (getNumBytesAsUTF8) walks the
    // characters and ends at a stray continuation byte, which it reads as
    // the character 0.
    const auto* bytes = text.toRawUTF8();
    return ZipDirectory::isWellFormedUtf8 (bytes, std::strlen (bytes));
}

bool ValueTreeReader::isSafeToParseXml (const juce::String& text)
{
    if (! isWellFormedText (text))
        return false;

    XmlWalker walker (text, maxDepth);
    return walker.document();
}

int ValueTreeReader::countXmlElements (const juce::String& text)
{
    if (! isWellFormedText (text))
        return -1;

    XmlWalker walker (text, maxDepth);
    return walker.document() ? walker.numElements : -1;
}

std::unique_ptr<juce::XmlElement> ValueTreeReader::parseXml (const juce::String& text)
{
    if (! isSafeToParseXml (text))
        return {};

    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> ValueTreeReader::parseXmlFile (const juce::File& file, size_t maxBytes)
{
    if (! file.existsAsFile())
        return {};

    juce::FileInputStream in (file);

    if (! in.openedOk() || in.getTotalLength() < 0 || (juce::uint64) in.getTotalLength() > (juce::uint64) maxBytes)
        return {};

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) juce::jmin ((juce::uint64) maxBytes + 1, (juce::uint64) std::numeric_limits<ssize_t>::max()));

    if (bytes.getSize() > maxBytes)
        return {};

    return parseXml (textOfFile (bytes));
}

juce::ValueTree ValueTreeReader::readXml (const juce::String& text)
{
    if (const auto xml = parseXml (text))
        return juce::ValueTree::fromXml (*xml);

    return {};
}

juce::ValueTree ValueTreeReader::readXmlFile (const juce::File& file, size_t maxBytes)
{
    if (const auto xml = parseXmlFile (file, maxBytes))
        return juce::ValueTree::fromXml (*xml);

    return {};
}

bool ValueTreeReader::isSafeToParseJson (const juce::String& text)
{
    if (! isWellFormedText (text))
        return false;

    constexpr int maxDigits = 18;
    constexpr int maxExponentDigits = 9;

    int depth = 0, digits = 0;
    juce::juce_wchar quote = 0, previous = 0;
    bool escaped = false, inExponent = false, inFraction = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (quote != 0)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                quote = 0;

            previous = c;
            continue;
        }

        const bool isDigit = c >= '0' && c <= '9';

        // An exponent mark after a digit or a decimal point starts the digits
        // of an exponent (a sign may come between).
        if ((c == 'e' || c == 'E') && ((previous >= '0' && previous <= '9') || previous == '.'))
            inExponent = true;
        else if (! isDigit && ! ((c == '+' || c == '-') && (previous == 'e' || previous == 'E') && inExponent))
            inExponent = false;

        // The digits after a decimal point that follows a digit: the parser
        // hands the number to the double reader there, which keeps at most
        // 18 significant digits of any run.
        if (c == '.' && previous >= '0' && previous <= '9')
            inFraction = true;
        else if (! isDigit)
            inFraction = false;

        digits = isDigit && ! inFraction ? digits + 1 : 0;

        if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[' || c == '{')
            ++depth;
        else if (c == ']' || c == '}')
            --depth;

        if (depth > maxDepth || digits > (inExponent ? maxExponentDigits : maxDigits))
            return false;

        previous = c;
    }

    return true;
}

// readJson and parseJson give a character beyond U+FFFF that the text holds
// as a pair of \u escapes (the form juce::JSON::toString writes) back as
// that one character, in strings and keys (see joinSurrogatesIn above).
juce::var ValueTreeReader::readJson (const juce::String& text)
{
    if (! isSafeToParseJson (text))
        return {};

    auto parsed = juce::JSON::parse (text);
    joinEscapedSurrogates (text, parsed);
    return parsed;
}

juce::Result ValueTreeReader::parseJson (const juce::String& text, juce::var& result)
{
    result = juce::var();

    if (! isWellFormedText (text))
        return juce::Result::fail (malformedTextMessage);

    if (! isSafeToParseJson (text))
        return juce::Result::fail (refusedJsonMessage);

    const auto parsed = juce::JSON::parse (text, result);

    if (parsed.wasOk())
        joinEscapedSurrogates (text, result);

    if (parsed.wasOk() && result.isVoid())
        return juce::Result::fail (noJsonMessage);

    return parsed;
}

bool ValueTreeReader::isSafeToRead (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return false;

    Walker walker (static_cast<const std::uint8_t*> (data), numBytes, maxDepth);
    return walker.tree (0);
}

juce::ValueTree ValueTreeReader::read (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    Walker walker (static_cast<const std::uint8_t*> (data), numBytes, maxDepth);

    if (! walker.tree (0))
        return {};

    juce::MemoryInputStream in (data, numBytes, false);
    auto tree = juce::ValueTree::readFromStream (in);

    if (walker.foundNotANumber)
        voidNotANumbers (tree);

    return tree;
}

juce::ValueTree ValueTreeReader::read (const juce::MemoryBlock& block)
{
    return read (block.getData(), block.getSize());
}

juce::ValueTree ValueTreeReader::readFromStream (juce::InputStream& input, size_t maxBytes)
{
    juce::MemoryBlock block;
    input.readIntoMemoryBlock (block, (ssize_t) juce::jmin (maxBytes, (size_t) std::numeric_limits<ssize_t>::max()));
    return read (block);
}

double ValueTreeReader::leadingNumber (const juce::String& text) noexcept
{
    const char* begin = text.getCharPointer().findEndOfWhitespace().getAddress();
    const char* end = text.toRawUTF8() + text.getNumBytesAsUTF8();

    if (begin != end && *begin == '+')
        ++begin;

    double d = 0.0;

    if (const auto r = std::from_chars (begin, end, d); r.ec != std::errc())
        return std::numeric_limits<double>::quiet_NaN();

    return d;
}

namespace
{

// The value as a double by the rules of toInt; NaN when it is no number.
double numberOf (const juce::var& v) noexcept
{
    if (v.isInt() || v.isInt64())
        return (double) (juce::int64) v;

    if (v.isBool())
        return (bool) v ? 1.0 : 0.0;

    if (v.isDouble())
        return (double) v;

    if (v.isString())
        return ValueTreeReader::leadingNumber (v.toString());

    return std::numeric_limits<double>::quiet_NaN();
}

// 2^63: the first double beyond the range of int64 (int64's largest value
// rounds up to it).
constexpr double int64Limit = 9223372036854775808.0;

} // namespace

int ValueTreeReader::toInt (const juce::var& v, int min, int max, int fallback) noexcept
{
    if (v.isInt())
        return juce::jlimit (min, max, (int) v);

    return clampToInt (numberOf (v), min, max, fallback);
}

double ValueTreeReader::toDouble (const juce::var& v, double min, double max, double fallback) noexcept
{
    return clampToDouble (numberOf (v), min, max, fallback);
}

float ValueTreeReader::toFloat (const juce::var& v, float fallback) noexcept
{
    return clampToFloat (numberOf (v), fallback);
}

float ValueTreeReader::toFloat (const juce::var& v, float min, float max, float fallback) noexcept
{
    return (float) clampToDouble (numberOf (v), (double) min, (double) max, (double) fallback);
}

int ValueTreeReader::clampToInt (double value, int min, int max, int fallback) noexcept
{
    if (! std::isfinite (value))
        return fallback;

    // Within [min, max] after the clamp, so the cast is defined.
    return (int) juce::jlimit ((double) min, (double) max, value);
}

juce::int64 ValueTreeReader::clampToInt64 (double value, juce::int64 min, juce::int64 max, juce::int64 fallback) noexcept
{
    if (! std::isfinite (value))
        return fallback;

    // Compared as doubles first: min and max may not be exact doubles.
    if (value >= int64Limit || value >= (double) max)
        return max;

    if (value < -int64Limit || value <= (double) min)
        return min;

    return juce::jlimit (min, max, (juce::int64) value);
}

float ValueTreeReader::clampToFloat (double value, float fallback) noexcept
{
    constexpr auto largest = (double) std::numeric_limits<float>::max();
    return (float) clampToDouble (value, -largest, largest, (double) fallback);
}

double ValueTreeReader::clampToDouble (double value, double min, double max, double fallback) noexcept
{
    return std::isfinite (value) ? juce::jlimit (min, max, value) : fallback;
}

int ValueTreeReader::toInt (const juce::var& v, int fallback) noexcept
{
    if (v.isInt())
        return (int) v;

    if (v.isBool())
        return (bool) v ? 1 : 0;

    double d = std::numeric_limits<double>::quiet_NaN();

    if (v.isInt64())
        d = (double) (juce::int64) v;
    else if (v.isDouble())
        d = (double) v;
    else if (v.isString())
        d = leadingNumber (v.toString());

    if (! std::isfinite (d) || d < (double) std::numeric_limits<int>::min() || d > (double) std::numeric_limits<int>::max())
        return fallback;

    return (int) d;
}

juce::int64 ValueTreeReader::toInt64 (const juce::var& v, juce::int64 fallback) noexcept
{
    if (v.isInt() || v.isInt64())
        return (juce::int64) v;

    const auto d = toDouble (v, std::numeric_limits<double>::quiet_NaN());

    // 2^63 is exact as a double; every double below it converts.
    constexpr auto limit = 9223372036854775808.0;

    if (! std::isfinite (d) || d < -limit || d >= limit)
        return fallback;

    return (juce::int64) d;
}

double ValueTreeReader::toDouble (const juce::var& v, double fallback) noexcept
{
    double d = std::numeric_limits<double>::quiet_NaN();

    if (v.isInt() || v.isInt64())
        d = (double) (juce::int64) v;
    else if (v.isBool())
        d = (bool) v ? 1.0 : 0.0;
    else if (v.isDouble())
        d = (double) v;
    else if (v.isString())
        d = leadingNumber (v.toString());

    return std::isfinite (d) ? d : fallback;
}

juce::String ValueTreeReader::toText (const juce::var& v)
{
    if (v.isDouble() && std::isnan ((double) v))
        return "nan";

    return v.toString();
}

juce::int64 ValueTreeReader::getBase64Size (const juce::String& text, size_t slackBytes) noexcept
{
    auto p = text.getCharPointer();
    juce::int64 numBytes = 0;

    while (! p.isEmpty() && *p != '.')
    {
        const auto c = p.getAndAdvance();

        if (c < '0' || c > '9')
            return -1;

        numBytes = numBytes * 10 + (juce::int64) (c - '0');

        // Beyond anything a text can hold (checked before the number could
        // wrap).
        if (numBytes > ((juce::int64) 1 << 48))
            return -1;
    }

    if (p.isEmpty())
        return -1;

    // JUCE's alphabet: '.', the letters, the digits and '+'; each character
    // carries six bits. JUCE counts the bits it has decoded in an int: a text
    // whose bits overflow it is refused as well.
    juce::int64 numChars = 0;

    for (auto c = p + 1; ! c.isEmpty(); ++c)
    {
        const auto ch = *c;

        if (! (ch == '.' || ch == '+' || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')))
            return -1;

        ++numChars;
    }

    // (The slack is a small constant of the caller's format; it is capped so
    // that the sum cannot wrap.)
    const auto slack = (juce::int64) juce::jmin (slackBytes, (size_t) 1 << 20);

    if (numBytes > numChars * 6 / 8 + slack || numChars > (juce::int64) std::numeric_limits<int>::max() / 6)
        return -1;

    return numBytes;
}

bool ValueTreeReader::fromBase64 (const juce::String& text, juce::MemoryBlock& target, size_t maxBytes, size_t slackBytes)
{
    target.reset();

    const auto numBytes = getBase64Size (text, slackBytes);

    if (numBytes < 0 || (juce::uint64) numBytes > (juce::uint64) maxBytes)
        return false;

    if (! target.fromBase64Encoding (text))
    {
        target.reset();
        return false;
    }

    return true;
}

} // namespace vantor
