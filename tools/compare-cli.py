#!/usr/bin/env python3
"""Runs two tornel-cli builds on the same random texts and options and checks
that they give the same bytes on standard output and standard error and the
same exit status.

    compare-cli.py [--count N] [--seed S] [--jobs J] [--blocks]
                   [--runner-b PREFIX] CLI_A CLI_B

The texts cover every block size of both engines, both directions, the
reordering and numbering options, values from subnormal to overflowing, long
digit strings, decimal commas and malformed input. --blocks adds the
generators' blocks at every size of both engines. --runner-b runs CLI_B
through a command (for example "qemu-aarch64 -L /usr/aarch64-linux-gnu").
Prints progress and every difference; exits with 1 when any was found.
"""
import argparse
import concurrent.futures
import random
import shlex
import subprocess
import sys
import time


def random_number(rng, wild):
    kind = rng.randrange(12) if wild else rng.choice([0, 1, 2, 4, 6, 8, 9, 10, 11])
    sign = rng.choice(["", "", "-"])
    if kind == 0:
        return sign + str(rng.randrange(100))
    if kind == 1:  # many digits: the general conversion
        return sign + "".join(rng.choice("0123456789") for _ in range(rng.randrange(1, 21))) \
            + "." + "".join(rng.choice("0123456789") for _ in range(rng.randrange(10, 40)))
    if kind == 2:  # subnormal and tiny
        return f"{sign}{rng.random():.9f}e-{rng.randrange(36, 60)}"
    if kind == 3:  # near the float range's end
        return f"{sign}{rng.uniform(1, 3.5):.8f}e38"
    if kind == 4:
        return f"{sign}{rng.uniform(0, 10):.{rng.randrange(0, 12)}f}e{rng.randrange(-30, 30)}"
    if kind == 5:  # huge exponents
        return f"{sign}{rng.randrange(10)}.{rng.randrange(1000)}e{rng.choice(['-', ''])}{rng.randrange(300, 5000)}"
    if kind == 6:
        return sign + repr(rng.uniform(-1e6, 1e6)).lstrip("-")
    if kind == 7:  # values a transform may overflow from
        return f"{sign}{rng.uniform(1, 9):.6f}e{rng.randrange(35, 39)}"
    if kind == 8:
        return sign + str(rng.getrandbits(64)) + rng.choice(["", "d", "s", "C"])
    return f"{sign}{abs(rng.gauss(0, 1)):.{rng.randrange(1, 10)}f}"


def random_text(rng, lines, numbered, comma):
    wild = rng.random() < 0.2  # values that may overflow
    out = []
    for i in range(lines):
        fields = [random_number(rng, wild), random_number(rng, wild)]
        if numbered:
            fields.insert(0, str(i + 1))
        sep = rng.choice([" ", "\t", "  ", " \t "])
        line = sep.join(fields)
        if comma:
            line = line.replace(".", ",")
        out.append(line + rng.choice(["\n", "\r\n", "\n"]))
    if rng.random() < 0.08:  # a malformed token somewhere
        bad = rng.choice(["1.2.3", "abc", "1e", "--5", "'x", "\x00", "1e99999", "$FF", "#"])
        pos = rng.randrange(len(out) + 1)
        out.insert(pos, bad + "\n")
    if rng.random() < 0.05:
        out.append("1")  # an odd count of numbers
    return "".join(out).encode("latin-1")


def random_case(rng):
    fft64 = rng.random() < 0.5
    if fft64:
        size = rng.choice([rng.randrange(1, 64), rng.randrange(1, 2048), rng.choice(
            [2 ** rng.randrange(0, 15), 3 ** rng.randrange(1, 8), 1021, 2 * 1021, 1009 * 3, 997])])
    else:
        size = 2 ** rng.randrange(1, 15)
    opts = ["-n", str(size), "-j", "1"]
    if fft64:
        opts.append("--fft64")
    if rng.random() < 0.5:
        opts.append("--ifft")
    if rng.random() < 0.2:
        opts.append("--no-reorder-fft")
    if rng.random() < 0.2:
        opts.append("--no-reorder-ifft")
    numbered = rng.random() < 0.2
    if numbered:
        opts.append("--numbered")
    comma = rng.random() < 0.05
    if comma:
        opts.append("--decimal-comma")
    blocks = rng.choice([1, 1, 2, 3]) if size <= 4096 else 1
    lines = size * blocks + rng.choice([0, 0, 0, -1, 1, rng.randrange(size + 1)])
    if rng.random() < 0.05:
        lines = rng.randrange(0, 3)
    return opts, random_text(rng, max(lines, 0), numbered, comma)


def run(cmd, data):
    p = subprocess.run(cmd, input=data, capture_output=True)
    return p.returncode, p.stdout, p.stderr


def compare(cli_a, cli_b, opts, data):
    a = run(cli_a + opts, data)
    b = run(cli_b + opts, data)
    return a == b, a[0]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--count", type=int, default=1000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--blocks", action="store_true")
    ap.add_argument("--runner-b", default="")
    ap.add_argument("cli_a")
    ap.add_argument("cli_b")
    args = ap.parse_args()
    cli_a = [args.cli_a]
    cli_b = shlex.split(args.runner_b) + [args.cli_b]

    def cases():
        if args.blocks:
            for kind in ["re", "im", "reim", "zero"]:
                for size in [2 ** k for k in range(1, 15)]:
                    yield ["-n", str(size), "--generate", kind], b""
                    gen = run(cli_a + ["-n", str(size), "--generate", kind], b"")[1]
                    for direction in [[], ["--ifft"]]:
                        yield ["-n", str(size)] + direction, gen
                for size in list(range(1, 65)) + [97, 128, 243, 500, 1021, 1024, 2042, 4096, 65536]:
                    gen = run(cli_a + ["-n", str(size), "--fft64", "--generate", kind], b"")[1]
                    for direction in [[], ["--ifft"]]:
                        yield ["-n", str(size), "--fft64"] + direction, gen
        rng = random.Random(args.seed)
        for _ in range(args.count):
            yield random_case(rng)

    # The texts are made as the runs go, a few ahead, so that memory stays
    # small for any count.
    start = time.time()
    last = start
    done = differ = failed_runs = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        pending = {}
        source = cases()
        while True:
            for opts, data in source:
                pending[pool.submit(compare, cli_a, cli_b, opts, data)] = opts
                if len(pending) >= 4 * args.jobs:
                    break
            if not pending:
                break
            finished, _ = concurrent.futures.wait(
                pending, return_when=concurrent.futures.FIRST_COMPLETED)
            for f in finished:
                opts = pending.pop(f)
                same, status = f.result()
                done += 1
                failed_runs += status != 0
                if not same:
                    differ += 1
                    print("DIFFERENT:", " ".join(opts), flush=True)
            if time.time() - last > 10:
                last = time.time()
                print(f"{done} compared, {differ} different, {time.time() - start:.0f} s",
                      flush=True)
    print(f"{done} runs compared ({failed_runs} ended with an error message), "
          f"{differ} different, {time.time() - start:.0f} s")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
