// The "Sampler" object's map jobs while audio runs: a load from a control
// callback waits for the voices to fade and runs on the sample-loading
// thread; the same call on that thread with the sampler not live runs at
// once; a load from an audio thread is posted to the message thread and
// changes the map only after the voices faded. A group that the note
// callback picks for its event is the only one that note plays from. While
// another thread writes the map, nothing is read from it.

#include "frontend/threads/KillStateHandler.h"
#include "tests/scripting/processors/ScriptProcessorTestSupport.h"
#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/scripting/api/SamplerObjectTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace vantor::test
{

struct SamplerObjectThreads : public SamplerObjectFixture
{
    ~SamplerObjectThreads() override
    {
        audio.stopContinuous();
        guard.setRootVoices (nullptr);
    }

    juce::var oneSampleList() { return arrayOf ({ objectOf ({ { "FileName", path ("a.wav") } }) }); }

    // Audio has run a block with one held voice, which fades over a few
    // blocks once killed; the host's blocks start with startContinuous, so
    // nothing fades before the test lets it.
    void runAudioWithAHeldVoice()
    {
        sampler->setLiveRecursive (true);
        guard.setRootVoices (&voices);
        audio.runBlocks (1);
        ASSERT_EQ (guard.getState(), KillState::Running);
        voices.startVoices (1);
    }

    MainController::KillStateHandler& guard = mc.getKillStateHandler();
    FadingVoices voices { 3 };
    HostAudioThread audio { guard, &voices };
};

TEST_F (SamplerObjectThreads, ALoadFromAControlCallbackRunsOnTheLoadingThreadAfterTheVoicesFaded)
{
    runAudioWithAHeldVoice();

    call ("loadSampleMapFromJSON", { oneSampleList() });

    // Handed over: the old map stays until the voice faded.
    EXPECT_EQ (getCurrentId(), "Test");
    EXPECT_EQ (sampler->getNumSounds(), 3);
    audio.startContinuous();

    ASSERT_TRUE (pumpUntil ([&] { return getCurrentId() == "CustomJSON" && sampler->getNumSounds() == 1; }, 10000))
        << "the map to change";
    EXPECT_EQ (voices.voices.load(), 0);
    EXPECT_GE (voices.numKills.load(), 1);
}

TEST_F (SamplerObjectThreads, OnTheLoadingThreadWithTheSamplerNotLiveTheLoadRunsAtOnce)
{
    guard.setRootVoices (&voices);
    audio.runBlocks (1);
    audio.startContinuous();

    std::atomic<bool> changedBeforeReturn { false };

    ASSERT_TRUE (callOnSampleLoadingThread (mc, [&]
                                            {
                                                call ("loadSampleMapFromJSON", { oneSampleList() });
                                                changedBeforeReturn.store (getCurrentId() == "CustomJSON" && sampler->getNumSounds() == 1);
                                            }));

    EXPECT_TRUE (changedBeforeReturn.load());
}

TEST_F (SamplerObjectThreads, ALoadFromAnAudioThreadIsPostedAndRunsAfterTheFade)
{
    runAudioWithAHeldVoice();

    std::atomic<bool> unchangedAtReturn { false };

    std::thread noteCallback ([&]
    {
        guard.registerAudioThread();
        call ("loadSampleMapFromJSON", { oneSampleList() });
        unchangedAtReturn.store (sampler->getNumSounds() == 3);
    });
    noteCallback.join();

    EXPECT_TRUE (unchangedAtReturn.load());
    audio.startContinuous();
    ASSERT_TRUE (pumpUntil ([&] { return getCurrentId() == "CustomJSON" && sampler->getNumSounds() == 1; }, 10000))
        << "the posted load";
    EXPECT_EQ (voices.voices.load(), 0);
}

TEST_F (SamplerObjectThreads, AGroupSetForTheEventInTheNoteCallbackPlaysThatNoteFromThatGroupOnly)
{
    // Three groups that all map key 60; the script picks group 2 for the
    // incoming note from its note callback (the audio thread).
    auto map = mapOf ({}, 3);

    for (int g = 1; g <= 3; ++g)
        map.appendChild (sampleTree (path ("long.wav"), 0, 127, g), nullptr);

    sampler->getSampleMap()->load (map);

    auto* script = new JavascriptMidiProcessor (&mc, "Script");
    script->setOwnerSynth (sampler.get());
    sampler->getMidiProcessorChain()->getHandler()->add (script, nullptr);
    script->getCallbackDocument (JavascriptMidiProcessor::onInit)->setTextNow ("Sampler.enableRoundRobin (false);\n");
    script->getCallbackDocument (JavascriptMidiProcessor::onNoteOn)
        ->setTextNow ("function onNoteOn()\n{\n    Sampler.setActiveGroupForEventId (Message.getEventId(), 2);\n}\n");

    std::optional<JavascriptProcessor::SnippetResult> result;
    script->compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { result.emplace (r); });
    ASSERT_TRUE (pumpUntil ([&] { return result.has_value(); })) << "the compilation";
    ASSERT_TRUE (result->r.wasOk()) << result->r.getErrorMessage();

    // The block runs on a thread of its own: the message thread never counts
    // as an audio thread, and the event's group is only taken there.
    const ScopedMisuseTexts texts;
    std::thread block ([&]
    {
        startEngine (mc);
        renderBlock (*sampler, 512, { noteOnAt (60, 21, 0) });
    });
    block.join();

    EXPECT_EQ (playingSounds(), (std::vector<int> { 1 }));
    EXPECT_EQ (ScopedMisuseTexts::texts().joinIntoString (" | "), "");
}

// An SFZ import reads the text, its folders and the header of every sample
// it names: from a note callback (the audio thread) it is refused with a
// located script error, and the map stays as it was.
TEST_F (SamplerObjectThreads, AnSfzImportFromTheNoteCallbackIsRefused)
{
    const auto sfz = folder.getChildFile ("kit.sfz");
    ASSERT_TRUE (sfz.replaceWithText ("<region> sample=a.wav key=60\n"));
    writeAudioFile (folder.getChildFile ("a.wav"), makeRampAudio (1, 3000));

    auto* script = new JavascriptMidiProcessor (&mc, "Script");
    script->setOwnerSynth (sampler.get());
    sampler->getMidiProcessorChain()->getHandler()->add (script, nullptr);
    script->getCallbackDocument (JavascriptMidiProcessor::onInit)->setTextNow ("var imported = 0;\n");
    script->getCallbackDocument (JavascriptMidiProcessor::onNoteOn)
        ->setTextNow ("function onNoteOn()\n{\n    Sampler.loadSfzFile (\"" + sfz.getFullPathName() + "\");\n    imported = 1;\n}\n");

    std::optional<JavascriptProcessor::SnippetResult> result;
    script->compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { result.emplace (r); });
    ASSERT_TRUE (pumpUntil ([&] { return result.has_value(); })) << "the compilation";
    ASSERT_TRUE (result->r.wasOk()) << result->r.getErrorMessage();

    juce::String error;
    std::thread block ([&]
    {
        startEngine (mc);
        renderBlock (*sampler, 512, { noteOnAt (60, 21, 0) });
        error = script->getLastResult().getErrorMessage();
    });
    block.join();

    EXPECT_TRUE (error.contains ("loadSfzFile can't be called on the audio thread")) << error;
    EXPECT_TRUE (error.contains ("Line 3")) << error;
    {
        const juce::ScopedLock sl (mc.getJavascriptThreadPool().getLock());
        EXPECT_EQ ((int) script->getEngine()->getRootObject()->getProperty ("imported"), 0) << "the line after the refused call ran";
    }

    EXPECT_EQ (getCurrentId(), "Test");
    EXPECT_EQ (sampler->getNumSounds(), 3);
}

// While another thread writes the map (a job that clears it, deletes its
// sounds and replaces its tree and options), nothing is read from under the
// writer: an index names no sound, the Base64 text is empty and the options
// are the defaults.
TEST_F (SamplerObjectThreads, NothingIsReadFromTheMapWhileAnotherThreadWritesIt)
{
    call ("setReleaseStartOptions", { objectOf ({ { "ReleaseFadeTime", 100 } }) });
    ASSERT_EQ ((int) call ("getReleaseStartOptions")["ReleaseFadeTime"], 100);
    ASSERT_TRUE (call ("getSampleMapAsBase64").toString().isNotEmpty());

    std::atomic<bool> writing { false }, done { false };

    std::thread writer ([&]
    {
        const SpinReadWriteLock::ScopedWrite sw (sampler->getSoundLock());
        writing.store (true);

        const auto until = juce::Time::getMillisecondCounter() + 10000;

        while (! done.load() && juce::Time::getMillisecondCounter() < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });

    const auto entered = pumpUntil ([&] { return writing.load(); }, 10000);
    juce::var byIndex, all, base64, options;

    if (entered)
    {
        byIndex = call ("createSelectionFromIndexes", { arrayOf ({ 0, 2 }) });
        all = call ("createSelectionFromIndexes", { -1 });
        base64 = call ("getSampleMapAsBase64");
        options = call ("getReleaseStartOptions");
    }

    done.store (true);
    writer.join();

    ASSERT_TRUE (entered) << "the writer to take the sound lock";
    EXPECT_EQ (fileNamesOf (byIndex).joinIntoString (","), "-,-");
    EXPECT_EQ (fileNamesOf (all).size(), 0);
    EXPECT_EQ (base64.toString(), "");
    EXPECT_EQ ((int) options["ReleaseFadeTime"], 4096);

    // Once the writer is done, all of it reads again.
    EXPECT_EQ (fileNamesOf (call ("createSelectionFromIndexes", { arrayOf ({ 0, 2 }) })).joinIntoString (","),
               "drum_wood_close,bell_metal_close");
    EXPECT_TRUE (call ("getSampleMapAsBase64").toString().isNotEmpty());
    EXPECT_EQ ((int) call ("getReleaseStartOptions")["ReleaseFadeTime"], 100);
}

} // namespace vantor::test
