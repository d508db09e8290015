// The plug-in processor as a host drives it: creation from the embedded
// project, preparation, block splitting and the 8-sample raster, MIDI into
// engine events, held and locked engines, the host bypass, tempo and
// transport, the interface-timer suspension and the editor; a long job
// still running when the instance goes.

#include "core/files/FrontendHandler.h"
#include "frontend/controller/CodeHandler.h"
#include "frontend/processor/FrontendProcessorEditor.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/SampleManager.h"
#include "core/tree/midi/MidiProcessorChain.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"
#include "ui/dialogs/ProgressWindowJobs.h"
#include "ui/infrastructure/messaging/SuspendableTimer.h"
#include "ui/interface/displays/WebViewData.h"
#include "ui/lookandfeel/TempoListener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <thread>

namespace vantor
{
namespace
{

using test::HostBlock;
using test::RecordingSynth;
using test::TestPlayHead;

class FrontendProcessorTest : public ::testing::Test
{
protected:
    void prepare (int blockSize, double sampleRate = 44100.0)
    {
        playHead.sampleRate = sampleRate;
        processor->setPlayHead (&playHead);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    RecordingSynth& addRecorder()
    {
        recorder = &test::addGenerator<RecordingSynth> (*processor, "Recorder");
        return *recorder;
    }

    void process (HostBlock& block)
    {
        processor->processBlock (block.audio, block.midi);
    }

    // Renders host blocks of these sizes and returns what reached channel 0.
    std::vector<float> render (const std::vector<int>& hostBlocks)
    {
        std::vector<float> out;

        for (auto n : hostBlocks)
        {
            HostBlock b (n, 0.0f);
            process (b);
            out.insert (out.end(), b.audio.getReadPointer (0), b.audio.getReadPointer (0) + n);
        }

        return out;
    }

    juce::String consoleText() { return test::flushConsole (*processor); }

    TestPlayHead playHead;
    std::unique_ptr<FrontendProcessor> processor = test::createProcessor();
    RecordingSynth* recorder = nullptr;
};

//==============================================================================
TEST_F (FrontendProcessorTest, TheHostSeesAStereoInstrumentNamedCorvaneWithOneProgram)
{
    EXPECT_EQ (processor->getName(), "Corvane");
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_EQ (processor->getLatencySamples(), 0);
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);

    for (auto index : { -1, 0, 1, 7 })
        EXPECT_EQ (processor->getProgramName (index), "Default") << index;

    processor->setCurrentProgram (3);
    EXPECT_EQ (processor->getCurrentProgram(), 0);

    EXPECT_EQ (processor->getBusCount (true), 0);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Channel 1+2");

    using Set = juce::AudioChannelSet;

    struct Case
    {
        Set input;
        bool hasInput;
        Set output;
        bool accepted;
    };

    const Case cases[] = {
        { {}, false, Set::stereo(), true },
        { {}, false, Set::mono(), false },
        { {}, false, Set::quadraphonic(), false },
        { Set::stereo(), true, Set::stereo(), true },
        { Set::disabled(), true, Set::stereo(), true },
        { Set::mono(), true, Set::stereo(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;

        if (c.hasInput)
            layout.inputBuses.add (c.input);

        layout.outputBuses.add (c.output);
        EXPECT_EQ (static_cast<PluginParameterAudioProcessor&> (*processor).isBusesLayoutSupported (layout), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }

    EXPECT_EQ (processor->getRootChain()->getId(), "corvane01");
    EXPECT_EQ (processor->getMainSynthChain(), processor->getRootChain());
}

TEST_F (FrontendProcessorTest, PreparationRoundsTheBlockSizeToEightAndCapsIt)
{
    struct Case
    {
        int maximum, hostBlockSize, processingBlockSize;
    };

    const Case cases[] = {
        { 512, 100, 104 },
        { 512, 1, 8 },
        { 512, 64, 64 },
        { 512, 1000, 512 },
        { 512, 4096, 512 },
        { 256, 1024, 256 },
        { 96, 100, 96 },
    };

    for (const auto& c : cases)
    {
        processor->setMaximumBlockSize (c.maximum);
        processor->prepareToPlay (44100.0, c.hostBlockSize);

        EXPECT_EQ (processor->getProcessingBlockSize(), c.processingBlockSize) << c.hostBlockSize;
        EXPECT_EQ (processor->getHostBlockSize(), c.processingBlockSize) << c.hostBlockSize;
        EXPECT_EQ (processor->getEngineSampleRate(), 44100.0);
        EXPECT_EQ (processor->getRootChain()->getLargestBlockSize(), c.processingBlockSize);
        EXPECT_EQ (processor->getNumRenderChannels(), 2);
        EXPECT_TRUE (processor->getRootChain()->isOnAir());
    }

    const auto text = consoleText();
    EXPECT_TRUE (text.contains ("New Buffer Specifications: Samplerate: 44100, Buffersize: 104")) << text;

    // The same rate and size again say nothing; a new rate does.
    processor->getConsoleHandler().clearConsole();
    processor->prepareToPlay (44100.0, 100);
    EXPECT_FALSE (consoleText().contains ("New Buffer Specifications"));
    processor->prepareToPlay (48000.0, 100);
    EXPECT_TRUE (consoleText().contains ("New Buffer Specifications: Samplerate: 48000, Buffersize: 96"));
}

TEST_F (FrontendProcessorTest, ANonPositiveRateOrBlockSizeChangesNothing)
{
    EXPECT_EQ (processor->getProcessingBlockSize(), -1);
    EXPECT_EQ (processor->getEngineSampleRate(), -1.0);

    prepare (256, 48000.0);

    const std::pair<double, int> invalid[] = { { 0.0, 256 }, { -44100.0, 256 }, { 44100.0, 0 }, { 44100.0, -8 } };

    for (const auto& [rate, size] : invalid)
    {
        processor->MainController::prepareToPlay (rate, size);
        EXPECT_EQ (processor->getProcessingBlockSize(), 256);
        EXPECT_EQ (processor->getEngineSampleRate(), 48000.0);
        EXPECT_EQ (processor->getHostSampleRate(), 48000.0);
    }
}

// A host rate that is no positive number up to the engine's highest one
// never reaches the engine:
// the last valid one stays, the default before the first, and the block size
// still applies (the rate was stored as it came, and an offline render or a
// modulator computed with it).
TEST_F (FrontendProcessorTest, ARateThatIsNoUsableNumberKeepsTheLastValidOne)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();
    const double invalid[] = { nan, -nan, inf, -inf, 0.0, -0.0, -48000.0, -std::numeric_limits<double>::denorm_min(),
                               MainController::maxSampleRate * 1.001, 1.0e12 };

    struct Case
    {
        const char* name;
        double validRateBefore; // 0: none
        double expectedRate;
    };

    const Case cases[] = {
        { "before any valid rate", 0.0, MainController::defaultSampleRate },
        { "after 96 kHz", 96000.0, 96000.0 },
    };

    for (const auto& c : cases)
    {
        for (auto rate : invalid)
        {
            SCOPED_TRACE (juce::String (c.name) + ", rate " + juce::String (rate));

            auto p = test::createProcessor();

            if (c.validRateBefore > 0.0)
                p->prepareToPlay (c.validRateBefore, 256);

            p->prepareToPlay (rate, 128);

            EXPECT_EQ (p->getHostSampleRate(), c.expectedRate);
            EXPECT_EQ (p->getEngineSampleRate(), c.expectedRate);
            EXPECT_EQ (p->getProcessingBlockSize(), 128);
            EXPECT_EQ (p->getRootChain()->getSampleRate(), c.expectedRate);

            // A valid rate is taken again afterwards.
            p->prepareToPlay (48000.0, 128);
            EXPECT_EQ (p->getEngineSampleRate(), 48000.0);
        }
    }
}

// Block sizes near the largest int are rounded without wrapping round (the
// rounding overflowed to a negative size, which left the engine unprepared);
// sizes below 1 change nothing.
TEST_F (FrontendProcessorTest, BlockSizesAtTheEndsOfTheIntRangeAreRoundedWithoutOverflow)
{
    constexpr auto maxInt = std::numeric_limits<int>::max();
    const std::pair<int, int> cases[] = {
        { maxInt, 512 }, { maxInt - 3, 512 }, { maxInt - 7, 512 }, { maxInt - 8, 512 }, { 513, 512 }, { 505, 512 },
    };

    for (const auto& [hostSize, processingSize] : cases)
    {
        auto p = test::createProcessor();
        p->prepareToPlay (44100.0, hostSize);
        EXPECT_EQ (p->getProcessingBlockSize(), processingSize) << hostSize;
        EXPECT_EQ (p->getHostBlockSize(), processingSize) << hostSize;
        EXPECT_EQ (p->getEngineSampleRate(), 44100.0) << hostSize;
    }

    for (auto hostSize : { 0, -1, -7, -8, std::numeric_limits<int>::min() })
    {
        auto p = test::createProcessor();
        p->prepareToPlay (44100.0, 64);
        p->prepareToPlay (48000.0, hostSize);
        EXPECT_EQ (p->getProcessingBlockSize(), 64) << hostSize;
        EXPECT_EQ (p->getEngineSampleRate(), 44100.0) << hostSize;
    }
}

TEST_F (FrontendProcessorTest, TheMaximumBlockSizeIsAMultipleOfEightFrom16To512)
{
    const std::pair<int, int> cases[] = { { 100, 96 }, { 1000, 512 }, { 12, 16 }, { 256, 256 }, { -5, 16 } };

    for (const auto& [asked, stored] : cases)
    {
        processor->setMaximumBlockSize (asked);
        EXPECT_EQ (processor->getMaximumBlockSize(), stored) << asked;
    }

    // A change prepares the engine again once the host prepared it.
    processor->setMaximumBlockSize (512);
    prepare (1024);
    EXPECT_EQ (processor->getProcessingBlockSize(), 512);
    processor->setMaximumBlockSize (256);
    EXPECT_EQ (processor->getProcessingBlockSize(), 256);
}

//==============================================================================
TEST_F (FrontendProcessorTest, HostBlocksBecomeEngineBlocksOfMultiplesOfEight)
{
    struct Case
    {
        const char* name;
        int maximum, prepared;
        std::vector<int> hostBlocks, engineBlocks, leftovers;
    };

    const Case cases[] = {
        // 104 rendered, 100 out, 4 kept; then 96 rendered behind the 4 kept.
        { "100 twice", 512, 100, { 100, 100 }, { 104, 96 }, { 4, 0 } },
        // Longer than the maximum: 512 and 488, both on the raster.
        { "1000 at once", 512, 1000, { 1000 }, { 512, 488 }, { 0 } },
        { "the 256-sample maximum", 256, 1024, { 1024 }, { 256, 256, 256, 256 }, { 0 } },
        // The kept samples cover the second block: nothing is rendered.
        { "3 three times", 512, 8, { 3, 3, 3 }, { 8, 8 }, { 5, 2, 7 } },
        { "one sample", 512, 1, { 1, 1, 1, 1, 1, 1, 1, 1, 1 }, { 8, 8 }, { 7, 6, 5, 4, 3, 2, 1, 0, 7 } },
        { "multiples of 8", 512, 64, { 64, 64, 32 }, { 64, 64, 32 }, { 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        processor = test::createProcessor();
        processor->setMaximumBlockSize (c.maximum);
        prepare (c.prepared);
        addRecorder();

        std::vector<int> leftovers;
        int total = 0;

        for (auto n : c.hostBlocks)
        {
            HostBlock b (n);
            process (b);
            leftovers.push_back (processor->getBlockSplitter().getNumLeftoverSamples());
            total += n;

            // Every host sample holds the next rendered sample: no gap, no
            // repeat, whatever the block sizes.
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (b.audio.getSample (0, i), (float) (total - n + i + 1), 1.0e-3f * (float) total) << c.name;
        }

        EXPECT_EQ (recorder->blockSizes(), c.engineBlocks) << c.name;
        EXPECT_EQ (leftovers, c.leftovers) << c.name;
    }
}

TEST_F (FrontendProcessorTest, MixedHostBlockSizesReachTheHostWithoutGaps)
{
    prepare (4096);
    addRecorder();

    const std::vector<int> sizes = { 1, 7, 13, 1000, 64, 3, 100, 4096, 5, 511, 513, 8 };
    const auto out = render (sizes);

    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i], (float) (i + 1), 1.0e-3f * (float) (i + 1)) << i;

    for (auto size : recorder->blockSizes())
    {
        EXPECT_EQ (size % 8, 0);
        EXPECT_LE (size, 512);
        EXPECT_GT (size, 0);
    }
}

TEST_F (FrontendProcessorTest, ALongHostBlockIsSplitWithItsMidiAndTransport)
{
    prepare (1000);
    addRecorder();

    playHead.position = 10000;
    playHead.bpm = 120.0;

    HostBlock b (1000);
    b.noteOn (104, 60).noteOn (704, 62);
    process (b);

    ASSERT_EQ (recorder->blockSizes(), (std::vector<int> { 512, 488 }));

    const auto& first = recorder->blocks[0].events;
    const auto& second = recorder->blocks[1].events;
    ASSERT_EQ (first.size(), 1u);
    EXPECT_EQ (first[0].getNoteNumber(), 60);
    EXPECT_EQ (first[0].getTimestamp(), 104);
    ASSERT_EQ (second.size(), 1u);
    EXPECT_EQ (second[0].getNoteNumber(), 62);
    EXPECT_EQ (second[0].getTimestamp(), 704 - 512);

    // The position of the last chunk is 512 samples later than the host's.
    const auto& last = processor->getLastPosition();
    EXPECT_EQ (last.timeInSamples, 10512);
    EXPECT_NEAR (last.timeInSeconds, 10512.0 / 44100.0, 1.0e-9);
    EXPECT_NEAR (last.ppqPosition, 10512.0 / 44100.0 * 2.0, 1.0e-9);
    EXPECT_TRUE (last.isPlaying);
    EXPECT_TRUE (processor->isPlaying());
}

TEST_F (FrontendProcessorTest, MidiAfterTheRenderedPartIsPlayedAtTheEndOfTheBlock)
{
    prepare (8);
    addRecorder();

    // 3 samples are rendered as 8, 5 kept. The next host block of 8 renders
    // 3 more samples (as 8): a note at its position 6 lies after them and
    // moves to the end of the rendered part, then onto the raster.
    HostBlock a (3);
    process (a);

    HostBlock b (8);
    b.noteOn (6, 60);
    process (b);

    ASSERT_EQ (recorder->blocks.size(), 2u);
    ASSERT_EQ (recorder->blocks[1].events.size(), 1u);
    EXPECT_EQ (recorder->blocks[1].events[0].getTimestamp(), 0);

    // MIDI of a block that the kept samples cover waits for the next
    // rendered block.
    HostBlock c (1);
    c.noteOn (0, 64);
    process (c);
    EXPECT_EQ (processor->getBlockSplitter().getNumDeferredEvents(), 1);
    EXPECT_EQ (recorder->blocks.size(), 2u);

    HostBlock d (8);
    process (d);
    EXPECT_EQ (processor->getBlockSplitter().getNumDeferredEvents(), 0);
    ASSERT_EQ (recorder->blocks.size(), 3u);
    ASSERT_EQ (recorder->blocks[2].events.size(), 1u);
    EXPECT_EQ (recorder->blocks[2].events[0].getNoteNumber(), 64);
}

TEST_F (FrontendProcessorTest, MidiOfCoveredBlocksInARowKeepsItsOrder)
{
    prepare (8);
    addRecorder();

    // One sample rendered as 8 keeps 7; two host blocks of 3 are then both
    // covered by the kept samples, the first with a note-on late in it, the
    // second with its note-off early in it. The note-off must not overtake
    // the note-on, or the note would hang.
    HostBlock a (1);
    process (a);

    HostBlock b (3);
    b.noteOn (2, 60);
    process (b);

    HostBlock c (3);
    c.noteOff (0, 60);
    process (c);

    EXPECT_EQ (processor->getBlockSplitter().getNumDeferredEvents(), 2);
    ASSERT_EQ (recorder->blocks.size(), 1u);

    HostBlock d (8);
    process (d);

    ASSERT_EQ (recorder->blocks.size(), 2u);
    const auto& events = recorder->blocks[1].events;
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].getType(), VantorEvent::Type::NoteOn);
    EXPECT_EQ (events[1].getType(), VantorEvent::Type::NoteOff);
    EXPECT_LE (events[0].getTimestamp(), events[1].getTimestamp());
}

//==============================================================================
// In blocks of 64 and of 512 alike: a remainder above 4 rounds up, and a
// step that reaches the block's end comes back by 8 (509 in 512 is 504).
TEST_F (FrontendProcessorTest, EventTimestampsLandOnTheEightSampleRaster)
{
    struct Case
    {
        int blockSize, position, expected;
    };

    const Case cases[] = {
        { 64, 13, 16 }, { 64, 12, 8 }, { 64, 61, 56 }, { 64, 63, 56 }, { 64, 60, 56 }, { 64, 0, 0 }, { 64, 4, 0 },
        { 64, 5, 8 }, { 64, 36, 32 }, { 64, 37, 40 },
        { 512, 509, 504 }, { 512, 511, 504 }, { 512, 508, 504 }, { 512, 500, 496 }, { 512, 3, 0 }, { 512, 5, 8 },
    };

    prepare (64);
    addRecorder();
    int note = 40;
    int preparedSize = 64;

    for (const auto& c : cases)
    {
        if (c.blockSize != preparedSize)
            prepare (preparedSize = c.blockSize);

        HostBlock b (c.blockSize);
        b.noteOn (c.position, ++note);
        process (b);

        ASSERT_EQ (recorder->blocks.back().events.size(), 1u) << c.position << " in " << c.blockSize;
        EXPECT_EQ (recorder->blocks.back().events[0].getTimestamp(), c.expected) << c.position << " in " << c.blockSize;
    }
}

TEST_F (FrontendProcessorTest, ABlockTakesAtMost256Events)
{
    prepare (512);
    addRecorder();

    HostBlock b (512);

    for (int i = 0; i < 300; ++i)
        b.midi.addEvent (juce::MidiMessage::controllerEvent (1, i % 100, i / 100), i);

    // Messages the engine does not take do not count.
    b.midi.addEvent (juce::MidiMessage::midiClock(), 0);

    process (b);

    ASSERT_EQ (recorder->blocks.size(), 1u);
    const auto& events = recorder->blocks[0].events;
    ASSERT_EQ (events.size(), 256u);
    EXPECT_EQ (events.front().getType(), VantorEvent::Type::Controller);
    EXPECT_EQ (events.back().getControllerNumber(), 255 % 100);
    EXPECT_TRUE (processor->checkAndResetMidiActivity());
    EXPECT_FALSE (processor->checkAndResetMidiActivity());
}

TEST_F (FrontendProcessorTest, NotePairsShareTheirEventIds)
{
    prepare (64);
    addRecorder();

    HostBlock first (64);
    first.noteOn (0, 60).noteOff (32, 60).noteOn (8, 64);
    process (first);

    HostBlock second (64);
    second.noteOn (0, 60).noteOff (16, 64);
    process (second);

    HostBlock third (64);
    third.noteOff (0, 60);
    process (third);

    const auto events = recorder->allEvents();
    ASSERT_EQ (events.size(), 6u);

    // In each block in timestamp order.
    const auto& on60 = events[0];
    const auto& on64 = events[1];
    const auto& off60 = events[2];
    const auto& onAgain60 = events[3];
    const auto& off64 = events[4];
    const auto& offAgain60 = events[5];

    EXPECT_EQ (on60.getType(), VantorEvent::Type::NoteOn);
    EXPECT_NE (on60.getEventId(), 0);
    EXPECT_EQ (off60.getEventId(), on60.getEventId());
    EXPECT_EQ (off64.getEventId(), on64.getEventId());
    EXPECT_NE (on64.getEventId(), on60.getEventId());
    EXPECT_NE (onAgain60.getEventId(), on60.getEventId());
    EXPECT_EQ (offAgain60.getEventId(), onAgain60.getEventId());
    EXPECT_FALSE (offAgain60.isIgnored());
}

TEST_F (FrontendProcessorTest, AfterAHostBypassTheFirstBlockHoldsOneAllNotesOff)
{
    prepare (64);
    addRecorder();

    HostBlock playing (64);
    playing.noteOn (0, 60);
    process (playing);

    HostBlock bypassed (64);
    bypassed.noteOn (8, 62);
    processor->processBlockBypassed (bypassed.audio, bypassed.midi);
    EXPECT_TRUE (bypassed.isSilent());
    EXPECT_TRUE (bypassed.midi.isEmpty());
    EXPECT_TRUE (processor->isAllNotesOffPending());

    HostBlock resumed (64);
    resumed.noteOn (16, 64).noteOff (24, 60);
    process (resumed);

    const auto& events = recorder->blocks.back().events;
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].getType(), VantorEvent::Type::AllNotesOff);
    EXPECT_EQ (events[0].getChannel(), 1);
    EXPECT_EQ (events[0].getTimestamp(), 0);
    EXPECT_FALSE (processor->isAllNotesOffPending());

    HostBlock next (64);
    next.noteOn (16, 65);
    process (next);
    ASSERT_EQ (recorder->blocks.back().events.size(), 1u);
    EXPECT_EQ (recorder->blocks.back().events[0].getNoteNumber(), 65);
}

using FrontendProcessorThreads = FrontendProcessorTest;

//==============================================================================
TEST_F (FrontendProcessorThreads, ABlockWhileAnotherThreadHoldsTheAudioLockIsSilent)
{
    prepare (64);
    addRecorder();

    HostBlock before (64);
    process (before);
    ASSERT_EQ (recorder->blocks.size(), 1u);

    std::atomic<bool> locked { false }, release { false };

    std::thread holder ([&]
    {
        const juce::ScopedLock sl (processor->getAudioLock());
        locked = true;
        test::waitFor ([&] { return release.load(); });
    });

    ASSERT_TRUE (test::waitFor ([&] { return locked.load(); }));

    const auto uptime = processor->getUptime();

    HostBlock during (64);
    during.noteOn (0, 60);
    process (during);

    release = true;
    holder.join();

    EXPECT_TRUE (during.isSilent());
    EXPECT_TRUE (during.midi.isEmpty());
    EXPECT_EQ (processor->getCpuUsage(), 0.0f);
    EXPECT_EQ (recorder->blocks.size(), 1u);
    EXPECT_NEAR (processor->getUptime() - uptime, 64.0 / 44100.0, 1.0e-9);

    HostBlock after (64, 0.0f);
    process (after);
    EXPECT_EQ (recorder->blocks.size(), 2u);
    EXPECT_FALSE (after.isSilent());
}

// While the engine is held (a module change holds a ticket, or the host
// restores a state) the host gets silence and the note-offs wait; they are
// played in the first block that renders again.
TEST_F (FrontendProcessorTest, NoteOffsWaitWhileTheEngineIsHeld)
{
    struct Case
    {
        const char* name;
        std::function<std::function<void()> (FrontendProcessor&)> hold; // returns the release
    };

    const Case cases[] = {
        { "module change", [] (FrontendProcessor& p) -> std::function<void()>
          {
              const auto ticket = p.getKillStateHandler().requestTicket();
              return [&p, ticket] { p.getKillStateHandler().removeTicket (ticket); };
          } },
        { "host-state restore", [] (FrontendProcessor& p) -> std::function<void()>
          {
              p.getKillStateHandler().setRestoringHostState (true);
              return [&p] { p.getKillStateHandler().setRestoringHostState (false); };
          } },
    };

    for (const auto& c : cases)
    {
        processor = test::createProcessor();
        prepare (64);
        addRecorder();

        HostBlock running (64);
        running.noteOn (0, 60).noteOn (0, 62);
        process (running);

        const auto release = c.hold (*processor);

        // The same note-off twice is queued once; a note-on is not queued.
        for (int i = 0; i < 2; ++i)
        {
            HostBlock held (64);
            held.noteOff (8, 60).noteOn (16, 70);
            process (held);
            EXPECT_TRUE (held.isSilent()) << c.name;
            EXPECT_TRUE (held.midi.isEmpty()) << c.name;
        }

        HostBlock another (64);
        another.midi.addEvent (juce::MidiMessage (0x90, 62, 0), 24); // a note-on with velocity 0 ends a note
        process (another);

        EXPECT_EQ (processor->getNumQueuedNoteOffs(), 2) << c.name;
        EXPECT_EQ (recorder->blocks.size(), 1u) << c.name;

        release();

        HostBlock resumed (64);
        process (resumed);

        EXPECT_EQ (processor->getNumQueuedNoteOffs(), 0) << c.name;

        // Held blocks may leave the guard in its fade-out for one more
        // block; the note-offs come with the first block that renders.
        if (recorder->blocks.size() == 1u)
        {
            HostBlock again (64);
            process (again);
        }

        ASSERT_EQ (recorder->blocks.size(), 2u) << c.name;
        const auto& events = recorder->blocks.back().events;
        ASSERT_EQ (events.size(), 2u) << c.name;
        EXPECT_EQ (events[0].getType(), VantorEvent::Type::NoteOff) << c.name;
        EXPECT_EQ (events[0].getNoteNumber(), 60) << c.name;
        EXPECT_EQ (events[0].getTimestamp(), 8) << c.name;
        EXPECT_EQ (events[1].getNoteNumber(), 62) << c.name;

        // The note-offs end the notes they belong to.
        EXPECT_EQ (events[0].getEventId(), recorder->blocks[0].events[0].getEventId()) << c.name;
        EXPECT_FALSE (events[0].isIgnored()) << c.name;
    }
}

TEST_F (FrontendProcessorTest, AtMost255NoteOffsAreHeld)
{
    prepare (512);
    HostBlock running (512);
    process (running);

    const auto ticket = processor->getKillStateHandler().requestTicket();

    for (int block = 0; block < 3; ++block)
    {
        HostBlock held (512);

        for (int i = 0; i < 100; ++i)
            held.noteOff (i, i, block + 1);

        process (held);
    }

    EXPECT_EQ (processor->getNumQueuedNoteOffs(), 255);
    processor->getKillStateHandler().removeTicket (ticket);
}

//==============================================================================
TEST (FrontendProcessorTempo, TheTempoFollowsTheHostUnlessOverridden)
{
    struct Case
    {
        double host, tempoOverride;
        bool followsHost, externalMode;
        double expected;
    };

    const Case cases[] = {
        { 140.0, -1.0, false, true, 140.0 },
        { 140.0, 90.0, false, true, 90.0 },
        { 140.0, 90.0, true, false, 90.0 },
        { 140.0, 90.0, true, true, 140.0 },
        { 0.0, -1.0, false, true, 120.0 },
        { 0.0, 95.0, false, true, 95.0 },
        { -1.0, -1.0, false, true, 120.0 },
        { -1.0, 80.0, true, true, 80.0 },
        { 140.0, 0.0, false, true, 140.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MainController::chooseTempo (c.host, c.tempoOverride, c.followsHost, c.externalMode), c.expected)
            << c.host << " / " << c.tempoOverride;
}

struct TempoRecorder : public TempoListener
{
    void tempoChanged (double t) override { tempos.push_back (t); }
    std::vector<double> tempos;
};

TEST_F (FrontendProcessorTest, ABlockChoosesItsTempoFromTheHostAndTheOverride)
{
    prepare (64);

    TempoRecorder listener;
    processor->addTempoListener (&listener);
    ASSERT_EQ (listener.tempos, (std::vector<double> { 120.0 }));

    struct Case
    {
        bool hostAnswers;
        double hostTempo, tempoOverride, expected;
    };

    const Case cases[] = {
        { true, 140.0, -1.0, 140.0 },
        { true, 140.0, 90.0, 90.0 },
        { true, 0.0, -1.0, 120.0 },
        { true, 0.0, 95.0, 95.0 },
        { false, 140.0, -1.0, 120.0 },
        { false, 140.0, 100.0, 100.0 },
        { true, 133.0, -1.0, 133.0 },
    };

    for (const auto& c : cases)
    {
        playHead.answers = c.hostAnswers;
        playHead.bpm = c.hostTempo;
        processor->setGlobalBPM (c.tempoOverride);

        HostBlock b (64);
        process (b);

        EXPECT_EQ (processor->getBpm(), c.expected) << c.hostTempo << " / " << c.tempoOverride;
        EXPECT_EQ (listener.tempos.back(), c.expected);
    }

    // The same tempo again tells nobody.
    const auto told = listener.tempos.size();
    HostBlock b (64);
    process (b);
    EXPECT_EQ (listener.tempos.size(), told);

    processor->removeTempoListener (&listener);
}

TEST_F (FrontendProcessorTest, TheHostsTransportIsMadeFiniteAndLimitedWhereItIsRead)
{
    // A host that answers whatever the case says.
    struct RawPlayHead : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return info; }
        PositionInfo info;
    } host;

    struct BeatRecorder : public TempoListener
    {
        void onBeatChange (int beatIndex, bool) override { beats.push_back (beatIndex); }
        std::vector<int> beats;
    } beats;

    processor->setPlayHead (&host);
    processor->prepareToPlay (44100.0, 64);
    processor->addMusicalUpdateListener (&beats);

    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr auto furthest = (double) (1 << 24);

    const struct
    {
        const char* name;
        double ppq, bpm;
        int numerator, denominator;
        bool playing;
        double expectedPpq, expectedTempo;
        int expectedNumerator, expectedDenominator;
    } cases[] = {
        { "position NaN", nan, 100.0, 3, 4, true, 0.0, 100.0, 3, 4 },
        { "position far ahead", 1.0e18, 100.0, 4, 4, true, furthest, 100.0, 4, 4 },
        { "position far behind", -1.0e18, 100.0, 4, 4, true, -furthest, 100.0, 4, 4 },
        { "position infinite", -inf, 100.0, 4, 4, true, 0.0, 100.0, 4, 4 },
        { "tempo NaN", 8.0, nan, 4, 4, true, 8.0, 120.0, 4, 4 },
        { "tempo infinite", 8.0, inf, 4, 4, true, 8.0, 120.0, 4, 4 },
        { "tempo huge", 8.0, 1.0e300, 4, 4, true, 8.0, 1000.0, 4, 4 },
        { "tempo tiny", 8.0, 1.0e-300, 4, 4, true, 8.0, 1.0, 4, 4 },
        { "no time signature", 8.0, 100.0, 0, 0, true, 8.0, 100.0, 4, 4 },
        { "huge time signature", 1.0e18, 100.0, 1000, 100000, true, furthest, 100.0, 128, 128 },
    };

    for (const auto& c : cases)
    {
        host.info = {};
        host.info.setPpqPosition (c.ppq);
        host.info.setBpm (c.bpm);
        host.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.numerator, c.denominator });
        host.info.setIsPlaying (c.playing);

        HostBlock b (64);
        process (b);

        // A position that is no finite number renders as if stopped.
        const auto& last = processor->getLastPosition();
        const auto finite = std::isfinite (c.ppq);
        EXPECT_EQ (last.isPlaying, finite) << c.name;
        EXPECT_EQ (processor->isPlaying(), finite) << c.name;
        EXPECT_EQ (last.ppqPosition, c.expectedPpq) << c.name;
        EXPECT_EQ (processor->getBpm(), c.expectedTempo) << c.name;
        EXPECT_EQ (last.timeSigNumerator, c.expectedNumerator) << c.name;
        EXPECT_EQ (last.timeSigDenominator, c.expectedDenominator) << c.name;

        // Beats counted in the signature's note value stay whole numbers.
        if (! beats.beats.empty())
        {
            EXPECT_EQ (beats.beats.back(), (int) (last.timeSigDenominator * 0.25 * last.ppqPosition)) << c.name;
        }
    }

    EXPECT_FALSE (beats.beats.empty());
    processor->removeMusicalUpdateListener (&beats);
}

//==============================================================================
TEST_F (FrontendProcessorThreads, MidiOutputIsDrainedAtItsPlaceInTheBlocks)
{
    auto addOutput = [this] (int timestamp, bool ignored)
    {
        const SpinReadWriteLock::ScopedWrite sw (processor->getMidiOutputLock());
        VantorEvent e (VantorEvent::Type::NoteOn, 60, 100, 1);
        e.setTimestamp (timestamp);
        e.ignoreEvent (ignored);
        processor->getOutputMidiBuffer().addEvent (e);
    };

    addOutput (100, false);
    addOutput (700, false);
    addOutput (300, true);

    juce::MidiBuffer first, second;
    processor->drainMidiOutput (first, 512);
    processor->drainMidiOutput (second, 512);

    auto positions = [] (const juce::MidiBuffer& b)
    {
        std::vector<int> p;
        for (const auto m : b)
            p.push_back (m.samplePosition);
        return p;
    };

    EXPECT_EQ (positions (first), (std::vector<int> { 100 }));
    EXPECT_EQ (positions (second), (std::vector<int> { 188 }));
    EXPECT_TRUE (processor->getOutputMidiBuffer().isEmpty());

    // While another thread writes, the events wait for the next block.
    addOutput (10, false);
    std::atomic<bool> writing { false }, release { false };
    std::thread writer ([&]
    {
        const SpinReadWriteLock::ScopedWrite sw (processor->getMidiOutputLock());
        writing = true;
        test::waitFor ([&] { return release.load(); });
    });

    ASSERT_TRUE (test::waitFor ([&] { return writing.load(); }));
    juce::MidiBuffer blocked;
    processor->drainMidiOutput (blocked, 512);
    release = true;
    writer.join();

    EXPECT_TRUE (blocked.isEmpty());
    juce::MidiBuffer later;
    processor->drainMidiOutput (later, 512);
    EXPECT_EQ (positions (later), (std::vector<int> { 10 }));
}

TEST_F (FrontendProcessorTest, AHostThatStopsCallingIsReportedAsBypassing)
{
    // The detector ticks with the interface timers, which run while an
    // editor is open.
    processor->incActiveEditors();

    struct Receiver
    {
        std::vector<bool> reports;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Receiver)
    };

    Receiver receiver;
    auto& reports = receiver.reports;
    processor->getPluginBypassHandler().getBypassBroadcaster().addListener (receiver, [] (Receiver& r, bool b)
                                                                           { r.reports.push_back (b); }, false);

    prepare (512);
    HostBlock b (512);
    process (b);

    ASSERT_TRUE (test::pumpUntil ([&] { return processor->getPluginBypassHandler().isBypassed(); }, 5000));

    HostBlock again (512);
    process (again);

    ASSERT_TRUE (test::pumpUntil ([&] { return reports.size() >= 2; }, 5000));
    EXPECT_EQ (reports, (std::vector<bool> { true, false }));
    EXPECT_FALSE (processor->getPluginBypassHandler().isBypassed());

    processor->getPluginBypassHandler().getBypassBroadcaster().removeListener (receiver);
    processor->decActiveEditors();
}

//==============================================================================
TEST (FrontendProcessorOversampling, TheFactorReachesTheMinimumRate)
{
    struct Case
    {
        double minimumRate, hostRate;
        int factor;
    };

    const Case cases[] = {
        { 0.0, 44100.0, 1 },
        { 88200.0, 44100.0, 2 },
        { 88200.0, 48000.0, 1 },
        { 300000.0, 44100.0, 8 },
        { 400000.0, 44100.0, 8 },
        { 176400.0, 44100.0, 4 },
    };

    for (const auto& c : cases)
    {
        auto p = test::createProcessor();
        p->prepareToPlay (c.hostRate, 512);

        const auto changed = p->setMinimumSampleRate (c.minimumRate);
        EXPECT_EQ (changed, c.factor != 1) << c.minimumRate << " at " << c.hostRate;

        ASSERT_TRUE (test::waitFor ([&] { return p->getOversamplingFactor() == c.factor; }, 5000));
        EXPECT_EQ (p->getEngineSampleRate(), c.hostRate * c.factor);
        EXPECT_EQ (p->getProcessingBlockSize(), 512 * c.factor);

        // Applied: asking again changes nothing.
        EXPECT_FALSE (p->refreshOversampling());
    }
}

TEST_F (FrontendProcessorTest, AnOversampledEngineStillPlaysAtTheHostRate)
{
    prepare (512);
    ASSERT_TRUE (processor->setMinimumSampleRate (88200.0));
    ASSERT_TRUE (test::waitFor ([&] { return processor->getOversamplingFactor() == 2; }, 5000));

    test::addTestTone (*processor);

    // A change of the oversampling ends every note at the next block.
    HostBlock first (512);
    process (first);
    EXPECT_FALSE (processor->isAllNotesOffPending());

    int crossings = 0;
    float peak = 0.0f, last = 0.0f;

    for (int block = 0; block < 86; ++block)
    {
        HostBlock b (512, 0.0f);

        if (block == 0)
            b.noteOn (0, 69);

        process (b);

        for (int i = 0; i < 512; ++i)
        {
            const auto v = b.audio.getSample (0, i);
            ASSERT_TRUE (std::isfinite (v));
            peak = juce::jmax (peak, std::abs (v));

            // Once the filters settled.
            if (block > 0 && (v >= 0.0f) != (last >= 0.0f))
                ++crossings;

            last = v;
        }
    }

    // 440 Hz at the host's 44.1 kHz: two crossings per period.
    EXPECT_GT (peak, 0.1f);
    EXPECT_NEAR (crossings, 85 * 512 / 44100.0 * 880.0, 6.0);
}

//==============================================================================
TEST_F (FrontendProcessorTest, TheTestToneIsRenderedThroughTheRealProcessor)
{
    prepare (512);

    test::addTestTone (*processor);

    int crossings = 0;
    float peak = 0.0f, last = 0.0f;

    // One second of a note 69 (440 Hz) in host blocks of odd sizes.
    const int sizes[] = { 100, 7, 441, 1000, 13 };
    int done = 0, index = 0;

    while (done < 44100)
    {
        const auto n = juce::jmin (sizes[index++ % 5], 44100 - done);
        HostBlock b (n, 0.0f);

        if (done == 0)
            b.noteOn (0, 69);

        process (b);

        for (int i = 0; i < n; ++i)
        {
            const auto v = b.audio.getSample (0, i);
            ASSERT_TRUE (std::isfinite (v));
            ASSERT_EQ (v, b.audio.getSample (1, i));
            peak = juce::jmax (peak, std::abs (v));

            if (done + i > 0 && (v >= 0.0f) != (last >= 0.0f))
                ++crossings;

            last = v;
        }

        done += n;
    }

    EXPECT_GT (peak, 0.1f);
    EXPECT_LE (peak, 1.0f);
    EXPECT_NEAR (crossings, 880, 4);
    EXPECT_EQ (processor->getRootChain()->getNumActiveVoices(), 1);
}

// A key held through an all-notes-off (a controller 123 without its
// note-off), then struck twice and released twice: every voice stops.
TEST_F (FrontendProcessorTest, AKeyStruckAgainAfterAnAllNotesOffLeavesNoVoiceSounding)
{
    prepare (512);
    auto& tone = test::addTestTone (*processor);

    std::vector<std::function<void (HostBlock&)>> steps = {
        [] (HostBlock& b) { b.noteOn (0, 60); },
        [] (HostBlock& b) { b.midi.addEvent (juce::MidiMessage::allNotesOff (1), 0); },
        [] (HostBlock& b) { b.noteOn (0, 60); },
        [] (HostBlock& b) { b.noteOn (0, 60); },
        [] (HostBlock& b) { b.noteOff (0, 60); },
        [] (HostBlock& b) { b.noteOff (0, 60); },
    };

    for (auto& step : steps)
    {
        HostBlock b (512, 0.0f);
        step (b);
        process (b);
    }

    // The releases fade out within a few blocks.
    for (int i = 0; i < 40; ++i)
    {
        HostBlock b (512, 0.0f);
        process (b);
    }

    EXPECT_EQ (tone.getNumActiveVoices(), 0);

    HostBlock after (512, 0.0f);
    process (after);
    EXPECT_TRUE (after.isSilent());
}

// The sustain pedal as a VST3 host hands it over (a controller 64 at its
// sample offset inside the host block): a note held by the pedal past its
// note-off stops where the pedal is lifted, as a note-off at that sample
// stops it, and not at the start of the block that holds the lift; the
// pedal pressed inside a block holds only the note-offs after it.
TEST_F (FrontendProcessorTest, TheSustainPedalActsAtItsSampleInsideTheHostBlock)
{
    using Step = std::function<void (HostBlock&)>;

    // Four host blocks of 512 samples through a fresh processor with the
    // test tone; what reached channel 0.
    const auto play = [] (const std::vector<Step>& steps)
    {
        auto p = test::createProcessor();
        TestPlayHead head;
        p->setPlayHead (&head);
        p->prepareToPlay (44100.0, 512);
        test::addTestTone (*p);
        std::vector<float> out;

        for (const auto& step : steps)
        {
            HostBlock b (512, 0.0f);

            if (step)
                step (b);

            p->processBlock (b.audio, b.midi);
            out.insert (out.end(), b.audio.getReadPointer (0), b.audio.getReadPointer (0) + 512);
        }

        p->setPlayHead (nullptr);
        return out;
    };

    const auto pedal = [] (int position, bool down)
    {
        return [=] (HostBlock& b) { b.midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, down ? 127 : 0), position); };
    };

    const auto noteOn = [] (HostBlock& b) { b.noteOn (0, 69); };
    const auto lastSound = [] (const std::vector<float>& out)
    {
        auto last = -1;

        for (int i = 0; i < (int) out.size(); ++i)
            if (out[(size_t) i] != 0.0f)
                last = i;

        return last;
    };

    // Held by the pedal from the start, released at 100, the pedal lifted
    // at 200 of the fourth block.
    const auto lifted = play ({ [&] (HostBlock& b) { pedal (0, true) (b); noteOn (b); },
                                [] (HostBlock& b) { b.noteOff (100, 69); }, {}, pedal (200, false) });
    const auto released = play ({ noteOn, {}, {}, [] (HostBlock& b) { b.noteOff (200, 69); } });

    ASSERT_GT (lastSound (released), 3 * 512 + 150) << "the note sounds up to its note-off";
    EXPECT_LT (lastSound (released), 4 * 512 - 100) << "and stops after it";
    EXPECT_EQ (lifted, released);

    // The pedal pressed at 200 of the second block: a note-off at 100 of
    // that block ends the note there, one at 300 is held to the lift.
    const auto earlyOff = play ({ noteOn, [&] (HostBlock& b) { b.noteOff (100, 69); pedal (200, true) (b); }, {}, pedal (200, false) });
    const auto heldOff = play ({ noteOn, [&] (HostBlock& b) { pedal (200, true) (b); b.noteOff (300, 69); }, {}, pedal (200, false) });
    EXPECT_EQ (earlyOff, play ({ noteOn, [] (HostBlock& b) { b.noteOff (100, 69); }, {}, {} }));
    EXPECT_EQ (heldOff, released);
}

//==============================================================================
// Tells which suspension state its module was last given.
class SuspendAwareSynth : public RecordingSynth,
                          public SuspendableTimer::Manager
{
public:
    using RecordingSynth::RecordingSynth;

    void suspendStateChanged (bool shouldBeSuspended) override { states.push_back (shouldBeSuspended); }

    std::vector<bool> states;
};

TEST_F (FrontendProcessorTest, InterfaceTimersRestWhileNoEditorIsOpen)
{
    auto& module = test::addGenerator<SuspendAwareSynth> (*processor, "Aware");

    EXPECT_TRUE (processor->isSuspensionRequested());
    ASSERT_TRUE (test::pumpUntil ([&] { return processor->areInterfaceTimersSuspended(); }, 5000));
    EXPECT_TRUE (processor->getGlobalUIUpdater()->isSuspended());
    EXPECT_EQ (module.states, (std::vector<bool> { true }));

    std::unique_ptr<juce::AudioProcessorEditor> first (processor->createEditor());

    // Opening resumes at once.
    EXPECT_FALSE (processor->areInterfaceTimersSuspended());
    EXPECT_FALSE (processor->getGlobalUIUpdater()->isSuspended());
    EXPECT_EQ (module.states, (std::vector<bool> { true, false }));

    std::unique_ptr<juce::AudioProcessorEditor> second (processor->createEditor());
    EXPECT_EQ (processor->getNumActiveEditors(), 2);
    second.reset();
    EXPECT_EQ (processor->getNumActiveEditors(), 1);

    // One editor is still open: nothing rests.
    test::pumpFor (700);
    EXPECT_FALSE (processor->areInterfaceTimersSuspended());

    first.reset();
    EXPECT_EQ (processor->getNumActiveEditors(), 0);

    // The last one closed: they rest 500 ms later, not at once.
    EXPECT_FALSE (processor->areInterfaceTimersSuspended());
    EXPECT_TRUE (processor->getSuspendUpdater().isTimerRunning());
    EXPECT_EQ (processor->getSuspendUpdater().getTimerInterval(), 500);
    ASSERT_TRUE (test::pumpUntil ([&] { return processor->areInterfaceTimersSuspended(); }, 5000));
    EXPECT_EQ (module.states, (std::vector<bool> { true, false, true }));

    // The count never goes below 0.
    processor->decActiveEditors();
    EXPECT_EQ (processor->getNumActiveEditors(), 0);
}

// A quasi-modal component still open when the editor closes goes while the
// editor is whole: before the editor stops counting as open (so the
// component can still reach the editor and its processor).
TEST_F (FrontendProcessorTest, AQuasiModalComponentGoesBeforeTheEditorCloses)
{
    struct Popup : public juce::Component,
                   public QuasiModalComponent
    {
        Popup (FrontendProcessor& p, int& editorsSeen) : processor (p), seen (editorsSeen) { setSize (100, 50); }
        ~Popup() override { seen = processor.getNumActiveEditors(); }

        FrontendProcessor& processor;
        int& seen;
    };

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    ASSERT_NE (dynamic_cast<ModalBaseWindow*> (editor.get()), nullptr);

    int editorsSeen = -1;
    (new Popup (*processor, editorsSeen))->showOnDesktop (editor.get());
    ASSERT_NE (dynamic_cast<ModalBaseWindow*> (editor.get())->getModalComponent(), nullptr);

    editor.reset();
    EXPECT_EQ (editorsSeen, 1);
    EXPECT_EQ (processor->getNumActiveEditors(), 0);
}

//==============================================================================
// A processor that runs deactivated (this build never does so by itself).
class DeactivatedProcessor : public FrontendProcessor
{
public:
    explicit DeactivatedProcessor (EmbeddedProject p)
        : FrontendProcessor (p.preset, std::move (p.imagePool), std::move (p.audioFilePool), std::move (p.sampleMapPool),
                             std::move (p.midiFilePool), p.externalFiles)
    {
        deactivated = true;
    }
};

// The embedded project's "WebViewResources" become the controller's web-view
// data at construction, each child under its "ID", serving its resources.
TEST (FrontendProcessorWebViews, TheEmbeddedWebViewResourcesBecomeTheControllersWebViewData)
{
    auto project = EmbeddedProject::open();
    auto externalFiles = project.externalFiles.isValid() ? project.externalFiles.createCopy() : juce::ValueTree ("ExternalFiles");
    externalFiles.removeChild (externalFiles.getChildWithName ("WebViewResources"), nullptr);

    juce::ValueTree webViews ("WebViewResources");
    juce::ValueTree page ("WebViewResources");
    page.setProperty ("ID", "Page", nullptr);
    juce::ValueTree resource ("Resource");
    resource.setProperty ("path", "/index.html", nullptr);
    resource.setProperty ("mime-type", "text/html", nullptr);
    resource.setProperty ("data", juce::MemoryBlock ("page", 4), nullptr);
    page.appendChild (resource, nullptr);
    webViews.appendChild (page, nullptr);
    externalFiles.appendChild (webViews, nullptr);

    FrontendProcessor p (project.preset, std::move (project.imagePool), std::move (project.audioFilePool),
                         std::move (project.sampleMapPool), std::move (project.midiFilePool), externalFiles);

    ASSERT_EQ (p.getWebViewDataIds(), (juce::Array<juce::Identifier> { "Page" }));
    auto data = p.getOrCreateWebViewData ("Page");
    EXPECT_EQ (data->getServerType(), WebViewData::Embedded);
    const auto answer = data->fetch ("/index.html");
    EXPECT_EQ (juce::String::fromUTF8 (reinterpret_cast<const char*> (answer.data.data()), (int) answer.data.size()), "page");
}

int countLightPixels (juce::Component& c)
{
    juce::Image image (juce::Image::RGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paint (g);

    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xff000000));

    int light = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            light += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;

    return light;
}

TEST_F (FrontendProcessorTest, TheEditorIsBlackAndSaysWhenThePluginIsDeactivated)
{
    {
        // The product's interface size.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        EXPECT_EQ (editor->getWidth(), 1145);
        EXPECT_EQ (editor->getHeight(), 594);
        EXPECT_EQ (countLightPixels (*editor), 0);
    }

    DeactivatedProcessor deactivated (EmbeddedProject::open());
    FrontendProcessorEditor editor (deactivated);
    EXPECT_GT (countLightPixels (editor), 50);
}

TEST_F (FrontendProcessorTest, TheEditorFollowsTheInterfaceSizeAtItsScale)
{
    LambdaBroadcaster<int, int> sizeA, sizeB;
    sizeA.sendMessage (juce::dontSendNotification, 1000, 700);

    auto editor = std::make_unique<FrontendProcessorEditor> (*processor);

    // Taken at once from the broadcaster.
    editor->listenToInterfaceSize (sizeA);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1000, 700));

    editor->setGlobalScaleFactor (1.5f, false);
    EXPECT_EQ (editor->getWidth(), 1500);
    EXPECT_EQ (editor->getHeight(), 1050);

    struct Case
    {
        float scale;
        int width, height;
    };

    const Case scales[] = { { 0.2f, 1500, 1050 }, { 0.1f, 1500, 1050 }, { 0.21f, 210, 147 }, { 1.0f, 1000, 700 } };

    for (const auto& c : scales)
    {
        editor->setGlobalScaleFactor (c.scale, false);
        EXPECT_EQ (editor->getWidth(), c.width) << c.scale;
        EXPECT_EQ (editor->getHeight(), c.height) << c.scale;
    }

    // Both broadcasters drive the size; an empty size is ignored.
    editor->listenToInterfaceSize (sizeB);
    sizeB.sendMessage (juce::sendNotificationSync, 800, 600);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 800, 600));
    sizeA.sendMessage (juce::sendNotificationSync, 0, 300);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 800, 600));
    sizeA.sendMessage (juce::sendNotificationSync, 640, 480);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 640, 480));

    // The binding ends with the editor.
    editor.reset();
    sizeA.sendMessage (juce::sendNotificationSync, 500, 500);
    sizeB.sendMessage (juce::sendNotificationSync, 500, 500);
}

TEST_F (FrontendProcessorTest, TheEditorTakesTheFrontInterfacesSizeAtTheUsersScale)
{
    // An interface of this test's own in place of the product's.
    processor = test::createProcessorWithoutInterface();
    auto* root = processor->getRootChain();
    auto* script = new JavascriptMidiProcessor (processor.get(), "Interface");
    script->setOwnerSynth (root);
    root->getMidiProcessorChain()->getHandler()->add (script, nullptr);
    script->getCallbackDocument (JavascriptMidiProcessor::onInit)->setTextNow ("Content.makeFrontInterface(900, 600);");

    std::optional<JavascriptProcessor::SnippetResult> compiled;
    script->compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { compiled.emplace (r); });
    ASSERT_TRUE (test::pumpUntil ([&] { return compiled.has_value(); }));
    ASSERT_TRUE (compiled->r.wasOk()) << compiled->r.getErrorMessage();

    auto editor = std::make_unique<FrontendProcessorEditor> (*processor);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 900, 600));

    // Later sizes of the interface follow.
    script->getScriptingContent()->setWidth (700);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 700, 600));
    editor.reset();

    // A new editor opens at the stored scale.
    processor->setGlobalScaleFactor (1.5, juce::dontSendNotification);
    editor = std::make_unique<FrontendProcessorEditor> (*processor);
    EXPECT_EQ (editor->getWidth(), 1050);
    EXPECT_EQ (editor->getHeight(), 900);
    EXPECT_FLOAT_EQ (editor->getScaleFactor(), 1.5f);

    // A script's size beyond any screen is the content's largest side, and
    // the editor at a large scale the largest editor, never an integer out
    // of range; a scale that is no number changes nothing.
    constexpr int side = ScriptingApi::Content::maxInterfaceSide;
    script->getScriptingContent()->makeFrontInterface (std::numeric_limits<int>::max(), 20000);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, side * 3 / 2, side * 3 / 2));
    editor->setGlobalScaleFactor (3.0f, true);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, FrontendProcessorEditor::maxEditorSide,
                                                          FrontendProcessorEditor::maxEditorSide));
    editor->setGlobalScaleFactor (1.5f, true);
    editor->setGlobalScaleFactor (std::numeric_limits<float>::quiet_NaN(), true);
    EXPECT_FLOAT_EQ (editor->getScaleFactor(), 1.5f);
    script->getScriptingContent()->makeFrontInterface (10000, 600);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, side * 3 / 2, 900));
}

//==============================================================================
// A pool stream that fails in the middle of reading.
template <class Thrown>
class ThrowingStream : public juce::InputStream
{
public:
    explicit ThrowingStream (Thrown t) : thrown (std::move (t)) {}

    juce::int64 getTotalLength() override { return 1024; }
    bool isExhausted() override { return false; }
    int read (void*, int) override { throw thrown; }
    juce::int64 getPosition() override { return 0; }
    bool setPosition (juce::int64) override { return true; }

private:
    Thrown thrown;
};

TEST (FrontendProcessorCreation, FailuresWhileBuildingBecomeACriticalOverlay)
{
    const auto missingImages = FrontendHandler::getAppDataDirectory().getChildFile ("ImageResources.dat");

    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<juce::InputStream>()> imageStream;
        juce::String expectedText;
    };

    const Case cases[] = {
        { "missing pool file", [] { return nullptr; }, "The file " + missingImages.getFullPathName() + " can't be found." },
        { "thrown text", [] { return std::make_unique<ThrowingStream<juce::String>> ("The image pool is damaged"); },
          "The image pool is damaged" },
        { "thrown exception", [] { return std::make_unique<ThrowingStream<std::runtime_error>> (std::runtime_error ("bad pool")); },
          "bad pool" },
    };

    for (const auto& c : cases)
    {
        auto project = EmbeddedProject::open();
        FrontendProcessor p (project.preset, c.imageStream(), std::move (project.audioFilePool), std::move (project.sampleMapPool),
                             std::move (project.midiFilePool), project.externalFiles);

        EXPECT_EQ (p.getCurrentOverlayState(), OverlayMessageBroadcaster::CriticalCustomErrorMessage) << c.name;
        EXPECT_TRUE (p.getCurrentOverlayMessage().contains (c.expectedText)) << c.name << ": " << p.getCurrentOverlayMessage();

        // The processor still runs.
        EXPECT_EQ (p.getRootChain()->getId(), "corvane01") << c.name;
        p.prepareToPlay (44100.0, 64);
        HostBlock b (64);
        p.processBlock (b.audio, b.midi);
        EXPECT_TRUE (b.isSilent()) << c.name;
    }

    // An embedded preset that cannot be read: the processor says why.
    auto broken = EmbeddedProject::open();
    broken.preset = {};
    broken.result = juce::Result::fail ("The embedded Processor tree could not be expanded");
    std::unique_ptr<FrontendProcessor> p (FrontendProcessor::create (std::move (broken)));
    EXPECT_EQ (p->getCurrentOverlayState(), OverlayMessageBroadcaster::CriticalCustomErrorMessage);
    EXPECT_TRUE (p->getCurrentOverlayMessage().contains ("could not be expanded"));
}

} // namespace
} // namespace vantor

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace vantor
{
namespace
{

// A host may ask for the plug-in on a thread of its own while the message
// thread runs (on Linux, JUCE's wrapper has a message thread of its own):
// the processor is still built on the message thread, where its timers and
// asynchronous callbacks run, so that none of them meets it half-built.
TEST (FrontendProcessorCreationThreads, APluginAskedForOnAnotherThreadIsBuiltOnTheMessageThread)
{
    std::atomic<int> builtElsewhere { 0 };
    std::atomic<int> built { 0 };

    MainController::LifecycleTrace::setSink ([&] (const MainController::LifecycleTrace::Event& e)
    {
        if (e.kind != MainController::LifecycleTrace::Kind::built)
            return;

        ++built;

        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++builtElsewhere;
    });

    std::atomic<juce::AudioProcessor*> created { nullptr };
    std::atomic<bool> done { false };

    // The wrapper names its type before it asks (per thread in JUCE): the
    // processor built on the message thread must carry it.
    const auto previousType = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_VST3;

    std::thread host ([&]
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        created = createPluginFilter();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        done = true;
    });

    const auto finished = test::pumpUntil ([&] { return done.load(); }, 60000);
    host.join();
    MainController::LifecycleTrace::setSink ({});

    ASSERT_TRUE (finished);
    std::unique_ptr<juce::AudioProcessor> p (created.load());
    ASSERT_NE (dynamic_cast<FrontendProcessor*> (p.get()), nullptr);

    EXPECT_GT (built.load(), 0);
    EXPECT_EQ (builtElsewhere.load(), 0);
    EXPECT_EQ (p->wrapperType, juce::AudioProcessor::wrapperType_VST3);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = previousType;

    // On the message thread itself it is built at once.
    std::unique_ptr<juce::AudioProcessor> q (createPluginFilter());
    EXPECT_NE (dynamic_cast<FrontendProcessor*> (q.get()), nullptr);
}

TEST (FrontendProcessorCreation, TheSettingsTravelWithTheInstance)
{
    const auto settingsFile = GlobalSettingManager::getGlobalSettingsFile();
    settingsFile.deleteFile();

    {
        auto p = test::createProcessor();
        EXPECT_EQ (p->getRootChain()->getActiveChannelData()->exportData(), 1);
        EXPECT_FALSE (p->isSuspended());

        // The machine's channel word (channels 2 and 5) is written when the
        // instance goes; the instance's own filter (its host chunk's, here
        // channel 3 only) is not.
        p->setChannelData ((1 << 2) | (1 << 5));
        p->getRootChain()->getActiveChannelData()->restoreFromData (1 << 3);
    }

    ASSERT_TRUE (settingsFile.existsAsFile());
    const auto xml = juce::parseXML (settingsFile);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("MIDI_CHANNELS"), (1 << 2) | (1 << 5));
    EXPECT_EQ (xml->getIntAttribute ("SAMPLES_FOUND"), 1);

    // The next instance starts with the machine's word.
    {
        auto next = test::createProcessor();
        EXPECT_EQ (next->getRootChain()->getActiveChannelData()->exportData(), (1 << 2) | (1 << 5));
        next->setChannelData (1);
    }

    settingsFile.deleteFile();
}

TEST (FrontendProcessorCreation, ProcessingIsHeldWhileTheSamplesAreMissing)
{
    auto p = test::createProcessor();
    EXPECT_FALSE (p->isSuspended());

    p->getSampleManager().getProjectHandler().setSamplesFound (false);
    p->applySampleAvailability();
    EXPECT_TRUE (p->isSuspended());

    p->getSampleManager().getProjectHandler().setSamplesFound (true);
    p->applySampleAvailability();
    EXPECT_FALSE (p->isSuspended());
}

// The editor attaches an OpenGL context holder only with the setting on,
// which is off by default.
TEST_F (FrontendProcessorTest, TheEditorHoldsAnOpenGLContextOnlyWithTheSettingOn)
{
    ASSERT_FALSE (processor->isUsingOpenGL());

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        auto* window = dynamic_cast<TopLevelWindowWithOptionalOpenGL*> (editor.get());
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getGlContextHolder(), nullptr);
    }

    processor->setUseOpenGL (true);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    auto* window = dynamic_cast<TopLevelWindowWithOptionalOpenGL*> (editor.get());
    ASSERT_NE (window, nullptr);
    EXPECT_NE (window->getGlContextHolder(), nullptr);

    juce::Component child;
    editor->addAndMakeVisible (child);
    EXPECT_EQ (TopLevelWindowWithOptionalOpenGL::findRoot (&child), window);
    editor->removeChildComponent (&child);
    processor->setUseOpenGL (false);
}

// A long job that works on the module tree until it is asked to stop, and
// then notes whether the tree was still there.
class ModuleTreeJob : public ThreadWithQuasiModalProgressWindow
{
public:
    struct Record
    {
        std::atomic<bool> started { false };
        std::atomic<int> treeAtStop { -1 };
    };

    ModuleTreeJob (Processor& root, Record& r) : ThreadWithQuasiModalProgressWindow ("Tree Job"), tree (&root), record (r) {}

    void run() override
    {
        record.started.store (true);

        while (! threadShouldExit())
            wait (1);

        record.treeAtStop.store (tree.get() != nullptr ? 1 : 0);
    }

private:
    juce::WeakReference<Processor> tree;
    Record& record;
};

// The instance deleted while a queued job runs: the job is stopped before
// the module tree (or any service) goes.
TEST (FrontendProcessorJobs, AJobRunningWhenTheInstanceGoesEndsBeforeTheModuleTree)
{
    auto processor = test::createProcessor();
    ModuleTreeJob::Record record;
    processor->addJob (std::make_unique<ModuleTreeJob> (*processor->getRootChain(), record));
    ASSERT_TRUE (test::pumpUntil ([&] { return record.started.load(); })) << "the job's start";

    processor.reset();
    EXPECT_EQ (record.treeAtStop.load(), 1);
}

} // namespace
} // namespace vantor
