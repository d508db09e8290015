// The parameter knob as a view over its "Parameter" tree: texts, range
// button, default value, turns through undo, values from elsewhere, the
// connected state with its tooltip and ring, the double click on a
// connected knob, a parameter object that is gone, the knob drawing, the
// label and the learn record a press hands to the interface selection.

#include "tests/nodes/editor/KnobTestSupport.h"
#include "scripting/content/InterfaceEditSelection.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ScriptingContent.h"
#include "nodes/containers/CloneNode.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/ui/support/PeerEvents.h"

#include <cmath>
#include <optional>

using namespace nodalis;
using namespace nodalis::test;

namespace
{
// Counts the slider's value callbacks, so a test can tell a knob that moved silently from one that
// notified its listeners.
struct ChangeCounter : public juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider*) override { ++changes; }
    int changes = 0;
};

// Writes both ends without an undo manager, so the change stays out of the undo history. These are
// two separate property changes, so a listener on the tree can see the new minimum together with
// the old maximum.
void setRange (juce::ValueTree t, double lo, double hi)
{
    t.setProperty (kids::MinValue, lo, nullptr);
    t.setProperty (kids::MaxValue, hi, nullptr);
}
} // namespace

TEST (ParameterSlider, TextsRangeButtonAndValueNames)
{
    KnobRig rig;

    struct ButtonCase
    {
        int width, height;
        juce::Rectangle<int> expected;
    };

    auto& knob = rig.knob ("gain1");

    // The button starts at 2, 2 and each side is the knob's side less a margin of 2 at both ends,
    // held between 0 and 14. Width 16 gives 16 - 4 = 12, height 76 is capped at 14, height 12
    // gives 8, and 3 x 3 would give -1 and ends at 0.
    for (const auto& c : { ButtonCase { 16, 76, { 2, 2, 12, 14 } }, ButtonCase { 40, 76, { 2, 2, 14, 14 } },
                           ButtonCase { 3, 3, { 2, 2, 0, 0 } }, ButtonCase { 100, 12, { 2, 2, 14, 8 } } })
    {
        knob.setSize (c.width, c.height);
        EXPECT_EQ (knob.getRangeButton().getBounds(), c.expected) << c.width << " x " << c.height;
    }

    struct TextCase
    {
        double lo, hi, value;
        const char* text;
    };

    auto tree = rig.tree ("gain2");
    auto& other = rig.knob ("gain2");

    // The number of decimals follows the range and not the value: a span of 4 shows two, while
    // spans of 4.5 and 100 show one. The value 2.0 therefore reads "2.00" in the first case and
    // "2.0" in the second.
    for (const auto& c : { TextCase { 0.0, 4.0, 2.0, "2.00" }, TextCase { 0.0, 4.5, 2.0, "2.0" },
                           TextCase { -2.0, 2.0, 1.25, "1.25" }, TextCase { 0.0, 100.0, 33.33, "33.3" } })
    {
        setRange (tree, c.lo, c.hi);
        // Called directly so that the new range counts at once, without running the message loop
        // for the tree's update.
        other.updateRange();
        EXPECT_EQ (other.getTextFromValue (c.value), c.text) << c.lo << " .. " << c.hi;
    }

    // With names set, the value is cut down to an index, not rounded: 1.7 gives index 1, while
    // rounding would give 2 and run past the two names. Text goes the other way by an exact match
    // first and as a number after that. "Off" and an unmatched word both end at 0.0, so "On" is
    // the case that proves the lookup.
    rig.parameter ("gain1").valueNames = { "Off", "On" };
    EXPECT_EQ (knob.getTextFromValue (1.7), "On");
    EXPECT_EQ (knob.getTextFromValue (0.2), "Off");
    EXPECT_EQ (knob.getTextFromValue (2.0), "") << "an index past the names";
    EXPECT_EQ (knob.getValueFromText ("On"), 1.0);
    EXPECT_EQ (knob.getValueFromText ("Off"), 0.0);
    EXPECT_EQ (knob.getValueFromText ("on"), 0.0) << "another letter case is read as a number";
    EXPECT_EQ (knob.getValueFromText ("0.75"), 0.75);

    EXPECT_EQ (knob.getName(), "Value");
    EXPECT_TRUE (knob.isLearnable() == false) << "not a parameter of the root";
    EXPECT_FALSE (knob.isInterestedInDragSource ({ {}, &knob, {} }));
}

TEST (ParameterSlider, DefaultValueDecidesTheDoubleClickReturn)
{
    KnobRig rig;

    auto tree = rig.tree ("gain1");
    // The default has to be missing before the knob is asked for. The checks after that run
    // without pumping messages, so the default must already be filled in when rig.knob returns.
    tree.removeProperty (kids::DefaultValue, nullptr);
    tree.setProperty (kids::Value, 0.4, nullptr);

    auto& knob = rig.knob ("gain1");
    EXPECT_EQ ((double) tree[kids::DefaultValue], 0.4) << "a missing default becomes the value";
    EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
    EXPECT_EQ (knob.getDoubleClickReturnValue(), 0.4);

    struct Case
    {
        double defaultValue;
        bool enabled;
    };

    // Both ends of the range count as inside: 0.0 and 1.0 keep the return enabled, 2.0 and -0.5
    // switch it off.
    for (const auto& c : { Case { 2.0, false }, Case { 1.0, true }, Case { 0.0, true }, Case { -0.5, false } })
    {
        tree.setProperty (kids::DefaultValue, c.defaultValue, nullptr);
        // A fixed wait, because the expected state may already hold from the case before: 1.0 and
        // 0.0 both expect true, so waiting for that state would end before the update arrived.
        pumpFor (20);
        EXPECT_EQ (knob.isDoubleClickReturnEnabled(), c.enabled) << c.defaultValue;
    }

    // A range change that leaves the default outside turns it off too.
    tree.setProperty (kids::DefaultValue, 0.9, nullptr);
    pumpFor (20);
    // The return must be on here, or the false at the end would not show that the range change
    // caused it.
    ASSERT_TRUE (knob.isDoubleClickReturnEnabled());
    // The default of 0.9 stays in the tree but now lies above the maximum of 0.5.
    tree.setProperty (kids::MaxValue, 0.5, nullptr);
    ASSERT_TRUE (pumpUntilTrue ([&] { return knob.getMaximum() == 0.5; }));
    EXPECT_FALSE (knob.isDoubleClickReturnEnabled());
}

TEST (ParameterSlider, TurnsGoThroughUndoAndOtherWritesMoveTheKnobSilently)
{
    KnobRig rig;
    auto tree = rig.tree ("gain1");
    // Written past the undo manager, so 0.2 is the state that undoing the turn comes back to.
    tree.setProperty (kids::Value, 0.2, nullptr);

    auto& knob = rig.knob ("gain1");
    pumpFor (20);
    rig.undo().beginNewTransaction();

    // The synchronous notification runs the knob's handler inside this call, which is why the tree
    // can be compared on the next line without pumping.
    knob.setValue (0.7, juce::sendNotificationSync);
    EXPECT_EQ ((double) tree[kids::Value], 0.7);
    EXPECT_NEAR (rig.parameter ("gain1").getValue(), 0.7, 1e-9) << "the processing side follows the tree";

    ASSERT_TRUE (rig.undo().undo());
    EXPECT_EQ ((double) tree[kids::Value], 0.2);
    // Undo changes the tree immediately, but the knob follows through the message loop.
    ASSERT_TRUE (pumpUntilTrue ([&] { return knob.getValue() == 0.2; }));

    // A script writes the value: the knob moves, nothing is sent.
    ChangeCounter counter;
    // Added only after the undo has reached the knob, so that earlier moves are not counted. The
    // slider keeps a plain pointer to its listener, so the counter must be removed before it goes
    // out of scope.
    knob.addListener (&counter);
    rig.parameter ("gain1").setValueSync (0.55);
    ASSERT_TRUE (pumpUntilTrue ([&] { return knob.getValue() == 0.55; }));
    EXPECT_EQ (counter.changes, 0);
    knob.removeListener (&counter);

    // Range changes arrive as one coalesced update.
    setRange (tree, -1.0, 3.0);
    // Waits for both ends in one condition, since setRange writes them one after the other.
    ASSERT_TRUE (pumpUntilTrue ([&] { return knob.getMinimum() == -1.0 && knob.getMaximum() == 3.0; }));
}

// Checks where the undo steps are cut: each press has to begin a transaction, or the turn would
// join whatever edit came just before it.
TEST (ParameterSlider, ATurnIsOneUndoStepOfItsOwn)
{
    KnobRig rig;
    auto tree = rig.tree ("gain1");
    auto other = rig.tree ("gain2");
    tree.setProperty (kids::Value, 0.2, nullptr);
    auto& knob = rig.knob ("gain1");
    pumpFor (20);

    // An edit just before the turn, within the network's transaction time.
    rig.undo().beginNewTransaction();
    // This edit goes through the undo manager and leaves its transaction open. The turn that
    // follows would be added to it if the knob did not begin a new one.
    other.setProperty (kids::Value, 0.9, &rig.undo());

    // Two turns, one after the other.
    dragOn (knob, { 50, 30 }, { 50, 0 });
    // Only the direction of the move is checked, as the exact value depends on the drag
    // sensitivity. The first drag must also stop short of the maximum, or the second could not go
    // higher.
    const auto afterFirst = (double) tree[kids::Value];
    ASSERT_GT (afterFirst, 0.2) << "the turn moved the value";
    dragOn (knob, { 50, 30 }, { 50, 10 });
    ASSERT_GT ((double) tree[kids::Value], afterFirst);

    ASSERT_TRUE (rig.undo().undo());
    EXPECT_EQ ((double) tree[kids::Value], afterFirst) << "one undo takes back the second turn only";
    // Undo peels off the newest step first. If the first turn had shared a step with the edit of
    // the other parameter, this undo would also have put that one back to 1.0.
    ASSERT_TRUE (rig.undo().undo());
    EXPECT_EQ ((double) tree[kids::Value], 0.2);
    EXPECT_EQ ((double) other[kids::Value], 0.9) << "the edit before the turn is its own step";
    ASSERT_TRUE (rig.undo().undo());
    EXPECT_EQ ((double) other[kids::Value], 1.0);
}

TEST (ParameterSlider, ConnectedKnobIsDisabledNamesItsSourceAndFlashes)
{
    KnobRig rig;
    auto& knob = rig.knob ("gain1");
    EXPECT_FALSE (knob.isTimerRunning());
    EXPECT_EQ (knob.getTooltip(), "gain1.Value");

    rig.connect ("folder", "Mix", "gain1");
    // The tree carries the flag as soon as connect returns, while the knob's own state changes
    // only once messages are pumped.
    ASSERT_TRUE ((bool) rig.tree ("gain1")[kids::Automated]);
    ASSERT_TRUE (pumpUntilTrue ([&] { return knob.isParameterConnected(); }));

    EXPECT_FALSE (knob.isEnabled());
    EXPECT_TRUE (knob.isTimerRunning());
    EXPECT_EQ (knob.getTooltip(), "gain1.Value - connected to: folder.Mix");

    // A driven value that moves by more than 1 % of the range: full ring,
    // then 13 quiet ticks fade it out.
    auto& p = rig.parameter ("gain1");
    // The first tick gives the knob 0.1 to compare with, and the second sees a move of 0.4, far
    // above 1 % of the range. The ticks are called by hand with no pumping in between, so the
    // running timer cannot add any of its own.
    p.setValueAsync (0.1);
    knob.timerCallback();
    p.setValueAsync (0.5);
    knob.timerCallback();
    EXPECT_EQ (knob.getModulationAlpha(), 1.0f);

    // From 0.5 to 0.505 is below the threshold, so this call is already the first quiet tick and
    // the fade begins with it.
    p.setValueAsync (0.505);
    knob.timerCallback();
    EXPECT_LT (knob.getModulationAlpha(), 1.0f) << "a move of half a percent does not flash";

    // Eleven more calls bring the quiet ticks to 12, and the single call after the loop is the
    // 13th.
    for (int tick = 2; tick <= 12; ++tick)
        knob.timerCallback();

    EXPECT_GT (knob.getModulationAlpha(), 0.0f) << "still visible after 12 ticks";
    knob.timerCallback();
    EXPECT_EQ (knob.getModulationAlpha(), 0.0f) << "gone after 13";

    // The connection removed from elsewhere: enabled again, timer stopped.
    p.addConnectionFrom (juce::var());
    // Passing an empty var as the source took the connection away on the parameter. The knob hears
    // of it through the message loop.
    ASSERT_TRUE (pumpUntilTrue ([&] { return ! knob.isParameterConnected(); }));
    EXPECT_TRUE (knob.isEnabled());
    EXPECT_FALSE (knob.isTimerRunning());
    EXPECT_EQ (knob.getTooltip(), "gain1.Value");
}

// The double click works in two stages: while the source is out of sight it is revealed and the
// connection kept, and once it can be seen the next double click removes the connection.
TEST (ParameterSlider, DoubleClickOnAConnectedKnobShowsThenRemovesTheSource)
{
    KnobRig rig;
    auto& knob = rig.knob ("gain1");
    rig.connect ("folder", "Mix", "gain1");
    ASSERT_TRUE (pumpUntilTrue ([&] { return knob.isParameterConnected(); }));

    // (The connection was made through the undo manager just before: the
    // double click begins its own step.)
    auto folder = rig["folder"]->getValueTree();
    // The folder has to start folded, or the first double click would have nothing to unfold and
    // would go a different way.
    ASSERT_TRUE ((bool) folder[kids::Folded]);

    knob.mouseDoubleClick (mouseAt (knob, { 50, 30 }));
    EXPECT_FALSE ((bool) folder[kids::Folded]) << "the folded source is unfolded";
    EXPECT_TRUE ((bool) rig.tree ("gain1")[kids::Automated]) << "the connection stays";

    // Only the folding may come back here. If the double click had joined the open transaction,
    // this undo would have taken the connection with it.
    ASSERT_TRUE (rig.undo().undo());
    EXPECT_TRUE ((bool) folder[kids::Folded]) << "unfolding is one undo step";
    EXPECT_TRUE (rig.parameter ("gain1").getConnectionSourceTree (true).isValid()) << "of its own";
    // Redo unfolds the folder again, which the next double click needs in order to reach the
    // removal.
    ASSERT_TRUE (rig.undo().redo());

    // Gives the parameter a new driven value, so the check below shows that the knob adopts it on
    // removal.
    rig.parameter ("gain1").setValueAsync (0.3);
    knob.mouseDoubleClick (mouseAt (knob, { 50, 30 }));
    EXPECT_FALSE ((bool) rig.tree ("gain1")[kids::Automated]);
    EXPECT_FALSE (rig.parameter ("gain1").getConnectionSourceTree (true).isValid());
    EXPECT_NEAR (knob.getValue(), rig.parameter ("gain1").getValue(), 1e-9) << "the knob takes the parameter's value";
    ASSERT_TRUE (pumpUntilTrue ([&] { return knob.isEnabled(); }));

    // A container driving its own child: first its parameters are shown.
    auto& inner = rig.knob ("inner");
    rig.connect ("folder", "Mix", "inner");
    ASSERT_TRUE (pumpUntilTrue ([&] { return inner.isParameterConnected(); }));
    // The folder is still unfolded from the steps above, so what remains hidden is its parameters.
    // The first double click shows them and keeps the connection, the second removes it.
    inner.mouseDoubleClick (mouseAt (inner, { 50, 30 }));
    EXPECT_TRUE ((bool) folder[kids::ShowParameters]);
    EXPECT_TRUE ((bool) rig.tree ("inner")[kids::Automated]);
    inner.mouseDoubleClick (mouseAt (inner, { 50, 30 }));
    EXPECT_FALSE ((bool) rig.tree ("inner")[kids::Automated]);
}

// The double click on m2, inside the second child of the clone container, must change nothing and
// raise one alert, while m1 in the first child behaves as usual.
TEST (ParameterSlider, InAnotherCloneTheDoubleClickOnlyTellsTheUser)
{
    auto clone = knobNode ("cl", "container.clone",
                           { knobNode ("c1", "container.chain", { knobNode ("m1", "math.mul") }),
                             knobNode ("c2", "container.chain", { knobNode ("m2", "math.mul") }) });
    KnobRig rig (withMacro (knobNode ("net", "container.chain", { clone }), "Mix"));
    ASSERT_NE (rig["m2"], nullptr);
    EXPECT_EQ (rig["m2"]->findParentCloneNode(), dynamic_cast<CloneNode*> (rig["cl"]));
    // The search starts above the node itself, so a clone container does not count as its own
    // parent.
    EXPECT_EQ (rig["cl"]->findParentCloneNode(), nullptr);

    vantor::test::RecordingDialogs dialogs;
    // Alerts go to the recorder while this scope lives. The recorder is declared first and
    // therefore outlives the scope that refers to it.
    vantor::platform::ScopedDialogHandler scope (dialogs);

    auto& second = rig.knob ("m2");
    rig.connect ("net", "Mix", "m2");
    ASSERT_TRUE (pumpUntilTrue ([&] { return second.isParameterConnected(); }));

    second.mouseDoubleClick (mouseAt (second, { 50, 30 }));
    ASSERT_EQ (dialogs.alerts.size(), 1u);
    EXPECT_EQ (dialogs.alerts[0].title, "Use the first clone");
    EXPECT_TRUE ((bool) rig.tree ("m2")[kids::Automated]);
    EXPECT_FALSE ((bool) rig["net"]->getValueTree()[kids::ShowParameters]);

    // The first clone goes on as any knob.
    auto& first = rig.knob ("m1");
    rig.connect ("net", "Mix", "m1");
    ASSERT_TRUE (pumpUntilTrue ([&] { return first.isParameterConnected(); }));
    first.mouseDoubleClick (mouseAt (first, { 50, 30 }));
    // The count is still 1, so the first clone raised no alert of its own. Its double click took
    // the usual first stage and showed the parameters of the source.
    EXPECT_EQ (dialogs.alerts.size(), 1u);
    EXPECT_TRUE ((bool) rig["net"]->getValueTree()[kids::ShowParameters]);
}

TEST (ParameterSlider, AParameterObjectThatIsGoneWritesNothing)
{
    KnobRig rig;
    auto& knob = rig.knob ("gain1");
    auto tree = rig.tree ("gain1");
    // Only the flag is set and no connection is made, which is enough to bring the knob into its
    // connected state.
    tree.setProperty (kids::Automated, true, nullptr);
    ASSERT_TRUE (pumpUntilTrue ([&] { return knob.isParameterConnected(); }));

    auto* node = rig["gain1"];
    node->removeParameter (knob.getParameterIndex());
    ASSERT_EQ (knob.getParameter(), nullptr);

    // The tree still says Automated, yet the knob must report no connection, because there is no
    // parameter object behind it any more.
    knob.updateOnConnectionChange();
    EXPECT_FALSE (knob.isParameterConnected());
    EXPECT_EQ (knob.getTextFromValue (0.5), "Empty");

    const auto before = tree[kids::Value];
    // The slider itself may move, but its handler must leave the tree's value as it was.
    knob.setValue (0.123, juce::sendNotificationSync);
    EXPECT_EQ (tree[kids::Value], before);
    knob.mouseDoubleClick (mouseAt (knob, { 50, 30 }));
    EXPECT_EQ (knob.getValueToDisplay(), knob.getValue());
}

TEST (ParameterKnobLookAndFeel, KnobPositionNeverGivesANumberThatIsNone)
{
    struct Case
    {
        double value, lo, hi, skew;
        float expected;
    };

    const auto nan = std::numeric_limits<double>::quiet_NaN();

    // The position is the ratio within the range, clamped to 0 .. 1 and then raised to the skew:
    // 0.25 with skew 2 gives 0.0625. The clamp has to come first, since (-3) squared is 9 and
    // would land at the end of the range. A value of 1e-40 is below the normal numbers of a float
    // and is expected as exactly 0, and a skew that is not a number acts as 1.
    for (const auto& c : { Case { 0.25, 0.0, 1.0, 1.0, 0.25f }, Case { 0.25, 0.0, 1.0, 2.0, 0.0625f },
                           Case { 5.0, 0.0, 1.0, 1.0, 1.0f }, Case { -3.0, 0.0, 1.0, 1.0, 0.0f },
                           Case { -3.0, 0.0, 1.0, 0.5, 0.0f }, Case { 0.5, 1.0, 1.0, 1.0, 0.0f },
                           Case { nan, 0.0, 1.0, 1.0, 0.0f }, Case { 1e-40, 0.0, 1.0, 1.0, 0.0f },
                           // Below the range with an even power of the skew: still the start.
                           Case { -3.0, 0.0, 1.0, 2.0, 0.0f }, Case { -0.5, 0.0, 1.0, 4.0, 0.0f },
                           // An empty range draws at the start from either side.
                           Case { 1.5, 1.0, 1.0, 1.0, 0.0f },
                           // A ratio beyond single precision, and skews the reader would not keep.
                           Case { 1e300, 0.0, 1e-300, 1.0, 1.0f }, Case { 0.25, 0.0, 1.0, nan, 0.25f },
                           Case { 0.25, 0.0, 1.0, 1e300, 0.0f } })
    {
        const auto n = ParameterKnobLookAndFeel::getKnobPosition (c.value, c.lo, c.hi, c.skew);
        EXPECT_FLOAT_EQ (n, c.expected) << c.value << " in " << c.lo << " .. " << c.hi << " skew " << c.skew;
    }

    // Bipolar means symmetric around zero; a range that merely crosses zero, such as -1 .. 2, does
    // not count.
    EXPECT_TRUE (ParameterKnobLookAndFeel::isBipolar (-1.0, 1.0));
    EXPECT_FALSE (ParameterKnobLookAndFeel::isBipolar (-1.0, 2.0));
    EXPECT_FALSE (ParameterKnobLookAndFeel::isBipolar (0.0, 1.0));
    // The square stays 48 wide and is centred: (100 - 48) / 2 = 26. In a component 40 wide the
    // same sum gives -4, so the area may reach outside the bounds.
    EXPECT_EQ (ParameterKnobLookAndFeel::getKnobArea (100, 76), juce::Rectangle<int> (26, 3, 48, 48));
    EXPECT_EQ (ParameterKnobLookAndFeel::getKnobArea (40, 30), juce::Rectangle<int> (-4, -6, 48, 48));

    ParameterKnobLookAndFeel laf;
    juce::Label label;
    EXPECT_EQ (laf.getLabelFont (label).getHeight(), 14.0f);
    EXPECT_TRUE (laf.getLabelFont (label).isBold() || laf.getLabelFont (label).getTypefaceName().contains ("Lato"));
}

TEST (ParameterSlider, LabelShowsTheIdTheHoveredValueAndTheTypedValue)
{
    KnobRig rig;
    rig.tree ("gain1").setProperty (kids::Value, 0.25, nullptr);
    auto& knob = rig.knob ("gain1");
    // The graph needs a native window here, because the hover check sends its mouse moves through
    // the peer.
    rig.graph.addToDesktop (0);
    rig.graph.setTopLeftPosition (300, 300);
    rig.graph.setVisible (true);
    pumpFor (50);

    auto* label = knob.getSliderLabel();
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "Value");
    EXPECT_EQ (knob.getKnobLookAndFeel().getLabelFont (*label).getHeight(), 14.0f);

    // The pointer over the knob (through the window's peer).
    auto* peer = rig.graph.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    peer->handleMouseEvent (source.getType(), { 50.0f, 30.0f }, {}, juce::MouseInputSource::defaultPressure, 0.0f,
                            juce::Time::getMillisecondCounter());
    ASSERT_TRUE (pumpUntilTrue ([&] { return source.getComponentUnderMouse() == &knob; }));
    // Called by hand, since the label's text is worked out anew from where the pointer is at the
    // time of the call.
    knob.updateLabel();
    EXPECT_EQ (label->getText(), "0.25");

    peer->handleMouseEvent (source.getType(), { 390.0f, 290.0f }, {}, juce::MouseInputSource::defaultPressure, 0.0f,
                            juce::Time::getMillisecondCounter() + 10);
    knob.updateLabel();
    EXPECT_EQ (label->getText(), "Value");

    // Shift-click opens the label's editor with the value; Return enters it.
    knob.mouseDown (mouseAt (knob, { 50, 30 }, juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier));
    auto* editor = label->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // Hover text is off while the editor is open and comes back once the entry is done.
    EXPECT_FALSE (label->isHoverTextEnabled());
    EXPECT_EQ (editor->getText(), "0.25");
    editor->setText ("0.8", juce::dontSendNotification);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpFor (20);
    EXPECT_TRUE (label->isHoverTextEnabled());
    EXPECT_EQ (knob.getValue(), 0.8);
    EXPECT_EQ ((double) rig.tree ("gain1")[kids::Value], 0.8);

    // Takes the window down again before the rig is destroyed.
    rig.graph.removeFromDesktop();
}

TEST (ParameterSlider, ProbeModeCornerButtonAndLearnFlag)
{
    KnobRig rig;
    auto& knob = rig.knob ("gain1");
    auto& root = rig.knob ("net", "Mix", { 120, 0 });
    EXPECT_FALSE (knob.isLearnable());
    EXPECT_TRUE (root.isLearnable()) << "the root's parameters are offered to learn";

    // In the graph's probe-selection mode a press marks the parameter and
    // turns nothing.
    rig.graph.probeSelection = true;
    // Kept to show that the presses below toggle the probe mark, on and then off, without turning
    // the knob.
    const auto value = knob.getValue();
    knob.mouseDown (mouseAt (knob, { 50, 30 }, juce::ModifierKeys::leftButtonModifier));
    knob.mouseUp (mouseAt (knob, { 50, 30 }));
    EXPECT_TRUE (rig.parameter ("gain1").probed);
    knob.mouseDown (mouseAt (knob, { 50, 30 }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_FALSE (rig.parameter ("gain1").probed);
    EXPECT_EQ (knob.getValue(), value);
    // The mode has to be left again, or later presses would go on marking parameters.
    rig.graph.probeSelection = false;

    // The corner button opens a pinned editor in the knob's parent.
    auto& button = knob.getRangeButton();
    button.mouseUp (mouseAt (button, { 5, 5 }));
    ASSERT_NE (knob.getRangeComponent(), nullptr);
    EXPECT_FALSE (knob.getRangeComponent()->isTemporary());
    // The editor is a sibling of the knob and not its child, so its bounds compare directly with
    // the knob's own.
    EXPECT_EQ (knob.getRangeComponent()->getParentComponent(), &rig.graph);
    EXPECT_EQ (knob.getRangeComponent()->getBounds(), knob.getBounds());

    // Painting with the editor and a ring never touches a missing range.
    auto image = knob.createComponentSnapshot (knob.getLocalBounds());
    EXPECT_TRUE (image.isValid());
}

TEST (ParameterSlider, APressHandsTheLearnRecordToTheWaitingComponent)
{
    KnobRig rig;

    // The interface script of the network's processor, with one knob.
    rig.processor->getCallbackDocument (0)->setTextNow ("const var K = Content.addKnob(\"K\", 0, 0);\n");
    // Stays empty until the callback has run, which tells a compilation still under way from one
    // that has ended with an error.
    std::optional<vantor::JavascriptProcessor::SnippetResult> result;
    rig.processor->compileScript ([&] (const vantor::JavascriptProcessor::SnippetResult& r) { result.emplace (r); });
    ASSERT_TRUE (pumpUntilTrue ([&] { return result.has_value(); })) << "the compilation ends";
    ASSERT_TRUE (result->r.wasOk()) << result->r.getErrorMessage();
    ASSERT_EQ (rig.processor->getActiveNetwork(), rig.net) << "the network outlives the compilation";

    auto* k = rig.processor->getScriptingContent()->getComponentWithName ("K");
    ASSERT_NE (k, nullptr);

    auto macro = rig.tree ("net", "Mix");
    setRange (macro, 2.0, 8.0);
    macro.setProperty (kids::SkewFactor, 0.5, nullptr);
    macro.setProperty (kids::Value, 5.0, nullptr);
    auto& root = rig.knob ("net", "Mix");
    auto& inner = rig.knob ("gain1", "Value", { 120, 0 });
    // The press is only useful once the knob has taken over both the range and the value from the
    // tree.
    ASSERT_TRUE (pumpUntilTrue ([&] { return root.getMaximum() == 8.0 && root.getValue() == 5.0; }));

    const auto press = [] (ParameterSlider& s)
    {
        const auto held = juce::ModifierKeys::leftButtonModifier;
        s.mouseDown (mouseAt (s, { 50, 30 }, held));
        s.mouseUp (mouseAt (s, { 50, 30 }, {}));
    };

    // No component waits: nothing is handed.
    press (root);
    EXPECT_EQ (k->getPropertyByName ("parameterId").toString(), "");

    auto& selection = rig.mc.getInterfaceEditSelection();
    selection.setCurrentComponent (k);

    // A parameter of a node below the root is not offered.
    press (inner);
    // The component is waiting now, so it is the knob that holds the record back: gain1 sits below
    // the root and is not learnable.
    EXPECT_EQ (k->getPropertyByName ("parameterId").toString(), "");

    press (root);
    EXPECT_EQ (k->getPropertyByName ("processorId").toString(), "Interface");
    EXPECT_EQ (k->getPropertyByName ("parameterId").toString(), "Mix");
    EXPECT_DOUBLE_EQ ((double) k->getPropertyByName ("min"), 2.0);
    EXPECT_DOUBLE_EQ ((double) k->getPropertyByName ("max"), 8.0);
    EXPECT_DOUBLE_EQ ((double) k->getValue(), 5.0);
    // The middle is the value at half the turn: 2 + 6 * 0.5^(1 / 0.5) = 2 + 6 * 0.25 = 3.5.
    EXPECT_NEAR ((double) k->getPropertyByName ("middlePosition"), 3.5, 1e-9) << "the skew 0.5 places the middle";

    // Clears the selection while the component still exists.
    selection.setCurrentComponent (nullptr);
}

TEST (ParameterSlider, AKnobOutlivingItsNodeAndNetworkStaysQuiet)
{
    KnobRig rig;
    rig.connect ("net", "Mix", "gain1");
    auto& knob = rig.knob ("gain1");
    // The range editor is opened before the node goes, so that check can draw it later as well.
    knob.showRangeComponent (false);
    // A ValueTree is a shared handle, so this one keeps the parameter's data alive after the
    // node's tree is removed.
    auto tree = knob.getParameterTree();
    ASSERT_TRUE (pumpUntilTrue ([&] { return knob.isParameterConnected(); })) << "the connection arrives";

    // The node goes while the ring's timer runs and tree updates are queued.
    auto nodeTree = rig["gain1"]->getValueTree();
    // Left unpumped on purpose: the update is still queued when the node is deleted below, and
    // reaches the knob only afterwards.
    tree.setProperty (kids::Value, 0.6, nullptr);
    nodeTree.getParent().removeChild (nodeTree, nullptr);
    ASSERT_TRUE (rig.net->deleteIfUnused ("gain1"));
    ASSERT_EQ (rig["gain1"], nullptr);
    EXPECT_EQ (knob.getNode(), nullptr);
    EXPECT_EQ (knob.getParameter(), nullptr);

    // What still reaches the tree it holds is shown, nothing is written.
    tree.setProperty (kids::MaxValue, 4.0, nullptr);
    tree.setProperty (kids::Automated, false, nullptr);
    ASSERT_TRUE (pumpUntilTrue ([&] { return knob.getMaximum() == 4.0 && ! knob.isParameterConnected(); }));

    // Runs through the timer, a press, a double click, a turn and the drawing, and is used for
    // both stages of the teardown.
    const auto check = [&] (const char* when)
    {
        knob.timerCallback();
        knob.mouseDown (mouseAt (knob, { 50, 30 }, juce::ModifierKeys::leftButtonModifier));
        knob.mouseUp (mouseAt (knob, { 50, 30 }));
        knob.mouseDoubleClick (mouseAt (knob, { 50, 30 }));
        // 1.5 lies below the new maximum of 4.0, so the unchanged 0.6 in the tree comes from the
        // missing node and not from the limits.
        knob.setValue (1.5, juce::sendNotificationSync);
        EXPECT_EQ ((double) tree[kids::Value], 0.6) << when;
        EXPECT_EQ (knob.getTextFromValue (1.0), "Empty") << when;
        EXPECT_EQ (knob.getUndoManager(), nullptr) << when;
        (void) knob.createComponentSnapshot (knob.getLocalBounds());

        if (auto* editor = knob.getRangeComponent())
            (void) editor->createComponentSnapshot (editor->getLocalBounds());
    };

    check ("after the node went");

    // And the network itself.
    rig.processor->clearAllNetworks();
    // The rig's own pointer is dropped too, so that the test does not go on using the network.
    rig.net = nullptr;
    tree.setProperty (kids::Automated, true, nullptr);
    // A fixed wait, because the knob is expected to stay as it is and there is no change to wait
    // for.
    pumpFor (30);
    check ("after the network went");
    EXPECT_FALSE (knob.isParameterConnected());
    knob.closeRangeComponent();
}
