#include "installer/core/AaxIcon.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>

using namespace vantor;
using namespace vantor::installer;

namespace
{

// Records every run; the run numbered failAt (from 0) exits 1, or fails to
// start when startError is set.
struct RecordingRunner
{
    platform::AttribRunner runner()
    {
        return [this] (const juce::StringArray& arguments)
        {
            runs.push_back (arguments);
            platform::AttribRun r;

            if ((int) runs.size() - 1 == failAt)
            {
                if (startError != 0)
                    r.startError = startError;
                else
                    r.exitCode = 1;
            }

            return r;
        };
    }

    std::vector<juce::StringArray> runs;
    int failAt = -1;
    int startError = 0;
};

juce::String attributesOf (const juce::File& f)
{
    char buffer[16] = {};
    const auto n = ::getxattr (f.getFullPathName().toRawUTF8(), platform::attributesXattrName, buffer, sizeof (buffer) - 1);
    return n >= 0 ? juce::String (buffer, (size_t) n) : juce::String ("<none>");
}

struct AaxIconFixture : public ::testing::Test
{
    void SetUp() override
    {
        parent = test::testHome().getNonexistentChildFile ("aaxicon", {}, false);
        bundle = parent.getChildFile ("Corvane.aaxplugin");
        ASSERT_TRUE (bundle.createDirectory());
    }

    void TearDown() override { parent.deleteRecursively(); }

    juce::File parent, bundle;
};

} // namespace

TEST_F (AaxIconFixture, RunsWithARecordingRunner)
{
    const auto F = bundle.getFullPathName();
    const auto P = parent.getFullPathName();

    {
        RecordingRunner rec;
        const auto missing = parent.getChildFile ("missing.aaxplugin").getFullPathName();
        EXPECT_EQ (fix_aax_icon (missing, rec.runner()).getErrorMessage(), "Folder does not exist: " + missing);
        EXPECT_TRUE (rec.runs.empty());
    }

    {
        RecordingRunner rec;
        ASSERT_TRUE (fix_aax_icon (F, rec.runner()).wasOk());
        EXPECT_EQ (rec.runs, (std::vector<juce::StringArray> { { "+r", F }, { "+r", P } }));
    }

    const auto ini = bundle.getChildFile ("desktop.ini");
    ASSERT_TRUE (ini.replaceWithText ("[.ShellClassInfo]"));

    {
        RecordingRunner rec;
        ASSERT_TRUE (fix_aax_icon (F, rec.runner()).wasOk());
        EXPECT_EQ (rec.runs, (std::vector<juce::StringArray> { { "+r", F }, { "+r", P }, { "+h", "+s", ini.getFullPathName() } }));
    }

    const char* failures[] = { "Could not set ReadOnly attribute on the AAX plugin folder.",
                               "Could not set ReadOnly attribute on the parent folder.",
                               "Could not set Hidden/System attributes on desktop.ini." };

    for (int i = 0; i < 3; ++i)
    {
        RecordingRunner rec;
        rec.failAt = i;
        EXPECT_EQ (fix_aax_icon (F, rec.runner()).getErrorMessage(), failures[i]);
        EXPECT_EQ ((int) rec.runs.size(), i + 1) << "the first failure ends the routine";
    }

    {
        RecordingRunner rec;
        rec.failAt = 1;
        rec.startError = ENOENT;
        EXPECT_EQ (fix_aax_icon (F, rec.runner()).getErrorMessage(), "No such file or directory (os error 2)");
    }

    {
        RecordingRunner rec;
        ASSERT_TRUE (fix_aax_icon ("/", rec.runner()).wasOk());
        EXPECT_EQ (rec.runs, (std::vector<juce::StringArray> { { "+r", "/" }, { "+r", "/" } })) << "the root is its own parent";
    }
}

TEST_F (AaxIconFixture, TheAttributeProgramForReal)
{
    const juce::File program (CORVANE_ATTRIB_TOOL);
    ASSERT_TRUE (program.existsAsFile());

    if (::setxattr (parent.getFullPathName().toRawUTF8(), "user.corvane.probe", "x", 1, 0) != 0)
        GTEST_SKIP() << "the test folder's file system keeps no user extended attributes";

    const auto ini = bundle.getChildFile ("desktop.ini");
    ASSERT_TRUE (ini.replaceWithText ("[.ShellClassInfo]"));
    struct stat before {};
    ASSERT_EQ (::stat (bundle.getFullPathName().toRawUTF8(), &before), 0);

    const auto runner = platform::makeAttribRunner (program);
    ASSERT_TRUE (fix_aax_icon (bundle.getFullPathName(), runner).wasOk());
    ASSERT_TRUE (fix_aax_icon (bundle.getFullPathName(), runner).wasOk()) << "an already read-only folder";

    EXPECT_EQ (attributesOf (bundle), "R");
    EXPECT_EQ (attributesOf (parent), "R");
    EXPECT_EQ (attributesOf (ini), "HS");

    struct stat after {};
    ASSERT_EQ (::stat (bundle.getFullPathName().toRawUTF8(), &after), 0);
    EXPECT_EQ (after.st_mode, before.st_mode) << "folders keep their permissions";

    // A regular file given +r loses its write bits; -r gives them back.
    const auto file = bundle.getChildFile ("PlugIn.ico");
    ASSERT_TRUE (file.replaceWithText ("icon"));
    EXPECT_EQ (runner ({ "+r", file.getFullPathName() }).exitCode, 0);
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &after), 0);
    EXPECT_EQ (after.st_mode & 0222, 0u);
    EXPECT_EQ (attributesOf (file), "R");
    EXPECT_EQ (runner ({ "-r", file.getFullPathName() }).exitCode, 0);
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &after), 0);
    EXPECT_NE (after.st_mode & S_IWUSR, 0u);

    // A regular file's read-only state is its write bits alone: +h and +s
    // neither clear nor set it.
    ASSERT_EQ (::chmod (ini.getFullPathName().toRawUTF8(), 0444), 0);
    EXPECT_EQ (runner ({ "+h", "+s", ini.getFullPathName() }).exitCode, 0);
    ASSERT_EQ (::stat (ini.getFullPathName().toRawUTF8(), &after), 0);
    EXPECT_EQ (after.st_mode & 0777, 0444u) << "a read-only desktop.ini stays read-only";
    EXPECT_EQ (attributesOf (ini), "RHS");
    ASSERT_EQ (::chmod (ini.getFullPathName().toRawUTF8(), 0644), 0);
    EXPECT_EQ (runner ({ "+h", ini.getFullPathName() }).exitCode, 0);
    ASSERT_EQ (::stat (ini.getFullPathName().toRawUTF8(), &after), 0);
    EXPECT_EQ (after.st_mode & 0777, 0644u) << "a recorded R does not take the write bits of a writable file";
    EXPECT_EQ (attributesOf (ini), "HS");

    // Missing paths, unknown options, a file system without user attributes.
    EXPECT_EQ (runner ({ "+r", parent.getChildFile ("missing").getFullPathName() }).exitCode, 1);
    EXPECT_EQ (runner ({ "+x", bundle.getFullPathName() }).exitCode, 2);
    EXPECT_EQ (runner ({ "+r" }).exitCode, 2);
    EXPECT_EQ (runner ({ "+r", "/proc/self" }).exitCode, 1);
    EXPECT_EQ (fix_aax_icon ("/proc/self", runner).getErrorMessage(), "Could not set ReadOnly attribute on the AAX plugin folder.");

    // A program that cannot start gives its start error's text.
    EXPECT_EQ (fix_aax_icon (bundle.getFullPathName(), platform::makeAttribRunner (parent.getChildFile ("no-such-program")))
                   .getErrorMessage(),
               "No such file or directory (os error 2)");
}
