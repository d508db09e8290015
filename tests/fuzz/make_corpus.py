#!/usr/bin/env python3
"""Writes the seed archives of tests/fuzz/corpus: small, valid pool archives
(an empty one, text items, a sample map item, a MIDI item) in the format the
pools write: 8 bytes index size, a zstd frame of the binary value tree
"PoolData", then the items. Needs the zstd command line tool."""

import os
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "dictionaries"))
from train import Tree  # noqa: E402  (the binary value-tree writer)


def zstd_frame(data):
    # From a file, so that the frame records its content size.
    with tempfile.NamedTemporaryFile() as f:
        f.write(data)
        f.flush()
        return subprocess.run(["zstd", "-19", "-q", "-c", "--no-check", f.name], stdout=subprocess.PIPE, check=True).stdout


def archive(items):
    index = Tree("PoolData")
    payload = bytearray()
    for ref, data, extra in items:
        item = Tree("Item", list(extra))
        item.set("ID", ref)
        item.set("HashCode", 0)
        item.set("ChunkStart", len(payload))
        payload += data
        item.set("ChunkEnd", len(payload))
        index.children.append(item)
    frame = zstd_frame(index.to_bytes())
    return struct.pack("<q", len(frame)) + frame + bytes(payload)


def midi_file():
    track = bytes([0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00])
    return (b"MThd" + struct.pack(">IHHH", 6, 1, 1, 96)
            + b"MTrk" + struct.pack(">I", len(track)) + track)


def main():
    out = os.path.join(HERE, "corpus")
    os.makedirs(out, exist_ok=True)

    sample_map = Tree("samplemap", [("ID", "Sustain"), ("SaveMode", "2")],
                      [Tree("sample", [("Root", "60"), ("FileName", "{PROJECT_FOLDER}a.wav")])])

    seeds = {
        "empty": archive([]),
        "texts": archive([("{PROJECT_FOLDER}a.js", b"abc\0", []), ("{PROJECT_FOLDER}b.js", b"const var x = 1;\0", [])]),
        "samplemap": archive([("Sustain", zstd_frame(sample_map.to_bytes()),
                               [("ID", "Sustain"), ("Samples", 1), ("Sample Mode", "Monolith")])]),
        "midi": archive([("{PROJECT_FOLDER}phrase.mid", midi_file(), [("ID", "")])]),
    }

    for name, data in seeds.items():
        with open(os.path.join(out, name + ".dat"), "wb") as f:
            f.write(data)
        print(name, len(data))


if __name__ == "__main__":
    main()
