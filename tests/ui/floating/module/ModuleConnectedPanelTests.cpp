// The module-bound panels: the connection stored in the layout object, the
// dynamic title, the undo steps of connection changes (and the ones never
// recorded), the regrouped index menu, the panels of one type connected
// together, the module list refilled from the change handler, the data
// editor, plotter and envelope-graph panels with their module lists and
// creation colours, and the module and parameter lists of script
// components.

#include "core/tree/ProcessorHelpers.h"
#include "core/tree/ProcessorWithExternalData.h"
#include "core/tree/midi/MidiProcessorChain.h"
#include "core/tree/modulation/ModulatorChain.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/ProcessorChangeHandler.h"
#include "modules/generators/BasicGenerators.h"
#include "modules/modulators/AhdsrEnvelope.h"
#include "modules/modulators/LfoModulator.h"
#include "modules/modulators/TableEnvelope.h"
#include "modules/modulators/VoiceStartModulators.h"
#include "tests/core/tree/midi/MidiTestSupport.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "tools/embedded_project/JsonTree.h"
#include "ui/editors/SliderPack.h"
#include "ui/editors/TableEditor.h"
#include "ui/floating/module/DataEditorPanels.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/tiles/FloatingTileContainer.h"
#include "ui/floating/module/ModuleIdLists.h"
#include "ui/views/displays/AhdsrGraph.h"
#include "ui/views/displays/AudioAnalyserComponent.h"
#include "ui/views/displays/Plotter.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor::test
{
namespace
{

using DataType = ostrin::ExternalData::DataType;

// A MIDI processor holding three tables.
class ThreeTables : public TestMidiProcessor,
                    public ProcessorWithStaticExternalData
{
public:
    // The counts 3 and 0 reach the data base class: tables 0 to 2 exist and there is no slider
    // pack. The tests rely on both, since index 3 must show an empty panel and the slider pack
    // panel must not list this module.
    ThreeTables (MainController* mc, const juce::String& id)
        : TestMidiProcessor (mc, id),
          ProcessorWithStaticExternalData (mc, 3, 0)
    {
    }
};

// An undoable edit of an integer, standing for a control's value change.
struct ValueEdit : public juce::UndoableAction
{
    // The old value is copied when the action is built, not when it is performed, so build it
    // while the variable still holds the value an undo should bring back. With v at 0 and newValue
    // 5, undo restores 0 and redo sets 5 again. The UndoManager takes ownership of the action
    // passed to its perform().
    ValueEdit (int& v, int newValue) : value (v), newV (newValue), oldV (v) {}

    // The UndoManager calls this for the first edit and again for a redo, so it writes a stored
    // value rather than a difference. Returning true matters: an action reporting failure is not
    // recorded, and one that fails later makes the manager drop its history.
    bool perform() override
    {
        value = newV;
        return true;
    }

    bool undo() override
    {
        value = oldV;
        return true;
    }

    // A reference to the test's own local. The action may outlive that local, because the fixture
    // clears the history only in its destructor; clearing deletes actions without performing or
    // undoing them, so the dead reference is not read.
    int& value;
    int newV, oldV;
};

// The plug-in's processor without its interface; the sine "Sine" holds in
// its gain chain an LFO "LFO1", an AHDSR "Env", a table envelope "TableEnv"
// (two tables), a velocity modulator "Velocity" (one table) and an array
// modulator "Array" (one slider pack, no table); "Three" (three tables)
// sits in the root's MIDI chain.
class ModuleConnectedPanelTest : public ::testing::Test
{
protected:
    // The processor comes first because each module is built with a pointer to it. The modules are
    // created with a plain new and handed to their chain's handler; the fixture keeps raw pointers
    // for comparison and does not delete them.
    ModuleConnectedPanelTest()
    {
        processor = createProcessorWithoutInterface();
        auto* root = processor->getRootChain();

        sine = new SineSynth (processor.get(), "Sine", 2);
        root->getHandler()->add (sine, nullptr);

        auto* gain = sine->getGainChain()->getHandler();
        gain->add (lfo = new LfoModulator (processor.get(), "LFO1", Modulation::GainMode), nullptr);
        gain->add (env = new AhdsrEnvelope (processor.get(), "Env", 2, Modulation::GainMode), nullptr);
        gain->add (tableEnv = new TableEnvelope (processor.get(), "TableEnv", 2, Modulation::GainMode), nullptr);
        gain->add (new VelocityModulator (processor.get(), "Velocity", 2, Modulation::GainMode), nullptr);
        gain->add (array = new ArrayModulator (processor.get(), "Array", 2, Modulation::GainMode), nullptr);

        three = new ThreeTables (processor.get(), "Three");
        root->getMidiProcessorChain()->getHandler()->add (three, nullptr);

        // Steps recorded while the tree was built would shift the counts below; one test expects
        // exactly one step after a single control edit.
        undo().clearUndoHistory();
    }

    // The panels go first, while the modules they are bound to and the processor still exist. The
    // history is cleared after that, when no panel can add to it, and before the processor that
    // hands out the manager is destroyed.
    ~ModuleConnectedPanelTest() override
    {
        tiles.clear();
        undo().clearUndoHistory();
    }

    // This is the same manager the panels record their connection steps in, so control edits made
    // by a test and connection changes share one history and their relative order can be checked.
    juce::UndoManager& undo() { return *processor->getControlUndoManager(); }

    // How many steps an undo could go back.
    int undoSteps() { return undo().getUndoDescriptions().size(); }

    // Tiles are held by unique_ptr, so a reference returned here stays valid when later calls make
    // the vector grow; several tests keep two or three panels at once. They live until the fixture
    // is destroyed.
    FloatingTile& tile (const juce::String& json)
    {
        tiles.push_back (std::make_unique<FloatingTile> (processor.get(), nullptr, juce::JSON::parse (json)));
        tiles.back()->setSize (400, 300);
        return *tiles.back();
    }

    // Builds a new tile on each call, so asking twice for the same JSON gives two separate panels.
    // The default type is enough for connection checks; name the concrete panel type to reach its
    // own members.
    template <class T = PanelWithProcessorConnection>
    T& panel (const juce::String& json)
    {
        auto* p = dynamic_cast<T*> (tile (json).getCurrentFloatingPanel());
        EXPECT_NE (p, nullptr) << json;
        return *p;
    }

    static juce::StringArray modulesOf (PanelWithProcessorConnection& p)
    {
        juce::StringArray ids;
        p.listModules (ids);
        return ids;
    }

    // Deletes a module of the tree and waits for the message thread to do it.
    void deleteModule (Processor* p, Chain::Handler& handler)
    {
        // The weak reference must be taken before the removal, because the raw pointer cannot be
        // used afterwards. It turns null once the module is really destroyed, which is the
        // condition the message loop is pumped for. The fixture's own pointer to the module
        // dangles from then on.
        juce::WeakReference<Processor> ref (p);
        handler.remove (p);
        EXPECT_TRUE (pumpUntil ([&] { return ref.get() == nullptr; }, 5000)) << "waited for the module's deletion";
    }

    // Declared before the tiles, and members are destroyed in reverse order, so the processor
    // outlives them even without the explicit clear in the destructor.
    std::unique_ptr<FrontendProcessor> processor;
    // The pointers from here to the last module are not owning. After deleteModule() has removed
    // one of them, or a generator holding them, they must not be dereferenced again in that test.
    SineSynth* sine = nullptr;
    LfoModulator* lfo = nullptr;
    AhdsrEnvelope* env = nullptr;
    TableEnvelope* tableEnv = nullptr;
    ArrayModulator* array = nullptr;
    ThreeTables* three = nullptr;
    std::vector<std::unique_ptr<FloatingTile>> tiles;
};

//==============================================================================
TEST_F (ModuleConnectedPanelTest, TheLayoutObjectStoresTheConnection)
{
    auto& plotter = panel (R"({"Type": "Plotter", "ProcessorId": "LFO1", "Index": 0})");
    EXPECT_EQ (plotter.getConnectedProcessor(), lfo);

    auto written = plotter.toDynamicObject();
    EXPECT_EQ (written["ProcessorId"].toString(), "LFO1");
    EXPECT_EQ ((int) written["Index"], 0);
    // Presence is checked apart from the value, since reading a missing property gives a void var
    // that also converts to false; the value check alone would pass with the key absent.
    EXPECT_TRUE (written.hasProperty ("FollowWorkspace"));
    EXPECT_FALSE ((bool) written["FollowWorkspace"]);

    // Disconnected panels write the three keys at their defaults; an id
    // naming no module (or a stored value that is no text) connects nothing.
    for (const auto* json : { R"({"Type": "Plotter"})", R"({"Type": "Plotter", "ProcessorId": "Nobody", "Index": 3})",
                              R"({"Type": "TableEditor", "ProcessorId": 12, "Index": "x"})" })
    {
        auto& p = panel (json);
        EXPECT_EQ (p.getConnectedProcessor(), nullptr) << json;
        EXPECT_EQ (p.getContentComponent(), nullptr) << json;

        const auto o = p.toDynamicObject();
        EXPECT_TRUE (o.hasProperty ("ProcessorId") && o.hasProperty ("Index") && o.hasProperty ("FollowWorkspace")) << json;
        EXPECT_EQ (o["ProcessorId"].toString(), "") << json;
        // The second case asks for index 3 and the third for a text, yet -1 is written for both:
        // an index is not kept when no module was found to go with it.
        EXPECT_EQ ((int) o["Index"], -1) << json;
        EXPECT_FALSE ((bool) o["FollowWorkspace"]) << json;
    }

    // "FollowWorkspace" survives a round trip; it matters for the plotter's
    // module type alone.
    auto& following = panel (R"({"Type": "Plotter", "ProcessorId": "LFO1", "FollowWorkspace": true})");
    // The object goes through JSON text and is parsed into a second panel, so the flag has to
    // survive both writing and reading, not merely a copy of the object.
    auto& again = panel (juce::JSON::toString (following.toDynamicObject()));
    EXPECT_TRUE ((bool) again.toDynamicObject()["FollowWorkspace"]);
    EXPECT_TRUE (again.followsWorkspaceOf ("LFO"));
    EXPECT_FALSE (again.followsWorkspaceOf ("AHDSR"));

    auto& table = panel (R"({"Type": "TableEditor", "ProcessorId": "Three", "Index": 0, "FollowWorkspace": true})");
    // The stored flag and its effect are separate. A table editor keeps the flag and writes it
    // back as true, but still answers that it does not follow an LFO's workspace.
    EXPECT_FALSE (table.followsWorkspaceOf ("LFO"));
    EXPECT_TRUE ((bool) table.toDynamicObject()["FollowWorkspace"]);
}

// Three states are covered: connected, disconnected and connected with a title of its own. Each is
// checked as read from the layout and again after a connection call, so a reconnect must neither
// lose "Wobble" nor add a module name to the bare "Plotter".
TEST_F (ModuleConnectedPanelTest, TheTitleNamesTheModuleUnlessACustomTitleIsSet)
{
    const struct
    {
        const char* json;
        const char* title;
    } cases[] = {
        { R"({"Type": "Plotter", "ProcessorId": "LFO1"})", "Plotter: LFO1" },
        { R"({"Type": "Plotter"})", "Plotter" },
        { R"({"Type": "Plotter", "ProcessorId": "LFO1", "Title": "Wobble"})", "Wobble" },
    };

    for (const auto& c : cases)
    {
        auto& p = panel (c.json);
        EXPECT_EQ (p.getBestTitle(), c.title) << c.json << " (as read)";
        // Connects the panel to what it already shows, so the expected title stays the same while
        // the path that sets the dynamic title runs. In the second case the module is null, which
        // covers a call that disconnects an already disconnected panel.
        p.connectPanelTo (p.getConnectedProcessor(), p.getCurrentIndex());
        EXPECT_EQ (p.getDynamicTitle(), c.title) << c.json;
        EXPECT_EQ (p.getBestTitle(), c.title) << c.json;
    }
}

//==============================================================================
TEST_F (ModuleConnectedPanelTest, ConnectionChangesUndoAndRedo)
{
    int control = 0;
    undo().perform (new ValueEdit (control, 5));
    // Closes the transaction. Actions performed without a new transaction are grouped with the
    // previous ones, and a single undo would then revert the control edit together with the
    // connection.
    undo().beginNewTransaction();

    // Reading the layout records nothing: the first undo afterwards would
    // revert the control edit.
    auto& p = panel<TableEditorPanel> (R"({"Type": "TableEditor", "ProcessorId": "Three", "Index": 2})");
    ASSERT_EQ (p.getConnectedProcessor(), three);
    // An absolute count works here because the fixture cleared the history. A panel that recorded
    // its initial connection would make this 2.
    EXPECT_EQ (undoSteps(), 1) << "only the control edit";

    undo().beginNewTransaction();
    p.connectPanelTo (tableEnv, 1);
    undo().beginNewTransaction();

    // The editor is looked up anew on each call, because a connection change replaces the panel's
    // content and a stored pointer would refer to a destroyed editor. Null means there is no table
    // editor or it edits no table.
    const auto editedTable = [&p]
    {
        auto* editor = dynamic_cast<TableEditor*> (p.getContentComponent());
        return editor != nullptr ? editor->getEditedTable() : nullptr;
    };

    EXPECT_EQ (editedTable(), tableEnv->getTable (1));

    // The history holds the control edit and then the change from (three, 2) to (tableEnv, 1). The
    // steps move back, forward and back over that last change, which leaves only the control edit
    // to undo afterwards. Module, index and edited table are compared together, so a restored
    // index with a stale editor would fail.
    const struct
    {
        const char* step;
        std::function<bool()> run;
        Processor* module;
        int index;
        Table* table;
    } steps[] = {
        { "undo", [&] { return undo().undo(); }, three, 2, three->getTable (2) },
        { "redo", [&] { return undo().redo(); }, tableEnv, 1, tableEnv->getTable (1) },
        { "undo again", [&] { return undo().undo(); }, three, 2, three->getTable (2) },
    };

    for (const auto& s : steps)
    {
        EXPECT_TRUE (s.run()) << s.step;
        EXPECT_EQ (p.getConnectedProcessor(), s.module) << s.step;
        EXPECT_EQ (p.getCurrentIndex(), s.index) << s.step;
        EXPECT_EQ (editedTable(), s.table) << s.step;
    }

    // The connection is undone past its start: the control edit comes next.
    EXPECT_TRUE (undo().undo());
    EXPECT_EQ (control, 0);
    EXPECT_TRUE (undo().redo());
    EXPECT_EQ (control, 5);
}

// The history has three steps: control 0 to 7, disconnected to env, env to lfo. Deleting lfo must
// not add a fourth. Three undos then give env, disconnected and control 0, and three redos give 7,
// env and finally a step whose target no longer exists.
TEST_F (ModuleConnectedPanelTest, ADeletedModuleEmptiesThePanelWithoutAStepAndEarlierEditsStillUndo)
{
    int control = 0;
    undo().perform (new ValueEdit (control, 7));
    undo().beginNewTransaction();

    auto& p = panel (R"({"Type": "Plotter"})");
    p.connectPanelTo (env, -1);
    undo().beginNewTransaction();
    p.connectPanelTo (lfo, -1);
    undo().beginNewTransaction();
    ASSERT_NE (dynamic_cast<Plotter*> (p.getContentComponent()), nullptr);
    EXPECT_EQ (lfo->getPlotter(), p.getContentComponent());

    // Taken after the last connection and before the deletion, so the comparison below isolates
    // what the deletion itself does to the history.
    const auto stepsBefore = undoSteps();

    deleteModule (lfo, *sine->getGainChain()->getHandler());
    EXPECT_EQ (p.getConnectedProcessor(), nullptr);
    EXPECT_EQ (p.getContentComponent(), nullptr);
    EXPECT_EQ (p.getDynamicTitle(), "Plotter");
    EXPECT_EQ (undoSteps(), stepsBefore) << "no step recorded";

    // Back to the envelope, then disconnected (the first connection was made
    // from the disconnected state), then the control edit.
    ASSERT_TRUE (undo().undo());
    EXPECT_EQ (p.getConnectedProcessor(), env);
    ASSERT_TRUE (undo().undo());
    EXPECT_EQ (p.getConnectedProcessor(), nullptr);
    ASSERT_TRUE (undo().undo());
    EXPECT_EQ (control, 0);

    // A redo towards the deleted module leaves the panel disconnected and
    // keeps the history.
    ASSERT_TRUE (undo().redo());
    ASSERT_TRUE (undo().redo());
    ASSERT_TRUE (undo().redo());
    EXPECT_EQ (p.getConnectedProcessor(), nullptr);
    // juce::UndoManager throws its history away when an action reports failure, while redo()
    // itself still returns true. Being able to undo is therefore the real check that the redo
    // towards the missing module reported success.
    EXPECT_TRUE (undo().canUndo());
}

// Only the generator is removed by the test; the LFO and the table envelope disappear as part of
// it. Both panels must notice this for their own module, as nothing is removed from the gain chain
// directly.
TEST_F (ModuleConnectedPanelTest, PanelsOfModulesInsideADeletedGeneratorEmptyToo)
{
    // The panels are bound to modules of the generator's gain chain; the
    // generator itself goes.
    auto& plotter = panel (R"({"Type": "Plotter", "ProcessorId": "LFO1"})");
    auto& table = panel (R"({"Type": "TableEditor", "ProcessorId": "TableEnv", "Index": 0})");
    ASSERT_NE (plotter.getContentComponent(), nullptr);
    ASSERT_NE (table.getContentComponent(), nullptr);
    const auto stepsBefore = undoSteps();

    // The wait ends when the generator's weak reference is null. The checks below use only the
    // panels, because lfo, tableEnv and sine all dangle after this call.
    deleteModule (sine, *processor->getRootChain()->getHandler());

    for (auto* p : { &plotter, &table })
    {
        EXPECT_EQ (p->getConnectedProcessor(), nullptr) << p->getTypeId().toString();
        EXPECT_EQ (p->getContentComponent(), nullptr) << p->getTypeId().toString();
        EXPECT_EQ (p->getDynamicTitle(), p->getTypeId().toString());
    }

    EXPECT_EQ (undoSteps(), stepsBefore) << "no step recorded";
}

TEST_F (ModuleConnectedPanelTest, ASelectorChoiceFromTheDisconnectedStateUndoesToDisconnected)
{
    auto& p = panel (R"({"Type": "TableEditor"})");
    p.refreshModuleList();

    auto& selector = p.getModuleSelector();
    int threeItem = 0;

    // The item id depends on the module's position in the list, so it is looked up by its text
    // instead of being written down.
    for (int i = 0; i < selector.getNumItems(); ++i)
        if (selector.getItemText (i) == "Three")
            threeItem = selector.getItemId (i);

    // 0 would mean that the text was not found, and 1 is the id of "Disconnect"; a module entry is
    // above both.
    ASSERT_GT (threeItem, 1);
    // The synchronous notification runs the selector's handler before this call returns, so the
    // connection can be checked right away without pumping messages.
    selector.setSelectedId (threeItem, juce::sendNotificationSync);

    // A panel with an index list starts at its first entry.
    EXPECT_EQ (p.getConnectedProcessor(), three);
    EXPECT_EQ (p.getCurrentIndex(), 0);
    EXPECT_NE (p.getContentComponent(), nullptr);

    ASSERT_TRUE (undo().undo());
    EXPECT_EQ (p.getConnectedProcessor(), nullptr);
    EXPECT_EQ (p.getContentComponent(), nullptr);

    // "Disconnect" records nothing.
    ASSERT_TRUE (undo().redo());
    EXPECT_EQ (p.getConnectedProcessor(), three);
    const auto steps = undoSteps();
    selector.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (p.getConnectedProcessor(), nullptr);
    EXPECT_EQ (undoSteps(), steps);
}

// Two connection steps stay in the history after their panel is destroyed. Undo, undo, redo, undo
// then runs them in both directions and ends just after the control edit, so one more undo has to
// reach it.
TEST_F (ModuleConnectedPanelTest, UndoAfterThePanelIsGoneTouchesNothing)
{
    int control = 0;
    undo().perform (new ValueEdit (control, 3));
    undo().beginNewTransaction();

    {
        FloatingTile t (processor.get(), nullptr, juce::JSON::parse (R"({"Type": "Plotter"})"));
        auto* p = dynamic_cast<PanelWithProcessorConnection*> (t.getCurrentFloatingPanel());
        ASSERT_NE (p, nullptr);
        p->connectPanelTo (lfo, -1);
        undo().beginNewTransaction();
        p->connectPanelTo (env, -1);
        undo().beginNewTransaction();
    }

    // Neither modulator may keep a pointer to the plotter destroyed with the tile, or it would
    // refer to freed memory.
    EXPECT_EQ (lfo->getPlotter(), nullptr);
    EXPECT_EQ (env->getPlotter(), nullptr);

    EXPECT_TRUE (undo().undo());
    EXPECT_TRUE (undo().undo());
    EXPECT_TRUE (undo().redo());
    EXPECT_TRUE (undo().undo());
    EXPECT_EQ (lfo->getPlotter(), nullptr);

    // The history before the panel's steps is intact.
    EXPECT_TRUE (undo().undo());
    // This value carries the proof. The undo calls return true even when an action fails, but a
    // failure would have cleared the history, and the control would then still be 3.
    EXPECT_EQ (control, 0);
}

//==============================================================================
// A panel whose index list and reactions the test sets.
class ListPanel : public PanelWithProcessorConnection
{
public:
    explicit ListPanel (FloatingTile* parent) : PanelWithProcessorConnection (parent) {}

    juce::Identifier getTypeId() const override { return "ListPanel"; }
    juce::Identifier getModuleTypeId() const override { return moduleType; }

    std::unique_ptr<juce::Component> createContentFor (int) override
    {
        auto c = std::make_unique<juce::Component>();
        return c;
    }

    // Counts twice on purpose: the member can be read while the panel lives, and the external
    // counter remains readable after the panel is gone. The ids are fixed and do not depend on the
    // tree.
    void listModules (juce::StringArray& ids) override
    {
        ++numModuleListings;

        if (listingCounter != nullptr)
            ++*listingCounter;

        ids.addArray ({ "LFO1", "Env" });
    }

    void listIndexes (juce::StringArray& list) override { list.addArray (indexes); }
    // Derived from the entries, so a test that sets none gets a panel without an index list and
    // can connect with -1.
    bool usesIndexList() const override { return ! indexes.isEmpty(); }

    // The rebuild is counted before the reaction runs, so a nested rebuild started by the reaction
    // would show up as a second count.
    void onContentRebuilt() override
    {
        ++numRebuilds;

        if (reaction)
            reaction (*this);
    }

    juce::StringArray indexes;
    juce::Identifier moduleType { "LFO" };
    std::function<void (ListPanel&)> reaction;
    int numRebuilds = 0;
    int numModuleListings = 0;
    // Not owned and optional. What it points to must outlive the panel, since it is meant to be
    // read after the panel's destruction.
    int* listingCounter = nullptr;
};

// The path joins the texts of the enclosing sub menus with ">". A sub menu's own entry ends in ">"
// and has id 0, which keeps it apart from an item that can be chosen.
struct MenuItem
{
    juce::String path;
    int id;
};

// Turns the menu tree into one list, parents before their children, so a whole menu can be
// compared with a flat table. A sub menu "Scripts" holding "a" with id 8 becomes "Scripts>" with 0
// and then "Scripts>a" with 8. The iterator does not descend into sub menus by itself, hence the
// recursion.
std::vector<MenuItem> flatten (const juce::PopupMenu& menu, const juce::String& prefix = {})
{
    std::vector<MenuItem> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.subMenu != nullptr)
        {
            items.push_back ({ prefix + item.text + ">", 0 });

            for (auto& sub : flatten (*item.subMenu, prefix + item.text + ">"))
                items.push_back (sub);
        }
        else
        {
            items.push_back ({ prefix + item.text, item.itemID });
        }
    }

    return items;
}

// An entry's id is its list index plus 2, as 1 is "Disconnect", and grouping must not change it.
// In the second case "Scripts/a" is entry 6 and "Other/a" entry 7, so they get 8 and 9 although
// the folder "Other" is shown first. Six entries stay flat, with paths written out; eight are
// grouped.
TEST_F (ModuleConnectedPanelTest, LongIndexListsGatherCallbacksAndPathsInSubMenus)
{
    FloatingTile t (processor.get(), nullptr, {});
    t.setContent (std::make_unique<ListPanel> (&t));
    auto& p = *dynamic_cast<ListPanel*> (t.getCurrentFloatingPanel());

    const struct
    {
        const char* name;
        juce::StringArray entries;
        std::vector<std::pair<const char*, int>> menu;
    } cases[] = {
        // Entries sharing their last part keep their own indexes.
        { "a plain list with a path and its last part",
          { "Scripts/a", "a", "b" },
          { { "Disconnect", 1 }, { "Scripts/a", 2 }, { "a", 3 }, { "b", 4 } } },
        { "two folders holding a file of one name",
          { "onInit", "onNoteOn", "onNoteOff", "onController", "onTimer", "onControl", "Scripts/a", "Other/a" },
          { { "Disconnect", 1 }, { "Callbacks>", 0 }, { "Callbacks>onInit", 2 }, { "Callbacks>onNoteOn", 3 },
            { "Callbacks>onNoteOff", 4 }, { "Callbacks>onController", 5 }, { "Callbacks>onTimer", 6 },
            { "Callbacks>onControl", 7 }, { "Other>", 0 }, { "Other>a", 9 }, { "Scripts>", 0 }, { "Scripts>a", 8 } } },
        { "six entries",
          { "onInit", "onNoteOn", "Scripts/a", "b", "c", "d" },
          { { "Disconnect", 1 }, { "onInit", 2 }, { "onNoteOn", 3 }, { "Scripts/a", 4 }, { "b", 5 }, { "c", 6 }, { "d", 7 } } },
        { "eight entries",
          { "onInit", "onNoteOn", "onNoteOff", "onController", "onTimer", "onControl", "Scripts/a", "b" },
          { { "Disconnect", 1 }, { "Callbacks>", 0 }, { "Callbacks>onInit", 2 }, { "Callbacks>onNoteOn", 3 },
            { "Callbacks>onNoteOff", 4 }, { "Callbacks>onController", 5 }, { "Callbacks>onTimer", 6 },
            { "Callbacks>onControl", 7 }, { "b", 9 }, { "Scripts>", 0 }, { "Scripts>a", 8 } } },
    };

    for (const auto& c : cases)
    {
        // The panel reads its entries only when it is asked to, so the selector has to be
        // refreshed after the list is replaced.
        p.indexes = c.entries;
        p.refreshIndexList();

        const auto items = flatten (*p.getIndexSelector().getRootMenu());
        // A fatal check, because the loop below indexes the expected menu by the position in the
        // actual one.
        ASSERT_EQ (items.size(), c.menu.size()) << c.name;

        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ (items[i].path, c.menu[i].first) << c.name;
            EXPECT_EQ (items[i].id, c.menu[i].second) << c.name << ": " << c.menu[i].first;
        }
    }

    // Choosing a and b of the eight entries (the last case) connects their
    // entries' indexes.
    p.connectPanelTo (lfo, 0);

    // Pairs of menu id and expected list index: 8 - 2 = 6 for "Scripts/a", which sits in a sub
    // menu, and 9 - 2 = 7 for "b", which sits at the top level but is shown earlier.
    const std::pair<int, int> choices[] = { { 8, 6 }, { 9, 7 } };

    for (const auto& [id, index] : choices)
    {
        p.getIndexSelector().setSelectedId (id, juce::sendNotificationSync);
        EXPECT_EQ (p.getConnectedProcessor(), lfo) << id;
        EXPECT_EQ (p.getCurrentIndex(), index) << id;
    }
}

// The iterator delivers the column's four panels first and the row's own plotter last. The call is
// made on the first plotter, so its column is the branch that changes, while the plotter beside
// the column keeps its envelope.
TEST_F (ModuleConnectedPanelTest, PanelsOfOneTypeInTheBranchFollowTheSource)
{
    // The root row holds a column (source plotter, disconnected plotter, a
    // plotter at index 2, an envelope graph) and a plotter of its own.
    FloatingTile root (processor.get(), nullptr, juce::JSON::parse (R"({"Type": "HorizontalTile", "Content": [
        {"Type": "VerticalTile", "Content": [
            {"Type": "Plotter", "ProcessorId": "LFO1"},
            {"Type": "Plotter"},
            {"Type": "Plotter", "ProcessorId": "Env", "Index": 2},
            {"Type": "AHDSRGraph", "ProcessorId": "Env"}]},
        {"Type": "Plotter", "ProcessorId": "Env"}]})"));
    root.setSize (800, 400);

    std::vector<PanelWithProcessorConnection*> panels;
    FloatingTile::Iterator<PanelWithProcessorConnection> iter (&root);

    while (auto* p = iter.getNextPanel())
        panels.push_back (p);

    ASSERT_EQ (panels.size(), 5u);
    panels[0]->connectPanelsOfType ("LFO");

    // The source stays at -1. The disconnected plotter takes the LFO with index 0, and the one at
    // index 2 changes its module but keeps its index. The graph has another type and the last
    // plotter is outside the branch, so both stay on env.
    const struct
    {
        Processor* module;
        int index;
    } expected[] = { { lfo, -1 }, { lfo, 0 }, { lfo, 2 }, { env, -1 }, { env, -1 } };

    for (size_t i = 0; i < panels.size(); ++i)
    {
        EXPECT_EQ (panels[i]->getConnectedProcessor(), expected[i].module) << i;
        EXPECT_EQ (panels[i]->getCurrentIndex(), expected[i].index) << i;
    }

    // A panel reacting to its own change is not entered again.
    FloatingTile t (processor.get(), nullptr, {});
    t.setContent (std::make_unique<ListPanel> (&t));
    auto& p = *dynamic_cast<ListPanel*> (t.getCurrentFloatingPanel());
    // The reaction asks for another module from inside the rebuild. That nested call must be
    // ignored: the panel ends on lfo with one rebuild, whereas entering it again could lead to
    // rebuild after rebuild.
    p.reaction = [this] (ListPanel& self) { self.connectPanelTo (env, -1); };
    p.connectPanelTo (lfo, -1);
    EXPECT_EQ (p.getConnectedProcessor(), lfo);
    EXPECT_EQ (p.numRebuilds, 1);
}

TEST_F (ModuleConnectedPanelTest, TheModuleListFollowsTheTreeAndNotAPanelBeingDestroyed)
{
    auto& p = panel (R"({"Type": "TableEditor", "ProcessorId": "TableEnv", "Index": 0})");
    auto& selector = p.getModuleSelector();
    EXPECT_EQ (selector.getText(), "TableEnv");

    auto* second = new TableEnvelope (processor.get(), "TableEnv2", 2, Modulation::GainMode);
    sine->getGainChain()->getHandler()->add (second, nullptr);
    // Adding the module to the handler is followed by an explicit change message; the selector
    // refills from that message, and the test pumps the message loop until the new entry appears.
    processor->getProcessorChangeHandler().sendChange (processor->getRootChain(),
                                                       MainController::ProcessorChangeHandler::ModulesAdded);

    // Reads the selector afresh on each call, so it can serve as the condition of the wait as well
    // as a plain check.
    const auto hasItem = [&selector] (const juce::String& text)
    {
        for (int i = 0; i < selector.getNumItems(); ++i)
            if (selector.getItemText (i) == text)
                return true;

        return false;
    };

    EXPECT_TRUE (pumpUntil ([&] { return hasItem ("TableEnv2"); }, 5000)) << "waited for the selector to refill";
    EXPECT_TRUE (hasItem ("Three"));
    EXPECT_FALSE (hasItem ("Array"));
    // Refilling the list must not lose the selection: the panel is still connected to the first
    // envelope, and the text has to say so after the entries were replaced.
    EXPECT_EQ (selector.getText(), "TableEnv");
    EXPECT_EQ (selector.getItemText (0), "Disconnect");

    // A change delivered while a panel's content is being destroyed does
    // not reach the panel.
    struct Sender : public juce::Component
    {
        // Sends the change from the component's destructor, which places it in the middle of the
        // panel's teardown. At that moment a virtual call to list the modules could no longer
        // reach the derived panel.
        ~Sender() override
        {
            mc->getProcessorChangeHandler().sendChange (mc->getMainSynthChain(),
                                                        MainController::ProcessorChangeHandler::ModulesAdded, true);
        }

        MainController* mc = nullptr;
    };

    class SenderPanel : public ListPanel
    {
    public:
        using ListPanel::ListPanel;

        std::unique_ptr<juce::Component> createContentFor (int) override
        {
            auto s = std::make_unique<Sender>();
            // The controller is stored in the component when it is created, because its destructor
            // runs too late to ask the panel for it. That destructor uses the pointer unchecked,
            // so it has to be set here.
            s->mc = getMainController();
            return s;
        }
    };

    // Lives outside the block below, so it can still be read once the panel and its own counters
    // are gone.
    int listings = 0;

    {
        FloatingTile t (processor.get(), nullptr, {});
        t.setContent (std::make_unique<SenderPanel> (&t));
        auto& sp = *dynamic_cast<SenderPanel*> (t.getCurrentFloatingPanel());
        // Counting starts after the panel was installed and before it is connected. The final 0
        // therefore covers the connection as well as the teardown.
        sp.listingCounter = &listings;
        sp.connectPanelTo (lfo, -1);
        ASSERT_NE (sp.getContentComponent(), nullptr);
    }

    // The panel being destroyed was not asked for its list (its derived
    // part was gone); the panel that lives on heard the change.
    EXPECT_EQ (listings, 0);
    EXPECT_TRUE (hasItem ("TableEnv2"));
}

//==============================================================================
TEST_F (ModuleConnectedPanelTest, DataPanelsListTheirModulesAndIndexes)
{
    auto& tables = panel<TableEditorPanel> (R"({"Type": "TableEditor", "ProcessorId": "Three", "Index": 1})");

    juce::StringArray indexes;
    tables.listIndexes (indexes);
    // The labels count from 1 and the indexes from 0: the panel's index 1 is the entry "Table2".
    EXPECT_EQ (indexes.joinIntoString (","), "Table1,Table2,Table3");

    auto* editor = dynamic_cast<TableEditor*> (tables.getContentComponent());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getEditedTable(), three->getTable (1));
    EXPECT_EQ (editor->getBounds(), tables.getLocalBounds());
    EXPECT_FALSE (tables.getModuleSelector().isVisible());
    EXPECT_FALSE (tables.getIndexSelector().isVisible());
    EXPECT_FALSE (tables.getFollowWorkspaceButton().isVisible());

    // Covers no index, the first index past the three tables and one far outside. Each must leave
    // the panel without content instead of reaching for a table that does not exist.
    for (const auto index : { -1, 3, 1000 })
    {
        tables.connectPanelTo (three, index == -1 ? 0 : index);

        if (index == -1)
        {
            // Id 1 is "Disconnect", so this reaches -1 by way of the selector. Table 0 was
            // connected just before, so the choice starts from a panel that shows something. The
            // selector reacts although it is hidden.
            tables.getIndexSelector().setSelectedId (1, juce::sendNotificationSync);
            EXPECT_EQ (tables.getCurrentIndex(), -1);
        }

        EXPECT_EQ (tables.getContentComponent(), nullptr) << index;
    }

    const auto tableModules = modulesOf (tables);
    for (const auto* id : { "Three", "TableEnv", "Velocity" })
        EXPECT_TRUE (tableModules.contains (id)) << id;
    EXPECT_FALSE (tableModules.contains ("Array"));

    auto& packs = panel<SliderPackPanel> (R"({"Type": "SliderPackEditor", "ProcessorId": "Array", "Index": 0})");
    EXPECT_TRUE (modulesOf (packs).contains ("Array"));
    EXPECT_FALSE (modulesOf (packs).contains ("Three"));

    auto* pack = dynamic_cast<SliderPack*> (packs.getContentComponent());
    ASSERT_NE (pack, nullptr);
    EXPECT_EQ (pack->getData(), array->getSliderPack (0));

    indexes.clear();
    packs.listIndexes (indexes);
    EXPECT_EQ (indexes.joinIntoString (","), "SliderPack1");

    // The names of the kinds in index lists.
    const char* names[] = { "Table", "SliderPack", "AudioFile", "Filter", "DisplayBuffer", "", "ConstantLookup" };

    // The position in the array is the number passed in. Number 5 has an empty name, and its place
    // has to be kept so that "ConstantLookup" stays at 6.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (ComplexDataEditorPanel::getIndexListName (i), names[i]) << i;
}

TEST_F (ModuleConnectedPanelTest, ThePlotterShowsTimeVariantModulatorsInThePanelsColours)
{
    auto& p = panel<PlotterPanel> (R"({"Type": "Plotter", "ProcessorId": "LFO1",
                                        "ColourData": {"bgColour": "ff102030", "itemColour1": "ff405060",
                                                       "itemColour2": "ff708090", "itemColour3": "ffa0b0c0",
                                                       "textColour": "ffd0e0f0"}})");

    const auto ids = modulesOf (p);
    EXPECT_TRUE (ids.contains ("LFO1"));
    EXPECT_TRUE (ids.contains ("Env"));
    EXPECT_TRUE (ids.contains ("TableEnv"));
    EXPECT_FALSE (ids.contains ("Velocity"));
    EXPECT_FALSE (ids.contains ("Three"));
    EXPECT_EQ (p.getModuleTypeId(), juce::Identifier ("LFO"));

    auto* plotter = dynamic_cast<Plotter*> (p.getContentComponent());
    ASSERT_NE (plotter, nullptr);
    EXPECT_EQ (lfo->getPlotter(), plotter);

    // Each pair is a colour id of the plotter and the value it must receive: 0x100 takes bgColour,
    // 1 and 2 take itemColour1 and itemColour2, 0x10 takes itemColour3 and 3 takes textColour. The
    // five values differ, so two swapped colours are noticed.
    const std::pair<int, juce::uint32> colours[] = { { 0x100, 0xff102030 }, { 1, 0xff405060 }, { 2, 0xff708090 },
                                                     { 0x10, 0xffa0b0c0 }, { 3, 0xffd0e0f0 } };

    for (const auto& [id, argb] : colours)
        EXPECT_EQ (plotter->findColour (id).getARGB(), argb) << id;

    // A new connection replaces the plotter; the old one leaves its
    // modulator.
    p.connectPanelTo (env, -1);
    EXPECT_EQ (lfo->getPlotter(), nullptr);
    EXPECT_EQ (env->getPlotter(), p.getContentComponent());

    // The envelope graph binds the envelope's display buffer.
    auto& graphPanel = panel (R"({"Type": "AHDSRGraph", "ProcessorId": "Env"})");
    EXPECT_EQ (modulesOf (graphPanel).joinIntoString (","), "Env");
    auto* graph = dynamic_cast<AhdsrGraph*> (graphPanel.getContentComponent());
    ASSERT_NE (graph, nullptr);
    // Nothing in this layout sets a colour; the value is the panel's creation default for its
    // first item colour, passed on to the graph.
    EXPECT_EQ (graph->findColour (AhdsrGraph::fillColour).getARGB(), 0x1AFFFFFFu);
    EXPECT_FALSE (graph->isOpaque());
}

TEST_F (ModuleConnectedPanelTest, CreationColoursAreDefaultsAndStayOutOfTheLayoutObject)
{
    using C = FloatingTileContent::ColourHolder;
    // A marker in the table below for "the same colour as a panel that sets none". It can stand
    // for this only outside the background column, where 0 is a real expected colour, transparent
    // black.
    constexpr juce::uint32 base = 0;

    const struct
    {
        const char* type;
        juce::uint32 bg, text, item1, item2, item3;
    } cases[] = {
        { "Plotter", 0x00000000, 0xFFFFFFFF, 0x88FFFFFF, 0x44FFFFFF, 0x00FFFFFF },
        { "AHDSRGraph", 0x00000000, base, 0x1AFFFFFF, 0x80FFFFFF, 0x0DFFFFFF },
        { "AudioAnalyser", 0xFF333333, base, 0xFF888888, 0xFF444444, base },
    };

    for (const auto& c : cases)
    {
        std::unique_ptr<FloatingTileContent> created;
        FloatingTile t (processor.get(), nullptr, {});

        if (juce::String (c.type) == "AudioAnalyser")
            created = std::make_unique<AudioAnalyserComponent::Panel> (&t);
        else
            created = t.getPanelFactory().createPanelOfType (c.type, &t);

        ASSERT_NE (created, nullptr) << c.type;
        EXPECT_EQ (created->getTypeId(), juce::Identifier (c.type));

        // Ordered by colour id, as the loop uses the id as the index. A new colour id needs a new
        // column here, or the loop would read past the end.
        const juce::uint32 expected[] = { c.bg, c.text, c.item1, c.item2, c.item3 };
        FloatingTile plain (processor.get(), nullptr, {});
        ListPanel reference (&plain);

        for (int i = 0; i < C::numColourIds; ++i)
        {
            // For AHDSRGraph the text entry is 0 and is looked up in the plain panel, while its
            // background entry, also 0, is compared literally as 0x00000000.
            const auto want = expected[i] == base && i != C::bgColour ? reference.getColour (i).getARGB() : expected[i];
            EXPECT_EQ (created->getColour (i).getARGB(), want) << c.type << " colour " << i;
            EXPECT_EQ (created->getColourHolder().getDefaultColour (i).getARGB(), want) << c.type << " colour " << i;
        }

        const auto written = created->toDynamicObject();
        // The object is read back before the second writing, so a default that came in through the
        // layout would now count as a set colour and show up. An absent or an empty "ColourData"
        // are both accepted.
        created->fromDynamicObject (written);
        const auto again = created->toDynamicObject()["ColourData"];
        EXPECT_TRUE (again.isVoid() || (again.getDynamicObject() != nullptr && again.getDynamicObject()->getProperties().isEmpty()))
            << c.type << ": " << juce::JSON::toString (again);
    }
}

TEST_F (ModuleConnectedPanelTest, SnapshotOfATableEditorAndAPlotterInAColumn)
{
    // The table envelope's attack table with three points.
    juce::Array<Table::CurvePoint> points;
    points.add ({ 0.0f, 0.0f, 0.5f });
    points.add ({ 0.4f, 0.9f, 0.3f });
    points.add ({ 1.0f, 0.3f, 0.5f });
    tableEnv->getTable (0)->setPoints (points);

    // A fixed LFO: a free-running 4 Hz sine.
    lfo->setAttribute (LfoModulator::TempoSync, 0.0f, dispatch::dontSendNotification);
    lfo->setAttribute (LfoModulator::WaveFormType, (float) LfoModulator::Sine, dispatch::dontSendNotification);
    lfo->setAttribute (LfoModulator::Frequency, 4.0f, dispatch::dontSendNotification);

    auto& column = tile (R"({"Type": "HorizontalTile", "Content": [
        {"Type": "TableEditor", "ProcessorId": "TableEnv", "Index": 0},
        {"Type": "Plotter", "ProcessorId": "LFO1"}]})");
    column.setSize (400, 300);
    ASSERT_NE (lfo->getPlotter(), nullptr);
    auto* plotter = lfo->getPlotter();

    // 20 blocks of the LFO with the editor counted as open, played on a
    // thread of their own.
    processor->incActiveEditors();
    processor->prepareToPlay (44100.0, 512);

    // 20 blocks of 512 samples are 10240 samples, about 0.23 s at 44100 Hz, or a little less than
    // one cycle of the 4 Hz sine. The audio and MIDI buffers belong to this thread alone.
    std::thread host ([&]
    {
        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;

        for (int i = 0; i < 20; ++i)
        {
            // Both buffers are reused, so they are emptied before each block. Otherwise the
            // previous output would be fed back in and the note-on of block 0 could arrive again;
            // the voice is meant to start once and be held.
            audio.clear();
            midi.clear();

            if (i == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

            processor->processBlock (audio, midi);
        }
    });

    // Playing ends before the message loop is pumped, so the plot receives no new values while the
    // test waits and the picture can settle.
    host.join();
    // The plot is built once the plotter has its size; the last delivery
    // of the buffer follows within a few ticks of the updater.
    EXPECT_TRUE (pumpUntil ([&] { return ! plotter->getPlotPath().getBounds().isEmpty(); }, 5000)) << "waited for the plot";
    // The path stops being empty with the first delivery, which may not be the last, so the loop
    // runs on for a while before the picture is taken.
    pumpFor (300);
    // Balances the increment before playback, so the processor does not go on counting an open
    // editor.
    processor->decActiveEditors();

    // The tolerance is the in-process default (8 per channel, 0.5 % of the
    // pixels), over the dark backdrop of a front interface.
    juce::Image image (juce::Image::ARGB, 400, 300, true);
    {
        juce::Graphics g (image);
        // The plotter's default background is fully transparent, so what lies behind it shows in
        // the picture; a fixed fill keeps the stored reference comparable.
        g.fillAll (juce::Colour (0xff202020));
        column.paintEntireComponent (g, true);
    }

    // An empty string means a match. Otherwise the returned text is printed by the failed
    // comparison.
    EXPECT_EQ (checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/floating/images"),
                                      testHome().getChildFile ("floating-renders"), "module-panels-column"),
               juce::String());
}

//==============================================================================
TEST_F (ModuleConnectedPanelTest, ParameterIndexesAndModuleChoicesOfScriptComponents)
{
    // "Intensity", "Bypass" and "Enabled" have the fixed indexes -2, -3 and -4 and need no module,
    // as the null rows show. Other names are looked up in the module and give -1 without a module,
    // for an empty name or for a name the module does not have.
    const struct
    {
        const Processor* module;
        const char* id;
        int index;
    } cases[] = {
        { nullptr, "Intensity", -2 }, { lfo, "Intensity", -2 }, { nullptr, "Bypass", -3 }, { lfo, "Bypass", -3 },
        { nullptr, "Enabled", -4 },   { lfo, "Enabled", -4 },   { nullptr, "Frequency", -1 }, { lfo, "Nothing", -1 },
        { lfo, "", -1 },              { lfo, "Frequency", lfo->getParameterIndexForIdentifier ("Frequency") },
        { three, "Frequency", -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ModuleIdLists::getParameterIndexForId (c.module, c.id), c.index)
            << (c.module != nullptr ? c.module->getId() : juce::String ("none")) << " " << c.id;

    // Guards the "Frequency" row above, whose expected value comes from the same lookup: if that
    // were -1, the row would also pass for a name that was not found.
    EXPECT_GE (lfo->getParameterIndexForIdentifier ("Frequency"), 0);

    // The blank first, the generators and modules, no plain chains, not the
    // asking module.
    const auto choices = ModuleIdLists::getModuleIdChoices (three);
    // Fatal, since the next lines read entries 0 and 1 directly.
    ASSERT_GE (choices.size(), 3);
    EXPECT_EQ (choices[0], " ");
    EXPECT_EQ (choices[1], processor->getRootChain()->getId());
    EXPECT_TRUE (choices.contains ("Sine"));
    EXPECT_TRUE (choices.contains ("LFO1"));
    EXPECT_FALSE (choices.contains ("Three"));
    EXPECT_FALSE (choices.contains ("GainModulation"));
    EXPECT_FALSE (choices.contains ("FX"));

    EXPECT_EQ (ModuleIdLists::getIdsOfModulesWithComplexData (processor->getRootChain(), DataType::SliderPack),
               ProcessorHelpers::collectModulesWithData (processor->getRootChain(), DataType::SliderPack));
}

TEST (ModuleIdLists, AnInterfaceScriptInABareTreeOffersTheBlankAndTheRoot)
{
    // The root chain with its own chains and the interface script alone.
    juce::ValueTree preset;
    // Read from the source tree, so the expected names below depend on this file's content;
    // renaming its root or its script means changing this test.
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-interface.json");
    const auto result = JsonTree::readFile (file, "Processor", preset);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    auto processor = createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
    auto* script = Processor::findProcessorWithId (processor->getRootChain(), "Interface");
    ASSERT_NE (script, nullptr);

    const auto choices = ModuleIdLists::getModuleIdChoices (script);
    // Two entries joined by "|": the blank, which is a single space, and the root's id. The asking
    // script is left out, and so are the root's own chains.
    EXPECT_EQ (choices.joinIntoString ("|"), " |Test Interface");
}

} // namespace
} // namespace vantor::test
