#pragma once

// A controller whose root is the engine's root chain ("Master Chain", 256
// voices). The root's sound-generator factory is a test factory that knows
// "TestSineSynth": the test sine generator, whose gain chain creates the test
// modulators ("TestEnvelope" holds a voice until its note-off), so a preset
// tree can be restored through the factories as a product preset is.

#include "core/tree/ModulatorSynthChain.h"
#include "frontend/GlobalSettingManager.h"
#include "tests/core/tree/synth/SynthTestSupport.h"

#include <memory>

namespace vantor::test
{

class TestSynthFactory : public FactoryType
{
public:
    explicit TestSynthFactory (Processor* owner, int numVoices = 8)
        : FactoryType (owner), voices (numVoices)
    {
        types.add ({ "TestSineSynth", "Test Sine Synth" });
    }

    // The generator's gain chain creates the test modulators.
    static SineSynth* createSine (MainController* mc, const juce::String& id, int numVoices)
    {
        auto* s = new SineSynth (mc, id, numVoices);
        s->getGainChain()->setFactoryType (new TestModulatorFactory (s->getGainChain(), numVoices, Modulation::GainMode));
        return s;
    }

    Processor* createProcessor (int typeIndex, const juce::String& id) override
    {
        if (typeIndex != 0 || getOwner() == nullptr)
            return nullptr;

        return createSine (getOwner()->getMainController(), id, voices);
    }

    const juce::Array<TypeEntry>& getTypeList() const override { return types; }

private:
    juce::Array<TypeEntry> types;
    const int voices;
};

class RootTestController : public GlobalSettingManager,
                           public MainController
{
public:
    RootTestController()
        : root (std::make_unique<ModulatorSynthChain> (this, "Master Chain", 256))
    {
        root->setFactoryType (new TestSynthFactory (root.get()));
        setMacroChain (root.get());
    }

    ModulatorSynthChain* getRootChain() override { return root.get(); }
    const ModulatorSynthChain* getRootChain() const override { return root.get(); }

    ModulatorSynthChain& getRoot() noexcept { return *root; }

    // A sine generator with a hold envelope, added to the container (the
    // root when none is given).
    SineSynth& addSine (const juce::String& id, int numVoices = 8, ModulatorSynthChain* container = nullptr)
    {
        auto* s = TestSynthFactory::createSine (this, id, numVoices);
        s->addHoldEnvelope();
        (container != nullptr ? container : root.get())->getHandler()->add (s, nullptr);
        return *s;
    }

    // Renders one root block of numSamples with these events.
    juce::AudioSampleBuffer renderRoot (int numSamples, std::initializer_list<VantorEvent> events = {})
    {
        return test::renderBlock (*root, numSamples, events);
    }

private:
    std::unique_ptr<ModulatorSynthChain> root;
};

} // namespace vantor::test
