/*
 * Paints JUCE's menus, combo boxes, alert windows, sliders and buttons for three look-and-feel
 * classes, along with knobs and cables. JUCE calls most of the methods while it paints or lays out
 * a component, and they look colours up on the component or the look-and-feel at that moment. Most
 * shapes are built once as paths and fitted to their area at paint time, some on a copy and some
 * in place. Where a disabled item is drawn in a transparency layer, the layer has to be closed
 * before the method returns.
 */
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include "platform/dialogs/DialogSeam.h"
#include "ui/infrastructure/DeviceTypeNames.h"
#include "ui/lookandfeel/PathFactory.h"

#include <cmath>

namespace vantor
{

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    // The colour with its brightness times k (at most 1), alpha kept.
    juce::Colour brightnessTimes (juce::Colour c, float k)
    {
        return c.withBrightness (juce::jmin (1.0f, c.getBrightness() * k));
    }

    juce::Colour alphaTimes (juce::Colour c, float k)
    {
        // Scales the alpha the colour already has, where withAlpha alone would replace it: 200 at
        // a factor of 0.5 becomes 100, and a fully transparent colour stays so.
        return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (c.getAlpha() * k)));
    }

    // A vertical gradient from a at y 0 to b at y h.
    void setVerticalGradient (juce::Graphics& g, juce::Colour a, juce::Colour b, float h)
    {
        g.setGradientFill (juce::ColourGradient (a, 0.0f, 0.0f, b, 0.0f, h, false));
    }

    bool isMobile() { return getCurrentDeviceType() > 0; }

    // The select glyph of combo boxes: an up and a down triangle with a gap.
    juce::Path makeComboArrow()
    {
        juce::Path p;
        p.addTriangle (0.0f, 5.0f, 4.0f, 0.0f, 8.0f, 5.0f);
        p.addTriangle (0.0f, 7.0f, 8.0f, 7.0f, 4.0f, 12.0f);
        return p;
    }

    // The knob indicator: a ring (outer radius 18, inner 13, the inner
    // contour running the other way) with a wedge on the lower-right
    // diagonal that reaches from the outer edge across the inner one; at
    // no rotation it marks the maximum value.
    juce::Path makeKnobRing()
    {
        juce::Path p;
        // Paths fill by non-zero winding unless told otherwise. The outer circle counts 1 and the
        // inner one, run backwards, takes it off again, which leaves the hole empty.
        p.addCentredArc (18.0f, 18.0f, 18.0f, 18.0f, 0.0f, 0.0f, 2.0f * pi, true);
        p.closeSubPath();
        p.addCentredArc (18.0f, 18.0f, 13.0f, 13.0f, 0.0f, 2.0f * pi, 0.0f, true);
        p.closeSubPath();

        const auto at = [] (float radius, float angle)
        {
            // Angle 0 points up and angles grow clockwise, as in addCentredArc, so 0.75 pi lands
            // on the lower right.
            return juce::Point<float> (18.0f + radius * std::sin (angle), 18.0f - radius * std::cos (angle));
        };

        const auto maxAngle = 0.75f * pi;
        // The wedge runs clockwise like the outer circle, so it also fills where it crosses the
        // hole. Its radius of 17.5 stays inside the ring's 18: the path's bounds remain 36 x 36
        // and centred, which the rotation about the centre in drawVectorRotaryKnob needs.
        const auto a = at (17.5f, maxAngle - 0.22f);
        const auto b = at (17.5f, maxAngle + 0.22f);
        const auto tip = at (7.0f, maxAngle);
        p.startNewSubPath (a);
        p.lineTo (b);
        p.lineTo (tip);
        p.closeSubPath();
        return p;
    }

    // The cable pin: a hexagonal nut 2.27 wide and 2.62 high with a round
    // hole.
    juce::Path makeCablePin()
    {
        juce::Path p;
        const auto radius = 1.31f;

        for (int i = 0; i < 6; ++i)
        {
            const auto angle = (float) i * pi / 3.0f;
            const juce::Point<float> corner (radius * std::sin (angle), -radius * std::cos (angle));

            if (i == 0)
                p.startNewSubPath (corner);
            else
                p.lineTo (corner);
        }

        p.closeSubPath();
        p.addEllipse (-0.6f, -0.6f, 1.2f, 1.2f);
        p.setUsingNonZeroWinding (false);
        return p;
    }

    bool finite (juce::Rectangle<float> r)
    {
        // A path with a NaN or infinite coordinate can spoil its bounds, so the four parts are
        // tested before anything is drawn from them.
        return std::isfinite (r.getX()) && std::isfinite (r.getY()) && std::isfinite (r.getWidth())
               && std::isfinite (r.getHeight());
    }
}

//==============================================================================
PopupLookAndFeel::PopupLookAndFeel()
    : comboBoxFont (juce::Font (typefaces->latoBold).withHeight (14.0f)),
      comboArrow (makeComboArrow())
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff333333));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffaaaaaa));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xffaaaaaa));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff333333));
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xffaaaaaa));

    // The engine colour ids fall back to their defaults.
    setColour (componentBackgroundColourId, juce::Colour (0x00000000));
    // These values are repeated in setDefaultColours and, for the fill and the outline, as the
    // literals of drawWidgetBackground; they need changing together to keep the same look.
    setColour (componentFillTopColourId, juce::Colour (0x66333333));
    setColour (componentFillBottomColourId, juce::Colour (0xfb111111));
    setColour (componentOutlineColourId, juce::Colour (0x4cffffff));
    setColour (componentTextColourId, juce::Colour (0xffffffff));
}

void PopupLookAndFeel::setComboBoxFont (const juce::Font& f)
{
    if (&f != &comboBoxFont)
        comboBoxFont = f;
}

void PopupLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto c = findColour (juce::PopupMenu::backgroundColourId);
    setVerticalGradient (g, brightnessTimes (c, 1.1f), brightnessTimes (c, 0.9f), (float) height);
    g.fillRect (0, 0, width, height);
    g.setColour (juce::Colour (0xff555555));
    g.drawRect (0, 0, width, height, 1);
    g.setColour (findColour (juce::PopupMenu::textColourId));
}

void PopupLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                          bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                          const juce::String& text, const juce::String& shortcutKeyText,
                                          const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        g.setColour (juce::Colour (0x55999999));
        const juce::Rectangle<int> row (area.getX(), area.getY() + area.getHeight() / 2 - 1, area.getWidth(), 1);
        g.fillRect (row.getIntersection (area));
        return;
    }

    auto r = area.reduced (1);
    const auto textColour = textColourToUse != nullptr ? *textColourToUse
                                                       : findColour (juce::PopupMenu::textColourId);

    if (isHighlighted)
    {
        const auto hc = findColour (juce::PopupMenu::highlightedBackgroundColourId);
        setVerticalGradient (g, brightnessTimes (hc, 1.4f), brightnessTimes (hc, 1.1f), (float) r.getHeight());
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (textColour);
    }

    // An inactive item draws the rest in a layer at 0.3.
    if (! isActive)
        g.beginTransparencyLayer (0.3f);

    auto font = getPopupMenuFont();
    const auto maxFontHeight = (float) area.getHeight() / 1.3f;

    // Keeps the font within 1/1.3 of the row: an 18 high row allows 13.85, so a 14 high font
    // shrinks slightly.
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);

    g.setFont (font);

    // The column is cut off even without an icon or a tick, so the texts of the rows line up. In
    // an 18 high row r is 16 high, the column 20 wide and the icon's area 14 x 10.
    const auto iconArea = r.removeFromLeft (juce::jmin (r.getWidth(), r.getHeight() * 5 / 4)).reduced (3).toFloat();

    if (icon != nullptr)
    {
        // A DrawablePath is filled with the current text colour and so follows the highlight;
        // other drawables keep their own colours and are shrunk to fit but not enlarged. An icon
        // takes precedence over the tick.
        if (auto* drawablePath = dynamic_cast<const juce::DrawablePath*> (icon))
        {
            const auto& p = drawablePath->getPath();
            g.fillPath (p, p.getTransformToScaleToFit (iconArea, true));
        }
        else
        {
            icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                              1.0f);
        }
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea, true));
    }

    if (hasSubMenu)
    {
        // The arrow is sized from the menu font before any shrinking, and its strip is taken off
        // r, so that the text and the shortcut drawn later stay clear of it.
        const auto a = 0.6f * getPopupMenuFont().getAscent();
        const auto strip = r.removeFromRight (juce::jmin (r.getWidth(), (int) a));
        const auto x = (float) strip.getX();
        const auto cy = (float) (r.getY() + r.getHeight() / 2);

        juce::Path arrow;
        arrow.addTriangle (x, cy - 0.5f * a, x, cy + 0.5f * a, x + 0.6f * a, cy);
        g.fillPath (arrow);
    }

    r.removeFromRight (juce::jmin (3, r.getWidth()));
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut shares r with the text, one at each end; a font of 14 gives 10.5 here. The
        // lower limit keeps the height above zero in a very flat row.
        auto shortcutFont = font;
        shortcutFont.setHeight (juce::jlimit (0.1f, 10000.0f, font.getHeight() * 0.75f));
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }

    if (! isActive)
        g.endTransparencyLayer();
}

void PopupLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                   const juce::String& sectionName)
{
    g.setFont (getPopupMenuFont());
    g.setColour (juce::Colours::white);
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                      (int) ((float) area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}

juce::Font PopupLookAndFeel::getPopupMenuFont()
{
    if (comboBoxFont.getTypefaceName() == "Oxygen")
        return comboBoxFont.withHeight (isMobile() ? 24.0f : 16.0f);

    return comboBoxFont;
}

juce::Font PopupLookAndFeel::getPopupMenuFontForItemHeight (int standardMenuItemHeight)
{
    auto font = getPopupMenuFont();

    // Uses the same 1.3 ratio as drawPopupMenuItem: a standard height of 13 limits the font to 10.
    // A height of 0 or less means no standard height and leaves the font alone.
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);

    return font;
}

void PopupLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                  int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isMobile())
    {
        idealHeight = 28;
        idealWidth = (int) std::ceil (getPopupMenuFont().getStringWidthFloat (text)) + 50;
        return;
    }

    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    const auto font = getPopupMenuFontForItemHeight (standardMenuItemHeight);
    // Without a standard height, a 14 high font gives 18.2, rounded to 18, which is also the
    // minimum. The extra width is then 36: the icon column takes 20 of it and the rest is left for
    // the submenu arrow and the margins.
    const auto h = standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt (font.getHeight() * 1.3f);
    idealHeight = juce::jmax (h, 18);
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * idealHeight;
}

void PopupLookAndFeel::drawMenuBarBackground (juce::Graphics& g, int width, int height, bool, juce::MenuBarComponent&)
{
    // Splits the height without going negative: at height 1 the top line takes the one row, and
    // the bottom line and the middle get 0.
    const auto top = juce::jmin (height, 1);
    const auto bottom = juce::jmin (height - top, 1);

    g.setColour (juce::Colour (0xff282828));
    g.fillRect (0, 0, width, top);
    g.fillRect (0, height - bottom, width, bottom);

    setVerticalGradient (g, juce::Colour (0xff282828), juce::Colour (0xff232323), (float) height);
    g.fillRect (0, top, width, height - top - bottom);

    g.setColour (juce::Colour (0xff959595));
    g.drawLine (0.0f, (float) height, (float) width, (float) height);
}

void PopupLookAndFeel::drawMenuBarItem (juce::Graphics& g, int width, int height, int, const juce::String& itemText,
                                        bool isMouseOverItem, bool isMenuOpen, bool, juce::MenuBarComponent& menuBar)
{
    if (! menuBar.isEnabled())
    {
        g.setColour (menuBar.findColour (juce::PopupMenu::textColourId));
    }
    else if (isMenuOpen || isMouseOverItem)
    {
        const auto hc = findColour (juce::PopupMenu::highlightedBackgroundColourId);
        setVerticalGradient (g, brightnessTimes (hc, 1.4f), brightnessTimes (hc, 1.1f), (float) height);
        g.fillRect (0, 0, width, height);
        g.setColour (juce::Colour (0xff444444));
    }
    else
    {
        g.setColour (juce::Colour (0xffbdbdbd));
    }

    g.setFont (getPopupMenuFont());
    g.drawFittedText (itemText, 0, 0, width, height, juce::Justification::centred, 1);
}

juce::Component* PopupLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    const auto type = getCurrentDeviceType();

    // With a target but no parent given, a menu in these two plug-in types is placed inside the
    // target's top-level component instead of a desktop window of its own. A parent set by the
    // caller is kept.
    if ((type == (int) DeviceType::iPadAUv3 || type == (int) DeviceType::iPhoneAUv3)
        && options.getParentComponent() == nullptr && options.getTargetComponent() != nullptr)
        return options.getTargetComponent()->getTopLevelComponent();

    return options.getParentComponent();
}

bool PopupLookAndFeel::shouldPopupMenuScaleWithTargetComponent (const juce::PopupMenu::Options&)
{
    return true;
}

void PopupLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                     juce::ComboBox& box)
{
    const auto textColour = box.findColour (componentTextColourId, true);
    // Copies the engine's text colour to the id that JUCE's own combo box text uses. Doing so
    // while painting settles after one pass, since setColour reports a change just when the stored
    // value differs.
    box.setColour (juce::ComboBox::textColourId, textColour);

    drawWidgetBackground (g, 0, 0, width, height - 2, &box, isButtonDown);

    // The arrow ends 8 px from the right edge: at a width of 100 it covers x 80 to 92, and
    // getComboBoxTextArea ends the text at 80.
    const juce::Rectangle<float> arrowArea ((float) width - 20.0f, (float) (height - 12) * 0.5f, 12.0f, 12.0f);
    auto arrow = comboArrow;
    PathHelpers::scalePathIntoArea (arrow, arrowArea);
    g.setColour (textColour);
    g.fillPath (arrow);
}

juce::Font PopupLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return comboBoxFont;
}

juce::Rectangle<int> PopupLookAndFeel::getComboBoxTextArea (int width, int height)
{
    // Low boxes get a smaller margin to keep room for the text: height 20 leaves 10 px, height 19
    // with the 2 px margin leaves 15.
    if (height >= 20)
        return { 5, 5, width - 25, height - 10 };

    return { 5, 2, width - 25, height - 4 };
}

void PopupLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (getComboBoxTextArea (box.getWidth(), box.getHeight()));
    label.setFont (getComboBoxFont (box));
}

juce::PopupMenu::Options PopupLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    auto options = juce::LookAndFeel_V2::getOptionsForComboBoxPopupMenu (box, label);
    const auto alignment = box.getProperties()["popupAlignment"].toString();

    if (alignment.isEmpty())
        return options;

    double scale = 1.0;

    // The target area is in screen pixels, the box's size in local ones, so the scales of the box
    // and its parents are multiplied up. For 1.5 on one parent and 2 on another, a 100 wide box
    // counts as 300.
    for (auto* c = static_cast<juce::Component*> (&box); c != nullptr; c = c->getParentComponent())
    {
        if (c->isTransformed())
        {
            const auto t = c->getTransform();
            scale *= (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5;
        }
    }

    const auto area = options.getTargetScreenArea();
    auto x = (double) area.getX();
    auto y = (double) area.getY();
    const auto boxWidth = box.getWidth() * scale;
    const auto boxHeight = box.getHeight() * scale;

    // A 100 x 28 box at scale 1.5 with its area at (200, 300) moves to (350, 258) for topRight,
    // (350, 300) for bottomRight and (200, 258) for top. Another word leaves the position as it
    // was; the size stays in each case.
    if (alignment == "topRight")
    {
        x += boxWidth;
        y -= boxHeight;
    }
    else if (alignment == "bottomRight")
    {
        x += boxWidth;
    }
    else if (alignment == "top")
    {
        y -= boxHeight;
    }

    return options.withTargetScreenArea ({ juce::roundToInt (x), juce::roundToInt (y), area.getWidth(),
                                           area.getHeight() });
}

void PopupLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    g.setColour (alphaTimes (box.findColour (componentTextColourId), 0.5f));
    g.setFont (comboBoxFont);
    g.drawFittedText (box.getTextWhenNothingSelected(), getComboBoxTextArea (box.getWidth(), box.getHeight()),
                      label.getJustificationType(), 1);
}

void PopupLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (juce::Colour (0xff444444));
    g.setColour (juce::Colour (0xccffffff));
    g.drawRect (0, 0, width, height, 1);
    g.setFont (juce::Font (typefaces->latoBold).withHeight (14.0f));
    g.drawText (text, 0, 0, width, height, juce::Justification::centred, true);
}

juce::Rectangle<int> PopupLookAndFeel::getPropertyComponentContentPosition (juce::PropertyComponent& component)
{
    const auto width = component.getWidth();
    const auto height = component.getHeight();
    // The name gets a third of the width, up to 200 px. At 600 x 30 the content starts at 200 and
    // is 368 wide, leaving a margin of 32, the row's height plus 2, on the right.
    const auto textW = juce::jmin (200, width / 3);
    return { textW, 1, width - height - textW - 2, height - 3 };
}

void PopupLookAndFeel::drawWidgetBackground (juce::Graphics& g, int x, int y, int width, int height, juce::Component* c,
                                             bool isDown)
{
    // findColour with true also asks the parents, so a colour set on a panel reaches the widgets
    // in it. Without a component the literals are used.
    const auto top = c != nullptr ? c->findColour (componentFillTopColourId, true) : juce::Colour (0x66333333);
    const auto bottom = c != nullptr ? c->findColour (componentFillBottomColourId, true) : juce::Colour (0xfb111111);

    // Both points share x 64, so the gradient is vertical. It runs from y 8 to 32 px past the
    // widget's height: a 28 high widget at y 0 ends 20 px into the 52 and does not reach the full
    // bottom colour.
    g.setGradientFill (juce::ColourGradient (brightnessTimes (top, isDown ? 1.6f : 1.1f), 64.0f, 8.0f,
                                             brightnessTimes (bottom, isDown ? 1.9f : 1.0f), 64.0f,
                                             (float) height + 32.0f, false));
    g.fillRect (x, y, width, height);

    g.setColour (c != nullptr ? c->findColour (componentOutlineColourId, true) : juce::Colour (0x4cffffff));

    if (width > 0 && height > 0)
        g.drawRect (x, y, width, height, 1);
}

void PopupLookAndFeel::drawHeaderStrip (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x06ffffff), 0.0f, (float) area.getY(),
                                             juce::Colour (0x10000000), 0.0f, (float) area.getBottom(), false));
    g.fillRect (area);

    if (area.getWidth() > 0)
    {
        g.setColour (juce::Colour (0x10ffffff));
        g.fillRect (area.getX(), area.getY(), area.getWidth(), 1);
        g.setColour (juce::Colour (0x58000000));
        g.fillRect (area.getX(), area.getBottom() - 1, area.getWidth(), 1);
    }
}

int PopupLookAndFeel::showPopupMenuAtComponent (juce::PopupMenu& menu, juce::Component* target, bool alignToTarget)
{
    const auto mouseArea = juce::Rectangle<int> (juce::Desktop::getMousePosition(), juce::Desktop::getMousePosition());

    auto options = juce::PopupMenu::Options().withTargetScreenArea (mouseArea);

    // withTargetComponent also sets the target area to the component's screen bounds. The mouse
    // position is therefore set once more afterwards when the menu should not align, and with a
    // null target it stays as first set.
    if (target != nullptr)
        options = options.withTargetComponent (target);

    if (! alignToTarget)
        options = options.withTargetScreenArea (mouseArea);

    return platform::DialogSeam::showPopupMenu (menu, options);
}

//==============================================================================
AlertWindowLookAndFeel::AlertWindowLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, dark);
    setColour (juce::PopupMenu::textColourId, bright);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, bright);
    setColour (juce::PopupMenu::highlightedTextColourId, dark);
    setColour (juce::PopupMenu::headerTextColourId, dark);
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff90ffb1).withAlpha (0.5f));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff90ffb1));
}

juce::Font AlertWindowLookAndFeel::getAlertWindowTitleFont()
{
    return juce::Font (typefaces->latoBold).withHeight (isMobile() ? 24.0f : 17.0f);
}

juce::Font AlertWindowLookAndFeel::getAlertWindowMessageFont() { return juce::Font (typefaces->latoBold).withHeight (14.0f); }
juce::Font AlertWindowLookAndFeel::getAlertWindowFont()        { return juce::Font (typefaces->latoBold).withHeight (14.0f); }
juce::Font AlertWindowLookAndFeel::getPopupMenuFont()          { return juce::Font (typefaces->latoBold).withHeight (14.0f); }
juce::Font AlertWindowLookAndFeel::getComboBoxFont (juce::ComboBox&) { return juce::Font (typefaces->latoRegular).withHeight (13.0f); }
juce::Font AlertWindowLookAndFeel::getTextButtonFont (juce::TextButton&, int) { return getAlertWindowFont(); }

void AlertWindowLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRect (0, 0, width, height);
}

void AlertWindowLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                           const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    setVerticalGradient (g, brightnessTimes (dark, 1.4f), dark, (float) alert.getHeight());
    g.fillAll();

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
    g.fillRect (0, 0, alert.getWidth(), 37);

    // TextLayout paints with the colours stored in its runs, not with the one set on g, so they
    // are changed before the draw. Just the first run of a line is recoloured, and a line without
    // runs is passed over.
    for (int i = 0; i < textLayout.getNumLines(); ++i)
    {
        auto& line = textLayout.getLine (i);

        if (! line.runs.isEmpty())
            line.runs.getFirst()->colour = bright;
    }

    textLayout.draw (g, textArea.toFloat());

    g.setColour (bright);
    g.drawRect (0, 0, alert.getWidth(), alert.getHeight(), 1);
}

void AlertWindowLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                   bool isMouseOverButton, bool isButtonDown)
{
    // isColourSpecified looks at the button itself, not at its parents or the look-and-feel, so
    // the bright default holds unless this one button was given a colour.
    auto base = button.isColourSpecified (componentBackgroundColourId) ? button.findColour (componentBackgroundColourId)
                                                                       : bright;

    base = base.withSaturation (juce::jmin (1.0f, base.getSaturation() * (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)));
    base = alphaTimes (base, button.isEnabled() ? 0.9f : 0.5f);

    // Pressed is tested before hover, because a pressed button is normally under the mouse too and
    // should take the stronger contrast.
    if (isButtonDown)
        base = base.contrasting (0.2f);
    else if (isMouseOverButton)
        base = base.contrasting (0.1f);

    g.setColour (base);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), 3.0f);
}

void AlertWindowLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);

    auto colour = button.isColourSpecified (componentTextColourId) ? button.findColour (componentTextColourId) : dark;

    if (! button.isEnabled())
        colour = alphaTimes (colour, 0.5f);

    g.setColour (colour);

    const auto width = button.getWidth();
    const auto height = button.getHeight();
    // For a 100 x 28 button and a 14 high font, yIndent is 4, cornerSize 14 and fontHeight 8, so a
    // free side is indented by min (8, 9) = 8 and a side joined to another button by min (8, 5) =
    // 5.
    const auto yIndent = juce::jmin (4, juce::roundToInt ((float) height * 0.3f));
    const auto cornerSize = juce::jmin (width, height) / 2;
    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));

    g.drawFittedText (button.getButtonText(), leftIndent, yIndent, width - leftIndent - rightIndent,
                      height - yIndent * 2, juce::Justification::centred, 2);
}

void AlertWindowLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar&, int width, int height,
                                              double progress, const juce::String& textToShow)
{
    g.fillAll (dark);

    // Outside 0 to 1, and at exactly 1, there is no bar: just the background and the text. At
    // width 204 and progress 0.5 the bar is 100 wide, inside a 2 px margin.
    if (progress >= 0.0 && progress < 1.0)
    {
        g.setColour (bright);
        g.drawRect (0, 0, width, height, 1);
        setVerticalGradient (g, bright, bright.withAlpha ((juce::uint8) 0x99), (float) height);
        g.fillRect (2, 2, (int) ((width - 4) * progress), height - 4);
    }

    if (textToShow.isNotEmpty())
    {
        // The text can lie partly on the filled and partly on the empty stretch, so its colour is
        // chosen to stand out from both.
        g.setColour (juce::Colour::contrasting (bright, dark));
        g.setFont (juce::Font (typefaces->latoRegular).withHeight (13.0f));
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

//==============================================================================
GlobalVantorLookAndFeel::GlobalVantorLookAndFeel()
{
    // Every instance's look and feel draws the same two shapes: they are
    // flattened into line segments once per process and copied (a copy is
    // one block of coordinates; the arcs cost more than the rest of the
    // constructor).
    static const juce::Path sharedRing = makeKnobRing();
    static const juce::Path sharedArc = []
    {
        juce::Path p;
        // The arc stops short of the bottom, so this lone point at (0.5, 1) stretches the path's
        // bounds to the whole unit square. Without it, scaling to a square would distort the arc
        // or shift it off centre.
        p.startNewSubPath (0.5f, 1.0f);
        p.addCentredArc (0.5f, 0.5f, 0.5f, 0.5f, 0.0f, -2.3961945f, 2.3961945f, true);
        return p;
    }();

    // Each instance needs its own copies, because drawVectorRotaryKnob rescales both members in
    // place.
    ringPath = sharedRing;
    arcPath = sharedArc;

    comboBoxFont = juce::Font (typefaces->latoRegular).withHeight (13.0f);

    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff252525));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xff999999));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff999999));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff252525));
}

double GlobalVantorLookAndFeel::getNormalisedValue (const juce::Slider& slider)
{
    const auto start = slider.getMinimum();
    const auto end = slider.getMaximum();
    // For a range of 0 to 100, value 25 and skew 0.5 this is 0.25 to the power 0.5, which is 0.5.
    const auto p = std::pow ((slider.getValue() - start) / (end - start), slider.getSkewFactor());

    // NaN (an empty range, a skew applied to a negative base) gives 0.
    return p > 0.0 ? juce::jmin (1.0, p) : 0.0;
}

void GlobalVantorLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                                bool shouldDrawAsHighlighted, bool)
{
    const auto width = button.getWidth();
    const auto height = button.getHeight();
    const auto on = button.getToggleState();

    drawWidgetBackground (g, 0, 0, width, height - 2, &button, shouldDrawAsHighlighted);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (on ? 0xe6 : 0x66)));
    g.setFont (juce::Font (typefaces->latoRegular).withHeight (13.0f));

    if (width >= 37 && height >= 13)
        g.drawFittedText (button.getButtonText(), 30, 6, width - 36, height - 12, juce::Justification::centredLeft, 1);

    // Centres a 14 px circle: at height 28 y0 is 7. x0 uses the smaller side, so in a wide button
    // the circle is as far from the left edge as from the top, here x 7 to 21, clear of the text
    // at 30.
    const auto y0 = (height - 16) / 2 + 1;
    const auto x0 = (juce::jmin (width, height) - 16) / 2 + 1;

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.fillEllipse ((float) x0, (float) y0, 14.0f, 14.0f);
    g.setColour (juce::Colours::white.withAlpha (on ? 0.8f : 0.2f));
    g.fillEllipse ((float) x0 + 3.0f, (float) y0 + 3.0f, 8.0f, 8.0f);
}

void GlobalVantorLookAndFeel::drawLinearSlider (juce::Graphics& g, int, int, int width, int height, float,
                                                float minSliderPos, float maxSliderPos,
                                                juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto w = (float) width;
    const auto h = (float) height;

    if (style == juce::Slider::TwoValueHorizontal)
    {
        g.fillAll (slider.findColour (juce::Slider::backgroundColourId));

        g.setColour (slider.findColour (juce::Slider::thumbColourId));
        g.fillRect (minSliderPos - 1.0f, -1.0f, juce::jmax (0.0f, maxSliderPos - minSliderPos + 2.0f),
                    juce::jmax (0.0f, h + 2.0f));

        g.setColour (slider.findColour (juce::Slider::trackColourId));
        g.drawRect (0.0f, 0.0f, w, h, 1.0f);
        g.drawLine (minSliderPos, 0.0f, minSliderPos, h, 1.0f);
        g.drawLine (maxSliderPos, 0.0f, maxSliderPos, h, 1.0f);

        // A continuous range (interval 0) has no decimals of its own: the
        // slider's own number of decimals then.
        const auto interval = slider.getInterval();
        // The step may come from a script: limited before the cast.
        const auto decimals = interval > 0.0 ? (int) juce::jlimit (0.0, 15.0, -std::log10 (interval))
                                             : slider.getNumDecimalPlacesToDisplay();

        g.setColour (slider.findColour (juce::Slider::textBoxTextColourId));
        g.setFont (juce::Font (typefaces->latoRegular).withHeight (13.0f));
        // An interval of 0.01 shows 2 decimals; 10 gives -1, which is limited to 0.
        g.drawText (juce::String (slider.getMinValue(), decimals) + " - " + juce::String (slider.getMaxValue(), decimals),
                    0, 0, width, height, juce::Justification::centred, false);
        return;
    }

    const auto disabled = ! slider.isEnabled();

    if (disabled)
        g.beginTransparencyLayer (0.4f);

    const auto p = (float) getNormalisedValue (slider);

    g.fillAll (slider.findColour (juce::Slider::backgroundColourId));
    g.setColour (slider.findColour (juce::Slider::thumbColourId));

    // Horizontal bars grow from the left, vertical ones from the bottom: 0.25 of a height of 100
    // fills y 75 to 100. Another style gets just the background and the outline.
    if (style == juce::Slider::LinearBar)
        g.fillRect (0.0f, 0.0f, p * w, h);
    else if (style == juce::Slider::LinearBarVertical)
        g.fillRect (0.0f, (1.0f - p) * h, w, p * h);

    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.drawRect (0.0f, 0.0f, w, h, 1.0f);

    if (disabled)
        g.endTransparencyLayer();
}

int GlobalVantorLookAndFeel::getSliderThumbRadius (juce::Slider&)
{
    // JUCE's layout indents a horizontal or vertical track by this radius; with 0, a two-value
    // range can reach both edges.
    return 0;
}

void GlobalVantorLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                                juce::Slider& slider)
{
    // Has to come before getSliderLayout, which places the dial by the text box set here.
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 80, 28);

    // The dial's area with the text box on the right. JUCE hands in the area
    // of the layout before this paint set the box: in a first paint with the
    // box above it all (as a script slider's wrapper leaves it) a mere dot.
    const auto area = getSliderLayout (slider).sliderBounds;
    const auto width = area.getWidth();
    const auto height = area.getHeight();

    const auto enabled = slider.isEnabled();

    if (! enabled)
        g.beginTransparencyLayer (0.4f);

    drawWidgetBackground (g, 12, 10, width - 12, 30, &slider, false);

    const auto p = getNormalisedValue (slider);
    // True for a range that mirrors around 0, such as -12 to 12; its arc then starts at the top
    // centre instead of at the left end.
    const auto bipolar = slider.getMinimum() * -1.0 == slider.getMaximum();

    auto dragging = false;
    auto hover = false;

    for (auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        auto* under = source.getComponentUnderMouse();

        // Dragging counts on the slider itself, hover also on its children such as the text box. A
        // touch counts as hover just while it drags, since it has no resting position over a
        // component.
        if (source.isDragging() && under == &slider)
            dragging = true;

        if ((under == &slider || slider.isParentOf (under)) && (source.isDragging() || ! source.isTouch()))
            hover = true;
    }

    drawVectorRotaryKnob (g, { 0.0f, 2.0f, (float) juce::jmin (width, height), (float) height }, p, bipolar, hover,
                          dragging, enabled, (float) p);

    // The name beside the dial, over the value's text box.
    const auto nameX = juce::jmin (width, height) + 4;
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.setFont (juce::Font (typefaces->latoBold).withHeight (14.0f));
    g.drawText (slider.getName(), nameX, 13, slider.getWidth() - nameX, 12, juce::Justification::centred, true);

    if (! enabled)
        g.endTransparencyLayer();
}

juce::Label* GlobalVantorLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = new juce::Label ("Textbox");
    label->setFont (juce::Font (typefaces->latoRegular).withHeight (13.0f));
    label->setEditable (false, false, false);
    label->setJustificationType (juce::Justification::centred);

    // The selection is painted in the text colour, so selected text needs a colour that contrasts
    // with that.
    juce::Colour textColour, highlightedText;

    if (slider.getSliderStyle() == juce::Slider::RotaryHorizontalVerticalDrag)
    {
        textColour = juce::Colour (0x66ffffff);
        highlightedText = juce::Colours::black;
    }
    else
    {
        textColour = slider.findColour (juce::Slider::textBoxTextColourId);
        highlightedText = textColour.contrasting (1.0f);
    }

    label->setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    label->setColour (juce::Label::textColourId, textColour);
    label->setColour (juce::Label::textWhenEditingColourId, textColour);
    label->setColour (juce::TextEditor::highlightColourId, textColour);
    label->setColour (juce::TextEditor::focusedOutlineColourId, textColour);
    label->setColour (juce::TextEditor::highlightedTextColourId, highlightedText);
    return label;
}

juce::Slider::SliderLayout GlobalVantorLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    auto layout = juce::LookAndFeel_V2::getSliderLayout (slider);

    // Moves the box to 3 px above the bottom edge, under the name that drawRotarySlider writes: a
    // 28 high box in a 48 high slider goes to y 17.
    if (slider.getSliderStyle() == juce::Slider::RotaryHorizontalVerticalDrag)
        layout.textBoxBounds.setY (slider.getHeight() - layout.textBoxBounds.getHeight() - 3);

    return layout;
}

void GlobalVantorLookAndFeel::drawVectorRotaryKnob (juce::Graphics& g, juce::Rectangle<float> r, double value,
                                                    bool bipolar, bool hover, bool isDragging, bool enabled,
                                                    float modValue)
{
    // A bipolar knob measures the distance from the centre: 0.25 and 0.75 both give 0.5. The
    // amount sets how strongly the body and the arc show.
    const auto amount = (float) juce::jlimit (0.0, 1.0, bipolar ? std::abs (value - 0.5) * 2.0 : value);
    // The unit for insets and line widths, so the knob scales as a whole; at 48 px it is 3.
    const auto l = r.getWidth() / 16.0f;

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x33));
    g.fillEllipse (r.reduced (l));

    const auto bodyAlpha = amount * 0.3f + 0.3f + (hover ? 0.2f : 0.0f);
    setVerticalGradient (g, juce::Colour (0xff666666).withAlpha (juce::jmin (1.0f, bodyAlpha)), juce::Colour (0xff111111),
                         r.getHeight());
    g.fillEllipse (r.reduced (2.0f * l));

    // The dial turns 270 degrees: 0 is -0.75 pi, 0.5 is the top and 1 is +0.75 pi.
    auto from = bipolar ? 0.0f : -0.75f * pi;
    auto valueTo = (float) value * 1.5f * pi - 0.75f * pi;
    auto modTo = modValue * 1.5f * pi - 0.75f * pi;

    // At the exact centre the arc would have no length, so a short mark of 0.08 radians takes its
    // place.
    if (bipolar && value == 0.5)
    {
        from = -0.04f;
        valueTo = modTo = 0.04f;
    }

    const auto makeArc = [from] (float to)
    {
        juce::Path p;
        // The lone points at two opposite corners fix the bounds to the unit square for an arc of
        // whatever length. Without them a short arc would be blown up to fill the area.
        p.startNewSubPath (0.0f, 0.0f);
        p.startNewSubPath (1.0f, 1.0f);
        p.addCentredArc (0.5f, 0.5f, 0.5f, 0.5f, 0.0f, from, to, true);
        return p;
    };

    auto valueArc = makeArc (valueTo);
    auto modArc = makeArc (modTo);

    const auto arcArea = r.reduced (l);
    PathHelpers::scalePathIntoArea (arcPath, arcArea);
    g.setColour (juce::Colour (0xff111118));
    // The track is 2 units wide and the arcs above it 1.4 or 1.55, so a dark rim stays visible:
    // 0.9 px on each side for a 48 px knob at rest.
    g.strokePath (arcPath, juce::PathStrokeType (2.0f * l, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    const auto thickness = l * (isDragging ? 1.55f : 1.4f);
    const auto arcColour = juce::Colour (isDragging ? 0xff9099aau : 0xff808899u);

    PathHelpers::scalePathIntoArea (valueArc, arcArea);
    PathHelpers::scalePathIntoArea (modArc, arcArea);
    // The arc for value is just a faint trace; the one for modValue, drawn over it, is the
    // prominent one and grows stronger with the amount.
    g.setColour (arcColour.withAlpha ((juce::uint8) 0x1a));
    g.strokePath (valueArc, juce::PathStrokeType (thickness));
    g.setColour (arcColour.withAlpha (amount * 0.5f + 0.5f));
    g.strokePath (modArc, juce::PathStrokeType (thickness));

    if (enabled)
    {
        const auto grey = (juce::uint32) (hover ? 0xb2 : 0xaa);
        g.setColour (juce::Colour (0xff000000u + grey * 0x010101u));
        PathHelpers::scalePathIntoArea (ringPath, r.reduced (thickness));
        // Rotating the member would add up from paint to paint, so a copy is turned. The wedge
        // rests at the maximum: value 1 turns by 0, 0.5 by -135 degrees to the top and 0 by -270
        // degrees to the lower left.
        auto ring = ringPath;
        ring.applyTransform (juce::AffineTransform::rotation ((float) (1.0 - value) * -1.5f * pi, r.getCentreX(),
                                                              r.getCentreY()));
        g.fillPath (ring);
    }
    else
    {
        g.setColour (juce::Colour (0xff888888));
        g.drawEllipse (r.reduced (2.9f * l), 1.6f * l);
    }
}

void GlobalVantorLookAndFeel::setDefaultColours (juce::Component& component)
{
    // Colours set on the component itself override those of its parents and of the look-and-feel,
    // so a later change there no longer reaches it.
    component.setColour (componentBackgroundColourId, juce::Colour (0x00000000));
    component.setColour (componentFillTopColourId, juce::Colour (0x66333333));
    component.setColour (componentFillBottomColourId, juce::Colour (0xfb111111));
    component.setColour (componentOutlineColourId, juce::Colour (0x4cffffff));
    component.setColour (componentTextColourId, juce::Colour (0xffffffff));
}

void GlobalVantorLookAndFeel::setDefaultColours (juce::Component& component, bool recursive)
{
    setDefaultColours (component);

    if (recursive)
        for (auto* child : component.getChildren())
            setDefaultColours (*child, true);
}

void GlobalVantorLookAndFeel::setTextEditorColours (juce::TextEditor& editor)
{
    editor.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x73));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff90ffb1));
    editor.setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0xff90ffb1));
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::black.withAlpha (0.8f));
    editor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff90ffb1));
    editor.setFont (getLatoBold (14.0f));
    editor.setSelectAllWhenFocused (true);
}

juce::Point<float> GlobalVantorLookAndFeel::paintCable (juce::Graphics& g, juce::Rectangle<float> start,
                                                        juce::Rectangle<float> end, juce::Colour cableColour,
                                                        float alpha, juce::Colour holeColour, bool returnMidPoint,
                                                        bool hanging, juce::Point<float> velocity)
{
    // From here on start is the upper pin and end the lower one, whichever order the caller used,
    // so a hanging cable sags from the lower pin.
    if (start.getCentreY() > end.getCentreY())
        std::swap (start, end);

    if (alpha != 1.0f)
        holeColour = cableColour;

    const auto pin = makeCablePin();

    for (const auto& pinArea : { start, end })
    {
        auto shape = pin;
        // The nut is 1.5 px larger on each side than the black disc, which stays visible through
        // its hole. The pins come first, so the cable is drawn over them.
        PathHelpers::scalePathIntoArea (shape, pinArea.expanded (1.5f));
        g.setColour (alphaTimes (juce::Colours::black, alpha));
        g.fillEllipse (pinArea);
        g.setColour (holeColour);
        g.fillPath (shape);
    }

    const auto s = start.getCentre();
    const auto e = end.getCentre();

    juce::Path cable;
    cable.startNewSubPath (s);

    if (hanging)
    {
        // A resting cable has its control point 100 px below the lower pin's top edge. Movement
        // pulls it up: speed 10 leaves 60, and from 25 on there is no sag.
        const auto sag = 100.0f - juce::jmin (100.0f, 4.0f * velocity.getDistanceFromOrigin());
        cable.quadraticTo ((end.getX() - start.getX()) * 0.5f + start.getX(), end.getY() + sag, e.x, e.y);
    }
    else
    {
        const juce::Point<float> mid (juce::jmin (s.x, e.x) + std::abs (s.x - e.x) * 0.5f,
                                      juce::jmin (s.y, e.y) + std::abs (s.y - e.y) * 0.5f);
        // The two control points lie symmetrically around mid, since velocity is subtracted from
        // one and added to the other, so the curves meet there without a kink. Without velocity, s
        // (0, 0) and e (100, 50) give controls (20, 0) and (80, 50) and mid (50, 25).
        cable.quadraticTo ((e.x - s.x) * 0.2f + s.x - velocity.x, s.y - velocity.y, mid.x, mid.y);
        cable.quadraticTo ((e.x - s.x) * 0.8f + s.x + velocity.x, e.y + velocity.y, e.x, e.y);
    }

    // The black stroke is 1 px wider than the coloured one above it and leaves a half pixel
    // outline on each side.
    g.setColour (alphaTimes (juce::Colours::black, alpha));
    g.strokePath (cable, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (alphaTimes (cableColour, alpha));
    g.strokePath (cable, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    if (! returnMidPoint)
        return {};

    constexpr float tolerance = 0.6f;
    // Length and point use the same tolerance, so both measure the same flattened curve and half
    // the length is its middle.
    return cable.getPointAlongPath (cable.getLength ({}, tolerance) * 0.5f, {}, tolerance);
}

void GlobalVantorLookAndFeel::drawPathWithDefaultStyle (juce::Graphics& g, const juce::Path& p)
{
    const auto bounds = p.getBounds();

    if (! finite (bounds))
        return;

    g.setColour (juce::Colours::lightgrey.withAlpha (0.8f));
    g.strokePath (p, juce::PathStrokeType (1.0f));
    g.setColour (juce::Colours::lightgrey.withAlpha ((juce::uint8) 0x1a));
    g.drawRect (bounds.expanded (1.0f), 1.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x88ffffff), 0.0f, bounds.getY(), juce::Colour (0x11ffffff),
                                             0.0f, bounds.getBottom(), false));
    g.fillPath (p);
    // With no offset and a radius of 5 the shadow becomes a soft white glow around the shape; it
    // is painted last and so also covers the fill.
    juce::DropShadow (juce::Colours::white.withAlpha ((juce::uint8) 0x33), 5, {}).drawForPath (g, p);
}

} // namespace vantor
