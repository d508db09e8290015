// The look of the data editors inside nodes (complex_ui_laf): the accent
// rule, the shapes of the table, slider pack, thumbnail and button drawing,
// the ring-buffer path alphas, and the display buffer's properties as a
// JSON popup.

#include "nodes/editor/NodeComponent.h"
#include "nodes/graph/editors/InNodeDataEditor.h"
#include "nodes/graph/editors/RingBufferPropertyEditor.h"
#include "nodes/network/WrapperNode.h"
#include "ui/editors/JSONEditor.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/tiles/FloatingTilePopup.h"
#include "tests/nodes/routing/RoutingNodeTestSupport.h"

#include <gtest/gtest.h>

namespace nodalis::test
{
namespace
{
using laf = data::ui::pimpl::complex_ui_laf;

juce::Image paintWith (int w, int h, const std::function<void (juce::Graphics&)>& f)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    f (g);
    return image;
}
} // namespace

TEST (InNodeDataLook, TheAccentIsTheSetColourElseTheNodesElseTheDefault)
{
    RoutingNetwork net ({ node ("a", "control.pma"), node ("b", "control.pma") });
    net["a"]->getValueTree().setProperty (ids::NodeColour, (juce::int64) 0xff3366ff, nullptr);

    struct Case
    {
        const char* node; // nullptr: outside any node component
        juce::uint32 accent, expected;
    };

    const Case cases[] = {
        { nullptr, 0, 0xffdadada },         // no node component
        { "b", 0, 0xffdadada },             // a node whose colour is transparent
        { "a", 0, 0xff3366ff },             // the node's colour
        { "a", 0xff00ff00, 0xff00ff00 },    // the set accent first
        { nullptr, 0x00ff0000, 0xffdadada }, // a transparent accent counts as none
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.node != nullptr ? c.node : "none") + " " + juce::String::toHexString ((int) c.accent));
        juce::Component editor;
        std::unique_ptr<NodeComponent> nc;

        if (c.node != nullptr)
        {
            nc = std::make_unique<NodeComponent> (net[c.node]);
            nc->addAndMakeVisible (editor);
        }

        laf l;
        l.accent = juce::Colour (c.accent);
        EXPECT_EQ (l.getAccentColour (editor).getARGB(), c.expected);

        if (nc != nullptr)
            nc->removeChildComponent (&editor);
    }
}

TEST (InNodeDataLook, TheShapesOfTheTableSliderPackThumbnailAndButton)
{
    // A point area 8 wide gives an 8 x 8 point whatever the first flag.
    for (bool edge : { false, true })
        EXPECT_EQ (laf::getPointArea ({ 10.0f, 20.0f, 8.0f, 30.0f }, edge), juce::Rectangle<float> (10.0f, 31.0f, 8.0f, 8.0f));

    EXPECT_EQ (laf::getPointArea ({ 0.0f, 0.0f, 40.0f, 40.0f }, true).getWidth(), 15.0f);
    EXPECT_EQ (laf::getPointArea ({ 0.0f, 0.0f, 40.0f, 40.0f }, false).getWidth(), 10.0f);

    // Separators every width / n from -1, while below width - 2.
    EXPECT_EQ (laf::getSliderPackSeparators (100, 4), juce::Array<float> ({ -1.0f, 24.0f, 49.0f, 74.0f }));
    EXPECT_TRUE (laf::getSliderPackSeparators (100, 0).isEmpty());

    // The ruler at 0.5 of a table 200 wide.
    EXPECT_EQ (laf::getRulerBand (200.0f, 80.0f, 0.5), juce::Rectangle<float> (90.0f, 0.0f, 20.0f, 80.0f));

    // Thumbnail text: "Drop..." centred, other text 10 units from the right.
    juce::Component thumbnail;
    thumbnail.setBounds (30, 0, 300, 100);
    const juce::Rectangle<float> area (0.0f, 10.0f, 120.0f, 20.0f);
    EXPECT_EQ (laf::getThumbnailTextBox (thumbnail, "Drop a file", area).getCentre(), area.getCentre());
    EXPECT_EQ (laf::getThumbnailTextBox (thumbnail, "sample.wav", area), juce::Rectangle<float> (200.0f, 10.0f, 120.0f, 25.0f));

    // A toggled-on 40 x 26 button fills (3, 3, 34, 20) with corner 10.
    EXPECT_EQ (laf::getButtonArea (40, 26), juce::Rectangle<float> (3.0f, 3.0f, 34.0f, 20.0f));
    EXPECT_EQ (laf::getButtonArea (4, 4), juce::Rectangle<float> (3.0f, 3.0f, 0.0f, 0.0f));

    juce::TextButton button ("B");
    button.setSize (40, 26);
    button.setToggleState (true, juce::dontSendNotification);
    laf l;
    l.accent = juce::Colour (0xffff0000);
    const auto on = paintWith (40, 26, [&] (juce::Graphics& g) { l.drawButtonBackground (g, button, {}, false, true); });
    EXPECT_EQ (on.getPixelAt (20, 4).getARGB(), 0xffff0000u) << "filled inside";
    EXPECT_EQ (on.getPixelAt (4, 4).getAlpha(), 0) << "the corner of radius 10 is round";
    EXPECT_EQ (on.getPixelAt (1, 13).getAlpha(), 0) << "3 px free at the edge";

    // The ruler's band and line.
    vantor::TableEditor te;
    te.setSize (200, 80);
    const auto ruler = paintWith (200, 80, [&] (juce::Graphics& g) { l.drawTableRuler (g, te, {}, 1.0f, 0.5); });
    EXPECT_NEAR (ruler.getPixelAt (100, 40).getAlpha(), 0xb2, 1) << "the line over the band";
    EXPECT_EQ (ruler.getPixelAt (95, 40).getAlpha(), 0x05);
    EXPECT_EQ (ruler.getPixelAt (85, 40).getAlpha(), 0);
}

TEST (InNodeDataLook, RingBufferPathAlphasHoldForEveryIndex)
{
    struct Case
    {
        int index;
        float alpha;
    };

    // Index 7 and beyond take the last alpha, a negative index the first.
    for (const auto& c : { Case { 0, 1.0f }, Case { 1, 0.5f }, Case { 2, 0.25f }, Case { 3, 0.125f }, Case { 4, 0.075f },
                           Case { 5, 0.03f }, Case { 7, 0.03f }, Case { 1000, 0.03f }, Case { -1, 1.0f } })
        EXPECT_FLOAT_EQ (laf::getPathAlpha (c.index), c.alpha) << c.index;

    // Drawn: the dots of index 7 at alpha 0.03 (8 as a byte).
    struct Display : public juce::Component,
                     public vantor::RingBufferComponentBase
    {
        void refresh() override {}
        juce::Colour getColourForAnalyserBase (int) override { return juce::Colours::white; }
    };

    Display d;
    laf l;
    l.accent = juce::Colour (0xffffffff);
    juce::RectangleList<float> dots;
    dots.add ({ 0.0f, 0.0f, 4.0f, 4.0f });
    const auto image = paintWith (4, 4, [&] (juce::Graphics& g) { l.drawGonioMeterDots (g, d, dots, 7); });
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 8);
}

TEST (InNodeDataLook, TheSliderPackDrawsItsSeparatorsAndTheTableItsBackground)
{
    laf l;
    l.accent = juce::Colour (0xffffffff);

    vantor::SliderPackData data;
    data.setNumSliders (4);
    vantor::SliderPack pack (&data);
    pack.setSize (100, 40);
    const auto image = paintWith (100, 40, [&] (juce::Graphics& g) { l.drawSliderPackBackground (g, pack); });

    EXPECT_EQ (image.getPixelAt (24, 20).getARGB(), 0xff060609u);
    EXPECT_EQ (image.getPixelAt (49, 20).getARGB(), 0xff060609u);
    EXPECT_EQ (image.getPixelAt (30, 20).getARGB(), 0xff262626u);

    vantor::TableEditor te;
    te.setSize (100, 40);
    const auto table = paintWith (100, 40, [&] (juce::Graphics& g) { l.drawTableBackground (g, te, { 0.0f, 0.0f, 100.0f, 40.0f }, 0.0); });
    EXPECT_EQ (table.getPixelAt (0, 0).getARGB(), 0xff060609u);
    EXPECT_EQ (table.getPixelAt (50, 20).getARGB(), 0xff262626u);
    EXPECT_FALSE (l.shouldClosePath());
}

//==============================================================================
TEST (InNodeDataLook, RingBufferPropertiesOpenAsJsonWhoseApplyWritesEachProperty)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("n1", "test.node") }));
    data::display_buffer_base<true> target;
    data::dynamic::displaybuffer display (target, 0);
    display.initialise (net["n1"]);
    auto* buffer = dynamic_cast<vantor::SimpleRingBuffer*> (display.getCurrentData());
    ASSERT_NE (buffer, nullptr);
    auto po = buffer->getPropertyObject();
    ASSERT_NE (po, nullptr);
    const auto names = po->getPropertyList();
    ASSERT_TRUE (names.contains ("BufferLength"));

    auto made = data::ui::pimpl::createRingBufferPropertiesEditor (*buffer);
    auto* json = dynamic_cast<vantor::JSONEditor*> (made.get());
    ASSERT_NE (json, nullptr);
    EXPECT_EQ (json->getWidth(), 500);
    EXPECT_EQ (json->getHeight(), 400);

    const auto shown = juce::JSON::parse (json->getText());
    for (const auto& id : names)
        EXPECT_EQ (shown[id], po->getProperty (id)) << id.toString();

    // Apply writes each property back.
    auto edited = juce::JSON::parse (json->getText());
    edited.getDynamicObject()->setProperty ("BufferLength", 4096);
    json->getDocument().replaceAllContent (juce::JSON::toString (edited));
    json->applyChanges();
    EXPECT_EQ ((int) po->getProperty ("BufferLength"), 4096);

    // A result that is no object changes nothing.
    json->getDocument().replaceAllContent ("[1024]");
    json->applyChanges();
    EXPECT_EQ ((int) po->getProperty ("BufferLength"), 4096);

    // In the root popup of the tile above the component; none without one.
    juce::Component loose;
    EXPECT_EQ (data::ui::pimpl::showRingBufferProperties (*buffer, loose), nullptr);

    vantor::FloatingTile root (nullptr, nullptr, juce::JSON::parse (R"({"Type": "Spacer"})"));
    root.setSize (800, 600);
    juce::Component button;
    button.setBounds (10, 10, 28, 28);
    root.addAndMakeVisible (button);
    auto* opened = data::ui::pimpl::showRingBufferProperties (*buffer, button);
    ASSERT_NE (opened, nullptr);
    ASSERT_NE (root.getCurrentFloatingTilePopup(), nullptr);
    EXPECT_EQ (root.getCurrentFloatingTilePopup()->getContent(), opened);
    EXPECT_EQ (opened->getWidth(), 500);
    root.showComponentInRootPopup (nullptr, nullptr, {});
    root.removeChildComponent (&button);

    // A slot without a ring buffer, or none, gives an empty property strip.
    data::ui::pimpl::RingBufferPropertyEditor none (nullptr);
    EXPECT_EQ (none.getNumItems(), 0);
}

} // namespace nodalis::test
