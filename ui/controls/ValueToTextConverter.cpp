/*
 * Turns values into text and back, and packs the settings for this into a compact string. Both
 * call operators test the same cases in the same order (inactive, items, stock function, plain
 * number), so a text is read by the rule that wrote it. The string constructor undoes the steps of
 * toString, and the two must change together.
 */
#include "ui/controls/ValueToTextConverter.h"

#include "core/compression/ValueTreeReader.h"
#include "core/compression/ZCompressor.h"

#include <cmath>

namespace vantor
{

namespace
{

struct StockPair
{
    const char* name;
    ValueToTextConverter::ValueToTextFunction toText;
    ValueToTextConverter::TextToValueFunction toValue;
};

const StockPair stockPairs[] = {
    { "Frequency", ParameterTextHelpers::frequencyToText, ParameterTextHelpers::textToFrequency },
    { "Time", ParameterTextHelpers::timeToText, ParameterTextHelpers::textToTime },
    { "TempoSync", ParameterTextHelpers::tempoToText, ParameterTextHelpers::textToTempo },
    { "Pan", ParameterTextHelpers::panToText, ParameterTextHelpers::textToPercentage },
    { "NormalizedPercentage", ParameterTextHelpers::normalizedPercentageToText, ParameterTextHelpers::textToPercentage }
};

const juce::Identifier typeId ("ValueConverter");
const juce::Identifier itemsId ("items");
const juce::Identifier activeId ("active");
const juce::Identifier suffixId ("suffix");
const juce::Identifier functionId ("function");

// Accepts a real bool, a number other than 0, or the exact text "true", since a property need not
// come back with the type it was written with.
bool readBool (const juce::var& v)
{
    if (v.isBool())
        return (bool) v;

    return ValueTreeReader::toDouble (v, 0.0) != 0.0 || v.toString() == "true";
}

} // namespace

ValueToTextConverter::ValueToTextConverter (const juce::String& storedForm)
{
    if (storedForm.isEmpty())
        return;

    juce::MemoryBlock compressed;

    if (! ValueTreeReader::fromBase64 (storedForm, compressed, maxStoredBytes))
        return;

    // The frame states its size: refuse a small text that would expand into
    // far more than a converter holds before anything is allocated.
    const auto contentSize = ZSTD_getFrameContentSize (compressed.getData(), compressed.getSize());

    // A frame of unknown size is refused as well, because its expansion cannot be bounded
    // beforehand. Exactly 4 << 20 = 4194304 bytes still passes.
    if (contentSize == ZSTD_CONTENTSIZE_UNKNOWN || contentSize == ZSTD_CONTENTSIZE_ERROR || contentSize > maxExpandedBytes)
        return;

    juce::ValueTree v;
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;

    if (compressor.expand (compressed, v).failed() || ! v.isValid())
        return;

    active = readBool (v[activeId]);

    if (v.hasProperty (itemsId))
    {
        items = juce::StringArray::fromLines (ValueTreeReader::toText (v[itemsId]));
        // With false, lines of only spaces stay as items. Dropping an empty line shifts the later
        // indices: "A", "", "B" leaves B at index 1.
        items.removeEmptyStrings (false);
    }

    if (v.hasProperty (suffixId))
        suffix = ValueTreeReader::toText (v[suffixId]);

    setFunctionsFromName (ValueTreeReader::toText (v[functionId]));
}

ValueToTextConverter ValueToTextConverter::createForItems (const juce::StringArray& itemList)
{
    ValueToTextConverter c;
    c.active = true;
    c.items = itemList;
    return c;
}

bool ValueToTextConverter::setFunctionsFromName (const juce::String& functionName)
{
    for (const auto& pair : stockPairs)
    {
        if (functionName == pair.name)
        {
            valueToTextFunction = pair.toText;
            textToValueFunction = pair.toValue;
            return true;
        }
    }

    valueToTextFunction = nullptr;
    textToValueFunction = nullptr;
    return false;
}

juce::String ValueToTextConverter::getFunctionName() const
{
    // The search goes by the value-to-text function because "Pan" and "NormalizedPercentage" share
    // the same reading function. A function outside the table gives no name, so toString does not
    // store it.
    for (const auto& pair : stockPairs)
        if (valueToTextFunction == pair.toText)
            return pair.name;

    return {};
}

juce::String ValueToTextConverter::toString() const
{
    juce::ValueTree v (typeId);

    if (! items.isEmpty())
        v.setProperty (itemsId, items.joinIntoString ("\n"), nullptr);

    v.setProperty (activeId, active, nullptr);

    if (suffix.isNotEmpty())
        v.setProperty (suffixId, suffix, nullptr);

    if (const auto name = getFunctionName(); name.isNotEmpty())
        v.setProperty (functionId, name, nullptr);

    juce::MemoryBlock block;
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;

    // A failed compression leaves the block empty.
    if (compressor.compress (v, block).failed())
        block.reset();

    return block.toBase64Encoding();
}

int ValueToTextConverter::getNumDecimals() const noexcept
{
    // The fallback keeps log10 away from zero, negative and NaN steps. A step of 0.01 gives 2
    // decimals, 0.25 gives 0.6 and so 1, and 0.00001 gives 5, cut to 4.
    const auto step = std::isfinite (stepSize) && stepSize > 0.0 ? stepSize : 0.01;
    return juce::jlimit (0, 4, juce::roundToInt (juce::jlimit (-10.0, 10.0, -std::log10 (step))));
}

juce::String ValueToTextConverter::operator() (double value) const
{
    if (! active)
        return juce::String (value);

    if (! items.isEmpty())
    {
        if (! std::isfinite (value))
            return {};

        // The value is limited before rounding so that a huge one cannot overflow the int. The
        // upper limit is one past the last item, where StringArray returns an empty string: with
        // "Off" and "On", 0.6 shows "On", -3 shows "Off" and 7 shows nothing.
        const auto index = juce::roundToInt (juce::jlimit (0.0, (double) items.size(), value));
        return items[index];
    }

    if (valueToTextFunction != nullptr)
        return valueToTextFunction (value);

    // JUCE writes a number with 0 decimals as its plain text: rounded here.
    const auto decimals = getNumDecimals();
    // Only this default format adds the suffix; items and stock functions return their text
    // without it.
    return (decimals > 0 ? juce::String (value, decimals) : ParameterTextHelpers::roundedText (value)) + suffix;
}

double ValueToTextConverter::operator() (const juce::String& text) const
{
    if (! active)
        return ParameterTextHelpers::textToNumber (text);

    // indexOf is case-sensitive and gives the first match, or -1 for an unknown text: with "Off"
    // and "On", "On" gives 1 but "on" gives -1. Callers must expect the -1.
    if (! items.isEmpty())
        return (double) items.indexOf (text);

    if (textToValueFunction != nullptr)
        return textToValueFunction (text);

    return ParameterTextHelpers::textToNumber (text);
}

} // namespace vantor
