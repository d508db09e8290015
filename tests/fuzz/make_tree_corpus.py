#!/usr/bin/env python3
"""Writes the seeds of the module state and processor tree fuzzers into
tests/fuzz/corpus/module_state and tests/fuzz/corpus/processor_tree:
binary value trees "Processor" as the engine writes them. The module states
are a test sine generator's (its chains, a hold envelope, the routing
matrix); the module state fuzzer also gets one as the state text itself
(zlib, JUCE's Base64 form). The processor trees are root chains that hold
such generators, as a preset does."""

import os
import sys
import zlib

sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "dictionaries"))
from train import Tree  # noqa: E402  (the binary value-tree writer)


def matrix(sources=2):
    props = [("NumSourceChannels", sources)]
    for i in range(sources):
        props += [("Channel%d" % i, i % 2), ("Send%d" % i, -1)]
    return Tree("RoutingMatrix", props)


def chain(type_name, module_id, children=(), intensity=None, bypassed=False):
    props = [("Type", type_name), ("ID", module_id), ("Bypassed", bypassed)]
    if intensity is not None:
        props.append(("Intensity", intensity))
    return Tree("Processor", props, [Tree("ChildProcessors", [], list(children))])


def envelope(module_id="Hold"):
    return Tree("Processor", [
        ("Type", "TestEnvelope"), ("ID", module_id), ("Bypassed", False),
        ("Monophonic", 0.0), ("Retrigger", 1.0), ("Intensity", 1.0),
    ], [Tree("ChildProcessors")])


def generator(type_name, module_id, gain=0.5, modulators=(), sources=2, children=()):
    return Tree("Processor", [
        ("Type", type_name), ("ID", module_id), ("Bypassed", False), ("Gain", gain), ("Balance", 0.0),
        ("VoiceLimit", 8.0), ("KillFadeTime", 20.0), ("IconColour", "ff90ffb1"),
    ], [
        Tree("ChildProcessors", [], [
            chain("MidiProcessorChain", "Midi Processor"),
            chain("ModulatorChain", "GainModulation", list(modulators), intensity=1.0),
            chain("ModulatorChain", "PitchModulation", intensity=0.0),
            chain("EffectChain", "FX"),
        ] + list(children)),
        matrix(sources),
    ])


def base64_state(tree):
    """The state text of exportStateAsBase64: JUCE's Base64 form of the zlib stream."""
    data = zlib.compress(tree.to_bytes(), 9)
    alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    out = []
    for i in range(len(data) * 8 // 6 + (1 if len(data) * 8 % 6 else 0)):
        value = 0
        for b in range(6):
            bit = i * 6 + b
            if bit < len(data) * 8 and data[bit // 8] & (1 << (bit % 8)):
                value |= 1 << b
        out.append(alphabet[value])
    return (str(len(data)) + "." + "".join(out)).encode("ascii")


def write(folder, seeds):
    out = os.path.join(HERE, "corpus", folder)
    os.makedirs(out, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(out, name + ".dat"), "wb") as f:
            f.write(data)
        print(folder, name, len(data))


def main():
    sine = generator("TestSineSynth", "Sine", modulators=[envelope()])
    wide = generator("TestSineSynth", "Sine", gain=1.0, sources=4, modulators=[envelope(), envelope("Second")])

    write("module_state", {
        "sine": sine.to_bytes(),
        "wide": wide.to_bytes(),
        "text": base64_state(sine),
    })

    root = generator("SynthChain", "Master Chain", gain=1.0, children=[sine])
    root.set("packageName", "Sine Test")
    two = generator("SynthChain", "Master Chain", gain=1.0,
                    children=[sine, generator("TestSineSynth", "Other", gain=0.25, modulators=[envelope()])])

    write("processor_tree", {
        "preset": root.to_bytes(),
        "two": two.to_bytes(),
        "empty": generator("SynthChain", "Master Chain").to_bytes(),
    })


if __name__ == "__main__":
    main()
