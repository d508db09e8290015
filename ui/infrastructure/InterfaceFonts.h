#pragma once

// The engine's interface fonts and a few text helpers that markdown and
// interface code call.
//
// - EmbeddedTypefaces: the process's typefaces made once from the embedded
//   TrueType data (Lato Regular and Lato Bold), and apart from them (made at
//   its first use) the code font "Consolas": a typeface of that name that
//   carries the glyphs of Debian's monospace (DejaVu Sans Mono when
//   installed), so a font named "Consolas" keeps its name and draws on every
//   system. Each is shared while anything holds it (a
//   juce::SharedResourcePointer), so it goes with its last user, before JUCE
//   shuts down, and not at static destruction.
// - getLatoRegular, getLatoBold, getCodeFont: those typefaces at a height.
// - toBoldFont, toItalicFont, toPlainFont: the markdown renderer's style
//   variants (the engine's "Oxygen" fonts map to Lato, "Source" code fonts
//   to "Consolas", any other font gets or loses the style flags).
//
// Threads: any (typefaces are created under the shared pointer's lock; the
// fonts returned are values).

#include <juce_graphics/juce_graphics.h>

namespace vantor
{

class EmbeddedTypefaces
{
public:
    EmbeddedTypefaces();

    juce::Typeface::Ptr latoRegular, latoBold;

    // The shared instance's typefaces (made when nothing holds them yet).
    static juce::Typeface::Ptr getLatoRegularTypeface();
    static juce::Typeface::Ptr getLatoBoldTypeface();
    static juce::Typeface::Ptr getConsolasTypeface();

    // The name the code font keeps, and the system family whose glyphs it
    // draws with (empty when no monospace is installed: then it draws with
    // JUCE's default monospaced font).
    static constexpr const char* codeFontName = "Consolas";
    static juce::String getCodeFontSourceFamily();

};

juce::Font getLatoRegular (float height);
juce::Font getLatoBold (float height);
juce::Font getCodeFont (float height);

namespace FontHelpers
{
    // f when it is bold; Lato Bold for an "Oxygen..." typeface, "Consolas"
    // plain for a "Source..." one; else f with the bold flag added. The
    // height is always f's.
    juce::Font toBoldFont (const juce::Font& f);

    // As toBoldFont with the italic flag ("Oxygen..." still gives Lato Bold).
    juce::Font toItalicFont (const juce::Font& f);

    // Lato Regular for "Oxygen...", "Consolas" plain for "Source...", else f
    // without its bold and italic flags.
    juce::Font toPlainFont (const juce::Font& f);
}

} // namespace vantor
