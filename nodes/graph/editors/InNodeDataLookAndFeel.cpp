// The drawing of the data editors inside nodes (complex_ui_laf) and the JSON
// popup of a display buffer's properties.

#include "nodes/graph/editors/InNodeDataEditor.h"
#include "nodes/editor/NodeComponent.h"
#include "nodes/network/NodeBase.h"
#include "ui/editors/JSONEditor.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <cmath>

namespace nodalis
{
namespace data
{
namespace ui
{
namespace pimpl
{

namespace
{
// Built from the class's constexpr values, so they do not depend on the order in which statics of
// other files are initialised.
const juce::Colour panel (complex_ui_laf::panelColour);
const juce::Colour frame (complex_ui_laf::frameColour);

// 0 at or below 0, 255 at or above 1, else a x 255 rounded to the nearest
// integer, ties to even.
juce::uint8 alphaByte (float a) noexcept
{
    // The negated test also catches NaN, which fails every comparison and would otherwise reach
    // the integer cast below.
    if (! (a > 0.0f))
        return 0;

    if (a >= 1.0f)
        return 255;

    // The product is formed in double before rounding: 0.25 gives 63.75 and so 64, while the tie
    // 0.5 gives 127.5 and so 128.
    return (juce::uint8) std::nearbyint ((double) a * 255.0);
}

// The accumulated scale of the component and its parents (the display's
// included), at least a tiny positive number.
float getScale (const juce::Component& c)
{
    // The const_cast is there because the JUCE function takes a non-const pointer.
    const auto s = juce::Component::getApproximateScaleFactorForComponent (const_cast<juce::Component*> (&c));
    // Zero, negative, infinite and NaN scales become 1, because pixel() divides by this value and
    // snap() divides by the result.
    return std::isfinite (s) && s > 0.0f ? s : 1.0f;
}

// One physical pixel in the component's units.
float pixel (const juce::Component& c)
{
    // At a scale of 2 this is 0.5 units. It changes with the zoom, so the draw methods ask for it
    // on each call instead of storing it.
    return 1.0f / getScale (c);
}

// Moves v to the nearest multiple of px: 10.3 with px = 0.5 is 20.6 pixels, rounded to 21, hence
// 10.5. px must not be 0, which pixel() ensures.
float snap (float v, float px)
{
    return std::round (v / px) * px;
}

// The outline goes on after the fill and lies inside the area. It leaves frameColour as the
// current colour of g.
void fillWithOutline (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (panel);
    g.fillRect (area);
    g.setColour (frame);
    g.drawRect (area, 1.0f);
}

// Picks one of three values by the mouse state of the component and its children. The pressed
// value needs the mouse to be over them as well; a button held down elsewhere gives the idle
// value.
float emphasis (const juce::Component& c, float down, float over, float idle)
{
    if (c.isMouseOver (true))
        return c.isMouseButtonDown (true) ? down : over;

    return idle;
}

// Dash lengths and line width are in physical pixels: at a scale of 2 (px = 0.5) the dashes are 2
// units on, 2 off and 1 wide. createDashedStroke delivers the outline of the dashes, which is why
// the result is filled, not stroked.
void strokeDashed (juce::Graphics& g, const juce::Path& p, float px)
{
    juce::Path dashed;
    const float dashes[] = { 4.0f * px, 4.0f * px };
    juce::PathStrokeType (2.0f * px).createDashedStroke (dashed, p, dashes, 2);
    g.fillPath (dashed);
}
} // namespace

complex_ui_laf::~complex_ui_laf() = default;

// Looks the node up on each call and keeps nothing, so a changed node colour shows with the next
// repaint.
juce::Colour complex_ui_laf::getAccentColour (const juce::Component& c) const
{
    // The alpha alone decides whether an accent is set; the member starts as transparent black,
    // which means unset.
    if (accent.getAlpha() != 0)
        return accent;

    if (auto* nc = c.findParentComponentOfClass<NodeComponent>())
    {
        if (auto* n = nc->getNode())
        {
            const auto colour = n->getColour();

            // Here the whole ARGB value counts, not just the alpha: 0x00ffffff would be returned
            // as it is.
            if (colour.getARGB() != 0)
                return colour;
        }
    }

    return juce::Colour (defaultAccent);
}

juce::Rectangle<float> complex_ui_laf::getPointArea (juce::Rectangle<float> pointArea, bool isEdge)
{
    // The width alone limits the side: in an area 12 wide an edge point gets 12 and an inner point
    // 10.
    const float s = juce::jmin (isEdge ? 15.0f : 10.0f, pointArea.getWidth());
    return juce::Rectangle<float> (s, s).withCentre (pointArea.getCentre());
}

juce::Array<float> complex_ui_laf::getSliderPackSeparators (int width, int numSliders)
{
    juce::Array<float> xs;

    // Besides avoiding a division by zero, this keeps step positive, which the endless loop below
    // needs in order to reach its break.
    if (numSliders <= 0 || width <= 0)
        return xs;

    const float step = (float) width / (float) numSliders;

    for (int k = 0;; ++k)
    {
        // Computed from k instead of summed up, so rounding errors do not accumulate over many
        // sliders.
        const float x = -1.0f + (float) k * step;

        // Drops the line that would fall on the right edge: width 100 with 4 sliders gives -1, 24,
        // 49 and 74, while 99 is not below 98 and ends the loop.
        if (! (x < (float) width - 2.0f))
            break;

        xs.add (x);
    }

    return xs;
}

juce::Rectangle<float> complex_ui_laf::getRulerBand (float width, float height, double position)
{
    // The band is 20 units wide and centred on the position: width 200 at 0.25 gives x = 40, so it
    // spans 40 to 60. drawTableRuler adds the same 10 to get back to the centre, so both must
    // change together.
    const float x = width * (float) position - 10.0f;
    return { x, 0.0f, 20.0f, height };
}

juce::Rectangle<float> complex_ui_laf::getThumbnailTextBox (const juce::Component& thumbnail, const juce::String& text,
                                                           juce::Rectangle<float> area)
{
    // Above a scale of 1 the box shrinks so that it keeps its size on screen: at 2 an area of 100
    // x 15 gives 50 x 10. Below 1 it stays as it is in units.
    const float s = juce::jmax (getScale (thumbnail), 1.0f);
    const float w = area.getWidth() / s, h = (area.getHeight() + 5.0f) / s;

    // The wording of the text decides its place, and the test is case-sensitive: a caption that no
    // longer begins with "Drop" moves to the right edge.
    if (text.startsWith ("Drop"))
        return juce::Rectangle<float> (w, h).withCentre (area.getCentre());

    return { (float) thumbnail.getRight() - 10.0f - w, area.getY(), w, h };
}

juce::Rectangle<float> complex_ui_laf::getButtonArea (int width, int height)
{
    // A button narrower or lower than 6 units gets an empty area instead of a negative size.
    return { 3.0f, 3.0f, (float) juce::jmax (width - 6, 0), (float) juce::jmax (height - 6, 0) };
}

float complex_ui_laf::getPathAlpha (int index) noexcept
{
    static constexpr float alphas[] = { 1.0f, 0.5f, 0.25f, 0.125f, 0.075f, 0.03f };
    // The upper limit 5 is the last index of the table and has to follow any change of its length.
    return alphas[juce::jlimit (0, 5, index)];
}

//==============================================================================
void complex_ui_laf::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool isButtonDown)
{
    const auto a = getAccentColour (b);
    // withBrightness replaces the brightness instead of scaling it: the default accent, at about
    // 0.85, drops to 0.6 and rises to 1 while pressed.
    const auto c = a.withBrightness (isButtonDown ? 1.0f : 0.6f);
    const auto area = getButtonArea (b.getWidth(), b.getHeight());

    g.setFont (vantor::getLatoBold (14.0f));

    if (b.getToggleState())
    {
        g.setColour (c);
        g.fillRoundedRectangle (area, area.getHeight() / 2.0f);
        g.setColour (c.contrasting());
        // The label is drawn here because drawButtonText is overridden to do nothing. It is the
        // component's name, not the button text.
        g.drawText (b.getName(), area, juce::Justification::centred);
    }
    else
    {
        g.setColour (c);
        g.drawRoundedRectangle (area, area.getHeight() / 2.0f, 2.0f);
        g.drawText (b.getName(), area, juce::Justification::centred);
    }
}

void complex_ui_laf::drawLinearSlider (juce::Graphics& g, int, int, int width, int height, float, float, float,
                                       const juce::Slider::SliderStyle style, juce::Slider& s)
{
    // Other slider styles draw nothing at all with this look.
    if (style != juce::Slider::LinearBarVertical)
        return;

    const float h = 6.0f * pixel (s);
    const auto span = s.getMaximum() - s.getMinimum();
    // A slider whose minimum equals its maximum counts as 0 instead of dividing by zero. The
    // position comes from the value itself; the slider positions passed in are ignored.
    auto v = span != 0.0 ? (s.getValue() - s.getMinimum()) / span : 0.0;
    // The limit has to come before the power, since a negative base with a fractional exponent
    // gives NaN. With a skew of 0.5, a proportion of 0.25 becomes 0.5.
    v = std::pow (juce::jlimit (0.0, 1.0, v), s.getSkewFactor());

    const float H = (float) height, W = (float) width;
    // Top of the cap, which is h high. With H = 100 and h = 6, v = 1 gives 6 and v = 0.5 gives 53;
    // v = 0 would give 100, and the minimum holds it at 94 so that the cap stays inside.
    const float top = juce::jmin (H - (float) v * (H - h), H - h);
    const auto a = getAccentColour (s).withBrightness (1.0f);

    g.setColour (a.withAlpha ((juce::uint8) 0xff));
    g.fillRoundedRectangle (juce::Rectangle<float> (3.0f, top, juce::jmax (W + 1.0f - 6.0f, 0.0f), h), h / 2.0f);

    g.setColour (a.withAlpha ((juce::uint8) 0x0d));
    // The faint body fills the space from the cap down to the bottom. For top = 53 in the example
    // above it is 41 high, and at v = 0 it vanishes.
    g.fillRect (juce::Rectangle<float> (h, top + h, juce::jmax (W + 1.0f - 2.0f * h, 0.0f), juce::jmax (0.0f, H - top - h)));
}

//==============================================================================
void complex_ui_laf::drawTableBackground (juce::Graphics& g, vantor::TableEditor&, juce::Rectangle<float> area, double)
{
    fillWithOutline (g, area);
}

void complex_ui_laf::drawTablePath (juce::Graphics& g, vantor::TableEditor& te, juce::Path& p, juce::Rectangle<float> area, float)
{
    const float px = pixel (te);

    // The grid in the current colour.
    for (int k = 1; k <= 4; ++k)
    {
        // Snapping to multiples of px gives the lines an even thickness at fractional zooms. The
        // lines for k = 4 start on the right and bottom edges of the area.
        const float x = snap (area.getX() + (float) k * area.getWidth() / 4.0f, px);
        const float y = snap (area.getY() + (float) k * area.getHeight() / 4.0f, px);
        g.fillRect (juce::Rectangle<float> (x, area.getY(), px, area.getHeight()));
        g.fillRect (juce::Rectangle<float> (area.getX(), y, area.getWidth(), px));
    }

    const auto accent = getAccentColour (te).withBrightness (1.0f);
    const auto c = accent.withAlpha (emphasis (te, 1.0f, 0.9f, 0.8f));

    g.setColour (c);
    strokeDashed (g, p, px);

    // The cast also covers a null table: without a SampleLookupTable there is no lookup position
    // to show.
    if (dynamic_cast<vantor::SampleLookupTable*> (te.getEditedTable()) != nullptr)
    {
        // A non-finite index is replaced before the limit, because jlimit would let NaN through.
        const auto position = juce::jlimit (0.0f, 1.0f, std::isfinite (te.getDisplayedIndex()) ? te.getDisplayedIndex() : 0.0f);
        const float right = area.getX() + juce::jmin (area.getWidth(), position * area.getWidth());

        g.saveState();
        // Cuts away everything right of the lookup position, so the second stroke brightens just
        // the part up to it. The integer container rounds outwards: a position at 50.5 clips from
        // 50. The saved state removes the clip again afterwards.
        g.excludeClipRegion (juce::Rectangle<float> (right, area.getY(), area.getRight() - right + 1.0f, area.getHeight() + 1.0f)
                                 .getSmallestIntegerContainer());
        g.setColour (accent.withAlpha ((juce::uint8) 0xe6));
        g.strokePath (p, juce::PathStrokeType (3.0f * px));
        g.restoreState();
    }

    // Nothing more is drawn here; g is handed back with this faint colour. An idle alpha of 204
    // becomes 10.
    g.setColour (c.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (c.getAlpha() * 0.05f))));
}

void complex_ui_laf::drawTablePoint (juce::Graphics& g, vantor::TableEditor& te, juce::Rectangle<float> tablePoint, bool isEdge,
                                     bool isHover, bool isDragged)
{
    const auto accent = getAccentColour (te);
    // The brightness follows the mouse over the whole table, whereas the fill further down depends
    // on the state of this one point.
    const auto c = accent.withBrightness (emphasis (te, 1.0f, 0.9f, 0.81f));
    const auto r = getPointArea (tablePoint, isEdge);
    const float px = pixel (te);

    g.setColour (c);
    g.drawRoundedRectangle (r, 3.0f * px, px);

    if (isHover || isDragged)
    {
        g.setColour (c.withAlpha ((juce::uint8) 0xb2));
        g.fillRoundedRectangle (r, 3.0f * px);
    }
}

void complex_ui_laf::drawTableRuler (juce::Graphics& g, vantor::TableEditor& te, juce::Rectangle<float>, float, double rulerPosition)
{
    // The position is scaled by the full width of the editor, not by the area passed in.
    const auto band = getRulerBand ((float) te.getWidth(), (float) te.getHeight(), rulerPosition);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x05));
    g.fillRect (band);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    g.fillRect (juce::Rectangle<float> (band.getX() + 10.0f, 0.0f, pixel (te), (float) te.getHeight()));
}

void complex_ui_laf::drawTableValueLabel (juce::Graphics& g, vantor::TableEditor& te, juce::Font f, const juce::String& text,
                                          juce::Rectangle<int> textBox)
{
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x66));
    g.fillRoundedRectangle (textBox.toFloat(), (float) (textBox.getHeight() / 2));
    g.setColour (getAccentColour (te));
    g.setFont (f);
    g.drawText (text, textBox, juce::Justification::centred, true);
}

//==============================================================================
void complex_ui_laf::drawSliderPackBackground (juce::Graphics& g, vantor::SliderPack& pack)
{
    fillWithOutline (g, pack.getLocalBounds().toFloat());

    const float px = pixel (pack);
    g.setColour (frame);

    // At a scale of 1 the first separator, at -1, lies outside the component, so the visible ones
    // are those between sliders.
    for (auto x : getSliderPackSeparators (pack.getWidth(), pack.getNumSliders()))
        g.fillRect (juce::Rectangle<float> (snap (x, px), 0.0f, px, (float) pack.getHeight()));
}

void complex_ui_laf::drawSliderPackFlashOverlay (juce::Graphics& g, vantor::SliderPack& pack, int, juce::Rectangle<int> sliderBounds,
                                                 float intensity)
{
    // Full intensity gives an alpha of 26 out of 255; a NaN intensity draws nothing visible.
    g.setColour (juce::Colours::white.withAlpha (alphaByte (0.1f * intensity)));
    // Covers the slider's column over the full height of the pack, whatever the vertical bounds of
    // the slider.
    g.fillRect (juce::Rectangle<int> (sliderBounds.getX(), 0, sliderBounds.getWidth(), juce::jmax (0, pack.getHeight())));
}

//==============================================================================
void complex_ui_laf::drawThumbnailBackground (juce::Graphics& g, vantor::VantorAudioThumbnail& th, bool, juce::Rectangle<int> area)
{
    const float px = pixel (th);
    const auto a = area.toFloat();
    // The area is in whole units, so this matters at fractional scales: at 1.25 a pixel is 0.8
    // units and 11 moves to 11.2.
    const juce::Rectangle<float> snapped (snap (a.getX(), px), snap (a.getY(), px), snap (a.getWidth(), px), snap (a.getHeight(), px));

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
    g.fillRect (snapped);
    // The same translucent black lies over the fill a second time, so the 2-unit border comes out
    // darker, at about half opacity.
    g.drawRect (snapped, 2.0f);
}

void complex_ui_laf::drawThumbnailPath (juce::Graphics& g, vantor::VantorAudioThumbnail& th, bool areaIsEnabled, const juce::Path& path)
{
    const auto c = getAccentColour (th).withBrightness (1.0f);
    const float px = pixel (th);

    g.setColour (c.withAlpha ((juce::uint8) (areaIsEnabled ? 0x4c : 0x1a)));
    g.fillPath (path);

    if (areaIsEnabled)
    {
        g.setColour (c.withAlpha ((juce::uint8) 0xff));
        g.strokePath (path, juce::PathStrokeType (px));
    }
    else
    {
        g.setColour (c.withAlpha ((juce::uint8) 0x66));
        // A disabled area differs by its dashed outline as well as by the weaker fill.
        strokeDashed (g, path, px);
    }
}

void complex_ui_laf::drawThumbnailText (juce::Graphics& g, vantor::VantorAudioThumbnail& th, const juce::String& text,
                                        juce::Rectangle<float> area)
{
    // Has to match the scale used in getThumbnailTextBox, so that font and box shrink together: at
    // a scale of 2 the font height is 7.
    const float s = juce::jmax (getScale (th), 1.0f);
    const auto box = getThumbnailTextBox (th, text, area);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
    g.fillRoundedRectangle (box, box.getHeight() / 2.0f);
    g.setColour (getAccentColour (th).withBrightness (1.0f));
    g.setFont (vantor::getLatoBold (14.0f / s));
    g.drawText (text, box, juce::Justification::centred, true);
}

//==============================================================================
void complex_ui_laf::drawPathVariant (juce::Graphics& g, juce::Component& c, const juce::Path& p, bool filterVariant)
{
    const auto a = getAccentColour (c);

    g.saveState();

    // The outer 2 units of the component stay untouched.
    auto outer = c.getLocalBounds().expanded (2);
    // Each strip is 4 wide but starts 2 outside the component, so 2 units of it lie inside. A 100
    // x 50 component keeps 2 to 98 by 2 to 48. removeFrom... also shrinks outer, so the strips do
    // not overlap.
    g.excludeClipRegion (outer.removeFromTop (4));
    g.excludeClipRegion (outer.removeFromBottom (4));
    g.excludeClipRegion (outer.removeFromLeft (4));
    g.excludeClipRegion (outer.removeFromRight (4));

    g.setColour (a.withAlpha ((juce::uint8) 0x1a));
    g.fillPath (p);

    if (filterVariant)
    {
        // The filter curve is forced opaque, while the other variant strokes with whatever alpha
        // the accent has. Both stroke widths are in units and grow with the zoom.
        g.setColour (a.withAlpha ((juce::uint8) 0xff));
        g.strokePath (p, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
    else
    {
        g.setColour (a);
        g.strokePath (p, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    g.restoreState();
}

void complex_ui_laf::drawFilterBackground (juce::Graphics& g, vantor::FilterGraph& graph)
{
    fillWithOutline (g, graph.getLocalBounds().toFloat());
}

void complex_ui_laf::drawFilterPath (juce::Graphics& g, vantor::FilterGraph& graph, const juce::Path& path)
{
    drawPathVariant (g, graph, path, true);
}

void complex_ui_laf::drawFilterGridLines (juce::Graphics& g, vantor::FilterGraph& graph, const juce::Path& grid)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
    g.strokePath (grid, juce::PathStrokeType (pixel (graph)));
}

void complex_ui_laf::drawAnalyserBackground (juce::Graphics& g, vantor::RingBufferComponentBase&, juce::Rectangle<float> areaToFill)
{
    fillWithOutline (g, areaToFill);
}

void complex_ui_laf::drawAnalyserPath (juce::Graphics& g, vantor::RingBufferComponentBase& ac, const juce::Path& p)
{
    // The ring buffer base is no component itself, so this is a cross-cast. Without a component
    // there are no bounds to clip to, and nothing is drawn.
    if (auto* c = dynamic_cast<juce::Component*> (&ac))
        drawPathVariant (g, *c, p, false);
}

void complex_ui_laf::drawGonioMeterDots (juce::Graphics& g, vantor::RingBufferComponentBase& ac, const juce::RectangleList<float>& dots,
                                         int index)
{
    auto* c = dynamic_cast<juce::Component*> (&ac);
    // Dots need no bounds, so they are drawn even without a component, then in the default accent.
    const auto a = c != nullptr ? getAccentColour (*c) : juce::Colour (defaultAccent);

    g.setColour (a.withAlpha (alphaByte (getPathAlpha (index))));
    g.fillRectList (dots);
}

void complex_ui_laf::drawAnalyserGrid (juce::Graphics& g, vantor::RingBufferComponentBase& ac, const juce::Path& p)
{
    auto* c = dynamic_cast<juce::Component*> (&ac);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
    g.strokePath (p, juce::PathStrokeType (c != nullptr ? pixel (*c) : 1.0f));
}

void complex_ui_laf::drawAhdsrBackground (juce::Graphics& g, vantor::AhdsrGraph& graph)
{
    fillWithOutline (g, graph.getLocalBounds().toFloat());
}

void complex_ui_laf::drawAhdsrPath (juce::Graphics& g, vantor::AhdsrGraph& graph, const juce::Path& p, bool isActive)
{
    // The active section gets a faint fill without stroke or edge clipping; any other path goes
    // through the shared outline drawing.
    if (isActive)
    {
        g.setColour (getAccentColour (graph).withAlpha ((juce::uint8) 0x0d));
        g.fillPath (p);
    }
    else
    {
        drawPathVariant (g, graph, p, false);
    }
}

void complex_ui_laf::drawAhdsrBall (juce::Graphics& g, vantor::AhdsrGraph& graph, juce::Point<float> ballPosition)
{
    g.setColour (getAccentColour (graph).withAlpha ((juce::uint8) 0xff));
    g.fillRect (juce::Rectangle<float> (6.0f, 6.0f).withCentre (ballPosition));
}

//==============================================================================
std::unique_ptr<juce::Component> createRingBufferPropertiesEditor (vantor::SimpleRingBuffer& buffer)
{
    auto po = buffer.getPropertyObject();

    if (po == nullptr)
        return {};

    // The var made from it below takes over this reference-counted object, so it is not deleted by
    // hand.
    auto* object = new juce::DynamicObject();

    // Copies the current values, so edits in the popup touch the copy and reach the buffer when
    // applied.
    for (const auto& id : po->getPropertyList())
        object->setProperty (id, po->getProperty (id));

    auto editor = std::make_unique<vantor::JSONEditor> (juce::var (object));
    editor->setEditable (true);

    // The editor can outlive the buffer; the callback holds a weak reference and does nothing once
    // the buffer is gone.
    juce::WeakReference<vantor::SimpleRingBuffer> target (&buffer);

    editor->setApplyCallback ([target] (const juce::var& value)
    {
        auto* b = target.get();
        auto* edited = value.getDynamicObject();

        if (b == nullptr || edited == nullptr)
            return;

        // Asks for the property object again on each apply instead of keeping the one from above.
        // A property removed from the text is not visited and keeps its value.
        if (auto p = b->getPropertyObject())
            for (const auto& nv : edited->getProperties())
                p->setProperty (nv.name, nv.value);
    });

    editor->setSize (500, 400);
    return editor;
}

juce::Component* showRingBufferProperties (vantor::SimpleRingBuffer& buffer, juce::Component& attachedComponent)
{
    auto* tile = attachedComponent.findParentComponentOfClass<vantor::FloatingTile>();

    // The null result tells the link button's click handler to open the property strip in a
    // call-out box instead.
    if (tile == nullptr)
        return nullptr;

    auto editor = createRingBufferPropertiesEditor (buffer);

    if (editor == nullptr)
        return nullptr;

    // Taken before the move, as ownership passes to the popup. The caller gets a plain pointer and
    // must not delete it.
    auto* shown = editor.get();
    // The middle of the component's bottom edge in its own coordinates: (11, 22) for a 22 x 22
    // link button.
    const auto point = juce::Point<int> (attachedComponent.getWidth() / 2, attachedComponent.getHeight());

    if (tile->showComponentInRootPopup (std::move (editor), &attachedComponent, point) == nullptr)
        return nullptr;

    return shown;
}

} // namespace pimpl
} // namespace ui
} // namespace data
} // namespace nodalis
