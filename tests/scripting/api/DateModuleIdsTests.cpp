// The "Date", "ModuleIds" and "Modulator" script objects.

#include "core/tree/chains/Chain.h"
#include "core/tree/chains/FactoryType.h"
#include "modules/modulators/VoiceStartModulators.h"
#include "scripting/api/ScriptingApiDate.h"
#include "scripting/api/ScriptingApiModules.h"
#include "tests/scripting/api/engine/EngineScriptFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>

namespace vantor::test
{
namespace
{

using ScriptingApi::Date;

// The process's time zone for one scope.
struct ScopedTimeZone
{
    // Changes the environment of the whole process, so no other thread should read the time zone
    // meanwhile. The C library takes up the new value with tzset.
    explicit ScopedTimeZone (const char* zone)
    {
        // Copied into a string at once, because the pointer from getenv may no longer be valid
        // after setenv.
        if (auto* old = std::getenv ("TZ"))
            previous = old;

        ::setenv ("TZ", zone, 1);
        ::tzset();
    }

    ~ScopedTimeZone()
    {
        // The text is empty when there was no TZ before; the variable is then removed again, which
        // gives back the system's own zone.
        if (previous.isEmpty())
            ::unsetenv ("TZ");
        else
            ::setenv ("TZ", previous.toRawUTF8(), 1);

        ::tzset();
    }

    juce::String previous;
};

// Each zone has its own block, so the previous one is restored before the next is set. The second
// argument chooses between the form with separators and the one without, and it applies to the
// offset as well: +02:00 or +0200.
TEST (DateObject, ISO8601TextsInTheLocalZone)
{
    {
        const ScopedTimeZone utc ("UTC");
        EXPECT_EQ (Date::millisecondsToISO8601 (0, true), "1970-01-01T00:00:00.000Z");
        EXPECT_EQ (Date::millisecondsToISO8601 (0, false), "19700101T000000.000Z");
        EXPECT_EQ (Date::millisecondsToISO8601 (1234, true), "1970-01-01T00:00:01.234Z");
    }

    {
        // POSIX zones name the offset the other way round: two hours ahead.
        const ScopedTimeZone ahead ("UTC-2");
        EXPECT_EQ (Date::millisecondsToISO8601 (0, true), "1970-01-01T02:00:00.000+02:00");
        EXPECT_EQ (Date::millisecondsToISO8601 (0, false), "19700101T020000.000+0200");
    }

    {
        // Behind by three and a half hours: one sign for the whole offset.
        const ScopedTimeZone behind ("XXX+3:30");
        // The offset is -210 minutes: the sign is written once, then 210 / 60 = 3 and 210 % 60 =
        // 30. Midnight less that is 20:30 on the day before, so the date changes too.
        EXPECT_EQ (Date::millisecondsToISO8601 (0, true), "1969-12-31T20:30:00.000-03:30");
        EXPECT_EQ (Date::millisecondsToISO8601 (0, false), "19691231T203000.000-0330");
    }
}

TEST (DateObject, TheScriptMethods)
{
    EngineScriptFixture f;
    // UTC makes the texts end in a single Z, which the lengths checked below rely on.
    const ScopedTimeZone utc ("UTC");

    EXPECT_EQ (f.eval ("Date.millisecondsToISO8601(0, true)").toString(), "1970-01-01T00:00:00.000Z");
    // A text that holds no date gives 0, the same answer as the start of 1970, so a script cannot
    // tell the two apart.
    EXPECT_EQ ((juce::int64) f.eval ("Date.ISO8601ToMilliseconds(\"\")"), 0);
    EXPECT_EQ ((juce::int64) f.eval ("Date.ISO8601ToMilliseconds(\"no date\")"), 0);
    EXPECT_EQ ((juce::int64) f.eval ("Date.ISO8601ToMilliseconds(\"1970-01-01T00:00:01.500Z\")"), 1500);
    // There and back through the form without separators: 86400000 ms is one day, written as
    // 19700102T000000.000Z.
    EXPECT_EQ ((juce::int64) f.eval ("Date.ISO8601ToMilliseconds(Date.millisecondsToISO8601(86400000, false))"), 86400000);

    const auto before = juce::Time::currentTimeMillis();
    const auto now = (juce::int64) f.eval ("Date.getSystemTimeMs()");
    EXPECT_GE (now, before);
    EXPECT_LE (now, juce::Time::currentTimeMillis());
    // 8 digits of date, T, 6 of time, 4 for the milliseconds with their point, and Z make 20. Two
    // dashes and two colons more make the 24 expected below, which holds only while the year has
    // four digits.
    EXPECT_EQ (f.eval ("Date.getSystemTimeISO8601(false)").toString().length(), 20);

    // Numbers that are no time stay within the years a text can hold.
    for (auto* ms : { "1e300", "-1e300", "Math.sqrt(-1)", "\"x\"" })
        EXPECT_EQ (f.eval (juce::String ("Date.millisecondsToISO8601(") + ms + ", true)").toString().length(), 24) << ms;
}

TEST (ModuleIdsObject, TheTypesTheGeneratorsChainsAllowOnceEachSorted)
{
    EngineScriptFixture f;

    auto* ids = f.apiObject ("ModuleIds");
    ASSERT_NE (ids, nullptr);
    EXPECT_EQ (ids->getObjectName().toString(), "ModuleIds");

    // Gathers the types over all the generator's chains; a type that several chains allow is kept
    // once.
    std::set<juce::String> allowed;

    for (int i = 0; i < f.synth.getNumInternalChains(); ++i)
        if (auto* chain = dynamic_cast<Chain*> (f.synth.getChildProcessor (i)))
            for (const auto& e : chain->getFactoryType()->getAllowedTypes())
                allowed.insert (e.type.toString());

    // With no types at all, the count and the loop below would pass without checking anything.
    ASSERT_FALSE (allowed.empty());
    // Equal counts, names that are all allowed and a strictly rising order together prove that the
    // constants are exactly this set.
    ASSERT_EQ (ids->getNumConstants(), (int) allowed.size());

    for (int i = 0; i < ids->getNumConstants(); ++i)
    {
        const auto name = ids->getConstantName (i).toString();
        EXPECT_EQ (ids->getConstantValue (i).toString(), name);
        EXPECT_EQ (allowed.count (name), 1u) << name;

        if (i > 0)
        {
            // Compares the UTF-8 bytes, so capitals sort before small letters. Strictly less also
            // rules out duplicates.
            EXPECT_LT (std::strcmp (ids->getConstantName (i - 1).toString().toRawUTF8(), name.toRawUTF8()), 0);
        }
    }

    EXPECT_EQ (f.eval ("ModuleIds.LFO").toString(), allowed.count ("LFO") != 0 ? "LFO" : "error");

    // Without a generator: no constants.
    const ScriptingApi::ModuleIds none (nullptr);
    EXPECT_EQ (none.getNumConstants(), 0);
}

TEST (ModulatorObject, IntensityAndBypassOfItsModulator)
{
    ScriptTestController mc;
    const std::unique_ptr<ConstantModulator> modulator (new ConstantModulator (&mc, "Constant", 4, Modulation::GainMode));
    // Gets a reference to the modulator and is declared after it, so it is destroyed first.
    const juce::ReferenceCountedObjectPtr<ScriptingApi::ModulatorApi> api (new ScriptingApi::ModulatorApi (*modulator));
    EXPECT_EQ (api->getObjectName().toString(), "Modulator");

    auto call = [&] (const char* name, const juce::var& argument)
    {
        int index = -1, numArgs = -1;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to
        // return one.
        EXPECT_TRUE (api->getIndexAndNumArgsForFunction (name, index, numArgs)) << name;
        EXPECT_EQ (numArgs, 1);
        return api->callFunction (index, &argument, 1);
    };

    EXPECT_TRUE (call ("setIntensity", 0.5).isUndefined());
    EXPECT_FLOAT_EQ (modulator->getIntensity(), 0.5f);

    // Held in the gain mode's range; what is no number is no modulation.
    call ("setIntensity", 7.0);
    EXPECT_FLOAT_EQ (modulator->getIntensity(), 1.0f);
    // Comes after the intensity reached 1, so the 0 below is a visible change and not a leftover.
    call ("setIntensity", std::numeric_limits<double>::quiet_NaN());
    EXPECT_FLOAT_EQ (modulator->getIntensity(), 0.0f);

    // A second call with the same state changes nothing (a changing call
    // clears the display values).
    EXPECT_TRUE (call ("setBypassed", true).isUndefined());
    EXPECT_TRUE (modulator->isBypassed());
    // A marker: a call that changes the state would set it to 0, as the last call below shows.
    modulator->setDisplayValue (0, 0.75f);
    call ("setBypassed", true);
    EXPECT_TRUE (modulator->isBypassed());
    EXPECT_FLOAT_EQ (modulator->getDisplayValue (0), 0.75f);

    call ("setBypassed", false);
    EXPECT_FALSE (modulator->isBypassed());
    EXPECT_FLOAT_EQ (modulator->getDisplayValue (0), 0.0f);
}

} // namespace
} // namespace vantor::test
