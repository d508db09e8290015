#pragma once

// Script callbacks that change the list calling them while it delivers, as
// library scripts do: a broadcaster listener that clears the listeners,
// removes itself, removes another one or adds one (synchronous and queued
// asynchronous sends), a synchronous cable callback that deregisters itself,
// registers another callback or sets the cable again, a MIDI player's
// playback callback that makes and drops a player object, and a sequence
// callback that makes a player object with a sequence callback of its own.
//
// Each case is the onInit of the MIDI player preset's script processor
// (tools/data/test-midi-player.json: "Script" ahead of "Player" in the
// sine's MIDI chain): it sets the objects up and sends on the script thread
// while the preset loads (where the faults ended or hung the host), and
// defines ok(), which answers whether what was delivered, in its order, is
// what the rule gives: a change takes effect after the delivery in progress
// (an entry removed meanwhile is skipped, one added is reached from the next
// delivery on; a new broadcaster target hears the last values at once). The
// script's onNoteOn raises every note by an octave while ok() holds, so the
// render shows that the case ran to its end and delivered as it should.
//
// The last note of tools/data/midi/velocities.mid (67 at 1.75 s) comes long
// after the asynchronous deliveries of a real-time render.

#include <juce_core/juce_core.h>

#include <ostream>

namespace vantor::test
{

struct SelfEditingCase
{
    const char* name;
    const char* onInit;
};

// The broadcaster cases: targets a and b (in that order), a running `action`
// with the value it got; two messages, 1 and 2, sent by `send` (the queue on
// for the asynchronous send, so that each message is delivered). A target
// added in a delivery hears the last values at once (the message being
// delivered: both are sent by then) and is not reached by that delivery.
#define CORVANE_BROADCASTER_CASE(send, action, expected)                                                                        \
    "var log = [];\nvar added = false;\n"                                                                                       \
    "const var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n"                                          \
    "bc.setEnableQueue(true);\n"                                                                                                \
    "function c(v) { log.push(\"c\" + v); }\n"                                                                                 \
    "function a(v) { log.push(\"a\" + v); " action " }\n"                                                                      \
    "function b(v) { log.push(\"b\" + v); }\n"                                                                                 \
    "bc.addListener(0, \"a\", a);\nbc.addListener(0, \"b\", b);\n"                                                             \
    "bc." send "(1);\nbc." send "(2);\n"                                                                                        \
    "function ok() { return log.join(\",\") == \"" expected "\"; }\n"

// The cable cases: an inline callback cb registered synchronously on cable
// "c" (it hears the current value 0 at once), then the values 0.5 and 1.
#define CORVANE_CABLE_CASE(action, expected)                                                                                    \
    "var log = [];\nvar added = false;\n"                                                                                       \
    "const var rm = Engine.getGlobalRoutingManager();\n"                                                                       \
    "const var cable = rm.getCable(\"c\");\n"                                                                                  \
    "inline function other(v) { log.push(\"o\" + v); }\n"                                                                     \
    "inline function cb(v) { log.push(\"cb\" + v); " action " }\n"                                                            \
    "cable.registerCallback(cb, SyncNotification);\n"                                                                          \
    "cable.setValue(0.5);\ncable.setValue(1);\n"                                                                               \
    "function ok() { return log.join(\",\") == \"" expected "\" && cable.getValue() == 1; }\n"

inline const SelfEditingCase selfEditingCases[] = {
    { "a synchronous listener clearing the listeners",
      CORVANE_BROADCASTER_CASE ("sendSyncMessage", "bc.removeAllListeners();", "a1") },
    { "a synchronous listener removing itself",
      CORVANE_BROADCASTER_CASE ("sendSyncMessage", "bc.removeListener(\"a\");", "a1,b1,b2") },
    { "a synchronous listener removing another one",
      CORVANE_BROADCASTER_CASE ("sendSyncMessage", "bc.removeListener(\"b\");", "a1,a2") },
    { "a synchronous listener adding one",
      CORVANE_BROADCASTER_CASE ("sendSyncMessage", "if (v == 2 && !added) { added = true; bc.addListener(0, \"c\", c); }",
                                "a1,b1,a2,c2,b2") },
    { "an asynchronous listener clearing the listeners",
      CORVANE_BROADCASTER_CASE ("sendAsyncMessage", "bc.removeAllListeners();", "a1") },
    { "an asynchronous listener removing itself",
      CORVANE_BROADCASTER_CASE ("sendAsyncMessage", "bc.removeListener(\"a\");", "a1,b1,b2") },
    { "an asynchronous listener removing another one",
      CORVANE_BROADCASTER_CASE ("sendAsyncMessage", "bc.removeListener(\"b\");", "a1,a2") },
    { "an asynchronous listener adding one",
      CORVANE_BROADCASTER_CASE ("sendAsyncMessage", "if (v == 2 && !added) { added = true; bc.addListener(0, \"c\", c); }",
                                "a1,b1,a2,c2,b2") },
    { "a cable callback deregistering itself",
      CORVANE_CABLE_CASE ("if (v == 0.5) cable.deregisterCallback(cb);", "cb0.0,cb0.5") },
    // The new callback hears the current value when it is registered.
    { "a cable callback registering another one",
      CORVANE_CABLE_CASE ("if (v == 0.5 && !added) { added = true; cable.registerCallback(other, SyncNotification); }",
                          "cb0.0,cb0.5,o0.5,cb1.0,o1.0") },
    // The inner walk delivers 0.25; the outer one, overtaken, sends the
    // latest value again once it has ended.
    { "a cable callback setting the cable again",
      CORVANE_CABLE_CASE ("if (v == 0.5) cable.setValue(0.25);", "cb0.0,cb0.5,cb0.25,cb0.25,cb1.0") },
    { "a playback callback making and dropping a player object",
      "const var mp = Synth.getMidiPlayer(\"Player\");\n"
      "var seen = 0;\nvar kept = -1;\nvar other = 0;\n"
      "inline function f(t, s) { seen++; other = Synth.getMidiPlayer(\"Player\"); kept = other.getPlayState(); other = 0; }\n"
      "mp.setPlaybackCallback(f, true);\n"
      "mp.play(0);\nmp.stop(0);\n"
      "function ok() { return seen == 2 && kept == 0; }\n" },
    { "a sequence callback adding a listener",
      "const var mp = Synth.getMidiPlayer(\"Player\");\n"
      "var first = 0;\nvar second = 0;\nvar other = 0;\n"
      "function h(p) { second++; }\n"
      "function g(p) { first++; if (other == 0) { other = Synth.getMidiPlayer(\"Player\"); other.setSequenceCallback(h); } }\n"
      "mp.setSequenceCallback(g);\n"
      "function ok() { return first >= 1 && second >= 1; }\n" },
};

#undef CORVANE_BROADCASTER_CASE
#undef CORVANE_CABLE_CASE

inline std::ostream& operator<< (std::ostream& s, const SelfEditingCase& c) { return s << c.name; }

// The script of the preset's processor: the case's onInit, and an onNoteOn
// that raises each note that is not the player's own by an octave while
// ok() holds.
inline juce::String selfEditingScript (const SelfEditingCase& c)
{
    return juce::String (c.onInit)
           + "function onNoteOn()\n{\n\tif (!Message.isArtificial() && ok())\n\t\tMessage.setNoteNumber(Message.getNoteNumber() + 12);\n}\n"
             "function onNoteOff()\n{\n\t\n}\nfunction onController()\n{\n\t\n}\nfunction onTimer()\n{\n\t\n}\n"
             "function onControl(number, value)\n{\n\t\n}\n";
}

// A test name of the case (letters and digits).
inline std::string selfEditingTestName (const SelfEditingCase& c)
{
    std::string s;
    bool upper = true;

    for (const char* p = c.name; *p != 0; ++p)
    {
        if (juce::CharacterFunctions::isLetterOrDigit (*p))
        {
            s += upper ? (char) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) *p) : *p;
            upper = false;
        }
        else
        {
            upper = true;
        }
    }

    return s;
}

} // namespace vantor::test
