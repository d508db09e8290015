// The panel wrapper with a running engine: the widget refills one event
// object per kind on the message thread while the script thread runs the
// queued mouse callbacks; each callback must see the values of its own
// event. A drag while another thread holds the script lock (as a script
// waiting for the message thread does) must not wait for it.

#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/interface/displays/PanelWrapper.h"
#include "ui/interface/ScriptContentComponent.h"

#include <gtest/gtest.h>

namespace vantor::test
{

TEST (PanelWrapperThreads, QueuedMouseCallbacksKeepTheirOwnEventsValues)
{
    RunningContentFixture f ("var seen = [];\n"
                             "const var P = Content.addPanel(\"P\", 0, 0);\n"
                             "P.set(\"width\", 100); P.set(\"height\", 100);\n"
                             "P.set(\"allowCallbacks\", \"Clicks Only\");\n"
                             "P.setMouseCallback(function(e) { seen.push([e.x, e.y, e.mouseDownX]); });\n");

    ScriptContentComponent cc (f.module);
    cc.setSize (200, 200);

    auto* wrapper = dynamic_cast<ScriptCreatedComponentWrappers::PanelWrapper*> (cc.getWrapper (0));
    ASSERT_NE (wrapper, nullptr);
    auto& widget = *wrapper->getBorderPanel();

    constexpr int numEvents = 1000;
    const auto now = juce::Time::getCurrentTime();

    for (int i = 0; i < numEvents; ++i)
    {
        const juce::Point<float> p ((float) i, (float) (2 * i));
        widget.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p,
                                            juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &widget, &widget,
                                            now, p, now, 1, false));
    }

    ASSERT_TRUE (pumpUntil ([&f] { return f.module.global ("seen").size() == numEvents; }, 30000))
        << "the script thread ran " << f.module.global ("seen").size() << " of " << numEvents << " callbacks";

    const auto seen = f.module.global ("seen");
    juce::Array<int> xs;

    for (int i = 0; i < numEvents; ++i)
    {
        const auto entry = seen[i];
        const auto x = (int) entry[0];
        ASSERT_EQ ((int) entry[1], 2 * x) << "entry " << i;
        ASSERT_EQ ((int) (float) entry[2], x) << "entry " << i;
        xs.add (x);
    }

    xs.sort();

    for (int i = 0; i < numEvents; ++i)
        ASSERT_EQ (xs[i], i) << "each event once";
}

// A thread holds the script lock and waits, with a deadline, for a call it
// posted to the message thread, as a script that takes the message-manager
// lock does. The drag's position is written once the lock is free; the
// message thread never waited for it.
TEST (PanelWrapperThreads, ADragWhileAScriptHoldsTheLockDoesNotWaitForIt)
{
    CompiledContentFixture f ("const var P = Content.addPanel(\"P\", 10, 10);\n"
                              "P.set(\"width\", 100); P.set(\"height\", 80);\n"
                              "P.set(\"allowDragging\", true);\n"
                              "P.setDraggingBounds([0, 0, 200, 150]);\n");

    ScriptContentComponent cc (f.module);
    cc.setSize (400, 300);
    auto* wrapper = dynamic_cast<ScriptCreatedComponentWrappers::PanelWrapper*> (cc.getWrapper (0));
    ASSERT_NE (wrapper, nullptr);
    auto& widget = *wrapper->getBorderPanel();
    ASSERT_TRUE (widget.isDraggingAllowed());

    const auto event = [&widget] (juce::Point<float> position, juce::Point<float> down)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
                                 0.0f, 0.0f, 0.0f, 0.0f, &widget, &widget, now, down, now, 1, position != down);
    };

    ScriptLockHolder script (f.mc);
    ASSERT_TRUE (script.waitUntilHeld()) << "waited for the thread to hold the script lock";

    const juce::Point<float> down (5.0f, 5.0f);
    widget.mouseDown (event (down, down));
    widget.mouseDrag (event (down + juce::Point<float> (30.0f, 20.0f), down));
    EXPECT_TRUE (script.releaseThroughMessageLoop()) << "the message thread waited for the script lock";
    EXPECT_TRUE (pumpUntil ([&] { return (int) f.eval ("P.get(\"x\")") == 40; }, 5000)) << "waited for the position after the script";
    EXPECT_EQ ((int) f.eval ("P.get(\"y\")"), 30);
    widget.mouseUp (event (down, down));
}

} // namespace vantor::test
