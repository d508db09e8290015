// The property rows of the graph editor: the editor each property id gets,
// the toggle bound to the value, the text field's commits (Return, focus
// loss, the row's end) and Escape, the callback list of the owning script,
// undo through the network, and the panel and editor that hold the rows.

#include "tests/nodes/containers/ContainerTestSupport.h"
#include "tests/nodes/network/ScriptedNetworkTestSupport.h"
#include "nodes/editor/properties/NodePropertyComponent.h"
#include "nodes/editor/properties/PropertyEditor.h"

namespace nodalis::test
{
namespace
{

juce::ValueTree propertyTree (const juce::String& id, const juce::var& value)
{
    juce::ValueTree t (ids::Property);
    t.setProperty (ids::ID, id, nullptr);
    t.setProperty (ids::Value, value, nullptr);
    return t;
}

struct RowFixture
{
    RowFixture() : net (node ("root", "container.chain", { node ("a", "test.node") })) {}

    // A property of the node, its row.
    std::unique_ptr<NodePropertyComponent> row (const juce::String& id, const juce::var& value)
    {
        auto t = propertyTree (id, value);
        net["a"]->getPropertyTree().appendChild (t, nullptr);
        return std::make_unique<NodePropertyComponent> (t, net["a"]);
    }

    ContainerNetwork net;
};

juce::TextEditor& textOf (NodePropertyComponent& r)
{
    auto* te = dynamic_cast<juce::TextEditor*> (r.getComp().getEditor());
    EXPECT_NE (te, nullptr);
    return *te;
}

} // namespace

TEST (NodePropertyRows, TheShortIdPicksTheEditor)
{
    enum Kind
    {
        toggle,
        combo,
        text
    };

    struct Case
    {
        const char* id;
        Kind kind;
    };

    const Case cases[] = {
        { "FillMode", toggle },          { "core.peak.FillMode", toggle }, { "UseResetValue", toggle },
        { "UseFreqDomain", toggle },     { "Callback", combo },            { "script.Callback", combo },
        { "Code", text },                { "FillMode.", text },            { "FillModeX", text },
    };

    RowFixture f;

    for (const auto& c : cases)
    {
        auto r = f.row (c.id, 1);
        EXPECT_EQ (r->getName(), c.id) << "named by the full id";
        EXPECT_EQ (r->getPreferredHeight(), 25);

        auto* editor = r->getComp().getEditor();

        switch (c.kind)
        {
            case toggle:
            {
                auto* b = dynamic_cast<juce::TextButton*> (editor);
                ASSERT_NE (b, nullptr) << c.id;
                EXPECT_EQ (b->getButtonText(), "Enabled");
                EXPECT_TRUE (b->getToggleState()) << c.id;
                break;
            }
            case combo: EXPECT_NE (dynamic_cast<juce::ComboBox*> (editor), nullptr) << c.id; break;
            case text: EXPECT_NE (dynamic_cast<juce::TextEditor*> (editor), nullptr) << c.id; break;
        }
    }
}

TEST (NodePropertyRows, TheToggleIsBoundToTheStoredValue)
{
    RowFixture f;
    auto r = f.row ("FillMode", false);
    auto t = f.net["a"]->getPropertyTree().getChild (0);
    auto& b = *dynamic_cast<juce::TextButton*> (r->getComp().getEditor());

    EXPECT_FALSE (b.getToggleState());
    b.triggerClick();
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return (bool) t[ids::Value]; })) << "the click reaching the tree";

    t.setProperty (ids::Value, false, nullptr);
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return ! b.getToggleState(); })) << "the tree reaching the button";
}

TEST (NodePropertyRows, TextCommitsOnReturnFocusLossAndTheRowsEndEscapeRestores)
{
    RowFixture f;
    f.net->setUndoEnabled (true);
    auto r = f.row ("Code", "stored");
    auto t = f.net["a"]->getPropertyTree().getChild (0);
    auto& te = textOf (*r);
    EXPECT_EQ (te.getText(), "stored");

    // Escape puts the stored text back.
    te.setText ("typed", false);
    te.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return te.getText() == "stored"; })) << "escape restoring the text";
    EXPECT_EQ (t[ids::Value].toString(), "stored");

    // Return stores, undoably through the network.
    te.setText ("returned", false);
    te.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return t[ids::Value].toString() == "returned"; })) << "return storing";
    EXPECT_TRUE (f.net->undo());
    EXPECT_EQ (t[ids::Value].toString(), "stored");
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return te.getText() == "stored"; })) << "the undo reaching the field";

    // A change of the tree shows in the field.
    t.setProperty (ids::Value, "from the tree", nullptr);
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return te.getText() == "from the tree"; })) << "the tree reaching the field";

    // Focus loss stores.
    te.setText ("focus left", false);
    r->getComp().textEditorFocusLost (te);
    EXPECT_EQ (t[ids::Value].toString(), "focus left");

    // The row deleted with an unsaved text stores it.
    te.setText ("never confirmed", false);
    r = nullptr;
    EXPECT_EQ (t[ids::Value].toString(), "never confirmed");

    // A row deleted without an edit leaves the value as it was (its type too).
    t.setProperty (ids::Value, 12, nullptr);
    auto untouched = std::make_unique<NodePropertyComponent> (t, f.net["a"]);
    untouched = nullptr;
    EXPECT_TRUE (t[ids::Value].isInt());
}

TEST (NodePropertyRows, EditsFollowTheNetworksUndoStateAndOutliveTheNetwork)
{
    auto f = std::make_unique<RowFixture>();
    auto r = f->row ("Code", "stored");
    auto t = f->net["a"]->getPropertyTree().getChild (0);
    auto& te = textOf (*r);

    // Undo switched on after the row was made still records its edits.
    f->net->setUndoEnabled (true);
    te.setText ("returned", false);
    te.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return t[ids::Value].toString() == "returned"; })) << "return storing";
    EXPECT_TRUE (f->net->undo());
    EXPECT_EQ (t[ids::Value].toString(), "stored");
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return te.getText() == "stored"; })) << "the undo reaching the field";

    // The network (and its undo manager) goes while the row keeps the node:
    // an edit, and the unsaved text at the row's end, are stored all the same.
    f->net->setUndoEnabled (true);
    f = nullptr;
    te.setText ("after the network", false);
    te.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return t[ids::Value].toString() == "after the network"; }))
        << "return storing without the network";

    te.setText ("never confirmed", false);
    r = nullptr;
    EXPECT_EQ (t[ids::Value].toString(), "never confirmed");
}

TEST (NodePropertyRows, TheCallbackListHoldsTheScriptsOneParameterInlineFunctions)
{
    ScriptedNetwork scripted (R"(
inline function one(a) { return a; }
inline function two(a, b) { return a + b; }
namespace N
{
    inline function cb(x) { return x; }
    inline function none() { return 0; }
}
)");
    auto* root = scripted.root();
    ASSERT_NE (root, nullptr);

    auto t = propertyTree ("Callback", "N.cb");
    root->getPropertyTree().appendChild (t, nullptr);
    NodePropertyComponent r (t, root);
    auto& box = *dynamic_cast<juce::ComboBox*> (r.getComp().getEditor());

    ASSERT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getItemText (0), "one");
    EXPECT_EQ (box.getItemId (0), 1);
    EXPECT_EQ (box.getItemText (1), "N.cb");
    EXPECT_EQ (box.getText(), "N.cb");

    // Choosing an item writes its text.
    box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (t[ids::Value].toString(), "one");

    // And the value shows in the box.
    t.setProperty (ids::Value, "N.cb", nullptr);
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return box.getText() == "N.cb"; })) << "the tree reaching the box";

    // A network whose owner runs no script: an empty list.
    RowFixture f;
    auto plain = f.row ("Callback", "one");
    EXPECT_EQ (dynamic_cast<juce::ComboBox*> (plain->getComp().getEditor())->getNumItems(), 0);
}

TEST (NodePropertyRows, ThePanelStacksVisibleRowsAndTheEditorIs400Wide)
{
    RowFixture f;
    PropertyEditor editor;

    for (auto* id : { "First", "Second", "Third" })
        editor.addRow (f.row (id, 0));

    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 400, 75));
    EXPECT_EQ (editor.getPanel().getBounds(), editor.getLocalBounds());

    auto& panel = editor.getPanel();
    ASSERT_EQ (panel.getNumRows(), 3);
    EXPECT_EQ (panel.getRow (2)->getBounds(), juce::Rectangle<int> (0, 50, 400, 25));

    // A hidden row takes no room.
    panel.getRow (1)->setVisible (false);
    panel.resized();
    EXPECT_EQ (panel.getRow (2)->getBounds(), juce::Rectangle<int> (0, 25, 400, 25));

    // The rows draw with the editor's look-and-feel.
    EXPECT_EQ (&panel.getRow (0)->getLookAndFeel(), &editor.getLookAndFeelOfRows());
}

} // namespace nodalis::test
