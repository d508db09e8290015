// The Engine object's system, product and device facts, through a script
// MIDI processor's scripts.

#include "scripting/api/engine/ScriptingApiEngine.h"
#include "scripting/engine/VantorSpecialData.h"
#include "tests/scripting/api/engine/EngineScriptFixture.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

// Names come back in the order the object stores its properties, so a test that joins them checks
// the key order as well as the keys.
juce::StringArray propertyNames (const juce::var& object)
{
    juce::StringArray names;

    // A value that is no dynamic object skips the loop and gives an empty list, so the comparison
    // in the test fails instead of dereferencing null.
    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            names.add (p.name.toString());

    return names;
}

// Searches the API objects registered on the script's root object by type and returns the first
// match, or nullptr if there is none. The caller does not own the pointer: the fixture has to
// outlive its use.
ScriptingApi::Engine* engineOf (EngineScriptFixture& f)
{
    for (auto* api : f.script->getEngine()->getRootObject()->getSpecialData().apiObjects)
        if (auto* e = dynamic_cast<ScriptingApi::Engine*> (api))
            return e;

    return nullptr;
}

TEST (EngineInformation, TheProductAndPlatformFacts)
{
    EngineScriptFixture f;

    // The system it runs on (a migration's record names where it was made).
   #if JUCE_WINDOWS
    EXPECT_EQ (f.eval ("Engine.getOS()").toString(), "WIN");
   #elif JUCE_MAC
    EXPECT_EQ (f.eval ("Engine.getOS()").toString(), "OSX");
   #else
    EXPECT_EQ (f.eval ("Engine.getOS()").toString(), "LINUX");
   #endif
    EXPECT_TRUE ((bool) f.eval ("Engine.isPlugin()"));
    EXPECT_FALSE ((bool) f.eval ("Engine.isVantor()"));
    EXPECT_EQ (f.eval ("Engine.getVersion()").toString(), "1.0.1");
    EXPECT_EQ (f.eval ("Engine.getName()").toString(), "Corvane");
    EXPECT_EQ (f.eval ("Engine.getDeviceType()").toString(), "Desktop");

    const auto info = f.eval ("Engine.getProjectInfo()");
    EXPECT_EQ (propertyNames (info).joinIntoString (","),
               "Company,CompanyURL,CompanyCopyright,ProjectName,ProjectVersion,VantorBuild,BuildDate");
    // Name and version must agree with what getName() and getVersion() answered above.
    EXPECT_EQ (info["ProjectName"].toString(), "Corvane");
    EXPECT_EQ (info["ProjectVersion"].toString(), "1.0.1");
    EXPECT_EQ (info["VantorBuild"].toString(), "4.0.0");
    EXPECT_TRUE (info["Company"].toString().isNotEmpty());

    // "2 Dec 2026": day, month name, year.
    const auto date = juce::StringArray::fromTokens (info["BuildDate"].toString(), " ", "");
    // The parts are only checked one by one once there are exactly three of them.
    ASSERT_EQ (date.size(), 3) << info["BuildDate"].toString();
    // Digits without a leading zero: "2" passes, "02" does not. The second check also matters
    // because containsOnly() accepts an empty text.
    EXPECT_TRUE (date[0].containsOnly ("0123456789") && ! date[0].startsWith ("0"));
    EXPECT_EQ (date[1].length(), 3);
    EXPECT_EQ (date[2].length(), 4);

    // A new object each call: a change does not reach the next one.
    EXPECT_EQ (f.eval ("var p = Engine.getProjectInfo(); p.ProjectName = 'x'; Engine.getProjectInfo().ProjectName").toString(),
               "Corvane");
}

TEST (EngineInformation, TheBuildDateTakesTheCompilersText)
{
    // The compiler pads a day below ten with a second space; the result must hold one space
    // between its parts.
    EXPECT_EQ (ScriptingApi::Engine::formatBuildDate ("Dec  2 2026"), "2 Dec 2026");
    EXPECT_EQ (ScriptingApi::Engine::formatBuildDate ("Nov 12 2026"), "12 Nov 2026");
    // A text without a readable date comes back unchanged.
    EXPECT_EQ (ScriptingApi::Engine::formatBuildDate ("??? ?? ????"), "??? ?? ????");
}

TEST (EngineInformation, TheSystemStatisticsHaveTheirKeysInOrder)
{
    EngineScriptFixture f;
    const auto stats = f.eval ("Engine.getSystemStats()");

    EXPECT_EQ (propertyNames (stats).joinIntoString (","),
               "OperatingSystemName,OperatingSystem64Bit,LogonName,FullUserName,ComputerName,UserLanguage,UserRegion,"
               "DisplayLanguage,NumCpus,NumPhysicalCpus,CpuSpeedInMegahertz,CpuVendor,CpuModel,MemorySizeInMegabytes");
    // The type is checked before the value, because the cast below would also turn a number such
    // as 1 into true.
    EXPECT_TRUE (stats["OperatingSystem64Bit"].isBool());
    EXPECT_TRUE ((bool) stats["OperatingSystem64Bit"]);
    EXPECT_EQ (stats["FullUserName"], stats["LogonName"]);
    EXPECT_GE ((int) stats["NumCpus"], 1);

    // The test processes run without a locale: the fallbacks.
    EXPECT_TRUE (stats["UserLanguage"].toString().isNotEmpty());
    EXPECT_TRUE (stats["UserRegion"].toString().isNotEmpty());
    // A leading hyphen would mean a region with no language in front of it.
    EXPECT_FALSE (stats["DisplayLanguage"].toString().startsWithChar ('-'));
}

TEST (EngineInformation, TheDeviceAreaIsANewArrayEachCall)
{
    EngineScriptFixture f;

    // The first array is changed to start with 99 before the second call. If both calls shared one
    // array, the 99 would show up in area[0], where 0 is expected.
    const auto area = f.eval ("var a = Engine.getDeviceResolution(); a[0] = 99; Engine.getDeviceResolution()");
    ASSERT_TRUE (area.isArray());
    ASSERT_EQ (area.size(), 4);
    EXPECT_EQ ((int) area[0], 0);
    EXPECT_EQ ((int) area[1], 0);
    EXPECT_EQ ((int) area[2], 1024);
    EXPECT_EQ ((int) area[3], 768);
}

TEST (EngineInformation, TheZoomIsClampedAndShared)
{
    EngineScriptFixture f;

    // The level is text because it is pasted into the script code; expected is the zoom after
    // clamping.
    struct Case { const char* level; double expected; };

    // 3 is cut to 2.0, 0.1 is raised to 0.25 and 1.5 lies between the limits and stays. The cases
    // share one fixture, so each call must also replace the level set before it.
    for (const auto& c : { Case { "3", 2.0 }, Case { "0.1", 0.25 }, Case { "1.5", 1.5 } })
    {
        f.eval (juce::String ("Engine.setZoomLevel(") + c.level + ")");
        EXPECT_DOUBLE_EQ ((double) f.eval ("Engine.getZoomLevel()"), c.expected) << c.level;
        EXPECT_DOUBLE_EQ ((double) f.eval ("Settings.getZoomLevel()"), c.expected) << c.level;
        // The script's level has to reach the controller's scale factor too, which is compared in
        // float precision.
        EXPECT_FLOAT_EQ (f.mc.getGlobalScaleFactor(), (float) c.expected) << c.level;
    }
}

TEST (EngineInformation, TheSystemTimeWithAndWithoutDividers)
{
    EngineScriptFixture f;

    // The two texts come from separate calls and may differ in time, so only their shape is
    // checked, never one against the other.
    const auto plain = f.eval ("Engine.getSystemTime(false)").toString();
    const auto divided = f.eval ("Engine.getSystemTime(true)").toString();

    // "20261216T032005.123" and "2026-12-16T03:20:05.123", then the zone.
    ASSERT_GE (plain.length(), 20) << plain;
    // Eight date digits, the T, six time digits, the point and three millisecond digits make 19
    // characters. The zone behind them is left out because it may hold a sign or colon of its own.
    EXPECT_FALSE (plain.substring (0, 19).containsAnyOf ("-:")) << plain;
    EXPECT_EQ (plain[8], 'T') << plain;
    EXPECT_EQ (divided.substring (4, 5), "-") << divided;
    // "2026-12-16T03" is 13 characters long, so the first colon stands at index 13.
    EXPECT_EQ (divided.substring (13, 14), ":") << divided;
}

TEST (EngineInformation, TheFilterModesAndTheVoidAnswers)
{
    EngineScriptFixture f;

    // The order matters: a name's position here is the value its constant must have.
    const char* const names[] = { "LowPass", "HighPass", "LowShelf", "HighShelf", "Peak", "ResoLow", "StateVariableLP",
                                  "StateVariableHP", "MoogLP", "OnePoleLowPass", "OnePoleHighPass", "StateVariablePeak",
                                  "StateVariableNotch", "StateVariableBandPass", "Allpass", "LadderFourPoleLP",
                                  "LadderFourPoleHP", "RingMod" };

    const auto modes = f.eval ("Engine.getFilterModeList()");
    auto* object = dynamic_cast<ApiClass*> (modes.getObject());
    ASSERT_NE (object, nullptr);
    EXPECT_EQ (object->getObjectName().toString(), "FilterModes");
    // The loop below indexes both the constants and the names up to 17, so the count has to match
    // first.
    ASSERT_EQ (object->getNumConstants(), 18);

    for (int i = 0; i < 18; ++i)
    {
        EXPECT_EQ (object->getConstantName (i).toString(), names[i]);
        EXPECT_EQ ((int) object->getConstantValue (i), i) << names[i];
    }

    EXPECT_EQ ((int) f.eval ("Engine.getFilterModeList().RingMod"), 17);
    // modes still holds the first object, so its address cannot be reused: a different pointer
    // proves that the second call made a new list.
    EXPECT_NE (f.eval ("Engine.getFilterModeList()").getObject(), modes.getObject());

    auto* engine = engineOf (f);
    ASSERT_NE (engine, nullptr);

    // These two are called directly on the engine object, by the index looked up from their name.
    // The answer has to be void and not undefined.
    for (auto* name : { "getSettingsWindowObject", "getExtraDefinitionsInBackend" })
    {
        int index = -1, numArgs = -1;
        ASSERT_TRUE (engine->getIndexAndNumArgsForFunction (name, index, numArgs));
        const auto result = engine->callFunction (index, nullptr, 0);
        EXPECT_TRUE (result.isVoid() && ! result.isUndefined()) << name;
    }
}

} // namespace
} // namespace vantor::test
