// Quasi-modal components over a window: one at a time over one dark
// backdrop, the same one shown twice kept alive, the backdrop's click
// (closing only with close-on-click, later on the message thread) and its
// following of the window's size; the drawing against a stored PNG (per
// channel within 8, at most 0.5 % of the pixels outside), and real mouse
// events on a window on the desktop.

#include "ui/dialogs/ModalBaseWindow.h"

#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/lookandfeel/LookAndFeelTestSupport.h"
#include "tests/ui/support/PeerEvents.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

struct Window : public juce::Component,
                public ModalBaseWindow
{
    Window() { setSize (400, 300); }
    ~Window() override { clearModalComponent(); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff3366aa)); }
};

struct Popup : public juce::Component,
               public QuasiModalComponent
{
    Popup (bool backdrop, bool closeOnClick, int* deletions = nullptr) : deletions (deletions)
    {
        setShowsDarkBackdrop (backdrop);
        setCloseOnBackdropClick (closeOnClick);
        setSize (200, 100);
    }

    ~Popup() override
    {
        if (deletions != nullptr)
            ++*deletions;
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xffdddddd)); }

    int* deletions;
};

int countBackdrops (juce::Component& window)
{
    int n = 0;
    for (auto* c : window.getChildren())
        n += dynamic_cast<ModalBaseWindow::DarkBackdrop*> (c) != nullptr ? 1 : 0;
    return n;
}

TEST (ModalBaseWindow, OneComponentAtATimeOverOneBackdrop)
{
    Window window;
    juce::Component inner;
    window.addAndMakeVisible (inner);
    int deletions = 0;

    auto* first = new Popup (true, false, &deletions);
    first->showOnDesktop (&inner); // found through the parent chain
    EXPECT_EQ (window.getModalComponent(), first);
    EXPECT_TRUE (first->isShownQuasiModal());
    EXPECT_EQ (first->getBounds(), juce::Rectangle<int> (100, 100, 200, 100));
    ASSERT_NE (window.getBackdrop(), nullptr);
    EXPECT_EQ (window.getBackdrop()->getBounds(), window.getLocalBounds());
    const auto* backdrop = window.getBackdrop();

    auto* second = new Popup (true, false, &deletions);
    second->showOnDesktop (&window);
    EXPECT_EQ (deletions, 1);
    EXPECT_EQ (window.getModalComponent(), second);
    EXPECT_EQ (window.getBackdrop(), backdrop);
    EXPECT_EQ (countBackdrops (window), 1);

    // The same component again stays alive and is centred again.
    second->setTopLeftPosition (0, 0);
    second->showOnDesktop (&window);
    EXPECT_EQ (deletions, 1);
    EXPECT_EQ (window.getModalComponent(), second);
    EXPECT_EQ (second->getPosition(), juce::Point<int> (100, 100));

    const auto image = test::renderComponent (window);
    const auto dimmed = juce::Colour (0xff3366aa).overlaidWith (juce::Colour (ModalBaseWindow::backdropColour));
    EXPECT_NEAR (image.getPixelAt (10, 10).getRed(), dimmed.getRed(), 1);
    EXPECT_NEAR (image.getPixelAt (10, 10).getBlue(), dimmed.getBlue(), 1);
    EXPECT_EQ (image.getPixelAt (200, 150).getARGB(), 0xffddddddu);
    EXPECT_EQ (test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/dialogs/images"),
                                            test::testHome().getChildFile ("dialog-renders"), "quasi-modal-over-backdrop"),
               "");

    // A resize takes the backdrop along and centres the component again.
    window.setSize (600, 500);
    EXPECT_EQ (window.getBackdrop()->getBounds(), window.getLocalBounds());
    EXPECT_EQ (second->getBounds(), juce::Rectangle<int> (200, 200, 200, 100));

    second->destroy();
    EXPECT_EQ (deletions, 2);
    EXPECT_EQ (window.getModalComponent(), nullptr);
    EXPECT_EQ (window.getBackdrop(), nullptr);

    // Without a window among the parents nothing happens.
    juce::Component loose;
    auto* orphan = new Popup (true, false, &deletions);
    orphan->showOnDesktop (&loose);
    EXPECT_FALSE (orphan->isShownQuasiModal());
    orphan->destroy();
    EXPECT_EQ (deletions, 3);

    // A component without the backdrop flag gets none.
    (new Popup (false, false))->showOnDesktop (&window);
    EXPECT_EQ (window.getBackdrop(), nullptr);
}

TEST (ModalBaseWindow, BackdropClicksCloseOnlyWithCloseOnClick)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "no display";

    Window window;
    window.addToDesktop (0);
    window.setVisible (true);
    int deletions = 0;

    const auto clickBackdrop = [&window] { ASSERT_TRUE (test::clickAt (window, { 10, 10 })); };

    (new Popup (true, false, &deletions))->showOnDesktop (&window);
    clickBackdrop();
    test::pumpFor (200);
    EXPECT_EQ (deletions, 0);
    EXPECT_NE (window.getModalComponent(), nullptr);

    (new Popup (true, true, &deletions))->showOnDesktop (&window);
    EXPECT_EQ (deletions, 1);
    clickBackdrop();
    EXPECT_NE (window.getModalComponent(), nullptr); // closed later, not in the click
    ASSERT_TRUE (test::pumpUntil ([&window] { return window.getModalComponent() == nullptr; }))
        << "waited for the backdrop click to clear the modal component";
    EXPECT_EQ (deletions, 2);
    EXPECT_EQ (window.getBackdrop(), nullptr);
}

// What is still shown when the window's mix-in goes is deleted then: the
// backdrop before the component (each out of its field first), without a
// window class that clears it itself.
TEST (ModalBaseWindow, TheMixInDeletesWhatIsStillShownBackdropBeforeComponent)
{
    struct BareWindow : public juce::Component,
                        public ModalBaseWindow
    {
        BareWindow() { setSize (400, 300); }
    };

    struct Watcher : public Popup
    {
        Watcher (BareWindow& w, bool& backdropGoneFirst) : Popup (true, false), window (w), seen (backdropGoneFirst) {}
        ~Watcher() override { seen = backdrop.getComponent() == nullptr && window.getModalComponent() == nullptr; }

        BareWindow& window;
        juce::Component::SafePointer<juce::Component> backdrop;
        bool& seen;
    };

    bool backdropGoneFirst = false;
    juce::Component::SafePointer<juce::Component> shown;

    {
        BareWindow window;
        auto* popup = new Watcher (window, backdropGoneFirst);
        popup->showOnDesktop (&window);
        popup->backdrop = window.getBackdrop();
        ASSERT_NE (popup->backdrop.getComponent(), nullptr);
        shown = popup;
    }

    EXPECT_EQ (shown.getComponent(), nullptr);
    EXPECT_TRUE (backdropGoneFirst);
}

// The controller a window works for: its own answer, else none (the plug-in
// editor's case is tested with the editor).
TEST (ModalBaseWindow, TheControllerForAWindowIsItsOwnAnswer)
{
    struct WindowWithController : public juce::Component,
                                  public ModalBaseWindow
    {
        MainController* getMainControllerOfWindow() const override { return controller; }
        MainController* controller = nullptr;
    };

    WindowWithController window;
    EXPECT_EQ (ModalBaseWindow::getControllerForWindow (&window), nullptr);
    EXPECT_EQ (ModalBaseWindow::getControllerForWindow (nullptr), nullptr);

    test::TestMainController controller;
    window.controller = &controller;
    EXPECT_EQ (ModalBaseWindow::getControllerForWindow (&window), &controller);
}

} // namespace
} // namespace vantor
