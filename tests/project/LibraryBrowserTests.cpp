// The library list of the home screen, in the product's processor made as
// the plug-in makes it, in a fresh home with metadata files, banners and
// file-based libraries: the rows the metadata asks for, which instruments
// show, the order the files keep, the layout, searching, and opening and
// closing, reordering and opening instruments through the rows' widgets.

#include "tests/project/LibraryBrowserSupport.h"
#include "tests/support/files/FileSizeLimit.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

juce::StringArray namesOf (const juce::var& list)
{
    juce::StringArray names;

    for (const auto& library : *list.getArray())
        names.add (library["Name"].toString());

    return names;
}

// The stored rows of the interface (six, three and 24).
juce::StringArray storedRows()
{
    juce::StringArray names;

    for (int i = 1; i <= 6; ++i)
        names.add ("iLibPanel" + juce::String (i));

    for (int i = 1; i <= 3; ++i)
        names.add ("iCatPanel" + juce::String (i));

    for (int i = 1; i <= 24; ++i)
        names.add ("iInstPanel" + juce::String (i));

    return names;
}

} // namespace

//==============================================================================
// Loading

TEST (LibraryBrowser, WithoutALibraryFileTheListIsEmptyAndEveryStoredRowHidesAfterTheFirstPaint)
{
    LibraryHome home;
    home.installLibrary ("Flute");
    home.write ("Solo1.cvi", R"({ "InstName": "Flute", "ExpName": "Flute", "LoadImage": "flute.png" })");
    home.write ("Solo2.cvi", R"({ "InstName": "Oboe", "ExpName": "Oboe", "LoadImage": "oboe.png" })");
    home.start();

    EXPECT_EQ (home.json ("MetaDataManagement.masterList"), "[]");
    EXPECT_EQ (home.json ("MetaDataManagement.displayList"), "[]");

    // The rows are counted all the same: one library, one category, the
    // two instrument files and one.
    EXPECT_EQ ((int) home.eval ("LibraryPanels.libraryRows.length"), 1);
    EXPECT_EQ ((int) home.eval ("LibraryPanels.categoryRows.length"), 1);
    EXPECT_EQ ((int) home.eval ("LibraryPanels.instrumentRows.length"), 3);
    EXPECT_EQ ((int) home.eval ("LibraryPanels.allRows.length"), 33);

    // Stored rows that show (an interface saved while a list showed): the
    // first paint leaves those beyond the counts to the timer.
    for (const auto* shown : { "iLibPanel1", "iLibPanel4", "iCatPanel3", "iInstPanel2", "iInstPanel20" })
        home.component (shown)->setScriptObjectPropertyWithChangeMessage (home.component (shown)->getIndexOfId ("visible"), true, false);

    home.layout();
    EXPECT_FALSE (home.visible ("iLibPanel1"));
    EXPECT_FALSE (home.visible ("iInstPanel2"));
    EXPECT_TRUE (home.visible ("iLibPanel4")) << "hidden by the timer, not by the paint";
    EXPECT_EQ ((int) home.property ("LibraryDisplayPanel", "height"), 532) << "the viewport's height";

    EXPECT_TRUE (pumpUntil ([&]
    {
        for (const auto& name : storedRows())
            if (home.visible (name))
                return false;

        return true;
    }, 2000)) << "every stored row hidden about 20 ms after the paint";

    // Nothing was written: no library file to write.
    EXPECT_FALSE (home.appData().getChildFile ("StandAlones.cvl").exists());
}

TEST (LibraryBrowser, TheRowCountsComeFromTheStoredFilesAndRowsBeyondTheStoredOnesAreMade)
{
    LibraryHome home;

    // 12 instruments in three categories (none installed), six directly,
    // ten single instrument files, and a library file that is no object.
    juce::String categories;

    for (int c = 0; c < 3; ++c)
    {
        juce::String instruments;

        for (int i = 0; i < 4; ++i)
            instruments << (i > 0 ? ", " : "") << "{ \"InstName\": \"I" << c << i << "\", \"ExpName\": \"E" << c << i << "\" }";

        categories << (c > 0 ? ", " : "") << "{ \"CatUniqueName\": \"c" << c << "\", \"CatDisplayName\": \"C" << c << "\", \"Instruments\": [" << instruments << "] }";
    }

    home.write ("A.cvl", "{ \"Name\": \"A\", \"SourceFile\": \"A.cvl\", \"Sequence\": 0, \"Categories\": [" + categories + "] }");

    juce::String direct;

    for (int i = 0; i < 6; ++i)
        direct << (i > 0 ? ", " : "") << "{ \"InstName\": \"D" << i << "\", \"ExpName\": \"D" << i << "\" }";

    home.write ("B.cvl", "{ \"Name\": \"B\", \"SourceFile\": \"B.cvl\", \"Sequence\": 1, \"Categories\": [], \"Instruments\": [" + direct + "] }");
    home.write ("C.cvl", "[ \"not\", \"a\", \"library\" ]");

    for (int i = 0; i < 10; ++i)
        home.write ("Solo" + juce::String (i) + ".cvi", "{ \"InstName\": \"S" + juce::String (i) + "\", \"ExpName\": \"S" + juce::String (i) + "\" }");

    home.start();

    // Libraries: three files and one; categories: three and one;
    // instruments: ten files, 18 listed and one.
    EXPECT_EQ ((int) home.eval ("LibraryPanels.libraryRows.length"), 4);
    EXPECT_EQ ((int) home.eval ("LibraryPanels.categoryRows.length"), 4);
    EXPECT_EQ ((int) home.eval ("LibraryPanels.instrumentRows.length"), 29);

    // Beyond the stored rows: iCatPanel4 and iInstPanel25 to 29, made in the
    // list panel with the rows' size, hidden; no more.
    for (const auto* made : { "iCatPanel4", "iInstPanel25", "iInstPanel29" })
    {
        auto* c = home.component (made);
        ASSERT_NE (c, nullptr) << made;
        EXPECT_EQ (c->getPropertyByName ("parentComponent").toString(), "LibraryDisplayPanel") << made;
        EXPECT_EQ ((int) c->getPropertyByName ("width"), 212) << made;
        EXPECT_FALSE ((bool) c->getPropertyByName ("visible")) << made;
    }

    EXPECT_EQ ((int) home.property ("iCatPanel4", "height"), 28);
    EXPECT_EQ ((int) home.property ("iInstPanel25", "height"), 40);
    EXPECT_EQ (home.component ("iCatPanel5"), nullptr);
    EXPECT_EQ (home.component ("iInstPanel30"), nullptr);
    EXPECT_EQ (home.content().getNumComponents(), home.content().countDesignNodes());

    // The stored rows are the ones the pools hold (stored libraries beyond
    // the four counted are kept for hiding).
    EXPECT_TRUE ((bool) home.eval ("LibraryPanels.libraryRows[0] == Content.getComponent(\"iLibPanel1\")"));
    EXPECT_TRUE ((bool) home.eval ("LibraryPanels.categoryRows[2] == Content.getComponent(\"iCatPanel3\")"));
    EXPECT_EQ ((int) home.eval ("LibraryPanels.allRows.length"), 6 + 4 + 29);

    // Nothing is installed: nothing shows. The file that is no object is
    // skipped with a line in the log.
    EXPECT_EQ (home.json ("MetaDataManagement.masterList"), "[]");
    EXPECT_TRUE (home.log().contains ("::Metadata file skipped, it holds no object: C.cvl"));
}

TEST (LibraryBrowser, OnlyInstalledInstrumentsShowAndEveryFileKeepsItsFullList)
{
    LibraryHome home;
    writeStandardLibraries (home);
    home.start();

    // The stand-alone library is new (no file names it) and so first; Ghost
    // lists only an instrument that is not installed.
    EXPECT_EQ (namesOf (home.eval ("MetaDataManagement.masterList")),
               juce::StringArray ({ "Stand Alone Instruments", "Velmora Strings", "Brass" }));

    // Made from the single instrument files: Flute; Oboe is not installed and
    // Horns is listed by Brass directly.
    EXPECT_EQ (home.json ("MetaDataManagement.masterList[0].Instruments.map(function(i) { return i.ExpName; })"), "[\"Flute\"]");
    EXPECT_EQ (home.eval ("MetaDataManagement.masterList[0].LibImage").toString(), "LibrarySingleInstruments.png");
    EXPECT_EQ (home.eval ("MetaDataManagement.masterList[0].SourceFile").toString(), "StandAlones.cvl");
    EXPECT_EQ (home.json ("MetaDataManagement.masterList[2].Instruments.map(function(i) { return i.ExpName; })"), "[\"Horns\"]");

    // The files were renumbered in the new order, their lists untouched.
    EXPECT_EQ ((int) home.read ("A_Strings.cvl")["Sequence"], 1);
    EXPECT_EQ ((int) home.read ("B_Brass.cvl")["Sequence"], 2);
    EXPECT_EQ ((int) home.read ("C_Ghost.cvl")["Sequence"], 3);
    EXPECT_EQ (home.read ("B_Brass.cvl")["Instruments"].size(), 2);
    EXPECT_EQ (home.read ("C_Ghost.cvl")["Instruments"].size(), 1);
    EXPECT_EQ (home.read ("C_Ghost.cvl")["Instruments"][0]["ExpName"].toString(), "Phantom");
    EXPECT_FALSE (home.appData().getChildFile ("StandAlones.cvl").exists()) << "a library without a file is not saved";

    // Rows: libraries in list order with their banners, categories and
    // instruments in the libraries' order.
    EXPECT_EQ (home.json ("Content.getComponent(\"iLibPanel1\").getValue()"), "{\"Name\": \"Stand Alone Instruments\"}");
    EXPECT_EQ (home.json ("Content.getComponent(\"iLibPanel2\").getValue()"), "{\"Name\": \"Velmora Strings\"}");
    EXPECT_EQ (home.json ("Content.getComponent(\"iCatPanel2\").getValue()"), "{\"CatUniqueName\": \"strings_keys\"}");
    EXPECT_EQ (home.json ("Content.getComponent(\"iInstPanel1\").getValue()"), "{\"ExpName\": \"Flute\"}");
    EXPECT_EQ (home.json ("Content.getComponent(\"iInstPanel4\").getValue()"), "{\"ExpName\": \"Ember\"}");
    EXPECT_EQ (home.json ("Content.getComponent(\"iInstPanel5\").getValue()"), "{\"ExpName\": \"Horns\"}");
    EXPECT_EQ (home.eval ("Content.getComponent(\"iLibPanel3\").data.image").toString(), "lib_brass.png");
    EXPECT_TRUE ((bool) home.eval ("Content.getComponent(\"iLibPanel3\").isImageLoaded(\"lib_brass.png\")"));

    // A saved order keeps the full lists too.
    home.eval ("MetaDataManagement.saveLibrarySequenceNumbers(MetaDataManagement.masterList)");
    EXPECT_EQ (home.read ("C_Ghost.cvl")["Instruments"].size(), 1);
    EXPECT_EQ (home.read ("B_Brass.cvl")["Instruments"].size(), 2);
    EXPECT_EQ (home.read ("A_Strings.cvl")["Categories"][0]["Instruments"].size(), 2);
}

TEST (LibraryBrowser, AStandAloneLibraryFileTakesTheSingleInstrumentsAndKeepsItsOwnList)
{
    LibraryHome home;
    home.installLibrary ("Flute");
    home.installLibrary ("Viola");
    home.write ("StandAlones.cvl", R"({ "Name": "Stand Alone Instruments", "LibImage": "solo.png", "SourceFile": "StandAlones.cvl",
        "Sequence": 0, "DisplayState": 1, "Categories": [], "Instruments": [ { "InstName": "Viola", "ExpName": "Viola" } ] })");
    home.write ("Solo1.cvi", R"({ "InstName": "Flute", "ExpName": "Flute" })");
    home.start();

    EXPECT_EQ (home.json ("MetaDataManagement.masterList.map(function(l) { return l.Name; })"), "[\"Stand Alone Instruments\"]");
    EXPECT_EQ (home.json ("MetaDataManagement.masterList[0].Instruments.map(function(i) { return i.ExpName; })"), "[\"Flute\"]");
    EXPECT_EQ (home.read ("StandAlones.cvl")["Instruments"][0]["ExpName"].toString(), "Viola");
    EXPECT_EQ ((int) home.read ("StandAlones.cvl")["Sequence"], 0);
}

TEST (LibraryBrowser, TheFirstFileKeepsAClaimedSequenceAndTheSecondMovesToTheFrontAsNew)
{
    LibraryHome home;
    home.installLibrary ("One");
    home.installLibrary ("Two");
    home.installLibrary ("Three");

    const auto library = [] (const char* name, const char* file, const char* sequence, const char* banner)
    {
        return juce::String ("{ \"Name\": \"") + name + "\", \"LibImage\": \"" + banner + "\", \"SourceFile\": \"" + file + "\", \"Sequence\": "
               + sequence + ", \"DisplayState\": 0, \"Categories\": [], \"Instruments\": [ { \"InstName\": \"" + name + "\", \"ExpName\": \""
               + name + "\" } ] }";
    };

    // In file order: 1.cvl and 2.cvl claim 4, 3.cvl holds 7 (the places
    // between are empty).
    home.write ("1.cvl", library ("One", "1.cvl", "4", "one.png"));
    home.write ("2.cvl", library ("Two", "2.cvl", "4", "missing.png"));
    home.write ("3.cvl", library ("Three", "3.cvl", "7", "../Images/one.png"));
    home.writeBanner ("one.png", juce::Colours::darkblue, 424, 216);
    home.writeBanner ("ImageNotFound.png", juce::Colours::grey, 424, 216);
    home.start();

    EXPECT_EQ (namesOf (home.eval ("MetaDataManagement.masterList")), juce::StringArray ({ "Two", "One", "Three" }));
    EXPECT_EQ ((int) home.read ("2.cvl")["Sequence"], 0);
    EXPECT_EQ ((int) home.read ("1.cvl")["Sequence"], 1);
    EXPECT_EQ ((int) home.read ("3.cvl")["Sequence"], 2);

    // A missing banner, and one named by a path, log and show the
    // stand-in.
    EXPECT_TRUE (home.log().contains ("::Image missing:missing.png\n"));
    EXPECT_TRUE (home.log().contains ("::Image missing:../Images/one.png"));
    EXPECT_EQ (home.eval ("Content.getComponent(\"iLibPanel1\").data.image").toString(), "ImageNotFound.png");
    EXPECT_TRUE ((bool) home.eval ("Content.getComponent(\"iLibPanel1\").isImageLoaded(\"ImageNotFound.png\")"));
    EXPECT_EQ (home.eval ("Content.getComponent(\"iLibPanel2\").data.image").toString(), "one.png");
    EXPECT_EQ (home.eval ("Content.getComponent(\"iLibPanel3\").data.image").toString(), "ImageNotFound.png");
}

TEST (LibraryBrowser, DamagedMetadataIsSkippedOrReadOnlyInTheFormTheListUses)
{
    LibraryHome home;
    home.installLibrary ("Cello");
    home.installLibrary ("Harp");

    // A picture file that holds no picture stands for a missing banner.
    const char notAPicture[] = "\x89PNG not really";
    ASSERT_TRUE (home.images().getChildFile ("broken.png").replaceWithData (notAPicture, sizeof (notAPicture) - 1));
    home.writeBanner ("ImageNotFound.png", juce::Colours::grey, 424, 80);

    home.write ("A.cvl", R"({ "Name": "Odd", "SourceFile": "A.cvl", "Sequence": "first", "DisplayState": "open",
        "Categories": { "not": "an array" }, "Instruments": [ 7, "text", null, [ 1 ],
          { "InstName": 12, "ExpName": "Cello", "LoadImage": "broken.png", "TextColour": [ 1, 2 ], "TextXPosition": 1e300, "InstTags": [ 3, "Deep" ] } ] })");
    home.write ("B.cvl", R"({ "Name": "Bad sequence", "SourceFile": "B.cvl", "Sequence": 1.5, "Categories": [ 5,
        { "CatUniqueName": "harps", "CatDisplayName": "Harps", "DisplayState": 1, "Instruments": [ { "ExpName": "Harp" } ] } ] })");
    home.write ("C.cvl", "{ \"Name\": \"Truncated\", ");
    home.write ("D.cvl", "");
    home.write ("E.cvl", "\"just text\"");
    home.write ("F.cvi", "[ { \"ExpName\": \"Cello\" } ]");
    home.start();

    EXPECT_EQ (namesOf (home.eval ("MetaDataManagement.masterList")), juce::StringArray ({ "Bad sequence", "Odd" }));
    EXPECT_EQ (home.json ("MetaDataManagement.masterList[1].Instruments"),
               "[{\"InstName\": \"\", \"ExpName\": \"Cello\", \"LoadImage\": \"broken.png\", \"TextColour\": 4294967295, \"TextXPosition\": 0, "
               "\"InstTags\": [\"Deep\"], \"AssignedPanel\": 1}]");
    EXPECT_EQ ((int) home.eval ("MetaDataManagement.masterList[1].DisplayState"), 0);
    EXPECT_EQ (home.eval ("Content.getComponent(\"iInstPanel2\").data.image").toString(), "ImageNotFound.png");

    for (const auto* skipped : { "C.cvl", "D.cvl", "E.cvl", "F.cvi" })
        EXPECT_TRUE (home.log().contains (juce::String ("::Metadata file skipped, it holds no object: ") + skipped)) << skipped;

    // The files that are objects take their new places; the others stay as
    // they were.
    EXPECT_EQ ((int) home.read ("A.cvl")["Sequence"], 1);
    EXPECT_EQ ((int) home.read ("B.cvl")["Sequence"], 0);
    EXPECT_EQ (home.appData().getChildFile ("C.cvl").loadFileAsString(), "{ \"Name\": \"Truncated\", ");

    // The list still lays out and searches.
    home.layout();
    EXPECT_TRUE (home.visible ("iLibPanel1"));
    home.eval ("LibraryManagement.showSearch(\"deep\")");
    EXPECT_EQ (namesOf (home.eval ("MetaDataManagement.displayList")), juce::StringArray ({ "Odd" }));
}

TEST (LibraryBrowser, SequencesOutsideTheWholeNumbersFromZeroCountAsNew)
{
    LibraryHome home;
    home.installLibrary ("One");

    // In file order; a kept place that is far out closes up.
    const std::pair<const char*, const char*> files[] = { { "a", "999999" }, { "b", "-5" }, { "c", "1e300" }, { "d", "-0.5" },
                                                          { "e", "0" },      { "f", "-1" }, { "g", "1000000" }, { "h", "[ 2 ]" } };

    for (const auto& [name, sequence] : files)
        home.write (juce::String (name) + ".cvl", juce::String ("{ \"Name\": \"") + name + "\", \"SourceFile\": \"" + name + ".cvl\", \"Sequence\": "
                                                      + sequence + ", \"Categories\": [], \"Instruments\": [ { \"InstName\": \"" + name
                                                      + "\", \"ExpName\": \"One\" } ] }");
    home.start();

    // The new ones go to the front, the last new one first.
    const juce::StringArray order { "h", "g", "f", "d", "c", "b", "e", "a" };
    EXPECT_EQ (namesOf (home.eval ("MetaDataManagement.masterList")), order);

    for (int i = 0; i < order.size(); ++i)
    {
        const auto sequence = home.read (order[i] + ".cvl")["Sequence"];
        EXPECT_TRUE (sequence.isInt() || sequence.isInt64()) << order[i].toStdString();
        EXPECT_EQ ((int) sequence, i) << order[i].toStdString();
    }
}

TEST (LibraryBrowser, AtMostAThousandAndTwentyFourFilesOfAKindAreReadAndRowsMade)
{
#if defined (__SANITIZE_ADDRESS__)
    // The list reads the files and makes the rows inside onInit, under the
    // script's time limit of 5 s (wall time): the sanitizer's slower code on
    // a busy machine runs past it and keeps the rows made so far.
    GTEST_SKIP() << "the 2 × 1030 files are read within the script time limit only in the release build";
#endif

    LibraryHome home;

    for (int i = 0; i < 1030; ++i)
        home.write ("I" + juce::String (i).paddedLeft ('0', 4) + ".cvi", "{}");

    home.start();

    EXPECT_EQ ((int) home.eval ("MetaDataManagement.instrumentFiles.length"), 1024);
    EXPECT_EQ ((int) home.eval ("LibraryPanels.instrumentRows.length"), 1024);
    EXPECT_EQ ((int) home.eval ("LibraryPanels.libraryRows.length"), 1);
    EXPECT_EQ ((int) home.eval ("MetaDataManagement.masterList.length"), 0);
}

TEST (LibraryBrowser, ASaveThatCannotBeWrittenLeavesTheFileAndLogsItsName)
{
    LibraryHome home;
    writeStandardLibraries (home);
    home.start();
    home.layout();
    LibraryWidgets widgets (home);

    const auto text = [&] (const char* fileName) { return home.appData().getChildFile (fileName).loadFileAsString(); };
    const auto logged = [&] (const char* fileName)
    {
        return home.eval ("ProductLog.text").toString().contains (
            juce::String ("::Error: could not save the library order and open states into ") + fileName);
    };

    const auto strings = text ("A_Strings.cvl");
    const auto brass = text ("B_Brass.cvl");
    const auto ghost = text ("C_Ghost.cvl");
    ASSERT_FALSE (logged ("A_Strings.cvl"));

    // A full disk while a click closes Strings: its file stays, the log
    // names it.
    withFileSizeLimit (0, [&] { widgets.drag ("iLibPanel2", { 100.0f, 50.0f }, { 0.0f, 0.0f }); });
    EXPECT_EQ ((int) home.eval ("MetaDataManagement.masterList[1].DisplayState"), 0) << "the state holds in memory";
    EXPECT_EQ (text ("A_Strings.cvl"), strings);
    EXPECT_TRUE (logged ("A_Strings.cvl"));

    // ... and while Strings moves below Brass: every file stays and each
    // is named.
    withFileSizeLimit (0, [&] { widgets.drag ("iLibPanel2", { 100.0f, 50.0f }, { 0.0f, 150.0f }); });
    EXPECT_EQ (namesOf (home.eval ("MetaDataManagement.masterList")), juce::StringArray ({ "Stand Alone Instruments", "Brass", "Velmora Strings" }));
    EXPECT_EQ (text ("A_Strings.cvl"), strings);
    EXPECT_EQ (text ("B_Brass.cvl"), brass);
    EXPECT_EQ (text ("C_Ghost.cvl"), ghost);
    EXPECT_TRUE (logged ("B_Brass.cvl"));
    EXPECT_TRUE (logged ("C_Ghost.cvl"));

    // With room again the next save writes: a click closes Brass.
    widgets.drag ("iLibPanel2", { 100.0f, 50.0f }, { 0.0f, 0.0f });
    EXPECT_EQ ((int) home.read ("B_Brass.cvl")["Sequence"], 1);
    EXPECT_EQ ((int) home.read ("B_Brass.cvl")["DisplayState"], 0);
}

//==============================================================================
// Layout

TEST (LibraryBrowser, RowsArePlacedOneAfterAnotherAndTheSearchBoxFollowsTheScrollBar)
{
    LibraryHome home;
    writeStandardLibraries (home);
    home.start();

    // Stand Alone closed; Strings open with Pad open and Keys closed; Brass
    // open.
    home.layout();

    struct Place
    {
        const char* row;
        int y;
    };

    for (const auto& p : { Place { "iLibPanel1", 0 }, Place { "iLibPanel2", 107 }, Place { "iCatPanel1", 214 }, Place { "iInstPanel2", 242 },
                           Place { "iInstPanel3", 282 }, Place { "iCatPanel2", 322 }, Place { "iLibPanel3", 350 }, Place { "iInstPanel5", 457 } })
    {
        EXPECT_TRUE (home.visible (p.row)) << p.row;
        EXPECT_EQ (home.y (p.row), p.y) << p.row;
        EXPECT_EQ ((int) home.property (p.row, "x"), 0) << p.row;
    }

    for (const auto* hidden : { "iInstPanel1", "iInstPanel4", "iLibPanel4", "iCatPanel3", "iInstPanel6" })
        EXPECT_FALSE (home.visible (hidden)) << hidden;

    EXPECT_EQ ((int) home.property ("LibraryDisplayPanel", "height"), 497);
    EXPECT_FALSE (home.visible ("ObjectOpeningPanel"));
    EXPECT_FALSE (home.visible ("ObjectClosingPanel"));

    // Without a scroll bar (497 < 532) the search box is 214 wide.
    EXPECT_TRUE (pumpUntil ([&] { return (int) home.property ("LibrarySearchPanel", "width") == 214; }, 2000));
    EXPECT_EQ ((int) home.property ("LibrarySearchText", "width"), 189);

    // The stand-alone library open: Flute at 107, the rest 40 lower; the
    // extent passes the viewport and the box reaches over the bar.
    home.eval ("MetaDataManagement.displayList[0].DisplayState = 1");
    home.layout();
    EXPECT_EQ (home.y ("iInstPanel1"), 107);
    EXPECT_EQ (home.y ("iLibPanel2"), 147);
    EXPECT_EQ (home.y ("iInstPanel5"), 497);
    EXPECT_EQ ((int) home.property ("LibraryDisplayPanel", "height"), 537);
    EXPECT_TRUE (pumpUntil ([&] { return (int) home.property ("LibrarySearchPanel", "width") == 232; }, 2000));
    EXPECT_EQ ((int) home.property ("LibrarySearchText", "width"), 209);
}

//==============================================================================
// Searching

TEST (LibraryBrowser, ASearchMatchesEveryWordInAnyTextAndOpensWhatItFinds)
{
    LibraryHome home;
    writeStandardLibraries (home);
    home.start();

    const auto search = [&] (const juce::String& text)
    {
        home.eval ("LibraryManagement.searchText.setValue(" + text.quoted() + ")");
        home.eval ("LibraryManagement.searchText.changed()");
        home.deliverControlChanges();
    };

    const auto shown = [&]
    {
        return home.json ("MetaDataManagement.displayList.map(function(l) { return l.Name + (l.DisplayState == 1 ? \" (open)\" : \"\") + \": \" + "
                          "(l.Categories.length > 0 ? l.Categories.map(function(c) { return c.CatDisplayName + (c.DisplayState == 1 ? \" (open) \" : \" \") "
                          "+ c.Instruments.map(function(i) { return i.InstName; }).join(\",\"); }).join(\"; \") "
                          ": l.Instruments.map(function(i) { return i.InstName; }).join(\",\")); })");
    };

    const auto full = shown();
    EXPECT_EQ (full, "[\"Stand Alone Instruments: Flute\", \"Velmora Strings (open): Pad (open) Velvet,Glass; Keys Ember\", \"Brass (open): Horns\"]");

    struct Search
    {
        const char* term;
        const char* shown;
    };

    // A tag and the category's name, in either order and case, and each word
    // alone, which matches more; the library's name and the instrument's
    // expansion; a tag of a single instrument.
    for (const auto& c : { Search { "warm pad", "[\"Velmora Strings (open): Pad (open) Velvet\"]" },
                           Search { "  PAD   Warm ", "[\"Velmora Strings (open): Pad (open) Velvet\"]" },
                           Search { "warm", "[\"Velmora Strings (open): Pad (open) Velvet; Keys (open) Ember\"]" },
                           Search { "bright", "[\"Velmora Strings (open): Pad (open) Glass\"]" },
                           Search { "velmora ember", "[\"Velmora Strings (open): Keys (open) Ember\"]" },
                           Search { "air", "[\"Stand Alone Instruments (open): Flute\"]" } })
    {
        search (c.term);
        EXPECT_EQ (shown(), c.shown) << c.term;
    }

    search ("tuba");
    EXPECT_EQ ((int) home.eval ("MetaDataManagement.displayList.length"), 0);

    // The search changed the shown copy only: the master list keeps its
    // open states, and the files too.
    EXPECT_EQ (home.eval ("MetaDataManagement.masterList[0].DisplayState").toString(), "0");
    EXPECT_EQ ((int) home.read ("A_Strings.cvl")["Categories"][1]["DisplayState"], 0);

    // A term of blanks: the whole list.
    search ("warm pad");
    search ("   ");
    EXPECT_EQ (shown(), full);

    // The magnifier: searches again what the box holds, and empties a box
    // of blanks (the list then whole).
    search ("horns");
    home.eval ("LibraryManagement.searchText.setValue(\" \")");
    EXPECT_EQ (shown(), "[\"Brass (open): Horns\"]") << "no callback yet";
    const auto pressMagnifier = [&] (int valueAfter)
    {
        home.eval ("LibraryManagement.searchButton.setValue(" + juce::String (valueAfter) + ")");
        home.eval ("LibraryManagement.searchButton.changed()");
        home.deliverControlChanges();
    };

    pressMagnifier (1);
    EXPECT_EQ (home.property ("LibrarySearchText", "text").toString(), "");
    EXPECT_EQ (shown(), full);

    // The magnifier toggles: its next press, which turns it off, counts too.
    home.eval ("LibraryManagement.searchText.setValue(\"   \")");
    pressMagnifier (0);
    EXPECT_EQ (home.property ("LibrarySearchText", "text").toString(), "");
    EXPECT_EQ (shown(), full);

    // The filtered list lays out the rows the list assigned.
    search ("warm pad");
    home.layout();
    EXPECT_TRUE (home.visible ("iLibPanel2"));
    EXPECT_EQ (home.y ("iLibPanel2"), 0);
    EXPECT_EQ (home.y ("iCatPanel1"), 107);
    EXPECT_EQ (home.y ("iInstPanel2"), 135);
    EXPECT_FALSE (home.visible ("iLibPanel1"));
    EXPECT_FALSE (home.visible ("iInstPanel3"));
}

//==============================================================================
// Mouse

TEST (LibraryBrowser, AShortDragIsAClickThatOpensOrClosesALibraryOrCategoryAndSavesItsState)
{
    LibraryHome home;
    writeStandardLibraries (home);
    home.start();
    home.layout();
    LibraryWidgets widgets (home);

    // Until the list paints (here at once), the cover that the click shows
    // stays: with the paint held back it can be seen.
    const auto holdPaint = [&] (bool hold)
    {
        home.eval (hold ? "LibraryManagement.displayPanel.setPaintRoutine(function(g) {})"
                        : "LibraryManagement.displayPanel.setPaintRoutine(function(g) { LibraryManagement.layoutList(); })");
    };

    // Five pixels down (and any distance across): a click. Strings closes,
    // behind the "Closing..." cover until the list is laid out.
    holdPaint (true);
    widgets.drag ("iLibPanel2", { 100.0f, 50.0f }, { 30.0f, 5.0f });
    EXPECT_TRUE (home.visible ("ObjectClosingPanel"));
    EXPECT_FALSE (home.visible ("ObjectOpeningPanel"));
    EXPECT_EQ (home.property ("ObjectClosingText", "text").toString(), "Closing...");
    EXPECT_FALSE (home.visible ("LibraryDragOverlay")) << "no drag";
    holdPaint (false);
    EXPECT_FALSE (home.visible ("ObjectClosingPanel")) << "the layout hides the cover";

    EXPECT_EQ ((int) home.eval ("MetaDataManagement.displayList[1].DisplayState"), 0);
    EXPECT_EQ ((int) home.eval ("MetaDataManagement.masterList[1].DisplayState"), 0);
    EXPECT_EQ ((int) home.read ("A_Strings.cvl")["DisplayState"], 0);
    EXPECT_EQ ((int) home.read ("A_Strings.cvl")["Sequence"], 1);
    EXPECT_EQ (home.read ("A_Strings.cvl")["Categories"][0]["Instruments"].size(), 2);
    EXPECT_FALSE (home.visible ("iCatPanel1"));
    EXPECT_EQ (home.y ("iLibPanel3"), 214);
    EXPECT_FALSE ((bool) home.eval ("Content.getComponent(\"iLibPanel2\").data.open"));

    // Five pixels up: opens again, behind "Opening...".
    holdPaint (true);
    widgets.drag ("iLibPanel2", { 100.0f, 50.0f }, { 0.0f, -5.0f });
    EXPECT_TRUE (home.visible ("ObjectOpeningPanel"));
    EXPECT_FALSE (home.visible ("ObjectClosingPanel"));
    holdPaint (false);
    EXPECT_FALSE (home.visible ("ObjectOpeningPanel"));
    EXPECT_EQ ((int) home.read ("A_Strings.cvl")["DisplayState"], 1);
    EXPECT_TRUE (home.visible ("iCatPanel1"));

    // Six pixels, released on itself: a drag (the overlay showed) that
    // changes nothing.
    const auto before = home.appData().getChildFile ("A_Strings.cvl").loadFileAsString();
    auto& strings = widgets.row ("iLibPanel2");
    const juce::Point<float> down (100.0f, 50.0f);
    strings.mouseDown (mouseEvent (strings, down, down));
    strings.mouseDrag (mouseEvent (strings, down + juce::Point<float> (0.0f, 6.0f), down));
    EXPECT_TRUE (home.visible ("LibraryDragOverlay"));
    strings.mouseUp (mouseEvent (strings, down + juce::Point<float> (0.0f, 6.0f), down));
    EXPECT_FALSE (home.visible ("LibraryDragOverlay"));
    EXPECT_FALSE (home.visible ("ObjectOpeningPanel"));
    EXPECT_FALSE (home.visible ("ObjectClosingPanel"));
    EXPECT_EQ ((int) home.eval ("MetaDataManagement.displayList[1].DisplayState"), 1);
    EXPECT_EQ (home.appData().getChildFile ("A_Strings.cvl").loadFileAsString(), before);
    EXPECT_EQ (namesOf (home.eval ("MetaDataManagement.masterList")),
               juce::StringArray ({ "Stand Alone Instruments", "Velmora Strings", "Brass" }));

    // A category: Keys opens (its instrument shows) and its library's file
    // keeps that.
    holdPaint (true);
    widgets.drag ("iCatPanel2", { 50.0f, 10.0f }, { 0.0f, 0.0f });
    EXPECT_TRUE (home.visible ("ObjectOpeningPanel"));
    holdPaint (false);
    EXPECT_TRUE (home.visible ("iInstPanel4"));
    EXPECT_EQ (home.y ("iInstPanel4"), 350);
    EXPECT_EQ ((int) home.read ("A_Strings.cvl")["Categories"][1]["DisplayState"], 1);
    EXPECT_EQ ((int) home.read ("A_Strings.cvl")["Categories"][0]["DisplayState"], 1);
    EXPECT_TRUE ((bool) home.eval ("Content.getComponent(\"iCatPanel2\").data.open"));
}

TEST (LibraryBrowser, AClickedRowScrollsTheListToItsReference)
{
    LibraryHome home;
    writeStandardLibraries (home);

    // Enough libraries for the list to scroll.
    for (int i = 0; i < 6; ++i)
    {
        const auto name = "More" + juce::String (i);
        home.installLibrary (name);
        home.write ("M" + juce::String (i) + ".cvl", "{ \"Name\": \"" + name + "\", \"SourceFile\": \"M" + juce::String (i)
                                                        + ".cvl\", \"Sequence\": " + juce::String (3 + i) + ", \"DisplayState\": 0, \"Instruments\": [ { \"ExpName\": \""
                                                        + name + "\", \"InstName\": \"" + name + "\" } ] }");
    }

    home.start();
    home.layout();
    LibraryWidgets widgets (home);

    struct Click
    {
        const char* row;
        bool category;
    };

    // A library row that is not the first (closing Brass, then opening it
    // again), the first library row, a category row below the first of its
    // library, the first category of a library.
    for (const auto& c : { Click { "iLibPanel3", false }, Click { "iLibPanel3", false }, Click { "iLibPanel1", false },
                           Click { "iCatPanel2", true }, Click { "iCatPanel1", true } })
    {
        home.eval ("LibraryManagement.viewport.set(\"viewPositionY\", 0.5)");
        widgets.drag (c.row, { 50.0f, 10.0f }, { 0.0f, 0.0f });

        double reference = 0.0;

        if (! c.category)
        {
            const auto open = (bool) home.eval ("Content.getComponent(\"" + juce::String (c.row) + "\").data.open");
            reference = home.y (c.row);

            if (reference != 0.0)
                reference += open ? 248.0 : 108.0;
        }
        else
        {
            reference = home.y ("iLibPanel2") + (juce::String (c.row) == "iCatPanel1" ? 0.0 : 248.0);
        }

        const auto height = (double) home.property ("LibraryDisplayPanel", "height");
        const auto expected = juce::jlimit (0.0, 1.0, reference / height);

        // The viewport's widget writes back the position it scrolled to, a
        // whole pixel of the scroll range.
        const auto pixel = 1.0 / (height - 532.0);

        EXPECT_TRUE (pumpUntil ([&] { return std::abs ((double) home.property ("LibraryViewport", "viewPositionY") - expected) <= pixel; }, 2000))
            << c.row << ": " << (double) home.property ("LibraryViewport", "viewPositionY") << ", expected " << expected;
    }

    // A relayout without a click leaves the position alone.
    home.eval ("LibraryManagement.viewport.set(\"viewPositionY\", 0.25)");
    home.layout();
    pumpFor (250);
    EXPECT_NEAR ((double) home.property ("LibraryViewport", "viewPositionY"), 0.25, 1.0 / ((double) home.property ("LibraryDisplayPanel", "height") - 532.0));
}

TEST (LibraryBrowser, DraggingALibraryOntoAnotherMovesItThereAndRenumbersEveryFile)
{
    LibraryHome home;
    writeStandardLibraries (home);
    home.start();
    home.layout();
    LibraryWidgets widgets (home);

    // Strings (row 2 at 107, open) onto Brass (row 3 at 350): pressed 50
    // into the row, moved 250 down.
    auto& strings = widgets.row ("iLibPanel2");
    const juce::Point<float> down (100.0f, 50.0f);
    strings.mouseDown (mouseEvent (strings, down, down));

    for (int step = 1; step <= 5; ++step)
        strings.mouseDrag (mouseEvent (strings, down + juce::Point<float> (0.0f, 50.0f * (float) step), down));

    EXPECT_TRUE (home.visible ("LibraryDragOverlay"));
    EXPECT_EQ ((int) home.property ("LibraryDragOverlay", "x"), 6);
    EXPECT_EQ ((int) home.property ("LibraryDragOverlay", "y"), 51);
    EXPECT_EQ ((int) home.property ("LibraryDragOverlay", "width"), 212);
    EXPECT_EQ ((int) home.property ("LibraryDragOverlay", "height"), 532);
    EXPECT_EQ ((double) home.eval ("LibraryPanels.libraryDrag.ghostY"), 357.0) << "the row's y + the event's y - the grab point";
    EXPECT_EQ ((double) home.eval ("LibraryPanels.libraryDrag.sourceY"), 107.0);
    EXPECT_EQ ((double) home.eval ("LibraryPanels.libraryDrag.lineY"), 458.0) << "Brass's bottom edge, dragging down";
    EXPECT_EQ (home.eval ("LibraryPanels.libraryDrag.image").toString(), "lib_strings.png");

    strings.mouseUp (mouseEvent (strings, down + juce::Point<float> (0.0f, 250.0f), down));
    EXPECT_FALSE (home.visible ("LibraryDragOverlay"));

    EXPECT_EQ (namesOf (home.eval ("MetaDataManagement.masterList")), juce::StringArray ({ "Stand Alone Instruments", "Brass", "Velmora Strings" }));
    EXPECT_EQ (namesOf (home.eval ("MetaDataManagement.displayList")), juce::StringArray ({ "Stand Alone Instruments", "Brass", "Velmora Strings" }));
    EXPECT_EQ ((int) home.read ("B_Brass.cvl")["Sequence"], 1);
    EXPECT_EQ ((int) home.read ("A_Strings.cvl")["Sequence"], 2);
    EXPECT_EQ ((int) home.read ("C_Ghost.cvl")["Sequence"], 3) << "a hidden library keeps a number of its own";
    EXPECT_EQ ((int) home.read ("A_Strings.cvl")["DisplayState"], 1) << "a drag opens or closes nothing";

    // The rows follow: Brass now holds row 2, laid out second.
    EXPECT_EQ (home.json ("Content.getComponent(\"iLibPanel2\").getValue()"), "{\"Name\": \"Brass\"}");
    EXPECT_EQ (home.y ("iLibPanel2"), 107);
    EXPECT_EQ (home.y ("iLibPanel3"), 254);
    EXPECT_EQ (home.eval ("Content.getComponent(\"iLibPanel3\").data.image").toString(), "lib_strings.png");

    // Dragging up: Stand Alone's row is the target, the line at its top.
    auto& strings2 = widgets.row ("iLibPanel3");
    strings2.mouseDown (mouseEvent (strings2, down, down));
    strings2.mouseDrag (mouseEvent (strings2, down + juce::Point<float> (0.0f, -220.0f), down));
    EXPECT_EQ ((double) home.eval ("LibraryPanels.libraryDrag.lineY"), 0.0);
    strings2.mouseUp (mouseEvent (strings2, down + juce::Point<float> (0.0f, -220.0f), down));
    EXPECT_EQ (namesOf (home.eval ("MetaDataManagement.masterList")), juce::StringArray ({ "Velmora Strings", "Stand Alone Instruments", "Brass" }));
    EXPECT_EQ ((int) home.read ("A_Strings.cvl")["Sequence"], 0);
    EXPECT_EQ ((int) home.read ("B_Brass.cvl")["Sequence"], 2);

    // While a search shows part of the list, a move keeps the whole order.
    home.eval ("LibraryManagement.showSearch(\"horns\")");
    home.eval ("LibraryManagement.moveLibrary(2, 0)");
    EXPECT_EQ (namesOf (home.eval ("MetaDataManagement.masterList")), juce::StringArray ({ "Brass", "Velmora Strings", "Stand Alone Instruments" }));
    EXPECT_EQ (namesOf (home.eval ("MetaDataManagement.displayList")), juce::StringArray ({ "Brass" }));
    EXPECT_EQ ((int) home.read ("B_Brass.cvl")["Sequence"], 0);
    EXPECT_EQ ((int) home.read ("A_Strings.cvl")["Sequence"], 1);
}

//==============================================================================
// Opening an instrument

namespace
{

int cursorOf (LibraryHome& home, const char* row)
{
    auto* panel = dynamic_cast<ScriptingApi::Content::ScriptPanel*> (home.component (row));
    return panel != nullptr ? panel->getMouseCursorInfo().cursorType : -1;
}

} // namespace

TEST (LibraryBrowser, ADoubleClickOrADropOnTheMainAreaOpensTheInstrumentAndANoteThenPlaysIt)
{
    struct Case
    {
        bool byDrag;
        const char* row;
        const char* instrument;
    };

    for (const auto& c : { Case { false, "iInstPanel2", "Velvet" }, Case { true, "iInstPanel5", "Horns" } })
    {
        SCOPED_TRACE (c.instrument);
        LibraryHome home;
        writeStandardLibraries (home);
        home.start();
        home.layout();
        auto widgets = std::make_unique<LibraryWidgets> (home);

        EXPECT_EQ (describeModuleTree (*home.processor), "corvane01: ");

        if (c.byDrag)
        {
            // Horns (at 457) dragged 300 pixels to the left, over the main
            // area: the overlay follows the pointer with the dragging hand.
            auto& row = widgets->row (c.row);
            const juce::Point<float> down (100.0f, 20.0f);
            row.mouseDown (mouseEvent (row, down, down));

            for (int step = 1; step <= 6; ++step)
                row.mouseDrag (mouseEvent (row, down + juce::Point<float> (-50.0f * (float) step, 0.0f), down));

            EXPECT_TRUE (home.visible ("InstrumentDragOverlay"));
            EXPECT_EQ ((double) home.eval ("LibraryPanels.instrumentDrag.x"), 903.0 + 5.0 + 1.0 + 0.0 - 200.0);
            EXPECT_EQ ((double) home.eval ("LibraryPanels.instrumentDrag.y"), 51.0 + 457.0 + 20.0);
            EXPECT_TRUE ((bool) home.eval ("LibraryPanels.instrumentDrag.over"));
            EXPECT_EQ (cursorOf (home, c.row), (int) juce::MouseCursor::DraggingHandCursor);

            row.mouseUp (mouseEvent (row, down + juce::Point<float> (-300.0f, 0.0f), down));
            EXPECT_FALSE (home.visible ("InstrumentDragOverlay"));
            EXPECT_EQ (cursorOf (home, c.row), (int) juce::MouseCursor::PointingHandCursor);
        }
        else
        {
            widgets->doubleClick (c.row, { 100.0f, 20.0f });
        }

        // The request file names what was opened; the library becomes
        // current and its instrument replaces the product's preset.
        const auto request = home.read ("CallRequest.json");
        EXPECT_EQ (request["Request"].toString(), "NONE");
        EXPECT_EQ (request["Opening"].toString(), c.instrument);

        widgets.reset();
        const auto expected = juce::String ("Lib ") + c.instrument + ": Sine " + c.instrument;
        EXPECT_TRUE (pumpUntil ([&] { return describeModuleTree (*home.processor) == expected; }))
            << "the instrument's tree, not " << describeModuleTree (*home.processor);
        ASSERT_NE (home.processor->getExpansionHandler().getCurrentExpansion(), nullptr);
        EXPECT_EQ (home.processor->getExpansionHandler().getCurrentExpansion()->getProperty ("Name"), c.instrument);

        EXPECT_GT (playNote (*home.processor), 0.1f) << "the instrument's sine";
    }
}

TEST (LibraryBrowser, TheMainAreaEndsAtTheListsLeftEdge)
{
    LibraryHome home;
    writeStandardLibraries (home);
    home.start();
    home.layout();
    LibraryWidgets widgets (home);

    // Horns (row 5 at 457) pressed at x 100: the pointer's x is 909 + the
    // event's x; its y (528) is inside the main area.
    struct Case
    {
        float dx;
        double x;
        bool over;
    };

    for (const auto& c : { Case { -107.0f, 902.0, true }, Case { -106.0f, 903.0, false } })
    {
        SCOPED_TRACE (c.x);
        auto& row = widgets.row ("iInstPanel5");
        const juce::Point<float> down (100.0f, 20.0f);
        row.mouseDown (mouseEvent (row, down, down));
        row.mouseDrag (mouseEvent (row, down + juce::Point<float> (c.dx, 0.0f), down));
        EXPECT_EQ ((double) home.eval ("LibraryPanels.instrumentDrag.x"), c.x);
        EXPECT_EQ ((double) home.eval ("LibraryPanels.instrumentDrag.y"), 528.0);
        EXPECT_EQ ((bool) home.eval ("LibraryPanels.instrumentDrag.over"), c.over);

        // Back over the list before the release: nothing opens.
        row.mouseDrag (mouseEvent (row, down, down));
        row.mouseUp (mouseEvent (row, down, down));
        EXPECT_FALSE ((bool) home.eval ("LibraryPanels.instrumentDrag.active"));
    }

    EXPECT_FALSE (home.read ("CallRequest.json").hasProperty ("Opening"));
}

TEST (LibraryBrowser, ADropBesideTheMainAreaOrAPressWithoutMovingOpensNothingAndThePlayersEntryNeverDrags)
{
    LibraryHome home;
    writeStandardLibraries (home);

    // The player's own entry (named with the product's word), in a library
    // of its own (new, so first).
    home.write ("D_Player.cvl", R"({ "Name": "Back", "LibImage": "lib_brass.png", "SourceFile": "D_Player.cvl", "DisplayState": 1,
        "Categories": [], "Instruments": [ { "Name": "corvane", "InstName": "Player", "ExpName": "Ember", "LoadImage": "flute.png",
        "TextColour": "0xFFFFFFFF", "TextXPosition": 40 } ] })");
    home.start();
    home.layout();
    LibraryWidgets widgets (home);

    ASSERT_EQ (home.json ("Content.getComponent(\"iInstPanel2\").getValue()"), "{\"ExpName\": \"Ember\"}");
    ASSERT_TRUE ((bool) home.eval ("LibraryPanels.isPlayerEntry(Content.getComponent(\"iInstPanel2\").data.entry)"));
    ASSERT_EQ (home.json ("Content.getComponent(\"iInstPanel6\").getValue()"), "{\"ExpName\": \"Horns\"}");

    // Dropped over the list itself (x 909 + 80): nothing opens.
    auto& horns = widgets.row ("iInstPanel6");
    const juce::Point<float> down (100.0f, 20.0f);
    horns.mouseDown (mouseEvent (horns, down, down));
    horns.mouseDrag (mouseEvent (horns, down + juce::Point<float> (-20.0f, 10.0f), down));
    EXPECT_TRUE (home.visible ("InstrumentDragOverlay"));
    EXPECT_FALSE ((bool) home.eval ("LibraryPanels.instrumentDrag.over"));
    horns.mouseUp (mouseEvent (horns, down + juce::Point<float> (-20.0f, 10.0f), down));
    EXPECT_FALSE (home.visible ("InstrumentDragOverlay"));
    EXPECT_FALSE ((bool) home.eval ("Content.getComponent(\"iInstPanel6\").data.hover"));

    // Five pixels is no drag; a press and release is no opening.
    widgets.drag ("iInstPanel6", down, { -5.0f, 5.0f });
    EXPECT_FALSE ((bool) home.eval ("LibraryPanels.instrumentDrag.active"));

    // The player's entry does not drag, even far over the main area.
    widgets.drag ("iInstPanel2", down, { -400.0f, 0.0f });
    EXPECT_FALSE ((bool) home.eval ("LibraryPanels.instrumentDrag.active"));

    pumpFor (50);
    EXPECT_FALSE (home.read ("CallRequest.json").hasProperty ("Opening"));
    EXPECT_EQ (describeModuleTree (*home.processor), "corvane01: ");

    // Hovering an instrument row marks it; leaving it ends that.
    horns.mouseEnter (mouseEvent (horns, down, down));
    EXPECT_TRUE ((bool) home.eval ("Content.getComponent(\"iInstPanel6\").data.hover"));
    horns.mouseExit (mouseEvent (horns, { 300.0f, 20.0f }, { 300.0f, 20.0f }));
    EXPECT_FALSE ((bool) home.eval ("Content.getComponent(\"iInstPanel6\").data.hover"));
}

} // namespace vantor::test
