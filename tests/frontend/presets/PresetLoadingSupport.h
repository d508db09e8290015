#pragma once

// Helpers for the tests of whole-preset loading and offline rendering: the
// first instrument's test preset, a host that renders blocks on its own
// thread, a recorder of the processor change kinds and the observer of a
// load's steps.

#include "core/tree/effects/EffectProcessorChain.h"
#include "core/tree/midi/MidiProcessorChain.h"
#include "core/tree/modulation/ModulatorChain.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/ProcessorChangeHandler.h"
#include "frontend/threads/SampleManager.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/embedded_project/JsonTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace vantor::test
{

using Step = MainController::PresetLoadStep;
using GuardState = MainController::KillStateHandler::KillState;
using GuardThreadKind = MainController::KillStateHandler::ThreadKind;

constexpr int firstLoadStep = (int) Step::startPreloading;
constexpr int lastLoadStep = (int) Step::defaultPreset;

// tools/data/test-wave-filter-gain.json: the root chain "Test Wave Filter
// Gain" with the waveform generator "Wave" (AHDSR "Envelope", polyphonic
// filter "Filter", simple gain "Out Gain").
inline juce::ValueTree filterGainPreset()
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-wave-filter-gain.json");
    const auto result = JsonTree::readFile (file, "Processor", preset);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return preset;
}

// The module tree below (or at) `tree` whose "ID" is `id`; invalid when none.
inline juce::ValueTree findModuleTree (const juce::ValueTree& tree, const juce::String& id)
{
    if (tree.hasType ("Processor") && tree["ID"].toString() == id)
        return tree;

    for (const auto& child : tree)
        if (auto found = findModuleTree (child, id); found.isValid())
            return found;

    return {};
}

// The root chain's first generator when it is the preset's "Wave".
inline bool hasTheWaveGenerator (FrontendProcessor& p)
{
    auto* root = p.getRootChain();
    return root->getNumChildSynths() == 1 && root->getChildSynth (0)->getId() == "Wave";
}

inline bool rootChainIsEmpty (FrontendProcessor& p)
{
    auto* root = p.getRootChain();
    return root->getNumChildSynths() == 0 && root->getMidiProcessorChain()->getHandler()->getNumProcessors() == 0
           && root->getGainChain()->getHandler()->getNumProcessors() == 0
           && root->getEffectChain()->getHandler()->getNumProcessors() == 0;
}

//==============================================================================
// What the observer saw at the start of one step of a load.
struct StepRecord
{
    Step step;
    GuardThreadKind threadKind;
    GuardState guardState;
    juce::String statusText;
    bool preloading;
};

// Records every step of the processor's loads (and calls `atStep` first,
// which may throw). Removes itself when it goes.
class LoadObserver
{
public:
    explicit LoadObserver (FrontendProcessor& p, std::function<void (Step)> atStep = {})
        : processor (p), hook (std::move (atStep))
    {
        processor.setPresetLoadObserver ([this] (Step s)
        {
            {
                std::lock_guard<std::mutex> sl (mutex);
                auto& guard = processor.getKillStateHandler();
                auto& sm = processor.getSampleManager();
                records.push_back ({ s, guard.getCurrentThreadKind(), guard.getState(), sm.getStatusText(), sm.isPreloading() });
            }

            if (hook)
                hook (s);
        });
    }

    ~LoadObserver() { processor.setPresetLoadObserver ({}); }

    std::vector<StepRecord> getRecords() const
    {
        std::lock_guard<std::mutex> sl (mutex);
        return records;
    }

    bool sawStep (Step s) const
    {
        for (const auto& r : getRecords())
            if (r.step == s)
                return true;

        return false;
    }

    // The status texts in the order they were seen at the steps' starts,
    // each once in a row, empty ones left out.
    juce::StringArray getStatusTexts() const
    {
        juce::StringArray texts;

        for (const auto& r : getRecords())
            if (r.statusText.isNotEmpty() && (texts.isEmpty() || texts[texts.size() - 1] != r.statusText))
                texts.add (r.statusText);

        return texts;
    }

private:
    FrontendProcessor& processor;
    std::function<void (Step)> hook;
    mutable std::mutex mutex;
    std::vector<StepRecord> records;
};

//==============================================================================
// Records the processor change kinds in the order the message thread hears
// them.
struct ChangeKindRecorder : public MainController::ProcessorChangeHandler::Listener
{
    explicit ChangeKindRecorder (MainController& mc) : handler (mc.getProcessorChangeHandler())
    {
        handler.addProcessorChangeListener (this);
    }

    ~ChangeKindRecorder() override { handler.removeProcessorChangeListener (this); }

    void treeChanged (Processor*, int kind) override { kinds.push_back (kind); }

    MainController::ProcessorChangeHandler& handler;
    std::vector<int> kinds;
};

//==============================================================================
// A host that renders stereo blocks of the processor on its own thread, one
// block per millisecond, counting the blocks and those that were not silent.
class ProcessorHost
{
public:
    explicit ProcessorHost (FrontendProcessor& p, int size = 512) : processor (p), blockSize (size) {}
    ~ProcessorHost() { stop(); }

    void start()
    {
        running.store (true);
        thread = std::thread ([this]
        {
            threadId.store (juce::Thread::getCurrentThreadId());
            juce::AudioSampleBuffer audio (2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (256);

            while (running.load())
            {
                audio.clear();
                midi.clear();

                const auto noteOff = noteOffToSend.exchange (-1);

                if (noteOff >= 0)
                    midi.addEvent (juce::MidiMessage::noteOff (1, noteOff), 0);

                processor.processBlock (audio, midi);
                ++numBlocks;

                if (noteOff >= 0)
                    ++numNoteOffsSent;

                if (audio.getMagnitude (0, blockSize) != 0.0f)
                    ++numAudibleBlocks;

                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    }

    void stop()
    {
        running.store (false);

        if (thread.joinable())
            thread.join();
    }

    // Until the guard runs the host's audio.
    bool waitUntilRunning()
    {
        auto& guard = processor.getKillStateHandler();
        return pumpUntil ([&] { return guard.isInitialised() && guard.getState() == GuardState::Running; }, 10000);
    }

    // Until the engine plays again: no ticket out, the guard running and
    // the host through some more blocks.
    bool waitUntilPlayingAgain()
    {
        auto& guard = processor.getKillStateHandler();

        if (! pumpUntil ([&] { return guard.getNumTickets() == 0 && guard.getState() == GuardState::Running; }, 20000))
            return false;

        const auto seen = numBlocks.load();
        return pumpUntil ([&] { return numBlocks.load() > seen + 3; }, 10000) && guard.getState() == GuardState::Running;
    }

    juce::Thread::ThreadID getThreadId() const { return threadId.load(); }

    std::atomic<int> numBlocks { 0 };
    std::atomic<int> numAudibleBlocks { 0 };

    // A note-off of this number (channel 1) goes into the next block; the
    // count rises once that block is processed.
    std::atomic<int> noteOffToSend { -1 };
    std::atomic<int> numNoteOffsSent { 0 };

private:
    FrontendProcessor& processor;
    const int blockSize;
    std::atomic<bool> running { false };
    std::atomic<juce::Thread::ThreadID> threadId { nullptr };
    std::thread thread;
};

} // namespace vantor::test
