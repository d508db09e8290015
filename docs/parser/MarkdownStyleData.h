#pragma once

// MarkdownStyleData: how markdown is drawn. The two fonts, the base size, the
// colours of text, code, links, headlines, background and tables, and the
// size factors of headlines. Every markdown parser holds one, and panels,
// previews, dialogs and scripts store it as a JSON object (toDynamicObject,
// fromDynamicObject).
//
// - The default style: Lato Regular 13 (ui/infrastructure/InterfaceFonts.h)
//   as font, a default juce::Font as bold font, size 18, light text on
//   0xff333333. makeLightStyle: dark text on 0xffeeeeee.
// - Bold text and headlines use boldFont as it is when useSpecialBoldFont is
//   set, else font at fontSize made bold (getBoldFont).
// - headlineSizeFactors and headlineMarginOverrides are never written to or
//   read from JSON.
// - fromDynamicObject reads stored objects: a FontSize that is no finite
//   number keeps the size, others are held within 1 ... 500; a colour is the
//   low 32 bits of the value read as a whole number (a text in decimal
//   digits, so hex text such as "ff333333" reads 0, as it always has).
//
// Threads: a plain value, usable on any thread (fonts are shared values);
// the font loader runs on the calling thread.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>

namespace vantor
{

struct MarkdownStyleData
{
    MarkdownStyleData();

    // The defaults with dark text, headlines, code and links on a light
    // background.
    static MarkdownStyleData makeLightStyle();

    // boldFont as it is with useSpecialBoldFont, else font at fontSize made
    // bold.
    juce::Font getBoldFont() const;

    // Colours as 64-bit whole numbers, or with coloursAsHexText as
    // lower-case hex digits without prefix or leading zeros ("8888ff", "0").
    juce::var toDynamicObject (bool coloursAsHexText = false) const;

    using FontLoader = std::function<juce::Font (const juce::String&)>;

    // Reads the keys toDynamicObject writes; a font name "default" gives the
    // built-in font (the built-in bold font sets useSpecialBoldFont), any
    // other name the loader's answer (a missing loader gives the built-in
    // font). Keys that are missing keep their values, except the fonts,
    // which are then the built-in ones. Always true.
    bool fromDynamicObject (const juce::var& object, const FontLoader& fontLoader);

    static constexpr float minFontSize = 1.0f, maxFontSize = 500.0f;

    juce::Font font;
    juce::Font boldFont;
    float fontSize = 18.0f;

    juce::Colour codeBgColour { 0x33888888 };
    juce::Colour linkBgColour { 0x008888ff };
    juce::Colour textColour { 0xffffffff };
    juce::Colour codeColour { 0xffffffff };
    juce::Colour linkColour { 0xffaaaaff };
    juce::Colour headlineColour { 0xff90ffb1 };
    juce::Colour bgColour { 0xff333333 };
    juce::Colour tableBgColour { 0x33808080 };
    juce::Colour tableHeaderBgColour { 0x33808080 };
    juce::Colour tableLineColour { 0x33808080 };

    bool useSpecialBoldFont = false;

    // Multiply fontSize for headlines of level 1 to 4.
    std::array<float, 4> headlineSizeFactors { { 2.375f, 1.9375f, 1.5f, 1.2f } };

    // The margins a style sheet gives headlines, by the style sheet's
    // element type code ("h1" ... "h4"); an entry of type 0 is unused, and
    // all of them are by default.
    struct HeadlineMargin
    {
        int elementType = 0;
        float marginTop = 0.0f;
        float marginBottom = 0.0f;
    };

    std::array<HeadlineMargin, 8> headlineMarginOverrides {};
};

} // namespace vantor
