// The Engine object's keyboard, macro-name and automation methods: the
// names of the root chain's eight macro slots and the end user's macro
// offer, the key colours and the lowest key of the on-screen keyboard, and
// the position of a controller's first entry in the MIDI automation table.

#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/CustomKeyboardState.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "tests/scripting/processors/ScriptProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

struct ControlsFixture : public ScriptProcessorFixture
{
    ControlsFixture()
    {
        setCallback (JavascriptMidiProcessor::onInit, "var x = 0;");
        const auto r = compile();
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    juce::var eval (const juce::String& code)
    {
        const juce::ScopedLock sl (mc.getJavascriptThreadPool().getLock());

        try
        {
            return script->getEngine()->evaluate (code);
        }
        catch (const juce::String& s)
        {
            return "error: " + s;
        }
    }

    juce::String macroName (int index) { return mc.getRootChain()->getMacroControlData (index)->getMacroName(); }
};

struct ChangeCounter : public SafeChangeListener
{
    void changeListenerCallback (SafeChangeBroadcaster*) override { ++numChanges; }
    std::atomic<int> numChanges { 0 };
};

TEST (EngineControls, MacroNamesAndTheEndUsersOffer)
{
    ControlsFixture f;
    ASSERT_NE (f.mc.getRootChain(), nullptr);

    EXPECT_EQ (f.eval ("Engine.getMacroName(0)"), juce::var ("Undefined"));
    EXPECT_EQ (f.eval ("Engine.getMacroName(9)"), juce::var ("Undefined"));
    EXPECT_EQ (f.eval ("Engine.getMacroName(1)"), juce::var (f.macroName (0)));

    f.eval ("Engine.setFrontendMacros([\"A\", \"B\"])");
    EXPECT_TRUE (f.mc.hasMacroControlsInFrontEnd());
    EXPECT_EQ (f.macroName (0), "A");
    EXPECT_EQ (f.macroName (1), "B");
    EXPECT_EQ (f.eval ("Engine.getMacroName(2)"), juce::var ("B"));

    for (int i = 2; i < 8; ++i)
        EXPECT_EQ (f.macroName (i), "") << i;

    // A single text is no list: the offer goes, the names stay.
    f.eval ("Engine.setFrontendMacros(\"A\")");
    EXPECT_FALSE (f.mc.hasMacroControlsInFrontEnd());
    EXPECT_EQ (f.macroName (0), "A");
    EXPECT_EQ (f.macroName (1), "B");

    // Ten names: the eight slots take the first eight.
    f.eval ("Engine.setFrontendMacros([\"1\", \"2\", \"3\", \"4\", \"5\", \"6\", \"7\", \"8\", \"9\", \"10\"])");
    EXPECT_TRUE (f.mc.hasMacroControlsInFrontEnd());

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (f.macroName (i), juce::String (i + 1)) << i;

    f.eval ("Engine.setFrontendMacros([])");
    EXPECT_FALSE (f.mc.hasMacroControlsInFrontEnd());

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (f.macroName (i), "") << i;
}

TEST (EngineControls, KeyColoursAndTheLowestKeyReachTheKeyboardState)
{
    ControlsFixture f;
    auto& keyboard = f.mc.getKeyboardState();
    ChangeCounter counter;
    keyboard.addChangeListener (&counter);

    f.eval ("Engine.setKeyColour(60, 0xFFFF0000)");
    EXPECT_EQ (keyboard.getColourForSingleKey (60), juce::Colours::red);
    EXPECT_TRUE (pumpUntil ([&] { return counter.numChanges.load() == 1; })) << "the change message of key 60";

    // Key 127 has no colour: nothing is stored, the keyboard still hears.
    f.eval ("Engine.setKeyColour(127, 0xFF00FF00)");
    EXPECT_EQ (keyboard.getColourForSingleKey (127), juce::Colours::transparentBlack);
    EXPECT_FALSE (keyboard.hasColourForKey (127));
    EXPECT_TRUE (pumpUntil ([&] { return counter.numChanges.load() == 2; })) << "the change message of key 127";
    EXPECT_EQ (keyboard.getColourForSingleKey (60), juce::Colours::red);

    f.eval ("Engine.setLowestKeyToDisplay(24)");
    EXPECT_EQ (keyboard.getLowestKeyToDisplay(), 24);

    // Any number is stored: the keyboard limits it when it draws.
    f.eval ("Engine.setLowestKeyToDisplay(-5)");
    EXPECT_EQ (keyboard.getLowestKeyToDisplay(), -5);

    keyboard.removeChangeListener (&counter);
}

TEST (EngineControls, AControllersFirstEntryIsCountedOverTheWholeTable)
{
    ControlsFixture f;
    EXPECT_EQ (f.eval ("Engine.isControllerUsedByAutomation(1)"), juce::var (-1)) << "an empty table";

    juce::ValueTree table ("MidiAutomation");

    for (const auto& [controller, attribute] : { std::pair { 1, "0" }, std::pair { 0, "0" }, std::pair { 0, "1" } })
    {
        juce::ValueTree c ("Controller");
        c.setProperty ("Controller", controller, nullptr);
        c.setProperty ("Attribute", attribute, nullptr);
        c.setProperty ("MacroIndex", -1, nullptr);
        table.appendChild (c, nullptr);
    }

    auto& handler = f.mc.getMidiControlAutomationHandler();
    handler.restoreFromValueTree (table);
    ASSERT_EQ (handler.getNumMappings(), 3);

    EXPECT_EQ (f.eval ("Engine.isControllerUsedByAutomation(1)"), juce::var (2));
    EXPECT_EQ (f.eval ("Engine.isControllerUsedByAutomation(0)"), juce::var (0));
    EXPECT_EQ (f.eval ("Engine.isControllerUsedByAutomation(5)"), juce::var (-1));
    EXPECT_EQ (f.eval ("Engine.isControllerUsedByAutomation(-1)"), juce::var (-1));
}

} // namespace
} // namespace vantor::test
