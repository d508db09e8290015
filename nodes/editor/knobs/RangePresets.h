#pragma once

// RangePresets: the named parameter ranges that a range editor offers to
// load, read once from "RangePresets.xml" in the "Vantor" folder of the
// user's application-data folder. A file that is missing, malformed or
// beyond the reader's size and depth limits is replaced by the ten
// built-in presets (written to the file; a failed write is not reported
// and leaves the list whole). A well-formed file gives one preset per
// child in file order, and nothing else: no children, no presets.
//
// A child whose "MinValue", "MaxValue", "StepSize" or "SkewFactor" holds
// something that is no finite number, or whose skew is not above 0, is
// left out of the list (the file is kept as it is): every preset that is
// offered gives a range that the knob, the connections and the audio side
// read alike. A child without "ID" has an empty name; missing range values
// are those ParameterRange::fromValueTree reads for them.
//
// createPreset appends to the list only; nothing of this class writes the
// file again once it exists.
//
// Threads: the message thread (the file is read and written there).

#include "core/tree/Processor.h"
#include "nodes/core/ParameterRange.h"

#include <vector>

namespace nodalis
{

class RangePresets
{
public:
    struct Preset : public vantor::RestorableObject
    {
        Preset() = default;

        // A "Range" tree: "ID" = name, then the range as
        // ParameterRange::storeInValueTree writes it.
        juce::ValueTree exportAsValueTree() const override;

        // The range (ParameterRange::fromValueTree) and "ID"; the index is
        // not read.
        void restoreFromValueTree (const juce::ValueTree& v) override;

        ParameterRange range;
        juce::String name;
        int index = 0;
    };

    // The largest presets file that is read.
    static constexpr size_t maxFileBytes = (size_t) 1 << 20;

    // Loads the file, or writes the built-in list when it cannot be read.
    RangePresets();

    // Appends a preset made from the range; with s < centre < max (s, e)
    // its skew puts the centre at the middle of the normalised range.
    // Returns the new preset; the file is not written.
    const Preset& createPreset (const juce::String& name, const ParameterRange& range, double centreValue);

    // "<application data>/Vantor/RangePresets.xml" (an empty file without
    // an application-data folder).
    static juce::File getPresetFile();

    // The skew the centring step gives (the given skew when c does not lie
    // strictly inside the range).
    static double getCentredSkew (const ParameterRange& range, double centreValue);

    // Whether a stored child gives a preset: every range number it holds is
    // finite and a stored skew is above 0.
    static bool isUsable (const juce::ValueTree& child);

    const std::vector<Preset>& getPresets() const noexcept { return presets; }
    int getNumPresets() const noexcept { return (int) presets.size(); }

private:
    void createDefaultPresets();

    juce::File file;
    std::vector<Preset> presets;

    JUCE_DECLARE_NON_COPYABLE (RangePresets)
};

} // namespace nodalis
