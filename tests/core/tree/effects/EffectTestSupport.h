#pragma once

// Small effects of the three kinds for the tests of the effect bases and the
// effect chain. Each multiplies its input by a settable factor, owns one
// modulation chain ("<id> Gain", its only child), can claim a tail and
// suspension, counts what it is asked to do and, with a shared log, notes
// its id for each step ("prepare", "chains", "apply", "event", "start",
// "stop", "reset") in the order the steps happen. A factory creates them so
// that chains can be restored.

#include "core/tree/effects/EffectProcessorChain.h"
#include "core/tree/effects/MasterEffectProcessor.h"
#include "core/tree/effects/MonophonicEffectProcessor.h"
#include "core/tree/effects/VoiceEffectProcessor.h"

#include <string>
#include <utility>
#include <vector>

namespace vantor::test
{

using EffectLog = std::vector<std::string>;

// What every test effect shares: the flags, counters and the log.
struct EffectProbe
{
    void note (const Processor& p, const char* step) const
    {
        if (log != nullptr)
            log->push_back (p.getId().toStdString() + ":" + step);
    }

    float factor = 0.5f;
    bool tail = false;
    bool suspendable = false;
    int numApplyCalls = 0;
    int numClearTailCalls = 0;
    int numPrepareCalls = 0;
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    std::vector<std::pair<int, int>> applyRanges; // (start, length), voice effects: per call
    EffectLog* log = nullptr;
};

// The module plumbing shared by the three test kinds: one gain chain as the
// only child, no parameters.
template <class Base>
class TestEffect : public Base,
                   public EffectProbe
{
public:
    template <class... Args>
    TestEffect (const juce::Identifier& typeId, MainController* mc, const juce::String& id, Args... args)
        : Base (mc, id, args...), type (typeId)
    {
        this->modChains += { this, id + " Gain", ModulatorChain::BufferedChain::Normal, Modulation::GainMode };
        this->finaliseModulationChains();
    }

    juce::Component* createEditor() override { return nullptr; }
    juce::Identifier getType() const override { return type; }
    juce::String getDescription() const override { return "An effect for tests."; }
    float getAttribute (int) const override { return 0.0f; }
    void setInternalAttribute (int, float) override {}

    Processor* getChildProcessor (int index) override { return index == 0 ? this->modChains.getChain (0) : nullptr; }
    const Processor* getChildProcessor (int index) const override { return const_cast<TestEffect*> (this)->getChildProcessor (index); }
    int getNumChildProcessors() const override { return 1; }
    int getNumInternalChains() const override { return 1; }

    bool hasTail() const override { return tail; }
    bool isSuspendedOnSilence() const override { return suspendable; }
    void clearTail() override { ++numClearTailCalls; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override
    {
        ++numPrepareCalls;
        preparedRate = sampleRate;
        preparedBlockSize = samplesPerBlock;
        note (*this, "prepare");
        Base::prepareToPlay (sampleRate, samplesPerBlock);
    }

    void renderAllChains (juce::AudioSampleBuffer& b, int startSample, int numSamples) override
    {
        note (*this, "chains");
        Base::renderAllChains (b, startSample, numSamples);
    }

    void handleVantorEvent (const VantorEvent& e) override
    {
        note (*this, "event");
        Base::handleVantorEvent (e);
    }

    ModulatorChain::BufferedChain& gainEntry() { return this->getModulationChains()[0]; }

protected:
    void multiply (juce::AudioSampleBuffer& b, int startSample, int numSamples)
    {
        ++numApplyCalls;
        applyRanges.emplace_back (startSample, numSamples);
        note (*this, "apply");

        for (int c = 0; c < b.getNumChannels(); ++c)
            b.applyGain (c, startSample, numSamples, factor);
    }

private:
    const juce::Identifier type;
};

class TestMasterEffect : public TestEffect<MasterEffectProcessor>
{
public:
    TestMasterEffect (MainController* mc, const juce::String& id) : TestEffect ("TestMasterEffect", mc, id) {}

    void applyEffect (juce::AudioSampleBuffer& b, int startSample, int numSamples) override
    {
        lastNumChannels = b.getNumChannels();
        multiply (b, startSample, numSamples);
    }

    void startMonophonicVoice() override { note (*this, "start"); MasterEffectProcessor::startMonophonicVoice(); }
    void stopMonophonicVoice() override { note (*this, "stop"); MasterEffectProcessor::stopMonophonicVoice(); }
    void resetMonophonicVoice() override { note (*this, "reset"); MasterEffectProcessor::resetMonophonicVoice(); }

    int lastNumChannels = 0;
};

class TestVoiceEffect : public TestEffect<VoiceEffectProcessor>
{
public:
    TestVoiceEffect (MainController* mc, const juce::String& id, int numVoices) : TestEffect ("TestVoiceEffect", mc, id, numVoices) {}

    void applyEffect (int voiceIndex, juce::AudioSampleBuffer& b, int startSample, int numSamples) override
    {
        voicesApplied.push_back (voiceIndex);
        multiply (b, startSample, numSamples);
    }

    void renderChainsForBlock (int startSample, int numSamples) override
    {
        ++numBlockPasses;
        note (*this, "block");
        VoiceEffectProcessor::renderChainsForBlock (startSample, numSamples);
    }

    void startVoice (int voiceIndex, const VantorEvent& e) override { note (*this, "start"); VoiceEffectProcessor::startVoice (voiceIndex, e); }
    void stopVoice (int voiceIndex) override { note (*this, "stop"); VoiceEffectProcessor::stopVoice (voiceIndex); }
    void reset (int voiceIndex) override { note (*this, "reset"); VoiceEffectProcessor::reset (voiceIndex); }

    std::vector<int> voicesApplied;
    int numBlockPasses = 0;
};

class TestMonoEffect : public TestEffect<MonophonicEffectProcessor>
{
public:
    TestMonoEffect (MainController* mc, const juce::String& id) : TestEffect ("TestMonoEffect", mc, id) {}

    void applyEffect (juce::AudioSampleBuffer& b, int startSample, int numSamples) override { multiply (b, startSample, numSamples); }

    void startMonophonicVoice() override { note (*this, "start"); MonophonicEffectProcessor::startMonophonicVoice(); }
    void stopMonophonicVoice() override { note (*this, "stop"); MonophonicEffectProcessor::stopMonophonicVoice(); }
    void resetMonophonicVoice() override { note (*this, "reset"); MonophonicEffectProcessor::resetMonophonicVoice(); }
};

// Creates "TestVoiceEffect" (0), "TestMonoEffect" (1) and "TestMasterEffect"
// (2) for the owner's controller (voice effects with 8 voices).
class TestEffectFactory : public FactoryType
{
public:
    explicit TestEffectFactory (Processor* owner) : FactoryType (owner)
    {
        types.add ({ "TestVoiceEffect", "Test Voice Effect" });
        types.add ({ "TestMonoEffect", "Test Mono Effect" });
        types.add ({ "TestMasterEffect", "Test Master Effect" });
    }

    Processor* createProcessor (int typeIndex, const juce::String& id) override
    {
        auto* mc = getOwner() != nullptr ? getOwner()->getMainController() : nullptr;

        switch (typeIndex)
        {
            case 0: return new TestVoiceEffect (mc, id, 8);
            case 1: return new TestMonoEffect (mc, id);
            case 2: return new TestMasterEffect (mc, id);
            default: return nullptr;
        }
    }

    const juce::Array<TypeEntry>& getTypeList() const override { return types; }

private:
    juce::Array<TypeEntry> types;
};

// A buffer of numChannels x numSamples filled with a constant.
inline juce::AudioSampleBuffer constantBuffer (int numChannels, int numSamples, float value)
{
    juce::AudioSampleBuffer b (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, numSamples);

    return b;
}

} // namespace vantor::test
