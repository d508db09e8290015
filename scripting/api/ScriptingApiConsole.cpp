/*
 * Binds the script names to small wrappers that recover the Console from the ApiClass pointer,
 * coerce the arguments and answer undefined; the work itself sits in member functions that C++ can
 * call directly. An assertion forms a text for dropMisuseText only when its test fails and
 * composesMisuseTexts agrees. Only stop and clear reach beyond the object, through the main
 * controller of the owning module, which may be null.
 */
#include "scripting/api/ScriptingApiConsole.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/CodeHandler.h"
#include "frontend/threads/KillStateHandler.h"
#include "scripting/engine/CallDepth.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <cmath>
#include <iterator>
#include <limits>

namespace vantor::ScriptingApi
{

namespace
{
using juce::var;
using KSH = MainController::KillStateHandler;

// The cast checks nothing at run time, so a wrapper that uses it may only be registered on a
// Console.
Console& self (ApiClass* o) noexcept
{
    return *static_cast<Console*> (o);
}

void nothing0 (var& r, ApiClass*) { r = var::undefined(); }
void nothing1 (var& r, ApiClass*, var) { r = var::undefined(); }

// Kept by hand beside the registrations in the constructor: a method added, removed or moved there
// needs the same change here, at the same position.
const ApiClass::MethodInfo methodList[] = {
    { "print", 1 }, { "startBenchmark", 0 }, { "stopBenchmark", 0 }, { "stop", 1 }, { "clear", 0 },
    { "blink", 0 }, { "assertTrue", 1 }, { "assertEqual", 2 }, { "assertIsDefined", 1 },
    { "assertIsObjectOrArray", 1 }, { "assertLegalNumber", 1 }, { "breakInDebugger", 0 },
    { "assertNoString", 1 }
};

// A bool counts as a number, so assertLegalNumber accepts true; a numeric string such as "12" does
// not count.
bool isNumber (const var& v) noexcept
{
    return v.isInt() || v.isInt64() || v.isDouble() || v.isBool();
}

} // namespace

// The 0 passed to ApiClass is the number of constants, and none is added below.
Console::Console (ProcessorWithScriptingContent* owner)
    : ApiClass (0),
      ScriptingObject (owner)
{
    addFunction1 ("print", nothing1);
    addFunction0 ("startBenchmark", [] (var& r, ApiClass* o) { self (o).startBenchmark(); r = var::undefined(); });
    addFunction0 ("stopBenchmark", nothing0);
    addFunction1 ("stop", [] (var& r, ApiClass* o, var a) { self (o).stop (ApiHelpers::toBoolArgument (a)); r = var::undefined(); });
    addFunction0 ("clear", [] (var& r, ApiClass* o) { self (o).clear(); r = var::undefined(); });
    addFunction0 ("blink", nothing0);
    addFunction1 ("assertTrue", [] (var& r, ApiClass* o, var a) { self (o).assertTrue (ApiHelpers::toBoolArgument (a)); r = var::undefined(); });
    addFunction2 ("assertEqual", [] (var& r, ApiClass* o, var a, var b) { self (o).assertEqual (a, b); r = var::undefined(); });
    addFunction1 ("assertIsDefined", [] (var& r, ApiClass* o, var a) { self (o).assertIsDefined (a); r = var::undefined(); });
    addFunction1 ("assertIsObjectOrArray", [] (var& r, ApiClass* o, var a) { self (o).assertIsObjectOrArray (a); r = var::undefined(); });
    addFunction1 ("assertLegalNumber", [] (var& r, ApiClass* o, var a) { self (o).assertLegalNumber (a); r = var::undefined(); });
    addFunction0 ("breakInDebugger", nothing0);
    addFunction1 ("assertNoString", [] (var& r, ApiClass* o, var a) { self (o).assertNoString (a); r = var::undefined(); });
}

const juce::Array<ApiClass::MethodInfo>& Console::getMethodList()
{
    static const juce::Array<MethodInfo> list (methodList, (int) std::size (methodList));
    return list;
}

// Gives null without an owner; clear and the pool lookup in stop test for that.
MainController* Console::getMainController() const noexcept
{
    auto* owner = getScriptProcessor();
    return owner != nullptr ? owner->getScriptMainController() : nullptr;
}

//==============================================================================
juce::String Console::getTypeName (const juce::var& value)
{
    if (value.isVoid())
        return "void";

    if (value.isString())
        return "string";

    if (isNumber (value))
        return "number";

    // Must come before the object test: a callable is held as an object too and would otherwise be
    // named "object". For a value that holds no object the cast works on null and gives null.
    if (value.isMethod() || dynamic_cast<WeakCallbackHolder::CallableObject*> (value.getObject()) != nullptr)
        return "function";

    if (value.isObject() || value.isArray())
        return "object";

    // Reached by the undefined value, which JUCE keeps apart from void, and by binary data.
    return "undefined";
}

bool Console::isLegalFloat (const juce::var& value) noexcept
{
    // What is no number reads as 0. A double is read through the checked
    // conversion's rules only where it fits a float: beyond that (half a
    // step above the largest float rounds to infinity) it is no legal one.
    const auto d = isNumber (value) || value.isString() ? (double) value : 0.0;

    // NaN compares false with any limit, so the range test below would let it through.
    if (std::isnan (d))
        return false;

    // The largest float is 2^128 - 2^104 and half a step there is 2^103. The sum, 2^128 - 2^103,
    // is exact in a double and is the first value that rounds to infinity.
    constexpr auto largest = (double) std::numeric_limits<float>::max();
    const auto roundsToInfinity = largest + std::ldexp (1.0, 103);

    if (std::abs (d) >= roundsToInfinity)
        return false;

    // The range test has to precede this cast, since converting a double outside the float range
    // is undefined in C++. Tiny values are judged after rounding: 1e-50 becomes 0 and passes,
    // 1e-40 becomes a subnormal and fails.
    const auto f = (float) d;
    const auto kind = std::fpclassify (f);
    return kind == FP_NORMAL || kind == FP_ZERO;
}

//==============================================================================
void Console::startBenchmark() noexcept
{
    // Seconds of the high-resolution counter, useful for differences but no time of day; a second
    // call overwrites the first.
    benchmarkStart.store (juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks()));
}

void Console::stop (bool condition)
{
    if (! condition)
        return;

    auto* mc = getMainController();
    const auto kind = KSH::getCurrentThreadKind (mc);

    // Any other thread, the message thread for one, never enters the sleep scope; it goes on at
    // once.
    if (kind != KSH::ThreadKind::SampleLoading && kind != KSH::ThreadKind::Audio && kind != KSH::ThreadKind::Script)
    {
        if (composesMisuseTexts())
            dropMisuseText ("Breakpoint in UI Thread");

        return;
    }

    auto* pool = mc != nullptr ? mc->getJavascriptThreadPoolIfBuilt() : nullptr;

    if (pool == nullptr)
        return;

    // Read before the scope is built, so that the time spent in its constructor is counted. The
    // difference is unsigned and stays right when the counter wraps; 250 ms are handed to extend
    // as 0.25.
    const auto start = juce::Time::getMillisecondCounter();
    const JavascriptThreadPool::SleepScope scope (*pool, locationCallback.toString(), locationLine);

    // The time in the scope does not count against the run's time-out (a
    // run on an audio thread keeps its block's budget).
    if (kind != KSH::ThreadKind::Audio)
        ScriptDeadline::extend ((double) (juce::Time::getMillisecondCounter() - start) * 0.001);
}

void Console::clear() noexcept
{
    if (auto* mc = getMainController())
        mc->getConsoleHandler().requestClear();
}

//==============================================================================
void Console::assertTrue (bool condition) const
{
    if (! condition && composesMisuseTexts())
        dropMisuseText ("Assertion failure: condition is false");
}

void Console::assertEqual (const juce::var& v1, const juce::var& v2) const
{
    // This is JUCE's converting comparison: the number 1 and the string "1" count as equal.
    if (v1 != v2 && composesMisuseTexts())
        dropMisuseText ("Assertion failure: values are unequal");
}

void Console::assertIsDefined (const juce::var& value) const
{
    // Both tests are needed, because isVoid is false for var::undefined().
    if ((value.isVoid() || value.isUndefined()) && composesMisuseTexts())
        dropMisuseText ("Assertion failure: value is undefined");
}

void Console::assertIsObjectOrArray (const juce::var& value) const
{
    if (! (value.isObject() || value.isArray()) && composesMisuseTexts())
        dropMisuseText ("Assertion failure: value is not object or array. Type: " + getTypeName (value));
}

void Console::assertLegalNumber (const juce::var& value) const
{
    if (! composesMisuseTexts())
        return;

    // There is no return after this text, so one value can form both: the string "1e60" is no
    // number and also exceeds a float, while an object reads as 0 below and forms only this one.
    if (! isNumber (value))
        dropMisuseText ("Assertion failure: value is not a number. Type: " + getTypeName (value) + " Value: " + ValueTreeReader::toText (value));

    if (! isLegalFloat (value))
        dropMisuseText ("Assertion failure: value is not a legal number. Value: " + ValueTreeReader::toText (value));
}

void Console::assertNoString (const juce::var& value) const
{
    if (value.isString() && composesMisuseTexts())
        dropMisuseText ("Assertion failure: " + value.toString());
}

} // namespace vantor::ScriptingApi
