#pragma once

// The string class object: the root's "String" property, whose methods a
// script calls on text values ("abc".indexOf("b")); the call node looks a
// method called on a text up here. Every method reads the value it is called
// on (the this-object) as text, except "fromCharCode", which ignores it.
// Positions and lengths count Unicode characters, not bytes; searches are
// case-sensitive; an argument that was not given reads as void (0 as a
// number, the empty text as a text). Numbers that select a position are
// read with ScriptValues::toInt (saturated, never an unchecked cast).
//
//   "substring" (start, end)  the characters from start (below 0: from 0) up
//                             to end (past the length: to the end); end at or
//                             before start, or missing, gives ""
//   "indexOf" (s)             first position of s, -1 when absent, 0 for ""
//   "lastIndexOf" (s)         last position of s, -1 when absent or for ""
//   "charAt" (i)              the character at i, "" outside the text
//   "charCodeAt" (i)          its code point, 0 outside the text
//   "fromCharCode" (code)     the text of that code point ("" for 0, a
//                             surrogate or a value outside Unicode)
//   "replace" (s, r)          every occurrence of s, left to right without
//                             overlap, replaced by r; "" for s changes
//                             nothing
//   "split" (separator)       the text cut at the separator's first
//                             character, empty parts kept, or into single
//                             characters for ""; void for an empty text
//   "splitCamelCase"          white space removed, then a new part before
//                             every run of digits and every run of capitals
//                             ("value2Go": value, 2, Go; "MIDIChannel" stays
//                             whole); an array, empty for ""
//   "toLowerCase", "toUpperCase"  Unicode's one-to-one case mappings, the
//                             same whatever the process locale
//   "capitalize"              the first character after every single space
//                             (and at the start) in upper case
//   "parseAsJSON"             the array or object of the JSON text, void when
//                             it is none or nests too deeply
//                             (ValueTreeReader::readJson)
//   "trim"                    without white space at both ends
//   "concat" (values...)      the text followed by every argument's text
//   "encrypt" (key)           Blowfish (juce::BlowFish's cipher) over the
//                             text's UTF-8 bytes, a zero byte and 1 to 8
//                             bytes of padding, each 8-byte block on its own
//                             with its halves read as little-endian words,
//                             written as JUCE's memory-block base-64 text
//                             ("<byte count>.<six-bit characters>"); the key
//                             is its first 72 UTF-8 bytes, "" acts as one
//                             zero byte
//   "decrypt" (key)           the reverse; a wrong key or a damaged text
//                             gives a meaningless text, never an error, and
//                             a text whose byte count its characters cannot
//                             hold (or that holds a character outside the
//                             alphabet) gives ""
//   "contains" (s)            whether s occurs (true for "")
//   "getTrailingIntValue"     the digits at the end as a 32-bit integer,
//                             negative after a "-", 0 without digits
//   "getIntValue"             the decimal integer at the start as a 64-bit
//                             integer (ScriptValues::parseInt64)
//   "hash"                    h = h * 101 + code point over the text, in 64
//                             bits with wrap-around
//   "fromFirstOccurrenceOf", "fromLastOccurrenceOf",
//   "upToFirstOccurrenceOf", "upToLastOccurrenceOf" (s)  the part after or
//                             before the first or last s, as juce::String's
//                             methods of those names cut it
//
// No method checks its argument count. The methods that make texts or
// arrays refuse what a single call could blow up: "replace" throws
// "replace: the result would be longer than 16777216 bytes"
// (ScriptValues::maxTextBytes), "concat" and "encrypt" the text bound's own
// "Text is too large: a text holds at most 16777216 bytes", "split" "split:
// the text has more than 4194304 parts" (ScriptValues::maxArrayLength) and
// "splitCamelCase" the same with its own name; the call node turns the text
// into a located error. Every method counts a step of the run's work for
// every KB of the text it is called on, and those that make many parts or
// blocks a step for each (ScriptDeadline), so a run out of time ends inside
// them or at the next one.
//
// Threads: the methods keep no state; any thread (they allocate).

#include "scripting/engine/VantorJavascriptEngine.h"

namespace vantor
{

struct VantorJavascriptEngine::RootObject::StringClass : public juce::DynamicObject
{

    // The most bytes of a key "encrypt" and "decrypt" use.
    static constexpr int maxKeyBytes = 72;

    StringClass();

    // "String", made once (by the first engine, on the thread that builds
    // it): the call node looks every method called on a text up under it.
    static const juce::Identifier& getClassName();

    // The Blowfish steps of "encrypt" and "decrypt" on bytes: pads (a zero
    // byte is the caller's) and enciphers every 8-byte block, little-endian
    // halves; deciphers a block count of a multiple of 8 and drops a valid
    // padding.
    static juce::MemoryBlock encryptBytes (const juce::MemoryBlock& plain, const juce::String& key);
    static juce::MemoryBlock decryptBytes (const juce::MemoryBlock& encrypted, const juce::String& key);
};

} // namespace vantor
