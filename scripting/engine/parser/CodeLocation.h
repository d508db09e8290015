#pragma once

// CodeLocation: where a construct stands in a script: the whole program text
// (shared by reference), the file it came from (empty for a processor's own
// script) and a position inside the text. The tokenizer moves it to the start
// of every token; every syntax-tree node keeps a copy. A text that is not
// well-formed UTF-8 is taken with U+FFFD in place of each malformed sequence,
// and positions count in that text.
//
// Error: the located script error. Every parse error and every language
// error a node detects is thrown as one, built from the location of the
// construct at fault: the byte offset in the program text, line and column
// (both from 1; a UTF-8 sequence is one column, a line feed starts a new
// line, a carriage return is an ordinary character), the message and the
// file. The first error thrown while parsing ends the parse. What the system
// throws while a statement runs (a failed allocation, any standard
// exception, a refused lock) becomes the located error of that statement
// (BlockStatement, ControlFlowNodes.h).
//
// Threads: value types; a location belongs to the thread that parses or runs
// its tree (the program text is shared read-only).

#include "scripting/engine/VantorJavascriptEngine.h"

namespace vantor
{

struct VantorJavascriptEngine::RootObject::CodeLocation
{
    CodeLocation() noexcept = default;
    CodeLocation (const juce::String& code, const juce::String& file);

    // Line and column of the position, both counted from 1.
    struct LineAndColumn
    {
        int line = 1, column = 1;
    };

    LineAndColumn getLineAndColumn() const noexcept;

    // The byte offset of the position from the start of the program text.
    int getCharIndex() const noexcept;

    // Throws the located error for this position.
    [[noreturn]] void raiseError (const juce::String& message) const;

    // Inside a catch block of an exception that is no script error: throws
    // the located error for this position with its description
    // (Error::describeCurrentException) and notes that the system stopped
    // the run (ScriptRunFault, CallDepth.h).
    [[noreturn]] void raiseSystemError() const;

    // A short name of the code the location points into: the name after
    // "function " in a text that starts with "function" (up to the "("),
    // "onInit" for a processor's own code, else the file's name (after the
    // last "/" or "\").
    juce::String getCallbackName() const;

    juce::String program;
    juce::String externalFile;
    juce::String::CharPointerType position { program.getCharPointer() };
};

struct VantorJavascriptEngine::RootObject::Error
{
    static Error fromLocation (const CodeLocation& location, const juce::String& message);

    // Inside a catch block of an exception that is no script error (the
    // system's, not the script's): the message of the error it becomes:
    // "out of memory" for a failed allocation, what() of another standard
    // exception, the message of a refused lock, a thrown text itself, else
    // "unknown exception".
    static juce::String describeCurrentException();

    // "out of memory", made once before any script runs (the first engine
    // asks for it), so that a failure for lack of memory can be told without
    // any.
    static const juce::String& outOfMemoryText();

    int charIndex = -1;
    int lineNumber = -1;
    int columnNumber = -1;
    juce::String errorMessage;
    juce::String externalLocation;
};

} // namespace vantor
