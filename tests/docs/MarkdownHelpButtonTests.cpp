// The "?" button beside a component: where it sits, how it follows its
// owner, and the call-out box its click opens and closes (on a window of
// the engine's top-level class, shown under Xvfb).

#include "docs/display/MarkdownHelpButton.h"
#include "ui/infrastructure/TopLevelWindowWithOptionalOpenGL.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor::test
{
namespace
{

struct Root : public juce::Component,
              public TopLevelWindowWithOptionalOpenGL
{
    Root() { setSize (700, 900); }
};

// A window of the engine's class on the screen, holding a panel with an
// owner component at (100, 50, 200 x 30) and a text editor with the focus.
struct HelpFixture
{
    HelpFixture()
    {
        root.addAndMakeVisible (panel);
        panel.setBounds (0, 0, 700, 900);
        panel.addAndMakeVisible (owner);
        owner.setBounds (100, 50, 200, 30);
        root.addAndMakeVisible (editor);
        editor.setBounds (10, 800, 200, 24);
        root.addToDesktop (0);
        root.setVisible (true);
        editor.grabKeyboardFocus();
    }

    ~HelpFixture()
    {
        // The box belongs to the modal manager, which deletes it once it
        // was dismissed.
        if (auto* box = findBox())
            box->dismiss();

        boxCloses();

        root.removeFromDesktop();
    }

    juce::CallOutBox* findBox()
    {
        for (auto* c : root.getChildren())
            if (auto* box = dynamic_cast<juce::CallOutBox*> (c))
                return box;

        return nullptr;
    }

    // A click as the button takes it, delivered from the message loop.
    void click (juce::Button& b)
    {
        b.triggerClick();
        pumpUntil ([] { return false; }, 50);
    }

    bool boxOpens() { return pumpUntil ([this] { return findBox() != nullptr && findBox()->isVisible(); }, 2000); }
    bool boxCloses() { return pumpUntil ([this] { return findBox() == nullptr; }, 2000); }

    Root root;
    juce::Component panel, owner;
    juce::TextEditor editor;
};

} // namespace

TEST (MarkdownHelpButton, SitsWhereItsPositionSays)
{
    const struct
    {
        int position;
        juce::Point<int> at;
    } cases[] = {
        { 0, { 192, 57 } }, { 1, { 102, 57 } }, { 2, { 282, 57 } }, { 3, { 284, 34 } }, { 4, { 80, 52 } }, { 7, { 1, 2 } },
    };

    juce::Component parent, owner;
    parent.setSize (400, 300);
    parent.addAndMakeVisible (owner);
    owner.setBounds (100, 50, 200, 30);

    for (const auto& c : cases)
    {
        auto* b = new MarkdownHelpButton();
        b->setTopLeftPosition (1, 2);
        b->attachTo (&owner, c.position);
        EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (c.at.x, c.at.y, 16, 16)) << c.position;
        EXPECT_EQ (b->getParentComponent(), &parent);
        EXPECT_EQ (parent.getChildren().getLast(), b);
        delete b;
    }

    owner.setBounds (100, 50, 10, 30);
    MarkdownHelpButton narrow;
    narrow.attachTo (&owner, 2);
    EXPECT_EQ (narrow.getX(), 97);

    // An owner that is gone leaves the button alone.
    MarkdownHelpButton unattached;
    unattached.attachTo (nullptr, 3);
    EXPECT_EQ (unattached.getParentComponent(), nullptr);
    EXPECT_EQ (unattached.getOwner(), nullptr);
}

TEST (MarkdownHelpButton, FollowsItsOwnerAndGoesWithIt)
{
    juce::Component parent;
    parent.setSize (400, 300);
    auto* owner = new juce::Component();
    parent.addAndMakeVisible (owner);
    owner->setBounds (100, 50, 200, 30);

    juce::Component::SafePointer<MarkdownHelpButton> b (MarkdownHelpButton::createAndAttachToComponent (owner, "# Help"));
    ASSERT_NE (b.getComponent(), nullptr);
    EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (284, 34, 16, 16));
    EXPECT_TRUE (b->isVisible());

    owner->setBounds (10, 100, 100, 20);
    EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (94, 84, 16, 16));

    owner->setVisible (false);
    EXPECT_FALSE (b->isVisible());
    owner->setVisible (true);
    EXPECT_TRUE (b->isVisible());

    // Moving it to another owner stops following the first.
    juce::Component other;
    parent.addAndMakeVisible (other);
    other.setBounds (0, 0, 50, 50);
    b->attachTo (&other, 0);
    owner->setBounds (200, 200, 50, 50);
    EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (17, 17, 16, 16));
    b->attachTo (owner, 0);

    delete owner;
    EXPECT_EQ (b.getComponent(), nullptr);
    EXPECT_EQ (parent.getNumChildComponents(), 1);
}

TEST (MarkdownHelpButton, TallContentScrollsInAViewport)
{
    for (const auto height : { 700, 701, 20 })
    {
        auto content = std::make_unique<juce::Component>();
        auto* raw = content.get();
        content->setSize (440, height);

        const auto shown = MarkdownHelpButton::wrapForPopup (std::move (content));
        auto* viewport = dynamic_cast<juce::Viewport*> (shown.get());

        if (height <= 700)
        {
            EXPECT_EQ (shown.get(), raw) << height;
            continue;
        }

        ASSERT_NE (viewport, nullptr);
        EXPECT_EQ (viewport->getViewedComponent(), raw);
        EXPECT_EQ (viewport->getHeight(), 700);
        EXPECT_EQ (viewport->getWidth(), 440 + viewport->getScrollBarThickness());
        EXPECT_TRUE (viewport->isVerticalScrollBarShown());
    }

    // The content is the text's picture at the width with a 20-pixel
    // border; an empty text has no picture.
    MarkdownRenderer r ("");
    r.setNewText ("# Help\nA line of help.");
    MarkdownHelpButton::MarkdownHelp help (r, 300);
    EXPECT_EQ (help.getImage().getWidth(), 300);
    EXPECT_EQ (help.getHeight(), help.getImage().getHeight() + 40);
    EXPECT_EQ (help.getImage().getHeight(), (int) std::ceil (r.getHeightForWidth (300.0f)));

    MarkdownRenderer empty ("");
    empty.setNewText ("");
    MarkdownHelpButton::MarkdownHelp none (empty, 300);
    EXPECT_FALSE (none.getImage().isValid());
    EXPECT_EQ (none.getHeight(), 40);
}

TEST (MarkdownHelpButton, AClickOpensTheBoxAndASecondOrAClickInsideClosesIt)
{
    HelpFixture f;
    auto* b = new MarkdownHelpButton();
    b->attachTo (&f.owner, 2);

    // Before any help text, and with an empty one, nothing opens.
    f.click (*b);
    EXPECT_EQ (f.findBox(), nullptr);
    b->setHelpText ("");
    f.click (*b);
    EXPECT_EQ (f.findBox(), nullptr);

    b->setHelpText ("# Help\nSome **help** text.");
    f.click (*b);
    ASSERT_TRUE (f.boxOpens());
    auto* box = f.findBox();
    EXPECT_EQ (b->getCurrentPopup(), box);
    EXPECT_TRUE (box->isAlwaysOnTop());
    // The box asks for the keys; the display gives them only to a window it
    // has focused (tests running at once share the display, and another
    // one's window may hold the focus).
    EXPECT_TRUE (box->getWantsKeyboardFocus());

    // The display's focus reaches the box's window through an event of its
    // own, which may come after the box showed: the box has the keys once
    // that event was delivered (30 s at most on a loaded machine: a sanitizer build's tests share the display), as long as
    // its window keeps the display's focus. Another program's window may take the focus meanwhile, and a
    // modal box closes on input elsewhere: then it is opened again.
    {
        const juce::Component::SafePointer<juce::Component> shown (box);
        const auto windowFocused = [&] { return shown != nullptr && shown->getPeer() != nullptr && shown->getPeer()->isFocused(); };

        if (windowFocused())
        {
            pumpUntil ([&] { return ! windowFocused() || shown->hasKeyboardFocus (true); }, 30000);

            if (windowFocused())
                EXPECT_TRUE (shown->hasKeyboardFocus (true)) << "the box's window held the display's focus for 30 s without the box taking the keys";
        }

        if (shown == nullptr)
        {
            f.click (*b);
            ASSERT_TRUE (f.boxOpens());
            box = f.findBox();
        }
    }

    auto* help = dynamic_cast<MarkdownHelpButton::MarkdownHelp*> (box->getChildComponent (0));
    ASSERT_NE (help, nullptr);
    EXPECT_EQ (help->getWidth(), 440);

    // A second click closes it.
    f.click (*b);
    ASSERT_TRUE (f.boxCloses());

    // A click inside the content closes it too.
    f.click (*b);
    ASSERT_TRUE (f.boxOpens());
    help = dynamic_cast<MarkdownHelpButton::MarkdownHelp*> (f.findBox()->getChildComponent (0));
    ASSERT_NE (help, nullptr);
    help->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 30.0f, 30.0f }, {}, 1.0f, 0.0f, 0.0f,
                                       0.0f, 0.0f, help, help, juce::Time::getCurrentTime(), { 30.0f, 30.0f },
                                       juce::Time::getCurrentTime(), 1, false));
    ASSERT_TRUE (f.boxCloses());

    // A long text opens in a scrolled view 700 high.
    b->setHelpText (juce::String::repeatedString ("A line of help.\n\n", 80));
    f.click (*b);
    ASSERT_TRUE (f.boxOpens());
    auto* viewport = dynamic_cast<juce::Viewport*> (f.findBox()->getChildComponent (0));
    ASSERT_NE (viewport, nullptr);
    EXPECT_EQ (viewport->getHeight(), 700);
}

// The box holds its own picture of the text: the owner (and with it the
// button) may go while it is open, and the box still closes when clicked.
TEST (MarkdownHelpButton, TheOwnerMayGoWhileTheBoxIsOpen)
{
    HelpFixture f;
    auto owner = std::make_unique<juce::Component>();
    f.panel.addAndMakeVisible (*owner);
    owner->setBounds (100, 200, 200, 30);

    juce::Component::SafePointer<MarkdownHelpButton> b (MarkdownHelpButton::createAndAttachToComponent (owner.get(), "# Help"));
    f.click (*b);
    ASSERT_TRUE (f.boxOpens());

    owner.reset();
    EXPECT_EQ (b.getComponent(), nullptr);
    pumpUntil ([] { return false; }, 50);

    auto* box = f.findBox();
    ASSERT_NE (box, nullptr) << "the box went with the button";
    auto* help = dynamic_cast<MarkdownHelpButton::MarkdownHelp*> (box->getChildComponent (0));
    ASSERT_NE (help, nullptr);
    EXPECT_TRUE (help->getImage().isValid());
    box->createComponentSnapshot (box->getLocalBounds());
    help->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 30.0f, 30.0f }, {}, 1.0f, 0.0f, 0.0f,
                                       0.0f, 0.0f, help, help, juce::Time::getCurrentTime(), { 30.0f, 30.0f },
                                       juce::Time::getCurrentTime(), 1, false));
    EXPECT_TRUE (f.boxCloses());
}

TEST (MarkdownHelpButton, KeysStayWhereTheyWereAndNothingOpensOutsideTheEnginesWindow)
{
    HelpFixture f;
    auto* b = MarkdownHelpButton::createAndAttachToComponent (&f.owner, "# Help");
    b->ignoreKeyStrokes = true;

    // Whether the editor holds the keys depends on the display focusing its
    // window, and tests running at once share the display (another test's
    // window may take the focus at any moment): what holds everywhere is
    // that the box neither asks for the keys nor takes them.
    f.click (*b);
    ASSERT_TRUE (f.boxOpens());

    EXPECT_FALSE (f.findBox()->getWantsKeyboardFocus());
    EXPECT_FALSE (f.findBox()->hasKeyboardFocus (true));

    // A window of another class shows nothing.
    juce::Component plain;
    plain.setSize (400, 300);
    juce::Component owner;
    plain.addAndMakeVisible (owner);
    owner.setBounds (100, 50, 200, 30);
    auto* elsewhere = MarkdownHelpButton::createAndAttachToComponent (&owner, "# Help");
    f.click (*elsewhere);
    EXPECT_EQ (elsewhere->getCurrentPopup(), nullptr);
    EXPECT_EQ (plain.getNumChildComponents(), 2);
}

} // namespace vantor::test
