#pragma once

// Character handling of the script tokenizer and of code locations, the same
// on every machine: the letter and digit tests come from fixed Unicode tables
// (never from the C library, whose answers follow the process locale), and
// reading a character from UTF-8 text never passes the terminating zero byte,
// whatever bytes the text holds.
//
// Threads: stateless; any thread.

#include <juce_core/juce_core.h>

namespace vantor::ScriptCharacters
{

// A Unicode letter (general categories Lu, Ll, Lt, Lm, Lo).
bool isLetter (juce::juce_wchar c) noexcept;

// A Unicode decimal digit (general category Nd; 0 to 9 among them).
bool isDigit (juce::juce_wchar c) noexcept;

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

} // namespace vantor::ScriptCharacters
