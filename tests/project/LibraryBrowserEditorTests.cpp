// The library list in the product's editor on the test display: its
// picture with one library open (banners, arrows, a hovered row) and during
// a library drag (the ghost and the bar at the target), each compared with
// the PNG stored in tests/project/images (per channel within 8, at most
// 0.5 % of the pixels outside; CORVANE_UPDATE_IMAGES=1 writes them anew, to
// be looked at); and an instrument opened by a double-click and by a drop on
// the main area through the editor window's peer, as the system delivers a
// person's mouse.
//
// The pictures take their mouse events straight at the rows' widgets: the
// display is shared with the tests running beside these, whose windows
// coming and going make JUCE move the mouse to where the display's own
// pointer is (without buttons), which would end a drag half way.

#include "tests/e2e/SnapshotLock.h"
#include "tests/project/LibraryBrowserSupport.h"
#include "tests/project/ProductEditorSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

class LibraryEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no display";

        writeStandardLibraries (home);
    }

    void TearDown() override { editor.reset(); }

    void open()
    {
        home.start();

        // Below the area where the harness's snapshots of other tests on the
        // shared display grab their windows (from the top left).
        editor = openEditorWindow (*home.processor, { 100, 400 });
        content = interfaceContentOf (*editor);
        ASSERT_NE (content, nullptr);
        ASSERT_EQ (editor->getWidth(), 1145);

        // The first paint of the list lays it out.
        ASSERT_TRUE (pumpUntil ([&] { return widget ("iLibPanel1") != nullptr && widget ("iLibPanel1")->isVisible(); }))
            << "the list's first layout";
        pumpFor (100);
    }

    juce::Component* widget (const char* name) const
    {
        auto* c = home.component (name);
        return c != nullptr ? content->getComponentFor (c) : nullptr;
    }

    // The list over the home screen behind it, as the window shows it, once
    // the scripts' drawing has settled with `ready` holding and the search
    // box's magnifier drawn (white at (17, 20) of the list).
    juce::Image snapshotOfList (std::function<bool (const juce::Image&)> ready = {}) const
    {
        auto* list = widget ("LibraryPanel");
        const auto image = settledSnapshot (*content, content->getLocalArea (list, list->getLocalBounds()), [&] (const juce::Image& i)
        {
            return i.getPixelAt (17, 20).getBrightness() > 0.9f && (ready == nullptr || ready (i));
        });

        EXPECT_TRUE (image.isValid()) << "the list's drawing settled";
        return image;
    }

    // Where the list panel's rows lie in the snapshot.
    juce::Point<int> listOrigin() const { return widget ("LibraryViewport")->getBounds().getPosition() + juce::Point<int> (1, 0); }

    // A mouse event through the window's peer at the widget's point, with
    // JUCE's modifier state set to its buttons (moves that JUCE makes up
    // meanwhile take them from there).
    void send (juce::Component& w, juce::Point<int> local, juce::ModifierKeys mods)
    {
        auto* peer = w.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto inPeer = peer->getComponent().getLocalPoint (&w, local).toFloat();
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods, juce::MouseInputSource::defaultPressure,
                                0.0f, time += 20);
    }

    BorderPanel& row (const char* name) const
    {
        auto* panel = dynamic_cast<BorderPanel*> (widget (name));
        EXPECT_NE (panel, nullptr) << name;
        return *panel;
    }

    LibraryHome home;
    std::unique_ptr<FrontendProcessorEditor> editor;
    ScriptContentComponent* content = nullptr;
    juce::int64 time = juce::Time::getMillisecondCounter();
};

const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

} // namespace

TEST_F (LibraryEditor, TheListWithOneLibraryOpenAndARowUnderTheMouseMatchesItsImage)
{
    // Strings open (Pad open: Velvet and Glass, whose banner is missing;
    // Keys closed), Brass and the stand-alone library closed.
    home.write ("B_Brass.cvl", home.appData().getChildFile ("B_Brass.cvl").loadFileAsString().replace ("\"DisplayState\": 1", "\"DisplayState\": 0"));
    open();

    auto* velvet = widget ("iInstPanel2");
    ASSERT_NE (velvet, nullptr);
    ASSERT_EQ (velvet->getBounds().getY(), 242);

    auto& velvetRow = row ("iInstPanel2");
    velvetRow.mouseEnter (mouseEvent (velvetRow, { 150.0f, 20.0f }, { 150.0f, 20.0f }));
    ASSERT_TRUE (pumpUntil ([&] { return (bool) home.eval ("Content.getComponent(\"iInstPanel2\").data.hover"); })) << "the hover";

    const auto list = listOrigin();
    const auto image = snapshotOfList ([&] (const juce::Image& i) { return i.getPixelAt (list.x + 100, list.y + 242).getBrightness() > 0.5f; });
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (checkAgainstReference (image, referenceImages(), renderedImages(), "library-list-open"), juce::String());

    // The arrows, the "PointRight" icon in white: the closed stand-alone
    // library's points right in (192, 78, 15, 25) of its row (x 196 to 201,
    // y 83 to 97, its tip at 90); the open Strings' (at 107) is turned down
    // around (202, 93), a flat triangle from x 188 to 201 at y 92 with its
    // tip at (194, 96).

    struct Probe
    {
        int x, y;
        bool white;
    };

    for (const auto& p : { Probe { 197, 85, true }, Probe { 200, 90, true }, Probe { 202, 84, false }, Probe { 197, 99 + 2, false },
                           Probe { 194, 107 + 94, true }, Probe { 191, 107 + 92, true }, Probe { 196, 107 + 89, false },
                           Probe { 196, 107 + 99, false } })
    {
        const auto pixel = image.getPixelAt (list.x + p.x, list.y + p.y);
        EXPECT_EQ (pixel.getBrightness() > 0.9f, p.white) << p.x << ", " << p.y << ": " << pixel.toString();
    }

    // The hovered row's outline, white at 0x99 over its banner.
    const auto outline = image.getPixelAt (list.x + 100, list.y + 242);
    EXPECT_GT (outline.getBrightness(), 0.5f) << outline.toString();
    const auto washed = image.getPixelAt (list.x + 100, list.y + 242 + 20);
    const auto band = juce::Colour (0xFF6A2A6A).brighter (0.6f);
    EXPECT_NEAR (washed.getRed(), band.getRed() + (255 - band.getRed()) * 0x1F / 255, 2) << washed.toString() << ": the wash over the banner's band";
    EXPECT_NEAR (washed.getGreen(), band.getGreen() + (255 - band.getGreen()) * 0x1F / 255, 2) << washed.toString();
}

TEST_F (LibraryEditor, ALibraryDragShowsTheGhostAndTheBarAtTheTargetAndMovesTheLibrary)
{
    open();
    const auto before = snapshotOfList();

    // Strings (at 107) pressed 30 into its row and dragged 250 down, onto
    // Brass (at 350, bottom edge 458).
    auto& strings = row ("iLibPanel2");
    const juce::Point<float> down (100.0f, 30.0f);
    strings.mouseDown (mouseEvent (strings, down, down));

    for (int step = 1; step <= 10; ++step)
        strings.mouseDrag (mouseEvent (strings, down + juce::Point<float> (0.0f, 25.0f * (float) step), down));

    ASSERT_TRUE (pumpUntil ([&] { return widget ("LibraryDragOverlay")->isVisible(); })) << "the drag overlay";

    // The overlay at (6, 51): the bar 10 high centred on 458, white; the
    // ghost at 107 + 250 (its banner's dark top third at 0x59 over the
    // list as it was).
    const auto overlay = widget ("LibraryDragOverlay")->getBounds().getPosition();
    const auto image = snapshotOfList ([&] (const juce::Image& i) { return i.getPixelAt (overlay.x + 100, overlay.y + 458) == juce::Colours::white; });
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (checkAgainstReference (image, referenceImages(), renderedImages(), "library-drag"), juce::String());
    EXPECT_EQ (image.getPixelAt (overlay.x + 100, overlay.y + 458), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (overlay.x + 100, overlay.y + 454), juce::Colours::white);

    const auto ghostPoint = overlay + juce::Point<int> (60, 357 + 10);
    const auto under = before.getPixelAt (ghostPoint.x, ghostPoint.y);
    const auto expected = under.interpolatedWith (juce::Colour (0xFF3A5A8C), 0x59 / 255.0f);
    const auto ghost = image.getPixelAt (ghostPoint.x, ghostPoint.y);
    EXPECT_NEAR (ghost.getRed(), expected.getRed(), 3) << ghost.toString() << " over " << under.toString();
    EXPECT_NEAR (ghost.getGreen(), expected.getGreen(), 3) << ghost.toString() << " over " << under.toString();
    EXPECT_NEAR (ghost.getBlue(), expected.getBlue(), 3) << ghost.toString() << " over " << under.toString();

    strings.mouseUp (mouseEvent (strings, down + juce::Point<float> (0.0f, 250.0f), down));
    ASSERT_TRUE (pumpUntil ([&] { return ! widget ("LibraryDragOverlay")->isVisible(); })) << "the overlay going";
    EXPECT_EQ (home.json ("MetaDataManagement.masterList.map(function(l) { return l.Name; })"),
               "[\"Stand Alone Instruments\", \"Brass\", \"Velmora Strings\"]");
    EXPECT_EQ ((int) home.read ("A_Strings.cvl")["Sequence"], 2);
}

TEST_F (LibraryEditor, AnInstrumentOpensByADoubleClickOrByADropOnTheMainArea)
{
    for (const bool byDrop : { false, true })
    {
        SCOPED_TRACE (byDrop ? "drop" : "double-click");
        editor.reset();

        if (byDrop)
        {
            home.processor.reset();
            home.appData().getChildFile ("CallRequest.json").deleteFile();
        }

        open();

        auto* horns = widget ("iInstPanel5");
        ASSERT_NE (horns, nullptr);

        // No harness snapshot window comes up over this one meanwhile.
        const SnapshotLock displayLock;

        if (byDrop)
        {
            // Across the list's edge into the main area.
            const juce::Point<int> down (150, 20);
            send (*horns, down, {});
            send (*horns, down, left);

            for (int step = 1; step <= 10; ++step)
                send (*horns, down + juce::Point<int> (-40 * step, -10 * step), left);

            ASSERT_TRUE (pumpUntil ([&] { return widget ("InstrumentDragOverlay")->isVisible(); })) << "the instrument overlay";
            EXPECT_TRUE ((bool) home.eval ("LibraryPanels.instrumentDrag.over"));
            send (*horns, down + juce::Point<int> (-400, -100), {});
            juce::ModifierKeys::currentModifiers = {};
        }
        else
        {
            ASSERT_TRUE (clickAt (*horns, { 150, 20 }));
            ASSERT_TRUE (clickAt (*horns, { 150, 20 }));
        }

        ASSERT_TRUE (pumpUntil ([&] { return home.read ("CallRequest.json")["Opening"].toString() == "Horns"; })) << "the request file";
        EXPECT_TRUE (pumpUntil ([&] { return describeModuleTree (*home.processor) == "Lib Horns: Sine Horns"; }))
            << describeModuleTree (*home.processor);
        EXPECT_TRUE (pumpUntil ([&] { return home.processor->findInterfaceScriptProcessor() == nullptr; })) << "the interface gone";
    }
}

} // namespace vantor::test
