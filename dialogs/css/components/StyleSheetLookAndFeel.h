#pragma once

// simple_css::StyleSheetLookAndFeel: JUCE's stock widgets drawn from the
// style sheets of a CSS root. Each drawing method asks the root's collection
// for a sheet (the component's combined sheet, or the sheet of a fixed
// selector for parts that are no component: "scrollbar", "tr", the "popup"
// and "popup-item" classes, "hr"); with one it draws through a Renderer
// with the root's state watcher, without one it draws the engine's way
// (GlobalVantorLookAndFeel and its bases; scroll bars through a fading
// ScrollbarFader::Laf). It owns none of the CSS data and reads the root's
// collection at every call.
//
// What each widget draws with a sheet:
// - scroll bar: only the thumb, state hover (8) while the mouse is over it
//   or down, active (16) too while down; default width 13, minimum thumb
//   twice the bar's smaller side;
// - text button (only inside a CSS root): its background with
//   buttonColourId as the default of "background-color"; its text through
//   drawButtonTextFromSheet; toggle buttons both;
// - text editor: inside a root the sheet's background (backgroundColourId
//   and textColourId as the defaults of "background-color" and "color"),
//   without a sheet JUCE's fill and outline, outside any root nothing;
// - popup menus: the "popup" class sheet for the background, "popup-item"
//   for items (hover 8 when highlighted unless separator or header, active
//   16 when ticked, disabled 64, root 4 with a sub-menu) and for section
//   headers (focus 32); separators as a line from "hr" or the item's colour;
// - combo box: background and its text (the label stays invisible);
// - label: background, and the text unless it is being edited (then focus);
// - sliders: the variable "value" (4 decimals; linear sliders skewed,
//   rotary ones not), background and the value text over the whole
//   slider (its text box then draws only while being edited);
// - progress bar: the variable "progress" ("50.0%"), background and text;
// - table header columns: first-child and last-child of the visible
//   columns, hover and active; the header background draws nothing;
// - list rows (drawListRow): the "tr" sheet, checked when selected;
// - images (drawImageOnComponent): the "img" sheet of the component.
//
// Threads: message thread only.

#include "dialogs/css/drawing/CSSRootComponent.h"
#include "dialogs/css/drawing/Renderer.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"
#include "ui/views/viewports/ScrollbarFader.h"

namespace vantor::simple_css
{

class StyleSheetLookAndFeel : public GlobalVantorLookAndFeel
{
public:
    explicit StyleSheetLookAndFeel (CSSRootComponent& rootToUse);
    ~StyleSheetLookAndFeel() override;

    CSSRootComponent& getRoot() noexcept { return root; }

    // The sheet for (component, selector) when the selector has a type, else
    // the component's combined sheet; applied to the component's own
    // settings (editor font and colours, header height, row height). Null
    // when none applies.
    StyleSheet::Ptr applySheetToComponent (juce::Component* c, const Selector& s = {});

    // A list row from the row component's "tr" sheet; false when none
    // applies (the caller then draws the row).
    bool drawListRow (juce::Graphics& g, const juce::String& text, juce::Component& row, int width, int height,
                      bool selected, bool hovered);

    // The sheet of popup items (class "popup-item") or of the popup itself
    // (class "popup"); null when none.
    StyleSheet::Ptr getPopupMenuSheet (bool forItem);

    // One popup item from the "popup-item" sheet: its box and text, or for
    // a separator a line ("hr" sheet or the item's colour). Nothing without
    // a sheet.
    void drawPopupMenuItemFromSheet (juce::Graphics& g, juce::Rectangle<int> area, int state, const juce::String& text,
                                     bool isSeparator);

    // An image component's image through its "img" sheet (fitted, clipped,
    // with shadows and border); false (nothing drawn) without one.
    bool drawImageOnComponent (juce::Graphics& g, juce::Component& imageComponent, const juce::Image& image);

    // The button's text from its sheet; false (nothing drawn) outside any
    // CSS root or without a sheet. A sheet without "color" draws opaque
    // black: the button's own text colour is stored as the default of
    // "color", which the text drawing does not consult.
    bool drawButtonTextFromSheet (juce::Graphics& g, juce::Button& button);

    // juce::ScrollBar::LookAndFeelMethods
    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;
    int getMinimumScrollbarThumbSize (juce::ScrollBar& scrollbar) override;
    int getDefaultScrollbarWidth() override { return 13; }

    // Buttons
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool isButtonDown) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawAsHighlighted,
                           bool shouldDrawAsDown) override;

    // Text editor
    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    // Popup menus
    void drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                             const juce::PopupMenu::Options& options) override;
    void drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted,
                                       const juce::PopupMenu::Item& item, const juce::PopupMenu::Options& options) override;
    void drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                const juce::String& sectionName,
                                                const juce::PopupMenu::Options& options) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight,
                                               const juce::PopupMenu::Options& options) override;

    // Combo box
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;

    // Label
    void drawLabel (juce::Graphics& g, juce::Label& label) override;
    juce::Font getLabelFont (juce::Label& label) override;

    // Sliders
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // Table header
    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override {}
    void drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                int columnFlags) override;

    // Progress bar
    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                          const juce::String& textToShow) override;

    // The values written into "value" (4 decimals) by the slider methods.
    static double getLinearSliderProportion (const juce::Slider& slider);
    static double getRotarySliderProportion (const juce::Slider& slider);

protected:
    // The root's collection and watcher.
    StyleSheet::Collection& getCollection() noexcept { return root.getCollection(); }
    StateWatcher& getStateWatcher() noexcept { return root.getStateWatcher(); }

private:
    CSSRootComponent& root;
    ScrollbarFader::Laf fallbackScrollbar;

    JUCE_DECLARE_NON_COPYABLE (StyleSheetLookAndFeel)
};

} // namespace vantor::simple_css
