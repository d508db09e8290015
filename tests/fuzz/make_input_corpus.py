#!/usr/bin/env python3
"""Writes the seeds of the preset collection, favourites database, link
file, neural-network and library manifest fuzzers into
tests/fuzz/corpus/<target>, and the inputs of faults that fuzzing found
(kept as regression seeds of their targets, so that scripts/fuzz --build
replays them): names whose parts start with "~" in sample archives,
collections and zips, XML texts that are not UTF-8 or hold an instruction
inside an element, a link path that is not UTF-8 and one of no user's home
folder. One more regression seed is kept as fuzzing wrote it, not written
here: preset_archive/name-not-xml.vpa, a collection whose preset has a name
that is no XML name (its import wrote a preset that did not read back)."""

import io
import json
import os
import struct
import sys
import zipfile
import zlib

sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "dictionaries"))
from train import Tree  # noqa: E402  (the binary value-tree writer)

NOBODY = "~corvane-no-such-user"
# A part of no user longer than the target folders' paths: the old inside
# check recursed on such a part until the stack ended (on a shorter one it
# gave up at once).
LONG_NOBODY = "~" + "corvane-no-such-user-" * 9
TILDE_PATHS = ["Bank/%s/x.preset" % NOBODY, "Bank/%sx.preset" % NOBODY, "Bank/~/x.preset", "Bank/%s/x.preset" % LONG_NOBODY]


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data.encode("utf-8") if isinstance(data, str) else data)


def juce_base64(data):
    """juce::MemoryBlock::toBase64Encoding: the byte count, ".", then six
    bits at a time from the lowest bit of the first byte up."""
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    value = int.from_bytes(data, "little")
    chars = (len(data) * 8 + 5) // 6
    return "%d." % len(data) + "".join(table[(value >> (6 * i)) & 63] for i in range(chars))


def collection(paths):
    presets = [Tree("Preset", [("Version", "1.0.1"), ("FilePath", p)],
                    [Tree("Content", [("Processor", "Interface")]), Tree("Modules")]) for p in paths]
    return zlib.compress(Tree("PresetCollection", children=presets).to_bytes(), 9)


def clipboard(paths):
    return "[START_PRESETS]" + juce_base64(collection(paths)) + "[END_PRESETS]"


def zip_of(names):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        for name in names:
            z.writestr(zipfile.ZipInfo(name, date_time=(2024, 1, 2, 3, 4, 0)), b"at " + name.encode(), zipfile.ZIP_DEFLATED)
    return buffer.getvalue()


def vlac_archive(names):
    """A sample archive of one part (VlacArchiver's layout: flags as 32-bit
    numbers, sizes as 64-bit ones, texts ending in a zero byte): metadata,
    additional files of those names, the end."""
    begin_metadata, end_metadata, end_of_archive, begin_additional, end_additional = 0, 1, 12, 15, 16
    flag = lambda f: struct.pack("<I", f)
    text = lambda t: t.encode() + b"\0"
    out = flag(begin_metadata) + text("{}") + flag(end_metadata)

    for name in names:
        data = b"at " + name.encode()
        out += flag(begin_additional) + struct.pack("<q", len(data)) + text(name) + data + flag(end_additional)

    return out + flag(end_of_archive)


def main():
    # Preset collections: two presets, and paths with "~" parts.
    two = ["Pads/Warm/Soft.preset", "Keys/Cold/Bell.preset"]
    write("preset_archive", "two-presets.vpa", collection(two))
    write("preset_archive", "two-presets.txt", clipboard(two))
    write("preset_archive", "tilde-paths.vpa", collection(TILDE_PATHS))
    write("preset_archive", "tilde-paths.txt", clipboard(TILDE_PATHS))

    # Favourites: as the browser writes them, and a text cut short inside a
    # UTF-8 sequence (the JSON check stepped over its end).
    write("preset_database", "db.json", json.dumps({"Pads_Warm_Soft": {"Favorite": True}, "Keys_Cold_Bell": {"Favorite": False, "Note": "kept"}},
                                                   indent=2))
    write("preset_database", "cut-utf8.json", b'{"Pads_Warm_Soft": {"Favorite": true, "\xc1\xb7\xc1')

    # Link files: a path, one with a line end, one not UTF-8 (overlong "/"),
    # one of no user's home folder.
    write("link_file", "path.txt", "/home/u/Velmora Library")
    write("link_file", "crlf.txt", "/home/u/Lib\r\n")
    write("link_file", "overlong.txt", b"/home/u/\xc0\xafLib")
    write("link_file", "no-such-user.txt", NOBODY + "/Samples")

    # Neural networks: a Keras model; a PyTorch listing with its weights.
    keras = {"in_shape": [None, 2], "layers": [
        {"type": "dense", "activation": "tanh", "shape": [None, 3], "weights": [[[0.1, 0.2, 0.3], [0.4, 0.5, 0.6]], [0.0, 0.1, -0.1]]},
        {"type": "dense", "activation": "", "shape": [None, 1], "weights": [[[0.5], [-0.5], [0.25]], [0.0]]}]}
    listing = ("Net(\n  (fc1): Linear(in_features=2, out_features=3, bias=True)\n  (act): Tanh()\n"
               "  (fc2): Linear(in_features=3, out_features=1, bias=True)\n)\n")
    weights = {"fc1.weight": [[0.1, 0.2], [0.3, 0.4], [0.5, 0.6]], "fc1.bias": [0.0, 0.1, -0.1],
               "fc2.weight": [[0.5, -0.5, 0.25]], "fc2.bias": [0.0]}
    write("neural_network", "keras.dat", json.dumps(keras))
    write("neural_network", "pytorch.dat", "NNSPLIT" + listing + "NNSPLIT" + json.dumps(weights))

    # Library manifests as the product's host names them (the loopback
    # prefix of the test project).
    steps = [{"downloadFileName": "localhost/lib/Demo_Instrument.vdx", "downloadFileDestination": "Demo_Instrument.vdx",
              "downloadFileContents": "Contents", "installDestination": 5},
             {"downloadFileName": "localhost/lib/Demo_Samples.vdx", "downloadFileDestination": "Demo_Samples.vdx",
              "downloadFileContents": "Samples", "installDestination": 0, "ExpansionFolder": "CorvaneDemo"}]
    write("library_manifest", "demo.Vsiexp", json.dumps({"Type": "Expansion", "ExpansionName": "CorvaneDemo", "InstrumentSet": ["CorvaneDemo"],
                                                         "downloadSpace": 10, "samplerSpace": 10, "setupSteps": steps}, indent=1))
    write("library_manifest", "outside.Vsiexp", json.dumps({"Type": "Expansion", "ExpansionName": "..", "setupSteps": [
        {"downloadFileName": "elsewhere.com/x.vdx", "downloadFileDestination": "../x.vdx", "installDestination": 7}]}))

    # Regression seeds of the older targets.
    write("vlac_archive", "tilde-names.vpk", vlac_archive(["Images/%s/logo.txt" % NOBODY, "Images/~/logo.txt", "Images/%s.txt" % NOBODY,
                                                           "Images/%s/logo.txt" % LONG_NOBODY]))
    write("zip_extraction", "tilde-names.zip", zip_of(["Bank/%s/x.txt" % NOBODY, "Bank/~/x.txt", "Bank/%s.txt" % NOBODY,
                                                       "Bank/%s/x.txt" % LONG_NOBODY]))
    write("user_preset", "instruction-then-text.preset", '<?xml version="1.0" encoding="UTF-8"?>\n<Preset Version="1.0.1"><?x?>t</Preset>\n')
    write("user_preset", "overlong-utf8.preset",
          b'<?xml version="1.0" encoding="UTF-8"?>\n<Preset Version="1.0.1" Name="\xc0\xbc\xc1\xb7"><Content Processor="Interface"/></Preset>\n')
    write("graphics_path", "overlong-utf8.svg", b'<svg xmlns="http://www.w3.org/2000/svg"><path d="M1 1 L2 2" stroke="\xc1\xb7\xc0\xbc"/></svg>')


if __name__ == "__main__":
    main()
