// The controller's web views: one data record per identifier, and the export
// that prepares the folders of the web views whose pages lie in the project.

#include "core/files/FileHandlerBase.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/platform/folders/FolderTestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

TEST (WebViewRegistry, OneIdentifierIsOneDataRecord)
{
    test::FreshMachine machine;
    test::TestMainController mc;

    const auto page = mc.getOrCreateWebViewData ("Page");
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (mc.getOrCreateWebViewData ("Page"), page);
    EXPECT_NE (mc.getOrCreateWebViewData ("Other"), page);

    EXPECT_EQ (page->indexFile, "/");
    EXPECT_TRUE (page->rootDirectory.isEmpty());
    EXPECT_TRUE (page->projectRoot.isEmpty());
}

TEST (WebViewRegistry, TheExportMakesTheFoldersOfPagesInsideTheProjectOnly)
{
    test::FreshMachine machine;
    test::TestMainController mc;
    const auto project = mc.getProjectHandler()->getRootFolder();
    ASSERT_NE (project, juce::File());
    const auto exported = project.getChildFile ("Images/exported_webviews/Windows");

    const auto exportOnce = [&]
    {
        const auto tree = mc.exportWebViewResources();
        EXPECT_EQ (tree.getType().toString(), "WebViewResources");
        EXPECT_EQ (tree.getNumChildren(), 0);
        EXPECT_EQ (tree.getNumProperties(), 0);
    };

    // No web view, one without a folder, one whose folder lies elsewhere.
    exportOnce();
    mc.getOrCreateWebViewData ("Empty");
    mc.getOrCreateWebViewData ("Elsewhere")->rootDirectory = machine.documents().getChildFile ("Pages").getFullPathName();
    mc.getOrCreateWebViewData ("Relative")->rootDirectory = "Pages";
    exportOnce();
    EXPECT_FALSE (exported.exists());

    // One inside the project: the folder is made, and nothing is written.
    mc.getOrCreateWebViewData ("Inside")->rootDirectory = project.getChildFile ("Pages/site").getFullPathName();
    exportOnce();
    EXPECT_TRUE (exported.isDirectory());
    EXPECT_EQ (exported.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

} // namespace
} // namespace vantor
