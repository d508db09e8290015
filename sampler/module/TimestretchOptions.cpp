/*
 * Converts the timestretch settings to and from a value tree and compares them. The mode is stored
 * by name through one table that both directions use, and restoring starts from the defaults, so
 * no earlier setting survives it.
 */
#include "sampler/module/TimestretchOptions.h"

#include "core/compression/ValueTreeReader.h"

namespace vantor
{

namespace
{
// Indexed by the value of Mode, so the order must match the enum. The names are also the stored
// format: a renamed entry makes older trees read as Disabled.
const char* const modeNames[] = { "Disabled", "VoiceStart", "TimeVariant", "TempoSynced" };
} // namespace

juce::String TimestretchOptions::getModeName (Mode m)
{
    const auto index = (int) m;
    // A value outside the table, such as numModes (4), gives "Disabled".
    return juce::isPositiveAndBelow (index, (int) Mode::numModes) ? modeNames[index] : modeNames[0];
}

TimestretchOptions::Mode TimestretchOptions::getModeFromName (const juce::String& name)
{
    for (int i = 0; i < (int) Mode::numModes; ++i)
        if (name == modeNames[i])
            return (Mode) i;

    return Mode::Disabled;
}

juce::ValueTree TimestretchOptions::exportAsValueTree() const
{
    juce::ValueTree v ("TimestretchOptions");
    v.setProperty ("Mode", getModeName (mode), nullptr);
    v.setProperty ("Tonality", tonality, nullptr);
    v.setProperty ("SkipLatency", skipLatency, nullptr);
    v.setProperty ("NumQuarters", numQuarters, nullptr);
    v.setProperty ("PreferredEngine", preferredEngine.toString(), nullptr);
    return v;
}

void TimestretchOptions::restoreFromValueTree (const juce::ValueTree& v)
{
    *this = TimestretchOptions();

    if (! v.hasType ("TimestretchOptions"))
        return;

    mode = getModeFromName (v["Mode"].toString());
    tonality = ValueTreeReader::toDouble (v["Tonality"], 0.0, 1.0, 0.0);
    skipLatency = ValueTreeReader::toInt (v["SkipLatency"], 0, 1, 0) != 0;
    numQuarters = ValueTreeReader::toDouble (v["NumQuarters"], 0.0, 65536.0, 0.0);

    const auto engine = v["PreferredEngine"].toString();
    // Empty text becomes the default identifier, as juce::Identifier asserts when it is built from
    // an empty string.
    preferredEngine = engine.isNotEmpty() ? juce::Identifier (engine) : juce::Identifier();
}

bool TimestretchOptions::operator== (const TimestretchOptions& other) const noexcept
{
    // The numbers are compared exactly, without a tolerance.
    return mode == other.mode && tonality == other.tonality && skipLatency == other.skipLatency
        && numQuarters == other.numQuarters && preferredEngine == other.preferredEngine;
}

} // namespace vantor
