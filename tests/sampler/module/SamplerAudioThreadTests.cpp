#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/sampler/module/SamplerTestSupport.h"

namespace vantor::test
{

//==============================================================================
// What the audio thread reads of a sound at note-on.

struct SamplerAudioThread : public SamplerFixture
{
};

TEST_F (SamplerAudioThread, ATempoSyncedNoteOnOpensNoFileForASampleNotReadYet)
{
    // The map loads into a purged sampler, so no sample is read; with lazy
    // loading its sound then starts while its only mic position stays
    // purged and was never read.
    TimestretchOptions o;
    o.mode = TimestretchOptions::Mode::TempoSynced;
    ASSERT_TRUE (callOnSampleLoadingThread (mc, [&] { sampler->setTimestretchOptions (o); }));

    sampler->setAttribute (ModulatorSampler::Purged, 1.0f, dispatch::dontSendNotification);
    sampler->getSampleMap()->load (mapOf ({ sampleTree (path ("long.wav"), 0, 127) }));
    sampler->setAttribute (ModulatorSampler::Purged, 2.0f, dispatch::dontSendNotification);
    sampler->getSamplerSound (0)->setPurged (false);
    sampler->getSamplerSound (0)->setMicPositionPurged (0, true);

    auto* first = sampler->getSamplerSound (0)->getMicSample (0);
    ASSERT_FALSE (first->getFileAccess().areReadersOpen());

    startEngine (mc);
    sampler->setHostTempo (120.0);
    renderBlock (*sampler, 512, { noteOnAt (60, 1, 0) });

    EXPECT_FALSE (first->getFileAccess().areReadersOpen()) << "the note-on opened a file on the audio thread";

    // Without a known rate the voice's record is left as it was.
    EXPECT_EQ (sampler->getVoiceTempo (0).numSamples.load(), 0.0);
}

TEST_F (SamplerAudioThread, TheGroupCollectorNeverStartsASoundOfAClearedMap)
{
    // The collector keeps its lists until its next rebuild on the message
    // thread; a note-on before that must not start a sound that is gone.
    sampler->getSampleMap()->load (mapOf ({ sampleTree (path ("long.wav"), 0, 127) }));
    sampler->setSortByRRGroup (true);
    auto* collector = sampler->getGroupedCollector();
    ASSERT_NE (collector, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return collector->getNumSoundsInGroup (1) == 1; }));

    ASSERT_TRUE (callOnSampleLoadingThread (mc, [&] { sampler->clearSampleMap(); }));
    ASSERT_EQ (sampler->getNumSounds(), 0);

    startEngine (mc);
    sampler->setRoundRobinEnabled (false);
    renderBlock (*sampler, 512, { noteOnAt (60, 1, 0) });
    EXPECT_EQ (numPlayingVoices(), 0);
}

} // namespace vantor::test
