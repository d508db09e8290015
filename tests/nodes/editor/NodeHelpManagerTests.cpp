// A node's comment box: the tooltip of its button, the measured width and
// the reserved room, the colour with its stand-in for "no colour" and the
// tint it draws, its listeners, the button moved between node components,
// clicked to expand the comment and relayout the graph, and taken away
// with the node.

#include "tests/nodes/containers/ContainerTestSupport.h"
#include "nodes/editor/NetworkGraphBase.h"
#include "nodes/editor/NodeHelpManager.h"
#include "ui/lookandfeel/VantorShapeButton.h"

namespace nodalis::test
{
namespace
{

const juce::String suffix = " [...] (click to show full content)";

struct CommentFixture
{
    CommentFixture() : net (node ("root", "container.chain", { node ("a", "test.node") })) {}

    NodeBase& a() { return *net["a"]; }
    HelpManager& help() { return a().getHelpManager(); }

    // Sets the property and waits until the help manager heard it.
    void setComment (const juce::String& text)
    {
        a().getValueTree().setProperty (ids::Comment, text, nullptr);
        EXPECT_TRUE (vantor::test::pumpUntil ([&] { return help().getComment() == text; })) << "the comment's delivery";
    }

    void setColour (const juce::var& v, juce::uint32 expected)
    {
        a().getValueTree().setProperty (ids::NodeColour, v, nullptr);
        EXPECT_TRUE (vantor::test::pumpUntil ([&] { return help().getColour().getARGB() == expected; }))
            << "the colour's delivery, " << v.toString();
    }

    ContainerNetwork net;
};

struct RecordingListener : public HelpManager::Listener
{
    void helpChanged (float w, float h) override { sizes.push_back ({ w, h }); }
    void repaintHelp() override { ++repaints; }

    std::vector<juce::Point<float>> sizes;
    int repaints = 0;
};

struct Graph : public juce::Component,
               public NetworkGraphBase
{
    juce::Component& getGraphComponent() override { return *this; }
    void resizeNodes() override { ++layouts; }

    int layouts = 0;
};

} // namespace

TEST (NodeHelpManager, TooltipIsTheFirstLineAndSaysWhenThereIsMore)
{
    CommentFixture f;

    f.setComment ("Just one line");
    EXPECT_EQ (f.help().getTooltip(), "Just one line");

    f.setComment ("First line\nSecond line");
    EXPECT_EQ (f.help().getTooltip(), "First line" + suffix);

    // The button, once made, carries it and follows later comments.
    juce::Component nodeComponent;
    f.help().attachButton (&nodeComponent);
    ASSERT_NE (f.help().getButton(), nullptr);
    EXPECT_EQ (f.help().getButton()->getTooltip(), "First line" + suffix);

    f.setComment ("Other");
    EXPECT_EQ (f.help().getButton()->getTooltip(), "Other");
}

TEST (NodeHelpManager, EveryIconNameGivesTheOneCommentIcon)
{
    CommentFixture f;
    const auto icon = f.help().createPath ("comment");
    EXPECT_FALSE (icon.isEmpty());

    for (auto* name : { "", "other", "probe" })
    {
        const auto p = f.help().createPath (name);
        EXPECT_EQ (p.getBounds(), icon.getBounds()) << name;
        EXPECT_EQ (p.toString(), icon.toString()) << name;
    }
}

TEST (NodeHelpManager, WidthIsTheWidestLineUpTo300AndTheRoomFollowsTheState)
{
    CommentFixture f;
    const juce::Font font (14.0f);

    // A widest line of 500 px is held to 300.
    juce::String wide;
    while (font.getStringWidthFloat (wide) < 500.0f)
        wide << "wide words ";

    f.setComment ("short\n" + wide + "\nshort again");
    EXPECT_EQ (f.help().getWidth(), 300.0f);
    EXPECT_TRUE (f.help().hasRenderer());
    ASSERT_GT (f.help().getHeight(), 0.0f);
    EXPECT_EQ (f.help().getHelpBounds(), juce::Rectangle<float> (0, 0, 330.0f, f.help().getHeight() + 20.0f));

    f.setComment ("narrow\nna");
    EXPECT_FLOAT_EQ (f.help().getWidth(), font.getStringWidthFloat ("narrow") + 10.0f);

    // Collapsed: the button's 30 x 30.
    f.help().setShowComments (false);
    EXPECT_EQ (f.help().getHelpBounds(), juce::Rectangle<float> (0, 0, 30, 30));

    // An empty comment: no renderer, height 0, no room while expanded, and
    // none collapsed either once its width is 0 too.
    f.help().setShowComments (true);
    f.setComment ("");
    EXPECT_FALSE (f.help().hasRenderer());
    EXPECT_EQ (f.help().getHeight(), 0.0f);
    EXPECT_TRUE (f.help().getHelpBounds().isEmpty());
    EXPECT_EQ (f.help().getWidth(), 0.0f);
    f.help().setShowComments (false);
    EXPECT_TRUE (f.help().getHelpBounds().isEmpty());
}

TEST (NodeHelpManager, ColourWithoutAlphaStandsForNoneAndTheBoxIsTintedWithIt)
{
    CommentFixture f;
    f.setComment ("Tinted");

    // The box is drawn into (20, 0, w, h) of a 400 x 200 image: its left
    // 10 px margin is left out, then 10 px of padding hold no text.
    const auto boxPixel = [&]
    {
        juce::Image image (juce::Image::ARGB, 400, 200, true);
        {
            juce::Graphics g (image);
            f.help().paint (g, { 10.0f, 0.0f, 340.0f, 150.0f });
        }
        return image.getPixelAt (22, 2);
    };

    struct Case
    {
        juce::var stored;
        juce::uint32 storedColour;
        juce::Colour tint;
    };

    const Case cases[] = {
        { "0x00FF0000", HelpManager::defaultColour, juce::Colour (0x1a000000) },
        { (juce::int64) 0xffff0000LL, 0xffff0000, juce::Colour (0x1aff0000) },
        { 0, HelpManager::defaultColour, juce::Colour (0x1a000000) },
    };

    for (const auto& c : cases)
    {
        f.setColour (c.stored, c.storedColour);
        const auto pixel = boxPixel();
        EXPECT_EQ (pixel.getAlpha(), c.tint.getAlpha()) << c.stored.toString();
        EXPECT_NEAR (pixel.getRed(), c.tint.getRed(), 2) << c.stored.toString();
        EXPECT_EQ (pixel.getGreen(), 0) << c.stored.toString();
    }

    // Nothing is drawn into an empty area or without a comment.
    juce::Image image (juce::Image::ARGB, 50, 50, true);
    {
        juce::Graphics g (image);
        f.help().paint (g, { 0.0f, 0.0f, 0.0f, 40.0f });
        f.setComment ("");
        f.help().paint (g, { 0.0f, 0.0f, 50.0f, 50.0f });
    }
    EXPECT_EQ (image.getPixelAt (25, 25).getAlpha(), 0);
}

TEST (NodeHelpManager, ListenersHearSizesWhileExpandedAndRepaintsOnColour)
{
    CommentFixture f;
    RecordingListener l, other;
    f.help().addHelpListener (&l);
    f.help().addHelpListener (&l);
    f.help().addHelpListener (&other);

    f.setComment ("Hello");
    ASSERT_EQ (l.sizes.size(), 1u) << "added twice, told once";
    EXPECT_EQ (l.sizes[0], juce::Point<float> (f.help().getWidth() + 30.0f, f.help().getHeight()));

    f.setColour ("0xFF00FF00", 0xff00ff00);
    EXPECT_EQ (l.repaints, 1);

    // Collapsed: no size news.
    f.help().setShowComments (false);
    f.setComment ("Hello again");
    EXPECT_EQ (l.sizes.size(), 1u);

    f.help().removeHelpListener (&l);
    f.help().setShowComments (true);
    f.setComment ("Third");
    EXPECT_EQ (l.sizes.size(), 1u) << "removed";
    EXPECT_EQ (other.sizes.size(), 2u);

    // A listener that went is skipped.
    {
        RecordingListener gone;
        f.help().addHelpListener (&gone);
    }
    f.setComment ("Fourth");
    EXPECT_EQ (other.sizes.size(), 3u);
}

TEST (NodeHelpManager, TheButtonFollowsShowCommentsExpandsOnClickAndMovesBetweenComponents)
{
    CommentFixture f;
    Graph graph;
    juce::Component first, second;
    graph.addAndMakeVisible (first);
    graph.addAndMakeVisible (second);

    // No comment: no button.
    f.help().attachButton (&first);
    EXPECT_EQ (f.help().getButton(), nullptr);

    // Comments hidden for the network ("ShowComments" false): collapsed,
    // the button shows.
    f.setComment ("Note\nmore");
    f.help().attachButton (&first);
    auto* button = f.help().getButton();
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getParentComponent(), &first);
    EXPECT_TRUE (f.help().isCollapsed());
    EXPECT_TRUE (button->isVisible());

    // A click expands the comment, hides the button, and the graph lays out.
    button->triggerClick();
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return graph.layouts == 1; })) << "the click's relayout";
    EXPECT_FALSE (f.help().isCollapsed());
    EXPECT_FALSE (button->isVisible());

    f.help().setShowComments (false);
    EXPECT_TRUE (f.help().isCollapsed());
    EXPECT_TRUE (button->isVisible());

    // Shown for the network: a new component takes the same button, expanded.
    f.net->getValueTree().setProperty ("ShowComments", true, nullptr);
    f.help().attachButton (&second);
    EXPECT_EQ (f.help().getButton(), button);
    EXPECT_EQ (button->getParentComponent(), &second);
    EXPECT_EQ (first.getNumChildComponents(), 0);
    EXPECT_FALSE (f.help().isCollapsed());
    EXPECT_FALSE (button->isVisible());

    // An empty comment only takes the button out of its component.
    f.setComment ("");
    f.help().attachButton (&first);
    EXPECT_EQ (button->getParentComponent(), nullptr);
    EXPECT_EQ (first.getNumChildComponents(), 0);

    // Collapsed, paint places the button inside the area.
    f.setComment ("Back");
    f.help().attachButton (&first);
    f.help().setShowComments (false);
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (image);
    f.help().paint (g, { 10.4f, 20.0f, 30.0f, 30.0f });
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (13, 23, 24, 24));
    f.help().paint (g, { 10.0f, 20.0f, 6.0f, 30.0f });
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (13, 23, 0, 24));
}

TEST (NodeHelpManager, TheButtonLeavesItsComponentWithTheNode)
{
    juce::Component nodeComponent;

    {
        CommentFixture f;
        f.setComment ("A comment");
        f.help().attachButton (&nodeComponent);
        ASSERT_EQ (nodeComponent.getNumChildComponents(), 1);
    }

    EXPECT_EQ (nodeComponent.getNumChildComponents(), 0);
}

} // namespace nodalis::test
