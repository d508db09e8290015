// The engine's module-connected widgets on the test display: their writes
// (with and without undo), following the attribute, the macro badge and
// macro slots, the learn menu through the dialog seam, the shift-click text
// box, touch and hold, converters and snapshots.

#include "core/tree/modulation/MacroControlBroadcaster.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/support/PeerEvents.h"
#include "platform/dialogs/DialogSeam.h"
#include "ui/controls/VaComboBox.h"
#include "ui/controls/VaSlider.h"
#include "ui/controls/VaToggleButton.h"
#include "ui/infrastructure/DeviceTypeNames.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace vantor::test
{
namespace
{

// A test module that counts the writes of its attributes.
class WriteCountingModule : public TestModule
{
public:
    WriteCountingModule (MainController* mc, const juce::String& id) : TestModule (mc, id, 8) {}

    void setInternalAttribute (int index, float v) override
    {
        // The write is noted first and then passed on, so the attribute still changes as in the
        // base class. Tests that prepare attributes before counting clear the list afterwards,
        // leaving just what the widget wrote.
        writes.push_back ({ index, v });
        TestModule::setInternalAttribute (index, v);
    }

    std::vector<std::pair<int, float>> writes;
};

// A module in the root chain of a test controller.
struct ModuleFixture
{
    ModuleFixture()
    {
        module = std::make_unique<WriteCountingModule> (&mc, "Module");
        // The handler gets a bare pointer while the fixture keeps the ownership, so the module has
        // to be taken out of the handler before it is deleted.
        mc.getRoot().getTestHandler().add (module.get(), nullptr);
        // Starting from an empty history lets a test read canUndo as a statement about its own
        // changes.
        undo().clearUndoHistory();
    }

    ~ModuleFixture()
    {
        // A test may remove and delete the module itself and leave the pointer null; then there is
        // nothing to take out. Otherwise the module leaves the handler here, before the members
        // are destroyed.
        if (module != nullptr)
            mc.getRoot().getTestHandler().remove (module.get(), false);
    }

    juce::UndoManager& undo() { return *mc.getControlUndoManager(); }
    MacroControlBroadcaster& macros() { return mc.getRoot(); }
    MidiControllerAutomationHandler& learn() { return mc.getMidiControlAutomationHandler(); }

    // The controller is declared before the module and so is built first and destroyed last. The
    // module, made with a pointer to it, does not outlive it.
    TreeTestController mc;
    std::unique_ptr<WriteCountingModule> module;
};

// A window on the test display holding one widget.
struct Window
{
    Window (juce::Component& widget, int width, int height)
    {
        // The widget gets a margin of 10 pixels on each side: 200 by 30 makes a content of 220 by
        // 50.
        content.setSize (width + 20, height + 20);
        content.addAndMakeVisible (widget);
        widget.setBounds (10, 10, width, height);
        // Being on the desktop gives the content a native window, through which the simulated
        // mouse and key events can reach the widget. The widget stays the caller's property, since
        // a Component does not delete its children.
        content.addToDesktop (0);
        content.setVisible (true);
    }

    ~Window() { content.removeFromDesktop(); }

    juce::Component content;
};

// A menu request kept whole (ids, ticks, sub-menus), answered from a queue.
struct MenuRecorder : public platform::DialogHandler
{
    int showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options&) override
    {
        // The menu is copied because the request ends with this call, while the tests look at the
        // items and sub-menus afterwards.
        menus.push_back (menu);

        // With no answer queued the result is 0, which PopupMenu uses for a menu dismissed without
        // a choice. Tests that just inspect a menu therefore change nothing.
        if (answers.empty())
            return 0;

        const auto a = answers.front();
        answers.pop_front();
        return a;
    }

    int showMessageBox (MessageBoxKind, juce::MessageBoxIconType, const juce::String&, const juce::String&) override { return 0; }
    juce::Array<juce::File> chooseFiles (const juce::String&, const juce::File&, const juce::String&, int) override { return {}; }
    juce::String getTextFromClipboard() override { return {}; }
    int runAlertWindow (juce::AlertWindow&) override { return 0; }

    // At least one menu must have been recorded, since back() on an empty vector is undefined. The
    // reference may dangle once another menu is pushed, so the tests read what they need before
    // the next request.
    const juce::PopupMenu& last() const { return menus.back(); }

    std::vector<juce::PopupMenu> menus;
    std::deque<int> answers;
};

struct ItemInfo
{
    juce::String text;
    int id = 0;
    bool enabled = true, ticked = false, header = false;
    // This points into the menu that was listed and does not own the sub-menu. For a recorded menu
    // it holds as long as the recorder keeps that copy in place.
    const juce::PopupMenu* subMenu = nullptr;
};

std::vector<ItemInfo> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<ItemInfo> items;

    // The iterator stays on the top level by default, so a sub-menu counts as one item and is
    // listed through its own pointer.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& i = it.getItem();
        items.push_back ({ i.text, i.itemID, i.isEnabled, i.isTicked, i.isSectionHeader, i.subMenu.get() });
    }

    return items;
}

juce::StringArray textsOf (const juce::PopupMenu& menu)
{
    juce::StringArray texts;

    // Headers are put in brackets and ticked items get a star, so a ticked "CC#7" would read
    // "CC#7*" and one comparison covers text, kind and tick.
    for (const auto& i : itemsOf (menu))
        texts.add ((i.header ? "[" + i.text + "]" : i.text) + (i.ticked ? "*" : ""));

    return texts;
}

// A Linear slider bound to attribute 1 of the module.
std::unique_ptr<VaSlider> makeSlider (ModuleFixture& f, int index = 1)
{
    auto s = std::make_unique<VaSlider> ("Knob");
    s->setSliderStyle (juce::Slider::LinearHorizontal);
    // Without a text box the track has the width of the widget to itself, which lets the drag test
    // reckon with plain pixel positions.
    s->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    s->setup (f.module.get(), index, "Knob");
    s->setMode (VaSlider::Linear);
    return s;
}

} // namespace

//==============================================================================
TEST (EngineWidgets, ASliderDragWritesEveryStepAndLeavesOneUndoEntry)
{
    for (const bool sendValueOnDrag : { true, false })
    {
        ModuleFixture f;
        auto slider = makeSlider (f);
        slider->setSendValueOnDrag (sendValueOnDrag);
        // With velocity mode off the value follows the pointer's position and not the speed of the
        // movement, so the drag's result does not depend on timing.
        slider->setVelocityBasedMode (false);
        Window w (*slider, 200, 30);

        f.module->setAttribute (1, 0.2f, dispatch::dontSendNotification);
        // The attribute was set without a notification, so the slider is told to read it. The drag
        // then starts from 0.2 on both sides.
        slider->updateValue (juce::dontSendNotification);
        f.module->writes.clear();
        // A fresh transaction makes the later count of actions cover the drag alone.
        f.undo().beginNewTransaction();

        // On a track 200 pixels wide, x 40 is about where 0.2 lies, so the press hardly moves the
        // value. A drag of 100 pixels then ends near x 140, about 0.7, well above the 0.5 checked
        // below.
        const auto start = slider->getLocalPoint (nullptr, slider->getScreenBounds().getCentre()).withX (40);
        ASSERT_TRUE (dragBy (*slider, start, 100));
        const auto endValue = f.module->getAttribute (1);
        EXPECT_GT (endValue, 0.5f) << sendValueOnDrag;

        // With sendValueOnDrag every step writes (and the drag's end once
        // more); without it the end alone.
        if (sendValueOnDrag)
            EXPECT_GT (f.module->writes.size(), 3u);
        else
            EXPECT_EQ (f.module->writes.size(), 1u);

        EXPECT_EQ (f.module->writes.back().second, endValue);
        // However many values were written on the way, the drag must leave a single action, or one
        // undo would go back just one small step.
        EXPECT_EQ (f.undo().getNumActionsInCurrentTransaction(), 1);

        // Undo goes back to the value at the drag's start; the widget follows
        // with the next delivery of the attribute's slot.
        ASSERT_TRUE (f.undo().undo());
        EXPECT_FLOAT_EQ (f.module->getAttribute (1), 0.2f);
        EXPECT_NEAR (slider->getValue(), endValue, 1.0e-6);
        EXPECT_TRUE (pumpUntil ([&] { return std::abs (slider->getValue() - 0.2) < 1.0e-6; })) << slider->getValue();
    }
}

TEST (EngineWidgets, WithoutTheUndoManagerNoEntryIsMade)
{
    ModuleFixture f;
    auto slider = makeSlider (f);
    auto toggle = std::make_unique<VaToggleButton> ("T");
    toggle->setup (f.module.get(), 2, "T");

    // The list needs one element type, so both widgets are cast to the base class they share.
    for (MacroControlledObject* widget : { static_cast<MacroControlledObject*> (slider.get()),
                                           static_cast<MacroControlledObject*> (toggle.get()) })
        widget->setUseUndoManager (false);

    slider->setAttributeWithUndo (0.75f);
    toggle->setAttributeWithUndo (1.0f);

    EXPECT_FLOAT_EQ (f.module->getAttribute (1), 0.75f);
    EXPECT_FLOAT_EQ (f.module->getAttribute (2), 1.0f);
    // Both attributes did change, so the empty history shows that the writes went past the undo
    // manager and were not simply dropped.
    EXPECT_FALSE (f.undo().canUndo());

    // With it, the entry holds the attribute's value as the old one.
    slider->setUseUndoManager (true);
    EXPECT_TRUE (slider->setAttributeWithUndo (0.25f));
    ASSERT_TRUE (f.undo().undo());
    EXPECT_FLOAT_EQ (f.module->getAttribute (1), 0.75f);
}

TEST (EngineWidgets, AfterTheModuleIsDeletedTheControlEventChangesNothing)
{
    ModuleFixture f;
    // The second module's change goes below the first module's in the history. It shows whether
    // the older entries survive an undo that meets a deleted module.
    auto other = std::make_unique<WriteCountingModule> (&f.mc, "Other");
    f.mc.getRoot().getTestHandler().add (other.get(), nullptr);

    // An earlier change of another module, then one of the module.
    other->setAttribute (1, 0.3f, dispatch::dontSendNotification);
    f.undo().beginNewTransaction();
    // The arguments are the new value 0.6 and then the old one 0.3. The undo manager takes
    // ownership of the action and performs it at once.
    f.undo().perform (new MacroControlledObject::UndoableControlEvent (other.get(), 1, 0.6f, 0.3f));
    // The new transaction keeps the slider's change apart from this one, so that each is undone by
    // its own call.
    f.undo().beginNewTransaction();

    auto slider = makeSlider (f);
    slider->setAttributeWithUndo (0.5f);
    f.undo().beginNewTransaction();

    // This event is made while the module exists and used after it is gone, so it must notice the
    // deletion and not follow a stale pointer.
    MacroControlledObject::UndoableControlEvent event (f.module.get(), 1, 0.9f, 0.1f);

    f.mc.getRoot().getTestHandler().remove (f.module.get(), false);
    f.module.reset();

    // The event changes nothing and passes; one made without a module fails.
    EXPECT_TRUE (event.perform());
    // The success matters: juce::UndoManager clears its whole history when an action's undo
    // reports failure, which would also lose the other module's change.
    EXPECT_TRUE (event.undo());
    EXPECT_FALSE (MacroControlledObject::UndoableControlEvent (nullptr, 1, 0.9f, 0.1f).perform());
    // The widget outlives its module too. A write is refused, and it answers as one with no macro
    // and no read-only lock.
    EXPECT_FALSE (slider->setAttributeWithUndo (0.7f));
    EXPECT_EQ (slider->getMacroIndex(), -1);
    EXPECT_FALSE (slider->isReadOnly());

    // Through the manager the undo of the gone module's change steps over
    // it and the history stays: the next undo restores the other module.
    ASSERT_TRUE (f.undo().undo());
    EXPECT_TRUE (f.undo().canUndo());
    // The first undo used up the gone module's transaction, so the other module still has 0.6; the
    // second one brings back 0.3.
    EXPECT_FLOAT_EQ (other->getAttribute (1), 0.6f);
    ASSERT_TRUE (f.undo().undo());
    EXPECT_FLOAT_EQ (other->getAttribute (1), 0.3f);

    // The widget stays as it was.
    slider->updateValue (juce::sendNotificationSync);
    // The slider still shows 0: the 0.5 went to the module, and no message was pumped in which the
    // widget could have followed before the deletion.
    EXPECT_DOUBLE_EQ (slider->getValue(), 0.0);

    // The fixture's destructor takes out its own module alone. This one is declared later and
    // destroyed earlier, so the handler would be left with a dangling pointer.
    f.mc.getRoot().getTestHandler().remove (other.get(), false);
}

TEST (EngineWidgets, ModesKeepTheirValuesAndReadTheirTexts)
{
    ModuleFixture f;
    auto slider = makeSlider (f);

    slider->setMode (VaSlider::Time);
    f.module->setAttribute (1, 1234.0f, dispatch::dontSendNotification);
    slider->updateValue (juce::dontSendNotification);
    EXPECT_EQ (slider->getTextValueSuffix(), " ms");

    slider->setMode (VaSlider::Frequency);
    EXPECT_EQ (slider->getMinimum(), 20.0);
    EXPECT_EQ (slider->getTextValueSuffix(), " Hz");

    slider->setMode (VaSlider::Time);
    // The trip through Frequency, with its different range, must not cost the slider the value it
    // had in Time.
    EXPECT_DOUBLE_EQ (slider->getValue(), 1234.0);

    struct TextCase
    {
        int mode;
        const char* text;
        double value;
    };

    // The same digits mean different things by mode: "2.5kHz" is scaled by 1000, and "50" as a
    // percentage is 0.5. For TempoSync the value is a position in a list; "1/4" gives 10 and so
    // does a text that names no tempo.
    const TextCase texts[] = {
        { VaSlider::Frequency, "2.5kHz", 2500.0 },
        { VaSlider::Frequency, "440", 440.0 },
        { VaSlider::NormalizedPercentage, "50", 0.5 },
        { VaSlider::TempoSync, "1/4", 10.0 },
        { VaSlider::TempoSync, "nothing", 10.0 },
    };

    for (const auto& t : texts)
    {
        // The mode is set before the text is read because it decides how the text is understood.
        slider->setMode (t.mode);
        EXPECT_DOUBLE_EQ (slider->getValueFromText (t.text), t.value) << t.text;
    }

    // The converter carries the mode's function pair and suffix.
    slider->setMode (VaSlider::Frequency);
    // The converter is turned into a string and rebuilt from it, so the checks also show that the
    // stored form keeps what it needs: 1500 reads "1.5 kHz" afterwards.
    const ValueToTextConverter stored (slider->getValueToTextConverter().toString());
    EXPECT_EQ (stored.getFunctionName(), "Frequency");
    EXPECT_EQ (stored (1500.0), "1.5 kHz");

    // A pan value of 0 is "L".
    EXPECT_EQ (VaSlider::getSuffixForMode (VaSlider::Pan, 0.0), "L");
    EXPECT_EQ (VaSlider::getSuffixForMode (VaSlider::Pan, 0.5), "R");
}

TEST (EngineWidgets, TheSkewIsOneUnlessTheCentreLiesInsideTheRange)
{
    struct Case
    {
        double start, end, middle, skew;
    };

    // The skew is log(0.5) / log(p), where p is the centre's place in the range. For 0.25 in 0 to
    // 1 that is log(0.5) / log(0.25) = 0.5. A centre on a bound makes p 0 or 1, where the
    // logarithm is infinite or the division is by zero, and one outside has no usable p, so these
    // give 1.
    const Case cases[] = {
        { 0.0, 1.0, 0.5, 1.0 },
        { 0.0, 1.0, 0.25, 0.5 },
        { 0.0, 1.0, 0.0, 1.0 },
        { 0.0, 1.0, 1.0, 1.0 },
        { 0.0, 1.0, 2.0, 1.0 },
        { 0.0, 1.0, -1.0, 1.0 },
        { 1.0, 0.0, 0.5, 1.0 },
        { 5.0, 5.0, 5.0, 1.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (VaSlider::getSkewFactorFromMidPoint (c.start, c.end, c.middle), c.skew, 1.0e-12)
            << c.start << " " << c.end << " " << c.middle;

    // The mid point is the inverse.
    const auto range = VaSlider::getRangeForMode (VaSlider::Frequency);
    EXPECT_NEAR (VaSlider::getRangeMidPoint (range), 1500.0, 1.0e-6);

    // A centre outside the bounds leaves a usable range.
    ModuleFixture f;
    auto slider = makeSlider (f);
    slider->setRangeWithMiddle (0.0, 10.0, 0.5, 20.0);
    EXPECT_DOUBLE_EQ (slider->getSkewFactor(), 1.0);
    EXPECT_DOUBLE_EQ (slider->getRange().interval, 0.5);
    // The largest double as the interval comes out as a step of 0.01. The centre 2 lies at 0.2 of
    // the range, giving a skew of about 0.43, and with it the position 0.5 turns back into 2.
    slider->setRangeWithMiddle (0.0, 10.0, std::numeric_limits<double>::max(), 2.0);
    EXPECT_DOUBLE_EQ (slider->getRange().interval, 0.01);
    EXPECT_NEAR (slider->getRange().convertFrom0to1 (0.5), 2.0, 1.0e-9);
}

TEST (EngineWidgets, TheShiftClickTextBox)
{
    ModuleFixture f;
    auto slider = makeSlider (f);
    Window w (*slider, 200, 30);
    // The centre is taken at the full width of 200 and is used again once the slider has that
    // width back.
    const auto centre = slider->getLocalBounds().getCentre();
    const auto shiftClick = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

    // Narrower than 26 pixels: refused, the press goes on as usual.
    slider->setSize (25, 30);
    ASSERT_TRUE (clickWith (*slider, { 12, 15 }, shiftClick));
    EXPECT_EQ (slider->getTextEditor(), nullptr);
    EXPECT_FALSE (slider->showTextBox());

    slider->setSize (200, 30);

    struct Case
    {
        const char* text;
        bool commit;
        float attribute;
    };

    // The maximum is applied, just above it dropped, Escape discards.
    const Case cases[] = { { "1", true, 1.0f }, { "1.01", true, 1.0f }, { "0.5", false, 1.0f }, { "0.25", true, 0.25f },
                           { "-0.01", true, 0.25f } };

    // The cases share one attribute and build on each other, so their order counts: 1 is applied,
    // 1.01 and the discarded 0.5 leave it, 0.25 replaces it, and -0.01 leaves 0.25.
    for (const auto& c : cases)
    {
        // Each typed value gets a transaction of its own, so the undo after the loop takes back
        // one of them and not the whole series.
        f.undo().beginNewTransaction();
        ASSERT_TRUE (clickWith (*slider, centre, shiftClick)) << c.text;
        auto* editor = slider->getTextEditor();
        // The pointer is used on the next lines, so a missing editor has to end the test here.
        ASSERT_NE (editor, nullptr) << c.text;
        // The whole text is selected when the box opens, so typing replaces the old value instead
        // of adding to it.
        EXPECT_EQ (editor->getHighlightedRegion().getLength(), editor->getText().length());

        editor->setText (c.text, juce::dontSendNotification);
        ASSERT_TRUE (pressKey (*editor, juce::KeyPress (c.commit ? juce::KeyPress::returnKey : juce::KeyPress::escapeKey)));

        // The editor tells its listeners with a posted message.
        EXPECT_TRUE (pumpUntil ([&] { return slider->getTextEditor() == nullptr; })) << c.text;
        EXPECT_FLOAT_EQ (f.module->getAttribute (1), c.attribute) << c.text;
    }

    // A typed value is one undoable change.
    ASSERT_TRUE (f.undo().undo());
    // The refused -0.01 made no entry, so the undo meets the 0.25 and returns to the 1 that stood
    // before it.
    EXPECT_FLOAT_EQ (f.module->getAttribute (1), 1.0f);
}

TEST (EngineWidgets, MacroSlotsFollowTheWidgets)
{
    ModuleFixture f;
    auto* slot = f.macros().getMacroControlData (3);
    // The slot is filled before the widget is set up, so the toggle has to find an existing
    // connection and not wait for a change of the slot.
    slot->addParameter (f.module.get(), 2, "T", { 0.0, 1.0 }, false);

    auto toggle = std::make_unique<VaToggleButton> ("T");
    toggle->setup (f.module.get(), 2, "T");
    Window w (*toggle, 80, 24);

    // A toggle driving a macro sets the slot to 127 or 0 and writes its
    // attribute.
    ASSERT_TRUE (clickCentre (*toggle));
    // The slot counts from 0 to 127, so the toggle's 1 in the range 0 to 1 becomes 127.
    EXPECT_FLOAT_EQ (slot->getCurrentValue(), 127.0f);
    EXPECT_FLOAT_EQ (f.module->getAttribute (2), 1.0f);
    // A state set in code with a notification has to drive the slot and the attribute just as the
    // click did.
    toggle->setToggleState (false, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (slot->getCurrentValue(), 0.0f);
    EXPECT_FLOAT_EQ (f.module->getAttribute (2), 0.0f);

    // The combo box: id 0 writes nothing; an id writes itself and drives its
    // slot with the normalised id.
    auto combo = std::make_unique<VaComboBox> ("C");
    combo->addItemList ({ "One", "Two", "Three" }, 1);
    combo->setup (f.module.get(), 3, "C");
    f.macros().getMacroControlData (4)->addParameter (f.module.get(), 3, "C", { 1.0, 3.0, 1.0 }, false);
    f.module->writes.clear();

    // An id of 0 means that nothing is selected, which is no value the attribute could take.
    combo->setSelectedId (0, juce::sendNotificationSync);
    EXPECT_TRUE (f.module->writes.empty());

    combo->setSelectedId (3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (f.module->getAttribute (3), 3.0f);
    // The ids 1 to 3 are normalised over their range: (3 - 1) / (3 - 1) = 1, which is 127 on the
    // slot.
    EXPECT_FLOAT_EQ (f.macros().getMacroControlData (4)->getCurrentValue(), 127.0f);

    // Following the attribute selects the nearest id without writing.
    f.module->writes.clear();
    f.module->setAttribute (3, 1.8f, dispatch::sendNotificationAsync);
    // The test's own write of 1.8 is cleared away. Whatever is recorded from here on would come
    // from the combo box writing back what it had just been told.
    f.module->writes.clear();
    EXPECT_TRUE (pumpUntil ([&] { return combo->getSelectedId() == 2; }));
    EXPECT_TRUE (f.module->writes.empty());
}

TEST (EngineWidgets, AMomentaryToggleIsOnWhileItIsHeld)
{
    ModuleFixture f;
    auto toggle = std::make_unique<VaToggleButton> ("T");
    toggle->setIsMomentary (true);
    toggle->setup (f.module.get(), 2, "T");
    Window w (*toggle, 80, 24);
    // Writes made while the widget was set up are dropped, so the two expected below belong to the
    // click.
    f.module->writes.clear();

    ASSERT_TRUE (clickCentre (*toggle));
    EXPECT_FALSE (toggle->getToggleState());
    // The press writes 1 and the release 0. The size is checked with an ASSERT because both
    // entries are read next.
    ASSERT_EQ (f.module->writes.size(), 2u);
    EXPECT_EQ (f.module->writes[0].second, 1.0f);
    EXPECT_EQ (f.module->writes[1].second, 0.0f);
}

TEST (EngineWidgets, MacroLearnModeHandsTheAttributeToTheWaitingSlot)
{
    ModuleFixture f;
    auto slider = makeSlider (f);

    // The first change hands the attribute to the waiting slot and writes
    // nothing.
    f.mc.setMacroLearnIndex (6);
    slider->setValue (0.6, juce::sendNotificationSync);

    // The slot index 6 was waiting, so the slider's change became a connection there. The badge
    // counts from 1 and therefore shows 7.
    ASSERT_EQ (f.macros().getMacroControlData (6)->getNumParameters(), 1);
    // A learned connection is entered as read-only, so the macro drives the attribute and the
    // widget is locked.
    EXPECT_TRUE (f.macros().getMacroControlData (6)->getParameter (0)->isReadOnly());
    EXPECT_TRUE (f.module->writes.empty());
    EXPECT_EQ (slider->getMacroIndex(), 6);
    EXPECT_EQ (slider->getNumberTag().getNumber(), 7);

    // Learning it again for another slot moves it there.
    f.mc.setMacroLearnIndex (1);
    EXPECT_TRUE (slider->checkLearnMode());
    // The attribute has left slot 6 for slot 1, so two macros do not drive it at the same time.
    EXPECT_EQ (f.macros().getMacroControlData (6)->getNumParameters(), 0);
    EXPECT_EQ (f.macros().getMacroControlData (1)->getNumParameters(), 1);
    EXPECT_EQ (slider->getNumberTag().getNumber(), 2);

    // With -1 no slot is waiting, and checkLearnMode reports that a change would be an ordinary
    // one.
    f.mc.setMacroLearnIndex (-1);
    EXPECT_FALSE (slider->checkLearnMode());
}

TEST (EngineWidgets, TheBadgeShowsTheDrivingMacroSlot)
{
    ModuleFixture f;
    auto slider = makeSlider (f);
    // The badge is a child of the slider, so the reference stays valid while the slots change, and
    // the same object is checked throughout.
    auto& tag = slider->getNumberTag();
    EXPECT_FALSE (tag.isVisible());
    EXPECT_EQ (tag.getParentComponent(), slider.get());

    auto* slot = f.macros().getMacroControlData (2);

    // Another parameter of the same module changes nothing.
    slot->addParameter (f.module.get(), 0, "Other", { 0.0, 1.0 }, false);
    // The connection is to attribute 0 and the slider is bound to attribute 1, so sharing the
    // module is not enough.
    EXPECT_FALSE (tag.isVisible());
    EXPECT_EQ (slider->getShownMacroIndex(), -1);

    // The bound one shows k + 1.
    slot->addParameter (f.module.get(), 1, "Knob", { 0.0, 1.0 }, false);
    // No message is pumped between the slot's change and this check, so the badge has to follow at
    // once.
    EXPECT_TRUE (tag.isVisible());
    EXPECT_EQ (tag.getNumber(), 3);
    EXPECT_EQ (slider->getMacroIndex(), 2);
    // A connection that is not read-only leaves the widget usable, in contrast to the read-only
    // one further down.
    EXPECT_TRUE (slider->isEnabled());
    EXPECT_EQ (tag.findColour (componentOutlineColourId), slider->findColour (componentOutlineColourId));

    // Removal hides it.
    EXPECT_TRUE (slot->removeParameter ("Knob", f.module.get()));
    EXPECT_FALSE (tag.isVisible());
    EXPECT_EQ (tag.getNumber(), 0);

    // A read-only entry locks the widget.
    f.macros().getMacroControlData (5)->addParameter (f.module.get(), 1, "Knob", { 0.0, 1.0 }, true);
    EXPECT_EQ (tag.getNumber(), 6);
    EXPECT_TRUE (slider->isReadOnly());
    EXPECT_TRUE (slider->isLocked());
    // The lock reaches the component's enabled state as well, so the slider stops taking the mouse
    // and can be drawn as disabled.
    EXPECT_FALSE (slider->isEnabled());

    EXPECT_TRUE (f.macros().getMacroControlData (5)->removeParameter ("Knob", f.module.get()));
    EXPECT_FALSE (tag.isVisible());

    // Not editable locks it too.
    slider->setEditable (false);
    slider->updateValue (juce::sendNotificationSync);
    EXPECT_FALSE (slider->isEnabled());
}

//==============================================================================
TEST (EngineWidgets, TheLearnMenuItems)
{
    ModuleFixture f;
    MenuRecorder recorder;
    // The scope makes the recorder the dialog handler. It is declared after the recorder and so
    // ends before it, which keeps the handler from outliving its object.
    platform::ScopedDialogHandler scope (recorder);
    auto slider = makeSlider (f);

    // A plain widget: learn, then the controllers 1 ... 126 as 401 ... 526.
    slider->showLearnMenu();
    auto items = itemsOf (recorder.last());
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].text, "Learn MIDI CC");
    EXPECT_EQ (items[0].id, 1);
    EXPECT_FALSE (items[0].ticked);
    EXPECT_EQ (items[1].text, "Assign MIDI CC");
    ASSERT_NE (items[1].subMenu, nullptr);

    const auto controllers = itemsOf (*items[1].subMenu);
    // An item's id is 400 plus the controller number: 401 is controller 1 and 526 is controller
    // 126. Controllers 0 and 127 are not offered.
    ASSERT_EQ (controllers.size(), 126u);
    EXPECT_EQ (controllers.front().id, 401);
    EXPECT_EQ (controllers.front().text, "CC#1");
    EXPECT_EQ (controllers.back().id, 526);

    for (const auto& c : controllers)
        EXPECT_TRUE (c.id != 400 && c.id != 527 && c.enabled) << c.id;

    // An allowed-controller set: a header and the allowed ones in the menu.
    juce::BigInteger allowed;
    allowed.setBit (0);
    allowed.setBit (7);
    allowed.setBit (11);
    // The bits 0 and 127 are set as well but must not appear, so an allowed set can narrow the
    // range 1 to 126 and not widen it.
    allowed.setBit (127);
    f.learn().setControllerNumbersInPopup (allowed);
    slider->showLearnMenu();
    EXPECT_EQ (textsOf (recorder.last()), juce::StringArray ({ "[Assign MIDI CC]", "CC#7", "CC#11" }));
    // An empty set lifts the restriction, and the full list returns for the checks that follow.
    f.learn().setControllerNumbersInPopup ({});

    // Exclusive mode: a controller that has a mapping is disabled.
    auto other = std::make_unique<VaSlider> ("Other");
    other->setup (f.module.get(), 4, "Other");
    f.learn().beginLearning (f.module.get(), 4, { 0.0, 1.0 });
    // This stands for the arrival of controller 9 while attribute 4 is being learned. It leaves a
    // mapping that belongs to another attribute than the slider's.
    f.learn().completeLearning (9);
    f.learn().setExclusiveMode (true);
    slider->showLearnMenu();
    const auto exclusive = itemsOf (*itemsOf (recorder.last())[1].subMenu);

    // Controller 9 has the id 409, so this is the one item that has to be disabled.
    for (const auto& c : exclusive)
        EXPECT_EQ (c.enabled, c.id != 409) << c.id;

    f.learn().setExclusiveMode (false);

    // A macro-connected widget offers no learn items.
    f.macros().getMacroControlData (0)->addParameter (f.module.get(), 1, "Knob", { 0.0, 1.0 }, false);
    slider->showLearnMenu();
    EXPECT_EQ (textsOf (recorder.last()), juce::StringArray ({ "Remove Macro control" }));

    f.mc.setMacroControlsInFrontEnd (true);
    // With macros in the front end the entry names the slot, counted from 1, so slot 0 is "Macro
    // 1".
    slider->showLearnMenu();
    EXPECT_EQ (textsOf (recorder.last()), juce::StringArray ({ "Remove Macro 1" }));

    // Without a macro, the front end's slots are offered.
    recorder.answers.push_back (MacroControlledObject::removeMacroItem);
    // The queued answer is consumed by this menu, and the widget carries it out before
    // showLearnMenu returns.
    slider->showLearnMenu();
    EXPECT_EQ (slider->getMacroIndex(), -1);

    slider->showLearnMenu();
    const auto withMacros = textsOf (recorder.last());
    // Learning and "Assign MIDI CC" hold the places 0 and 1, the header is at 2, and eight slots
    // follow from 3 to 10, which makes 11 items.
    EXPECT_EQ (withMacros[2], "[Assign Macro]");
    EXPECT_EQ (withMacros[3], "Connect to Macro 1");
    EXPECT_EQ (withMacros.size(), 11);

    recorder.answers.push_back (MacroControlledObject::connectMacroOffset + 4);
    slider->showLearnMenu();
    // The offset plus 4 picks the slot with index 4, which the badge shows as 5.
    EXPECT_EQ (slider->getMacroIndex(), 4);
    EXPECT_EQ (slider->getNumberTag().getNumber(), 5);

    // Without the learn menu nothing is shown.
    const auto shown = recorder.menus.size();
    slider->setMidiLearnEnabled (false);
    slider->showLearnMenu();
    EXPECT_EQ (recorder.menus.size(), shown);
}

TEST (EngineWidgets, TheLearnMenuStartsStopsAndReplacesLearning)
{
    ModuleFixture f;
    MenuRecorder recorder;
    platform::ScopedDialogHandler scope (recorder);
    auto slider = makeSlider (f);

    // Item 1 twice: learning starts, then stops; ticked the second time.
    recorder.answers = { 1, 1 };
    // Choosing the first item while nothing is being learned starts it for the slider's own
    // attribute; the same item chosen during learning ends it.
    slider->showLearnMenu();
    EXPECT_TRUE (f.learn().isLearning (f.module.get(), 1));
    slider->showLearnMenu();
    EXPECT_TRUE (itemsOf (recorder.last())[0].ticked);
    EXPECT_FALSE (f.learn().isLearning());

    // Choosing a controller learns it at once and replaces the earlier one.
    recorder.answers = { 405, 407 };
    // No incoming controller is needed here: the id 405 maps controller 5 at once, and 407 then
    // maps controller 7.
    slider->showLearnMenu();
    EXPECT_EQ (f.learn().getControllerForParameter (f.module.get(), 1), 5);
    slider->showLearnMenu();
    EXPECT_EQ (f.learn().getControllerForParameter (f.module.get(), 1), 7);
    // A single mapping is left, so the second choice replaced the first and did not add to it.
    EXPECT_EQ (f.learn().getNumMappings(), 1);
    EXPECT_FALSE (f.learn().isLearning());

    // The learned controller is ticked and can be removed (item 2).
    recorder.answers = { MacroControlledObject::removeMidiItem };
    slider->showLearnMenu();
    const auto items = itemsOf (recorder.last());
    ASSERT_EQ (items.size(), 3u);
    EXPECT_EQ (items[2].text, "Remove CC#7");
    // The sub-menu starts at controller 1, so place 6 is controller 7. The recorded menu still
    // shows it ticked, because it was copied before the answer removed the mapping.
    EXPECT_TRUE (itemsOf (*items[1].subMenu)[6].ticked);
    EXPECT_EQ (f.learn().getControllerForParameter (f.module.get(), 1), -1);
}

TEST (EngineWidgets, ARightClickOnAToggleOpensTheMenuAndDoesNotToggle)
{
    ModuleFixture f;
    MenuRecorder recorder;
    platform::ScopedDialogHandler scope (recorder);

    auto toggle = std::make_unique<VaToggleButton> ("T");
    toggle->setup (f.module.get(), 2, "T");
    auto combo = std::make_unique<VaComboBox> ("C");
    combo->addItemList ({ "One", "Two" }, 1);
    combo->setup (f.module.get(), 3, "C");

    // Both widgets share this content, declared after them and so destroyed first; it refers to
    // its children but does not own them.
    juce::Component content;
    content.setSize (300, 100);
    content.addAndMakeVisible (*toggle);
    content.addAndMakeVisible (*combo);
    toggle->setBounds (10, 10, 80, 24);
    combo->setBounds (100, 10, 120, 24);
    content.addToDesktop (0);
    content.setVisible (true);

    for (juce::Component* c : { static_cast<juce::Component*> (toggle.get()), static_cast<juce::Component*> (combo.get()) })
        ASSERT_TRUE (clickWith (*c, c->getLocalBounds().getCentre(), juce::ModifierKeys::rightButtonModifier));

    // One menu for the toggle and one for the combo box: the right click must open the learn menu
    // in place of each widget's own reaction.
    EXPECT_EQ (recorder.menus.size(), 2u);
    EXPECT_FALSE (toggle->getToggleState());
    EXPECT_FLOAT_EQ (f.module->getAttribute (2), 0.0f);
    EXPECT_TRUE (f.module->writes.empty());
    // Opening the menu does not count as using the control, so the mark is still unset before the
    // left click below.
    EXPECT_FALSE (f.mc.wasControlTouched());

    // A left click toggles and marks the control as touched.
    ASSERT_TRUE (clickCentre (*toggle));
    EXPECT_TRUE (toggle->getToggleState());
    EXPECT_TRUE (f.mc.wasControlTouched());

    // A slider's right click is its context-menu action.
    auto slider = makeSlider (f);
    content.addAndMakeVisible (*slider);
    slider->setBounds (10, 50, 200, 30);
    ASSERT_TRUE (clickWith (*slider, { 100, 15 }, juce::ModifierKeys::rightButtonModifier));
    // The slider adds the third menu to the two recorded above.
    EXPECT_EQ (recorder.menus.size(), 3u);
    content.removeFromDesktop();
}

//==============================================================================
namespace
{

struct HoldRecorder : public TouchAndHoldComponent
{
    void touchAndHold (juce::Point<int> p) override { positions.push_back (p); }
    std::vector<juce::Point<int>> positions;
};

struct ScopedDeviceType
{
    // The old type is read in the initialiser, which runs before the body sets the new one.
    explicit ScopedDeviceType (int type) : previous (getCurrentDeviceType()) { setCurrentDeviceType (type); }
    // Restoring in the destructor also works when an ASSERT leaves the test early, so later tests
    // do not run with a touch device's type.
    ~ScopedDeviceType() { setCurrentDeviceType (previous); }
    const int previous;
};

} // namespace

TEST (EngineWidgets, TouchAndHoldOnlyOnTouchDevices)
{
    {
        // The inner block ends this scope before the next one begins, so the iPad scope saves and
        // later restores the type that was there at the start.
        ScopedDeviceType desktop ((int) DeviceType::Desktop);
        HoldRecorder h;
        h.startTouch ({ 3, 4 });
        EXPECT_FALSE (h.isHoldTimerRunning());
    }

    ScopedDeviceType iPad ((int) DeviceType::iPad);

    // After 1000 ms at the press position.
    HoldRecorder h;
    // The time is taken before the touch starts, so the measured span cannot come out shorter than
    // the timer's own delay.
    const auto started = juce::Time::getMillisecondCounter();
    h.startTouch ({ 3, 4 });
    EXPECT_TRUE (h.isHoldTimerRunning());
    ASSERT_TRUE (pumpUntil ([&h] { return ! h.positions.empty(); }));
    EXPECT_GE (juce::Time::getMillisecondCounter() - started, 1000u);
    EXPECT_EQ (h.positions.front(), juce::Point<int> (3, 4));
    // The hold fires once per touch; a timer still running would open a second menu under a
    // resting finger.
    EXPECT_FALSE (h.isHoldTimerRunning());

    // Moved 8 pixels or more: nothing; a release stops the timer.
    h.positions.clear();
    h.startTouch ({ 0, 0 });
    h.setDragDistance (8.0f);
    // The timer's handler is called directly to spare the test the wait. The distance of 8 gives
    // no hold and 7 gives one, so a single position is recorded in the end.
    h.holdTimerFired();
    h.startTouch ({ 0, 0 });
    h.setDragDistance (7.0f);
    h.holdTimerFired();
    EXPECT_EQ (h.positions.size(), 1u);

    h.startTouch ({ 0, 0 });
    // A release has to cancel the pending hold, or an ordinary tap would open the menu a second
    // later.
    h.abortTouch();
    EXPECT_FALSE (h.isHoldTimerRunning());

    h.setEnableTouchAndHold (false);
    h.startTouch ({ 0, 0 });
    EXPECT_FALSE (h.isHoldTimerRunning());

    // A widget's long press opens its learn menu.
    ModuleFixture f;
    MenuRecorder recorder;
    platform::ScopedDialogHandler scope (recorder);
    auto combo = std::make_unique<VaComboBox> ("C");
    combo->setup (f.module.get(), 3, "C");
    // The long press is started by its handler, without a touch or a timer, since the waiting was
    // covered above.
    combo->touchAndHold ({});
    EXPECT_EQ (recorder.menus.size(), 1u);
}

//==============================================================================
TEST (EngineWidgets, ConvertersAndConstructorColours)
{
    ModuleFixture f;
    VaToggleButton toggle ("T");
    VaComboBox combo ("C");
    VaSlider slider ("S");
    combo.addItemList ({ "Sine", "Saw" }, 1);

    // As with the slider, the converter is rebuilt from its string, so its texts must be part of
    // the stored form.
    const ValueToTextConverter toggleText (toggle.getValueToTextConverter().toString());
    EXPECT_EQ (toggleText (0.0), "Off");
    EXPECT_EQ (toggleText (1.0), "On");

    const ValueToTextConverter comboText (combo.getValueToTextConverter().toString());
    // The combo box converts ids, so 0 is no selection and the first item has the id 1.
    EXPECT_EQ (comboText (0.0), "Nothing");
    EXPECT_EQ (comboText (1.0), "Sine");
    EXPECT_EQ (comboText (2.0), "Saw");
    // The range follows the items: two of them with ids from 1 end at 2.
    EXPECT_EQ (combo.getRange().end, 2.0);
    EXPECT_EQ (toggle.getRange().interval, 1.0);

    struct Colour
    {
        juce::Component* widget;
        juce::uint32 id;
        juce::uint32 argb;
    };

    // The widgets are fresh from their constructors and have not been set up with a module, so
    // these colours must come from construction. The numbers are ARGB: 0x66333333 has an alpha of
    // 0x66, which is 40 per cent.
    const Colour colours[] = {
        { &slider, componentFillTopColourId, 0x66333333 },
        { &slider, componentFillBottomColourId, 0xfb111111 },
        { &slider, componentOutlineColourId, 0x4cffffff },
        { &slider, juce::TextEditor::highlightColourId, 0x8090ffb1 },
        { &slider, juce::TextEditor::focusedOutlineColourId, 0xff90ffb1 },
        { &toggle, componentFillTopColourId, 0x66333333 },
        { &toggle, componentFillBottomColourId, 0xfb111111 },
        { &toggle, componentOutlineColourId, 0x4cffffff },
        { &combo, componentFillTopColourId, 0x66333333 },
        { &combo, componentFillBottomColourId, 0xfb111111 },
        { &combo, componentOutlineColourId, 0x4cffffff },
        { &combo, componentTextColourId, 0xffffffff },
    };

    for (const auto& c : colours)
    {
        EXPECT_EQ (c.widget->findColour ((int) c.id).getARGB(), c.argb) << c.widget->getName() << " " << juce::String::toHexString (c.id);
        EXPECT_FALSE (c.widget->getWantsKeyboardFocus());
    }

    EXPECT_FALSE (slider.getNumberTag().isVisible());
    // Both flags start as true, the opposite of what is expected, so the check cannot pass without
    // the call having written them. The badge has to let the mouse through to the slider below it.
    bool clicks = true, childClicks = true;
    slider.getNumberTag().getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks);
}

TEST (EngineWidgets, SnapshotsWithTheGlobalLookAndFeel)
{
    ModuleFixture f;
    // The attributes are set before the widgets are connected. The toggle and the combo box show
    // them after setup, while the knob is updated by hand once its mode has set the range.
    f.module->setAttribute (1, 0.6f, dispatch::dontSendNotification);
    f.module->setAttribute (2, 1.0f, dispatch::dontSendNotification);
    f.module->setAttribute (3, 2.0f, dispatch::dontSendNotification);

    VaSlider knob ("Knob");
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    knob.setup (f.module.get(), 1, "Knob");
    knob.setMode (VaSlider::Linear);
    knob.updateValue (juce::dontSendNotification);
    knob.setSize (48, 48);

    VaToggleButton toggle ("Toggle");
    toggle.setButtonText ("Toggle");
    toggle.setup (f.module.get(), 2, "Toggle");
    toggle.setSize (128, 28);

    VaComboBox combo ("Combo");
    combo.addItemList ({ "Sine", "Saw", "Noise" }, 1);
    combo.setup (f.module.get(), 3, "Combo");
    combo.setSize (128, 28);

    EXPECT_EQ (&knob.getLookAndFeel(), &f.mc.getGlobalLookAndFeel());
    EXPECT_TRUE (toggle.getToggleState());
    // The attribute 2 is an id, and with ids from 1 it is the second item.
    EXPECT_EQ (combo.getText(), "Saw");

    const auto folder = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/controls/images");
    const auto output = testHome().getChildFile ("control-renders");

    const std::pair<juce::Component*, const char*> shots[] = { { &knob, "va-knob" }, { &toggle, "va-toggle" },
                                                                { &combo, "va-combo-box" } };

    for (const auto& [c, name] : shots)
    {
        // A software image keeps the drawing in plain memory and off the platform's own renderer,
        // so the pixels compare better with a stored reference.
        juce::Image image (juce::Image::ARGB, c->getWidth(), c->getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            // The widgets' fill colours are partly transparent, so an opaque ground gives them
            // something fixed to blend with.
            g.fillAll (juce::Colour (0xff333333));
            c->paintEntireComponent (g, false);
        }

        // An empty string stands for a match. Comparing strings and not a flag puts the returned
        // text into the test's failure message.
        EXPECT_EQ (checkAgainstReference (image, folder, output, name), juce::String()) << name;
    }
}

} // namespace vantor::test
