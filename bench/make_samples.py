#!/usr/bin/env python3
"""Writes a sample text of LINES lines "Re SEP Im EOL" with random values.

Usage: make_samples.py LINES OUTPUT [--seed S] [--range R] [--decimals D]
                       [--sep tab|space] [--eol crlf|lf]
Values are uniform in [-R, R] (default 1000) with D decimals (default 8),
TAB-separated with CR LF line breaks unless asked otherwise. Streams its
output, so any size can be written with little memory.
"""
import argparse
import random


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("lines", type=int)
    parser.add_argument("output")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--range", type=float, default=1000.0)
    parser.add_argument("--decimals", type=int, default=8)
    parser.add_argument("--sep", choices=["tab", "space"], default="tab")
    parser.add_argument("--eol", choices=["crlf", "lf"], default="crlf")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    line = "%.{0}f{1}%.{0}f{2}".format(args.decimals, "\t" if args.sep == "tab" else " ",
                                        "\r\n" if args.eol == "crlf" else "\n")
    r = args.range
    with open(args.output, "w", newline="") as out:
        chunk = []
        for _ in range(args.lines):
            chunk.append(line % (rng.uniform(-r, r), rng.uniform(-r, r)))
            if len(chunk) == 65536:
                out.write("".join(chunk))
                chunk.clear()
        out.write("".join(chunk))


if __name__ == "__main__":
    main()
