#pragma once

// Parameter declarations and ranges of built-in node types.
//
// ParameterRange: the double-precision range that node parameters,
// connections, global cables and several script objects use to convert
// between a value and its normalised position 0..1 (start, end, interval,
// skew, an inversion flag and a pass-through flag), and its persistence in
// value trees and JSON objects under four sets of property names:
//
//   scheme              start        end          interval    fourth entry
//   0 nodalis           "MinValue"   "MaxValue"   "StepSize"  "SkewFactor"
//   1 ScriptComponent   "min"        "max"        "stepSize"  "middlePosition"
//   2 MidiAutomation    "Start"      "End"        "Interval"  "Skew"
//   3 MidiAutomationFull"FullStart"  "FullEnd"    "Interval"  "Skew"
//
// Scheme 0 stores an inverted range by swapping start and end; the other
// schemes store "Inverted". Under scheme 1 the fourth entry is the value at
// the middle position (0.5), not the skew.
//
// ParameterData: one parameter of a node type as the node declares it (name,
// range as floats, default value, the setter the network calls, names of
// discrete values). A node type lists its parameters as an array of these
// records; the network turns the list into its parameters.
//
// Stored trees and JSON objects are untrusted: every number is read through
// the checked reader's conversions (a missing, infinite or NaN number counts
// as missing), the interval is limited to 0..1 and a stored skew to
// 0.001..100 (a skew that follows from a middle position inside the range is
// not limited: one close to an end gives a skew beyond those bounds; a
// middle position at or beyond an end leaves the skew 1).
// The conversions limit only what would give no number: values outside the
// range give positions outside 0..1, except below the start under a skew
// (position 0); a range whose start equals its end converts to 0 and back
// to its start.
//
// Threads: the types are plain values without locks; each object belongs to
// the thread that uses it. The conversions allocate nothing and may run on
// the audio thread; reading and writing trees and JSON objects allocate.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cmath>

namespace nodalis
{

struct ParameterRange
{
    // The range-id schemes (the value is the scheme number).
    enum class RangeIdentifier : int
    {
        nodalis = 0,
        ScriptComponent = 1,
        MidiAutomation = 2,
        MidiAutomationFull = 3
    };

    // Start 0, end 1, interval 0, skew 1, not inverted, not pass-through.
    ParameterRange() noexcept;

    // start .. end with interval and skew as given (no checks).
    ParameterRange (double start, double end, double interval = 0.0, double skew = 1.0) noexcept;

    // Pass-through: the input. Skew 1: (value - start) / span, with an
    // interval the value is first cut down to a multiple of the interval
    // (counted from 0). Other skews: ((value - start) / span)^skew with the
    // proportion taken as 0 below the start, without the interval. A range
    // without span gives 0. With applyInversion on an inverted range the
    // result is mirrored (1 - n).
    double convertTo0to1 (double value, bool applyInversion) const noexcept;

    // The inverse: mirrored first when applyInversion and inverted; skew 1:
    // span * p + start snapped down to the interval; other skews:
    // exp(log(p) / skew) * span + start with p taken as 0 below 0. A range
    // without span gives its start.
    double convertFrom0to1 (double normalised, bool applyInversion) const noexcept;

    // Start 0, end 1, skew 1 and not inverted (the interval is not looked at).
    bool isIdentity() const noexcept;

    // passThrough = isIdentity(); returns it.
    bool checkIfIdentity() noexcept;

    // Start, end, skew, interval and the inversion flag are equal.
    bool operator== (const ParameterRange& other) const noexcept;
    bool operator!= (const ParameterRange& other) const noexcept { return ! (*this == other); }

    // The scheme's four names (start, end, interval, fourth entry), then
    // "Value" when includeValue is true; empty for other scheme numbers.
    static juce::Array<juce::Identifier> getRangeIds (bool includeValue, RangeIdentifier scheme);

    // The scheme a script names ("nodalis", "ScriptComponent",
    // "MidiAutomation", "MidiAutomationFull"); any other name gives scheme 0.
    static RangeIdentifier getRangeIdentifierFromName (const juce::String& name);
    static juce::String getRangeIdentifierName (RangeIdentifier scheme);

    // Reads a range: start 0 and end 1 when missing; start and end limited
    // to half the largest double (so that the span stays finite); equal
    // start and end widen the end by 0.01 (by the next larger number where
    // 0.01 is lost in the magnitude); scheme 0 turns a range stored backwards into an
    // inverted one, the other schemes read "Inverted"; the interval (when
    // stored) is limited to 0..1; the fourth entry (when stored) is the skew
    // limited to 0.001..100, or under scheme 1 the middle position (limited
    // into the range), from which the skew follows.
    static ParameterRange fromValueTree (const juce::ValueTree& tree, RangeIdentifier scheme = RangeIdentifier::nodalis);

    // The end that reading gives a range: end itself, or for equal start and
    // end the end widened by 0.01 (the next larger number where 0.01 is lost
    // in the magnitude). Editors that draw a range with equal ends use it.
    static double nonEmptyEnd (double start, double end) noexcept;

    // Writes the range under scheme 0 (start and end swapped when inverted,
    // no "Inverted" property), each property through the undo manager (may
    // be null).
    static void storeInValueTree (juce::ValueTree& tree, const ParameterRange& range, juce::UndoManager* um = nullptr);

    // Reads the scheme's four properties and "Inverted" of a JSON object
    // through fromValueTree; a variant that is no object gives the default
    // range.
    static ParameterRange fromJSON (const juce::var& object, RangeIdentifier scheme);

    // Writes the range into the object (a variant that is no object becomes
    // a new one): scheme 0 as storeInValueTree; other schemes start, end and
    // "Inverted"; then the interval and the fourth entry (the skew, or under
    // scheme 1 the value at 0.5 without inversion).
    static void storeInJSON (juce::var& object, const ParameterRange& range, RangeIdentifier scheme);

    // Reads the range a script describes with an object, by the first of
    // these forms whose test property it holds (missing properties keep the
    // defaults start 0, end 1, interval 0, skew 1):
    //   "MaxValue": "MinValue", "MaxValue", "StepSize", "SkewFactor";
    //   "max":      "min", "max", "stepSize", and the skew that puts
    //               "middlePosition" at 0.5 (see getSkewForMidpoint);
    //   "Start":    "Start", "End", "StepSize", "Skew".
    // "Inverted" (any form) sets the inversion flag. Start and end are kept
    // as given, backwards or equal (no swap, no widening), limited to half
    // the largest double; a skew is limited to 0.001..100; a property
    // without a finite number counts as missing. Any other value (no object,
    // an object without those properties) gives the default range. Reading
    // allocates nothing unless "Inverted" holds a text.
    static ParameterRange fromScriptValue (const juce::var& value);

    // False for an invalid tree, else whether "MaxValue" is below "MinValue"
    // (missing as 0).
    static bool isInvertedInTree (const juce::ValueTree& tree);

    // Removes the four scheme-0 properties and "Enabled".
    static void removeRangeProperties (juce::ValueTree& tree, juce::UndoManager* um = nullptr);

    // "[first - middle - last]": first is the start (the end when inverted),
    // middle the value at 0.5 with inversion, each with a fixed count of
    // decimals (without interval: 2 when the span is at most 2, else 1; with
    // an interval: -log10(interval) truncated, where a count of 0 or less
    // uses the number's shortest form).
    juce::String toString() const;

    // The skew that puts mid at the normalised position 0.5 of start .. end:
    // ln 0.5 / ln ((mid - start) / (end - start)). A middle that is not
    // strictly between start and end, where no skew puts it at 0.5, and a
    // range without span give 1 (linear).
    static double getSkewForMidpoint (double start, double end, double mid) noexcept;

    juce::NormalisableRange<double> rng;
    bool inverted = false;
    bool passThrough = false;
};

struct ParameterData
{
    // The setter: a plain function taking the object and the new value.
    struct Callback
    {
        using Function = void (*) (void* object, double newValue);

        Callback() noexcept = default;
        Callback (void* o, Function f) noexcept : obj (o), function (f) {}

        bool isValid() const noexcept { return obj != nullptr && function != nullptr; }

        // Calls the setter when both parts are set and the value is a
        // finite number (no setter sees NaN or an infinity).
        void call (double newValue) const
        {
            if (isValid() && std::isfinite (newValue))
                function (obj, newValue);
        }

        void* obj = nullptr;
        Function function = nullptr;
    };

    static constexpr int IdSize = 32;

    // Index -1, empty id, range 0..1, skew 1, interval 0, default 0.
    ParameterData() noexcept;

    // As above with the name stored through setId.
    explicit ParameterData (const juce::String& name);

    // As above, then the range's start, end, interval, skew and inversion.
    ParameterData (const juce::String& name, const ParameterRange& range);

    // From a node parameter's "Parameter" tree: index = the tree's position
    // in its parent (-1 without one), the name from "ID", the range under
    // scheme 0, the default value from "Value".
    explicit ParameterData (const juce::ValueTree& parameterTree);

    // Copies the name's UTF-8 bytes (zero-terminated, the rest zero) when it
    // is not empty and shorter than 32 bytes; otherwise empties the id and
    // returns false.
    bool setId (const juce::String& name) noexcept;
    juce::String getId() const { return juce::String::fromUTF8 (id); }

    ParameterRange toRange() const noexcept;

    // Narrows the range into the float fields (values beyond the float range
    // are limited to it; distinct bounds that narrow to one float are kept
    // one float step apart).
    void setRange (const ParameterRange& range) noexcept;

    // Stores the names; with at least two names the range becomes
    // 0 .. names - 1, interval 1, skew 1, not inverted.
    void setParameterValueNames (const juce::StringArray& names);

    // The skew that puts mid at the normalised position 0.5 (1 when mid is
    // not strictly between min and max).
    void setSkewForMidpoint (double mid) noexcept;

    // A "Parameter" tree: the range under scheme 0, "ID", and "Value" and
    // "DefaultValue" = the default value.
    juce::ValueTree createValueTree() const;

    int index = -1;
    char id[IdSize] = {};
    float min = 0.0f;
    float max = 1.0f;
    float defaultValue = 0.0f;
    float skew = 1.0f;
    float interval = 0.0f;
    bool inverted = false;
    bool hasId = false;
    Callback callback;
    juce::StringArray valueNames;
};

// The declaration list of a node type (copied element by element).
using ParameterDataList = juce::Array<ParameterData>;

} // namespace nodalis
