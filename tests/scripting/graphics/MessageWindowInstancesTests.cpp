// Message windows of several instances in one process: each window takes
// the script look of the instance that asked for it (not that of the
// instance made last), and a window whose instance is deleted while its
// modal loop runs ends with it: the loop returns as dismissed and what the
// window paints afterwards is the engine's look, never the gone instance's
// (the AddressSanitizer run reads every freed byte). The windows' pictures
// are compared with stored PNGs (per channel within 8, at most 0.5 % of the
// pixels outside).

#include "scripting/graphics/ScriptedLookAndFeel.h"

#include "platform/dialogs/DialogSeam.h"
#include "ui/dialogs/MessageWindows.h"

#include "tests/scripting/graphics/ScriptedLookAndFeelTestSupport.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

// An instance whose global script look fills the window box with its colour
// and draws the dialog buttons dark.
std::unique_ptr<CompiledContentFixture> instanceDrawingIn (juce::uint32 colour)
{
    const auto hex = "0x" + juce::String::toHexString ((juce::int64) colour).toUpperCase();

    return std::make_unique<CompiledContentFixture> (R"(
var answered = -1;
var laf = Engine.createGlobalScriptLookAndFeel();

laf.registerFunction("drawAlertWindow", function(g, obj)
{
    g.fillAll()" + hex + R"();
});

laf.registerFunction("drawDialogButton", function(g, obj)
{
    g.setColour(0xFF101010);
    g.fillRoundedRectangle(obj.area, 4);
    g.setColour(0xFFFFFFFF);
    g.drawAlignedText(obj.text, obj.area, "centred");
});
)");
}

juce::Image snapshotOf (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
}

juce::String matchesReference (const juce::Image& image, const juce::String& name)
{
    return checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/scripting/graphics/images"),
                                  testHome().getChildFile ("instance-windows"), name);
}

constexpr juce::uint32 blue = 0xFF2060A0, red = 0xFFA03020;

} // namespace

TEST (MessageWindowInstances, EachWindowTakesTheLookOfTheInstanceThatAskedForIt)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "the message window is built as a real window: it needs a display";

    // The second instance is the one made last.
    auto first = instanceDrawingIn (blue);
    auto second = instanceDrawingIn (red);

    RecordingDialogs dialogs;
    const platform::ScopedDialogHandler scope (dialogs);
    juce::Image shown;
    dialogs.onAlertWindow = [&] (juce::AlertWindow& w) { shown = snapshotOf (w); };

    struct Case
    {
        MainController* asking;
        juce::uint32 box;
        const char* name;
    };

    const Case cases[] = { { &first->mc, blue, "message-window-first-instance" },
                           { &second->mc, red, "message-window-second-instance" },
                           { nullptr, 0, nullptr } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name != nullptr ? c.name : "no instance");
        shown = {};
        showMessageWindow (c.asking, "Samples missing", "The sample folder could not be found.", 1);
        ASSERT_TRUE (shown.isValid());

        // Inside the box's frame, below the title.
        const auto inside = shown.getPixelAt (6, shown.getHeight() - 6).getARGB();

        if (c.asking == nullptr)
        {
            EXPECT_NE (inside, blue) << "without an instance the engine's look";
            EXPECT_NE (inside, red);
            continue;
        }

        EXPECT_EQ (inside, c.box);
        EXPECT_EQ (matchesReference (shown, c.name), "");
    }

    EXPECT_EQ (dialogs.alerts.size(), 3u);
}

TEST (MessageWindowInstances, AnInstanceDeletedWhileItsQuestionRunsEndsTheWindowAndNothingReachesIt)
{
    if (! platform::DialogSeam::hasDisplay())
        GTEST_SKIP() << "the modal loop needs a display";

    auto instance = instanceDrawingIn (blue);
    RecordingDialogs dialogs;
    const platform::ScopedDialogHandler scope (dialogs);

    juce::Image before, after;
    bool looped = false, timedOut = false;

    dialogs.onAlertWindow = [&] (juce::AlertWindow& w)
    {
        if (w.getName() != "Replace")
            return;

        before = snapshotOf (w);

        // The host deletes the instance while the window's loop runs; a
        // message the instance asks for meanwhile comes after that and
        // finds no instance.
        juce::MessageManager::callAsync ([&] { instance.reset(); });
        instance->run ("Engine.showMessageBox(\"Later\", \"Asked for while the question is open\", 0);");

        // A loop that does not end with its instance is ended here.
        struct Deadline : public juce::Timer
        {
            explicit Deadline (juce::AlertWindow& window, bool& expired) : w (&window), timedOut (expired) { startTimer (20000); }

            void timerCallback() override
            {
                stopTimer();

                if (w != nullptr && w->isCurrentlyModal (false))
                {
                    timedOut = true;
                    w->exitModalState (-1);
                }
            }

            juce::Component::SafePointer<juce::AlertWindow> w;
            bool& timedOut;
        } deadline (w, timedOut);

        looped = true;
        EXPECT_EQ (w.runModalLoop(), 0);
        after = snapshotOf (w);
    };

    instance->run ("Engine.showYesNoWindow(\"Replace\", \"Replace the preset?\", function(ok) { answered = ok; });");
    ASSERT_TRUE (pumpUntil ([&] { return looped && instance == nullptr; }, 30000))
        << "the question's window ran and the instance was deleted inside it";

    EXPECT_FALSE (timedOut) << "the window's loop waited for 20 s after its instance was gone";
    ASSERT_TRUE (before.isValid() && after.isValid());
    EXPECT_EQ (before.getPixelAt (6, before.getHeight() - 6).getARGB(), blue);
    EXPECT_NE (after.getPixelAt (6, after.getHeight() - 6).getARGB(), blue) << "the engine's look once the instance is gone";

    // The message asked for in the loop found no instance: no window.
    pumpUntil ([] { return false; }, 200);
    ASSERT_EQ (dialogs.alerts.size(), 1u);
    EXPECT_EQ (dialogs.alerts[0].title, "Replace");
}

} // namespace vantor::test
