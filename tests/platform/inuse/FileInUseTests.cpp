#include "platform/inuse/FileInUse.h"
#include "tests/platform/inuse/HeldFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace vantor;
using vantor::test::HeldFile;

namespace
{

struct InUseFixture : public ::testing::Test
{
    void SetUp() override
    {
        folder = vantor::test::testHome().getNonexistentChildFile ("inuse", {}, false);
        ASSERT_TRUE (folder.createDirectory());
        file = folder.getChildFile ("Corvane.so");
        ASSERT_TRUE (file.replaceWithText ("plug-in bytes"));
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder, file;
};

} // namespace

TEST_F (InUseFixture, AChildThatHoldsTheFileOpenOrMappedUsesIt)
{
    EXPECT_FALSE (platform::is_file_in_use (file)) << "nobody holds it yet";

    for (const auto mode : { HeldFile::Mode::open, HeldFile::Mode::mapped })
    {
        SCOPED_TRACE (mode == HeldFile::Mode::open ? "open" : "mapped");
        HeldFile holder (file, mode);
        ASSERT_TRUE (holder.isHeld());
        EXPECT_TRUE (platform::is_file_in_use (file));

        holder.end();
        EXPECT_FALSE (platform::is_file_in_use (file)) << "the child has ended";
    }

    // This process's own descriptor does not count.
    juce::FileInputStream own (file);
    ASSERT_TRUE (own.openedOk());
    EXPECT_FALSE (platform::is_file_in_use (file));

    EXPECT_FALSE (platform::is_file_in_use (folder.getChildFile ("missing")));
}

// A folder laid out like procfs: 2,000 processes, the one holding the file
// last, processes whose entries cannot be read among them. (The benchmark
// fileInUseOver2000Processes times the query over such a folder.)
TEST_F (InUseFixture, ProcfsFixtureWithManyProcessesAndUnreadableEntries)
{
    const auto proc = folder.getChildFile ("proc");
    struct stat st {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &st), 0);

    const auto other = folder.getChildFile ("other.bin");
    ASSERT_TRUE (other.replaceWithText ("x"));

    const auto mapsLine = [&] (unsigned long long inode)
    {
        return juce::String::formatted ("7f0000000000-7f0000001000 r-xp 00000000 %02x:%02x %llu",
                                        (unsigned) major (st.st_dev), (unsigned) minor (st.st_dev), inode)
               + "                   " + file.getFullPathName() + "\n";
    };

    // Made with plain system calls: 2,000 processes' entries are many files.
    ASSERT_TRUE (proc.createDirectory());
    const auto otherMaps = mapsLine ((unsigned long long) st.st_ino + 1).toStdString();
    const auto otherPath = other.getFullPathName().toStdString();

    for (int pid = 100000; pid < 102000; ++pid)
    {
        const auto p = proc.getChildFile (juce::String (pid)).getFullPathName().toStdString();
        ASSERT_EQ (::mkdir (p.c_str(), 0755), 0);

        // Every tenth with descriptors (the others' "fd" is not readable).
        if (pid % 10 == 0 || pid < 100010 || pid >= 101990)
        {
            ASSERT_EQ (::mkdir ((p + "/fd").c_str(), 0755), 0);
            ASSERT_EQ (::symlink (otherPath.c_str(), (p + "/fd/0").c_str()), 0);
        }
        const auto fd = ::open ((p + "/maps").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (::write (fd, otherMaps.data(), otherMaps.size()), (ssize_t) otherMaps.size());
        ::close (fd);
    }

    // Unreadable entries: a dangling descriptor link, an "fd" that is no
    // folder, "maps" that is a folder, a name that is no process.
    ASSERT_TRUE (folder.getChildFile ("gone").createSymbolicLink (proc.getChildFile ("100001/fd/1"), true));
    ASSERT_TRUE (proc.getChildFile ("100002/fd").deleteRecursively());
    ASSERT_TRUE (proc.getChildFile ("100002/fd").replaceWithText ("not a folder"));
    ASSERT_TRUE (proc.getChildFile ("100003/maps").deleteFile());
    ASSERT_TRUE (proc.getChildFile ("100003/maps").createDirectory());
    ASSERT_TRUE (proc.getChildFile ("self/fd").createDirectory());
    ASSERT_TRUE (file.createSymbolicLink (proc.getChildFile ("self/fd/3"), true));

    EXPECT_FALSE (platform::is_file_in_use (file, proc)) << "only other files and unreadable entries";

    // Our own process id holding it does not count.
    const auto own = proc.getChildFile (juce::String ((int) ::getpid()));
    ASSERT_TRUE (own.getChildFile ("fd").createDirectory());
    ASSERT_TRUE (file.createSymbolicLink (own.getChildFile ("fd/7"), true));
    EXPECT_FALSE (platform::is_file_in_use (file, proc));

    // The last process maps it.
    ASSERT_TRUE (proc.getChildFile ("101999/maps").replaceWithText (mapsLine ((unsigned long long) st.st_ino)));
    EXPECT_TRUE (platform::is_file_in_use (file, proc));
    ASSERT_TRUE (proc.getChildFile ("101999/maps").replaceWithText (mapsLine ((unsigned long long) st.st_ino + 1)));

    // The last process has it open.
    ASSERT_TRUE (file.createSymbolicLink (proc.getChildFile ("101998/fd/5"), true));
    EXPECT_TRUE (platform::is_file_in_use (file, proc));

    EXPECT_FALSE (platform::is_file_in_use (file, folder.getChildFile ("no-proc"))) << "a root that is missing";
}
