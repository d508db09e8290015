// The record callback of the "MidiPlayer" object replaced over and over on
// a script thread (holding the script lock) while an audio thread records
// notes through the player: no processor is used after it went, and every
// note played reaches the recording.

#include "tests/scripting/objects/data/ScriptedMidiPlayerSupport.h"

#include "frontend/controller/MainController.h"
#include "frontend/threads/KillStateHandler.h"

#include <atomic>
#include <thread>

namespace vantor::test
{
namespace
{

TEST (MidiPlayerScriptObjectThreads, ReplacingTheRecordCallbackWhileRecordingLosesNothing)
{
    PlayerScriptRig rig;
    ASSERT_TRUE (rig.compile ("var mp = Synth.getMidiPlayer(\"Player\");\n"
                              "inline function loud(e) { e.setVelocity(127); }\n"
                              "inline function louder(e) { e.setVelocity(126); }\n"
                              "mp.setRecordEventCallback(loud);\n"));
    auto* o = rig.object();
    ASSERT_NE (o, nullptr);
    const juce::var functions[2] = { rig.global ("loud"), rig.global ("louder") };

    rig.player->addSequence (makePlayerSequence (64.0, {}), true);
    rig.call ("record", { 0 });
    ASSERT_EQ (rig.player->getPlayState(), MidiPlayer::Record);

    // The pending stacks hold 256 notes until the merge: stay below.
    constexpr int maxNotes = 200;
    std::atomic<bool> replacing { true };
    std::atomic<bool> audioStarted { false };
    std::atomic<int> replaced { 0 };
    int notesPlayed = 0;

    std::thread audio ([&]
    {
        rig.mc.getKillStateHandler().registerAudioThread();
        audioStarted.store (true);

        while (notesPlayed < maxNotes && (replacing.load() || notesPlayed < 20))
        {
            // Paced by the replacements (five per note), so that every note
            // is recorded while they go on; bounded, as the script thread
            // may stall on a loaded machine.
            const auto paceDeadline = juce::Time::getMillisecondCounter() + 2000;

            while (replacing.load() && replaced.load() < notesPlayed * 5 && juce::Time::getMillisecondCounter() < paceDeadline)
                std::this_thread::yield();

            const auto id = (std::uint16_t) (100 + notesPlayed);
            auto on = noteOnAt (60 + notesPlayed % 12, id, 0);
            on.setVelocity (40);
            VantorEventBuffer b;
            b.addEvent (on);
            b.addEvent (noteOffAt (60 + notesPlayed % 12, id, 64));
            rig.synth->getMidiProcessorChain()->renderNextEventBuffer (b, 128);
            ++notesPlayed;
        }
    });

    std::thread script ([&]
    {
        // Starts once the audio thread runs (bounded: it starts at once).
        for (int spin = 0; spin < 1000000 && ! audioStarted.load(); ++spin)
            std::this_thread::yield();

        for (int i = 0; i < 1000; ++i)
        {
            const juce::ScopedLock sl (rig.mc.getJavascriptThreadPool().getLock());
            callApiMethod (*o, "setRecordEventCallback", { functions[i % 2] });
            replaced.fetch_add (1);
        }

        replacing.store (false);
    });

    script.join();
    audio.join();

    rig.player->flushOverdub (-1.0);
    const auto events = rig.player->getCurrentSequence()->getEventList (44100.0, 120.0, VantorMidiSequence::Ticks);
    int numOn = 0;

    for (const auto& e : events)
        if (e.getType() == VantorEvent::Type::NoteOn)
        {
            ++numOn;
            EXPECT_TRUE (e.getVelocity() == 127 || e.getVelocity() == 126 || e.getVelocity() == 40) << e.getVelocity();
        }

    EXPECT_EQ (numOn, notesPlayed);
}

} // namespace
} // namespace vantor::test
