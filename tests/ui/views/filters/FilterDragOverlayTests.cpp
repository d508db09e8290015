// The equaliser's drag overlay on a 300 x 200 overlay (curve area 276 x 176,
// R = 24): bands added by clicks (gain from y, frequency from x clamped to
// 20 ... 20000 Hz, nothing on an overlay too narrow for a curve), drags that
// stay in the frequency range, Q by wheel and shift-drag, double-click
// reset, the nearest handles taking a click while resizing is off, the
// tooltip, the "BandSelected" messages, the menus and their actions, the
// undoable additions and removals (a restored band comes back at the end),
// the icon factory, and a render of a band's handle over its curve compared
// with a stored PNG (per channel within 8, at most 0.5 % of the pixels
// outside).

#include "ui/views/filters/FilterDragOverlay.h"

#include "tests/modules/effects/MasterEffectRig.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor::test
{
namespace
{

struct Recorder
{
    explicit Recorder (CurveEq& eq)
    {
        eq.getBroadcaster().addListener (*this, [] (Recorder& r, juce::String type, juce::var value)
        {
            if (type == "BandSelected")
                r.selected.push_back ((int) value);
        }, false);
    }

    std::vector<int> selected;
    JUCE_DECLARE_WEAK_REFERENCEABLE (Recorder)
};

juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                             juce::Point<float> downPos = {}, int clicks = 1)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, pos, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downPos, now, clicks, false);
}

class FilterDragOverlayTest : public ::testing::Test
{
protected:
    FilterDragOverlayTest() { overlay.setSize (300, 200); }

    CurveEq& eq() { return *rig.effect; }

    // Adds a band and lets the overlay see it (as the change message would).
    void addBand (double frequency, double gainDb)
    {
        eq().addFilterBand (frequency, std::pow (10.0, gainDb / 20.0));
        overlay.otherChange (&eq());
    }

    float band (int index, int parameter) { return eq().getAttribute (index * CurveEq::BandOffset + parameter); }

    MasterEffectRig<CurveEq> rig;
    FilterDragOverlay overlay { rig.effect.get() };
};

TEST_F (FilterDragOverlayTest, ClicksAddBandsFromTheirPosition)
{
    struct Case
    {
        juce::Point<float> click;
        double gainDb, frequency, frequencyTolerance;
    };

    const Case cases[] = {
        { { 150.0f, 188.0f }, -24.0, 0.0, 0.0 },  // bottom edge of the curve area
        { { 150.0f, 100.0f }, 0.0, 0.0, 0.0 },    // vertical centre
        { { 0.0f, 100.0f }, 0.0, 20.0, 1.0e-3 },  // the margin: clamped from 13.8 Hz
        { { 300.0f, 100.0f }, 0.0, 20000.0, 1.0e-3 },
        { { 150.0f, 0.0f }, 24.0, 0.0, 0.0 },
    };

    EXPECT_NEAR (overlay.getFrequencyForX (0.0f), 13.8, 0.05) << "unclamped mapping";

    for (const auto& c : cases)
    {
        const int index = eq().getNumFilterBands();
        overlay.mouseDown (mouseEvent (overlay, c.click));
        ASSERT_EQ (eq().getNumFilterBands(), index + 1);
        EXPECT_NEAR (band (index, CurveEq::Gain), c.gainDb, 1.0e-3) << c.click.toString();

        if (c.frequencyTolerance > 0.0)
            EXPECT_NEAR (band (index, CurveEq::Freq), c.frequency, c.frequencyTolerance) << c.click.toString();
    }

    // The bottom-edge band's linear gain is 10^(-24/20).
    EXPECT_NEAR (std::pow (10.0, band (0, CurveEq::Gain) / 20.0), std::pow (10.0, -24.0 / 20.0), 1.0e-6);

    // 16 pixels wide: a curve area of 0 < W <= 5 adds nothing.
    overlay.setSize (16, 200);
    const auto count = eq().getNumFilterBands();
    overlay.mouseDown (mouseEvent (overlay, { 8.0f, 100.0f }));
    EXPECT_EQ (eq().getNumFilterBands(), count);
    EXPECT_FALSE (overlay.addBandAt ({ 8.0f, 100.0f }));
}

// The curve's extreme lies on its band's handle, whatever gain ranges the
// overlay and its graph were given (the panel hands the graph the layout's
// value unclamped).
TEST_F (FilterDragOverlayTest, CurvePassesThroughItsHandle)
{
    struct Case
    {
        double overlayRange, graphRange, gainDb;
    };

    const Case cases[] = {
        { 24.0, 24.0, 6.0 },
        { 24.0, 24.0, 18.0 },
        { 24.0, 24.0, -12.0 },
        { 36.0, 36.0, 6.0 },
        { 48.0, 48.0, 12.0 }, // the overlay keeps 36, the graph 48
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.overlayRange) + " / " + juce::String (c.graphRange) + " / " + juce::String (c.gainDb));

        while (eq().getNumFilterBands() > 0)
            eq().removeFilterBand (0);

        overlay.setGainRange (c.overlayRange);
        overlay.getFilterGraph().setGainRange ((float) c.graphRange);
        addBand (1000.0, c.gainDb);
        overlay.updateCoefficients();

        auto& graph = overlay.getFilterGraph();
        const auto path = graph.createFilterPath();
        ASSERT_FALSE (path.isEmpty());

        float extreme = c.gainDb > 0.0 ? 1.0e9f : -1.0e9f;
        juce::Path::Iterator it (path);

        while (it.next())
        {
            if (it.elementType != juce::Path::Iterator::lineTo || it.x1 < 0.0f || it.x1 >= (float) graph.getWidth())
                continue;

            extreme = c.gainDb > 0.0 ? juce::jmin (extreme, it.y1) : juce::jmax (extreme, it.y1);
        }

        const auto handleY = (float) overlay.getHandle (0)->getBounds().getCentreY();
        EXPECT_NEAR (extreme + (float) graph.getY(), handleY, 1.0f);
    }
}

TEST_F (FilterDragOverlayTest, HandlesSitOnTheirBandsAndDragsStayInRange)
{
    addBand (440.0, 6.0);
    ASSERT_EQ (overlay.getNumHandles(), 1);
    auto& h = *overlay.getHandle (0);
    EXPECT_EQ (h.getBounds().getCentreX(), 135);
    EXPECT_EQ (overlay.getXPosition (440.0), 135);
    EXPECT_EQ (overlay.getYPosition (6.0), 12 + 66);

    h.mouseDown (mouseEvent (h, { 12.0f, 12.0f }, juce::ModifierKeys::leftButtonModifier, { 12.0f, 12.0f }));
    EXPECT_EQ (overlay.getSelectedIndex(), 0);

    for (const auto x : { -5000.0f, 5000.0f, 30.0f })
    {
        h.mouseDrag (mouseEvent (h, { x, 12.0f }, juce::ModifierKeys::leftButtonModifier, { 12.0f, 12.0f }));
        EXPECT_GE (band (0, CurveEq::Freq), 20.0f) << x;
        EXPECT_LE (band (0, CurveEq::Freq), 20000.0f) << x;
    }

    h.mouseUp (mouseEvent (h, { 12.0f, 12.0f }));
    EXPECT_EQ (overlay.getSelectedIndex(), -1);
}

TEST_F (FilterDragOverlayTest, QFollowsTheWheelAndTheShiftDrag)
{
    using Handle = FilterDragOverlay::FilterDragComponent;

    struct WheelCase
    {
        float q, delta;
        double gain;
        float expected;
    };

    const WheelCase wheel[] = {
        { 1.0f, 0.05f, 2.0, 0.8f },   // up over a boost: lower
        { 1.0f, 0.05f, 0.5, 1.2f },   // up over a cut: higher
        { 1.0f, 1.0f, 0.5, 1.3f },    // at most +30 % a step
        { 1.0f, -1.0f, 0.5, 0.7f },   // at most -30 %
        { 7.5f, 1.0f, 0.5, 8.0f },    // never above 8
        { 0.12f, -1.0f, 0.5, 0.1f },  // never below 0.1
    };

    for (const auto& c : wheel)
        EXPECT_NEAR (Handle::getWheelQ (c.q, c.delta, c.gain), c.expected, 1.0e-5f) << c.q << " " << c.delta << " " << c.gain;

    // The shift-drag range 0.3 ... 9.0 puts 1 in the middle.
    EXPECT_NEAR (Handle::getDraggedQ (1.0f, 0, 200, false), 1.0f, 1.0e-4f);
    const auto boost = Handle::getDraggedQ (1.0f, 40, 200, false);
    const auto cut = Handle::getDraggedQ (1.0f, 40, 200, true);
    EXPECT_GT (boost, 1.0f);
    EXPECT_LT (cut, 1.0f);
    EXPECT_NEAR (Handle::getDraggedQ (1.0f, 1000, 200, false), 9.0f, 1.0e-4f);
    EXPECT_NEAR (Handle::getDraggedQ (1.0f, -1000, 200, false), 0.3f, 1.0e-4f);

    // Through the handle: a wheel step over a boosting band lowers its Q.
    addBand (1000.0, 6.0);
    auto& h = *overlay.getHandle (0);
    const auto q = band (0, CurveEq::Q);
    juce::MouseWheelDetails details {};
    details.deltaY = 0.05f;
    h.mouseWheelMove (mouseEvent (h, { 12.0f, 12.0f }), details);
    EXPECT_LT (band (0, CurveEq::Q), q);

    h.mouseDown (mouseEvent (h, { 12.0f, 12.0f }, juce::ModifierKeys::leftButtonModifier, { 12.0f, 12.0f }));
    const auto beforeDrag = band (0, CurveEq::Q);
    h.mouseDrag (mouseEvent (h, { 12.0f, 52.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier),
                             { 12.0f, 12.0f }));
    EXPECT_GT (band (0, CurveEq::Q), beforeDrag);
    EXPECT_NEAR (band (0, CurveEq::Freq), 1000.0f, 1.0f) << "a shift-drag does not move the band";
}

TEST_F (FilterDragOverlayTest, DoubleClickResetAndTheNearestHandlesWithoutResizing)
{
    addBand (100.0, 6.0);
    overlay.setResetOnDoubleClick (true);
    auto& h = *overlay.getHandle (0);
    h.mouseDoubleClick (mouseEvent (h, { 12.0f, 12.0f }));
    EXPECT_EQ (band (0, CurveEq::Gain), 0.0f);
    EXPECT_EQ (band (0, CurveEq::Enabled), 0.0f);

    // Two disabled bands whose handles lie 20 pixels either side of x 150.
    addBand (overlay.getFrequencyForX (142.5f), 0.0);
    addBand (overlay.getFrequencyForX (182.5f), 0.0);
    eq().setAttribute (1 * CurveEq::BandOffset + CurveEq::Enabled, 0.0f, dispatch::sendNotificationSync);
    eq().setAttribute (2 * CurveEq::BandOffset + CurveEq::Enabled, 0.0f, dispatch::sendNotificationSync);
    overlay.updatePositions();
    ASSERT_EQ (overlay.getHandle (1)->getX(), 130);
    ASSERT_EQ (overlay.getHandle (2)->getX(), 170);

    overlay.setAllowFilterResizing (false);
    overlay.mouseDown (mouseEvent (overlay, { 150.0f, 100.0f }));
    EXPECT_EQ (eq().getNumFilterBands(), 3) << "no band added";
    EXPECT_EQ (band (1, CurveEq::Enabled), 1.0f);
    EXPECT_EQ (band (2, CurveEq::Enabled), 1.0f);
    EXPECT_EQ (band (0, CurveEq::Enabled), 0.0f);
    EXPECT_EQ (overlay.getSelectedIndex(), 2);
}

TEST_F (FilterDragOverlayTest, TheTooltipAndTheSelectionMessages)
{
    EXPECT_EQ (overlay.getTooltipAt ({ 167, 78 }), "6.0 dB / 975 Hz");
    overlay.mouseMove (mouseEvent (overlay, { 167.0f, 78.0f }));
    EXPECT_EQ (overlay.getTooltip(), "6.0 dB / 975 Hz");

    Recorder recorder (eq());
    addBand (500.0, 0.0);
    addBand (2000.0, 0.0);
    EXPECT_EQ (overlay.getSelectedIndex(), 1) << "a rebuild selects the last handle";
    EXPECT_TRUE (overlay.getHandle (1)->isSelected());
    EXPECT_TRUE (recorder.selected.empty()) << "without a message";

    auto& h = *overlay.getHandle (0);
    h.mouseDown (mouseEvent (h, { 12.0f, 12.0f }, juce::ModifierKeys::leftButtonModifier, { 12.0f, 12.0f }));
    h.mouseUp (mouseEvent (h, { 12.0f, 12.0f }));
    overlay.mouseUp (mouseEvent (overlay, { 10.0f, 10.0f }));
    EXPECT_EQ (recorder.selected, std::vector<int> { 0 }) << "never for -1";
}

TEST_F (FilterDragOverlayTest, TheMenusAndTheirActions)
{
    addBand (1000.0, 3.0);
    eq().setAttribute (CurveEq::Type, 3.0f, dispatch::sendNotificationSync);

    juce::PopupMenu m;
    overlay.fillPopupMenu (m, 0);
    juce::StringArray items;
    int ticked = -1;

    for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
    {
        auto& item = it.getItem();
        items.add (juce::String (item.itemID) + (item.isSectionHeader ? ":" + item.text : juce::String()));

        if (item.isTicked && item.itemID >= 8000 && item.itemID < 9000)
            ticked = item.itemID;

        if (item.itemID >= 8000 && item.itemID < 9000)
            EXPECT_NE (item.image, nullptr) << item.text;
    }

    EXPECT_EQ (items.joinIntoString (","), "9000,10000,0,0:Select Type,8000,8001,8002,8003,8004,0,3");
    EXPECT_EQ (ticked, 8003);

    overlay.setAllowFilterResizing (false);
    juce::PopupMenu without;
    overlay.fillPopupMenu (without, 0);
    EXPECT_EQ (juce::PopupMenu::MenuItemIterator (without).next() ? 1 : 0, 1);
    juce::PopupMenu::MenuItemIterator first (without);
    first.next();
    EXPECT_EQ (first.getItem().itemID, 10000) << "no Delete Band without resizing";
    overlay.setAllowFilterResizing (true);

    overlay.popupMenuAction (8002, 0);
    EXPECT_EQ (band (0, CurveEq::Type), 2.0f);
    overlay.popupMenuAction (10000, 0);
    EXPECT_EQ (band (0, CurveEq::Enabled), 0.0f);

    // The background menu and the analyser switch.
    juce::PopupMenu background;
    overlay.fillPopupMenu (background, -1);
    EXPECT_EQ (background.getNumItems(), 3);
    overlay.popupMenuAction (2, -1);
    EXPECT_TRUE (eq().isSpectrumAnalyserEnabled());

    overlay.setSpectrumAnalyserMode (1);
    juce::PopupMenu noAnalyser;
    overlay.fillPopupMenu (noAnalyser, -1);
    EXPECT_EQ (noAnalyser.getNumItems(), 2);
    EXPECT_TRUE (overlay.getFFTDisplay().isVisible());
    overlay.setSpectrumAnalyserMode (2);
    EXPECT_FALSE (overlay.getFFTDisplay().isVisible());

    overlay.popupMenuAction (9000, 0);
    EXPECT_EQ (eq().getNumFilterBands(), 0);
}

TEST_F (FilterDragOverlayTest, UndoneRemovalsComeBackAtTheEnd)
{
    juce::UndoManager undo;
    overlay.setUndoManager (&undo);

    for (const auto f : { 100.0, 1000.0, 5000.0 })
        addBand (f, 0.0);

    // Band 1 retyped, narrowed and disabled, then removed and restored.
    eq().setAttribute (1 * CurveEq::BandOffset + CurveEq::Type, 2.0f, dispatch::sendNotificationSync);
    eq().setAttribute (1 * CurveEq::BandOffset + CurveEq::Q, 4.0f, dispatch::sendNotificationSync);
    eq().setAttribute (1 * CurveEq::BandOffset + CurveEq::Enabled, 0.0f, dispatch::sendNotificationSync);
    undo.clearUndoHistory();

    overlay.popupMenuAction (9000, 1);
    ASSERT_EQ (eq().getNumFilterBands(), 2);
    EXPECT_TRUE (undo.undo());
    ASSERT_EQ (eq().getNumFilterBands(), 3);
    EXPECT_NEAR (band (2, CurveEq::Freq), 1000.0f, 0.5f) << "at the end, not at its old place";
    EXPECT_EQ (band (2, CurveEq::Type), 2.0f);
    EXPECT_EQ (band (2, CurveEq::Q), 4.0f);
    EXPECT_EQ (band (2, CurveEq::Enabled), 0.0f);

    // Now 100, 5000, 1000: "Delete all bands" removes band 0 three times;
    // three undos add them back at the end, so the list comes back reversed
    // (kept as it is: stored presets do not depend on the order of undos).
    undo.clearUndoHistory();
    overlay.popupMenuAction (1, -1);
    ASSERT_EQ (eq().getNumFilterBands(), 0);

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (undo.undo());

    ASSERT_EQ (eq().getNumFilterBands(), 3);
    EXPECT_NEAR (band (0, CurveEq::Freq), 1000.0f, 0.5f);
    EXPECT_NEAR (band (1, CurveEq::Freq), 5000.0f, 0.5f);
    EXPECT_NEAR (band (2, CurveEq::Freq), 100.0f, 0.5f);

    // An action whose equaliser is gone fails, and the undo manager drops it.
    auto copy = std::make_unique<CurveEq> (&rig.mc, "Gone");
    copy->addFilterBand (1000.0, 1.0);
    juce::UndoManager other;
    FilterDragOverlay::FilterResizeAction direct (copy.get(), 0, true, 500.0, 1.0);
    other.perform (new FilterDragOverlay::FilterResizeAction (copy.get(), 0, false));
    other.perform (new FilterDragOverlay::FilterResizeAction (copy.get(), 0, true));
    copy.reset();
    EXPECT_FALSE (direct.perform());
    EXPECT_FALSE (direct.undo());
    other.undo();
    EXPECT_FALSE (other.canUndo()) << "the failed step empties the history";
}

TEST_F (FilterDragOverlayTest, AGoneEqualiserLeavesTheOverlayInert)
{
    addBand (1000.0, 0.0);
    rig.effect.reset();

    overlay.mouseDown (mouseEvent (overlay, { 150.0f, 100.0f }));
    overlay.timerCallback();
    overlay.popupMenuAction (1, -1);
    overlay.updateFilters();
    overlay.updatePositions();
    EXPECT_EQ (overlay.getFFTDisplay().getSamplerate(), 44100.0);
    EXPECT_FALSE (overlay.getFFTDisplay().isDrawingSpectrum());

    juce::Image image (juce::Image::ARGB, 300, 200, true);
    juce::Graphics g (image);
    overlay.paintEntireComponent (g, true);
    EXPECT_EQ (overlay.getHandle (0)->getPosition(), juce::Point<int> (-12, -12));
}

TEST (FilterDragOverlayIcons, TypeNamesAreNormalised)
{
    FilterDragOverlay::Factory f;
    EXPECT_EQ (FilterDragOverlay::Factory::normaliseId ("Low Pass"), "low-pass");
    EXPECT_EQ (FilterDragOverlay::Factory::normaliseId ("2 (High) Shelf"), "high-shelf");

    for (auto* name : { "Low Pass", "High Pass", "Low Shelf", "High Shelf", "Peak" })
        EXPECT_FALSE (f.createPath (name).isEmpty()) << name;

    EXPECT_TRUE (f.createPath ("Band Pass").isEmpty());
    EXPECT_TRUE (f.createPath ("").isEmpty());
}

// The overlay as the built plug-in's panel shows it: one Peak band at
// 440 Hz, +6 dB, Q 1, its handle centred at x 135.
TEST_F (FilterDragOverlayTest, SnapshotOfABandOverItsCurve)
{
    addBand (440.0, 6.0);
    overlay.setColour (FilterDragOverlay::bgColour, juce::Colour (0xff202020));
    overlay.setColour (FilterDragOverlay::dragHandleColour, juce::Colours::white);
    overlay.updateCoefficients();

    const auto image = overlay.createComponentSnapshot (overlay.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
    EXPECT_EQ (checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/views/filters/images"),
                                      testHome().getChildFile ("overlay-renders"), "filter-drag-overlay-peak"),
               juce::String());
}

} // namespace
} // namespace vantor::test
