#include "ui/infrastructure/InterfaceFonts.h"

#include "project/EmbeddedFonts.h"

#include <cstring>

namespace vantor
{

JUCE_IMPLEMENT_SINGLETON (MeasuredTypefaces)

MeasuredTypefaces::~MeasuredTypefaces()
{
    clearSingletonInstance();
}

std::shared_ptr<const MeasuredTypeface> MeasuredTypefaces::forData (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return nullptr;

    auto* cache = getInstance();
    const juce::ScopedLock sl (cache->lock);

    for (const auto& e : cache->entries)
        if (e.data.getSize() == size && std::memcmp (e.data.getData(), data, size) == 0)
            return e.measured;

    auto measured = std::make_shared<MeasuredTypeface>();
    measured->typeface = juce::Typeface::createSystemTypefaceFor (data, size);

    if (measured->typeface == nullptr)
        return nullptr;

    for (int c = 32; c <= 126; ++c)
        measured->characterWidths[(size_t) c] = measured->typeface->getStringWidth (juce::String::charToString ((juce::juce_wchar) c));

    cache->entries.push_back ({ juce::MemoryBlock (data, size), measured });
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
    const juce::SharedResourcePointer<EmbeddedTypefaces> shared;
    return shared->latoRegular;
}

juce::Typeface::Ptr EmbeddedTypefaces::getLatoBoldTypeface()
{
    const juce::SharedResourcePointer<EmbeddedTypefaces> shared;
    return shared->latoBold;
}

juce::Typeface::Ptr EmbeddedTypefaces::getConsolasTypeface()
{
    const juce::SharedResourcePointer<CodeTypeface> shared;
    return shared->typeface;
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
