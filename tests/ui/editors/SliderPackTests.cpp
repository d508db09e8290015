// The slider-pack editor: its bars and their layout, drawing values with the
// mouse (drags, skipped bars, right-button lines, step-sequencer toggles,
// double clicks), the mouse-up mode with its single undoable edit, the
// flash of the displayed index, the value text, sizes and data that give
// nothing to divide by, and its default drawing.

#include "tests/ui/editors/SliderPackTestSupport.h"

#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "ui/data/Table.h"
#include "ui/lookandfeel/SpecialisedLookAndFeels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor::test
{

namespace
{
const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);

// The proportion a mouse at y gives on a pack of that height.
float heightAt (float y, float h) { return (h - y) / h; }
} // namespace

TEST (SliderPack, APackWithoutDataShows128BarsAtOne)
{
    SliderPack pack;
    ASSERT_NE (pack.getData(), nullptr);
    EXPECT_EQ (pack.getData()->getNumSliders(), 128);
    ASSERT_EQ (pack.getNumSliders(), 128);
    EXPECT_EQ (pack.getNumFlashValues(), 128);

    for (int i = 0; i < pack.getNumSliders(); ++i)
        ASSERT_EQ (pack.getSlider (i)->getValue(), 1.0) << i;

    EXPECT_EQ (pack.getSlider (5)->getComponentID(), "5");
    EXPECT_EQ (pack.getSlider (5)->getSliderStyle(), juce::Slider::LinearBarVertical);
    bool clicks = true, childClicks = true;
    pack.getSlider (5)->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks);
    EXPECT_EQ (pack.findColour (juce::Slider::thumbColourId), juce::Colour (0x99FFFFFF));
    EXPECT_EQ (pack.getSlider (5)->findColour (juce::Slider::thumbColourId), juce::Colour (0x99FFFFFF));
    EXPECT_EQ (pack.getSlider (5)->findColour (juce::Slider::textBoxOutlineColourId), juce::Colours::transparentBlack);
    EXPECT_NE (dynamic_cast<SliderPack::SliderLookAndFeel*> (&pack.getLookAndFeel()), nullptr);
}

TEST (SliderPack, TheBarsAreLaidOutEquallyOrByAWidthsArrayOfTheRightLength)
{
    struct Case
    {
        const char* name;
        int width, numSliders;
        juce::var widths;
        int bar;
        juce::Rectangle<int> expected;
    };

    const auto arrayOf = [] (std::initializer_list<double> v)
    {
        juce::Array<juce::var> a;

        for (auto x : v)
            a.add (x);

        return juce::var (a);
    };

    const Case cases[] = {
        { "16 bars on 100 px: bar 0", 100, 16, {}, 0, { 0, 0, 5, 50 } },
        { "16 bars on 100 px: bar 1", 100, 16, {}, 1, { 6, 0, 5, 50 } },
        { "16 bars on 100 px: the last", 100, 16, {}, 15, { 93, 0, 6, 50 } },
        { "widths of the wrong length", 100, 4, arrayOf ({ 0.0, 0.5, 1.0 }), 1, { 25, 0, 24, 50 } },
        { "widths: the first bar", 100, 4, arrayOf ({ 0.0, 0.5, 0.52, 0.8, 1.0 }), 0, { 0, 0, 50, 50 } },
        { "widths: a pair closer than 5 px", 100, 4, arrayOf ({ 0.0, 0.5, 0.52, 0.8, 1.0 }), 1, { 50, 0, 5, 50 } },
        { "widths: placed after the short one", 100, 4, arrayOf ({ 0.0, 0.5, 0.52, 0.8, 1.0 }), 2, { 55, 0, 28, 50 } },
        { "widths beyond 0 ... 1 are limited", 100, 2, arrayOf ({ -3.0, 0.5, 7.0 }), 1, { 50, 0, 50, 50 } },
    };

    for (const auto& c : cases)
    {
        SliderPackFixture f (c.width, 50, c.numSliders);

        if (! c.widths.isVoid())
            f.pack->setSliderWidths (c.widths);

        ASSERT_EQ (f.pack->getNumSliders(), c.numSliders) << c.name;
        EXPECT_EQ (f.pack->getSlider (c.bar)->getBounds(), c.expected) << c.name;
    }
}

TEST (SliderPack, DraggingAcrossBarsDrawsTheirValuesAndFillsSkippedOnesOnTheLine)
{
    SliderPackFixture f; // 16 bars of 10 px on 160 x 100
    f.undoManager.beginNewTransaction();

    f.down ({ 25.0f, 80.0f });
    EXPECT_FLOAT_EQ (f.data->getValue (2), 0.2f);
    EXPECT_EQ (f.pack->getCurrentlyDraggedSliderIndex(), 2);
    EXPECT_EQ (f.pack->getSliderStateFlags (2), 24);
    EXPECT_EQ (f.pack->getSliderStateFlags (3), 0);

    f.drag ({ 75.0f, 20.0f }); // one move to bar 7
    f.up ({ 75.0f, 20.0f });

    const float expected[] = { 1.0f, 1.0f, 0.2f, 0.32f, 0.44f, 0.56f, 0.68f, 0.8f, 1.0f };

    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR (f.data->getValue (i), expected[i], 1.0e-6) << i;

    EXPECT_NEAR (f.pack->getSlider (4)->getValue(), 0.44, 1.0e-9);

    // Each write was undoable.
    f.undoManager.undo();
    EXPECT_FLOAT_EQ (f.data->getValue (2), 1.0f);
    EXPECT_FLOAT_EQ (f.data->getValue (5), 1.0f);

    // Leftwards and beyond the pack: the index stays within the bars, the
    // value within the range.
    f.down ({ 155.0f, 50.0f });
    f.drag ({ -40.0f, -30.0f });
    f.up ({ -40.0f, -30.0f });
    EXPECT_FLOAT_EQ (f.data->getValue (15), 0.5f);
    EXPECT_FLOAT_EQ (f.data->getValue (0), 1.0f);
    EXPECT_NEAR (f.data->getValue (8), 1.0f - 0.5f * 8.0f / 15.0f, 0.006);
}

TEST (SliderPack, StepSequencerClicksToggleBetweenTheRangeEndsOrToTheMiddle)
{
    SliderPackFixture f;
    f.setAll (0.0f);
    f.pack->setStepSequencerMode (true);

    f.click ({ 35.0f, 90.0f });
    EXPECT_FLOAT_EQ (f.data->getValue (3), 1.0f) << "0 becomes the maximum";
    f.click ({ 35.0f, 10.0f });
    EXPECT_FLOAT_EQ (f.data->getValue (3), 0.0f) << "then the minimum, wherever the click is";

    f.click ({ 45.0f, 50.0f }, shift);
    EXPECT_FLOAT_EQ (f.data->getValue (4), 0.5f) << "with Shift the middle";
    f.click ({ 45.0f, 50.0f }, shift);
    EXPECT_FLOAT_EQ (f.data->getValue (4), 0.0f) << "the middle with Shift goes to the minimum";

    // No double-click reset in this mode.
    f.doubleClick ({ 45.0f, 50.0f });
    EXPECT_FLOAT_EQ (f.data->getValue (4), 0.0f);
}

TEST (SliderPack, WithTheMouseUpCallbackTheDataChangesOnceOnRelease)
{
    SliderPackFixture f;
    f.setAll (0.5f);
    f.pack->setCallbackOnMouseUp (true);
    f.undoManager.beginNewTransaction();

    f.down ({ 15.0f, 10.0f });
    f.drag ({ 45.0f, 30.0f });
    EXPECT_EQ (f.values(), juce::Array<float> ({ 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }))
        << "nothing reaches the data during the drag";
    EXPECT_FLOAT_EQ ((float) f.pack->getSlider (1)->getValue(), 0.9f) << "the bars show the drag";
    EXPECT_EQ (f.undoManager.getNumActionsInCurrentTransaction(), 0);

    f.up ({ 45.0f, 30.0f });
    EXPECT_FLOAT_EQ (f.data->getValue (1), 0.9f);
    EXPECT_FLOAT_EQ (f.data->getValue (4), 0.7f);
    EXPECT_EQ (f.undoManager.getNumActionsInCurrentTransaction(), 1) << "one whole-array edit";

    f.undoManager.undo();
    EXPECT_FLOAT_EQ (f.data->getValue (1), 0.5f);
    EXPECT_FLOAT_EQ (f.data->getValue (4), 0.5f);
}

TEST (SliderPack, ARightButtonLineSetsTheBarsItTouchesToItsHeightAtTheirCentres)
{
    SliderPackFixture f;
    f.setAll (0.5f);
    f.undoManager.beginNewTransaction();

    // From the bottom left to the top right, across every bar.
    f.down ({ 0.0f, 100.0f }, right);
    f.drag ({ 200.0f, -50.0f }, right); // brought inside: (160, 0)
    EXPECT_EQ (f.pack->getRightClickLine().getEnd(), juce::Point<float> (160.0f, 0.0f));
    f.up ({ 200.0f, -50.0f });

    for (int i = 0; i < 16; ++i)
    {
        const auto centre = (float) i * 10.0f + 4.5f; // bars 9 px wide
        const auto y = 100.0f - centre * 100.0f / 160.0f;
        EXPECT_NEAR (f.data->getValue (i), std::round (heightAt (y, 100.0f) * 100.0f) / 100.0f, 1.0e-6) << i;
    }

    EXPECT_TRUE (f.pack->getRightClickLine().getStart().isOrigin()) << "the line is cleared";
    EXPECT_EQ (f.undoManager.getNumActionsInCurrentTransaction(), 1);

    // A line inside the gap between bars 0 and 1 touches no column.
    f.setAll (0.5f);
    f.undoManager.beginNewTransaction();
    f.down ({ 9.2f, 10.0f }, right);
    f.drag ({ 9.8f, 90.0f }, right);
    f.up ({ 9.8f, 90.0f });
    EXPECT_EQ (f.values(), juce::Array<float> ({ 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }));
    EXPECT_EQ (f.undoManager.getNumActionsInCurrentTransaction(), 0);

    // Shift keeps the line horizontal.
    f.down ({ 20.0f, 30.0f }, right);
    f.drag ({ 80.0f, 90.0f }, right.withFlags (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (f.pack->getRightClickLine().getEnd(), juce::Point<float> (80.0f, 30.0f));
    f.up ({ 80.0f, 90.0f });
    EXPECT_FLOAT_EQ (f.data->getValue (3), 0.7f);
    EXPECT_FLOAT_EQ (f.data->getValue (0), 0.5f);
}

TEST (SliderPack, DoubleClicksResetToTheDefaultValue)
{
    SliderPackFixture f;
    f.setAll (0.25f);
    f.data->setDefaultValue (0.75);

    f.doubleClick ({ 52.0f, 50.0f });
    EXPECT_FLOAT_EQ (f.data->getValue (5), 0.75f);
    EXPECT_FLOAT_EQ (f.data->getValue (4), 0.25f);

    // At x = width the last bar, nothing past it.
    f.doubleClick ({ 160.0f, 50.0f });
    EXPECT_FLOAT_EQ (f.data->getValue (15), 0.75f);
    EXPECT_EQ (f.data->getNumSliders(), 16);

    f.doubleClick ({ 10.0f, 50.0f }, shift);

    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ (f.data->getValue (i), 0.75f) << i;
}

TEST (SliderPack, TheDisplayedIndexFlashesItsBarForEightTicks)
{
    SliderPackFixture f;
    auto& pack = *f.pack;

    pack.displayedIndexChanged (f.data.get(), -1);
    EXPECT_FALSE (pack.isTimerRunning()) << "-1 starts no flash";

    pack.displayedIndexChanged (f.data.get(), 3);
    EXPECT_FLOAT_EQ (pack.getFlashValue (3), SliderPack::flashStart);
    EXPECT_TRUE (pack.isTimerRunning());

    for (int tick = 0; tick < 7; ++tick)
        pack.timerCallback();

    EXPECT_GT (pack.getFlashValue (3), 0.0f) << "still flashing after seven ticks";
    pack.timerCallback();
    EXPECT_EQ (pack.getFlashValue (3), 0.0f) << "over after eight";
    pack.timerCallback();
    EXPECT_FALSE (pack.isTimerRunning());

    pack.displayedIndexChanged (f.data.get(), 3);
    EXPECT_EQ (pack.getFlashValue (3), 0.0f) << "the same index again flashes no more";

    // A pack whose data went (or was taken away) while it flashed stops
    // ticking.
    {
        SliderPackFixture g;
        g.pack->displayedIndexChanged (g.data.get(), 2);
        ASSERT_TRUE (g.pack->isTimerRunning());
        g.pack->setSliderPackData (nullptr);
        g.pack->timerCallback();
        EXPECT_FALSE (g.pack->isTimerRunning());
    }

    // Fresh data: its first told index flashes, whatever it is (1 among
    // them), while a pack that connects to data that told an index already
    // takes that one as seen.
    {
        SliderPackFixture fresh;
        fresh.pack->displayedIndexChanged (fresh.data.get(), 1);
        EXPECT_FLOAT_EQ (fresh.pack->getFlashValue (1), SliderPack::flashStart) << "the first index 1 of fresh data";

        fresh.data->getUpdater().sendDisplayIndexMessage (5.0f, juce::sendNotificationSync);
        SliderPack late (fresh.data.get());
        late.displayedIndexChanged (fresh.data.get(), 5);
        EXPECT_EQ (late.getFlashValue (5), 0.0f) << "an index told before the pack connected";
    }

    // The updater repeats its last display index (1 before any was told)
    // after every other event: an edit of fresh data is no told index and
    // flashes nothing; the first index it then tells does.
    {
        SliderPackFixture fresh;
        fresh.data->setValue (1, 0.5f, juce::sendNotificationSync);
        fresh.data->getUpdater().sendContentRedirectMessage();
        EXPECT_EQ (fresh.pack->getFlashValue (1), 0.0f) << "an edit flashed the never-told index 1";

        fresh.data->getUpdater().sendDisplayIndexMessage (1.0f, juce::sendNotificationSync, true);
        EXPECT_FLOAT_EQ (fresh.pack->getFlashValue (1), SliderPack::flashStart) << "the first told index 1";
    }

    // An index the pack has no bar for, and flashing turned off.
    pack.displayedIndexChanged (f.data.get(), 99);
    EXPECT_FALSE (pack.isTimerRunning());
    pack.displayedIndexChanged (f.data.get(), 4);
    f.pack->setFlashActive (false);
    pack.timerCallback();
    EXPECT_FALSE (pack.isTimerRunning());
}

TEST (SliderPack, TheValueTextHasTheDecimalsOfTheStepSize)
{
    struct Case
    {
        double step;
        int decimals;
    };

    for (const auto c : { Case { 0.01, 2 }, Case { 1.0, 0 }, Case { 0.0, 2 }, Case { -1.0, 2 }, Case { 0.1, 1 }, Case { 1.0e-12, 6 },
                          Case { 100.0, 0 }, Case { std::nan (""), 2 }, Case { HUGE_VAL, 2 } })
        EXPECT_EQ (SliderPack::getDecimalsForStepSize (c.step), c.decimals) << c.step;

    SliderPackFixture f;
    f.down ({ 25.0f, 50.0f });
    EXPECT_EQ (f.pack->getValueText(), " #2: 0.50 ");

    f.data->setRange (0.0, 100.0, 1.0);
    f.pack->updateSliderRanges();
    f.drag ({ 25.0f, 12.6f });
    EXPECT_EQ (f.pack->getValueText(), " #2: 87 ");

    f.data->setRange (0.0, 100.0, 0.0);
    f.pack->updateSliderRanges();
    f.drag ({ 25.0f, 12.5f });
    EXPECT_EQ (f.pack->getValueText(), " #2: 87.50 ");
}

TEST (SliderPack, AnEmptyRangeWritesItsStartAndNoSizeOrCountDividesByZero)
{
    {
        // A range with equal ends: the bars draw over a widened one, the
        // data only ever gets the start.
        SliderPackFixture f;
        f.data->setRange (0.3, 0.3, 0.01);
        f.pack->updateSliderRanges();
        EXPECT_DOUBLE_EQ (f.pack->getSlider (0)->getMaximum(), 0.31);

        f.down ({ 5.0f, 0.0f });
        f.drag ({ 55.0f, 100.0f });
        f.up ({ 55.0f, 100.0f });

        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ (f.data->getValue (i), 0.3f) << i;

        // A reset too: the default (1.0) lies outside the range.
        f.doubleClick ({ 100.0f, 50.0f });
        EXPECT_FLOAT_EQ (f.data->getValue (10), 0.3f);
        f.doubleClick ({ 100.0f, 50.0f }, shift);

        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ (f.data->getValue (i), 0.3f) << i;
    }

    {
        // No width: nothing laid out, the mouse ignored.
        SliderPackFixture f (0, 100);
        f.down ({ 0.0f, 10.0f });
        f.drag ({ 0.0f, 10.0f });
        f.up ({ 0.0f, 10.0f });
        f.doubleClick ({ 0.0f, 10.0f });
        EXPECT_FLOAT_EQ (f.data->getValue (0), 1.0f);
        EXPECT_EQ (f.pack->getSlider (0)->getBounds(), juce::Rectangle<int>());
    }

    {
        // Data without sliders: no bars, every gesture harmless.
        SliderPackFixture f;
        f.data->swapData (juce::var (juce::Array<juce::var>()));
        f.pack->rebuildSliders();
        ASSERT_EQ (f.pack->getNumSliders(), 0);
        f.pack->setSize (80, 100);

        f.down ({ 30.0f, 10.0f });
        f.drag ({ 70.0f, 40.0f });
        f.up ({ 70.0f, 40.0f });
        f.doubleClick ({ 80.0f, 10.0f });
        f.doubleClick ({ 80.0f, 10.0f }, shift);
        f.down ({ 0.0f, 0.0f }, right);
        f.drag ({ 80.0f, 100.0f }, right);
        f.up ({ 80.0f, 100.0f });
        f.pack->mouseMove (f.event ({ 40.0f, 40.0f }, shift));
        f.pack->displayedIndexChanged (f.data.get(), 0);
        EXPECT_EQ (f.data->getNumSliders(), 0);
        EXPECT_TRUE (f.pack->createComponentSnapshot (f.pack->getLocalBounds()).isValid());
    }
}

TEST (SliderPack, ARangeBeyondFloatsWritesOnlyFiniteFloats)
{
    // The values are floats: a range wider than they reach (a script's
    // "min" and "max" are any finite doubles) must still write finite values
    // at the position of the mouse, dragging, drawing a line or toggling.
    for (const auto limit : { 1.0e300, 1.0e308 })
    {
        SliderPackFixture f;
        f.data->setRange (-limit, limit, 0.0);
        f.pack->updateSliderRanges();

        f.down ({ 5.0f, 10.0f });
        f.drag ({ 55.0f, 90.0f });
        f.up ({ 55.0f, 90.0f });

        EXPECT_GT (f.data->getValue (0), 1.0e38f) << limit;
        EXPECT_LT (f.data->getValue (5), -1.0e38f) << limit;

        f.down ({ 100.0f, 0.0f }, right);
        f.drag ({ 160.0f, 100.0f }, right);
        f.up ({ 160.0f, 100.0f });

        f.pack->setStepSequencerMode (true);
        f.click ({ 5.0f, 50.0f });

        for (const auto v : f.values())
            EXPECT_TRUE (std::isfinite (v)) << limit;
    }
}

TEST (SliderPack, ANonFiniteValueOfAGivenBufferShowsAsZero)
{
    SliderPackFixture f;
    VariantBuffer::Ptr b = new VariantBuffer (4);
    b->getSampleData()[1] = std::numeric_limits<float>::quiet_NaN();
    b->getSampleData()[2] = std::numeric_limits<float>::infinity();
    b->getSampleData()[3] = 0.5f;
    f.data->swapData (juce::var (b.get()));
    f.pack->rebuildSliders();

    ASSERT_EQ (f.pack->getNumSliders(), 4);
    EXPECT_EQ (f.pack->getSlider (1)->getValue(), 0.0);
    EXPECT_EQ (f.pack->getSlider (2)->getValue(), 0.0);
    EXPECT_EQ (f.pack->getSlider (3)->getValue(), 0.5);
}

TEST (SliderPack, ShiftHoverShowsTheValueUnderTheMouse)
{
    SliderPackFixture f;
    f.data->setValue (6, 0.25f, juce::dontSendNotification);
    f.pack->updateSliders();

    f.pack->mouseMove (f.event ({ 65.0f, 50.0f }, shift));
    EXPECT_EQ (f.pack->getCurrentlyDraggedSliderIndex(), 6);
    EXPECT_DOUBLE_EQ (f.pack->getCurrentlyDraggedSliderValue(), 0.25);
    EXPECT_EQ (f.pack->getSliderStateFlags (6), 8);

    f.pack->mouseExit (f.event ({ 200.0f, 50.0f }, {}));
    EXPECT_EQ (f.pack->getSliderStateFlags (6), 0);
}

TEST (SliderPack, ADisabledPackIgnoresTheMouse)
{
    SliderPackFixture f;
    f.pack->setEnabled (false);
    f.down ({ 25.0f, 80.0f });
    f.drag ({ 75.0f, 20.0f });
    f.up ({ 75.0f, 20.0f });
    f.doubleClick ({ 25.0f, 20.0f }, shift);

    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ (f.data->getValue (i), 1.0f) << i;
}

TEST (SliderPack, TheFactoryMakesAPackBoundToTheData)
{
    SliderPackData::Ptr data = new SliderPackData();
    data->setNumSliders (8);

    std::unique_ptr<ComplexDataUIBase::EditorBase> editor (data->createEditor());
    auto* pack = dynamic_cast<SliderPack*> (editor.get());
    ASSERT_NE (pack, nullptr);
    EXPECT_EQ (pack->getData(), data.get());
    EXPECT_EQ (pack->getNumSliders(), 8);

    // Another kind is ignored; another pack is taken at the next tick.
    SampleLookupTable::Ptr table = new SampleLookupTable();
    pack->setComplexDataUIBase (table.get());
    EXPECT_EQ (pack->getData(), data.get());

    SliderPackData::Ptr other = new SliderPackData();
    other->setNumSliders (3);
    pack->setComplexDataUIBase (other.get());
    EXPECT_EQ (pack->getData(), other.get());
    EXPECT_TRUE (pack->isRebuildPending());
    pack->timerCallback();
    EXPECT_EQ (pack->getNumSliders(), 3);
    EXPECT_FALSE (pack->isTimerRunning());

    // The data may go first.
    other = nullptr;
    EXPECT_EQ (pack->getData(), nullptr);
    pack->setSize (60, 40);
    pack->timerCallback();
    EXPECT_TRUE (pack->createComponentSnapshot (pack->getLocalBounds()).isValid());
}

// A ramp of 16 bars on the default look, and a bipolar pack (range -1 ... 1)
// with a flashing bar, the value text and a line, compared with the stored
// renders at the in-process tolerance (8 per channel, 0.5 % of the pixels).
TEST (SliderPack, TheDefaultDrawingMatchesItsReferences)
{
    const auto folder = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/editors/images");
    const auto out = testHome().getChildFile ("editor-renders");

    {
        SliderPackFixture f (160, 80);

        for (int i = 0; i < 16; ++i)
            f.data->setValue (i, (float) i / 15.0f, juce::dontSendNotification);

        f.pack->updateSliders();
        f.pack->setColour (juce::Slider::backgroundColourId, juce::Colour (0xff202830));
        f.pack->setColour (juce::Slider::trackColourId, juce::Colour (0xff88aaff));
        EXPECT_EQ (checkAgainstReference (f.pack->createComponentSnapshot (f.pack->getLocalBounds()), folder, out, "slider-pack-ramp"),
                   juce::String());
    }

    {
        SliderPackFixture f (160, 80, 8);
        f.data->setRange (-1.0, 1.0, 0.01);
        f.pack->updateSliderRanges();

        for (int i = 0; i < 8; ++i)
            f.data->setValue (i, -1.0f + (float) i * 2.0f / 7.0f, juce::dontSendNotification);

        f.pack->updateSliders();
        f.pack->setColour (juce::Slider::backgroundColourId, juce::Colour (0xff302020));
        f.pack->displayedIndexChanged (f.data.get(), 6);
        f.down ({ 15.0f, 60.0f });
        EXPECT_EQ (checkAgainstReference (f.pack->createComponentSnapshot (f.pack->getLocalBounds()), folder, out, "slider-pack-bipolar"),
                   juce::String());
        f.up ({ 15.0f, 60.0f });

        f.down ({ 10.0f, 70.0f }, right);
        f.drag ({ 150.0f, 10.0f }, right);
        EXPECT_EQ (checkAgainstReference (f.pack->createComponentSnapshot (f.pack->getLocalBounds()), folder, out, "slider-pack-line"),
                   juce::String());
    }
}

} // namespace vantor::test
