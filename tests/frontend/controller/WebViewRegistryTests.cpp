// The controller's web views: one data record per identifier, and the export
// that prepares the folders of the web views whose pages lie in the project.

#include "core/files/FileHandlerBase.h"
#include "ui/interface/displays/WebViewData.h"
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

    EXPECT_EQ (page->getIndexFile(), "/");
    EXPECT_EQ (page->getResourceDirectory(), juce::File());
    EXPECT_EQ (page->getServerType(), WebViewData::None);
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

    // No web view, one without a folder, one whose folder lies elsewhere,
    // one whose folder is the project folder itself (not inside it).
    exportOnce();
    mc.getOrCreateWebViewData ("Empty");
    mc.getOrCreateWebViewData ("Elsewhere")->setRootDirectory (machine.documents().getChildFile ("Pages"));
    mc.getOrCreateWebViewData ("Project")->setRootDirectory (project);
    exportOnce();
    EXPECT_FALSE (exported.exists());

    // One inside the project: the folder is made, and nothing is written.
    mc.getOrCreateWebViewData ("Inside")->setRootDirectory (project.getChildFile ("Pages/site"));
    exportOnce();
    EXPECT_TRUE (exported.isDirectory());
    EXPECT_EQ (exported.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

} // namespace
} // namespace vantor
