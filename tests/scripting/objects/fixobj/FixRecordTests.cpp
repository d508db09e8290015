// Fixed-layout records as scripts use them (member reads and writes, array
// members by index, whole array members), their JSON text, and copies and
// adoptions between records of one and of different layouts; script
// compare functions through a compiled script.

#include "scripting/objects/fixobj/FixFactory.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vantor::test
{
namespace
{

using namespace fixobj;

Factory::Ptr factoryOf (const char* json)
{
    return new Factory (nullptr, juce::JSON::parse (json));
}

ObjectReference* recordOf (const juce::var& v)
{
    return ObjectReference::fromVar (v);
}

std::int32_t wordAt (const ObjectReference& r, int offset)
{
    std::int32_t w;
    std::memcpy (&w, r.getData() + offset, 4);
    return w;
}

// A compiled script module whose onInit is the code given.
struct ScriptedFixture
{
    explicit ScriptedFixture (const juce::String& onInit)
    {
        module.doc ("onInit").setTextNow (onInit);
        result = compileAndWait (module).r;
    }

    ScriptTestController mc;
    ContentTestModule module { &mc };
    juce::Result result = juce::Result::ok();
};

TEST (FixRecord, ScriptsReadAndWriteMembersByNameAndIndex)
{
    ScriptedFixture f ("const var f = Engine.createFixObjectFactory({note: 0, gain: 1.0, active: false, steps: [0, 0, 0, 0]});\n"
                       "const var r = f.create();\n"
                       "r.note = 60; var a = r.note;\n"
                       "r.note = 61.9; var b = r.note;\n"
                       "r.active = 2; var active = r.active;\n"
                       "r.steps[2] = 7; var s2 = r.steps[2];\n"
                       "var s9 = r.steps[9]; var sMinus = r.steps[-1];\n"
                       "r.steps[9] = 1; r.steps[-1] = 1;\n"
                       "r.steps = 3;\n"
                       "var whole = r.steps;\n"
                       "var unknown = r.nothing;\n"
                       "const var literal = Engine.createFixObjectFactory({id: -1, f: 1.0, on: true, n: [5]});\n");
    ASSERT_TRUE (f.result.wasOk()) << f.result.getErrorMessage();

    auto& m = f.module;
    EXPECT_EQ ((int) m.global ("a"), 60);
    EXPECT_EQ ((int) m.global ("b"), 61);
    // The script's true and false are the integers 1 and 0: "active" is
    // an int member here.
    EXPECT_EQ ((int) m.global ("active"), 2);
    EXPECT_EQ ((int) m.global ("s2"), 7);
    EXPECT_TRUE (m.global ("s9").isUndefined());
    EXPECT_TRUE (m.global ("sMinus").isUndefined());
    EXPECT_TRUE (m.global ("unknown").isUndefined());

    // The literal's numbers keep their kinds: -1 an int, 1.0 a float, true
    // the integer 1.
    const auto literalValue = m.evaluate ("literal");
    auto* literal = dynamic_cast<Factory*> (literalValue.getObject());
    ASSERT_NE (literal, nullptr);
    ASSERT_EQ (literal->layout.size(), 4);
    EXPECT_EQ (literal->layout[0]->type, MemberType::Int);
    EXPECT_EQ (literal->layout[1]->type, MemberType::Float);
    EXPECT_EQ (literal->layout[2]->type, MemberType::Int);
    EXPECT_EQ (literal->layout[3]->numElements, 1);
    EXPECT_EQ ((int) recordOf (literal->create())->getDotProperty ("id"), -1);

    const auto record = m.evaluate ("r");
    auto* r = recordOf (record);
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (wordAt (*r, 8), 2);
    EXPECT_EQ (wordAt (*r, 12 + 8), 7);

    // Nothing was written past the member or for the whole member.
    for (int i : { 0, 1, 3 })
        EXPECT_EQ (wordAt (*r, 12 + 4 * i), 0) << i;

    // The member as a whole reads as its reference.
    auto* whole = dynamic_cast<ObjectReference::MemberReference*> (m.global ("whole").getObject());
    ASSERT_NE (whole, nullptr);
    EXPECT_EQ (whole, r->getMember ("steps"));
    EXPECT_EQ (whole->getNumElements(), 4);
    EXPECT_EQ (whole->getTypeText(), "int[4]");

    // An unknown member cannot be assigned.
    const auto refused = m.run ("r.nothing = 5;");
    EXPECT_TRUE (refused.failed());
    EXPECT_TRUE (refused.getErrorMessage().contains ("Cannot assign to nothing property")) << refused.getErrorMessage();
}

TEST (FixRecord, JsonTextOfARecord)
{
    auto f = factoryOf (R"({"x": 1, "g": 0.5, "on": true})");
    auto v = f->create();
    auto* r = recordOf (v);
    EXPECT_EQ (r->toJSONText (true), "{ \"x\": 1, \"g\": 0.5, \"on\": 1 } ");

    r->assign ("g", 3.0);
    EXPECT_EQ (r->toJSONText (true), "{ \"x\": 1, \"g\": 3., \"on\": 1 } ");

    // Over several lines the members are indented by the level.
    juce::MemoryOutputStream out;
    r->writeAsJSON (out, 2, false, 3);
    const auto nl = juce::String (juce::newLine);
    EXPECT_EQ (out.toString(), "{" + nl + "  \"x\": 1," + nl + "  \"g\": 3.," + nl + "  \"on\": 1" + nl + "}" + nl);

    // A record without a block writes no members.
    r->invalidate();
    EXPECT_EQ (r->toJSONText (true), "{ } ");
}

TEST (FixRecord, TheDebuggerSeesMembersElementsAndTheirValues)
{
    auto f = factoryOf (R"({"note": 0, "levels": [0.5, 0.5, 0.5, 0.5]})");
    auto v = f->create();
    auto* r = recordOf (v);
    r->assign ("note", 61);

    EXPECT_EQ (r->getObjectClassName().toString(), "FixObject");
    ASSERT_EQ (r->getNumChildren(), 2);
    auto note = r->getChild (0);
    auto levels = r->getChild (1);
    ASSERT_NE (note, nullptr);
    ASSERT_NE (levels, nullptr);
    EXPECT_EQ (note->getNameText(), "%PARENT%note");
    EXPECT_EQ (note->getTextObject()->getValueText(), "61");
    EXPECT_EQ (note->getTextObject()->getTypeText(), "int");
    EXPECT_EQ (levels->getTextObject()->getTypeText(), "float[4]");
    EXPECT_EQ (levels->getTextObject()->getValueText(), "");
    EXPECT_EQ (r->getChild (2), nullptr);

    auto* member = r->getMember ("levels");
    ASSERT_EQ (member->getNumChildren(), 4);
    auto element = member->getChild (3);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getNameText(), "%PARENT%[3]");
    EXPECT_EQ (element->getTextObject()->getValueText(), "0.5");
    EXPECT_EQ (member->getChild (4), nullptr);

    // An array's entries are its element records.
    auto arrayValue = f->createArray (2);
    auto* array = dynamic_cast<Array*> (arrayValue.getObject());
    ASSERT_EQ (array->getNumChildren(), 2);
    EXPECT_EQ (array->getChild (1)->getNameText(), "%PARENT%[1]");
    EXPECT_EQ (array->getChild (1)->getObject(), array->getElement (1));
    EXPECT_EQ (array->getChild (2), nullptr);
}

TEST (FixRecord, CopiesAdoptionsAndOtherLayouts)
{
    const char* prototype = R"({"note": 0, "gain": 1.0, "steps": [1, 2, 3]})";
    auto first = factoryOf (prototype);
    auto second = factoryOf (prototype);

    auto source = second->create();
    auto destination = first->create();
    auto* dst = recordOf (destination);
    recordOf (source)->assign ("note", 64);
    dst->copyFrom (*recordOf (source));
    EXPECT_EQ ((int) dst->getDotProperty ("note"), 64);
    EXPECT_NE (dst->getData(), recordOf (source)->getData());

    // The source's owner goes: the destination loses its block.
    second = nullptr;
    EXPECT_FALSE (recordOf (source)->isValid());
    dst->copyFrom (*recordOf (source));
    EXPECT_FALSE (dst->isValid());
    EXPECT_EQ (dst->getData(), nullptr);

    // A later copy adopts the source's block, members and allocator.
    auto third = factoryOf (prototype);
    auto live = third->create();
    recordOf (live)->assign ("note", 70);
    dst->copyFrom (*recordOf (live));
    ASSERT_TRUE (dst->isValid());
    EXPECT_EQ (dst->getData(), recordOf (live)->getData());
    EXPECT_EQ ((int) dst->getDotProperty ("note"), 70);
    dst->assign ("note", 71);
    EXPECT_EQ ((int) recordOf (live)->getDotProperty ("note"), 71);
    dst->getMember ("steps")->assign (1, 9);
    EXPECT_EQ ((int) recordOf (live)->getMember ("steps")->getValueAt (1), 9);

    // The adopted block stays while the adopting record lives, whatever
    // happens to the family that made it.
    auto steps = dst->getDotProperty ("steps");
    live = juce::var();
    third = nullptr;
    first = nullptr;
    EXPECT_EQ ((int) dst->getDotProperty ("note"), 71);
    EXPECT_EQ ((int) dynamic_cast<AssignableObject*> (steps.getObject())->getValueAt (1), 9);

    // Another layout is refused: the bytes stay, nothing is adopted.
    auto own = factoryOf (prototype);
    auto small = factoryOf (R"({"note": 0})");
    auto renamed = factoryOf (R"({"nite": 0, "gain": 1.0, "steps": [1, 2, 3]})");
    auto target = own->create();
    recordOf (target)->assign ("note", 5);
    auto* t = recordOf (target);

    for (auto* other : { small.get(), renamed.get() })
    {
        auto foreign = other->create();
        recordOf (foreign)->assign (other == small.get() ? "note" : "nite", 99);
        t->copyFrom (*recordOf (foreign));
        EXPECT_EQ ((int) t->getDotProperty ("note"), 5);
        EXPECT_EQ ((int) t->getMember ("steps")->getValueAt (2), 3);

        auto blank = own->create();
        recordOf (blank)->invalidate();
        recordOf (blank)->copyFrom (*recordOf (foreign));
        EXPECT_EQ (recordOf (blank)->getData(), nullptr);
    }
}

TEST (FixRecord, AScriptCompareFunctionWorksOnlyWhileTheDefaultIsInstalled)
{
    ScriptedFixture f ("const var f = Engine.createFixObjectFactory({note: 0, gain: 1.0});\n"
                       "const var a = f.create(); a.note = 60; a.gain = 0.25;\n"
                       "const var b = f.create(); b.note = 72; b.gain = 0.25;\n"
                       "const var arr = f.createArray(2);\n"
                       "arr[0] = a; arr[1] = b;\n"
                       "const var probe = f.create(); probe.note = 48; probe.gain = 0.25;\n"
                       "f.setCompareFunction(function(x, y) { return x.note % 12 == y.note % 12 ? 0 : 1; });\n"
                       "var byFunction = arr.indexOf(probe);\n"
                       "f.setCompareFunction(\"gain\");\n"
                       "var byGain = arr.indexOf(b);\n"
                       "f.setCompareFunction(function(x, y) { return x.note - y.note; });\n"
                       "probe.gain = 0.5;\n"
                       "var stillByGain = arr.indexOf(probe);\n"
                       "f.setCompareFunction(5);\n"
                       "probe.note = 72;\n"
                       "var byNewFunction = arr.indexOf(probe);\n"
                       "b.note = 12; a.note = 80; arr[0] = a; arr[1] = b;\n"
                       "arr.sort();\n"
                       "var smallest = arr[0].note;\n");
    ASSERT_TRUE (f.result.wasOk()) << f.result.getErrorMessage();

    auto& m = f.module;
    EXPECT_EQ ((int) m.global ("byFunction"), 0);
    EXPECT_EQ ((int) m.global ("byGain"), 0);
    EXPECT_EQ ((int) m.global ("stillByGain"), -1);
    EXPECT_EQ ((int) m.global ("byNewFunction"), 1);
    EXPECT_EQ ((int) m.global ("smallest"), 12);

    // A failing function counts as equal.
    const auto r = m.run ("f.setCompareFunction(function(x, y) { return x.noSuchThing(); });\n"
                          "var failing = arr.indexOf(probe);");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ ((int) m.global ("failing"), 0);
}

// A compare function that drops the script's only reference to its factory
// runs on while the factory waits for it; the sort then goes on with the
// byte comparison and every element stays a record.
TEST (FixRecord, ACompareFunctionMayReleaseItsFactory)
{
    ScriptedFixture f ("var f = Engine.createFixObjectFactory({note: 0});\n"
                       "const var arr = f.createArray(4);\n"
                       "const var r = f.create();\n"
                       "for (i = 0; i < 4; i++) { r.note = 10 - i; arr[i] = r; }\n"
                       "var calls = 0;\n"
                       "f.setCompareFunction(function(x, y) { calls++; f = 0; return x.note - y.note; });\n"
                       "arr.sort();\n"
                       "var notes = 0;\n"
                       "for (i = 0; i < 4; i++) notes += arr[i].note;\n"
                       "var found = arr.indexOf(arr[2]);\n");
    ASSERT_TRUE (f.result.wasOk()) << f.result.getErrorMessage();

    auto& m = f.module;
    EXPECT_EQ ((int) m.global ("calls"), 1);
    EXPECT_EQ ((int) m.global ("notes"), 10 + 9 + 8 + 7);
    EXPECT_EQ ((int) m.global ("found"), 2);
}

// A compare function that searches its own array calls itself without end,
// and its failed calls count as equal: the nesting grows fourfold with every
// level. The search started past the run's time limit stops the run.
TEST (FixRecord, ACompareFunctionThatSearchesItsOwnArrayStopsAtTheTimeLimit)
{
    ScriptedFixture f ("const var f = Engine.createFixObjectFactory({note: 0});\n"
                       "const var arr = f.createArray(4);\n"
                       "const var r = f.create();\n"
                       "var calls = 0;\n"
                       "f.setCompareFunction(function(x, y) { calls++; return arr.indexOf(y) + 1; });\n");
    ASSERT_TRUE (f.result.wasOk()) << f.result.getErrorMessage();

    f.module.getEngine()->maximumExecutionTime = 0.2;

    for (const auto* code : { "var found = arr.indexOf(r);", "arr.sort();" })
    {
        SCOPED_TRACE (code);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto result = f.module.run (code);
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) * 0.001;

        EXPECT_TRUE (result.getErrorMessage().contains ("Execution timed out")) << result.getErrorMessage();
        EXPECT_LT (seconds, 5.0);
        EXPECT_GT ((int) f.module.global ("calls"), 1);
    }
}

} // namespace
} // namespace vantor::test
