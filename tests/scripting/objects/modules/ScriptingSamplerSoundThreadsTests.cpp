// "Sample" references on a script thread while an audio thread plays their
// sampler: property writes reach the sound the voices read, and a copy goes
// into the map only while audio is suspended by its ticket.

#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "sampler/module/ModulatorSampler.h"
#include "scripting/objects/modules/ScriptingSamplerSound.h"
#include "tests/sampler/module/SamplerTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptingSamplerSound;
using Ref = juce::ReferenceCountedObjectPtr<ScriptingSamplerSound>;

// The sampler's voices as the thread guard's root voices.
struct SamplerVoices : public RootVoiceControl
{
    explicit SamplerVoices (ModulatorSampler& s) : sampler (s) {}

    void killAllVoices() override { sampler.killAllVoices(); }
    void resetAllVoices() override { sampler.resetAllVoices(); }
    bool hasActiveVoices() const override { return sampler.getNumActiveVoices() > 0; }
    bool isActive() const override { return true; }

    ModulatorSampler& sampler;
};

struct SampleReferenceThreads : public SamplerFixture
{
    SampleReferenceThreads()
    {
        sampler->getSampleMap()->load (mapOf ({ sampleTree (path ("long.wav"), 0, 127) }));
        guard.setRootVoices (&voices);
    }

    ~SampleReferenceThreads() override
    {
        stopAudio();
        guard.setRootVoices (nullptr);
    }

    // Renders a block with a new note while the guard lets it, until
    // stopAudio (at the latest after 60 s). onBlock runs before each
    // rendered block.
    void startAudio (std::function<void()> onBlock = {})
    {
        audio = std::thread ([this, onBlock]
        {
            guard.registerAudioThread();
            const Deadline deadline (60000);
            std::uint16_t id = 1;

            while (! audioDone.load() && ! deadline.hasPassed())
            {
                if (guard.checkBeforeBlock())
                {
                    if (onBlock)
                        onBlock();

                    const LockHelpers::ScopedCheckedLock sl (&mc, LockHelpers::Type::AudioLock);
                    const auto note = 48 + (id % 24);
                    renderBlock (*sampler, 512, { noteOnAt (note, id, 0), noteOffAt (note, id, 400) });
                    ++id;
                    rendered.fetch_add (1);
                }

                std::this_thread::yield();
            }

            guard.unregisterAudioThread();
        });
    }

    void stopAudio()
    {
        audioDone.store (true);

        if (audio.joinable())
            audio.join();
    }

    // Runs f on a thread the guard counts as the script thread.
    void onScriptThread (const std::function<void()>& f)
    {
        std::thread script ([&]
        {
            guard.setScriptThread (juce::Thread::getCurrentThreadId());
            f();
            guard.setScriptThread (nullptr);
        });

        script.join();
    }

    MainController::KillStateHandler& guard = mc.getKillStateHandler();
    SamplerVoices voices { *sampler };
    std::atomic<bool> audioDone { false };
    std::atomic<int> rendered { 0 };
    std::thread audio;
};

} // namespace

TEST_F (SampleReferenceThreads, PropertiesSetOnTheScriptThreadReachTheSoundTheAudioThreadPlays)
{
    Ref ref (new ScriptingSamplerSound (nullptr, sampler.get(), sampler->getSamplerSound (0)));
    startAudio();
    ASSERT_TRUE (waitFor ([&] { return rendered.load() > 2; })) << "the audio thread rendered no block";

    constexpr int numRounds = 300;

    onScriptThread ([&]
    {
        const Deadline deadline (20000);
        const auto startBlocks = rendered.load();

        // At least as many rounds, and on until the audio thread rendered
        // blocks meanwhile.
        for (int i = 0; (i < numRounds || rendered.load() < startBlocks + 5) && ! deadline.hasPassed(); ++i)
        {
            ref->set (2, 48 + i % 24);
            ref->set (8, -(i % 12));
            ref->set (9, (i % 40) - 20);
            ref->set (11, (i % 20) - 10);

            auto* o = new juce::DynamicObject();
            o->setProperty ("HiVel", 100 + i % 28);
            o->setProperty ("LoKey", i % 12);
            ref->setFromJSON (juce::var (o));
        }

        ref->set (2, 64);
        ref->set (8, -3);
    });

    stopAudio();

    EXPECT_EQ (ref->get (2), juce::var (64));
    EXPECT_EQ (sampler->getSamplerSound (0)->getRootNote(), 64);
    EXPECT_EQ (ref->get (8), juce::var (-3));
    EXPECT_NEAR (sampler->getSamplerSound (0)->getLinearGain(), juce::Decibels::decibelsToGain (-3.0f), 1.0e-5f);
    EXPECT_GT (rendered.load(), 0);

    // The queued property messages go out on the message thread.
    pumpFor (50);
}

TEST_F (SampleReferenceThreads, ADuplicateIsMadeWhileNoBlockIsRendered)
{
    Ref ref (new ScriptingSamplerSound (nullptr, sampler.get(), sampler->getSamplerSound (0)));

    // Set on the map's tree before the copy joins, cleared by the script
    // thread after the call returned.
    std::atomic<bool> copied { false };
    std::atomic<int> blocksWhileHeld { 0 };
    std::atomic<int> statesAtCopy { 0 };
    std::atomic<int> copiesSeen { 0 };

    struct CopyWatcher : public juce::ValueTree::Listener
    {
        std::function<void()> onAdd;
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { onAdd(); }
    };

    CopyWatcher watcher;
    watcher.onAdd = [&]
    {
        copied.store (true);
        copiesSeen.fetch_add (1);

        if (guard.getState() == MainController::KillStateHandler::KillState::Suspended)
            statesAtCopy.fetch_add (1);
    };

    auto tree = sampler->getSampleMap()->getValueTree();
    tree.addListener (&watcher);

    // A block the guard lets through while the copy's ticket is still out
    // would be rendered during the copy.
    startAudio ([&]
    {
        if (copied.load() && guard.getNumTickets() > 0)
            blocksWhileHeld.fetch_add (1);
    });

    ASSERT_TRUE (waitFor ([&] { return rendered.load() > 2; })) << "the audio thread rendered no block";

    constexpr int numCopies = 3;
    int made = 0;

    onScriptThread ([&]
    {
        for (int i = 0; i < numCopies; ++i)
        {
            const auto copy = ref->duplicateSample();
            copied.store (false);

            if (auto* c = dynamic_cast<ScriptingSamplerSound*> (copy.getObject()))
                if (c->getSound() != nullptr)
                    ++made;
        }
    });

    // The copies' preload refreshes run on the loading thread while audio
    // plays on.
    EXPECT_TRUE (pumpUntil ([&] { return ! sampler->hasPendingSampleJobs(); })) << "the sampler kept jobs pending";
    // A loading job may let its ticket go a moment after it left the queue.
    EXPECT_TRUE (pumpUntil ([&] { return guard.getNumTickets() == 0; })) << "a copy kept its ticket";
    stopAudio();
    tree.removeListener (&watcher);

    EXPECT_EQ (made, numCopies);
    EXPECT_EQ (sampler->getNumSounds(), numCopies + 1);
    EXPECT_EQ (copiesSeen.load(), numCopies);
    EXPECT_EQ (statesAtCopy.load(), numCopies) << "a copy joined the map while audio was not suspended";
    EXPECT_EQ (blocksWhileHeld.load(), 0) << "blocks rendered while a copy held its ticket";
}

} // namespace vantor::test
