// The preset browser: its preset list and favourites database, the layout
// of its parts, browsing and loading through the columns, the flat list of
// search, tag and favourite results, the tag bar, the library column and
// the look-and-feel lookup.

#include "core/files/ExpansionHandler.h"
#include "frontend/controller/CodeHandler.h"
#include "scripting/presets/PresetFileUtils.h"
#include "scripting/presets/PresetTagCache.h"
#include "tests/core/files/ExpansionTestSupport.h"
#include "tests/ui/presets/PresetBrowserTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor
{
namespace
{

using test::PresetBrowserTest;

// Drives a browser as a user would, with clicks on rows, typed searches, tag toggles and hearts,
// and compares the columns, the files on disk and the preset service afterwards. Most tests share
// a fixture whose twelve presets form two banks of two categories with three presets each, which
// is where row counts such as 2, 6 and 12 come from. Loads, triggered button clicks and changes
// from other threads arrive through the message loop and are awaited by pumping it; direct calls
// such as toggling a tag or sending a text change synchronously are checked at once. A favourite
// is first set in the shared database object, and favoritesChanged() then stores it and refreshes
// the lists.
juce::var readJsonFile (const juce::File& f)
{
    return juce::JSON::parse (f.loadFileAsString());
}

// Compares full paths, so a preset that is missing, listed twice or out of order fails as surely
// as a foreign file.
TEST_F (PresetBrowserTest, AllPresetsHoldsTheTwelvePresetsSortedAndNothingElse)
{
    auto& b = makeBrowser();
    ASSERT_EQ (b.getRootFile(), presets().getUserPresetFolder());

    juce::StringArray expected;

    for (const auto& name : test::browserPresetNames())
        expected.add (preset (name).getFullPathName());

    // Sorted without regard to case, the order the browser's own list must have.
    expected.sort (true);

    juce::StringArray actual;

    for (const auto& f : b.getAllPresets())
        actual.add (f.getFullPathName());

    EXPECT_EQ (actual, expected);
    // Nothing has been loaded yet, and -1 stands for no selection.
    EXPECT_EQ (b.getCurrentlySelectedIndex(), -1);

    // A hidden file (by attribute, not by name) stays out as well.
    EXPECT_FALSE (b.getAllPresets().contains (root.getChildFile ("Pads/Warm/.hidden.preset")));
    EXPECT_FALSE (b.getAllPresets().contains (root.getChildFile ("Keys/Cold/x.PRESET")));
}

// Works on the static database functions alone, without a processor or a browser.
TEST (PresetBrowserData, FavoriteIdsAndTheDatabaseFile)
{
    test::FreshMachine machine;
    const auto root = machine.home.getChildFile ("Root");
    const auto night = root.getChildFile ("Pads/Warm/Night Sky.preset");
    const auto accented = root.getChildFile (juce::String::fromUTF8 ("Pads/Warm/Caf\xc3\xa9.preset"));

    for (const auto& f : { night, accented })
    {
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("<Preset/>");
    }

    // The id comes from the path parts joined with underscores, without the space and the
    // extension: Pads/Warm/Night Sky.preset gives Pads_Warm_NightSky.
    EXPECT_EQ (PresetFileUtils::getFavoriteId (night).toString(), "Pads_Warm_NightSky");
    // The accented letter cannot be part of a juce::Identifier, so this file has no id.
    EXPECT_TRUE (PresetFileUtils::getFavoriteId (accented).isNull());

    auto db = PresetBrowser::readPresetDatabase (root);
    // Without an id there is no key to store under: the call must leave the database empty instead
    // of adding an entry with a null name.
    PresetFileUtils::setFavorite (db, accented, true);
    EXPECT_FALSE (PresetFileUtils::isFavorite (db, accented));
    EXPECT_EQ (db.getDynamicObject()->getProperties().size(), 0);

    // Missing, damaged, too large and not an object: an empty database.
    const auto file = root.getChildFile ("db.json");
    // Each case puts the file into one state just before it is read; the lambdas refer to the file
    // above, so they must not outlive it.
    struct Case { const char* what; std::function<void()> write; };
    const Case cases[] = {
        { "missing", [&] { file.deleteFile(); } },
        { "damaged", [&] { file.replaceWithText ("{ \"Pads_Warm_NightSky\": { \"Favorite\": tr"); } },
        { "array", [&] { file.replaceWithText ("[ 1, 2 ]"); } },
        { "number", [&] { file.replaceWithText ("12"); } },
        { "20 MB", [&]
          {
              // Valid JSON with a true favourite in it. Only the size can make this one read as
              // empty, so a missing limit would show up in the isFavorite check.
              juce::String text ("{ \"Pads_Warm_NightSky\": { \"Favorite\": true }, \"pad\": \"");
              text << juce::String::repeatedString ("x", 20 * 1024 * 1024) << "\" }";
              file.replaceWithText (text);
          } },
    };

    for (const auto& c : cases)
    {
        c.write();
        const auto read = PresetBrowser::readPresetDatabase (root);
        // Has to hold before the next line, which uses the dynamic object without a null check.
        ASSERT_TRUE (read.isObject()) << c.what;
        EXPECT_EQ (read.getDynamicObject()->getProperties().size(), 0) << c.what;
        EXPECT_FALSE (PresetFileUtils::isFavorite (read, night)) << c.what;
    }

    // Unknown properties of an entry survive a read and a write.
    file.replaceWithText ("{ \"Pads_Warm_NightSky\": { \"Favorite\": false, \"Colour\": \"red\", \"Rating\": 4 } }");
    db = PresetBrowser::readPresetDatabase (root);
    PresetFileUtils::setFavorite (db, night, true);
    // Goes through the file again: the flag changes from false to true while the two properties
    // this code does not know stay in the entry.
    ASSERT_TRUE (PresetBrowser::writePresetDatabase (root, db));
    // JUCE's text writing uses CRLF line ends by default; the database is held to plain LF.
    EXPECT_FALSE (file.loadFileAsString().containsChar ('\r'));

    const auto written = readJsonFile (file)["Pads_Warm_NightSky"];
    EXPECT_TRUE ((bool) written["Favorite"]);
    EXPECT_EQ (written["Colour"].toString(), "red");
    EXPECT_EQ ((int) written["Rating"], 4);
    EXPECT_TRUE (PresetFileUtils::isFavorite (PresetBrowser::readPresetDatabase (root), night));

    // No root folder: nothing written.
    EXPECT_FALSE (PresetBrowser::writePresetDatabase (machine.home.getChildFile ("Missing"), db));
}

// Follows one click on a row's heart from the button to the database in memory and on to the file.
TEST_F (PresetBrowserTest, AFavouriteToggleWritesTheDatabaseAtOnce)
{
    PresetBrowser::Options o;
    // With one column the preset column lists every preset, so the row exists without choosing a
    // bank and a category first.
    o.numColumns = 1;
    auto& b = makeBrowser (o);
    auto& model = column (2).getModel();
    const auto night = preset ("Pads/Warm/Night Sky");
    const auto row = model.getIndexForFile (night);
    ASSERT_GE (row, 0);

    // Given no existing component, the model makes a new one that belongs to the caller, hence the
    // unique_ptr.
    std::unique_ptr<juce::Component> c (model.refreshComponentForRow (row, false, nullptr));
    auto* overlay = dynamic_cast<PresetBrowserColumn::ColumnListModel::FavoriteOverlay*> (c.get());
    ASSERT_NE (overlay, nullptr);
    EXPECT_FALSE (overlay->getButton().getToggleState());

    // triggerClick() only posts the click. The state changes once messages are pumped, so the
    // overlay has to stay alive until then.
    overlay->getButton().triggerClick();
    test::pumpUntil ([&] { return overlay->getButton().getToggleState(); }, 2000);
    EXPECT_TRUE (overlay->getButton().getToggleState());
    EXPECT_TRUE (PresetFileUtils::isFavorite (b.getFavoriteDatabase(), night));

    // On disk before the browser goes.
    EXPECT_TRUE ((bool) readJsonFile (root.getChildFile ("db.json"))["Pads_Warm_NightSky"]["Favorite"]);
}

// A "db.json" that is there but cannot be read (damaged, over the size
// limit, no object) reads as an empty database; the browser writes neither
// that empty one nor the favourites toggled in this session over it (the
// first toggle replaced it, and every other entry was lost). The toggle
// holds in memory, and the console says why the file is left.
TEST_F (PresetBrowserTest, ADatabaseItCouldNotReadIsLeftAsItIsWhenAFavouriteChanges)
{
    const auto file = root.getChildFile ("db.json");
    // On its own this text breaks off after the comma, which makes the damaged case; with the
    // padding and closing brace added it is valid JSON that is merely too long.
    const juce::String entry ("{ \"Pads_Warm_NightSky\": { \"Favorite\": true }, ");

    struct Case
    {
        const char* what;
        juce::String text;
    };

    const Case cases[] = {
        { "damaged", entry },
        { "17 MB", entry + "\"pad\": \"" + juce::String::repeatedString ("x", 17 * 1024 * 1024) + "\" }" },
        { "an array", "[ { \"Favorite\": true } ]" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Written before the browser is made, so that the browser meets the unreadable file when
        // it reads its database.
        ASSERT_TRUE (file.replaceWithText (c.text));
        // Kept as raw bytes, so that even a rewrite with the same meaning but other spacing or
        // line ends counts as a change.
        juce::MemoryBlock before;
        ASSERT_TRUE (file.loadFileAsData (before));

        auto& b = makeBrowser();
        EXPECT_EQ (b.getFavoriteDatabase().getDynamicObject()->getProperties().size(), 0);

        const auto bell = preset ("Keys/Cold/Bell");
        // Changes the database object in memory only; the call after it is the one that would
        // store it.
        PresetFileUtils::setFavorite (column (2).getModel().getDatabase(), bell, true);
        b.favoritesChanged();
        EXPECT_TRUE (PresetFileUtils::isFavorite (b.getFavoriteDatabase(), bell)) << "kept in memory";
        // Destroyed before the file is compared, so a write from the destructor would be noticed
        // as well as one from favoritesChanged().
        browser = nullptr;

        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        EXPECT_TRUE (after == before) << "the file was changed";
        const auto told = "Favourites are not saved: " + file.getFullPathName();
        // The console text is awaited with pumping, since it need not be there when
        // favoritesChanged() returns.
        EXPECT_TRUE (test::pumpUntil ([&] { return p->getConsoleHandler().getConsoleData().getAllContent().contains (told); }, 5000))
            << "the console never said why the file was left";
    }

    // A missing file is made at the first favourite.
    ASSERT_TRUE (file.deleteFile());
    // A new browser finds no file at all this time. That counts as an empty database that may be
    // written, unlike one that is present but unreadable.
    makeBrowser();
    PresetFileUtils::setFavorite (column (2).getModel().getDatabase(), preset ("Keys/Cold/Bell"), true);
    browser->favoritesChanged();
    EXPECT_TRUE ((bool) readJsonFile (file)["Keys_Cold_Bell"]["Favorite"]);
}

TEST_F (PresetBrowserTest, ClearingAFavouriteInTheFavouritesListFromItsOwnHeart)
{
    // The list shows favourites only: clearing one refreshes the list,
    // which replaces the row's overlay while its heart is still reporting
    // the click.
    auto& b = makeBrowser();
    const auto night = preset ("Pads/Warm/Night Sky");
    PresetFileUtils::setFavorite (column (2).getModel().getDatabase(), night, true);
    b.favoritesChanged();
    // Switches the browser to favourites only; the posted click is awaited before the rows are
    // looked at.
    b.getFavoriteButton().triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return b.getFavoriteButton().getToggleState(); }, 2000)) << "the favourites toggle";
    ASSERT_EQ (rowNames (2), juce::StringArray ({ "Night Sky" }));

    auto& list = column (2).getListBox();
    // Brings the list's row components up to date, as the overlay is taken from the row on display
    // and not made by hand.
    list.updateContent();
    auto* overlay = dynamic_cast<PresetBrowserColumn::ColumnListModel::FavoriteOverlay*> (list.getComponentForRowNumber (0));
    ASSERT_NE (overlay, nullptr);
    ASSERT_TRUE (overlay->getButton().getToggleState());

    // Called directly, so the list refresh happens inside the overlay's own handler. The overlay
    // pointer must not be used after this line, because the refresh may have deleted the object.
    overlay->buttonClicked (&overlay->getButton());

    EXPECT_FALSE (PresetFileUtils::isFavorite (b.getFavoriteDatabase(), night));
    // Night Sky was the only favourite, so the refreshed list is empty.
    EXPECT_EQ (column (2).getModel().getNumRows(), 0);
    EXPECT_FALSE ((bool) readJsonFile (root.getChildFile ("db.json"))["Pads_Warm_NightSky"]["Favorite"]);
}

// Pins the pixel layout at 810 x 500 first, then the column widths at 1000 pixels for several
// column counts and ratios.
TEST_F (PresetBrowserTest, TheLayoutOfTheTopRowNoteLineTagBarAndColumns)
{
    auto& b = makeBrowser();
    // The tag bar takes its own strip between the note line and the columns, so the positions
    // below assume that there are tags.
    ASSERT_EQ (b.getTagList().getNumTags(), 2);

    // The right edge is 707 + 100 = 807, which leaves 3 pixels of the 810, the same margin the
    // More button has on the left.
    EXPECT_EQ (b.getSaveButton().getBounds(), juce::Rectangle<int> (707, 6, 100, 30));
    EXPECT_EQ (b.getMoreButton().getBounds(), juce::Rectangle<int> (3, 6, 100, 30));
    EXPECT_EQ (b.getFavoriteButton().getBounds(), juce::Rectangle<int> (103, 6, 30, 30));
    // Fills what the buttons leave: it starts 10 pixels after the favourite button's end at 133,
    // and 143 + 564 = 707 is where the save button begins.
    EXPECT_EQ (b.getSearchBar().getBounds(), juce::Rectangle<int> (143, 6, 564, 30));
    EXPECT_EQ (b.getNoteLabel().getBounds(), juce::Rectangle<int> (6, 45, 798, 30));
    EXPECT_EQ (b.getTagList().getBounds(), juce::Rectangle<int> (3, 80, 804, 30));
    // A third of 810 is 270, less 4 gives 266. The third column starts at 5 + 2 x 270 = 545 and
    // ends at 805, 5 pixels before the edge.
    EXPECT_EQ (column (0).getBounds(), juce::Rectangle<int> (5, 112, 266, 383));
    EXPECT_EQ (column (2).getBounds(), juce::Rectangle<int> (545, 112, 260, 383));
    // The field leaves 24 pixels free at the left of the bar: 564 - 24 = 540.
    EXPECT_EQ (b.getSearchBar().getInputLabel().getBounds(), juce::Rectangle<int> (24, 0, 540, 30));

    // Ratios: per visible column, each limited to 0 ... 1, of the whole width.
    struct Case { int numColumns; juce::Array<juce::var> ratios; std::vector<int> widths; };
    // At 1000 pixels 0.2 gives 200 - 4 = 196 and 0.3 gives 296; the last column gets 1000 - 500 -
    // 10 = 490. Three ratios for two columns do not fit and are ignored, so both get half. A ratio
    // of 1.5 counts as 1 and leaves the other column no width. Seven columns become three of 333,
    // that is 329, 329 and 324, and zero becomes one.
    const Case cases[] = {
        { 3, { 0.2, 0.3, 0.5 }, { 196, 296, 490 } },
        { 2, { 0.2, 0.3, 0.5 }, { 496, 490 } },
        { 2, { 1.5, 0.5 }, { 990 } },
        { 7, {}, { 329, 329, 324 } },
        { 0, {}, { 990 } },
    };

    for (const auto& c : cases)
    {
        PresetBrowser::Options o;
        o.numColumns = c.numColumns;
        o.columnWidthRatios = c.ratios;
        // The same browser takes all cases in turn, so each one also shows that nothing of the
        // previous ratios remains.
        b.setOptions (o);
        b.setSize (1000, 500);

        std::vector<int> widths;

        // Collects only columns that can be seen. With two columns these are the first and the
        // third, as the middle one is hidden.
        for (int i = 0; i < 3; ++i)
            if (column (i).isVisible() && column (i).getWidth() > 0)
                widths.push_back (column (i).getWidth());

        EXPECT_EQ (widths, c.widths) << c.numColumns << " columns";
        EXPECT_EQ (b.getNumColumns(), juce::jlimit (1, 3, c.numColumns));
    }

    // Rows of a 13-pixel font with a padding of 4.6 are 30 pixels high.
    PresetBrowser::Options o;
    o.font = juce::Font (13.0f);
    o.columnRowPadding = { 0, 4.6, 4.6, 4.6 };
    b.setOptions (o);
    EXPECT_EQ (column (0).getListBox().getRowHeight(), 30);
    EXPECT_EQ (column (2).getListBox().getRowHeight(), 30);

    // A list-area offset of three entries counts the fourth as 0.
    auto& bank = column (0);
    // Taken before the offset is set, so the expectation is relative: 2 right, 3 down, 4 narrower
    // and the same height.
    const auto before = bank.getListArea();
    bank.setListAreaOffset ({ 2, 3, -4 });
    EXPECT_EQ (bank.getListArea(), juce::Rectangle<int> (before.getX() + 2, before.getY() + 3, before.getWidth() - 4, before.getHeight()));
}

// Uses one browser with one, two and three columns in turn. The later steps build on the preset
// loaded by the earlier ones, so their order matters.
TEST_F (PresetBrowserTest, BrowsingColumnsAndLoadingAPreset)
{
    PresetBrowser::Options o;
    o.numColumns = 1;
    auto& b = makeBrowser (o);

    // One column lists every preset under the root.
    EXPECT_FALSE (column (0).isVisible());
    // Compares the entries themselves, so the flat column must also keep the order of the
    // browser's preset list.
    EXPECT_EQ (column (2).getModel().getEntries(), b.getAllPresets());

    // Two columns: a bank and its presets; a preset right in a bank folder
    // selects that bank.
    o.numColumns = 2;
    b.setOptions (o);
    EXPECT_TRUE (column (0).isVisible());
    EXPECT_FALSE (column (1).isVisible());
    EXPECT_EQ (rowNames (0), juce::StringArray ({ "Keys", "Pads" }));
    ASSERT_TRUE (clickRow (0, root.getChildFile ("Pads")));
    // Two columns skip the category level: the bank's two categories with three presets each are
    // listed together.
    EXPECT_EQ (column (2).getModel().getNumRows(), 6);

    const auto direct = root.getChildFile ("Keys/Direct.preset");
    ASSERT_TRUE (UserPresetFiles::saveUserPreset (p->getRootChain(), direct, false));
    // The browser's list was built before this file was saved. Without the rebuild the file has no
    // index, and the wait below would run into its timeout.
    b.rebuildAllPresets();
    presets().loadPresetFile (direct);
    ASSERT_TRUE (waitForCurrentFile (direct));
    EXPECT_EQ (column (0).getSelectedFile(), root.getChildFile ("Keys"));
    // The preset column is rooted at the bank folder itself, since this preset has no category
    // folder above it.
    EXPECT_EQ (column (2).getCurrentRoot(), root.getChildFile ("Keys"));
    EXPECT_EQ (column (2).getSelectedFile(), direct);

    // Three columns: bank, category, preset; a click loads it.
    o.numColumns = 3;
    b.setOptions (o);
    ASSERT_TRUE (clickRow (0, root.getChildFile ("Pads")));
    EXPECT_EQ (rowNames (1), juce::StringArray ({ "Cold", "Warm" }));
    // With a bank but no category chosen, the preset column has nothing to list and says what is
    // needed next.
    EXPECT_EQ (column (2).getHintText(), "Select a Category");
    ASSERT_TRUE (clickRow (1, root.getChildFile ("Pads/Warm")));
    EXPECT_EQ (rowNames (2), juce::StringArray ({ "Amber", "Ember", "Night Sky" }));

    const auto night = preset ("Pads/Warm/Night Sky");
    // Written before the click, because the note shown afterwards is the one found when the preset
    // loads.
    PresetFileUtils::writeNotes (night, "Slow and wide");
    // Disabled by hand, so that the check after loading proves that the load enables it again.
    b.getSaveButton().setEnabled (false);
    ASSERT_TRUE (clickRow (2, night));
    ASSERT_TRUE (waitForCurrentFile (night));
    EXPECT_EQ (b.getNoteLabel().getText(), "Slow and wide");
    EXPECT_TRUE (b.getSaveButton().isEnabled());
    EXPECT_EQ (column (2).getSelectedFile(), night);

    // Stepping moves the selection in every column.
    presets().loadNeighbourPreset (true, false);
    // Waits for any other file instead of a particular one; the neighbour is read afterwards and
    // the checks are derived from its folders.
    ASSERT_TRUE (test::pumpUntil ([&] { return presets().getCurrentlyLoadedFile() != night; }, 10000));
    const auto stepped = presets().getCurrentlyLoadedFile();
    ASSERT_TRUE (waitForCurrentFile (stepped));
    EXPECT_EQ (column (0).getSelectedFile(), stepped.getParentDirectory().getParentDirectory());
    EXPECT_EQ (column (1).getSelectedFile(), stepped.getParentDirectory());
    EXPECT_EQ (column (2).getSelectedFile(), stepped);

    // A row whose file vanished loads nothing and keeps note and index.
    const auto index = b.getCurrentlySelectedIndex();
    const auto note = b.getNoteLabel().getText();
    ASSERT_TRUE (clickRow (0, stepped.getParentDirectory().getParentDirectory()));
    ASSERT_TRUE (clickRow (1, stepped.getParentDirectory()));
    // Picks a row other than the loaded preset, so the file deleted next is not the one that must
    // stay current.
    const auto gone = column (2).getModel().getFileForIndex (0) == stepped ? column (2).getModel().getFileForIndex (1)
                                                                            : column (2).getModel().getFileForIndex (0);
    // The column is not refreshed after this, so its model still has a row for the missing file
    // and the click can hit it.
    ASSERT_TRUE (gone.deleteFile());
    // Choosing the bank and the category again may have changed the label. Setting it back makes
    // the final check about the click on the missing file alone.
    b.getNoteLabel().setText (note, juce::dontSendNotification);
    ASSERT_TRUE (clickRow (2, gone));
    // There is no event to wait for when nothing should happen, so a load posted by mistake gets
    // 100 ms to show itself.
    test::pumpFor (100);
    EXPECT_EQ (presets().getCurrentlyLoadedFile(), stepped);
    EXPECT_EQ (b.getCurrentlySelectedIndex(), index);
    EXPECT_EQ (b.getNoteLabel().getText(), note);

    // The timer's refresh shows a preset added on disk.
    const auto added = stepped.getParentDirectory().getChildFile ("Added.preset");
    ASSERT_TRUE (UserPresetFiles::saveUserPreset (p->getRootChain(), added, false));
    // Saving a file does not by itself change a column's rows; they are as old as the last
    // refresh.
    EXPECT_LT (column (2).getModel().getIndexForFile (added), 0);
    column (2).setVisible (true);
    // Called directly, so the test does not depend on when the timer would fire.
    column (2).timerCallback();
    EXPECT_GE (column (2).getModel().getIndexForFile (added), 0);
}

// Records the calls a column makes to its listener.
struct ColumnCalls : public PresetBrowserColumn::ColumnListModel::Listener
{
    // Keeps column, row and file in call order and leaves out the last argument. Nothing is
    // loaded, so a call reaching this listener has no further effect.
    void selectionChanged (int c, int r, const juce::File& f, bool) override { calls.add ({ c, r, f }); }
    void deleteEntry (int, const juce::File&) override {}
    void renameEntry (int, int, const juce::String&) override {}

    struct Call { int column, row; juce::File file; };
    juce::Array<Call> calls;
};

// Separates moving the highlight from choosing a row: arrow keys report nothing to the listener,
// Return reports the highlighted row once.
TEST_F (PresetBrowserTest, ArrowKeysMoveTheHighlightAndReturnLoads)
{
    PresetBrowser::Options o;
    o.numColumns = 1;
    makeBrowser (o);
    // Declared before the column that keeps a pointer to it, so it is destroyed after that column.
    ColumnCalls calls;

    // A column of its own that reports to the recorder.
    PresetBrowserColumn c (p.get(), browser.get(), 2, root, &calls);
    // Without folders and with recursive search the column becomes one flat list of all twelve
    // presets. Both are set before the root directory is, which is when the rows are filled.
    c.getModel().setDisplayDirectories (false);
    c.getModel().setAllowRecursiveSearch (true);
    c.setSize (200, 400);
    c.setNewRootDirectory (root);
    ASSERT_EQ (c.getModel().getNumRows(), 12);

    auto& list = c.getListBox();
    list.selectRow (0);
    list.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    list.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    list.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    // From row 0 the keys go to 1, 2 and back to 1.
    EXPECT_EQ (list.getSelectedRow(), 1);
    EXPECT_TRUE (calls.calls.isEmpty());

    list.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_EQ (calls.calls.size(), 1);
    EXPECT_EQ (calls.calls[0].column, 2);
    EXPECT_EQ (calls.calls[0].row, 1);
    EXPECT_EQ (calls.calls[0].file, c.getModel().getFileForIndex (1));

    // In the browser's own preset column Return loads the highlighted preset.
    auto& presetList = column (2).getListBox();
    // The browser has one column here, so row 3 of its preset column is entry 3 of its whole
    // preset list.
    presetList.selectRow (3);
    presetList.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (waitForCurrentFile (browser->getAllPresets()[3]));

    // A click whose mouse moved between press and release is no click.
    const juce::Point<float> down (2.0f, 2.0f), up (2.0f, 40.0f);
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent dragged (juce::Desktop::getInstance().getMainMouseSource(), up, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                    &list, &list, now, down, now, 1, true);
    // The event was pressed at y = 2, released at y = 40 and is marked as dragged. The model must
    // drop it, so the call count stays at 1.
    c.getModel().listBoxItemClicked (2, dragged);
    EXPECT_EQ (calls.calls.size(), 1);
}

// Covers the three filters one after the other. Each is switched off before the next begins, so
// the row counts belong to a single filter.
TEST_F (PresetBrowserTest, SearchTagsAndFavouritesGiveAFlatList)
{
    auto& b = makeBrowser();
    auto& search = b.getSearchBar().getInputLabel();

    // Sent synchronously, so the browser has applied the search when the call returns and nothing
    // needs pumping.
    search.setText ("Sky", juce::sendNotificationSync);
    EXPECT_TRUE (b.isShowingOnlyPresets());
    // The text is searched for anywhere in a path, so it is wrapped in wildcards; an empty text
    // leaves just the one star.
    EXPECT_EQ (b.getCurrentWildcard(), "*Sky*");
    EXPECT_FALSE (column (0).isVisible());
    EXPECT_EQ (rowNames (2), juce::StringArray ({ "Ice Sky", "Night Sky" }));

    // A text found only in a bank's name finds every preset of the bank.
    search.setText ("keys", juce::sendNotificationSync);
    // Lower-case "keys" finds the bank "Keys", so case does not matter: 2 categories x 3 presets.
    EXPECT_EQ (column (2).getModel().getNumRows(), 6);

    search.setText ({}, juce::sendNotificationSync);
    EXPECT_FALSE (b.isShowingOnlyPresets());
    EXPECT_EQ (b.getCurrentWildcard(), "*");
    EXPECT_TRUE (column (0).isVisible());

    // Tags: both selected tags must be on a preset.
    PresetFileUtils::writeTags (preset ("Pads/Warm/Night Sky"), { "Dark", "Bright" });
    PresetFileUtils::writeTags (preset ("Pads/Cold/Frost"), { "Bright" });
    PresetFileUtils::writeTags (preset ("Keys/Cold/Bell"), { "Bright" });
    // The tags were written straight into the preset files. The tag filter works from the cache,
    // which has to be rebuilt to know them.
    presets().getTagCache().rebuild();

    auto& tags = b.getTagList();
    tags.toggleTag (tags.getTag ("Bright"));
    EXPECT_TRUE (b.isShowingOnlyPresets());
    EXPECT_EQ (rowNames (2), juce::StringArray ({ "Bell", "Frost", "Night Sky" }));
    tags.toggleTag (tags.getTag ("Dark"));
    // Bright alone had three presets; of these only Night Sky also carries Dark.
    EXPECT_EQ (rowNames (2), juce::StringArray ({ "Night Sky" }));
    tags.toggleTag (tags.getTag ("Bright"));
    // Dark alone is still selected, and a single preset carries it.
    EXPECT_EQ (column (2).getModel().getNumRows(), 1);
    tags.toggleTag (tags.getTag ("Dark"));
    EXPECT_FALSE (b.isShowingOnlyPresets());

    // Rebuilt tag buttons show the selection the filter still holds.
    tags.toggleTag (tags.getTag ("Dark"));
    // Replaces the tag buttons, so pointers taken earlier may be stale; the tags are looked up by
    // name again below.
    tags.rebuildTags();
    EXPECT_TRUE (tags.getTag ("Dark")->selected);
    EXPECT_FALSE (tags.getTag ("Bright")->selected);
    tags.toggleTag (tags.getTag ("Dark"));

    // Favourites only: empty at first.
    b.getFavoriteButton().triggerClick();
    test::pumpUntil ([&] { return b.getFavoriteButton().getToggleState(); }, 2000);
    ASSERT_TRUE (b.getFavoriteButton().getToggleState());
    EXPECT_TRUE (b.isShowingOnlyPresets());
    EXPECT_EQ (column (2).getModel().getNumRows(), 0);
    EXPECT_EQ (column (2).getHintText(), "No results");

    auto& model = column (2).getModel();
    // Sets the flag in the database the column filters by. The list stays as it is until
    // favoritesChanged() refreshes it.
    PresetFileUtils::setFavorite (model.getDatabase(), preset ("Pads/Warm/Night Sky"), true);
    b.favoritesChanged();
    EXPECT_EQ (rowNames (2), juce::StringArray ({ "Night Sky" }));

    PresetBrowser::Options o;
    o.fullPathFavorites = true;
    b.setOptions (o);
    // The row name is now the path below the root, extension included, and setOptions() has kept
    // the favourites filter on.
    EXPECT_EQ (rowNames (2), juce::StringArray ({ "Pads/Warm/Night Sky.preset" }));

    // Outside result mode the empty favourites column asks for a preset.
    PresetFileUtils::setFavorite (model.getDatabase(), preset ("Pads/Warm/Night Sky"), false);
    b.favoritesChanged();
    column (2).setResultBar (false);
    EXPECT_EQ (column (2).getHintText(), "Add a Preset");
}

// The root lies in folders called "Sky" and "Root". Matching against full paths would find all
// twelve presets, so only the part below the root may count.
TEST (PresetBrowserSearch, TheRootsOwnFoldersNeverMatch)
{
    test::FreshMachine machine;
    // Created after the machine and so destroyed before it; the browser and the model below follow
    // in the same way.
    auto p = test::createBrowserInstrument();
    const auto root = machine.home.getChildFile ("Sky/Root");
    test::writeBrowserPresets (*p, root);

    PresetBrowser b (p.get());
    // A model used without a column or a listener. It gets its root and flags by hand and fills
    // its rows only in refreshEntries().
    PresetBrowserColumn::ColumnListModel model (&b, 2, nullptr);
    model.setTotalRoot (root);
    model.setDisplayDirectories (false);
    model.setSearchText ("Sky");
    model.refreshEntries();
    // Ice Sky and Night Sky, the two presets with the word in their own names.
    EXPECT_EQ (model.getNumRows(), 2);

    model.setSearchText ("Root");
    model.refreshEntries();
    EXPECT_EQ (model.getNumRows(), 0);
    EXPECT_TRUE (model.isEmpty());
}

// The same toggleTag() call does two jobs: outside edit mode it selects a tag for the filter, in
// edit mode it adds the tag to the loaded preset or takes it away.
TEST_F (PresetBrowserTest, TagBarEditModeWritesTheLoadedPreset)
{
    auto& b = makeBrowser();
    auto& tags = b.getTagList();
    // There is nothing to edit before a preset is loaded, so the edit button is hidden until then.
    EXPECT_FALSE (tags.getEditButton().isVisible());

    const auto night = preset ("Pads/Warm/Night Sky");
    presets().loadPresetFile (night);
    ASSERT_TRUE (waitForCurrentFile (night));
    EXPECT_TRUE (tags.getEditButton().isVisible());

    tags.getEditButton().triggerClick();
    test::pumpUntil ([&] { return tags.isInEditMode(); }, 2000);
    ASSERT_TRUE (tags.isInEditMode());

    auto* dark = tags.getTag ("Dark");
    // "active" tells that the loaded preset has the tag, whereas "selected" belongs to the filter.
    EXPECT_FALSE (dark->active);
    tags.toggleTag (dark);
    EXPECT_TRUE (dark->active);
    // File and cache are both checked right after the toggle, as the filter would otherwise go on
    // working with old tags.
    EXPECT_EQ (PresetFileUtils::getTags (night), juce::StringArray ({ "Dark" }));
    EXPECT_EQ (presets().getTagCache().getCachedTags (night).size(), 1);
    // An edit must not turn on the filter as a side effect.
    EXPECT_TRUE (tags.getSelectedTags().isEmpty());

    tags.toggleTag (dark);
    EXPECT_FALSE (dark->active);
    EXPECT_TRUE (PresetFileUtils::getTags (night).isEmpty());
    EXPECT_TRUE (presets().getTagCache().getCachedTags (night).isEmpty());

    // Tags edited while a tag filter is on: the filter goes on listing the
    // presets that carry its tags, the edited one among them.
    PresetFileUtils::writeTags (preset ("Pads/Cold/Frost"), { "Bright" });
    b.getTagCache().rebuild();
    tags.getEditButton().triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return ! tags.isInEditMode(); }, 2000)) << "edit mode off";
    // Edit mode is off again here, so this selects the filter and lists Frost, the only preset
    // with the tag so far.
    tags.toggleTag (tags.getTag ("Bright"));
    EXPECT_EQ (rowNames (2), juce::StringArray ({ "Frost" }));
    tags.getEditButton().triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return tags.isInEditMode(); }, 2000)) << "edit mode on";
    // Now in edit mode, the same tag goes onto the loaded Night Sky while it stays selected as the
    // filter.
    tags.toggleTag (tags.getTag ("Bright"));
    EXPECT_EQ (PresetFileUtils::getTags (night), juce::StringArray ({ "Bright" }));
    // The refresh applies the filter again with the changed tags, which lets Night Sky join Frost
    // and, after the next toggle, leave again.
    column (2).timerCallback();
    EXPECT_EQ (rowNames (2), juce::StringArray ({ "Frost", "Night Sky" }));
    tags.toggleTag (tags.getTag ("Bright"));
    column (2).timerCallback();
    EXPECT_EQ (rowNames (2), juce::StringArray ({ "Frost" }));

    // A bar narrower than its tags gives the later ones no width.
    tags.setSize (120, 30);
    // At 120 pixels there is room for the first tag only; the second one stays in the list but
    // gets a width of 0.
    EXPECT_GT (tags.getTag (0)->getWidth(), 0);
    EXPECT_EQ (tags.getTag (1)->getWidth(), 0);

    // Registering a listener twice keeps one entry.
    const auto before = tags.getNumTagListeners();
    // The browser already listens to its tag list, so this is the second registration; a duplicate
    // entry would call it twice for one change.
    tags.addTagListener (&b);
    EXPECT_EQ (tags.getNumTagListeners(), before);
}

// A label reports a text change only when the text differs. Return on an unchanged text therefore
// needs a way of its own to refresh the results.
TEST_F (PresetBrowserTest, ReturnInTheSearchFieldWithoutAChangeRefreshes)
{
    auto& b = makeBrowser();
    auto& search = b.getSearchBar().getInputLabel();
    search.setText ("Sky", juce::sendNotificationSync);
    ASSERT_EQ (column (2).getModel().getNumRows(), 2);

    const auto added = root.getChildFile ("Keys/Warm/Sky High.preset");
    ASSERT_TRUE (UserPresetFiles::saveUserPreset (p->getRootChain(), added, false));
    // Still the two old results, which proves that the third one found below comes from the Return
    // key.
    EXPECT_EQ (column (2).getModel().getNumRows(), 2);

    // The editor takes the focus, which a component has only on screen.
    b.addToDesktop (0);
    b.setVisible (true);
    search.showEditor();
    auto* editor = search.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // Ice Sky, Night Sky and the new Sky High.
    EXPECT_TRUE (test::pumpUntil ([&] { return column (2).getModel().getNumRows() == 3; }, 2000));
    // Return also closes the editor. Its pointer must not be used from here on.
    EXPECT_EQ (search.getCurrentTextEditor(), nullptr);
}

// Hands the column the very pointer it already has. Replacing the model must not delete it in that
// case, and its two bank rows must still be there.
TEST_F (PresetBrowserTest, SettingTheSameModelAgainKeepsIt)
{
    auto& b = makeBrowser();
    auto& bank = column (0);
    auto* model = &bank.getModel();
    bank.setModel (model, b.getRootFile());
    EXPECT_EQ (&bank.getModel(), model);
    EXPECT_EQ (model->getNumRows(), 2);
}

// Goes through the chosen libraries in the library column first, then through a browser without
// that column, which follows the processor's current library instead.
TEST (PresetBrowserLibraries, TheLibraryColumnReRootsTheColumns)
{
    test::FreshMachine machine;
    const auto folder = test::expansionFolderOf (machine);
    // Both libraries are written before the instrument is made, so its expansion handler already
    // knows them when the test asks for their number.
    const auto alpha = test::writeFileBasedExpansion (folder, "Alpha", "Alpha");
    const auto beta = test::writeFileBasedExpansion (folder, "Beta", "Beta");

    auto p = test::createBrowserInstrument();
    auto& expansions = p->getExpansionHandler();
    ASSERT_EQ (expansions.getNumExpansions(), 2);
    p->getUserPresetHandler().setTagList ({ "Bright" });

    const auto alphaPresets = alpha.getChildFile ("UserPresets");
    const auto betaPresets = beta.getChildFile ("UserPresets");
    test::writeBrowserPresets (*p, alphaPresets);
    const auto betaPreset = betaPresets.getChildFile ("Lead/Mono/Saw.preset");
    betaPreset.getParentDirectory().createDirectory();
    ASSERT_TRUE (UserPresetFiles::saveUserPreset (p->getRootChain(), betaPreset, false));
    // Gives Beta a favourite of its own, by which the test can tell whose database the browser has
    // read.
    betaPresets.getChildFile ("db.json").replaceWithText ("{ \"Lead_Mono_Saw\": { \"Favorite\": true } }");

    auto b = std::make_unique<PresetBrowser> (p.get());
    PresetBrowser::Options o;
    o.showExpansionsAsColumn = true;
    b->setOptions (o);

    // The library column has index -1, in front of the bank column 0, and exists only with the
    // option set above.
    auto* libraries = b->getColumn (-1);
    ASSERT_NE (libraries, nullptr);
    ASSERT_EQ (libraries->getModel().getNumRows(), 2);
    EXPECT_EQ (libraries->getModel().getItemName (0), "Alpha");

    // Clicks through the library column's pointer, which is valid only as long as this first
    // browser lives.
    const auto click = [&] (int row)
    {
        const juce::Point<float> pos (2.0f, 2.0f);
        const auto now = juce::Time::getCurrentTime();
        auto& list = libraries->getListBox();
        libraries->getModel().listBoxItemClicked (row, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                                         &list, &list, now, pos, now, 1, false));
    };

    // Alpha: its presets, a favourite set there is written at once.
    click (0);
    EXPECT_EQ (b->getRootFile(), alphaPresets);
    EXPECT_EQ (b->getCurrentExpansion(), expansions.getExpansion (0));
    EXPECT_EQ (b->getAllPresets().size(), 12);
    EXPECT_EQ (b->getColumn (0)->getModel().getNumRows(), 2);

    const auto night = alphaPresets.getChildFile ("Pads/Warm/Night Sky.preset");
    // Belongs to Alpha's columns. After the change to Beta the model is fetched from the column
    // again instead of using this reference.
    auto& presetModel = b->getColumn (2)->getModel();
    PresetFileUtils::setFavorite (presetModel.getDatabase(), night, true);
    b->favoritesChanged();
    // The database file lies in the library's own preset folder, not in the product's.
    EXPECT_TRUE ((bool) readJsonFile (alphaPresets.getChildFile ("db.json"))["Pads_Warm_NightSky"]["Favorite"]);

    // The tag filter looks at the chosen library's presets, though the
    // user-preset service's root is still the product's folder.
    ASSERT_NE (p->getUserPresetHandler().getPresetRootFolder(), alphaPresets);
    PresetFileUtils::writeTags (night, { "Bright" });
    auto& tags = b->getTagList();
    tags.toggleTag (tags.getTag ("Bright"));
    EXPECT_EQ (b->getColumn (2)->getModel().getNumRows(), 1);
    // Alpha's file and not the product's, although the same relative path could exist under both
    // roots.
    EXPECT_EQ (b->getColumn (2)->getModel().getFileForIndex (0), night);
    tags.toggleTag (tags.getTag ("Bright"));
    EXPECT_FALSE (b->isShowingOnlyPresets());

    // Beta: the old root's database is on disk, Beta's is read.
    PresetFileUtils::setFavorite (presetModel.getDatabase(), alphaPresets.getChildFile ("Pads/Cold/Frost.preset"), true);
    // The favourite set just before was not followed by favoritesChanged(), so it can reach
    // Alpha's file only because changing the library stores the old database first.
    click (1);
    EXPECT_TRUE ((bool) readJsonFile (alphaPresets.getChildFile ("db.json"))["Pads_Cold_Frost"]["Favorite"]);
    EXPECT_EQ (b->getRootFile(), betaPresets);
    EXPECT_TRUE (PresetFileUtils::isFavorite (b->getColumn (2)->getModel().getDatabase(), betaPreset));
    EXPECT_FALSE (PresetFileUtils::isFavorite (b->getColumn (2)->getModel().getDatabase(), night));

    // The library reported current again keeps the models and reads
    // nothing.
    auto* bankModel = &b->getColumn (0)->getModel();
    // Empties the file behind the browser's back. Had the repeated selection read it again, Beta's
    // favourite would be gone in the check below.
    betaPresets.getChildFile ("db.json").replaceWithText ("{}");
    b->selectionChanged (-1, 1, beta, false);
    EXPECT_EQ (&b->getColumn (0)->getModel(), bankModel);
    EXPECT_TRUE (PresetFileUtils::isFavorite (b->getColumn (2)->getModel().getDatabase(), betaPreset));

    // Clicking it again clears the selection and empties the columns.
    click (1);
    // No library means no root at all here; the browser does not fall back to the product's preset
    // folder while it has a library column.
    EXPECT_EQ (b->getRootFile(), juce::File());
    EXPECT_EQ (b->getCurrentExpansion(), nullptr);
    EXPECT_EQ (b->getColumn (0)->getModel().getNumRows(), 0);
    EXPECT_EQ (b->getColumn (2)->getModel().getNumRows(), 0);
    EXPECT_EQ (b->getColumn (0)->getHintText(), "Select a Expansion");
    EXPECT_TRUE (b->getAllPresets().isEmpty());

    // Without the library column the browser follows the current library.
    b.reset();
    // Default options leave out the library column, so the root comes from the handler's current
    // library.
    b = std::make_unique<PresetBrowser> (p.get());
    ASSERT_EQ (b->getColumn (-1), nullptr);
    expansions.setCurrentExpansion (expansions.getExpansion (0), juce::sendNotificationSync);
    EXPECT_EQ (b->getRootFile(), alphaPresets);
    EXPECT_EQ (b->getCurrentExpansion(), expansions.getExpansion (0));
    EXPECT_EQ (b->getAllPresets().size(), 12);
    EXPECT_EQ (b->getColumn (0)->getModel().getNumRows(), 2);

    // Without a current library this browser returns to the product's user presets, unlike the one
    // with a library column.
    expansions.setCurrentExpansion (nullptr, juce::sendNotificationSync);
    EXPECT_EQ (b->getRootFile(), p->getUserPresetHandler().getUserPresetFolder());
    EXPECT_EQ (b->getCurrentExpansion(), nullptr);

    // A library made current on another thread (a host restoring its state
    // there) reaches the browser on the message thread only.
    std::thread other ([&] { expansions.setCurrentExpansion (expansions.getExpansion (1), juce::sendNotificationSync); });
    // The thread has finished here, but no messages have been pumped since. The browser must still
    // show the old root, which proves that the change was posted and not applied on that thread.
    other.join();
    EXPECT_EQ (b->getRootFile(), p->getUserPresetHandler().getUserPresetFolder());
    EXPECT_TRUE (test::pumpUntil ([&] { return b->getRootFile() == betaPresets; }, 10000)) << "the browser at Beta's presets";
    EXPECT_EQ (b->getCurrentExpansion(), expansions.getExpansion (1));

    // A browser gone before the posted change arrives is not touched.
    std::thread again ([&] { expansions.setCurrentExpansion (nullptr, juce::sendNotificationSync); });
    again.join();
    // Deletes the browser while the posted change is still waiting; the pumping that follows
    // delivers it with the browser gone.
    b.reset();
    test::pumpFor (200);
}

// Checks what the browser adds to a mouse event's object for a list row, the favourite button and
// the save button.
TEST_F (PresetBrowserTest, AdditionalMouseProperties)
{
    PresetBrowser::Options o;
    o.numColumns = 1;
    auto& b = makeBrowser (o);
    auto& list = column (2).getListBox();
    // With these bounds the event's position (2, 2) falls on the first row, hence row index 0 and
    // the first preset's file.
    list.setBounds (0, 0, 200, 300);

    juce::var object (new juce::DynamicObject());
    // A var shares its DynamicObject, so what the browser writes is visible through this variable.
    b.attachAdditionalMouseProperties (clickOn (list), object);
    EXPECT_EQ (object["target"].toString(), "listItem");
    EXPECT_EQ ((int) object["rowIndex"], 0);
    EXPECT_EQ ((int) object["columnIndex"], 2);
    EXPECT_EQ (object["file"].toString(), b.getAllPresets()[0].getFullPathName());

    // A new object for every event, so no property of the previous target can satisfy a check.
    object = juce::var (new juce::DynamicObject());
    b.attachAdditionalMouseProperties (clickOn (b.getFavoriteButton()), object);
    EXPECT_EQ (object["target"].toString(), "favoriteButton");
    // The favourites filter has not been switched on in this test, so the reported state is off.
    EXPECT_FALSE ((bool) object["buttonState"]);

    object = juce::var (new juce::DynamicObject());
    b.attachAdditionalMouseProperties (clickOn (b.getSaveButton()), object);
    EXPECT_EQ (object["target"].toString(), "saveButton");
}

} // namespace
} // namespace vantor
