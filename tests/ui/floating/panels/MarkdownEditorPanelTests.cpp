// The markdown editor panel in a tile without instance: its layout, keys,
// file buttons (dialogs answered by RecordingDialogs) and the loading and
// saving of pages in a folder below the test home.

#include "ui/floating/panels/MarkdownEditorPanel.h"

#include "docs/display/MarkdownPreview.h"
#include "editor/mcl/editor/FullEditor.h"
#include "editor/mcl/panels/MarkdownPreviewSyncer.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/floating/tiles/FloatingTile.h"

#include "frontend/processor/FrontendProcessor.h"
#include "frontend/settings/SettingWindows.h"
#include "ui/dialogs/ModalBaseWindow.h"

#include "tests/docs/database/TestDatabaseHolder.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/display/RecordingDialogs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vantor::test
{
namespace
{

// A tile without controller that holds the editor panel. The panel is laid over the full area of
// the tile, so the tests can state positions from 0, 0 without the tile's own borders.
struct EditorTile
{
    explicit EditorTile (int width = 800, int height = 400, bool titleBar = true) : tile (nullptr, nullptr, {})
    {
        tile.setContent (juce::JSON::parse (R"({"Type": "Markdown Editor"})"));
        panel = dynamic_cast<MarkdownEditorPanel*> (tile.getCurrentFloatingPanel());

        // Set before any size is given, so the layout that follows already counts the title bar.
        if (titleBar)
            tile.getLayoutData().setProperty (FloatingTile::LayoutData::ForceShowTitle, 2);

        tile.setSize (width, height);
        panel->setBounds (0, 0, width, height);
        // JUCE calls resized() when a size changes. Called by hand here, the layout also runs when
        // setBounds() finds the panel at that size already.
        panel->resized();
    }

    FloatingTile tile;
    // Belongs to the tile and goes with it.
    MarkdownEditorPanel* panel = nullptr;
};

juce::File freshFolder (const char* name)
{
    // A name left over from an earlier run gets a new sibling, so the folder starts empty and the
    // counts of its files begin at zero.
    auto f = testHome().getChildFile (name).getNonexistentSibling();
    f.createDirectory();
    return f;
}

// The message text of the message windows that went through the seam.
struct DialogRecorder : public RecordingDialogs
{
    DialogRecorder()
    {
        // Runs for each alert window while it is open and keeps "name: text" in messages. A test
        // that puts its own function here loses that record unless it calls this one too.
        onAlertWindow = [this] (juce::AlertWindow& w)
        {
            juce::String text;

            for (auto* c : w.getChildren())
                if (auto* m = dynamic_cast<MessageWithIcon*> (c))
                    text = m->getMessage();

            messages.add (w.getName() + ": " + text);
        };
    }

    juce::StringArray messages;
    // Registers the recorder as the handler for as long as it lives. As the last member it is
    // destroyed first, before the lists the handler writes to.
    platform::ScopedDialogHandler scope { *this };
};

} // namespace

TEST (MarkdownEditorPanel, TheRegistryMakesItAndItLaysOutItsBarAndEditor)
{
    EditorTile f;
    ASSERT_NE (f.panel, nullptr);
    EXPECT_EQ (f.panel->getTypeId().toString(), "Markdown Editor");

    struct Row
    {
        const char* what;
        juce::Button* button;
        int x;
    };

    // Each button is 26 pixels wide with 10 on either side, a cell of 46. A gap of 20 follows the
    // first button and the save button: 10 + 46 + 20 = 76, and 168 + 46 + 20 = 234. The settings
    // cell is set from the right edge, 800 - 46 + 10 = 764.
    const Row rows[] = {
        { "live preview", &f.panel->livePreview, 10 },  { "new", &f.panel->newFile, 76 },
        { "open", &f.panel->openFile, 122 },             { "save", &f.panel->saveFile, 168 },
        { "link", &f.panel->createLink, 234 },           { "image", &f.panel->createImage, 280 },
        { "table", &f.panel->createTable, 326 },         { "settings", &f.panel->settings, 800 - 46 + 10 },
    };

    for (const auto& r : rows)
        EXPECT_EQ (r.button->getBounds(), juce::Rectangle<int> (r.x, 18 + 10, 26, 26)) << r.what;

    // The title bar takes 18 pixels and the bar 46, so the editor starts at 64.
    EXPECT_EQ (f.panel->getEditor().getBounds(), juce::Rectangle<int> (0, 64, 800, 400 - 64));

    // Wider than 2000 the editor is centred; without title bar the bar
    // starts at the top.
    EditorTile wide (2400, 300, false);
    // The editor stops growing at 2000 pixels, and the other 400 are split into 200 on each side.
    EXPECT_EQ (wide.panel->getEditor().getBounds(), juce::Rectangle<int> (200, 46, 2000, 300 - 46));
    EXPECT_EQ (wide.panel->livePreview.getBounds(), juce::Rectangle<int> (10, 10, 26, 26));

    // A bar lower than a cell shrinks with the panel.
    EditorTile low (800, 30, false);
    // A height of 30 leaves 30 - 2 * 10 = 10 for the buttons, which keep their width. The editor
    // would get 30 - 46 = -16 and must end at 0.
    EXPECT_EQ (low.panel->livePreview.getBounds(), juce::Rectangle<int> (10, 10, 26, 10));
    EXPECT_EQ (low.panel->getEditor().getHeight(), 0);
}

TEST (MarkdownEditorPanel, F5StartsTheBoundRefreshAndCtrlSSavesAfterTheKey)
{
    DialogRecorder dialogs;
    EditorTile f;
    PlainDatabaseHolder holder;
    // Declared after the tile, so it is destroyed first: the panel has to bear that its bound
    // preview goes before it does.
    MarkdownPreview preview (holder);

    // Without a syncer F5 is handled all the same.
    EXPECT_TRUE (f.panel->keyPressed (juce::KeyPress (juce::KeyPress::F5Key)));

    f.panel->setPreview (&preview);
    ASSERT_NE (f.panel->getSyncer(), nullptr);
    // Stopped by hand so that a running timer further down can be put down to F5 and not to the
    // binding.
    f.panel->getSyncer()->stopTimer();

    // With a modifier the key is passed on and starts nothing.
    EXPECT_FALSE (f.panel->keyPressed (juce::KeyPress (juce::KeyPress::F5Key, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (f.panel->getSyncer()->isTimerRunning());

    EXPECT_TRUE (f.panel->keyPressed (juce::KeyPress (juce::KeyPress::F5Key)));
    EXPECT_TRUE (f.panel->getSyncer()->isTimerRunning());
    EXPECT_EQ (f.panel->getSyncer()->getTimerInterval(), 500);
    // With a preview bound already, the search succeeds and keeps that one.
    EXPECT_TRUE (f.panel->findPreview());
    EXPECT_EQ (f.panel->getPreview(), &preview);

    // A plain "s" has to be refused, or the letter could not be typed in the editor.
    EXPECT_FALSE (f.panel->keyPressed (juce::KeyPress ('s')));
    EXPECT_TRUE (f.panel->keyPressed (juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 's')));
    // The dialog is modal, so the save is posted as a message and not run inside the key handler.
    // No answer is queued, so the dialog counts as cancelled once it comes.
    EXPECT_TRUE (dialogs.fileChooserTitles.isEmpty()) << "the save runs after the key returns";
    EXPECT_TRUE (pumpUntil ([&] { return ! dialogs.fileChooserTitles.isEmpty(); }, 5000)) << "waited for the save dialog";
    EXPECT_EQ (dialogs.fileChooserTitles, juce::StringArray ("Save file"));
}

TEST (MarkdownEditorPanel, ANewFileMustBeItsOwnLowerCaseLinkAndComesFromTheTemplate)
{
    DialogRecorder dialogs;
    EditorTile f;
    const auto folder = freshFolder ("new-pages");

    // This name breaks both rules, with a space and with capitals. It is refused after the chooser
    // has closed and before anything is written.
    dialogs.fileAnswers.push_back ({ folder.getChildFile ("My Page.md") });
    f.panel->buttonClicked (&f.panel->newFile);
    EXPECT_EQ (dialogs.fileChooserTitles, juce::StringArray ("Create new file"));
    EXPECT_EQ (dialogs.messages,
               juce::StringArray ("No valid URL: You need to use a valid URL for the file name\nNo whitespace, no uppercase"));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (f.panel->getCurrentFile(), juce::File());

    dialogs.fileAnswers.push_back ({ folder.getChildFile ("my-page.md") });
    f.panel->buttonClicked (&f.panel->newFile);
    const auto made = folder.getChildFile ("my-page.md");
    ASSERT_TRUE (made.existsAsFile());
    EXPECT_TRUE (made.loadFileAsString().contains ("New file"));
    EXPECT_EQ (f.panel->getCurrentFile(), made);
    EXPECT_EQ (f.panel->getText(), made.loadFileAsString());
    EXPECT_EQ (f.panel->getCustomTitle(), "Editor - my-page.md");
    // The count is still 1 from the refused name, so the accepted one raised no message.
    EXPECT_EQ (dialogs.messages.size(), 1);
}

TEST (MarkdownEditorPanel, SavingAsksForAFileOrWhetherToOverwriteTheNamedOne)
{
    DialogRecorder dialogs;
    EditorTile f;
    const auto folder = freshFolder ("saved-pages");
    const auto target = folder.getChildFile ("page.md");

    // The text comes in with a "\r\n" and must be written with "\n" alone, as the read further
    // down shows.
    f.panel->setNewText ("# Title\r\nbody\n");
    // A text set directly belongs to no file, so saving asks for one. With no answer queued the
    // chooser counts as cancelled.
    f.panel->buttonClicked (&f.panel->saveFile);
    EXPECT_EQ (dialogs.fileChooserTitles, juce::StringArray ("Save file")) << "cancelled: nothing written";
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 0);

    dialogs.fileAnswers.push_back ({ target });
    f.panel->buttonClicked (&f.panel->saveFile);
    EXPECT_EQ (target.loadFileAsString(), "# Title\nbody\n");
    EXPECT_EQ (f.panel->getCurrentFile(), target);

    // The file exists now: the question names the file only.
    f.panel->getEditor().editor.getTextDocument().getCodeDocument().insertText (0, "new ");
    // The insertion has made editor and disk differ, so the content of the file tells whether the
    // No was followed.
    dialogs.alertAnswers.push_back (0);
    f.panel->buttonClicked (&f.panel->saveFile);
    ASSERT_EQ (dialogs.messages.size(), 1);
    EXPECT_EQ (dialogs.messages[0], "Overwrite file: Do you want to overwrite page.md");
    EXPECT_EQ (target.loadFileAsString(), "# Title\nbody\n");

    dialogs.alertAnswers.push_back (1);
    f.panel->buttonClicked (&f.panel->saveFile);
    EXPECT_EQ (target.loadFileAsString(), "new # Title\nbody\n");
    // Both titles stem from the first two saves, the cancelled and the accepted one. Once the
    // panel has a file, saving asks about overwriting and not for a name.
    EXPECT_EQ (dialogs.fileChooserTitles.size(), 2);
}

TEST (MarkdownEditorPanel, LoadingTitlesByFileNameAndRefusesWhatIsNoText)
{
    DialogRecorder dialogs;
    EditorTile f;
    const auto folder = freshFolder ("loaded-pages");
    const auto page = folder.getChildFile ("page.md");
    page.replaceWithText ("# Page\n", false, false, "\n");

    ASSERT_TRUE (f.panel->loadFile (page));
    EXPECT_EQ (f.panel->getCustomTitle(), "Editor - page.md");
    EXPECT_EQ (f.panel->getText(), "# Page\n");

    const auto broken = folder.getChildFile ("broken.md");
    const char bytes[] = { '#', ' ', (char) 0xc3, (char) 0x28, '\n' };
    // Writes the bytes as they stand. A write through juce::String would encode them anew and
    // leave a file that is proper text.
    broken.replaceWithData (bytes, sizeof (bytes));
    EXPECT_FALSE (f.panel->loadFile (broken));
    EXPECT_FALSE (f.panel->loadFile (folder.getChildFile ("missing.md")));
    // A failed load must leave the earlier page in place, both its text and its file; otherwise
    // the next save could write the wrong text into it.
    EXPECT_EQ (f.panel->getCurrentFile(), page);
    EXPECT_EQ (f.panel->getText(), "# Page\n");
    // One message for each of the two refused files.
    EXPECT_EQ (dialogs.messages.size(), 2);

    // A new text drops the tie to the file, so a later save asks for a name and does not replace
    // "page.md".
    f.panel->setNewText ("plain");
    EXPECT_EQ (f.panel->getCurrentFile(), juce::File());
    EXPECT_EQ (f.panel->getCustomTitle(), "Editor");
    EXPECT_EQ (f.panel->getText(), "plain");
}

// "Settings" opens the controller's settings window over the plug-in
// window the panel sits in, in the panel's look; a panel deleted while it
// is open leaves it with a look of its own.
TEST (MarkdownEditorPanel, TheSettingsButtonShowsTheSettingsInTheWindowAbove)
{
    struct Window : public juce::Component,
                    public ModalBaseWindow
    {
        Window() { setSize (900, 700); }
        // Clears the modal component while the window is still whole, since the base classes are
        // destroyed after this body.
        ~Window() override { clearModalComponent(); }
    };

    DialogRecorder dialogs;
    auto processor = createProcessorWithoutInterface();
    Window window;
    // On the heap, so that the panel can go while the window and its settings stay.
    auto tile = std::make_unique<FloatingTile> (processor.get(), nullptr, juce::var());
    tile->setContent (juce::JSON::parse (R"({"Type": "Markdown Editor"})"));
    window.addAndMakeVisible (*tile);
    tile->setBounds (0, 0, 800, 400);
    auto* panel = dynamic_cast<MarkdownEditorPanel*> (tile->getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);

    panel->buttonClicked (&panel->settings);
    auto* settings = dynamic_cast<SettingWindows*> (window.getModalComponent());
    ASSERT_NE (settings, nullptr);
    EXPECT_TRUE (settings->isShownQuasiModal());
    // The settings use the look object of the panel itself, not a copy. It must therefore be
    // exchanged when the panel goes, or the open window would be left with a dangling pointer.
    EXPECT_EQ (&settings->getLookAndFeel(), &panel->getLookAndFeel());
    EXPECT_EQ (settings->getShownCategories(), VantorSettings::Data::getAllIds()) << "an empty list: every category";

    // Turns null when the component is deleted, so the check after the reset does not read through
    // a stale pointer.
    juce::Component::SafePointer<SettingWindows> open (settings);
    tile.reset();
    ASSERT_NE (open, nullptr) << "the window owns the settings";
    EXPECT_EQ (&open->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());

    // Without a window above, or without a controller, nothing opens.
    EditorTile plain;
    // This tile has neither a controller nor a window; the next one has a controller but no
    // window. Neither may open the settings or show a message.
    plain.panel->buttonClicked (&plain.panel->settings);
    FloatingTile alone (processor.get(), nullptr, juce::var());
    alone.setContent (juce::JSON::parse (R"({"Type": "Markdown Editor"})"));
    auto* lonely = dynamic_cast<MarkdownEditorPanel*> (alone.getCurrentFloatingPanel());
    ASSERT_NE (lonely, nullptr);
    lonely->buttonClicked (&lonely->settings);
    EXPECT_TRUE (dialogs.messages.isEmpty());
}

// A FIFO named ".md" (as a device or socket would be) is refused without
// being opened: opening one for reading waits for a writer. Should the load
// block all the same, a watchdog opens the writing end after 5 s so that
// the test ends and says so instead of hanging.
TEST (MarkdownEditorPanelThreads, AFifoNamedLikeAPageIsRefusedWithoutWaiting)
{
    DialogRecorder dialogs;
    EditorTile f;
    const auto folder = freshFolder ("fifo-pages");
    const auto fifo = folder.getChildFile ("pipe.md");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0) << "mkfifo " << fifo.getFullPathName();

    std::mutex lock;
    std::condition_variable returned;
    // Guarded by the mutex, as both threads use it. The flag below is atomic because the watchdog
    // sets it without that protection being needed by the reader.
    bool done = false;
    std::atomic<bool> unblocked { false };

    std::thread watchdog ([&]
    {
        std::unique_lock<std::mutex> l (lock);

        // The predicate is checked before the wait and after each wake-up, so a load that returns
        // before the watchdog waits is not missed and a chance wake-up does not count. The result
        // is false when 5 s pass without done.
        if (! returned.wait_for (l, std::chrono::seconds (5), [&] { return done; }))
        {
            unblocked = true;
            // With O_NONBLOCK the open fails at once when nobody reads, so the watchdog cannot get
            // stuck itself. If the load is waiting, this open releases it, and the close lets its
            // read see the end of the data.
            const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

            if (fd >= 0)
                ::close (fd);
        }
    });

    f.panel->setNewText ("kept");
    const bool loaded = f.panel->loadFile (fifo);

    {
        std::lock_guard<std::mutex> l (lock);
        // Set under the lock, so the change cannot fall between the watchdog's check and its going
        // to sleep.
        done = true;
    }

    returned.notify_all();
    // A std::thread destroyed while joinable ends the program. That is why no ASSERT, which would
    // leave the function, stands between its start and this line.
    watchdog.join();

    EXPECT_FALSE (unblocked) << "loadFile waited 5 s on the FIFO";
    EXPECT_FALSE (loaded);
    EXPECT_EQ (f.panel->getText(), "kept");
    EXPECT_EQ (f.panel->getCurrentFile(), juce::File());
    EXPECT_EQ (dialogs.messages.size(), 1);
    EXPECT_TRUE (dialogs.messages[0].startsWith ("Cannot open file: ")) << dialogs.messages[0];

    // A link to a page is read as the page.
    const auto page = folder.getChildFile ("page.md");
    page.replaceWithText ("# Linked\n", false, false, "\n");
    const auto link = folder.getChildFile ("link.md");
    ASSERT_TRUE (page.createSymbolicLink (link, true));
    // The refusal goes by what the link leads to, so a link to a regular file loads like the file
    // itself.
    ASSERT_TRUE (f.panel->loadFile (link));
    EXPECT_EQ (f.panel->getText(), "# Linked\n");
}

// The chooser and the overwrite question run modally; the panel deleted
// while they are open writes and loads nothing when they answer.
TEST (MarkdownEditorPanel, APanelDeletedWhileItsChooserOrQuestionIsOpenWritesNothing)
{
    DialogRecorder dialogs;
    const auto folder = freshFolder ("deleted-panel");
    const auto page = folder.getChildFile ("page.md");
    page.replaceWithText ("kept\n", false, false, "\n");

    auto f = std::make_unique<EditorTile>();
    ASSERT_TRUE (f->panel->loadFile (page));
    // Makes the editor differ from the disk; a write after the deletion would leave "lost kept" in
    // the file.
    f->panel->getEditor().editor.getTextDocument().getCodeDocument().insertText (0, "lost ");
    // The copy of the recorder's function is taken before the assignment replaces it, so the
    // message is still recorded. Only then does the tile go, with the panel whose button is being
    // handled.
    dialogs.onAlertWindow = [&f, base = dialogs.onAlertWindow] (juce::AlertWindow& w) { base (w); f.reset(); };
    dialogs.alertAnswers.push_back (1);
    MarkdownEditorPanel* panel = f->panel;
    // Called through a copied pointer, as f is null by the time the call returns. The pointer is
    // stale afterwards and is set anew in the loop.
    panel->buttonClicked (&panel->saveFile);
    EXPECT_EQ (f, nullptr);
    EXPECT_EQ (page.loadFileAsString(), "kept\n");

    for (auto* which : { "Save file", "Create new file" })
    {
        f = std::make_unique<EditorTile>();
        // Drops any file, so the save goes through the chooser instead of the overwrite question.
        f->panel->setNewText ("unsaved");
        // Gives "save-file.md" and "create-new-file.md". Both are valid link names, so a refused
        // name cannot be the reason that no file appears.
        const auto target = folder.getChildFile (juce::String (which).replace (" ", "-").toLowerCase() + ".md");
        // The panel goes while the chooser is open, and the chooser still returns the queued file.
        // The code after it must notice and stop.
        dialogs.onChooseFiles = [&f] { f.reset(); };
        dialogs.fileAnswers.push_back ({ target });
        panel = f->panel;
        panel->buttonClicked (juce::String (which) == "Save file" ? (juce::Button*) &panel->saveFile : &panel->newFile);
        EXPECT_EQ (f, nullptr) << which;
        EXPECT_FALSE (target.exists()) << which;
    }
}

} // namespace vantor::test
