// The cost of one network voice against one voice of the first instrument:
// the test preset tools/data/test-network-synth.json (the scripted
// synthesiser whose node network of oscillator, filter, AHDSR and voice
// manager renders each voice, ended through its voice killer) in the
// plug-in's processor, with 32 or 128 held voices, rendered exactly as
// InstrumentVoicesBench.cpp renders the first instrument (HeldVoicesBench.h).
// Run with --benchmark_filter='instrumentVoices|networkVoices' for both; the
// targets are at most 1.3 times the first instrument's time per voice-frame
// and at most 1.5 times its instructions (below).
//
// Under callgrind only renderHeldNetworkVoiceBlocks is counted:
// `bench/callgrind-voices network` prints the instructions per voice-frame
// of both and their ratio.

#include "bench/voices/HeldVoicesBench.h"
#include "scripting/processors/JavascriptSynthesiser.h"
#include "tests/frontend/NetworkSynthSupport.h"

namespace
{

using namespace vantor;

std::atomic<double> renderedNetworkVoiceFrames { 0.0 };

} // namespace

// The measured part (kept out of line, callgrind counts inside it only).
__attribute__ ((noinline)) void renderHeldNetworkVoiceBlocks (FrontendProcessor& processor, juce::AudioBuffer<float>& audio,
                                                              juce::MidiBuffer& midi)
{
    processor.processBlock (audio, midi);
}

namespace
{

void networkVoices (benchmark::State& state)
{
    bench::runHeldVoices (state, { test::networksynth::presetName, "ScriptSynth",
                                   [] (ModulatorSynth& s)
                                   {
                                       auto* synth = dynamic_cast<JavascriptSynthesiser*> (&s);
                                       return synth != nullptr && synth->getActiveNetwork() != nullptr
                                                  ? juce::String() : juce::String ("the test preset did not build its network");
                                   },
                                   [] (ModulatorSynth& s, int numVoices)
                                   {
                                       return static_cast<JavascriptSynthesiser&> (s).getActiveVoiceList().getNumActiveVoices() == numVoices;
                                   },
                                   renderHeldNetworkVoiceBlocks, renderedNetworkVoiceFrames });
}

} // namespace

BENCHMARK (networkVoices)->Arg (32)->Arg (128)->Unit (benchmark::kMicrosecond);
