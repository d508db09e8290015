/*
 * Turns a combined sheet into drawing calls for one component or part. The constructor points the
 * root's animator at the component and the destructor puts the earlier target back, so property
 * lookups made in between are tied to it. The drawing methods first work out the pseudo-class
 * state, then shrink the area, check that it can be drawn, and paint from back to front.
 * drawBackground and drawPseudoElements call each other: the box draws its pseudo-elements as
 * boxes of their own, and the element argument ends the recursion after one level. currentElement
 * carries that element into drawImage, which has no parameter for it.
 */
#include "dialogs/css/drawing/Renderer.h"

#include "dialogs/css/parser/PropertyValues.h"

#include <cmath>
#include <memory>

namespace vantor::simple_css
{

namespace
{

// Whether a sheet's transform keeps the box where a rendering context can
// draw it: the context turns translations and path bounds into whole
// pixels (ints), so a transform that is not finite or throws the box
// millions of pixels away (where nothing is visible) is not drawn.
bool isDrawable (juce::Rectangle<float> box)
{
    // 4194304 pixels, far inside the range of an int and small enough for a float to still hold
    // quarter pixels.
    constexpr float limit = 1 << 22;

    // The test is negated so that NaN, for which every comparison is false, is refused along with
    // large values. Right and bottom are tested too, since a box can start at 0 and still be far
    // too wide.
    for (auto v : { box.getX(), box.getY(), box.getRight(), box.getBottom() })
        if (! (std::abs (v) < limit))
            return false;

    return true;
}

bool keepsBoxDrawable (const juce::AffineTransform& t, juce::Rectangle<float> box)
{
    // The coefficients are tested before the box is transformed, because bounds are found with min
    // and max comparisons, which can lose a NaN and return a plausible rectangle.
    for (auto v : { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 })
        if (! std::isfinite (v))
            return false;

    return isDrawable (box.transformedBy (t));
}

} // namespace

// Without a root above the component, animator stays null and no target is set, so the destructor
// has nothing to restore. The previous target is read before it is overwritten; nested renderers
// must therefore be destroyed in the reverse order of their construction.
Renderer::Renderer (juce::Component* c, StateWatcher& watcher, int sub)
    : component (c), subIndex (sub), stateWatcher (watcher)
{
    if (auto* root = CSSRootComponent::findRoot (c))
    {
        animator = &root->getAnimator();
        previousTarget = animator->getCurrentTarget();
        animator->setCurrentTarget (c, sub);
    }
}

Renderer::~Renderer()
{
    if (animator != nullptr)
        animator->setCurrentTarget (previousTarget);
}

// Without force the state is only a fallback for a renderer that has no component. Passing force
// as false does not undo an earlier forced call; it only replaces the stored value.
void Renderer::setStoredState (int state, bool force)
{
    storedState = state;

    if (force)
        useStoredState = true;
}

int Renderer::getPseudoClassState() const
{
    if (useStoredState)
        return storedState;

    // The component is held by a SafePointer, so one deleted during the paint reads as null here
    // and the stored state (0 until set) is used.
    if (component != nullptr)
        return getPseudoClassState (component.getComponent());

    return storedState;
}

// Bits are collected by OR, so a bit already in "manualPseudoState" stays set even when the live
// check finds nothing. A hovered, toggled-on button marked as first child gives 256 + 1 + 8 = 265;
// the same button disabled gives 256 + 1 + 64 = 321.
int Renderer::getPseudoClassState (juce::Component* c)
{
    if (c == nullptr)
        return 0;

    const auto& properties = c->getProperties();
    auto flags = (int) properties.getWithDefault ("manualPseudoState", 0);

    if (auto* b = dynamic_cast<juce::Button*> (c); b != nullptr && b->getToggleState())
        flags |= PseudoClassChecked;

    if ((bool) properties.getWithDefault ("first-child", false))
        flags |= PseudoClassFirst;

    if ((bool) properties.getWithDefault ("last-child", false))
        flags |= PseudoClassLast;

    auto* parent = c->getParentComponent();

    // The mask also removes hover, active and focus bits that came from "manualPseudoState": a
    // manual 8 on a disabled component gives 64, not 72. Checked, first and last child survive.
    if (! c->isEnabled() || (parent != nullptr && ! parent->isEnabled()))
        return (flags | PseudoClassDisabled) & ~(PseudoClassHover | PseudoClassActive | PseudoClassFocus);

    // There can be several sources (a mouse and a number of fingers); one that meets the condition
    // is enough to set a bit.
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        auto* under = source.getComponentUnderMouse();

        if (under == nullptr)
            continue;

        // A pointer over a descendant counts as hovering the component too. A touch source counts
        // only while it is pressed, as a lifted finger would otherwise leave the hover look
        // behind.
        if ((under == c || c->isParentOf (under)) && (source.isDragging() || ! source.isTouch()))
            flags |= PseudoClassHover;

        // Unlike hover, active needs the pointer directly on this component: pressing a child does
        // not make its parent active.
        if (under == c && source.isDragging())
            flags |= PseudoClassActive;
    }

    // With false, focus held by a child component does not count.
    if (c->hasKeyboardFocus (false))
        flags |= PseudoClassFocus;

    return flags;
}

int Renderer::parsePseudoClassFlags (const juce::String& text)
{
    static const std::pair<const char*, int> names[] = {
        { ":first-child", PseudoClassFirst }, { ":last-child", PseudoClassLast }, { ":root", PseudoClassRoot },
        { ":hover", PseudoClassHover },       { ":active", PseudoClassActive },   { ":focus", PseudoClassFocus },
        { ":disabled", PseudoClassDisabled }, { ":hidden", PseudoClassHidden },   { ":checked", PseudoClassChecked }
    };

    int flags = 0;

    // Plain substring search, so order and surrounding text do not matter: "a:first-child:hover"
    // gives 1 + 8 = 9, and text without a known name gives 0.
    for (auto& [name, bit] : names)
        if (text.contains (name))
            flags |= bit;

    return flags;
}

void Renderer::setFillFromProperty (juce::Graphics& g, const StyleSheet::Ptr& sheet, juce::Rectangle<float> area,
                                    const PropertyKey& key, juce::Colour defaultColour)
{
    if (sheet == nullptr)
        return;

    // The pair is a local copy, so scaling its colours below changes nothing that the sheet holds.
    auto fill = sheet->getColourOrGradient (area, key, defaultColour);
    const auto opacity = sheet->getOpacity (key.state.stateFlag);

    auto scaled = [opacity] (juce::Colour c)
    {
        // withAlpha replaces the alpha, so the product is worked out here: alpha 255 at opacity
        // 0.5 is 127.5, rounded to 128. The limits keep an opacity above 1 or below 0 from
        // overflowing the byte.
        const auto alpha = juce::jmin (255, (int) std::lround (c.getAlpha() * juce::jlimit (0.0f, 1.0f, opacity)));
        return c.withAlpha ((juce::uint8) alpha);
    };

    if (opacity != 1.0f)
    {
        fill.first = scaled (fill.first);

        for (int i = 0; i < fill.second.getNumColours(); ++i)
            fill.second.setColour (i, scaled (fill.second.getColour (i)));
    }

    // A gradient with at least one colour wins over the flat colour; fill.first is used only when
    // there is none.
    if (fill.second.getNumColours() > 0)
        g.setGradientFill (fill.second);
    else
        g.setColour (fill.first);
}

// Draws one box, either the component's own or that of a pseudo-element when called from
// drawPseudoElements. The state is read once and used for every property, so the parts of the box
// agree with each other.
void Renderer::drawBackground (juce::Graphics& g, juce::Rectangle<float> area, const StyleSheet::Ptr& sheet,
                               PseudoElementType element)
{
    if (sheet == nullptr)
        return;

    const PseudoState state (getPseudoClassState(), element);

    // Returning here skips the pseudo-elements as well, since they are drawn at the end of this
    // method.
    if (const auto display = sheet->getPropertyValue ({ "display", state });
        display.isValid() && sheet->resolveVariables (display) == "none")
        return;

    const auto box = applyMargin ? sheet->shrinkBySides (area, { "margin", state }) : area;

    // A pseudo-element placed millions of pixels away is nowhere visible.
    if (! isDrawable (box))
        return;

    const auto t = sheet->getTransform (box, state);

    if (! t.isIdentity() && ! keepsBoxDrawable (t, box))
        return;

    juce::String imageURL;

    if (const auto image = sheet->getPropertyValue ({ "background-image", state }); image.isValid())
        imageURL = getURLFromProperty (sheet->resolveVariables (image));

    // An image box is drawn by drawImage, which applies the box's transform
    // itself (so it is added to the context only afterwards, for what is
    // drawn next); without a root that provides it, nothing of the box.
    if (imageURL.isNotEmpty())
    {
        if (auto* root = CSSRootComponent::findRoot (component.getComponent()))
        {
            if (std::unique_ptr<StyleSheet::Collection::DataProvider> provider { root->createDataProvider() })
            {
                const auto loaded = provider->loadImage (imageURL);
                // drawImage takes its pseudo-element from currentElement, so it is set for this
                // call and put back afterwards. The full area is passed rather than box because
                // drawImage takes the margin off itself; passing box would remove it twice.
                const juce::ScopedValueSetter<int> drawing (currentElement, (int) element);
                drawImage (g, loaded, area, sheet, false);
            }
        }
    }

    // No state is saved in this method, so the transform stays on the context after it returns.
    // The pseudo-elements below move with the box, and so does what the caller draws next unless
    // it restores the context.
    if (! t.isIdentity())
        g.addTransform (t);

    if (imageURL.isEmpty())
    {
        const auto outline = sheet->getBorderPath (box, state);
        const auto h = juce::jmax (0.0f, sheet->resolvePixels (box, { "border-width", state }, 0.0f));

        juce::Path borderPath;

        // A stroke spreads half its width to each side of its path, so the path is drawn in by h /
        // 2. For a box from 0 to 100 and h = 4 it runs from 2 to 98 and the stroke covers 0 to
        // 100. A box no larger than the border leaves the path empty, and no stroke is drawn.
        if (box.getWidth() > h && box.getHeight() > h && ! outline.isEmpty())
        {
            borderPath = outline;
            borderPath.scaleToFit (box.getX() + h * 0.5f, box.getY() + h * 0.5f, box.getWidth() - h, box.getHeight() - h, false);
        }

        juce::Path fillPath;

        // Index 2 keeps the fill clear of the border by taking the whole width off every side: a
        // 100 by 40 box with h = 4 is filled over 92 by 32. With another index the fill runs under
        // the border.
        if (sheet->getKeywordIndex ({ "box-sizing", state }, 0) == 2)
        {
            const auto inner = box.reduced (h);

            if (inner.getWidth() > 0.0f && inner.getHeight() > 0.0f && ! outline.isEmpty())
            {
                fillPath = outline;
                fillPath.scaleToFit (inner.getX(), inner.getY(), inner.getWidth(), inner.getHeight(), false);
            }
        }
        else
        {
            fillPath = outline;
        }

        auto* c = component.getComponent();

        // The order makes the layers: outer shadow behind the fill, inset shadow over the fill,
        // border on top. The outer shadow follows fillPath, the inset one the full outline.
        stateWatcher.renderShadow (g, fillPath, c, subIndex, sheet->getShadow (box, { "box-shadow", state }, false), false, element);

        setFillFromProperty (g, sheet, box, { "background", state }, juce::Colour (StyleSheet::defaultColourMarker));
        g.fillPath (fillPath);

        stateWatcher.renderShadow (g, outline, c, subIndex, sheet->getShadow (box, { "box-shadow", state }, true), true, element);

        const auto border = sheet->getBorder (box, state);

        // A border marked as changed draws itself; otherwise a single stroke of even width is
        // used.
        if (border.changed)
        {
            border.draw (g);
        }
        else if (h > 0.0f && ! borderPath.isEmpty())
        {
            setFillFromProperty (g, sheet, box, { "border", state }, juce::Colour (StyleSheet::defaultColourMarker));
            g.strokePath (borderPath, juce::PathStrokeType (h, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }
    }

    // Ends the recursion: a pseudo-element's box has no pseudo-elements of its own.
    if (element != PseudoElementType::None)
        return;

    drawPseudoElements (g, area, box, sheet, state.stateFlag);
}

void Renderer::drawPseudoElements (juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<float> box,
                                   const StyleSheet::Ptr& sheet, int stateFlag)
{
    for (auto e : { PseudoElementType::Before, PseudoElementType::After })
    {
        // Position is looked up with state 0, while the area just below uses the current state
        // flags.
        const auto base = sheet->getPositionType (PseudoState (0, e)) == 2 ? area : box;
        const auto r = sheet->getPseudoArea (base, stateFlag, e);

        if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
            continue;

        const juce::ScopedValueSetter<int> drawing (currentElement, (int) e);
        // Undoes the transform that drawBackground leaves behind, so "::before" cannot shift
        // "::after". The content text is drawn inside the same scope and so moves with its own
        // box.
        juce::Graphics::ScopedSaveState save (g);
        drawBackground (g, r, sheet, e);

        const auto content = sheet->getPropertyValue ({ "content", PseudoState (0, e) });

        if (content.isValid())
        {
            const auto text = sheet->resolveVariables (content).unquoted();

            // Empty content still gets its box, which was drawn above, but no text. Justification
            // 0 leaves the alignment to the sheet.
            if (text.isNotEmpty())
                renderText (g, r, text, sheet, e, juce::Justification (0), true);
        }
    }
}

// For a 200 by 100 image in a 100 by 100 area at 0, 0 the ratios are 0.5 and 1. Contain takes 0.5:
// target and box are 100 by 50 at y = 25. Cover takes 1: the target is 200 by 100 at x = -50, and
// the box is the whole area. Scale-down is contain that never enlarges.
Renderer::ImageFit Renderer::fitImage (int fit, juce::Rectangle<float> area, int imageWidth, int imageHeight)
{
    ImageFit result { area, area };

    // Without an image (or with an empty one) there is nothing to scale:
    // the target and the box are the area.
    if (imageWidth <= 0 || imageHeight <= 0 || fit < 1 || fit > 4)
        return result;

    const auto iw = (float) imageWidth, ih = (float) imageHeight;
    const auto sx = area.getWidth() / iw, sy = area.getHeight() / ih;

    float scale = 1.0f;

    switch (fit)
    {
        case 1: scale = juce::jmin (sx, sy); break;
        case 2: scale = juce::jmax (sx, sy); break;
        case 3: scale = 1.0f; break;
        default: scale = juce::jmin (juce::jmin (sx, sy), 1.0f); break;
    }

    const auto tw = iw * scale, th = ih * scale;
    const juce::Rectangle<float> target (area.getX() + (area.getWidth() - tw) * 0.5f,
                                         area.getY() + (area.getHeight() - th) * 0.5f, tw, th);

    // Start of the visible part along one axis. A target that begins before the area is cut at the
    // area's edge; a smaller, centred one keeps its own start: area 100 and target 50 give min(0 +
    // 50, 25) = 25.
    auto start = [] (float areaStart, float areaSize, float targetStart, float targetSize)
    {
        if (targetStart < areaStart)
            return areaStart;

        return juce::jmin (areaStart + juce::jmax (areaSize - targetSize, 0.0f), targetStart);
    };

    result.target = target;
    result.box = { start (area.getX(), area.getWidth(), target.getX(), tw),
                   start (area.getY(), area.getHeight(), target.getY(), th),
                   juce::jmin (area.getWidth(), tw),
                   juce::jmin (area.getHeight(), th) };
    return result;
}

// Draws in two stages: the image with its shadows and border inside a saved graphics state, then
// the pseudo-elements outside it, free of the image's transform. An early return in the first
// stage skips the second.
void Renderer::drawImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area,
                          const StyleSheet::Ptr& sheet, bool isContent)
{
    if (sheet == nullptr)
        return;

    const auto element = (PseudoElementType) currentElement;
    const PseudoState state (getPseudoClassState(), element);

    juce::Rectangle<float> box, contentArea;

    {
        juce::Graphics::ScopedSaveState save (g);

        if (applyMargin)
            area = sheet->shrinkBySides (area, { "margin", state });

        if (isContent)
            area = sheet->shrinkBySides (area, { "padding", state });

        // Kept before the pseudo-elements' room is taken off, because they are placed in the whole
        // content area at the end.
        contentArea = area;

        if (element == PseudoElementType::None)
            area = sheet->getAreaWithoutPseudoElements (area, state.stateFlag);

        if (! isDrawable (area))
            return;

        const auto opacity = sheet->getOpacity (state.stateFlag);
        // The negated test sends NaN to 0 as well. In between, 0.5 gives 127.5, rounded to 128.
        // The context applies the alpha of the current colour to images, which is why a colour is
        // set here.
        const auto alpha = ! (opacity > 0.0f) ? 0 : opacity >= 1.0f ? 255 : (int) std::lround (opacity * 255.0f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) alpha));

        const auto fit = sheet->getKeywordIndex ({ isContent ? "object-fit" : "background-size", state }, 0);
        const auto placed = fitImage (fit, area, image.isValid() ? image.getWidth() : 0, image.isValid() ? image.getHeight() : 0);
        // From here on the transform, outline, shadows and border follow the fitted box, not the
        // area, so a contained image is framed tightly.
        box = placed.box;

        if (const auto t = sheet->getTransform (box, state); ! t.isIdentity())
        {
            if (! keepsBoxDrawable (t, box))
                return;

            g.addTransform (t);
        }

        const auto bw = juce::jmax (0.0f, sheet->resolvePixels (box, { "border-width", state }, 0.0f));
        const auto outline = sheet->getBorderPath (box, state);
        const auto inner = box.reduced (bw * 0.5f);

        juce::Path borderPath;

        if (inner.getWidth() > 0.0f && inner.getHeight() > 0.0f && ! outline.isEmpty())
        {
            borderPath = outline;
            borderPath.scaleToFit (inner.getX(), inner.getY(), inner.getWidth(), inner.getHeight(), false);
        }

        auto* c = component.getComponent();
        stateWatcher.renderShadow (g, outline, c, subIndex, sheet->getShadow (box, { "box-shadow", state }, false), false, element);

        {
            // The clip has a scope of its own so that the inset shadow and the border drawn next
            // are not cut by it.
            juce::Graphics::ScopedSaveState clip (g);

            // When the border leaves no inner room, borderPath is empty, the clip becomes empty
            // and the image is skipped. An empty outline sets no clip at all.
            if (! outline.isEmpty())
                g.reduceClipRegion (borderPath);

            // A target scaled millions of pixels wide (a sliver of an image
            // covering a box) is not drawn: the context keeps its bounds as ints.
            if (! g.isClipEmpty() && image.isValid() && isDrawable (placed.target))
                g.drawImage (image, placed.target, juce::RectanglePlacement::stretchToFit);
        }

        stateWatcher.renderShadow (g, outline, c, subIndex, sheet->getShadow (box, { "box-shadow", state }, true), true, element);

        const auto border = sheet->getBorder (box, state);

        if (border.changed)
        {
            border.draw (g);
        }
        else if (bw > 0.0f && ! borderPath.isEmpty())
        {
            setFillFromProperty (g, sheet, box, { "border", state }, juce::Colour (StyleSheet::defaultColourMarker));
            g.strokePath (borderPath, juce::PathStrokeType (bw, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }
    }

    // The pseudo-elements go into the room the image left them.
    if (isContent && element == PseudoElementType::None && isDrawable (contentArea))
    {
        // Turns the margin off for the pseudo-element boxes drawn by the next call; the setter
        // restores the flag when the block ends.
        const juce::ScopedValueSetter<bool> noMargin (applyMargin, false);
        drawPseudoElements (g, contentArea, contentArea, sheet, state.stateFlag);
    }
}

// Margin and padding are taken off here regardless of the apply-margin flag, so callers pass the
// same outer area that they give to drawBackground.
void Renderer::renderText (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text,
                           const StyleSheet::Ptr& sheet, PseudoElementType element, juce::Justification justification,
                           bool adjustForPseudoElements)
{
    if (sheet == nullptr)
        return;

    const PseudoState state (getPseudoClassState(), element);

    auto box = sheet->shrinkBySides (area, { "margin", state });
    box = sheet->shrinkBySides (box, { "padding", state });

    // Only the component's own text makes room for pseudo-elements; the text of a pseudo-element
    // already has its own area.
    if (element == PseudoElementType::None && adjustForPseudoElements)
        box = sheet->getAreaWithoutPseudoElements (box, state.stateFlag);

    if (! isDrawable (box))
        return;

    const auto font = sheet->getFont (state, box);
    g.setFont (font);

    const auto shown = sheet->getText (text, state);

    if (justification.getFlags() == 0)
        justification = juce::Justification (sheet->getJustification (state, juce::Justification::horizontallyCentred));

    const auto shadows = sheet->getShadow (box, { "text-shadow", state }, false);

    // Drawn before the text so that it lies beneath, and with the same converted text, font, box
    // and justification, without which the shadow would not line up with the letters.
    if (! shadows.empty())
        stateWatcher.renderTextShadow (g, shown, font, box, justification, component.getComponent(), subIndex, shadows, false, element);

    setFillFromProperty (g, sheet, box, { "color", state }, juce::Colours::black);
    // The last argument shortens text that is too wide with an ellipsis.
    g.drawText (shown, box, justification, true);
}

} // namespace vantor::simple_css
