// The script object "ThreadSafeStorage": empty at first, shared and copied
// values, tryLoad while another thread holds the write scope, and a value
// that cannot be copied.

#include "scripting/objects/data/ScriptThreadSafeStorage.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptThreadSafeStorage;

struct StorageFixture
{
    // The method is looked up by its script name, so a test reaches it as a script would and fails
    // if the name is no longer registered.
    juce::var call (const char* name, std::initializer_list<juce::var> args = {}) { return callApiMethod (*storage, name, args); }

    ScriptThreadSafeStorage::Ptr storage { new ScriptThreadSafeStorage (nullptr) };
};

TEST (ScriptThreadSafeStorage, ANewStorageLoadsTheEmptyValueAndClearEmptiesIt)
{
    StorageFixture f;
    EXPECT_TRUE (f.call ("load").isVoid());
    // The argument is only the answer for a refused read. With no writer inside, the empty value
    // comes back and not 5.
    EXPECT_TRUE (f.call ("tryLoad", { 5 }).isVoid());

    f.call ("store", { "text" });
    EXPECT_EQ (f.call ("load").toString(), "text");
    EXPECT_EQ (f.call ("tryLoad", { 5 }).toString(), "text");

    f.call ("clear");
    EXPECT_TRUE (f.call ("load").isVoid());
}

TEST (ScriptThreadSafeStorage, StoreSharesAndStoreWithCopyCopies)
{
    StorageFixture f;
    juce::var array (juce::Array<juce::var> { 1, 2 });

    f.call ("store", { array });
    array.append (3);
    // The stored var refers to the same array, so the 3 appended after the store is seen: two
    // elements became three.
    EXPECT_EQ (f.call ("load").size(), 3);

    juce::DynamicObject::Ptr inner (new juce::DynamicObject());
    inner->setProperty ("x", 1);
    juce::var nested (juce::Array<juce::var> { juce::var (inner.get()) });

    f.call ("storeWithCopy", { nested });
    // The outer array and the object inside it are both changed after the copy. Size 1 and x = 1
    // show that the copy went down both levels.
    nested.append (4);
    inner->setProperty ("x", 2);
    const auto loaded = f.call ("load");
    EXPECT_EQ (loaded.size(), 1);
    EXPECT_EQ ((int) loaded[0]["x"], 1);

    f.call ("storeWithCopy", { "a text" });
    EXPECT_EQ (f.call ("load").toString(), "a text");

    // A value that holds itself cannot be copied: a script error, and the
    // stored value stays.
    juce::var cyclic (juce::Array<juce::var> {});
    cyclic.append (cyclic);
    EXPECT_THROW (f.call ("storeWithCopy", { cyclic }), juce::String);
    EXPECT_EQ (f.call ("load").toString(), "a text");
    // The array holds a reference to itself, which would keep it alive for ever. Emptying it
    // breaks the cycle.
    cyclic.getArray()->clear();
}

TEST (ScriptThreadSafeStorage, TryLoadAnswersItsArgumentWhileAWriterIsInside)
{
    StorageFixture f;
    f.call ("store", { 42 });

    std::atomic<bool> inside { false }, release { false };

    std::thread writer ([&]
    {
        const SpinReadWriteLock::ScopedWrite sl (f.storage->getLock());
        inside = true;

        // The writer thread itself reads without the lock.
        EXPECT_EQ ((int) f.storage->tryLoad (-1), 42);
        EXPECT_EQ ((int) f.storage->load(), 42);

        // The scope stays open until the main thread has made its read. The time limit lets the
        // thread end if the release never comes.
        waitFor ([&] { return release.load(); }, 10000);
    });

    if (! waitFor ([&] { return inside.load(); }, 10000))
    {
        // FAIL leaves the test, and destroying a thread that is still joinable terminates the
        // process, so the writer is released and joined first.
        release = true;
        writer.join();
        FAIL() << "the writer never entered its write scope";
    }

    EXPECT_EQ ((int) f.call ("tryLoad", { -1 }), -1);
    release = true;
    writer.join();

    EXPECT_EQ ((int) f.call ("tryLoad", { -1 }), 42);
}

} // namespace
} // namespace vantor::test
