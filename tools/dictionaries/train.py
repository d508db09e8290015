#!/usr/bin/env python3
"""Trains the four zstd dictionaries of the product from our own data.

The engine compresses presets, script collections, user presets and sample
maps in JUCE's binary value-tree form, so the training samples are written in
that form: the hand-written inputs below inputs/ (preset, user preset and
sample map XML, scripts) are varied with a fixed seed into a few hundred
samples per kind, converted to binary value trees and handed to
`zstd --train`. The dictionaries land in project/dictionaries/ and are
committed; the build only embeds them.

Usage: tools/dictionaries/train.py [--out DIR] [--keep-samples DIR]
Needs the zstd command line tool.
"""

import argparse
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
INPUTS = os.path.join(HERE, "inputs")

# name, dictionary id, dictionary size in bytes
DICTIONARIES = [
    ("preset", 0x47E14FB2, 14225),
    ("script", 0x32148BE8, 70059),
    ("userpreset", 0x7F503702, 112642),
    ("samplemap", 0x1B16FB91, 112642),
]

# ---------------------------------------------------------------------------
# JUCE's binary value-tree form


def compressed_int(value):
    un = -value if value < 0 else value
    data = bytearray()
    while un > 0:
        data.append(un & 0xFF)
        un >>= 8
    head = len(data) | (0x80 if value < 0 else 0)
    return bytes([head]) + bytes(data)


def write_string(text):
    return text.encode("utf-8") + b"\0"


def write_var(value):
    if value is None:
        return compressed_int(0)
    if isinstance(value, bool):
        return compressed_int(1) + bytes([2 if value else 3])
    if isinstance(value, int):
        if -(2 ** 31) <= value < 2 ** 31:
            return compressed_int(5) + b"\x01" + struct.pack("<i", value)
        return compressed_int(9) + b"\x06" + struct.pack("<q", value)
    if isinstance(value, float):
        return compressed_int(9) + b"\x04" + struct.pack("<d", value)
    if isinstance(value, (bytes, bytearray)):
        return compressed_int(len(value) + 1) + b"\x08" + bytes(value)
    data = str(value).encode("utf-8") + b"\0"
    return compressed_int(len(data) + 1) + b"\x05" + data


class Tree:
    def __init__(self, type_name, props=None, children=None):
        self.type = type_name
        self.props = list(props or [])
        self.children = list(children or [])

    def set(self, name, value):
        for i, (n, _) in enumerate(self.props):
            if n == name:
                self.props[i] = (name, value)
                return
        self.props.append((name, value))

    def get(self, name, default=None):
        for n, v in self.props:
            if n == name:
                return v
        return default

    def to_bytes(self):
        out = bytearray(write_string(self.type))
        out += compressed_int(len(self.props))
        for name, value in self.props:
            out += write_string(name)
            out += write_var(value)
        out += compressed_int(len(self.children))
        for child in self.children:
            out += child.to_bytes()
        return bytes(out)


INT_RE = re.compile(r"^-?\d+$")
FLOAT_RE = re.compile(r"^-?\d+\.\d+$")


def typed(text, numbers):
    if numbers:
        if INT_RE.match(text) and len(text) < 10:
            return int(text)
        if FLOAT_RE.match(text):
            return float(text)
    return text


def from_xml(element, numbers=True):
    tree = Tree(element.tag)
    for name, value in element.attrib.items():
        tree.set(name, typed(value, numbers))
    for child in element:
        tree.children.append(from_xml(child, numbers))
    return tree


def load_xml(path, numbers=True):
    return from_xml(ET.parse(path).getroot(), numbers)


def copy_tree(tree):
    return Tree(tree.type, tree.props, [copy_tree(c) for c in tree.children])


def walk(tree):
    yield tree
    for child in tree.children:
        yield from walk(child)


# ---------------------------------------------------------------------------
# Variation

WORDS = ["Ember", "Cinder", "Hollow", "Glass", "Marrow", "Velvet", "Drift", "Lumen", "Quill",
         "Tidal", "Brass", "Felt", "Granite", "Aurora", "Solace", "Harbor", "Nimbus", "Rook"]
INSTRUMENTS = ["Strings", "Piano", "Choir", "Harp", "Cello", "Flute", "Horns", "Celesta",
               "Marimba", "Guitar", "Organ", "Pads", "Bass", "Percussion", "Bells"]
ARTICULATIONS = ["Sustain", "Staccato", "Spiccato", "Tremolo", "Pizzicato", "Legato",
                 "Harmonics", "Marcato", "Swell", "Release", "Muted", "Pedal"]
DYNAMICS = ["pp", "p", "mp", "mf", "f", "ff"]
NOTE_NAMES = ["C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"]
MICS = ["Close", "Room", "Hall", "Spot", "Tree", "Ambient"]
TAGS = ["Pad", "Warm", "Soft", "Bright", "Dark", "Cinematic", "Intimate", "Evolving",
        "Aggressive", "Lush", "Plucked", "Ambient", "Textural", "Classic", "Modern"]

EFFECT_TEMPLATES = [
    ("SimpleGain", {"Gain": 0.0, "Delay": 0.0, "Width": 100.0, "Balance": 0.0, "InvertPolarity": 0.0},
     ["Gain Modulation", "Delay Modulation", "Width Modulation", "Pan Modulation"]),
    ("SimpleReverb", {"RoomSize": 0.7, "Damping": 0.5, "WetLevel": 0.3, "DryLevel": 1.0, "Width": 1.0, "FreezeMode": 0.0}, []),
    ("Delay", {"DelayTimeLeft": 250.0, "DelayTimeRight": 375.0, "FeedbackLeft": 0.3, "FeedbackRight": 0.3,
               "LowPassFreq": 12000.0, "HiPassFreq": 200.0, "Mix": 0.2, "TempoSync": 1.0}, []),
    ("PolyphonicFilter", {"Gain": 0.0, "Frequency": 8000.0, "Q": 1.0, "Mode": 6.0, "Quality": 0.0, "BipolarIntensity": 0.0},
     ["Frequency Modulation", "Gain Modulation", "Bipolar Freq Modulation", "Q Modulation"]),
    ("CurveEq", {"NumFilters": 3.0, "FFTEnabled": 1.0}, []),
    ("Chorus", {"Rate": 0.4, "Width": 0.6, "Feedback": 0.2, "Delay": 0.5}, []),
    ("Saturator", {"Saturation": 0.3, "WetAmount": 1.0, "PreGain": 0.0, "PostGain": 0.0}, ["Saturation Modulation"]),
    ("Dynamics", {"GateEnabled": 0.0, "CompressorEnabled": 1.0, "CompressorThreshold": -12.0, "CompressorRatio": 4.0,
                  "CompressorAttack": 10.0, "CompressorRelease": 80.0, "LimiterEnabled": 1.0, "LimiterThreshold": -1.0}, []),
]

MODULATOR_TEMPLATES = [
    ("AHDSR", {"Monophonic": 0.0, "Retrigger": 1.0, "Intensity": 1.0, "AttackCurve": 0.0, "DecayCurve": 0.0,
               "Attack": 10.0, "AttackLevel": 0.0, "Hold": 10.0, "Decay": 300.0, "Sustain": -6.0, "Release": 300.0,
               "EcoMode": 1.0}, ["Attack Time", "Attack Level", "Decay Time", "Sustain Level", "Release Time"]),
    ("Velocity", {"Intensity": 1.0, "Inverted": 0, "UseTable": 0, "UseDecibelScale": 1, "VelocityTableData": ""}, []),
    ("LFO", {"Intensity": 0.2, "Frequency": 3.0, "FadeIn": 1000.0, "WaveFormType": 1.0, "Legato": 1.0, "TempoSync": 0.0,
             "SmoothingTime": 5.0, "NumSteps": 16.0, "LoopEnabled": 1.0, "PhaseOffset": 0.0}, ["LFO Intensity Mod", "LFO Frequency Mod"]),
    ("MidiController", {"Intensity": 1.0, "Inverted": 0.0, "UseTable": 0.0, "ControllerNumber": 1.0, "SmoothTime": 200.0,
                        "DefaultValue": 0.0}, []),
    ("Random", {"Intensity": 0.1, "UseTable": 0.0}, []),
    ("KeyNumber", {"Intensity": 1.0}, []),
]


def editor_states(**extra):
    props = [("BodyShown", 1), ("Visible", 1), ("Solo", 0)] + list(extra.items())
    return Tree("EditorStates", props)


def chain(type_name, chain_id, children=None, **props):
    tree = Tree("Processor", [("Type", type_name), ("ID", chain_id), ("Bypassed", 0)] + list(props.items()))
    tree.children.append(editor_states())
    tree.children.append(Tree("ChildProcessors", [], children or []))
    return tree


def jitter(rng, value):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return value
    if isinstance(value, int):
        return value if rng.random() < 0.7 else value + rng.randint(-3, 3)
    return round(value * rng.uniform(0.5, 1.5), rng.choice([1, 2, 3]))


def module(rng, templates, index):
    type_name, params, sub_chains = rng.choice(templates)
    module_id = "%s %d" % (re.sub(r"([a-z])([A-Z])", r"\1 \2", type_name), index)
    tree = Tree("Processor", [("Type", type_name), ("ID", module_id), ("Bypassed", 1 if rng.random() < 0.15 else 0)])
    for name, value in params.items():
        tree.set(name, jitter(rng, value))
    tree.children.append(editor_states())
    tree.children.append(Tree("ChildProcessors", [], [chain("ModulatorChain", c, Intensity=1.0) for c in sub_chains]))
    if templates is EFFECT_TEMPLATES:
        tree.children.append(Tree("RoutingMatrix", [("NumSourceChannels", 2), ("Channel0", 0), ("Send0", -1),
                                                    ("Channel1", 1), ("Send1", -1)]))
    return tree


def vary_preset(rng, template):
    preset = copy_tree(template)
    preset.set("ID", rng.choice(WORDS) + " " + rng.choice(INSTRUMENTS))
    for node in walk(preset):
        if node.type == "Processor":
            for name, value in list(node.props):
                if name not in ("Type", "ID", "Bypassed"):
                    node.set(name, jitter(rng, value))

    top = next(c for c in preset.children if c.type == "ChildProcessors")
    sampler_template = next(c for c in top.children if c.get("Type") == "StreamingSampler")

    for n in range(rng.randint(0, 3)):
        extra = copy_tree(sampler_template)
        extra.set("ID", "Sampler%d" % (n + 2))
        extra.set("SampleMapID", rng.choice(ARTICULATIONS) + "_" + rng.choice(MICS))
        mods = next(c for c in extra.children if c.type == "ChildProcessors")
        gain = next(c for c in mods.children if c.get("ID") == "GainModulation")
        gain_children = next(c for c in gain.children if c.type == "ChildProcessors")
        for i in range(rng.randint(0, 3)):
            gain_children.children.append(module(rng, MODULATOR_TEMPLATES, i + 2))
        top.children.append(extra)

    fx = next(c for c in top.children if c.get("Type") == "EffectChain")
    fx_children = next(c for c in fx.children if c.type == "ChildProcessors")
    for i in range(rng.randint(0, 5)):
        fx_children.children.append(module(rng, EFFECT_TEMPLATES, i + 2))

    midi = next(c for c in top.children if c.get("Type") == "MidiProcessorChain")
    interface = next(walk(midi.children[1].children[0]))
    content = next(c for c in interface.children if c.type == "Content")
    for i in range(rng.randint(0, 24)):
        kind = rng.choice(["ScriptSlider", "ScriptSlider", "ScriptButton", "ScriptComboBox"])
        prefix = {"ScriptSlider": "knb", "ScriptButton": "btn", "ScriptComboBox": "cmb"}[kind]
        content.children.append(Tree("Control", [("type", kind), ("id", prefix + rng.choice(WORDS) + str(i)),
                                                 ("value", round(rng.uniform(0, 1), 3))]))
    return preset


def vary_user_preset(rng, template):
    preset = copy_tree(template)
    preset.set("Tags", ",".join(rng.sample(TAGS, rng.randint(1, 4))))
    for node in walk(preset):
        if node.type == "Control":
            value = node.get("value")
            if isinstance(value, float):
                node.set("value", round(value * rng.uniform(0.2, 1.8), rng.choice([1, 2, 3, 4])))
    content = next(c for c in preset.children if c.type == "Content")
    for i in range(rng.randint(0, 30)):
        content.children.append(Tree("Control", [("type", "ScriptSlider"), ("id", "knb" + rng.choice(WORDS) + str(i)),
                                                 ("value", round(rng.uniform(0, 1), 4))]))
    return preset


def user_preset_collection(rng, template):
    root = Tree("UserPresets")
    for _ in range(rng.randint(1, 4)):
        category = Tree("Directory", [("FileName", rng.choice(TAGS))])
        for _ in range(rng.randint(1, 8)):
            entry = Tree("PresetFile", [("FileName", rng.choice(WORDS) + " " + rng.choice(TAGS) + ".preset")])
            entry.children.append(vary_user_preset(rng, template))
            category.children.append(entry)
        root.children.append(category)
    return root


def sample_map(rng, name=None):
    instrument = rng.choice(INSTRUMENTS)
    articulation = rng.choice(ARTICULATIONS)
    map_id = name or "%s_%s" % (instrument, articulation)
    mics = rng.sample(MICS, rng.randint(1, 3))
    rr = rng.randint(1, 4)
    layers = rng.randint(1, 4)
    step = rng.choice([1, 2, 3, 4])
    monolith = rng.random() < 0.6
    rate = rng.choice(["44100.0", "48000.0", "96000.0"])
    root = Tree("samplemap", [("ID", map_id), ("RRGroupAmount", str(rr)), ("MicPositions", ";".join(mics) + ";"),
                              ("SaveMode", "2" if monolith else "0"), ("CrossfadeGamma", "1.0")])
    if monolith:
        root.set("MonolithReference", map_id)
    offset = 0
    low, high = rng.choice([(21, 108), (28, 96), (36, 84), (48, 90)])
    for note in range(low, high + 1, step):
        for layer in range(layers):
            lo_vel = layer * 128 // layers
            hi_vel = (layer + 1) * 128 // layers - 1
            for group in range(1, rr + 1):
                dyn = DYNAMICS[min(len(DYNAMICS) - 1, layer * len(DYNAMICS) // layers)]
                note_name = "%s%d" % (NOTE_NAMES[note % 12], note // 12 - 1)
                length = rng.randint(40000, 600000)
                sample = Tree("sample", [("Root", str(note)), ("LoKey", str(note)), ("HiKey", str(min(127, note + step - 1))),
                                         ("LoVel", str(lo_vel)), ("HiVel", str(hi_vel)), ("RRGroup", str(group))])
                files = ["{PROJECT_FOLDER}%s/%s/%s_%s_rr%d_%s.wav" % (instrument, articulation, note_name, dyn, group, m)
                         for m in mics]
                if len(files) == 1:
                    sample.set("FileName", files[0])
                else:
                    for f in files:
                        sample.children.append(Tree("file", [("FileName", f)]))
                if monolith:
                    sample.set("Duplicate", "1")
                    sample.set("MonolithOffset", str(offset))
                    sample.set("MonolithLength", str(length))
                    sample.set("SampleRate", rate)
                    offset += length
                sample.set("SampleStart", str(rng.randint(0, 2000)))
                sample.set("SampleEnd", str(length))
                if articulation in ("Sustain", "Tremolo", "Pedal", "Swell") and rng.random() < 0.9:
                    loop_start = rng.randint(length // 5, length // 2)
                    sample.set("LoopEnabled", "1")
                    sample.set("LoopStart", str(loop_start))
                    sample.set("LoopEnd", str(rng.randint(loop_start + 1000, length)))
                    sample.set("LoopXFade", str(rng.choice([2000, 4000, 8000, 12000])))
                if rng.random() < 0.5:
                    sample.set("Volume", "%.1f" % rng.uniform(-6, 3))
                    sample.set("Normalized", "1")
                    sample.set("NormalizedPeak", "%.2f" % rng.uniform(0.5, 1.0))
                root.children.append(sample)
    return root


def mutate_script(rng, text):
    suffix = rng.choice(WORDS)
    text = re.sub(r"\b(knb|btn|cmb|lbl|pnl|vpt)([A-Z]\w*)", lambda m: m.group(1) + m.group(2) + suffix, text)
    text = text.replace("Corvane", rng.choice(WORDS))
    lines = text.split("\n")
    if rng.random() < 0.5:
        lines = [l.replace("\t", "    ") for l in lines]
    return "\n".join(lines)


def script_collection(rng, scripts):
    root = Tree("ExternalFiles")
    external = Tree("ExternalScripts")
    chosen = rng.sample(scripts, rng.randint(2, len(scripts)))
    for name, text in chosen:
        folder = rng.choice(["", "", "LibraryModule/", "Settings/"])
        external.children.append(Tree("Script", [("FileName", folder + name), ("Content", mutate_script(rng, text))]))
    root.children.append(external)
    for child in ["CustomFonts", "MarkdownDocs", "Networks", "WebViewResources", "DefaultPreset"]:
        root.children.append(Tree(child))
    return root


# ---------------------------------------------------------------------------


def write_samples(folder, trees):
    os.makedirs(folder, exist_ok=True)
    total = 0
    for i, tree in enumerate(trees):
        data = tree.to_bytes()
        total += len(data)
        with open(os.path.join(folder, "%04d.bin" % i), "wb") as f:
            f.write(data)
    return total


def build_samples(base):
    rng = random.Random(20240611)

    preset_templates = [load_xml(os.path.join(INPUTS, "presets", f))
                        for f in sorted(os.listdir(os.path.join(INPUTS, "presets")))]
    user_templates = [load_xml(os.path.join(INPUTS, "userpresets", f))
                      for f in sorted(os.listdir(os.path.join(INPUTS, "userpresets")))]
    map_templates = [load_xml(os.path.join(INPUTS, "samplemaps", f), numbers=False)
                     for f in sorted(os.listdir(os.path.join(INPUTS, "samplemaps")))]
    scripts = []
    for f in sorted(os.listdir(os.path.join(INPUTS, "scripts"))):
        with open(os.path.join(INPUTS, "scripts", f), encoding="utf-8") as fh:
            scripts.append((f, fh.read()))

    kinds = {
        "preset": [vary_preset(rng, rng.choice(preset_templates)) for _ in range(400)],
        "script": [script_collection(rng, scripts) for _ in range(400)],
        "userpreset": [vary_user_preset(rng, rng.choice(user_templates)) for _ in range(900)]
                      + [user_preset_collection(rng, rng.choice(user_templates)) for _ in range(150)],
        "samplemap": map_templates + [sample_map(rng) for _ in range(300)],
    }

    for name, trees in kinds.items():
        total = write_samples(os.path.join(base, name), trees)
        print("%-10s %4d samples, %8d bytes" % (name, len(trees), total))


def train(samples, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for name, dict_id, size in DICTIONARIES:
        target = os.path.join(out_dir, name + ".dict")
        subprocess.run(["zstd", "-q", "-f", "--train", "-r", os.path.join(samples, name),
                        "--maxdict=%d" % size, "--dictID=%d" % dict_id, "-o", target], check=True)
        print("%-10s -> %s (%d bytes, id 0x%08x)" % (name, os.path.relpath(target, ROOT), os.path.getsize(target), dict_id))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default=os.path.join(ROOT, "project", "dictionaries"))
    parser.add_argument("--keep-samples", help="write the training samples here and keep them")
    args = parser.parse_args()

    if shutil.which("zstd") is None:
        sys.exit("train.py: the zstd command line tool is needed")

    if args.keep_samples:
        build_samples(args.keep_samples)
        train(args.keep_samples, args.out)
    else:
        with tempfile.TemporaryDirectory() as tmp:
            build_samples(tmp)
            train(tmp, args.out)


if __name__ == "__main__":
    main()
