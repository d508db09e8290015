// The analyser display base: the module it finds (an analyser effect only,
// none once the module is gone), its colours from the analyser panel that
// hosts it however far up, and the grey it falls back to alone; with renders
// of a display drawing its two item colours inside a panel and alone,
// compared with the PNGs in tests/ui/views/images at the harness's snapshot
// tolerance (per channel within 16, at most 0.2 % of the pixels outside).

#include "ui/views/displays/AudioAnalyserComponent.h"

#include "modules/effects/AnalyserEffect.h"
#include "modules/effects/routing/EmptyFX.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "ui/floating/tiles/FloatingTile.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor::test
{
namespace
{

// A display that shows its first item colour on the left half and its
// second on the right half, over its background.
struct ItemColourDisplay : public AudioAnalyserComponent
{
    explicit ItemColourDisplay (Processor* p = nullptr) : AudioAnalyserComponent (p) {}

    void paint (juce::Graphics& g) override
    {
        g.fillAll (getColourForAnalyser (bgColour));
        auto area = getLocalBounds().reduced (10);
        g.setColour (getColourForAnalyser (itemColour1));
        g.fillRect (area.removeFromLeft (area.getWidth() / 2));
        g.setColour (getColourForAnalyser (itemColour2));
        g.fillRect (area);
    }
};

// A display two levels below an analyser panel (panel, holder, display).
struct PanelFixture
{
    PanelFixture()
    {
        panel.getColourHolder().setColour (FloatingTileContent::ColourHolder::bgColour, juce::Colour (0xff102030));
        panel.getColourHolder().setColour (FloatingTileContent::ColourHolder::itemColour1, juce::Colour (0xffe04040));
        panel.getColourHolder().setColour (FloatingTileContent::ColourHolder::itemColour2, juce::Colour (0xff40c0e0));
        panel.getColourHolder().setColour (FloatingTileContent::ColourHolder::textColour, juce::Colour (0xff00ff00));
        panel.getColourHolder().setColour (FloatingTileContent::ColourHolder::itemColour3, juce::Colour (0xff0000ff));

        panel.setBounds (0, 0, 120, 60);
        holder.setBounds (panel.getLocalBounds());
        display.setBounds (holder.getLocalBounds());
        panel.addAndMakeVisible (holder);
        holder.addAndMakeVisible (display);
    }

    AudioAnalyserComponent::Panel panel { nullptr };
    juce::Component holder;
    ItemColourDisplay display;
};

juce::String matchesReference (juce::Component& c, const juce::String& name)
{
    const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
    const ImageTolerance tolerance { snapshotTolerance.channel, snapshotTolerance.maxOutsideFraction };
    return checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/views/images"),
                                  testHome().getChildFile ("analyser-renders"), name, tolerance);
}

TEST (AudioAnalyserComponent, FindsOnlyAnAnalyserEffectAndNoneOnceItIsGone)
{
    TreeTestController mc;
    auto analyser = std::make_unique<AnalyserEffect> (&mc, "Analyser");
    auto other = std::make_unique<EmptyFX> (&mc, "Empty");

    ItemColourDisplay onAnalyser (analyser.get());
    ItemColourDisplay onOther (other.get());
    ItemColourDisplay onNothing;

    const struct
    {
        const char* name;
        const ItemColourDisplay& display;
        Processor* module;
        AnalyserEffect* found;
    } cases[] = {
        { "analyser", onAnalyser, analyser.get(), analyser.get() },
        { "other type", onOther, other.get(), nullptr },
        { "empty reference", onNothing, nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.display.getProcessor(), c.module) << c.name;
        EXPECT_EQ (c.display.getAnalyser(), c.found) << c.name;
    }

    analyser.reset();
    other.reset();
    EXPECT_EQ (onAnalyser.getProcessor(), nullptr);
    EXPECT_EQ (onAnalyser.getAnalyser(), nullptr);
    EXPECT_EQ (onOther.getAnalyser(), nullptr);
}

TEST (AudioAnalyserComponent, ColoursComeFromTheNearestAnalyserPanelElseTheDisplayItself)
{
    PanelFixture inPanel;

    // Alone, under a parent that sets colour 12 for itself: the display
    // takes only its own setting.
    juce::Component parent;
    ItemColourDisplay alone;
    parent.addAndMakeVisible (alone);
    parent.setColour (AudioAnalyserComponent::bgColour, juce::Colours::red);
    alone.setColour (AudioAnalyserComponent::bgColour, juce::Colour (0xff202020));

    // Alone: colour 12 starts as the engine's panel background; with that
    // setting removed it is the look-and-feel's, not the parent's red.
    ItemColourDisplay fresh;
    EXPECT_EQ (fresh.getColourForAnalyser (AudioAnalyserComponent::bgColour).getARGB(), GlobalPanelBackgroundColour);
    ItemColourDisplay unset;
    unset.removeColour (AudioAnalyserComponent::bgColour);
    parent.addAndMakeVisible (unset);

    const struct
    {
        int id;
        juce::uint32 inPanel, alone;
    } cases[] = {
        { 11, 0u, 0u },
        { 12, 0xff102030, 0xff202020 },
        { 13, 0xffe04040, 0xff555555 },
        { 14, 0xff40c0e0, 0xff555555 },
        { 15, 0u, 0u },
        { 0, 0u, 0u },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (inPanel.display.getColourForAnalyser (c.id).getARGB(), c.inPanel) << c.id;
        EXPECT_EQ (alone.getColourForAnalyser (c.id).getARGB(), c.alone) << c.id;
    }

    EXPECT_EQ (unset.getColourForAnalyser (AudioAnalyserComponent::bgColour),
               unset.getLookAndFeel().findColour (AudioAnalyserComponent::bgColour));
    EXPECT_NE (unset.getColourForAnalyser (AudioAnalyserComponent::bgColour), juce::Colours::red);

    // A panel's own colour setting for 12 is not what the display takes:
    // the panel's background from its colour set is.
    inPanel.panel.setColour (AudioAnalyserComponent::bgColour, juce::Colours::red);
    EXPECT_EQ (inPanel.display.getColourForAnalyser (12).getARGB(), 0xff102030u);

    // Taken out of the panel, the display is alone again.
    inPanel.holder.removeChildComponent (&inPanel.display);
    EXPECT_EQ (inPanel.display.getColourForAnalyser (13).getARGB(), 0xff555555u);
}

TEST (AudioAnalyserComponent, TheAnalyserPanelIsAFloatingTilePanel)
{
    FloatingTile tile (nullptr, nullptr, {});
    tile.setSize (200, 100);
    tile.setContent (std::make_unique<AudioAnalyserComponent::Panel> (&tile));

    auto* panel = dynamic_cast<AudioAnalyserComponent::Panel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getTypeId(), juce::Identifier ("AudioAnalyser"));

    // Its colours are the layout's "ColourData".
    panel->fromDynamicObject (juce::JSON::parse (R"({"ColourData": {"bgColour": "ff010203", "itemColour1": "ff040506",
                                                                     "itemColour2": "ff070809"}})"));
    ItemColourDisplay display;
    panel->addAndMakeVisible (display);

    EXPECT_EQ (display.getColourForAnalyser (12).getARGB(), 0xff010203u);
    EXPECT_EQ (display.getColourForAnalyser (13).getARGB(), 0xff040506u);
    EXPECT_EQ (display.getColourForAnalyser (14).getARGB(), 0xff070809u);
}

TEST (AudioAnalyserComponentSnapshots, ItemColoursInsideAnAnalyserPanelAndAlone)
{
    PanelFixture inPanel;
    EXPECT_EQ (matchesReference (inPanel.display, "analyser-display-in-panel"), "");

    ItemColourDisplay alone;
    alone.setBounds (0, 0, 120, 60);
    alone.setColour (AudioAnalyserComponent::bgColour, juce::Colour (0xff202020));
    EXPECT_EQ (matchesReference (alone, "analyser-display-alone"), "");
}

} // namespace
} // namespace vantor::test
