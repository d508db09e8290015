/*
 * Implements the JUCE drawing and font overrides for tables, sliders, property panels and combo
 * boxes, and a small badge component that shows a number. JUCE calls the overrides while it lays
 * out and paints components, and what they draw follows from the component's current state plus
 * fonts and colours that are fixed or held as fields. Both slider drawings work out their bar from
 * the slider's value and range and ignore the pixel positions passed in. In property rows, the
 * label and the editor share one split of the width. The badge paints through the look-and-feel in
 * force, which is its own member until another is set, so that member has to be detached before it
 * is destroyed.
 */
#include "ui/lookandfeel/SpecialisedLookAndFeels.h"

#include <cmath>

namespace vantor
{

// ---------------------------------------------------------------------------
// TableHeaderLookAndFeel

TableHeaderLookAndFeel::TableHeaderLookAndFeel() : headerFont (getLatoBold (14.0f))
{
}

// The columns fill their own areas, so whatever lies behind the header shows through beyond the
// last column and in the gaps between columns.
void TableHeaderLookAndFeel::drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&)
{
}

void TableHeaderLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&,
                                                    const juce::String& columnName, int, int width, int height, bool,
                                                    bool, int)
{
    if (width <= 0)
        return;

    // The fill stops one pixel short of the right edge. As the header background is not drawn,
    // that pixel is the divider between neighbouring columns.
    g.setColour (bgColour);
    g.fillRect (0, 0, width - 1, height);

    g.setFont (headerFont);
    g.setColour (textColour);
    // The text starts 3 px in and uses the rest of the column. A name that is too long ends in an
    // ellipsis.
    g.drawText (columnName, 3, 0, width - 3, height, juce::Justification::centredLeft, true);
}

// ---------------------------------------------------------------------------
// BiPolarSliderLookAndFeel

void BiPolarSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int, int, int width, int height, float, float, float,
                                                 juce::Slider::SliderStyle, juce::Slider& slider)
{
    g.fillAll (slider.findColour (juce::Slider::backgroundColourId));

    const auto w = (float) width;
    const auto h = (float) height;
    const auto min = slider.getMinimum();
    const auto max = slider.getMaximum();
    float top = 0.0f, barHeight = 0.0f;

    // The value is negated because y grows downwards, so positive values rise from the middle and
    // negative ones hang below it. On a range of -1 to 1 with a height of 100, 0.5 gives p = 0.25
    // and a bar from 25 to 50, while -0.5 gives p = 0.75 and a bar from 50 to 75.
    if (min < 0.0 && max > 0.0)
    {
        const auto p = (float) ((-slider.getValue() - min) / (max - min));
        top = p < 0.5f ? h * p : h * 0.5f;
        barHeight = std::abs (0.5f - p) * h;
    }
    else
    {
        // The proportion includes the slider's skew. On an unskewed range of 0 to 1 with a height
        // of 100, 0.25 gives a bar 25 high whose top is at 75.
        barHeight = (float) slider.valueToProportionOfLength (slider.getValue()) * h;
        top = h - barHeight;
    }

    // A value that is not a number would otherwise reach the gradient and the rectangle. The
    // background is already filled by then, so such a slider shows as empty.
    if (! std::isfinite (top) || ! std::isfinite (barHeight))
        return;

    const auto enabled = slider.isEnabled();
    const auto item = slider.findColour (juce::Slider::thumbColourId);
    const auto topColour = enabled ? item : item.withMultipliedAlpha (0.4f);
    const auto bottomColour = enabled ? item.withMultipliedBrightness (0.9f) : item.withMultipliedBrightness (0.9f).withMultipliedAlpha (0.3f);
    // The extra pixel of width puts the right side of the outline just past the given width. The
    // extra pixel of height keeps a line visible at the middle when a bipolar bar has no height.
    const juce::Rectangle<float> bar (0.0f, top, w + 1.0f, barHeight + 1.0f);

    // The gradient runs over the bar rather than the whole slider, so even a short bar shows both
    // shades.
    g.setGradientFill (juce::ColourGradient (topColour, 0.0f, bar.getY(), bottomColour, 0.0f, bar.getBottom(), false));
    g.fillRect (bar);

    if (width >= 5)
    {
        g.setColour (slider.findColour (juce::Slider::trackColourId));
        g.drawRect (bar, 1.0f);
    }
}

// ---------------------------------------------------------------------------
// SliderPack::SliderLookAndFeel

juce::Font SliderPack::SliderLookAndFeel::getLabelFont (juce::Label&)
{
    return getLatoRegular (13.0f);
}

// BiPolarSliderLookAndFeel::drawLinearSlider fills the background itself and does not call this
// hook.
void SliderPack::SliderLookAndFeel::drawLinearSliderBackground (juce::Graphics&, int, int, int, int, float, float, float,
                                                                juce::Slider::SliderStyle, juce::Slider&)
{
}

// ---------------------------------------------------------------------------
// VaPropertyPanelLookAndFeel

VaPropertyPanelLookAndFeel::VaPropertyPanelLookAndFeel()
{
    setFontForAll (getLatoRegular (13.0f));

    using PM = juce::PopupMenu;
    // The highlighted pair swaps the normal background and text colours, so change the two pairs
    // together.
    setColour (PM::backgroundColourId, juce::Colour (0xff333333));
    setColour (PM::textColourId, juce::Colour (0xff999999));
    setColour (PM::highlightedBackgroundColourId, juce::Colour (0xff999999));
    setColour (PM::highlightedTextColourId, juce::Colour (0xff333333));
    setColour (PM::headerTextColourId, juce::Colour (0xff999999));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0x8090ffb1));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff90ffb1));
}

// Only stores the fonts. The getters and the property label read the fields on each call, so a
// change shows once the components repaint.
void VaPropertyPanelLookAndFeel::setFontForAll (const juce::Font& f)
{
    comboBoxFont = f;
    textButtonFont = f;
    labelFont = f;
    popupFont = f;
}

// The layers add up: the green fill of a toggled button, then a faint white for hover and the same
// white again for a press. A button pressed under the mouse is therefore brighter than one merely
// hovered, and an idle, untoggled button gets no background.
void VaPropertyPanelLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                       bool isMouseOverButton, bool isButtonDown)
{
    const auto area = juce::Rectangle<int> (0, 0, button.getWidth(), button.getHeight()).toFloat();

    if (button.getToggleState())
    {
        g.setColour (juce::Colour (0xff90ffb1).withAlpha ((juce::uint8) 0x66));
        g.fillRoundedRectangle (area, 2.0f);
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));

    if (isMouseOverButton)
        g.fillRoundedRectangle (area, 2.0f);

    if (isButtonDown)
        g.fillRoundedRectangle (area, 2.0f);
}

juce::Font VaPropertyPanelLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return textButtonFont;
}

// Uses a fixed bold font, not textButtonFont, so setFontForAll does not change the text drawn
// here. Black keeps the text readable on the green fill of a toggled button.
void VaPropertyPanelLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getLatoBold (14.0f));
    g.setColour (button.getToggleState() ? juce::Colours::black : juce::Colours::white);
    g.drawText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), juce::Justification::centred, true);
}

void VaPropertyPanelLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRect (0, 0, width, height);
}

juce::Font VaPropertyPanelLookAndFeel::getPopupMenuFont()
{
    return popupFont;
}

juce::Font VaPropertyPanelLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return comboBoxFont;
}

juce::Font VaPropertyPanelLookAndFeel::getLabelFont (juce::Label&)
{
    return labelFont;
}

void VaPropertyPanelLookAndFeel::drawLinearSlider (juce::Graphics& g, int, int, int width, int height, float, float,
                                                   float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    g.fillAll (slider.findColour (juce::Slider::backgroundColourId));

    const auto start = slider.getMinimum();
    const auto end = slider.getMaximum();

    // Stops an empty range before the division by its length. Written as a negation, the test also
    // catches limits that are not numbers.
    if (! (end > start))
        return;

    const auto l = (double) width - 2.0;
    const auto u = (slider.getValue() - start) / (end - start);
    double barX = 2.0, w = 0.0;

    // With a width of 102, l is 100. On a range of -1 to 1, -0.5 gives u = 0.25 and a bar from 27
    // to 52, and 0.5 gives a bar from 52 to 77, so both meet at x = 52. A value in the middle
    // gives no bar.
    if (start < 0.0 && end > 0.0)
    {
        w = std::abs (0.5 - u) * l;
        barX = (u < 0.5 ? l * u : l * 0.5) + 2.0;
    }
    else
    {
        // Applies the skew by hand, since u is the plain linear proportion: u = 0.25 with a skew
        // of 0.5 fills half of l. The lower limit of 0 keeps pow from returning NaN for a negative
        // base with a fractional exponent.
        w = std::pow (juce::jmax (0.0, u), slider.getSkewFactor()) * l;
    }

    // Covers a value at the minimum, a slider 2 px wide or less, and results that are not finite.
    if (! (w > 0.0) || ! std::isfinite (w))
        return;

    g.setColour (slider.findColour (juce::Slider::thumbColourId).withMultipliedAlpha (slider.isEnabled() ? 0.8f : 0.4f));
    g.fillRect (juce::Rectangle<double> (barX, 2.0, w, (double) height - 2.0).toFloat());
}

void VaPropertyPanelLookAndFeel::drawPropertyPanelSectionHeader (juce::Graphics& g, const juce::String& name,
                                                                 bool isOpen, int width, int height)
{
    g.setColour (juce::Colour (0xff1b1b1b));
    g.fillRect (0, 0, width, height);
    PopupLookAndFeel::drawHeaderStrip (g, { 0, 0, width, height });

    // The plus/minus box is a square of three quarters of the height, centred vertically, with the
    // same margin on its left. For a height of 24 it is 18 px at 3, the text starts at 26, and 4
    // px stay free on the right.
    const auto s = (float) height * 0.75f;
    const auto i = ((float) height - s) * 0.5f;
    drawTreeviewPlusMinusBox (g, { i, i, s, s }, juce::Colours::black, isOpen, false);

    g.setColour (juce::Colour (0xffa2a2a2));
    g.setFont (getLatoBold (14.0f));
    const auto textX = (int) (2.0f * i + s + 2.0f);
    g.drawText (name, textX, 0, width - textX - 4, height, juce::Justification::centredLeft, true);
}

void VaPropertyPanelLookAndFeel::drawPropertyComponentBackground (juce::Graphics& g, int width, int height,
                                                                  juce::PropertyComponent&)
{
    g.setColour (bgColour);
    g.fillRect (g.getClipBounds());

    // A light line on top and a dark one at the bottom separate neighbouring rows.
    if (width > 0)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x08));
        g.fillRect (0, 0, width, 1);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x0d));
        g.fillRect (0, height - 1, width, 1);
    }
}

void VaPropertyPanelLookAndFeel::drawPropertyComponentLabel (juce::Graphics& g, int, int,
                                                             juce::PropertyComponent& component)
{
    g.setColour (juce::Colour (0xffdddddd).withMultipliedAlpha (component.isEnabled() ? 1.0f : 0.6f));
    g.setFont (labelFont);

    const auto r = getPropertyComponentContentPosition (component);

    // The label ends 5 px before the content. Below 9 px its width, r.getX() - 8, would be 0 or
    // less, so narrow rows show no name.
    if (r.getX() >= 9)
        g.drawFittedText (component.getName(), 3, r.getY(), r.getX() - 8, r.getHeight(),
                          juce::Justification::centredRight, 2);
}

juce::Rectangle<int> VaPropertyPanelLookAndFeel::getPropertyComponentContentPosition (juce::PropertyComponent& component)
{
    // A row 300 px wide gives the label 100 px and the content 199; from 330 px on the label
    // column stays at labelWidth, 110 by default. The content starts at y = 1 and ends 2 px above
    // the bottom, which leaves the separator lines of the background uncovered.
    // drawPropertyComponentLabel takes its position from here, so both move together.
    const auto textW = juce::jmin (labelWidth, component.getWidth() / 3);
    return { textW, 1, component.getWidth() - textW - 1, component.getHeight() - 3 };
}

// ---------------------------------------------------------------------------
// NodalisComboBoxLookAndFeel

void NodalisComboBoxLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                               juce::ComboBox& box)
{
    const auto w = (float) width;
    const auto h = (float) height;
    const auto corner = h / 2.0f;

    g.setColour (juce::Colour (0xff262626));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);

    g.setColour (juce::Colour (0xff060609));
    // The half-pixel inset places the 1 px stroke on whole pixels inside the box.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), corner, 1.0f);

    juce::Path arrow;
    arrow.addTriangle (0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f);

    const auto m = juce::jmin (w, h);
    // The arrow sits in the square at the right end, with a margin of a third of the height. A box
    // of 100 x 30 gives a 10 x 10 area at (80, 10). Once the width is two thirds of the height or
    // less, the area is empty and the arrow is skipped, as there is nothing to scale it into.
    const juce::Rectangle<float> area (w - m + h / 3.0f, h / 3.0f, juce::jmax (0.0f, m - 2.0f * h / 3.0f),
                                       juce::jmax (0.0f, h / 3.0f));

    if (! area.isEmpty())
    {
        arrow.applyTransform (arrow.getTransformToScaleToFit (area, true));
        g.setColour (box.findColour (juce::ComboBox::textColourId));
        g.fillPath (arrow);
    }
}

juce::Font NodalisComboBoxLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return getLatoBold (14.0f);
}

// The combo box takes ownership of the returned label and deletes it.
juce::Label* NodalisComboBoxLookAndFeel::createComboBoxTextBox (juce::ComboBox&)
{
    auto* label = new juce::Label ({}, {});
    label->setColour (juce::Label::textColourId, juce::Colour (0xffaaaaaa));
    return label;
}

// Uses the same fill and outline colours as drawComboBox, so that both match in a node; change
// them together.
void NodalisComboBoxLookAndFeel::drawNodeBox (juce::Graphics& g, juce::Rectangle<float> area, bool rounded)
{
    g.setColour (juce::Colour (0xff262626));

    if (rounded)
    {
        const auto corner = area.getHeight() / 2.0f;
        g.fillRoundedRectangle (area, corner);
        g.setColour (juce::Colour (0xff060609));

        const auto outline = juce::Rectangle<float> (area.getX() + 0.5f, area.getY() + 0.5f,
                                                     juce::jmax (0.0f, area.getWidth() - 1.0f),
                                                     juce::jmax (0.0f, area.getHeight() - 1.0f));
        g.drawRoundedRectangle (outline, corner, 1.0f);
    }
    else
    {
        g.fillRect (area);
        g.setColour (juce::Colour (0xff060609));
        // drawRect keeps its line inside the area, so this shape needs no half-pixel inset.
        g.drawRect (area, 1.0f);
    }
}

// ---------------------------------------------------------------------------
// NumberTag

void NumberTag::LookAndFeelMethods::drawNumberTag (juce::Graphics& g, juce::Component&, juce::Colour& colour,
                                                   juce::Rectangle<int> area, int offset, int size, int number)
{
    if (number <= 0)
        return;

    // For an area of 40 x 40 with an offset of 3 and a size of 20, w is 34 and the badge is 20 x
    // 20 at (17, 3), which leaves 3 px at the top and right. In a smaller area the badge shrinks
    // to what the inset leaves, down to 0.
    const auto w = juce::jmax (0, area.getWidth() - 2 * offset);
    const auto bw = juce::jmin (w, size);
    const auto h = juce::jmax (0, area.getHeight() - 2 * offset);
    const auto bh = juce::jmin (h, size);
    const juce::Rectangle<int> badge (area.getX() + offset + w - bw, area.getY() + offset, bw, bh);

    // The shadow also paints the body of the badge, as no separate fill follows. Its radius must
    // be above 0, so offset has to be at least 1.
    juce::DropShadow (colour, 2 * offset, {}).drawForRectangle (g, badge);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    g.drawRoundedRectangle ((float) badge.getX() + 1.0f, (float) badge.getY() + 1.0f, (float) juce::jmax (0, bw - 2),
                            (float) juce::jmax (0, bh - 2), 4.0f, 1.0f);

    g.setFont (getLatoBold (14.0f));
    g.drawText (juce::String (number), badge, juce::Justification::centred, false);
}

NumberTag::NumberTag (float offsetToUse, float sizeToUse, juce::Colour colourToUse)
    : offset (offsetToUse), size (sizeToUse), colour (colourToUse)
{
    setLookAndFeel (&laf);
    setInterceptsMouseClicks (false, false);
}

NumberTag::~NumberTag()
{
    // The member look-and-feel is destroyed before the Component base, which must not keep
    // pointing to it.
    setLookAndFeel (nullptr);
}

void NumberTag::paint (juce::Graphics& g)
{
    if (number == 0)
        return;

    // A look-and-feel without these methods leaves the tag blank. Negative numbers get this far
    // and are dropped by the default drawing, so an override has to handle them itself. It also
    // receives the tag's own colour by reference, and changing it would last beyond this paint.
    if (auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawNumberTag (g, *this, colour, getLocalBounds(), juce::roundToInt (offset), juce::roundToInt (size),
                                number);
}

} // namespace vantor
