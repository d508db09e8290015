/*
 * Runs extract_payload on small archives built in memory and compares the folders on disk with
 * what each archive should leave there. PayloadFixture gives every test its own root with a VST3
 * and an AAX folder, and extract passes the archive on together with the options that name them.
 * Many tests install fiveEntries once, change a text, a file mode or an archive field, and install
 * again to see what is replaced and what stays. The expected order is a pre-flight pass over the
 * archive and the existing files, then the writing entry by entry. A failure in the first pass
 * leaves the disk untouched, while one during writing keeps the entries already written.
 */
#include "installer/core/Payload.h"
#include "tests/installer/PayloadFixtures.h"
#include "tests/platform/inuse/HeldFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

using namespace vantor;
using namespace vantor::installer;
using namespace vantor::test;

namespace
{

// Entry names use backslashes, as they stand in the archive. The installed paths in the tests use
// forward slashes.
const char* vst3Library = "Corvane.vst3\\Contents\\x86_64-linux\\Corvane.so";
const char* aaxLibrary = "Corvane.aaxplugin\\Contents\\x64\\Corvane.aaxplugin";

// The order is part of the fixture, since tests address entries by index: 0 is the VST3 library, 1
// the icon, 2 and 3 are folders and 4 is the AAX library. A trailing backslash marks a folder
// entry. With the AAX library last, a failure there shows what happens to the entries before it.
std::vector<FixtureEntry> fiveEntries()
{
    return { { vst3Library, "vst3 library" },
             { "Corvane.aaxplugin\\PlugIn.ico", "icon" },
             { "Corvane.aaxplugin\\Contents\\Resources\\", "", false },
             { "Corvane.aaxplugin\\Contents\\Win32\\", "", false },
             { aaxLibrary, "aax library", false } };
}

// Holds one test's folders and options. A test may change options before calling extract, for
// instance by resetting vst3Path to leave that format out.
struct PayloadFixture : public ::testing::Test
{
    void SetUp() override
    {
        // Picks a name that is not taken yet but creates nothing; the root comes into being with
        // its first subfolder below.
        root = testHome().getNonexistentChildFile ("payload", {}, false);
        vst3 = root.getChildFile ("VST3");
        aax = root.getChildFile ("AAX");
        ASSERT_TRUE (vst3.createDirectory());
        ASSERT_TRUE (aax.createDirectory());
        options.libraryPath = root.getChildFile ("Library").getFullPathName();
        options.vst3Path = vst3.getFullPathName();
        options.aaxPath = aax.getFullPathName();
    }

    void TearDown() override
    {
        // Some tests leave files with mode 0444. Giving the owner full access again keeps such
        // modes from getting in the way of the removal.
        for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true))
            ::chmod (f.getFullPathName().toRawUTF8(), 0755);

        root.deleteRecursively();
    }

    juce::Result extract (const juce::MemoryBlock& zip)
    {
        // The stream does not copy the archive (false), which is fine because zip outlives this
        // call.
        juce::MemoryInputStream in (zip, false);
        return extract_payload (in, options);
    }

    // Every file and folder below the root, relative to it.
    juce::StringArray listing() const
    {
        juce::StringArray names;

        // Hidden files are left out here, so a test that must rule out leftovers also calls
        // hasHiddenFiles.
        for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, true))
            names.add (f.getRelativePathFrom (root) + (f.isDirectory() ? "/" : ""));

        // The search gives no fixed order. This sort is case-sensitive and puts capitals first, so
        // "AAX/Corvane.aaxplugin/" comes before "AAX/a/" in the expected lists.
        names.sort (false);
        return names;
    }

    bool hasHiddenFiles() const
    {
        // No fixture entry has a name that starts with a dot, so such a file would be a leftover
        // of the extraction.
        for (const auto& f : root.findChildFiles (juce::File::findFiles, true))
            if (f.getFileName().startsWithChar ('.'))
                return true;

        return false;
    }

    juce::File root;
    juce::File vst3, aax;
    InstallOptions options;
};

} // namespace

TEST (InstallerPayloadRules, DestinationsAndSafePaths)
{
    // Only two folders are set. An entry whose format has no folder gives no destination, which is
    // different from an error.
    InstallOptions o;
    o.vst3Path = "/v";
    o.aaxPath = "/a";

    EXPECT_EQ (destination_for_entry ("Corvane.vst3", o), juce::String ("/v"));
    EXPECT_EQ (destination_for_entry ("Corvane.vst3/Contents/x", o), juce::String ("/v"));
    EXPECT_EQ (destination_for_entry ("x.vst3/y.aaxplugin", o), juce::String ("/v")) << "first match wins";
    EXPECT_EQ (destination_for_entry ("Corvane.aaxplugin/PlugIn.ico", o), juce::String ("/a"));
    EXPECT_FALSE (destination_for_entry ("x.component/y", o).has_value()) << "no AU folder";
    EXPECT_FALSE (destination_for_entry ("readme.txt", o).has_value());
    EXPECT_FALSE (destination_for_entry ("Corvane.VST3", o).has_value()) << "case-sensitive";
    // The name still matches the VST3 rule first. With that folder gone the entry is dropped,
    // although its second part would fit the AAX rule.
    o.vst3Path.reset();
    EXPECT_FALSE (destination_for_entry ("x.vst3/y.aaxplugin", o).has_value()) << "a later rule is not tried";

    EXPECT_TRUE (is_aax_entry ("Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin"));
    EXPECT_FALSE (is_aax_entry ("Corvane.vst3"));

    // Dots are resolved before the check: "a\b\..\c" steps back once and gives "a/c", while
    // "a\..\..\x" steps back twice from a depth of one and is refused. Drive, share and root names
    // are refused as absolute, and "." is refused because nothing is left of it. A trailing
    // separator is kept, as it marks a folder.
    const std::pair<const char*, std::optional<juce::String>> rows[] = {
        { "a\\.\\b", juce::String ("a/b") },
        { "a\\b\\..\\c", juce::String ("a/c") },
        { "Corvane.aaxplugin\\Contents\\Win32\\", juce::String ("Corvane.aaxplugin/Contents/Win32/") },
        { "..\\x", std::nullopt },
        { "a\\..\\..\\x", std::nullopt },
        { "C:\\x", std::nullopt },
        { "\\\\server\\x", std::nullopt },
        { "\\x", std::nullopt },
        { "/x", std::nullopt },
        { ".", std::nullopt },
        { "", std::nullopt },
    };

    for (const auto& [name, expected] : rows)
        EXPECT_EQ (safe_relative_path (name), expected) << name;
}

TEST_F (PayloadFixture, FiveEntryPayloadInstallsBothBundles)
{
    ASSERT_TRUE (extract (makeZip (fiveEntries())).wasOk());

    // The archive has no entry for "x64/" or for the VST3 folders, so they must be created as
    // parents of their files. The two empty folders exist only through their own entries.
    EXPECT_EQ (listing(), juce::StringArray ({ "AAX/", "AAX/Corvane.aaxplugin/", "AAX/Corvane.aaxplugin/Contents/",
                                                "AAX/Corvane.aaxplugin/Contents/Resources/",
                                                "AAX/Corvane.aaxplugin/Contents/Win32/",
                                                "AAX/Corvane.aaxplugin/Contents/x64/",
                                                "AAX/Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin",
                                                "AAX/Corvane.aaxplugin/PlugIn.ico", "VST3/", "VST3/Corvane.vst3/",
                                                "VST3/Corvane.vst3/Contents/", "VST3/Corvane.vst3/Contents/x86_64-linux/",
                                                "VST3/Corvane.vst3/Contents/x86_64-linux/Corvane.so" }));
    EXPECT_EQ (vst3.getChildFile ("Corvane.vst3/Contents/x86_64-linux/Corvane.so").loadFileAsString(), "vst3 library");
    EXPECT_EQ (aax.getChildFile ("Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin").loadFileAsString(), "aax library");
    EXPECT_FALSE (hasHiddenFiles());

    // Again over the installed files: replaced, a foreign file beside them kept.
    const auto foreign = vst3.getChildFile ("Corvane.vst3/Contents/x86_64-linux/Other.so");
    // This file is in no archive, so the second install must replace single files rather than
    // clear the bundle.
    ASSERT_TRUE (foreign.replaceWithText ("foreign"));
    auto entries = fiveEntries();
    entries[0].text = "new vst3 library";
    ASSERT_TRUE (extract (makeZip (entries)).wasOk());
    EXPECT_EQ (vst3.getChildFile ("Corvane.vst3/Contents/x86_64-linux/Corvane.so").loadFileAsString(), "new vst3 library");
    EXPECT_EQ (foreign.loadFileAsString(), "foreign");
}

TEST_F (PayloadFixture, AbsentFoldersAndUnsafeNamesAreSkipped)
{
    // Without this folder entry 0 has no destination, and VST3 has to stay empty.
    options.vst3Path.reset();

    auto entries = fiveEntries();
    entries.push_back ({ "x.vst3\\y.aaxplugin", "matched folder absent" });
    entries.push_back ({ "Corvane.aaxplugin\\..\\..\\evil.aaxplugin", "climbs" });
    entries.push_back ({ "C:\\x.aaxplugin", "drive" });
    entries.push_back ({ "\\\\server\\x.aaxplugin", "share" });
    entries.push_back ({ "\\x.aaxplugin", "root" });
    entries.push_back ({ "n#l.aaxplugin", "nul" });
    entries.push_back ({ "a\\.\\b.aaxplugin", "accepted" });
    entries.push_back ({ "readme.txt", "no destination" });
    auto zip = makeZip (entries);
    // Entry 10 is "n#l.aaxplugin", the sixth one added after the five. Its byte 1, the "#",
    // becomes a NUL, which a juce::String could not have carried into the archive.
    patchNameByte (zip, 10, 1, 0);

    ASSERT_TRUE (extract (zip).wasOk());

    // The skipped names cause no error. If the climbing name were simply joined to the AAX folder,
    // its file would land in the root and appear in this listing.
    EXPECT_EQ (listing(), juce::StringArray ({ "AAX/", "AAX/Corvane.aaxplugin/", "AAX/Corvane.aaxplugin/Contents/",
                                                "AAX/Corvane.aaxplugin/Contents/Resources/",
                                                "AAX/Corvane.aaxplugin/Contents/Win32/", "AAX/Corvane.aaxplugin/Contents/x64/",
                                                "AAX/Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin",
                                                "AAX/Corvane.aaxplugin/PlugIn.ico", "AAX/a/", "AAX/a/b.aaxplugin", "VST3/" }))
        << "the VST3 entry is neither tested nor written: " << listing().joinIntoString (" ");
    EXPECT_FALSE (root.getParentDirectory().getChildFile ("evil.aaxplugin").exists());
}

TEST_F (PayloadFixture, ReadOnlyFiles)
{
    // Root may write to files without write permission, so the expected refusal would not happen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not hold for root";

    ASSERT_TRUE (extract (makeZip (fiveEntries())).wasOk());

    // A read-only AAX library is rewritten and ends read-only.
    const auto aaxFile = aax.getChildFile ("Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin");
    // Mode 0444 takes the write permission from the owner too, so the install has to get past it
    // and put the same mode back afterwards.
    ASSERT_EQ (::chmod (aaxFile.getFullPathName().toRawUTF8(), 0444), 0);
    auto entries = fiveEntries();
    entries[4].text = "new aax library";
    ASSERT_TRUE (extract (makeZip (entries)).wasOk());
    EXPECT_EQ (aaxFile.loadFileAsString(), "new aax library");
    struct stat st {};
    ASSERT_EQ (::stat (aaxFile.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0444u);

    // A read-only VST3 library fails the pre-flight pass; nothing is written.
    const auto vst3File = vst3.getChildFile ("Corvane.vst3/Contents/x86_64-linux/Corvane.so");
    // The AAX library is still read-only at this point as well, yet the message names the VST3
    // file alone: only AAX entries are exempt from the write check.
    ASSERT_EQ (::chmod (vst3File.getFullPathName().toRawUTF8(), 0444), 0);
    entries[4].text = "newer aax library";
    const auto r = extract (makeZip (entries));
    EXPECT_EQ (r.getErrorMessage(),
               "\nCould not check existing file " + vst3File.getFullPathName() + ": Permission denied (os error 13)");
    // The AAX text would have changed to "newer aax library" if writing had begun before the check
    // of all files was done.
    EXPECT_EQ (aaxFile.loadFileAsString(), "new aax library");
}

TEST_F (PayloadFixture, DamagedEntriesLeaveTheirFileAsItWas)
{
    ASSERT_TRUE (extract (makeZip (fiveEntries())).wasOk());
    const auto aaxFile = aax.getChildFile ("Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin");
    const auto icon = aax.getChildFile ("Corvane.aaxplugin/PlugIn.ico");

    for (const bool checksum : { true, false })
    {
        SCOPED_TRACE (checksum ? "checksum" : "past its declared size");

        // Both storage forms are tried with both kinds of damage, four rounds in all, because
        // packed and stored data must be checked alike.
        for (const bool deflate : { true, false })
        {
            auto entries = fiveEntries();
            entries[1].text = "new icon";
            entries[4].text = "new aax library";
            entries[4].deflate = deflate;
            auto zip = makeZip (entries);

            // Offset 16 of a central record holds the CRC-32, and flipping one bit makes it
            // disagree with the data. Offset 24 holds the unpacked size: "new aax library" has 15
            // bytes and is declared with 12, so the data runs past its end.
            if (checksum)
                patchCentral32 (zip, 4, 16, central32 (zip, 4, 16) ^ 1u);
            else
                patchCentral32 (zip, 4, 24, central32 (zip, 4, 24) - 3);

            const auto r = extract (zip);
            EXPECT_TRUE (r.getErrorMessage().startsWith ("\nCould not write file " + aaxFile.getFullPathName() + ": "))
                << r.getErrorMessage();
            // The fault lies in the archive's data and not in a system call, so no system error
            // number may appear.
            EXPECT_FALSE (r.getErrorMessage().contains ("(os error"));
            EXPECT_EQ (icon.loadFileAsString(), "new icon") << "the earlier entries are written";
            EXPECT_EQ (aaxFile.loadFileAsString(), "aax library") << "the failed file is as it was";
            EXPECT_FALSE (hasHiddenFiles());
            // Restores the old icon text, so that the next round shows again that entry 1 was
            // written before entry 4 failed.
            ASSERT_TRUE (icon.replaceWithText ("icon"));
        }
    }
}

TEST_F (PayloadFixture, ArchiveAndHeaderFailures)
{
    auto zip = makeZip (fiveEntries());
    // Entry 3 is a folder entry near the end. Its local header loses the first byte of its
    // signature, while the central directory stays readable.
    damageLocalHeader (zip, 3);
    auto r = extract (zip);
    EXPECT_TRUE (r.getErrorMessage().startsWith ("Error reading archive entry 3: ")) << r.getErrorMessage();
    EXPECT_EQ (listing(), juce::StringArray ({ "AAX/", "VST3/" })) << "the pre-flight pass writes nothing";

    zip = makeZip (fiveEntries());
    // The four bytes at offset 8 hold the flags in the low half and the compression method in the
    // high half. The mask keeps the flags, and the shift puts 12 in place of the method.
    patchCentral32 (zip, 1, 8, (central32 (zip, 1, 8) & 0xffffu) | (12u << 16));  // method 12 (bzip2)
    r = extract (zip);
    EXPECT_TRUE (r.getErrorMessage().startsWith ("Error reading archive entry 1: ")) << r.getErrorMessage();

    const juce::MemoryBlock noZip ("these bytes are no zip archive", 30);
    r = extract (noZip);
    EXPECT_TRUE (r.getErrorMessage().startsWith ("Invalid ZIP archive: ")) << r.getErrorMessage();
    EXPECT_FALSE (r.getErrorMessage().contains ("(os error"));
}

TEST_F (PayloadFixture, ALinkAtTheDestinationIsReplacedNotWrittenThrough)
{
    const auto elsewhere = root.getChildFile ("elsewhere.so");
    ASSERT_TRUE (elsewhere.replaceWithText ("not mine"));
    const auto destination = vst3.getChildFile ("Corvane.vst3/Contents/x86_64-linux/Corvane.so");
    ASSERT_TRUE (destination.getParentDirectory().createDirectory());
    // The link is created at destination and points to elsewhere.so. Opening the destination for
    // writing would therefore change the other file.
    ASSERT_TRUE (elsewhere.createSymbolicLink (destination, true));

    ASSERT_TRUE (extract (makeZip (fiveEntries())).wasOk());
    EXPECT_FALSE (destination.isSymbolicLink());
    EXPECT_EQ (destination.loadFileAsString(), "vst3 library");
    EXPECT_EQ (elsewhere.loadFileAsString(), "not mine");
}

TEST_F (PayloadFixture, AHeldPlugInStopsTheInstallBeforeAnyWrite)
{
    ASSERT_TRUE (extract (makeZip (fiveEntries())).wasOk());

    const auto files = root.findChildFiles (juce::File::findFiles, true);
    // Has the same order as files, so that index i means the same file in both.
    std::vector<std::pair<juce::MemoryBlock, juce::Time>> before;

    for (const auto& f : files)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        before.emplace_back (b, f.getLastModificationTime());
    }

    const auto library = vst3.getChildFile ("Corvane.vst3/Contents/x86_64-linux/Corvane.so");

    for (const auto mode : { HeldFile::Mode::open, HeldFile::Mode::mapped })
    {
        // Lives for one round, so the library is released before the next mode is tried.
        HeldFile workstation (library, mode);
        ASSERT_TRUE (workstation.isHeld());

        auto entries = fiveEntries();
        // Every text changes, so an entry that was written in spite of the holder would show in
        // the contents.
        for (auto& e : entries)
            e.text += " v2";

        EXPECT_EQ (extract (makeZip (entries)).getErrorMessage(), closeWorkstationText);

        // All installed files are compared, not just the held library. The modification time also
        // catches a file that was rewritten with equal bytes.
        for (size_t i = 0; i < (size_t) files.size(); ++i)
        {
            juce::MemoryBlock b;
            files[(int) i].loadFileAsData (b);
            EXPECT_EQ (b, before[i].first) << files[(int) i].getFullPathName();
            EXPECT_EQ (files[(int) i].getLastModificationTime(), before[i].second);
        }
    }
}

// The payload that the build packs from the built bundle.
TEST_F (PayloadFixture, TheBuiltPayload)
{
    const juce::File payload (CORVANE_INSTALLER_PAYLOAD);
    ASSERT_TRUE (payload.existsAsFile());

    juce::ZipFile zip (payload);
    juce::StringArray names;

    // Names are collected in archive order and compared in that order below, so moving an entry in
    // the packing step fails this test too.
    for (int i = 0; i < zip.getNumEntries(); ++i)
        names.add (zip.getEntry (i)->filename);

    // With the real web view the bundle carries its program beside the
    // library.
    juce::StringArray expected { vst3Library };
#if defined (CORVANE_WEBVIEW_PROGRAM)
    expected.add ("Corvane.vst3\\Contents\\x86_64-linux\\corvane-webview");
#endif
    expected.addArray ({ "Corvane.aaxplugin\\PlugIn.ico", "Corvane.aaxplugin\\Contents\\Resources\\",
                         "Corvane.aaxplugin\\Contents\\Win32\\", aaxLibrary });
    EXPECT_EQ (names, expected);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (payload.loadFileAsData (bytes));
    ASSERT_TRUE (extract (bytes).wasOk());

    const auto installed = vst3.getChildFile ("Corvane.vst3/Contents/x86_64-linux/Corvane.so");
    // A size above one million bytes tells the built library from the short texts of the other
    // tests.
    EXPECT_GT (installed.getSize(), 1000000);
#if defined (CORVANE_WEBVIEW_PROGRAM)
    // Asks whether this user may run the file, which depends on the mode stored with its entry.
    EXPECT_EQ (::access (vst3.getChildFile ("Corvane.vst3/Contents/x86_64-linux/corvane-webview").getFullPathName().toRawUTF8(), X_OK), 0)
        << "the plug-in's web views start their program";
#endif
    EXPECT_TRUE (aax.getChildFile ("Corvane.aaxplugin/Contents/Resources").isDirectory());
    EXPECT_TRUE (aax.getChildFile ("Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin").loadFileAsString().startsWith ("Stand-in"));
}

// A name whose first kept component is "~" is a folder named "~" inside the
// plug-in folder: joined by JUCE's getChildFile it would be the home folder
// (or, as "~user", another account's).
TEST_F (PayloadFixture, ATildeNameStaysInsideThePlugInFolder)
{
    // This folder serves as the home folder during the extraction. It starts empty, so a single
    // file in it proves that "~" was expanded.
    const auto home = root.getChildFile ("home");
    ASSERT_TRUE (home.createDirectory());
    const juce::String oldHome (std::getenv ("HOME"));
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    // The second name reduces to "~\b.vst3", so the tilde becomes the first part only after the
    // dots are resolved. HOME applies to the whole process and is set back before the first
    // assertion, since a failing ASSERT leaves the test at once.
    const auto r = extract (makeZip ({ { "~\\Corvane.vst3\\a.so", "tilde" }, { "x\\..\\~\\b.vst3", "tilde after climbing" } }));
    ::setenv ("HOME", oldHome.toRawUTF8(), 1);

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ (home.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "written into the home folder";
    // Joined as text: getChildFile ("~") would itself be the home folder.
    EXPECT_EQ (juce::File (vst3.getFullPathName() + "/~/Corvane.vst3/a.so").loadFileAsString(), "tilde");
    EXPECT_EQ (juce::File (vst3.getFullPathName() + "/~/b.vst3").loadFileAsString(), "tilde after climbing");
}

// Entries stored with a Unix mode: a regular file its owner may run is
// installed so that it can be run; any other mode (a file without the bit,
// a link's type) gives a plain file, and no other bit is taken over.
TEST_F (PayloadFixture, AProgramsEntryIsInstalledRunnable)
{
    auto zip = makeZip ({ { "Corvane.vst3\\Contents\\x86_64-linux\\corvane-webview", "program" },
                          { "Corvane.vst3\\Contents\\x86_64-linux\\notes.txt", "text" },
                          { "Corvane.vst3\\Contents\\x86_64-linux\\setuid", "not a program of ours" },
                          { vst3Library, "library" } });
    // Offset 38 holds the external attributes, with the Unix mode in the upper 16 bits. 0100755 is
    // a regular file that may be run, 0100644 one that may not, and 0104777 adds the set-user-id
    // bit and write access for everyone.
    patchCentral32 (zip, 0, 38, 0100755u << 16);
    patchCentral32 (zip, 1, 38, 0100644u << 16);
    patchCentral32 (zip, 2, 38, 0104777u << 16);
    ASSERT_TRUE (extract (zip).wasOk());

    const auto modeOf = [this] (const char* name)
    {
        struct stat st {};
        ::stat (vst3.getChildFile ("Corvane.vst3/Contents/x86_64-linux").getChildFile (name).getFullPathName().toRawUTF8(), &st);
        // Keeps the set-id and sticky bits along with the permissions and drops the file type.
        return st.st_mode & 07777;
    };

    // The library's entry was not patched, so its mode serves as the measure. It depends on the
    // umask of the process and is therefore read rather than written down here.
    const auto plain = modeOf ("Corvane.so");
    EXPECT_EQ (plain & 0111, 0u);
    // Whoever may read the file may also run it. With a plain mode of 0644, the read bits 0444
    // shifted by two give 0111 and the result is 0755; a plain mode of 0640 would give 0750.
    EXPECT_EQ (modeOf ("corvane-webview"), plain | ((plain & 0444) >> 2));
    EXPECT_EQ (modeOf ("notes.txt"), plain);
    EXPECT_EQ (modeOf ("setuid") & 07000, 0u) << "no set-id bit";
    // The stored 0777 is not taken over: the entry ends with the same mode as the other program,
    // without the extra write bits.
    EXPECT_EQ (modeOf ("setuid"), plain | ((plain & 0444) >> 2));
}
