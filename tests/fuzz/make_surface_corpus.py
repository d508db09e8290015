#!/usr/bin/env python3
"""Writes the seeds of the user preset, SFZ, zip extraction, wavetable bank,
graphics path, floating tile and installer payload fuzzers into tests/fuzz/corpus/<target>:
a small preset file, the shipped SFZ fixture's kind of text, a zip archive
with a folder and two files, a bank file ("wavetables.vwm") of one bank of
one sound, a triangle in juce::Path's binary stream, an SVG text, and
floating-tile layouts, and the installer payload's five entries and
entry names that must stay inside its folders."""

import io
import math
import os
import struct
import sys
import zipfile

sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "dictionaries"))
from train import Tree  # noqa: E402  (the binary value-tree writer)


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data.encode("utf-8") if isinstance(data, str) else data)


def bank_file():
    samples = [math.sin(2 * math.pi * i / 64) for i in range(64)]
    sound = Tree("wavetable", [("data", struct.pack("<64f", *samples)), ("amount", 1), ("Root", 60)])
    sound.set("name", "sine")
    data = Tree("wavetables", children=[sound]).to_bytes()
    product, name = b"Corvane", b"Sine"
    entries = bytes([len(name)]) + name + struct.pack("<qq", 0, 0)
    end = 10 + len(product) + len(entries)
    return struct.pack("<q", end) + bytes([0, len(product)]) + product + entries + b"\0" * 8 + data


def path_stream():
    # juce::Path::writePathToStream: 'n' (non-zero winding), then markers
    # with little-endian floats.
    out = b"n"
    out += b"m" + struct.pack("<ff", 10, 10)
    out += b"l" + struct.pack("<ff", 190, 50)
    out += b"q" + struct.pack("<ffff", 100, 100, 10, 90)
    out += b"b" + struct.pack("<ffffff", 20, 80, 30, 40, 10, 10)
    out += b"c" + b"e"
    return out


def zip_archive():
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        # A fixed time, so that the seed is the same at every run.
        for name, data in (("folder/", b""), ("folder/a.txt", b"first entry\n"), ("b.bin", bytes(range(64)))):
            z.writestr(zipfile.ZipInfo(name, date_time=(2024, 1, 2, 3, 4, 0)), data, zipfile.ZIP_DEFLATED)
    return buffer.getvalue()


def payload_archive():
    """The installer payload's layout: entry names with "\\", a VST3 bundle
    file, the AAX bundle's icon, two empty folders and its library."""
    buffer = io.BytesIO()
    entries = (("Corvane.vst3\\Contents\\x86_64-linux\\Corvane.so", b"\x7fELF library", zipfile.ZIP_DEFLATED),
               ("Corvane.aaxplugin\\PlugIn.ico", b"\0\0\1\0icon", zipfile.ZIP_DEFLATED),
               ("Corvane.aaxplugin\\Contents\\Resources\\", b"", zipfile.ZIP_STORED),
               ("Corvane.aaxplugin\\Contents\\Win32\\", b"", zipfile.ZIP_STORED),
               ("Corvane.aaxplugin\\Contents\\x64\\Corvane.aaxplugin", b"aax library", zipfile.ZIP_STORED))
    with zipfile.ZipFile(buffer, "w") as z:
        for name, data, method in entries:
            z.writestr(zipfile.ZipInfo(name, date_time=(2024, 1, 2, 3, 4, 0)), data, method)
    return buffer.getvalue()


def unsafe_names_archive():
    """Entry names that must not leave the plug-in folders: a home folder's
    "~", a climb, a root, a drive."""
    buffer = io.BytesIO()
    names = ("~\\Corvane.vst3", "a\\..\\~\\y.aaxplugin", "..\\z.vst3", "\\r.vst3", "C:\\d.vst3")
    with zipfile.ZipFile(buffer, "w") as z:
        for name in names:
            z.writestr(zipfile.ZipInfo(name, date_time=(2024, 1, 2, 3, 4, 0)), b"x", zipfile.ZIP_STORED)
    return buffer.getvalue()


def main():
    write("user_preset", "small.preset",
          '<?xml version="1.0" encoding="UTF-8"?>\n\n'
          '<Preset Version="1.0.1">\n  <Content Processor="Interface"/>\n  <Modules/>\n'
          '  <MidiAutomation/>\n  <MPEData Enabled="0"/>\n</Preset>\n')
    write("sfz_importer", "regions.sfz",
          "<control> default_path=Samples/\n<global> volume=-3\n"
          "<group> group_label=Keys lorand=0 hirand=0.5 seq_length=2\n"
          "<region> sample=c4.wav lokey=c4 hikey=d4 pitch_keycenter=c4 loop_mode=loop_continuous loop_start=10 loop_end=200\n"
          "<region> sample=e4.wav key=e4 lovel=1 hivel=64 tune=-10 pan=30 seq_position=2 // comment\n")
    write("zip_extraction", "small.zip", zip_archive())
    write("installer_payload", "five-entries.zip", payload_archive())
    write("installer_payload", "unsafe-names.zip", unsafe_names_archive())
    write("wavetable_bank", "one.vwm", bank_file())
    write("graphics_path", "triangle.dat", path_stream())
    write("graphics_path", "image.svg",
          '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 10">'
          '<rect x="1" y="1" width="8" height="8" fill="#f00"/>'
          '<path d="M10 1 L19 5 L10 9 Z" stroke="blue"/></svg>')
    write("floating_tile", "spacer.json", '{"Type": "Spacer", "LayoutData": {"ID": "keys", "Size": 120.0, "Folded": 1}}')
    write("floating_tile", "interface.json",
          '{"Type": "InterfacePanel", "Title": "Main", "ColourData": {"bgColour": "ff222222"}, "Font": "Lato", "FontSize": 14,'
          ' "StyleData": {}, "LayoutData": {"ID": "main", "ForceShowTitle": 1, "MinSize": 40}}')


if __name__ == "__main__":
    main()
