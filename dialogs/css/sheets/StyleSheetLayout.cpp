// The values a sheet gives for layout and text: pixel values, box areas,
// pseudo-element areas, flex items and containers, fonts, text sizes and
// alignments, cursors, side families, and the widget settings that follow a
// sheet (text editors, table headers, list boxes).

#include "dialogs/css/drawing/Animator.h"
#include "dialogs/css/components/FlexboxComponent.h"
#include "dialogs/css/parser/PropertyValues.h"
#include "dialogs/css/sheets/StyleSheetCollection.h"
#include "docs/display/SimpleMarkdownDisplay.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <cmath>
#include <optional>

namespace vantor::simple_css
{

namespace
{

// A one by one area makes percentages come out as plain fractions: 50% of it is 0.5. The flex
// factors and the font stretch are read against it.
const juce::Rectangle<float> unitArea { 0.0f, 0.0f, 1.0f, 1.0f };

} // namespace

// Both ends of the transition are turned into pixels against the area before they are blended, so
// unlike units can meet: with a width of 200, a change from 10% to 30px runs between 20 and 30.
// The last function writes a number back as a pixel text, the form the parsing function reads.
float StyleSheet::transitionPixels (const PropertyKey& key, const TransitionValue& t, juce::Rectangle<float> area,
                                    bool useWidth) const
{
    return calculateTransition<float> (
        *this, key, t, [&] (const juce::String& text) { return parseNumberOrExpression (text, area, useWidth, defaultFontSize); },
        [] (float a, float b, double p) { return interpolateNumber (a, b, p); },
        [] (float v) { return juce::String (v) + "px"; });
}

// Decides which side of the area a percentage refers to. "top" and "bottom" match anywhere in the
// name, so padding-top counts, while "height" must match whole. min-height and max-height
// therefore use the width, as they do in getArea: 10% of a 200 by 50 area gives 20, not 5.
bool StyleSheet::usesHeightBase (const juce::String& name)
{
    return name.contains ("top") || name.contains ("bottom") || name == "font-size" || name == "height";
}

// Gives one length in pixels. The default comes back for a missing, empty or "default" value, and
// -1 for "auto", so a caller that passes -1 as its default can't tell "auto" from unset by the
// number alone.
float StyleSheet::resolvePixels (juce::Rectangle<float> area, const PropertyKey& key, float defaultValue) const
{
    const auto useWidth = ! usesHeightBase (key.name);

    // A running transition is asked first, so while it is active neither the default nor the
    // "auto" result below applies.
    if (const auto t = getActiveTransition (key); t.active)
        return transitionPixels (key, t, area, useWidth);

    const auto v = getPropertyValue (key);

    if (! v.isValid())
        return defaultValue;

    const auto text = resolveVariables (v);

    if (text.isEmpty() || text == "default")
        return defaultValue;

    if (text == "auto")
        return -1.0f;

    return parseNumberOrExpression (text, area, useWidth, defaultFontSize);
}

// Places a box inside the given area: first its size, then its position. Without any values an
// ordinary box fills the area. The size never exceeds the area, but the offsets aren't limited and
// can move the box outside it.
juce::Rectangle<float> StyleSheet::getArea (juce::Rectangle<float> a, PseudoState state) const
{
    // An empty result means that the sheet has no such value, so the caller keeps what it has. A
    // zero in the sheet is a real value and is applied.
    auto size = [&] (const char* name, bool useWidth) -> std::optional<float>
    {
        const auto v = getPropertyValue ({ name, state });

        if (! v.isValid())
            return {};

        return parseNumberOrExpression (resolveVariables (v), a, useWidth, defaultFontSize);
    };

    auto w = a.getWidth();

    if (auto v = size ("width", true)) w = *v;
    // The order matters: the minimum comes after the maximum and wins when they conflict. In an
    // area 200 wide, a width of 300 with a maximum of 150 and a minimum of 180 goes from 300 to
    // 150 to 180, and the limit to the area leaves it there.
    if (auto v = size ("max-width", true)) w = juce::jmin (w, *v);
    if (auto v = size ("min-width", true)) w = juce::jmax (w, *v);

    w = juce::jmax (0.0f, juce::jmin (a.getWidth(), w));

    auto h = a.getHeight();

    // The height limits take their percentages of the width.
    if (auto v = size ("height", false)) h = *v;
    if (auto v = size ("max-height", true)) h = juce::jmin (h, *v);
    if (auto v = size ("min-height", true)) h = juce::jmax (h, *v);

    h = juce::jmax (0.0f, juce::jmin (a.getHeight(), h));

    // An After element starts against the right edge and everything else against the left, which
    // shows only when the width is smaller than the area's.
    juce::Rectangle<float> r (state.element == PseudoElementType::After ? a.getRight() - w : a.getX(), a.getY(), w, h);

    // Unlike the sizes above, the offsets follow a running transition, so a box can slide while
    // its size is read straight from the sheet.
    auto offset = [&] (const char* name, bool useWidth) -> std::optional<float>
    {
        const PropertyKey k (name, state);

        if (const auto t = getActiveTransition (k); t.active)
            return transitionPixels (k, t, a, useWidth);

        return size (name, useWidth);
    };

    // Later offsets replace earlier ones: bottom beats top and right beats left, and setting both
    // moves the box without stretching it. With an area from 0 to 100, a height of 20 and a bottom
    // of 10, the top edge lands at 100 - 10 - 20 = 70.
    if (auto v = offset ("top", false)) r.setY (a.getY() + *v);
    if (auto v = offset ("left", true)) r.setX (a.getX() + *v);
    if (auto v = offset ("bottom", false)) r.setY (a.getBottom() - *v - r.getHeight());
    if (auto v = offset ("right", true)) r.setX (a.getRight() - *v - r.getWidth());

    return r;
}

int StyleSheet::getPositionType (PseudoState state) const
{
    return getKeywordIndex ({ "position", state }, 0);
}

// An empty rectangle means that the pseudo-element takes no room. It needs a content value for the
// given state, even one whose text is empty. "display: none" is read from state 0 and hides the
// element in every state.
juce::Rectangle<float> StyleSheet::getPseudoArea (juce::Rectangle<float> area, int state, PseudoElementType element) const
{
    const auto display = getPropertyValue ({ "display", PseudoState (0, element) });

    if (display.isValid() && resolveVariables (display) == "none")
        return {};

    if (getPropertyValue ({ "content", PseudoState (state, element) }).isValid())
        return getArea (area, PseudoState (state, element));

    return {};
}

// Cuts the Before and After boxes off the sides so that the rest is left for the main content.
// After is measured in what Before has left: from 0 to 100, a Before of 20 leaves 20 to 100, and
// an After of 50% then takes 40, leaving 20 to 60.
juce::Rectangle<float> StyleSheet::getAreaWithoutPseudoElements (juce::Rectangle<float> r, int state) const
{
    for (auto e : { PseudoElementType::Before, PseudoElementType::After })
    {
        const auto p = getPseudoArea (r, state, e);

        // A box with position index 2 takes no room from the content, nor does one without any
        // surface.
        if (p.getWidth() <= 0.0f || p.getHeight() <= 0.0f || getPositionType (PseudoState (state, e)) == 2)
            continue;

        const auto amount = juce::jmin (r.getWidth(), p.getWidth());

        // Only a box that touches the left or right edge exactly is cut off. One moved inwards by
        // an offset leaves the content area whole.
        if (p.getX() == r.getX())
            r.removeFromLeft (amount);
        else if (p.getRight() == r.getRight())
            r.removeFromRight (amount);
    }

    return r;
}

// Starts from the sheet's sizes and fills the gaps with measurements that depend on the kind of
// component. A size of -1 is JUCE's "not assigned" and marks what may still be measured, so sizes
// set in the sheet win over measured ones.
juce::FlexItem StyleSheet::getFlexItem (juce::Component* c, juce::Rectangle<float> fullArea) const
{
    juce::FlexItem item;
    item.associatedComponent = c;

    const PseudoState s (0);

    auto pixels = [&] (const char* name) { return resolvePixels (fullArea, { name, s }, -1.0f); };

    item.width = pixels ("width");
    item.height = pixels ("height");
    item.minWidth = pixels ("min-width");
    item.maxWidth = pixels ("max-width");
    item.minHeight = pixels ("min-height");
    item.maxHeight = pixels ("max-height");

    // Needed because width and height read -1 both for "auto" and for unset. A nested flexbox is
    // measured only when the sheet says "auto" outright.
    auto isAuto = [&] (const char* name)
    {
        const auto v = getPropertyValue ({ name, s });
        return v.isValid() && resolveVariables (v) == "auto";
    };

    if (auto* b = dynamic_cast<juce::Button*> (c))
    {
        const auto preferred = getPreferredSizeForText (b->getButtonText());

        if (item.width == -1.0f)
            item.width = preferred.getWidth();

        if (item.height == -1.0f)
            item.height = preferred.getHeight();
    }
    else if (auto* markdown = dynamic_cast<SimpleMarkdownDisplay*> (c))
    {
        // As tall as its text at the item's width (the area's while the
        // sheet sets none).
        if (item.height == -1.0f)
        {
            const auto width = item.width >= 0.0f ? item.width : fullArea.getWidth();
            const auto h = markdown->renderer.getHeightForWidth (width);

            // An unusable measurement leaves the height unassigned, so neither infinity nor a
            // negative number gets into the layout.
            if (std::isfinite (h) && h >= 0.0f)
                item.height = h;
        }
    }
    else if (auto* text = dynamic_cast<FlexboxComponent::SimpleTextDisplay*> (c))
    {
        const auto preferred = getPreferredSizeForText (text->getText());

        if (item.height == -1.0f)
            item.height = preferred.getHeight();

        if (item.width == -1.0f)
            item.width = preferred.getWidth() + 4.0f;
    }
    else if (auto* flexbox = dynamic_cast<FlexboxComponent*> (c))
    {
        // A wrapper takes over its first child's item, with only the component swapped for itself.
        // The early return means that the order, alignment and flex factors below aren't read from
        // the wrapper's own sheet.
        if (flexbox->isInvisibleWrapper())
        {
            auto wrapped = flexbox->getFirstChildFlexItem (fullArea);
            wrapped.associatedComponent = c;
            return wrapped;
        }

        // The width has to be settled before the height, because the height is measured for the
        // width left between the paddings: a width of 200 with paddings of 10 on both sides asks
        // for the height at 180.
        if (item.width == -1.0f && isAuto ("width"))
            item.width = flexbox->getAutoWidthForHeight (item.height);

        // While widths are being measured an "auto" height stays at -1, so that pass doesn't start
        // a height measurement from here.
        if (item.height == -1.0f && ! FlexboxComponent::isMeasuringWidths() && isAuto ("height"))
            item.height = flexbox->getAutoHeightForWidth (item.width - resolvePixels (fullArea, { "padding-left", s }, 0.0f)
                                                          - resolvePixels (fullArea, { "padding-right", s }, 0.0f));
    }

    if (const auto v = getPropertyValue ({ "order", s }); v.isValid())
        item.order = readLeadingInteger (resolveVariables (v));

    item.alignSelf = (juce::FlexItem::AlignSelf) getKeywordIndex ({ "align-self", s }, 0);

    // Writes only when the sheet has the property, so unset factors keep the defaults of
    // juce::FlexItem. Against the unit area a plain 2 stays 2 and 50% becomes 0.5.
    auto factor = [&] (const char* name, float& target)
    {
        if (const auto v = getPropertyValue ({ name, s }); v.isValid())
            target = parseNumberOrExpression (resolveVariables (v), unitArea, false, 16.0f);
    };

    factor ("flex-grow", item.flexGrow);
    factor ("flex-shrink", item.flexShrink);
    factor ("flex-basis", item.flexBasis);

    return item;
}

// Every field is set before the display check, so a box that is reused keeps nothing from an
// earlier sheet, and a sheet without "display: flex" still gives a usable row.
void StyleSheet::setupFlexBox (juce::FlexBox& box) const
{
    box.flexDirection = juce::FlexBox::Direction::row;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignContent = juce::FlexBox::AlignContent::stretch;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;

    const auto display = getPropertyValue ({ "display", PseudoState (0) });

    if (! display.isValid() || resolveVariables (display) != "flex")
        return;

    const PseudoState s (0);
    // The keyword's index is cast straight to JUCE's enum, so the order of the keyword list
    // decides which value comes out. Reordering either one changes layouts without a compile
    // error.
    box.flexDirection = (juce::FlexBox::Direction) getKeywordIndex ({ "flex-direction", s }, 0);
    box.flexWrap = (juce::FlexBox::Wrap) getKeywordIndex ({ "flex-wrap", s }, 0);
    box.justifyContent = (juce::FlexBox::JustifyContent) getKeywordIndex ({ "justify-content", s }, 0);
    box.alignItems = (juce::FlexBox::AlignItems) getKeywordIndex ({ "align-items", s }, 3);
    box.alignContent = (juce::FlexBox::AlignContent) getKeywordIndex ({ "align-content", s }, 3);
}

//==============================================================================
juce::Font StyleSheet::getFont (PseudoState state, juce::Rectangle<float> area) const
{
    const auto latoName = EmbeddedTypefaces::getLatoRegularTypeface()->getName();

    juce::String family;

    if (const auto v = getPropertyValue ({ "font-family", state }); v.isValid())
        family = resolveVariables (v).unquoted().trim();

    if (family.isEmpty() || family == "sans-serif")
        family = latoName;
    else if (family == "monospace")
        family = juce::Font::getDefaultMonospacedFontName();

    // The limit also catches "auto", which resolves to -1 and becomes 0 here.
    const auto size = juce::jlimit (0.0f, 10000.0f, resolvePixels (area, { "font-size", state }, defaultFontSize));

    const auto weight = getKeywordIndex ({ "font-weight", state }, 1);
    const auto italic = getKeywordIndex ({ "font-style", state }, 0) != 0;
    // Weight is a position in the keyword list, not a CSS number: indexes above 3 are bold, and
    // the fallback of 1 is regular.
    const auto flags = (weight > 3 ? juce::Font::bold : 0) | (italic ? juce::Font::italic : 0);

    juce::Font f;

    if (family == latoName)
    {
        f = (weight > 3 ? getLatoBold (size) : getLatoRegular (size));

        if (italic)
            f = f.italicised();
    }
    else
    {
        f = juce::Font (family, size, flags);
    }

    // A listed font wins over the one built above, even under the name of the embedded typeface,
    // and the first match is used. Size and style are applied again because the stored font brings
    // its own.
    for (auto& [name, font] : fonts)
    {
        if (name == family)
        {
            f = font.withHeight (size).withStyle (flags);
            break;
        }
    }

    if (const auto v = getPropertyValue ({ "font-stretch", state }); v.isValid())
    {
        ExpressionParser::Context context;
        context.fullArea = unitArea;
        context.defaultFontSize = 1.0f;
        const auto scale = parseNumberOrExpression (resolveVariables (v), context);

        // A scale of zero, below zero or above 100 is ignored and leaves the width of the letters
        // alone. 125% is read as 1.25.
        if (scale > 0.0f && scale <= 100.0f)
            f.setHorizontalScale (scale);
    }

    if (const auto v = getPropertyValue ({ "letter-spacing", state }); v.isValid())
    {
        const auto text = resolveVariables (v);

        // JUCE takes extra kerning as a share of the font height, so the pixel value is divided by
        // the size: 2px at size 16 gives 0.125. The size check keeps a zero height out of the
        // division.
        if (text != "normal" && size > 0.0f)
        {
            ExpressionParser::Context context;
            context.useWidth = false;
            context.fullArea = { 0.0f, 0.0f, size, size };
            context.defaultFontSize = size;
            f.setExtraKerningFactor (juce::jlimit (-10.0f, 10.0f, parseNumberOrExpression (text, context) / size));
        }
    }

    return f;
}

// A content value replaces the given text, and the case change comes afterwards, so it applies to
// that replacement as well.
juce::String StyleSheet::getText (const juce::String& text, PseudoState state) const
{
    auto t = text;

    if (const auto v = getPropertyValue ({ "content", state }); v.isValid())
        t = resolveVariables (v).unquoted();

    if (const auto v = getPropertyValue ({ "text-transform", state }); v.isValid())
    {
        const auto mode = resolveVariables (v);

        if (mode == "uppercase")
            t = t.toUpperCase();
        else if (mode == "lowercase")
            t = t.toLowerCase();
    }

    return t;
}

// Measures the text in state 0, so hovering or pressing doesn't change a preferred size. getArea
// can only narrow the text's own box; padding and then margin widen it. Text of 50 by 16 with 4 of
// padding and 2 of margin on each side gives 62 by 28.
juce::Rectangle<float> StyleSheet::getPreferredSizeForText (const juce::String& text) const
{
    const PseudoState s (0);
    const auto font = getFont (s, {});
    const auto t = getText (text, s);

    juce::Rectangle<float> r (0.0f, 0.0f, font.getStringWidthFloat (t), font.getHeight());
    r = getArea (r, s);
    r = growBySides (r, { "padding", s });
    r = growBySides (r, { "margin", s });

    const auto before = getPseudoArea (r, 0, PseudoElementType::Before);
    const auto position = getPositionType (PseudoState (0, PseudoElementType::Before));

    auto w = r.getWidth();

    // A visible Before box stands beside the text and adds its width, unless its position index is
    // 2 or 3.
    if (before.getWidth() > 0.0f && before.getHeight() > 0.0f && position != 2 && position != 3)
        w = juce::jmax (0.0f, w + before.getWidth());

    return { 0.0f, 0.0f, w, r.getHeight() };
}

// Unknown or missing keywords keep the caller's horizontal flag and the vertical centre. The flags
// are joined by addition, so the default must hold horizontal flags only; a vertical one in it
// would be added twice or mixed with another.
int StyleSheet::getJustification (PseudoState state, int defaultHorizontal) const
{
    auto text = [&] (const char* name)
    {
        const auto v = getPropertyValue ({ name, state });
        return v.isValid() ? resolveVariables (v) : juce::String();
    };

    auto horizontal = defaultHorizontal;
    const auto align = text ("text-align");

    if (align == "start" || align == "left")
        horizontal = juce::Justification::left;
    else if (align == "end" || align == "right")
        horizontal = juce::Justification::right;
    else if (align == "center")
        horizontal = juce::Justification::horizontallyCentred;

    auto vertical = (int) juce::Justification::verticallyCentred;
    const auto valign = text ("vertical-align");

    if (valign == "top" || valign == "text-top")
        vertical = juce::Justification::top;
    else if (valign == "bottom" || valign == "text-bottom")
        vertical = juce::Justification::bottom;

    return vertical + horizontal;
}

juce::MouseCursor StyleSheet::getCursor() const
{
    const Property* cursor = nullptr;

    // The last property of that name wins. The loops here and below go by reference because the
    // pointers are used after they end; a pointer to a loop copy would dangle.
    for (auto& p : getProperties (PseudoElementType::None))
        if (p.name == "cursor")
            cursor = &p;

    if (cursor == nullptr)
        return {};

    const PropertyValue* stored = nullptr;

    // Only the value for state 0 counts, so a cursor given for another state alone has no effect.
    for (auto& [state, value] : cursor->values)
        if (state == 0)
            stored = &value;

    if (stored == nullptr || ! stored->isValid())
        return {};

    // An unknown keyword gives -1, is raised to 0 and ends in the normal cursor. The cases below
    // rely on the order of the keyword list.
    const auto index = juce::jmax (0, keywords->getValueKeywords ("cursor").indexOf (resolveVariables (*stored)));

    switch (index)
    {
        case 1:  return juce::MouseCursor::PointingHandCursor;
        case 2:  return juce::MouseCursor::WaitCursor;
        case 3:  return juce::MouseCursor::CrosshairCursor;
        case 4:  return juce::MouseCursor::IBeamCursor;
        case 5:  return juce::MouseCursor::CopyingCursor;
        case 6:  return juce::MouseCursor::DraggingHandCursor;
        default: return juce::MouseCursor::NormalCursor;
    }
}

// Moves each edge outwards by its own side, with percentages taken from the rectangle as passed
// in. From 10 to 110, a left of 5 and a right of 7 give x = 5 and a width of 117 - 5 = 112.
// Negative sides pull inwards, and the size stops at zero.
juce::Rectangle<float> StyleSheet::growBySides (juce::Rectangle<float> r, const PropertyKey& key) const
{
    const auto l = resolvePixels (r, key.withSuffix ("left"), 0.0f);
    const auto rt = resolvePixels (r, key.withSuffix ("right"), 0.0f);
    const auto t = resolvePixels (r, key.withSuffix ("top"), 0.0f);
    const auto b = resolvePixels (r, key.withSuffix ("bottom"), 0.0f);

    const auto x = r.getX() - l, y = r.getY() - t;
    return { x, y, juce::jmax (0.0f, r.getRight() + rt - x), juce::jmax (0.0f, r.getBottom() + b - y) };
}

juce::Rectangle<float> StyleSheet::shrinkBySides (juce::Rectangle<float> r, const PropertyKey& key) const
{
    const auto original = r;

    // "auto" and unset sides take nothing.
    auto side = [&] (const char* suffix) { return juce::jmax (0.0f, resolvePixels (original, key.withSuffix (suffix), 0.0f)); };

    const auto l = side ("left"), t = side ("top"), b = side ("bottom"), rt = side ("right");

    auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    // Each side takes no more than what is left, left before right and top before bottom, so the
    // size can't go negative. With a width of 10, a left of 8 and a right of 5, the left takes 8
    // and the right only the remaining 2.
    const auto dl = juce::jmin (l, w); x += dl; w -= dl;
    const auto dt = juce::jmin (t, h); y += dt; h -= dt;
    h -= juce::jmin (b, h);
    w -= juce::jmin (rt, w);

    if (key.name == "margin")
    {
        const auto v = getPropertyValue (key.withSuffix ("left"));

        if (v.isValid() && resolveVariables (v) == "auto")
        {
            w = original.getWidth();
            h = original.getHeight();
        }
    }

    return { x, y, w, h };
}

//==============================================================================
void StyleSheet::setupComponentSpecific (Collection* collection, juce::Component* c, int state) const
{
    if (c == nullptr)
        return;

    if (auto* editor = dynamic_cast<juce::TextEditor*> (c))
    {
        setupTextEditor (collection, *editor, state);
    }
    else if (auto* header = dynamic_cast<juce::TableHeaderComponent*> (c))
    {
        const auto textHeight = getPreferredSizeForText ("M").getHeight();
        const auto flexHeight = getFlexItem (header, {}).height;
        // An unset height is -1 and loses to the text height. Rounding up keeps a fraction of a
        // pixel from being cut off the header text.
        const auto h = (int) std::ceil (juce::jlimit (0.0f, 10000.0f, juce::jmax (textHeight, flexHeight)));

        if (auto* table = header->findParentComponentOfClass<juce::TableListBox>())
            table->setHeaderHeight (h);
    }
    else if (auto* list = dynamic_cast<juce::ListBox*> (c))
    {
        setupListBox (collection, *list);
    }
}

void StyleSheet::setupTextEditor (Collection* collection, juce::TextEditor& editor, int state) const
{
    const PseudoState s (state);
    const auto bounds = editor.getLocalBounds().toFloat();

    // The editor's present colour is the fallback, so a property missing from the sheet changes
    // nothing. Only the colour of the result is used, since the editor's colour settings can't
    // hold a gradient.
    auto fill = [&] (const char* name, int colourId)
    {
        auto area = bounds;
        return getColourOrGradient (area, { name, s }, editor.findColour (colourId)).first;
    };

    editor.setColour (juce::CaretComponent::caretColourId, fill ("caret-color", juce::CaretComponent::caretColourId));

    const auto inner = shrinkBySides (shrinkBySides (bounds, { "margin", s }), { "padding", s });
    // With the indents at zero the border alone places the text, so margin and padding aren't
    // added to a further inset. The border takes its sides in the order top, left, bottom, right.
    editor.setIndents (0, 0);
    editor.setBorder ({ juce::roundToInt (inner.getY() - bounds.getY()), juce::roundToInt (inner.getX() - bounds.getX()),
                        juce::roundToInt (bounds.getBottom() - inner.getBottom()),
                        juce::roundToInt (bounds.getRight() - inner.getRight()) });

    editor.setJustification (juce::Justification (getJustification (s, editor.getJustificationType().getOnlyHorizontalFlags())));

    // The font comes from state 0 while the colours follow the current state, so focus or hover
    // can recolour the text without changing its measurements.
    const auto font = getFont (PseudoState (0), bounds);
    editor.setFont (font);
    // Setting the font or colour serves text added later; the apply calls carry it over to text
    // already in the editor.
    editor.applyFontToAllText (font);

    editor.setColour (juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);

    const auto textColour = fill ("color", juce::TextEditor::textColourId);
    editor.setColour (juce::TextEditor::textColourId, textColour);
    editor.applyColourToAllText (textColour);

    if (collection != nullptr)
    {
        // Selected text has a sheet of its own, also read in state 0. Without one the highlight
        // colours stay as they are.
        if (auto selection = collection->getForComponent (&editor, Selector (SelectorType::Type, "::selection")))
        {
            auto area = bounds;
            const auto text = selection->getColourOrGradient (area, { "color", PseudoState (0) },
                                                              editor.findColour (juce::TextEditor::highlightedTextColourId));
            const auto back = selection->getColourOrGradient (area, { "background", PseudoState (0) },
                                                              editor.findColour (juce::TextEditor::highlightColourId));
            editor.setColour (juce::TextEditor::highlightedTextColourId, text.first);
            editor.setColour (juce::TextEditor::highlightColourId, back.first);
        }
    }
}

void StyleSheet::setupListBox (Collection* collection, juce::ListBox& listBox) const
{
    // One line of text with its padding and margin sets the row height. The fraction is dropped,
    // so 17.6 gives 17, and the minimum of 1 keeps a zero font size from producing rows without
    // height.
    const auto rowHeight = juce::jmax (1, (int) juce::jlimit (0.0f, 10000.0f, getPreferredSizeForText ("M").getHeight()));
    listBox.setRowHeight (rowHeight);

    auto* viewport = listBox.getViewport();

    if (viewport == nullptr)
        return;

    // The vertical step equals one row, so it has to be updated together with the row height.
    viewport->setSingleStepSizes (20, rowHeight);

    if (collection != nullptr)
    {
        if (auto scrollbar = collection->getForComponent (&listBox, Selector (ElementType::Scrollbar)))
        {
            const auto current = (float) viewport->getScrollBarThickness();
            const auto w = scrollbar->resolvePixels (listBox.getLocalBounds().toFloat(), { "width", PseudoState (0) }, current);

            // An unset width returns the current thickness and changes nothing. "auto" returns -1
            // and is turned away by the range check, which keeps the current thickness too.
            if (w >= 0.0f && w <= 1000.0f)
                viewport->setScrollBarThickness (juce::roundToInt (w));
        }
    }
}

} // namespace vantor::simple_css
