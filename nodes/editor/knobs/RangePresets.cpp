/*
 * Builds a list of named parameter ranges, either from stored XML or from a built-in table. The
 * constructor picks the way: a valid tree is read child by child through isUsable and
 * restoreFromValueTree, while anything else takes createDefaultPresets and is then written out
 * through exportAsValueTree. Built-in entries pass through createPreset, which derives the skew
 * from a centre value. Either way a preset's index is its one-based position in the list.
 */
#include "nodes/editor/knobs/RangePresets.h"

#include "core/compression/ValueTreeReader.h"
#include "platform/folders/SystemFolders.h"

#include <cmath>
#include <limits>

namespace nodalis
{

namespace
{
const juce::Identifier rangesType ("Ranges"), rangeType ("Range"), idProperty ("ID");
} // namespace

juce::ValueTree RangePresets::Preset::exportAsValueTree() const
{
    juce::ValueTree v (rangeType);
    v.setProperty (idProperty, name, nullptr);
    ParameterRange::storeInValueTree (v, range, nullptr);
    return v;
}

void RangePresets::Preset::restoreFromValueTree (const juce::ValueTree& v)
{
    range = ParameterRange::fromValueTree (v, ParameterRange::RangeIdentifier::nodalis);
    name = v[idProperty].toString();
}

RangePresets::RangePresets() : file (getPresetFile())
{
    // Without a folder to store in, the built-in list lives in memory only and nothing is written.
    if (file == juce::File())
    {
        createDefaultPresets();
        return;
    }

    file.getParentDirectory().createDirectory();

    const auto stored = file.existsAsFile() ? vantor::ValueTreeReader::readXmlFile (file, maxFileBytes) : juce::ValueTree();

    if (stored.isValid())
    {
        for (const auto& child : stored)
        {
            if (! isUsable (child))
                continue;

            Preset p;
            p.restoreFromValueTree (child);
            // Counts the presets kept, not the children read: if the second of three children is
            // skipped, the third gets index 2.
            p.index = (int) presets.size() + 1;
            presets.push_back (p);
        }

        return;
    }

    createDefaultPresets();

    juce::ValueTree list (rangesType);

    for (const auto& p : presets)
        list.appendChild (p.exportAsValueTree(), nullptr);

    if (auto xml = list.createXml())
    {
        juce::XmlElement::TextFormat format;
        format.newLineChars = "\n";
        format.lineWrapLength = 60;
        xml->writeTo (file, format);
    }
}

juce::File RangePresets::getPresetFile()
{
    const auto appData = vantor::platform::getUserApplicationDataFolder();

    if (appData == juce::File())
        return {};

    return appData.getChildFile ("Vantor").getChildFile ("RangePresets").withFileExtension ("xml");
}

// Solves p^skew = 0.5 for the centre's linear proportion p. For 20 to 20000 with centre 1000, p =
// 980 / 19980 = 0.049, so the skew is -0.693 / -3.015, about 0.23.
double RangePresets::getCentredSkew (const ParameterRange& range, double c)
{
    const auto s = range.rng.start;
    const auto e = range.rng.end;

    // Only a centre strictly inside the range: a centre on the start would
    // give ln (0.5) / ln (0) = 0, a skew no conversion can use.
    if (s < c && c < juce::jmax (s, e))
        return std::log (0.5) / std::log ((c - s) / (e - s));

    return range.rng.skew;
}

// The returned reference points into the vector, so the next append may invalidate it.
const RangePresets::Preset& RangePresets::createPreset (const juce::String& name, const ParameterRange& range,
                                                        double centreValue)
{
    Preset p;
    p.range = range;
    p.name = name;
    p.index = (int) presets.size() + 1;

    const auto s = range.rng.start;

    if (s < centreValue && centreValue < juce::jmax (s, range.rng.end))
    {
        // The formula measures the proportion from the start over the whole range, which a
        // symmetric skew around the middle would not match.
        p.range.rng.symmetricSkew = false;
        p.range.rng.skew = getCentredSkew (range, centreValue);
    }

    presets.push_back (p);
    return presets.back();
}

bool RangePresets::isUsable (const juce::ValueTree& child)
{
    for (const auto& id : ParameterRange::getRangeIds (false, ParameterRange::RangeIdentifier::nodalis))
    {
        if (! child.hasProperty (id))
            continue;

        // NaN is the fallback, so text that is no number fails the finite test below instead of
        // passing as 0.
        const auto v = vantor::ValueTreeReader::toDouble (child[id], std::numeric_limits<double>::quiet_NaN());

        if (! std::isfinite (v))
            return false;

        if (id == juce::Identifier ("SkewFactor") && v <= 0.0)
            return false;
    }

    return true;
}

void RangePresets::createDefaultPresets()
{
    struct Entry
    {
        const char* name;
        double minimum, maximum, interval, centre;
        bool inverted;
    };

    // Lies below every minimum in the table, so createPreset's centre test fails and the range
    // keeps its own skew. The -1.0 of the inverted entry works the same way against its start of
    // 0.
    constexpr double none = -10000000.0;

    const Entry entries[] = {
        { "0-1", 0.0, 1.0, 0.0, 0.5, false },
        { "Inverted 0-1", 0.0, 1.0, 0.0, -1.0, true },
        { "Decibel Gain", -100.0, 0.0, 0.1, -12.0, false },
        { "1-16 steps", 1.0, 16.0, 1.0, none, false },
        { "Osc LFO", 0.0, 10.0, 0.0, none, false },
        { "Osc Freq", 20.0, 20000.0, 0.0, 1000.0, false },
        { "Linear 0-20k Hz", 0.0, 20000.0, 0.0, none, false },
        { "Freq Ratio Harmonics", 1.0, 16.0, 1.0, none, false },
        { "Freq Ratio Detune Coarse", 0.5, 2.0, 0.0, 1.0, false },
        { "Freq Ratio Detune Fine", 1.0 / 1.1, 1.1, 0.0, 1.0, false },
    };

    for (const auto& e : entries)
    {
        ParameterRange r (e.minimum, e.maximum, e.interval, 1.0);
        r.inverted = e.inverted;
        createPreset (e.name, r, e.centre);
    }
}

} // namespace nodalis
