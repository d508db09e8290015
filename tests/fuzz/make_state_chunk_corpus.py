#!/usr/bin/env python3
"""Writes the seed chunks of the state chunk fuzzer into
tests/fuzz/corpus/state_chunk: host state chunks "ControlData" as the plug-in
writes them (binary value trees), with MIDI mappings, module states, MPE data
and custom state that name the fuzzer's generator "Synth"."""

import os
import sys

sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "dictionaries"))
from train import Tree  # noqa: E402  (the binary value-tree writer)


def control_data(children, tempo=133.0, channels=1027, user_preset=""):
    return Tree("ControlData", [
        ("MidiChannelFilterData", channels),
        ("Program", 0),
        ("HostTempo", tempo),
        ("UserPreset", user_preset),
        ("Version", "1.0.1"),
    ], children)


def mapping(cc, attribute, macro=-1, start=0.0, end=1.0):
    return Tree("Controller", [
        ("Controller", cc), ("Processor", "Synth"), ("MacroIndex", macro),
        ("Start", start), ("End", end), ("FullStart", start), ("FullEnd", end),
        ("Skew", 1.0), ("Interval", 0.0), ("Converter", ""),
        ("Attribute", attribute), ("Inverted", False),
    ])


def synth_state(gain=0.5, bypassed=False):
    return Tree("Processor", [
        ("Type", "SilentGenerator"), ("ID", "Synth"), ("Bypassed", bypassed), ("Gain", gain),
        ("Balance", 0.0), ("VoiceLimit", 64.0), ("KillFadeTime", 20.0),
    ], [Tree("ChildProcessors")])


def main():
    out = os.path.join(HERE, "corpus", "state_chunk")
    os.makedirs(out, exist_ok=True)

    seeds = {
        "defaults": control_data([Tree("MidiAutomation"), Tree("InterfaceData"), Tree("MPEData", [("Enabled", False)])],
                                 tempo=-1.0, channels=1),
        "mappings": control_data([
            Tree("MidiAutomation", [], [mapping(7, "Balance", start=-1.0), mapping(1, "3"), mapping(64, "Gain", macro=2)]),
            Tree("InterfaceData"),
            Tree("MPEData", [("Enabled", True)]),
        ]),
        "modules": control_data([
            Tree("Modules", [], [synth_state(0.25, True)]),
            Tree("MidiAutomation"),
            Tree("CustomJSON", [("page", 2)], [Tree("filter", [("cutoff", 0.5)])]),
            Tree("MPEData", [("Enabled", True)], [Tree("Processor", [("ID", "Synth"), ("Bypassed", False)])]),
        ], user_preset="/tmp/Elsewhere/Lead.preset"),
    }

    for name, tree in seeds.items():
        data = tree.to_bytes()
        with open(os.path.join(out, name + ".dat"), "wb") as f:
            f.write(data)
        print(name, len(data))


if __name__ == "__main__":
    main()
