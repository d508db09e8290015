/*
 * Draws the parts of a preset browser: background, columns, tags, list rows, search bar, dialog
 * and buttons. Each draw method works from its arguments and the shared colours and font, and
 * keeps nothing between calls. Icons are built as paths in their own units and then scaled into
 * place by fillScaledInto. DefaultPresetBrowserLookAndFeel connects JUCE's text button callbacks
 * to the browser's own button methods.
 */
#include "ui/lookandfeel/PresetBrowserLookAndFeel.h"

namespace vantor
{

namespace
{
    // Leaves room for an outline, which is drawn half outside its rectangle. A 10 x 10 rectangle
    // at (0, 0) becomes 8 x 8 at (1, 1); a width of 1 gives 0, not -1.
    juce::Rectangle<float> insetByOne (juce::Rectangle<int> r)
    {
        return { (float) r.getX() + 1.0f, (float) r.getY() + 1.0f, (float) juce::jmax (0, r.getWidth() - 2),
                 (float) juce::jmax (0, r.getHeight() - 2) };
    }

    // In the button's own coordinates, with 3 pixels free left and right and 1 above and below:
    // 100 x 28 becomes 94 x 26. Both button methods use it, so the toggle and hover fills cover
    // the same area.
    juce::Rectangle<float> buttonArea (const juce::Component& b)
    {
        return { 3.0f, 1.0f, (float) juce::jmax (0, b.getWidth() - 6), (float) juce::jmax (0, b.getHeight() - 2) };
    }

    // Takes the path by value because the transform changes it. An empty path, such as createIcon
    // gives for an unknown id, or an area without size draws nothing. The caller sets the colour
    // first.
    void fillScaledInto (juce::Graphics& g, juce::Path p, juce::Rectangle<float> area)
    {
        if (p.isEmpty() || area.isEmpty())
            return;

        p.applyTransform (p.getTransformToScaleToFit (area, true));
        g.fillPath (p);
    }

    // A five-pointed star of the given radii around (0, 0), its first point
    // upwards.
    void addStar (juce::Path& p, float outer, float inner)
    {
        for (int i = 0; i < 10; ++i)
        {
            // Ten points at steps of 36 degrees, with even ones on the outer radius and odd ones
            // on the inner. At i = 0 the sine is 0 and the cosine 1, which gives (0, -outer), the
            // top, since y grows downwards.
            const auto angle = juce::MathConstants<float>::pi * (float) i / 5.0f;
            const auto r = (i % 2) == 0 ? outer : inner;
            const juce::Point<float> pt (r * std::sin (angle), -r * std::cos (angle));

            if (i == 0)
                p.startNewSubPath (pt);
            else
                p.lineTo (pt);
        }

        p.closeSubPath();
    }

    juce::Path createSearchIcon()
    {
        // The rim and the handle (down to the right) as one contour of
        // cubic curves, the lens opening as an inner circle.
        juce::Path p;
        constexpr float k = 0.5523f; // circle by four cubic curves
        const float r = 10.0f;

        // Starts at the top of the rim and runs clockwise, leaves it at (7, 7.5) for the handle,
        // comes back at (3.5, 11) and closes the circle on the left. The handle is part of this
        // contour, so there is no seam or overlap where it meets the rim.
        p.startNewSubPath (0.0f, -r);
        p.cubicTo (k * r, -r, r, -k * r, r, 0.0f);
        p.cubicTo (r, 3.0f, 9.0f, 5.5f, 7.0f, 7.5f);
        p.lineTo (16.0f, 16.5f);
        p.cubicTo (17.0f, 17.5f, 17.0f, 19.0f, 16.0f, 20.0f);
        p.cubicTo (15.0f, 21.0f, 13.5f, 21.0f, 12.5f, 20.0f);
        p.lineTo (3.5f, 11.0f);
        p.cubicTo (2.4f, 11.7f, 1.2f, r, 0.0f, r);
        p.cubicTo (-k * r, r, -r, k * r, -r, 0.0f);
        p.cubicTo (-r, -k * r, -k * r, -r, 0.0f, -r);
        p.closeSubPath();
        p.addEllipse (-7.0f, -7.0f, 14.0f, 14.0f);
        // The even-odd rule makes the inner circle a hole. Its radius of 7 inside the rim's 10
        // leaves a ring 3 units wide.
        p.setUsingNonZeroWinding (false);
        return p;
    }
}

PresetBrowserLookAndFeelMethods::PresetBrowserLookAndFeelMethods() = default;

// Ids are matched exactly, and an unknown one gives an empty path. The shapes lie around (0, 0) in
// units of their own, so a caller has to scale them into its target.
juce::Path PresetBrowserLookAndFeelMethods::createIcon (const juce::String& id)
{
    juce::Path p;

    if (id == "searchIcon")
        return createSearchIcon();

    if (id == "favorite_on")
    {
        addStar (p, 10.0f, 4.0f);
    }
    else if (id == "favorite_off")
    {
        addStar (p, 10.0f, 4.0f);
        addStar (p, 7.5f, 2.6f);
        // Both stars run in the same direction, so non-zero winding would fill the inner one too.
        // Even-odd leaves just the band between them, which reads as an outline.
        p.setUsingNonZeroWinding (false);
    }

    return p;
}

juce::Path PresetBrowserLookAndFeelMethods::createDeleteCross()
{
    juce::Path p;
    const juce::Line<float> a (0.0f, 0.0f, 10.0f, 10.0f), b (10.0f, 0.0f, 0.0f, 10.0f);
    juce::PathStrokeType stroke (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path lines;
    // Thickness 0 gives lines without any area of their own; the stroke below turns them into bars
    // 2 units wide with rounded ends.
    lines.addLineSegment (a, 0.0f);
    lines.addLineSegment (b, 0.0f);
    stroke.createStrokedPath (p, lines);
    return p;
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserBackground (juce::Graphics& g, juce::Component& browser)
{
    // A fully transparent background colour paints nothing, so whatever lies behind the browser
    // stays visible.
    if (backgroundColour.getAlpha() == 0)
        return;

    const auto top = backgroundColour.withMultipliedBrightness (1.2f);
    // The gradient spans the browser's full height although only the clip area is filled, so a
    // partial repaint matches the pixels around it.
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, backgroundColour, 0.0f, (float) browser.getHeight(), false));
    g.fillRect (g.getClipBounds());
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserColumnBackground (juce::Graphics& g, juce::Component&, int,
                                                                         juce::Rectangle<int> listArea,
                                                                         const juce::String& emptyText)
{
    // 0x1a is 26 of 255, about 10 percent opacity; the 0x4c used for the text below is about 30
    // percent.
    g.setColour (highlightColour.withAlpha ((juce::uint8) 0x1a));
    g.drawRoundedRectangle (listArea.toFloat(), 2.0f, 2.0f);

    if (emptyText.isNotEmpty())
    {
        g.setFont (font);
        g.setColour (textColour.withAlpha ((juce::uint8) 0x4c));
        g.drawText (emptyText, 0, 0, listArea.getWidth(), listArea.getHeight(), juce::Justification::centred, true);
    }
}

// drawPresetBrowserTag draws with this same font, so a tag's width measured with it agrees with
// the drawn text.
juce::Font PresetBrowserLookAndFeelMethods::getTagFont (juce::Component&)
{
    return font.withHeight (14.0f);
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserTag (juce::Graphics& g, juce::Component& tagButton, bool,
                                                            bool blinking, bool active, bool selected,
                                                            const juce::String& name, juce::Rectangle<int> position)
{
    const auto r = insetByOne (position);
    // The two states add up: 0.1 when idle, 0.3 when only blinking, 0.4 when active and 0.6 for
    // both. The outline uses the same translucent colour over the fill, so the edge looks stronger
    // than the inside.
    const auto alpha = (active ? 0.4f : 0.1f) + (blinking ? 0.2f : 0.0f);

    g.setColour (highlightColour.withAlpha (alpha));
    g.fillRoundedRectangle (r, 2.0f);
    g.drawRoundedRectangle (r, 2.0f, 1.0f);

    const auto text = juce::Colours::white.withAlpha (selected ? 0.9f : 0.6f);
    g.setFont (getTagFont (tagButton));
    g.setColour (text);
    // Replaces this one name for display only; the string passed in stays as it is.
    g.drawText (name == "Agressive" ? juce::String ("Aggressive") : name, r, juce::Justification::centred, true);

    // Uses the text colour that is still set, so the frame matches the brighter text of a selected
    // tag.
    if (selected)
        g.drawRoundedRectangle (r, 2.0f, 2.0f);
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserDialog (juce::Graphics& g, juce::Component&,
                                                               juce::Rectangle<int> area,
                                                               juce::Rectangle<int> labelArea,
                                                               const juce::String& title, const juce::String& text)
{
    // The layers go from back to front: a cover over the whole clip area, the box, the label field
    // and then the texts. Another order would paint over what was drawn before.
    g.setColour (modalBackgroundColour);
    g.fillRect (g.getClipBounds());

    // The box reaches 40 pixels beyond the area on each side, so 300 x 200 becomes 380 x 280.
    const auto outer = area.toFloat().expanded (40.0f);
    g.setColour (juce::Colour (0xfa212121));
    g.fillRoundedRectangle (outer.withSize (juce::jmax (0.0f, outer.getWidth()), juce::jmax (0.0f, outer.getHeight())), 2.0f);

    if (labelArea.getWidth() > 0 && labelArea.getHeight() > 0)
    {
        g.setColour (juce::Colour (0x228e8e8e));
        g.fillRect (labelArea);
    }

    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.setFont (font.withHeight (18.0f));
    // The title is placed from the label area's y even when that area has no size and its field is
    // skipped, so its position matters in both cases.
    g.drawText (title, area.getX(), labelArea.getY() - 80, area.getWidth(), 30, juce::Justification::centredTop, true);

    g.setFont (font);
    g.drawText (text, area, juce::Justification::centredTop, true);
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserListItem (juce::Graphics& g, juce::Component&, int columnIndex,
                                                                 int, const juce::String& itemName,
                                                                 juce::Rectangle<int> position, bool rowIsSelected,
                                                                 bool deleteMode, bool hover)
{
    const auto h = position.getHeight();

    if (rowIsSelected)
    {
        // Hovering brightens a selected row alone, from 0.3 and 0.2 to 0.4 and 0.3; an unselected
        // row looks the same with or without the mouse.
        const auto extra = hover ? 0.1f : 0.0f;
        g.setGradientFill (juce::ColourGradient (highlightColour.withAlpha (0.3f + extra), 0.0f, 0.0f,
                                                 highlightColour.withAlpha (0.2f + extra), 0.0f, (float) h, false));
        g.fillRect (position);
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xe6));

    if (deleteMode)
    {
        const auto s = juce::jmin (position.getWidth(), h);
        // Cuts the square off position, which is this method's own copy, so the name drawn later
        // gets less width. A 200 x 30 row gives a 30-pixel square with a 24-pixel cross and leaves
        // 170, so the text gets 150. The row's fill has to come before this to reach under the
        // cross.
        const auto square = position.removeFromRight (s);
        fillScaledInto (g, createDeleteCross(),
                        { (float) square.getX() + 3.0f, (float) position.getY() + 3.0f, (float) juce::jmax (0, s - 6),
                          (float) juce::jmax (0, h - 6) });
    }

    const auto x0 = columnIndex == 2 ? 36 : 10;
    g.setColour (textColour);
    g.setFont (font.withHeight (16.0f));
    g.drawText (itemName, x0, 0, position.getWidth() - 20, h, juce::Justification::centredLeft, true);
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserSearchBar (juce::Graphics& g, juce::Component&,
                                                                  juce::Rectangle<int> area)
{
    g.setColour (highlightColour);
    g.drawRoundedRectangle (insetByOne (area), 2.0f, 1.0f);
    // The icon's place is fixed and does not follow the area. With 5 pixels above and 18 of
    // height, it is centred in a bar 28 pixels high.
    fillScaledInto (g, createIcon ("searchIcon"), { 6.0f, 5.0f, 18.0f, 18.0f });
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserButtonBackground (juce::Graphics& g, juce::Button& button)
{
    // Only a button that is toggled on has a background; the hover fill comes from
    // drawPresetBrowserButtonText.
    if (! button.getToggleState())
        return;

    g.setColour (highlightColour.withAlpha ((juce::uint8) 0x1a));
    g.fillRoundedRectangle (buttonArea (button), 2.0f);
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserButtonText (juce::Graphics& g, juce::TextButton& button,
                                                                   bool isMouseOver, bool isButtonDown)
{
    g.setColour (highlightColour.withAlpha (isMouseOver || button.getToggleState() ? 1.0f : 0.7f));
    g.setFont (font);
    // A pressed button moves its text down by one pixel.
    g.drawText (button.getButtonText(), 0, isButtonDown ? 1 : 0, button.getWidth(), button.getHeight(),
                juce::Justification::centred, true);

    // Drawn after the text, so it tints the text too. On a toggled button it adds to the
    // background's fill: two layers of about 10 percent give about 19.
    if (isMouseOver)
    {
        g.setColour (highlightColour.withAlpha ((juce::uint8) 0x1a));
        g.fillRoundedRectangle (buttonArea (button), 2.0f);
    }
}

void DefaultPresetBrowserLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                            bool, bool)
{
    // The background colour and mouse flags from JUCE are not used; the toggle state, read from
    // the button, decides.
    drawPresetBrowserButtonBackground (g, button);
}

void DefaultPresetBrowserLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                      bool isMouseOverButton, bool isButtonDown)
{
    drawPresetBrowserButtonText (g, button, isMouseOverButton, isButtonDown);
}

} // namespace vantor
