#include "nodes/core/ParameterRange.h"
#include "core/compression/ValueTreeReader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace nodalis
{

namespace
{
using vantor::ValueTreeReader;

const juce::Identifier invertedId ("Inverted");
const juce::Identifier enabledId ("Enabled");
const juce::Identifier valueId ("Value");

// A stored flag: booleans and numbers by their value, texts "true" or a
// number other than 0.
bool readFlag (const juce::var& v)
{
    if (v.isString())
        return v.toString().trim().equalsIgnoreCase ("true") || ValueTreeReader::toInt (v, 0) != 0;

    if (v.isDouble())
        return ValueTreeReader::toDouble (v, 0.0) != 0.0;

    return ValueTreeReader::toInt (v, 0) != 0;
}

// Narrows to float without leaving the float range.
float narrow (double v) noexcept
{
    return (float) juce::jlimit ((double) -FLT_MAX, (double) FLT_MAX, v);
}

// The part of value above the last multiple of the interval (counted from
// 0). A remainder within rounding of the whole interval means the value is
// a multiple that the binary fraction missed (50 and 0.01), so it counts as
// 0 rather than cutting the value down by one step.
double intervalRemainder (double value, double interval) noexcept
{
    const auto r = std::fmod (value, interval);
    return std::abs (std::abs (r) - std::abs (interval)) <= std::abs (interval) * 1e-9 ? 0.0 : r;
}

void setRangeFields (juce::NormalisableRange<double>& r, double start, double end, double interval, double skew) noexcept
{
    // Set field by field: the constructor checks an order that stored
    // ranges may not have.
    r.start = start;
    r.end = end;
    r.interval = interval;
    r.skew = skew;
    r.symmetricSkew = false;
}
} // namespace

//==============================================================================
ParameterRange::ParameterRange() noexcept
{
    setRangeFields (rng, 0.0, 1.0, 0.0, 1.0);
}

ParameterRange::ParameterRange (double start, double end, double interval, double skew) noexcept
{
    setRangeFields (rng, start, end, interval, skew);
}

double ParameterRange::convertTo0to1 (double value, bool applyInversion) const noexcept
{
    if (passThrough)
        return value;

    const auto span = rng.end - rng.start;
    double n;

    if (span == 0.0)
    {
        // A range without span has one value, at position 0.
        n = 0.0;
    }
    else if (rng.skew == 1.0)
    {
        // The value is cut down to a multiple of the interval counted from 0.
        if (rng.interval != 0.0)
            value -= intervalRemainder (value, rng.interval);

        n = (value - rng.start) / span;
    }
    else
    {
        // Below the start a skewed position is 0 (the power of a negative
        // proportion is no number).
        n = std::pow (juce::jmax (0.0, (value - rng.start) / span), rng.skew);
    }

    const double i = (applyInversion && inverted) ? 1.0 : 0.0;
    return (1.0 - i) * n + (1.0 - n) * i;
}

double ParameterRange::convertFrom0to1 (double normalised, bool applyInversion) const noexcept
{
    if (passThrough)
        return normalised;

    const double i = (applyInversion && inverted) ? 1.0 : 0.0;
    const auto p = (1.0 - i) * normalised + (1.0 - normalised) * i;
    const auto span = rng.end - rng.start;

    if (span == 0.0)
        return rng.start;

    if (rng.skew == 1.0)
    {
        auto v = span * p + rng.start;

        if (rng.interval != 0.0)
            v -= intervalRemainder (v, rng.interval);

        return v;
    }

    // A position below 0 gives the start, as 0 does.
    return std::exp (std::log (juce::jmax (0.0, p)) / rng.skew) * span + rng.start;
}

bool ParameterRange::isIdentity() const noexcept
{
    return rng.start == 0.0 && rng.end == 1.0 && rng.skew == 1.0 && ! inverted;
}

bool ParameterRange::checkIfIdentity() noexcept
{
    passThrough = isIdentity();
    return passThrough;
}

bool ParameterRange::operator== (const ParameterRange& other) const noexcept
{
    return rng.start == other.rng.start && rng.end == other.rng.end && rng.skew == other.rng.skew
        && rng.interval == other.rng.interval && inverted == other.inverted;
}

//==============================================================================
juce::Array<juce::Identifier> ParameterRange::getRangeIds (bool includeValue, RangeIdentifier scheme)
{
    juce::Array<juce::Identifier> ids;

    switch (scheme)
    {
        case RangeIdentifier::nodalis:            ids = { "MinValue", "MaxValue", "StepSize", "SkewFactor" }; break;
        case RangeIdentifier::ScriptComponent:    ids = { "min", "max", "stepSize", "middlePosition" }; break;
        case RangeIdentifier::MidiAutomation:     ids = { "Start", "End", "Interval", "Skew" }; break;
        case RangeIdentifier::MidiAutomationFull: ids = { "FullStart", "FullEnd", "Interval", "Skew" }; break;
        default:                                  return ids;
    }

    if (includeValue)
        ids.add (valueId);

    return ids;
}

ParameterRange::RangeIdentifier ParameterRange::getRangeIdentifierFromName (const juce::String& name)
{
    for (auto scheme : { RangeIdentifier::ScriptComponent, RangeIdentifier::MidiAutomation, RangeIdentifier::MidiAutomationFull })
        if (getRangeIdentifierName (scheme) == name)
            return scheme;

    return RangeIdentifier::nodalis;
}

juce::String ParameterRange::getRangeIdentifierName (RangeIdentifier scheme)
{
    switch (scheme)
    {
        case RangeIdentifier::nodalis:            return "nodalis";
        case RangeIdentifier::ScriptComponent:    return "ScriptComponent";
        case RangeIdentifier::MidiAutomation:     return "MidiAutomation";
        case RangeIdentifier::MidiAutomationFull: return "MidiAutomationFull";
        default:                                  return {};
    }
}

double ParameterRange::getSkewForMidpoint (double start, double end, double mid) noexcept
{
    const auto proportion = (mid - start) / (end - start);

    // No skew puts a middle at or beyond either end at 0.5 (the formula
    // gives 0 or an infinity there); the range stays linear.
    if (! (proportion > 0.0 && proportion < 1.0))
        return 1.0;

    return std::log (0.5) / std::log (proportion);
}

//==============================================================================
double ParameterRange::nonEmptyEnd (double start, double end) noexcept
{
    if (start == end)
        end += 0.01;

    // Large bounds swallow the 0.01: the next larger number keeps a span.
    if (start == end)
        end = std::nextafter (end, std::numeric_limits<double>::infinity());

    return end;
}

ParameterRange ParameterRange::fromValueTree (const juce::ValueTree& tree, RangeIdentifier scheme)
{
    ParameterRange r;
    const auto ids = getRangeIds (false, scheme);

    if (ids.isEmpty() || ! tree.isValid())
        return r;

    // A property counts when it holds a finite number.
    auto read = [&tree] (const juce::Identifier& id, double& target)
    {
        if (! tree.hasProperty (id))
            return false;

        const auto v = ValueTreeReader::toDouble (tree[id], std::numeric_limits<double>::quiet_NaN());

        if (std::isnan (v))
            return false;

        target = v;
        return true;
    };

    double start = 0.0, end = 1.0;
    read (ids[0], start);
    read (ids[1], end);

    // Bounds whose span stays a finite number: beyond them the conversions
    // give infinite or NaN values.
    constexpr auto limit = std::numeric_limits<double>::max() / 2.0;
    start = juce::jlimit (-limit, limit, start);
    end = juce::jlimit (-limit, limit, end);

    end = nonEmptyEnd (start, end);

    if (scheme == RangeIdentifier::nodalis)
    {
        if (end < start)
        {
            std::swap (start, end);
            r.inverted = true;
        }
    }
    else
    {
        r.inverted = readFlag (tree[invertedId]);
    }

    double interval = 0.0, skew = 1.0;

    if (double v; read (ids[2], v))
        interval = juce::jlimit (0.0, 1.0, v);

    if (double v; read (ids[3], v))
    {
        if (scheme == RangeIdentifier::ScriptComponent)
            skew = getSkewForMidpoint (start, end, juce::jlimit (juce::jmin (start, end), juce::jmax (start, end), v));
        else
            skew = juce::jlimit (0.001, 100.0, v);
    }

    setRangeFields (r.rng, start, end, interval, skew);
    return r;
}

void ParameterRange::storeInValueTree (juce::ValueTree& tree, const ParameterRange& range, juce::UndoManager* um)
{
    const auto ids = getRangeIds (false, RangeIdentifier::nodalis);

    tree.setProperty (ids[0], range.inverted ? range.rng.end : range.rng.start, um);
    tree.setProperty (ids[1], range.inverted ? range.rng.start : range.rng.end, um);
    tree.setProperty (ids[2], range.rng.interval, um);
    tree.setProperty (ids[3], range.rng.skew, um);
}

ParameterRange ParameterRange::fromJSON (const juce::var& object, RangeIdentifier scheme)
{
    auto* o = object.getDynamicObject();

    if (o == nullptr)
        return {};

    juce::ValueTree tree ("Range");
    auto ids = getRangeIds (false, scheme);

    // Schemes 1 to 3 store the inversion beside the range.
    ids.add (invertedId);

    for (const auto& id : ids)
        if (o->hasProperty (id))
            tree.setProperty (id, o->getProperty (id), nullptr);

    return fromValueTree (tree, scheme);
}

void ParameterRange::storeInJSON (juce::var& object, const ParameterRange& range, RangeIdentifier scheme)
{
    if (object.getDynamicObject() == nullptr)
        object = juce::var (new juce::DynamicObject());

    auto* o = object.getDynamicObject();
    const auto ids = getRangeIds (false, scheme);

    if (ids.isEmpty())
        return;

    if (scheme == RangeIdentifier::nodalis)
    {
        o->setProperty (ids[0], range.inverted ? range.rng.end : range.rng.start);
        o->setProperty (ids[1], range.inverted ? range.rng.start : range.rng.end);
    }
    else
    {
        o->setProperty (ids[0], range.rng.start);
        o->setProperty (ids[1], range.rng.end);
        o->setProperty (invertedId, range.inverted);
    }

    o->setProperty (ids[2], range.rng.interval);
    o->setProperty (ids[3], scheme == RangeIdentifier::ScriptComponent ? range.convertFrom0to1 (0.5, false) : range.rng.skew);
}

namespace
{
// The property names a script's range object is read by.
namespace scriptIds
{
const juce::Identifier minValue ("MinValue"), maxValue ("MaxValue"), stepSizeUpper ("StepSize"), skewFactor ("SkewFactor");
const juce::Identifier min ("min"), max ("max"), stepSize ("stepSize"), middlePosition ("middlePosition");
const juce::Identifier start ("Start"), end ("End"), skew ("Skew");
} // namespace scriptIds
} // namespace

ParameterRange ParameterRange::fromScriptValue (const juce::var& value)
{
    ParameterRange r;
    auto* o = value.getDynamicObject();

    if (o == nullptr)
        return r;

    const auto& properties = o->getProperties();

    // A property counts when it holds a finite number.
    auto read = [&properties] (const juce::Identifier& id, double& target)
    {
        const auto* v = properties.getVarPointer (id);

        if (v == nullptr)
            return false;

        const auto d = ValueTreeReader::toDouble (*v, std::numeric_limits<double>::quiet_NaN());

        if (std::isnan (d))
            return false;

        target = d;
        return true;
    };

    if (const auto* v = properties.getVarPointer (invertedId))
        r.inverted = readFlag (*v);

    double start = 0.0, end = 1.0, interval = 0.0, skew = 1.0, middle = 0.0;
    bool hasSkew = false, hasMiddle = false;

    if (properties.contains (scriptIds::maxValue))
    {
        read (scriptIds::minValue, start);
        read (scriptIds::maxValue, end);
        read (scriptIds::stepSizeUpper, interval);
        hasSkew = read (scriptIds::skewFactor, skew);
    }
    else if (properties.contains (scriptIds::max))
    {
        read (scriptIds::min, start);
        read (scriptIds::max, end);
        read (scriptIds::stepSize, interval);
        hasMiddle = read (scriptIds::middlePosition, middle);
    }
    else if (properties.contains (scriptIds::start))
    {
        read (scriptIds::start, start);
        read (scriptIds::end, end);
        read (scriptIds::stepSizeUpper, interval);
        hasSkew = read (scriptIds::skew, skew);
    }

    // Bounds whose span stays a finite number.
    constexpr auto limit = std::numeric_limits<double>::max() / 2.0;
    start = juce::jlimit (-limit, limit, start);
    end = juce::jlimit (-limit, limit, end);

    if (hasSkew)
        skew = juce::jlimit (0.001, 100.0, skew);

    if (hasMiddle)
        skew = getSkewForMidpoint (start, end, middle);

    setRangeFields (r.rng, start, end, interval, skew);
    return r;
}

bool ParameterRange::isInvertedInTree (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return false;

    const auto ids = getRangeIds (false, RangeIdentifier::nodalis);
    return ValueTreeReader::toDouble (tree[ids[1]], 0.0) < ValueTreeReader::toDouble (tree[ids[0]], 0.0);
}

void ParameterRange::removeRangeProperties (juce::ValueTree& tree, juce::UndoManager* um)
{
    for (const auto& id : getRangeIds (false, RangeIdentifier::nodalis))
        tree.removeProperty (id, um);

    tree.removeProperty (enabledId, um);
}

juce::String ParameterRange::toString() const
{
    int decimals;

    if (rng.interval == 0.0)
    {
        const auto span = juce::jmax (rng.start, rng.end) - rng.start;
        decimals = span <= 2.0 ? 2 : 1;
    }
    else
    {
        // Truncated toward zero; the small offset keeps 0.01 at 2 where the
        // logarithm lands a hair below the whole number.
        const auto exact = -std::log10 (std::abs (rng.interval));
        decimals = std::isfinite (exact) ? (int) (exact + (exact >= 0.0 ? 1e-9 : -1e-9)) : 0;
    }

    auto format = [decimals] (double v) { return juce::String (v, juce::jmax (0, decimals)); };

    const auto first = inverted ? rng.end : rng.start;
    const auto last = inverted ? rng.start : rng.end;
    const auto middle = convertFrom0to1 (0.5, true);

    return "[" + format (first) + " - " + format (middle) + " - " + format (last) + "]";
}

//==============================================================================
ParameterData::ParameterData() noexcept = default;

ParameterData::ParameterData (const juce::String& name)
{
    setId (name);
}

ParameterData::ParameterData (const juce::String& name, const ParameterRange& range)
{
    setId (name);
    setRange (range);
}

ParameterData::ParameterData (const juce::ValueTree& parameterTree)
{
    const auto parent = parameterTree.getParent();
    index = parent.isValid() ? parent.indexOf (parameterTree) : -1;
    setId (parameterTree["ID"].toString());
    setRange (ParameterRange::fromValueTree (parameterTree, ParameterRange::RangeIdentifier::nodalis));
    defaultValue = narrow (vantor::ValueTreeReader::toDouble (parameterTree[valueId], 0.0));
}

bool ParameterData::setId (const juce::String& name) noexcept
{
    std::fill (std::begin (id), std::end (id), 0);

    const auto numBytes = name.getNumBytesAsUTF8();

    hasId = numBytes > 0 && numBytes < (size_t) IdSize;

    if (hasId)
        std::memcpy (id, name.toRawUTF8(), numBytes);

    return hasId;
}

ParameterRange ParameterData::toRange() const noexcept
{
    ParameterRange r (min, max, interval, skew);
    r.inverted = inverted;
    return r;
}

void ParameterData::setRange (const ParameterRange& range) noexcept
{
    min = narrow (range.rng.start);
    max = narrow (range.rng.end);

    // Distinct bounds that narrow to one float keep a span of one step.
    if (min == max && range.rng.start != range.rng.end)
    {
        if (max < FLT_MAX)
            max = std::nextafter (max, FLT_MAX);
        else
            min = std::nextafter (min, -FLT_MAX);
    }
    interval = narrow (range.rng.interval);
    skew = narrow (range.rng.skew);
    inverted = range.inverted;
}

void ParameterData::setParameterValueNames (const juce::StringArray& names)
{
    valueNames = names;

    if (names.size() >= 2)
        setRange (ParameterRange (0.0, (double) (names.size() - 1), 1.0, 1.0));
}

void ParameterData::setSkewForMidpoint (double mid) noexcept
{
    skew = narrow (ParameterRange::getSkewForMidpoint (min, max, mid));
}

juce::ValueTree ParameterData::createValueTree() const
{
    juce::ValueTree v ("Parameter");
    ParameterRange::storeInValueTree (v, toRange());
    v.setProperty ("ID", getId(), nullptr);
    v.setProperty (valueId, defaultValue, nullptr);
    v.setProperty ("DefaultValue", defaultValue, nullptr);
    return v;
}

} // namespace nodalis
