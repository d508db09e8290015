#!/usr/bin/env python3
"""Writes the seeds of documentation_cache_fuzzer into
tests/fuzz/corpus/documentation_cache: cache files as the documentation
site gives them (one zstd frame with its content size around a binary
value tree; written here as raw blocks, which any zstd reader takes), a
content tree and an image tree, and the same trees as "T" inputs (the
target puts them into a frame itself)."""

import os
import struct
import sys
import zlib

sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "dictionaries"))
from train import Tree  # noqa: E402  (the binary value-tree writer)


def write(name, data):
    folder = os.path.join(HERE, "corpus", "documentation_cache")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def zstd_frame(content):
    """One frame of raw blocks (at most 128 kB each) whose header states the
    content size in eight bytes (single segment)."""
    out = bytearray(struct.pack("<I", 0xFD2FB528))
    out.append(0xE0)
    out += struct.pack("<Q", len(content))
    blocks = [content[i:i + 131072] for i in range(0, len(content), 131072)] or [b""]
    for i, block in enumerate(blocks):
        last = 1 if i == len(blocks) - 1 else 0
        header = (len(block) << 3) | last
        out += struct.pack("<I", header)[:3]
        out += block
    return bytes(out)


def png(width, height, rgba):
    rows = b"".join(b"\x00" + bytes(rgba) * width for _ in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def item(url, content=None, link_type=3, toc="", index=-1, children=()):
    t = Tree("Item", [("Description", ""), ("Keywords", toc), ("URL", url), ("LinkType", link_type),
                      ("TocString", toc), ("Colour", "ff336699"), ("Icon", ""), ("AlwaysOpen", False),
                      ("Index", index), ("DeltaWeight", 0), ("AbsoluteWeight", -1)])
    if content is not None:
        t.set("FilePath", url.strip("/") + ".md")
        t.set("Content", content)
    t.children = list(children)
    return t


SVG = (b'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 10">'
       b'<rect width="20" height="10" fill="#ff0000"/></svg>')

content = item("/", None, 4, children=[
    item("/page", "---\nkeywords:\n- Page\n---\n# Page\n\n## part\n\nText.\n", 3, "Page", 1, [
        item("/page#part", None, 3, "part")]),
    item("/scripting/scripting-api/array", "## push\n", 3, "Array", 2, [
        item("/scripting/scripting-api/array#push", None, 3, "push")]),
    item("/empty", "", 4, "Empty", children=[item("/empty", "hidden", 3)]),
]).to_bytes()

images = Tree("Images", [], [
    Tree("Image", [("URL", "/images/a.png"), ("Data", png(8, 4, (255, 0, 0, 255)))]),
    Tree("Image", [("URL", "/images/a.svg"), ("Data", SVG)]),
    Tree("Image", [("URL", "/images/b.svg"), ("Data", b"<svg")], [
        Tree("Image", [("URL", "/images/b.svg"), ("Data", SVG)])]),
]).to_bytes()

write("content.dat", zstd_frame(content))
write("images.dat", zstd_frame(images))
write("content-tree.txt", b"T" + content)
write("images-tree.txt", b"T" + images)
