// JUCE's stock widgets drawn from style sheets (StyleSheetLookAndFeel.h).

#include "dialogs/css/components/StyleSheetLookAndFeel.h"

#include "ui/editors/SliderPack.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <cmath>

namespace vantor::simple_css
{

namespace
{

// A negative size becomes 0, so -4 by 20 gives an empty area of 0 by 20.
juce::Rectangle<float> localArea (int width, int height)
{
    return { 0.0f, 0.0f, (float) juce::jmax (0, width), (float) juce::jmax (0, height) };
}

// The search starts at the parent, so a component that is itself a root does not count as being
// under one.
bool hasRootAbove (juce::Component& c)
{
    return CSSRootComponent::findRoot (c.getParentComponent()) != nullptr;
}

// The finite test has to come first, because a limit does not reliably catch a value that is not a
// number. Infinity gives 0 as well, not 1.
double clampProportion (double p)
{
    return std::isfinite (p) ? juce::jlimit (0.0, 1.0, p) : 0.0;
}

} // namespace

StyleSheetLookAndFeel::StyleSheetLookAndFeel (CSSRootComponent& rootToUse) : root (rootToUse) {}

StyleSheetLookAndFeel::~StyleSheetLookAndFeel() = default;

// A selector of type None leaves the matching to the component's own selectors; another type is
// passed along with the component. The sheet found is also set up on the component for its present
// pseudo state. Null comes back without a component or without a matching sheet.
StyleSheet::Ptr StyleSheetLookAndFeel::applySheetToComponent (juce::Component* c, const Selector& s)
{
    if (c == nullptr)
        return nullptr;

    auto sheet = s.type != SelectorType::None ? getCollection().getForComponent (c, s) : getCollection().getForComponent (c);

    if (sheet != nullptr)
        sheet->setupComponentSpecific (&getCollection(), c, Renderer::getPseudoClassState (c));

    return sheet;
}

// Returns false before anything is drawn when no sheet matches the row, which leaves the drawing
// to the caller.
bool StyleSheetLookAndFeel::drawListRow (juce::Graphics& g, const juce::String& text, juce::Component& row, int width,
                                         int height, bool selected, bool hovered)
{
    auto sheet = getCollection().getForComponent (&row, Selector (ElementType::TableRow));

    if (sheet == nullptr)
        return false;

    int state = (selected ? PseudoClassChecked : 0) | (hovered ? PseudoClassHover : 0);

    // Active needs hover as well as a held button: while the mouse is held in the list box or its
    // children, only the hovered row gets it. The selection has no say in this, so a selected row
    // elsewhere stays just checked.
    if (hovered)
        if (auto* box = row.findParentComponentOfClass<juce::ListBox>(); box != nullptr && box->isMouseButtonDown (true))
            state |= PseudoClassActive;

    Renderer r (&row, getStateWatcher());
    r.setStoredState (state, true);
    // Watcher and renderer must be given the same flags, since the state comes from the arguments
    // and not from the row component.
    getStateWatcher().checkChanges (&row, sheet, state);

    const auto area = localArea (width, height);
    r.drawBackground (g, area, sheet);
    r.renderText (g, area, text, sheet);
    return true;
}

//==============================================================================
StyleSheet::Ptr StyleSheetLookAndFeel::getPopupMenuSheet (bool forItem)
{
    // Menu entries are matched without a component, so the class name alone picks the sheet:
    // "popup" for the background, "popup-item" for entries, separators and section headers.
    return getCollection().getForComponent (nullptr, Selector (SelectorType::Class, forItem ? "popup-item" : "popup"));
}

// Shared by entries, separators and section headers, which differ only in state and text. The
// background is drawn for all of them; a separator then gets a line in place of its text.
void StyleSheetLookAndFeel::drawPopupMenuItemFromSheet (juce::Graphics& g, juce::Rectangle<int> area, int state,
                                                        const juce::String& text, bool isSeparator)
{
    auto sheet = getPopupMenuSheet (true);

    if (sheet == nullptr)
        return;

    // With no component to ask, the state passed in is the only source of hover, active and the
    // other flags.
    Renderer r (nullptr, getStateWatcher());
    r.setStoredState (state, false);

    const auto box = area.toFloat();
    r.drawBackground (g, box, sheet);

    if (! isSeparator)
    {
        r.renderText (g, box, text, sheet);
        return;
    }

    auto lineArea = sheet->shrinkBySides (box, { "padding", state });

    // The item's padding is taken off first, then the ruler's margin and padding, so both sheets
    // narrow the line.
    if (auto hr = getCollection().getForComponent (nullptr, Selector (ElementType::Ruler)))
    {
        lineArea = hr->shrinkBySides (lineArea, { "margin", state });
        lineArea = hr->shrinkBySides (lineArea, { "padding", state });

        // The ruler's border width serves as the line's thickness, limited to 0 or more. The line
        // is centred in what is left: a height of 10 and a thickness of 2 put it 4 below the top.
        const auto thickness = juce::jmax (0.0f, hr->resolvePixels (box, { "border-width", state }, 0.0f));
        const juce::Rectangle<float> line (lineArea.getX(), lineArea.getY() + (lineArea.getHeight() - thickness) * 0.5f,
                                           lineArea.getWidth(), thickness);

        Renderer::setFillFromProperty (g, hr, line, { "border-color", state }, juce::Colours::black);
        // The radius is resolved against the line and not the whole item, so it can only be read
        // once the line is known.
        const auto radius = juce::jmax (0.0f, hr->resolvePixels (line, { "border-top-left-radius", state }, 0.0f));
        g.fillRoundedRectangle (line, radius);
        return;
    }

    // Without a ruler sheet the separator is one pixel high, centred in the item's padded area and
    // filled with the item's "color", or black.
    Renderer::setFillFromProperty (g, sheet, lineArea, { "color", state }, juce::Colours::black);
    g.fillRect (juce::Rectangle<float> (lineArea.getX(), lineArea.getY() + (lineArea.getHeight() - 1.0f) * 0.5f,
                                        lineArea.getWidth(), 1.0f));
}

// Draws the text only, and answers false when the button is not under a root or has no sheet.
// Callers rely on that answer to choose the stock drawing, so nothing may be drawn before the last
// return of false.
bool StyleSheetLookAndFeel::drawButtonTextFromSheet (juce::Graphics& g, juce::Button& button)
{
    if (! hasRootAbove (button))
        return false;

    auto sheet = getCollection().getForComponent (&button);

    if (sheet == nullptr)
        return false;

    Renderer r (&button, getStateWatcher());

    // Kept as the default of "color"; the text itself asks for opaque black
    // when the sheet has no colour of its own.
    sheet->setDefaultColour ("color", button.findColour (juce::TextButton::textColourOffId, false));

    r.renderText (g, localArea (button.getWidth(), button.getHeight()), button.getButtonText(), sheet);
    return true;
}

// False means that nothing was drawn and the caller still has the image to paint.
bool StyleSheetLookAndFeel::drawImageOnComponent (juce::Graphics& g, juce::Component& imageComponent,
                                                  const juce::Image& image)
{
    const auto sheet = getCollection().getForComponent (&imageComponent, Selector (ElementType::Image));

    if (sheet == nullptr)
        return false;

    Renderer r (&imageComponent, getStateWatcher());
    getStateWatcher().checkChanges (&imageComponent, sheet, r.getPseudoClassState());
    r.drawImage (g, image, imageComponent.getLocalBounds().toFloat(), sheet, true);
    return true;
}

//==============================================================================
void StyleSheetLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width,
                                           int height, bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                           bool isMouseOver, bool isMouseDown)
{
    auto sheet = getCollection().getForComponent (&scrollbar, Selector (ElementType::Scrollbar));

    if (sheet == nullptr)
    {
        fallbackScrollbar.drawScrollbar (g, scrollbar, x, y, width, height, isScrollbarVertical, thumbStartPosition,
                                         thumbSize, isMouseOver, isMouseDown);
        return;
    }

    int state = 0;

    // A press sets hover too, so a thumb being dragged keeps its hover rules when the mouse has
    // left the bar.
    if (isMouseOver || isMouseDown)
        state |= PseudoClassHover;

    if (isMouseDown)
        state |= PseudoClassActive;

    Renderer r (&scrollbar, getStateWatcher());
    r.setStoredState (state, true);
    getStateWatcher().checkChanges (&scrollbar, sheet, state);

    // Only the thumb is drawn from the sheet, not the track. In a vertical bar 13 wide at 0, 0, a
    // start of 40 and a size of 60 give the rectangle 0, 40, 13, 60.
    const auto thumb = isScrollbarVertical ? juce::Rectangle<int> (x, y + thumbStartPosition, width, thumbSize)
                                           : juce::Rectangle<int> (x + thumbStartPosition, y, thumbSize, height);
    r.drawBackground (g, thumb.toFloat(), sheet);
}

int StyleSheetLookAndFeel::getMinimumScrollbarThumbSize (juce::ScrollBar& scrollbar)
{
    // The smaller side is the bar's thickness in either direction: a bar of 13 by 300 gets a thumb
    // of at least 26.
    return 2 * juce::jmin (scrollbar.getWidth(), scrollbar.getHeight());
}

//==============================================================================
void StyleSheetLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                  const juce::Colour& backgroundColour, bool isMouseOverButton,
                                                  bool isButtonDown)
{
    auto* nearest = CSSRootComponent::findRoot (button.getParentComponent());
    // Without a root above, the sheet stays null and the stock drawing is taken. Past that branch
    // the nearest root is therefore never null, which the uses of its state watcher below depend
    // on.
    auto sheet = nearest != nullptr ? getCollection().getForComponent (&button) : nullptr;

    if (sheet == nullptr)
    {
        AlertWindowLookAndFeel::drawButtonBackground (g, button, backgroundColour, isMouseOverButton, isButtonDown);
        return;
    }

    // The colour comes from the button itself and not from the backgroundColour argument, which
    // only the stock drawing uses.
    sheet->setDefaultColour ("background-color", button.findColour (juce::TextButton::buttonColourId));

    Renderer r (&button, nearest->getStateWatcher());
    nearest->getStateWatcher().checkChanges (&button, sheet, r.getPseudoClassState());
    r.drawBackground (g, localArea (button.getWidth(), button.getHeight()), sheet);
}

void StyleSheetLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton,
                                            bool isButtonDown)
{
    if (! drawButtonTextFromSheet (g, button))
        AlertWindowLookAndFeel::drawButtonText (g, button, isMouseOverButton, isButtonDown);
}

void StyleSheetLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                              bool shouldDrawAsHighlighted, bool shouldDrawAsDown)
{
    // Tests the same two conditions as the helpers used below, so both take their styled path and
    // no stock background is mixed with styled text.
    if (! hasRootAbove (button) || getCollection().getForComponent (&button) == nullptr)
    {
        GlobalVantorLookAndFeel::drawToggleButton (g, button, shouldDrawAsHighlighted, shouldDrawAsDown);
        return;
    }

    // A styled toggle button looks like any other styled button: background and text, without a
    // separate tick box. The transparent colour is only a filler for an argument that the styled
    // path ignores.
    drawButtonBackground (g, button, juce::Colours::transparentBlack, shouldDrawAsHighlighted, shouldDrawAsDown);
    drawButtonTextFromSheet (g, button);
}

//==============================================================================
void StyleSheetLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    auto* nearest = CSSRootComponent::findRoot (editor.getParentComponent());

    if (nearest == nullptr)
        return;

    auto sheet = getCollection().getForComponent (&editor);

    if (sheet == nullptr)
    {
        // The stock look draws the outline together with the background here.
        juce::LookAndFeel_V2::fillTextEditorBackground (g, width, height, editor);
        juce::LookAndFeel_V3::drawTextEditorOutline (g, width, height, editor);
        return;
    }

    // Both colours set on the editor are handed to the sheet as defaults before the renderer reads
    // it.
    sheet->setDefaultColour ("background-color", editor.findColour (juce::TextEditor::backgroundColourId));
    sheet->setDefaultColour ("color", editor.findColour (juce::TextEditor::textColourId));

    Renderer r (&editor, nearest->getStateWatcher());
    nearest->getStateWatcher().checkChanges (&editor, sheet, r.getPseudoClassState());
    r.drawBackground (g, localArea (width, height), sheet);
}

//==============================================================================
void StyleSheetLookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                                const juce::PopupMenu::Options&)
{
    auto sheet = getPopupMenuSheet (false);

    if (sheet == nullptr)
    {
        drawPopupMenuBackground (g, width, height);
        return;
    }

    Renderer r (nullptr, getStateWatcher());
    // No state is stored for the menu's background, as hover and the like belong to its items.
    r.drawBackground (g, localArea (width, height), sheet);
}

void StyleSheetLookAndFeel::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                          bool isHighlighted, const juce::PopupMenu::Item& item,
                                                          const juce::PopupMenu::Options&)
{
    if (getPopupMenuSheet (true) == nullptr)
    {
        // The stock method takes a pointer to the colour, null meaning none was set. The local
        // copy keeps the address valid for the whole call.
        const auto colour = item.colour;
        drawPopupMenuItem (g, area, item.isSeparator, item.isEnabled, isHighlighted, item.isTicked,
                           item.subMenu != nullptr, item.text, item.shortcutKeyDescription, item.image.get(),
                           colour != juce::Colour() ? &colour : nullptr);
        return;
    }

    // Menu flags are mapped to pseudo classes that a sheet can match: ticked becomes active, and
    // an entry with a submenu becomes root. A highlighted, ticked entry with a submenu thus
    // carries hover, active and root together. Separators and section headers never get hover.
    int state = 0;

    if (isHighlighted && ! item.isSeparator && ! item.isSectionHeader)
        state |= PseudoClassHover;

    if (item.isTicked)
        state |= PseudoClassActive;

    if (! item.isEnabled)
        state |= PseudoClassDisabled;

    if (item.subMenu != nullptr)
        state |= PseudoClassRoot;

    drawPopupMenuItemFromSheet (g, area, state, item.text, item.isSeparator);
}

void StyleSheetLookAndFeel::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                                   const juce::String& sectionName,
                                                                   const juce::PopupMenu::Options&)
{
    // Focus is what tells a section header from an ordinary entry in the "popup-item" sheet. The
    // size calculation uses the same flag, so change both together.
    if (getPopupMenuSheet (true) != nullptr)
        drawPopupMenuItemFromSheet (g, area, PseudoClassFocus, sectionName, false);
}

juce::Font StyleSheetLookAndFeel::getPopupMenuFont()
{
    // The font is taken for the plain state and an empty area, so a font rule for hover does not
    // change it and an entry keeps its measured width when highlighted.
    if (auto sheet = getPopupMenuSheet (true))
        return sheet->getFont (PseudoState (0), {});

    return getLatoBold (14.0f);
}

// Works outwards from the text: font size, an optional "height", room for the before and after
// elements, then padding and margin. With a sheet, a separator is measured in the same way as an
// entry.
void StyleSheetLookAndFeel::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator,
                                                                  int standardMenuItemHeight, int& idealWidth,
                                                                  int& idealHeight, const juce::PopupMenu::Options&)
{
    auto sheet = getPopupMenuSheet (true);

    if (sheet == nullptr)
    {
        getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
        return;
    }

    // A standard height of -1 selects the focus state, the one that section headers are drawn
    // with.
    const int state = standardMenuItemHeight == -1 ? PseudoClassFocus : 0;
    const auto font = getPopupMenuFont();
    // The width is that of the text as the sheet gives it back, which can differ from the text
    // passed in.
    const auto w = font.getStringWidthFloat (sheet->getText (text, PseudoState (0)));
    auto h = font.getHeight();

    // Without a "height" property the font's own height stays.
    if (sheet->getPropertyValue ({ "height", state }).isValid())
    {
        // The font's height is the base of relative sizes.
        sheet->defaultFontSize = h;
        h = sheet->resolvePixels ({ 0.0f, 0.0f, h, h }, { "height", state }, h);
    }

    juce::Rectangle<float> area (0.0f, 0.0f, w, h);

    // The widths of both pseudo elements are added to the text's. With a text of 80, a before of
    // 10 and an after of 20, the area starts at -15 and is 110 wide. Only the size counts in the
    // end, so the shifted start does no harm.
    const auto s = sheet->getPseudoArea (area, state, PseudoElementType::Before).getWidth()
                   + sheet->getPseudoArea (area, state, PseudoElementType::After).getWidth();

    if (s != 0.0f)
        area = { -s * 0.5f, 0.0f, w + s, h };

    // Padding goes on before margin, because the margin lies outside it. A width of 80 with 10 of
    // padding on each side gives 100, and 2 of margin on each side then gives 104.
    area = sheet->growBySides (area, { "padding", state });
    area = sheet->growBySides (area, { "margin", state });

    // Converting a float outside the int range is undefined in C++, so the value is limited first,
    // and one that is not finite becomes 0. Rounding makes 41.6 into 42.
    const auto limit = [] (float v) { return std::isfinite (v) ? (int) juce::jlimit (0.0f, 1.0e6f, std::round (v)) : 0; };
    idealWidth = limit (area.getWidth());
    idealHeight = limit (area.getHeight());
}

//==============================================================================
void StyleSheetLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX,
                                          int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    auto sheet = getCollection().getForComponent (&box);

    if (sheet == nullptr)
    {
        PopupLookAndFeel::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
        return;
    }

    Renderer r (&box, getStateWatcher());
    getStateWatcher().checkChanges (&box, sheet, r.getPseudoClassState());

    const auto area = localArea (width, height);
    r.drawBackground (g, area, sheet);
    // The box draws its own text here because positionComboBoxText hides the label that would
    // normally show it.
    r.renderText (g, area, box.getText(), sheet);
}

juce::Font StyleSheetLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    // Uses the menu's font, so the "popup-item" sheet decides this one too and not a sheet of the
    // box.
    return getPopupMenuFont();
}

void StyleSheetLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    PopupLookAndFeel::positionComboBoxText (box, label);
    // If the label stayed visible, its text would appear on top of the text drawn by drawComboBox.
    label.setVisible (false);
}

//==============================================================================
void StyleSheetLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // A styled slider draws its value text over all of itself: its text box
    // shows only while it is being edited (else the value is drawn twice).
    if (auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent()))
        if (! label.isBeingEdited() && getCollection().getForComponent (slider) != nullptr)
            return;

    auto sheet = getCollection().getForComponent (&label);

    if (sheet == nullptr)
    {
        juce::LookAndFeel_V2::drawLabel (g, label);
        return;
    }

    const bool editing = label.isBeingEdited();
    auto state = Renderer::getPseudoClassState (&label);
    // Focus here means that the label is being edited, whatever the component's own state says.
    // The flag is set while editing and cleared otherwise, so a label that merely has the keyboard
    // focus does not match focus rules.
    state = editing ? (state | PseudoClassFocus) : (state & ~PseudoClassFocus);

    Renderer r (&label, getStateWatcher());
    r.setStoredState (state, true);
    getStateWatcher().checkChanges (&label, sheet, state);

    const auto area = localArea (label.getWidth(), label.getHeight());
    r.drawBackground (g, area, sheet);

    // While editing, the label's text editor shows the text, so drawing it here would show it
    // twice.
    if (! editing)
        r.renderText (g, area, label.getText(), sheet);
}

juce::Font StyleSheetLookAndFeel::getLabelFont (juce::Label& label)
{
    // Read for the plain state, with the label's bounds as the area for relative sizes.
    if (auto sheet = getCollection().getForComponent (&label))
        return sheet->getFont (PseudoState (0), label.getLocalBounds().toFloat());

    return label.getFont();
}

//==============================================================================
double StyleSheetLookAndFeel::getLinearSliderProportion (const juce::Slider& slider)
{
    const auto range = slider.getRange();
    const auto length = range.getLength();

    // Written as a negation so that a length that is not a number is caught as well as an empty
    // range; both would spoil the division.
    if (! (length > 0.0))
        return 0.0;

    // Limited to 0..1 before the power below, since a negative base with a fractional exponent
    // gives no number.
    auto p = clampProportion ((slider.getValue() - range.getStart()) / length);
    const auto skew = slider.getSkewFactor();

    // Applies the slider's skew as JUCE does, by raising the proportion to that power. In a range
    // of 0 to 100 with a skew of 0.5, the value 25 is 0.25 and becomes 0.5. A skew that is zero,
    // negative or not finite is ignored.
    if (skew != 1.0 && std::isfinite (skew) && skew > 0.0)
        p = clampProportion (std::pow (p, skew));

    return p;
}

// The skew factor plays no part here: 25 in a range of 0 to 100 gives 0.25 whatever the skew. A
// maximum below the minimum counts as an empty range and gives 0.
double StyleSheetLookAndFeel::getRotarySliderProportion (const juce::Slider& slider)
{
    const auto minimum = slider.getMinimum();
    const auto length = juce::jmax (minimum, slider.getMaximum()) - minimum;

    if (! (length > 0.0))
        return 0.0;

    return clampProportion ((slider.getValue() - minimum) / length);
}

void StyleSheetLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                              float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                              juce::Slider& slider)
{
    auto sheet = getCollection().getForComponent (&slider);

    if (sheet == nullptr)
    {
        GlobalVantorLookAndFeel::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                                   style, slider);
        return;
    }

    // Sheets read the position through the variable "value", a text with four decimals such as
    // "0.2500". It has to be written before the background is drawn, or the rules would use the
    // number of an earlier paint.
    sheet->setPropertyVariable ("value", juce::String (getLinearSliderProportion (slider), 4));

    Renderer r (&slider, getStateWatcher());

    // A slider of a pack takes its state from the pack, which alone sees
    // the mouse: hover for the bar under it, hover and active for the one
    // being dragged.
    // (Found without a search: a full paint of a large pack draws every
    // bar.)
    if (auto* pack = dynamic_cast<SliderPack*> (slider.getParentComponent()))
        if (const auto index = pack->getIndexOfSlider (slider); index >= 0)
            r.setStoredState (pack->getSliderStateFlags (index), true);

    getStateWatcher().checkChanges (&slider, sheet, r.getPseudoClassState());

    // The whole slider is the drawing area, not the x, y, width and height passed in, which the
    // styled path leaves unused.
    const auto area = localArea (slider.getWidth(), slider.getHeight());
    r.drawBackground (g, area, sheet);
    r.renderText (g, area, slider.getTextFromValue (slider.getValue()), sheet, PseudoElementType::None,
                  juce::Justification (0), false);
}

void StyleSheetLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                              float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    auto sheet = getCollection().getForComponent (&slider);

    if (sheet == nullptr)
    {
        GlobalVantorLookAndFeel::drawRotarySlider (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle,
                                                   slider);
        return;
    }

    // The same variable as for linear sliders, but from the proportion without skew.
    sheet->setPropertyVariable ("value", juce::String (getRotarySliderProportion (slider), 4));

    Renderer r (&slider, getStateWatcher());
    getStateWatcher().checkChanges (&slider, sheet, r.getPseudoClassState());

    const auto area = localArea (slider.getWidth(), slider.getHeight());
    r.drawBackground (g, area, sheet);
    r.renderText (g, area, slider.getTextFromValue (slider.getValue()), sheet);
}

//==============================================================================
void StyleSheetLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header,
                                                   const juce::String& columnName, int columnId, int width, int height,
                                                   bool isMouseOver, bool isMouseDown, int columnFlags)
{
    auto sheet = getCollection().getForComponent (&header);

    if (sheet == nullptr)
    {
        juce::LookAndFeel_V2::drawTableHeaderColumn (g, header, columnName, columnId, width, height, isMouseOver,
                                                     isMouseDown, columnFlags);
        return;
    }

    // Position and count both cover visible columns only, so hiding the first column moves the
    // first mark to the next one.
    const auto index = header.getIndexOfColumnId (columnId, true);
    const auto numVisible = header.getNumColumns (true);

    int state = 0;

    if (isMouseDown)
        state |= PseudoClassActive;

    if (isMouseOver)
        state |= PseudoClassHover;

    // One header component stands for many columns, so the column's id is passed to keep their
    // states apart. The watcher sees the mouse flags only; the first and last marks are added
    // afterwards and do not count as state changes.
    getStateWatcher().checkChanges (&header, columnId, sheet, state);

    if (index == 0)
        state |= PseudoClassFirst;

    // A single visible column gets both marks, as its index 0 is also the last.
    if (index == numVisible - 1)
        state |= PseudoClassLast;

    // The renderer gets no component, so the state is that of this column and not of the header as
    // a whole.
    Renderer r (nullptr, getStateWatcher());
    r.setStoredState (state, true);

    const auto area = localArea (width, height);
    r.drawBackground (g, area, sheet);
    r.renderText (g, area, columnName, sheet);
}

void StyleSheetLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                             double progress, const juce::String& textToShow)
{
    auto sheet = getCollection().getForComponent (&bar);

    if (sheet == nullptr)
    {
        AlertWindowLookAndFeel::drawProgressBar (g, bar, width, height, progress, textToShow);
        return;
    }

    // Progress that is not finite shows as 0. A finite value is not limited here, so 1.5 becomes
    // "150.0%".
    const auto shown = std::isfinite (progress) ? progress * 100.0 : 0.0;
    // JUCE's text of a double as a var writes it ("50.0").
    sheet->setPropertyVariable ("progress", juce::var (shown).toString() + "%");

    Renderer r (&bar, getStateWatcher());
    getStateWatcher().checkChanges (&bar, sheet, r.getPseudoClassState());

    const auto area = localArea (width, height);
    r.drawBackground (g, area, sheet);
    // The text is the one JUCE passes in; the percentage reaches the sheet only through the
    // "progress" variable.
    r.renderText (g, area, textToShow, sheet);
}

} // namespace vantor::simple_css
