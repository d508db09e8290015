#pragma once

// The check of the script fuzz targets: an error a script text raised must be
// a located error inside that text (a character index from 0 to the text's
// length, the line and column that index has) with a message, in the file
// the text was given as. Anything else aborts, which the fuzzer reports.

#include "scripting/engine/parser/CodeLocation.h"

#include <cstdlib>
#include <cstring>

namespace vantor::fuzz
{

inline void check (bool condition)
{
    if (! condition)
        std::abort();
}

// code is the text as the tokenizer reads it (well-formed UTF-8).
inline void checkErrorLiesInside (const VantorJavascriptEngine::RootObject::Error& e, const juce::String& code,
                                  const juce::String& fileName)
{
    const char* text = code.toRawUTF8();
    const auto length = (int) std::strlen (text);

    check (e.errorMessage.isNotEmpty());
    check (e.externalLocation == fileName);
    check (e.charIndex >= 0 && e.charIndex <= length);

    int lineFeeds = 0;

    for (int i = 0; i < e.charIndex; ++i)
        if (text[i] == '\n')
            ++lineFeeds;

    check (e.lineNumber == lineFeeds + 1);
    check (e.columnNumber >= 1 && e.columnNumber <= e.charIndex + 1);
}

} // namespace vantor::fuzz
