// The macro knob of a container's parameter strip: its layout, the range
// warning and its question, the delete button, F11, the edit mode and the
// drag strip.

#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/core/ParameterRange.h"
#include "nodes/editor/ContainerComponent.h"
#include "nodes/editor/knobs/MacroParameterSlider.h"
#include "nodes/network/NodeContainer.h"
#include "tests/nodes/editor/NodeComponentTestSupport.h"
#include "tests/support/display/RecordingDialogs.h"
#include "ui/dialogs/MessageWindows.h"

namespace nodalis::test
{
namespace
{

// net > chain1 (macro "Mix") > a, b (math.mul).
juce::ValueTree macroNetwork()
{
    // "Mix" is the one macro given to chain1, so parameter index 0 of chain1, which
    // MacroRig::macro() uses, is that macro.
    return knobNode ("net", "container.chain",
                     { withMacro (knobNode ("chain1", "container.chain", { knobNode ("a", "math.mul"), knobNode ("b", "math.mul") }),
                                  "Mix") });
}

// A graph that is also a juce::DragAndDropContainer. A knob placed here has a drag container above
// it, while one placed in the rig's own graph has none; the drag test compares the two.
struct DropGraph : public TestGraph,
                   public juce::DragAndDropContainer
{
};

// Holds one network, a second parent for knobs and the knobs themselves, so a test can put several
// knobs for the same macro under different parents.
struct MacroRig
{
    MacroRig() : rig (macroNetwork()) { dropGraph.setBounds (0, 0, 400, 300); }

    // The knobs go first, while the network and the components they sit in still exist. The
    // destructor body runs before any member is destroyed, so this holds even if the members are
    // reordered.
    ~MacroRig() { sliders.clear(); }

    // Adds one more knob for chain1's parameter 0 and places it in the given parent. Earlier knobs
    // stay, so two can show one parameter at the same time. The rig owns the knob: the reference
    // is good only until sliders is cleared.
    MacroParameterSlider& macro (juce::Component& parent)
    {
        auto* s = sliders.add (new MacroParameterSlider (rig["chain1"], 0));
        parent.addAndMakeVisible (s);
        s->setBounds (10, 10, 100, 91);
        return *s;
    }

    // A juce::ValueTree is a handle to shared data, so writing through the returned tree edits the
    // network's macro itself and reaches its listeners.
    juce::ValueTree macroTree() const { return rig.tree ("chain1", "Mix"); }

    KnobRig rig;
    DropGraph dropGraph;
    juce::OwnedArray<MacroParameterSlider> sliders;
};

} // namespace

TEST (MacroParameterSlider, LayoutKeepsTheStripAtTheBottomAndTheButtonsAboveIt)
{
    MacroRig r;
    auto& m = r.macro (r.rig.graph);

    // The strip takes 20 px from the bottom, so it starts at 30 - 20 = 10 and leaves 10 px for the
    // slider. Both buttons overlay that upper part, 18 px wide: the warning at 100 - 18 = 82, the
    // delete button at 0.
    m.setSize (100, 30);
    EXPECT_EQ (m.getDragger().getBounds(), juce::Rectangle<int> (0, 10, 100, 20));
    EXPECT_EQ (m.getSlider().getBounds(), juce::Rectangle<int> (0, 0, 100, 10));
    EXPECT_EQ (m.getWarningButton().getBounds(), juce::Rectangle<int> (82, 0, 18, 10));
    EXPECT_EQ (m.getDeleteButton().getBounds(), juce::Rectangle<int> (0, 0, 18, 10));
    EXPECT_EQ ((double) m.getSlider().getProperties()["circleOffsetY"], 12.0);

    // Shorter than the strip: the strip takes all of it.
    m.setSize (12, 15);
    EXPECT_EQ (m.getDragger().getBounds(), juce::Rectangle<int> (0, 0, 12, 15));
    // Nothing is left above the strip, hence height 0. The 18 px width is cut to the 12 px there
    // are, so the button starts at 0 and not at 12 - 18 = -6.
    EXPECT_EQ (m.getWarningButton().getBounds(), juce::Rectangle<int> (0, 0, 12, 0));
    // The warning button has already used up the 12 px, which leaves the delete button no width.
    EXPECT_EQ (m.getDeleteButton().getWidth(), 0);

    for (auto icon : { "warning", "drag", "delete" })
        EXPECT_FALSE (m.createPath (icon).isEmpty()) << icon;

    EXPECT_TRUE (m.createPath ("add").isEmpty());
}

TEST (MacroParameterSlider, TheWarningFollowsTheTargetsRanges)
{
    MacroRig r;
    r.rig.connect ("chain1", "Mix", "a");
    auto& m = r.macro (r.rig.graph);
    auto target = r.rig.tree ("a");

    // The macro's own range is 0 ... 1; "a".Value of math.mul is too.
    ParameterRange own = ParameterRange::fromValueTree (r.macroTree());
    // The target gets the macro's range, so the test starts from a known match, whatever the
    // node's default range holds.
    ParameterRange::storeInValueTree (target, own);
    m.checkAllTargets();
    EXPECT_FALSE (m.getWarningButton().isVisible());

    struct Case
    {
        const char* what;
        std::function<void (ParameterRange&)> change;
        bool warns;
    };

    // Each row changes at most one field, so a failure names the field whose comparison went
    // wrong.
    const Case cases[] = {
        { "equal", [] (ParameterRange&) {}, false },
        { "inverted only", [] (ParameterRange& x) { x.inverted = true; }, true },
        { "another end", [] (ParameterRange& x) { x.rng.end = 2.0; }, true },
        { "another skew", [] (ParameterRange& x) { x.rng.skew = 0.5; }, true },
        { "another step", [] (ParameterRange& x) { x.rng.interval = 0.25; }, true },
    };

    for (const auto& c : cases)
    {
        // A fresh copy per row keeps one row's change from leaking into the next.
        auto x = own;
        c.change (x);
        ParameterRange::storeInValueTree (target, x);
        m.checkRangeMismatch (target);
        EXPECT_EQ (m.getWarningButton().isVisible(), c.warns) << c.what;
    }

    // The listeners re-check on their own: the network's ranges and the
    // macro's own.
    ParameterRange::storeInValueTree (target, own);
    // The last row left the warning showing and nothing here calls a check directly, so its
    // disappearance shows that a listener re-checked.
    ASSERT_TRUE (pumpUntilTrue ([&] { return ! m.getWarningButton().isVisible(); }));
    auto wider = own;
    wider.rng.end = 4.0;
    auto macroTree = r.macroTree();
    ParameterRange::storeInValueTree (macroTree, wider);
    ASSERT_TRUE (pumpUntilTrue ([&] { return m.getWarningButton().isVisible(); }));

    // An unscaled target never counts: the button keeps its state.
    const NodeTypeRegistry::Holder registry;
    NodeTypeRegistry::addUnscaledParameter ("mul", "Value");
    // Both ranges are equal again, which would hide the button if the target still counted. It
    // stays visible, as the wider range left it.
    ParameterRange::storeInValueTree (macroTree, own);
    m.checkAllTargets();
    EXPECT_TRUE (m.getWarningButton().isVisible());

    // An emptied "Connections" hides it.
    macroTree.getChildWithName (kids::Connections).removeAllChildren (nullptr);
    ASSERT_TRUE (pumpUntilTrue ([&] { return ! m.getWarningButton().isVisible(); }));
}

TEST (MacroParameterSlider, TheWarningClickAsksAndWritesTheFirstTargetsRangeUndoably)
{
    MacroRig r;
    auto& m = r.macro (r.rig.graph);
    vantor::test::RecordingDialogs dialogs;
    // While this scope lives, questions go to the recorder, which takes its replies from
    // alertAnswers: 1 is OK, 0 is Cancel.
    const vantor::platform::ScopedDialogHandler scope (dialogs);

    // No connection: nothing asked.
    m.getWarningButton().triggerClick();
    // triggerClick() only posts the click, so the message loop has to run before an empty alert
    // list means anything.
    pumpFor (20);
    EXPECT_TRUE (dialogs.alerts.empty());

    r.rig.connect ("chain1", "Mix", "b");
    auto target = r.rig.tree ("b");
    auto targetRange = ParameterRange::fromValueTree (target);
    targetRange.rng.end = 8.0;
    // Two fields differ from the macro's range, so a copy that carried the end alone would fail
    // the comparison below.
    targetRange.rng.skew = 0.5;
    ParameterRange::storeInValueTree (target, targetRange);
    // Taken after the target was changed and before any question; both the cancelled copy and the
    // undo must come back to exactly this.
    const auto before = ParameterRange::fromValueTree (r.macroTree());

    // Cancel writes nothing.
    dialogs.alertAnswers = { 0 };
    m.copyFirstTargetRange();
    ASSERT_EQ (dialogs.alerts.size(), 1u);
    EXPECT_EQ (dialogs.alerts[0].title, "Range mismatch");
    EXPECT_TRUE (ParameterRange::fromValueTree (r.macroTree()) == before);

    dialogs.alertAnswers = { 1 };
    // Without a new transaction the copy could join earlier edits, and the single undo() below
    // would take those back too.
    r.rig.undo().beginNewTransaction();
    m.copyFirstTargetRange();
    EXPECT_TRUE (ParameterRange::fromValueTree (r.macroTree()) == targetRange);
    ASSERT_TRUE (pumpUntilTrue ([&] { return ! m.getWarningButton().isVisible(); }));

    r.rig.undo().undo();
    EXPECT_TRUE (ParameterRange::fromValueTree (r.macroTree()) == before);

    // A target that no longer resolves ends the copy without a question.
    dialogs.alerts.clear();
    r.macroTree().getChildWithName (kids::Connections).getChild (0).setProperty (kids::NodeId, "gone", nullptr);
    m.copyFirstTargetRange();
    EXPECT_TRUE (dialogs.alerts.empty());
}

TEST (MacroParameterSlider, TheSliderMayGoWhileTheRangeQuestionIsOpen)
{
    MacroRig r;
    auto& m = r.macro (r.rig.graph);
    vantor::test::RecordingDialogs dialogs;
    const vantor::platform::ScopedDialogHandler scope (dialogs);

    r.rig.connect ("chain1", "Mix", "b");
    auto target = r.rig.tree ("b");
    auto targetRange = ParameterRange::fromValueTree (target);
    targetRange.rng.end = 8.0;
    ParameterRange::storeInValueTree (target, targetRange);
    const auto before = ParameterRange::fromValueTree (r.macroTree());

    // The strip is rebuilt while the question is open: OK then writes nothing
    // and touches no freed slider.
    dialogs.alertAnswers = { 1 };
    // Runs while the question is up and deletes the knob that asked it. From then on m refers to a
    // freed object, so the checks below use only the rig and the dialogs.
    dialogs.onAlertWindow = [&] (juce::AlertWindow&) { r.sliders.clear(); };
    m.getWarningButton().triggerClick();
    ASSERT_TRUE (pumpUntilTrue ([&] { return dialogs.alerts.size() == 1u; }));
    EXPECT_TRUE (r.sliders.isEmpty());
    EXPECT_TRUE (ParameterRange::fromValueTree (r.macroTree()) == before);
}

TEST (MacroParameterSlider, DeletePostsTheRemovalAndUndoRestoresIt)
{
    MacroRig r;
    auto& m = r.macro (r.rig.graph);
    auto parameters = r.rig["chain1"]->getParameterTree();
    ASSERT_EQ (parameters.getNumChildren(), 1);

    m.setEditEnabled (true);
    // Opened before the key press so that one undo() brings the parameter back without reverting
    // anything earlier.
    r.rig.undo().beginNewTransaction();
    EXPECT_TRUE (m.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));

    // Later, not inside the key press.
    EXPECT_EQ (parameters.getNumChildren(), 1);
    ASSERT_TRUE (pumpUntilTrue ([&] { return parameters.getNumChildren() == 0; }));

    r.rig.undo().undo();
    EXPECT_EQ (parameters.getNumChildren(), 1);
    EXPECT_EQ (parameters.getChild (0)[kids::ID].toString(), "Mix");
}

TEST (MacroParameterSlider, APostedRemovalAfterTheNetworkWentDoesNothing)
{
    // Declared outside the block: the handle keeps the parameter data alive after the rig has
    // gone, so it can still be inspected.
    juce::ValueTree parameters;

    {
        MacroRig r;
        auto& m = r.macro (r.rig.graph);
        parameters = r.rig["chain1"]->getParameterTree();
        m.setEditEnabled (true);
        // The message loop does not run between this key press and the end of the block, so the
        // removal is still pending when the rig is destroyed.
        EXPECT_TRUE (m.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    }

    // The slider, the network and its undo manager are gone before the
    // removal runs: it leaves the tree as it was.
    pumpFor (50);
    EXPECT_EQ (parameters.getNumChildren(), 1);
}

TEST (MacroParameterSlider, F11SelectsTheConnectedNodes)
{
    MacroRig r;
    r.rig.connect ("chain1", "Mix", "a");
    r.rig.connect ("chain1", "Mix", "b");
    // No node has this ID. The key must pass over the connection, which is why two nodes are
    // selected below and not three.
    r.rig.connect ("chain1", "Mix", "gone");
    auto& m = r.macro (r.rig.graph);
    auto& selection = r.rig.net->getSelection();
    // Selected beforehand to show that F11 replaces the selection and does not add to it.
    selection.selectOnly (r.rig["chain1"]);

    EXPECT_TRUE (m.keyPressed (juce::KeyPress (juce::KeyPress::F11Key)));
    EXPECT_EQ (selection.getNumSelected(), 2);
    EXPECT_TRUE (selection.isSelected (r.rig["a"]));
    EXPECT_TRUE (selection.isSelected (r.rig["b"]));
    EXPECT_FALSE (selection.isSelected (r.rig["chain1"]));

    // With a modifier it is not ours.
    EXPECT_FALSE (m.keyPressed (juce::KeyPress (juce::KeyPress::F11Key, juce::ModifierKeys::shiftModifier, 0)));
    // Returning false lets JUCE offer the key to the parent components.
    EXPECT_FALSE (m.keyPressed (juce::KeyPress ('x')));
}

TEST (MacroParameterSlider, EditModeLivesInTheMacroParameterAndTheToolbarSwitchesIt)
{
    MacroRig r;
    auto& m = r.macro (r.rig.graph);
    EXPECT_FALSE (m.isEditEnabled());
    EXPECT_FALSE (m.getDeleteButton().isVisible());

    m.setEditEnabled (true);
    EXPECT_TRUE (m.getDeleteButton().isVisible());
    EXPECT_FALSE (m.getSlider().isEnabled());
    // The flag is read from the parameter object behind the slider, which the knobs share; a flag
    // kept in the knob would be lost whenever the strip is rebuilt.
    auto* macro = dynamic_cast<NodeContainer::MacroParameter*> (m.getSlider().getParameter());
    ASSERT_NE (macro, nullptr);
    EXPECT_TRUE (macro->isEditEnabled());

    // A new knob for the same parameter starts in edit mode.
    auto& again = r.macro (r.rig.graph);
    EXPECT_TRUE (again.isEditEnabled());
    EXPECT_TRUE (again.getDeleteButton().isVisible());

    m.setEditEnabled (false);
    EXPECT_TRUE (m.getSlider().isEnabled());
    EXPECT_FALSE (macro->isEditEnabled());

    // The strip's knobs are macro knobs, switched by the toolbar's edit button.
    std::unique_ptr<juce::Component> chain (r.rig["chain1"]->createComponent());
    auto* container = dynamic_cast<ContainerComponent*> (chain.get());
    ASSERT_NE (container, nullptr);
    r.rig.graph.addAndMakeVisible (*container);
    auto& strip = container->getParameterArea();
    ASSERT_EQ (strip.getMacroSliders().size(), 1);
    auto* toolbar = dynamic_cast<MacroToolbar*> (strip.getHeaderTool());
    ASSERT_NE (toolbar, nullptr);

    // Setting the state silently sends no click, so the handler is called by hand on the next
    // line. The toggle state has to be set first, as it tells the two calls in this test apart.
    toolbar->getEditButton().setToggleState (true, juce::dontSendNotification);
    toolbar->buttonClicked (&toolbar->getEditButton());
    EXPECT_TRUE (strip.getMacroSliders()[0]->isEditEnabled());
    // This is the parameter first reached through m, so the strip's knob and the free-standing one
    // work on the same object.
    EXPECT_TRUE (macro->isEditEnabled());

    toolbar->getEditButton().setToggleState (false, juce::dontSendNotification);
    toolbar->buttonClicked (&toolbar->getEditButton());
    EXPECT_FALSE (strip.getMacroSliders()[0]->isEditEnabled());
}

TEST (MacroParameterSlider, TheStripDragsTheParameterOnlyBelowADragContainer)
{
    MacroRig r;
    auto& m = r.macro (r.rig.graph);

    const auto d = m.createDragDescription();
    EXPECT_FALSE ((bool) d["Automated"]);
    // A missing property would also convert to false; isBool() proves that the value is really
    // stored.
    EXPECT_TRUE (d["Automated"].isBool());
    EXPECT_EQ (d["ID"].toString(), "chain1");
    EXPECT_EQ (d["ParameterId"].toString(), "Mix");

    // No drag container above the strip: no drag begins.
    auto& strip = m.getDragger();
    const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    strip.mouseDrag (mouseAt (strip, { 40.0f, 5.0f }, held, juce::Point<float> (5.0f, 5.0f)));
    EXPECT_FALSE (m.isDragging());

    // Below one: the gesture begins once, the release ends it.
    auto& inDrop = r.macro (r.dropGraph);
    auto& dropStrip = inDrop.getDragger();
    // The same movement as above, on a knob that differs only in its parent, so the drag container
    // alone decides whether the drag begins.
    dropStrip.mouseDrag (mouseAt (dropStrip, { 40.0f, 5.0f }, held, juce::Point<float> (5.0f, 5.0f)));
    EXPECT_TRUE (inDrop.isDragging());
    dropStrip.mouseUp (mouseAt (dropStrip, { 40.0f, 5.0f }, {}, juce::Point<float> (5.0f, 5.0f)));
    EXPECT_FALSE (inDrop.isDragging());
}

} // namespace nodalis::test
