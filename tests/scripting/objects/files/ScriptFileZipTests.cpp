// Zip extraction from scripts: the progress objects of a small archive,
// large archives without per-entry calls, skipped targets, entries that
// would leave the target or are links, cancellation, invalid targets and
// missing archives (run at once while the engine does not run, so the calls
// arrive in order on the calling thread); and on the sample-loading thread
// with the calls on the script thread while the script drops its objects.

#include "frontend/threads/LockHelpers.h"
#include "frontend/threads/SampleManager.h"
#include "tests/scripting/objects/files/ScriptFileTestSupport.h"
#include "tests/support/files/FileSizeLimit.h"
#include "tests/support/TestSupport.h"
#include "tests/support/files/TildeNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{
namespace
{

using Entries = std::vector<std::pair<juce::String, juce::String>>;

void writeZip (const juce::File& zipFile, const Entries& entries, const juce::File& linkToAdd = {})
{
    juce::ZipFile::Builder builder;

    for (const auto& [name, content] : entries)
        builder.addEntry (new juce::MemoryInputStream (content.toRawUTF8(), content.getNumBytesAsUTF8(), true), 9, name,
                          juce::Time (2024, 1, 2, 3, 4));

    if (linkToAdd != juce::File())
        builder.addFile (linkToAdd, 9, linkToAdd.getFileName());

    zipFile.deleteFile();
    juce::FileOutputStream out (zipFile);
    builder.writeToStream (out, nullptr);
}

const char* const recorder = R"(
const var R = Root;
const var Z = Root.getChildFile("a.zip");
const var T = Root.getChildFile("out");
var calls = [];
var cancelAt = "";
function onZip(p)
{
    calls.push({ "Status": p.Status, "Progress": p.Progress, "Total": p.TotalBytesWritten,
                 "File": p.CurrentFile, "Error": p.Error, "Target": p.Target, "This": this == Z });
    if (p.Status == 1 && p.CurrentFile == cancelAt)
        p.Cancel = true;
}
)";

struct Call
{
    int status;
    double progress;
    juce::int64 total;
    juce::String file, error;
};

// Read under the script lock: the script thread may be adding calls.
std::vector<Call> readCalls (FileTestModule& m)
{
    const LockHelpers::ScopedCheckedLock sl (m.getMainController(), LockHelpers::Type::ScriptLock);
    std::vector<Call> calls;

    if (auto* list = m.global ("calls").getArray())
        for (const auto& c : *list)
            calls.push_back ({ (int) c["Status"], (double) c["Progress"], (juce::int64) c["Total"],
                               c["File"].toString(), c["Error"].toString() });

    return calls;
}

juce::String describe (const std::vector<Call>& calls)
{
    juce::String s;

    for (const auto& c : calls)
        s << c.status << " " << c.progress << " " << c.total << " '" << c.file << "' '" << c.error << "'\n";

    return s;
}

} // namespace

TEST (ScriptFileZip, ReportsEveryEntryOfASmallArchive)
{
    FileFixture f (recorder);
    writeZip (f.file ("a.zip"), { { "one.txt", "1" }, { "sub/two.txt", "22" }, { "three.txt", "333" } });

    ASSERT_TRUE (f.module.run ("Z.extractZipFile(T, true, onZip);").wasOk());
    const auto calls = readCalls (f.module);
    ASSERT_EQ (calls.size(), 5u) << describe (calls);

    EXPECT_EQ (calls[0].status, 0);
    EXPECT_EQ (calls[0].progress, 0.0);

    const char* names[] = { "one.txt", "sub/two.txt", "three.txt" };
    const juce::int64 totals[] = { 0, 1, 3 };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (calls[(size_t) i + 1].status, 1);
        EXPECT_DOUBLE_EQ (calls[(size_t) i + 1].progress, i / 3.0);
        EXPECT_EQ (calls[(size_t) i + 1].total, totals[i]);
        EXPECT_EQ (calls[(size_t) i + 1].file, names[i]);
    }

    EXPECT_EQ (calls[4].status, 2);
    EXPECT_EQ (calls[4].progress, 1.0);
    EXPECT_EQ (calls[4].total, 6);
    EXPECT_EQ (calls[4].error, "");
    EXPECT_EQ (calls[4].file, "");

    EXPECT_EQ (f.file ("out/sub/two.txt").loadFileAsString(), "22");
    EXPECT_EQ (f.file ("out/three.txt").getLastModificationTime(), juce::Time (2024, 1, 2, 3, 4));
    EXPECT_EQ (f.eval ("calls[4].Target").toString(), f.file ("out").getFullPathName());
    EXPECT_EQ (f.eval ("calls[1].This"), juce::var (true));
    EXPECT_DOUBLE_EQ (f.mc.getSampleManager().getPreloadProgress(), 2.0 / 3.0);
    EXPECT_EQ ((int) f.eval ("Z.getNumZippedItems()"), 3);
    EXPECT_EQ ((int) f.eval ("R.getNumZippedItems()"), 0);

    // Overwriting off with every target present: nothing rewritten, the
    // bytes still counted. A path text names the target as well.
    f.file ("out/one.txt").replaceWithText ("kept");
    f.module.run ("calls = []; Z.extractZipFile(T.toString(0), false, onZip);");
    const auto again = readCalls (f.module);
    ASSERT_EQ (again.size(), 5u) << describe (again);
    EXPECT_EQ (again[4].total, 6);
    EXPECT_EQ (again[3].total, 3);
    EXPECT_EQ (f.file ("out/one.txt").loadFileAsString(), "kept");
}

// Entry names whose parts start with "~" are plain names in the target
// (the link check had read them as home folders and recursed for ever).
TEST (ScriptFileZip, NamesWithTildePartsLandAsPlainNames)
{
    FileFixture f (recorder);
    Entries entries;

    for (const auto& name : tildePaths ("x.txt"))
        entries.push_back ({ name, "at " + name });

    writeZip (f.file ("a.zip"), entries);
    ASSERT_TRUE (f.module.run ("Z.extractZipFile(T, true, onZip);").wasOk());
    const auto calls = readCalls (f.module);
    ASSERT_EQ (calls.size(), entries.size() + 2) << describe (calls);
    EXPECT_EQ (calls.back().error, "");

    for (const auto& [name, content] : entries)
        EXPECT_EQ (juce::File (f.file ("out").getFullPathName() + "/" + name).loadFileAsString(), content) << name;
}

TEST (ScriptFileZip, LargeArchivesReportOnlyStartAndEnd)
{
    FileFixture f (recorder);
    Entries entries;

    for (int i = 0; i < 500; ++i)
        entries.push_back ({ "f" + juce::String (i) + ".txt", "x" });

    writeZip (f.file ("a.zip"), entries);
    ASSERT_TRUE (f.module.run ("Z.extractZipFile(T, true, onZip);").wasOk());

    const auto calls = readCalls (f.module);
    ASSERT_EQ (calls.size(), 2u) << describe (calls);
    EXPECT_EQ (calls[0].status, 0);
    EXPECT_EQ (calls[1].status, 2);
    EXPECT_EQ (calls[1].total, 500);
    EXPECT_TRUE (f.file ("out/f499.txt").existsAsFile());
    EXPECT_DOUBLE_EQ (f.mc.getSampleManager().getPreloadProgress(), 499.0 / 500.0);
}

TEST (ScriptFileZip, RefusedEntriesStopWithTheirReason)
{
    FileFixture f (recorder);
    const auto outside = f.module.root.getParentDirectory().getChildFile ("evil");
    outside.deleteFile();

    // An entry that leads out of the target.
    writeZip (f.file ("a.zip"), { { "fine.txt", "f" }, { "../evil", "e" }, { "after.txt", "a" } });
    ASSERT_TRUE (f.module.run ("Z.extractZipFile(T, true, onZip);").wasOk());
    auto calls = readCalls (f.module);
    ASSERT_EQ (calls.size(), 5u) << describe (calls);
    EXPECT_EQ (calls[3].error, "Zip entry is outside the target folder: ../evil");
    EXPECT_EQ (calls[4].status, 2);
    EXPECT_EQ (calls[4].error, "Zip entry is outside the target folder: ../evil");
    EXPECT_FALSE (outside.exists());
    EXPECT_FALSE (f.file ("evil").exists());
    EXPECT_TRUE (f.file ("out/fine.txt").existsAsFile());
    EXPECT_FALSE (f.file ("out/after.txt").exists());

    // Entries that a link standing in the target folder would lead out of
    // it, as a file or as a folder: nothing is written there.
    const auto away = f.file ("away");
    ASSERT_TRUE (away.createDirectory());
    ASSERT_TRUE (juce::File::createSymbolicLink (f.file ("out/door"), away.getFullPathName(), true));

    for (const auto* name : { "door/x.txt", "door/made/", "door/sub/y.txt" })
    {
        writeZip (f.file ("a.zip"), { { name, "e" } });
        f.module.run ("calls = []; Z.extractZipFile(T, true, onZip);");
        calls = readCalls (f.module);
        ASSERT_EQ (calls.size(), 4u) << name << "\n" << describe (calls);
        EXPECT_EQ (calls[3].error, juce::String ("Zip entry is outside the target folder: ") + name);
        EXPECT_EQ (away.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << name;
    }

    f.file ("out/door").deleteFile();

    // A symbolic link: refused, no link made, an existing file kept.
    const auto link = f.file ("link");
    ASSERT_TRUE (juce::File::createSymbolicLink (link, "/etc/passwd", true));
    writeZip (f.file ("a.zip"), { { "fine.txt", "f" } }, link);
    f.file ("out/link").replaceWithText ("mine");
    f.module.run ("calls = []; Z.extractZipFile(T, true, onZip);");
    calls = readCalls (f.module);
    ASSERT_EQ (calls.size(), 5u) << describe (calls);
    EXPECT_EQ (calls[3].error, "Zip entry is a symbolic link, which isn't allowed: link");
    EXPECT_EQ (calls[4].error, "Zip entry is a symbolic link, which isn't allowed: link");
    EXPECT_FALSE (f.file ("out/link").isSymbolicLink());
    EXPECT_EQ (f.file ("out/link").loadFileAsString(), "mine");

    // A damaged entry: reported, and the file it would replace stays.
    juce::Random random (7);
    juce::String big;

    for (int i = 0; i < 20000; ++i)
        big << juce::String (random.nextInt (1000)) << " ";

    writeZip (f.file ("a.zip"), { { "big.txt", big } });
    {
        juce::MemoryBlock data;
        f.file ("a.zip").loadFileAsData (data);

        for (size_t i = 2000; i < 2400; ++i)
            data[i] = (char) 0xff;

        f.file ("a.zip").replaceWithData (data.getData(), data.getSize());
    }
    f.file ("out/big.txt").replaceWithText ("previous");
    f.module.run ("calls = []; Z.extractZipFile(T, true, onZip);");
    calls = readCalls (f.module);
    ASSERT_EQ (calls.size(), 4u) << describe (calls);
    // (The damaged stream unpacks to more than the entry declares.)
    EXPECT_EQ (calls[3].error, "Zip entry holds more than its declared size: big.txt");
    EXPECT_EQ (f.file ("out/big.txt").loadFileAsString(), "previous");

    // An invalid target fails at the first named entry.
    f.module.run ("calls = []; Z.extractZipFile(\"relative/path\", true, onZip);");
    calls = readCalls (f.module);
    ASSERT_EQ (calls.size(), 4u) << describe (calls);
    EXPECT_EQ (calls[2].error, "Zip entry is outside the target folder: big.txt");
    EXPECT_EQ (calls[3].error, "Zip entry is outside the target folder: big.txt");

    // A missing archive: the start and an end without an error.
    f.module.run ("calls = []; R.getChildFile(\"none.zip\").extractZipFile(T, true, onZip);");
    calls = readCalls (f.module);
    ASSERT_EQ (calls.size(), 2u) << describe (calls);
    EXPECT_EQ (calls[0].status, 0);
    EXPECT_EQ (calls[1].status, 2);
    EXPECT_EQ (calls[1].progress, 1.0);
    EXPECT_EQ (calls[1].total, 0);
    EXPECT_EQ (calls[1].error, "");

    // A file that is no zip archive (text, or nothing at all) is refused
    // before any entry, never taken as an empty archive.
    for (const auto* bytes : { "this is no zip archive", "" })
    {
        SCOPED_TRACE (bytes);
        ASSERT_TRUE (f.file ("text.zip").replaceWithText (bytes));
        f.module.run ("calls = []; R.getChildFile(\"text.zip\").extractZipFile(T, true, onZip);");
        calls = readCalls (f.module);
        ASSERT_EQ (calls.size(), 3u) << describe (calls);
        EXPECT_EQ (calls[1].error, "The file is no zip archive");
        EXPECT_EQ (calls[2].status, 2);
        EXPECT_EQ (calls[2].error, "The file is no zip archive");
    }
}

// The bytes of a built archive and the places of its records (the builder
// writes no comment: the end record is the last 22 bytes).
struct ArchiveBytes
{
    explicit ArchiveBytes (const juce::File& f) : file (f) { file.loadFileAsData (data); }

    char* at (size_t offset) { return static_cast<char*> (data.getData()) + offset; }
    uint32_t get32 (size_t offset) { return juce::ByteOrder::littleEndianInt (at (offset)); }
    uint16_t get16 (size_t offset) { return juce::ByteOrder::littleEndianShort (at (offset)); }

    void put32 (size_t offset, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            *at (offset + (size_t) i) = (char) ((v >> (8 * i)) & 0xff);
    }

    // The central record of an entry.
    size_t record (int index)
    {
        auto pos = (size_t) get32 (data.getSize() - 22 + 16);

        for (int i = 0; i < index; ++i)
            pos += 46u + get16 (pos + 28) + get16 (pos + 30) + get16 (pos + 32);

        return pos;
    }

    // The first byte of an entry's data.
    size_t dataOf (int index)
    {
        const auto local = (size_t) get32 (record (index) + 42);
        return local + 30 + get16 (local + 26) + get16 (local + 28);
    }

    // The entry's name (in its local and central records) replaced by bytes
    // of the same length.
    void rename (int index, const char* bytes)
    {
        const auto central = record (index);
        const auto local = (size_t) get32 (central + 42);
        const auto n = get16 (central + 28);
        ASSERT_EQ (strlen (bytes), (size_t) n);
        memcpy (at (central + 46), bytes, n);
        memcpy (at (local + 30), bytes, n);
    }

    void write() { file.replaceWithData (data.getData(), data.getSize()); }

    juce::File file;
    juce::MemoryBlock data;
};

// Builds an archive, entries deflated (level 9) or stored (level 0).
void writeZipWithLevels (const juce::File& zipFile, const std::vector<std::tuple<juce::String, juce::MemoryBlock, int>>& entries)
{
    juce::ZipFile::Builder builder;

    for (const auto& [name, content, level] : entries)
        builder.addEntry (new juce::MemoryInputStream (content, true), level, name, juce::Time (2024, 1, 2, 3, 4));

    zipFile.deleteFile();
    juce::FileOutputStream out (zipFile);
    builder.writeToStream (out, nullptr);
}

juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// Every file below the folder, hidden ones too, with their total size.
juce::Array<juce::File> everyFileBelow (const juce::File& folder, juce::int64& totalBytes)
{
    auto files = folder.findChildFiles (juce::File::findFiles, true, "*",
                                        juce::File::FollowSymlinks::no);
    totalBytes = 0;

    for (const auto& f : files)
        totalBytes += f.getSize();

    return files;
}

// Hostile archives: each ends with its stated error in the last two calls,
// the entry before it written, the refused entry nowhere (no half-written
// file beside it either), nothing outside the target, and no more bytes on
// disk than the entries declare. Before, an entry that unpacked to more than
// it declared was copied to its end (256 MiB for 1,000 bytes declared), a
// flipped byte extracted as a whole file, names that are not UTF-8 were
// walked as texts, and the entries past the 16-bit count of an archive
// with 100,000 were left out without a word.
TEST (ScriptFileZip, HostileArchivesEndWithTheirErrorAndLeaveNothingHalfWritten)
{
    FileFixture f (recorder);
    const auto outside = f.module.root.getParentDirectory().getChildFile ("evil");
    outside.deleteFile();

    juce::MemoryBlock zeros (10 << 20, true);
    const auto text = bytesOf (juce::String::repeatedString ("hello zip ", 100));

    struct Case
    {
        const char* name;
        std::vector<std::tuple<juce::String, juce::MemoryBlock, int>> entries;
        std::function<void (ArchiveBytes&)> damage;
        juce::String error;
        bool firstEntryWritten = true;
    };

    const Case cases[] = {
        { "an entry unpacking to more than it declares", { { "fine.txt", bytesOf ("f"), 9 }, { "big.bin", zeros, 9 } },
          [] (ArchiveBytes& a) { a.put32 (a.record (1) + 24, 1000); },
          "Zip entry holds more than its declared size: big.bin" },
        { "a flipped byte", { { "fine.txt", bytesOf ("f"), 9 }, { "data.txt", text, 0 } },
          [] (ArchiveBytes& a) { *a.at (a.dataOf (1) + 500) ^= 0x20; },
          "Zip entry is damaged, its checksum doesn't match: data.txt" },
        { "a name leading out of the target", { { "fine.txt", bytesOf ("f"), 9 }, { "../evil", bytesOf ("e"), 9 } }, nullptr,
          "Zip entry is outside the target folder: ../evil" },
        { "an absolute name", { { "fine.txt", bytesOf ("f"), 9 }, { "Xtmp/abs.txt", bytesOf ("e"), 9 } },
          [] (ArchiveBytes& a) { a.rename (1, "/tmp/abs.txt"); },
          "Zip entry is outside the target folder: /tmp/abs.txt" },
        { "a link entry", { { "fine.txt", bytesOf ("f"), 9 }, { "link", bytesOf ("/etc/passwd"), 0 } },
          [] (ArchiveBytes& a) { a.put32 (a.record (1) + 38, 0xa1ff0000u); },
          "Zip entry is a symbolic link, which isn't allowed: link" },
        { "an entry of 4 GB declared", { { "fine.txt", bytesOf ("f"), 9 }, { "huge.bin", text, 0 } },
          [] (ArchiveBytes& a) { a.put32 (a.record (1) + 24, 0xfffffff0u); },
          "Failed to read the zip entry: huge.bin" },
        { "an entry with the size marker of Zip64", { { "fine.txt", bytesOf ("f"), 9 }, { "huge.bin", text, 0 } },
          [] (ArchiveBytes& a) { a.put32 (a.record (1) + 24, 0xffffffffu); },
          "The zip archive is in the Zip64 form, which isn't supported", false },
        { "an overlong dot", { { "fine.txt", bytesOf ("f"), 9 }, { "abcd/evil", bytesOf ("e"), 9 } },
          [] (ArchiveBytes& a) { a.rename (1, "\xc0\xae\xc0\xae/evil"); },
          "Zip entry name is not valid UTF-8: ????/evil" },
        { "a lone surrogate", { { "fine.txt", bytesOf ("f"), 9 }, { "abc/x.txt", bytesOf ("e"), 9 } },
          [] (ArchiveBytes& a) { a.rename (1, "\xed\xa0\x80/x.txt"); },
          "Zip entry name is not valid UTF-8: ???/x.txt" },
        { "bytes that start no character", { { "fine.txt", bytesOf ("f"), 9 }, { "ab/../../x", bytesOf ("e"), 9 } },
          [] (ArchiveBytes& a) { a.rename (1, "\xff\xfe/../../x"); },
          "Zip entry name is not valid UTF-8: ??/../../x" },
        { "a cut lead byte", { { "fine.txt", bytesOf ("f"), 9 }, { "abcd", bytesOf ("e"), 9 } },
          [] (ArchiveBytes& a) { a.rename (1, "abc\xe2"); },
          "Zip entry name is not valid UTF-8: abc?" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        f.file ("out").deleteRecursively();
        writeZipWithLevels (f.file ("a.zip"), c.entries);

        if (c.damage)
        {
            ArchiveBytes a (f.file ("a.zip"));
            c.damage (a);
            a.write();
        }

        // No file of the extraction may grow past what the entries
        // declare (the 10 MiB behind 1,000 declared bytes would fail here).
        ASSERT_TRUE (withFileSizeLimit (64 * 1024, [&] { return f.module.run ("calls = []; Z.extractZipFile(T, true, onZip);"); }).wasOk());
        const auto calls = readCalls (f.module);
        ASSERT_GE (calls.size(), 3u) << describe (calls);
        EXPECT_EQ (calls.back().status, 2);
        EXPECT_EQ (calls.back().error, c.error) << describe (calls);
        EXPECT_EQ (calls[calls.size() - 2].error, c.error);

        juce::int64 bytes = 0;
        const auto files = everyFileBelow (f.file ("out"), bytes);
        EXPECT_EQ (files.size(), c.firstEntryWritten ? 1 : 0) << files.size();
        EXPECT_EQ (f.file ("out/fine.txt").existsAsFile(), c.firstEntryWritten);
        EXPECT_LE (bytes, 1);
        EXPECT_FALSE (outside.exists());
        EXPECT_FALSE (juce::File ("/tmp/abs.txt").exists());
    }
}

// Names of random bytes ("/", ".", "\", letters, lead and continuation
// bytes of UTF-8): each extraction ends, with its entry written inside the
// target or refused; nothing outside. Before, the folder checks walked
// names that were no UTF-8 as texts: some recursed until the stack ended,
// others never ended.
TEST (ScriptFileZip, NamesOfRandomBytesEndInsideTheTargetOrRefused)
{
    FileFixture f (recorder);
    const auto outside = f.module.root.getParentDirectory();
    const auto before = outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories);
    const char alphabet[] = { '/', '.', 'a', '\\', (char) 0xc0, (char) 0xc3, (char) 0xe0, (char) 0xf0, (char) 0xf8,
                              (char) 0xff, (char) 0x80, (char) 0xa9, (char) 0xbf, (char) 0xed, (char) 0xae, (char) 0xaf };
    juce::Random random (3);

    for (int k = 0; k < 200; ++k)
    {
        char name[13] = {};

        for (int i = 0; i < 12; ++i)
            name[i] = alphabet[random.nextInt ((int) sizeof (alphabet))];

        writeZipWithLevels (f.file ("a.zip"), { { "aaaaaaaaaaaa", bytesOf ("e"), 0 } });
        ArchiveBytes a (f.file ("a.zip"));
        a.rename (0, name);
        a.write();

        ASSERT_TRUE (f.module.run ("calls = []; Z.extractZipFile(T, true, onZip);").wasOk());
        const auto calls = readCalls (f.module);
        ASSERT_FALSE (calls.empty());
        EXPECT_EQ (calls.back().status, 2) << k;
    }

    juce::int64 bytes = 0;

    for (const auto& written : everyFileBelow (f.file ("out"), bytes))
        EXPECT_TRUE (written.isAChildOf (f.file ("out")));

    EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), before);
}

// 100,000 entries: more than the 16-bit count of an archive without Zip64
// holds. The archive is refused before any entry is written, at once.
TEST (ScriptFileZip, AnArchiveWithMoreEntriesThanItsCountIsRefused)
{
    FileFixture f (recorder);
    {
        juce::ZipFile::Builder builder;

        for (int i = 0; i < 100000; ++i)
            builder.addEntry (new juce::MemoryInputStream ("x", 1, true), 0, "e" + juce::String (i), juce::Time());

        juce::FileOutputStream out (f.file ("a.zip"));
        builder.writeToStream (out, nullptr);
    }

    ASSERT_TRUE (f.module.run ("Z.extractZipFile(T, true, onZip);").wasOk());
    const auto calls = readCalls (f.module);
    ASSERT_EQ (calls.size(), 3u) << describe (calls);
    EXPECT_EQ (calls[1].error, "The zip archive's directory is damaged");
    EXPECT_EQ (calls[2].status, 2);
    EXPECT_EQ (calls[2].error, "The zip archive's directory is damaged");
    EXPECT_FALSE (f.file ("out").exists() && f.file ("out").getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0);
}

TEST (ScriptFileZip, CancelStopsAfterTheEntry)
{
    FileFixture f (recorder);
    writeZip (f.file ("a.zip"), { { "a.txt", "1" }, { "b.txt", "22" }, { "c.txt", "333" } });

    ASSERT_TRUE (f.module.run ("cancelAt = \"b.txt\"; Z.extractZipFile(T, true, onZip);").wasOk());
    const auto calls = readCalls (f.module);
    ASSERT_EQ (calls.size(), 5u) << describe (calls);
    EXPECT_EQ (calls[3].error, "User abort");
    EXPECT_EQ (calls[3].file, "b.txt");
    EXPECT_EQ (calls[4].status, 2);
    EXPECT_EQ (calls[4].error, "User abort");
    EXPECT_EQ (calls[4].total, 3);
    EXPECT_TRUE (f.file ("out/b.txt").existsAsFile());
    EXPECT_FALSE (f.file ("out/c.txt").exists());
}

// Staged in a transaction: nothing is at the target until the commit,
// which places every archive's files (and a staged text) at once; a
// rollback leaves the target as it was; an ended transaction refuses more.
TEST (ScriptFileZip, StagedExtractionsTakePlaceOnlyWithTheCommit)
{
    FileFixture f (recorder);
    writeZip (f.file ("a.zip"), { { "one.txt", "1" }, { "sub/two.txt", "22" } });
    writeZip (f.file ("b.zip"), { { "three.txt", "333" }, { "one.txt", "replaced" } });
    ASSERT_TRUE (f.file ("out").createDirectory());
    f.file ("out/one.txt").replaceWithText ("was there");

    const auto listing = [&]
    {
        juce::StringArray names;

        for (const auto& e : juce::RangedDirectoryIterator (f.file ("out"), true, "*", juce::File::findFilesAndDirectories))
            names.add (e.getFile().getRelativePathFrom (f.file ("out")) + "=" + (e.isDirectory() ? "" : e.getFile().loadFileAsString()));

        names.sort (false);
        return names.joinIntoString (",");
    };

    const auto untouched = listing();

    for (const auto* end : { "rollback", "commit" })
    {
        ASSERT_TRUE (f.module.run ("calls = []; var X = FileSystem.createFileTransaction();"
                                   "Z.extractZipFileStaged(T, true, onZip, X);"
                                   "R.getChildFile(\"b.zip\").extractZipFileStaged(T, true, onZip, X);"
                                   "var staged = X.writeString(T.getChildFile(\"new/link.txt\"), \"path\");").wasOk());
        const auto calls = readCalls (f.module);
        ASSERT_FALSE (calls.empty());
        EXPECT_EQ (calls.back().status, 2);
        EXPECT_EQ (calls.back().error, "") << describe (calls);
        EXPECT_EQ (f.eval ("staged"), juce::var (true));
        EXPECT_EQ (f.file ("out/one.txt").loadFileAsString(), "was there") << end;
        EXPECT_FALSE (f.file ("out/sub").exists() && f.file ("out/sub/two.txt").exists()) << end;

        if (juce::String (end) == "rollback")
        {
            f.module.run ("X.rollback();");
            EXPECT_EQ (listing(), untouched);
        }
        else
        {
            EXPECT_EQ (f.eval ("X.commit()").toString(), "");
            EXPECT_EQ (listing(), "new/link.txt=path,new=,one.txt=replaced,sub/two.txt=22,sub=,three.txt=333");
            EXPECT_EQ (f.file ("out/three.txt").getLastModificationTime(), juce::Time (2024, 1, 2, 3, 4));
        }

        // Ended: more is refused and nothing is written.
        const auto before = listing();
        f.module.run ("calls = []; Z.extractZipFileStaged(T, true, onZip, X); staged = X.writeString(T.getChildFile(\"late.txt\"), \"x\");");
        const auto late = readCalls (f.module);
        ASSERT_FALSE (late.empty());
        EXPECT_EQ (late.back().error, "The file transaction has already ended");
        EXPECT_EQ (f.eval ("staged"), juce::var (false));
        EXPECT_EQ (f.eval ("X.commit()").toString(), "The file transaction has already ended");
        EXPECT_EQ (listing(), before);
    }
}

// A transaction writes files and waits for a running extraction: on an
// audio thread (a MIDI callback) each of its methods is refused and nothing
// is written or ended.
TEST (ScriptFileZip, TransactionMethodsAreRefusedOnTheAudioThread)
{
    FileFixture f (recorder);
    const juce::var held (new ScriptingObjects::ScriptFileTransaction (&f.module));
    auto& transaction = *ScriptingObjects::ScriptFileTransaction::fromVar (held);
    const juce::var file (new ScriptingObjects::ScriptFile (&f.module, f.file ("out/t.txt")));
    const juce::var args[] = { file, juce::var ("x") };

    for (const auto* name : { "writeString", "commit", "rollback" })
    {
        int index = -1, numArgs = -1;
        ASSERT_TRUE (transaction.getIndexAndNumArgsForFunction (name, index, numArgs)) << name;
        juce::String error;

        std::thread audio ([&]
        {
            f.mc.getKillStateHandler().registerAudioThread();

            try
            {
                transaction.callFunction (index, args, numArgs);
            }
            catch (const juce::String& e)
            {
                error = e;
            }

            f.mc.getKillStateHandler().unregisterAudioThread();
        });

        audio.join();
        EXPECT_EQ (error, "FileTransaction methods can't be called on the audio thread") << name;
    }

    // Still open: a write from the script thread stages, and the commit places it.
    EXPECT_TRUE (transaction.writeString (file, "y"));
    EXPECT_EQ (transaction.commit(), "");
    EXPECT_EQ (f.file ("out/t.txt").loadFileAsString(), "y");
}

TEST (ScriptFileZipThreads, RunsOnTheLoadingThreadAfterTheScriptLetGo)
{
    BasicRunningContentFixture<FileTestModule> f (juce::String (recorder) + R"(
var done = false;
var loadingThread = false;
inline function onEnd(p) { if (p.Status == 2) done = true; }
)");

    writeZip (f.module.root.getChildFile ("a.zip"), { { "a.txt", "1" }, { "b.txt", "22" }, { "c.txt", "333" } });

    // The script drops the File object and the function at once.
    ASSERT_TRUE (f.module.run (R"(
        var tmp = Root.getChildFile("a.zip");
        tmp.extractZipFile(T, true, function(p) { calls.push({ "Status": p.Status, "File": p.CurrentFile, "Error": p.Error }); });
        tmp = undefined;
    )").wasOk());

    ASSERT_TRUE (pumpUntil ([&] {
        const auto calls = readCalls (f.module);
        return ! calls.empty() && calls.back().status == 2;
    }, 10000)) << "the final call: " << describe (readCalls (f.module));

    const auto calls = readCalls (f.module);
    ASSERT_EQ (calls.size(), 5u) << describe (calls);
    EXPECT_EQ (calls[0].status, 0);
    EXPECT_EQ (calls[2].file, "b.txt");
    EXPECT_EQ (calls[4].error, "");
    EXPECT_EQ (f.module.root.getChildFile ("out/c.txt").loadFileAsString(), "333");
}

TEST (ScriptFileZipThreads, PartUpdatersTickUntilTheyAreDeleted)
{
    std::atomic<int> ticks { 0 };
    std::unique_ptr<PartUpdater> updater;

    // Made and deleted on a worker thread, as the job does; the ticks come
    // from the message thread.
    std::thread maker ([&] { updater = std::make_unique<PartUpdater> ([&] { ++ticks; }); });
    maker.join();

    ASSERT_TRUE (pumpUntil ([&] { return ticks.load() >= 2; }, 5000)) << "two ticks of 200 ms";

    std::thread deleter ([&] { updater.reset(); });
    deleter.join();

    const auto after = ticks.load();
    const auto until = juce::Time::getMillisecondCounter() + 500;
    pumpUntil ([&] { return juce::Time::getMillisecondCounter() > until; }, 1000);
    EXPECT_EQ (ticks.load(), after);
}

} // namespace vantor::test
