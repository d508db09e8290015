#include "editor/debug/DebugableObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace vantor
{
namespace
{

// Polls the condition for up to timeoutMs; whether it came true.
template <typename Condition>
bool waitFor (Condition&& condition, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::yield();
    }

    return true;
}

struct Counts
{
    std::atomic<int> deletions { 0 };
    std::atomic<bool> inDestructor { false }, release { true };
};

// A debuggable, counted object that counts its deletions and may hold its
// destructor (count 0, its block not cleared yet) until it is let go.
struct Watched : public juce::ReferenceCountedObject,
                 public DebugableObjectBase
{
    explicit Watched (std::shared_ptr<Counts> c) : counts (std::move (c)) {}

    ~Watched() override
    {
        counts->inDestructor.store (true);
        waitFor ([this] { return counts->release.load(); }, 10000);
        ++counts->deletions;
    }

    juce::Identifier getObjectClassName() const override { return "Watched"; }

    std::shared_ptr<Counts> counts;
};

// While another reference keeps the object, retain hands out a counted
// one; while its destructor runs (count 0) and once it has gone, nothing,
// and the object is deleted once.
TEST (LivenessBlockThreads, RetainGivesTheObjectOnlyWhileAnotherHolderKeepsIt)
{
    auto counts = std::make_shared<Counts>();
    juce::ReferenceCountedObjectPtr<Watched> object (new Watched (counts));
    const auto block = object->getLivenessBlock (*object);

    EXPECT_EQ (object->getLivenessBlock (*object), block) << "a second block for the same object";

    {
        const auto held = block->retain();
        EXPECT_EQ (held.get(), static_cast<juce::ReferenceCountedObject*> (object.get()));
        EXPECT_EQ (object->getReferenceCount(), 2);
    }

    EXPECT_EQ (object->getReferenceCount(), 1) << "retain left a count behind";

    counts->release.store (false);
    std::thread deleting ([&] { object = nullptr; });
    const auto inDestructor = waitFor ([&] { return counts->inDestructor.load(); });

    const auto whileDeleting = block->retain();
    const auto revived = whileDeleting != nullptr;
    counts->release.store (true);
    deleting.join();

    ASSERT_TRUE (inDestructor) << "the destructor never began";
    EXPECT_FALSE (revived) << "an object being deleted was handed out";
    EXPECT_TRUE (block->isGone());
    EXPECT_EQ (block->retain(), nullptr);
    EXPECT_EQ (counts->deletions.load(), 1);
}

// Threads retain and let go of the object while another drops its last
// reference at some moment of theirs: once they stopped, the object was
// deleted exactly once (a last release inside a retain neither leaves it
// undeleted nor lets it be deleted twice), never while one of them held it,
// and nothing is handed out after it went (AddressSanitizer and
// ThreadSanitizer see the reads of its memory). A retain that raised the
// count unconditionally left 1 to 4 % of the rounds undeleted; 600 rounds
// (each starting two threads, slow on one shared core) find that nearly
// always.
TEST (LivenessBlockThreads, ReadersRaceTheLastRelease)
{
    constexpr int rounds = 600;
    int undeleted = 0, twice = 0, heldWhileDeleted = 0, handedOutAfter = 0;

    for (int round = 0; round < rounds; ++round)
    {
        auto counts = std::make_shared<Counts>();
        juce::ReferenceCountedObjectPtr<Watched> object (new Watched (counts));
        const auto block = object->getLivenessBlock (*object);

        std::atomic<bool> stop { false };
        std::atomic<int> handedOut { 0 }, afterDeletion { 0 };

        // Bounded, so a reader ends even if stop were never seen; it gives
        // way now and then, so that on one core the releasing thread runs.
        const auto reader = [&]
        {
            for (int i = 0; i < 1000000 && ! stop.load(); ++i)
            {
                if ((i & 63) == 63)
                    std::this_thread::yield();

                if (const auto held = block->retain())
                {
                    ++handedOut;

                    if (counts->deletions.load() != 0)
                        ++afterDeletion;
                }
            }
        };

        std::thread a (reader), b (reader);
        waitFor ([&] { return handedOut.load() > round % 7; }, 2000);
        object = nullptr;
        stop.store (true);
        a.join();
        b.join();

        const auto deletions = counts->deletions.load();
        undeleted += deletions == 0 ? 1 : 0;
        twice += deletions > 1 ? 1 : 0;
        heldWhileDeleted += afterDeletion.load() != 0 ? 1 : 0;
        handedOutAfter += (deletions != 0 && block->retain() != nullptr) ? 1 : 0;
    }

    EXPECT_EQ (undeleted, 0) << "rounds whose object was never deleted";
    EXPECT_EQ (twice, 0) << "rounds whose object was deleted twice";
    EXPECT_EQ (heldWhileDeleted, 0) << "rounds whose object was deleted while a reader held it";
    EXPECT_EQ (handedOutAfter, 0) << "rounds whose block handed out a deleted object";
}

} // namespace
} // namespace vantor
