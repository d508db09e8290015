// The latency the plug-in tells its host: the sum of its root chain's master
// effects' latencies (the limiter's look-ahead, the shape effect's
// oversampler and input limiter) plus what a script set. It is known once
// the plug-in is prepared, and a change of it (a new attack, the limiter or
// the effect switched off, another oversampling factor) reaches the host on
// the message thread after the next block.

#include "core/tree/effects/EffectProcessorChain.h"
#include "modules/effects/DynamicsEffect.h"
#include "modules/effects/shapers/ShapeFX.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/embedded_project/JsonTree.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

// The limiter test preset (tools/data/effects/test-fx-limiter.json: the
// root chain's effect chain holds a dynamics effect whose limiter is on,
// with an attack of 1 ms).
std::unique_ptr<FrontendProcessor> limiterProcessor()
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/effects/test-fx-limiter.json");
    const auto result = JsonTree::readFile (file, "Processor", preset);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
}

// Plays blocks and runs the message loop between them until the host was
// told the latency (false when it was not within 5 s).
bool toldAfterABlock (FrontendProcessor& processor, int latency)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 5000.0;

    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        juce::AudioBuffer<float> audio (2, 512);
        audio.clear();
        juce::MidiBuffer midi;
        processor.processBlock (audio, midi);

        if (test::pumpUntil ([&] { return processor.getLatencySamples() == latency; }, 40))
            return true;
    }

    return false;
}

TEST (HostLatency, TheRootChainsEffectsLatencyIsToldToTheHostAndFollowsItsChanges)
{
    auto processor = limiterProcessor();
    auto* limiter = dynamic_cast<DynamicsEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "Limiter"));
    ASSERT_NE (limiter, nullptr);

    // Known once prepared: 1 ms at 44.1 kHz is 44 samples (48 at 48 kHz).
    processor->prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor->getLatencySamples(), 44);
    processor->prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor->getLatencySamples(), 48);

    limiter->setAttribute (DynamicsEffect::LimiterAttack, 2.0f, dispatch::sendNotificationSync);
    EXPECT_TRUE (toldAfterABlock (*processor, 96)) << "the host was not told the new attack's latency; it has " << processor->getLatencySamples();

    limiter->setAttribute (DynamicsEffect::LimiterEnabled, 0.0f, dispatch::sendNotificationSync);
    EXPECT_TRUE (toldAfterABlock (*processor, 0)) << "the limiter off still delays by " << processor->getLatencySamples();

    limiter->setAttribute (DynamicsEffect::LimiterEnabled, 1.0f, dispatch::sendNotificationSync);
    EXPECT_TRUE (toldAfterABlock (*processor, 96));

    limiter->setBypassed (true, dispatch::sendNotificationSync);
    EXPECT_TRUE (toldAfterABlock (*processor, 0)) << "the bypassed limiter still delays by " << processor->getLatencySamples();
    limiter->setBypassed (false, dispatch::sendNotificationSync);
    EXPECT_TRUE (toldAfterABlock (*processor, 96));

    // A script's latency comes on top of the effects'.
    processor->setScriptLatency (100);
    EXPECT_EQ (processor->getLatencySamples(), 196);
    processor->setScriptLatency (-5);
    EXPECT_EQ (processor->getLatencySamples(), 96);
}

TEST (HostLatency, TheShapeEffectsOversamplerAndLimiterAddUp)
{
    auto processor = limiterProcessor();
    auto* root = processor->getRootChain();
    auto* shape = new ShapeFX (processor.get(), "Shape");
    root->getEffectChain()->getHandler()->add (shape, nullptr);
    processor->prepareToPlay (44100.0, 512);

    // The limiter's 44 samples and the shape effect's input limiter (1).
    EXPECT_EQ (shape->getLatencySamples(), 1);
    EXPECT_EQ (processor->getLatencySamples(), 45);

    shape->setAttribute (ShapeFX::Oversampling, 4.0f, dispatch::sendNotificationSync);
    const auto oversampled = shape->getOversamplerLatency();
    ASSERT_GT (oversampled, 0);
    EXPECT_TRUE (toldAfterABlock (*processor, 45 + oversampled)) << "the host has " << processor->getLatencySamples();

    shape->setAttribute (ShapeFX::LimitInput, 0.0f, dispatch::sendNotificationSync);
    EXPECT_TRUE (toldAfterABlock (*processor, 44 + oversampled)) << "the host has " << processor->getLatencySamples();
}

} // namespace
} // namespace vantor
