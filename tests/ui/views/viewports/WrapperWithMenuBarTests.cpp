// The menu-bar wrapper through a small concrete wrapper: the bookmark
// selector and its tree, the bar's layout, the rebuild on a content change,
// the polling of state buttons and the zoom limit.

#include "tests/support/TestSupport.h"
#include "ui/views/viewports/WrapperWithMenuBar.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor::test
{
namespace
{

class Canvas : public juce::Component
{
public:
    Canvas() { setSize (800, 600); }
    bool flag = false;
};

class Icons : public PathFactory
{
public:
    juce::Path createPath (const juce::String&) const override
    {
        juce::Path p;
        p.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
        return p;
    }
};

class FlagButton : public WrapperWithMenuBarBase::ActionButtonBase<Canvas, Icons>
{
public:
    explicit FlagButton (Canvas* c) : ActionButtonBase (c, "flag")
    {
        stateFunction = [] (Canvas& canvas) { return canvas.flag; };
        actionFunction = [] (Canvas& canvas) { canvas.flag = ! canvas.flag; };
    }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        ActionButtonBase::paint (g);
    }

    int paints = 0;
};

// Adds a flag button, a spacer and the bookmark selector for each content;
// remembers what it was handed.
class TestWrapper : public WrapperWithMenuBarBase
{
public:
    // With a spacer, a button of 24, a spacer of 10 and the selector of
    // 100; without, two buttons and the selector.
    explicit TestWrapper (bool withSpacer = true)
        : WrapperWithMenuBarBase (std::make_unique<Canvas>()),
          spacer (withSpacer)
    {
        rebuildAfterContentChange();
    }

    void rebuildAfterContentChange() override
    {
        ++rebuilds;
        addButton ("flag");

        if (spacer)
            addSpacer();
        else
            addButton ("flag");

        addBookmarkComboBox();
    }

    const bool spacer;

    int bookmarkAdded() override
    {
        ++addRequests;
        return answerForAdd;
    }

    void bookmarkUpdated (const juce::StringArray& list) override { chosen = list; }
    juce::ValueTree getBookmarkValueTree() override { return bookmarks; }

    void addButton (const juce::String&) override
    {
        addItem (std::make_unique<FlagButton> (getCanvas().getContent<Canvas>()));
    }

    juce::ValueTree bookmarks { "Bookmarks" };
    juce::StringArray chosen;
    int rebuilds = 0, addRequests = 0, answerForAdd = -1;
};

juce::ValueTree bookmark (const juce::String& id, const juce::String& value)
{
    return juce::ValueTree ("Bookmark", { { "ID", id }, { "Value", value } });
}

TEST (WrapperWithMenuBar, BookmarkSelectorFollowsItsTree)
{
    TestWrapper w;
    auto* box = w.getBookmarkBox();
    ASSERT_NE (box, nullptr);
    ASSERT_EQ (box->getNumItems(), 1);
    EXPECT_EQ (box->getItemText (0), "Add new bookmark");
    EXPECT_EQ (box->getItemId (0), 1);

    // "Add new bookmark" with the base's answer selects nothing.
    box->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (w.addRequests, 1);
    EXPECT_EQ (box->getSelectedId(), 0);

    // New children refresh the list (after the tree's asynchronous news)
    // and keep the selection.
    w.bookmarks.appendChild (bookmark ("a", "a;b;c"), nullptr);
    ASSERT_TRUE (pumpUntil ([box] { return box->getNumItems() == 2; }, 2000)) << "the selector did not hear of the bookmark";
    EXPECT_EQ (box->getItemText (0), "a");
    EXPECT_EQ (box->getItemText (1), "Add new bookmark");

    box->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (w.chosen, juce::StringArray ({ "a", "b", "c" }));

    w.bookmarks.appendChild (bookmark ("b", "x"), nullptr);
    ASSERT_TRUE (pumpUntil ([box] { return box->getNumItems() == 3; }, 2000)) << "the selector did not hear of the second bookmark";
    EXPECT_EQ (box->getSelectedId(), 1);
    EXPECT_EQ (box->getText(), "a");

    // An answer to "Add new bookmark" selects that index.
    w.answerForAdd = 1;
    box->setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (box->getSelectedItemIndex(), 1);
    EXPECT_EQ (w.chosen, juce::StringArray ({ "a", "b", "c" })); // not a choice

    // A name without a bookmark does nothing.
    w.bookmarks.removeChild (1, nullptr);
    box->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (w.chosen, juce::StringArray ({ "a", "b", "c" }));
}

TEST (WrapperWithMenuBar, BarLayoutAndCanvas)
{
    TestWrapper w;
    ASSERT_EQ (w.getNumItems(), 3);
    EXPECT_EQ (w.getItem (0)->getWidth(), 24);
    EXPECT_EQ (w.getItem (1)->getBounds().getWidth(), 10);
    EXPECT_EQ (w.getItem (2)->getWidth(), 100);

    struct Case
    {
        int w, h;
        int x0, x1, x2;
        juce::Rectangle<int> canvas;
    };

    // Items of 24, 10 and 100: 3 apart, never past the width left.
    const Case cases[] = {
        { 400, 300, 0, 27, 40, { 0, 24, 400, 276 } },
        { 30, 20, 0, 27, 30, { 0, 20, 30, 0 } },
    };

    for (const auto& c : cases)
    {
        w.setSize (c.w, c.h);
        EXPECT_EQ (w.getItem (0)->getX(), c.x0);
        EXPECT_EQ (w.getItem (1)->getX(), c.x1);
        EXPECT_EQ (w.getItem (2)->getX(), c.x2);
        EXPECT_EQ (w.getCanvas().getBounds(), c.canvas);

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (w.getItem (i)->getY(), 0);
    }

    EXPECT_EQ (w.getCanvas().getMaxZoomFactor(), 1.5f);

    juce::Component* laidOut = nullptr;
    w.contentFunction = [&laidOut] (juce::Component* c) { laidOut = c; };
    w.setSize (200, 200);
    EXPECT_EQ (laidOut, w.getCanvas().getContent());
}

// Three items of 24, 24 and 100 in a 140-pixel wrapper.
TEST (WrapperWithMenuBar, ItemsOf24And24And100In140Pixels)
{
    TestWrapper w (false);
    w.setSize (140, 100);
    ASSERT_EQ (w.getNumItems(), 3);
    EXPECT_EQ (w.getItem (0)->getX(), 0);
    EXPECT_EQ (w.getItem (1)->getX(), 27);
    EXPECT_EQ (w.getItem (2)->getX(), 54);
}

TEST (WrapperWithMenuBar, ContentChangeRebuildsTheBarAndStateButtonsRepaint)
{
    TestWrapper w;
    w.setSize (400, 300);
    w.addToDesktop (0);
    w.setVisible (true);

    auto* first = dynamic_cast<FlagButton*> (w.getItem (0));
    ASSERT_NE (first, nullptr);

    // The state changes: the poll repaints the button.
    pumpFor (250);
    const auto before = first->paints;
    w.getCanvas().getContent<Canvas>()->flag = true;
    EXPECT_TRUE (pumpUntil ([first, before] { return first->paints > before && first->getLastState(); }, 3000))
        << "the state button was not repainted";

    // A new content: the bar is built anew for it.
    const auto rebuilds = w.rebuilds;
    w.getCanvas().setNewContent (std::make_unique<Canvas>());
    ASSERT_TRUE (pumpUntil ([&w, rebuilds] { return w.rebuilds > rebuilds; }, 3000)) << "the bar was not rebuilt";
    EXPECT_EQ (w.getNumItems(), 3);
    EXPECT_NE (w.getBookmarkBox(), nullptr);
    EXPECT_EQ (w.getItem (0)->getX(), 0);
    EXPECT_EQ (w.getItem (1)->getX(), 27);

    w.removeFromDesktop();
}

TEST (WrapperWithMenuBar, StateButtonOutlivingItsContentReportsNoState)
{
    auto canvas = std::make_unique<Canvas>();
    canvas->flag = true;
    FlagButton button (canvas.get());
    EXPECT_TRUE (button.hasChanged());

    // The content goes before the bar is rebuilt: the poll and a press
    // find nothing to ask.
    canvas.reset();
    EXPECT_TRUE (button.hasChanged());
    EXPECT_FALSE (button.getLastState());
    EXPECT_FALSE (button.hasChanged());
}

TEST (WrapperWithMenuBar, ActionButtonsWithoutFunctionsAreEnabledAndOffAndDisabledOnesIgnoreClicks)
{
    using Button = WrapperWithMenuBarBase::ActionButtonBase<Canvas, Icons>;
    Canvas canvas;
    Button plain (&canvas, "plain");

    // No functions: enabled, off, a click does nothing.
    EXPECT_FALSE (plain.hasChanged());
    EXPECT_TRUE (plain.getLastEnabled());
    EXPECT_FALSE (plain.getLastState());
    EXPECT_EQ (plain.getCurrentColour(), juce::Colour (0xffaaaaaa));
    EXPECT_FLOAT_EQ (plain.getCurrentAlpha(), 0.7f);
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (0, 0, 24, 24));

    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                              0.0f, &plain, &plain, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    plain.mouseDown (e);

    struct Case
    {
        bool state, enabled;
        juce::uint32 colour;
        float alpha;
        int runsAfterClick;
    };

    for (auto c : { Case { false, true, 0xffaaaaaa, 0.7f, 1 }, Case { true, true, 0xff90ffb1, 0.7f, 1 },
                    Case { true, false, 0xff90ffb1, 0.3f, 0 }, Case { false, false, 0xffaaaaaa, 0.3f, 0 } })
    {
        Button b (&canvas, "b");
        int runs = 0;
        b.stateFunction = [c] (Canvas&) { return c.state; };
        b.enabledFunction = [c] (Canvas&) { return c.enabled; };
        b.actionFunction = [&runs] (Canvas&) { ++runs; };

        EXPECT_EQ (b.getCurrentColour(), juce::Colour (c.colour)) << c.state << c.enabled;
        EXPECT_FLOAT_EQ (b.getCurrentAlpha(), c.alpha) << c.state << c.enabled;

        const juce::MouseEvent down (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                     0.0f, &b, &b, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
        b.mouseDown (down);
        EXPECT_EQ (runs, c.runsAfterClick) << c.state << c.enabled;
    }

    // A colour set on the button wins over the default.
    Button red (&canvas, "red");
    red.stateFunction = [] (Canvas&) { return true; };
    red.setColour (Button::onColourId, juce::Colour (0xffaa4444));
    EXPECT_EQ (red.getCurrentColour(), juce::Colour (0xffaa4444));
}

TEST (WrapperWithMenuBar, HasChangedAnswersOnceForAStateOrEnabledChange)
{
    using Button = WrapperWithMenuBarBase::ActionButtonBase<Canvas, Icons>;
    Canvas canvas;
    Button b (&canvas, "b");
    bool enabled = true;
    b.stateFunction = [] (Canvas& c) { return c.flag; };
    b.enabledFunction = [&enabled] (Canvas&) { return enabled; };

    EXPECT_FALSE (b.hasChanged());

    canvas.flag = true;
    EXPECT_TRUE (b.hasChanged());
    EXPECT_FALSE (b.hasChanged());

    enabled = false;
    EXPECT_TRUE (b.hasChanged());
    EXPECT_FALSE (b.getLastEnabled());
    EXPECT_FALSE (b.hasChanged());
}

} // namespace
} // namespace vantor::test
