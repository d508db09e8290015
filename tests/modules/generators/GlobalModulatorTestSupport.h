#pragma once

// A root chain with a global modulator container ("Global", 16 voices) and a
// test sine generator ("Sine", with a hold envelope), either order; helpers
// that put modulators into the container's chain through its factory and
// into the sine's gain chain, and render root blocks.

#include "core/tree/chains/ModuleFactoryTypes.h"
#include "modules/generators/GlobalModulatorContainer.h"
#include "modules/modulators/GlobalModulators.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"

#include <memory>
#include <vector>

namespace vantor::test
{

// A module made by the chain's factory by type id and added at its end.
inline Processor* addByType (Chain* chain, const char* type, const juce::String& id)
{
    auto* f = chain->getFactoryType();
    auto* p = f->createProcessor (f->getTypeIndex (type), id);
    chain->getHandler()->add (p, nullptr);
    return p;
}

// The raw values an envelope computes for a voice's next n control samples.
inline std::vector<float> rawEnvelopeBlock (EnvelopeModulator& m, int voice, int n = 64)
{
    std::vector<float> scratch ((size_t) n, -5.0f);
    m.setScratchBuffer (scratch.data(), n);
    m.setCurrentVoice (voice);
    m.calculateBlock (0, n);
    return scratch;
}

struct GlobalModulatorRig
{
    explicit GlobalModulatorRig (bool containerFirst = true)
    {
        if (containerFirst)
            addContainer();

        sine = &mc.addSine ("Sine");
        auto* gain = sine->getGainChain();
        gain->setFactoryType (new ModulatorChainFactoryType (8, Modulation::GainMode, gain));

        if (! containerFirst)
            addContainer();
    }

    // A module of that type made by the container chain's factory (or the
    // sine gain chain's) and added to the chain.
    template <class T = Processor>
    T* addToContainer (const char* type, const juce::String& id)
    {
        return dynamic_cast<T*> (addByType (container->getGlobalModulatorChain(), type, id));
    }

    template <class T = Processor>
    T* addToSine (const char* type, const juce::String& id)
    {
        return dynamic_cast<T*> (addByType (sine->getGainChain(), type, id));
    }

    void prepare (int blockSize = 512)
    {
        startEngine (mc);
        mc.getRoot().prepareToPlay (44100.0, blockSize);
    }

    juce::AudioSampleBuffer render (int numSamples, std::initializer_list<VantorEvent> events = {})
    {
        return mc.renderRoot (numSamples, events);
    }

    // Blocks until the intensity ramps that start at prepare (50 ms) are
    // done.
    void warmUp()
    {
        for (int i = 0; i < 8; ++i)
            render (512);
    }

    RootTestController mc;
    GlobalModulatorContainer* container = nullptr;
    SineSynth* sine = nullptr;

private:
    void addContainer()
    {
        container = new GlobalModulatorContainer (&mc, "Global", 16);
        mc.getRoot().getHandler()->add (container, nullptr);
    }
};

inline VantorEvent noteOnWithVelocity (int note, int velocity, std::uint16_t eventId, int timestamp = 0)
{
    VantorEvent e (VantorEvent::Type::NoteOn, (std::uint8_t) note, (std::uint8_t) velocity, 1);
    e.setEventId (eventId);
    e.setTimestamp (timestamp);
    return e;
}

} // namespace vantor::test
