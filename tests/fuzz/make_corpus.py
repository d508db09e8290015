#!/usr/bin/env python3
"""Writes the seed archives of tests/fuzz/corpus/pool_archive: small, valid pool archives
(an empty one, text items, a sample map item, a MIDI item, a FLAC audio item,
PNG, JPEG and GIF image items) in the format the pools write: 8 bytes index size, a zstd
frame of the binary value tree "PoolData", then the items. Needs the zstd
command line tool."""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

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


def crc8(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = ((crc << 1) ^ 0x07) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x8005) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


def flac_file(num_samples=16, value=0):
    """A mono 16-bit 44.1 kHz FLAC stream of one frame with a constant subframe."""
    info = struct.pack(">HH", num_samples, num_samples) + b"\0" * 6
    # 20 bits rate, 3 bits channels - 1, 5 bits bits per sample - 1, 36 bits length.
    packed = (44100 << 44) | (0 << 41) | (15 << 36) | num_samples
    info += packed.to_bytes(8, "big") + b"\0" * 16
    header = b"fLaC" + bytes([0x80]) + len(info).to_bytes(3, "big") + info
    # Fixed block size, an 8-bit block size at the end, 44.1 kHz, mono, 16 bits.
    frame = bytes([0xFF, 0xF8, 0x69, 0x08, 0x00, num_samples - 1])
    frame += bytes([crc8(frame)])
    frame += bytes([0x00]) + struct.pack(">h", value)
    frame += struct.pack(">H", crc16(frame))
    return header + frame


def png_file(width=2, height=2, rgba=(255, 128, 0, 255)):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = b"".join(b"\0" + bytes(rgba) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


def jpeg_file():
    """A 1 x 1 grey baseline JPEG: one quantisation table, one-code Huffman
    tables (DC category 0, AC end of block) and a scan of those two codes."""
    def segment(marker, data):
        return bytes([0xFF, marker]) + struct.pack(">H", len(data) + 2) + data

    one_code = bytes([1] + [0] * 15) + b"\0"
    return (b"\xff\xd8"
            + segment(0xDB, b"\0" + b"\x01" * 64)
            + segment(0xC0, bytes([8, 0, 1, 0, 1, 1, 1, 0x11, 0]))
            + segment(0xC4, b"\x00" + one_code)
            + segment(0xC4, b"\x10" + one_code)
            + segment(0xDA, bytes([1, 1, 0x00, 0, 63, 0]))
            + b"\x3f\xff\xd9")


def gif_file():
    """A 1 x 1 GIF: a red pixel from a two-colour palette."""
    return bytes([0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0,
                  0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B])


def main():
    out = os.path.join(HERE, "corpus", "pool_archive")
    os.makedirs(out, exist_ok=True)

    sample_map = Tree("samplemap", [("ID", "Sustain"), ("SaveMode", "2")],
                      [Tree("sample", [("Root", "60"), ("FileName", "{PROJECT_FOLDER}a.wav")])])

    seeds = {
        "empty": archive([]),
        "texts": archive([("{PROJECT_FOLDER}a.js", b"abc\0", []), ("{PROJECT_FOLDER}b.js", b"const var x = 1;\0", [])]),
        "samplemap": archive([("Sustain", zstd_frame(sample_map.to_bytes()),
                               [("ID", "Sustain"), ("Samples", 1), ("Sample Mode", "Monolith")])]),
        "midi": archive([("{PROJECT_FOLDER}phrase.mid", midi_file(), [("ID", "")])]),
        "audio": archive([("{PROJECT_FOLDER}tone.wav", flac_file(16, 1000),
                           [("SampleRate", 48000.0), ("LoopEnabled", False), ("LoopStart", 0), ("LoopEnd", 0)])]),
        "image": archive([("{PROJECT_FOLDER}dot.png", png_file(),
                           [("Size", "2 px x 2 px"), ("Non-retina size: ", "1 px x 1 px")]),
                          ("{PROJECT_FOLDER}dot.jpg", jpeg_file(), [("Size", "1 px x 1 px")]),
                          ("{PROJECT_FOLDER}dot.gif", gif_file(), [("Size", "1 px x 1 px")])]),
    }

    for name, data in seeds.items():
        with open(os.path.join(out, name + ".dat"), "wb") as f:
            f.write(data)
        print(name, len(data))


if __name__ == "__main__":
    main()
