// The interactive documentation updater: its controls (the action box, the
// target folder that the third action shows, the entry chosen when editing
// is not allowed), the HTML action (the base address built from the target
// folder, a base address without its slash, a header without the wildcard,
// a whole run) and the two help texts, whose popups open 400 wide on a
// window of the engine's top-level class.

#include "docs/display/MarkdownHelpButton.h"
#include "tests/docs/updater/DocUpdaterSupport.h"
#include "ui/infrastructure/TopLevelWindowWithOptionalOpenGL.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

struct Root : public juce::Component,
              public TopLevelWindowWithOptionalOpenGL
{
    Root() { setSize (800, 800); }
};

// A holder whose database root is its cache folder, with a "template"
// folder there (a header with the wildcard, carriage returns and all).
struct HtmlFixture : public UpdaterFixture
{
    HtmlFixture()
    {
        writeCacheFile (cache.getChildFile ("content.dat"), fixtureContent());
        writeCacheFile (cache.getChildFile ("images.dat"), fixtureImages());
        holder.rebuildDatabase();

        docs.write ("Documentation/template/header.html", "<html>\r\n<base href=\"{BASE_URL}\"/>\r\n<body>\r\n");
        docs.write ("Documentation/template/footer.html", "</body></html>\n");
    }

    // Runs the HTML action in an interactive updater; true when its task
    // returned.
    bool runHtml (DocUpdater& updater, const juce::String& baseUrl)
    {
        updater.setDestroyWhenFinished (false);
        auto* box = updater.getComboBoxComponent ("action");
        box->setSelectedId (DocUpdater::createHtmlAction, juce::sendNotificationSync);
        updater.getTextEditor ("baseURL")->setText (baseUrl, false);
        updater.getHtmlDirectoryField()->setCurrentFile (target, false, juce::dontSendNotification);

        const auto returned = DocUpdater::getNumTasksReturned();
        updater.buttonClicked (updater.getButton ("OK"));
        const auto done = pumpUntil ([&] { return DocUpdater::getNumTasksReturned() > returned && updater.getCurrentThread() == nullptr; });
        pumpFor (20);
        return done;
    }

    juce::String status (DocUpdater& updater) { return updater.getTextEditor ("state")->getText(); }

    const juce::File target { testHome().getChildFile ("html out") };
};

} // namespace

TEST (DocUpdaterDialogThreads, TheActionsAndTheFieldsTheyShow)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "the updater is a dialog window, and no window is made without a display";

    UpdaterFixture f;

    for (const bool allowEdit : { true, false })
    {
        DocUpdater updater (f.holder, false, allowEdit);
        EXPECT_EQ (updater.getName(), "Update documentation");
        auto* box = updater.getComboBoxComponent ("action");
        ASSERT_NE (box, nullptr);
        ASSERT_EQ (box->getNumItems(), 4);
        EXPECT_EQ (box->getItemText (0), "Update local cached file");
        EXPECT_EQ (box->getItemText (1), "Update docs from server");
        EXPECT_EQ (box->getItemText (2), "Create local HTML offline docs");
        EXPECT_EQ (box->getItemText (3), "Create Snippet database files");
        EXPECT_EQ (box->getSelectedId(), allowEdit ? 1 : 2);

        ASSERT_NE (updater.getTextEditor ("baseURL"), nullptr);
        EXPECT_EQ (updater.getTextEditor ("baseURL")->getText(), f.server.getBaseUrl()) << "the holder's base address";
        ASSERT_NE (updater.getButton ("OK"), nullptr);
        ASSERT_NE (updater.getButton ("Cancel"), nullptr);

        auto* target = updater.getHtmlDirectoryField();
        ASSERT_NE (target, nullptr);
        EXPECT_FALSE (target->isVisible());
        EXPECT_TRUE (updater.getMarkdownRepositoryField()->isVisible());

        // The third entry shows the target folder, for good.
        box->setSelectedId (3, juce::sendNotificationSync);
        EXPECT_TRUE (target->isVisible());
        box->setSelectedId (1, juce::sendNotificationSync);
        EXPECT_TRUE (target->isVisible());
    }

    // The automatic mode has no choices and no "OK".
    auto automatic = std::make_unique<DocUpdater> (f.holder, true, false);
    automatic->setDestroyWhenFinished (false);
    EXPECT_EQ (automatic->getComboBoxComponent ("action"), nullptr);
    EXPECT_EQ (automatic->getButton ("OK"), nullptr);
    EXPECT_NE (automatic->getButton ("Cancel"), nullptr);
    const auto returned = DocUpdater::getNumTasksReturned();
    EXPECT_TRUE (pumpUntil ([&] { return DocUpdater::getNumTasksReturned() > returned || automatic->getCurrentThread() == nullptr; }));
}

TEST (DocUpdaterDialogThreads, AnEmptyBaseAddressIsTheTargetFolder)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "the updater is a dialog window, and no window is made without a display";

    HtmlFixture f;
    DocUpdater updater (f.holder, false, true);
    ASSERT_TRUE (f.runHtml (updater, ""));

    const auto expected = "file:///" + f.target.getFullPathName() + "/";
    EXPECT_EQ (updater.getLastHtmlBaseUrl(), expected);
    EXPECT_FALSE (updater.getLastHtmlBaseUrl().endsWith ("//"));

    // The copied template's header carries the address, without carriage
    // returns; the site was written beside it.
    const auto header = f.target.getChildFile ("template/header.html").loadFileAsString();
    EXPECT_TRUE (header.contains ("<base href=\"" + expected + "\"/>"));
    EXPECT_FALSE (header.containsChar ('\r'));
    EXPECT_FALSE (header.contains ("{BASE_URL}"));
    EXPECT_TRUE (f.target.getChildFile ("template/footer.html").existsAsFile());
    EXPECT_TRUE (f.target.getChildFile ("template/scripts/toc.json").existsAsFile());
    EXPECT_TRUE (f.target.getChildFile ("template/scripts/search.json").existsAsFile());
    EXPECT_EQ (updater.getResult(), 0) << "no server result, no final message";

    // The source template is as it was.
    EXPECT_TRUE (f.cache.getChildFile ("template/header.html").loadFileAsString().contains ("{BASE_URL}"));
    f.target.deleteRecursively();
}

TEST (DocUpdaterDialogThreads, TheHtmlActionStopsOnABadAddressOrHeader)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "the updater is a dialog window, and no window is made without a display";

    {
        HtmlFixture f;
        DocUpdater updater (f.holder, false, true);
        ASSERT_TRUE (f.runHtml (updater, "https://docs.test/no-slash"));
        EXPECT_EQ (f.status (updater), "The base URL needs to end with a slash!");
        EXPECT_TRUE (updater.isVisible() || updater.getParentComponent() == nullptr) << "the dialog stays";
        EXPECT_FALSE (f.target.getChildFile ("template").exists()) << "nothing was copied";

        // It stays usable: a good address runs.
        ASSERT_TRUE (f.runHtml (updater, "https://docs.test/site/"));
        EXPECT_EQ (updater.getLastHtmlBaseUrl(), "https://docs.test/site/");
        f.target.deleteRecursively();
    }

    {
        HtmlFixture f;
        f.docs.write ("Documentation/template/header.html", "<html><head></head>\n");
        DocUpdater updater (f.holder, false, true);
        ASSERT_TRUE (f.runHtml (updater, "https://docs.test/site/"));
        EXPECT_EQ (f.status (updater), "Your header file doesn't contain the {BASE_URL} wildcard");
        EXPECT_FALSE (f.target.getChildFile ("template/scripts/toc.json").exists()) << "no site was written";
        f.target.deleteRecursively();
    }
}

TEST (DocUpdaterDialogThreads, BothHelpTextsRenderInTheirPopups)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "the updater is a dialog window, and no window is made without a display";

    UpdaterFixture f;
    Root root;
    auto* updater = new DocUpdater (f.holder, false, true);
    root.addAndMakeVisible (updater);
    updater->setBounds (0, 0, 600, 500);
    // Off the desktop: the boxes open inside the engine's window all the
    // same, and no window of this test takes the display's focus from
    // another test's.
    root.setVisible (true);

    const auto findBox = [&root]() -> juce::CallOutBox*
    {
        for (auto* c : root.getChildren())
            if (auto* box = dynamic_cast<juce::CallOutBox*> (c))
                return box;

        return nullptr;
    };

    for (auto* button : { updater->getActionHelpButton(), updater->getBaseUrlHelpButton() })
    {
        ASSERT_NE (button, nullptr);

        // Tests running at once share the display: this box leaves the
        // keyboard focus where it is.
        button->ignoreKeyStrokes = true;
        button->triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return findBox() != nullptr && findBox()->isVisible(); }, 3000));
        ASSERT_NE (button->getRenderer(), nullptr);
        EXPECT_GT (button->getRenderer()->getHeightForWidth (400.0f), 50.0f);
        auto* help = dynamic_cast<MarkdownHelpButton::MarkdownHelp*> (findBox()->getChildComponent (0));
        ASSERT_NE (help, nullptr);
        EXPECT_EQ (help->getWidth(), 400 + 40);
        findBox()->dismiss();
        ASSERT_TRUE (pumpUntil ([&] { return findBox() == nullptr; }, 3000));
    }

    EXPECT_TRUE (DocUpdater::getBaseUrlHelpText (f.server.getBaseUrl()).contains ("`" + f.server.getBaseUrl() + "`  \n"));
    EXPECT_TRUE (DocUpdater::getBaseUrlHelpText ({}).contains ("<base href=\"{BASE_URL}\"/>"));
    EXPECT_TRUE (DocUpdater::getActionHelpText().startsWith ("### Action\n"));

    delete updater;
}

} // namespace vantor::test
