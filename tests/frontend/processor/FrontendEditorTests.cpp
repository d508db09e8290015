// The plug-in editor of the processor built as the plug-in builds it: the
// holder with the root tile of the scripted interface, the progress overlay
// and the debug-log bar, scaled as a whole; the small-display rule through
// the display seam; the settings' scale and preset loads; the sample check's
// overlay states; the modal parts deleted with the editor; the process-wide
// look-and-feel; the controller's queue of long jobs shown in the progress
// overlay.

#include "core/files/FrontendHandler.h"
#include "editor/mcl/editor/FullEditor.h"
#include "editor/mcl/panels/DocTreeView.h"
#include "core/tree/midi/MidiProcessorChain.h"
#include "frontend/debug/DebugLoggerComponent.h"
#include "frontend/processor/FrontendProcessorEditor.h"
#include "frontend/threads/SampleManager.h"
#include "platform/display/DisplaySeam.h"
#include "ui/dialogs/DeactiveOverlay.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/panels/InterfaceContentPanel.h"
#include "ui/interface/ScriptContentComponent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <vector>

namespace vantor
{
namespace
{

class FrontendEditorTest : public ::testing::Test
{
protected:
    // A front interface script of that size in the root chain, compiled.
    JavascriptMidiProcessor* addInterface (int width, int height, const char* id = "Interface")
    {
        auto* root = processor->getRootChain();
        auto* script = new JavascriptMidiProcessor (processor.get(), id);
        script->setOwnerSynth (root);
        root->getMidiProcessorChain()->getHandler()->add (script, nullptr);
        script->getCallbackDocument (JavascriptMidiProcessor::onInit)
            ->setTextNow ("Content.makeFrontInterface(" + juce::String (width) + ", " + juce::String (height) + ");");

        std::optional<JavascriptProcessor::SnippetResult> compiled;
        script->compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { compiled.emplace (r); });
        EXPECT_TRUE (test::pumpUntil ([&] { return compiled.has_value(); })) << "the compilation of " << id;
        EXPECT_TRUE (compiled.has_value() && compiled->r.wasOk());
        return script;
    }

    std::unique_ptr<FrontendProcessorEditor> openEditor()
    {
        return std::make_unique<FrontendProcessorEditor> (*processor);
    }

    void SetUp() override { processor->setGlobalScaleFactor (1.0, juce::sendNotificationSync); }
    void TearDown() override { processor->setGlobalScaleFactor (1.0, juce::sendNotificationSync); }

    // The tests bring their own interfaces.
    std::unique_ptr<FrontendProcessor> processor = test::createProcessorWithoutInterface();

    // A display with room for every editor here, unless a test says other.
    platform::ScopedMainDisplay largeDisplay { { 1.0, 4000 } };
};

juce::AffineTransform scaleOf (float s)
{
    return juce::AffineTransform::scale (s);
}

TEST_F (FrontendEditorTest, TheInterfaceTileTheOverlayAndTheLoggerBarAreLaidOutUnscaledAndScaledAsAWhole)
{
    auto* script = addInterface (1000, 700);
    processor->setGlobalScaleFactor (1.5, juce::dontSendNotification);

    auto editor = openEditor();
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1500, 1050));

    auto& holder = editor->getHolder();
    EXPECT_EQ (holder.getParentComponent(), editor.get());
    EXPECT_TRUE (holder.getTransform() == scaleOf (1.5f));

    auto* tile = editor->getRootFloatingTile();
    ASSERT_NE (tile, nullptr);
    EXPECT_EQ (tile->getParentComponent(), &holder);
    EXPECT_TRUE (tile->isRootTile());

    auto* panel = dynamic_cast<InterfaceContentPanel*> (tile->getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->getContent(), nullptr);
    EXPECT_EQ (panel->getConnectedProcessor(), script);

    auto& overlay = editor->getProgressOverlay();
    auto& bar = editor->getDebugLoggerComponent();
    EXPECT_EQ (overlay.getParentComponent(), &holder);
    EXPECT_EQ (bar.getParentComponent(), &holder);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (bar.isVisible()); // no logging run

    // The parts keep the interface's coordinates at every scale; only the
    // holder's transform and the editor's size change. 0.2 is too small.
    struct Case
    {
        float scale;
        float applied;
        int width, height;
    };

    const Case cases[] = { { 1.5f, 1.5f, 1500, 1050 }, { 0.2f, 1.5f, 1500, 1050 }, { 0.21f, 0.21f, 210, 147 }, { 1.0f, 1.0f, 1000, 700 } };

    for (const auto& c : cases)
    {
        editor->setGlobalScaleFactor (c.scale, false);
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height)) << c.scale;
        EXPECT_TRUE (holder.getTransform() == scaleOf (c.applied)) << c.scale;
        EXPECT_EQ (holder.getBounds(), juce::Rectangle<int> (0, 0, 1000, 700)) << c.scale;
        EXPECT_EQ (tile->getBounds(), juce::Rectangle<int> (0, 0, 1000, 700)) << c.scale;
        EXPECT_EQ (overlay.getBounds(), juce::Rectangle<int> (0, 0, 1000, 700)) << c.scale;
        EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 610, 1000, 90)) << c.scale;
    }

    // The interface's own size changes move the bar with it.
    script->getScriptingContent()->makeFrontInterface (800, 500);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 800, 500));
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 410, 800, 90));
    EXPECT_EQ (panel->getContent()->getBounds(), juce::Rectangle<int> (0, 0, 800, 500));

    // The editor hands out its layout and its controller.
    EXPECT_EQ (dynamic_cast<ComponentWithBackendConnection*> (editor.get())->getRootFloatingTile(), tile);
    EXPECT_EQ (ModalBaseWindow::getControllerForWindow (editor.get()), processor.get());
}

// The plug-in's interface holds no code editor, no code editor frame and
// none of its side panels (they belong to the engine's editing panels,
// which the plug-in never opens).
TEST_F (FrontendEditorTest, ThePluginsInterfaceHoldsNoCodeEditorNorItsFrame)
{
    addInterface (600, 400);
    auto editor = openEditor();
    test::pumpFor (100);

    int components = 0;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        ++components;
        EXPECT_EQ (dynamic_cast<mcl::TextEditor*> (&c), nullptr) << c.getName();
        EXPECT_EQ (dynamic_cast<mcl::FullEditor*> (&c), nullptr) << c.getName();
        EXPECT_EQ (dynamic_cast<mcl::FoldMap*> (&c), nullptr) << c.getName();
        EXPECT_EQ (dynamic_cast<mcl::DocTreeView*> (&c), nullptr) << c.getName();

        for (auto* child : c.getChildren())
            visit (*child);
    };

    visit (*editor);
    EXPECT_GT (components, 3);
}

TEST_F (FrontendEditorTest, WithoutAnInterfaceTheTileOffersARefreshAtTheDefaultSize)
{
    auto editor = openEditor();
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1024, 768));

    auto* panel = dynamic_cast<InterfaceContentPanel*> (editor->getRootFloatingTile()->getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getContent(), nullptr);
    ASSERT_NE (panel->getRefreshButton(), nullptr);
    EXPECT_EQ (editor->getDebugLoggerComponent().getBounds(), juce::Rectangle<int> (0, 678, 1024, 90));
}

TEST_F (FrontendEditorTest, ASmallDisplayOpensTheEditorAtAReducedScaleThatIsNotStored)
{
    addInterface (1000, 700);

    struct Case
    {
        double displayScale;
        int usableHeight;
        float expectedScale;
    };

    // 40 pixels or more above the editor keep the scale; a scaled display
    // or one that tells no height keeps it too.
    const Case cases[] = {
        { 1.0, 730, 0.85f }, { 1.0, 600, 0.85f }, { 1.0, 739, 0.85f }, { 1.0, 740, 1.0f },
        { 1.0, 800, 1.0f },  { 2.0, 730, 1.0f },  { 1.0, 0, 1.0f },
    };

    for (const auto& c : cases)
    {
        const platform::ScopedMainDisplay display ({ c.displayScale, c.usableHeight });
        auto editor = openEditor();
        EXPECT_FLOAT_EQ (editor->getScaleFactor(), c.expectedScale) << c.displayScale << " " << c.usableHeight;
        EXPECT_EQ (editor->getHeight(), (int) (700.0f * c.expectedScale)) << c.usableHeight;
        EXPECT_FLOAT_EQ (processor->getGlobalScaleFactor(), 1.0f);
    }
}

TEST_F (FrontendEditorTest, TheEditorFollowsTheSettingsScaleAndEachPresetLoad)
{
    auto editor = openEditor();
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1024, 768));

    processor->setGlobalScaleFactor (1.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (editor->getScaleFactor(), 1.25f);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1280, 960));

    // A preset that brings an interface: the editor takes its size at the
    // current scale and follows it from then on.
    auto* script = addInterface (640, 480);
    processor->getLockFreeDispatcher().sendPresetLoadedMessage (2);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 800, 600));
    script->getScriptingContent()->setHeight (400);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 800, 500));

    // Closed, the editor hears neither.
    const auto listeners = processor->getLockFreeDispatcher().getNumPresetLoadListeners();
    editor.reset();
    EXPECT_LT (processor->getLockFreeDispatcher().getNumPresetLoadListeners(), listeners);
    processor->setGlobalScaleFactor (1.0, juce::sendNotificationSync);
    script->getScriptingContent()->setHeight (300);
}

TEST_F (FrontendEditorTest, TheSampleCheckRaisesTheOverlayStatesOfMissingSamples)
{
    struct Recorder : public OverlayMessageBroadcaster::Listener
    {
        void overlayMessageSent (int state, const juce::String&) override { states.add (state); }
        juce::Array<int> states;
    };

    const auto link = FrontendHandler::getSampleLinkFile();
    const auto linkExisted = link.existsAsFile();
    const auto linkText = linkExisted ? link.loadFileAsString() : link.getParentDirectory().getFullPathName();
    auto& handler = processor->getSampleManager().getProjectHandler();

    struct Case
    {
        bool linkPresent;
        bool samplesFound;
        int expectedState; // -1: nothing sent
    };

    // Sends before a delivery are coalesced: the last one is seen.
    const Case cases[] = { { true, true, -1 }, { false, true, 9 }, { true, false, 10 }, { false, false, 10 } };

    for (const auto& c : cases)
    {
        if (c.linkPresent)
            ASSERT_TRUE (link.replaceWithText (linkText));
        else
            ASSERT_TRUE (link.deleteFile());

        handler.setSamplesFound (c.samplesFound);

        Recorder recorder;
        processor->addOverlayListener (&recorder);
        auto editor = openEditor();
        test::pumpFor (100);
        processor->removeOverlayListener (&recorder);

        if (c.expectedState < 0)
            EXPECT_TRUE (recorder.states.isEmpty()) << c.linkPresent << c.samplesFound;
        else
            EXPECT_EQ (recorder.states, juce::Array<int> (c.expectedState)) << c.linkPresent << c.samplesFound;
    }

    handler.setSamplesFound (true);

    if (linkExisted)
        link.replaceWithText (linkText);
    else
        link.deleteFile();
}

TEST_F (FrontendEditorTest, TheSampleOverlayLiesOverTheInterfaceAndShowsWhileAStateIsActive)
{
    addInterface (600, 300);
    auto& handler = processor->getSampleManager().getProjectHandler();

    {
        auto editor = openEditor();
        auto* overlay = editor->getDeactiveOverlay();
        ASSERT_NE (overlay, nullptr);
        EXPECT_EQ (overlay->getParentComponent(), &editor->getHolder());
        EXPECT_EQ (overlay->getBounds(), juce::Rectangle<int> (0, 0, 600, 300));
        EXPECT_GT (editor->getHolder().getIndexOfChildComponent (overlay),
                   editor->getHolder().getIndexOfChildComponent (editor->getRootFloatingTile()));
        EXPECT_LT (editor->getHolder().getIndexOfChildComponent (overlay),
                   editor->getHolder().getIndexOfChildComponent (&editor->getProgressOverlay()));
        test::pumpFor (100);
        EXPECT_FALSE (overlay->isVisible());
    }

    // Samples missing: the editor raises state 10, which the overlay shows.
    handler.setSamplesFound (false);

    {
        auto editor = openEditor();
        auto* overlay = editor->getDeactiveOverlay();
        ASSERT_NE (overlay, nullptr);
        EXPECT_TRUE (test::pumpUntil ([&] { return overlay->check (OverlayMessageBroadcaster::SamplesNotFound) && overlay->isVisible(); }))
            << "the overlay showing the missing samples";
    }

    handler.setSamplesFound (true);

    // A script that handles the overlay messages itself: no overlay.
    processor->disableDefaultOverlay();
    auto editor = openEditor();
    EXPECT_EQ (editor->getDeactiveOverlay(), nullptr);
}

// A component shown quasi-modally over the editor, with its backdrop and
// shadow, goes with the editor.
TEST_F (FrontendEditorTest, AnEditorDestroyedWithAModalComponentDeletesShadowerBackdropAndComponent)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "no display";

    struct Popup : public juce::Component,
                   public QuasiModalComponent
    {
        Popup()
        {
            setSize (200, 100);
            setShowsDarkBackdrop (true);
        }
    };

    // Below the area where the harness's snapshots of other tests on the
    // shared display grab their windows (from the top left).
    auto editor = openEditor();
    editor->setTopLeftPosition (0, 800);
    editor->addToDesktop (0);
    editor->setVisible (true);

    juce::Component::SafePointer<juce::Component> popup (new Popup());
    dynamic_cast<Popup*> (popup.getComponent())->showOnDesktop (editor.get());
    ASSERT_EQ (editor->getModalComponent(), popup.getComponent());
    juce::Component::SafePointer<juce::Component> backdrop (editor->getBackdrop());
    ASSERT_NE (backdrop.getComponent(), nullptr);

    // The shadower's windows are children of the editor beside the holder,
    // the backdrop and the popup.
    std::vector<juce::Component::SafePointer<juce::Component>> shadows;
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        shadows.clear();

        for (auto* c : editor->getChildren())
            if (c != &editor->getHolder() && c != backdrop.getComponent() && c != popup.getComponent())
                shadows.emplace_back (c);

        return ! shadows.empty();
    })) << "the shadow windows of the popup";

    editor.reset();
    EXPECT_EQ (popup.getComponent(), nullptr);
    EXPECT_EQ (backdrop.getComponent(), nullptr);

    for (auto& shadow : shadows)
        EXPECT_EQ (shadow.getComponent(), nullptr);
}

// The "OPEN_GL" setting as the editor finds it when it opens: on, an OpenGL
// context holder is attached, for the components below the editor to find;
// off (the default), none.
TEST_F (FrontendEditorTest, AnOpenGLContextIsAttachedOnlyWithTheSetting)
{
    EXPECT_FALSE (processor->isUsingOpenGL());

    for (const bool useOpenGL : { false, true, false })
    {
        processor->setUseOpenGL (useOpenGL);
        auto editor = openEditor();
        EXPECT_EQ (editor->getGlContextHolder() != nullptr, useOpenGL) << useOpenGL;

        juce::Component below;
        editor->getHolder().addAndMakeVisible (below);
        EXPECT_EQ (TopLevelWindowWithOptionalOpenGL::findRoot (&below), editor.get());
        editor->getHolder().removeChildComponent (&below);
    }

    processor->setUseOpenGL (false);
}

// Closing, the editor first detaches and deletes its OpenGL holder: the
// interface it takes down afterwards finds none (a component in the root
// tile notes the holder each time the tile's removal reaches it).
TEST_F (FrontendEditorTest, ClosingDeletesTheOpenGLHolderBeforeTheInterfaceGoes)
{
    struct Probe : public juce::Component
    {
        void parentHierarchyChanged() override
        {
            if (closing != nullptr)
                holdersSeen.push_back (closing->getGlContextHolder());
        }

        FrontendProcessorEditor* closing = nullptr;
        std::vector<GlContextHolder*> holdersSeen;
    };

    processor->setUseOpenGL (true);
    Probe probe;

    {
        auto editor = openEditor();
        ASSERT_NE (editor->getGlContextHolder(), nullptr);
        ASSERT_NE (editor->getRootFloatingTile(), nullptr);
        editor->getRootFloatingTile()->addAndMakeVisible (probe);
        probe.closing = editor.get();
    }

    processor->setUseOpenGL (false);
    ASSERT_FALSE (probe.holdersSeen.empty()) << "the root tile's removal did not reach the probe";

    for (auto* holder : probe.holdersSeen)
        EXPECT_EQ (holder, nullptr) << "the holder outlived the first step of closing";
}

TEST (ProgressOverlay, ADialogShowsTheOverlayAndNoneHidesItKeepingItsChildren)
{
    ThreadWithQuasiModalProgressWindow::Overlay overlay;
    overlay.setSize (600, 400);
    EXPECT_FALSE (overlay.isVisible());
    ASSERT_EQ (overlay.getNumChildComponents(), 1);
    EXPECT_EQ (overlay.getChildComponent (0), &overlay.getProgressBar());

    overlay.setDialog (nullptr);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (overlay.getNumChildComponents(), 1);

    auto alert = std::make_unique<juce::AlertWindow> ("Working", "Please wait", juce::MessageBoxIconType::NoIcon);
    alert->setSize (300, 120);
    overlay.setDialog (alert.get());
    EXPECT_TRUE (overlay.isVisible());
    ASSERT_EQ (overlay.getNumChildComponents(), 2);
    EXPECT_EQ (overlay.getChildComponent (0), alert.get());
    EXPECT_EQ (overlay.getChildComponent (1), &overlay.getProgressBar());
    EXPECT_EQ (alert->getBounds(), juce::Rectangle<int> (150, 128, 300, 120));
    EXPECT_EQ (overlay.getProgressBar().getBounds(), juce::Rectangle<int> (150, 248, 300, 24));

    // Cleared: hidden, the children stay as they were.
    overlay.setDialog (nullptr);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (overlay.getDialog(), nullptr);
    EXPECT_EQ (overlay.getNumChildComponents(), 2);

    // A dialog deleted elsewhere leaves an empty reference and the bar.
    overlay.setDialog (alert.get());
    alert.reset();
    EXPECT_EQ (overlay.getDialog(), nullptr);
    EXPECT_TRUE (overlay.isVisible());
    ASSERT_EQ (overlay.getNumChildComponents(), 1);
    overlay.resized();
    EXPECT_EQ (overlay.getProgressBar().getBounds().getCentre(), overlay.getLocalBounds().getCentre());
}

TEST_F (FrontendEditorTest, TheEditorsLookAndFeelIsTheDefaultWhileItLivesAndTheLoggerBarFollowsTheRun)
{
    auto& desktop = juce::Desktop::getInstance();
    auto* before = &desktop.getDefaultLookAndFeel();

    auto first = openEditor();
    auto* firstDefault = &desktop.getDefaultLookAndFeel();
    EXPECT_NE (firstDefault, before);
    EXPECT_NE (dynamic_cast<juce::LookAndFeel_V3*> (firstDefault), nullptr);

    // A second editor takes over. Closed in either order, the editor still
    // open keeps its own as the default, and after the last JUCE's own is
    // back (never one of a closed editor).
    for (const bool firstClosesFirst : { true, false })
    {
        if (first == nullptr)
            first = openEditor();

        auto* firstLook = &desktop.getDefaultLookAndFeel();
        auto second = openEditor();
        auto* secondLook = &desktop.getDefaultLookAndFeel();
        EXPECT_NE (secondLook, firstLook);
        EXPECT_NE (dynamic_cast<juce::LookAndFeel_V3*> (secondLook), nullptr);

        if (firstClosesFirst)
        {
            first.reset();
            EXPECT_EQ (&desktop.getDefaultLookAndFeel(), secondLook);
            second.reset();
        }
        else
        {
            second.reset();
            EXPECT_EQ (&desktop.getDefaultLookAndFeel(), firstLook) << "the open editor's own again";
            first.reset();
        }

        EXPECT_EQ (&desktop.getDefaultLookAndFeel(), before) << firstClosesFirst;
    }

    // The bar comes with a logging run that is on when the editor opens.
    auto& logger = processor->getDebugLogger();
    logger.startLogging();
    auto editor = openEditor();
    EXPECT_TRUE (editor->getDebugLoggerComponent().isVisible());
    logger.stopLogging();
    EXPECT_FALSE (editor->getDebugLoggerComponent().isVisible());
}

} // namespace
} // namespace vantor

namespace vantor
{
namespace
{

// A job that works until it is released (or asked to stop).
class EditorTestJob : public ThreadWithQuasiModalProgressWindow
{
public:
    explicit EditorTestJob (const juce::String& title) : ThreadWithQuasiModalProgressWindow (title) {}

    void run() override
    {
        started.store (true);

        while (! release.load() && ! threadShouldExit())
            juce::Thread::sleep (1);
    }

    std::atomic<bool> started { false };
    std::atomic<bool> release { false };
};

// The controller is the queue of the engine's long jobs and the editor's
// progress overlay is where it shows them: a job's window over the
// interface with the bar below it (drawn against a stored PNG, per channel
// within 8, at most 0.5 % of the pixels outside); the editor's close leaves
// the queue without an overlay.
TEST_F (FrontendEditorTest, TheControllersJobsShowTheirWindowsInTheEditorsProgressOverlay)
{
    addInterface (600, 400);
    auto editor = openEditor();
    auto& overlay = editor->getProgressOverlay();
    EXPECT_EQ (processor->getProgressOverlay(), &overlay);

    auto job = std::make_unique<EditorTestJob> ("Encoding the samples");
    auto* j = job.get();
    j->setStatusText ("Writing monolith 1 of 2");
    processor->addJob (std::move (job));

    ASSERT_TRUE (test::pumpUntil ([j] { return j->started.load(); })) << "the job's start";
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getDialog(), &j->getWindow());

    const auto image = overlay.createComponentSnapshot (overlay.getLocalBounds(), true, 1.0f);
    const auto problem = test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/frontend/processor/images"),
                                                      test::testHome().getChildFile ("editor-renders"), "progress-overlay-with-job");
    EXPECT_TRUE (problem.isEmpty()) << problem;

    j->release.store (true);
    ASSERT_TRUE (test::pumpUntil ([this] { return processor->getNumJobs() == 0; })) << "the end of the job";
    EXPECT_FALSE (overlay.isVisible());

    editor.reset();
    EXPECT_EQ (processor->getProgressOverlay(), nullptr);
}

} // namespace
} // namespace vantor
