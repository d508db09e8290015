// The specialised look-and-feels: table headers, property panels (layout,
// labels, buttons, bar sliders, section headers), the node combo box, the
// black text buttons with their tick-box pictures and the number badge.
// Geometry and colours are checked on pixels; the drawings are compared with
// stored PNGs (per channel within 8, at most 0.5 % of the pixels outside).

#include "ui/lookandfeel/BlackTextButtonLookAndFeel.h"
#include "ui/lookandfeel/SpecialisedLookAndFeels.h"

#include "tests/ui/lookandfeel/LookAndFeelTestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

using test::isEmptyImage;
using test::matchesReference;
using test::renderComponent;
using test::renderImage;

// The smallest rectangle holding every pixel that is not transparent.
juce::Rectangle<int> paintedBounds (const juce::Image& image)
{
    juce::Rectangle<int> r;
    bool any = false;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
            {
                // A single pixel is a 1 x 1 rectangle, so the union's right and bottom edges lie
                // one past the last painted pixel. The flag takes the first hit as it is, which
                // keeps the default rectangle at the origin from stretching the result. An image
                // with nothing painted gives that empty rectangle back.
                const juce::Rectangle<int> p (x, y, 1, 1);
                r = any ? r.getUnion (p) : p;
                any = true;
            }

    return r;
}

// The least a concrete property component needs: refresh() is pure virtual in JUCE and has nothing
// to update here. The tests resize it themselves, so the preferred height of 25 does not decide
// any result.
struct TestProperty : public juce::PropertyComponent
{
    TestProperty() : juce::PropertyComponent ("Sample Rate", 25) {}
    void refresh() override {}
};

TEST (TableHeaderLookAndFeel, ColumnsDrawNoBackgroundAndNothingWhenEmpty)
{
    TableHeaderLookAndFeel laf;
    juce::TableHeaderComponent header;
    header.setSize (200, 24);

    EXPECT_TRUE (isEmptyImage (renderImage (200, 24, [&] (juce::Graphics& g) { laf.drawTableHeaderBackground (g, header); })));
    // A column of width 0 must paint nothing even while it is hovered and pressed.
    EXPECT_TRUE (isEmptyImage (renderImage (200, 24, [&] (juce::Graphics& g)
                                            { laf.drawTableHeaderColumn (g, header, "Name", 1, 0, 24, true, true, 0); })));

    const auto column = renderImage (120, 24, [&] (juce::Graphics& g)
                                     { laf.drawTableHeaderColumn (g, header, "File name of the sample", 1, 120, 24, true, false, 0); });

    // The last pixel column stays free as the gap to the next column.
    EXPECT_EQ (column.getPixelAt (119, 12).getAlpha(), 0);
    // The hover flag was set for this image, so this is the opaque fill of a hovered column.
    EXPECT_EQ (column.getPixelAt (1, 1).getARGB(), 0xff474747u);
    EXPECT_EQ (matchesReference (column, "table-header-column"), "");
}

// A real header with two columns: JUCE's own painting goes through the
// look-and-feel.
TEST (TableHeaderLookAndFeel, AHeaderComponentWithColumns)
{
    TableHeaderLookAndFeel laf;
    juce::TableHeaderComponent header;
    header.setLookAndFeel (&laf);
    header.addColumn ("Name", 1, 120);
    header.addColumn ("Size", 2, 80);
    // The columns take 120 + 80 = 200 pixels, which leaves 40 pixels of bare header on the right
    // for the check at x = 230.
    header.setSize (240, 24);

    const auto image = test::renderComponent (header);
    EXPECT_EQ (image.getPixelAt (230, 12).getAlpha(), 0); // past the columns: no background
    EXPECT_EQ (image.getPixelAt (119, 12).getAlpha(), 0); // the gap between the columns
    EXPECT_EQ (matchesReference (image, "table-header"), "");
    // The header only refers to the look-and-feel and does not own it, so the two are parted
    // before they go out of scope.
    header.setLookAndFeel (nullptr);
}

TEST (VaPropertyPanelLookAndFeel, ContentPositionAndLabels)
{
    VaPropertyPanelLookAndFeel laf;
    TestProperty p;

    EXPECT_EQ (laf.labelWidth, 110);
    EXPECT_EQ (laf.labelFont.getHeight(), 13.0f);
    EXPECT_EQ (laf.findColour (juce::PopupMenu::textColourId).getARGB(), 0xff999999u);
    EXPECT_EQ (laf.findColour (juce::TextEditor::focusedOutlineColourId).getARGB(), 0xff90ffb1u);

    p.setSize (600, 25);
    // At 600 pixels the content starts at the full label width: 600 - 110 leaves 490, less 1 at
    // the right edge gives 489. The height loses 3 of its 25 pixels.
    EXPECT_EQ (laf.getPropertyComponentContentPosition (p), juce::Rectangle<int> (110, 1, 489, 22));
    p.setSize (240, 25);
    // On a narrow row the label gives way: the content starts at 80, a third of 240, instead of
    // 110, and 240 - 80 - 1 = 159 pixels remain.
    EXPECT_EQ (laf.getPropertyComponentContentPosition (p), juce::Rectangle<int> (80, 1, 159, 22));

    const auto label = renderImage (240, 25, [&] (juce::Graphics& g) { laf.drawPropertyComponentLabel (g, 240, 25, p); });
    EXPECT_FALSE (isEmptyImage (label));
    // The label has to end at least 5 pixels before the content that starts at 80, so nothing may
    // be painted at x = 75 or beyond.
    EXPECT_LE (paintedBounds (label).getRight(), 80 - 5);

    // A content start left of 9 leaves no room for a label.
    p.setSize (26, 25);
    // A third of 26, rounded down, is 8, just below the limit of 9.
    EXPECT_EQ (laf.getPropertyComponentContentPosition (p).getX(), 8);
    EXPECT_TRUE (isEmptyImage (renderImage (26, 25, [&] (juce::Graphics& g) { laf.drawPropertyComponentLabel (g, 26, 25, p); })));

    // Back to the size passed to the drawing calls below, because the component still has the 26
    // pixels of the check before.
    p.setSize (240, 25);
    const auto row = renderImage (240, 25, [&] (juce::Graphics& g)
    {
        // The background goes first so that the label lies on top of it, as in a row on screen.
        laf.drawPropertyComponentBackground (g, 240, 25, p);
        laf.drawPropertyComponentLabel (g, 240, 25, p);
    });
    EXPECT_EQ (matchesReference (row, "property-row"), "");

    const auto header = renderImage (240, 24, [&] (juce::Graphics& g) { laf.drawPropertyPanelSectionHeader (g, "Audio", true, 240, 24); });
    EXPECT_EQ (matchesReference (header, "property-section-header"), "");
}

// A real property panel: a section with a text row, a bar slider and a
// button row drawn by the look-and-feel.
TEST (VaPropertyPanelLookAndFeel, APropertyPanel)
{
    VaPropertyPanelLookAndFeel laf;
    juce::PropertyPanel panel;
    panel.setLookAndFeel (&laf);

    juce::Value text (juce::var ("Corvane")), level (juce::var (0.25)), flag (juce::var (true));
    // The array only carries the pointers. The panel takes ownership of the components in
    // addSection(), so nothing here deletes them.
    juce::Array<juce::PropertyComponent*> rows;
    rows.add (new juce::TextPropertyComponent (text, "Name", 64, false));
    // The value 0.25 lies at (0.25 + 1) / 2 = 62.5 % of this range, so the row shows a bar on a
    // range that has negative values too.
    auto* slider = new juce::SliderPropertyComponent (level, "Level", -1.0, 1.0, 0.01);
    rows.add (slider);
    rows.add (new juce::BooleanPropertyComponent (flag, "Enabled", "On"));
    panel.addSection ("General", rows);
    panel.setSize (300, 110);

    const auto image = test::renderComponent (panel);
    EXPECT_EQ (matchesReference (image, "property-panel"), "");
    panel.setLookAndFeel (nullptr);
}

TEST (VaPropertyPanelLookAndFeel, APressedHoveredButtonAddsTwoWhiteLayersOverItsGreen)
{
    VaPropertyPanelLookAndFeel laf;
    juce::TextButton b ("Apply");
    b.setSize (80, 24);
    // The state is set without a notification, as only the drawing is of interest and no click
    // handler has to run.
    b.setToggleState (true, juce::dontSendNotification);

    // Returns the centre pixel of the 80 x 24 button. The background colour passed in is
    // transparent, so the green comes from the look-and-feel itself. The button is captured by
    // reference, so later changes of its toggle state show in the next call.
    const auto draw = [&] (bool over, bool down)
    {
        return renderImage (80, 24, [&] (juce::Graphics& g) { laf.drawButtonBackground (g, b, {}, over, down); })
            .getPixelAt (40, 12);
    };

    // Alpha composition: 0x66, then each white 0x1a layer covers 10 % of
    // what shows through: 1 - 0.6 x 0.898 and 1 - 0.6 x 0.898^2.
    const auto plain = draw (false, false), over = draw (true, false), pressed = draw (true, true);
    EXPECT_NEAR (plain.getAlpha(), 0x66, 1);
    EXPECT_NEAR (plain.getGreen(), 0xff, 2);
    EXPECT_NEAR (over.getAlpha(), 118, 2);
    EXPECT_NEAR (pressed.getAlpha(), 131, 2) << pressed.toDisplayString (true);
    // Each white layer brings in red that the green has less of, so red must rise from step to
    // step.
    EXPECT_LT (plain.getRed(), over.getRed());
    EXPECT_LT (over.getRed(), pressed.getRed());

    // Without the toggle only the white layers remain.
    b.setToggleState (false, juce::dontSendNotification);
    // Two white layers on nothing: 1 - 0.898^2 = 0.194, and 0.194 x 255 is about 49.
    EXPECT_NEAR (draw (true, true).getAlpha(), 49, 2);
    EXPECT_EQ (draw (false, false).getAlpha(), 0);
    // The stored picture shows the toggled state, so it has to be switched on again.
    b.setToggleState (true, juce::dontSendNotification);

    const auto full = renderImage (80, 24, [&] (juce::Graphics& g)
    {
        laf.drawButtonBackground (g, b, {}, true, true);
        laf.drawButtonText (g, b, true, true);
    });
    EXPECT_EQ (matchesReference (full, "property-button-pressed"), "");
}

TEST (VaPropertyPanelLookAndFeel, BarSliderGrowsFromTheCentreOnABipolarRange)
{
    VaPropertyPanelLookAndFeel laf;
    juce::Slider s;
    s.setRange (-1.0, 1.0);
    // Black and white make the checks simple: a high red value means bar, pure black means
    // background.
    s.setColour (juce::Slider::backgroundColourId, juce::Colours::black);
    s.setColour (juce::Slider::thumbColourId, juce::Colours::white);

    // The three slider positions are passed as 0, so the ends of the bar have to come from the
    // slider's own value and range. The slider is never given a size either; the area is the 102 x
    // 20 in the arguments.
    const auto draw = [&] (double value)
    {
        s.setValue (value, juce::dontSendNotification);
        return renderImage (102, 20, [&] (juce::Graphics& g)
                            { laf.drawLinearSlider (g, 0, 0, 102, 20, 0, 0, 0, juce::Slider::LinearBar, s); });
    };

    // Zero is the centre of the range, so the bar has no length and the middle row must be
    // background from end to end.
    const auto atZero = draw (0.0);
    for (int x = 0; x < 102; ++x)
        ASSERT_EQ (atZero.getPixelAt (x, 10).getARGB(), 0xff000000u) << x;

    // l = 100: the bar runs from 2 + 50 to 2 + 75.
    const auto atHalf = draw (0.5);
    EXPECT_EQ (atHalf.getPixelAt (51, 10).getARGB(), 0xff000000u);
    EXPECT_GT (atHalf.getPixelAt (53, 10).getRed(), 150);
    EXPECT_GT (atHalf.getPixelAt (76, 10).getRed(), 150);
    EXPECT_EQ (atHalf.getPixelAt (78, 10).getARGB(), 0xff000000u);
    // x = 60 lies within the bar's span, but row 1 is still background: the bar keeps a margin at
    // the top.
    EXPECT_EQ (atHalf.getPixelAt (60, 1).getARGB(), 0xff000000u);

    s.setValue (-0.5, juce::dontSendNotification);
    // The value -0.5 lies at a quarter of the range, so the bar runs from 2 + 25 = 27 up to the
    // centre at 2 + 50 = 52. The pixels at 26 and 53 are just outside it.
    const auto below = draw (-0.5);
    EXPECT_GT (below.getPixelAt (30, 10).getRed(), 150);
    EXPECT_EQ (below.getPixelAt (26, 10).getARGB(), 0xff000000u);
    EXPECT_EQ (below.getPixelAt (53, 10).getARGB(), 0xff000000u);

    // A range from 0 fills from the left.
    s.setRange (0.0, 1.0);
    // A quarter of 100 is 25, so the bar covers 2 to 27: x = 3 is inside it and x = 28 is the
    // first clear background.
    const auto unipolar = draw (0.25);
    EXPECT_GT (unipolar.getPixelAt (3, 10).getRed(), 150);
    EXPECT_EQ (unipolar.getPixelAt (28, 10).getARGB(), 0xff000000u);
}

TEST (NodalisComboBoxLookAndFeel, RoundBoxWithArrowAndNodeBoxes)
{
    NodalisComboBoxLookAndFeel laf;
    juce::ComboBox box;
    box.setLookAndFeel (&laf);
    // The ids start at 1 because JUCE keeps 0 for "nothing selected". Id 2 is therefore
    // "Logarithmic".
    box.addItemList ({ "Linear", "Logarithmic" }, 1);
    box.setSelectedId (2, juce::dontSendNotification);
    box.setColour (juce::ComboBox::textColourId, juce::Colour (0xffdddddd));
    box.setSize (140, 24);

    EXPECT_EQ (laf.getComboBoxFont (box).getHeight(), 14.0f);
    // The look-and-feel hands over a new label that belongs to the caller, hence the unique_ptr.
    std::unique_ptr<juce::Label> label (laf.createComboBoxTextBox (box));
    // The box's own text colour was set to 0xffdddddd, so this shows that the label does not take
    // it over.
    EXPECT_EQ (label->findColour (juce::Label::textColourId).getARGB(), 0xffaaaaaau);

    const auto image = renderComponent (box);
    EXPECT_EQ (matchesReference (image, "nodalis-combo-box"), "");
    box.setLookAndFeel (nullptr);

    const auto boxes = renderImage (120, 30, [] (juce::Graphics& g)
    {
        NodalisComboBoxLookAndFeel::drawNodeBox (g, { 2.0f, 2.0f, 50.0f, 20.0f }, true);
        NodalisComboBoxLookAndFeel::drawNodeBox (g, { 62.0f, 2.0f, 50.0f, 20.0f }, false);
    });
    // The centre of the second box: 62 + 50 / 2 = 87 and 2 + 20 / 2 = 12.
    EXPECT_EQ (boxes.getPixelAt (87, 12).getARGB(), 0xff262626u);
    EXPECT_EQ (matchesReference (boxes, "nodalis-node-boxes"), "");
}

TEST (BlackTextButtonLookAndFeel, TickBoxPicturesTextAndBottomLine)
{
    BlackTextButtonLookAndFeel laf, second;

    // These two stop the test at once, since the later picture comparisons mean nothing without
    // the images.
    ASSERT_TRUE (laf.onImage.isValid());
    ASSERT_TRUE (laf.offImage.isValid());
    EXPECT_EQ (laf.onImage.getBounds(), juce::Rectangle<int> (0, 0, 18, 18));
    // Shared through the image cache.
    EXPECT_EQ (laf.onImage.getPixelData(), second.onImage.getPixelData());
    EXPECT_EQ (laf.font.getHeight(), 14.0f);
    EXPECT_TRUE (laf.font.isBold());

    juce::ToggleButton on ("Channel 1"), off ("Channel 2");
    on.setToggleState (true, juce::dontSendNotification);

    // The look-and-feel is captured by reference, so a picture exchanged later is used by the next
    // call. The size is set before drawing to match the 140 x 26 image.
    const auto draw = [&laf] (juce::ToggleButton& b)
    {
        b.setSize (140, 26);
        return renderImage (140, 26, [&] (juce::Graphics& g) { laf.drawToggleButton (g, b, false, false); });
    };

    const auto ticked = draw (on);
    const auto unticked = draw (off);
    EXPECT_EQ (matchesReference (ticked, "black-text-toggle-on"), "");
    EXPECT_EQ (matchesReference (unticked, "black-text-toggle-off"), "");
    // Row 25 is the last of 26, where the bottom line lies with an alpha of 0x33, a fifth of full
    // strength.
    EXPECT_EQ (ticked.getPixelAt (70, 25).getAlpha(), 0x33);

    // Without pictures the text and the bottom line remain.
    laf.onImage = {};
    const auto bare = draw (on);
    EXPECT_EQ (bare.getPixelAt (9, 12).getAlpha(), 0);
    // The clipped area covers rows 4 to 21, so the bottom line in row 25 cannot pass for text.
    EXPECT_FALSE (isEmptyImage (bare.getClippedImage ({ 24, 4, 100, 18 })));
    EXPECT_EQ (bare.getPixelAt (70, 25).getAlpha(), 0x33);

    juce::TextButton text ("Learn");
    text.setSize (80, 24);
    text.setToggleState (true, juce::dontSendNotification);
    const auto textButton = renderImage (80, 24, [&] (juce::Graphics& g)
    {
        // An opaque ground comes first, so that the button is compared as it blends with a known
        // colour.
        g.fillAll (juce::Colour (0xff222222));
        laf.drawButtonBackground (g, text, juce::Colours::red, true, false);
        laf.drawButtonText (g, text, true, false);
    });
    EXPECT_EQ (matchesReference (textButton, "black-text-button-on"), "");
}

TEST (NumberTag, BadgeInTheTopRightCornerAndNothingForNoNumber)
{
    // With a distance of 2 and a size of 13, the badge starts at 40 - 2 - 13 = 25. The transparent
    // third colour keeps a shadow out of the painted bounds measured below.
    NumberTag tag (2.0f, 13.0f, juce::Colours::transparentBlack);
    tag.setSize (40, 20);

    // Both start as true, so a false afterwards can only have been written by the call.
    bool clicks = true, childClicks = true;
    tag.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);
    // The test sets no look-and-feel, so the tag must already reach one that can draw it.
    EXPECT_EQ (dynamic_cast<NumberTag::LookAndFeelMethods*> (&tag.getLookAndFeel()) != nullptr, true);

    for (const auto n : { 0, -3 })
    {
        tag.setNumber (n);
        EXPECT_TRUE (isEmptyImage (renderComponent (tag))) << n;
    }

    // The badge is (25, 2, 13, 13): its outline and number stay inside.
    tag.setNumber (3);
    const auto bounds = paintedBounds (renderComponent (tag));
    EXPECT_TRUE (juce::Rectangle<int> (25, 2, 13, 13).contains (bounds)) << bounds.toString();
    // The lower limits rule out a mark that is inside the badge area but far too small: the
    // outline has to span nearly all of the 13 pixels.
    EXPECT_GE (bounds.getWidth(), 11);
    EXPECT_GE (bounds.getHeight(), 11);

    NumberTag shadowed (2.0f, 13.0f, juce::Colours::black);
    shadowed.setSize (40, 20);
    shadowed.setNumber (4);
    const auto image = renderImage (40, 20, [&] (juce::Graphics& g)
    {
        // A dark shadow needs something to fall on, so the tag is painted straight onto an opaque
        // grey.
        g.fillAll (juce::Colour (0xff3a3a3a));
        shadowed.paintEntireComponent (g, false);
    });
    EXPECT_EQ (matchesReference (image, "number-tag"), "");
}

} // namespace
} // namespace vantor
