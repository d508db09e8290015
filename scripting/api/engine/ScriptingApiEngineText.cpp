// The Engine object's regular expressions, number formatting, text widths
// and sorting (see ScriptingApiEngine.h).

#include "scripting/api/engine/ScriptingApiEngine.h"
#include "scripting/api/ApiThreadCalls.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/WeakCallbackHolder.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "scripting/engine/CallDepth.h"
#include "scripting/engine/GuardedRegex.h"
#include "scripting/engine/classes/ScriptSort.h"
#include "scripting/engine/nodes/ScriptValues.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <cmath>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::ScriptingApi
{

namespace
{
// The budget of the calling callback in milliseconds (its block's
// duration), for the searches on an audio thread.
double callbackBudgetOf (ProcessorWithScriptingContent* owner)
{
    auto* jp = dynamic_cast<JavascriptProcessor*> (owner);
    return jp != nullptr ? jp->getCallbackBudget() : 0.0;
}
} // namespace

//==============================================================================
bool Engine::matchesRegex (const juce::String& text, const juce::String& pattern) const
{
    auto* mc = getMainController();

    // The strings' own bytes, not copies (which an audio thread's heap call
    // would make for a text beyond 15 bytes); bytes that are no UTF-8 match
    // nothing.
    std::string_view patternBytes, textBytes;

    if (! utf8View (pattern, patternBytes) || ! utf8View (text, textBytes))
        return false;

    const GuardedRegex<char> re (patternBytes, ApiThreadCalls::isOnAudioThread (mc), callbackBudgetOf (getScriptProcessor()));
    bool found = false;

    switch (re.matches (textBytes, false, found))
    {
        case GuardedRegex<char>::Outcome::timedOut:
            ScriptDeadline::throwTimedOut();

        case GuardedRegex<char>::Outcome::tooLong:
            if (mc != nullptr)
                mc->writeToConsole ("matchesRegex: the text is too long to search for this pattern", 1, getOwnerAsProcessor());

            return false;

        case GuardedRegex<char>::Outcome::done:
            break;
    }

    return found;
}

juce::var Engine::getRegexMatches (const juce::String& text, const juce::String& pattern) const
{
    auto* mc = getMainController();
    std::string_view patternBytes, t;

    if (! utf8View (pattern, patternBytes) || ! utf8View (text, t))
        return {};

    const GuardedRegex<char> re (patternBytes, ApiThreadCalls::isOnAudioThread (mc), callbackBudgetOf (getScriptProcessor()));

    if (! re.isValid())
        return {};

    std::vector<GuardedRegex<char>::Group> groups;

    switch (re.find (t, GuardedRegex<char>::maxMatches, groups))
    {
        case GuardedRegex<char>::Outcome::timedOut:
            ScriptDeadline::throwTimedOut();

        case GuardedRegex<char>::Outcome::tooLong:
            if (mc != nullptr)
                mc->writeToConsole ("getRegexMatches: the text is too long to search for this pattern", 1, getOwnerAsProcessor());

            return {};

        case GuardedRegex<char>::Outcome::done:
            break;
    }

    if (groups.empty())
        return {};

    juce::Array<juce::var> list;
    ScriptValues::reserveElements (list, (juce::int64) groups.size());

    for (const auto& g : groups)
        list.add (g.matched ? juce::String::fromUTF8 (t.data() + g.start, (int) (g.end - g.start)) : juce::String());

    return juce::var (list);
}

juce::String Engine::doubleToString (double value, int digits)
{
    if (digits <= 0)
        return juce::String (value);

    // JUCE's own conversion cuts its text at 48 characters (1e300 with
    // three places would lose digits); places beyond 100 add nothing a
    // double holds.
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out.setf (std::ios_base::fixed);
    out.precision (juce::jmin (digits, 100));
    out << value;
    return out.str();
}

juce::String Engine::intToHexString (int value)
{
    return juce::String::toHexString ((juce::uint32) value);
}

double Engine::getStringWidth (const juce::String& text, const juce::String& fontName, double fontSize,
                               double fontSpacing) const
{
    auto* mc = getMainController();

    // The font lock and the glyph cache belong to other threads.
    if (mc == nullptr || ApiThreadCalls::isOnAudioThread (mc))
        return 0.0;

    const auto size = ValueTreeReader::clampToFloat (fontSize, 0.0f);
    const auto spacing = ValueTreeReader::clampToFloat (fontSpacing, 0.0f);

    // A height beyond what a screen shows measures at that bound.
    const auto font = mc->getMeasuringFont (fontName, juce::jlimit (0.0f, 10000.0f, size), spacing);
    return (double) font.getStringWidthFloat (text);
}

bool Engine::sortWithFunction (const juce::var& arrayToSort, const juce::var& sortFunction)
{
    auto* array = arrayToSort.getArray();

    if (array == nullptr)
        return false;

    WeakCallbackHolder comparison (getScriptProcessor(), this, sortFunction, 2);

    if (! comparison.hasFunction() || ! comparison.hasEngine())
        return false;

    juce::var args[2];

    ScriptSort::sortArray (*array, [&] (const juce::var& a, const juce::var& b)
    {
        args[0] = a;
        args[1] = b;
        juce::var answer;
        comparison.callSync (args, 2, &answer);
        return ApiHelpers::toIntArgument (answer) < 0;
    });

    return true;
}

} // namespace vantor::ScriptingApi
