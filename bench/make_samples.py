#!/usr/bin/env python3
"""Writes a sample text of LINES lines "Re TAB Im CR LF" with random values.

Usage: make_samples.py LINES OUTPUT [--seed S]
Streams its output, so any size can be written with little memory.
"""
import random
import sys


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    lines = int(sys.argv[1])
    seed = int(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[3] == "--seed" else 1
    rng = random.Random(seed)
    with open(sys.argv[2], "w", newline="") as out:
        chunk = []
        for _ in range(lines):
            chunk.append("%.8f\t%.8f\r\n" % (rng.uniform(-1000, 1000), rng.uniform(-1000, 1000)))
            if len(chunk) == 65536:
                out.write("".join(chunk))
                chunk.clear()
        out.write("".join(chunk))


if __name__ == "__main__":
    main()
