#include "ui/infrastructure/InterfaceFonts.h"

#include "core/pools/ProcessWide.h"
#include "project/EmbeddedFonts.h"

#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace vantor
{

namespace
{
// The advance widths of the codes 32 ... 126 of the font data's first face,
// as JUCE's FreeType typeface gives them for a one-character text: the
// unscaled advance over (ascender - descender) for a glyph whose outline JUCE
// takes (the same face, charmap and load flags, the outline checked as JUCE
// walks it); false for a code JUCE would not take that way (the caller then
// asks the typeface).
struct FaceWidths
{
    std::array<float, 128> widths {};
    std::array<bool, 128> known {};
};

// JUCE's walk of an outline refuses a cubic point that is not followed by a
// second cubic point and an on-curve point.
bool takesOutline (const FT_Outline& outline)
{
    for (int c = 0; c < outline.n_contours; ++c)
    {
        const int startPoint = c == 0 ? 0 : outline.contours[c - 1] + 1;
        const int endPoint = outline.contours[c];

        for (int p = startPoint; p <= endPoint; ++p)
        {
            const auto tag = FT_CURVE_TAG (outline.tags[p]);

            if (tag == FT_CURVE_TAG_CONIC)
            {
                const int next = p == endPoint ? startPoint : p + 1;

                if (FT_CURVE_TAG (outline.tags[next]) != FT_CURVE_TAG_CONIC)
                    ++p;
            }
            else if (tag == FT_CURVE_TAG_CUBIC)
            {
                const int next1 = p + 1;
                const int next2 = p == endPoint - 1 ? startPoint : p + 2;

                if (p >= endPoint || FT_CURVE_TAG (outline.tags[next1]) != FT_CURVE_TAG_CUBIC
                    || FT_CURVE_TAG (outline.tags[next2]) != FT_CURVE_TAG_ON)
                    return false;

                p += 2;
            }
        }
    }

    return true;
}

FaceWidths readFaceWidths (const void* data, size_t size)
{
    FaceWidths result;
    FT_Library library = nullptr;

    if (FT_Init_FreeType (&library) != 0)
        return result;

    FT_Face face = nullptr;

    if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0)
    {
        if (FT_Select_Charmap (face, FT_ENCODING_UNICODE) != 0 && face->num_charmaps > 0)
            FT_Set_Charmap (face, face->charmaps[0]);

        if (face->ascender - face->descender != 0)
        {
            const auto scale = 1.0f / (float) (face->ascender - face->descender);

            for (int c = 32; c <= 126; ++c)
            {
                const auto index = FT_Get_Char_Index (face, (FT_ULong) c);

                if (FT_Load_Glyph (face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) == 0
                    && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && takesOutline (face->glyph->outline))
                {
                    result.widths[(size_t) c] = (float) face->glyph->metrics.horiAdvance * scale;
                    result.known[(size_t) c] = true;
                }
            }
        }

        FT_Done_Face (face);
    }

    FT_Done_FreeType (library);
    return result;
}
} // namespace

struct MeasuredTypefaces::State
{
    State()
    {
        lasting.push_back ({ embedded_fonts::latoRegular, embedded_fonts::latoRegularSize, nullptr });
        lasting.push_back ({ embedded_fonts::latoBold, embedded_fonts::latoBoldSize, nullptr });
    }

    // The marked data of the address and size, or null. Under the lock.
    LastingData* findLasting (const void* data, size_t size)
    {
        for (auto& l : lasting)
            if (l.address == data && l.size == size)
                return &l;

        return nullptr;
    }

    juce::CriticalSection lock;
    std::vector<Entry> entries;
    size_t bytes = 0;
    std::vector<LastingData> lasting;
};

namespace
{
// The entry made from the same bytes (compared by content: a freed and
// reused address is never taken for data measured before). Under the
// cache's lock.
template <typename Entries>
std::shared_ptr<const MeasuredTypeface> findIn (const Entries& entries, const void* data, size_t size)
{
    for (const auto& e : entries)
        if (e.data.getSize() == size && std::memcmp (e.data.getData(), data, size) == 0)
            return e.measured;

    return nullptr;
}
} // namespace

std::shared_ptr<const MeasuredTypeface> MeasuredTypefaces::findData (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return nullptr;

    auto& cache = ProcessWide<State>::get();
    const juce::ScopedLock sl (cache.lock);
    auto* lasting = cache.findLasting (data, size);

    if (lasting != nullptr && lasting->measured != nullptr)
        return lasting->measured;

    if (auto known = findIn (cache.entries, data, size))
    {
        if (lasting != nullptr)
            lasting->measured = known;

        return known;
    }

    return nullptr;
}

void MeasuredTypefaces::markLastingData (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return;

    auto& cache = ProcessWide<State>::get();
    const juce::ScopedLock sl (cache.lock);

    if (cache.findLasting (data, size) == nullptr)
        cache.lasting.push_back ({ data, size, nullptr });
}

std::shared_ptr<const MeasuredTypeface> MeasuredTypefaces::forData (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return nullptr;

    auto& cache = ProcessWide<State>::get();
    const juce::ScopedLock sl (cache.lock);
    auto* lasting = cache.findLasting (data, size);

    if (lasting != nullptr && lasting->measured != nullptr)
        return lasting->measured;

    if (auto known = findIn (cache.entries, data, size))
    {
        if (lasting != nullptr)
            lasting->measured = known;

        return known;
    }

    auto measured = std::make_shared<MeasuredTypeface>();
    measured->typeface = juce::Typeface::createSystemTypefaceFor (data, size);

    if (measured->typeface == nullptr)
        return nullptr;

    const auto face = readFaceWidths (data, size);

    for (int c = 32; c <= 126; ++c)
        measured->characterWidths[(size_t) c] = face.known[(size_t) c]
                                                     ? face.widths[(size_t) c]
                                                     : measured->typeface->getStringWidth (juce::String::charToString ((juce::juce_wchar) c));

    // Past the bound, the oldest entries that nothing else holds go.
    for (size_t i = 0; i < cache.entries.size() && cache.bytes + size > maxBytes;)
    {
        if (cache.entries[i].measured.use_count() == 1)
        {
            cache.bytes -= cache.entries[i].data.getSize();
            cache.entries.erase (cache.entries.begin() + (std::ptrdiff_t) i);
        }
        else
        {
            ++i;
        }
    }

    cache.entries.push_back ({ juce::MemoryBlock (data, size), measured });
    cache.bytes += size;

    if (lasting != nullptr)
        lasting->measured = measured;

    // The typefaces were made after JUCE's counters of them: the kept ones
    // go before those at the end of the process. Their glyphs and outlines
    // are loaded later, while text is drawn: a glyph of a face of our own
    // makes those counters now, so that they too outlast the kept faces.
    static const bool glyphCountersMade = []
    {
        juce::CustomTypeface face;
        face.addGlyph ('a', juce::Path(), 1.0f);
        return true;
    }();
    juce::ignoreUnused (glyphCountersMade);
    ProcessWide<State>::keepUntilExit();
    return measured;
}

EmbeddedTypefaces::EmbeddedTypefaces()
    : latoRegular (MeasuredTypefaces::forData (embedded_fonts::latoRegular, embedded_fonts::latoRegularSize)->typeface),
      latoBold (MeasuredTypefaces::forData (embedded_fonts::latoBold, embedded_fonts::latoBoldSize)->typeface)
{
}

std::shared_ptr<const MeasuredTypeface> EmbeddedTypefaces::getLatoRegularMeasured()
{
    return MeasuredTypefaces::forData (embedded_fonts::latoRegular, embedded_fonts::latoRegularSize);
}

namespace
{
    // The alias: a typeface named "Consolas" holding the outlines and
    // advances of the installed monospace (printable ASCII and Latin-1).
    struct CodeTypeface
    {
        CodeTypeface()
        {
            const auto family = EmbeddedTypefaces::getCodeFontSourceFamily();
            const juce::Font source (family.isNotEmpty() ? family : juce::Font::getDefaultMonospacedFontName(), 1.0f,
                                     juce::Font::plain);
            auto sourceTypeface = source.getTypefacePtr();

            auto* alias = new juce::CustomTypeface();
            typeface = alias;
            alias->setCharacteristics (EmbeddedTypefaces::codeFontName, "Regular",
                                       sourceTypeface != nullptr ? sourceTypeface->getAscent() : 0.8f, ' ');

            if (sourceTypeface != nullptr)
            {
                alias->addGlyphsFromOtherTypeface (*sourceTypeface, 32, 95);
                alias->addGlyphsFromOtherTypeface (*sourceTypeface, 160, 96);
            }
        }

        juce::Typeface::Ptr typeface;
    };
}

juce::Typeface::Ptr EmbeddedTypefaces::getLatoRegularTypeface()
{
    return MeasuredTypefaces::forData (embedded_fonts::latoRegular, embedded_fonts::latoRegularSize)->typeface;
}

juce::Typeface::Ptr EmbeddedTypefaces::getLatoBoldTypeface()
{
    return MeasuredTypefaces::forData (embedded_fonts::latoBold, embedded_fonts::latoBoldSize)->typeface;
}

juce::Typeface::Ptr EmbeddedTypefaces::getConsolasTypeface()
{
    // Made once for the process at the first call (the glyphs are copied
    // then, with the counters of what the alias holds made before it is
    // kept), deleted at its end before those counters go.
    auto& code = ProcessWide<CodeTypeface>::get();
    ProcessWide<CodeTypeface>::keepUntilExit();
    return code.typeface;
}

juce::String EmbeddedTypefaces::getCodeFontSourceFamily()
{
    const auto families = juce::Font::findAllTypefaceNames();

    for (const auto* candidate : { "DejaVu Sans Mono", "Liberation Mono", "Noto Mono", "FreeMono" })
        if (families.contains (candidate))
            return candidate;

    return {};
}

juce::Font getLatoRegular (float height) { return juce::Font (EmbeddedTypefaces::getLatoRegularTypeface()).withHeight (height); }
juce::Font getLatoBold (float height)    { return juce::Font (EmbeddedTypefaces::getLatoBoldTypeface()).withHeight (height); }
juce::Font getCodeFont (float height)    { return juce::Font (EmbeddedTypefaces::getConsolasTypeface()).withHeight (height); }

namespace FontHelpers
{

namespace
{
    enum class Family { oxygen, source, other };

    Family familyOf (const juce::Font& f)
    {
        const auto name = f.getTypefaceName();

        if (name.startsWith ("Oxygen"))
            return Family::oxygen;

        if (name.startsWith ("Source"))
            return Family::source;

        return Family::other;
    }

    juce::Font withStyleFlag (const juce::Font& f, int flag)
    {
        auto copy = f;
        copy.setStyleFlags (f.getStyleFlags() | flag);
        return copy;
    }
}

juce::Font toBoldFont (const juce::Font& f)
{
    if (f.isBold())
        return f;

    switch (familyOf (f))
    {
        case Family::oxygen: return getLatoBold (f.getHeight());
        case Family::source: return getCodeFont (f.getHeight());
        case Family::other:  break;
    }

    return withStyleFlag (f, juce::Font::bold);
}

juce::Font toItalicFont (const juce::Font& f)
{
    if (f.isItalic())
        return f;

    switch (familyOf (f))
    {
        case Family::oxygen: return getLatoBold (f.getHeight());
        case Family::source: return getCodeFont (f.getHeight());
        case Family::other:  break;
    }

    return withStyleFlag (f, juce::Font::italic);
}

juce::Font toPlainFont (const juce::Font& f)
{
    switch (familyOf (f))
    {
        case Family::oxygen: return getLatoRegular (f.getHeight());
        case Family::source: return getCodeFont (f.getHeight());
        case Family::other:  break;
    }

    if (! f.isBold() && ! f.isItalic())
        return f;

    auto copy = f;
    copy.setStyleFlags (f.getStyleFlags() & ~(juce::Font::bold | juce::Font::italic));
    return copy;
}

} // namespace FontHelpers

} // namespace vantor
