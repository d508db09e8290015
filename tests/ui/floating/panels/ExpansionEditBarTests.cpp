// The expansion edit bar and its popups over a controller's expansion
// handler on a fresh machine: the selector's entries and ids, choosing and
// following the current expansion, "New" inside and outside the expansion
// folder, the two popups' pages, the layout at its usual and at a tiny
// width, a popup closed by a load (also once it was closed before), the
// icon factory, and the bar drawn against a stored PNG (per channel within
// 8, at most 0.5 % of the pixels outside).

#include "core/files/Expansion.h"
#include "core/files/ExpansionHandler.h"
#include "platform/dialogs/DialogSeam.h"
#include "tests/core/files/ExpansionTestSupport.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/support/TestSupport.h"
#include "ui/floating/panels/ExpansionEditBar.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/tiles/FloatingTilePopup.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

// Counts the selector's change callbacks, so a test can show that following the handler does not
// come back as a choice by the user.
struct SelectorChanges : public juce::ComboBox::Listener
{
    void comboBoxChanged (juce::ComboBox*) override { ++count; }
    int count = 0;
};

class ExpansionEditBarTest : public ::testing::Test
{
protected:
    ExpansionEditBarTest()
    {
        // Records each message as "title|text" instead of opening a window, so a test can compare
        // both parts at once. The third argument is ignored.
        handler().setMessageWindow ([this] (const juce::String& title, const juce::String& text, int)
                                    { windows.add (title + "|" + text); });
    }

    ~ExpansionEditBarTest() override
    {
        // The tile tree goes first, while the controller it points to still exists. The pump then
        // delivers calls that are still posted, which must cope with the bar being gone.
        root = nullptr;
        pumpFor (20);
    }

    ExpansionHandler& handler() { return mc->getExpansionHandler(); }
    juce::File folder() { return expansionFolderOf (machine); }

    // Each call sets new content in the root tile and so makes a new bar. A reference from an
    // earlier call must not be used afterwards.
    ExpansionEditBar& bar (int width = 400, int height = 28)
    {
        root->setSize (800, 600);
        root->setContent (juce::JSON::parse (R"({"Type": "ExpansionEditBar"})"));
        auto* b = dynamic_cast<ExpansionEditBar*> (root->getCurrentFloatingPanel());
        EXPECT_NE (b, nullptr);
        b->setBounds (0, 0, width, height);
        return *b;
    }

    // Each pair is a folder name and the expansion's name, which may differ. The function has to
    // stay void because the ASSERT macros return from it. The pump at the end lets posted
    // notifications arrive before the test goes on.
    void scan (std::initializer_list<std::pair<const char*, const char*>> folderAndName)
    {
        ASSERT_TRUE (folder().createDirectory());

        for (const auto& [f, n] : folderAndName)
            writeFileBasedExpansion (folder(), f, n);

        ASSERT_TRUE (handler().scanExpansionFolder());
        pumpFor (20);
    }

    // Text and id in the order of the list, so a comparison also covers the order of the entries.
    static std::vector<std::pair<juce::String, int>> entriesOf (juce::ComboBox& box)
    {
        std::vector<std::pair<juce::String, int>> entries;

        for (int i = 0; i < box.getNumItems(); ++i)
            entries.emplace_back (box.getItemText (i), box.getItemId (i));

        return entries;
    }

    // The order of these members matters. The machine is set up before the controller is made, the
    // dialogs exist before the scope that refers to them, and the controller exists before the
    // tile that holds its pointer.
    FreshMachine machine;
    RecordingDialogs dialogs;
    platform::ScopedDialogHandler dialogScope { dialogs };
    std::unique_ptr<TestMainController> mc = std::make_unique<TestMainController>();
    std::unique_ptr<FloatingTile> root = std::make_unique<FloatingTile> (mc.get(), nullptr, juce::var());
    juce::StringArray windows;
};

TEST_F (ExpansionEditBarTest, TheSelectorListsNamedExpansionsByTheirPositionInTheHandlersList)
{
    {
        auto& b = bar();
        // The entry for no expansion has an id far above the positions, which start at 1 because a
        // ComboBox reserves 0 for "nothing selected".
        EXPECT_EQ (entriesOf (b.getSelector()), (std::vector<std::pair<juce::String, int>> { { "No expansion", 4096 } }));
        EXPECT_EQ (b.getFixedHeight(), 28);
    }

    scan ({ { "A", "Alpha" }, { "B", "Beta" }, { "C", "Gamma" } });

    // An expansion whose name reads empty keeps its position: the later ids
    // stay positions + 1.
    auto* beta = handler().getExpansionFromName ("Beta");
    ASSERT_NE (beta, nullptr);
    // Set directly in the property tree without an undo manager. The expansion stays in the
    // handler's list and only its name is blank.
    beta->getPropertyTree().setProperty ("Name", "", nullptr);

    // A new bar, so its list is built from the changed names. Gamma is at index 2 and keeps id 3,
    // although it is now only the second expansion shown.
    auto& b = bar();
    EXPECT_EQ (entriesOf (b.getSelector()),
               (std::vector<std::pair<juce::String, int>> { { "No expansion", 4096 }, { "Alpha", 1 }, { "Gamma", 3 } }));
}

TEST_F (ExpansionEditBarTest, ChoosingAndFollowingTheCurrentExpansion)
{
    scan ({ { "A", "Alpha" }, { "B", "Beta" } });
    auto& b = bar();
    SelectorChanges changes;
    b.getSelector().addListener (&changes);

    // Id 2 is index 1 in the handler's list, Beta. The synchronous notification runs the bar's
    // callback inside this call, so the handler can be checked on the next line.
    b.getSelector().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (handler().getCurrentExpansion(), handler().getExpansionFromName ("Beta"));

    b.getSelector().setSelectedId (ExpansionEditBar::noExpansionId, juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil ([&] { return handler().getCurrentExpansion() == nullptr; }));
    // The two choices above were counted too. From here on only changes caused by the handler
    // would show.
    changes.count = 0;

    // Loaded elsewhere: the text follows, nothing goes back to the handler.
    handler().setCurrentExpansion (handler().getExpansionFromName ("Alpha"), juce::sendNotificationSync);
    EXPECT_EQ (b.getSelector().getText(), "Alpha");
    handler().setCurrentExpansion (nullptr, juce::sendNotificationSync);
    EXPECT_EQ (b.getSelector().getText(), "No expansion");
    // A change that the ComboBox sent asynchronously would arrive only now, so the count is read
    // after the pump.
    pumpFor (30);
    EXPECT_EQ (changes.count, 0);
    // The listener is a local and is destroyed before the fixture's bar, so it has to be taken off
    // here.
    b.getSelector().removeListener (&changes);
}

TEST_F (ExpansionEditBarTest, NewMakesAnExpansionOnlyInADirectChildOfTheExpansionFolder)
{
    ASSERT_TRUE (folder().createDirectory());
    auto& b = bar();

    const auto outside = machine.home.getChildFile ("Outside");
    ASSERT_TRUE (outside.createDirectory());
    // Two levels down. It lies inside the expansion folder, but its parent is "Deeper", so a check
    // for "somewhere below" would wrongly let it through.
    const auto nested = folder().getChildFile ("Deeper/Nested");
    ASSERT_TRUE (nested.createDirectory());
    const auto child = folder().getChildFile ("Fresh");
    ASSERT_TRUE (child.createDirectory());

    for (const auto& f : { outside, nested })
    {
        // Emptied for each folder, or the wait below would end at once on the message of the round
        // before.
        windows.clear();
        // The answer has to be queued before the click, since the chooser takes it from this list
        // instead of asking a user.
        dialogs.fileAnswers.push_back ({ f });
        b.getButton ("New").triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return ! windows.isEmpty(); })) << f.getFullPathName();
        EXPECT_EQ (windows[0], "Invalid location|An expansion must be a child folder of the expansion folder");
        // The one item is "No expansion": the refused folder was not added.
        EXPECT_EQ (b.getSelector().getNumItems(), 1);
    }

    // Cancelled: nothing.
    dialogs.fileAnswers.push_back ({});
    // An empty list of files is what a cancelled chooser returns. There is no event to wait for,
    // so the test pumps for a fixed time and then checks that nothing came of it.
    b.getButton ("New").triggerClick();
    pumpFor (30);
    EXPECT_EQ (handler().getNumExpansions(), 0);

    dialogs.fileAnswers.push_back ({ child });
    b.getButton ("New").triggerClick();
    // "No expansion" and the new one. The selector is updated without the bar being built again.
    ASSERT_TRUE (pumpUntil ([&] { return b.getSelector().getNumItems() == 2; }));
    EXPECT_TRUE (child.getChildFile ("expansion_info.xml").existsAsFile());
    EXPECT_EQ (dialogs.fileChooserTitles[0], "Create new Expansion");
}

TEST_F (ExpansionEditBarTest, EditWithoutAnExpansionShowsAnEmptyPopup)
{
    auto& b = bar();
    b.getButton ("Edit").triggerClick();
    // The click is delivered through the message loop, so the popup does not exist yet when
    // triggerClick() returns.
    ASSERT_TRUE (pumpUntil ([&] { return root->getCurrentFloatingPanel() != nullptr && root->getCurrentFloatingTilePopup() != nullptr; }));

    auto* popup = dynamic_cast<ExpansionEditPopup*> (root->getCurrentFloatingTilePopup()->getContent());
    ASSERT_NE (popup, nullptr);
    // With no current expansion both parts stay empty, the content table and the property list,
    // but the popup itself still opens.
    EXPECT_TRUE (popup->getMarkdownText().isEmpty());
    EXPECT_EQ (popup->getPropertyPanel().getTotalContentHeight(), 0);
}

TEST_F (ExpansionEditBarTest, TheContentTableCountsFilesAndPoolEntries)
{
    scan ({ { "A", "Alpha" } });
    auto* e = handler().getExpansionFromName ("Alpha");
    ASSERT_NE (e, nullptr);

    // The files are written after the scan, so the counts below have to come from the folder as it
    // is when the table is made.
    const auto images = e->getSubDirectory (FileHandlerBase::Images);
    ASSERT_TRUE (images.getChildFile ("sub").createDirectory());
    juce::MemoryOutputStream png;
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    // Encoded once into memory and written twice below, so both images are real PNG files of the
    // same size.
    juce::PNGImageFormat().writeImageToStream (image, png);
    images.getChildFile ("one.png").replaceWithData (png.getData(), png.getDataSize());
    images.getChildFile ("sub/two.png").replaceWithData (png.getData(), png.getDataSize());
    images.getChildFile ("notes.txt").replaceWithText ("not an image");

    const auto table = ExpansionEditPopup::createContentTable (*e);
    EXPECT_TRUE (table.startsWith ("### Expansion Content\n| Type | Items | Size |\n| ===== | == | == |\n")) << table;
    // The two are one.png and sub/two.png: subfolders are searched, and notes.txt is not counted
    // although it lies in the same folder. Two 4 x 4 images are far below 0.05 MB, so the size
    // rounds to 0.0.
    EXPECT_TRUE (table.contains ("| **Images** | 2 | `0.0 MB` |\n")) << table;
    EXPECT_TRUE (table.contains ("| **MidiFiles** | 0 | `0.0 MB` |\n")) << table;
    EXPECT_TRUE (table.contains ("| **SampleMaps** | 0 | `0.0 MB` |\n")) << table;

    // Types in their order.
    const auto lines = juce::StringArray::fromLines (table);
    ASSERT_GE (lines.size(), 8);
    for (const auto& [line, type] : { std::pair { 3, "AdditionalSourceCode" }, std::pair { 4, "AudioFiles" }, std::pair { 5, "SampleMaps" },
                                      std::pair { 6, "Images" }, std::pair { 7, "MidiFiles" } })
        EXPECT_TRUE (lines[line].startsWith (juce::String ("| **") + type + "**")) << lines[line];

    // The popup of the current expansion: titled, with its properties.
    handler().setCurrentExpansion (e, juce::sendNotificationSync);
    ExpansionEditPopup popup (mc.get());
    // The popup is made here without a tile, and refresh() fills it from the handler's current
    // expansion, so that has to be set first.
    popup.refresh();
    EXPECT_EQ (popup.getName(), "Edit Alpha");
    EXPECT_EQ (popup.getMarkdownText(), table);
    EXPECT_GT (popup.getTopHeight(), 0);
    // The text gets 330 of the 350, which leaves 10 on each side. The height below adds the same
    // 10 above and below the text.
    EXPECT_EQ (popup.getWidth(), 350);
    // As high as the renderer draws the page at the text width.
    EXPECT_EQ (popup.getHeight(), popup.getTopHeight() + 20
                                      + (int) std::ceil (popup.getRenderer().getHeightForWidth (330.0f)));
    // Shows that the height above was measured with this page in the renderer and not with an
    // empty one.
    EXPECT_EQ (popup.getRenderer().getCurrentText(), table);
}

TEST_F (ExpansionEditBarTest, TheHandlerPageNamesTheCurrentExpansionAndTheFailedOnes)
{
    scan ({ { "A", "Alpha" }, { "B", "Beta" } });
    const auto broken = folder().getChildFile ("Broken");
    ASSERT_TRUE (broken.createDirectory());
    // The escape ends at the "g", which is no hex digit, so the file starts with the single byte
    // 5. It cannot be read as an expansion, and its folder ends up among the pending ones.
    broken.getChildFile ("info.vxi").replaceWithText ("\x05garbage");
    handler().scanExpansionFolder();
    ASSERT_EQ (handler().getNumPendingExpansions(), 1);

    const auto before = ExpansionHandlerPopup::createHandlerPage (handler());
    // The broken folder is not counted here. The two spaces before the line break are Markdown's
    // forced break and part of the expected text.
    EXPECT_TRUE (before.contains ("There are 2 expansions that have been initialised successfully.  \n")) << before;
    EXPECT_TRUE (before.contains ("The current expansion has not been set\n")) << before;

    handler().setCurrentExpansion (handler().getExpansionFromName ("Beta"), juce::sendNotificationSync);
    const auto page = ExpansionHandlerPopup::createHandlerPage (handler());

    EXPECT_TRUE (page.startsWith ("### Global Expansion Properties\n")) << page;
    EXPECT_TRUE (page.contains ("The current expansion is: Beta\n")) << page;
    EXPECT_TRUE (page.contains ("#### Allowed expansion types\n- **FileBased**\n")) << page;
    // Only the current expansion's name is bold. In the page made before Beta was chosen there was
    // none to mark.
    EXPECT_TRUE (page.contains ("| Expansion | Type |\n| ==== | === |\n| Alpha | File-Based |\n| **Beta** | File-Based |\n\n")) << page;
    // The error text is asked from the handler, so this checks that the page passes it on and does
    // not fix its wording.
    EXPECT_TRUE (page.contains ("##### Initialisation error details\n| Expansion | Error |\n| === | ======== |\n| Broken | "
                                + handler().getInitialisationError (*handler().getPendingExpansion (0)) + " |\n"))
        << page;

    ExpansionHandlerPopup popup (mc.get());
    popup.refresh();
    EXPECT_EQ (popup.getTopHeight(), 50);
    EXPECT_EQ (popup.getWidth(), 500);
    // 10 above, 30 high and 10 below add up to the top height of 50.
    EXPECT_EQ (popup.getRefreshButton().getBounds(), juce::Rectangle<int> (10, 10, 160, 30));
}

TEST_F (ExpansionEditBarTest, LayoutAtItsUsualSizeAndAtATinyWidth)
{
    auto& b = bar (400, 28);
    // The buttons are 28 wide and keep 3 from the edges, so they are 28 - 6 = 22 high. From the
    // right, Edit starts at 400 - 3 - 28 = 369 and Rebuild directly beside it at 369 - 28 = 341.
    EXPECT_EQ (b.getButton ("New").getBounds(), juce::Rectangle<int> (3, 3, 28, 22));
    EXPECT_EQ (b.getButton ("Edit").getBounds(), juce::Rectangle<int> (369, 3, 28, 22));
    EXPECT_EQ (b.getButton ("Rebuild").getBounds(), juce::Rectangle<int> (341, 3, 28, 22));
    // A gap of 14 on both sides: it starts at 3 + 28 + 14 = 45 and ends at 341 - 14 = 327, so it
    // is 282 wide.
    EXPECT_EQ (b.getSelector().getBounds(), juce::Rectangle<int> (45, 2, 341 - 14 - 45, 24));

    // Narrower than the two margins of 3 together, so nothing is left to share out. Widths have to
    // stop at 0 and not go negative.
    b.setBounds (0, 0, 4, 28);

    // The casts give the buttons and the selector one common pointer type, which the braced list
    // needs.
    for (auto* c : { static_cast<juce::Component*> (&b.getButton ("New")), static_cast<juce::Component*> (&b.getButton ("Edit")),
                     static_cast<juce::Component*> (&b.getButton ("Rebuild")), static_cast<juce::Component*> (&b.getSelector()) })
    {
        EXPECT_EQ (c->getWidth(), 0) << c->getName();
        EXPECT_GE (c->getHeight(), 0) << c->getName();
    }

    b.setBounds (0, 0, 0, 0);

    for (auto* c : b.getChildren())
        EXPECT_TRUE (c->getWidth() >= 0 && c->getHeight() >= 0) << c->getName();
}

// A host that restores its state on a thread of its own makes an expansion
// current there, delivered at once: the bar and an open popup change only
// on the message thread.
TEST_F (ExpansionEditBarTest, ALoadOnAnotherThreadReachesTheBarAndThePopupOnTheMessageThread)
{
    scan ({ { "A", "Alpha" } });
    auto& b = bar();
    b.getButton ("Rebuild").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return root->getCurrentFloatingTilePopup() != nullptr; }));

    std::thread restore ([this] { handler().setCurrentExpansion (handler().getExpansionFromName ("Alpha"), juce::sendNotificationSync); });
    // The message thread is blocked in join() and does not pump, so whatever the load posted is
    // still waiting when the next line reads the selector.
    restore.join();

    EXPECT_NE (b.getSelector().getText(), "Alpha") << "the selector was changed on the restoring thread";
    // From here on messages are delivered. The 5000 ms are an upper limit, as the wait ends as
    // soon as the text has changed.
    ASSERT_TRUE (pumpUntil ([&] { return b.getSelector().getText() == "Alpha"; }, 5000)) << "the selector did not follow";
    ASSERT_TRUE (pumpUntil ([&] { return root->getCurrentFloatingTilePopup() == nullptr; }, 5000)) << "the popup stayed open";
}

TEST_F (ExpansionEditBarTest, ALoadClosesAnOpenPopupAndAClosedOneIsNotTouched)
{
    scan ({ { "A", "Alpha" } });
    auto& b = bar();

    b.getButton ("Rebuild").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return root->getCurrentFloatingTilePopup() != nullptr; }));
    ASSERT_NE (dynamic_cast<ExpansionHandlerPopup*> (root->getCurrentFloatingTilePopup()->getContent()), nullptr);

    // This load comes on the message thread itself, yet the popup closes only through a posted
    // call, hence the wait.
    handler().setCurrentExpansion (handler().getExpansionFromName ("Alpha"), juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil ([&] { return root->getCurrentFloatingTilePopup() == nullptr; }, 5000)) << "the popup stayed open";

    // Closed before the load's posted call runs: the call finds nothing.
    b.getButton ("Edit").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return root->getCurrentFloatingTilePopup() != nullptr; }));
    // The load posts its call to close the popup, and the next line closes the popup by hand
    // before any message can run. The pump then delivers the late call, which has to notice that
    // its popup is gone.
    handler().setCurrentExpansion (nullptr, juce::sendNotificationSync);
    root->showComponentInRootPopup (nullptr, nullptr, {});
    pumpFor (300);
    EXPECT_EQ (root->getCurrentFloatingTilePopup(), nullptr);
}

TEST (ExpansionPathFactory, NormalisesNamesAndRegistersItsIconsInOrder)
{
    ExpansionPathFactory factory;
    EXPECT_EQ (factory.getId(), "Expansion Pack");

    const auto newIcon = factory.createPath ("New");
    EXPECT_FALSE (newIcon.isEmpty());
    // Upper and lower case lead to the same icon. The bounds stand in for comparing the two paths
    // point by point.
    EXPECT_EQ (newIcon.getBounds(), factory.createPath ("new").getBounds());
    EXPECT_EQ (factory.getIdList(), (juce::StringArray { "filebased", "new", "open", "rebuild", "undo", "redo" }));

    for (const auto* name : { "Rebuild", "open", "Undo", "redo", "FileBased" })
        EXPECT_FALSE (factory.createPath (name).isEmpty()) << name;

    // "Edit" has no icon here although the bar has a button of that name, and a URL ending in a
    // known name does not match either.
    for (const auto* name : { "Edit", "", "http://new", "nothing" })
        EXPECT_TRUE (factory.createPath (name).isEmpty()) << name;

    // Still six: unknown names and repeated lookups add nothing to the list.
    EXPECT_EQ (factory.getIdList().size(), 6);
}

TEST_F (ExpansionEditBarTest, SnapshotOfAPopupPageDrawnAsMarkdown)
{
    ExpansionHandlerPopup popup (mc.get());
    // A fixed text, so the image does not depend on the expansions found. It covers a heading,
    // bold, a link, a forced line break and inline code.
    popup.setContent ("### Global Expansion Properties\n"
                      "There are **2** expansions, see [the manual](/expansions) for more.  \n"
                      "The current expansion is: `Alpha`\n",
                      500, 50);
    EXPECT_EQ (popup.getRenderer().getTargetComponent(), &popup);
    // 50 for the top and 20 for the margins would be the height of an empty page, so the text must
    // have taken up room.
    EXPECT_GT (popup.getHeight(), 50 + 20);

    juce::Image image (juce::Image::ARGB, popup.getWidth(), popup.getHeight(), true);
    {
        // The Graphics object lives in its own block so that drawing is finished before the pixels
        // are compared. The opaque fill gives the blended edges of the text a known ground.
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff202020));
        popup.paintEntireComponent (g, false);
    }

    // An empty string is the passing result. Otherwise the text says what differs, and comparing
    // it puts that into the test's output.
    EXPECT_EQ (checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/floating/images"),
                                      testHome().getChildFile ("floating-renders"), "expansion-popup-page"),
               juce::String());
}

TEST_F (ExpansionEditBarTest, SnapshotOfTheBar)
{
    scan ({ { "A", "Alpha" } });
    auto& b = bar (400, 28);
    // The bar exists before the load and follows it within this call, so the snapshot can be taken
    // without pumping.
    handler().setCurrentExpansion (handler().getExpansionFromName ("Alpha"), juce::sendNotificationSync);
    const auto image = b.createComponentSnapshot (b.getLocalBounds());
    EXPECT_EQ (checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/floating/images"),
                                      testHome().getChildFile ("floating-renders"), "expansion-edit-bar"),
               juce::String());
}

} // namespace
} // namespace vantor::test
