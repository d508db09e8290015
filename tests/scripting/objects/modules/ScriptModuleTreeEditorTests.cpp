// The module tree editor behind the script methods that add and remove
// modules while the instrument plays: insertion by type and id at a place in
// a chain (at once, or deferred to the sample-loading thread, where a chain
// gone meanwhile deletes the new module), removal (never on an audio
// thread), receivers of a global modulator container's modulators, and the
// thread guard's ticket, which every path gives back.

#include "core/tree/modulation/ModulatorChain.h"
#include "frontend/threads/KillStateHandler.h"
#include "scripting/objects/modules/ScriptModuleTreeEditor.h"
#include "tests/modules/generators/GlobalModulatorTestSupport.h"
#include "tests/scripting/objects/modules/RenderingAudioThread.h"
#include "tests/scripting/objects/modules/ThrownScriptError.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace vantor::test
{
namespace
{

using KSH = MainController::KillStateHandler;

juce::StringArray idsOf (Chain& chain)
{
    juce::StringArray ids;

    for (int i = 0; i < chain.getHandler()->getNumProcessors(); ++i)
        ids.add (chain.getHandler()->getProcessor (i)->getId());

    return ids;
}

struct EditorRig : public GlobalModulatorRig
{
    EditorRig()
    {
        pitch = sine->getPitchChain();
        pitch->setFactoryType (new ModulatorChainFactoryType (8, Modulation::PitchMode, pitch));
    }

    ~EditorRig() { pumpFor (20); }

    ModulatorChain* pitch = nullptr;
    ScriptModuleTreeEditor editor { sine };
};

//==============================================================================
TEST (ScriptModuleTreeEditor, InsertsByTypeAtTheIndexOrAnswersTheModuleTheChainHasWithTheId)
{
    EditorRig rig;
    auto& chain = *rig.pitch;

    auto* a = rig.editor.insertModule (&chain, "LFO", "A", -1);
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (a->getType().toString(), "LFO");
    EXPECT_NE (rig.editor.insertModule (&chain, "Velocity", "B", 0), nullptr);
    EXPECT_NE (rig.editor.insertModule (&chain, "Constant", "C", 2), nullptr);
    EXPECT_NE (rig.editor.insertModule (&chain, "Constant", "D", 99), nullptr);
    EXPECT_NE (rig.editor.insertModule (&chain, "Random", "E", 1), nullptr);
    EXPECT_EQ (idsOf (chain), juce::StringArray ({ "B", "E", "A", "C", "D" }));

    // The id is there already: that module, whatever the type, and nothing new.
    EXPECT_EQ (rig.editor.insertModule (&chain, "Velocity", "A", 0), a);
    EXPECT_EQ (rig.editor.insertModule (&chain, "Nope", "A", 0), a);
    EXPECT_EQ (idsOf (chain), juce::StringArray ({ "B", "E", "A", "C", "D" }));

    for (const char* type : { "Foo", "" , "SineSynth" })
    {
        SCOPED_TRACE (type);
        EXPECT_EQ (thrownBy ([&] { rig.editor.insertModule (&chain, type, "F", -1); }),
                   "Module with type " + juce::String (type) + " could not be generated.");
    }

    EXPECT_EQ (idsOf (chain).size(), 5);
}

TEST (ScriptModuleTreeEditor, DetachingRefusesAudioThreadsAndTakesAModuleOutOfItsChain)
{
    EditorRig rig;
    auto* lfo = rig.editor.insertModule (rig.pitch, "LFO", "Lfo", -1);
    ASSERT_NE (lfo, nullptr);
    const juce::WeakReference<Processor> watched (lfo);

    EXPECT_TRUE (rig.editor.detachModule (nullptr));

    std::thread audio ([&]
    {
        rig.mc.getKillStateHandler().registerAudioThread();
        EXPECT_EQ (thrownBy ([&] { rig.editor.detachModule (lfo); }), "Effects can't be removed from the audio thread!");
        rig.mc.getKillStateHandler().unregisterAudioThread();
    });
    audio.join();
    EXPECT_EQ (rig.pitch->getHandler()->getNumProcessors(), 1);

    // A module whose parent is no chain stays where it is, and lives.
    auto* gainChain = rig.sine->getGainChain();
    EXPECT_TRUE (rig.editor.detachModule (gainChain));
    pumpFor (20);
    EXPECT_EQ (rig.sine->getGainChain(), gainChain);
    EXPECT_EQ (rig.sine->getChildProcessor (ModulatorSynth::GainModulationIndex), gainChain);

    EXPECT_TRUE (rig.editor.detachModule (lfo));
    EXPECT_EQ (rig.pitch->getHandler()->getNumProcessors(), 0);
    EXPECT_TRUE (pumpUntil ([&] { return watched.get() == nullptr; })) << "the detached module was not deleted";
}

TEST (ScriptModuleTreeEditor, GlobalModulatorReceiversFollowAModulatorOfAContainer)
{
    EditorRig rig;
    auto* lfo = rig.addToContainer<Modulator> ("LFO", "Lfo");
    auto* velocity = rig.addToContainer<Modulator> ("Velocity", "Velo");
    auto* envelope = rig.addToContainer<Modulator> ("AHDSR", "Env");
    auto* outside = dynamic_cast<Modulator*> (rig.editor.insertModule (rig.pitch, "LFO", "Outside", -1));

    for (auto* m : { lfo, velocity, envelope, outside })
        ASSERT_NE (m, nullptr);

    struct Case
    {
        const char* what;
        Modulator* source;
        bool isStatic;
        const char* error;
        const char* type;
    };

    const Case cases[] = {
        { "no modulator", nullptr, false, "Global Modulator does not exist", nullptr },
        { "a time-variant modulator outside a container", outside, false,
          "The modulator you passed in is not a global modulator. You must specify a modulator in a Global Modulator Container", nullptr },
        { "an envelope", envelope, false, "Not a global modulator", nullptr },
        { "an LFO", lfo, false, nullptr, "GlobalTimeVariantModulator" },
        { "an LFO, static", lfo, true, nullptr, "GlobalStaticTimeVariantModulator" },
        { "a velocity modulator", velocity, false, nullptr, "GlobalVoiceStartModulator" },
    };

    int n = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto id = "Receiver" + juce::String (++n);
        Processor* receiver = nullptr;
        const auto error = thrownBy ([&] { receiver = rig.editor.insertGlobalModulatorReceiver (rig.pitch, c.source, id, c.isStatic); });

        if (c.error != nullptr)
        {
            EXPECT_EQ (error, c.error);
            EXPECT_EQ (Processor::findProcessorWithId (rig.pitch, id), nullptr);
            continue;
        }

        ASSERT_EQ (error, "");
        ASSERT_NE (receiver, nullptr);
        EXPECT_EQ (receiver->getType().toString(), c.type);
        EXPECT_EQ (receiver->getParentProcessor (false), rig.pitch);

        auto* global = dynamic_cast<GlobalModulator*> (receiver);
        ASSERT_NE (global, nullptr);
        EXPECT_TRUE (global->isConnected());
        EXPECT_EQ (global->getConnectionText(), "Global:" + dynamic_cast<Processor*> (c.source)->getId());
    }
}

//==============================================================================
// With the engine running: the insertion holds a ticket while it works and
// gives it back on every path; inserted from a thread other than the script
// thread it is deferred to the sample-loading thread, and a chain that went
// before it ran deletes the new module.
TEST (ScriptModuleTreeEditor, TicketsGoBackOnEveryPathAndADeferredInsertionIntoAGoneChainDeletesTheModule)
{
    EditorRig rig;
    rig.prepare();
    auto& guard = rig.mc.getKillStateHandler();
    guard.unregisterAudioThread();

    {
        const LockHelpers::ScopedCheckedLock iteratorLock (&rig.mc, LockHelpers::Type::IteratorLock);
        const LockHelpers::ScopedCheckedLock audioLock (&rig.mc, LockHelpers::Type::AudioLock);
        rig.mc.getRoot().setLiveRecursive (true);
    }

    RenderingAudioThread audio (rig.mc, 512);
    ASSERT_TRUE (waitFor ([&] { return audio.blocks.load() > 0; })) << "the audio thread rendered no block";

    // On the script thread the insertion is made at once.
    Processor* first = nullptr;
    juce::String errors;

    std::thread script ([&]
    {
        guard.setScriptThread (juce::Thread::getCurrentThreadId());
        first = rig.editor.insertModule (rig.pitch, "LFO", "First", -1);
        errors << thrownBy ([&] { rig.editor.insertModule (rig.pitch, "Foo", "Bad", -1); });
        errors << "|" << thrownBy ([&] { rig.editor.insertModule (rig.pitch, "LFO", "First", 0); });
        guard.setScriptThread (nullptr);
    });
    script.join();

    EXPECT_EQ (errors, "Module with type Foo could not be generated.|");
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getParentProcessor (false), rig.pitch);
    EXPECT_EQ (guard.getNumTickets(), 0) << "an insertion kept its ticket";

    // The sample-loading thread is held by a change queued first, so the
    // insertion waits behind it while its chain goes.
    juce::WaitableEvent gate;
    std::atomic<bool> holding { false };
    guard.killVoicesAndCall (rig.sine, [&] (Processor*)
    {
        holding.store (true);
        gate.wait (20000);
        return Dispatchable::Status::Done;
    }, KSH::ThreadKind::SampleLoading);
    ASSERT_TRUE (waitFor ([&] { return holding.load(); })) << "the holding change never ran";

    auto& doomed = rig.mc.addSine ("Doomed");
    auto* doomedPitch = doomed.getPitchChain();
    doomedPitch->setFactoryType (new ModulatorChainFactoryType (8, Modulation::PitchMode, doomedPitch));

    const juce::WeakReference<Processor> deferred (rig.editor.insertModule (doomedPitch, "LFO", "Deferred", -1));
    ASSERT_NE (deferred.get(), nullptr);
    EXPECT_EQ (deferred->getParentProcessor (false), nullptr) << "the insertion was not deferred";

    const juce::WeakReference<Processor> doomedModule (&doomed);
    rig.mc.getRoot().getHandler()->remove (&doomed, true);
    ASSERT_TRUE (pumpUntil ([&] { return doomedModule.get() == nullptr; })) << "the chain's generator was not deleted";

    gate.signal();
    EXPECT_TRUE (pumpUntil ([&] { return deferred.get() == nullptr; }, 10000)) << "the module of the gone chain was not deleted";
    EXPECT_TRUE (pumpUntil ([&] { return guard.getNumTickets() == 0; }, 10000)) << "a deferred change kept its ticket";

    audio.stop();
}

} // namespace
} // namespace vantor::test
