// The cost of one voice of the first instrument: the test preset
// tools/data/test-wave-filter-gain.json (the waveform generator with its
// AHDSR, the polyphonic filter and the simple gain) in the plug-in's
// processor, with 32 or 128 held voices (notes 0 ... 127), rendered in host
// blocks of 512 samples at 44.1 kHz (HeldVoicesBench.h). The figure is the
// time per voice and sample frame ("perVoiceFrame").
//
// Under callgrind only renderHeldVoiceBlocks is counted, so that the
// instructions per voice-frame compare with other sampler engines measured
// the same way: `bench/callgrind-voices` runs it and prints them
// (README.md). "voiceFrames" is the number of voice-frames that function
// rendered in this process, for that division.

#include "bench/voices/HeldVoicesBench.h"
#include "core/tree/effects/EffectProcessorChain.h"

namespace
{

using namespace vantor;

// Every voice-frame renderHeldVoiceBlocks rendered in this process.
std::atomic<double> renderedVoiceFrames { 0.0 };

} // namespace

// The measured part: one host block with the voices held (kept out of line,
// callgrind counts inside it only).
__attribute__ ((noinline)) void renderHeldVoiceBlocks (FrontendProcessor& processor, juce::AudioBuffer<float>& audio,
                                                       juce::MidiBuffer& midi)
{
    processor.processBlock (audio, midi);
}

namespace
{

void instrumentVoices (benchmark::State& state)
{
    bench::runHeldVoices (state, { "test-wave-filter-gain.json", "WaveSynth",
                                   [] (ModulatorSynth& wave)
                                   {
                                       return wave.getEffectChain()->getHandler()->getNumProcessors() == 2
                                                  ? juce::String() : juce::String ("the test preset did not build its instrument");
                                   },
                                   {}, renderHeldVoiceBlocks, renderedVoiceFrames });
}

} // namespace

BENCHMARK (instrumentVoices)->Arg (32)->Arg (128)->Unit (benchmark::kMicrosecond);
