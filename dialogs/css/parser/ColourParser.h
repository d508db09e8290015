#pragma once

// Colours, linear gradients and shadow lists of style sheets.
//
// ColourParser reads "#rgb", "#rrggbb", "#aarrggbb", rgb()/rgba(), hsl()
// (its three numbers fractions of 255) and the 165 named colours (CSS Colour
// Level 4 with both grey spellings, "rebeccapurple" and "transparent";
// exact, case-sensitive names). An unreadable text gives 0x00000000.
// A linear-gradient argument list becomes a juce::ColourGradient for a box
// and is written back as text whose stop colours are eight hexadecimal
// digits each, so that every alpha reads back exactly.
//
// ShadowParser reads the value words of "box-shadow" and "text-shadow" into
// shadows, writes them as the stored shadow text ("t:outer;c:ff000000;p:[
// 2px 2px 4px 0px ]|" per shadow), reads that text back with the lengths
// converted for a box, and hands them to the shadow kit.
//
// Threads: stateless; any thread but the audio thread (allocates).

#include "platform/blur/ShadowKit.h"

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

namespace vantor::simple_css
{

struct ColourParser
{
    struct NamedColour
    {
        const char* name;
        juce::uint32 argb;
    };

    static juce::Colour getColour (const juce::String& text);

    // (found, colour); an unlisted name gives (false, 0x00000000).
    static std::pair<bool, juce::Colour> getNamedColour (const juce::String& name);

    // The table in its order: the sixteen basic names, then all names
    // alphabetically ("transparent" between "steelblue" and "tan").
    static const std::vector<NamedColour>& getNamedColours();

    // The most stops a gradient keeps (far more than any real style sheet
    // writes). JUCE places each new stop by a search from the first one, so
    // a gradient of n stops costs n * n steps to build and to write: stops
    // past the bound are not read, and a list of evenly spread stops spreads
    // the ones kept over the whole gradient.
    static constexpr int maxGradientStops = 256;

    // The arguments between "linear-gradient(" and the last ")"; at most
    // maxGradientStops stops.
    static juce::ColourGradient parseGradient (const juce::String& arguments, juce::Rectangle<float> area);

    static juce::String gradientToString (const juce::ColourGradient& gradient, juce::Rectangle<float> area);
};

struct ShadowParser
{
    struct Data
    {
        bool active = false;
        bool inset = false;
        juce::StringArray positions; // offset x, offset y, blur, spread as written
        int x = 0, y = 0, blur = 0, spread = 0;
        juce::Colour colour { 0x00000000u };
    };

    static std::vector<Data> parse (const juce::StringArray& valueWords);
    static juce::String toString (const std::vector<Data>& shadows);
    static std::vector<Data> fromString (const juce::String& shadowText, juce::Rectangle<float> area);
    static std::vector<platform::blur::ShadowParameters> getShadowParameters (const std::vector<Data>& shadows,
                                                                               bool wantInset);
};

} // namespace vantor::simple_css
