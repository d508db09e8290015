// ScriptedLookAndFeel::CSSLaf, the slots of the engine's data editors: the
// slider pack, the table (curve) editor and the audio thumbnail.

#include "scripting/graphics/ScriptedLookAndFeel.h"

#include "dialogs/css/components/FlexboxComponent.h"
#include "ui/editors/MultiChannelAudioBufferDisplay.h"

namespace vantor::ScriptingObjects
{

using namespace simple_css;

namespace
{

// Names under which the slots below hand run-time values to a style sheet. They are set as
// variables on the sheet and its rules decide what to make of them, so a slot that draws a path
// sets the variable first and renders after.
const juce::Identifier flashId ("flash");
const juce::Identifier linePathId ("linePath");
const juce::Identifier tablePathId ("tablePath");
const juce::Identifier waveformPathId ("waveformPath");

// The text a pack's value area is sized for.
const char* const packTextSample = "1234123412341234";

// Local bounds start at (0, 0) wherever the component sits in its parent, which is the space the
// slots draw in.
juce::Rectangle<float> localBoundsOf (const juce::Component& c)
{
    return c.getLocalBounds().toFloat();
}

} // namespace

//==============================================================================
void ScriptedLookAndFeel::CSSLaf::prepareSliderPack (SliderPack& pack)
{
    // Called for each styled background draw, so the work is split three ways: a pack whose first
    // slider has no class gets the full set-up, one that has grown gets its new sliders styled,
    // and an unchanged one returns after a look at the first and last slider.
    const auto numSliders = pack.getNumSliders();
    auto* first = pack.getSlider (0);

    if (numSliders == 0 || first == nullptr)
        return;

    const std::vector<Selector> packSlider { Selector (SelectorType::Class, "packslider") };

    // The first slider's class doubles as the mark that the set-up has run; no separate flag is
    // kept.
    if (const auto firstClasses = FlexboxComponent::getClassSelectors (*first); ! firstClasses.empty())
    {
        // Prepared before: a pack that grew since (its sliders are added at
        // the end) gives the new ones what the others got. A first slider
        // with classes of its own means the pack is styled elsewhere.
        auto* last = pack.getSlider (numSliders - 1);

        // Leaves in three cases: the first slider has other classes than exactly the one above,
        // there is no last slider, or the last one already has a class, which means nothing was
        // appended since.
        if (firstClasses != packSlider || last == nullptr || ! FlexboxComponent::getClassSelectors (*last).empty())
            return;

        auto packSheet = getCollection().getForComponent (&pack);

        // Walks back from the end until it meets a slider with a class. With 8 sliders of which 5
        // were styled before, it handles 7, 6 and 5 and stops at 4. Index 0 is not visited, as its
        // class was checked above.
        for (int i = numSliders; --i > 0;)
        {
            auto* s = pack.getSlider (i);

            if (s == nullptr || ! FlexboxComponent::getClassSelectors (*s).empty())
                break;

            // Write the class, clear the cache, then fetch: the lookup that follows has to match
            // the slider with its new class, not return what was remembered without it.
            FlexboxComponent::writeClassSelectors (*s, packSlider, true);
            getCollection().clearCache (s);

            // Either sheet may be missing, and then the slider goes without the pack's variables
            // but keeps its class.
            if (auto sheet = getCollection().getForComponent (s); sheet != nullptr && packSheet != nullptr)
                sheet->copyVariablesFrom (*packSheet);
        }

        return;
    }

    for (int i = 0; i < numSliders; ++i)
    {
        if (auto* s = pack.getSlider (i))
        {
            FlexboxComponent::writeClassSelectors (*s, packSlider, true);
            getCollection().clearCache (s);
        }
    }

    // Runs after the loop so that the children are looked up by their new class when they receive
    // the pack's variables.
    copyVariablesToChildren (pack);

    auto packSheet = getCollection().getForComponent (&pack);
    auto label = getCollection().getForComponent (&pack, Selector (ElementType::Label));

    // Without a rule for the label the pack keeps the popup area it has.
    if (label == nullptr)
        return;

    // The label's sheet needs the pack's variables before the text is placed, since its sizes may
    // refer to them.
    if (packSheet != nullptr)
        label->copyVariablesFrom (*packSheet);

    // The area is measured with a fixed text of 16 characters in the label's style, so it does not
    // change with the value being shown.
    pack.setValuePopupArea (placeText (*label, localBoundsOf (pack), packTextSample).toNearestInt());
}

void ScriptedLookAndFeel::CSSLaf::drawSliderPackBackground (juce::Graphics& g, SliderPack& pack)
{
    auto sheet = getCollection().getForComponent (&pack);

    if (sheet == nullptr)
    {
        SliderPack::LookAndFeelMethods::drawSliderPackBackground (g, pack);
        return;
    }

    // Reached with a sheet in hand, so an unstyled pack's sliders are left without the class.
    prepareSliderPack (pack);

    Renderer r (&pack, getStateWatcher());
    getStateWatcher().checkChanges (&pack, sheet, r.getPseudoClassState());
    r.drawBackground (g, localBoundsOf (pack), sheet);
}

// Draws nothing itself: the intensity is stored on the sheet of the child concerned, whose own
// drawing can then use it.
void ScriptedLookAndFeel::CSSLaf::drawSliderPackFlashOverlay (juce::Graphics&, SliderPack& pack, int sliderIndex,
                                                             juce::Rectangle<int>, float intensity)
{
    // Rejects a negative index as well as one past the last child, so both end in the null check.
    auto* child = juce::isPositiveAndBelow (sliderIndex, pack.getNumChildComponents()) ? pack.getChildComponent (sliderIndex) : nullptr;

    if (child == nullptr)
        return;

    // Written as text with four decimals, 0.5 as "0.5000"; an infinite or not-a-number intensity
    // is stored as zero so that the sheet gets a readable number.
    if (auto sheet = getCollection().getForComponent (child))
        sheet->setPropertyVariable (flashId, juce::String (std::isfinite (intensity) ? intensity : 0.0f, 4));
}

void ScriptedLookAndFeel::CSSLaf::drawSliderPackRightClickLine (juce::Graphics& g, SliderPack& pack, juce::Line<float> lineToDraw)
{
    auto sheet = getCollection().getForComponent (&pack, Selector (SelectorType::Class, "sliderpackline"));

    if (sheet == nullptr)
    {
        SliderPack::LookAndFeelMethods::drawSliderPackRightClickLine (g, pack, lineToDraw);
        return;
    }

    const auto area = localBoundsOf (pack);

    // Two empty sub-paths at the corners give the path the pack's bounds.
    juce::Path p;
    p.startNewSubPath (0.0f, 0.0f);
    p.startNewSubPath (area.getWidth(), area.getHeight());
    // The sheet's border size serves as the line's thickness, zero if it has none; a negative size
    // is raised to zero.
    p.addLineSegment (lineToDraw, juce::jmax (0.0f, sheet->resolvePixels (area, { "border-size", 0 }, 0.0f)));
    setPathVariable (*sheet, linePathId, p);

    Renderer r (&pack, getStateWatcher());
    r.drawBackground (g, area, sheet);
}

void ScriptedLookAndFeel::CSSLaf::drawSliderPackTextPopup (juce::Graphics& g, SliderPack& pack, const juce::String& textToDraw)
{
    // A false answer means the label was not drawn from a sheet, and the engine's popup takes its
    // place.
    if (! drawLabelText (g, pack, pack, textToDraw, true))
        SliderPack::LookAndFeelMethods::drawSliderPackTextPopup (g, pack, textToDraw);
}

//==============================================================================
void ScriptedLookAndFeel::CSSLaf::drawTableBackground (juce::Graphics&, TableEditor&, juce::Rectangle<float>, double)
{
}

// Paints the sheet over the whole editor, not just the curve's area, because the background slot
// above is empty; the curve reaches the sheet as a path variable.
void ScriptedLookAndFeel::CSSLaf::drawTablePath (juce::Graphics& g, TableEditor& te, juce::Path& p, juce::Rectangle<float> area,
                                                float lineThickness)
{
    auto sheet = getCollection().getForComponent (&te);

    if (sheet == nullptr)
    {
        TableEditor::LookAndFeelMethods::drawTablePath (g, te, p, area, lineThickness);
        return;
    }

    setPathVariable (*sheet, tablePathId, p);

    Renderer r (&te, getStateWatcher());
    getStateWatcher().checkChanges (&te, sheet, r.getPseudoClassState());
    r.drawBackground (g, localBoundsOf (te), sheet);
}

void ScriptedLookAndFeel::CSSLaf::drawTablePoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> tablePoint,
                                                 bool isEdge, bool isHover, bool isDragged)
{
    auto sheet = getCollection().getForComponent (&te, Selector (SelectorType::Class, "tablepoint"));

    if (sheet == nullptr)
    {
        TableEditor::LookAndFeelMethods::drawTablePoint (g, te, tablePoint, isEdge, isHover, isDragged);
        return;
    }

    // The two flags combine as bits, so a point that is dragged under the mouse matches both the
    // hover and the active rules.
    const int state = (isHover ? PseudoClassHover : 0) | (isDragged ? PseudoClassActive : 0);

    Renderer r (&te, getStateWatcher());
    // The point's own state replaces the editor's, or hovering anywhere in the editor would light
    // up all its points.
    r.setStoredState (state, true);
    r.drawBackground (g, tablePoint, sheet);
}

void ScriptedLookAndFeel::CSSLaf::drawTableRuler (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area,
                                                 float lineThickness, double rulerPosition)
{
    if (! drawPlayhead (g, te, rulerPosition, area))
        TableEditor::LookAndFeelMethods::drawTableRuler (g, te, area, lineThickness, rulerPosition);
}

void ScriptedLookAndFeel::CSSLaf::drawTableValueLabel (juce::Graphics& g, TableEditor& te, juce::Font f,
                                                      const juce::String& text, juce::Rectangle<int> textBox)
{
    // The sheet is looked up here first so that a styled but hidden label draws nothing; testing
    // the result of drawLabelText alone would bring back the engine's label in that case.
    if (getCollection().getForComponent (&te, Selector (ElementType::Label)) == nullptr)
    {
        TableEditor::LookAndFeelMethods::drawTableValueLabel (g, te, f, text, textBox);
        return;
    }

    if (te.isShowingValueLabel())
        drawLabelText (g, te, te, text, true);
}

//==============================================================================
namespace
{

// The style belongs to the display around the thumbnail. The search starts at the parent and gives
// null for a thumbnail that stands outside one.
MultiChannelAudioBufferDisplay* enclosingDisplayOf (juce::Component& c)
{
    return c.findParentComponentOfClass<MultiChannelAudioBufferDisplay>();
}

} // namespace

void ScriptedLookAndFeel::CSSLaf::drawThumbnailBackground (juce::Graphics& g, VantorAudioThumbnail& th, bool areaIsEnabled,
                                                          juce::Rectangle<int> area)
{
    auto* display = enclosingDisplayOf (th);

    // With a styled display nothing is painted here, as drawThumbnailPath renders the display's
    // sheet.
    if (display == nullptr || getCollection().getForComponent (display) == nullptr)
        VantorAudioThumbnail::LookAndFeelMethods::drawThumbnailBackground (g, th, areaIsEnabled, area);
}

void ScriptedLookAndFeel::CSSLaf::drawThumbnailPath (juce::Graphics& g, VantorAudioThumbnail& th, bool areaIsEnabled,
                                                    const juce::Path& path)
{
    auto* display = enclosingDisplayOf (th);
    auto sheet = display != nullptr ? getCollection().getForComponent (display) : nullptr;

    if (sheet == nullptr)
    {
        VantorAudioThumbnail::LookAndFeelMethods::drawThumbnailPath (g, th, areaIsEnabled, path);
        return;
    }

    setPathVariable (*sheet, waveformPathId, path);

    Renderer r (display, getStateWatcher());
    auto state = r.getPseudoClassState();

    // The display's state says nothing about a single area, so the disabled bit is added for it
    // and the combined state goes to both the renderer and the change check.
    if (! areaIsEnabled)
        state |= PseudoClassDisabled;

    r.setStoredState (state, true);
    getStateWatcher().checkChanges (display, sheet, state);
    // The sheet fills the path's bounds, not the thumbnail's, so its sizes relate to the waveform.
    r.drawBackground (g, path.getBounds(), sheet);
}

void ScriptedLookAndFeel::CSSLaf::drawThumbnailText (juce::Graphics& g, VantorAudioThumbnail& th, const juce::String& text,
                                                    juce::Rectangle<float> area)
{
    if (! drawLabelText (g, th, th, text, true))
        VantorAudioThumbnail::LookAndFeelMethods::drawThumbnailText (g, th, text, area);
}

void ScriptedLookAndFeel::CSSLaf::drawThumbnailRange (juce::Graphics&, VantorAudioThumbnail&, juce::Rectangle<float>, int,
                                                     juce::Colour, bool)
{
}

void ScriptedLookAndFeel::CSSLaf::drawThumbnailRuler (juce::Graphics& g, VantorAudioThumbnail& th, int xPosition)
{
    const auto width = th.getWidth();
    // Turns pixels into a fraction: x 100 in a width of 400 gives 0.25. A width of zero gives 0.0
    // instead of a division by zero.
    const auto position = width > 0 ? (double) xPosition / (double) width : 0.0;

    if (! drawPlayhead (g, th, position, localBoundsOf (th)))
        VantorAudioThumbnail::LookAndFeelMethods::drawThumbnailRuler (g, th, xPosition);
}

} // namespace vantor::ScriptingObjects
