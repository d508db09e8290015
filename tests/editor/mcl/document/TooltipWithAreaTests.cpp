/*
 * Drives a TooltipWithArea by hand, passing a client and a mouse position to update() and reading
 * back what is shown. AreaClient supplies the tooltip data, and TooltipFixture places it in a
 * parent that is on no screen. A display appears on the second update in a row with the same id,
 * so the tests call update() twice before they expect one. The number of children of the parent
 * tells whether the display was really added or removed. The last tests destroy the client, the
 * manager or the whole window while a tooltip is up.
 */
#include "editor/mcl/document/TooltipWithArea.h"

#include <gtest/gtest.h>

namespace mcl
{
namespace
{

struct AreaClient : juce::Component, TooltipWithArea::Client
{
    // A tooltip over the left half, anchored below the hovered point.
    TooltipWithArea::Data getTooltip (juce::Point<float> position) override
    {
        TooltipWithArea::Data d;

        if (position.x < (float) getWidth() / 2.0f)
        {
            // The id changes at y = 10 while text and anchor stay the same, so a test can cross
            // from one tooltip to another by the id alone.
            d.id = position.y < 10.0f ? juce::Identifier ("top") : juce::Identifier ("bottom");
            d.relativePosition = { 5.0f, 20.0f };
            d.text = "area tip";
        }

        // In the right half the data goes back as constructed, which counts as no tooltip: with
        // the fixture's width of 200, x = 30 gives one and x = 150 does not.
        return d;
    }
};

struct TooltipFixture : ::testing::Test
{
    TooltipFixture()
    {
        parent.setBounds (0, 0, 400, 300);
        client.setBounds (50, 40, 200, 100);
        parent.addAndMakeVisible (client);
    }

    juce::Component parent;
    AreaClient client;
    // Declared last and so destroyed first, while the parent it was given still exists.
    TooltipWithArea tips { parent };
};

TEST_F (TooltipFixture, ShownAfterARestAndKeptWhileTheIdStays)
{
    tips.update (&client, { 10.0f, 5.0f });
    EXPECT_FALSE (tips.isShowingTooltip());

    // The point has moved, but the id is still "top", so this counts as resting: the id has to
    // hold, not the position.
    tips.update (&client, { 12.0f, 6.0f });
    ASSERT_TRUE (tips.isShowingTooltip());
    auto* display = tips.getDisplay();
    EXPECT_EQ (display->getParentComponent(), &parent);
    // The anchor counts from the client's corner, not from the mouse: (50, 40) plus (5, 20) is
    // (55, 60).
    EXPECT_EQ (display->getPosition(), juce::Point<int> (55, 60));
    EXPECT_EQ (parent.getNumChildComponents(), 2);

    // Same id: the same display stays.
    tips.update (&client, { 30.0f, 2.0f });
    EXPECT_EQ (tips.getDisplay(), display);

    // Another id goes at once and needs its own rest.
    tips.update (&client, { 30.0f, 50.0f });
    EXPECT_FALSE (tips.isShowingTooltip());
    tips.update (&client, { 30.0f, 50.0f });
    EXPECT_EQ (tips.getCurrentData().id, juce::Identifier ("bottom"));

    // No tooltip there.
    tips.update (&client, { 150.0f, 50.0f });
    EXPECT_FALSE (tips.isShowingTooltip());
    EXPECT_EQ (parent.getNumChildComponents(), 1);
}

TEST_F (TooltipFixture, ClearRemovesAHiddenDisplayWithoutFading)
{
    tips.clearTooltip(); // nothing shown: nothing happens
    EXPECT_EQ (parent.getNumChildComponents(), 1);

    tips.update (&client, { 10.0f, 5.0f });
    tips.update (&client, { 10.0f, 5.0f });
    ASSERT_TRUE (tips.isShowingTooltip());
    ASSERT_FALSE (tips.getDisplay()->isShowing()); // the parent is on no screen

    // A display that is on no screen has nothing to fade, so it must leave the parent within this
    // call and the animator must stay idle.
    tips.clearTooltip();
    EXPECT_FALSE (tips.isShowingTooltip());
    EXPECT_EQ (parent.getNumChildComponents(), 1);
    EXPECT_FALSE (juce::Desktop::getInstance().getAnimator().isAnimating());
}

TEST_F (TooltipFixture, ClientsOutsideTheScopeAreNotServed)
{
    juce::Component elsewhere;
    AreaClient outside;
    outside.setBounds (0, 0, 100, 100);
    elsewhere.addAndMakeVisible (outside);

    // The point lies in the left half, so this client does offer a tooltip; it is refused because
    // the client is not inside the component the manager was built with.
    tips.update (&outside, { 1.0f, 1.0f });
    tips.update (&outside, { 1.0f, 1.0f });
    EXPECT_FALSE (tips.isShowingTooltip());
    EXPECT_EQ (elsewhere.getNumChildComponents(), 1);
}

TEST (TooltipClient, WeakReferenceReadsNullAfterDestruction)
{
    auto client = std::make_unique<AreaClient>();
    juce::WeakReference<TooltipWithArea::Client> weak (client.get());
    EXPECT_NE (weak.get(), nullptr);
    client.reset();
    EXPECT_EQ (weak.get(), nullptr);
}

TEST (TooltipManager, DestroyedWhileShowingLeavesTheParentClean)
{
    juce::Component parent;
    AreaClient client;
    client.setBounds (0, 0, 100, 100);
    parent.addAndMakeVisible (client);

    {
        // The inner block ends the manager's life before the last count, where only the client may
        // be left.
        TooltipWithArea tips (parent);
        tips.update (&client, { 1.0f, 1.0f });
        tips.update (&client, { 1.0f, 1.0f });
        ASSERT_EQ (parent.getNumChildComponents(), 2);
    }

    EXPECT_EQ (parent.getNumChildComponents(), 1);
}

TEST (TooltipManager, ClientWindowDeletedWhileShowing)
{
    // The tooltip lives in the client's top-level component; that window
    // goes while it shows (the user closes it under the mouse).
    juce::Component scope;
    // Declared after scope, which therefore outlives it: a JUCE component lets go of its children
    // when destroyed without deleting them, so scope can move into a second window below.
    auto window = std::make_unique<juce::Component>();
    auto client = std::make_unique<AreaClient>();
    window->setBounds (0, 0, 300, 200);
    client->setBounds (0, 0, 100, 100);
    window->addAndMakeVisible (*client);
    window->addAndMakeVisible (scope);
    scope.setBounds (0, 0, 300, 200);
    // A component has one parent, so this takes the client out of the window again; the chain is
    // now client, scope, window.
    scope.addAndMakeVisible (*client);

    TooltipWithArea tips (scope);
    tips.update (client.get(), { 1.0f, 1.0f });
    tips.update (client.get(), { 1.0f, 1.0f });
    ASSERT_TRUE (tips.isShowingTooltip());
    ASSERT_EQ (tips.getDisplay()->getParentComponent(), window.get());

    client.reset();
    // The window was the parent of the display, which the manager still holds at this point.
    window.reset();

    // The next look finds nothing under the mouse and drops the display.
    tips.update (nullptr, {});
    EXPECT_FALSE (tips.isShowingTooltip());

    // Shown again and the window goes with the manager still holding it.
    window = std::make_unique<juce::Component>();
    client = std::make_unique<AreaClient>();
    client->setBounds (0, 0, 100, 100);
    window->addAndMakeVisible (scope);
    scope.addAndMakeVisible (*client);
    tips.update (client.get(), { 1.0f, 1.0f });
    tips.update (client.get(), { 1.0f, 1.0f });
    ASSERT_TRUE (tips.isShowingTooltip());
    client.reset();
    window.reset();
    tips.clearTooltip();
    EXPECT_FALSE (tips.isShowingTooltip());
}

} // namespace
} // namespace mcl
