#pragma once

// The network synthesiser's preset (tools/data/test-network-synth.json), as
// the front-end and end-to-end tests use it: its id, the id of its
// generator, and the edit of its script that moves every node inside
// chain > modchain > midichain "midi" (the modchain runs its children at an
// eighth of the rate, which they refuse: error 7).

#include <juce_core/juce_core.h>

namespace vantor::test::networksynth
{

inline constexpr const char* presetName = "test-network-synth.json";
inline constexpr const char* synthId = "Network Synth";

inline juce::String nodesInsideAModchain (juce::String script)
{
    return script.replace ("const var osc = dsp.createAndAdd(\"core.oscillator\", \"osc\", \"dsp\");",
                           "const var midi = dsp.createAndAdd(\"container.midichain\", \"midi\", dsp.createAndAdd(\"container.modchain\", \"mod\", \"dsp\"));\n"
                           "const var osc = dsp.createAndAdd(\"core.oscillator\", \"osc\", midi);")
                 .replace ("\"lp\", \"dsp\")", "\"lp\", midi)")
                 .replace ("\"env\", \"dsp\")", "\"env\", midi)")
                 .replace ("\"vm\", \"dsp\")", "\"vm\", midi)");
}

} // namespace vantor::test::networksynth
