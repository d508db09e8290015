#pragma once

// A controller whose root is the engine's root chain ("Master Chain", 256
// voices). The root's sound-generator factory is the test factory below, so a
// preset tree can be restored through the factories as a product preset is.
// The test bundle (tests/bundle) builds its presets with the same factory.

#include "core/tree/chains/ModuleFactoryTypes.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/settings/GlobalSettingManager.h"
#include "tests/core/tree/synth/SynthTestSupport.h"

#include <memory>

namespace vantor::test
{

// The engine's sound-generator types, followed by "TestSineSynth": the test
// sine generator (with `sineVoices` voices), whose gain chain creates the test
// modulators ("TestEnvelope" holds a voice until its note-off). A container
// that it creates gets a factory of its own kind, so the test types can be
// nested as deep as the engine's containers go.
class TestSynthFactory : public ModulatorSynthChainFactoryType
{
public:
    explicit TestSynthFactory (Processor* owner, int sineVoices = 8)
        : ModulatorSynthChainFactoryType (owner != nullptr ? owner->getVoiceAmount() : 1, owner),
          voices (sineVoices),
          sineIndex (typeList.size())
    {
        typeList.add ({ "TestSineSynth", "Test Sine Synth" });
    }

    static SineSynth* createSine (MainController* mc, const juce::String& id, int numVoices)
    {
        auto* s = new SineSynth (mc, id, numVoices);
        s->getGainChain()->setFactoryType (new TestModulatorFactory (s->getGainChain(), numVoices, Modulation::GainMode));
        return s;
    }

    Processor* createProcessor (int typeIndex, const juce::String& id) override
    {
        if (typeIndex == sineIndex)
        {
            setLastCreationResult (juce::Result::ok());
            return getOwner() != nullptr ? createSine (getOwner()->getMainController(), id, voices) : nullptr;
        }

        auto* p = ModulatorSynthChainFactoryType::createProcessor (typeIndex, id);

        if (auto* container = dynamic_cast<ModulatorSynthChain*> (p))
            container->setFactoryType (new TestSynthFactory (container, voices));

        return p;
    }

private:
    const int voices;
    const int sineIndex;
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
