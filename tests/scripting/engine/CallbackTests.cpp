#include "scripting/engine/Callback.h"

#include "scripting/engine/DebugInformationObjects.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

using Callback = VantorJavascriptEngine::RootObject::Callback;

Callback::Ptr makeNoteCallback()
{
    Callback::Ptr c (new Callback ("onNoteOn", 2, 5.0));
    c->parameters[0] = "note";
    c->parameters[1] = "velocity";
    c->localProperties.set ("a", 1);
    c->localProperties.set ("b", 2);
    c->localProperties.set ("c", 3);
    c->location = { "", 42 };
    return c;
}

TEST (ScriptCallback, StartsUndefinedAndFindsItsParameters)
{
    auto c = makeNoteCallback();
    EXPECT_EQ (c->getName(), juce::Identifier ("onNoteOn"));
    EXPECT_EQ (c->getNumParameters(), 2);

    for (const auto& v : c->parameterValues)
        EXPECT_TRUE (v.isUndefined());

    EXPECT_EQ (c->findParameterSlot ("velocity"), &c->parameterValues[1]);
    EXPECT_EQ (c->findParameterSlot ("other"), nullptr);

    c->setParameterValue (0, 60);
    EXPECT_EQ ((int) c->parameterValues[0], 60);
}

TEST (ScriptCallback, ScopeObjectsAndReset)
{
    auto c = makeNoteCallback();
    c->setParameterValue (0, 60);
    c->setParameterValue (1, 100);
    c->localProperties.set ("note", "local wins");

    auto scope = c->makeLocalScope();
    const auto& properties = scope->getProperties();
    ASSERT_EQ (properties.size(), 5);
    EXPECT_EQ (properties.getName (0), juce::Identifier ("note"));
    EXPECT_EQ (properties["note"].toString(), "local wins");
    EXPECT_EQ ((int) properties["velocity"], 100);
    EXPECT_EQ ((int) properties["c"], 3);

    // The callback's own values are copies, reset after a run.
    c->resetScopeValues();
    EXPECT_EQ (properties["note"].toString(), "local wins");
    EXPECT_TRUE (c->parameterValues[1].isVoid());
    EXPECT_TRUE (c->localProperties["c"].isVoid());
    EXPECT_EQ (c->localProperties.size(), 4);
}

TEST (ScriptCallback, DebugFace)
{
    auto c = makeNoteCallback();
    EXPECT_EQ (c->getDisplayName(), "onNoteOn()");
    EXPECT_EQ (c->getTypeText(), "Callback");
    EXPECT_EQ (c->getObjectClassName(), juce::Identifier ("onNoteOn"));
    EXPECT_EQ (c->getValueText(), "0.00%");

    c->runTime = 1.25;
    EXPECT_EQ (c->getValueText(), "25.00%");

    // Two parameters and three locals.
    ASSERT_EQ (c->getNumChildren(), 5);

    const char* names[] = { "%PARENT%.note", "%PARENT%.velocity", "%PARENT%.a", "%PARENT%.b", "%PARENT%.c" };
    juce::ReferenceCountedArray<DebugInformationBase> children;

    for (int i = 0; i < 5; ++i)
    {
        children.add (c->getChild (i));
        EXPECT_EQ (children[i]->getNameText(), names[i]);
        EXPECT_EQ (children[i]->getEntryType(), 5);
        EXPECT_EQ (children[i]->getLocation().charNumber, 42);
    }

    // The entries read the values live, and void once the callback is gone.
    c->setParameterValue (1, 127);
    c->localProperties.set ("b", "two");
    EXPECT_EQ (children[1]->getValueText(), "127");
    EXPECT_EQ (children[3]->getValueText(), "two");

    c = nullptr;
    EXPECT_EQ (children[1]->getValueText(), "");
    EXPECT_EQ (children[3]->getValueText(), "");
}

} // namespace
} // namespace vantor
