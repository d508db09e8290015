"""The bytes of standard MIDI file tracks, shared by the generators of the test
MIDI data (make_phrase_midi.py, make_midi_player_preset.py)."""
import struct


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def track(events, key=lambda e: e[0]):
    """One "MTrk" chunk of (tick, message bytes) pairs, sorted by key, ended
    by an end-of-track event."""
    events = sorted(events, key=key)
    data, last = b"", 0
    for tick, msg in events:
        data += vlq(tick - last) + msg
        last = tick
    data += vlq(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + data
