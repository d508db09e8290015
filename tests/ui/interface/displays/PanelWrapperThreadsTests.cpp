// The panel wrapper with a running engine: the widget refills one event
// object per kind on the message thread while the script thread runs the
// queued mouse callbacks; each callback must see the values of its own
// event.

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

} // namespace vantor::test
