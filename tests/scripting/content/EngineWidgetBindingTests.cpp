// An engine widget bound to a script module follows its component by the
// whole attribute index, also past 255 (interfaces with hundreds of
// components).

#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/processors/ScriptThreadPoolSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/controls/VaSlider.h"

#include <gtest/gtest.h>

namespace vantor::test
{

TEST (EngineWidgetBinding, AWidgetFollowsAttribute299OfAModuleWith300Knobs)
{
    ScriptTestController mc;
    ContentTestModule module { &mc };
    module.doc ("onInit").setTextNow ("for (i = 0; i < 300; i++)\n    TestContent.addKnob(\"K\" + i, 0, 0);");
    const auto r = compileAndWait (module);
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    ASSERT_EQ (module.getNumParameters(), 300);

    // 299 and 43 share their lowest eight bits.
    VaSlider last ("K299"), low ("K43");

    for (auto* s : { &last, &low })
    {
        s->setup (&module, s == &last ? 299 : 43, s->getName());
        s->setMode (VaSlider::Linear);
    }

    module.setAttribute (299, 0.75f, dispatch::sendNotificationAsync);
    EXPECT_TRUE (pumpUntil ([&last] { return std::abs (last.getValue() - 0.75) < 1.0e-6; })) << last.getValue();
    EXPECT_DOUBLE_EQ (low.getValue(), 0.0);

    // A knob's gesture writes the component as one undoable change.
    mc.getControlUndoManager()->beginNewTransaction();
    last.setAttributeWithUndo (0.25f);
    EXPECT_DOUBLE_EQ ((double) module.content().getComponent (299)->getValue(), 0.25);
    ASSERT_TRUE (mc.getControlUndoManager()->undo());
    EXPECT_DOUBLE_EQ ((double) module.content().getComponent (299)->getValue(), 0.75);
}

} // namespace vantor::test
