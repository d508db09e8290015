// The measures the graph editor lays nodes out with: the display rectangle
// (name width, folding, the comment's room beside or below the node, a
// current error), its inverse without the comment, the body under folded
// parents, the colour (stored texts and numbers, the root's module colour,
// a container's own colour), the CPU text, the signal levels and the
// floating panel of the enclosing viewport.

#include "tests/nodes/containers/ContainerTestSupport.h"
#include "tests/nodes/network/ScriptedNetworkTestSupport.h"
#include "nodes/editor/NodeHelpManager.h"
#include "ui/views/viewports/ZoomableViewport.h"

namespace nodalis::test
{
namespace
{

using Rect = juce::Rectangle<int>;

// The comment's room once the help manager heard the tree.
juce::Rectangle<int> commentRoom (NodeBase& n)
{
    // The help manager learns of a new comment some time after the tree is written, so the wait
    // lasts until both texts match. Measuring earlier would give the room of the previous comment.
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return n.getHelpManager().getComment() == n.getValueTree()[ids::Comment].toString(); }))
        << "the comment reaching the help manager";
    // Only the size is kept, rounded to whole pixels and placed at the origin, so the rooms of
    // different nodes can be compared directly.
    const auto b = n.getHelpManager().getHelpBounds();
    return { 0, 0, juce::roundToInt (b.getWidth()), juce::roundToInt (b.getHeight()) };
}

// A comment whose first line is wider than the box's 300 px.
const juce::String longComment =
    "A comment line that is long enough to be wider than three hundred pixels at fourteen\nand a second line";

} // namespace

TEST (NodeDisplayMetrics, NameWidthAndFoldingSetTheNodeRectangle)
{
    ContainerNetwork net (node ("root", "container.chain",
                                { node ("a", "test.node"),
                                  node ("a_node_with_a_rather_long_name_for_its_title", "test.node") }));
    auto& shortName = *net["a"];
    auto& longName = *net["a_node_with_a_rather_long_name_for_its_title"];

    // The minimum width; the height is the content's.
    EXPECT_EQ (shortName.computeDisplayBounds ({}), Rect (0, 0, 128, 0));
    // Content wider than the minimum of 128 passes through unchanged, position included.
    EXPECT_EQ (shortName.computeDisplayBounds ({ 5, 6, 300, 80 }), Rect (5, 6, 300, 80));

    // A name wider than 128 - 96 sets the minimum.
    const auto nameWidth = (int) (juce::Font (14.0f).getStringWidthFloat (longName.getName()) + 96.0f);
    // Makes sure the chosen name really exceeds the minimum; otherwise the next check would
    // compare against the wrong bound.
    ASSERT_GT (nameWidth, 128);
    EXPECT_EQ (longName.computeDisplayBounds ({ 0, 0, 10, 50 }).getWidth(), nameWidth);

    // Folded: the minimum width and 24 high, whatever the content.
    shortName.getValueTree().setProperty (ids::Folded, true, nullptr);
    EXPECT_EQ (shortName.computeDisplayBounds ({ 10, 20, 300, 200 }), Rect (10, 20, 128, 24));
    // Unlike computeDisplayBounds, this keeps the width it is given, 300, and sets only the height
    // to the folded 24.
    EXPECT_EQ (shortName.getBoundsWithoutComment ({ 10, 20, 300, 200 }), Rect (10, 20, 300, 24));
}

TEST (NodeDisplayMetrics, TheCommentGoesBesideInAVerticalChainAndBelowInAHorizontalOne)
{
    ContainerNetwork net (node ("root", "container.chain",
                                { node ("v", "container.chain", { node ("beside", "test.node") }),
                                  node ("h", "container.chain", { node ("below", "test.node") }) }));
    // Turns h horizontal; v keeps its default, which the checks below show to be vertical.
    net["h"]->setPropertyValue ("IsVertical", false);

    auto& beside = *net["beside"];
    auto& below = *net["below"];
    beside.getValueTree().setProperty (ids::Comment, longComment, nullptr);
    below.getValueTree().setProperty (ids::Comment, longComment, nullptr);

    const auto room = commentRoom (beside);
    EXPECT_EQ (room.getWidth(), 330) << "a 300-px comment plus its margins";
    // The first case below has content 10 high and expects the height h, which holds only if the
    // room is taller than that.
    ASSERT_GT (room.getHeight(), 20);
    EXPECT_EQ (commentRoom (below), room);

    EXPECT_FALSE (beside.getHelpManager().isBelowNode());
    EXPECT_TRUE (below.getHelpManager().isBelowNode());

    struct Case
    {
        Rect content;
        bool isBelow;
        Rect expected;
    };

    const auto h = room.getHeight();

    // Worked through with a room 330 wide: beside, 200 + 330 = 530; below, the wider of 200 and
    // 330 gives 330, while 500 stays 500.
    const Case cases[] = {
        // Beside: the width grows by the comment, the height is at least its height.
        { { 0, 0, 200, 10 }, false, { 0, 0, 530, h } },
        { { 0, 0, 200, h + 50 }, false, { 0, 0, 530, h + 50 } },
        // Below: the width is at least the comment's, the height grows by it.
        { { 0, 0, 200, 40 }, true, { 0, 0, 330, 40 + h } },
        { { 0, 0, 500, 40 }, true, { 0, 0, 500, 40 + h } },
    };

    for (const auto& c : cases)
    {
        auto& n = c.isBelow ? below : beside;
        const auto shown = n.computeDisplayBounds (c.content);
        EXPECT_EQ (shown, c.expected) << c.content.toString() << (c.isBelow ? " below" : " beside");

        // Without the comment: the dimension the comment added comes off again.
        const auto without = n.getBoundsWithoutComment (shown);

        // Only the added dimension can be restored. The other was a maximum and its smaller input
        // is lost: the first "below" case keeps a width of 330, not its original 200.
        if (c.isBelow)
            EXPECT_EQ (without.getHeight(), c.content.getHeight()) << c.content.toString();
        else
            EXPECT_EQ (without.getWidth(), c.content.getWidth()) << c.content.toString();
    }

    // A folded node keeps its 24 px plus the comment's room; the comment
    // taken off, it is 24 high again.
    below.getValueTree().setProperty (ids::Folded, true, nullptr);
    // The content height of 300 is ignored in favour of 24, and the width is the comment's 330
    // because that exceeds the folded 128.
    EXPECT_EQ (below.computeDisplayBounds ({ 0, 0, 10, 300 }), Rect (0, 0, 330, 24 + h));
    EXPECT_EQ (below.getBoundsWithoutComment (below.computeDisplayBounds ({ 0, 0, 10, 300 })), Rect (0, 0, 330, 24));

    // Collapsed to the button the room is 30 x 30; an empty comment has none.
    beside.getHelpManager().setShowComments (false);
    // The button counts as a small comment beside the node: 200 + 30 = 230 wide, and the height
    // rises from 10 to 30.
    EXPECT_EQ (beside.computeDisplayBounds ({ 0, 0, 200, 10 }), Rect (0, 0, 230, 30));
    beside.getHelpManager().setShowComments (true);
    beside.getValueTree().setProperty (ids::Comment, "", nullptr);
    // commentRoom also waits here, so the bounds checked next belong to the empty comment and not
    // to the long one.
    EXPECT_TRUE (commentRoom (beside).isEmpty());
    EXPECT_EQ (beside.computeDisplayBounds ({ 0, 0, 200, 10 }), Rect (0, 0, 200, 10));
}

TEST (NodeDisplayMetrics, ACurrentErrorMakesTheNodeAtLeast150High)
{
    ContainerNetwork net (node ("root", "container.chain", { node ("a", "test.node"), node ("b", "test.node") }));
    auto& a = *net["a"];
    auto& errors = net->getErrorList();

    errors.addError (&a, Error { 3, 1, 2 });
    // The error sets a lower limit, not a fixed height: 40 is raised to 150, while 180 in the next
    // check stays.
    EXPECT_EQ (a.computeDisplayBounds ({ 0, 0, 200, 40 }), Rect (0, 0, 200, 150));
    EXPECT_EQ (a.computeDisplayBounds ({ 0, 0, 200, 180 }), Rect (0, 0, 200, 180));

    // Folding first, the error on top; another node's error changes nothing.
    a.getValueTree().setProperty (ids::Folded, true, nullptr);
    // Folding gives 128 x 24, then the error raises 24 to 150. In the opposite order the height
    // would end at 24 and hide the error.
    EXPECT_EQ (a.computeDisplayBounds ({ 0, 0, 200, 40 }), Rect (0, 0, 128, 150));
    EXPECT_EQ (net["b"]->computeDisplayBounds ({ 0, 0, 200, 40 }), Rect (0, 0, 200, 40));

    errors.removeError (&a);
    // The error's height isn't stored: once it is removed, the folded size comes back.
    EXPECT_EQ (a.computeDisplayBounds ({ 0, 0, 200, 40 }), Rect (0, 0, 128, 24));
}

TEST (NodeDisplayMetrics, TheBodyIsHiddenUnderAFoldedParent)
{
    ContainerNetwork net (node ("root", "container.chain",
                                { node ("outer", "container.chain",
                                        { node ("inner", "container.chain", { node ("leaf", "test.node") }) }) }));

    EXPECT_TRUE (net["leaf"]->isBodyShown());

    net["outer"]->getValueTree().setProperty (ids::Folded, true, nullptr);
    // The answer looks through every level above: leaf is two containers below the folded one.
    EXPECT_FALSE (net["leaf"]->isBodyShown());
    EXPECT_FALSE (net["inner"]->isBodyShown());
    // The folded node hides its own body as well, while the root above it is unaffected.
    EXPECT_FALSE (net["outer"]->isBodyShown());
    EXPECT_TRUE (net["root"]->isBodyShown());
}

TEST (NodeDisplayMetrics, StoredColoursReadAsOneRule)
{
    struct Case
    {
        juce::var stored;
        juce::uint32 expected;
        const char* what;
    };

    // The numeric rows are forms of one value: 4278190335 is 0xff0000ff, and -16776961 has the
    // same 32 bits when read as signed. Doubles that no integer can hold must give 0, since C++
    // leaves their conversion undefined.
    const Case cases[] = {
        { (juce::int64) 4278190335LL, 0xff0000ff, "a 64-bit number" },
        { "0xFF0000FF", 0xff0000ff, "hexadecimal text with 0x" },
        { "4278190335", 0xff0000ff, "decimal text" },
        { "FF0000FF", 0x00000000, "hexadecimal text without 0x reads as decimal" },
        { -16776961, 0xff0000ff, "a negative 32-bit number keeps its bits" },
        { (juce::int64) 0x1ff0000ffLL, 0xff0000ff, "the low 32 bits of a wider number" },
        { 4278190335.0, 0xff0000ff, "a whole number stored as a double" },
        { std::numeric_limits<double>::quiet_NaN(), 0x00000000, "a double that is no number" },
        { 1.0e300, 0x00000000, "a double beyond the integer range" },
        { juce::var(), 0x00000000, "no value" },
        { true, 0x00000000, "a flag" },
    };

    ContainerNetwork net (node ("root", "container.chain", { node ("a", "test.node") }));
    auto& a = *net["a"];

    for (const auto& c : cases)
    {
        // Each value is tried twice, through the conversion alone and then through a node that
        // stores it, so both ways have to agree.
        EXPECT_EQ (NodeBase::getColourFromVar (c.stored).getARGB(), c.expected) << c.what;

        a.getValueTree().setProperty (ids::NodeColour, c.stored, nullptr);
        EXPECT_EQ (a.getColour().getARGB(), c.expected) << c.what;
    }
}

TEST (NodeDisplayMetrics, AContainerWithItsOwnColourShowsIt)
{
    ContainerNetwork net (node ("root", "container.chain",
                                { node ("mod", "container.modchain"), node ("plain", "container.chain") }));

    // Both containers store the same green, so the different answers below can only come from the
    // kind of container.
    for (auto* id : { "mod", "plain" })
        net[id]->getValueTree().setProperty (ids::NodeColour, "0xFF00FF00", nullptr);

    EXPECT_EQ (net["mod"]->getColour().getARGB(), 0xffbe952c) << "its own colour wins";
    EXPECT_EQ (net["plain"]->getColour().getARGB(), 0xff00ff00) << "no colour of its own: the stored one";
}

TEST (NodeDisplayMetrics, TheRootAnswersItsModulesColour)
{
    ScriptedNetwork scripted;
    auto* root = scripted.root();
    ASSERT_NE (root, nullptr);

    // A real colour, a zero number and a zero text: whatever the root stores, it answers with the
    // colour of the module that holds the network.
    for (const juce::var stored : { juce::var ("0xFF123456"), juce::var (0), juce::var ("0x00000000") })
    {
        root->getValueTree().setProperty (ids::NodeColour, stored, nullptr);
        EXPECT_EQ (root->getColour(), scripted.fx->getColour()) << stored.toString();
    }
}

TEST (NodeDisplayMetrics, CpuTextIsTheShareOfTheBlock)
{
    struct Case
    {
        double milliseconds, sampleRate;
        int blockSize;
        const char* expected;
    };

    // The share is the measured time over the block's duration. 512 samples at 48000 last 10.67
    // ms, so 0.5 ms is 4.7%; 441 at 44100 last 10 ms, so 5 ms is 50.0%. A zero rate or block has
    // no duration to divide by and gives an empty text.
    const Case cases[] = {
        { 0.5, 48000.0, 512, " - 4.7%" },
        { 5.0, 44100.0, 441, " - 50.0%" },
        { 0.5, 0.0, 512, "" },
        { 0.5, 48000.0, 0, "" },
    };

    ContainerNetwork net (node ("root", "container.chain", { node ("a", "test.node") }));
    auto& a = *net["a"];
    EXPECT_EQ (a.getCpuUsageText(), "") << "never prepared";

    for (const auto& c : cases)
    {
        PrepareSpecs specs;
        specs.sampleRate = c.sampleRate;
        specs.blockSize = c.blockSize;
        specs.numChannels = 2;
        // The qualified name calls the base version even if the node overrides prepare.
        a.NodeBase::prepare (specs);
        // Writes the measured milliseconds directly, so the text doesn't depend on how fast the
        // machine runs.
        a.getCpuUsagePointer()->store (c.milliseconds);

        EXPECT_EQ (a.getCpuUsageText(), c.expected) << c.milliseconds << " ms, " << c.blockSize << " at " << c.sampleRate;
    }
}

TEST (NodeDisplayMetrics, SignalLevelsPerChannelAndRow)
{
    ContainerNetwork net (node ("root", "container.chain", { node ("a", "test.node") }));
    auto& a = *net["a"];

    // The flag selects one of two separate rows, so the same channel in the other row still reads
    // 0.
    a.setSignalLevel (0, false, 0.25f);
    a.setSignalLevel (15, true, 0.75f);
    // Channels run from 0 to 15. Writes to 16 and -1 are ignored, and reading them gives 0 rather
    // than touching a neighbour.
    a.setSignalLevel (16, true, 1.0f);
    a.setSignalLevel (-1, false, 1.0f);

    EXPECT_EQ (a.getSignalLevel (0, false), 0.25f);
    EXPECT_EQ (a.getSignalLevel (0, true), 0.0f);
    EXPECT_EQ (a.getSignalLevel (15, true), 0.75f);
    EXPECT_EQ (a.getSignalLevel (16, true), 0.0f);
    EXPECT_EQ (a.getSignalLevel (-1, false), 0.0f);
}

TEST (NodeDisplayMetrics, APanelOpensInTheEnclosingViewportAtItsAnchor)
{
    vantor::ZoomableViewport viewport (std::make_unique<juce::Component>());
    viewport.setSize (600, 400);
    auto* content = viewport.getContent();
    content->setSize (500, 300);

    juce::Component anchor;
    anchor.setBounds (40, 30, 20, 10);
    content->addAndMakeVisible (anchor);

    auto panel = std::make_unique<juce::Component>();
    panel->setSize (100, 50);
    // The panel's ownership moves into the call below, so a plain pointer is kept to find it
    // again.
    auto* shown = panel.get();

    showInEnclosingViewport (&anchor, std::move (panel));
    ASSERT_NE (viewport.getModalHolder(), nullptr);
    EXPECT_TRUE (viewport.getModalHolder()->isParentOf (shown));

    // Without a viewport above the anchor nothing opens (and nothing leaks).
    juce::Component loose;
    // The panel is handed over here as well, so the function has to dispose of it when there is no
    // viewport to show it in.
    showInEnclosingViewport (&loose, std::make_unique<juce::Component>());
    // The anchor is a local object that content doesn't own, so it is detached before both go out
    // of scope.
    content->removeChildComponent (&anchor);
    // Closes the open panel while the viewport still exists.
    viewport.setCurrentModalWindow (nullptr);
}

} // namespace nodalis::test
