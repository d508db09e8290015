#pragma once

// Console: the global script object "Console" of every scripted module, the
// diagnostics of the script API. In the plug-in it is inert: the output
// methods do nothing, the assertions evaluate their arguments and form
// their failure texts, which go nowhere (nothing is thrown, the script goes
// on), "clear" raises the console's clear request (CodeHandler::requestClear)
// and "stop" holds the script in the script thread pool's sleep scope.
// Script text never reaches the object: the parser drops every expression
// that begins with "Console". It serves the method tables (binding by name
// and argument count), the debug views, the code completion and C++
// callers.
//
// Methods in registration order (argument count), each answering undefined:
// print (1), startBenchmark (0), stopBenchmark (0), stop (1), clear (0),
// blink (0), assertTrue (1), assertEqual (2), assertIsDefined (1),
// assertIsObjectOrArray (1), assertLegalNumber (1), breakInDebugger (0),
// assertNoString (1).
//
// Failure texts (formed only while a misuse sink listens, see
// ScriptingBaseObjects.h, so that an assertion on the audio thread does not
// allocate otherwise): "Assertion failure: condition is false", "...: values
// are unequal", "...: value is undefined", "...: value is not object or
// array. Type: <type>", "...: value is not a number. Type: <type> Value:
// <text>", "...: value is not a legal number. Value: <text>" and
// "Assertion failure: <the string>"; "Breakpoint in UI Thread" for a stop
// outside the script, sample-loading and audio threads.
//
// Type names: "void", "string", "number" (int, int64, double, bool),
// "function" (a script function, an inline function, a native method),
// "object" (objects and arrays), else "undefined".
//
// assertLegalNumber makes two checks: the value is a number (int, int64,
// double or bool); its double read as a float is zero or a normal number
// (NaN, the infinities, magnitudes beyond a float's range and float
// subnormals fail; what is no number reads as 0 and passes).
//
// stop (condition): nothing when the condition is false or the calling
// thread is none of the script, sample-loading and audio threads; else the
// sleep scope (which does nothing on an audio thread), and the time spent
// in it is added to the running script's deadline.
//
// Threads: any thread that runs a script. clear touches one atomic flag.

#include "scripting/objects/ScriptingBaseObjects.h"

#include <atomic>

namespace vantor::ScriptingApi
{

class Console : public ApiClass,
                public ScriptingObject
{
public:
    explicit Console (ProcessorWithScriptingContent* owner);

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName() { return "Console"; }

    // Every method in registration order.
    static const juce::Array<MethodInfo>& getMethodList();

    // The type name of a value (see above).
    static juce::String getTypeName (const juce::var& value);

    // Whether the value's double, as a float, is zero or a normal number.
    static bool isLegalFloat (const juce::var& value) noexcept;

    void startBenchmark() noexcept;
    double getBenchmarkStart() const noexcept { return benchmarkStart.load(); }
    void stop (bool condition);
    void clear() noexcept;

    void assertTrue (bool condition) const;
    void assertEqual (const juce::var& v1, const juce::var& v2) const;
    void assertIsDefined (const juce::var& value) const;
    void assertIsObjectOrArray (const juce::var& value) const;
    void assertLegalNumber (const juce::var& value) const;
    void assertNoString (const juce::var& value) const;

private:
    MainController* getMainController() const noexcept;

    // Where the console is used, for the sleep scope; nothing sets it.
    juce::Identifier locationCallback;
    int locationLine = -1;

    std::atomic<double> benchmarkStart { 0.0 };

    JUCE_DECLARE_NON_COPYABLE (Console)
};

} // namespace vantor::ScriptingApi
