#pragma once

// Colours: the global script object "Colours" of the script MIDI processors
// (the interface scripts colour components, paint panels and write
// look-and-feel functions with it): the named colours as constants and a
// few colour operations.
//
// A colour is a 32-bit ARGB value. Constants: the 139 named colours of
// juce::Colours ("transparentBlack", "transparentWhite", "aliceblue" ...
// "yellowgreen", in that order, getNamedColours), each a 64-bit integer
// holding the ARGB bits (non-negative: "white" is 4294967295).
//
// Methods (argument count), each a juce::Colour operation on the colour the
// argument designates (ApiHelpers::getColourFromVar: an integer's low 32
// bits, a "0x..." text as hexadecimal, another text as a decimal number,
// anything else 0):
//   withAlpha (2), withHue (2), withBrightness (2), withSaturation (2)
//                          the component set, limited to 0 ... 1
//   withMultipliedAlpha (2), withMultipliedBrightness (2),
//   withMultipliedSaturation (2)
//                          the component multiplied by the factor, which is
//                          raised to at least 0
//   mix (3)                colour1 interpolated towards colour2 by the
//                          proportion (0 or less colour1, 1 or more colour2)
//   toVec4 (1)             [red, green, blue, alpha], each byte / 255
//   fromVec4 (1)           a four-element array back to a colour: each
//                          element as a float times 255, rounded (halves to
//                          even), its lowest 8 bits (no limiting: 1.5 gives
//                          126); 0 for anything but four elements
// The int results are 32-bit signed integers holding the ARGB bits (an
// alpha of 128 or more gives a negative number). Numbers from a script are
// untrusted: NaN reads as 0 (every component, factor, proportion and vec4
// element); the infinities meet the limits as any large number does (an
// infinite vec4 element gives 0 in its byte). All ten methods are on the
// list of constant-capable methods.
//
// Threads: pure functions of their arguments, on any thread that runs a
// script; only toVec4 allocates (its result array).

#include "scripting/objects/ScriptingBaseObjects.h"

#include <juce_graphics/juce_graphics.h>

namespace vantor::ScriptingApi
{

class Colours : public ApiClass
{
public:
    static constexpr int numNamedColours = 139;

    Colours();

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName() { return "Colours"; }

    struct NamedColour
    {
        const char* name;
        juce::uint32 argb;
    };

    // The named colours in registration order.
    static const NamedColour* getNamedColours() noexcept;

    // Every method in registration order.
    static const juce::Array<MethodInfo>& getMethodList();

    static int withAlpha (const juce::var& colour, const juce::var& alpha);
    static int withHue (const juce::var& colour, const juce::var& hue);
    static int withBrightness (const juce::var& colour, const juce::var& brightness);
    static int withSaturation (const juce::var& colour, const juce::var& saturation);
    static int withMultipliedAlpha (const juce::var& colour, const juce::var& factor);
    static int withMultipliedBrightness (const juce::var& colour, const juce::var& factor);
    static int withMultipliedSaturation (const juce::var& colour, const juce::var& factor);
    static int mix (const juce::var& colour1, const juce::var& colour2, const juce::var& proportion);
    static juce::var toVec4 (const juce::var& colour);
    static int fromVec4 (const juce::var& vec4);

    JUCE_DECLARE_NON_COPYABLE (Colours)
};

} // namespace vantor::ScriptingApi
