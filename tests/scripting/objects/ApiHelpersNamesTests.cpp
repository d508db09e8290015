// The argument helpers that name things: dispatch types back to their
// script values, cursor names, the global object names, file-name arguments
// and the "ScriptParameters" constant of module references.

#include "scripting/objects/ApiHelpers.h"
#include "sampler/module/ModulatorSampler.h"
#include "scripting/objects/files/ScriptFile.h"
#include "tests/scripting/content/ContentTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

using namespace dispatch;

TEST (ApiHelpersNames, DispatchTypesBackToScriptValues)
{
    // The type is checked apart from the value, since a 0 would also convert to false.
    EXPECT_TRUE (ApiHelpers::notificationValueFromDispatchType (dontSendNotification).isBool());
    EXPECT_FALSE ((bool) ApiHelpers::notificationValueFromDispatchType (dontSendNotification));
    EXPECT_TRUE (ApiHelpers::notificationValueFromDispatchType (sendNotification).isBool());
    EXPECT_TRUE ((bool) ApiHelpers::notificationValueFromDispatchType (sendNotification));
    // Numbers outside the known types, above or below, give false, the same as
    // dontSendNotification.
    EXPECT_FALSE ((bool) ApiHelpers::notificationValueFromDispatchType (7));
    EXPECT_FALSE ((bool) ApiHelpers::notificationValueFromDispatchType (-1));

    // 2 to 4 give the constants, which read back as the same types.
    const int constants[] = { 911, 912, 913 };

    // The loop needs the three types to be consecutive, as the offset from sendNotificationSync
    // picks the constant: type 3 gives constants[1], 912. The flag makes no difference when
    // reading back, because a constant names its type outright.
    for (int type = sendNotificationSync; type <= sendNotificationAsyncHiPriority; ++type)
    {
        const auto v = ApiHelpers::notificationValueFromDispatchType (type);
        EXPECT_EQ ((int) v, constants[type - sendNotificationSync]);
        EXPECT_EQ ((int) ApiHelpers::getDispatchType (v, true), type);
        EXPECT_EQ ((int) ApiHelpers::getDispatchType (v, false), type);
    }

    EXPECT_TRUE (ApiHelpers::isSyncNotification (911));
    EXPECT_FALSE (ApiHelpers::isSyncNotification (912));
    EXPECT_FALSE (ApiHelpers::isSyncNotification (false));
}

TEST (ApiHelpersNames, CursorNamesGiveTheirPositions)
{
    // The position in this list is the expected result, so the order matters: ParentCursor is 0,
    // NormalCursor 2 and BottomRightCornerResizeCursor 19.
    const char* const names[] = {
        "ParentCursor", "NoCursor", "NormalCursor", "WaitCursor", "IBeamCursor", "CrosshairCursor", "CopyingCursor",
        "PointingHandCursor", "DraggingHandCursor", "LeftRightResizeCursor", "UpDownResizeCursor",
        "UpDownLeftRightResizeCursor", "TopEdgeResizeCursor", "BottomEdgeResizeCursor", "LeftEdgeResizeCursor",
        "RightEdgeResizeCursor", "TopLeftCornerResizeCursor", "TopRightCornerResizeCursor",
        "BottomLeftCornerResizeCursor", "BottomRightCornerResizeCursor"
    };

    for (int i = 0; i < 20; ++i)
    {
        auto r = juce::Result::ok();
        EXPECT_EQ (ApiHelpers::cursorTypeFromName (names[i], &r), i) << names[i];
        EXPECT_TRUE (r.wasOk());
    }

    // Ties the positions to JUCE's own enum, so that a result can be cast to a cursor type.
    EXPECT_EQ (ApiHelpers::cursorTypeFromName ("CrosshairCursor"), (int) juce::MouseCursor::CrosshairCursor);
    EXPECT_EQ (ApiHelpers::cursorTypeFromName ("BottomRightCornerResizeCursor"),
               (int) juce::MouseCursor::BottomRightCornerResizeCursor);

    // An unknown name, a wrong case and an empty text fall back to 2, the position of
    // NormalCursor, and set the error. The result pointer may be left out.
    for (auto* unknown : { "HandCursor", "normalcursor", "" })
    {
        auto r = juce::Result::ok();
        EXPECT_EQ (ApiHelpers::cursorTypeFromName (unknown, &r), 2) << unknown;
        EXPECT_EQ (r.getErrorMessage(), "Unknown Cursor name. Use the JUCE enum as string");
        EXPECT_EQ (ApiHelpers::cursorTypeFromName (unknown), 2);
    }
}

TEST (ApiHelpersNames, TheGlobalObjectsInOrder)
{
    EXPECT_EQ (ApiHelpers::listGlobalApiObjects().joinIntoString (","),
               "Engine,Console,Content,Colours,Sampler,Synth,Math,Settings,Server,FileSystem,Message,Date");
}

TEST (ApiHelpersNames, FileArgumentsAreTextsOrFileObjects)
{
    // The path is wanted, not the content, so the file need not exist; the assertion makes sure
    // that it does not.
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-such-file.txt");
    ASSERT_FALSE (missing.exists());

    const juce::var file (new ScriptingObjects::ScriptFile (nullptr, missing));
    EXPECT_EQ (ApiHelpers::getTextOrFilePath (file), missing.getFullPathName());
    EXPECT_EQ (ApiHelpers::getTextOrFilePath ("some/name.mid"), "some/name.mid");

    // Other values are not turned into text: 5 does not give "5", and an array holding one text is
    // not unwrapped.
    for (const auto& other : { juce::var (5), juce::var(), juce::var (juce::Array<juce::var> { "a" }),
                               juce::var (new juce::DynamicObject()) })
        EXPECT_EQ (ApiHelpers::getTextOrFilePath (other), "");
}

//==============================================================================
// A reference object that takes the constant as module references do.
struct ReferenceObject : public ApiClass
{
    // numConstants is the number of constant records the base class has room for; with 0 the
    // helper finds none free.
    ReferenceObject (Processor* module, int numConstants) : ApiClass (numConstants)
    {
        ApiHelpers::addScriptParametersConstant (*this, module);
    }

    juce::Identifier getObjectName() const override { return "Reference"; }

    // The returned object belongs to the stored constant, so the pointer is good while this object
    // lives. Null means that the constant is missing or holds no object.
    juce::DynamicObject* parameters() const
    {
        const auto index = getConstantIndex ("ScriptParameters");
        return index >= 0 ? getConstantValue (index).getDynamicObject() : nullptr;
    }
};

TEST (ApiHelpersNames, ScriptParametersNameTheComponentsOfAScriptInterface)
{
    ScriptTestController mc;
    ContentTestModule module (&mc);
    module.doc ("onInit").setTextNow ("TestContent.addKnob(\"Knob1\", 0, 0);\nTestContent.addButton(\"Button1\", 0, 50);\n");
    // The components exist after onInit has run, and the constant is filled in the constructor of
    // ReferenceObject, so the compile has to come first.
    const auto r = compileAndWait (module).r;
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    const ReferenceObject reference (&module, 1);
    auto* p = reference.parameters();
    ASSERT_NE (p, nullptr);
    // A component's name maps to its index in order of creation: Knob1 is added first and gets 0,
    // Button1 gets 1.
    EXPECT_EQ (p->getProperties().size(), 2);
    EXPECT_EQ ((int) p->getProperty ("Knob1"), 0);
    EXPECT_EQ ((int) p->getProperty ("Button1"), 1);
    EXPECT_EQ (p->getProperties().getName (0).toString(), "Knob1");

    // Without a free constant record nothing is stored.
    const ReferenceObject full (&module, 0);
    EXPECT_EQ (full.getConstantIndex ("ScriptParameters"), -1);

    // A module without a script interface, or none: an empty object.
    ModulatorSampler sampler (&mc, "Sampler", 1);

    // The casts give both entries the same type, which the braced list needs.
    for (Processor* m : { (Processor*) &sampler, (Processor*) nullptr })
    {
        const ReferenceObject other (m, 1);
        // The constant is there even without components, so a script finds an empty object and not
        // undefined.
        ASSERT_NE (other.parameters(), nullptr);
        EXPECT_EQ (other.parameters()->getProperties().size(), 0);
    }
}

} // namespace
} // namespace vantor::test
