// What the host sees of the plug-in besides its state: channel names, the
// buses of each wrapper, the host parameters, tempo listeners, transport
// notices and the switch to offline rendering.

#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/processor/NonRealtimeProcessor.h"
#include "frontend/threads/SampleManager.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/lookandfeel/TempoListener.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vantor
{
namespace
{

using test::HostBlock;
using test::RecordingSynth;

// Records every call as a line of text.
struct RecordingTempoListener : public TempoListener
{
    void tempoChanged (double t) override { calls.push_back ("tempo " + juce::String (t).toStdString()); }
    void onTransportChange (bool playing, double ppq) override
    {
        calls.push_back (std::string ("transport ") + (playing ? "playing " : "stopped ") + juce::String (ppq).toStdString());
    }
    void onSignatureChange (int n, int d) override { calls.push_back ("signature " + std::to_string (n) + "/" + std::to_string (d)); }

    std::vector<std::string> calls;
};

// A generator that renders differently offline and says which states it
// was given.
class OfflineAwareSynth : public RecordingSynth,
                          public NonRealtimeProcessor
{
public:
    using RecordingSynth::RecordingSynth;

    void nonRealtimeModeChanged (bool isNonRealtime) override { states.push_back (isNonRealtime); }

    std::vector<bool> states;
};

// Builds a processor as the given wrapper would and puts the wrapper type
// back afterwards.
std::unique_ptr<FrontendProcessor> createProcessorFor (juce::AudioProcessor::WrapperType type)
{
    auto& current = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    const auto previous = current;
    current = type;
    auto p = test::createProcessor();
    current = previous;
    return p;
}

} // namespace

//==============================================================================
TEST (HostParameters, ChannelsAreLeftAndRightInStereoPairs)
{
    auto p = test::createProcessor();

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    for (auto [index, name] : { std::pair { 0, "Left" }, std::pair { 1, "Right" }, std::pair { 2, "Left" }, std::pair { -1, "Left" } })
    {
        EXPECT_EQ (p->getOutputChannelName (index), name) << index;
        EXPECT_EQ (p->getInputChannelName (index), name) << index;
        EXPECT_TRUE (p->isOutputChannelStereoPair (index));
        EXPECT_TRUE (p->isInputChannelStereoPair (index));
    }
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

TEST (HostParameters, TheAaxWrapperAddsAStereoInputBusFirst)
{
    for (auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_AAX })
    {
        const bool aax = type == juce::AudioProcessor::wrapperType_AAX;
        auto p = createProcessorFor (type);

        ASSERT_EQ (p->getBusCount (true), aax ? 1 : 0);
        ASSERT_EQ (p->getBusCount (false), 1);

        if (aax)
        {
            EXPECT_EQ (p->getBus (true, 0)->getName(), "Input");
            EXPECT_EQ (p->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
        }

        EXPECT_EQ (p->getBus (false, 0)->getName(), "Channel 1+2");
        EXPECT_EQ (p->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
        EXPECT_EQ (p->getTotalNumOutputChannels(), 2);
    }
}

TEST (HostParameters, TheProductPresetPublishesNoHostParametersAndASecondCallAddsNone)
{
    // The embedded preset has no interface script and no custom automation
    // slots yet.
    auto p = test::createProcessor();
    EXPECT_EQ (p->getParameters().size(), 0);

    p->addScriptedParameters();
    EXPECT_EQ (p->getParameters().size(), 0);
}

//==============================================================================
TEST (TempoListeners, ANewListenerIsBroughtUpToDateEveryTimeItIsAdded)
{
    auto p = test::createProcessor();
    RecordingTempoListener listener;

    // Before the first block: 120 bpm, 4/4, stopped at 0.
    p->addTempoListener (&listener);
    const std::vector<std::string> catchUp { "tempo 120", "signature 4/4", "transport stopped 0" };
    EXPECT_EQ (listener.calls, catchUp);

    // Added again: brought up to date again, but listed once.
    listener.calls.clear();
    p->addTempoListener (&listener);
    EXPECT_EQ (listener.calls, catchUp);

    listener.calls.clear();
    p->setHostBpm (140.0);
    EXPECT_EQ (listener.calls, (std::vector<std::string> { "tempo 140" }));

    // The current tempo sends nothing.
    listener.calls.clear();
    p->setHostBpm (140.0);
    EXPECT_TRUE (listener.calls.empty());

    // A listener deleted without removing itself is skipped.
    {
        auto gone = std::make_unique<RecordingTempoListener>();
        p->addTempoListener (gone.get());
    }

    p->sendTransportChange (true);
    p->sendTransportChange (false);
    EXPECT_EQ (listener.calls, (std::vector<std::string> { "transport playing 0", "transport stopped 0" }));

    // After a block the catch-up carries the host's values.
    test::TestPlayHead playHead;
    playHead.bpm = 90.0;
    playHead.position = 44100;
    p->setPlayHead (&playHead);
    p->prepareToPlay (44100.0, 512);

    HostBlock block (512);
    p->processBlock (block.audio, block.midi);

    p->removeTempoListener (&listener);
    listener.calls.clear();
    p->addTempoListener (&listener);

    ASSERT_EQ (listener.calls.size(), 3u);
    EXPECT_EQ (listener.calls[0], "tempo 90");
    EXPECT_EQ (listener.calls[1], "signature 4/4");
    EXPECT_EQ (listener.calls[2].rfind ("transport playing ", 0), 0u);

    // Removed: nothing more arrives.
    p->removeTempoListener (&listener);
    listener.calls.clear();
    p->setHostBpm (100.0);
    EXPECT_TRUE (listener.calls.empty());
}

//==============================================================================
TEST (OfflineRendering, TheSwitchReachesTheModulesOnceAtTheNextBlock)
{
    auto p = test::createProcessor();
    auto& module = test::addGenerator<OfflineAwareSynth> (*p, "Offline");

    struct Receiver
    {
        std::vector<bool> states;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Receiver)
    };

    // The broadcaster delivers with the interface timers, which run while an
    // editor is open.
    p->incActiveEditors();

    Receiver receiver;
    auto& broadcast = receiver.states;
    p->getNonRealtimeBroadcaster().addListener (receiver, [] (Receiver& r, bool v) { r.states.push_back (v); }, false);

    test::TestPlayHead playHead;
    p->setPlayHead (&playHead);
    p->prepareToPlay (44100.0, 256);

    auto renderBlock = [&]
    {
        HostBlock block (256);
        p->processBlock (block.audio, block.midi);
    };

    p->setNonRealtime (true);
    EXPECT_TRUE (p->isNonRealtime());
    EXPECT_TRUE (module.states.empty());

    renderBlock();
    EXPECT_EQ (module.states, (std::vector<bool> { true }));
    EXPECT_TRUE (p->getSampleManager().isNonRealtimeApplied());

    // The broadcaster's listeners hear of it on the message thread.
    ASSERT_TRUE (test::pumpUntil ([&] { return broadcast.size() == 1; }, 5000));

    // The same state again changes nothing.
    renderBlock();
    p->setNonRealtime (true);
    renderBlock();
    EXPECT_EQ (module.states, (std::vector<bool> { true }));

    p->setNonRealtime (false);
    renderBlock();
    EXPECT_EQ (module.states, (std::vector<bool> { true, false }));

    ASSERT_TRUE (test::pumpUntil ([&] { return broadcast.size() == 2; }, 5000));
    EXPECT_EQ (broadcast, (std::vector<bool> { true, false }));

    p->getNonRealtimeBroadcaster().removeListener (receiver);
}

} // namespace vantor
