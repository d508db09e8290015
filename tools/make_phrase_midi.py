#!/usr/bin/env python3
"""Writes data/midi/phrase.mid: a short phrase at 120 BPM with notes, a sustain
pedal and a pitch bend, the main job's input; and data/midi/a4.mid: one A (note 69,
velocity 100) held for one second at 120 BPM, the test bundle's note; and
data/midi/velocities.mid: four notes of 250 ms, 250 ms apart, at velocities 10, 19,
20 and 100 (notes 57, 60, 64 and 67 from 0.25 s on), the script processor's
input; and data/midi/synth-keys.mid: note 62 alone, the chord 60, 64, 67,
note 65 under the sustain pedal and note 69 alone, 0.4 s each (the key-state
preset's input). Run it again only to change them; the files it writes are kept in the
repository."""
import os, struct

from midi_bytes import track

PPQ = 480

def note(tick, length, key, vel):
    return [(tick, bytes([0x90, key, vel])), (tick + length, bytes([0x80, key, 0x40]))]

ev = [(0, b"\xff\x51\x03" + (500000).to_bytes(3, "big")),  # 120 BPM
      (0, b"\xff\x58\x04\x04\x02\x18\x08"),                 # 4/4
      (0, b"\xff\x03\x06phrase")]
q = PPQ
for i, key in enumerate([60, 64, 67, 72]):                  # arpeggio
    ev += note(i * q // 2, q // 2 - 20, key, 90 + i * 8)
ev.append((2 * q, bytes([0xB0, 64, 127])))                  # sustain down
for key in (60, 64, 67):                                     # chord under the pedal
    ev += note(2 * q, q // 2, key, 100)
ev.append((4 * q, bytes([0xB0, 64, 0])))                    # sustain up
ev += note(5 * q, 2 * q, 69, 110)                            # held note with a bend
for step in range(9):                                        # bend up to +1/2 range and back
    t = 5 * q + q // 2 + step * q // 8
    v = 8192 + int(4096 * (1 - abs(step - 4) / 4))
    ev.append((t, bytes([0xE0, v & 0x7F, (v >> 7) & 0x7F])))

def write(name, events):
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "midi", name)
    with open(out, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, PPQ) + track(events))
    print(out)

write("phrase.mid", ev)
write("a4.mid", [(0, b"\xff\x51\x03" + (500000).to_bytes(3, "big"))] + note(0, 2 * q, 69, 100))
write("velocities.mid", [(0, b"\xff\x51\x03" + (500000).to_bytes(3, "big"))]
      + [e for i, (key, vel) in enumerate([(57, 10), (60, 19), (64, 20), (67, 100)])
         for e in note(q // 2 + i * q, q // 2, key, vel)])

s = 2 * q                                                    # one second
write("synth-keys.mid", [(0, b"\xff\x51\x03" + (500000).to_bytes(3, "big"))]
      + note(0, int(0.4 * s), 62, 100)
      + [e for key in (60, 64, 67) for e in note(int(0.5 * s), int(0.4 * s), key, 100)]
      + [(int(1.0 * s), bytes([0xB0, 64, 127]))] + note(int(1.05 * s), int(0.35 * s), 65, 100)
      + [(int(1.45 * s), bytes([0xB0, 64, 0]))]
      + note(int(1.5 * s), int(0.4 * s), 69, 100))
