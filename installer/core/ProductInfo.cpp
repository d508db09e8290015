#include "installer/core/ProductInfo.h"

#include <cstring>
#include <set>

namespace vantor::installer
{

namespace
{

// A strict reader of one JSON text: the values of the top-level object's
// string keys are kept, every other value is walked and dropped. Nesting is
// bounded, so a hostile text cannot exhaust the stack.
class StrictJsonObject
{
public:
    explicit StrictJsonObject (const juce::String& text) : s (text.toStdString()) {}

    juce::Result read (juce::StringPairArray& strings, juce::StringArray& nonStrings)
    {
        skipSpace();

        if (! consume ('{'))
            return fail ("the text is no JSON object");

        std::set<std::string> keys;
        skipSpace();

        if (! consume ('}'))
        {
            for (;;)
            {
                skipSpace();
                std::string key;

                if (! readString (key))
                    return fail ("a key is no string");

                if (! keys.insert (key).second)
                    return fail ("the key \"" + key + "\" is given twice");

                skipSpace();

                if (! consume (':'))
                    return fail ("':' expected");

                skipSpace();

                if (peek() == '"')
                {
                    std::string value;

                    if (! readString (value))
                        return fail ("a string is not closed");

                    strings.set (juce::String::fromUTF8 (key.data(), (int) key.size()),
                                 juce::String::fromUTF8 (value.data(), (int) value.size()));
                }
                else
                {
                    if (! skipValue (1))
                        return fail ("a value is no JSON value");

                    nonStrings.add (juce::String::fromUTF8 (key.data(), (int) key.size()));
                }

                skipSpace();

                if (consume (','))
                    continue;

                if (consume ('}'))
                    break;

                return fail ("',' or '}' expected");
            }
        }

        skipSpace();

        if (pos != s.size())
            return fail ("there is text after the object");

        return juce::Result::ok();
    }

private:
    juce::Result fail (const std::string& what) const
    {
        return juce::Result::fail (juce::String (what) + " (at offset " + juce::String ((juce::int64) pos) + ")");
    }

    char peek() const { return pos < s.size() ? s[pos] : 0; }

    bool consume (char c)
    {
        if (peek() != c || pos >= s.size())
            return false;

        ++pos;
        return true;
    }

    void skipSpace()
    {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\n' || s[pos] == '\r'))
            ++pos;
    }

    bool readString (std::string& out)
    {
        if (! consume ('"'))
            return false;

        while (pos < s.size())
        {
            const auto c = s[pos++];

            if (c == '"')
                return true;

            if ((unsigned char) c < 0x20)
                return false;

            if (c != '\\')
            {
                out += c;
                continue;
            }

            if (pos >= s.size())
                return false;

            const auto e = s[pos++];

            switch (e)
            {
                case '"': case '\\': case '/': out += e; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u':
                {
                    if (pos + 4 > s.size())
                        return false;

                    const auto hex = juce::String (s.substr (pos, 4));

                    if (! hex.containsOnly ("0123456789abcdefABCDEF"))
                        return false;

                    const auto cp = (juce::juce_wchar) hex.getHexValue32();
                    pos += 4;

                    // Surrogates stand for no character of their own.
                    if (cp == 0 || (cp >= 0xd800 && cp <= 0xdfff))
                        return false;

                    out += juce::String::charToString (cp).toStdString();
                    break;
                }
                default: return false;
            }
        }

        return false;
    }

    bool skipValue (int depth)
    {
        if (depth > 64)
            return false;

        skipSpace();
        const auto c = peek();

        if (c == '"')
        {
            std::string ignored;
            return readString (ignored);
        }

        if (c == '{' || c == '[')
        {
            const char close = c == '{' ? '}' : ']';
            ++pos;
            skipSpace();

            if (consume (close))
                return true;

            for (;;)
            {
                if (c == '{')
                {
                    skipSpace();
                    std::string ignored;

                    if (! readString (ignored))
                        return false;

                    skipSpace();

                    if (! consume (':'))
                        return false;
                }

                if (! skipValue (depth + 1))
                    return false;

                skipSpace();

                if (consume (','))
                    continue;

                return consume (close);
            }
        }

        for (const char* word : { "true", "false", "null" })
        {
            const auto n = std::strlen (word);

            if (s.compare (pos, n, word) == 0)
            {
                pos += n;
                return true;
            }
        }

        // A number: -?digits(.digits)?([eE][+-]?digits)?
        const auto start = pos;
        consume ('-');
        const auto digits = [this]
        {
            const auto from = pos;

            while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')
                ++pos;

            return pos > from;
        };

        if (! digits())
            return false;

        if (consume ('.') && ! digits())
            return false;

        if (peek() == 'e' || peek() == 'E')
        {
            ++pos;

            if (! consume ('+'))
                consume ('-');

            if (! digits())
                return false;
        }

        return pos > start;
    }

    const std::string s;
    size_t pos = 0;
};

} // namespace

juce::Result read_product_info (const juce::String& jsonText, ProductInfo& result)
{
    const auto invalid = [] (const juce::String& why)
    { return juce::Result::fail ("installerContent/info.json is invalid: " + why); };

    juce::StringPairArray strings (false);
    juce::StringArray nonStrings;
    const auto read = StrictJsonObject (jsonText).read (strings, nonStrings);

    if (read.failed())
        return invalid (read.getErrorMessage());

    for (const char* key : { "company", "product" })
    {
        if (nonStrings.contains (key))
            return invalid ("\"" + juce::String (key) + "\" is no string");

        if (! strings.containsKey (key))
            return invalid ("\"" + juce::String (key) + "\" is missing");
    }

    result.company = strings["company"];
    result.product = strings["product"];
    return juce::Result::ok();
}

juce::Result read_product_info (ProductInfo& result)
{
    return read_product_info (getEmbeddedProductInfoText(), result);
}

} // namespace vantor::installer
