// The product's pop-up (VSDialog of "Dialogs.js") in the plug-in editor, with
// the processor made as the plug-in makes it: the message and the question
// as the window paints them, against stored images; the buttons pressed
// through the window's peer and what the waiting function hears; a second
// pop-up over an open one; and the engine's boxes before the pop-up exists.

#include "tests/project/ProductEditorSupport.h"
#include "tests/support/display/RecordingDialogs.h"

namespace vantor::test
{
namespace
{

class ProductDialogs : public ProductEditor
{
protected:
    // The interface as painted, once the pop-up box and its first button
    // stand (the box's fill inside it, the button's light outline).
    juce::Image poppedUp (juce::Point<int> buttonOutline)
    {
        return settledSnapshot (interfaceRoot(), [buttonOutline] (const juce::Image& image)
        {
            return colourDistance (image.getPixelAt (240, 110), juce::Colour (0xFF1D1D21)) <= 2
                   && image.getPixelAt (buttonOutline.x, buttonOutline.y).getBrightness() > 0.6f;
        });
    }

    bool isShown (const char* name) { return (bool) component (name)->getPropertyByName ("visible"); }

    // The pop-up's buttons that are shown, in the order OK, Yes, No.
    juce::StringArray shownButtons()
    {
        juce::StringArray shown;

        for (const auto* name : { "VSDialogOK", "VSDialogYes", "VSDialogNo" })
            if (isShown (name))
                shown.add (name);

        return shown;
    }

    juce::Rectangle<int> boundsOf (const char* name)
    {
        auto* c = component (name);
        return { (int) c->getPropertyByName ("x"), (int) c->getPropertyByName ("y"), (int) c->getPropertyByName ("width"),
                 (int) c->getPropertyByName ("height") };
    }

    // Clicks the pop-up's button and waits for the pop-up to go.
    void press (const char* name)
    {
        auto* w = widget (name);
        ASSERT_NE (w, nullptr) << name;
        ASSERT_TRUE (pumpUntil ([w] { return w->isShowing(); })) << name << " to show";
        ASSERT_TRUE (clickCentre (*w)) << name;
        ASSERT_TRUE (pumpUntil ([this] { return ! isShown ("VSDialogPanel"); })) << "the pop-up to go after " << name;
    }

    // A waiting function that notes what it hears (with a tag) in a list
    // that the test reads back.
    static juce::String noting (const juce::String& tag)
    {
        return "function(a) { Content.getComponent(\"BlackBackground\").data.answers.push(\"" + tag + "\" + a); }";
    }

    void SetUp() override
    {
        ProductEditor::SetUp();

        if (! IsSkipped() && ! HasFatalFailure())
            eval ("Content.getComponent(\"BlackBackground\").data.answers = []");
    }

    // The answers the waiting functions heard, in order.
    juce::StringArray answers()
    {
        juce::StringArray result;

        for (const auto& a : *eval ("Content.getComponent(\"BlackBackground\").data.answers").getArray())
            result.add (a.toString());

        return result;
    }

    // Whether a pixel is part of the body's grey text (and not the box).
    static bool isText (juce::Colour c) { return c.getBrightness() > 0.35f; }
};

} // namespace

TEST_F (ProductDialogs, TheMessageShowsItsBoxAndOkAsStored)
{
    EXPECT_FALSE (isShown ("VSDialogPanel")) << "hidden until used";
    eval ("VSDialog.message(\"T\", \"Hello\")");
    ASSERT_TRUE (pumpUntil ([this] { return isShown ("VSDialogPanel"); }));

    EXPECT_EQ (boundsOf ("VSDialogPanel"), juce::Rectangle<int> (0, 0, 1145, 594));
    EXPECT_EQ (boundsOf ("VSDialogOK"), juce::Rectangle<int> (502, 429, 140, 40));
    EXPECT_EQ (shownButtons(), juce::StringArray ({ "VSDialogOK" }));
    EXPECT_EQ (eval ("[VSDialog.BOX_X, VSDialog.BOX_Y, VSDialog.BOX_WIDTH, VSDialog.BOX_HEIGHT]").toString(), juce::var (juce::Array<juce::var> { 222, 97, 700, 400 }).toString());

    const auto image = poppedUp ({ 502, 449 });
    ASSERT_TRUE (image.isValid()) << "the pop-up drawn";

    // The box over the darkened interface: its outline a pixel inside, the
    // interface around it darker than the box.
    EXPECT_LE (colourDistance (image.getPixelAt (572, 300), juce::Colour (0xFF1D1D21)), 2);
    EXPECT_LT (image.getPixelAt (150, 300).getBrightness(), 0.12f);

    EXPECT_EQ (checkAgainstReference (image, referenceImages(), renderedImages(), "dialog-message"), juce::String());
    EXPECT_EQ (console(), juce::String()) << "no script error";
}

TEST_F (ProductDialogs, ATextWithItemsDrawsTheIntroCentredAndTheItemsAsALeftAlignedBlock)
{
    eval ("VSDialog.message(\"Before you install\", \"Please check:\\n- the library folder\\n- the free space on the drive\")");
    ASSERT_TRUE (pumpUntil ([this] { return isShown ("VSDialogPanel"); }));

    const auto image = poppedUp ({ 502, 449 });
    ASSERT_TRUE (image.isValid()) << "the pop-up drawn";
    EXPECT_EQ (checkAgainstReference (image, referenceImages(), renderedImages(), "dialog-list"), juce::String());

    // Text area (262, 237, 620, 176), one intro line and two items: the
    // block of four lines of 30 starts at 237 + (176 - 120) / 2 = 265; the
    // intro in (262, 265, 620, 30), the items in (302, 325, 540, 64).
    const auto textColumns = [&image] (int top, int bottom)
    {
        juce::Range<int> columns;

        for (int y = top; y < bottom; ++y)
            for (int x = 230; x < 915; ++x)
                if (isText (image.getPixelAt (x, y)))
                    columns = columns.isEmpty() ? juce::Range<int> (x, x + 1) : columns.getUnionWith ({ x, x + 1 });

        return columns;
    };

    const auto intro = textColumns (265, 295);
    const auto items = textColumns (325, 389);
    ASSERT_FALSE (intro.isEmpty());
    ASSERT_FALSE (items.isEmpty());

    EXPECT_NEAR ((intro.getStart() + intro.getEnd()) / 2.0, 572.0, 3.0) << "the intro centred in the box";
    EXPECT_GE (items.getStart(), 302) << "the items 40 pixels in from the text area";
    EXPECT_LE (items.getStart(), 306) << "the items left-aligned at the block's edge";
    EXPECT_LT (items.getEnd(), 842);

    // Nothing between the intro and the items, nor above or below them.
    EXPECT_TRUE (textColumns (297, 323).isEmpty());
    EXPECT_TRUE (textColumns (237, 262).isEmpty());
    EXPECT_TRUE (textColumns (391, 413).isEmpty());
}

TEST_F (ProductDialogs, AQuestionShowsYesAndNoAndEachAnswersOnce)
{
    struct Case
    {
        const char* button;
        const char* answer;
    };

    for (const auto& c : { Case { "VSDialogYes", "1" }, Case { "VSDialogNo", "0" } })
    {
        SCOPED_TRACE (c.button);
        eval ("VSDialog.confirm(\"Q\", \"Sure?\", " + noting ("") + ")");
        ASSERT_TRUE (pumpUntil ([this] { return isShown ("VSDialogPanel"); }));

        EXPECT_EQ (boundsOf ("VSDialogYes"), juce::Rectangle<int> (422, 429, 140, 40));
        EXPECT_EQ (boundsOf ("VSDialogNo"), juce::Rectangle<int> (582, 429, 140, 40));
        EXPECT_EQ (shownButtons(), juce::StringArray ({ "VSDialogYes", "VSDialogNo" }));

        const auto before = answers();
        press (c.button);
        ASSERT_TRUE (pumpUntil ([&] { return answers().size() == before.size() + 1; })) << "the answer";
        EXPECT_EQ (answers()[before.size()], c.answer);
    }

    // The function was taken: nothing more arrives.
    pumpFor (100);
    EXPECT_EQ (answers(), juce::StringArray ({ "1", "0" }));
}

TEST_F (ProductDialogs, OkAnswersNothingNotEvenAQuestionItReplaced)
{
    // A question still open when a message replaces it.
    eval ("VSDialog.confirm(\"Q\", \"Sure?\", " + noting ("") + ")");
    eval ("VSDialog.message(\"M\", \"Done\")");
    ASSERT_TRUE (pumpUntil ([this] { return isShown ("VSDialogPanel") && isShown ("VSDialogOK"); }));
    EXPECT_EQ (shownButtons(), juce::StringArray ({ "VSDialogOK" }));

    press ("VSDialogOK");

    // A question answered, then a message: OK calls the answered one again
    // no more than the replaced one.
    eval ("VSDialog.confirm(\"Q\", \"Again?\", " + noting ("") + ")");
    ASSERT_TRUE (pumpUntil ([this] { return isShown ("VSDialogPanel"); }));
    press ("VSDialogYes");
    ASSERT_TRUE (pumpUntil ([this] { return answers().size() == 1; }));
    eval ("VSDialog.message(\"M\", \"Done\")");
    ASSERT_TRUE (pumpUntil ([this] { return isShown ("VSDialogPanel"); }));
    press ("VSDialogOK");

    pumpFor (100);
    EXPECT_EQ (answers(), juce::StringArray ({ "1" }));
}

TEST_F (ProductDialogs, ASecondPopUpReplacesTitleTextButtonsAndTheWaitingFunction)
{
    eval ("VSDialog.confirm(\"First\", \"one\", " + noting ("first ") + ")");
    eval ("VSDialog.confirm(\"Second\", \"two\", " + noting ("second ") + ")");
    ASSERT_TRUE (pumpUntil ([this] { return isShown ("VSDialogPanel"); }));

    EXPECT_EQ (eval ("Content.getComponent(\"VSDialogPanel\").data.title").toString(), "Second");
    EXPECT_EQ (eval ("Content.getComponent(\"VSDialogPanel\").data.text").toString(), "two");

    press ("VSDialogNo");
    ASSERT_TRUE (pumpUntil ([this] { return answers().size() == 1; }));
    EXPECT_EQ (answers()[0], "second 0");

    // A message over a question brings OK back and takes Yes and No away.
    eval ("VSDialog.confirm(\"Q\", \"?\", " + noting ("q ") + ")");
    eval ("VSDialog.message(\"Note\", \"text\")");
    ASSERT_TRUE (pumpUntil ([this] { return isShown ("VSDialogPanel"); }));
    EXPECT_EQ (shownButtons(), juce::StringArray ({ "VSDialogOK" }));
    EXPECT_EQ (eval ("Content.getComponent(\"VSDialogPanel\").data.title").toString(), "Note");

    // Numbers as title and text are shown as their texts (a number has no
    // text methods for the body's layout).
    eval ("VSDialog.message(404, 12.5)");
    EXPECT_EQ (eval ("typeof Content.getComponent(\"VSDialogPanel\").data.title").toString(), "string");
    EXPECT_EQ (eval ("Content.getComponent(\"VSDialogPanel\").data.text").toString(), "12.5");
    EXPECT_EQ (eval ("typeof Content.getComponent(\"VSDialogPanel\").data.text").toString(), "string");
    ASSERT_TRUE (poppedUp ({ 502, 449 }).isValid());
    EXPECT_EQ (console(), juce::String()) << "the paint routine drew them without an error";
}

TEST_F (ProductDialogs, BeforeThePopUpExistsTheEnginesBoxesAsk)
{
    RecordingDialogs dialogs;
    const platform::ScopedDialogHandler scope (dialogs);

    // As for a script included before the interface makes the pop-up.
    eval ("VSDialog.panel = undefined");
    ASSERT_EQ (eval ("isDefined(VSDialog.panel)").toString(), "0");

    eval ("VSDialog.message(\"Old\", \"box\")");
    eval ("VSDialog.confirm(\"Old question\", \"box?\", " + noting ("") + ")");

    ASSERT_TRUE (pumpUntil ([&] { return dialogs.alerts.size() == 2; })) << "the engine's two boxes";
    EXPECT_EQ (dialogs.alerts[0].title, "Old");
    EXPECT_EQ (dialogs.alerts[0].buttons, juce::StringArray ({ "OK" }));
    EXPECT_EQ (dialogs.alerts[1].title, "Old question");
    EXPECT_EQ (dialogs.alerts[1].buttons, juce::StringArray ({ "OK", "Cancel" }));

    // The box was dismissed (the recording answers 0): the function hears
    // that it was not confirmed.
    ASSERT_TRUE (pumpUntil ([this] { return answers().size() == 1; }));
    EXPECT_EQ (answers()[0], "0");
    EXPECT_FALSE (isShown ("VSDialogPanel"));
}

} // namespace vantor::test
