// The "Create Node" popup: its entries and their filter, the tags, the
// layout, the keys and the mouse, the posted adding (also after the popup
// is gone), the deleting of unused nodes, the preview node that never
// enters the network, the help address and a picture compared with a stored
// PNG of tests/ui/images (per channel within 8, at most 0.5 % of the pixels
// outside).
//
// The network (a script module's, undo on):
//
//   net (container.chain)
//     osc1 (core.oscillator)
//     gain1 (math.mul)
//     inner (container.chain) > g3 (math.mul)
//   Gain2 (math.mul), unused: in the node list, not in the tree

#include "docs/DocumentationSite.h"
#include "nodes/editor/DspNetworkGraph.h"
#include "nodes/editor/KeyboardPopup.h"
#include "nodes/editor/NodeComponent.h"
#include "nodes/network/NodeContainer.h"
#include "platform/shell/DesktopShell.h"
#include "scripting/objects/data/ValueTreeConverters.h"
#include "tests/nodes/editor/KnobTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/display/RecordingDialogs.h"
#include "ui/views/viewports/ZoomableViewport.h"

#include <cmath>

namespace nodalis::test
{
namespace
{

// The order of the children matters to the tests below: osc1 comes first and serves as the sample
// snippet, and "net" starts with three children, so a node appended to it lands at position 3.
// Gain2 is absent here because PopupRig creates it through the network, which puts it in the node
// list without a parent container.
juce::ValueTree popupNetwork()
{
    return knobNode ("net", "container.chain",
                     { knobNode ("osc1", "core.oscillator"), knobNode ("gain1", "math.mul"),
                       knobNode ("inner", "container.chain", { knobNode ("g3", "math.mul") }) });
}

// Builds a text as the popup expects it on the clipboard: the marker, then the Base64 of the tree
// with nothing between them. The marker "Nodalis" is seven characters long, which the damaged
// texts further down rely on when they cut at position 7.
juce::String snippetText (const juce::ValueTree& tree)
{
    return juce::String (KeyboardPopup::clipboardMarker) + vantor::ValueTreeConverters::convertValueTreeToBase64 (tree);
}

// A container with a macro that modulates its own child: the copy's
// connection must follow the child's new id.
juce::ValueTree modulatedSnippet()
{
    auto mod = withMacro (knobNode ("mod", "container.chain", { knobNode ("mg", "math.mul") }), "Mix");
    // The connection names its target by the plain id "mg". If a copy renamed the child and left
    // this property as it was, the macro of the second copy would drive the child of the first.
    juce::ValueTree c (kids::Connection);
    c.setProperty (kids::NodeId, "mg", nullptr);
    c.setProperty (kids::ParameterId, "Value", nullptr);
    mod.getChildWithName (kids::Parameters).getChild (0).getChildWithName (kids::Connections).appendChild (c, nullptr);
    return mod;
}

// Collects the addresses handed to the shell for browsing while it lives. The recorder is one
// global hook that captures this object, so the destructor has to clear it; otherwise a later
// shell call would reach a dead object.
struct ShellRecorder
{
    ShellRecorder()
    {
        vantor::platform::shell::setRecorder ([this] (vantor::platform::shell::Action a, const juce::StringArray& args)
        {
            // The address is taken to be the last argument. Other shell actions are let through
            // unrecorded, so a test counting urls counts browse calls alone.
            if (a == vantor::platform::shell::Action::browse)
                urls.add (args[args.size() - 1]);

            return true;
        });
    }

    ~ShellRecorder() { vantor::platform::shell::setRecorder ({}); }

    juce::StringArray urls;
};

// The clipboard the popup reads, for the test's scope: the system's is the
// display's, which the test programs running at once share.
struct TestClipboard
{
    explicit TestClipboard (const juce::String& text = {}) { dialogs.clipboardText = text; }

    // Declared before the scope that refers to it, so it is built first and destroyed last; the
    // installed handler never refers to a dead object.
    vantor::test::RecordingDialogs dialogs;
    vantor::platform::ScopedDialogHandler scope { dialogs };
};

// A network with its popup, ready for a test. The test clipboard has to be in place before the
// popup is built, because the popup's entries are already there when its constructor returns. The
// finish callback merely counts, so the popup survives an add step and one test can run several in
// a row.
struct PopupRig
{
    // An insert index of -1 appends: with three children in "net" the new node lands at position
    // 3.
    explicit PopupRig (const juce::String& clipboardText = {}, int insertIndex = -1) : rig (popupNetwork()), clipboard (clipboardText)
    {
        // Created before the popup so that the first list already holds it. Nodes a test creates
        // later show up only after rebuildEntries().
        rig.net->create ("math.mul", "Gain2");
        popup = std::make_unique<KeyboardPopup> (rig["net"], insertIndex);
        // The fixed seed makes the preview's random values repeat from run to run.
        popup->setRandomSource (random);
        popup->setFinishCallback ([this] (KeyboardPopup&) { ++finished; });
    }

    // The popup goes while the network, the clipboard and the random source still exist. Some
    // tests have reset it already, and a second reset does nothing.
    ~PopupRig() { popup.reset(); }

    // The names of the rows now shown, in order. These are the rows left by the search, whereas
    // getEntries() holds the unfiltered list.
    juce::StringArray rowNames() const
    {
        juce::StringArray names;

        for (auto* item : popup->getList().getItems())
            names.add (item->getEntry().name);

        return names;
    }

    // Reads the ids from the container's tree in child order, so an index into the result is the
    // insert position the tests compare with.
    juce::StringArray childIds (const juce::String& containerId = "net") const
    {
        juce::StringArray ids;

        for (auto c : rig[containerId]->getValueTree().getChildWithName (kids::Nodes))
            ids.add (c[kids::ID].toString());

        return ids;
    }

    // Calls the popup's key handler directly, with the search field as the origin, so no window or
    // keyboard focus is needed. The result tells whether the popup consumed the key.
    bool key (int code) { return popup->keyPressed (juce::KeyPress (code), &popup->getSearchField()); }

    // Runs the posted add step.
    bool waitForFinish (int count)
    {
        // The count runs from the rig's creation, not from the last call: a test that waits for
        // its second add step passes 2. After five seconds without it the result is false.
        return pumpUntilTrue ([&] { return finished >= count; }, 5000);
    }

    // Skips selection items whose node pointer is null, so a deleted node does not show up as an
    // empty id.
    juce::StringArray selectedIds() const
    {
        juce::StringArray ids;

        for (auto& n : rig.net->getSelection().getItemArray())
            if (auto* node = n.get())
                ids.add (node->getId());

        return ids;
    }

    // The order of the members matters: the network and the clipboard are built before the
    // constructor body creates the popup, and they are destroyed after it.
    KnobRig rig;
    TestClipboard clipboard;
    juce::Random random { 1234 };
    std::unique_ptr<KeyboardPopup> popup;
    int finished = 0;
};

} // namespace

//==============================================================================
TEST (KeyboardPopup, EntriesListTheClipboardNodeTheUnusedNodesAndEveryNodeTypeInLibraryOrder)
{
    // The inner getChild (0) calls lead from "net" to its node list and on to osc1, so the
    // clipboard holds a copy of osc1.
    PopupRig r (snippetText (popupNetwork().getChild (0).getChild (0)));
    const auto& entries = r.popup->getList().getEntries();
    const auto types = r.rig.net->getListOfAllAvailableModuleIds();

    // One clipboard entry, one unused node and the node types. The nodes that sit in the tree
    // (osc1, gain1, inner, g3) get no entry.
    ASSERT_EQ (entries.size(), 2 + types.size());
    EXPECT_EQ (entries[0].type, KeyboardPopup::PopupList::clipboardEntry);
    EXPECT_EQ (entries[0].name, "osc1");
    // The id of a clipboard entry is the whole snippet text, not the id of the copied node; that
    // text is what addNode() is given later.
    EXPECT_TRUE (entries[0].id.startsWith ("Nodalis"));
    EXPECT_EQ (entries[1].type, KeyboardPopup::PopupList::unusedNode);
    EXPECT_EQ (entries[1].name, "Gain2");

    for (int i = 0; i < types.size(); ++i)
    {
        EXPECT_EQ (entries[2 + i].type, KeyboardPopup::PopupList::nodeType);
        EXPECT_EQ (entries[2 + i].id, types[i]);
    }

    // Every library's types follow the one before (the tags' order).
    const auto tags = r.rig.net->getFactoryIds();
    int lastTag = 0;

    for (const auto& t : types)
    {
        // The library is the part before the first dot, "math" for "math.mul". An unknown library
        // would give -1, which fails the comparison below because lastTag starts at 0.
        const auto tag = tags.indexOf (t.upToFirstOccurrenceOf (".", false, false));
        EXPECT_GE (tag, lastTag) << t;
        lastTag = juce::jmax (lastTag, tag);
    }

    // The rows: icons by kind, a delete button only on the unused node.
    const auto& items = r.popup->getList().getItems();
    ASSERT_EQ (items.size(), entries.size());
    NodeComponentFactory f;
    // In the order of the first three rows: the clipboard entry, the unused node Gain2 and the
    // first node type.
    const char* icons[] = { "clipboard", "oldnode", "newnode" };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (items[i]->getIcon().toString(), f.createPath (icons[i]).toString()) << icons[i];
        EXPECT_EQ (items[i]->getDeleteButton() != nullptr, i == 1);
    }

    EXPECT_EQ (r.popup->getName(), "Create Node");
}

// The term is lower-cased but the names are not, so a capital letter in a name can never be
// matched. The expectations below follow from that one rule.
TEST (KeyboardPopup, TheSearchTermIsLowerCasedAndMatchedCaseSensitively)
{
    PopupRig r (snippetText (popupNetwork().getChild (0).getChild (0)));

    r.popup->setSearchText ("osc");
    const auto lower = r.rowNames();
    EXPECT_TRUE (lower.contains ("core.oscillator"));
    EXPECT_TRUE (lower.contains ("osc1")); // the clipboard entry

    for (const auto& n : lower)
        EXPECT_TRUE (n.contains ("osc")) << n;

    // The list gets the lower-cased term and shows the same rows, while the field keeps what was
    // typed.
    r.popup->setSearchText ("OSC");
    EXPECT_EQ (r.rowNames(), lower);
    EXPECT_EQ (r.popup->getSearchField().getText(), "OSC");

    struct Case
    {
        const char* text;
        bool findsGain2;
    };

    // "ain" lies inside "Gain2". "Gain" becomes "gain", which "Gain2" does not contain because of
    // its capital G, and "gain2" fails for the same reason. The empty term matches all names.
    for (const auto& c : { Case { "ain", true }, Case { "Gain", false }, Case { "gain2", false }, Case { "", true } })
    {
        r.popup->setSearchText (c.text);
        EXPECT_EQ (r.rowNames().contains ("Gain2"), c.findsGain2) << c.text;
    }

    // The first row is highlighted after a search; an exact name marks its
    // row even when it is not the first.
    r.popup->setSearchText ("ain");
    EXPECT_EQ (r.popup->getList().getSelectedIndex(), 0);

    // gain77 is created before gain, so it comes first in the list and the exact match for "gain"
    // has to be found at index 1. Gain2 drops out because of its capital letter.
    r.rig.net->create ("math.mul", "gain77");
    r.rig.net->create ("math.mul", "gain");
    r.popup->getList().rebuildEntries();
    // Clears the highlight left by the search for "ain", so that the one found below must come
    // from the new search. The list is driven directly here; the popup's own path through
    // setSearchText() follows further down.
    r.popup->getList().setSelectedIndex (-1);
    r.popup->getList().setSearchTerm ("gain");
    r.popup->getList().rebuild (r.popup->getList().getListWidth(), true);
    const auto names = r.rowNames();
    // Besides gain77 and gain at least one node type must match, so that the exact name is neither
    // the first nor the last row.
    ASSERT_GT (names.size(), 2);
    EXPECT_EQ (names[0], "gain77");
    EXPECT_EQ (r.popup->getList().getSelectedIndex(), 1);
    EXPECT_EQ (names[1], "gain");
    EXPECT_TRUE (r.popup->getList().getItems()[r.popup->getList().getSelectedIndex()]->isSelected());

    // Typed: the exact name is the one highlighted row, and the preview
    // (and so Return) follows it.
    r.popup->setSearchText ("gain");
    auto& list = r.popup->getList();
    ASSERT_EQ (list.getSelectedIndex(), 1);
    // Counting the marked rows catches the case where the first row and the exact match are
    // highlighted together, which the selected index alone would not show.
    int marked = 0;

    for (auto* item : list.getItems())
        marked += item->isSelected() ? 1 : 0;

    EXPECT_EQ (marked, 1);
    EXPECT_EQ (list.getCurrentText(), "gain");
    ASSERT_NE (r.popup->getPreviewCreator(), nullptr);
    // For an unused node the preview uses the network's own node, not a new one of the same type.
    EXPECT_EQ (r.popup->getPreviewCreator()->getNode(), r.rig.net->getNodeForId ("gain"));
}

// Calls the static getRandomValue() with a chosen draw instead of a random one, so that the edges
// of the draw and of the range are met in each run and no popup is needed.
TEST (KeyboardPopup, RandomPreviewValuesStayInsideSteppedSkewedAndDegenerateRanges)
{
    struct Case
    {
        const char* what;
        double start, end, interval, skew;
    };

    // The "huge" range has bounds that are finite but a width that is not: 1.0e308 minus -1.0e308
    // is 2.0e308, above the largest double of about 1.8e308. With start == end the width is zero,
    // so a value normalised by it would divide by zero.
    const Case cases[] = { { "plain", 0.0, 1.0, 0.0, 1.0 },
                           { "stepped, start off the grid", 0.3, 1.0, 0.5, 1.0 },
                           { "stepped, negative", -1.0, -0.1, 0.25, 1.0 },
                           { "stepped, narrower than a step", 0.3, 0.4, 0.5, 1.0 },
                           { "skewed", 20.0, 20000.0, 0.0, 0.2 },
                           { "skew below zero", 0.0, 1.0, 0.0, -2.0 },
                           { "start == end", 5.0, 5.0, 0.0, 1.0 },
                           { "huge", -1.0e308, 1.0e308, 0.0, 1.0 },
                           { "infinite", -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), 0.0, 1.0 },
                           { "NaN bounds", std::nan (""), std::nan (""), 0.0, 1.0 } };

    for (const auto& c : cases)
    {
        juce::ValueTree t (kids::Parameter);
        t.setProperty (kids::MinValue, c.start, nullptr);
        t.setProperty (kids::MaxValue, c.end, nullptr);
        t.setProperty (kids::StepSize, c.interval, nullptr);
        t.setProperty (kids::SkewFactor, c.skew, nullptr);
        const auto range = ParameterRange::fromValueTree (t);
        // The bounds come from the parsed range, not from the case. A comparison with NaN is
        // false, so the NaN case can pass only if fromValueTree() yields real bounds for it.
        const auto lo = juce::jmin (range.rng.start, range.rng.end), hi = juce::jmax (range.rng.start, range.rng.end);
        // Tells whether a multiple of the interval lies in the range, by taking the smallest one
        // not below lo. For 0.3 to 1.0 in steps of 0.5 that is ceil (0.6) * 0.5 = 0.5, inside. For
        // 0.3 to 0.4 it is again 0.5, outside, so no grid value can be demanded there. An interval
        // of 0 is ruled out before the division.
        const bool gridInside = range.rng.interval != 0.0 && std::ceil (lo / range.rng.interval) * range.rng.interval <= hi;

        // juce::Random::nextDouble() stays below 1.0 and never gives NaN, so these draws go beyond
        // what the usual source delivers. The tiny 1.0e-300 is there for the skewed ranges, where
        // a power of the draw can underflow or grow very large.
        for (const auto x : { 0.0, 1.0e-300, 0.2, 0.5, 0.999, 1.0, std::nan ("") })
        {
            const auto v = KeyboardPopup::ImagePreviewCreator::getRandomValue (range, x);
            ASSERT_TRUE (std::isfinite (v)) << c.what << " r " << x;
            EXPECT_GE (v, lo) << c.what << " r " << x;
            EXPECT_LE (v, hi) << c.what << " r " << x;

            if (gridInside && range.rng.skew == 1.0)
            {
                // The grid is counted from zero and not from the start of the range: from 0.3 in
                // steps of 0.5 the values are 0.5 and 1.0, not 0.3 and 0.8. std::remainder gives
                // the distance to the nearest multiple, so a value a rounding error below a step
                // also counts as on it.
                EXPECT_NEAR (std::remainder (v, range.rng.interval), 0.0, 1.0e-9) << c.what << " r " << x;
            }
        }
    }
}

// Each text must be refused twice: by the list, which shows no clipboard entry, and by
// decodeSnippet() itself.
TEST (KeyboardPopup, ClipboardTextsThatAreNoSnippetGiveNoEntry)
{
    juce::ValueTree deep (kids::Node);
    deep.setProperty (kids::ID, "deep", nullptr);
    auto t = deep;

    // A juce::ValueTree is a handle to a shared node, so moving t down to the new child extends
    // the chain that hangs under deep. The result is nested ten levels past the reader's limit.
    for (int i = 0; i < vantor::ValueTreeReader::maxDepth + 10; ++i)
    {
        juce::ValueTree child (kids::Node);
        t.appendChild (child, nullptr);
        t = child;
    }

    juce::ValueTree huge (kids::Node);
    huge.setProperty (kids::ID, "huge", nullptr);
    // This one property is longer than the whole bound, so the tree cannot fit whatever its other
    // parts take.
    huge.setProperty (kids::Comment, juce::String::repeatedString ("a", (int) KeyboardPopup::maxSnippetBytes + 100), nullptr);

    // It has an id and encodes like a node; only the type of the tree is wrong, so the refusal
    // must come from the type check.
    juce::ValueTree notANode ("Processor");
    notANode.setProperty (kids::ID, "p", nullptr);

    const auto good = snippetText (popupNetwork().getChild (0).getChild (0));

    struct Case
    {
        const char* what;
        juce::String text;
    };

    // Cutting seven characters removes exactly the marker and leaves intact Base64. The damaged
    // text swaps the five characters after the marker for "12x!", and the exclamation mark is not
    // in the Base64 alphabet.
    const Case cases[] = { { "without the marker", good.substring (7) },
                           { "damaged Base64", good.substring (0, 7) + "12x!" + good.substring (12) },
                           { "cut short", good.substring (0, good.length() / 2) },
                           { "deeper than the reader's limit", snippetText (deep) },
                           { "inflating beyond the bound", snippetText (huge) },
                           { "no node", snippetText (notANode) },
                           { "the marker alone", "Nodalis" } };

    for (const auto& c : cases)
    {
        PopupRig r (c.text);
        const auto& entries = r.popup->getList().getEntries();
        // Gain2 and the node types are still listed, so there is a first entry to look at.
        ASSERT_GT (entries.size(), 0);
        EXPECT_NE (entries[0].type, KeyboardPopup::PopupList::clipboardEntry) << c.what;
        EXPECT_FALSE (KeyboardPopup::PopupList::decodeSnippet (c.text).isValid()) << c.what;
    }

    // Adding such a text (as a stale row would) inserts nothing.
    PopupRig r;
    // The add step still finishes and calls back when it could not decode the text, so the wait
    // below ends; the unchanged node count shows that nothing was created.
    const auto before = r.rig.net->getNodeList().size();
    r.popup->addNode (snippetText (deep));
    ASSERT_TRUE (r.waitForFinish (1)) << "waited 5 s for the add step";
    EXPECT_EQ (r.rig.net->getNodeList().size(), before);
}

// A tag works through the search field: a click writes the library's name there and filters by it,
// and a second click empties the field again.
TEST (KeyboardPopup, TagsFilterByLibraryAndToggleOff)
{
    PopupRig r;
    auto& tags = r.popup->getTagList();
    const auto ids = r.rig.net->getFactoryIds();

    ASSERT_EQ (tags.getTags().size(), ids.size());
    ASSERT_GT (ids.size(), 2);

    // Follows the left edge of the tags. Each is as wide as its text, rounded up, plus 25, and 3
    // pixels separate it from the next: a text 30.2 wide gives a tag of 31 + 25 = 56, and the next
    // one starts at 59.
    int x = 0;

    for (int i = 0; i < ids.size(); ++i)
    {
        auto* t = tags.getTags()[i];
        EXPECT_EQ (t->getName(), ids[i]);
        EXPECT_EQ (t->getBounds(), juce::Rectangle<int> (x, 2, (int) std::ceil (juce::Font (14.0f).getStringWidthFloat (ids[i])) + 25, 28));
        x += t->getWidth() + 3;
    }

    // The total includes the gap after the last tag, and the popup takes this total as its own
    // width.
    EXPECT_EQ (tags.getTotalWidth(), x);
    EXPECT_EQ (r.popup->getWidth(), x);

    auto* core = tags.getTags()[ids.indexOf ("core")];
    ASSERT_NE (core, nullptr);

    core->mouseDown (mouseAt (*core, { 5.0f, 5.0f }));
    EXPECT_EQ (r.popup->getSearchField().getText(), "core");
    EXPECT_TRUE (core->active);
    EXPECT_EQ (r.popup->getList().getSelectedIndex(), 0);
    EXPECT_TRUE (r.popup->getList().getItems()[0]->isSelected());

    // The filter is the same substring search as for typed text, so the rows are checked for
    // containing the name, not for starting with it.
    for (const auto& n : r.rowNames())
        EXPECT_TRUE (n.contains ("core")) << n;

    core->mouseDown (mouseAt (*core, { 5.0f, 5.0f }));
    EXPECT_EQ (r.popup->getSearchField().getText(), "");
    EXPECT_FALSE (core->active);
    EXPECT_EQ (r.rowNames().size(), r.popup->getList().getEntries().size());

    struct Hue
    {
        int index, count;
        float hue;
    };

    // The first tag has the hue 0.2 both alone and among three; with three tags each further one
    // adds 0.2.
    for (const auto& h : { Hue { 0, 3, 0.2f }, Hue { 1, 3, 0.4f }, Hue { 2, 3, 0.6f }, Hue { 0, 1, 0.2f } })
    {
        EXPECT_NEAR (KeyboardPopup::TagList::getHue (h.index, h.count), h.hue, 1.0e-6f);
        // A juce::Colour stores eight bits per channel, so the hue read back from it is slightly
        // off and needs a wider tolerance than the computed one.
        EXPECT_NEAR (KeyboardPopup::TagList::getTagColour (h.index, h.count).getHue(), h.hue, 0.01f);
        EXPECT_NEAR (KeyboardPopup::TagList::getHeaderColour (h.index, h.count).getBrightness(), 0.6f, 0.01f);
    }
}

//==============================================================================
TEST (KeyboardPopup, LayoutRowsAndScrolling)
{
    // The heights add up: the tags end at 42 + 32 = 74, the list starts ten pixels lower at 84,
    // and its 240 pixels (ten rows of 24) end at the popup's height of 324.
    PopupRig r;
    auto& p = *r.popup;
    const auto w = p.getWidth();

    EXPECT_EQ (p.getHeight(), 324);
    EXPECT_EQ (p.getTagList().getBounds(), juce::Rectangle<int> (0, 42, w, 32));
    EXPECT_EQ (p.getViewport().getBounds(), juce::Rectangle<int> (0, 84, w / 2, 240));
    EXPECT_EQ (p.getSearchField().getX(), 37);
    EXPECT_EQ (p.getViewport().getScrollBarThickness(), 14);

    const auto& items = p.getList().getItems();

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (items[i]->getBounds(), juce::Rectangle<int> (0, 24 * i, p.getList().getListWidth(), 24));

    EXPECT_EQ (p.getList().getHeight(), 24 * items.size());

    // With a highlighted row the one-liner takes the bottom of the right
    // half, the preview the rest.
    p.setSearchText ("");
    ASSERT_NE (p.getOneLiner(), nullptr);
    EXPECT_EQ (p.getOneLiner()->getBounds(), juce::Rectangle<int> (w / 2, 324 - 32, w - w / 2, 32));
    // Ten pixels of margin on all sides: the preview starts at 84 + 10 = 94, and its height is the
    // list's 240 less the 32 of the one-liner and twice 10. The one-liner above is w - w / 2 wide
    // so that an odd width leaves no gap at the right edge.
    EXPECT_EQ (p.getPreviewBounds(), juce::Rectangle<int> (w / 2 + 10, 94, w / 2 - 20, 220 - 32));

    // scrollToShow: the view is 240 high, ten rows.
    struct Scroll
    {
        int from, y, to;
    };

    // The view moves just far enough to show the whole row. From 0, the row at 240 ends at 264, so
    // the view goes to 264 - 240 = 24; the row at 480 ends at 504 and gives 264. A row above the
    // view is put at its top, and a visible one moves nothing. Starting from 480 needs a list of
    // at least 30 rows (720 pixels), since a viewport limits its position to the content.
    for (const auto& s : { Scroll { 0, 48, 0 }, Scroll { 0, 240, 24 }, Scroll { 0, 480, 264 }, Scroll { 264, 264, 264 },
                           Scroll { 264, 48, 48 }, Scroll { 480, 456, 456 } })
    {
        p.getViewport().setViewPosition (0, s.from);
        p.scrollToShow (s.y);
        EXPECT_EQ (p.getViewport().getViewPositionY(), s.to) << s.from << " " << s.y;
    }

    // A long name widens the list past the viewport: it scrolls sideways.
    PopupRig wide;
    EXPECT_LE (wide.popup->getList().getListWidth(), wide.popup->getWidth() / 2);
    const auto longId = juce::String::repeatedString ("x", 400);
    wide.rig.net->create ("math.mul", longId);
    // The node was created after the popup, so the entries have to be collected again; the search
    // that follows then rebuilds the rows and measures the new name.
    wide.popup->getList().rebuildEntries();
    wide.popup->setSearchText ("");
    EXPECT_GT (wide.popup->getList().getListWidth(), wide.popup->getViewport().getWidth());
    EXPECT_TRUE (wide.popup->getViewport().canScrollHorizontally());

    // A click on a row lays the popup out: the rows stay (the clicked one
    // is not deleted under its handler).
    juce::Component::SafePointer<juce::Component> third (wide.popup->getList().getItems()[2]);
    third->mouseDown (mouseAt (*third, { 30.0f, 10.0f }));
    EXPECT_NE (third.getComponent(), nullptr);
    EXPECT_EQ (wide.popup->getList().getSelectedIndex(), 2);
    // Runs the message loop for a moment, so that a deletion merely put off until after the click
    // would be noticed too. The SafePointer turns null as soon as its component is deleted.
    pumpFor (20);
    EXPECT_NE (third.getComponent(), nullptr);
}

//==============================================================================
// The rows of an image holding ink (dark on the light ground): first and
// one past the last, or an empty range.
static juce::Range<int> inkRows (const juce::Image& image)
{
    // last is the last row with ink, hence the + 1 for the exclusive end: ink in rows 4 to 12
    // gives the range 4 to 13, length 9. One dark pixel is enough for a row, so the inner loop
    // stops there.
    int first = -1, last = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() < 0.5f)
            {
                first = first < 0 ? y : first;
                last = y;
                break;
            }

    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

// The search field shows whole glyphs, descenders included: the typed
// text's ink is as tall in the field as the same text drawn freely.
TEST (KeyboardPopup, TheSearchFieldShowsTheDescendersOfItsText)
{
    PopupRig r;
    auto& field = r.popup->getSearchField();
    r.popup->setSearchText ("gjpqy");
    ASSERT_FALSE (field.getBounds().isEmpty());

    juce::Image inField (juce::Image::RGB, field.getWidth(), field.getHeight(), true);
    {
        // The inner block ends the juce::Graphics before the pixels are read, so its drawing is
        // complete by then.
        juce::Graphics g (inField);
        g.fillAll (juce::Colours::white);
        field.paintEntireComponent (g, true);
    }

    // Large enough that nothing is clipped: with the baseline at 40, ascenders and descenders both
    // have ample room. It uses the field's own font, so the two heights can be compared.
    juce::Image free (juce::Image::RGB, 200, 80, true);
    {
        juce::Graphics g (free);
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colours::black);
        g.setFont (field.getFont());
        g.drawSingleLineText ("gjpqy", 10, 40);
    }

    const auto expected = inkRows (free);
    const auto shown = inkRows (inField);
    ASSERT_GT (expected.getLength(), 0);
    // More rows than in the free drawing are allowed, since the field may paint ink of its own;
    // fewer mean that part of the glyphs was cut off.
    EXPECT_GE (shown.getLength(), expected.getLength()) << "ink rows " << shown.getStart() << " ... " << shown.getEnd() << " of "
                                                         << field.getHeight() << ", drawn freely " << expected.getLength();
    // The range's end is exclusive, so this demands at least one row without ink at the bottom of
    // the field.
    EXPECT_LT (shown.getEnd(), field.getHeight()) << "the text runs into the field's lower edge";
}

// The arrows move the highlight through the filtered rows and copy the row's name into the field,
// without that text starting a search. There is no direct wrap: after the last row comes a state
// without highlight, and the next press leads to the first row.
TEST (KeyboardPopup, ArrowKeysMoveTheHighlightAndFillTheField)
{
    PopupRig r;
    auto& p = *r.popup;
    p.setSearchText ("math.m");
    const auto names = r.rowNames();
    ASSERT_GE (names.size(), 2);

    // On the first row the up key has nowhere to go; it is still consumed and still replaces the
    // typed "math.m" by the row's full name.
    EXPECT_TRUE (r.key (juce::KeyPress::upKey));
    EXPECT_EQ (p.getList().getSelectedIndex(), 0);
    EXPECT_EQ (p.getSearchField().getText(), names[0]);
    // Had the copied name been searched for, the list would have shrunk to the rows containing it
    // and the down key could not reach the others.
    EXPECT_EQ (r.rowNames(), names); // no search ran

    for (int i = 1; i < names.size(); ++i)
    {
        EXPECT_TRUE (r.key (juce::KeyPress::downKey));
        EXPECT_EQ (p.getList().getSelectedIndex(), i);
        EXPECT_EQ (p.getSearchField().getText(), names[i]);
    }

    EXPECT_EQ (r.rowNames(), names);

    // Down on the last row: no highlight, no preview.
    EXPECT_TRUE (r.key (juce::KeyPress::downKey));
    EXPECT_EQ (p.getList().getSelectedIndex(), -1);
    EXPECT_EQ (p.getPreviewCreator(), nullptr);
    EXPECT_FALSE (p.getPreviewImage().isValid());
    EXPECT_EQ (p.getSearchField().getText(), "");

    for (auto* item : p.getList().getItems())
        EXPECT_FALSE (item->isSelected());

    EXPECT_TRUE (r.key (juce::KeyPress::downKey));
    EXPECT_EQ (p.getList().getSelectedIndex(), 0);
    EXPECT_TRUE (p.getList().getItems()[0]->isSelected());

    // Other keys and modified arrows are the field's.
    EXPECT_FALSE (r.key ('a'));
    // With shift held the arrow stays unconsumed, so the field can use it, and the highlight does
    // not move.
    EXPECT_FALSE (p.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0), &p.getSearchField()));
    EXPECT_EQ (p.getList().getSelectedIndex(), 0);

    // The rows' own keys.
    auto* first = p.getList().getItems()[0];
    // A row passes the keys on to the list: the up key sent to the first row moves the highlight
    // back from index 1, so it counts from the list's highlight and not from the row that got the
    // key.
    EXPECT_TRUE (first->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (p.getList().getSelectedIndex(), 1);
    EXPECT_TRUE (first->keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (p.getList().getSelectedIndex(), 0);
    EXPECT_EQ (r.finished, 0);
}

// The three ways out end in the same posted add step, which calls back each time; the expected
// counts 1, 2 and 3 add up over the test.
TEST (KeyboardPopup, EscapeReturnAndDoubleClick)
{
    PopupRig r;
    auto& p = *r.popup;
    const auto nodesBefore = r.rig.net->getNodeList().size();

    // Escape is reported as not consumed, yet it posts an add step with nothing to add. That step
    // is how whoever shows the popup learns that it may close.
    EXPECT_FALSE (r.key (juce::KeyPress::escapeKey));
    ASSERT_TRUE (r.waitForFinish (1)) << "waited 5 s for the escape's add step";
    EXPECT_EQ (r.rig.net->getNodeList().size(), nodesBefore);
    EXPECT_EQ (r.childIds().size(), 3);

    p.setSearchText ("math.mul");
    EXPECT_TRUE (r.key (juce::KeyPress::returnKey));
    ASSERT_TRUE (r.waitForFinish (2)) << "waited 5 s for Return's add step";
    ASSERT_EQ (r.childIds().size(), 4);
    EXPECT_EQ (r.rig["net"]->getValueTree().getChildWithName (kids::Nodes).getChild (3)[kids::FactoryPath].toString(), "math.mul");

    // A double click adds the row's own entry (not the highlighted one).
    p.setSearchText ("");
    // The clipboard is empty, so the unused node is the first row.
    auto* gain2 = p.getList().getItems()[0];
    ASSERT_EQ (gain2->getEntry().name, "Gain2");
    gain2->mouseDown (mouseAt (*gain2, { 40.0f, 10.0f }));
    EXPECT_EQ (p.getList().getSelectedIndex(), 0);

    // One that moved adds nothing.
    gain2->mouseDoubleClick (mouseAt (*gain2, { 60.0f, 10.0f }, {}, juce::Point<float> (10.0f, 10.0f), 2));
    // Nothing can be waited for when nothing should happen, so this gives a wrongly posted step
    // time to run before the count is checked.
    pumpFor (30);
    EXPECT_EQ (r.finished, 2);

    gain2->mouseDoubleClick (mouseAt (*gain2, { 40.0f, 10.0f }, {}, {}, 2));
    ASSERT_TRUE (r.waitForFinish (3)) << "waited 5 s for the double click's add step";
    EXPECT_TRUE (r.childIds().contains ("Gain2"));
}

// The address is made from the highlighted row's name, split at its first dot into a library and a
// page.
TEST (KeyboardPopup, HelpOpensTheDocumentationPageThroughTheShell)
{
    ShellRecorder shell;
    PopupRig r;
    const juce::String base (vantor::documentationSiteAddress);

    struct Case
    {
        const char* search;
        juce::String address;
    };

    // A name without a dot counts as the library and leaves the page empty, hence "Gain2/.html".
    // Without a highlighted row both parts are empty.
    const Case cases[] = { { "core.oscillator", base + "/nodalis/list/core/oscillator.html" },
                           { "Gain2", base + "/nodalis/list/Gain2/.html" },
                           { "no row matches this", base + "/nodalis/list//.html" } };

    for (const auto& c : cases)
    {
        shell.urls.clear();
        r.popup->setSearchText (c.search);

        // The exact match of the lower-cased term: Gain2 needs its row
        // highlighted by hand.
        if (juce::String (c.search) == "Gain2")
        {
            r.popup->setSearchText ("");
            r.popup->getList().setSelected (r.popup->getList().getItems()[0], false);
        }

        EXPECT_TRUE (r.key (juce::KeyPress::F1Key));
        ASSERT_EQ (shell.urls.size(), 1) << c.search;
        EXPECT_EQ (shell.urls[0], c.address);
    }

    // The button does the same.
    shell.urls.clear();
    r.popup->setSearchText ("core.oscillator");
    r.popup->getHelpButton().triggerClick();
    // triggerClick() is carried out later by the message loop. The result of the wait can be
    // ignored, because the comparison of the whole list fails both for no address and for two.
    pumpUntilTrue ([&] { return shell.urls.size() == 1; }, 2000);
    EXPECT_EQ (shell.urls, juce::StringArray (base + "/nodalis/list/core/oscillator.html"));

    // A name from a preset is one encoded argument, never a command.
    struct Encoded
    {
        const char* name;
        const char* address;
    };

    // The name is split at its first dot before the two parts are encoded. In "lib.n/../x" the
    // slashes become %2F, so the dots cannot climb to another directory. The a with two dots is
    // the two UTF-8 bytes C3 A4 and gives %C3%A4. For ".." the library is empty and the page is
    // ".", which gives "/..html".
    for (const auto& e : { Encoded { "a b;$(x)", "/nodalis/list/a%20b%3B%24%28x%29/.html" },
                           Encoded { "lib.n/../x", "/nodalis/list/lib/n%2F..%2Fx.html" },
                           Encoded { "\xc3\xa4.x", "/nodalis/list/%C3%A4/x.html" },
                           Encoded { "q\"'`.x y", "/nodalis/list/q%22%27%60/x%20y.html" },
                           Encoded { "..", "/nodalis/list//..html" } })
        EXPECT_EQ (KeyboardPopup::getHelpAddress (juce::String::fromUTF8 (e.name)), base + e.address) << e.name;
}

//==============================================================================
TEST (KeyboardPopup, AddingInsertsAtThePointedIndexAndSelectsTheNodeAlone)
{
    struct Case
    {
        juce::String id;
        int index;
        int expectedPosition; // -1: nothing inserted
        juce::String expectedPath;
    };

    // The index is the position in "net", with -1 for the end. Gain2 names an existing unused
    // node, so it is moved into the container and keeps its id instead of being created anew. For
    // the last two nothing can be made.
    const Case cases[] = { { "math.mul", 0, 0, "math.mul" },
                           { "math.mul", 2, 2, "math.mul" },
                           { "core.oscillator", -1, 3, "core.oscillator" },
                           { "Gain2", 1, 1, "math.mul" },
                           { "nolibrary.nothing", 0, -1, {} },
                           { "NoSuchNode", 0, -1, {} } };

    for (const auto& c : cases)
    {
        PopupRig r ({}, c.index);
        // A node is selected beforehand to show that adding replaces the selection. When nothing
        // could be added the old selection is gone as well.
        r.rig.net->addToSelection (r.rig["gain1"], {});
        const auto before = r.childIds();

        r.popup->addNode (c.id);
        ASSERT_TRUE (r.waitForFinish (1)) << "waited 5 s for the add step of " << c.id;
        const auto after = r.childIds();

        if (c.expectedPosition < 0)
        {
            EXPECT_EQ (after, before) << c.id;
            EXPECT_TRUE (r.selectedIds().isEmpty()) << c.id;
            continue;
        }

        ASSERT_EQ (after.size(), before.size() + 1) << c.id;
        const auto newId = after[c.expectedPosition];
        // The new node's id was not in the container before, so the node at the expected position
        // is not an old one that has merely shifted.
        EXPECT_FALSE (before.contains (newId)) << c.id;
        EXPECT_EQ (r.rig[newId]->getValueTree()[kids::FactoryPath].toString(), c.expectedPath);
        EXPECT_EQ (r.selectedIds(), juce::StringArray (newId)) << c.id;

        if (c.id == "Gain2")
        {
            EXPECT_EQ (newId, "Gain2");
        }
    }
}

// The first copy may keep its id because "mod" is still free, while the second has to be renamed
// together with its child. A connection that kept the old id would then point into the first copy.
TEST (KeyboardPopup, AClipboardSnippetAddedTwiceGetsNewIdsAndItsReferencesFollow)
{
    PopupRig r (snippetText (modulatedSnippet()));
    const auto& entries = r.popup->getList().getEntries();
    ASSERT_EQ (entries[0].type, KeyboardPopup::PopupList::clipboardEntry);
    EXPECT_EQ (entries[0].name, "mod");

    r.popup->addNode (entries[0].id);
    // Posted before the first step has run, so both wait in the queue; the ids must be chosen when
    // a step runs, when the first copy is already there.
    r.popup->addNode (entries[0].id);
    ASSERT_TRUE (r.waitForFinish (2)) << "waited 5 s for both add steps";

    const auto ids = r.childIds();
    ASSERT_EQ (ids.size(), 5);
    const auto first = ids[3], second = ids[4];
    EXPECT_EQ (first, "mod");
    EXPECT_NE (second, first);
    // The steps run in order and each selects its node alone, so the second copy remains.
    EXPECT_EQ (r.selectedIds(), juce::StringArray (second));

    for (const auto& id : { first, second })
    {
        auto tree = r.rig[id]->getValueTree();
        const auto child = tree.getChildWithName (kids::Nodes).getChild (0)[kids::ID].toString();
        // The path to the macro's first connection, and there the id of the node it drives.
        const auto target = tree.getChildWithName (kids::Parameters).getChild (0).getChildWithName (kids::Connections).getChild (0)[kids::NodeId].toString();
        EXPECT_EQ (target, child) << id;
        EXPECT_NE (r.rig.net->getNodeForId (child), nullptr);
    }

    // Checks the children against each other: with equal ids both targets above would look right
    // and still mean the same node.
    EXPECT_NE (r.rig[first]->getValueTree().getChildWithName (kids::Nodes).getChild (0)[kids::ID],
               r.rig[second]->getValueTree().getChildWithName (kids::Nodes).getChild (0)[kids::ID]);
}

// An add step is posted, so the popup may be gone when it runs. The step must carry what it needs
// itself and may call back only if the popup still exists.
TEST (KeyboardPopup, ThePostedAddRunsAfterThePopupIsDeleted)
{
    PopupRig r ({}, 0);
    r.popup->setSearchText ("math.mul");
    EXPECT_TRUE (r.key (juce::KeyPress::returnKey));
    // No message has been run since the Return key, so the add step is still waiting here.
    // waitForFinish() cannot be used any more, and the test watches the container instead.
    r.popup.reset();

    ASSERT_TRUE (pumpUntilTrue ([&] { return r.childIds().size() == 4; }, 5000)) << "waited 5 s for the add step";
    EXPECT_EQ (r.rig[r.childIds()[0]]->getValueTree()[kids::FactoryPath].toString(), "math.mul");
    EXPECT_EQ (r.finished, 0); // no popup to call back

    // The callback may remove the popup, as the window that shows it does.
    PopupRig closing;
    bool called = false;
    // Here the popup is deleted from inside its own callback, so the code that calls it must not
    // touch the popup afterwards.
    closing.popup->setFinishCallback ([&] (KeyboardPopup&) { called = true; closing.popup.reset(); });
    EXPECT_FALSE (closing.key (juce::KeyPress::escapeKey));
    ASSERT_TRUE (pumpUntilTrue ([&] { return called; }, 5000)) << "waited 5 s for the escape's add step";
    EXPECT_EQ (closing.popup, nullptr);

    // A container that is gone too: nothing happens.
    PopupRig gone ({}, 0);
    gone.popup->addNode ("math.mul");
    gone.popup.reset();
    // The step is still queued while its container is removed. There is no value left to check:
    // the test passes if the step runs without reaching for the deleted container.
    gone.rig.processor->clearAllNetworks();
    pumpFor (30);
}

TEST (KeyboardPopup, DeletingAnUnusedNodeRemovesItsRowAfterTheRebuild)
{
    PopupRig r;
    auto* row = r.popup->getList().getItems()[0];
    ASSERT_EQ (row->getEntry().name, "Gain2");
    ASSERT_NE (row->getDeleteButton(), nullptr);

    // The click arrives through the message loop, and the row disappears only in a later rebuild,
    // so the test waits for the two separately. The row pointer must not be used after that,
    // because the rebuild replaces the rows.
    row->getDeleteButton()->triggerClick();
    ASSERT_TRUE (pumpUntilTrue ([&] { return r.rig.net->getNodeForId ("Gain2") == nullptr; }, 2000))
        << "waited 2 s for the click";
    EXPECT_FALSE (r.rig.net->getListOfUnusedNodeIds().contains ("Gain2"));

    ASSERT_TRUE (pumpUntilTrue ([&] { return ! r.rowNames().contains ("Gain2"); }, 2000)) << "waited 2 s for the rebuild";
    EXPECT_EQ (r.popup->getList().getEntries()[0].type, KeyboardPopup::PopupList::nodeType);
}

//==============================================================================
TEST (KeyboardPopup, ThePreviewNodeStaysOutOfTheNetworkAndIsReplaced)
{
    PopupRig r;
    auto& p = *r.popup;
    const auto listBefore = r.rig.net->getNodeList().size();
    const auto unusedBefore = r.rig.net->getListOfUnusedNodeIds();

    // With an empty history, the canUndo() check below speaks for the preview alone and not for
    // the creation of Gain2.
    if (auto* um = r.rig.net->getUndoManager())
        um->clearUndoHistory();

    p.setSearchText ("core.oscillator");
    auto* creator = p.getPreviewCreator();
    ASSERT_NE (creator, nullptr);
    // A weak pointer, so that the test can see when the popup deletes the temporary node.
    NodeBase::WeakPtr preview (creator->getNode());
    ASSERT_NE (preview.get(), nullptr);

    // The temporary node is registered with the creator's own holder in place of the network,
    // which is why the network's lists do not change.
    EXPECT_EQ (creator->getHolder().getNodeList().size(), 1);
    EXPECT_TRUE (creator->getHolder().getNodeList().contains (preview.get()));
    EXPECT_FALSE (r.rig.net->getNodeList().contains (preview.get()));
    EXPECT_EQ (r.rig.net->getNodeList().size(), listBefore);
    EXPECT_EQ (r.rig.net->getListOfUnusedNodeIds(), unusedBefore);
    EXPECT_EQ (preview->getLastSpecs().numChannels, 0); // never prepared
    EXPECT_FALSE (r.rig.net->getErrorList().hasErrors());
    EXPECT_TRUE (r.rig.net->getUndoManager() == nullptr || ! r.rig.net->getUndoManager()->canUndo());
    EXPECT_EQ (p.getOneLiner()->text, preview->getNodeDescription());

    // Values inside the ranges; stepped ones on their interval.
    ASSERT_GT (preview->getNumParameters(), 0);
    int stepped = 0, skewed = 0;

    for (int i = 0; i < preview->getNumParameters(); ++i)
    {
        auto* parameter = preview->getParameterFromIndex (i);
        const auto range = ParameterRange::fromValueTree (parameter->getTreeWithValue());
        const auto v = (double) parameter->getTreeWithValue()[kids::Value];
        EXPECT_GE (v, range.rng.start - 1.0e-9) << parameter->getId();
        EXPECT_LE (v, range.rng.end + 1.0e-9) << parameter->getId();

        // Skewed parameters are left out of the interval check, as in the test of
        // getRandomValue(), and are merely counted.
        if (range.rng.skew != 1.0)
            ++skewed;
        else if (range.rng.interval != 0.0)
        {
            ++stepped;
            EXPECT_NEAR (std::fmod (v, range.rng.interval), 0.0, 1.0e-9) << parameter->getId();
        }
    }

    // Makes sure that the node has at least one stepped or skewed parameter, so that the loop did
    // more than check plain ranges.
    EXPECT_GT (stepped + skewed, 0);

    // The header in the darker hue of the "core" tag.
    auto* component = dynamic_cast<NodeComponent*> (creator->getComponent());
    ASSERT_NE (component, nullptr);
    const auto& tags = p.getTagList();
    const auto header = KeyboardPopup::TagList::getHeaderColour (tags.indexOf ("core"), tags.getTags().size());
    EXPECT_EQ (preview->getColour(), header);
    EXPECT_EQ (component->getHeader().getColour(), header);

    // The picture comes after 60 ms; the component goes then.
    EXPECT_FALSE (p.getPreviewImage().isValid());
    ASSERT_TRUE (pumpUntilTrue ([&] { return p.getPreviewImage().isValid(); }, 5000)) << "waited 5 s for the picture";
    // The component is needed only for taking the picture; the node itself stays until another row
    // is chosen.
    EXPECT_EQ (creator->getComponent(), nullptr);
    EXPECT_NE (preview.get(), nullptr);

    // Another row replaces the creator and deletes the old node.
    p.setSearchText ("math.mul");
    ASSERT_NE (p.getPreviewCreator(), nullptr);
    EXPECT_EQ (preview.get(), nullptr);
    EXPECT_EQ (p.getPreviewCreator()->getHolder().getNodeList().size(), 1);
    EXPECT_TRUE (p.getPreviewImage().isValid()); // the old picture stays until the new one

    // An unused node is pictured as it is; a project type gets no node.
    p.setSearchText ("ain");
    ASSERT_NE (p.getPreviewCreator(), nullptr);
    // Gain2 belongs to the network already, so the creator points to it and its own holder stays
    // empty. Replacing this creator therefore must not delete the node.
    EXPECT_EQ (p.getPreviewCreator()->getNode(), r.rig.net->getNodeForId ("Gain2"));
    EXPECT_EQ (p.getPreviewCreator()->getHolder().getNodeList().size(), 0);

    KeyboardPopup::ImagePreviewCreator project (p, "project.anything");
    EXPECT_EQ (project.getNode(), nullptr);
    EXPECT_EQ (project.getComponent(), nullptr);
    // Without a node there is nothing to picture, so the timer is not started.
    EXPECT_FALSE (project.isTimerRunning());
    // Repeated after the previews above: the temporary nodes left nothing behind in the network's
    // list.
    EXPECT_EQ (r.rig.net->getNodeList().size(), listBefore);
}

TEST (KeyboardPopup, OverTheGraphViewportMatchesTheStoredPicture)
{
    KnobRig rig (popupNetwork());
    const TestClipboard clipboard;
    auto g = std::make_unique<DspNetworkGraph> (rig.net);
    auto viewport = std::make_unique<vantor::ZoomableViewport> (std::move (g));
    viewport->setSize (1800, 900);

    // The preview's knobs show random values, so without a fixed seed the picture would differ in
    // each run.
    juce::Random seeded (42);
    auto owned = std::make_unique<KeyboardPopup> (rig["net"], -1);
    auto* popup = owned.get();
    popup->setRandomSource (seeded);
    // The viewport takes ownership here. The plain pointer stays usable until the modal window is
    // set to null at the end.
    viewport->setCurrentModalWindow (std::move (owned));
    ASSERT_NE (viewport->getModalHolder(), nullptr);
    ASSERT_EQ (viewport->getModalHolder()->getContent(), popup);

    popup->setSearchText ("osc");
    // The search highlights the first row, so one press of the down key leads to index 1.
    EXPECT_TRUE (popup->keyPressed (juce::KeyPress (juce::KeyPress::downKey), &popup->getSearchField()));
    EXPECT_EQ (popup->getList().getSelectedIndex(), 1);
    ASSERT_TRUE (pumpUntilTrue ([&] { return popup->getPreviewImage().isValid(); }, 5000)) << "waited 5 s for the picture";
    pumpFor (30);

    // The popup as the viewport shows it: in its modal frame.
    auto* frame = viewport->getModalHolder();
    const auto image = frame->createComponentSnapshot (frame->getLocalBounds(), true, 1.0f);
    const auto error = vantor::test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/images"),
                                                            vantor::test::testHome().getChildFile ("keyboard-popup-renders"),
                                                            "keyboard-popup-osc");
    EXPECT_TRUE (error.isEmpty()) << error;

    // The typed text stands out from the light field (a few text pixels
    // are within the picture's tolerance, so they are looked at here).
    const auto field = frame->getLocalArea (&popup->getSearchField(), popup->getSearchField().getLocalBounds()).reduced (4);
    ASSERT_FALSE (field.isEmpty());
    // Each starts at the opposite extreme, so the first pixel sets both. A field of a single
    // colour leaves a difference of 0 and fails.
    float darkest = 1.0f, lightest = 0.0f;

    for (int y = field.getY(); y < field.getBottom(); ++y)
        for (int x = field.getX(); x < field.getRight(); ++x)
        {
            const auto b = image.getPixelAt (x, y).getPerceivedBrightness();
            darkest = juce::jmin (darkest, b);
            lightest = juce::jmax (lightest, b);
        }

    EXPECT_GT (lightest - darkest, 0.5f) << "the search text is hardly visible on its field";

    viewport->setCurrentModalWindow (nullptr);
    viewport.reset();
}

} // namespace nodalis::test

namespace nodalis::test
{
// A host may drop the network while the popup still shows: the temporary
// node and the preview's timer outlive it without touching it.
TEST (KeyboardPopup, TheNetworkGoesBeforeThePopupWithAPreviewPending)
{
    // Held by pointer so that the test can drop the network while the popup lives on.
    auto rig = std::make_unique<KnobRig> (popupNetwork());
    const TestClipboard clipboard;
    auto popup = std::make_unique<KeyboardPopup> ((*rig)["net"], -1);
    popup->setSearchText ("core.oscillator");
    ASSERT_NE (popup->getPreviewCreator(), nullptr);
    ASSERT_NE (popup->getPreviewCreator()->getNode(), nullptr);
    rig.reset();
    // The popup does not keep the network alive, and getNetwork() gives null once it is gone.
    ASSERT_EQ (popup->getNetwork(), nullptr);
    // Longer than the 60 ms the picture waits, so the timer falls due in this time.
    pumpFor (100); // the picture's timer runs with the network gone
    // A search now runs without a network behind it, and replacing or deleting the preview must
    // not need one either.
    popup->setSearchText ("math");
    popup.reset();
}
}
