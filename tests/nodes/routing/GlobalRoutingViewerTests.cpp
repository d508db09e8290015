// The Global Routing Viewer on a test controller's manager: its lists and
// their layout, the rows' texts, colours and value bars, the rebuild after
// a cable node went, and deletion while a list announcement is on its way.

#include "nodes/routing/GlobalRoutingViewer.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/nodes/graph/editors/InNodeDataEditorTestSupport.h"
#include "tests/nodes/routing/RoutingNodeTestSupport.h"
#include "tests/nodes/routing/RoutingTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace nodalis::test
{
namespace
{
using GlobalRoutingManager = routing::GlobalRoutingManager;
using SlotType = GlobalRoutingManager::SlotType;
using Viewer = GlobalRoutingManager::DebugComponent;
using routing::test::RecordingTarget;

// Asking for an unknown id creates the slot, so the tests also call this just to add a cable,
// while a second call with the same id reaches the same one. The static_cast is unchecked and
// holds because the slot is requested as SlotType::Cable.
GlobalRoutingManager::Cable& cableOf (GlobalRoutingManager& m, const juce::String& id)
{
    return static_cast<GlobalRoutingManager::Cable&> (*m.getOrCreateSlot (id, SlotType::Cable));
}

// Creates the viewer through the manager's factory and hands it over as its concrete type, so the
// tests can reach the rows. On a failed cast the result is null and the failure is only recorded,
// so a caller has to check before it dereferences.
std::unique_ptr<Viewer> viewerOf (vantor::MainController& mc)
{
    auto c = GlobalRoutingManager::createDebugComponent (&mc);
    auto* v = dynamic_cast<Viewer*> (c.get());
    EXPECT_NE (v, nullptr);

    // Ownership leaves c only after the cast succeeded. Without the release two unique_ptrs would
    // delete the same component, and releasing after a failed cast would leak it.
    if (v != nullptr)
        c.release();

    return std::unique_ptr<Viewer> (v);
}

// Flattens both lists into one array, cables first, with the kind as a prefix. One comparison then
// covers the kind, order, number and text of the rows.
juce::StringArray labelsOf (const Viewer& v)
{
    juce::StringArray labels;

    for (auto* i : v.getCableItems())
        labels.add ("cable " + i->getLabel());

    for (auto* i : v.getSignalItems())
        labels.add ("signal " + i->getLabel());

    return labels;
}

// Runs a fixed number of turns, which also gives messages posted by earlier ones a chance to be
// handled. It checks no condition, so where a test depends on a result it uses pumpUntil instead.
void flush()
{
    for (int i = 0; i < 3; ++i)
        runMessageLoopTurn();
}

} // namespace

TEST (GlobalRoutingViewer, ListsTheCablesFirstAndTheSignalsOnceTheirListIsAnnounced)
{
    vantor::test::TestMainController mc;
    // getExisting looks up without creating, which is why it can show that a new controller starts
    // without a manager.
    ASSERT_EQ (GlobalRoutingManager::getExisting (&mc), nullptr);

    // The viewer makes the manager; the two cables come before it is shown.
    auto manager = GlobalRoutingManager::getOrCreate (&mc);
    cableOf (*manager, "one");
    cableOf (*manager, "two");

    auto viewer = viewerOf (mc);
    ASSERT_NE (viewer, nullptr);
    EXPECT_EQ (viewer->getName(), "Global Routing Viewer");
    EXPECT_EQ (viewer->getBounds(), juce::Rectangle<int> (0, 0, 500, 300));
    EXPECT_TRUE (viewer->isTimerRunning()) << "repaints at the controller's pooled rate";

    struct Row { const char* kind; int index; juce::Rectangle<int> bounds; };

    // Checks position, visibility and parent of the given rows only, so a caller can name just
    // those that matter to it. The ASSERT inside leaves the lambda, not the test: later
    // expectations still run after a missing row.
    const auto expectRows = [&] (std::initializer_list<Row> rows)
    {
        for (const auto& r : rows)
        {
            SCOPED_TRACE (juce::String (r.kind) + " " + juce::String (r.index));
            const juce::String kind (r.kind);
            // The casts give both branches of the conditional one common type.
            juce::Component* item = kind == "cable" ? (juce::Component*) viewer->getCableItems()[r.index]
                                                    : (juce::Component*) viewer->getSignalItems()[r.index];
            ASSERT_NE (item, nullptr);
            EXPECT_EQ (item->getBounds(), r.bounds);
            EXPECT_TRUE (item->isVisible());
            EXPECT_EQ (item->getParentComponent(), viewer.get());
        }
    };

    // Two cables, no signals: the cable headline and two rows.
    EXPECT_EQ (labelsOf (*viewer), juce::StringArray ({ "cable one (no connection)", "cable two (no connection)" }));
    EXPECT_EQ (viewer->getCableHeader(), juce::Rectangle<float> (0, 0, 500, 24));
    EXPECT_TRUE (viewer->getSignalHeader().isEmpty());
    // The headline takes 24, so the first row starts at y 24 and the second at 24 + 28 = 52.
    expectRows ({ { "cable", 0, { 0, 24, 500, 28 } }, { "cable", 1, { 0, 52, 500, 28 } } });

    // A signal slot: its list fills at the announcement.
    manager->getOrCreateSlot ("sig", SlotType::Signal);
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return viewer->getSignalItems().size() == 1; }, 5000))
        << "waited for the signal list";
    // The signal part follows the last cable row: 24 + 2 * 28 = 80 for its headline, and 80 + 24 =
    // 104 for its first row.
    EXPECT_EQ (viewer->getSignalHeader(), juce::Rectangle<float> (0, 80, 500, 24));
    expectRows ({ { "cable", 1, { 0, 52, 500, 28 } }, { "signal", 0, { 0, 104, 500, 28 } } });
    EXPECT_EQ (viewer->getCableItems().size(), 2) << "the cable rows stay";

    // Rows are cut to the height left.
    viewer->setSize (300, 90);
    // At height 90 the headline at y 80 keeps 10 of its 24. The signal row then starts at the
    // bottom edge with height 0, but it still exists and still counts as visible.
    EXPECT_EQ (viewer->getSignalHeader(), juce::Rectangle<float> (0, 80, 300, 10));
    expectRows ({ { "cable", 1, { 0, 52, 300, 28 } }, { "signal", 0, { 0, 90, 300, 0 } } });
    // The button check below needs the full width again: the right square of a 500 x 28 row starts
    // at 500 - 28 = 472, and 5 less on each side gives x 477 and a size of 18.
    viewer->setSize (500, 300);

    // The "goto" button fills the row's right square less 5 on each side.
    EXPECT_EQ (viewer->getCableItems()[0]->gotoButton.getBounds(), juce::Rectangle<int> (477, 5, 18, 18));
}

TEST (GlobalRoutingViewer, ARowCountsTheTargetsOfItsSlot)
{
    vantor::test::TestMainController mc;
    auto manager = GlobalRoutingManager::getOrCreate (&mc);
    auto& cable = cableOf (*manager, "c");
    auto viewer = viewerOf (mc);
    ASSERT_EQ (viewer->getCableItems().size(), 1);
    // A raw pointer to a row the viewer owns. The message loop is not run after this point, so no
    // announced list can replace the row while the cases use it.
    auto* row = viewer->getCableItems()[0];

    // Locals are destroyed in reverse order, so these targets go before the viewer and the
    // manager. The last loop therefore takes them off the cable while they still exist.
    RecordingTarget a ("a"), b ("b"), c ("c");

    struct Case { std::vector<RecordingTarget*> targets; const char* label; };

    // The count is read at each paint: the same row follows the cable.
    for (const auto& k : { Case { {}, "c (no connection)" }, Case { { &a }, "c (1 connection)" },
                           Case { { &a, &b, &c }, "c (3 connections)" }, Case { { &b }, "c (1 connection)" } })
    {
        SCOPED_TRACE (k.label);

        // Each case starts from an empty cable, whatever the case before it registered. This also
        // unregisters targets that are not on the cable, as all three are in the first case.
        for (auto* t : { &a, &b, &c })
            cable.unregisterTarget (t);

        for (auto* t : k.targets)
            cable.registerTarget (t);

        EXPECT_EQ (row->getLabel(), k.label);
    }

    for (auto* t : { &a, &b, &c })
        cable.unregisterTarget (t);

    EXPECT_EQ (Viewer::Item::getLabelText ("x", 12), "x (12 connections)");
}

TEST (GlobalRoutingViewer, TheValueBarFollowsTheCableWithAtLeastADot)
{
    // The expected outlines keep 9 from the top and bottom and h + 9 from the right edge, and are
    // at most 82 wide. For 400 x 28 that is y 9, height 28 - 18 = 10 and x 400 - 37 - 82 = 281. At
    // width 100 only 100 - 2 * 37 = 26 is left, and at width 50 the result would be negative, so
    // it is 0. The fill lies 3 inside: 82 - 6 = 76 wide when full, 38 at 0.5.
    struct Case { float w, h; double value; juce::Rectangle<float> outline, fill; };

    const Case cases[] = {
        { 400, 28, 0.5, { 281, 9, 82, 10 }, { 284, 12, 38, 4 } },
        { 400, 28, 0.0, { 281, 9, 82, 10 }, { 284, 12, 4, 4 } },   // a dot of the inner height
        { 400, 28, 1.0, { 281, 9, 82, 10 }, { 284, 12, 76, 4 } },
        { 400, 28, 3.0, { 281, 9, 82, 10 }, { 284, 12, 76, 4 } },  // held to the bar
        { 400, 40, 0.5, { 269, 9, 82, 22 }, { 272, 12, 38, 16 } },
        { 100, 28, 0.5, { 37, 9, 26, 10 }, { 40, 12, 10, 4 } },    // narrow: o = t = 44
        { 50, 28, 0.5, { 37, 9, 0, 10 }, { 40, 12, 0, 4 } },       // no room: nothing wide
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h) + " at " + juce::String (c.value));
        const auto outline = Viewer::CableItem::getBarOutline (c.w, c.h);
        EXPECT_EQ (outline, c.outline);
        EXPECT_EQ (Viewer::CableItem::getBarFill (outline, c.value), c.fill);
    }

    // Drawn: in a 400 x 28 row at 0.5 the fill covers x 284 ... 322 of the
    // bar's middle line, not beyond.
    vantor::test::TestMainController mc;
    auto manager = GlobalRoutingManager::getOrCreate (&mc);
    cableOf (*manager, "").setValue (nullptr, 0.5);
    // The row is built directly on the slot and painted into an image, so neither a viewer nor a
    // window is needed. The same empty id leads to the cable whose value was just set.
    Viewer::CableItem row (manager->getOrCreateSlot ("", SlotType::Cable));
    row.setSize (400, 28);
    juce::Image image (juce::Image::ARGB, 400, 28, true);
    {
        // The Graphics ends with this block, before the pixels are read, so that drawing which its
        // context may still hold back has reached the image.
        juce::Graphics g (image);
        row.paintEntireComponent (g, true);
    }

    // y 14 lies inside the fill, which spans y 12 to 16. x 290 and 318 are within its 284 to 322,
    // while 330 is past it but still inside the bar, whose inner part ends at 284 + 76 = 360.
    const auto bright = [&image] (int x) { return image.getPixelAt (x, 14).getBrightness() > 0.6f; };
    EXPECT_TRUE (bright (290) && bright (318));
    EXPECT_FALSE (bright (330)) << "the bar's empty part";
}

TEST (GlobalRoutingViewer, ARowTakesTheColourOfItsIdAndNoneForAnEmptyId)
{
    // A negative hue means that the hue is not checked. Such an id is still tested for alpha,
    // saturation, brightness and the dot in its row.
    struct Case { const char* id; float hue; };

    // "A" hashes to 0x41, pure blue; "B" to 0x42.
    for (const auto& c : { Case { "A", 2.0f / 3.0f }, Case { "B", 2.0f / 3.0f }, Case { "mod", -1.0f }, Case { "Cable-7", -1.0f } })
    {
        SCOPED_TRACE (c.id);
        const auto colour = routing::getColourForConnection (c.id);
        EXPECT_EQ (colour.getAlpha(), 255);
        // juce::Colour keeps 8 bits per channel, so the values read back are slightly rounded: a
        // brightness of 0.7 is 178.5 of 255 and comes back as about 0.698 or 0.702.
        EXPECT_NEAR (colour.getSaturation(), 0.6f, 0.01f);
        EXPECT_NEAR (colour.getBrightness(), 0.7f, 0.01f);

        if (c.hue >= 0.0f)
            EXPECT_NEAR (colour.getHue(), c.hue, 0.01f);

        // The row's dot is drawn in it.
        vantor::test::TestMainController mc;
        auto manager = GlobalRoutingManager::getOrCreate (&mc);
        Viewer::SignalItem row (manager->getOrCreateSlot (c.id, SlotType::Signal));
        row.setSize (400, 28);
        juce::Image image (juce::Image::ARGB, 400, 28, true);
        {
            juce::Graphics g (image);
            row.paintEntireComponent (g, true);
        }

        // (14, 14) is the centre of the square at the row's left end, where the dot is. The
        // tolerance of 2 per channel leaves room for rounding while it is drawn.
        const auto dot = image.getPixelAt (14, 14);
        EXPECT_NEAR (dot.getRed(), colour.getRed(), 2);
        EXPECT_NEAR (dot.getGreen(), colour.getGreen(), 2);
        EXPECT_NEAR (dot.getBlue(), colour.getBlue(), 2);
    }

    // An empty id gives fully transparent black, which no opaque id colour can equal.
    EXPECT_EQ (routing::getColourForConnection ("").getARGB(), 0u);
}

TEST (GlobalRoutingViewer, ACableNodeThatWasItsCablesOnlyTargetTakesTheRowAlong)
{
    vantor::test::TestMainController mc;
    // Held by a unique_ptr so that the test can destroy the network, and its cable node with it,
    // while the viewer is open. Passing &mc puts the node into the same manager that the viewer
    // shows.
    auto net = std::make_unique<RoutingNetwork> (std::vector<juce::ValueTree> { routingNode ("cb", "global_cable", { { "Connection", "solo" } }) },
                                                 RoutingSettings { false, 2, 44100.0, 64, &mc });
    auto manager = GlobalRoutingManager::getOrCreate (&mc);
    cableOf (*manager, "kept");
    // Gives "kept" a target that does not belong to the network, so this cable still has a
    // connection once the network is gone.
    RecordingTarget holder ("holder");
    cableOf (*manager, "kept").registerTarget (&holder);
    // Handles the announcements of the setup before the viewer exists, so the rebuild awaited
    // further down comes from the destroyed network.
    flush();

    auto viewer = viewerOf (mc);
    ASSERT_NE (viewer, nullptr);
    EXPECT_EQ (labelsOf (*viewer), juce::StringArray ({ "cable solo (1 connection)", "cable kept (1 connection)" }));

    net = nullptr;
    // Checked before the message loop runs again: the manager's own list changes at once, while
    // the viewer's rows follow only when the announcement is delivered.
    EXPECT_EQ (manager->getIdList (SlotType::Cable), juce::StringArray ({ "kept" })) << "the manager dropped the cable";
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return viewer->getCableItems().size() == 1; }, 5000)) << "waited for the rebuild";
    EXPECT_EQ (labelsOf (*viewer), juce::StringArray ({ "cable kept (1 connection)" }));
    EXPECT_EQ (viewer->getCableItems()[0]->getBounds(), juce::Rectangle<int> (0, 24, 500, 28));

    // A list that names a slot gone meanwhile: no row, and the slot is not
    // made again.
    viewer->rebuildItems (SlotType::Cable, { "solo", "kept" });
    EXPECT_EQ (labelsOf (*viewer), juce::StringArray ({ "cable kept (1 connection)" }));
    // Building rows must look slots up without creating them. Otherwise an outdated list would
    // bring "solo" back into the manager.
    EXPECT_EQ (manager->getIdList (SlotType::Cable), juce::StringArray ({ "kept" }));

    cableOf (*manager, "kept").unregisterTarget (&holder);
}

TEST (GlobalRoutingViewer, ASendNodeLeavesItsSlotWhenItIsDestroyed)
{
    vantor::test::TestMainController mc;
    auto manager = GlobalRoutingManager::getOrCreate (&mc);
    RoutingSettings settings { false, 2, 44100.0, 64, &mc };
    // Two sends in a network that can be destroyed separately: "alone" has no other user, while
    // "shared" is also used by the receiver in the second network.
    auto senders = std::make_unique<RoutingNetwork> (std::vector<juce::ValueTree> { routingNode ("tx", "global_send", { { "Connection", "alone" } }),
                                                                                    routingNode ("tx2", "global_send", { { "Connection", "shared" } }) },
                                                     settings);
    // The first network took its settings by value, so changing the id here affects only the
    // second one.
    settings.id = "other";
    RoutingNetwork receivers ({ routingNode ("rx", "global_receive", { { "Connection", "shared" } }) }, settings);
    flush();

    auto viewer = viewerOf (mc);
    ASSERT_NE (viewer, nullptr);
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return viewer->getSignalItems().size() == 2; }, 5000)) << "waited for the signal list";
    EXPECT_EQ (labelsOf (*viewer), juce::StringArray ({ "signal alone (1 connection)", "signal shared (2 connections)" }));

    // Fetched while the sender still exists, so the same signal object can be asked about its
    // users before and after the deletion.
    auto shared = manager->getOrCreateSlot ("shared", SlotType::Signal);
    auto& signal = static_cast<GlobalRoutingManager::Signal&> (*shared);
    ASSERT_TRUE (signal.getUsers().hasSender);

    // The sender gone, its slots no longer name it: the one nothing else
    // used is dropped at once, the other keeps its receiver only.
    senders = nullptr;
    EXPECT_EQ (manager->getIdList (SlotType::Signal), juce::StringArray ({ "shared" }));
    EXPECT_FALSE (signal.getUsers().hasSender);
    EXPECT_EQ (signal.getUsers().receiverIds, juce::StringArray ({ "rx" }));
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return viewer->getSignalItems().size() == 1; }, 5000)) << "waited for the rebuild";
    EXPECT_EQ (labelsOf (*viewer), juce::StringArray ({ "signal shared (1 connection)" }));
}

TEST (GlobalRoutingViewer, AViewerDeletedWhileAnAnnouncementIsOnItsWayIsNotCalled)
{
    vantor::test::TestMainController mc;
    auto manager = GlobalRoutingManager::getOrCreate (&mc);

    // A second listener shows that the announcement was delivered.
    juce::Component witness;
    int heard = 0;
    manager->listUpdater.addListener (witness, [&heard] (juce::Component&, SlotType, juce::StringArray) { ++heard; }, false);

    // Taken as a baseline with the witness included, so the checks below compare against it and
    // need no fixed number.
    const auto numListeners = manager->listUpdater.getNumListeners();

    for (const auto* kind : { "signal", "cable" })
    {
        SCOPED_TRACE (kind);
        auto viewer = viewerOf (mc);
        ASSERT_NE (viewer, nullptr);
        // A viewer registers once, although it shows both kinds of list.
        EXPECT_EQ (manager->listUpdater.getNumListeners(), numListeners + 1);

        const auto before = heard;
        manager->getOrCreateSlot (juce::String ("late ") + kind, juce::String (kind) == "cable" ? SlotType::Cable : SlotType::Signal);
        // The message loop has not run since the slot was made, so the announcement is still
        // pending when the viewer goes. Pumping first would deliver it to a living viewer and test
        // nothing.
        viewer = nullptr;
        EXPECT_EQ (manager->listUpdater.getNumListeners(), numListeners) << "the viewer left the broadcaster";
        // Waiting for the witness proves that the broadcast ran after the deletion. A registration
        // left behind would have been called by then.
        EXPECT_TRUE (vantor::test::pumpUntil ([&] { return heard > before; }, 5000)) << "waited for the announcement";
    }

    // Deleted by a listener that the same announcement reaches before it:
    // the viewer is not called afterwards.
    {
        std::unique_ptr<Viewer> doomed;
        juce::Component killer;
        int killed = 0;
        // The lambda captures locals of this block by reference, so the killer has to be removed
        // before the block ends. The null check lets it run when there is no viewer, and keeps the
        // count at one.
        manager->listUpdater.addListener (killer, [&] (juce::Component&, SlotType, juce::StringArray)
                                          {
                                              if (doomed != nullptr)
                                              {
                                                  doomed = nullptr;
                                                  ++killed;
                                              }
                                          },
                                          false);
        // Created only after the killer was added. In the other order the viewer would be served
        // before it is deleted, and the case would not arise.
        doomed = viewerOf (mc);
        ASSERT_NE (doomed, nullptr);
        const auto before = heard;
        manager->getOrCreateSlot ("later still", SlotType::Cable);
        EXPECT_TRUE (vantor::test::pumpUntil ([&] { return heard > before; }, 5000)) << "waited for the announcement";
        EXPECT_EQ (killed, 1);
        EXPECT_EQ (manager->listUpdater.getNumListeners(), numListeners + 1) << "the witness and the killer are left";
        manager->listUpdater.removeListener (killer);
    }

    // A viewer of a controller that had no manager makes it.
    vantor::test::TestMainController fresh;
    auto viewer = viewerOf (fresh);
    ASSERT_NE (viewer, nullptr);
    EXPECT_NE (GlobalRoutingManager::getExisting (&fresh), nullptr);
    // The viewer has to use the controller's one manager, not a second one made for itself.
    EXPECT_EQ (viewer->getManager(), GlobalRoutingManager::getExisting (&fresh).get());
    EXPECT_TRUE (viewer->getCableItems().isEmpty() && viewer->getSignalItems().isEmpty());
    EXPECT_EQ (GlobalRoutingManager::createDebugComponent (nullptr), nullptr);

    // The witness and the counter its lambda refers to are destroyed before the manager variable,
    // so the listener is taken off first.
    manager->listUpdater.removeListener (witness);
}

} // namespace nodalis::test
