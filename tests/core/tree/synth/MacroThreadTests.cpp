// Modules join and leave a macro slot while another thread moves the slot
// (a learned controller in the audio thread): the slot's list changes in one
// swap, and a module taken out of the tree is left alone while the message
// thread deletes it.

#include "tests/core/tree/synth/RootChainTestSupport.h"

#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace vantor::test
{
namespace
{

TEST (MacroThreads, ModulesLeaveASlotThatAControllerMoves)
{
    RootTestController mc;
    auto& root = mc.getRoot();
    auto* macro = root.getMacroControlData (0);

    // The engine's audio lock: a tree change holds it, so what the audio
    // thread did before the change is done when the change runs.
    std::mutex audioLock;
    std::atomic<bool> done { false };
    std::atomic<int> moves { 0 };

    std::thread audio ([&]
    {
        for (int k = 0; ! done.load(); ++k)
        {
            const std::lock_guard<std::mutex> sl (audioLock);
            macro->setValue ((float) (k % 128));
            moves.fetch_add (1);
        }
    });

    auto& kept = mc.addSine ("Kept");
    macro->addParameter (&kept, ModulatorSynth::Balance, "Balance", { -1.0, 1.0 }, false);

    for (int round = 0; round < 20; ++round)
    {
        auto& sine = mc.addSine ("Sine");
        const juce::WeakReference<Processor> ref (&sine);
        macro->addParameter (&sine, ModulatorSynth::Gain, "Gain", { 0.0, 1.0 }, false);

        // The controller reaches the new module at least once.
        const auto seen = moves.load();
        ASSERT_TRUE (waitFor ([&] { return moves.load() > seen + 1; }));

        {
            const std::lock_guard<std::mutex> sl (audioLock);
            root.getHandler()->remove (&sine, false);

            // Taken out on the loading thread: deleted later on this one.
            std::thread change ([&] { mc.notifyModuleTreeChange (&sine, false); });
            change.join();
        }

        ASSERT_TRUE (pumpUntil ([&] { return ref.get() == nullptr; }, 10000)) << round;
        ASSERT_EQ (macro->getNumParameters(), 1) << round;
    }

    done.store (true);
    audio.join();

    EXPECT_EQ (macro->getParameter (0)->getProcessor(), &kept);
}

// Macro learning and the learn menu's removal change the slots on the
// message thread while a controller moves them: every change is one swap,
// and an attribute learned again leaves the slot that held it.
TEST (MacroThreads, LearnedAndRemovedEntriesWhileAControllerMovesTheSlots)
{
    RootTestController mc;
    auto& root = mc.getRoot();
    auto& sine = mc.addSine ("Sine");

    std::atomic<bool> done { false };
    std::atomic<int> moves { 0 };

    std::thread audio ([&]
    {
        for (int k = 0; ! done.load(); ++k)
        {
            for (int slot = 0; slot < 2; ++slot)
                root.getMacroControlData (slot)->setValue ((float) (k % 128));

            moves.fetch_add (1);
        }
    });

    for (int round = 0; round < 40; ++round)
    {
        const auto slot = round % 2;
        root.addControlledParameter (slot, sine.getId(), ModulatorSynth::Gain, "Gain", {}, { 0.0, 1.0 });

        const auto seen = moves.load();
        ASSERT_TRUE (waitFor ([&] { return moves.load() > seen + 1; })) << round;
        ASSERT_EQ (root.getMacroIndexForControl (&sine, ModulatorSynth::Gain), slot) << round;
        ASSERT_EQ (root.getMacroControlData (1 - slot)->getNumParameters(), 0) << round;

        if (round % 4 == 3)
            ASSERT_TRUE (root.getMacroControlData (slot)->removeParameter ("Gain", &sine)) << round;
    }

    done.store (true);
    audio.join();

    // The posted connection changes and change messages arrive.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (root.getMacroIndexForControl (&sine, ModulatorSynth::Gain), -1);
}

// Entries join and leave a slot in every way the message thread changes it
// (added, removed by position, by name and all at once, the exclusive mode,
// a cleared slot and a restored one) while another thread moves the slot:
// the driving thread never reaches an entry that was deleted.
TEST (MacroThreads, EntriesChangeInEveryWayWhileAnotherThreadDrivesTheSlot)
{
    RootTestController mc;
    auto& root = mc.getRoot();
    auto& a = mc.addSine ("A");
    auto& b = mc.addSine ("B");
    auto* slot = root.getMacroControlData (0);

    std::atomic<bool> done { false };
    std::atomic<int> moves { 0 };

    std::thread audio ([&]
    {
        for (int k = 0; ! done.load(); ++k)
        {
            slot->setValue ((float) (k % 128));
            moves.fetch_add (1);
        }
    });

    juce::ValueTree saved ("Preset");

    const auto waitForMoves = [&]
    {
        const auto seen = moves.load();
        return waitFor ([&] { return moves.load() > seen + 1; });
    };

    for (int round = 0; round < 12; ++round)
    {
        for (auto* s : { &a, &b })
        {
            slot->addParameter (s, ModulatorSynth::Gain, "Gain", { 0.0, 1.0 }, false, {}, false, dispatch::sendNotificationAsync);
            slot->addParameter (s, ModulatorSynth::Balance, "Balance", { -1.0, 1.0 }, false, {}, false, dispatch::sendNotificationAsync);
        }

        ASSERT_TRUE (waitForMoves()) << round;

        if (round == 0)
            root.saveMacrosToValueTree (saved);

        switch (round % 6)
        {
            case 0: slot->removeParametersByIndex ({ 0, 2, 3 }, dispatch::sendNotificationAsync); break;
            case 1: ASSERT_TRUE (slot->removeParameter ("Balance", &b, dispatch::sendNotificationAsync)) << round; break;
            case 2: slot->removeAllParametersWithProcessor (&a); break;
            case 3: root.clearData (0); break;
            case 4: root.loadMacrosFromValueTree (saved); break;
            default:
                mc.setMacroExclusiveMode (true);
                slot->addParameter (&a, ModulatorSynth::Gain, "Gain", { 0.0, 1.0 }, false, {}, false, dispatch::sendNotificationAsync);
                mc.setMacroExclusiveMode (false);
                ASSERT_EQ (slot->getNumParameters(), 2) << round;
                break;
        }

        ASSERT_TRUE (waitForMoves()) << round;
        ASSERT_TRUE (slot->removeParameterAt (0, dispatch::dontSendNotification) || slot->getNumParameters() == 0) << round;
    }

    done.store (true);
    audio.join();

    // The posted connection changes arrive (and find their modules).
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    root.clearAllMacroControls();
    EXPECT_EQ (slot->getNumParameters(), 0);
}

// A controller moves a slot while another thread keeps changing the slot's
// list: the moving thread never waits for the writer (no spin wait at all),
// and its last value still reaches the entry that stays, driven by the
// writer when the value met it mid-swap.
thread_local bool onTheMovingThread = false;
std::atomic<int> waitsOnTheMovingThread { 0 };

void countWaitsOfTheMovingThread() noexcept
{
    if (onTheMovingThread)
        waitsOnTheMovingThread.fetch_add (1);
}

TEST (MacroThreads, AControllerNeverWaitsForTheSlotsWriterAndItsLastValueArrives)
{
    RootTestController mc;
    auto& root = mc.getRoot();
    auto& kept = mc.addSine ("Kept");
    auto& other = mc.addSine ("Other");
    auto* slot = root.getMacroControlData (0);
    slot->addParameter (&kept, ModulatorSynth::Balance, "Balance", { -1.0, 1.0 }, false);

    waitsOnTheMovingThread.store (0);
    spin::setWaitProbe (&countWaitsOfTheMovingThread);

    std::atomic<bool> writerDone { false }, movingDone { false };
    std::atomic<int> swaps { 0 };

    std::thread writer ([&]
    {
        while (! writerDone.load())
        {
            slot->addParameter (&other, ModulatorSynth::Gain, "Gain", { 0.0, 1.0 }, false, {}, false, dispatch::dontSendNotification);
            slot->removeParameter ("Gain", &other, dispatch::dontSendNotification);
            swaps.fetch_add (1);
        }
    });

    constexpr int lastValue = 37;

    std::thread moving ([&]
    {
        onTheMovingThread = true;

        // Enough moves to meet the writer mid-swap many times; the last one
        // is known.
        for (int k = 0; k < 50000; ++k)
            slot->setValue ((float) (k % 128));

        slot->setValue ((float) lastValue);
        movingDone.store (true);
    });

    moving.join();

    // A few more swaps: a value the last move left pending is driven by one.
    const auto seen = swaps.load();
    const auto swapped = waitFor ([&] { return swaps.load() > seen + 2; });

    writerDone.store (true);
    writer.join();
    spin::setWaitProbe (nullptr);

    ASSERT_TRUE (swapped) << "waited for the writer to swap the slot's list again";
    ASSERT_TRUE (movingDone.load());
    EXPECT_EQ (waitsOnTheMovingThread.load(), 0) << "spin waits of the thread that moved the slot";
    EXPECT_NEAR (kept.getAttribute (ModulatorSynth::Balance), -1.0 + 2.0 * lastValue / 127.0, 1.0e-5)
        << "the controller's last value reached the entry that stayed";
    EXPECT_EQ (slot->getNumParameters(), 1);
}

// A block that began between a module's removal from its chain and its mark
// for deletion passed the checks that leave such a module alone, and may use
// it to its end: the message thread deletes the module (and tells its delete
// listeners) only once that block is over.
TEST (MacroThreads, AModuleOutlivesTheBlockThatBeganBeforeItsMark)
{
    RootTestController mc;
    auto& root = mc.getRoot();
    auto& sine = mc.addSine ("Sine");
    const juce::WeakReference<Processor> ref (&sine);

    struct Watch : public Processor::DeleteListener
    {
        void processorDeleted (Processor*) override { told.store (true); }
        void updateChildEditorList (bool) override {}
        std::atomic<bool> told { false };
    } watch;

    sine.addDeleteListener (&watch);
    root.getHandler()->remove (&sine, false);

    std::atomic<int> step { 0 };
    std::atomic<bool> toldDuringTheBlock { true };

    std::thread block ([&]
    {
        const juce::ScopedLock sl (mc.getAudioLock());
        step.store (1);
        waitFor ([&] { return step.load() == 2; });

        // The message thread has its chance to delete the module meanwhile.
        waitFor ([&] { return watch.told.load(); }, 500);
        toldDuringTheBlock.store (watch.told.load());
    });

    ASSERT_TRUE (waitFor ([&] { return step.load() == 1; }));

    // Marked on the loading thread: deleted later on this one.
    std::thread change ([&] { mc.notifyModuleTreeChange (&sine, false); });
    change.join();
    step.store (2);

    EXPECT_TRUE (pumpUntil ([&] { return ref.get() == nullptr; }, 10000));
    block.join();

    EXPECT_FALSE (toldDuringTheBlock.load());
    EXPECT_TRUE (watch.told.load());
}

} // namespace
} // namespace vantor::test
