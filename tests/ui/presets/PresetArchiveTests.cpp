// Preset archives on the preset browser's test root: the collection, the
// clipboard text and the ".vpa" file, imports flat into a category or with
// their folders, refused paths and damaged data, failed writes; and the
// browser's "More" menu. The questions and messages are answered by
// scripted dialogs, the clipboard is in memory.

#include "core/compression/ValueTreeReader.h"
#include "platform/shell/DesktopShell.h"
#include "scripting/objects/data/ValueTreeConverters.h"
#include "scripting/presets/PresetFileUtils.h"
#include "tests/ui/presets/PresetBrowserTestSupport.h"
#include "tests/ui/presets/PresetDialogsSupport.h"
#include "tests/support/files/TildeNames.h"
#include "ui/presets/PresetArchive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor
{
namespace
{

class PresetArchiveTest : public test::PresetBrowserTest
{
protected:
    juce::StringArray pathsOf (const juce::ValueTree& collection)
    {
        juce::StringArray paths;

        for (const auto& c : collection)
            paths.add (c["FilePath"].toString());

        paths.sort (true);
        return paths;
    }

    juce::StringArray relativeNames (const juce::String& folder = {}) const
    {
        juce::StringArray names;

        for (const auto& n : test::browserPresetNames())
            if (folder.isEmpty() || n.startsWith (folder + "/"))
                names.add (n + ".preset");

        names.sort (true);
        return names;
    }

    juce::StringArray presetsOnDisk (const juce::File& folder) const
    {
        juce::StringArray names;

        // The presets an export takes (no dot files, ".preset" exactly).
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*.preset"))
            if (! f.getFileName().startsWithChar ('.') && f.getFileExtension() == ".preset")
                names.add (f.getRelativePathFrom (folder));

        names.sort (true);
        return names;
    }

    // An empty root in place of the test root, whose files stay in `old`.
    juce::File moveRootAside()
    {
        const auto old = root.getSiblingFile ("Old Presets");
        old.deleteRecursively();
        EXPECT_TRUE (root.moveFileTo (old));
        root.createDirectory();
        return old;
    }

    test::PresetDialogs dialogs;
};

TEST_F (PresetArchiveTest, CollectingPresetsOfTheRootOrOfACategory)
{
    const auto found = PresetArchive::findPresetFiles (root);
    EXPECT_EQ (found.size(), 12);

    for (const auto& f : found)
        EXPECT_EQ (f.getFileExtension(), ".preset") << f.getFullPathName();

    // No category: the whole root, bank/category/file paths.
    const auto all = PresetArchive::collectPresets (root, {});
    ASSERT_TRUE (all.isValid());
    EXPECT_TRUE (all.hasType ("PresetCollection"));
    EXPECT_EQ (pathsOf (all), relativeNames());
    EXPECT_EQ (all.getChild (0).getType(), juce::Identifier ("Preset"));
    EXPECT_EQ (dialogs.questions, juce::StringArray ({ "Export Presets: Export All Presets?" }));

    // A category: its presets, still relative to the root.
    const auto warm = PresetArchive::collectPresets (root, root.getChildFile ("Pads/Warm"));
    EXPECT_EQ (pathsOf (warm), relativeNames ("Pads/Warm"));
    EXPECT_EQ (dialogs.questions[1], "Export Presets: Export all presets from the Category Pads/Warm?");

    // Declined: nothing.
    dialogs.answers = { false };
    EXPECT_FALSE (PresetArchive::collectPresets (root, {}).isValid());

    // A preset that does not read stops the export with "Error".
    preset ("Pads/Cold/Frost").replaceWithText ("<Preset");
    dialogs.windows.clear();
    EXPECT_FALSE (PresetArchive::collectPresets (root, {}).isValid());
    ASSERT_EQ (dialogs.messages().size(), 1);
    EXPECT_EQ (dialogs.messages()[0], "Error: The preset " + preset ("Pads/Cold/Frost").getFullPathName() + " could not be found");
}

TEST_F (PresetArchiveTest, ClipboardTextAndItsRefusals)
{
    PresetArchive::exportToClipboard (root, {});
    const auto text = dialogs.clipboardText;
    EXPECT_TRUE (text.startsWith ("[START_PRESETS]"));
    EXPECT_TRUE (text.endsWith ("[END_PRESETS]"));
    EXPECT_FALSE (text.containsAnyOf (" \t\r\n"));
    EXPECT_EQ (dialogs.messages(), juce::StringArray ({ "Success: 12 presets were compressed and stored to the clipboard" }));
    EXPECT_EQ (PresetArchive::readClipboardText (text).getNumChildren(), 12);

    // A zlib stream that inflates past the cap.
    juce::MemoryOutputStream bomb;
    {
        juce::GZIPCompressorOutputStream zipper (bomb, 1);
        juce::HeapBlock<char> zeros (1 << 20, true);

        for (int i = 0; i < 65; ++i)
            zipper.write (zeros, 1 << 20);
    }

    const auto payload = text.fromFirstOccurrenceOf ("[START_PRESETS]", false, false).upToLastOccurrenceOf ("[END_PRESETS]", false, false);
    const juce::String noData ("No preset data found in clipboard: Make sure you've copied everything including the [START_PRESETS] and [END_PRESETS] tags");
    const juce::String corrupt ("Preset Data is corrupt: The preset data can't be parsed from the clipboard data. Aborting...");

    // A text holding the bytes as they are, however malformed (the end is
    // found by bytes: CharPointer_UTF8's own steps walk a cut-short sequence
    // past the end of its literal).
    const auto bytesAsTheyCame = [] (const char* bytes, size_t numBytes)
    { return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + numBytes)); };

    const std::pair<juce::String, juce::String> refused[] = {
        { text + "\n", noData },
        { " " + text, noData },
        { payload, noData },
        { "[START_PRESETS]4000000000.ABCD[END_PRESETS]", corrupt },
        { "[START_PRESETS]" + bomb.getMemoryBlock().toBase64Encoding() + "[END_PRESETS]", corrupt },
        { "[START_PRESETS]hello[END_PRESETS]", corrupt },
        // The clipboard's bytes as they came: a sequence cut short at the
        // end (JUCE's walks step past it) holds no markers.
        { text + bytesAsTheyCame ("\xC1\xB7\xC1", 3), noData },
        { bytesAsTheyCame ("\x80", 1) + text, noData },
    };

    const auto before = presetsOnDisk (root);

    for (const auto& [clipboard, message] : refused)
    {
        dialogs.windows.clear();
        dialogs.questions.clear();
        dialogs.clipboardText = clipboard;
        PresetArchive::importFromClipboard (root, {});
        EXPECT_EQ (dialogs.windows, juce::StringArray ({ message })) << clipboard.substring (0, 40);
    }

    EXPECT_EQ (presetsOnDisk (root), before);

    // Blanks and line breaks inside the payload (a wrapped mail) are skipped.
    juce::String wrapped ("[START_PRESETS]");

    for (int i = 0; i < payload.length(); i += 60)
        wrapped << payload.substring (i, i + 60) << "\r\n ";

    wrapped << "[END_PRESETS]";
    const auto old = moveRootAside();
    dialogs.windows.clear();
    dialogs.clipboardText = wrapped;
    PresetArchive::importFromClipboard (root, {});
    EXPECT_EQ (presetsOnDisk (root), presetsOnDisk (old));
}

TEST_F (PresetArchiveTest, ImportsRecreateTheFoldersOrWriteFlatIntoTheCategory)
{
    // A second "Amber" in another category.
    ASSERT_TRUE (preset ("Pads/Warm/Amber").copyFileTo (preset ("Keys/Cold/Amber")));
    PresetFileUtils::writeNotes (preset ("Keys/Cold/Amber"), "the other one");
    PresetArchive::exportToClipboard (root, {});
    const auto collection = PresetArchive::readClipboardText (dialogs.clipboardText);
    ASSERT_EQ (collection.getNumChildren(), 13);

    // Without a category the bank and category folders come back, each file
    // as it was (no "FilePath").
    const auto old = moveRootAside();
    dialogs.windows.clear();
    dialogs.questions.clear();
    PresetArchive::importFromClipboard (root, {});
    EXPECT_EQ (dialogs.questions, juce::StringArray ({ "Import Presets: Import All Presets from the collection?",
                                                       "Replace existing presets: Do you want to replace existing presets? Press Cancel to keep the old ones." }));
    EXPECT_EQ (dialogs.messages(), juce::StringArray ({ "Successful: 13 presets were imported from the collection" }));
    ASSERT_EQ (presetsOnDisk (root), presetsOnDisk (old));

    for (const auto& name : presetsOnDisk (root))
    {
        const auto written = juce::parseXML (root.getChildFile (name));
        const auto original = juce::parseXML (old.getChildFile (name));
        ASSERT_NE (written, nullptr) << name;
        EXPECT_FALSE (written->hasAttribute ("FilePath")) << name;
        EXPECT_TRUE (written->isEquivalentTo (original.get(), false)) << name;
    }

    // Into a category: flat; the second Amber only with the replace answer.
    const auto target = root.getChildFile ("Pads/New");
    ASSERT_TRUE (target.createDirectory().wasOk());
    const auto lastAmberNote = [&]
    {
        juce::String note;

        for (const auto& c : collection)
            if (c["FilePath"].toString().endsWith ("/Amber.preset"))
                note = c["Notes"].toString();

        return note;
    }();

    for (const bool replace : { false, true })
    {
        target.deleteRecursively();
        target.createDirectory();
        dialogs.windows.clear();
        dialogs.questions.clear();
        dialogs.answers = { true, replace };
        PresetArchive::importCollection (root, target, collection);
        EXPECT_EQ (dialogs.questions[0], "Import Presets: Import all presets from the collection into Pads/New?");
        EXPECT_EQ (target.findChildFiles (juce::File::findFiles, true, "*.preset").size(), 12);
        EXPECT_TRUE (target.findChildFiles (juce::File::findDirectories, true, "*").isEmpty());
        EXPECT_EQ (dialogs.messages(), juce::StringArray ({ replace ? "Successful: 13 presets were imported from the collection"
                                                                    : "Successful: 12 presets were imported from the collection\n1 presets were not updated." }));

        EXPECT_EQ (PresetFileUtils::getNotes (target.getChildFile ("Amber.preset")) == lastAmberNote, replace);
    }

    // Declined: nothing is written, no message.
    target.deleteRecursively();
    target.createDirectory();
    dialogs.windows.clear();
    dialogs.answers = { false };
    PresetArchive::importCollection (root, target, collection);
    EXPECT_EQ (dialogs.windows.size(), 1);
    EXPECT_TRUE (target.findChildFiles (juce::File::findFiles, true, "*").isEmpty());

    // A valid collection without presets asks both questions.
    dialogs.windows.clear();
    dialogs.questions.clear();
    PresetArchive::importCollection (root, {}, juce::ValueTree ("PresetCollection"));
    EXPECT_EQ (dialogs.questions.size(), 2);
    EXPECT_EQ (dialogs.messages(), juce::StringArray ({ "Successful: 0 presets were imported from the collection" }));
}

TEST_F (PresetArchiveTest, PathsThatLeadElsewhereAreRefused)
{
    const auto outside = root.getParentDirectory();
    const auto before = outside.findChildFiles (juce::File::findFiles, true, "*");

    juce::ValueTree collection ("PresetCollection");

    for (const auto& path : { juce::String ("../../x.preset"), outside.getChildFile ("x.preset").getFullPathName(),
                              juce::String ("Pads/Warm/x.txt"), juce::String ("Pads/../../x.preset") })
    {
        juce::ValueTree child ("Preset");
        child.setProperty ("FilePath", path, nullptr);
        collection.appendChild (child, nullptr);
    }

    PresetArchive::importCollection (root, {}, collection);
    EXPECT_EQ (dialogs.messages(), juce::StringArray ({ "Successful: 0 presets were imported from the collection\n4 presets were refused." }));
    EXPECT_EQ (outside.findChildFiles (juce::File::findFiles, true, "*").size(), before.size());

    // Flat into a category: the file name alone counts, inside the category;
    // a link standing in the root does not lead out of it.
    const auto away = outside.getChildFile ("away");
    away.createDirectory();
    ASSERT_TRUE (away.createSymbolicLink (root.getChildFile ("Link"), true));
    EXPECT_EQ (PresetArchive::getDestination (root, {}, "Link/x.preset"), juce::File());
    EXPECT_EQ (PresetArchive::getDestination (root, root.getChildFile ("Pads/Warm"), "../../../x.preset"), juce::File());
    EXPECT_EQ (PresetArchive::getDestination (root, root.getChildFile ("Pads/Warm"), "Keys/Cold/x.preset"),
               root.getChildFile ("Pads/Warm/x.preset"));
    EXPECT_EQ (PresetArchive::getDestination (root, {}, "Keys/Cold/x.preset"), root.getChildFile ("Keys/Cold/x.preset"));
}

// A preset whose XML text would not read back (a property or type name
// that is no XML name) is refused, not written.
TEST_F (PresetArchiveTest, PresetsThatWouldNotReadBackAreRefused)
{
    juce::ValueTree collection ("PresetCollection");
    juce::ValueTree slash ("Preset"), blank ("Pre set"), fine ("Preset");
    slash.setProperty ("FilePath", "Bank/Slash.preset", nullptr).setProperty ("C/rsion", "1.0", nullptr);
    blank.setProperty ("FilePath", "Bank/Blank.preset", nullptr);
    fine.setProperty ("FilePath", "Bank/Fine.preset", nullptr).setProperty ("Version", "1.0", nullptr);

    for (const auto& child : { slash, blank, fine })
        collection.appendChild (child.createCopy(), nullptr);

    PresetArchive::importCollection (root, {}, collection);
    EXPECT_EQ (dialogs.messages(), juce::StringArray ({ "Successful: 1 presets were imported from the collection\n2 presets were refused." }));
    EXPECT_FALSE (root.getChildFile ("Bank/Slash.preset").exists());
    EXPECT_FALSE (root.getChildFile ("Bank/Blank.preset").exists());
    EXPECT_EQ (ValueTreeReader::readXmlFile (root.getChildFile ("Bank/Fine.preset"))["Version"].toString(), "1.0");
}

// Paths whose parts start with "~" ("Bank/~xxx.preset") are plain names
// below the root, from a collection file as from the clipboard; flat into a
// category only the file name counts, and one starting with "~" is refused
// as the browser refuses such a name. (The link check had read such parts
// as home folders and recursed for ever.)
TEST_F (PresetArchiveTest, PathsWithTildePartsArePlainNamesBelowTheRoot)
{
    const auto paths = test::tildePaths ("x.preset");
    const auto plain = [&] (const juce::String& path) { return juce::File (root.getFullPathName() + "/" + path); };
    juce::ValueTree collection ("PresetCollection");

    for (const auto& path : paths)
    {
        EXPECT_EQ (PresetArchive::getDestination (root, {}, path), plain (path)) << path;

        juce::ValueTree child ("Preset");
        child.setProperty ("FilePath", path, nullptr).setProperty ("Version", "1.0", nullptr);
        collection.appendChild (child, nullptr);
    }

    const auto file = root.getSiblingFile ("tilde.vpa");
    ASSERT_TRUE (file.replaceWithData (PresetArchive::compressCollection (collection).getData(),
                                       PresetArchive::compressCollection (collection).getSize()));

    for (const auto& read : { PresetArchive::readCollectionFile (file),
                              PresetArchive::readClipboardText (PresetArchive::createClipboardText (collection)) })
    {
        for (const auto& path : paths)
            plain (path).deleteFile();

        dialogs.windows.clear();
        PresetArchive::importCollection (root, {}, read);
        EXPECT_EQ (dialogs.messages(), juce::StringArray ({ "Successful: " + juce::String (paths.size()) + " presets were imported from the collection" }));

        for (const auto& path : paths)
            EXPECT_EQ (ValueTreeReader::readXmlFile (plain (path))["Version"].toString(), "1.0") << path;
    }

    const auto category = root.getChildFile ("Pads/Warm");

    for (const auto& path : paths)
    {
        const auto name = path.fromLastOccurrenceOf ("/", false, false);
        EXPECT_EQ (PresetArchive::getDestination (root, category, path), name.startsWithChar ('~') ? juce::File() : category.getChildFile (name))
            << path;
    }

    file.deleteFile();
}

TEST_F (PresetArchiveTest, CollectionFiles)
{
    const auto out = root.getSiblingFile ("exports");

    // The chosen name gets ".vpa"; the file inflates to the collection.
    dialogs.fileAnswers.push_back ({ out.getChildFile ("set") });
    PresetArchive::exportToFile (root, {});
    const auto file = out.getChildFile ("set.vpa");
    EXPECT_EQ (dialogs.fileChooserTitles, juce::StringArray ({ "Select Preset Archive Destination" }));
    EXPECT_EQ (dialogs.messages(), juce::StringArray ({ "Success: 12 presets were compressed and stored to " + file.getFullPathName() }));
    const auto read = PresetArchive::readCollectionFile (file);
    EXPECT_EQ (pathsOf (read), relativeNames());

    // A cancelled chooser writes nothing.
    dialogs.windows.clear();
    PresetArchive::exportToFile (root, {});
    EXPECT_EQ (dialogs.messages().size(), 0);

    // Imported into a fresh root.
    const auto old = moveRootAside();
    dialogs.fileAnswers.push_back ({ file });
    PresetArchive::importFromFile (root, {});
    EXPECT_EQ (presetsOnDisk (root), presetsOnDisk (old));

    // A file that does not inflate reaches the import question, then ends.
    const auto damaged = out.getChildFile ("damaged.vpa");
    damaged.replaceWithText ("no zlib stream here");
    root.deleteRecursively();
    root.createDirectory();
    dialogs.windows.clear();
    dialogs.questions.clear();
    dialogs.fileAnswers.push_back ({ damaged });
    PresetArchive::importFromFile (root, {});
    EXPECT_EQ (dialogs.windows, juce::StringArray ({ "Import Presets: Import All Presets from the collection?" }));
    EXPECT_TRUE (root.findChildFiles (juce::File::findFiles, true, "*").isEmpty());
    EXPECT_FALSE (PresetArchive::readCollectionFile (out.getChildFile ("missing.vpa")).isValid());

    // Unwritable places: an existing file stays as it was, "Error" and no
    // "Success".
    const auto blocker = out.getChildFile ("plain-file");
    blocker.replaceWithText ("x");
    const auto longName = out.getChildFile (juce::String::repeatedString ("n", 250) + ".vpa");
    {
        juce::FileOutputStream existing (longName);
        ASSERT_TRUE (existing.openedOk());
        existing.writeText ("old", false, false, nullptr);
    }

    const auto emptyRoot = root;
    root = old;

    for (const auto& target : { blocker.getChildFile ("set.vpa"), longName })
    {
        dialogs.windows.clear();
        dialogs.fileAnswers.push_back ({ target });
        PresetArchive::exportToFile (root, {});
        ASSERT_EQ (dialogs.messages().size(), 1) << target.getFileName();
        EXPECT_TRUE (dialogs.messages()[0].startsWith ("Error: ")) << dialogs.messages()[0];
        EXPECT_TRUE (dialogs.messages()[0].contains (target.getFullPathName()));
    }

    EXPECT_EQ (longName.loadFileAsString(), "old");
    EXPECT_EQ (blocker.loadFileAsString(), "x");
    root = emptyRoot;
}

// What an archive cannot hold: a collection of more than the reader takes
// is refused at the export with "Error" (it would import as damaged), and
// what is no regular file is not read: a device that states no size and
// never ends, a pipe whose opening waits for a writer.
TEST_F (PresetArchiveTest, CollectionsBeyondTheCapAreNeitherExportedNorRead)
{
    const auto big = juce::String::repeatedString ("x", (int) (PresetArchive::maxArchiveBytes / 2) + 1024);
    ASSERT_TRUE (preset ("Pads/Warm/Big A").replaceWithText ("<Preset Data=\"" + big + "\"/>"));
    ASSERT_TRUE (preset ("Pads/Warm/Big B").replaceWithText ("<Preset Data=\"" + big + "\"/>"));

    EXPECT_FALSE (PresetArchive::collectPresets (root, root.getChildFile ("Pads/Warm")).isValid());
    ASSERT_EQ (dialogs.messages().size(), 1);
    EXPECT_EQ (dialogs.messages()[0], "Error: The presets hold more than the 64 MB that a preset collection may hold");

    const auto out = root.getSiblingFile ("exports");
    dialogs.windows.clear();
    PresetArchive::exportToFile (root, root.getChildFile ("Pads/Warm"));
    EXPECT_TRUE (dialogs.fileChooserTitles.isEmpty());
    EXPECT_FALSE (out.exists());
    EXPECT_TRUE (dialogs.messages().joinIntoString ("\n").startsWith ("Error: ")) << dialogs.messages().joinIntoString ("\n");

    const juce::File endless ("/dev/zero");

    if (endless.existsAsFile())
    {
        EXPECT_FALSE (PresetArchive::readCollectionFile (endless).isValid());
    }

    // A pipe is not opened: opening it would wait for a writer. Should the
    // read wait all the same, a writer opened here ends it.
    const auto pipe = root.getSiblingFile ("pipe.vpa");
    pipe.deleteFile();
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    auto read = std::async (std::launch::async, [pipe] { return PresetArchive::readCollectionFile (pipe).isValid(); });
    const auto finished = read.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
    EXPECT_TRUE (finished) << "the read of a pipe waited 5 s for a writer";

    if (! finished)
        if (const auto fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY); fd >= 0)
            ::close (fd);

    EXPECT_FALSE (read.get());
    pipe.deleteFile();
}

//==============================================================================
TEST_F (PresetArchiveTest, TheMoreMenu)
{
    juce::Array<juce::StringArray> reveals;
    platform::shell::setRecorder ([&] (platform::shell::Action a, const juce::StringArray& args)
    {
        if (a == platform::shell::Action::reveal)
            reveals.add (args);

        return true;
    });

    auto& b = makeBrowser();

    const auto items = [&]
    {
        juce::StringArray texts;

        for (const auto& t : dialogs.menus.back().itemTexts)
            if (t.isNotEmpty())
                texts.add (t);

        return texts;
    };

    // Dismissed: nothing.
    b.buttonClicked (&b.getMoreButton());
    ASSERT_EQ (dialogs.menus.size(), 1u);
    EXPECT_EQ (items(), juce::StringArray ({ "Show Preset Folder", "Import all presets from Clipboard", "Export all presets to Clipboard",
                                             "Import all presets from Collection", "Export all presets as Collection" }));
    EXPECT_TRUE (dialogs.windows.isEmpty());
    EXPECT_TRUE (reveals.isEmpty());

    ASSERT_TRUE (clickRow (0, root.getChildFile ("Pads")));
    ASSERT_TRUE (clickRow (1, root.getChildFile ("Pads/Warm")));
    dialogs.menuAnswers = { 1 };
    b.buttonClicked (&b.getMoreButton());
    EXPECT_EQ (items(), juce::StringArray ({ "Show Preset Folder", "Import presets in Warm from Clipboard", "Export presets in Warm to Clipboard",
                                             "Import presets in Warm from Collection", "Export presets in Warm as Collection" }));
    ASSERT_EQ (reveals.size(), 1);
    EXPECT_EQ (reveals[0], platform::shell::getRevealArguments (root));

    // Export of the category, then an import into it: the lists show it.
    dialogs.menuAnswers = { 4 };
    b.buttonClicked (&b.getMoreButton());
    EXPECT_EQ (PresetArchive::readClipboardText (dialogs.clipboardText).getNumChildren(), 3);
    preset ("Pads/Warm/Amber").deleteFile();
    dialogs.menuAnswers = { 2 };
    b.buttonClicked (&b.getMoreButton());
    EXPECT_TRUE (preset ("Pads/Warm/Amber").existsAsFile());
    EXPECT_GE (column (2).getModel().getIndexForFile (preset ("Pads/Warm/Amber")), 0);

    platform::shell::setRecorder ({});
}

} // namespace
} // namespace vantor
