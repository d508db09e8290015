// The file player (in "Static" and in "MIDI" with a note before each
// block) and the granulator render on one thread while another
// replaces the file of their slot (as a loader does: under the write side
// of the file's lock, the slot handing the new view over inside it), by
// turns an empty file and files of other content: no crash, and a block
// either plays the file it read or passes unchanged.

#include "nodes/generators/FilePlayer.h"
#include "nodes/generators/Granulator.h"
#include "nodes/graph/DataWrapper.h"
#include "tests/nodes/generators/GeneratorTestSupport.h"
#include "tests/support/files/AudioFileFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace nodalis
{
namespace
{

using namespace nodalis::test;
using namespace vantor::test;

constexpr int numSwaps = 1000;

// Loads by turns: nothing, a file of 0.5, a (shorter) file of 1.0.
void swapFiles (vantor::MultiChannelAudioBuffer& file, std::atomic<bool>& running)
{
    const auto half = generated (2, 3000, [] (int, int) { return 0.5f; });
    const auto one = generated (1, 700, [] (int, int) { return 1.0f; });

    for (int i = 0; i < numSwaps; ++i)
    {
        switch (i % 3)
        {
            case 0: file.loadFromEmbeddedData (juce::AudioSampleBuffer(), 44100.0); break;
            case 1: file.loadFromEmbeddedData (half, 44100.0); break;
            default: file.loadFromEmbeddedData (one, 48000.0); break;
        }

        std::this_thread::yield();
    }

    running = false;
}

template <typename Object, typename Render>
void renderWhileSwapping (Object& object, Render&& render)
{
    std::atomic<bool> running { true };
    auto& file = object.slot.getInternalObject();
    std::thread loader ([&] { swapFiles (file, running); });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    int blocks = 0;

    while (running.load() && std::chrono::steady_clock::now() < deadline)
    {
        if (! render())
            break;

        // An audio thread waits for its next block: the loader runs then
        // (on one core it could not take the lock while this thread reads).
        std::this_thread::yield();
        ++blocks;
    }

    const auto finished = ! running.load();
    loader.join();
    EXPECT_TRUE (finished) << "the loader did not finish its swaps in time";
    EXPECT_GT (blocks, 0);
}

TEST (AudioFilePlayersThreads, TheFilePlayerPlaysOrPassesWhileItsFileIsReplaced)
{
    wrap::data<core::file_player<1>, data::dynamic::audiofile> player;
    ParameterDataList parameters;
    player.createParameters (parameters);

    for (auto& p : parameters)
        p.callback.call (p.defaultValue);

    player.prepare ({ 44100.0, 64, 2, nullptr });

    // The slot hands loads over to the object.
    player.slot.getInternalObject().loadFromEmbeddedData (generated (1, 100, [] (int, int) { return 0.5f; }), 44100.0);
    ASSERT_EQ (player.externalData.numSamples, 100);

    // "Static", then "MIDI" with a note-on before every block (its lookup
    // meets the loader's hand-over of the records).
    for (const auto mode : { 0, 2 })
    {
        SCOPED_TRACE (mode);
        player.setPlaybackMode (mode);

        renderWhileSwapping (player, [&]
    {

        if (mode == 2)
        {
            vantor::VantorEvent e (vantor::VantorEvent::Type::NoteOn, 64, 100, 1);
            player.handleEvent (e);
        }

        SignalBlock b (2, 64, 0.25f);
        player.process (b.data);

        const auto first = b[0][0];

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
            {
                const auto x = b[c][i];

                if (x != first || ! (x == 0.25f || x == 0.75f || x == 1.25f))
                {
                    ADD_FAILURE() << "sample " << i << " of channel " << c << " is " << x;
                    return false;
                }
            }

        return true;
    });
    }
}

TEST (AudioFilePlayersThreads, TheGranulatorPlaysOrPassesWhileItsFileIsReplaced)
{
    wrap::data<core::granulator, data::dynamic::audiofile> grains;
    ParameterDataList parameters;
    grains.createParameters (parameters);

    for (auto& p : parameters)
        p.callback.call (p.defaultValue);

    grains.setRandomSeed (7);
    grains.prepare ({ 44100.0, 64, 2, nullptr });
    grains.setGrainSize (20.0);
    grains.setDensity (0.99);

    renderWhileSwapping (grains, [&]
    {
        // A new file clears the held notes: the audio thread holds one again.
        vantor::VantorEvent e (vantor::VantorEvent::Type::NoteOn, 64, 100, 1);

        if (grains.getNumHeldNotes() == 0)
            grains.handleEvent (e);

        SignalBlock b (2, 64, 0.25f);
        grains.process (b.data);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                if (! std::isfinite (b[c][i]) || std::abs (b[c][i]) > 100.0f)
                {
                    ADD_FAILURE() << "sample " << i << " of channel " << c << " is " << b[c][i];
                    return false;
                }

        return true;
    });
}

} // namespace
} // namespace nodalis
