#include "editor/mcl/document/CharacterClasses.h"

#include <locale>

namespace mcl
{

namespace
{
const std::ctype<wchar_t>& wideClasses()
{
    static const std::locale locale = []
    {
        try
        {
            return std::locale ("C.UTF-8");
        }
        catch (const std::runtime_error&)
        {
            return std::locale::classic();
        }
    }();

    static const auto& facet = std::use_facet<std::ctype<wchar_t>> (locale);
    return facet;
}

bool is (std::ctype_base::mask m, juce::juce_wchar c)
{
    // wchar_t is 32 bits here; values outside Unicode belong to no class.
    if (c > 0x10ffff)
        return false;

    return wideClasses().is (m, static_cast<wchar_t> (c));
}
} // namespace

bool CharacterClasses::isWhitespace (juce::juce_wchar c) { return is (std::ctype_base::space, c); }
bool CharacterClasses::isAlphaNumeric (juce::juce_wchar c) { return is (std::ctype_base::alnum, c); }
bool CharacterClasses::isLetter (juce::juce_wchar c) { return is (std::ctype_base::alpha, c); }
bool CharacterClasses::isDigit (juce::juce_wchar c) { return is (std::ctype_base::digit, c); }

} // namespace mcl
