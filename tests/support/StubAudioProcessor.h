/*
 * Answers the pure virtuals of juce::AudioProcessor with empty bodies or fixed values, so a test
 * class can derive from it and override only what it needs.
 */
#pragma once

// An audio processor that does nothing, for test controllers that must also
// be the plug-in's processor (latency, suspension). Any thread, as JUCE's.

#include <juce_audio_processors/juce_audio_processors.h>

namespace vantor::test
{

class StubAudioProcessor : public juce::AudioProcessor
{
public:
    StubAudioProcessor() = default;
    // Hands a channel layout to the base class, for tests that depend on particular buses.
    explicit StubAudioProcessor (const BusesProperties& buses) : juce::AudioProcessor (buses) {}

    const juce::String getName() const override { return "Test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    // Leaves the buffer as it came, so input samples pass through unchanged instead of turning to
    // silence.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    // Null agrees with hasEditor() returning false; change the two together.
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

} // namespace vantor::test
