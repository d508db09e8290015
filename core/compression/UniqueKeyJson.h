#pragma once

// The checked JSON reader (ValueTreeReader::readJson) with messages and with
// the key check that JUCE's parser lacks: JUCE keeps the last of two equal
// keys of an object, so a request or a setting given twice would take
// whichever came last without a word. Here an object that holds a key twice
// (keys compared as decoded, so "k" and "\u006b" are one key) is refused.
//
// Threads: any; nothing is kept.

#include <juce_core/juce_core.h>

namespace vantor
{

// The array or object of the text, or void with the reason: "the text is
// nested too deeply or holds too long a number" (ValueTreeReader's bounds),
// "the text is no JSON array or object", "the key \"<key>\" is given twice".
juce::Result readJsonWithUniqueKeys (const juce::String& text, juce::var& result);

// The value as JSON text on one line that every JSON and JavaScript reader
// reads back unchanged: JUCE's writer gives a BEL character as "\a", which
// JSON lacks and JavaScript reads as a plain "a"; here it is "\u0007".
juce::String toStandardJson (const juce::var& value);

} // namespace vantor
