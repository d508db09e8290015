#!/usr/bin/env python3
"""Writes data/test-midi-player.json: a sine generator whose MIDI chain holds a
script processor "Script" and a MIDI player "Player" with one stored sequence,
one bar of 4/4 at 120 BPM holding C4, E4 and G4 quarter notes (the fourth
quarter a rest). The script ignores each played note and starts the player at
its timestamp, and stops it at the note-off; the player's own notes, which
reach the script as well (a player runs first in its chain), are artificial
and pass. The sequence is stored as the
player stores it: a type-1 MIDI file at 960 ticks per quarter, zstd-packed
(the zstd program) in the engine's Base64 form. Run it again only to change the preset;
the file it writes is kept in the repository."""
import json, os, struct, subprocess, tempfile

from midi_bytes import track

PPQ = 960

events = []
for i, key in enumerate([60, 64, 67]):
    events += [(i * PPQ, bytes([0x90, key, 100])), ((i + 1) * PPQ, bytes([0x80, key, 0x40]))]

# Note-offs before note-ons at the same tick.
midi = b"MThd" + struct.pack(">IHHH", 6, 1, 1, PPQ) + track(events, key=lambda e: (e[0], e[1][0] & 0xF0 != 0x80))
# From a file, so that the frame states its size (the player's reader needs it).
with tempfile.TemporaryDirectory() as folder:
    source = os.path.join(folder, "sequence.mid")
    with open(source, "wb") as f:
        f.write(midi)
    packed = subprocess.run(["zstd", "-q", "-c", "-19", source], stdout=subprocess.PIPE, check=True).stdout

# The engine's Base64 form (its library's memory block text): the byte count,
# a dot, then six bits a character, taken from the lowest bits up.
TABLE = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"

def block_base64(data):
    bits = int.from_bytes(data, "little")
    return str(len(data)) + "." + "".join(TABLE[(bits >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6))

def node(t, props, children=None, content=False):
    kids = [{"type": "EditorStates"}, {"type": "ChildProcessors", "children": children} if children else {"type": "ChildProcessors"}]
    if content:
        kids.append({"type": "Content"})
    return {"type": "Processor", "properties": dict({"Type": t}, **props), "children": kids}

script = ("const var mp = Synth.getMidiPlayer(\"Player\");\n\n"
          "// The player's own notes (artificial: the player runs first in the\n"
          "// chain, so they pass this script too) are let through.\n"
          "function onNoteOn()\n{\n\tif (!Message.isArtificial())\n\t{\n\t\tMessage.ignoreEvent(true);\n"
          "\t\tmp.play(Message.getTimestamp());\n\t}\n}\n"
          "function onNoteOff()\n{\n\tif (!Message.isArtificial())\n\t\tmp.stop(Message.getTimestamp());\n}\n"
          "function onController()\n{\n\t\n}\nfunction onTimer()\n{\n\t\n}\n"
          "function onControl(number, value)\n{\n\t\n}\n")

player = node("MidiPlayer", {"ID": "Player", "Bypassed": False, "CurrentSequence": 1.0, "CurrentTrack": 1.0,
                             "LoopEnabled": 1.0, "PlaybackSpeed": 1.0})
player["children"].append({"type": "MidiFiles", "children": [{
    "type": "MidiFile", "properties": {"ID": "Triad", "Data": block_base64(packed), "FileName": ""},
    "children": [{"type": "TimeSignature", "properties": {"NumBars": 1.0, "Nominator": 4.0, "Denominator": 4.0,
                                                          "LoopStart": 0.0, "LoopEnd": 1.0, "Tempo": 120.0}}]}]})

processor = node("ScriptProcessor", {"ID": "Script", "Bypassed": False, "Script": script}, content=True)

envelope = node("SimpleEnvelope", {"ID": "Envelope", "Bypassed": False, "Intensity": 1.0, "Monophonic": 0.0, "Retrigger": 1.0,
                                   "Attack": 0.0, "Release": 20.0, "LinearMode": 1.0})

def chains(midi_children=None, gain_children=None):
    return [node("MidiProcessorChain", {"ID": "Midi Processor", "Bypassed": False}, midi_children),
            node("ModulatorChain", {"ID": "GainModulation", "Bypassed": False, "Intensity": 1.0}, gain_children),
            node("ModulatorChain", {"ID": "PitchModulation", "Bypassed": True, "Intensity": 0.0}),
            node("EffectChain", {"ID": "FX", "Bypassed": False})]

matrix = {"type": "RoutingMatrix", "properties": {"NumSourceChannels": 2, "Channel0": 0, "Send0": -1, "Channel1": 1, "Send1": -1}}

sine = node("SineSynth", {"ID": "Sine", "Bypassed": False, "Gain": 0.5, "Balance": 0.0, "VoiceLimit": 8.0,
                          "KillFadeTime": 20.0}, chains([processor, player], [envelope]))
sine["children"].append(dict(matrix))
root = node("SynthChain", {"ID": "Test Midi Player", "Bypassed": False, "Gain": 1.0, "Balance": 0.0,
                           "VoiceLimit": 64.0, "KillFadeTime": 20.0, "packageName": ""}, chains() + [sine])
root["children"] += [dict(matrix), {"type": "MidiAutomation"}, {"type": "MPEData", "properties": {"Enabled": False}}]

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "test-midi-player.json")
with open(out, "w") as f:
    json.dump(root, f, indent=2)
    f.write("\n")
print(out)
