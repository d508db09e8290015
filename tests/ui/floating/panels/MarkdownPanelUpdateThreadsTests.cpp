// The documentation update a markdown panel starts and the preview's edit
// switch, on the product's own processor and project holder (the test
// home's application-data folder) with the loopback server as the
// documentation server: which addresses start an update (once each), the
// questions of the edit switch answered by the dialog recorder, and the
// whole road under Xvfb, from a shown layout to the contents of the updated
// cache.

#include "docs/display/VantorMarkdownPreview.h"
#include "docs/updater/DocUpdater.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/settings/GlobalSettingManager.h"
#include "frontend/settings/ProjectDocDatabaseHolder.h"
#include "frontend/settings/VantorSettings.h"
#include "platform/dialogs/DialogSeam.h"
#include "tests/docs/updater/DocUpdaterSupport.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/display/RecordingDialogs.h"
#include "ui/dialogs/ModalBaseWindow.h"
#include "ui/floating/panels/MarkdownPreviewPanel.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/tiles/FloatingTileContainer.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

// The application-data folder's documentation, empty (or missing) at the
// start and removed again at the end.
struct CleanDocumentation
{
    // The member folder is initialised before this body runs, so both branches can use it. With
    // create set to false the folder stays missing, which the cases without a root folder depend
    // on.
    explicit CleanDocumentation (bool create = true)
    {
        // Files left by an earlier run would otherwise be read as a cache, so the folder is
        // emptied before it is made again.
        folder.deleteRecursively();

        if (create)
            folder.createDirectory();
    }

    // Tests declare this object before the processor, so it is destroyed after it and the folder
    // goes once nothing of the processor is left.
    ~CleanDocumentation() { folder.deleteRecursively(); }

    const juce::File folder = ProjectDocDatabaseHolder::getDocumentationFolder();
};

// The server with the fixture's cache files.
struct DocServer
{
    // hashText is declared before server, so both are ready when the routes are set. The paths
    // hang below /cache/ of the base URL that a panel gets as its ServerUpdateURL.
    DocServer()
    {
        server.setRoute ("/cache/hash.json", LoopbackHttpServer::text (hashText, 200, "application/json"));
        server.setRoute ("/cache/content.dat", LoopbackHttpServer::bytes (frameOf (fixtureContent())));
        server.setRoute ("/cache/images.dat", LoopbackHttpServer::bytes (frameOf (fixtureImages())));
    }

    // The tests take one request for hash.json as one update that reached this server. The cast
    // lets the size be compared with plain int values.
    int hashRequests() const { return (int) server.getRequests ("/cache/hash.json").size(); }

    // The last test compares this text with the hash.json in the folder, after parsing both, so
    // spacing plays no part.
    const juce::String hashText { R"({"content-hash": 1234, "image-hash": 5678})" };
    LoopbackHttpServer server;
};

// A window of the plug-in's kind that quasi-modal dialogs show in.
struct Window : public juce::Component,
                public ModalBaseWindow
{
    // The tiles take their bounds from getLocalBounds(), so the size must be there before they are
    // placed.
    Window() { setSize (900, 700); }
    // A dialog can still be open when a test ends, as the interactive updater is in the edit
    // switch test. It is cleared here while the Component base is still alive.
    ~Window() override { clearModalComponent(); }
};

// Takes the inside of a JSON object without its braces. The comma is added only if there is
// something to follow it: an empty text gives {"Type": "MarkdownPanel"}, and "A": 1 gives {"Type":
// "MarkdownPanel", "A": 1}.
juce::var markdownPanel (const juce::String& properties)
{
    return juce::JSON::parse (R"({"Type": "MarkdownPanel")" + juce::String (properties.isEmpty() ? "" : ", ") + properties + "}");
}

// Waits until no updater of the holder runs any more.
bool updatesEnded (ProjectDocDatabaseHolder& holder)
{
    // A result of false means that the time ran out with an updater still in place, so callers
    // assert on it before they count requests or look at files.
    return pumpUntil ([&] { return holder.getAutomaticUpdater() == nullptr; }, 20000);
}

} // namespace

TEST (MarkdownPanelUpdateThreads, EachNewWebAddressStartsOneUpdate)
{
    // The order of these locals matters: folder and servers exist before the processor and outlive
    // it, as locals are destroyed in reverse order.
    CleanDocumentation docs;
    DocServer first, second;
    auto processor = createProcessorWithoutInterface();
    auto& holder = processor->getProjectDocHolder();

    const auto addressOf = [] (const DocServer& s) { return s.server.getBaseUrl(); };

    // Building the tile is enough to start the update; nothing has been shown yet. The raw string
    // ends with the opening quote of the address, and the closing quote is added after it.
    FloatingTile tile (processor.get(), nullptr, markdownPanel (R"("ServerUpdateURL": ")" + addressOf (first) + "\""));
    auto* panel = dynamic_cast<MarkdownPreviewPanel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (dynamic_cast<VantorMarkdownPreview*> (panel->getPreview()), nullptr) << "the project's documentation can be edited";
    // The holder knows the address as soon as the tile is built, before the update has ended.
    EXPECT_EQ (holder.getServerUpdateURL().toString (false), addressOf (first));
    ASSERT_TRUE (updatesEnded (holder));
    EXPECT_EQ (first.hashRequests(), 1);

    // Shown again with the same address: nothing new.
    const auto created = DocUpdater::getNumCreated();
    // Hiding and showing gives the panel a second occasion to start an update with an address it
    // has already used.
    panel->setVisible (false);
    panel->setVisible (true);
    // Leaves time for an update started by mistake to show up in the two counts below.
    pumpFor (50);
    // Counting created updaters also catches one that has not sent its request yet, which the
    // server's count alone would miss.
    EXPECT_EQ (DocUpdater::getNumCreated(), created);
    EXPECT_EQ (first.hashRequests(), 1);

    // Another address starts another update; addresses that are no web
    // address (or none) start nothing and keep the one in place.
    const struct
    {
        juce::String address;
        int updates;
    } rows[] = { { addressOf (second), 1 }, { "ftp://x", 0 }, { "not a url", 0 }, { "", 0 }, { "http://", 0 } };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.address);
        // The count is shared by all updaters of the process, so only the difference from this
        // point says something about the row.
        const auto before = DocUpdater::getNumCreated();
        auto settings = markdownPanel (R"("ServerUpdateURL": ")" + r.address + "\"");
        panel->fromDynamicObject (settings);
        // The address has been read by now and the panel is shown again as well, yet the second
        // server's row must still count one updater, not two.
        panel->setVisible (false);
        panel->setVisible (true);
        EXPECT_EQ (DocUpdater::getNumCreated() - before, r.updates);
        // Each row ends without a running updater, so the next one starts from the same state.
        ASSERT_TRUE (updatesEnded (holder));
    }

    EXPECT_EQ (second.hashRequests(), 1);
    // Four unusable addresses came after the second server's, and the holder still has that one.
    EXPECT_EQ (holder.getServerUpdateURL().toString (false), addressOf (second));
}

TEST (MarkdownPanelUpdateThreads, AFixedTextPanelStillUpdatesTheDocumentation)
{
    CleanDocumentation docs;
    DocServer server;
    auto processor = createProcessorWithoutInterface();

    // The fixed text and the update address are independent: the panel shows its own text while
    // the project's holder fetches the files.
    FloatingTile tile (processor.get(), nullptr,
                       markdownPanel (R"("CustomContent": "# Fixed", "ServerUpdateURL": ")" + server.server.getBaseUrl() + "\""));
    auto& holder = processor->getProjectDocHolder();
    ASSERT_TRUE (updatesEnded (holder));
    EXPECT_EQ (server.hashRequests(), 1);
    // The file in the application-data folder shows that the answers were stored and not merely
    // requested.
    EXPECT_TRUE (docs.folder.getChildFile ("content.dat").existsAsFile());
}

TEST (MarkdownPanelUpdateThreads, TheEditSwitchAsksAndMakesOneUpdaterPerChange)
{
    RecordingDialogs dialogs;
    // Declared after the recorder, so the handler is taken away before the recorder it refers to
    // is destroyed.
    const platform::ScopedDialogHandler scope (dialogs);

    // Returns the titles gathered since the last call and empties the list, so each check sees
    // just the alerts of the step before it. Two alerts come out as "First | Second".
    const auto alertTitles = [&dialogs]
    {
        juce::StringArray titles;

        for (const auto& a : dialogs.alerts)
            titles.add (a.title);

        dialogs.alerts.clear();
        return titles.joinIntoString (" | ");
    };

    // A missing settings object gives "no settings" and not an empty text, so the later check for
    // "" also proves that the object exists. The cast to a reference throws if the processor is no
    // GlobalSettingManager.
    const auto repositoryValue = [] (FrontendProcessor& p)
    {
        auto* data = dynamic_cast<GlobalSettingManager&> (p).getSettingsObject();
        return data != nullptr ? data->getSetting ("DocRepository").toString() : juce::String ("no settings");
    };

    // Puts the preview third in a row of three tiles, because the edit mode also shows and hides
    // the two tiles before it. The pointers stay null when the layout does not come out as
    // expected, so each block asserts on preview before it calls toggle().
    struct Switch
    {
        explicit Switch (FrontendProcessor& p)
            : tile (&p, nullptr, juce::JSON::parse (R"({"Type": "HorizontalTile", "Content": [
                        {"Type": "Spacer"}, {"Type": "Spacer"}, {"Type": "MarkdownPanel"}]})"))
        {
            window.addAndMakeVisible (tile);
            tile.setBounds (window.getLocalBounds());

            if (auto* container = dynamic_cast<FloatingTileContainer*> (tile.getCurrentFloatingPanel()))
                previewTile = container->getComponent (2);

            if (previewTile != nullptr)
                if (auto* panel = dynamic_cast<MarkdownPreviewPanel*> (previewTile->getCurrentFloatingPanel()))
                    preview = dynamic_cast<VantorMarkdownPreview*> (panel->getPreview());
        }

        // As the top bar's edit button does it.
        int toggle (bool on)
        {
            // The state is set without a notification and the handler is then called directly, so
            // it runs once per toggle() and sees the new state. The result is the number of
            // updaters made during that call.
            const auto before = DocUpdater::getNumCreated();
            auto& button = preview->getTopbar().editButton;
            button.setToggleState (on, juce::dontSendNotification);
            preview->getTopbar().buttonClicked (&button);
            return DocUpdater::getNumCreated() - before;
        }

        // Null when no dialog is shown or when the shown one is no updater, which is how the
        // automatic and the interactive case are told apart.
        DocUpdater* shownUpdater() const { return dynamic_cast<DocUpdater*> (window.getModalComponent()); }

        juce::String title() const { return previewTile->getCurrentFloatingPanel()->getCustomTitle(); }

        bool firstTilesVisible() const
        {
            auto* container = previewTile->getParentContainer();
            // Reads the layout data and not Component::isVisible(), so the answer does not depend
            // on the window being on screen.
            return container->getComponent (0)->getLayoutData().isVisible() && container->getComponent (1)->getLayoutData().isVisible();
        }

        // The window is declared before the tile, so the tile is destroyed first and leaves a
        // parent that still exists.
        Window window;
        FloatingTile tile;
        FloatingTile* previewTile = nullptr;
        VantorMarkdownPreview* preview = nullptr;
    };

    {
        SCOPED_TRACE ("an existing root folder");
        CleanDocumentation docs;
        auto processor = createProcessorWithoutInterface();
        Switch s (*processor);
        ASSERT_NE (s.preview, nullptr);

        EXPECT_EQ (s.toggle (true), 1);
        // With a root folder in place there is nothing to ask when editing is switched on.
        EXPECT_EQ (alertTitles(), "");
        EXPECT_TRUE (s.preview->isEditingEnabled());
        EXPECT_TRUE (s.preview->lastUpdaterWasAutomatic());
        EXPECT_TRUE (s.preview->lastUpdaterAllowedEditing());
        EXPECT_EQ (s.title(), "Preview");
        EXPECT_TRUE (s.firstTilesVisible());

        // The same state again changes nothing.
        EXPECT_EQ (s.toggle (true), 0);

        // Off always asks: "No" gives an automatic updater...
        dialogs.alertAnswers = { 0 };
        // The recorder was given 0, the answer for "No". An updater is made all the same; the
        // answer decides which kind.
        EXPECT_EQ (s.toggle (false), 1);
        EXPECT_EQ (alertTitles(), "Update local cached documentation");
        EXPECT_TRUE (s.preview->lastUpdaterWasAutomatic());
        EXPECT_FALSE (s.preview->lastUpdaterAllowedEditing());
        EXPECT_EQ (s.title(), "Vantor Documentation");
        EXPECT_FALSE (s.firstTilesVisible());

        // ... "Yes" an interactive one, shown in the window.
        pumpUntil ([&] { return s.shownUpdater() == nullptr; }, 10000);
        EXPECT_EQ (s.toggle (true), 1);
        dialogs.alertAnswers = { 1 };
        // The result is dropped on purpose: the call empties the list, so the check below sees the
        // question of the next toggle alone.
        alertTitles();
        EXPECT_EQ (s.toggle (false), 1);
        EXPECT_EQ (alertTitles(), "Update local cached documentation");
        EXPECT_FALSE (s.preview->lastUpdaterWasAutomatic());
        // An assertion and not an expectation, since the lines below use the pointer.
        ASSERT_NE (s.shownUpdater(), nullptr);
        EXPECT_FALSE (s.shownUpdater()->isFastMode());
        EXPECT_NE (s.shownUpdater()->getComboBoxComponent ("action"), nullptr);
        EXPECT_EQ (s.shownUpdater()->getComboBoxComponent ("action")->getSelectedId(), 2) << "editing is off";
    }

    {
        SCOPED_TRACE ("no root folder");
        CleanDocumentation docs (false);
        auto processor = createProcessorWithoutInterface();
        Switch s (*processor);
        ASSERT_NE (s.preview, nullptr);
        // The block means nothing if the holder already has a folder, so this precondition is
        // checked first.
        ASSERT_FALSE (processor->getProjectDocHolder().getDatabaseRootDirectory().isDirectory());
        auto& button = s.preview->getTopbar().editButton;

        // "No": the switch goes off again, nothing else.
        dialogs.alertAnswers = { 0 };
        EXPECT_EQ (s.toggle (true), 0);
        EXPECT_EQ (alertTitles(), "Setup documentation repository for editing");
        // toggle() had set the button on before the handler ran, so an off state here is the
        // handler's own doing.
        EXPECT_FALSE (button.getToggleState());
        EXPECT_FALSE (s.preview->isEditingEnabled());
        // A "No" ends the matter before a folder chooser opens.
        EXPECT_EQ (dialogs.fileChooserTitles.size(), 0);

        // "Yes" with a folder that is not the repository's root.
        const auto notRepository = testHome().getChildFile ("not a repository");
        notRepository.createDirectory();
        // Two answers are queued, one for the question and one for the "Invalid folder" message
        // that follows the choice.
        dialogs.alertAnswers = { 1, 1 };
        dialogs.fileAnswers = { juce::Array<juce::File> { notRepository } };
        EXPECT_EQ (s.toggle (true), 0);
        EXPECT_EQ (alertTitles(), "Setup documentation repository for editing | Invalid folder");
        // The recorder's list of choosers is not emptied between steps, so 1 is the total for this
        // test so far.
        EXPECT_EQ (dialogs.fileChooserTitles.size(), 1);
        EXPECT_FALSE (button.getToggleState());
        EXPECT_FALSE (s.preview->isEditingEnabled());
        EXPECT_EQ (repositoryValue (*processor), "");

        // "Yes" with the repository: stored, confirmed, editing on.
        const auto repository = testHome().getChildFile ("doc repository");
        // createDirectory() also makes missing parents, so this one call creates the repository
        // folder and the subfolder that marks it as the right one.
        repository.getChildFile (VantorMarkdownPreview::repositoryCheckFolder).createDirectory();
        dialogs.alertAnswers = { 1, 1 };
        dialogs.fileAnswers = { juce::Array<juce::File> { repository } };
        EXPECT_EQ (s.toggle (true), 1);
        EXPECT_EQ (alertTitles(), "Setup documentation repository for editing | Success");
        EXPECT_TRUE (s.preview->isEditingEnabled());
        EXPECT_EQ (repositoryValue (*processor), repository.getFullPathName());
        EXPECT_EQ (s.title(), "Preview");

        // Both folders lie beside the documentation, where CleanDocumentation does not reach, so
        // they are removed by hand.
        notRepository.deleteRecursively();
        repository.deleteRecursively();
    }
}

TEST (MarkdownPanelUpdateThreads, AShownLayoutListsTheUpdatedDocumentation)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    // Starting without the folder means that the files checked at the end, and the folder itself,
    // come from the update.
    CleanDocumentation docs (false);
    DocServer server;
    auto processor = createProcessorWithoutInterface();
    auto& holder = processor->getProjectDocHolder();

    Window window;
    FloatingTile root (processor.get(), nullptr, juce::JSON::parse (R"({"Type": "HorizontalTile", "Content": [
        {"Type": "MarkdownPanel", "ServerUpdateURL": ")" + server.server.getBaseUrl() + R"("}]})"));
    window.addAndMakeVisible (root);
    root.setBounds (window.getLocalBounds());
    // A window that takes no keys: it leaves the display's focus to the
    // windows of other tests.
    window.addToDesktop (juce::ComponentPeer::windowIgnoresKeyPresses);
    window.setVisible (true);

    ASSERT_TRUE (updatesEnded (holder));

    MarkdownPreviewPanel* panel = nullptr;
    // The layout holds a single markdown panel, so the pointer stored by the callback is that one.
    FloatingTile::forEach<MarkdownPreviewPanel> (&root, [&panel] (MarkdownPreviewPanel* p) { panel = p; return true; });
    ASSERT_NE (panel, nullptr);
    auto* preview = panel->getPreview();
    ASSERT_NE (preview, nullptr);

    // The contents tree, rebuilt after the update, lists the pages.
    const auto titles = [&]
    {
        juce::StringArray found;
        // A std::function, captured by reference, lets the lambda call itself for the children.
        std::function<void (juce::TreeViewItem*)> walk = [&] (juce::TreeViewItem* item)
        {
            // An item of another type adds no title, but its children are still visited below.
            if (auto* entry = dynamic_cast<MarkdownPreview::MarkdownDatabaseTreeview::Item*> (item))
                found.add (entry->entry.tocString);

            for (int i = 0; i < item->getNumSubItems(); ++i)
                walk (item->getSubItem (i));
        };

        // Before the tree is built there is no root item. The list is then empty and the wait
        // below simply goes on.
        if (auto* r = preview->getContentsTree().tree.getRootItem())
            walk (r);

        return found;
    };

    // The end of the updater does not mean that the tree has been rebuilt, so the titles are read
    // afresh on each pass until both pages are there. On failure the message lists what was found.
    EXPECT_TRUE (pumpUntil ([&] { return titles().contains ("Getting started") && titles().contains ("Reference"); }, 10000))
        << titles().joinIntoString (", ");

    EXPECT_TRUE (docs.folder.getChildFile ("content.dat").existsAsFile());
    EXPECT_TRUE (docs.folder.getChildFile ("images.dat").existsAsFile());
    // Both sides are parsed and written again, so the stored file may differ in spacing but not in
    // content.
    EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (docs.folder.getChildFile ("hash.json").loadFileAsString())),
               juce::JSON::toString (juce::JSON::parse (server.hashText)));
    // No temporary file may stay behind in the folder once the update has ended.
    EXPECT_FALSE (docs.folder.getChildFile ("temp.dat").exists());

    window.removeFromDesktop();
}

} // namespace vantor::test
