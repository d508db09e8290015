#pragma once

// The plug-in's audio processor until the engine's front-end processor takes
// its place: a synth named "Corvane" with MIDI input and a stereo output that
// renders silence and keeps no state.
//
// Threads: processBlock on the host's audio thread; everything else on the
// message thread.

#include <juce_audio_processors/juce_audio_processors.h>

namespace vantor
{

class SilentProcessor : public juce::AudioProcessor
{
public:
    SilentProcessor();

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SilentProcessor)
};

} // namespace vantor
