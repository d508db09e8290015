#include "scripting/engine/Callback.h"

#include "scripting/engine/nodes/ControlFlowNodes.h"
#include "scripting/engine/debug/DebugInformationObjects.h"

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

TEST (ScriptCallback, DefinedWhileItsBodyHoldsAStatement)
{
    using RootObject = VantorJavascriptEngine::RootObject;
    const RootObject::CodeLocation l ("function onNoteOn(note, velocity) {}", {});

    auto c = makeNoteCallback();
    EXPECT_FALSE (c->isDefined());
    EXPECT_EQ (c->getStatements(), nullptr);

    auto body = std::make_unique<RootObject::BlockStatement> (l);
    body->statements.push_back (std::make_unique<RootObject::Statement> (l));
    auto* first = body.get();
    c->setStatements (std::move (body));
    EXPECT_TRUE (c->isDefined());
    EXPECT_EQ (c->getStatements(), first);

    // A body of modifiers only, or an empty one, leaves it undefined.
    auto modifiersOnly = std::make_unique<RootObject::BlockStatement> (l);
    modifiersOnly->scopedStatements.push_back (std::make_unique<RootObject::ScopedNoop> (l, nullptr));
    c->setStatements (std::move (modifiersOnly));
    EXPECT_FALSE (c->isDefined());

    c->setStatements (std::make_unique<RootObject::BlockStatement> (l));
    EXPECT_FALSE (c->isDefined());
}

TEST (ScriptCallback, ScopeObjectsAndReset)
{
    auto c = makeNoteCallback();
    c->setParameterValue (0, 60);
    c->setParameterValue (1, 100);
    c->localProperties.set ("note", "local wins");

    // A breakpoint's scope keeps parameters and locals apart, so the local
    // of a parameter's name replaces nothing there.
    auto breakpointScope = c->createBreakpointScope();
    ASSERT_EQ (breakpointScope->getProperties().size(), 2);
    auto* args = breakpointScope->getProperty ("args").getDynamicObject();
    auto* locals = breakpointScope->getProperty ("locals").getDynamicObject();
    ASSERT_TRUE (args != nullptr && locals != nullptr);
    EXPECT_EQ (args->getProperties().size(), 2);
    EXPECT_EQ ((int) args->getProperty ("note"), 60);
    EXPECT_EQ ((int) args->getProperty ("velocity"), 100);
    EXPECT_EQ (locals->getProperties().size(), 4);
    EXPECT_EQ (locals->getProperty ("note").toString(), "local wins");
    EXPECT_EQ ((int) locals->getProperty ("b"), 2);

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
