#pragma once

// The engine's interface fonts and a few text helpers that markdown and
// interface code call.
//
// - MeasuredTypefaces: typefaces made from font data once per process (the
//   embedded Lato, the product's and an instrument's custom fonts), each
//   with the advance widths of the printable ASCII characters measured
//   once, which the controller's text widths read (straight from the font
//   data's face, as JUCE's FreeType typeface reads them: JUCE's own
//   measurement loads each glyph's outline and walks every character of the
//   font for its kerning pairs, most of a process's first instance's
//   start-up). Plug-in instances that load the same font data share one
//   entry: made once, never changed after it is published, kept for the
//   process's life (core/pools/ProcessWide.h:
//   past JUCE's shutdown, which comes whenever a host's last instance goes;
//   at most maxBytes of font data, the oldest entries no instance holds go
//   first).
// - EmbeddedTypefaces: the embedded TrueType data's typefaces (Lato Regular
//   and Lato Bold, from MeasuredTypefaces), and apart from them (made at
//   its first use) the code font "Consolas": a typeface of that name that
//   carries the glyphs of Debian's monospace (DejaVu Sans Mono when
//   installed), so a font named "Consolas" keeps its name and draws on every
//   system. The code font is made once per process, at its first use, and
//   kept until the process ends (core/pools/ProcessWide.h: deleted before
//   JUCE's counters of the typefaces and glyphs it holds).
// - getLatoRegular, getLatoBold, getCodeFont: those typefaces at a height.
// - toBoldFont, toItalicFont, toPlainFont: the markdown renderer's style
//   variants (the engine's "Oxygen" fonts map to Lato, "Source" code fonts
//   to "Consolas", any other font gets or loses the style flags).
//
// Threads: any (typefaces are created under the shared pointer's lock; the
// fonts returned are values).

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>
#include <vector>

namespace vantor
{

// A typeface and the advance width of each character code below 128 at
// height 1.0 (set for 32 ... 126, 0 elsewhere).
struct MeasuredTypeface
{
    juce::Typeface::Ptr typeface;
    std::array<float, 128> characterWidths {};
};

class MeasuredTypefaces
{
public:
    // The entry of this font data (compared byte for byte), made and
    // measured at its first request; null when no typeface can be made of
    // the data. Any thread.
    static std::shared_ptr<const MeasuredTypeface> forData (const void* data, size_t size);

    // The entry of this font data when one was made already, else null
    // (nothing is made). Any thread.
    static std::shared_ptr<const MeasuredTypeface> findData (const void* data, size_t size);

    // Marks font data that stays at its address, unchanged, until the
    // process ends (the bytes compiled into the engine, the embedded
    // project's fonts): from its first measurement on, forData and findData
    // know it by its address and size instead of comparing its bytes, and
    // its entry stays. Data that may be freed is never marked (another
    // font could come to lie at its address). Any thread.
    static void markLastingData (const void* data, size_t size);

    // The most font data the entries keep; past it the oldest entries that
    // no instance holds go.
    static constexpr size_t maxBytes = (size_t) 32 << 20;

private:
    struct Entry
    {
        juce::MemoryBlock data;
        std::shared_ptr<const MeasuredTypeface> measured;
    };

    // Marked data (markLastingData) and its entry once measured.
    struct LastingData
    {
        const void* address = nullptr;
        size_t size = 0;
        std::shared_ptr<const MeasuredTypeface> measured;
    };

    struct State;
};

class EmbeddedTypefaces
{
public:
    EmbeddedTypefaces();

    juce::Typeface::Ptr latoRegular, latoBold;

    // The shared instance's typefaces (made when nothing holds them yet).
    static juce::Typeface::Ptr getLatoRegularTypeface();
    static juce::Typeface::Ptr getLatoBoldTypeface();
    static juce::Typeface::Ptr getConsolasTypeface();

    // Lato Regular with its widths (the controller's default font entry).
    static std::shared_ptr<const MeasuredTypeface> getLatoRegularMeasured();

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
