#pragma once

// The engine's look of JUCE's stock widgets: one chain of three
// look-and-feels, each built on the one before.
//
// - PopupLookAndFeel (LookAndFeel_V3): dark popup menus, menu bars, combo
//   boxes, tooltips and property rows, plus the shared widget background,
//   the header strip and showPopupMenuAtComponent.
// - AlertWindowLookAndFeel: alert boxes, dialog text buttons, progress bars
//   and the alert fonts, on two colours (`dark` and `bright`).
// - GlobalVantorLookAndFeel: the engine-wide default (the main controller
//   owns one): the vector rotary knob, bar sliders, the slider text box, the
//   round toggle button, and static drawing routines that other editor
//   parts call directly (default colours, text-editor colours, patch
//   cables, the default curve style).
//
// Widgets take per-component colours through the five VantorColourIds; the
// look-and-feel reads them from the component first and falls back to its
// own table. Every font is the embedded Lato Regular or Lato Bold at a
// fixed height (ui/infrastructure/InterfaceFonts.h).
//
// Threads: the message thread (as all JUCE painting). The knob's two cached
// paths are rescaled in place on every knob paint: one instance never
// paints from two threads. A look-and-feel outlives the components using it.

#include "ui/infrastructure/InterfaceFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

// The engine's signal colour (ARGB): drawing code takes it with an alpha of
// its own for outlines, highlights and headers.
constexpr juce::uint32 GlobalSignalColour = 0xff90ffb1;

enum VantorColourIds
{
    componentBackgroundColourId = 0xff123532,
    componentFillTopColourId = 0xff123533,
    componentFillBottomColourId = 0xff123534,
    componentOutlineColourId = 0xff123535,
    componentTextColourId = 0xff123536
};

class PopupLookAndFeel : public juce::LookAndFeel_V3
{
public:
    PopupLookAndFeel();

    // PopupMenu
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void drawMenuBarBackground (juce::Graphics& g, int width, int height, bool isMouseOverBar,
                                juce::MenuBarComponent& menuBar) override;
    void drawMenuBarItem (juce::Graphics& g, int width, int height, int itemIndex, const juce::String& itemText,
                          bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar,
                          juce::MenuBarComponent& menuBar) override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;
    bool shouldPopupMenuScaleWithTargetComponent (const juce::PopupMenu::Options& options) override;

    // ComboBox
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override;
    void drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label) override;

    // TooltipWindow
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    // PropertyComponent
    juce::Rectangle<int> getPropertyComponentContentPosition (juce::PropertyComponent& component) override;

    // Replaces the combo-box and popup font (used by the script combo box).
    void setComboBoxFont (const juce::Font& f);

    // The gradient box behind combo boxes, toggle buttons and knobs; the
    // colours come from c (with inheritance) or, without one, the defaults.
    static void drawWidgetBackground (juce::Graphics& g, int x, int y, int width, int height, juce::Component* c,
                                      bool isDown);

    // The shaded strip behind property-panel headers and menu-bar wrappers.
    static void drawHeaderStrip (juce::Graphics& g, juce::Rectangle<int> area);

    // Shows the menu modally (through the platform dialog seam) beside the
    // target (or at the mouse when alignToTarget is false) and returns the
    // chosen item id, 0 when dismissed.
    static int showPopupMenuAtComponent (juce::PopupMenu& menu, juce::Component* target, bool alignToTarget);

    // The combo box's text area for a box of that size.
    static juce::Rectangle<int> getComboBoxTextArea (int width, int height);

protected:
    // The popup-menu font, no higher than the item height / 1.3 (when one
    // is given).
    juce::Font getPopupMenuFontForItemHeight (int standardMenuItemHeight);

    // Holds the embedded typefaces while the look-and-feel lives.
    juce::SharedResourcePointer<EmbeddedTypefaces> typefaces;
    juce::Font comboBoxFont;

private:
    juce::Path comboArrow;
};

class AlertWindowLookAndFeel : public PopupLookAndFeel
{
public:
    AlertWindowLookAndFeel();

    // Button
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton,
                         bool isButtonDown) override;

    // AlertWindow
    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    // PopupMenu, ComboBox
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    // ProgressBar
    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                          const juce::String& textToShow) override;

    juce::Colour dark { 0xff252525 };
    juce::Colour bright { 0xffaaaaaa };
};

class GlobalVantorLookAndFeel : public AlertWindowLookAndFeel
{
public:
    GlobalVantorLookAndFeel();

    // Button
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawAsHighlighted,
                           bool shouldDrawAsDown) override;

    // Slider
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;
    int getSliderThumbRadius (juce::Slider& slider) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    juce::Label* createSliderTextBox (juce::Slider& slider) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;

    // The vector knob in an area (value and modValue 0 ... 1).
    void drawVectorRotaryKnob (juce::Graphics& g, juce::Rectangle<float> area, double value, bool bipolar,
                               bool hover, bool isDragging, bool enabled, float modValue);

    // The slider's value as a proportion of its range with the skew applied,
    // limited to 0 ... 1 (0 for an empty range or any value that gives no
    // number).
    static double getNormalisedValue (const juce::Slider& slider);

    // The five engine colour ids with their defaults.
    static void setDefaultColours (juce::Component& component);

    // The same, and when recursive for every descendant too, each child
    // before its own children, in child order.
    static void setDefaultColours (juce::Component& component, bool recursive);

    // The engine's text-field style.
    static void setTextEditorColours (juce::TextEditor& editor);

    // A patch cable between two pins; the point halfway along it when asked.
    static juce::Point<float> paintCable (juce::Graphics& g, juce::Rectangle<float> start,
                                          juce::Rectangle<float> end, juce::Colour cableColour, float alpha,
                                          juce::Colour holeColour, bool returnMidPoint, bool hanging,
                                          juce::Point<float> velocity);

    // The default look of curves in the data displays (nothing for a path
    // whose bounds are not finite).
    static void drawPathWithDefaultStyle (juce::Graphics& g, const juce::Path& p);

private:
    juce::Path ringPath, arcPath;
};

} // namespace vantor
