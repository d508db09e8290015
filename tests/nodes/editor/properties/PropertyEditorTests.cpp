// The property panels of the graph editor: the rows a tree's properties
// get, the layout and hidden ids, the node's own properties, the callback
// list of the owning script, what each row shows and writes (one undo step
// each), the bar slider's growing range, the colour field, the root
// parameters' popup and the stacked editors of the selection.

#include "tests/nodes/editor/KnobTestSupport.h"
#include "tests/nodes/network/ScriptedNetworkTestSupport.h"
#include "nodes/editor/properties/PropertyEditor.h"
#include "nodes/editor/properties/PropertyPopups.h"
#include "nodes/network/NetworkSelection.h"

#include <cmath>
#include <limits>

namespace nodalis::test
{
namespace
{

// Sets the properties in the order of the list, and the tests rely on that order for the order of
// the rows. The writes go past any undo manager, so a test's undo history does not contain its own
// setup.
juce::ValueTree treeWith (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree t ("Parameter");

    for (const auto& p : properties)
        t.setProperty (p.first, p.second, nullptr);

    return t;
}

// Returns null both when the panel has no row of that id and when the row has another type.
// Callers that dereference the result directly therefore depend on the row existing with exactly
// the type they name.
template <typename T>
T* rowOf (PropertyEditor& e, const juce::String& id)
{
    return dynamic_cast<T*> (e.getPanel().getRow (id));
}

// Looks only at the direct children of the slider, where JUCE keeps the value box as a label. Null
// means that the slider shows no text box.
juce::Label* textBoxOf (juce::Slider& s)
{
    for (auto* c : s.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (c))
            return l;

    return nullptr;
}

// Types into the slider's text box as a user does (the box reads the text
// when it changes).
void typeInto (juce::Slider& s, const juce::String& text)
{
    auto* box = textBoxOf (s);
    // A failed assertion leaves only this helper, not the test that called it, so the caller goes
    // on with nothing typed.
    ASSERT_NE (box, nullptr);
    // The synchronous notification runs the slider's reaction before the call returns, so callers
    // can check the tree on the next line. A label notifies only when its text really changes, so
    // typing the text already shown does nothing.
    box->setText (text, juce::sendNotificationSync);
}

// A node property keeps its id and its value as two attributes of a child tree. That differs from
// treeWith, where the id is the attribute's own name, so the two helpers feed different kinds of
// row.
juce::ValueTree propertyWithValue (const juce::String& id, const juce::var& v)
{
    juce::ValueTree t (PropertyIds::Property);
    t.setProperty (PropertyIds::ID, id, nullptr);
    t.setProperty (PropertyIds::Value, v, nullptr);
    return t;
}

} // namespace

TEST (PropertyEditor, RowsHiddenIdsSizesAndTheNodesOwnProperties)
{
    KnobRig rig;
    auto* node = rig["gain1"];

    // Three rows of 25: 400 x 75, in the tree's order; a hidden id takes no row.
    auto data = treeWith ({ { "A", "a" }, { "Hidden", 1 }, { "B", "b" }, { "C", "c" } });
    // Four properties less the hidden one leave three rows, and 3 x 25 gives the height of 75. The
    // first flag asks for two columns and is set here only to show that it has no effect.
    PropertyEditor editor (node, true, data, { "Hidden" }, false);

    EXPECT_EQ (editor.getWidth(), 400);
    EXPECT_EQ (editor.getHeight(), 75);
    ASSERT_EQ (editor.getPanel().getNumRows(), 3);
    EXPECT_EQ (editor.getPanel().getRow (0)->getName(), "A");
    EXPECT_EQ (editor.getPanel().getRow (2)->getName(), "C");
    EXPECT_EQ (editor.getPanel().getRow ("Hidden"), nullptr);
    EXPECT_FALSE (editor.getPanel().useTwoColumns) << "the second argument is ignored";

    editor.setBounds (editor.getBounds());
    EXPECT_EQ (editor.getPanel().getRow (2)->getBounds(), juce::Rectangle<int> (0, 50, 400, 25));
    EXPECT_EQ (&editor.getPanel().getRow (1)->getLookAndFeel(), &editor.getLookAndFeelOfRows());

    // All hidden and no node properties: height 0.
    PropertyEditor empty (node, false, treeWith ({ { "A", 1 } }), { "A" }, false);
    EXPECT_EQ (empty.getHeight(), 0);
    EXPECT_EQ (empty.getPanel().getNumRows(), 0);
    PropertyEditor none (node, false, juce::ValueTree ("Empty"), {}, false);
    EXPECT_EQ (none.getHeight(), 0);

    // A node without "Properties" gets one, through the network's undo.
    auto nodeTree = node->getValueTree();
    // Removed without the undo manager, so the undo further down can take back only what the
    // editor itself adds.
    nodeTree.removeChild (nodeTree.getChildWithName (PropertyIds::Properties), nullptr);
    // Starts a step of its own, so that the single undo below covers the creation of the child
    // tree and nothing recorded before it.
    rig.undo().beginNewTransaction();
    {
        // The editor lives only inside this block. Creating the child tree is the work of its
        // construction, and the child must still be there once the editor has gone. The new child
        // has no properties yet, hence the height of 0.
        PropertyEditor withNodeProperties (node, false, juce::ValueTree ("Empty"), {}, true);
        EXPECT_EQ (withNodeProperties.getHeight(), 0);
    }
    EXPECT_TRUE (nodeTree.getChildWithName (PropertyIds::Properties).isValid());
    EXPECT_TRUE (rig.undo().undo());
    EXPECT_FALSE (nodeTree.getChildWithName (PropertyIds::Properties).isValid());

    // The node's own properties follow the tree's rows, one 25-high row each.
    auto props = node->getPropertyTree();
    props.appendChild (propertyWithValue ("core.FillMode", true), nullptr);
    props.appendChild (propertyWithValue ("Code", "x"), nullptr);
    // One row from the given tree and two from the node make three rows, 75 high. The node's rows
    // are found by their full id, prefix included.
    PropertyEditor both (node, false, treeWith ({ { "A", "a" } }), {}, true);
    ASSERT_EQ (both.getPanel().getNumRows(), 3);
    EXPECT_EQ (both.getHeight(), 75);
    EXPECT_NE (dynamic_cast<NodePropertyComponent*> (both.getPanel().getRow ("core.FillMode")), nullptr);
    EXPECT_NE (dynamic_cast<NodePropertyComponent*> (both.getPanel().getRow ("Code")), nullptr);
}

TEST (PropertyEditor, TheRowTypeFollowsTheId)
{
    // The kinds name the component class to expect, except that line and multiLine share one class
    // and differ in the multi-line flag and the length limit.
    enum Kind
    {
        colour,
        slider,
        toggle,
        line,
        multiLine
    };

    struct Case
    {
        const char* id;
        Kind kind;
    };

    // A prefix makes a difference only for some ids. "x.SplitSignal" is still a toggle, because
    // the part after the dot decides, while "x.NodeColour" and "x.MinValue" become plain text
    // rows: the colour and slider rows need the whole id to match. "SplitSignal." ends in the dot,
    // has nothing after it to match and becomes a text row too.
    const Case cases[] = {
        { "NodeColour", colour },      { "MinValue", slider },          { "MaxValue", slider },
        { "SplitSignal", toggle },     { "AllowCompilation", toggle },  { "HasTail", toggle },
        { "SuspendOnSilence", toggle }, { "AllowPolyphonic", toggle },  { "x.SplitSignal", toggle },
        { "x.NodeColour", line },      { "x.MinValue", line },          { "SplitSignal.", line },
        { "Comment", multiLine },      { "Name", line },                { "StepSize", line },
    };

    for (const auto& c : cases)
    {
        // Each id gets the same value 1, so the type of the stored value cannot be what separates
        // the rows.
        auto tree = treeWith ({ { c.id, 1 } });
        auto row = PropertyEditor::createPropertyComponent (tree, c.id, nullptr);
        ASSERT_NE (row, nullptr) << c.id;
        EXPECT_EQ (row->getName(), c.id);

        switch (c.kind)
        {
            case colour: EXPECT_NE (dynamic_cast<ColourSelectorPropertyComponent*> (row.get()), nullptr) << c.id; break;
            case slider: EXPECT_NE (dynamic_cast<SliderWithLimit*> (row.get()), nullptr) << c.id; break;
            case toggle: EXPECT_NE (dynamic_cast<ToggleButtonPropertyComponent*> (row.get()), nullptr) << c.id; break;
            case line:
            case multiLine:
            {
                auto* text = dynamic_cast<juce::TextPropertyComponent*> (row.get());
                ASSERT_NE (text, nullptr) << c.id;
                EXPECT_EQ (text->isTextEditorMultiLine(), c.kind == multiLine) << c.id;

                // Typing stops at 2048 characters for a comment, else 256.
                const auto limit = c.kind == multiLine ? 2048 : 256;
                juce::Label* label = nullptr;

                for (auto* child : text->getChildren())
                    if (auto* l = dynamic_cast<juce::Label*> (child))
                        label = l;

                ASSERT_NE (label, nullptr) << c.id;
                // A label creates its text editor only while it is being edited, so without this
                // call the pointer fetched next would be null.
                label->showEditor();
                auto* te = label->getCurrentTextEditor();
                ASSERT_NE (te, nullptr) << c.id;
                // The limit counts the text that stays in the field. Selecting the stored "1" lets
                // the insertion replace it, so the full limit is available to the new text.
                te->selectAll();
                // Inserting at the caret passes the editor's input filter as typing does, whereas
                // setText would go round it. Ten characters too many are offered: 266 are cut to
                // 256, and 2058 to 2048 for the comment.
                te->insertTextAtCaret (juce::String::repeatedString ("x", limit + 10));
                EXPECT_EQ (te->getText().length(), limit) << c.id;
                break;
            }
        }
    }
}

TEST (PropertyEditor, TheCallbackListHoldsTheOwningScriptsOneParameterFunctions)
{
    // Of the three functions only those with exactly one parameter may appear in the list. The one
    // inside the namespace must carry its prefix, since that full name is the text the box offers.
    ScriptedNetwork scripted (R"(
inline function onA(x) { return x; }
inline function two(a, b) { return a + b; }
namespace N { inline function onB(x) {} }
)");
    auto* root = scripted.root();
    ASSERT_NE (root, nullptr);
    // The property has to be in the node's tree before the editor is built, as the row is looked
    // up right after the construction.
    root->getPropertyTree().appendChild (propertyWithValue ("Callback", ""), nullptr);

    PropertyEditor editor (root, false, juce::ValueTree ("Empty"), {}, true);
    auto* row = rowOf<NodePropertyComponent> (editor, "Callback");
    ASSERT_NE (row, nullptr);
    auto* box = dynamic_cast<juce::ComboBox*> (row->getComp().getEditor());
    ASSERT_NE (box, nullptr);
    ASSERT_EQ (box->getNumItems(), 2);
    EXPECT_EQ (box->getItemText (0), "onA");
    EXPECT_EQ (box->getItemText (1), "N.onB");

    // Another module's network: nothing to choose.
    KnobRig rig;
    rig["gain1"]->getPropertyTree().appendChild (propertyWithValue ("Callback", ""), nullptr);
    PropertyEditor other (rig["gain1"], false, juce::ValueTree ("Empty"), {}, true);
    auto* otherRow = rowOf<NodePropertyComponent> (other, "Callback");
    ASSERT_NE (otherRow, nullptr);
    EXPECT_EQ (dynamic_cast<juce::ComboBox*> (otherRow->getComp().getEditor())->getNumItems(), 0);
}

TEST (PropertyRows, TogglesShowTheStoredStateAndWriteBooleans)
{
    // A void stored value means that the property is absent altogether, not that it holds an empty
    // value.
    struct Case
    {
        juce::var stored;
        const char* text;
        bool afterClick;
    };

    for (const auto& c : { Case { 0, "Disabled", true }, Case { 1, "Enabled", false }, Case { {}, "Disabled", true },
                           Case { false, "Disabled", true } })
    {
        auto tree = c.stored.isVoid() ? treeWith ({}) : treeWith ({ { "HasTail", c.stored } });
        ToggleButtonPropertyComponent row (tree, "HasTail", nullptr);
        EXPECT_EQ (row.getButton().getButtonText(), c.text) << c.stored.toString();

        // triggerClick only posts the click to the message queue, so the write arrives later and
        // the test has to run the message loop before it looks at the tree.
        row.getButton().triggerClick();
        // Reading an absent property as a boolean gives false. The hasProperty check keeps that
        // from passing for a value the click wrote.
        ASSERT_TRUE (vantor::test::pumpUntil ([&] { return tree.hasProperty ("HasTail") && (bool) tree["HasTail"] == c.afterClick; }))
            << "the click reaching the tree";
        // The stored 0 and 1 are integers at first. After the click the property has changed its
        // type as well as its value, so 0 becomes true and 1 becomes false.
        EXPECT_TRUE (tree["HasTail"].isBool()) << "a click writes a boolean";
        EXPECT_EQ (row.getButton().getButtonText(), c.afterClick ? "Enabled" : "Disabled");
    }

    // The row follows the tree.
    auto tree = treeWith ({ { "HasTail", true } });
    ToggleButtonPropertyComponent row (tree, "HasTail", nullptr);
    tree.setProperty ("HasTail", false, nullptr);
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return row.getButton().getButtonText() == "Disabled"; }))
        << "the tree reaching the button";
}

// Both rows read both limits, whichever of the two they edit, so the slider for the minimum and
// the one for the maximum span the same range of -1 to 1.
TEST (PropertyRows, BarSlidersTakeTheirRangeFromTheTreeAndDrawBipolarBars)
{
    auto tree = treeWith ({ { "MinValue", -1.0 }, { "MaxValue", 1.0 } });
    SliderWithLimit minRow (tree, "MinValue", nullptr);
    SliderWithLimit maxRow (tree, "MaxValue", nullptr);

    for (auto* r : { &minRow, &maxRow })
    {
        EXPECT_EQ (r->getSlider().getMinimum(), -1.0) << r->getName();
        EXPECT_EQ (r->getSlider().getMaximum(), 1.0) << r->getName();
        EXPECT_EQ (r->getSlider().getInterval(), 0.01) << "the missing step size";
        EXPECT_FALSE (r->getSlider().isScrollWheelEnabled());
    }

    // In 200 x 25: inner width 196, centre 100.
    using Laf = SliderWithLimit::SliderWithLimitSetter::Laf;
    // The numbers come from the proportion of the value within the range, times the inner width of
    // 196. The value -1 is at 0, so its bar spans 0 to the centre 100. The value 1 is at 196, so
    // its bar spans 100 to 196, which is 96 wide. The height is 25 less 2 at the top and bottom.
    EXPECT_EQ (Laf::getBarArea (minRow.getSlider(), 200, 25), juce::Rectangle<float> (0.0f, 2.0f, 100.0f, 21.0f))
        << "from the left edge to the centre";
    EXPECT_EQ (Laf::getBarArea (maxRow.getSlider(), 200, 25), juce::Rectangle<float> (100.0f, 2.0f, 96.0f, 21.0f))
        << "from the centre to the right";

    // A range that does not cross 0 draws from the left.
    auto unipolar = treeWith ({ { "MinValue", 0.25 } });
    SliderWithLimit u (unipolar, "MinValue", nullptr);
    // The stored minimum of 0.25 does not become the start of the range. The range reaches down to
    // 0, so the value itself can still be shown inside it.
    EXPECT_EQ (u.getSlider().getMinimum(), 0.0);
    EXPECT_EQ (u.getSlider().getMaximum(), 1.0) << "a missing maximum counts 1";
    // A quarter of the range 0 to 1 gives 0.25 x 196 = 49 as the width, starting after the margin
    // of 2.
    EXPECT_EQ (Laf::getBarArea (u.getSlider(), 200, 25), juce::Rectangle<float> (2.0f, 2.0f, 49.0f, 21.0f));
    // With 3 pixels each way the margins of 2 on both sides use up more than the whole size, so
    // the area must come out empty rather than negative.
    EXPECT_TRUE (Laf::getBarArea (u.getSlider(), 3, 3).isEmpty()) << "no room, no bar";

    // A stored step size.
    auto stepped = treeWith ({ { "MaxValue", 8.0 }, { "StepSize", 0.5 } });
    SliderWithLimit s (stepped, "MaxValue", nullptr);
    // No minimum is stored here, and it counts as 0.
    EXPECT_EQ (s.getSlider().getRange(), juce::Range<double> (0.0, 8.0));
    EXPECT_EQ (s.getSlider().getInterval(), 0.5);
}

TEST (PropertyRows, TypedValuesWidenTheSliderRangeButNotFiniteOnesChangeNothing)
{
    struct Case
    {
        const char* text;
        double value, start, end, interval;
    };

    // The range grows just far enough to hold the typed value: 12.345 moves the end, -3 moves the
    // start, and 0.5 lies inside and moves neither. The interval is one decimal finer than the
    // text. Three decimals give 0.0001, one gives 0.01 and none gives 0.1, but it stops at
    // 0.00001, which is what six decimals get. A text without a number counts as 0.
    const Case cases[] = {
        { "12.345", 12.345, 0.0, 12.345, 0.0001 },
        { "-3", -3.0, -3.0, 1.0, 0.1 },
        { "0.5", 0.5, 0.0, 1.0, 0.01 },
        { "abc", 0.0, 0.0, 1.0, 0.1 },
        { "2.123456", 2.123456, 0.0, 2.123456, 0.00001 },
    };

    for (const auto& c : cases)
    {
        // A fresh tree and row for each case, because a range widened by one text would stay wide
        // for the next. The stored 0.2 again leaves the start of the range at 0.
        auto tree = treeWith ({ { "MinValue", 0.2 }, { "MaxValue", 1.0 } });
        SliderWithLimit row (tree, "MinValue", nullptr);
        auto& s = row.getSlider();

        typeInto (s, c.text);
        EXPECT_NEAR ((double) tree["MinValue"], c.value, 1e-9) << c.text;
        EXPECT_NEAR (s.getMinimum(), c.start, 1e-12) << c.text;
        EXPECT_NEAR (s.getMaximum(), c.end, 1e-12) << c.text;
        EXPECT_NEAR (s.getInterval(), c.interval, c.interval * 1e-9) << c.text;
    }

    // A text whose number is not finite leaves the range, the interval and
    // the stored value as they were.
    for (const auto* text : { "inf", "-inf", "nan", "1e400" })
    {
        // "1e400" looks like an ordinary number but lies beyond the largest double, about 1.8e308,
        // so it becomes infinite when read and belongs with the other three.
        auto tree = treeWith ({ { "MinValue", 0.2 }, { "MaxValue", 1.0 } });
        SliderWithLimit row (tree, "MaxValue", nullptr);
        auto& s = row.getSlider();

        typeInto (s, text);
        EXPECT_EQ ((double) tree["MaxValue"], 1.0) << text;
        EXPECT_EQ (s.getRange(), juce::Range<double> (0.0, 1.0)) << text;
        EXPECT_EQ (s.getInterval(), 0.01) << text;
    }

    // The text of a value is the double literal of the expression language.
    auto tree = treeWith ({ { "MaxValue", 5.0 } });
    SliderWithLimit row (tree, "MaxValue", nullptr);
    EXPECT_EQ (row.getSlider().getTextFromValue (5.0), "5.");
    EXPECT_EQ (row.getSlider().getTextFromValue (0.25), "0.25");
}

TEST (PropertyRows, StoredRangeValuesOutOfReachGiveAFiniteSliderAndFiniteWrites)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* what;
        juce::var minValue, maxValue, step;
    };

    // In "huge both ways" each limit is finite, but their distance of 2e308 overflows a double, so
    // checking the limits one by one is not enough. "minimum above maximum" is finite too and
    // fails only on the order. The step has its own bad values: not a number, infinite, negative,
    // or a text without a number.
    const Case cases[] = {
        { "NaN minimum", nan, 1.0, 0.01 },
        { "infinite maximum", 0.0, inf, 0.01 },
        { "NaN maximum", 0.0, nan, 0.01 },
        { "both infinite", -inf, inf, 0.1 },
        { "huge both ways", -1.0e308, 1.0e308, 0.01 },
        { "minimum above maximum", 5.0, 2.0, 0.01 },
        { "NaN step", 0.0, 1.0, nan },
        { "infinite step", 0.0, 1.0, inf },
        { "negative step", 0.0, 1.0, -0.5 },
        { "step as text", 0.0, 1.0, "lots" },
    };

    for (const auto& c : cases)
        for (const auto* id : { "MinValue", "MaxValue" })
        {
            auto tree = treeWith ({ { "MinValue", c.minValue }, { "MaxValue", c.maxValue }, { "StepSize", c.step } });
            // Only the row can write through this undo manager, since treeWith sets its values
            // without one. A history that is still empty after the construction therefore shows
            // that opening the row left the bad values in the tree alone.
            juce::UndoManager um;
            SliderWithLimit row (tree, id, &um);
            auto& s = row.getSlider();
            const auto what = juce::String (c.what) + " / " + id;

            EXPECT_TRUE (std::isfinite (s.getMinimum()) && std::isfinite (s.getMaximum())) << what;
            EXPECT_LE (s.getMinimum(), s.getMaximum()) << what;
            // The width is tested apart from the two ends, because two finite ends can still have
            // an infinite distance, and a position on the bar is worked out from that distance.
            EXPECT_TRUE (std::isfinite (s.getMaximum() - s.getMinimum())) << what;
            EXPECT_TRUE (std::isfinite (s.getInterval()) && s.getInterval() >= 0.0) << what;
            EXPECT_TRUE (std::isfinite (s.getValue())) << what;
            EXPECT_FALSE (um.canUndo()) << "opening the row wrote nothing: " << what;

            // A drag across the bar writes a finite number.
            s.setValue (s.proportionOfLengthToValue (0.75), juce::sendNotificationSync);
            // The value set above lies three quarters along the bar. If the range had an infinite
            // width, this conversion would produce an infinite value or no number at all, and that
            // would be stored.
            EXPECT_TRUE (std::isfinite ((double) tree[id])) << what;
        }

    // Typed values whose range would no longer have a finite width change
    // nothing either.
    auto tree = treeWith ({ { "MinValue", 0.0 }, { "MaxValue", 1.0 } });
    SliderWithLimit row (tree, "MaxValue", nullptr);
    auto& s = row.getSlider();
    // The first text is acceptable, as a range from 0 to 1e308 still has a finite width. The
    // second would stretch it to 2e308, which overflows, so it is this second step that has to be
    // refused.
    typeInto (s, "1e308");
    typeInto (s, "-1e308");
    EXPECT_TRUE (std::isfinite (s.getMaximum() - s.getMinimum()));
    EXPECT_TRUE (std::isfinite ((double) tree["MaxValue"]));
    s.setValue (s.proportionOfLengthToValue (0.75), juce::sendNotificationSync);
    EXPECT_TRUE (std::isfinite ((double) tree["MaxValue"]));
}

TEST (PropertyRows, ABarSliderShowsAStoredValueOffItsStepWithoutRewritingIt)
{
    struct Case
    {
        const char* id;
        double minValue, maxValue, step;
    };

    // Each stored value lies between two steps: 0.005 with a step of 0.01, 2.345 with 0.1, and
    // 0.25 with 1. A slider that rounded its value to the step and passed it on would replace the
    // stored number just by being shown.
    for (const auto& c : { Case { "MinValue", 0.005, 1.0, 0.01 }, Case { "MaxValue", 0.0, 2.345, 0.1 },
                           Case { "MinValue", 0.25, 3.0, 1.0 } })
    {
        auto tree = treeWith ({ { "MinValue", c.minValue }, { "MaxValue", c.maxValue }, { "StepSize", c.step } });
        juce::UndoManager um;
        SliderWithLimit row (tree, c.id, &um);
        // The condition is never true, so this simply runs the message loop for the given time.
        // Changes of a bound value are delivered through messages, and a late write back would go
        // unnoticed without the wait.
        vantor::test::pumpUntil ([] { return false; }, 50);

        // Both limits are compared, since the row reads both of them and either could have been
        // touched. The comparison is exact on purpose: a value rounded to the step must not pass.
        EXPECT_EQ ((double) tree["MinValue"], c.minValue) << c.id;
        EXPECT_EQ ((double) tree["MaxValue"], c.maxValue) << c.id;
        EXPECT_FALSE (um.canUndo()) << "opening the row wrote nothing";

        // A change from elsewhere shows without a write back either.
        tree.setProperty (c.id, 0.333, nullptr);
        vantor::test::pumpUntil ([] { return false; }, 20);
        EXPECT_EQ ((double) tree[c.id], 0.333) << c.id;
        // The change above was made without the undo manager, so an entry in the history could
        // only come from the row writing the value back.
        EXPECT_FALSE (um.canUndo()) << c.id;
    }
}

TEST (PropertyRows, TheColourFieldReadsTheNodeColourRuleAndWritesSigned32Bits)
{
    struct ShowCase
    {
        juce::var stored;
        const char* text;
    };

    // One colour comes in several forms: 4278255360 is 0xFF00FF00 as an unsigned number, and the
    // same 32 bits can arrive as a signed integer, a double, or decimal or hexadecimal text. The
    // text "-1" sets all 32 bits and shows as #FFFFFFFF. Text without digits, an absent value,
    // numbers that are not finite and a double far out of range all give 0, which is fully
    // transparent black.
    for (const auto& c : { ShowCase { (juce::int64) 4278255360LL, "#FF00FF00" }, ShowCase { "0xFF00FF00", "#FF00FF00" },
                           ShowCase { "4278255360", "#FF00FF00" }, ShowCase { (int) 0xFF00FF00, "#FF00FF00" },
                           ShowCase { "abc", "#00000000" }, ShowCase { {}, "#00000000" },
                           ShowCase { "0x", "#00000000" }, ShowCase { "-1", "#FFFFFFFF" },
                           ShowCase { std::numeric_limits<double>::quiet_NaN(), "#00000000" },
                           ShowCase { std::numeric_limits<double>::infinity(), "#00000000" },
                           ShowCase { 1.0e300, "#00000000" }, ShowCase { 4278255360.0, "#FF00FF00" } })
    {
        auto tree = c.stored.isVoid() ? treeWith ({}) : treeWith ({ { "NodeColour", c.stored } });
        ColourSelectorPropertyComponent row (tree, "NodeColour", nullptr);
        EXPECT_EQ (row.getColourComp().getLabel().getText(), c.text) << c.stored.toString();
    }

    // A decimal text far beyond 64 bits still gives one colour of eight digits.
    {
        auto tree = treeWith ({ { "NodeColour", juce::String::repeatedString ("9", 5000) } });
        ColourSelectorPropertyComponent row (tree, "NodeColour", nullptr);
        // Nine characters are the hash sign and eight hexadecimal digits. Which colour comes out
        // is left open; only the form of the text counts here.
        EXPECT_EQ (row.getColourComp().getLabel().getText().length(), 9);
    }

    // The leading hash sign may be absent or doubled, and the three texts must give the same
    // number.
    for (const auto* typed : { "#FF102030", "FF102030", "##FF102030" })
    {
        auto tree = treeWith ({ { "NodeColour", 0 } });
        ColourSelectorPropertyComponent row (tree, "NodeColour", nullptr);
        row.getColourComp().getLabel().setText (typed, juce::sendNotificationSync);

        // The colour is stored as a signed 32-bit integer. With an alpha of FF the top bit is set,
        // so 0xFF102030 is stored as -15720400, which is why the value has to be negative.
        EXPECT_TRUE (tree["NodeColour"].isInt()) << typed;
        EXPECT_EQ ((int) tree["NodeColour"], (int) (juce::int32) 0xFF102030u) << typed;
        EXPECT_LT ((int) tree["NodeColour"], 0) << typed;

        // The field shows the colour once the row is refreshed.
        EXPECT_TRUE (vantor::test::pumpUntil ([&] { return (int) row.getValue().getValue() == (int) tree["NodeColour"]; }));
        row.refresh();
        EXPECT_EQ (row.getColourComp().getLabel().getText(), "#FF102030");
    }

    // The selector in the popup writes the same way.
    auto tree = treeWith ({ { "NodeColour", 0 } });
    ColourSelectorPropertyComponent row (tree, "NodeColour", nullptr);
    auto popup = std::make_unique<ColourSelectorPropertyComponent::ColourComp::Popup> (row.getColourComp());
    EXPECT_EQ (popup->getWidth(), 300);
    EXPECT_EQ (popup->getHeight(), 300);
    // A margin of 10 on each side of the 300 x 300 popup leaves 280 x 280 for the selector.
    EXPECT_EQ (popup->getSelector().getBounds(), juce::Rectangle<int> (10, 10, 280, 280));
    // The colour is set silently and the change message is then sent by hand, synchronously. The
    // write is finished when the next line reads the tree, so no message loop is needed. The alpha
    // of 80 also shows that the transparency is kept.
    popup->getSelector().setCurrentColour (juce::Colour (0x80112233), juce::dontSendNotification);
    popup->getSelector().sendSynchronousChangeMessage();
    EXPECT_EQ ((int) tree["NodeColour"], (int) 0x80112233u);

    // The popup outlives its field: its changes then go nowhere.
    {
        auto shortLived = std::make_unique<ColourSelectorPropertyComponent> (tree, "NodeColour", nullptr);
        auto orphan = std::make_unique<ColourSelectorPropertyComponent::ColourComp::Popup> (shortLived->getColourComp());
        // Deletes the field the popup was made from while the popup still exists. The change sent
        // afterwards must find no field to write to, so the tree keeps the colour from the step
        // before.
        shortLived = nullptr;
        orphan->getSelector().setCurrentColour (juce::Colours::red, juce::dontSendNotification);
        orphan->getSelector().sendSynchronousChangeMessage();
        EXPECT_EQ ((int) tree["NodeColour"], (int) 0x80112233u);
    }
}

TEST (PropertyRows, AClickOnTheColourFieldOpensTheSelectorInACallOutInTheWindowAroundThePanel)
{
    auto tree = treeWith ({ { "NodeColour", (juce::int64) 0xff3a8fc4LL } });
    // The window is large enough for the 300 x 300 popup with the frame of the call-out around it,
    // and it holds just one child, the editor. Both facts are used further down.
    juce::Component window;
    window.setSize (600, 500);
    PropertyEditor editor (nullptr, false, tree, {}, false);
    window.addAndMakeVisible (editor);
    editor.setTopLeftPosition (100, 50);
    auto& field = rowOf<ColourSelectorPropertyComponent> (editor, "NodeColour")->getColourComp();
    ASSERT_GT (field.getWidth(), 80);

    // The event is passed to the field directly, so the test needs neither a window on the desktop
    // nor a real mouse.
    field.mouseDown (mouseAt (field, { 100.0f, 10.0f }));

    juce::CallOutBox* box = nullptr;

    // The box is looked for among the children of the outer window, not inside the panel. The
    // panel has a single row of 25 pixels, which could never hold it.
    for (auto* c : window.getChildren())
        if (auto* b = dynamic_cast<juce::CallOutBox*> (c))
            box = b;

    ASSERT_NE (box, nullptr) << "the call-out in the window";
    EXPECT_TRUE (window.getLocalBounds().contains (box->getBounds())) << "room for all of it";

    ColourSelectorPropertyComponent::ColourComp::Popup* popup = nullptr;

    for (auto* c : box->getChildren())
        if (auto* p = dynamic_cast<ColourSelectorPropertyComponent::ColourComp::Popup*> (c))
            popup = p;

    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getWidth(), 300);
    EXPECT_EQ (popup->getHeight(), 300);
    // The selector has to start from the stored colour, so that opening it does not count as a
    // change.
    EXPECT_EQ (popup->getSelector().getCurrentColour(), juce::Colour (0xff3a8fc4));

    // Picking a colour writes it.
    popup->getSelector().setCurrentColour (juce::Colour (0xff00ff00), juce::dontSendNotification);
    popup->getSelector().sendSynchronousChangeMessage();
    EXPECT_EQ ((int) tree["NodeColour"], (int) 0xff00ff00u);

    box->dismiss();
    // The box closes through the message loop, not within dismiss. One remaining child means that
    // only the editor is left in the window.
    EXPECT_TRUE (pumpUntilTrue ([&] { return window.getNumChildComponents() == 1; })) << "the call-out closing";
}

TEST (PropertyRows, TheColourCallOutOutlivesItsFieldAndItsWindow)
{
    auto tree = treeWith ({ { "NodeColour", (juce::int64) 0xff3a8fc4LL } });
    auto window = std::make_unique<juce::Component>();
    window->setSize (600, 500);
    // make_unique cannot deduce a type from empty braces, so the empty list of hidden ids is
    // spelled out here.
    auto editor = std::make_unique<PropertyEditor> (nullptr, false, tree, juce::Array<juce::Identifier>(), false);
    window->addAndMakeVisible (*editor);
    auto& field = rowOf<ColourSelectorPropertyComponent> (*editor, "NodeColour")->getColourComp();
    // The safe pointer turns null when the box is deleted. That lets the test ask whether the box
    // still exists after its field and its window have gone, which a plain pointer could not tell.
    juce::Component::SafePointer<juce::CallOutBox> box (&field.openPopup());

    ColourSelectorPropertyComponent::ColourComp::Popup* popup = nullptr;

    for (auto* c : box->getChildren())
        if (auto* p = dynamic_cast<ColourSelectorPropertyComponent::ColourComp::Popup*> (c))
            popup = p;

    ASSERT_NE (popup, nullptr);

    // The panel goes first: a colour picked afterwards reaches nothing.
    editor = nullptr;
    popup->getSelector().setCurrentColour (juce::Colour (0xff00ff00), juce::dontSendNotification);
    popup->getSelector().sendSynchronousChangeMessage();
    // Compared as a 64-bit number, because the value must still be the one stored at the start. A
    // write from the selector would have turned it into a signed 32-bit integer.
    EXPECT_EQ ((juce::int64) tree["NodeColour"], (juce::int64) 0xff3a8fc4LL);

    // Then the window around it; the box still closes cleanly.
    window = nullptr;
    ASSERT_NE (box.getComponent(), nullptr) << "the box belongs to its modal state, not to the window";
    box->dismiss();
    EXPECT_TRUE (pumpUntilTrue ([&] { return box.getComponent() == nullptr; })) << "the call-out closing";
}

TEST (PropertyRows, EveryRowsWriteIsOneUndoStepOfTheNetwork)
{
    KnobRig rig;
    auto* node = rig["gain1"];
    // This is the tree of the node itself. The values set below bypass the undo manager, so the
    // steps counted later are those of the rows alone.
    auto data = rig.tree ("gain1");
    data.setProperty (PropertyIds::NodeColour, 0, nullptr);
    data.setProperty (PropertyIds::MinValue, 0.0, nullptr);
    data.setProperty ("HasTail", false, nullptr);
    data.setProperty ("Name", "before", nullptr);

    PropertyEditor editor (node, false, data, {}, false);
    auto& um = rig.undo();

    struct Step
    {
        const char* id;
        std::function<void()> write;
    };

    // Each function imitates one way of editing: typing a colour, typing a number, clicking, and
    // setting a text. The rows are looked up when the function runs, so the existence check in the
    // loop comes before any of them is dereferenced.
    const Step steps[] = {
        { "NodeColour",
          [&] { rowOf<ColourSelectorPropertyComponent> (editor, "NodeColour")->getColourComp().getLabel().setText ("FF102030", juce::sendNotificationSync); } },
        { "MinValue", [&] { typeInto (rowOf<SliderWithLimit> (editor, "MinValue")->getSlider(), "-2.5"); } },
        { "HasTail", [&] { rowOf<ToggleButtonPropertyComponent> (editor, "HasTail")->getButton().triggerClick(); } },
        { "Name", [&] { rowOf<juce::TextPropertyComponent> (editor, "Name")->setText ("after"); } },
    };

    for (const auto& s : steps)
    {
        ASSERT_NE (editor.getPanel().getRow (s.id), nullptr) << s.id;
        const auto before = data[s.id];
        // Closes whatever step is open, so that the write cannot join an earlier one and be undone
        // together with it.
        um.beginNewTransaction();
        s.write();
        // The click arrives through the message loop, the other writes happen at once. Waiting for
        // a changed value covers both kinds.
        ASSERT_TRUE (vantor::test::pumpUntil ([&] { return data[s.id] != before; })) << "the write of " << s.id;

        um.beginNewTransaction();
        EXPECT_TRUE (um.undo()) << s.id;
        EXPECT_EQ (data[s.id], before) << "one undo restores " << s.id;
        EXPECT_TRUE (um.redo()) << s.id;
        // Redo only has to bring back a value other than the old one; the exact values written are
        // checked in the tests of the single rows.
        EXPECT_NE (data[s.id], before) << s.id;
    }
}

TEST (PropertyRows, WritesInQuickSuccessionAreStepsOfTheirOwnAndADragIsOne)
{
    // Within the network's transaction period, with no step begun by anyone
    // else: each row's write is still one undo step.
    KnobRig rig;
    auto* node = rig["gain1"];
    auto data = rig.tree ("gain1");
    data.setProperty (PropertyIds::MinValue, 0.0, nullptr);
    data.setProperty (PropertyIds::MaxValue, 1.0, nullptr);
    data.setProperty ("HasTail", false, nullptr);
    data.setProperty ("Name", "before", nullptr);

    PropertyEditor editor (node, false, data, {}, false);
    auto& um = rig.undo();
    // Empties the history after the panel is open, so the three undo calls below match the three
    // writes that follow, in reverse order: the drag, the toggle, the name.
    um.clearUndoHistory();

    rowOf<juce::TextPropertyComponent> (editor, "Name")->setText ("after");
    rowOf<ToggleButtonPropertyComponent> (editor, "HasTail")->getButton().triggerClick();
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return (bool) data["HasTail"]; })) << "the toggle's write";

    auto* minRow = rowOf<SliderWithLimit> (editor, "MinValue");
    auto& s = minRow->getSlider();
    // A fixed width of 200 makes the drag from 20 to 150 cover a known part of the bar, whatever
    // layout the row had before.
    s.setBounds (0, 0, 200, 25);
    dragOn (s, { 20.0f, 12.0f }, { 150.0f, 12.0f });
    const auto dragged = (double) data["MinValue"];
    // Without this check a drag that wrote nothing would leave the toggle as the latest step, and
    // the failure would then appear in the wrong place.
    ASSERT_NE (dragged, 0.0) << "the drag wrote";

    ASSERT_TRUE (um.undo());
    EXPECT_EQ ((double) data["MinValue"], 0.0) << "one undo takes back the whole drag";
    EXPECT_TRUE ((bool) data["HasTail"]) << "and nothing before it";
    ASSERT_TRUE (um.undo());
    EXPECT_FALSE ((bool) data["HasTail"]);
    EXPECT_EQ (data["Name"].toString(), "after");
    ASSERT_TRUE (um.undo());
    EXPECT_EQ (data["Name"].toString(), "before");

    // The rows of the node's own properties too.
    {
        auto properties = node->getValueTree().getOrCreateChildWithName (PropertyIds::Properties, nullptr);
        properties.appendChild (propertyWithValue ("Mode", "a"), nullptr);
        // The node may already have properties, so the one just added is taken as the last child
        // and not by a fixed index.
        auto mode = properties.getChild (properties.getNumChildren() - 1);
        PropertyEditor withOwn (node, false, data, {}, true);
        um.clearUndoHistory();

        NodePropertyComponent* own = nullptr;

        // The loop keeps the last match. The node's own rows follow the order of its properties,
        // so this is the row of "Mode" even when the node has other properties before it.
        for (int i = 0; i < withOwn.getPanel().getNumRows(); ++i)
            if (auto* r = dynamic_cast<NodePropertyComponent*> (withOwn.getPanel().getRow (i)))
                own = r;

        ASSERT_NE (own, nullptr);
        rowOf<juce::TextPropertyComponent> (withOwn, "Name")->setText ("again");
        // Assigning to the row's value writes to the tree immediately, so the check on the next
        // line needs no message loop.
        own->getComp().getValue() = "b";
        ASSERT_EQ (mode[PropertyIds::Value].toString(), "b");

        ASSERT_TRUE (um.undo());
        EXPECT_EQ (mode[PropertyIds::Value].toString(), "a");
        // Had the two writes shared one step, the undo would have taken the name back as well.
        EXPECT_EQ (data["Name"].toString(), "again") << "the node property's write was a step of its own";
    }

    // The changes made in one opened colour selector are one step.
    data.setProperty (PropertyIds::NodeColour, 0, nullptr);
    PropertyEditor colourEditor (node, false, data, {}, false);
    um.clearUndoHistory();
    auto& field = rowOf<ColourSelectorPropertyComponent> (colourEditor, "NodeColour")->getColourComp();
    // One popup object counts as one opened selector, and it has to stay alive over both changes
    // for them to be joined.
    ColourSelectorPropertyComponent::ColourComp::Popup popup (field);
    popup.getSelector().setCurrentColour (juce::Colour (0xff102030));
    // The change is sent by message here, unlike in the tests that send it by hand. Waiting for
    // the first write keeps both changes from merging into a single message, which would leave
    // nothing to join.
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return (int) data[PropertyIds::NodeColour] != 0; })) << "the first change";
    popup.getSelector().setCurrentColour (juce::Colour (0xff405060));
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return (int) data[PropertyIds::NodeColour] == (int) 0xff405060; }))
        << "the second change";
    ASSERT_TRUE (um.undo());
    // The undo must go back to 0, the colour before the selector was opened, and not to the first
    // of the two picked colours.
    EXPECT_EQ ((int) data[PropertyIds::NodeColour], 0);
}

TEST (PropertyRows, RowsFollowTheNetworksUndoStateAndOutliveTheNetwork)
{
    KnobRig rig;
    // Undo is off while the panel is built, so a row that kept the undo manager found at its
    // construction would record nothing later on.
    rig.net->setUndoEnabled (false);
    auto data = rig.tree ("gain1");
    data.setProperty (PropertyIds::NodeColour, 0, nullptr);
    data.setProperty ("HasTail", false, nullptr);
    data.setProperty ("Name", "before", nullptr);

    PropertyEditor editor (rig["gain1"], false, data, {}, false);
    auto& name = *rowOf<juce::TextPropertyComponent> (editor, "Name");

    // Undo switched on after the panel opened records its writes.
    rig.net->setUndoEnabled (true);
    rig.undo().beginNewTransaction();
    name.setText ("after");
    rig.undo().beginNewTransaction();
    EXPECT_TRUE (rig.undo().undo());
    EXPECT_EQ (data["Name"].toString(), "before");

    // The network goes while the panel is open: every row still writes.
    rig.processor->clearAllNetworks();
    // The processor's networks are cleared just before, and this gives up the rig's own hold on
    // the network. The panel, its rows and the data tree are kept and used on.
    rig.net = nullptr;

    name.setText ("no network");
    rowOf<ColourSelectorPropertyComponent> (editor, "NodeColour")->getColourComp().getLabel().setText ("FF102030", juce::sendNotificationSync);
    typeInto (rowOf<SliderWithLimit> (editor, "MaxValue")->getSlider(), "4");
    rowOf<ToggleButtonPropertyComponent> (editor, "HasTail")->getButton().triggerClick();

    // These writes are read back without waiting. Only the click needs the message loop and is
    // checked last. The typed 4 also passes through the widening of the slider's range.
    EXPECT_EQ (data["Name"].toString(), "no network");
    EXPECT_EQ ((int) data[PropertyIds::NodeColour], (int) 0xFF102030u);
    EXPECT_EQ ((double) data[PropertyIds::MaxValue], 4.0);
    EXPECT_TRUE (pumpUntilTrue ([&] { return (bool) data["HasTail"]; })) << "the click without the network";
}

TEST (ParameterPopup, OneKnobPerRootParameterAndAMessageWithout)
{
    KnobRig rig;
    auto* root = rig.net->getRootNode();
    ASSERT_EQ (root->getNumParameters(), 1) << "the macro Mix";

    ParameterPopup popup (rig.net);
    EXPECT_EQ (popup.getName(), "net Parameters");
    // A single knob takes 128 pixels, but the popup does not get narrower than 256. The height of
    // 96 is the knob's 76 with 10 above and below.
    EXPECT_EQ (popup.getBounds(), juce::Rectangle<int> (0, 0, 256, 96));
    ASSERT_EQ (popup.getNumKnobs(), 1);
    // Knobs stand side by side from the left, each 128 wide.
    EXPECT_EQ (popup.getKnob (0)->getBounds(), juce::Rectangle<int> (0, 10, 128, 76));

    // Added root parameters rebuild it, one knob more each.
    for (auto* id : { "P2", "P3", "P4", "P5" })
        root->getParameterTree().appendChild (ParameterData (id).createValueTree(), nullptr);

    // The popup learns of a change in the parameter tree through a message, so the knobs are
    // rebuilt some time after the additions and not within them.
    ASSERT_TRUE (pumpUntilTrue ([&] { return popup.getNumKnobs() == 5; })) << "the rebuild after the additions";
    // Five knobs of 128 give 640, now above the smallest width of 256. The fifth starts at 4 x 128
    // = 512.
    EXPECT_EQ (popup.getWidth(), 640);
    EXPECT_EQ (popup.getKnob (4)->getBounds(), juce::Rectangle<int> (512, 10, 128, 76));

    // A removal too.
    root->getParameterTree().removeChild (4, nullptr);
    ASSERT_TRUE (pumpUntilTrue ([&] { return popup.getNumKnobs() == 4; })) << "the rebuild after the removal";
    EXPECT_EQ (popup.getWidth(), 512);

    // No root parameters: the message, 256 x 96.
    root->getParameterTree().removeAllChildren (nullptr);
    ASSERT_TRUE (pumpUntilTrue ([&] { return popup.getNumKnobs() == 0; })) << "the rebuild without parameters";
    EXPECT_EQ (popup.getBounds(), juce::Rectangle<int> (0, 0, 256, 96));
}

TEST (ParameterPopup, TheNetworkGoingEmptiesThePopupAndStopsItsTimer)
{
    KnobRig rig;
    ParameterPopup popup (rig.net);
    ASSERT_EQ (popup.getNumKnobs(), 1);
    // The running timer is how the popup notices that its network has gone, as no message about it
    // is awaited here.
    EXPECT_TRUE (popup.isTimerRunning());

    rig.processor->clearAllNetworks();
    rig.net = nullptr;

    // Both conditions must hold together: the knobs, which belong to parameters of the lost
    // network, are removed, and the timer stops because there is nothing left to watch.
    EXPECT_TRUE (pumpUntilTrue ([&] { return popup.getNumKnobs() == 0 && ! popup.isTimerRunning(); }))
        << "the tick after the network went";

    // A later rebuild (a late watcher message) leaves it empty.
    popup.rebuild();
    EXPECT_EQ (popup.getNumKnobs(), 0);
}

TEST (NodePropertyContent, StacksTheSelectedNodesEditorsAndEmptiesWithoutASelection)
{
    KnobRig rig;
    NodePropertyContent content (rig.net);
    content.setSize (420, 300);

    // The updater registers with the selection through the message loop. A selection made before
    // that might not reach the content, so the test waits for it first.
    ASSERT_TRUE (pumpUntilTrue ([&] { return rig.net->getSelectionUpdater().isRegistered(); })) << "the updater's registration";

    auto& selection = rig.net->getSelection();
    // Starts from an empty selection, so that the three nodes added next account for the three
    // editors exactly.
    selection.deselectAll();

    for (auto* id : { "gain1", "gain2", "folder" })
        selection.addToSelection (NodeBase::WeakPtr (rig[id]));

    ASSERT_TRUE (pumpUntilTrue ([&] { return content.getNumEditors() == 3; })) << "the editors of three nodes";

    // Running lower edge of the stack. Each editor must begin where the one before ended, and
    // after the loop the sum is the height the content needs.
    int y = 0;

    for (int i = 0; i < 3; ++i)
    {
        auto* e = content.getEditor (i);
        EXPECT_EQ (e->getY(), y) << i;
        EXPECT_EQ (e->getWidth(), content.getContent().getWidth()) << i;
        EXPECT_GT (e->getHeight(), 0) << i;
        y = e->getBottom();

        // These three belong to the node's tree but are not meant for editing here, so the content
        // passes them on as hidden ids.
        for (auto* hidden : { "ID", "FactoryPath", "Bypassed" })
            EXPECT_EQ (e->getPanel().getRow (hidden), nullptr) << hidden;
    }

    EXPECT_EQ (content.getContent().getHeight(), y);
    // The width of the scroll bar is always left free at the right, so the editors do not run
    // under it.
    EXPECT_EQ (content.getContent().getWidth(), 420 - content.getViewport().getScrollBarThickness());

    selection.deselectAll();
    ASSERT_TRUE (pumpUntilTrue ([&] { return content.getNumEditors() == 0; })) << "the rebuild after deselecting";
    EXPECT_EQ (content.getContent().getHeight(), 0);

    // A content with editors outlives its network.
    auto late = std::make_unique<NodePropertyContent> (rig.net);
    // The rebuild is called directly with a list of nodes, so this part depends on neither the
    // selection nor its messages.
    late->rebuild ({ NodeBase::WeakPtr (rig["gain1"]) });
    ASSERT_EQ (late->getNumEditors(), 1);
    rig.processor->clearAllNetworks();
    rig.net = nullptr;
    // Lets messages and timer ticks already on their way arrive while the content still exists
    // without its network. Only then is it deleted, which tests both situations one after the
    // other.
    pumpFor (20);
    late = nullptr;
}

} // namespace nodalis::test
