// The modulator output plotter: its buffer and menu, freezing, the labels
// and the readout, a modulator attached to it, and its renders on a fixed
// ramp (compared with tests/ui/editors/images at the in-process tolerance:
// per channel within 8, at most 0.5 % of the pixels outside).

#include "ui/views/displays/Plotter.h"

#include "core/tree/modulation/Modulation.h"

#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantor::test
{
namespace
{

// The smallest modulation: its plotter side only.
struct PlotModulation : public Modulation
{
    PlotModulation() : Modulation (GainMode) {}
    Processor* getProcessor() override { return nullptr; }
};

juce::StringArray tickedItems (const juce::PopupMenu& m)
{
    juce::StringArray ticked;

    for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        if (it.getItem().isTicked)
            ticked.add (it.getItem().text);

    return ticked;
}

juce::MouseEvent moveTo (juce::Component& c, juce::Point<float> at)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, juce::MouseInputSource::defaultPressure, 0, 0,
                             0, 0, &c, &c, now, at, now, 0, false);
}

// The plotter's read buffer filled with a ramp from 0 to 1 (or -1 to 1).
void fillRamp (Plotter& p, bool bipolar)
{
    auto* rb = p.getRingBuffer();
    {
        const juce::ScopedLock sl (rb->getWriterLock());
        auto& b = rb->getReadBuffer();

        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const auto x = (float) i / (float) (b.getNumSamples() - 1);
            b.setSample (0, i, bipolar ? 2.0f * x - 1.0f : x);
        }
    }

    p.refresh();
}

//==============================================================================
TEST (Plotter, HoldsOneSecondAndItsMenuResizesAndFreezes)
{
    Plotter p (nullptr);
    EXPECT_EQ (p.getName(), "Plotter");
    EXPECT_EQ (p.getWidth(), 380);
    EXPECT_EQ (p.getRingBuffer()->getWriteBuffer().getNumSamples(), 5512);
    EXPECT_EQ (p.getRingBuffer()->getWriteBuffer().getNumChannels(), 1);
    EXPECT_EQ (tickedItems (p.createMenu()).joinIntoString (","), "1 Second");

    // Values in, then four seconds: longer and cleared.
    std::vector<float> values (1000, 0.75f);
    p.addValues (values.data(), 0, (int) values.size());
    EXPECT_GT (p.getRingBuffer()->getWriteBuffer().getMagnitude (0, 0, 5512), 0.5f);

    p.handleMenuResult (Plotter::FourSeconds);
    const auto& ring = p.getRingBuffer()->getWriteBuffer();
    EXPECT_EQ (ring.getNumSamples(), 22048);
    EXPECT_EQ (ring.getMagnitude (0, 0, ring.getNumSamples()), 0.0f);
    EXPECT_EQ (tickedItems (p.createMenu()).joinIntoString (","), "4 Seconds");

    p.handleMenuResult (Plotter::TwoSeconds);
    EXPECT_EQ (p.getRingBuffer()->getWriteBuffer().getNumSamples(), 11024);

    // Freeze: ticked, the plot stays.
    fillRamp (p, false);
    const auto plotted = p.getPlotPath().toString();
    p.handleMenuResult (Plotter::FreezeId);
    EXPECT_TRUE (p.isFrozen());
    EXPECT_EQ (tickedItems (p.createMenu()).joinIntoString (","), "Freeze,2 Seconds");

    fillRamp (p, true);
    EXPECT_EQ (p.getPlotPath().toString(), plotted);

    p.handleMenuResult (Plotter::FreezeId);
    fillRamp (p, true);
    EXPECT_NE (p.getPlotPath().toString(), plotted);

    // An unknown item changes nothing.
    p.handleMenuResult (3);
    EXPECT_EQ (p.getRingBuffer()->getWriteBuffer().getNumSamples(), 11024);
}

TEST (Plotter, LabelsAndReadoutFollowTheMode)
{
    Plotter p (nullptr);
    EXPECT_EQ (p.getTopLabel(), "100%");
    EXPECT_EQ (p.getBottomLabel(), "0%");

    p.setMode (1);
    EXPECT_EQ (p.getTopLabel(), "100%");
    EXPECT_EQ (p.getBottomLabel(), "-100%");

    // The readout: 1 - 2 y / height in the bipolar mode, inside the bounds
    // near the top-left corner.
    juce::String text;
    p.mouseMove (moveTo (p, { 2.0f, 2.0f }));
    const auto box = p.getReadoutBox (&text);
    EXPECT_FALSE (box.isEmpty());
    EXPECT_TRUE (p.getLocalBounds().contains (box)) << box.toString();
    EXPECT_EQ (text, "98%");

    p.setMode (0);
    p.mouseMove (moveTo (p, { 190.0f, 150.0f }));
    p.getReadoutBox (&text);
    EXPECT_EQ (text, "25%");

    // Near the bottom-right corner it stays inside as well.
    p.mouseMove (moveTo (p, { 379.0f, 199.0f }));
    EXPECT_TRUE (p.getLocalBounds().contains (p.getReadoutBox()));

    // Leaving clears it; a locked position stays.
    p.mouseExit (moveTo (p, { 0.0f, 0.0f }));
    EXPECT_TRUE (p.getReadoutBox().isEmpty());

    // A plotter without height shows none (and paints).
    p.setSize (100, 0);
    p.mouseMove (moveTo (p, { 10.0f, 5.0f }));
    EXPECT_TRUE (p.getReadoutBox().isEmpty());

    juce::Image image (juce::Image::ARGB, 100, 1, true);
    juce::Graphics g (image);
    p.paint (g);

    // A value-to-text function of one's own.
    p.setValueToText ([] (float v) { return juce::String (v, 2); });
    EXPECT_EQ (p.getTopLabel(), "1.00");
}

TEST (Plotter, AnAttachedModulationWritesIntoItUntilItGoes)
{
    PlotModulation mod;
    std::vector<float> values (64);

    for (size_t i = 0; i < values.size(); ++i)
        values[i] = (float) i / 64.0f;

    // Without a plotter nothing is written anywhere.
    mod.pushPlotterValues (values.data(), 0, 64);

    auto p = std::make_unique<Plotter> (nullptr);
    mod.setPlotter (p.get());
    EXPECT_EQ (mod.getPlotter(), p.get());

    mod.pushPlotterValues (values.data(), 16, 48);
    EXPECT_EQ (p->getRingBuffer()->getNumAvailable(), 48);
    EXPECT_EQ (p->getRingBuffer()->getWriteBuffer().getSample (0, 47), values[63]);

    // Detached: the plotter gets nothing more.
    mod.setPlotter (nullptr);
    mod.pushPlotterValues (values.data(), 0, 64);
    EXPECT_EQ (p->getRingBuffer()->getNumAvailable(), 48);

    // Attached again, then deleted: the modulation lets go of it.
    mod.setPlotter (p.get());
    p.reset();
    EXPECT_EQ (mod.getPlotter(), nullptr);
    mod.pushPlotterValues (values.data(), 0, 64);

    // A plotter that outlives its modulation keeps no callback into it.
    auto q = std::make_unique<Plotter> (nullptr);
    {
        PlotModulation shortLived;
        shortLived.setPlotter (q.get());
    }
    q.reset();
}

TEST (Plotter, AModulationTakingOverAPlotterDetachesTheOneBefore)
{
    std::vector<float> values (32, 0.25f);
    auto p = std::make_unique<Plotter> (nullptr);

    // The second modulation takes the plotter over: the first writes no more
    // and no longer holds it once the plotter goes.
    PlotModulation first, second;
    first.setPlotter (p.get());
    second.setPlotter (p.get());
    EXPECT_EQ (first.getPlotter(), nullptr);
    EXPECT_EQ (second.getPlotter(), p.get());

    first.pushPlotterValues (values.data(), 0, 32);
    EXPECT_EQ (p->getRingBuffer()->getNumAvailable(), 0);
    second.pushPlotterValues (values.data(), 0, 32);
    EXPECT_EQ (p->getRingBuffer()->getNumAvailable(), 32);

    // A third one takes it over and goes: the plotter keeps no callback
    // into it, and the second one attached again is detached when the
    // plotter goes.
    {
        PlotModulation third;
        third.setPlotter (p.get());
        EXPECT_EQ (second.getPlotter(), nullptr);
    }

    second.setPlotter (p.get());
    EXPECT_EQ (second.getPlotter(), p.get());
    p.reset();
    EXPECT_EQ (second.getPlotter(), nullptr);
    EXPECT_EQ (first.getPlotter(), nullptr);
}

TEST (Plotter, RendersAFixedRampInBothModes)
{
    for (int mode : { 0, 1 })
    {
        Plotter p (nullptr);
        p.setMode (mode);
        p.setColour (Plotter::backgroundColour, juce::Colour (0xff202020));
        fillRamp (p, mode != 0);

        const auto image = p.createComponentSnapshot (p.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
        EXPECT_EQ (checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/editors/images"),
                                          testHome().getChildFile ("plotter-renders"), "plotter-ramp-mode" + juce::String (mode)),
                   "");
    }
}

} // namespace
} // namespace vantor::test
