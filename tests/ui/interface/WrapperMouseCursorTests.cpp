// The mouse cursor a script component supplies for its widget: buttons with
// a cursor of their own end the search, panels decide with a standard or a
// drawn cursor, everything else asks its parent.

#include "scripting/content/components/controls/ScriptButton.h"
#include "scripting/content/components/displays/ScriptPanel.h"
#include "scripting/graphics/PathObject.h"
#include "tests/ui/interface/InterfaceTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{

namespace
{
using Panel = ScriptingApi::Content::ScriptPanel;

// "Box" holds "Knob" and "Child" (a panel that holds "Own" and "Plain", two
// buttons); "Alone" is a button without parents.
const char* cursorComponents()
{
    return "const var Box = TestContent.add(\"ScriptPanel\", \"Box\", 0, 0);\n"
           "const var Knob = TestContent.addKnob(\"Knob\", 5, 5);\n"
           "Knob.set(\"parentComponent\", \"Box\");\n"
           "const var Child = TestContent.add(\"ScriptPanel\", \"Child\", 0, 0);\n"
           "Child.set(\"parentComponent\", \"Box\");\n"
           "const var Own = TestContent.addButton(\"Own\", 0, 0);\n"
           "Own.set(\"parentComponent\", \"Child\"); Own.set(\"mouseCursor\", \"CrosshairCursor\");\n"
           "const var Plain = TestContent.addButton(\"Plain\", 0, 0);\n"
           "Plain.set(\"parentComponent\", \"Child\");\n"
           "const var Alone = TestContent.addButton(\"Alone\", 0, 0);\n";
}

bool isStandard (const juce::MouseCursor& c)
{
    for (int t = 0; t < juce::MouseCursor::NumStandardCursorTypes; ++t)
        if (c == (juce::MouseCursor::StandardCursorType) t)
            return true;

    return false;
}
} // namespace

TEST (ScriptWrapperCursor, ButtonsWithTheirOwnCursorEndTheSearchPanelsDecide)
{
    CompiledContentFixture f (cursorComponents());
    f.component<Panel> ("Box").setMouseCursor ("PointingHandCursor", {}, {});
    f.component<Panel> ("Child").setMouseCursor ("IBeamCursor", {}, {});

    struct Case
    {
        const char* component;
        bool decided;
        juce::MouseCursor::StandardCursorType expected;
    };

    const Case cases[] = {
        { "Knob", true, juce::MouseCursor::PointingHandCursor }, // the parent panel's
        { "Plain", true, juce::MouseCursor::IBeamCursor }, // "ParentCursor": the nearest panel's
        { "Own", false, juce::MouseCursor::NormalCursor }, // its own cursor applies
        { "Alone", false, juce::MouseCursor::NormalCursor }, // nobody decides
        { "Box", true, juce::MouseCursor::PointingHandCursor }, // a panel decides for itself
    };

    for (const auto& c : cases)
    {
        juce::MouseCursor cursor (juce::MouseCursor::WaitCursor);
        EXPECT_EQ (ScriptCreatedComponentWrapper::getMouseCursorFor (&f.module.component (c.component), cursor), c.decided) << c.component;

        if (c.decided)
            EXPECT_TRUE (cursor == c.expected) << c.component;
        else
            EXPECT_TRUE (cursor == juce::MouseCursor::WaitCursor) << c.component << ": the cursor was changed";
    }

    juce::MouseCursor untouched;
    EXPECT_FALSE (ScriptCreatedComponentWrapper::getMouseCursorFor (nullptr, untouched));
}

TEST (ScriptWrapperCursor, APanelWithADrawnPathGivesAnImageCursorAnEmptyPathItsType)
{
    CompiledContentFixture f (cursorComponents());
    auto& box = f.component<Panel> ("Box");
    // (Not the dragging hand: Linux JUCE decodes that one from a GIF with an
    // out-of-bounds read, which the sanitizers report.)
    box.setMouseCursor ("CrosshairCursor", {}, {});

    // A path with only a start point draws nothing: the type decides.
    juce::var moveOnly (new ScriptingObjects::PathObject (&f.module));
    dynamic_cast<ScriptingObjects::PathObject*> (moveOnly.getObject())->getPath().startNewSubPath (3.0f, 4.0f);
    box.setMouseCursor (moveOnly, (juce::int64) 0xFFFF0000, juce::Array<juce::var> { 0.5, 0.5 });

    juce::MouseCursor cursor;
    ASSERT_TRUE (ScriptCreatedComponentWrapper::getMouseCursorFor (&f.module.component ("Knob"), cursor));
    EXPECT_TRUE (cursor == juce::MouseCursor::CrosshairCursor);

    // A triangle: an image cursor of its own. Hot spots at or beyond the
    // image's edge (which the script is told about) stay inside it.
    const juce::var hotSpots[] = { juce::Array<juce::var> { 0.25, 0.75 }, juce::Array<juce::var> { 1.0, 1.0 },
                                   juce::Array<juce::var> { -3.0, 40.0 } };

    for (const auto& hotSpot : hotSpots)
    {
        juce::var triangle (new ScriptingObjects::PathObject (&f.module));
        dynamic_cast<ScriptingObjects::PathObject*> (triangle.getObject())->getPath().addTriangle (0.0f, 0.0f, 10.0f, 0.0f, 5.0f, 20.0f);
        box.setMouseCursor (triangle, (juce::int64) 0xFFFF0000, hotSpot);

        juce::MouseCursor drawn;
        ASSERT_TRUE (ScriptCreatedComponentWrapper::getMouseCursorFor (&f.module.component ("Knob"), drawn)) << juce::JSON::toString (hotSpot);
        EXPECT_FALSE (isStandard (drawn)) << juce::JSON::toString (hotSpot);
    }
}

} // namespace vantor::test
