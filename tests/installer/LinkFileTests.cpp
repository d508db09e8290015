/*
 * Checks that a library path saved by write_link_file comes back from get_default_library_path,
 * and that a failed or refused write keeps the old link. The tests that need the link file create
 * a FreshMachine first and then look for LinkWindows in its application data folder, where both
 * functions work when called without a folder. FrontendHandler is asked for the same file, so
 * installer and plug-in must agree on its place and its bytes. The last test stands apart and
 * covers the product info text compiled into the installer.
 */
#include "core/files/FrontendHandler.h"
#include "installer/core/LinkFile.h"
#include "project/ProjectInfo.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/files/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vantor;
using namespace vantor::installer;
using vantor::test::FreshMachine;

namespace
{

juce::File linkOf (const FreshMachine& machine)
{
    return machine.appData().getChildFile ("LinkWindows");
}

} // namespace

TEST (InstallerLinkFile, ReadingAsATableOfContents)
{
    // The machine has to exist before the first call, because the missing link file tested first
    // depends on its empty application data folder.
    FreshMachine machine;
    const auto link = linkOf (machine);
    std::optional<juce::String> result;

    ASSERT_TRUE (get_default_library_path (result).wasOk());
    // A missing file counts as success without a value, so callers must test the optional as well
    // as the result.
    EXPECT_FALSE (result.has_value()) << "no link file";

    // Blanks and line ends are trimmed at both ends, but the space inside "My Lib" stays. A row
    // without a value follows one with a value, and result is shared by all rows, so the reader
    // has to clear what an earlier call left in it.
    const std::pair<const char*, std::optional<juce::String>> rows[] = {
        { "   \r\n\t", std::nullopt },
        { "/home/u/Lib\r\n", juce::String ("/home/u/Lib") },
        { "/home/u/Lib\n", juce::String ("/home/u/Lib") },
        { "", std::nullopt },
        { "  /home/u/My Lib  ", juce::String ("/home/u/My Lib") },
    };

    ASSERT_TRUE (link.getParentDirectory().createDirectory());

    for (const auto& [content, expected] : rows)
    {
        ASSERT_TRUE (link.replaceWithData (content, strlen (content)));
        ASSERT_TRUE (get_default_library_path (result).wasOk()) << content;
        EXPECT_EQ (result, expected) << content;
    }

    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte, so the text is
    // malformed. The closing 0 only ends the array for strlen, and four bytes are written.
    const char invalid[] = { '/', 'a', (char) 0xc3, (char) 0x28, 0 };
    ASSERT_TRUE (link.replaceWithData (invalid, strlen (invalid)));
    auto r = get_default_library_path (result);
    EXPECT_TRUE (r.getErrorMessage().startsWith ("Error reading Link file: ")) << r.getErrorMessage();

    // The file must go first, since a folder of the same name takes its place. Reading a folder
    // fails with EISDIR, which is error 21 on Linux.
    ASSERT_TRUE (link.deleteFile());
    ASSERT_TRUE (link.createDirectory());
    r = get_default_library_path (result);
    EXPECT_EQ (r.getErrorMessage(), "Error reading Link file: Is a directory (os error 21)");
}

TEST (InstallerLinkFile, WritingIsReadByThePlugIn)
{
    FreshMachine machine;
    const auto link = linkOf (machine);
    // The configuration folder does not exist yet, so the write below also has to create the
    // folders above the link.
    ASSERT_FALSE (machine.config().exists());

    ASSERT_TRUE (write_link_file ("/home/u/Lib").wasOk());
    EXPECT_EQ (link.loadFileAsString(), "/home/u/Lib");
    EXPECT_EQ (link.getSize(), 11) << "no byte-order mark, no line end";
    EXPECT_EQ (FrontendHandler::getSampleLinkFile(), link);
    EXPECT_EQ (FrontendHandler::findSampleLocation(), juce::File ("/home/u/Lib"));
    // The search does not ask to ignore hidden files, so a temporary file left beside the link
    // would raise the count to 2.
    EXPECT_EQ (link.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1)
        << "no hidden sibling left";

    std::optional<juce::String> result;
    ASSERT_TRUE (get_default_library_path (result).wasOk());
    EXPECT_EQ (result, juce::String ("/home/u/Lib"));

    // An empty text is written as an empty file and read as none.
    ASSERT_TRUE (write_link_file ({}).wasOk());
    EXPECT_EQ (link.getSize(), 0);
    ASSERT_TRUE (get_default_library_path (result).wasOk());
    EXPECT_FALSE (result.has_value());
}

TEST (InstallerLinkFile, FailedWritesKeepTheOldLink)
{
    FreshMachine machine;
    const auto link = linkOf (machine);
    ASSERT_TRUE (write_link_file ("/old/Lib").wasOk());

    // Compares against the first machine's link, whose text "/old/Lib" is 8 bytes long. The folder
    // must hold that one file and nothing else.
    const auto keptByteForByte = [&]
    {
        EXPECT_EQ (link.loadFileAsString(), "/old/Lib");
        EXPECT_EQ (link.getSize(), 8) << "kept byte for byte";
        EXPECT_EQ (link.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1)
            << "no hidden sibling left";
    };

    // A full disk: the new text does not fit.
    auto r = vantor::test::withFileSizeLimit (4, [] { return write_link_file ("/new/Lib"); });
    // The limit of 4 bytes is below the 8 bytes of "/new/Lib", so the write fails with EFBIG. The
    // old link must survive this, so it cannot be shortened before the new text is complete.
    EXPECT_EQ (r.getErrorMessage(), "Could not write LinkWindows file: File too large (os error 27)");
    keptByteForByte();

    // The product folder cannot take the new file (permissions bind all
    // but root).
    if (::geteuid() != 0)
    {
        ASSERT_TRUE (link.getParentDirectory().setReadOnly (true));
        r = write_link_file ("/new/Lib");
        EXPECT_EQ (r.getErrorMessage(), "Could not write LinkWindows file: Permission denied (os error 13)");
        ASSERT_TRUE (link.getParentDirectory().setReadOnly (false));
        keptByteForByte();
    }

    // The folders cannot be made: a file stands where one of them belongs
    // (for root too), or their parent may not be changed.
    FreshMachine other;
    // A plain file now has the name of a folder that the link's path needs. The expected error
    // comes from creating the folders, before any link is written.
    ASSERT_TRUE (other.config().replaceWithText ("not a folder"));
    r = write_link_file ("/new/Lib");
    EXPECT_EQ (r.getErrorMessage(), "Could not create Link directory: File exists (os error 17)");
    EXPECT_EQ (other.config().loadFileAsString(), "not a folder");
    // The file has to be removed before a folder can be created under the same name below.
    ASSERT_TRUE (other.config().deleteFile());

    if (::geteuid() != 0)
    {
        ASSERT_TRUE (other.config().createDirectory());
        ASSERT_TRUE (other.config().setReadOnly (true));
        r = write_link_file ("/new/Lib");
        EXPECT_EQ (r.getErrorMessage(), "Could not create Link directory: Permission denied (os error 13)");
        ASSERT_TRUE (other.config().setReadOnly (false));
    }
}

TEST (InstallerLinkFile, APathThatCouldNotBeReadBackIsRefusedAtTheWrite)
{
    FreshMachine machine;
    const auto link = linkOf (machine);
    ASSERT_TRUE (write_link_file ("/old/Lib").wasOk());

    // Takes the bytes as UTF-8 without repairing them, so that malformed sequences reach
    // write_link_file.
    const auto raw = [] (const char* bytes) { return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + strlen (bytes))); };

    // The first three paths are malformed: half a surrogate pair, C0 AF as a two-byte form of the
    // slash, and 80 without a lead byte. The last is well formed but has 1 + 65536 = 65537 bytes,
    // one over the limit.
    const struct
    {
        const char* what;
        juce::String path;
        const char* error;
    } cases[] = {
        { "a lone surrogate of the page's JSON escape", juce::JSON::parse ("[\"/home/u/\\ud800Lib\"]")[0].toString(), "the library path is not valid UTF-8" },
        { "an overlong form", raw ("/home/u/\xC0\xAFLib"), "the library path is not valid UTF-8" },
        { "a stray continuation byte", raw ("/home/u/\x80Lib"), "the library path is not valid UTF-8" },
        { "more than the reader takes", "/" + juce::String::repeatedString ("a", 65536), "the library path holds more than 65536 bytes" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (write_link_file (c.path).getErrorMessage(), juce::String ("Could not write LinkWindows file: ") + c.error);

        // Reading after each refusal shows that the check runs before the old link is touched.
        std::optional<juce::String> result;
        ASSERT_TRUE (get_default_library_path (result).wasOk());
        EXPECT_EQ (result, juce::String ("/old/Lib")) << "the old link kept and readable";
    }

    // Every character of a well-formed path, at the reader's limit.
    const auto longest = "/" + juce::String::repeatedString ("a", 65535 - 9) + juce::String (L"\u00e9\u20ac\U0001f3b9");
    ASSERT_EQ (longest.getNumBytesAsUTF8(), 65536u);
    ASSERT_TRUE (write_link_file (longest).wasOk());
    std::optional<juce::String> result;
    ASSERT_TRUE (get_default_library_path (result).wasOk());
    EXPECT_EQ (result, longest);
    EXPECT_EQ (link.getSize(), 65536);
}

TEST (InstallerLinkFile, WithoutAnApplicationDataFolder)
{
    std::optional<juce::String> result;
    // With an empty second argument both functions report the missing folder instead of falling
    // back to another place.
    EXPECT_EQ (get_default_library_path (result, {}).getErrorMessage(), "Could not determine AppData directory of the current user.");
    EXPECT_EQ (write_link_file ("/x", {}).getErrorMessage(), "Could not determine AppData directory of the current user.");
}

TEST (InstallerProductInfo, CompiledInTextAndStrictReading)
{
    ProductInfo info;
    ASSERT_TRUE (read_product_info (info).wasOk());
    EXPECT_EQ (info.company, ProjectInfo::getMakerName());
    EXPECT_EQ (info.product, ProjectInfo::getProductName());
    EXPECT_EQ (juce::File (CORVANE_INSTALLER_INFO_JSON).loadFileAsString(), getEmbeddedProductInfoText())
        << "the build's installerContent/info.json is the text compiled in";
    // The version is searched as text, so the single space after the colon in info.json matters.
    EXPECT_TRUE (getEmbeddedProductInfoText().contains ("\"version\": \"" + ProjectInfo::getProductVersion() + "\""));

    // In order: a repeated key, a missing company, a product that is a number, text after the
    // object, an array at the top, and an object that is never closed.
    const char* invalid[] = {
        R"({"company": "A", "product": "B", "product": "C"})",
        R"({"version": "1", "product": "B"})",
        R"({"company": "A", "product": 7})",
        R"({"company": "A", "product": "B"} x)",
        R"(["company", "product"])",
        R"({"company": "A", "product": "B")",
    };

    for (const auto* text : invalid)
    {
        const auto r = read_product_info (text, info);
        EXPECT_TRUE (r.getErrorMessage().startsWith ("installerContent/info.json is invalid: ")) << text;
        // Something must follow the fixed prefix, so the message also carries a reason.
        EXPECT_GT (r.getErrorMessage().length(), juce::String ("installerContent/info.json is invalid: ").length());
    }

    ASSERT_TRUE (read_product_info (R"( {"x": [1, {"y": null}], "company": "A\u00e9", "product": "B", "n": -1.5e3} )", info).wasOk());
    EXPECT_EQ (info.company, juce::String::fromUTF8 ("A\xc3\xa9"));
    EXPECT_EQ (info.product, "B");
}
