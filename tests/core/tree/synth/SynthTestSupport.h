#pragma once

// A small sound generator for the tests of the generator base: a sine voice
// (one sine per note, the same on both channels, at the note's frequency),
// a sound that applies to every note, and the generator that owns them.
// Hooks let a test see the order of event handling and sub-block rendering.
// A controller with the global settings lets the voice-amount setting vary.

#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/synth/ModulatorSynthVoice.h"
#include "frontend/settings/GlobalSettingManager.h"
#include "frontend/threads/KillStateHandler.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/core/tree/modulation/ModulationTestSupport.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

namespace vantor::test
{

class SineSound : public ModulatorSynthSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
    bool appliesToVelocity (int) override { return true; }
};

// uptime counts cycles: sample i of the note is sin (2 pi uptime).
class SineVoice : public ModulatorSynthVoice
{
public:
    using ModulatorSynthVoice::ModulatorSynthVoice;

    static double frequencyOf (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

    void startNote (int note, float velocity, juce::SynthesiserSound* sound, int pitchWheel) override
    {
        ModulatorSynthVoice::startNote (note, velocity, sound, pitchWheel);
        uptimeDelta = frequencyOf (note + getTransposeAmount()) / getSampleRate();
        startPitchWheel = pitchWheel;
    }

    // The pitch-wheel position the synthesiser gave the last note.
    int startPitchWheel = -1;

    // Set by a test: the voice counts as worked on by another thread.
    std::atomic<bool> busyOffThread { false };
    bool isBusyOffAudioThread() const noexcept override { return busyOffThread.load(); }

    void calculateBlock (int startSample, int numSamples) override
    {
        const auto* pitch = getOwnerSynth()->getVoicePitchValues();
        auto* left = voiceBuffer.getWritePointer (0);
        auto* right = voiceBuffer.getWritePointer (1);

        for (int i = startSample; i < startSample + numSamples; ++i)
        {
            left[i] = right[i] = (float) std::sin (juce::MathConstants<double>::twoPi * uptime);
            uptime += uptimeDelta * (pitch != nullptr ? (double) pitch[i] : 1.0);
        }

        applyGainModulation (startSample, numSamples);
        getOwnerSynth()->getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);
    }
};

class SineSynth : public ModulatorSynth
{
public:
    SineSynth (MainController* mc, const juce::String& id, int numVoices, juce::Identifier typeId = "TestSineSynth")
        : ModulatorSynth (mc, id, numVoices), type (typeId)
    {
        for (int i = 0; i < numVoices; ++i)
            addVoice (new SineVoice (this));

        addSound (new SineSound());
        finaliseModulationChains();
    }

    juce::Identifier getType() const override { return type; }
    juce::String getDescription() const override { return "A sine generator for tests."; }

    bool requiresGainEnvelope() const override { return needsGainEnvelope; }

    void distributeEvent (const VantorEvent& e) override
    {
        if (onEvent)
            onEvent (e);

        ModulatorSynth::distributeEvent (e);
    }

    void preVoiceRendering (int startSample, int numSamples) override
    {
        if (onSubBlock)
            onSubBlock (startSample, numSamples);

        ModulatorSynth::preVoiceRendering (startSample, numSamples);
    }

    // A gain envelope that holds every voice until its note-off.
    TestEnvelope& addHoldEnvelope()
    {
        auto* env = new TestEnvelope (getMainController(), "Hold", getVoiceAmount(), Modulation::GainMode);
        getGainChain()->getHandler()->add (env, nullptr);
        return *env;
    }

    SineVoice* voice (int index) const { return dynamic_cast<SineVoice*> (getVoiceUnlocked (index)); }

    bool needsGainEnvelope = true;
    std::function<void (const VantorEvent&)> onEvent;
    std::function<void (int, int)> onSubBlock;

private:
    const juce::Identifier type;
};

// A controller whose global settings the generators read.
class SettingsController : public GlobalSettingManager,
                           public TreeTestController
{
};

inline VantorEvent noteOnAt (int note, std::uint16_t eventId, int timestamp, int channel = 1)
{
    VantorEvent e (VantorEvent::Type::NoteOn, (std::uint8_t) note, 100, (std::uint8_t) channel);
    e.setEventId (eventId);
    e.setTimestamp (timestamp);
    return e;
}

inline VantorEvent noteOffAt (int note, std::uint16_t eventId, int timestamp, int channel = 1)
{
    VantorEvent e (VantorEvent::Type::NoteOff, (std::uint8_t) note, 0, (std::uint8_t) channel);
    e.setEventId (eventId);
    e.setTimestamp (timestamp);
    return e;
}

// Renders one block of numSamples into a fresh stereo buffer (cleared
// first) and returns it.
inline juce::AudioSampleBuffer renderBlock (ModulatorSynth& synth, int numSamples, std::initializer_list<VantorEvent> events = {})
{
    VantorEventBuffer buffer;

    for (const auto& e : events)
        buffer.addEvent (e);

    juce::AudioSampleBuffer out (2, numSamples);
    out.clear();
    synth.renderNextBlockWithModulators (out, buffer);
    return out;
}

// numSamples of both channels, rendered in blocks of blockSize; the events
// go into the first block.
inline juce::AudioSampleBuffer renderInBlocks (ModulatorSynth& synth, int numSamples, int blockSize,
                                               std::initializer_list<VantorEvent> events = {})
{
    juce::AudioSampleBuffer out (2, numSamples);
    out.clear();

    for (int pos = 0; pos < numSamples; pos += blockSize)
    {
        const auto n = juce::jmin (blockSize, numSamples - pos);
        auto block = pos == 0 ? renderBlock (synth, n, events) : renderBlock (synth, n);

        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, pos, block, c, 0, n);
    }

    return out;
}

// Puts the thread guard into its running state, as the first audio block
// does: from then on the generators handle every event.
inline void startEngine (MainController& mc)
{
    mc.getKillStateHandler().checkBeforeBlock();
}

} // namespace vantor::test
