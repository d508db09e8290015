/*
 * Turns a position in a script's text into a line, a column, a byte offset and a short name, and
 * throws errors that carry them. Both raise methods end in Error::fromLocation, which takes the
 * numbers from the location. System exceptions are first turned into text by rethrowing the one
 * being handled, so that path works only inside a catch block.
 */
#include "scripting/engine/parser/CodeLocation.h"

#include "scripting/engine/CallDepth.h"
#include "scripting/engine/parser/ScriptCharacters.h"
#include "frontend/threads/LockHelpers.h"

#include <new>

namespace vantor
{

using CodeLocation = VantorJavascriptEngine::RootObject::CodeLocation;
using Error = VantorJavascriptEngine::RootObject::Error;

// The position must point into the member's own text, as cleaning may have produced another buffer
// than the argument's; this relies on program being declared before position.
CodeLocation::CodeLocation (const juce::String& code, const juce::String& file)
    : program (ScriptCharacters::makeWellFormed (code)),
      externalFile (ScriptCharacters::makeWellFormed (file)),
      position (program.getCharPointer())
{
}

CodeLocation::LineAndColumn CodeLocation::getLineAndColumn() const noexcept
{
    LineAndColumn result;

    const char* p = program.toRawUTF8();
    const char* end = position.getAddress();

    while (p < end && *p != 0)
    {
        const auto c = ScriptCharacters::read (p);

        if (c == '\n')
        {
            result.column = 1;
            ++result.line;
        }
        else
        {
            ++result.column;
        }
    }

    return result;
}

int CodeLocation::getCharIndex() const noexcept
{
    return (int) (position.getAddress() - program.getCharPointer().getAddress());
}

void CodeLocation::raiseError (const juce::String& message) const
{
    throw Error::fromLocation (*this, message);
}

void CodeLocation::raiseSystemError() const
{
    auto memoryRanOut = false;

    // Rethrows only to learn the type; the caller's exception stays current afterwards, so
    // describeCurrentException can rethrow it again.
    try
    {
        throw;
    }
    catch (const std::bad_alloc&)
    {
        memoryRanOut = true;
    }
    catch (...)
    {
    }

    // Must come before raiseError, which never returns.
    ScriptRunFault::note (memoryRanOut);
    raiseError (Error::describeCurrentException());
}

juce::String CodeLocation::getCallbackName() const
{
    if (program.startsWith ("function"))
    {
        // An anonymous "function(x)" has no name to give.
        if (! program.contains ("function "))
            return {};

        auto afterKeyword = program.fromFirstOccurrenceOf ("function ", false, false);

        if (afterKeyword.containsChar ('('))
            return afterKeyword.upToFirstOccurrenceOf ("(", false, false);

        return afterKeyword;
    }

    if (externalFile.isEmpty())
        return "onInit";

    // Without any separator the whole file text is returned.
    return externalFile.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);
}

juce::String Error::describeCurrentException()
{
    try
    {
        throw;
    }
    catch (const std::bad_alloc&)
    {
        return outOfMemoryText();
    }
    catch (...)
    {
        return LockHelpers::getCurrentExceptionText();
    }
}

const juce::String& Error::outOfMemoryText()
{
    static const juce::String text ("out of memory");
    return text;
}

Error Error::fromLocation (const CodeLocation& location, const juce::String& message)
{
    const auto lineAndColumn = location.getLineAndColumn();

    Error e;
    e.charIndex = location.getCharIndex();
    e.lineNumber = lineAndColumn.line;
    e.columnNumber = lineAndColumn.column;
    e.errorMessage = message;
    e.externalLocation = location.externalFile;
    return e;
}

} // namespace vantor
