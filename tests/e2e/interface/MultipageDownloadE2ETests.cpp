// A script's multi-page dialog that downloads, in the test bundle's editor
// in-process: tools/data/test-multipage-download.json shows a two-page
// dialog whose first page holds a download task bound to "Next" ("OnSubmit")
// that reads its address and its target file from the dialog's values. The
// test points them at a loopback route and a file in its home, presses
// "Next" (the pointer of the display, through XTest: the editor is a window
// of its own) and waits until the dialog shows its last page (its element
// there sets the host parameter "Reached") and the file arrived whole. No
// test reaches another host.

#include "tests/e2e/TestBundleSupport.h"
#include "tests/e2e/SnapshotLock.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/display/FakePointer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vantor::test::bundle;

namespace
{

juce::String replaced (const juce::String& text, const juce::String& from, const juce::String& to)
{
    EXPECT_TRUE (text.contains (from)) << from;
    return text.replace (from, to);
}

} // namespace

TEST (MultipageDownloadBundle, NextDownloadsTheLibraryAndTheDialogReachesItsLastPage)
{
    if (! vantor::test::hasDisplay() || ! vantor::test::fakePointer::isAvailable())
        GTEST_SKIP() << "no display with fake input for the editor";

    vantor::test::LoopbackHttpServer server;
    ASSERT_TRUE (server.isListening());
    const auto body = vantor::test::LoopbackHttpServer::makeBytes (60000, 7);
    auto route = vantor::test::LoopbackHttpServer::bytes (body);
    route.pieceSize = 6000;
    route.pauseMsBetweenPieces = 10;
    server.setRoute ("/library.bin", route);

    const auto target = vantor::test::testHome().getChildFile ("multipage-download/Library/library.bin");
    target.getParentDirectory().deleteRecursively();

    const auto presetFile = editedPreset ("test-multipage-download.json", "multipage-download.json", [&] (juce::var& preset)
    {
        std::function<bool (const juce::var&)> visit = [&] (const juce::var& node)
        {
            if (auto* p = node["properties"].getDynamicObject(); p != nullptr && p->getProperty ("ID") == "Interface")
            {
                auto script = p->getProperty ("Script").toString();
                script = replaced (script, "http://127.0.0.1:9/library.bin", server.getBaseUrl() + "library.bin");
                script = replaced (script, "/nonexistent/library.bin", target.getFullPathName());
                p->setProperty ("Script", script);
                return true;
            }

            if (const auto* children = node["children"].getArray())
                for (const auto& child : *children)
                    if (visit (child))
                        return true;

            return false;
        };

        EXPECT_TRUE (visit (preset));
    });

    const ScopedTestPreset preset (presetFile.getFullPathName());
    auto plugin = load (testBundle());
    ASSERT_NE (plugin, nullptr);

    auto& instance = plugin->getInstance();
    juce::AudioProcessorParameter* reached = nullptr;

    for (auto* p : instance.getParameters())
        if (p->getName (100) == "Reached")
            reached = p;

    ASSERT_NE (reached, nullptr) << "the preset's page mark";
    EXPECT_EQ (reached->getValue(), 0.0f);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    auto window = std::make_unique<juce::Component>();
    window->setSize (editor->getWidth(), editor->getHeight());
    window->addAndMakeVisible (*editor);
    window->addToDesktop (0);
    window->setTopLeftPosition (40, 40);
    window->setVisible (true);

    // The editor runs in its own window inside this one: "Next" is clicked
    // where the dialog (500 x 400, centred in the 600 x 400 interface) has it
    // in its footer. On a loaded machine the dialog may not stand yet, or
    // another test's window on the shared display may take a click: the
    // click is given again (at most five times) until the download asks.
    bool asked = false;

    for (int attempt = 0; attempt < 5 && ! asked; ++attempt)
    {
        vantor::test::pumpFor (attempt == 0 ? 1500 : 500);

        {
            const vantor::test::SnapshotLock displayLock;
            window->toFront (false);
            vantor::test::pumpFor (50);
            const auto next = window->getScreenPosition() + juce::Point<int> (474, 348);
            vantor::test::fakePointer::moveTo (next);
            vantor::test::pumpFor (100);
            vantor::test::fakePointer::setButton (1, true);
            vantor::test::pumpFor (50);
            vantor::test::fakePointer::setButton (1, false);
            vantor::test::pumpFor (100);
        }

        asked = vantor::test::pumpUntil ([&] { return ! server.getRequests ("/library.bin").empty(); }, 3000);
    }

    ASSERT_TRUE (asked) << "waited for Next to start the download";

    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return reached->getValue() > 0.5f; }, 30000))
        << "waited for the dialog to show its last page";

    juce::MemoryBlock written;
    EXPECT_TRUE (target.loadFileAsData (written));
    EXPECT_EQ (written, body) << "the file arrived whole";
    EXPECT_EQ (server.getRequests ("/library.bin").size(), 1u);

    window->removeChildComponent (editor.get());
    window.reset();
    editor.reset();
}
