// The modulation drag handle's drawing: its text, its second icon for an
// output that is not normalised, its layout, its colours and its drag
// image.

#include "nodes/control/ControlEditors.h"
#include "nodes/graph/ModulationSourceBaseComponent.h"
#include "nodes/network/WrapperNode.h"
#include "tests/nodes/generators/GeneratorTestSupport.h"
#include "tests/nodes/routing/RoutingNodeTestSupport.h"

#include <gtest/gtest.h>

namespace nodalis::test
{
namespace
{

juce::Image paint (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

// The drawn pixels of the area.
int drawnPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    return n;
}

// Equal within the rounding of premultiplied pixels.
bool nearColour (juce::Colour a, juce::Colour b)
{
    return a.getAlpha() == b.getAlpha() && std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3
           && std::abs (a.getBlue() - b.getBlue()) <= 3;
}

} // namespace

TEST (ModulationDragHandle, TheTextShowsWhereItFitsAndTheLayoutPlacesTheCableEnd)
{
    ModulationSourceBaseComponent handle (nullptr);
    EXPECT_EQ (handle.getBounds(), juce::Rectangle<int> (0, 0, 256, 28));
    EXPECT_EQ ((double) handle.getProperties()["circleOffsetX"], 20.0 * 0.5 + 4.0 - 128.0);
    EXPECT_EQ ((double) handle.getProperties()["circleOffsetY"], -17.0);

    // The text lies between the icon (x < 28) and the right end.
    EXPECT_GT (drawnPixels (paint (handle), { 60, 8, 140, 12 }), 50) << "Drag to modulation target";
    EXPECT_TRUE (ModulationSourceBaseComponent::textFits (254.0f, ModulationSourceBaseComponent::getDefaultText()));

    handle.setSize (100, 28);
    EXPECT_FALSE (ModulationSourceBaseComponent::textFits (98.0f, ModulationSourceBaseComponent::getDefaultText()));
    EXPECT_EQ (drawnPixels (paint (handle), { 30, 6, 60, 16 }), 0) << "no text in a narrow handle";
    EXPECT_GT (drawnPixels (paint (handle), { 4, 4, 20, 20 }), 20) << "the icon stays";

    struct Case { bool over, down; juce::uint32 colour; };

    for (const auto& c : { Case { false, false, 0xff717171 },
                           Case { true, false, juce::Colour (0xff717171).withMultipliedBrightness (1.4f).getARGB() },
                           Case { true, true, juce::Colour (0xff717171).withMultipliedBrightness (1.4f).withMultipliedBrightness (1.4f).getARGB() } })
        EXPECT_EQ (ModulationSourceBaseComponent::getHandleColour (c.over, c.down).getARGB(), c.colour) << c.over << c.down;

    EXPECT_NE (juce::Colour (0xff717171).withMultipliedBrightness (1.4f).getARGB(), 0xff717171u);
}

TEST (ModulationDragHandle, TheSecondIconShowsForASourceWhoseOutputIsNotNormalised)
{
    struct Case { const char* type; bool unscaled; };

    for (const auto& c : { Case { "control.pma", false }, Case { "control.pma_unscaled", true }, Case { "control.tempo_sync", true } })
    {
        SCOPED_TRACE (c.type);
        LibraryNetwork net (false);
        auto n = net.create<control::Factory> (c.type);
        ASSERT_NE (dynamic_cast<ModulationSourceNode*> (n.get()), nullptr);

        ModulationSourceBaseComponent handle (nullptr);
        handle.setSourceNode (n.get());
        EXPECT_EQ (handle.getSourceNode(), n.get());
        EXPECT_EQ (handle.showsUnscaledIcon(), c.unscaled);

        // The right end's square: x 232 ... 252.
        EXPECT_EQ (drawnPixels (paint (handle), { 234, 6, 16, 16 }) > 20, c.unscaled);

        n = nullptr;
        EXPECT_EQ (handle.getSourceNode(), nullptr) << "held weakly";
        EXPECT_FALSE (handle.showsUnscaledIcon());
    }

    // A node that is no modulation source gives no source.
    LibraryNetwork net (false);
    auto n = net.create<math::Factory> ("math.add");
    ASSERT_NE (n, nullptr);
    ModulationSourceBaseComponent handle (nullptr);
    handle.setSourceNode (n.get());
    EXPECT_EQ (handle.getSourceNode(), nullptr);
}

TEST (ModulationDragHandle, AContainersHandleDragsItsLockedModulationChild)
{
    RoutingNetwork with ({ node ("g", "core.gain"), node ("lm", "control.locked_mod") });
    ModulationSourceBaseComponent handle (nullptr);
    handle.setSourceNode (with->getRootNode());
    EXPECT_EQ (handle.getSourceNode(), with["lm"]);

    RoutingNetwork without ({ node ("g", "core.gain") });
    handle.setSourceNode (without->getRootNode());
    EXPECT_EQ (handle.getSourceNode(), nullptr);
}

TEST (ModulationDragHandle, TheDragImageIsASquareOf28PixelsTimesTheDisplayScale)
{
    struct Case { double scale; int size; };

    for (const auto& c : { Case { 1.0, 28 }, Case { 2.0, 56 }, Case { 1.5, 42 }, Case { 0.0, 28 }, Case { std::nan (""), 28 } })
    {
        const auto image = ModulationSourceBaseComponent::createDragImageStatic (true, c.scale);
        EXPECT_EQ (image.getWidth(), c.size) << c.scale;
        EXPECT_EQ (image.getHeight(), c.size) << c.scale;
        EXPECT_GT (drawnPixels (image, image.getBounds()), 0) << "the icon";
    }

    const auto plain = ModulationSourceBaseComponent::createDragImageStatic (false, 2.0);
    EXPECT_EQ (plain.getWidth(), 56);
    EXPECT_EQ (drawnPixels (plain, plain.getBounds()), 0) << "transparent: the graph draws the cable";

    // The icon's fill: white at 0xe6 where it covers a pixel entirely (the
    // centre dot).
    EXPECT_TRUE (nearColour (ModulationSourceBaseComponent::createDragImageStatic (true, 2.0).getPixelAt (28, 28),
                             juce::Colours::white.withAlpha ((juce::uint8) 0xe6)));
    EXPECT_EQ (ModulationSourceBaseComponent::createDragImageStatic (true).getWidth() % 28, 0);
}

} // namespace nodalis::test
