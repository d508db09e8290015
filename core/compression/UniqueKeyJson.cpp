#include "core/compression/UniqueKeyJson.h"

#include "core/compression/ValueTreeReader.h"

#include <set>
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

} // namespace vantor
