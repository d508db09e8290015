#pragma once

// The drawing interface of the preset browser (columns of banks,
// categories and presets, the search bar, tag buttons, favourite stars and
// the save / rename / delete dialog) and its default drawing.
//
// - PresetBrowserLookAndFeelMethods: the colours and font the browser sets
//   from its panel properties (read on every call), the icon paths
//   ("searchIcon", "favorite_on", "favorite_off"; any other id gives an
//   empty path) and the default drawing of every part. A script-drawn
//   look-and-feel overrides the virtual operations and falls back to these.
// - DefaultPresetBrowserLookAndFeel: a LookAndFeel_V3 with the interface's
//   defaults, whose text buttons draw as preset-browser buttons.
//
// Threads: the message thread.

#include "ui/infrastructure/InterfaceFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class PresetBrowserLookAndFeelMethods
{
public:
    PresetBrowserLookAndFeelMethods();
    virtual ~PresetBrowserLookAndFeelMethods() = default;

    virtual juce::Path createIcon (const juce::String& id);
    virtual void drawPresetBrowserBackground (juce::Graphics& g, juce::Component& browser);
    virtual void drawPresetBrowserColumnBackground (juce::Graphics& g, juce::Component& column, int columnIndex,
                                                    juce::Rectangle<int> listArea, const juce::String& emptyText);
    virtual juce::Font getTagFont (juce::Component& tagButton);
    virtual void drawPresetBrowserTag (juce::Graphics& g, juce::Component& tagButton, bool hover, bool blinking,
                                       bool active, bool selected, const juce::String& name,
                                       juce::Rectangle<int> position);
    virtual void drawPresetBrowserDialog (juce::Graphics& g, juce::Component& dialog, juce::Rectangle<int> area,
                                          juce::Rectangle<int> labelArea, const juce::String& title,
                                          const juce::String& text);
    virtual void drawPresetBrowserListItem (juce::Graphics& g, juce::Component& column, int columnIndex,
                                            int rowIndex, const juce::String& itemName,
                                            juce::Rectangle<int> position, bool rowIsSelected, bool deleteMode,
                                            bool hover);
    virtual void drawPresetBrowserSearchBar (juce::Graphics& g, juce::Component& searchBar,
                                             juce::Rectangle<int> area);

    void drawPresetBrowserButtonBackground (juce::Graphics& g, juce::Button& button);
    void drawPresetBrowserButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOver,
                                      bool isButtonDown);

    // The mark of a list row in delete mode: a diagonal cross.
    static juce::Path createDeleteCross();

    juce::Colour backgroundColour { 0x00000000 };
    juce::Colour highlightColour { 0xffffa8a8 };
    juce::Colour textColour { juce::Colours::white.withAlpha ((juce::uint8) 0xe6) };
    juce::Colour modalBackgroundColour { juce::Colours::black.withAlpha ((juce::uint8) 0xb2) };
    juce::Font font;
};

class DefaultPresetBrowserLookAndFeel : public juce::LookAndFeel_V3,
                                        public PresetBrowserLookAndFeelMethods
{
public:
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton,
                         bool isButtonDown) override;
};

} // namespace vantor
