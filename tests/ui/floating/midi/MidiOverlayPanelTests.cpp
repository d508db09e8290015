// The MIDI overlay panel and its factory: the view kinds in order, the view
// a layout's "Index" chooses for a player (and none for indexes out of range
// or modules that are no player), the tile's height following the view, the
// panel's colours reaching the view, and the panel's place in the registry.

#include "tests/ui/views/midi/MidiViewTestSupport.h"
#include "ui/floating/midi/MidiOverlayPanel.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/tiles/FloatingTileContainer.h"
#include "ui/views/midi/MidiFileDragAndDropper.h"
#include "ui/views/midi/MidiLooper.h"
#include "ui/views/midi/SimpleCCViewer.h"
#include "ui/views/midi/SimpleMidiViewer.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor::test
{
namespace
{

// The rig brings the processor and its modules. tile() builds a floating tile on that processor
// from JSON, and panel() does the same and hands back the MIDI overlay panel inside it.
class MidiOverlayPanelTest : public ::testing::Test,
                             public MidiViewRig
{
protected:
    // This body runs before either base class is destroyed, so the panels and their views go while
    // the rig's processor is still alive.
    ~MidiOverlayPanelTest() override { tiles.clear(); }

    // The extra text is pasted straight after the index, so it has to bring its own leading comma:
    // index 1 with `, "FontSize": 20` ends in `"Index": 1, "FontSize": 20}`.
    static juce::String panelJson (const juce::String& module, int index, const juce::String& extra = {})
    {
        return R"({"Type": "MidiOverlayPanel", "ProcessorId": ")" + module + R"(", "Index": )" + juce::String (index) + extra + "}";
    }

    FloatingTile& tile (const juce::String& json, int w = 400, int h = 400)
    {
        tiles.push_back (std::make_unique<FloatingTile> (processor.get(), nullptr, juce::JSON::parse (json)));
        tiles.back()->setSize (w, h);
        return *tiles.back();
    }

    // ASSERT_NE needs a function returning void, so the check here is an EXPECT, with the JSON in
    // its message to tell which layout failed.
    MidiOverlayPanel& panel (const juce::String& json)
    {
        auto* p = dynamic_cast<MidiOverlayPanel*> (tile (json).getCurrentFloatingPanel());
        EXPECT_NE (p, nullptr) << json;
        return *p;
    }

    // Held by pointer, so references from tile() and panel() stay valid when a later call makes
    // the vector grow. Several tests keep two or more panels at once.
    std::vector<std::unique_ptr<FloatingTile>> tiles;
};

TEST_F (MidiOverlayPanelTest, TheFactoryListsTheViewsInOrderAndThePanelOffersThem)
{
    juce::StringArray ids;

    for (const auto& id : MidiOverlayFactory::instance().getIdList())
        ids.add (id.toString());

    // A layout stores a view as its position in this list: 0 is the drop target and 3 the CC
    // viewer. Reordering the list would make saved layouts open a different view.
    EXPECT_EQ (ids.joinIntoString ("|"), "Drag 'n Drop|Midi Viewer|Looper|CC Viewer");

    auto& p = panel (panelJson ("Player", 0));
    juce::StringArray indexes, modules;
    p.listIndexes (indexes);
    p.listModules (modules);
    EXPECT_EQ (indexes, ids);
    // The rig's tree also holds the sound generator "Sine", which must not be offered because it
    // is no MIDI player.
    EXPECT_EQ (modules, juce::StringArray ("Player"));
    EXPECT_EQ (p.getModuleTypeId().toString(), "MidiPlayer");
    EXPECT_EQ (MidiOverlayFactory::instance().create ("Piano Roll", player), nullptr);
}

// The host may shut the plug-in's library state down (which deletes the
// factory) and then open a new instance in the same process.
TEST (MidiOverlayFactory, IsMadeAgainAfterShutDown)
{
    ASSERT_EQ (MidiOverlayFactory::instance().getIdList().size(), 4);
    MidiOverlayFactory::deleteInstance();
    // The pointer is checked before instance() is used again, so a factory that did not come back
    // fails here.
    ASSERT_NE (MidiOverlayFactory::getInstance(), nullptr);
    EXPECT_EQ (MidiOverlayFactory::instance().getIdList().size(), 4);
}

TEST_F (MidiOverlayPanelTest, TheIndexChoosesTheViewAndItsHeight)
{
    struct Case
    {
        const char* module;
        int index;
        // A plain function pointer is enough, since the lambdas in the table capture nothing and
        // convert to it.
        bool (*isView) (juce::Component*);
        int height;
    };

    // Four valid indexes, then the two just outside the range (-1 and 4), then a module that is no
    // player at indexes that would be valid for one. Height 0 goes with having no view.
    const Case cases[] = {
        { "Player", 0, [] (juce::Component* c) { return dynamic_cast<MidiFileDragAndDropper*> (c) != nullptr; }, 40 },
        { "Player", 1, [] (juce::Component* c) { return dynamic_cast<SimpleMidiViewer*> (c) != nullptr; }, 80 },
        { "Player", 2, [] (juce::Component* c) { return dynamic_cast<MidiLooper*> (c) != nullptr; }, 92 },
        { "Player", 3, [] (juce::Component* c) { return dynamic_cast<SimpleCCViewer*> (c) != nullptr; }, 200 },
        { "Player", -1, [] (juce::Component* c) { return c == nullptr; }, 0 },
        { "Player", 4, [] (juce::Component* c) { return c == nullptr; }, 0 },
        { "Sine", 0, [] (juce::Component* c) { return c == nullptr; }, 0 },
        { "Sine", 2, [] (juce::Component* c) { return c == nullptr; }, 0 },
        { "Sine", 3, [] (juce::Component* c) { return c == nullptr; }, 0 },
    };

    for (const auto& c : cases)
    {
        auto& p = panel (panelJson (c.module, c.index));
        const auto label = juce::String (c.module) + " " + juce::String (c.index);
        EXPECT_TRUE (c.isView (p.getContentComponent())) << label;
        EXPECT_EQ (p.getFixedHeight(), c.height) << label;

        // In a stacking container the tile takes the view's height.
        auto& column = tile (R"({"Type": "HorizontalTile", "Content": [)" + panelJson (c.module, c.index) + R"(, {"Type": "Spacer"}]})");
        auto* container = column.getContentAsContainer();
        ASSERT_NE (container, nullptr);
        // Runs the layout directly, so the height read below comes from a pass made with both
        // children in place.
        column.resized();

        // A height of 0 means that the panel asks for no fixed height. The column then decides the
        // tile's size, so there is no number to compare.
        if (c.height > 0)
            EXPECT_EQ (container->getComponent (0)->getHeight(), c.height) << label;
    }
}

TEST_F (MidiOverlayPanelTest, PanelColoursAndFontReachTheView)
{
    auto& p = panel (panelJson ("Player", 1, R"(, "Font": "Default", "FontSize": 20, "ColourData": {"bgColour": "ff010101", "itemColour1": "ff020202", "itemColour2": "ff030303", "itemColour3": "ff040404", "textColour": "ff050505"})"));
    auto* view = p.getContentComponent();
    ASSERT_NE (view, nullptr);

    // The view's colour ids run on from 0xff123532 in the order background, item colours 1 to 3,
    // text. Each colour in the layout is different, so two swapped ids would show.
    EXPECT_EQ (view->findColour (0xff123532).getARGB(), 0xff010101u);
    EXPECT_EQ (view->findColour (0xff123533).getARGB(), 0xff020202u);
    EXPECT_EQ (view->findColour (0xff123534).getARGB(), 0xff030303u);
    EXPECT_EQ (view->findColour (0xff123535).getARGB(), 0xff040404u);
    EXPECT_EQ (view->findColour (0xff123536).getARGB(), 0xff050505u);
    // Compared with the panel's own font rather than with 20, so this checks only that the font is
    // passed on, not how the panel works out its size.
    EXPECT_EQ (p.getOverlay()->getFont().getHeight(), p.getFont().getHeight());

    // Without colour data the panel's creation colours.
    auto& plain = panel (panelJson ("Player", 1));
    EXPECT_EQ (plain.getContentComponent()->findColour (0xff123532).getARGB(), 0x25000000u);
    EXPECT_EQ (plain.getContentComponent()->findColour (0xff123533).getARGB(), 0xff888888u);
    EXPECT_EQ (plain.getContentComponent()->findColour (0xff123534).getARGB(), 0xff444444u);
    // Default colours reach the view but are not written into the saved layout.
    EXPECT_FALSE (juce::JSON::toString (plain.toDynamicObject()).contains ("itemColour1"));
}

TEST_F (MidiOverlayPanelTest, TheDropTargetStartsWithThePlayersSequenceAndTheViewsSurviveThePlayer)
{
    // The file is loaded before the panel exists, so the drop target can be active only by picking
    // up the sequence the player already has.
    ASSERT_TRUE (load (midiFile ("a4.mid")));
    pumpFor (80);

    auto& p = panel (panelJson ("Player", 0));
    auto* dropper = dynamic_cast<MidiFileDragAndDropper*> (p.getContentComponent());
    ASSERT_NE (dropper, nullptr);
    EXPECT_TRUE (dropper->isActive());

    auto& lanes = panel (panelJson ("Player", 3));
    ASSERT_NE (lanes.getContentComponent(), nullptr);

    // The player deleted under the panels: their views find it gone, paint
    // and take presses without it, and go with their tiles.
    juce::WeakReference<Processor> gone (player);
    sine->getMidiProcessorChain()->getHandler()->remove (player);
    ASSERT_TRUE (pumpUntil ([&] { return gone.get() == nullptr; }, 5000)) << "waited for the player's deletion";

    for (auto* panelWithView : { &p, &lanes })
    {
        // A panel emptied by the deletion has no content any more, so the checks inside apply only
        // to a view that is still there.
        if (auto* view = panelWithView->getContentComponent())
        {
            EXPECT_EQ (panelWithView->getOverlay()->getPlayer(), nullptr);
            // The size gives the view an area to paint and puts the press at (5, 5) inside it.
            view->setSize (200, 100);
            renderView (*view);
            view->mouseDown (mouseAt (*view, { 5, 5 }));
        }
    }

    pumpFor (100);
    tiles.clear();
    // The player is deleted by now. Clearing the pointer keeps later code, the rig's teardown
    // included, from using it.
    player = nullptr;
}

// A player removed from its chain takes the panels' views with it, as for
// any other module a panel shows.
TEST_F (MidiOverlayPanelTest, PanelsOnARemovedPlayerEmpty)
{
    std::vector<MidiOverlayPanel*> panels;

    for (int index = 0; index < 4; ++index)
    {
        panels.push_back (&panel (panelJson ("Player", index)));
        ASSERT_NE (panels.back()->getContentComponent(), nullptr) << index;
    }

    juce::WeakReference<Processor> gone (player);
    sine->getMidiProcessorChain()->getHandler()->remove (player);
    ASSERT_TRUE (pumpUntil ([&] { return gone.get() == nullptr; }, 5000)) << "waited for the player's deletion";
    player = nullptr;

    for (auto* p : panels)
    {
        // An emptied panel ends up like one with an index out of range: no content and a fixed
        // height of 0, so its tile no longer claims the old view's height.
        EXPECT_EQ (p->getConnectedProcessor(), nullptr);
        EXPECT_EQ (p->getContentComponent(), nullptr);
        EXPECT_EQ (p->getFixedHeight(), 0);
    }
}

// A removal on another thread (a tree edited on the loading thread) leaves
// the deletion to the message thread, where the panels let go first.
TEST_F (MidiOverlayPanelTest, PanelsOnAPlayerRemovedFromAnotherThreadEmptyWhenItGoes)
{
    auto& shown = panel (panelJson ("Player", 1));
    ASSERT_NE (shown.getContentComponent(), nullptr);

    juce::WeakReference<Processor> gone (player);
    std::thread remover ([this] { sine->getMidiProcessorChain()->getHandler()->remove (player); });
    // Joined before any messages are pumped. The player must therefore still exist at the next
    // check, and only the pumping after it may delete it.
    remover.join();

    EXPECT_NE (gone.get(), nullptr) << "the removing thread deleted the player";
    ASSERT_TRUE (pumpUntil ([&] { return gone.get() == nullptr; }, 5000)) << "waited for the player's deletion on the message thread";
    player = nullptr;

    EXPECT_EQ (shown.getConnectedProcessor(), nullptr);
    EXPECT_EQ (shown.getContentComponent(), nullptr);
}

TEST (MidiOverlayPanelRegistry, FollowsThePerformanceLabelAmongTheFrontEndTypes)
{
    FloatingTileContent::Factory f;
    f.addFrontEndPanelTypes();
    const auto index = f.indexOf ("MidiOverlayPanel");
    // Stops here if the type is missing, because the neighbour checks below count from this index.
    ASSERT_GE (index, 0);
    EXPECT_EQ (f.getIdAt (index - 1).toString(), "PerformanceLabel");
    EXPECT_EQ (f.getIdAt (index - 2).toString(), "Keyboard");
    EXPECT_EQ (f.getIdAt (index + 1).toString(), "ActivityLed");
    EXPECT_EQ (f.getMenuNumberAt (index), 13);
}

} // namespace
} // namespace vantor::test
