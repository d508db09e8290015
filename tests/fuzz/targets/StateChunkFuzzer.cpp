// libFuzzer target: the input is a host state chunk. It is restored into one
// plug-in instance (built once, with a generator "Synth" that stored MIDI
// mappings and module states can name), the restored state is written out
// again and restored a second time, and a block is rendered in between.
// The input also goes through the checked tree reader on its own. Whatever
// the bytes, this must end without a crash, a leak or undefined behaviour.
//
// Run with scripts/fuzz state_chunk_fuzzer <seconds>.

#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/threads/LockFreeDispatcher.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "frontend/presets/ModuleStateManager.h"
#include "core/compression/ValueTreeReader.h"
#include "project/EmbeddedProject.h"
#include "tests/fuzz/FuzzEnvironment.h"

#include <cstdint>
#include <limits>
#include <memory>

namespace
{

using namespace vantor;

// A generator without voices: something for the stored states to name.
class SilentGenerator : public ModulatorSynth
{
public:
    SilentGenerator (MainController* mc, const juce::String& id) : ModulatorSynth (mc, id, 1)
    {
        finaliseModulationChains();
    }

    juce::Identifier getType() const override { return juce::Identifier ("SilentGenerator"); }
    juce::String getDescription() const override { return "Renders nothing."; }

    void renderNextBlockWithModulators (juce::AudioSampleBuffer&, const VantorEventBuffer&) override {}
};

struct Instance
{
    Instance()
    {
        fuzz::prepareEnvironment ("corvane-state-chunk-fuzzer");

        processor.reset (FrontendProcessor::create (EmbeddedProject::open()));

        auto* synth = new SilentGenerator (processor.get(), "Synth");
        processor->getRootChain()->getHandler()->add (synth, nullptr);
        processor->getModuleStateManager().addModule ("Synth", synth);

        processor->prepareToPlay (44100.0, 256);
    }

    void renderBlock()
    {
        juce::AudioSampleBuffer audio (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 8);
        processor->processBlock (audio, midi);
    }

    std::unique_ptr<FrontendProcessor> processor;
};

Instance& instance()
{
    static Instance i;
    return i;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& i = instance();

    ValueTreeReader::read (data, size);

    i.processor->setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));
    i.renderBlock();

    juce::MemoryBlock saved;
    i.processor->getStateInformation (saved);
    i.processor->setStateInformation (saved.getData(), (int) saved.getSize());
    i.renderBlock();

    // Work the restore queued for the message thread, and what the restore
    // and the blocks posted to the message loop.
    i.processor->getLockFreeDispatcher().timerCallback();
    fuzz::settle (*i.processor);
    return 0;
}
