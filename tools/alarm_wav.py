"""Writes assets/alarm.wav, the HIGH alarm's sound: three short beeps, 0.6 s
in all, 16-bit mono at 22050 Hz, with soft edges so they do not click.
Run from the source root with any python3."""
import math
import struct
import wave

RATE = 22050
samples = []


def beep(frequency, seconds):
    count = int(RATE * seconds)
    fade = int(RATE * 0.01)
    for i in range(count):
        envelope = min(1.0, i / fade, (count - 1 - i) / fade)
        samples.append(int(0.6 * 32767 * envelope * math.sin(2 * math.pi * frequency * i / RATE)))


def gap(seconds):
    samples.extend([0] * int(RATE * seconds))


beep(880, 0.15)
gap(0.08)
beep(1175, 0.15)
gap(0.08)
beep(880, 0.15)
with wave.open("assets/alarm.wav", "wb") as out:
    out.setnchannels(1)
    out.setsampwidth(2)
    out.setframerate(RATE)
    out.writeframes(b"".join(struct.pack("<h", s) for s in samples))
