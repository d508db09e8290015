#pragma once

// Reading JUCE's binary value-tree form (and its XML form) from bytes that
// may be damaged or hostile (downloaded libraries, user presets, pool
// archives). JUCE's own reader trusts every count it reads: a damaged count
// makes it reserve gigabytes, loop far past the end of the data or recurse
// until the stack ends, and it steps past the end of a text whose last UTF-8
// sequence is cut short. The check here walks the whole form first, with
// every count bounded by the bytes that are left and the nesting bounded,
// and only then hands the bytes to JUCE.
//
// Threads: any; the functions keep no state.

#include <juce_data_structures/juce_data_structures.h>

#include <limits>
#include <memory>

namespace vantor
{

struct ValueTreeReader
{
    // Deepest nesting of trees (and of arrays inside properties) accepted.
    static constexpr int maxDepth = 256;

    //==========================================================================
    // Stored values as numbers, with the rules of toInt below: integers and
    // booleans (0 or 1) as they are, finite doubles, and texts by the number
    // they start with; anything else (a missing value, NaN, an infinity, a
    // text without a number, an array, an object) gives the fallback. JUCE's
    // own conversions of a var (and C++'s conversions of a double) are
    // undefined for NaN, the infinities and values beyond the target's range,
    // all of which stored data may carry: these never make such a cast.

    // A whole number (a fraction is cut off) clamped to min ... max.
    static int toInt (const juce::var& v, int min, int max, int fallback) noexcept;

    // A finite number clamped to min ... max (toDouble below without a
    // range).
    static double toDouble (const juce::var& v, double min, double max, double fallback) noexcept;

    // A finite number clamped to the range of float, or to min ... max.
    static float toFloat (const juce::var& v, float fallback) noexcept;
    static float toFloat (const juce::var& v, float min, float max, float fallback) noexcept;

    // The same rules for numbers that arrive as doubles from outside (a
    // host's transport, a settings file) or were computed from them: NaN and
    // the infinities give the fallback, other values are clamped (whole
    // numbers cut towards zero).
    static int clampToInt (double value, int min, int max, int fallback) noexcept;
    static juce::int64 clampToInt64 (double value, juce::int64 min, juce::int64 max, juce::int64 fallback) noexcept;
    static float clampToFloat (double value, float fallback) noexcept;
    static double clampToDouble (double value, double min, double max, double fallback) noexcept;

    //==========================================================================

    // True when JUCE's reader can read these bytes without reading past their
    // end, without a count larger than the bytes that are left and without
    // a property name that one tree holds twice.
    static bool isSafeToRead (const void* data, size_t numBytes);

    // The tree in the bytes, or an invalid tree when they are not a readable
    // binary value tree (see isSafeToRead) or hold an empty tree. A double
    // that is NaN (in a property, or in an array inside one) is read as a
    // void value, which the conversions treat as no number either: JUCE
    // turns a NaN into text with an undefined conversion, which printing a
    // tree or comparing a value with a text does.
    static juce::ValueTree read (const void* data, size_t numBytes);
    static juce::ValueTree read (const juce::MemoryBlock& block);

    // Reads the rest of the stream (at most maxBytes) and then as read().
    static juce::ValueTree readFromStream (juce::InputStream& input, size_t maxBytes = 1u << 30);

    // True when the text's bytes are well-formed UTF-8 (no stray
    // continuation byte, cut-short sequence, overlong form, surrogate or
    // value past U+10FFFF). JUCE's character walks step past a text's end
    // on a cut-short sequence and its XML parser can loop for ever on
    // malformed ones: every text from outside is checked so before a walk
    // (the XML and JSON checks below begin with it).
    static bool isWellFormedText (const juce::String& text) noexcept;

    // True when the text is plain XML that JUCE's XML parser reads without
    // running out of stack: JUCE's parser (and the conversion to a tree)
    // recurse once per nested element, and a document type lets a text
    // define entities that expand into themselves or name files to read. The
    // check walks the text as JUCE's parser does and accepts only elements
    // nested at most maxDepth deep, attributes with quoted values, text,
    // comments, CDATA sections, processing instructions outside the
    // elements (JUCE's parser can loop for ever on one inside) and the predefined
    // and numeric entities, a document type without an internal subset
    // ("<!DOCTYPE svg PUBLIC ...>", as editors write it) before the first
    // element; anything else (a document type with entity declarations among
    // it) fails, and so does a text that fails isWellFormedText.
    static bool isSafeToParseXml (const juce::String& text);

    // The number of elements of a text that passes isSafeToParseXml (its
    // start tags), or -1 for one that fails it. One walk, as that check.
    static int countXmlElements (const juce::String& text);

    // True when JUCE's JSON parser reads the text without running out of
    // stack or overflowing its arithmetic: it recurses once per nested array
    // or object, adds up the digits of an integer in 64 bits and those of an
    // exponent in an int, without a check. The walk follows strings in
    // either quote (with their escapes) as the parser does and accepts
    // arrays and objects nested at most maxDepth deep, runs of at most 18
    // digits (a fraction, after a digit and a decimal point, may be longer)
    // and exponents of at most 9; a text that fails isWellFormedText fails.
    static bool isSafeToParseJson (const juce::String& text);

    // The array or object of a JSON text as juce::JSON::parse reads it, or
    // void when the text fails isSafeToParseJson or is no such JSON.
    static juce::var readJson (const juce::String& text);

    // The array or object of a JSON text, as readJson, with a reason when
    // there is none: a text that is not well-formed UTF-8 gives
    // malformedTextMessage, one that fails isSafeToParseJson otherwise
    // refusedJsonMessage, one that JUCE's parser cannot read gives its
    // message (a plain value such as "true" at the top among them, which
    // JUCE's parser refuses), and a blank text gives noJsonMessage (JUCE's
    // parser calls that a success with a void value). On failure the value
    // is void.
    static juce::Result parseJson (const juce::String& text, juce::var& result);
    static constexpr const char* refusedJsonMessage = "The text is nested too deeply or holds too long a number";
    static constexpr const char* malformedTextMessage = "The text is not valid UTF-8";
    static constexpr const char* noJsonMessage = "The text holds no JSON array or object";

    // The tree in a text of JUCE's XML form of a value tree (the element name
    // is the type, attributes are properties, child elements children), or an
    // invalid tree when the text fails isSafeToParseXml or is no XML document.
    static juce::ValueTree readXml (const juce::String& text);

    // The file's text (at most maxBytes; a longer file gives an invalid tree)
    // read as readXml. Invalid when the file cannot be read or its bytes
    // are not well-formed UTF-8 (after an optional byte-order mark; UTF-16
    // with its mark is read as JUCE reads it).
    static juce::ValueTree readXmlFile (const juce::File& file, size_t maxBytes = 1u << 30);

    // The XML element of a text that passes isSafeToParseXml, or null; the
    // same for a file's text (at most maxBytes: a longer, missing or
    // unreadable file gives null).
    static std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text);
    static std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, size_t maxBytes = 1u << 30);

    // A stored value as a whole number: integers and booleans as they are,
    // numbers and numeric texts when they lie within the range of int,
    // anything else (a missing value, a number beyond that range, no number
    // at all) gives the fallback. A text counts by the number it starts with
    // (after blanks: "12.7 Hz" is 12). JUCE's own conversion of a var to int
    // is undefined for doubles beyond that range, which stored data may
    // carry, and so is its reading of texts with long exponents.
    static int toInt (const juce::var& v, int fallback) noexcept;

    // The same rules for 64-bit whole numbers (sample offsets and lengths in
    // large files): a number beyond the range of int64 gives the fallback.
    static juce::int64 toInt64 (const juce::var& v, juce::int64 fallback) noexcept;

    // A finite number (integers, booleans, doubles, numeric texts as above);
    // NaN, the infinities and anything that is no number give the fallback.
    static double toDouble (const juce::var& v, double fallback) noexcept;

    // A value as text, as juce::var::toString writes it, except that a
    // double that is not a number gives "nan": JUCE's writer converts such a
    // double to int on its way, which is undefined (the infinities give
    // "inf" and "-inf" as JUCE writes them).
    static juce::String toText (const juce::var& v);

    // The number at the start of a text (after blanks, with an optional
    // sign), or NaN when it starts with none or the number lies beyond the
    // range or precision of a double (1e400, 1e-400). JUCE's own reading of
    // texts adds up the digits of an exponent in an int without a check,
    // which a stored or scripted text may overflow.
    static double leadingNumber (const juce::String& text) noexcept;

    // Decodes JUCE's MemoryBlock::toBase64Encoding form (the decimal byte
    // count, a ".", then JUCE's own six-bit characters) into target. JUCE's
    // decoder sizes the block by the stored count alone, so a damaged or
    // hostile count ("-1.", "4000000000.") reserves gigabytes; here the count
    // must be plain digits and no larger than the characters after the dot
    // can hold (or than maxBytes when that is smaller), and every character
    // after the dot must belong to JUCE's alphabet ('.', letters, digits,
    // '+'). False, with target emptied, for a text without a dot, with such a
    // count, with a foreign character or with more characters than JUCE's
    // decoder can count (over 357 million).
    // The byte count such a text states, once the checks above (all but
    // maxBytes) hold; -1 otherwise. Allocates nothing: callers may refuse a
    // text by its size before decoding it.
    //
    // slackBytes lets a count exceed what the characters hold by that many
    // bytes (JUCE's decoder zero-fills them): formats whose writers may
    // leave a few trailing zero bytes out ("5." reads as five zero bytes)
    // take such texts, still bounded by their length.
    static juce::int64 getBase64Size (const juce::String& text, size_t slackBytes = 0) noexcept;

    static bool fromBase64 (const juce::String& text, juce::MemoryBlock& target,
                            size_t maxBytes = std::numeric_limits<size_t>::max(), size_t slackBytes = 0);
};

} // namespace vantor
