#!/usr/bin/env python3
"""Writes the five short to-do completion sounds as M4A (MPEG-4 audio) files
holding 16-bit PCM, so that no encoder is needed to rebuild them, and the
default reminder alarm as a 16-bit PCM WAV file (it loops while a reminder
rings)."""
import math
import os
import struct
import sys

RATE = 22050


def box(kind, payload):
    return struct.pack(">I4s", 8 + len(payload), kind) + payload


def full_box(kind, version, flags, payload):
    return box(kind, struct.pack(">I", (version << 24) | flags) + payload)


MATRIX = struct.pack(">9I", 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000)


def m4a(samples):
    pcm = b"".join(struct.pack("<h", s) for s in samples)
    n = len(samples)
    ms = n * 1000 // RATE
    ftyp = box(b"ftyp", b"M4A " + struct.pack(">I", 0) + b"M4A mp42isom")
    mvhd = full_box(b"mvhd", 0, 0, struct.pack(">IIII", 0, 0, 1000, ms) + struct.pack(">IH", 0x10000, 0x100)
                    + b"\0" * 10 + MATRIX + b"\0" * 24 + struct.pack(">I", 2))
    tkhd = full_box(b"tkhd", 0, 7, struct.pack(">IIIII", 0, 0, 1, 0, ms) + b"\0" * 8
                    + struct.pack(">hhhH", 0, 0, 0x100, 0) + MATRIX + struct.pack(">II", 0, 0))
    mdhd = full_box(b"mdhd", 0, 0, struct.pack(">IIIIHH", 0, 0, RATE, n, 0x55C4, 0))
    hdlr = full_box(b"hdlr", 0, 0, struct.pack(">I", 0) + b"soun" + b"\0" * 12 + b"SoundHandler\0")
    smhd = full_box(b"smhd", 0, 0, struct.pack(">hH", 0, 0))
    dinf = box(b"dinf", full_box(b"dref", 0, 0, struct.pack(">I", 1) + full_box(b"url ", 0, 1, b"")))
    entry = box(b"sowt", b"\0" * 6 + struct.pack(">H", 1) + struct.pack(">HHI", 0, 0, 0)
                + struct.pack(">HHhhI", 1, 16, 0, 0, RATE << 16))
    stsd = full_box(b"stsd", 0, 0, struct.pack(">I", 1) + entry)
    stts = full_box(b"stts", 0, 0, struct.pack(">III", 1, n, 1))
    stsc = full_box(b"stsc", 0, 0, struct.pack(">IIII", 1, 1, n, 1))
    stsz = full_box(b"stsz", 0, 0, struct.pack(">II", 2, n))

    def moov_with(offset):
        stco = full_box(b"stco", 0, 0, struct.pack(">II", 1, offset))
        stbl = box(b"stbl", stsd + stts + stsc + stsz + stco)
        minf = box(b"minf", smhd + dinf + stbl)
        trak = box(b"trak", tkhd + box(b"mdia", mdhd + hdlr + minf))
        return box(b"moov", mvhd + trak)

    head = len(ftyp) + len(moov_with(0)) + 8  # the data starts after the mdat header
    return ftyp + moov_with(head) + box(b"mdat", pcm)


def tone(parts, volume=0.5):
    """parts: (frequency, seconds) notes, each with a short attack and a decay."""
    out = []
    for freq, secs in parts:
        count = int(RATE * secs)
        for i in range(count):
            t = i / RATE
            env = min(1.0, t / 0.004) * math.exp(-5.0 * t / secs)
            out.append(int(32767 * volume * env * math.sin(2 * math.pi * freq * t)))
    return out


SOUNDS = {
    "ding": [(1318.5, 0.45)],
    "success": [(784.0, 0.12), (1046.5, 0.3)],
    "click": [(2000.0, 0.03)],
    "correct": [(880.0, 0.1), (1174.7, 0.1), (1568.0, 0.25)],
    "notification": [(987.8, 0.15), (1318.5, 0.35)],
}

def wav(samples):
    pcm = b"".join(struct.pack("<h", s) for s in samples)
    return (b"RIFF" + struct.pack("<I", 36 + len(pcm)) + b"WAVEfmt "
            + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16) + b"data" + struct.pack("<I", len(pcm)) + pcm)


# Two quick double beeps and a rest: 1.6 s, seamless when looped.
ALARM = [(1046.5, 0.14), (0.0, 0.06), (1046.5, 0.14), (0.0, 0.26),
         (1318.5, 0.14), (0.0, 0.06), (1318.5, 0.14), (0.0, 0.66)]


def alarm():
    out = []
    for freq, secs in ALARM:
        if freq == 0.0:
            out.extend([0] * int(RATE * secs))
        else:
            out.extend(tone([(freq, secs)], 0.45))
    return out


if __name__ == "__main__":
    target = sys.argv[1] if len(sys.argv) > 1 else "src/settings/audio/todo"
    os.makedirs(target, exist_ok=True)
    for name, parts in SOUNDS.items():
        with open(os.path.join(target, name + ".m4a"), "wb") as f:
            f.write(m4a(tone(parts)))
    reminder = sys.argv[2] if len(sys.argv) > 2 else "src/reminders/audio/reminder"
    os.makedirs(reminder, exist_ok=True)
    with open(os.path.join(reminder, "alarm.wav"), "wb") as f:
        f.write(wav(alarm()))
