#!/usr/bin/python3
"""Writes the first draws of the demo records' generator, seeded as the app
seeds it, with Python's own integers: an oracle independent of the C++ code.

SplitMix64: state += 0x9E3779B97F4A7C15; z = state; z ^= z >> 30, z *= 0xBF58476D1CE4E5B9;
z ^= z >> 27, z *= 0x94D049BB133111EB; z ^= z >> 31 (all modulo 2^64).
A draw is the top 53 bits of z divided by 2^53.
Usage: first_draws.py > first_draws.txt
"""

MASK = (1 << 64) - 1
SEED = 20260318


def outputs(seed, n):
    state = seed
    for _ in range(n):
        state = (state + 0x9E3779B97F4A7C15) & MASK
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        yield z ^ (z >> 31)


for z in outputs(SEED, 8):
    print("%d %.17g" % (z, (z >> 11) / float(1 << 53)))
