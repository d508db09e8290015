#pragma once

// Character handling of the script tokenizer, of code locations and of the
// string methods, the same on every machine: the letter and digit tests and
// the case mappings come from fixed Unicode tables (never from the C library,
// whose answers follow the process locale: in the "C" locale it changes the
// case of ASCII letters only), and
// reading a character from UTF-8 text never passes the terminating zero byte,
// whatever bytes the text holds.
//
// Threads: stateless; any thread.

#include <juce_core/juce_core.h>

#include <string>

namespace vantor::ScriptCharacters
{

// A Unicode letter (general categories Lu, Ll, Lt, Lm, Lo).
bool isLetter (juce::juce_wchar c) noexcept;

// A Unicode decimal digit (general category Nd; 0 to 9 among them).
bool isDigit (juce::juce_wchar c) noexcept;

// The character in upper or in lower case by Unicode's one-to-one case
// mappings; a character without such a mapping is returned as it is (so
// U+00DF stays itself in upper case).
juce::juce_wchar toUpperCase (juce::juce_wchar c) noexcept;
juce::juce_wchar toLowerCase (juce::juce_wchar c) noexcept;

// A character with a lower-case form of its own: the capital and title-case
// letters, and the capital Roman numerals and circled letters.
bool isUpperCase (juce::juce_wchar c) noexcept;

// The well-formed text with every character mapped as above.
juce::String toUpperCase (const juce::String& text);
juce::String toLowerCase (const juce::String& text);

// Appends the UTF-8 form of a character (U+FFFD for a surrogate or a value
// past U+10FFFF).
void appendUtf8 (std::string& target, juce::juce_wchar c);

// Reads the character that starts at text and moves text past it. The steps
// are those of juce::CharPointer_UTF8::getAndAdvance (the lead byte, then as
// many continuation bytes as it announces and the text holds), so that the
// tokenizer, the string-literal reader and line counting stay on the same
// sequence starts. A malformed sequence (a stray continuation byte, a
// truncated sequence, a lead byte from 0xf8 on, an overlong form, a surrogate,
// a value past U+10FFFF) reads as U+FFFD. Must not be called on the
// terminating zero byte.
juce::juce_wchar read (const char*& text) noexcept;

// The text itself when it is well-formed UTF-8, otherwise a copy with U+FFFD
// in place of every malformed sequence (as read reads them). JUCE's own
// string operations assume well-formed text: texts from outside (script
// files, archives, paths) pass through this before any of them is used.
juce::String makeWellFormed (const juce::String& text);

// The UTF-8 bytes up to their first zero byte (or all of them) as a text,
// with U+FFFD in place of every malformed sequence. JUCE's constructors
// must never see malformed bytes: they measure such a text by its
// characters but copy it by its bytes.
juce::String fromUtf8Bytes (const char* data, size_t numBytes);

} // namespace vantor::ScriptCharacters
