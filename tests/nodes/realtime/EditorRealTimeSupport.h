#pragma once

// What the real-time cases of the graph editor's pieces share: a timer that
// paints a panel off screen (where nothing repaints by itself) while the
// audio thread writes what it reads, the blocks of ragged sizes with a note
// every 200 that they play, and a counted play whose last block waits for
// the message thread's work, so that all of that work overlaps the
// rendering; and the nodes that the synthesiser preset's envelope drives,
// added with their editors.
//
// Threads: the test's (message) thread; the play's own thread plays.

#include "nodes/network/DspNetwork.h"
#include "nodes/network/NodeParameter.h"
#include "nodes/network/WrapperNode.h"
#include "tests/support/counting/RealTimeCases.h"

namespace vantor::test
{

// Paints the panel into an image every 10 ms; `afterEachPaint` may read what
// the paint showed, or tick editors for the next paint.
struct OffScreenPainter : public juce::Timer
{
    explicit OffScreenPainter (juce::Component& c, std::function<void()> afterEachPaint = {})
        : panel (c), after (std::move (afterEachPaint))
    {
        startTimer (10);
    }

    void timerCallback() override
    {
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
        ++numPaints;

        if (after)
            after();
    }

    juce::Component& panel;
    std::function<void()> after;
    int numPaints = 0;
};

// Adds each node (factory path, id, the parameter that the envelope "env"
// drives through its first output) to the network and its editor to the
// panel, in order. False (with the failure recorded) when a node, its
// parameter or its editor is missing.
struct DrivenNode
{
    const char* path;
    const char* id;
    const char* parameter;
};

inline bool addNodesDrivenByTheEnvelope (nodalis::DspNetwork& network, juce::Component& panel,
                                         std::vector<std::unique_ptr<juce::Component>>& editors,
                                         const std::vector<DrivenNode>& nodes)
{
    auto* env = network.getNodeForId ("env");

    if (env == nullptr)
    {
        ADD_FAILURE() << "the network has no envelope \"env\"";
        return false;
    }

    for (const auto& d : nodes)
    {
        network.createAndAdd (d.path, d.id, "dsp");
        auto* n = network.getNodeForId (d.id);
        auto* p = n != nullptr ? n->getParameterFromName (d.parameter) : nullptr;
        auto* wrapper = dynamic_cast<nodalis::WrapperNode*> (n);

        if (p == nullptr || wrapper == nullptr)
        {
            ADD_FAILURE() << d.id << ": no wrapped node with the parameter " << d.parameter;
            return false;
        }

        env->addModulationConnection (0, p);
        editors.emplace_back (wrapper->createExtraComponent());

        if (editors.back() == nullptr)
        {
            ADD_FAILURE() << d.id << ": no editor";
            return false;
        }

        panel.addAndMakeVisible (*editors.back());
    }

    return true;
}

// 1000 blocks of 512 and of ragged sizes in turn (2 s of ticks when played
// 2 ms apart), a note on every 200 held for 150 of them.
inline std::vector<std::unique_ptr<HostBlock>> raggedBlocksWithANoteEvery200()
{
    return hostBlocksSized (1000, [] (int i) { return i % 4 == 0 ? 512 : 37 + 9 * (i % 50); }, [] (int i, HostBlock& b)
    {
        if (i % 200 == 0)
            b.noteOn (0, 60);

        if (i % 200 == 150)
            b.noteOff (0, 60);
    });
}

// Plays the blocks counted on a thread of its own, 1 ms apart; the last
// block waits, outside the counted processing and 60 s at most, until
// finishWaiting() is called, so that what the message thread does until
// then overlaps the rendering. isPlaying() tells whether the play runs
// still; finish() lets the last block go, waits for the play to end (running
// the message loop for 60 s; a play still running then is reported as a
// failure before the wait goes on, since the player uses the processor) and
// gives what it counted.
class HeldCountedPlay
{
public:
    HeldCountedPlay (FrontendProcessor& processor, std::vector<std::unique_ptr<HostBlock>>& blocks)
    {
        const auto numBlocks = blocks.size();

        host = std::thread ([this, &processor, &blocks, numBlocks]
        {
            played = playCounted (processor, blocks, [this, numBlocks] (size_t i)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

                if (i + 1 == numBlocks)
                    for (const test::Deadline waitForTheMessageThread (60000); ! released.load() && ! waitForTheMessageThread.hasPassed();)
                        std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }, [] (size_t) {});
            done = true;
        });
    }

    ~HeldCountedPlay()
    {
        released = true;

        if (host.joinable())
            host.join();
    }

    HeldCountedPlay (const HeldCountedPlay&) = delete;
    HeldCountedPlay& operator= (const HeldCountedPlay&) = delete;

    bool isPlaying() const { return ! done.load(); }

    // False in `finished` when the blocks were not all played within 60 s.
    CountedPlay finish (bool& finished)
    {
        released = true;
        const test::Deadline playing (60000);

        while (! done.load() && ! playing.hasPassed())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        finished = done.load();

        if (! finished)
            ADD_FAILURE() << "waited 60 s for the blocks to be played; waiting on for the player, which uses the processor";

        if (host.joinable())
            host.join();

        return played;
    }

private:
    std::atomic<bool> done { false }, released { false };
    CountedPlay played;
    std::thread host;
};

} // namespace vantor::test
