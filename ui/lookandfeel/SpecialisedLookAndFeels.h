#pragma once

// Small look-and-feels of particular editor widgets, each overriding only
// the operations it restyles (the rest comes from its base):
//
// - TableHeaderLookAndFeel: the headers of the pool and file tables (dark
//   columns with the name in Lato Bold 14, no background, no sort arrow).
// - VaPropertyPanelLookAndFeel: property panels of settings windows,
//   popups and node property editors (rows, labels, section headers,
//   buttons, bar sliders, fonts); its label column is at most `labelWidth`
//   wide and a third of the row.
// - NodalisComboBoxLookAndFeel: the round dark combo boxes of node editors
//   and the static node box of their range controls.
// - BiPolarSliderLookAndFeel: vertical bar sliders that grow from the
//   bottom, or from the middle on a range around 0 (the bars of the slider
//   pack editor).
// - SliderPack::SliderLookAndFeel: the slider pack editor's own
//   look-and-feel: its bars, its labels in Lato Regular 13, no slider
//   background, and the pack's default drawing (ui/editors/SliderPack.h).
// - NumberTag: the small badge with a number (the macro index of a
//   macro-driven control) in the top right corner of a control; it takes
//   no mouse clicks and draws through NumberTag::LookAndFeelMethods of its
//   look-and-feel (its own DefaultLookAndFeel unless another is set).
//
// Fonts are the embedded Lato Regular and Bold at fixed heights.
//
// Threads: the message thread.

#include "ui/editors/SliderPack.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

namespace vantor
{

class TableHeaderLookAndFeel : public PopupLookAndFeel
{
public:
    TableHeaderLookAndFeel();

    // Draws nothing.
    void drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header) override;

    // Nothing for a width of 0 or less.
    void drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                int columnFlags) override;

    juce::Font headerFont;
    juce::Colour bgColour { 0xff474747 };
    juce::Colour textColour { 0xa2ffffff };
};

class VaPropertyPanelLookAndFeel : public juce::LookAndFeel_V3
{
public:
    VaPropertyPanelLookAndFeel();

    // Button
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton,
                         bool isButtonDown) override;

    // PopupMenu
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    // ComboBox, Label
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    juce::Font getLabelFont (juce::Label& label) override;

    // Slider: a bar from the left, or from the centre on a range around 0.
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;

    // PropertyComponent
    void drawPropertyPanelSectionHeader (juce::Graphics& g, const juce::String& name, bool isOpen, int width,
                                         int height) override;
    void drawPropertyComponentBackground (juce::Graphics& g, int width, int height,
                                          juce::PropertyComponent& component) override;
    void drawPropertyComponentLabel (juce::Graphics& g, int width, int height,
                                     juce::PropertyComponent& component) override;
    juce::Rectangle<int> getPropertyComponentContentPosition (juce::PropertyComponent& component) override;

    // Sets the four fonts to f.
    void setFontForAll (const juce::Font& f);

    int labelWidth = 110;
    juce::Font comboBoxFont, textButtonFont, labelFont, popupFont;
    juce::Colour bgColour { 0xff3d3d3d };

private:
    juce::SharedResourcePointer<EmbeddedTypefaces> typefaces;
};

class NodalisComboBoxLookAndFeel : public PopupLookAndFeel
{
public:
    NodalisComboBoxLookAndFeel() = default;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox& box) override;

    // The dark box behind the range controls of node editors.
    static void drawNodeBox (juce::Graphics& g, juce::Rectangle<float> area, bool rounded);
};

class BiPolarSliderLookAndFeel : public juce::LookAndFeel_V3
{
public:
    // Fills the slider with its background colour, then the bar: from the
    // middle to the value when the range spans 0 (minimum below, maximum
    // above), else from the bottom; a vertical gradient of the thumb colour
    // (brightness x 0.9 at the bottom; alpha x 0.4 and x 0.3 when
    // disabled), outlined in the track colour on sliders at least 5 px
    // wide.
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
};

class SliderPack::SliderLookAndFeel : public BiPolarSliderLookAndFeel,
                                      public SliderPack::LookAndFeelMethods
{
public:
    juce::Font getLabelFont (juce::Label& label) override;

    // Draws nothing: the bars cover the background.
    void drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                     float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                     juce::Slider& slider) override;

private:
    juce::SharedResourcePointer<EmbeddedTypefaces> typefaces;
};

class NumberTag : public juce::Component
{
public:
    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;

        // The badge in the top right corner of `area` inset by `offset`, at
        // most `size` on each side; nothing for a number of 0 or less.
        virtual void drawNumberTag (juce::Graphics& g, juce::Component& tag, juce::Colour& colour,
                                    juce::Rectangle<int> area, int offset, int size, int number);
    };

    struct DefaultLookAndFeel : public juce::LookAndFeel_V3,
                                public LookAndFeelMethods
    {
        juce::SharedResourcePointer<EmbeddedTypefaces> typefaces;
    };

    NumberTag (float offset, float size, juce::Colour colour);
    ~NumberTag() override;

    // Stores the number (the owner repaints); 0 shows nothing.
    void setNumber (int newNumber) { number = newNumber; }
    int getNumber() const noexcept { return number; }

    void paint (juce::Graphics& g) override;

private:
    DefaultLookAndFeel laf;
    int number = 0;
    float offset, size;
    juce::Colour colour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumberTag)
};

} // namespace vantor
