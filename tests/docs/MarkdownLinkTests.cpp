#include "docs/parser/MarkdownHeader.h"
#include "docs/MarkdownLink.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

// A documentation folder:
//   manual/getting-started.md   (with a header, CRLF line ends)
//   manual/plain.md             (no header)
//   images/photo.png
class MarkdownLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = test::testHome().getChildFile ("docs-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
        ASSERT_TRUE (root.createDirectory());

        page = root.getChildFile ("manual/getting-started.md");
        ASSERT_TRUE (page.create());
        ASSERT_TRUE (page.replaceWithText ("---\r\nkeywords:\r\n- Getting Started Guide\r\n---\r\n# Install\r\nText\r\n"));

        plain = root.getChildFile ("manual/plain.md");
        ASSERT_TRUE (plain.create());
        ASSERT_TRUE (plain.replaceWithText ("Just text\n"));

        ASSERT_TRUE (root.getChildFile ("images/photo.png").create());
    }

    void TearDown() override { root.deleteRecursively(); }

    juce::File root, page, plain;
};

struct LinkCase
{
    const char* text;
    bool underRoot;       // made under the folder, otherwise under a file
    int type;
    const char* url;
    const char* anchor;
    const char* extraData;
    const char* file;     // relative to the folder; "" for none
};

TEST_F (MarkdownLinkTest, ConstructionClassifiesAndSanitises)
{
    const LinkCase cases[] = {
        { "", true, MarkdownLink::Invalid, "", "", "", "" },
        { "#Intro Text", true, MarkdownLink::Anchor, "", "#Intro Text", "", "" },
        { "Manual/Getting Started#First Steps", true, MarkdownLink::File, "/manual/getting-started", "#first-steps", "", "manual/getting-started.md" },
        { "Manual\\Getting Started", true, MarkdownLink::File, "/manual/getting-started", "", "", "manual/getting-started.md" },
        { "/images/icon_warning:64px", true, MarkdownLink::Icon, "/images/icon_warning", "", "64px", "" },
        { "https://example.com/A Page#Top:500px", true, MarkdownLink::Web, "https://example.com/A Page#Top", "", "500px", "" },
        { "http://localhost:8080/docs", true, MarkdownLink::Web, "http://localhost", "", "8080/docs", "" },
        { "/images/Photo.PNG", true, MarkdownLink::Image, "/images/photo.png", "", "", "images/photo.png" },
        { "/images/Photo.PNG", false, MarkdownLink::Image, "/images/photo.png", "", "", "" },
        { "diagram.svg", false, MarkdownLink::SVG, "/diagram.svg", "", "", "" },
        { "01 Intro", true, MarkdownLink::FileOrFolder, "/intro", "", "", "" },
        { "page.md", true, MarkdownLink::FileOrFolder, "/page", "", "", "" },
        { "manual/", true, MarkdownLink::Folder, "/manual", "", "", "manual/Readme.md" },
        { "Manual (Old): Notes?", true, MarkdownLink::FileOrFolder, "/manual-old", "", " Notes?", "" },
        { "Manual/Getting Started", false, MarkdownLink::FileOrFolder, "/manual/getting-started", "", "", "" },
        { "manual", false, MarkdownLink::FileOrFolder, "/manual", "", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text + juce::String (c.underRoot ? " (folder root)" : " (file root)"));
        const MarkdownLink link (c.underRoot ? root : page, c.text);

        EXPECT_EQ (link.getType(), c.type);
        EXPECT_EQ (link.toString (MarkdownLink::UrlOnly), c.url);
        EXPECT_EQ (link.toString (MarkdownLink::AnchorWithHash), c.anchor);
        EXPECT_EQ (link.getExtraData(), c.extraData);

        if (juce::String (c.file).isNotEmpty())
        {
            EXPECT_EQ (link.toFile (MarkdownLink::MarkdownFile, root), root.getChildFile (c.file));
        }
    }
}

TEST_F (MarkdownLinkTest, SanitisedNamesAndPrettyNames)
{
    using H = MarkdownLink::Helpers;

    EXPECT_EQ (H::getSanitizedURL ("12 3 [Intro] (draft)\\a"), "Intro draft/a");
    EXPECT_EQ (H::getSanitizedFilename ("Setup (Old): A;B,C?/"), "setup-old-abc");
    EXPECT_EQ (H::getSanitizedFilename ("readme.md/x.md"), "readme/x");
    EXPECT_EQ (H::getSanitizedLinkPath ("http://Example.com/A B"), "http://Example.com/A B");
    EXPECT_EQ (H::getSanitizedLinkPath ("/Already/Rooted"), "/already/rooted");
    EXPECT_EQ (H::getSanitizedName ("Getting Started.md"), "getting-started");
    EXPECT_EQ (H::getPrettyName ("getting-started now"), "Getting Started Now");
    EXPECT_EQ (MarkdownLink (root, "manual/plain").getPrettyFileName(), "Plain");
}

TEST_F (MarkdownLinkTest, TextForms)
{
    const MarkdownLink icon (root, "/images/icon_warning:64px");
    EXPECT_EQ (icon.toString (MarkdownLink::IconName), "warning");
    EXPECT_EQ (icon.toFile (MarkdownLink::ImageFile, root), root.getChildFile ("images/icon_warning.png"));
    EXPECT_EQ (icon.toString (MarkdownLink::HtmlPath), "images/icon_warning.png");
    EXPECT_EQ (icon.toString (MarkdownLink::UrlWithAnchorAndExtra), "/images/icon_warning:64px");
    EXPECT_FALSE (icon.fileExists (root));

    const MarkdownLink folder (root, "manual");
    const MarkdownLink folderWithHash (root, "manual#");
    EXPECT_EQ (folder.getType(), MarkdownLink::Folder);
    EXPECT_EQ (folder.toString (MarkdownLink::HtmlPath), "manual/index.html");
    EXPECT_EQ (folderWithHash.toString (MarkdownLink::AnchorWithHash), "#");
    EXPECT_EQ (folderWithHash.toString (MarkdownLink::HtmlPath), "manual/index.html");

    const MarkdownLink file (root, "Manual/Getting Started#First Steps");
    EXPECT_EQ (file.toString (MarkdownLink::HtmlPath), "manual/getting-started.html#first-steps");
    EXPECT_EQ (file.toString (MarkdownLink::LastPathPart), "getting-started");
    EXPECT_EQ (file.toString (MarkdownLink::AnchorWithoutHash), "first-steps");
    EXPECT_EQ (file.toString (MarkdownLink::MarkdownLinkText), "[Getting Started Guide](/manual/getting-started#first-steps)");
    EXPECT_EQ (file.toString (MarkdownLink::MarkdownImageText), "![Getting Started Guide](/manual/getting-started#first-steps)");

    // The HTML file of an export folder leaves the anchor out.
    const auto exportRoot = root.getChildFile ("html");
    ASSERT_TRUE (exportRoot.createDirectory());
    EXPECT_EQ (file.toFile (MarkdownLink::HtmlFile, exportRoot), exportRoot.getChildFile ("manual/getting-started.html"));
    EXPECT_EQ (folder.toFile (MarkdownLink::Directory, exportRoot), exportRoot.getChildFile ("manual"));

    const MarkdownLink web (root, "https://example.com/docs/page?x=1#top:500px");
    EXPECT_EQ (web.toString (MarkdownLink::HtmlPath), "https://example.com/docs/page?x=1#top");
    EXPECT_EQ (web.toString (MarkdownLink::WebSubPath), "docs/page");
    EXPECT_FALSE (web.fileExists (root));
}

TEST_F (MarkdownLinkTest, HasAnchor)
{
    struct Case
    {
        const char* text;
        bool expected;
    };

    for (const auto& c : { Case { "page#a", true }, Case { "page", false }, Case { "#Intro Text", true },
                           Case { "manual#", false }, Case { "Manual/Getting Started#First Steps", true } })
        EXPECT_EQ (MarkdownLink (root, c.text).hasAnchor(), c.expected) << c.text;
}

TEST_F (MarkdownLinkTest, ContentFormsReadThePage)
{
    const MarkdownLink file (root, "manual/getting-started");
    EXPECT_TRUE (file.fileExists (root));
    EXPECT_EQ (file.toString (MarkdownLink::FileContent), "---\nkeywords:\n- Getting Started Guide\n---\n# Install\nText\n");
    EXPECT_EQ (file.toString (MarkdownLink::HeaderText), "---\nkeywords:\n- Getting Started Guide\n---\n");
    EXPECT_EQ (file.toString (MarkdownLink::ContentWithoutHeader), "# Install\nText\n");
    EXPECT_EQ (file.getTitle(), "Getting Started Guide");

    // A page without a header: no header text, the title from the file name.
    const MarkdownLink noHeader (root, "manual/plain");
    EXPECT_EQ (noHeader.toString (MarkdownLink::HeaderText), "");
    EXPECT_EQ (noHeader.toString (MarkdownLink::ContentWithoutHeader), "Just text\n");
    EXPECT_EQ (noHeader.getTitle(), "Plain");

    // Nothing behind the link: empty forms, no file.
    const MarkdownLink missing (root, "manual/missing");
    EXPECT_EQ (missing.getType(), MarkdownLink::FileOrFolder);
    EXPECT_FALSE (missing.fileExists (root));
    EXPECT_EQ (missing.toString (MarkdownLink::FileContent), "");
    EXPECT_EQ (missing.getTitle(), "Missing");

    // The content changes with the file: nothing is cached.
    ASSERT_TRUE (plain.replaceWithText ("New text\n"));
    EXPECT_EQ (noHeader.toString (MarkdownLink::FileContent), "New text\n");
}

TEST (MarkdownLinkHelpers, ReplaceAllReplacesAsJuceDoesInOnePass)
{
    const struct { const char* text; const char* target; const char* replacement; const char* expected; } cases[] = {
        { "a\r\nb\r\n", "\r\n", "\n", "a\nb\n" },
        { "\r\r\n\n", "\r\n", "\n", "\r\n\n" }, // left to right, never what a replacement made
        { "x.md.mdy.m", ".md", "", "xy.m" },
        { "aaa", "a", "aa", "aaaaaa" },
        { "\xc3\xa4\xe2\x82\xac\xc3\xa4", "\xe2\x82\xac", "e", "\xc3\xa4" "e" "\xc3\xa4" },
        { "", "\r\n", "\n", "" },
        { "nothing to do", "\r\n", "\n", "nothing to do" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto text = juce::String::fromUTF8 (c.text);
        const auto target = juce::String::fromUTF8 (c.target), replacement = juce::String::fromUTF8 (c.replacement);
        const auto replaced = MarkdownLink::Helpers::replaceAll (text, target, replacement);
        EXPECT_EQ (replaced, juce::String::fromUTF8 (c.expected));
        EXPECT_EQ (replaced, text.replace (target, replacement));
    }

    EXPECT_EQ (MarkdownLink::Helpers::replaceAll ("abc", "", "x"), "abc");
}

TEST_F (MarkdownLinkTest, ImageWidth)
{
    const struct { const char* extra; float expected; } cases[] = {
        { "", 500.0f }, { "64px", 64.0f }, { "50%", 250.0f }, { "200%", 500.0f },
        { "800", 500.0f }, { "abc", 0.0f }, { "0", 0.0f }, { "1e999px", 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.extra);
        float width = 500.0f;
        MarkdownLink (root, "/images/Photo.PNG").withExtraData (c.extra).getImageWidth (width);
        EXPECT_FLOAT_EQ (width, c.expected);
    }
}

TEST_F (MarkdownLinkTest, CopiesWithChanges)
{
    const MarkdownLink link (root, "manual/plain");

    EXPECT_EQ (link.withAnchor ("x").toString (MarkdownLink::AnchorWithHash), "#x");
    EXPECT_EQ (link.withAnchor ("#y").toString (MarkdownLink::AnchorWithHash), "#y");
    EXPECT_EQ (link.withAnchor ("x").withAnchor ("").toString (MarkdownLink::AnchorWithHash), "");
    EXPECT_EQ (link.withExtraData (":12px").getExtraData(), "12px");

    // Rebuilt under a root: the page is found, the attached data travels.
    const auto rootless = MarkdownLink::fromTextWithoutRoot ("Manual/Getting Started").withAttachedData ("tile");
    EXPECT_EQ (rootless.getType(), MarkdownLink::FileOrFolder);
    const auto rebuilt = rootless.withRoot (root, true);
    EXPECT_EQ (rebuilt.getType(), MarkdownLink::File);
    EXPECT_EQ (rebuilt.getAttachedData(), "tile");
    EXPECT_EQ (rebuilt.toFile (MarkdownLink::MarkdownFile, root), page);

    // Without rebuilding only the root changes.
    const auto moved = rootless.withRoot (root, false);
    EXPECT_EQ (moved.getType(), MarkdownLink::FileOrFolder);
    EXPECT_EQ (moved.getRoot(), root);

    EXPECT_EQ (MarkdownLink::fromTextWithoutRoot ("manual", MarkdownLink::numTypes).getType(), MarkdownLink::FileOrFolder);
    EXPECT_EQ (MarkdownLink::fromTextWithoutRoot ("manual", MarkdownLink::Rootless).getType(), MarkdownLink::Rootless);

    const auto child = MarkdownLink (root, "manual").getChildLink ("Getting Started");
    EXPECT_EQ (child.getType(), MarkdownLink::File);
    EXPECT_EQ (child.toString (MarkdownLink::UrlOnly), "/manual/getting-started");
}

TEST_F (MarkdownLinkTest, Relations)
{
    const MarkdownLink folder (root, "manual");
    const MarkdownLink missingFolder (root, "guide");
    const MarkdownLink page1 (root, "manual/getting-started");
    const MarkdownLink sub (root, "manual/getting-started/details");

    EXPECT_TRUE (page1.isChildOf (folder));
    EXPECT_TRUE (MarkdownLink (root, "guide/one").isChildOf (missingFolder));
    EXPECT_FALSE (sub.isChildOf (page1)); // a page has no children
    EXPECT_FALSE (MarkdownLink (root, "Manual/X").isChildOf (MarkdownLink::fromTextWithoutRoot ("/Manual", MarkdownLink::File)));

    EXPECT_TRUE (page1.isSamePage (MarkdownLink (root, "manual/getting-started#intro")));
    EXPECT_FALSE (page1 == MarkdownLink (root, "manual/getting-started#intro"));
    EXPECT_TRUE (page1 == MarkdownLink (juce::File(), "Manual/Getting Started"));
}

// Links come from pages that may have been downloaded: none of them finds,
// reads or names a file outside the documentation folder.
TEST (MarkdownLinkPaths, LinksStayInsideTheRoot)
{
    const auto sandbox = test::testHome().getChildFile ("escape-" + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)));
    const auto root = sandbox.getChildFile ("docs");
    ASSERT_TRUE (root.getChildFile ("manual").createDirectory());

    for (auto* name : { "secret.md", "secret.txt", "secret.png" })
        ASSERT_TRUE (sandbox.getChildFile (name).replaceWithText ("secret\n"));

    const auto secretText = sandbox.getChildFile ("secret.txt");
    const auto fromHome = secretText.getRelativePathFrom (test::testHome());

    const juce::String texts[] = {
        "../secret",
        "..\\secret",
        "../secret.txt",
        "manual/../../secret",
        "/" + secretText.getFullPathName(),
        "~/" + fromHome,
        "../secret.png",
        "../secret.md",
        "manual/../../secret.md",
        "/" + sandbox.getChildFile ("secret.md").getFullPathName(),
        "%2e%2e/secret.md",
        "%2E%2E/secret",
        "manual/%2e%2e/%2e%2e/secret.md",
        "..%2fsecret.md",
    };

    auto isInsideRoot = [&] (const juce::File& f)
    {
        return f == juce::File() || f == root || f.getFullPathName().startsWith (root.getFullPathName() + "/");
    };

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text);
        const MarkdownLink link (root, text);

        EXPECT_NE (link.getType(), MarkdownLink::File);
        EXPECT_FALSE (link.fileExists (root));
        for (auto form : { MarkdownLink::FileContent, MarkdownLink::HeaderText, MarkdownLink::ContentWithoutHeader })
            EXPECT_EQ (link.toString (form, root), "");

        for (auto kind : { MarkdownLink::HtmlFile, MarkdownLink::MarkdownFile, MarkdownLink::Directory, MarkdownLink::ImageFile })
            EXPECT_TRUE (isInsideRoot (link.toFile (kind, root))) << link.toFile (kind, root).getFullPathName();
    }

    // A link without a root finds nothing: not the file system's own root.
    const auto rootless = MarkdownLink::fromTextWithoutRoot (secretText.getFullPathName());
    EXPECT_FALSE (rootless.fileExists());
    EXPECT_EQ (rootless.toString (MarkdownLink::FileContent), "");
    EXPECT_EQ (rootless.toFile (MarkdownLink::MarkdownFile), juce::File());

    // Inside the root, ordinary pages are still found.
    ASSERT_TRUE (root.getChildFile ("manual/intro.md").replaceWithText ("Intro\n"));
    EXPECT_EQ (MarkdownLink (root, "manual/intro").getType(), MarkdownLink::File);
    EXPECT_EQ (MarkdownLink (root, "manual/./intro").toString (MarkdownLink::FileContent), "Intro\n");
    EXPECT_EQ (MarkdownLink (root, "manual/intro.md").toString (MarkdownLink::FileContent, root), "Intro\n");
    EXPECT_TRUE (MarkdownLink (root, "manual/intro.md").fileExists (root));

    sandbox.deleteRecursively();
}

} // namespace
} // namespace vantor
