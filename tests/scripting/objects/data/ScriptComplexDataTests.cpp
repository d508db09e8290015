// The script references to complex data on a controller whose script thread
// runs: linking two owners, the display and content callbacks, references
// whose owner went, and the operations of "SliderPackData", "Table",
// "AudioFile" and "DisplayBuffer".

#include "scripting/objects/data/ScriptComplexData.h"
#include "scripting/graphics/PathObject.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "ui/data/MultiChannelAudioBuffer.h"
#include "ui/data/SimpleRingBuffer.h"
#include "ui/data/SliderPackData.h"
#include "ui/data/Table.h"
#include "ui/data/VariantBuffer.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor::test
{
namespace
{

using namespace ScriptingObjects;
using DataType = ostrin::ExternalData::DataType;

// Runs the given onInit script and adds a second owner of complex data. The member other is
// destroyed before the base class, so the controller it was made with outlives it.
struct ComplexDataFixture : public RunningContentFixture
{
    explicit ComplexDataFixture (const juce::String& onInit) : RunningContentFixture (onInit) {}

    // Puts the value into the script's globals (under the script lock).
    void setGlobal (const char* name, const juce::var& value)
    {
        // The script thread runs during these tests, so the globals may only be changed from here
        // while the script lock is held.
        const LockHelpers::ScopedCheckedLock sl (&mc, LockHelpers::Type::ScriptLock);
        module.getEngine()->getRootObject()->setProperty (name, value);
    }

    // Gives null when the global is missing or is no reference, which the tests assert first. The
    // raw pointer stays valid as long as the global holds the object.
    ScriptComplexDataReferenceBase* ref (const char* name)
    {
        return dynamic_cast<ScriptComplexDataReferenceBase*> (module.global (name).getObject());
    }

    juce::var eval (const juce::String& expression) { return module.evaluate (expression); }

    void run (const juce::String& code)
    {
        // A script error is recorded with its code and message, but the test goes on. Calls that
        // should do nothing are therefore also checked for not raising an error.
        const auto r = module.run (code);
        EXPECT_TRUE (r.wasOk()) << code << ": " << r.getErrorMessage();
    }

    // A second module that holds complex data (not compiled).
    std::unique_ptr<ContentTestModule> other = std::make_unique<ContentTestModule> (&mc, "Other");
};

// The display buffer is the default branch, so a kind without a case of its own would get the ring
// buffer factory as well.
juce::String factoryOf (DataType t)
{
    switch (t)
    {
        case DataType::SliderPack: return "createAndRegisterSliderPackData";
        case DataType::Table: return "createAndRegisterTableData";
        case DataType::AudioFile: return "createAndRegisterAudioFile";
        default: return "createAndRegisterRingBuffer";
    }
}

// Builds a reference whose data belongs to owner while the script calls come from p. The factories
// take only an index, so this is how the tests get at another module's data. The returned var
// shares ownership of the new object and keeps it alive.
juce::var makeReference (ProcessorWithScriptingContent* p, DataType t, int index, ostrin::ExternalDataHolder* owner)
{
    switch (t)
    {
        case DataType::SliderPack: return juce::var (new ScriptSliderPackData (p, index, owner));
        case DataType::Table: return juce::var (new ScriptTableData (p, index, owner));
        case DataType::AudioFile: return juce::var (new ScriptAudioFile (p, index, owner));
        default: return juce::var (new ScriptRingBuffer (p, index, owner));
    }
}

//==============================================================================
struct LinkCase
{
    DataType type;
    const char* editThroughB; // a content change made through the other reference
    juce::var expectedValue;  // what the content callback then receives
};

TEST (ComplexDataReference, ALinkedReferenceHearsEditsOfTheSharedObjectOnTheScriptThread)
{
    // The value tells what changed: a single slider reports its index, here 2, while a change of
    // the whole content reports -1.
    const LinkCase cases[] = {
        { DataType::SliderPack, "b.setValue(2, 0.25);", 2 },
        { DataType::Table, "b.reset();", -1 },
        { DataType::AudioFile, "b.update();", -1 },
    };

    for (const auto& c : cases)
    {
        const auto factory = factoryOf (c.type);
        // The last script line sets both callbacks again, to a number and to a text. Neither is a
        // function, so the two set before must stay. The wrong kind is a table, except in the
        // table's own case, where it is a slider pack.
        ComplexDataFixture f ("var a = Engine." + factory + "(0);\n"
                              "var wrongKind = Engine." + factoryOf (c.type == DataType::Table ? DataType::SliderPack : DataType::Table) + "(0);\n"
                              "var file = 5;\n"
                              "var contents = [];\nvar displays = [];\n"
                              "a.setContentCallback(function(v) { contents.push(v); TestContent.noteThread(); });\n"
                              "a.setDisplayCallback(function(v) { displays.push(v); });\n"
                              "a.setContentCallback(5);\na.setDisplayCallback(\"text\");\n");
        SCOPED_TRACE (factory.toRawUTF8());

        auto* a = f.ref ("a");
        ASSERT_NE (a, nullptr);
        ASSERT_NE (a->getDataObject(), nullptr);
        // The argument chooses the callback: true asks for the display callback, false for the
        // content callback.
        EXPECT_TRUE (a->hasCallback (true));
        EXPECT_TRUE (a->hasCallback (false));

        // Index 0 of the other module is a different object from index 0 of the script's module.
        // The check below makes sure of it, since equal pointers after linkTo would prove nothing
        // otherwise.
        f.setGlobal ("b", makeReference (&f.module, c.type, 0, f.other.get()));
        auto* b = f.ref ("b");
        ASSERT_NE (b, nullptr);
        ASSERT_NE (b->getDataObject(), nullptr);
        auto* own = a->getDataObject();
        ASSERT_NE (own, b->getDataObject());

        // Numbers, other objects and references of another kind change nothing.
        f.run ("a.linkTo(5); a.linkTo(file); a.linkTo(wrongKind); a.linkTo(a);");
        EXPECT_EQ (a->getDataObject(), own);

        f.run ("a.linkTo(b);");
        EXPECT_EQ (a->getDataObject(), b->getDataObject());
        // Linking exchanges the object in the module's own slot as well as the one the reference
        // sees, so a later lookup of index 0 in the module finds the shared data.
        EXPECT_EQ (f.module.getComplexBaseType (c.type, 0), b->getDataObject());

        // The edit goes through b and the callback sits on a, so an event can arrive only by way
        // of the shared object.
        f.run (c.editThroughB);
        // Events are delivered asynchronously, so the test pumps until the first one arrives or
        // five seconds have passed.
        ASSERT_TRUE (pumpUntil ([&] { return f.module.globalSize ("contents") >= 1; }, 5000)) << "no content callback";
        EXPECT_EQ (f.module.global ("contents")[0], c.expectedValue);
        // Without this check the next one would also pass if no thread had ever been noted,
        // because null differs from the current thread's id.
        EXPECT_NE (f.module.scriptThread.load(), nullptr);
        EXPECT_NE (f.module.scriptThread.load(), juce::Thread::getCurrentThreadId()) << "the callback ran on the message thread";

        // A display event of the shared object reaches the display callback;
        // a reads the shared object's display value.
        // (Each delivered content change is followed by the last display
        // value, so the callback may have heard that one first.)
        b->getDataObject()->sendDisplayIndexMessage (0.5f);
        // While no display event has arrived the result is -1.0, which cannot be taken for the 0.5
        // waited for. 0.5 is exact in float and double, so a plain comparison is enough.
        const auto lastDisplay = [&] { const auto d = f.module.global ("displays"); return d.size() > 0 ? (double) d[d.size() - 1] : -1.0; };
        EXPECT_TRUE (pumpUntil ([&] { return lastDisplay() == 0.5; }, 5000)) << "no display callback with 0.5";
        EXPECT_EQ ((double) f.eval ("a.getCurrentlyDisplayedIndex()"), 0.5);
    }
}

TEST (ComplexDataReference, EventsWithoutACallbackAreDropped)
{
    ComplexDataFixture f ("var a = Engine.createAndRegisterSliderPackData(0);\n"
                          "var d = Engine.createAndRegisterRingBuffer(0);\n"
                          "var contents = [];\n");
    auto* a = f.ref ("a");
    ASSERT_NE (a, nullptr);
    EXPECT_FALSE (a->hasCallback (false));

    // These two writes and the display message come before any callback is set. If they were
    // queued for later, they would turn up in contents after the setter below.
    f.run ("a.setValue(0, 0.5); a.setAllValues(0.25);");
    a->getDataObject()->sendDisplayIndexMessage (3.0f);

    // A content callback set afterwards hears only later events.
    f.run ("a.setContentCallback(function(v) { contents.push(v); });");
    f.run ("a.setValue(1, 0.75);");
    ASSERT_TRUE (pumpUntil ([&] { return f.module.globalSize ("contents") >= 1; }, 5000));
    // After the first event the test listens for another 200 ms, so that a dropped event arriving
    // late would still be caught.
    EXPECT_FALSE (pumpUntil ([&] { return f.module.globalSize ("contents") > 1; }, 200));
    // The value identifies the event: 1 is the slider just written, while the earlier writes would
    // have given 0 for setValue and -1 for setAllValues.
    EXPECT_EQ ((int) f.module.global ("contents")[0], 1);

    // "DisplayBuffer" has no callback setters.
    EXPECT_FALSE ((bool) f.eval ("typeof d.setContentCallback == \"function\""));
}

// The debugger lists the functions the reference's two callbacks hold now:
// setting a callback again (another function, or the same) replaces its
// entry instead of adding one per call; one function in both callbacks is
// listed once.
TEST (ComplexDataReference, TheDebuggerListsOneChildPerHeldFunction)
{
    ComplexDataFixture f ("var a = Engine.createAndRegisterSliderPackData(0);\n"
                          "function first(v) {}\n"
                          "function second(v) {}\n");
    auto* a = f.ref ("a");
    ASSERT_NE (a, nullptr);

    // The temporary list lives until the end of this full expression, so reading its size through
    // the array pointer is allowed.
    const auto children = [&] { return a->getDebugChildren().getArray()->size(); };
    // Compares object identity, because the functions are known by the globals that hold them and
    // the children need not carry a name.
    const auto lists = [&] (const char* name)
    {
        // Kept in a local on purpose: a range-for over the array of a temporary var would walk
        // memory already freed.
        const auto listed = a->getDebugChildren();

        for (const auto& c : *listed.getArray())
            if (c.getObject() == f.module.global (name).getObject())
                return true;

        return false;
    };

    struct Step
    {
        const char* code;
        int expected;
        const char* listed;
    };

    // The steps build on each other. After the second, content holds first; the third adds second
    // as display callback, giving 2. The fourth makes both callbacks first, giving 1. The fifth
    // moves content to second, and the 5 after it is ignored, giving 2.
    for (const auto& step : { Step { "for (i = 0; i < 20; i++) a.setContentCallback(function(v) {});", 1, nullptr },
                              Step { "a.setContentCallback(first); a.setContentCallback(first);", 1, "first" },
                              Step { "a.setDisplayCallback(second);", 2, "second" },
                              Step { "a.setDisplayCallback(first);", 1, "first" },
                              Step { "a.setContentCallback(second); a.setContentCallback(5);", 2, "second" } })
    {
        SCOPED_TRACE (step.code);
        f.run (step.code);
        EXPECT_EQ (children(), step.expected);

        // The first step sets anonymous functions that no global holds, so it has nothing to look
        // up and only the count is checked.
        if (step.listed != nullptr)
            EXPECT_TRUE (lists (step.listed));
    }
}

// The debugger's popup of a reference is its kind's editor at 600 x 300:
// a slider pack's bars, an audio file's display; a table offers none, and
// neither does a reference whose data went. The slider pack's popup is
// drawn and compared with its stored render (in-process tolerance: 8 per
// channel, 0.5 % of the pixels).
TEST (ComplexDataReference, TheDebugPopupIsTheKindsEditorAt600By300)
{
    ComplexDataFixture f ("var pack = Engine.createAndRegisterSliderPackData(0);\n"
                          "pack.setNumSliders(12);\n"
                          "for (i = 0; i < 12; i++) pack.setValue(i, (i + 1) / 12);\n"
                          "var table = Engine.createAndRegisterTableData(0);\n"
                          "var file = Engine.createAndRegisterAudioFile(0);\n");

    // The event is made by hand, with no component behind it, because createPopupComponent asks
    // for one. The same event serves all calls of this test.
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, nullptr, nullptr,
                                  {}, {}, {}, 0, false);

    struct Case
    {
        const char* name;
        bool offersPopup;
    };

    for (const auto& c : { Case { "pack", true }, Case { "file", true }, Case { "table", false } })
    {
        SCOPED_TRACE (c.name);
        auto* r = f.ref (c.name);
        ASSERT_NE (r, nullptr);
        const auto popup = r->createPopupComponent (click, nullptr);
        // Asserted in both directions, so a table that began to offer a popup would fail here just
        // as a pack without one would.
        ASSERT_EQ (popup != nullptr, c.offersPopup);

        if (popup != nullptr)
        {
            EXPECT_EQ (popup->getWidth(), 600);
            EXPECT_EQ (popup->getHeight(), 300);
            EXPECT_NE (dynamic_cast<ComplexDataUIBase::EditorBase*> (popup.get()), nullptr);
        }
    }

    // The slider pack's popup, drawn.
    const auto popup = f.ref ("pack")->createPopupComponent (click, nullptr);
    ASSERT_NE (popup, nullptr);
    // Both colours are fixed before the snapshot, so that the stored render does not depend on the
    // look and feel's defaults.
    popup->setColour (juce::Slider::backgroundColourId, juce::Colour (0xff202830));
    popup->setColour (juce::Slider::trackColourId, juce::Colour (0xff88aaff));
    const auto folder = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/scripting/objects/data/images");
    // The comparison must return an empty text. Comparing it with an empty String makes a failure
    // print whatever message came back.
    EXPECT_EQ (checkAgainstReference (popup->createComponentSnapshot (popup->getLocalBounds()), folder,
                                      testHome().getChildFile ("debug-popups"), "slider-pack-debug-popup"),
               juce::String());

    // A reference whose data is gone offers none.
    auto owner = std::make_unique<ContentTestModule> (&f.mc, "Gone");
    const auto gone = makeReference (&f.module, DataType::SliderPack, 0, owner.get());
    auto* g = dynamic_cast<ScriptComplexDataReferenceBase*> (gone.getObject());
    ASSERT_NE (g, nullptr);
    // With the owner alive the same reference does offer a popup, so the null after owner.reset()
    // can only come from the lost data.
    EXPECT_NE (g->createPopupComponent (click, nullptr), nullptr);
    owner.reset();
    EXPECT_EQ (g->createPopupComponent (click, nullptr), nullptr);
}

// The setter code runs first and the getter is evaluated after it, so a write that took effect in
// spite of the missing owner could show up in the answer.
struct GoneCase
{
    DataType type;
    const char* getter;
    juce::var expected;
    const char* setter;
};

TEST (ComplexDataReference, AReferenceWhoseOwnerWentAnswersEmptyValues)
{
    // Some getters are sums or read a length, so one expression checks several answers: the sum is
    // 0 when every part gives 0. The text and array getters have their own empty values, an empty
    // text and an undefined value.
    const GoneCase cases[] = {
        { DataType::SliderPack, "g.getNumSliders() + g.getValue(0)", 0, "g.setNumSliders(4); g.setAllValues(1); g.fromBase64(\"4.AACAPw\");" },
        { DataType::SliderPack, "g.toBase64()", "", "g.setValue(0, 1);" },
        { DataType::Table, "g.getTableValueNormalised(0.5)", 0, "g.reset(); g.addTablePoint(0.5, 0.5);" },
        { DataType::Table, "g.getTablePointsAsArray()", juce::var(), "g.setTablePointsFromArray([[0, 0, 0.5], [1, 1, 0.5]]);" },
        { DataType::AudioFile, "g.getCurrentlyLoadedFile()", "", "g.loadFile(\"x.wav\"); g.setRange(0, 10); g.update();" },
        { DataType::AudioFile, "g.getNumSamples() + g.getSampleRate() + g.getContent().length", 0, "g.update();" },
        { DataType::DisplayBuffer, "g.getResizedBuffer(10).length", 0, "g.setActive(false); g.setRingBufferProperties({\"BufferLength\": 4096});" },
    };

    for (const auto& c : cases)
    {
        ComplexDataFixture f ("var contents = [];\n");
        SCOPED_TRACE (c.getter);

        auto gone = std::make_unique<ContentTestModule> (&f.mc, "Gone");
        // Only the data's owner is destroyed later. The module that makes the calls is f.module,
        // which stays, so the script can go on using g.
        f.setGlobal ("g", makeReference (&f.module, c.type, 0, gone.get()));
        auto* g = f.ref ("g");
        ASSERT_NE (g, nullptr);
        // Asserted while the owner lives, so that the false below is the effect of its destruction
        // and not of a reference that never worked.
        ASSERT_TRUE (g->objectExists());

        gone.reset();
        EXPECT_FALSE (g->objectExists());
        EXPECT_EQ (g->getDataObject(), nullptr);

        // run() also fails on a script error, so each of these setters must return quietly without
        // data. linkTo and the displayed index are tried only on the other three kinds.
        f.run (juce::String (c.setter) + (c.type != DataType::DisplayBuffer ? " g.linkTo(g);" : ""));
        EXPECT_EQ (f.eval (c.getter), c.expected);
        if (c.type != DataType::DisplayBuffer)
            EXPECT_EQ ((double) f.eval ("g.getCurrentlyDisplayedIndex()"), 0.0);
    }
}

//==============================================================================
// Slider packs.

struct SetAllCase
{
    int numSliders;
    const char* argument;
    // Holds one value per slider, because the check reads it by slider index up to numSliders.
    std::vector<float> expected;
};

TEST (SliderPackDataObject, SetAllValuesWritesAtMostTheSliderCountAndPostsOneContentChange)
{
    // All sliders start at 0.125, so that value marks a slider the call did not touch. A short
    // list leaves the rest alone, a long one is cut at the slider count, and an empty one writes
    // nothing but still posts its event. In the last case a nested array, undefined, NaN and
    // Infinity are stored as 0, while the text "0.5" is read as a number.
    const SetAllCase cases[] = {
        { 8, "0.5", { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } },
        { 8, "[1, 2, 3]", { 1, 2, 3, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f } },
        { 2, "[1, 2, 3]", { 1, 2 } },
        { 8, "[]", { 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f } },
        { 8, "src.getDataAsBuffer()", { 0.1f, 0.2f, 0.3f, 0.4f, 0.125f, 0.125f, 0.125f, 0.125f } },
        { 5, "[[1], undefined, NaN, Infinity, \"0.5\"]", { 0, 0, 0, 0, 0.5f } },
    };

    for (const auto& c : cases)
    {
        ComplexDataFixture f ("var sp = Engine.createAndRegisterSliderPackData(0);\n"
                              "var src = Engine.createAndRegisterSliderPackData(1);\n"
                              "src.setNumSliders(4); src.setAllValues([0.1, 0.2, 0.3, 0.4]);\n"
                              "var contents = [];\n");
        SCOPED_TRACE (c.argument);

        auto* data = dynamic_cast<ScriptSliderPackData*> (f.ref ("sp"))->getSliderPackData();
        ASSERT_NE (data, nullptr);
        f.run ("sp.setNumSliders(" + juce::String (c.numSliders) + "); sp.setAllValues(0.125);");
        // The start values post an event of their own. It has to be delivered before the call
        // under test, or the pending event checked below could be the old one.
        ASSERT_TRUE (pumpUntil ([&] { return data->getUpdater().getPendingEventType() == ComplexDataUIUpdaterBase::EventType::Idle; }, 5000));

        // The message thread's tick is not pumped between the call and the
        // look at the pending event.
        f.run ("sp.setContentCallback(function(v) { contents.push(v); }); sp.setAllValues(" + juce::String (c.argument) + ");");
        // The type is read while the event is still waiting. After the next pump it would be Idle
        // again.
        EXPECT_EQ (data->getUpdater().getPendingEventType(), ComplexDataUIUpdaterBase::EventType::ContentChange);
        ASSERT_EQ (data->getNumSliders(), c.numSliders);

        for (int i = 0; i < c.numSliders; ++i)
            EXPECT_FLOAT_EQ (data->getValue (i), c.expected[(size_t) i]) << "slider " << i;

        ASSERT_TRUE (pumpUntil ([&] { return f.module.globalSize ("contents") >= 1; }, 5000)) << "no content change";
        EXPECT_FALSE (pumpUntil ([&] { return f.module.globalSize ("contents") > 1; }, 100)) << "more than one event";
        // One event with -1 stands for the whole write, instead of one event with an index for
        // each slider.
        EXPECT_EQ ((int) f.module.global ("contents")[0], -1);
    }
}

TEST (SliderPackDataObject, APendingRedirectStaysWhenAllValuesAreSet)
{
    ComplexDataFixture f ("var sp = Engine.createAndRegisterSliderPackData(0);\nsp.setNumSliders(4);\n");
    auto* data = dynamic_cast<ScriptSliderPackData*> (f.ref ("sp"))->getSliderPackData();
    ASSERT_NE (data, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return data->getUpdater().getPendingEventType() == ComplexDataUIUpdaterBase::EventType::Idle; }, 5000));

    // Puts a redirect in the queue and leaves it there, so that the write below meets a stronger
    // event that is still waiting.
    data->getUpdater().sendMessage (ComplexDataUIUpdaterBase::EventType::ContentRedirected, {}, juce::sendNotificationAsync);
    f.run ("sp.setAllValues([0.5, 0.25]);");
    EXPECT_FLOAT_EQ (data->getValue (0), 0.5f);
    EXPECT_FLOAT_EQ (data->getValue (1), 0.25f);
    // The new values are stored at once, but their content change must not replace the waiting
    // redirect, or listeners would hear of changed values and not of the redirect.
    EXPECT_EQ (data->getUpdater().getPendingEventType(), ComplexDataUIUpdaterBase::EventType::ContentRedirected);
}

TEST (SliderPackDataObject, UndoRangeDefaultsAndSizes)
{
    ComplexDataFixture f ("var sp = Engine.createAndRegisterSliderPackData(0);\nsp.setNumSliders(8);\n");
    auto* data = dynamic_cast<ScriptSliderPackData*> (f.ref ("sp"))->getSliderPackData();
    ASSERT_NE (data, nullptr);
    juce::UndoManager um;
    // The data keeps a pointer to this local manager, which is destroyed before the fixture. It is
    // therefore taken out again below, after the last undo.
    data->setUndoManager (&um);

    // One undo step for all values.
    f.run ("sp.setAllValues(0.25); sp.setAllValuesWithUndo([0.5, 0.75, 1.0]);");
    EXPECT_FLOAT_EQ (data->getValue (1), 0.75f);
    // A single undo has to bring all eight sliders back to 0.25, the three that the list changed
    // and the five it left alone.
    um.undo();

    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (data->getValue (i), 0.25f) << i;

    // Assignments through the index operator, undoable once asked.
    f.run ("sp[2] = 0.7;");
    EXPECT_FLOAT_EQ (data->getValue (2), 0.7f);
    EXPECT_FLOAT_EQ ((float) (double) f.eval ("sp[2]"), 0.7f);
    // The assignment before this one was not undoable. One undo therefore gives back 0.7, the
    // value it left, and not the 0.25 from before it.
    f.run ("sp.setAssignIsUndoable(true); sp[2] = 0.1;");
    EXPECT_FLOAT_EQ (data->getValue (2), 0.1f);
    um.undo();
    EXPECT_FLOAT_EQ (data->getValue (2), 0.7f);

    f.run ("sp.setValueWithUndo(3, 0.9);");
    EXPECT_FLOAT_EQ (data->getValue (3), 0.9f);
    um.undo();
    EXPECT_FLOAT_EQ (data->getValue (3), 0.25f);
    data->setUndoManager (nullptr);

    f.run ("sp.setRange(1, 0, 0.1);");
    // The bounds are given in reverse, from 1 to 0. They are not swapped: the range becomes empty
    // at its start, 1.0, and the step size is still taken over.
    EXPECT_EQ (data->getRange(), juce::Range<double> (1.0, 1.0));
    EXPECT_DOUBLE_EQ (data->getStepSize(), 0.1);

    // Outside the pack: the default value.
    EXPECT_EQ ((double) f.eval ("sp.getValue(-1)"), 1.0);
    EXPECT_EQ ((double) f.eval ("sp.getValue(sp.getNumSliders())"), 1.0);

    f.run ("sp.setNumSliders(0); sp.setNumSliders(-3);");
    // Counts below 1 are ignored, so the pack keeps the eight sliders it was made with.
    EXPECT_EQ (data->getNumSliders(), 8);

    // The preallocated length is the one asked for, limited.
    f.run ("sp.setUsePreallocatedLength(128); sp.setNumSliders(128);");
    EXPECT_EQ (data->getPreallocatedLength(), 128);
    EXPECT_EQ ((int) f.eval ("sp.getNumSliders()"), 128);
    f.run ("sp.setNumSliders(200);");
    // While a length is preallocated it is the upper limit for the count, so 200 is cut to 128.
    EXPECT_EQ (data->getNumSliders(), 128);
    f.run ("sp.setUsePreallocatedLength(100000000);");
    EXPECT_EQ (data->getPreallocatedLength(), SliderPackData::MaxNumSliders);
    f.run ("sp.setUsePreallocatedLength(0); sp.setNumSliders(300);");
    // A length of 0 turns the preallocation off, and only then can the count grow to 300.
    EXPECT_EQ (data->getPreallocatedLength(), 0);
    EXPECT_EQ (data->getNumSliders(), 300);

    // The Buffer shares the values.
    f.run ("var b = sp.getDataAsBuffer(); b[0] = 0.3;");
    // The value is written through the Buffer and read from the pack, so a Buffer with its own
    // copy would fail here.
    EXPECT_FLOAT_EQ (data->getValue (0), 0.3f);
    EXPECT_EQ ((int) f.eval ("b.length"), 300);

    // A content callback set to a number keeps the function.
    f.run ("sp.setContentCallback(function(v) {}); sp.setContentCallback(5);");
    EXPECT_TRUE (f.ref ("sp")->hasCallback (false));
}

TEST (SliderPackDataObject, TheTextFormRestoresTheCountAndRefusesBadTexts)
{
    ComplexDataFixture f ("var sp = Engine.createAndRegisterSliderPackData(0);\n"
                          "var other = Engine.createAndRegisterSliderPackData(1);\n"
                          "sp.setNumSliders(4); sp.setAllValues([0.1, 0.2, 0.3, 0.4]);\n"
                          "other.setNumSliders(8);\n"
                          "var text = sp.toBase64();\n");
    const auto text = f.module.global ("text").toString();
    // The text begins with its byte count and a dot: four sliders of four bytes each make "16.".
    EXPECT_TRUE (text.startsWith ("16.")) << text;

    f.run ("other.fromBase64(text);");
    // The pack had eight sliders before, so the count comes from the text and not from the pack
    // that reads it.
    EXPECT_EQ ((int) f.eval ("other.getNumSliders()"), 4);
    EXPECT_FLOAT_EQ ((float) (double) f.eval ("other.getValue(2)"), 0.3f);

    // The first text claims 4000000000 bytes but carries four characters, so the count must be
    // refused before any memory is sized by it. The others are empty, a number and a text without
    // a count.
    for (auto* bad : { "\"4000000000.AAAA\"", "\"\"", "5", "\"not a text\"" })
    {
        f.run (juce::String ("other.fromBase64(") + bad + ");");
        EXPECT_EQ ((int) f.eval ("other.getNumSliders()"), 4) << bad;
        // The last slider is checked after every bad text. Values and count from the good text
        // must both survive, since a restore is either done whole or not at all.
        EXPECT_FLOAT_EQ ((float) (double) f.eval ("other.getValue(3)"), 0.4f) << bad;
    }
}

//==============================================================================
// Tables.

TEST (TableDataObject, PointListsAreCheckedAndTheEndsFixed)
{
    ComplexDataFixture f ("var t = Engine.createAndRegisterTableData(0);\n");
    ASSERT_NE (dynamic_cast<ScriptTableData*> (f.ref ("t"))->getTable(), nullptr);

    // The points as text, to three decimals.
    const auto points = [&] (const char* expression)
    {
        juce::StringArray rows;
        // Held in a local so that the array pointer used below stays valid through the loop.
        const auto list = f.eval (expression);

        if (! list.isArray())
            return juce::String ("not an array");

        for (const auto& p : *list.getArray())
        {
            // An entry that is no array leaves its row empty and prints as "[]", so a malformed
            // point shows up in the comparison instead of vanishing.
            juce::StringArray row;

            if (p.isArray())
                for (const auto& v : *p.getArray())
                    row.add (juce::String ((double) v, 3));

            rows.add ("[" + row.joinIntoString (", ") + "]");
        }

        return rows.joinIntoString (", ");
    };

    f.run ("t.reset();");
    EXPECT_EQ (points ("t.getTablePointsAsArray()"), "[0.000, 0.000, 0.500], [1.000, 1.000, 0.500]");

    f.run ("t.setTablePointsFromArray([[0.2, 0.3, 0.5], [0.8, 0.9, 0.5]]);");
    // The outer points are pulled to the ends of the table: x goes from 0.2 to 0 and from 0.8 to
    // 1, while y and the curve value stay as given.
    EXPECT_EQ (points ("t.getTablePointsAsArray()"), "[0.000, 0.300, 0.500], [1.000, 0.900, 0.500]");

    // One point, or no point at all, changes nothing.
    for (auto* unchanged : { "[[0.5, 0.5, 0.5]]", "[1, 2, \"x\"]", "5", "[]" })
    {
        // The second list has three entries but not one of them is a point, so it counts as empty.
        // The table still holds the points of the step before, which makes a partial change
        // visible.
        f.run (juce::String ("t.setTablePointsFromArray(") + unchanged + ");");
        EXPECT_EQ (points ("t.getTablePointsAsArray()"), "[0.000, 0.300, 0.500], [1.000, 0.900, 0.500]") << unchanged;
    }

    // Values are limited before the ends are fixed; a short point reads 0.
    f.run ("t.setTablePointsFromArray([[0.4, 0.6, 0.2], 7, [1.5, -2]]);");
    // The 7 is no point and is left out. The last point is limited from (1.5, -2) to (1, 0), and
    // its missing third number reads 0. The first keeps y and curve, and its x moves from 0.4 to
    // 0.
    EXPECT_EQ (points ("t.getTablePointsAsArray()"), "[0.000, 0.600, 0.200], [1.000, 0.000, 0.000]");

    // The first point keeps its x.
    f.run ("t.reset(); t.setTablePoint(0, 0.5, 0.25, 0.75);");
    // The call asks for x = 0.5, and only y and the curve value are taken. The point is wrapped in
    // an array because the helper expects a list of points.
    EXPECT_EQ (points ("[t.getTablePointsAsArray()[0]]"), "[0.000, 0.250, 0.750]");
}

TEST (TableDataObject, LookupsStayInsideTheTableAndPostTheDisplayIndex)
{
    ComplexDataFixture f ("var t = Engine.createAndRegisterTableData(0);\nvar displays = [];\n"
                          "t.setDisplayCallback(function(v) { displays.push(v); });\n");
    // The cast to the sample table gives access to the raw lookup values, with which the limited
    // inputs are compared below.
    auto* table = dynamic_cast<SampleLookupTable*> (dynamic_cast<ScriptTableData*> (f.ref ("t"))->getTable());
    ASSERT_NE (table, nullptr);

    f.run ("t.reset();");
    // After a reset the curve is the straight line from 0 to 1. The table is made of discrete
    // steps, hence the tolerance.
    EXPECT_NEAR ((double) f.eval ("t.getTableValueNormalised(0.5)"), 0.5, 0.01);
    ASSERT_TRUE (pumpUntil ([&] { return f.module.globalSize ("displays") >= 1; }, 5000)) << "no display callback";
    // The lookup itself posts the event, and the callback receives the input position, not the
    // value looked up.
    EXPECT_EQ ((double) f.module.global ("displays")[0], 0.5);
    EXPECT_EQ ((double) f.eval ("t.getCurrentlyDisplayedIndex()"), 0.5);

    // Inputs outside 0 to 1 must give exactly the first or last entry. NaN fails every comparison,
    // so limiting alone may let it through, and 1e300 is beyond the range of a float. Either would
    // make a wild index if converted unchecked.
    const auto* values = table->getLookupReadPointer();
    EXPECT_EQ ((double) f.eval ("t.getTableValueNormalised(-5)"), (double) values[0]);
    EXPECT_EQ ((double) f.eval ("t.getTableValueNormalised(7)"), (double) values[SampleLookupTable::LookupSize - 1]);
    EXPECT_EQ ((double) f.eval ("t.getTableValueNormalised(NaN)"), (double) values[0]);
    EXPECT_EQ ((double) f.eval ("t.getTableValueNormalised(1e300)"), (double) values[SampleLookupTable::LookupSize - 1]);
}

//==============================================================================
// Display buffers.

// Properties that take any length, so that a read buffer of 64 samples
// can be made.
struct AnyLengthProperties : public SimpleRingBuffer::PropertyObject
{
    // Returning true without touching the int accepts each length as it stands.
    bool validateInt (const juce::Identifier&, int&) const override { return true; }
};

struct RingFixture : public ComplexDataFixture
{
    RingFixture() : ComplexDataFixture ("var d = Engine.createAndRegisterRingBuffer(0);\n")
    {
        rb = dynamic_cast<ScriptRingBuffer*> (ref ("d"))->getRingBuffer();
    }

    // A read buffer of a ramp: sample i of channel c is i + 1000 c.
    void fillRamp (int numChannels, int numSamples)
    {
        // The property object has to be in place before the size is set, because it decides which
        // lengths are accepted.
        rb->setPropertyObject (new AnyLengthProperties());
        rb->setRingBufferSize (numChannels, numSamples);
        // Waits until the events of the resize are delivered, so that none is still pending when
        // the ramp is written.
        EXPECT_TRUE (pumpUntil ([&] { return rb->getUpdater().getPendingEventType() == ComplexDataUIUpdaterBase::EventType::Idle; }, 5000));

        // The read buffer is shared, so the writer lock is held until the whole ramp is in.
        const juce::ScopedLock sl (rb->getWriterLock());
        auto& b = rb->getReadBuffer();
        // A failed ASSERT leaves only this helper, before the loops could write past a smaller
        // buffer. The calling test goes on.
        ASSERT_EQ (b.getNumSamples(), numSamples);
        ASSERT_EQ (b.getNumChannels(), numChannels);

        // The offset of 1000 is far above the largest sample index, 63, so a value tells both its
        // channel and its position.
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                b.setSample (c, i, (float) i + (float) c * 1000.0f);
    }

    SimpleRingBuffer* rb = nullptr;
};

TEST (DisplayBufferObject, ResizingGivesExactlyTheAskedCount)
{
    // The stride arithmetic, on a ramp: blocks of round (64 / 12) = 5
    // samples from position floor (i * 5.333).
    float ramp[64];

    for (int i = 0; i < 64; ++i)
        ramp[i] = (float) i;

    float shrunk[12];
    ScriptRingBuffer::resample (ramp, 64, shrunk, 12);
    // The position is a running float sum. Where the exact position is whole, such as 16 at i = 3,
    // the rounding of that sum decides the start, so the expectation adds up the same way.
    auto position = 0.0f;

    for (int i = 0; i < 12; ++i, position += 64.0f / 12.0f)
    {
        const auto start = (int) position;
        const auto count = std::min (5, 64 - start);
        // The mean of a block of a ramp is its first value plus half the distance to its last. At
        // i = 11 the position is 58.67, so the block is 58 to 62 and the mean 60.
        EXPECT_FLOAT_EQ (shrunk[i], (float) start + (float) (count - 1) * 0.5f) << i;
    }

    float grown[100];
    // Growing repeats samples and does not interpolate. With a stride of 0.64 the positions 0,
    // 0.64 and 1.28 read the samples 0, 0 and 1.
    ScriptRingBuffer::resample (ramp, 64, grown, 100);
    position = 0.0f;

    for (int i = 0; i < 100; ++i, position += 0.64f)
        EXPECT_FLOAT_EQ (grown[i], (float) (int) position) << i;

    RingFixture f;
    ASSERT_NE (f.rb, nullptr);
    f.fillRamp (1, 64);

    // A count of zero or less gives an empty Buffer, so a script can still ask for its length.
    EXPECT_EQ ((int) f.eval ("d.getResizedBuffer(0, 0).length"), 0);
    EXPECT_EQ ((int) f.eval ("d.getResizedBuffer(-4, 0).length"), 0);
    EXPECT_EQ ((int) f.eval ("d.getResizedBuffer(12, 0).length"), 12);
    // The fixture's channel 0 holds the same ramp as the local array, so the script call and the
    // direct call of resample must agree exactly.
    EXPECT_EQ ((double) f.eval ("d.getResizedBuffer(12, 0)[11]"), (double) shrunk[11]);
    EXPECT_EQ ((int) f.eval ("d.getResizedBuffer(100, 0).length"), 100);

    // n = numSamples shares the read buffer.
    f.run ("var same = d.getResizedBuffer(64, 0); same[3] = 42;");
    // A write through the returned Buffer shows up in the ring buffer, so a script that only wants
    // a copy must not ask for the full length.
    EXPECT_EQ (f.rb->getReadBuffer().getSample (0, 3), 42.0f);
}

TEST (DisplayBufferObject, CopiesCheckTheirTargetsAndPathsStayInsideTheBuffer)
{
    RingFixture f;
    ASSERT_NE (f.rb, nullptr);
    f.fillRamp (2, 64);
    f.run ("var src = Engine.createAndRegisterSliderPackData(3);\n"
           "src.setNumSliders(64); var right = src.getDataAsBuffer();\n"
           "var wrong = Engine.createAndRegisterSliderPackData(4);\n"
           "wrong.setNumSliders(10); wrong.setAllValues(7); var small = wrong.getDataAsBuffer();\n"
           "var left = Engine.createAndRegisterSliderPackData(5);\n"
           "left.setNumSliders(64); left.setAllValues(7); var l = left.getDataAsBuffer();\n");

    // Three targets that do not fit: a Buffer of 10 samples for 64, a list of one Buffer for two
    // channels, and a number.
    f.run ("d.copyReadBuffer(small); d.copyReadBuffer([l]); d.copyReadBuffer(5);");
    // The 7 from the setup has to be there still. A copy of just the samples that fit would have
    // left 9 at this position.
    EXPECT_EQ ((double) f.eval ("small[9]"), 7.0);
    EXPECT_EQ ((double) f.eval ("l[9]"), 7.0);

    // A list needs one Buffer per channel, in channel order: sample 9 is 9 in the first and 1009
    // in the second.
    f.run ("d.copyReadBuffer([l, right]);");
    EXPECT_EQ ((double) f.eval ("l[9]"), 9.0);
    EXPECT_EQ ((double) f.eval ("right[9]"), 1009.0);

    f.run ("d.copyReadBuffer(small); d.copyReadBuffer(right);");
    // A single Buffer receives channel 0, so this one goes from 1009 to 9. The short Buffer before
    // it is refused again.
    EXPECT_EQ ((double) f.eval ("right[9]"), 9.0);

    // Three numbers read as [0, 0, 0, 0]: all samples, values 0 ... 0.
    f.run ("var whole = d.createPath([0, 0, 100, 50], [0, 1, 0], 0.0);\n"
           "var past = d.createPath([0, 0, 100, 50], [0, 1, 1e9, 0], 0.0);\n");
    auto* whole = dynamic_cast<PathObject*> (f.module.global ("whole").getObject());
    auto* past = dynamic_cast<PathObject*> (f.module.global ("past").getObject());
    ASSERT_NE (whole, nullptr);
    ASSERT_NE (past, nullptr);
    // The third number, 1e9, is far outside the 64 samples. The call still returns a path object,
    // only with nothing in it.
    EXPECT_TRUE (past->getPath().isEmpty());

    // The direct call states what the short list should mean: samples 0 to 64 and a value range
    // from 0 to 0.
    const auto expected = f.rb->getPropertyObject()->createPath ({ 0, 64 }, { 0.0f, 0.0f }, { 0, 0, 100, 50 }, 0.0);
    EXPECT_EQ (whole->getPath().getBounds(), expected.getBounds());
    EXPECT_EQ (whole->getPath().isEmpty(), expected.isEmpty());

    f.run ("d.setRingBufferProperties({\"BufferLength\": 4096});");
    EXPECT_EQ ((int) f.rb->getPropertyObject()->getProperty ("BufferLength"), 4096);
    // Setting the property also resizes the buffer that is written to, so the stored number and
    // the real length stay equal.
    EXPECT_EQ (f.rb->getWriteBuffer().getNumSamples(), 4096);

    f.run ("d.setActive(false);");
    EXPECT_FALSE (f.rb->isActive());
}

//==============================================================================
// Audio files.

struct AudioFileFixture : public ComplexDataFixture
{
    AudioFileFixture() : ComplexDataFixture ("var af = Engine.createAndRegisterAudioFile(0);\nvar contents = [];\n"
                                             "af.setContentCallback(function(v) { contents.push(v); });\n")
    {
        buffer = dynamic_cast<ScriptAudioFile*> (ref ("af"))->getBuffer();
    }

    // A 1000-sample WAV file of the channel count (sample i = i / 1000).
    juce::File writeWav (int numChannels)
    {
        // The channel count is part of the name, so files of different layouts can lie side by
        // side in the folder.
        auto file = folder.getChildFile ("file" + juce::String (numChannels) + ".wav");
        juce::AudioBuffer<float> data (numChannels, 1000);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < 1000; ++i)
                data.setSample (c, i, (float) i / 1000.0f);

        juce::WavAudioFormat wav;
        // The writer takes over the stream. Both are closed when the helper returns, so the file
        // is complete before a test loads it.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0,
                                                                              (unsigned int) numChannels, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (data, 0, 1000);
        return file;
    }

    // The order of these two members matters: the folder's initialiser uses temp, which supplies a
    // unique path where the directory is made.
    juce::TemporaryFile temp { "complex-data" };
    juce::File folder { [this] { temp.getFile().createDirectory(); return temp.getFile(); }() };
    MultiChannelAudioBuffer* buffer = nullptr;
};

TEST (AudioFileObject, RangesNarrowWithinTheCurrentDataAndEqualBoundsUnload)
{
    AudioFileFixture f;
    ASSERT_NE (f.buffer, nullptr);
    const auto path = f.writeWav (1).getFullPathName();
    f.setGlobal ("path", path);

    f.run ("af.loadFile(path);");
    ASSERT_EQ ((int) f.eval ("af.getNumSamples()"), 1000) << "the file did not load";
    EXPECT_EQ (f.eval ("af.getCurrentlyLoadedFile()").toString(), path);
    EXPECT_EQ ((double) f.eval ("af.getSampleRate()"), 44100.0);

    f.run ("af.setRange(100, 500);");
    // From 100 up to but not including 500 leaves 400 samples.
    EXPECT_EQ ((int) f.eval ("af.getNumSamples()"), 400);
    f.run ("af.setRange(0, 1000);");
    // A range counts from the data held now. After the cut to 400 samples, 0 to 1000 is limited to
    // 0 to 400 and does not bring back the rest of the file.
    EXPECT_EQ (f.buffer->getCurrentRange(), juce::Range<int> (0, 400));

    // Loading the path that is already loaded does nothing, so the empty name in between is needed
    // to unload the shortened data and get all 1000 samples back.
    f.run ("af.loadFile(path); af.loadFile(\"\"); af.loadFile(path);");
    f.run ("af.setRange(-50, 200);");
    // The negative start is limited to 0 while the end stays, which gives 200 samples and not 250.
    EXPECT_EQ (f.buffer->getCurrentRange(), juce::Range<int> (0, 200));

    f.run ("af.setRange(0, 0);");
    EXPECT_EQ (f.eval ("af.getCurrentlyLoadedFile()").toString(), "");
    EXPECT_EQ ((int) f.eval ("af.getNumSamples()"), 0);

    // Nothing loaded: a range changes nothing.
    f.run ("af.setRange(0, 100);");
    EXPECT_EQ ((int) f.eval ("af.getNumSamples()"), 0);
}

TEST (AudioFileObject, ContentIsSharedAndOnlyRealChangesReachTheCallback)
{
    AudioFileFixture f;
    ASSERT_NE (f.buffer, nullptr);
    f.setGlobal ("path", f.writeWav (2).getFullPathName());

    f.run ("af.loadFile(path);");
    ASSERT_EQ ((int) f.eval ("af.getNumSamples()"), 1000) << "the file did not load";
    ASSERT_TRUE (pumpUntil ([&] { return f.module.globalSize ("contents") >= 1; }, 5000)) << "no event for the load";
    // Loading must count as one change. The later checks on the number of events also rely on
    // exactly one being there.
    EXPECT_FALSE (pumpUntil ([&] { return f.module.globalSize ("contents") > 1; }, 100));

    // The outer index is the channel and the inner one the sample, and the write goes straight
    // into the loaded data.
    f.run ("var c = af.getContent(); c[1][10] = 0.75;");
    EXPECT_EQ ((int) f.eval ("c.length"), 2);
    {
        // The extra block releases the read lock before the next script call, which may need to
        // write to the same buffer.
        const SpinReadWriteLock::ScopedRead sl (f.buffer->getDataLock());
        EXPECT_EQ (f.buffer->getBuffer().getSample (1, 10), 0.75f);
        // The other channel must be untouched: sample 10 of the file is 10 / 1000 = 0.01, and the
        // tolerance covers the rounding to 24 bits.
        EXPECT_NEAR (f.buffer->getBuffer().getSample (0, 10), 0.01f, 1.0e-5f);
    }

    // The same reference again sends nothing; update sends -1.
    f.run ("af.loadFile(path);");
    EXPECT_FALSE (pumpUntil ([&] { return f.module.globalSize ("contents") > 1; }, 200)) << "a reload of the same file sent an event";

    f.run ("af.update();");
    ASSERT_TRUE (pumpUntil ([&] { return f.module.globalSize ("contents") >= 2; }, 5000)) << "update sent nothing";
    // Entry 0 came from the load and the reload added none, so entry 1 is the event sent by
    // update.
    EXPECT_EQ ((int) f.module.global ("contents")[1], -1);
}

} // namespace
} // namespace vantor::test
