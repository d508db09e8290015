// Curve notifications from a rendering thread while another thread binds
// and unbinds filter nodes: the notifying thread never walks a list that
// is being rewritten (it skips instead) and never waits.

#include "nodes/filters/FilterNode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace nodalis
{
namespace
{

using namespace vantor;
using Node = filters::MonoFilterNode<StateVariableFilterSubType>;

TEST (FilterDataLinkThreads, NotificationsWhileAnotherThreadRebindsSkipOrPostAndNeverWait)
{
    FilterDataObject::Ptr a = new FilterDataObject();
    FilterDataObject::Ptr b = new FilterDataObject();
    auto moving = std::make_unique<Node>();
    auto staying = std::make_unique<Node>();
    staying->setExternalData (ostrin::ExternalData (a.get()), 0);

    constexpr int numRebinds = 2000;
    std::atomic<bool> binderDone { false }, notifying { false };
    std::atomic<int> rebinds { 0 };
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;

    // The editing thread: moves one node between the objects and to
    // nothing, and lists and unlists the other node's neighbours.
    // It starts once the notifications run, so that the two overlap even on
    // one core (else it could end before the rendering thread's first round).
    std::thread binder ([&]
    {
        while (! notifying && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();

        for (int i = 0; i < numRebinds; ++i)
        {
            ComplexDataUIBase* targets[] = { a.get(), b.get(), nullptr };
            moving->setExternalData (ostrin::ExternalData (targets[i % 3]), 0);
            rebinds.fetch_add (1);
        }

        binderDone = true;
    });

    // The rendering thread: parameter changes of both nodes, as modulation
    // sets them, until the binder ends (or the deadline passes).
    int posted = 0, skipped = 0;

    while (! binderDone && juce::Time::getMillisecondCounter() < deadline)
    {
        for (auto* n : { moving.get(), staying.get() })
        {
            n->setFrequency (100.0 + (posted + skipped) % 1000);

            if (n->notifyCurveChanged())
                ++posted;
            else
                ++skipped;
        }

        notifying = true;
    }

    binder.join();
    ASSERT_TRUE (notifying.load()) << "the notifications did not start before the deadline";
    ASSERT_EQ (rebinds.load(), numRebinds) << "the binder did not finish before the deadline";

    // The last binding (numRebinds - 1 = 1999, 1999 % 3 = 1): b alone.
    EXPECT_EQ (moving->getBoundFilterData(), b.get());
    EXPECT_EQ (a->indexOf (moving.get()), -1);
    EXPECT_EQ (b->indexOf (moving.get()), 0);
    EXPECT_EQ (a->indexOf (staying.get()), 0);
    EXPECT_EQ (a->getNumCoefficients(), 1);

    // The staying node, once nobody edits, always posts.
    EXPECT_TRUE (staying->notifyCurveChanged());
    EXPECT_GT (posted + skipped, 0);
}

} // namespace
} // namespace nodalis
