#include "core/compression/UniqueKeyJson.h"

#include "core/compression/ValueTreeReader.h"

#include <set>
#include <string>
#include <vector>

namespace vantor
{

juce::Result readJsonWithUniqueKeys (const juce::String& text, juce::var& result)
{
    result = juce::var();

    if (! ValueTreeReader::isSafeToParseJson (text))
        return juce::Result::fail ("the text is nested too deeply or holds too long a number");

    juce::var parsed;

    if (juce::JSON::parse (text, parsed).failed() || ! (parsed.isArray() || parsed.isObject()))
        return juce::Result::fail ("the text is no JSON array or object");

    // The text is valid JSON now: a string right after "{" or after a ","
    // of an object is a key. The nesting is bounded by the check above.
    struct Frame
    {
        bool isObject = false, expectKey = false;
        std::set<juce::String> keys;
    };

    std::vector<Frame> frames;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c == '{' || c == '[')
        {
            frames.push_back ({ c == '{', c == '{', {} });
        }
        else if ((c == '}' || c == ']') && ! frames.empty())
        {
            frames.pop_back();
        }
        else if (c == ',' && ! frames.empty() && frames.back().isObject)
        {
            frames.back().expectKey = true;
        }
        else if (c == '"' || c == '\'')
        {
            auto end = p;
            bool escaped = false, hasEscape = false;

            for (++end; ! end.isEmpty(); ++end)
            {
                if (escaped)
                    escaped = false;
                else if (*end == '\\')
                    escaped = hasEscape = true;
                else if (*end == c)
                    break;
            }

            if (! frames.empty() && frames.back().isObject && frames.back().expectKey)
            {
                frames.back().expectKey = false;
                auto key = juce::String (p + 1, end);

                // An escaped key is compared as the parser decodes it.
                if (hasEscape)
                    key = juce::JSON::fromString (juce::String (p, end + 1)).toString();

                if (! frames.back().keys.insert (key).second)
                    return juce::Result::fail ("the key \"" + key + "\" is given twice");
            }

            p = end;

            if (p.isEmpty())
                break;
        }
    }

    result = parsed;
    return juce::Result::ok();
}

juce::String toStandardJson (const juce::var& value)
{
    // JUCE's writer escapes every character outside printable ASCII, so the
    // text is ASCII, and every backslash in it starts an escape of a string.
    const auto text = juce::JSON::toString (value, true).toStdString();

    if (text.find ("\\a") == std::string::npos)
        return juce::String (text);

    std::string out;
    out.reserve (text.size() + 16);

    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 1 < text.size())
        {
            if (text[i + 1] == 'a')
                out += "\\u0007";
            else
                out.append (text, i, 2);

            ++i;
            continue;
        }

        out += text[i];
    }

    return juce::String (out);
}

} // namespace vantor
