#!/usr/bin/env bash
# Times tornel-cli end to end (-j 1 and -j 2) beside the same job done by
# numpy (loadtxt, fft per block, savetxt with "%1.8f"), runs interleaved,
# medians and ratios from the same runs. Always reports the realistic input
# (2^18 lines, values uniform in [-1000, 1000] with 8 decimals, TAB, CR LF,
# N = 1024), then the input shaped by the options, when any is given. Wall
# times first; CPU times (user + system of the whole process) beside them.
# tornel-cli writes with -o FILE, to standard output redirected to a file
# (--output redirect) or through a pipe to cat, which writes the file
# (--output pipe; cat's time and CPU are counted with tornel-cli's).
#
# Usage: bench/cli_vs_numpy.sh [BUILD_DIR] [--lines L] [--size N] [--range R]
#            [--decimals D] [--sep tab|space] [--eol crlf|lf] [--runs K]
#            [--output file|redirect|pipe]
# BUILD_DIR: a Release build (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
if [[ $# -gt 0 && "$1" != --* ]]; then build=$1; shift; fi
cli="$build/cli/tornel-cli"
[[ -x "$cli" ]] || { echo "no $cli: build first (cmake --build $build)"; exit 1; }
lines=$((1 << 18)) size=1024 runs=5 shape=() custom=0 output=file
while [[ $# -gt 0 ]]; do
    case "$1" in
    --lines) lines=$2; custom=1; shift 2 ;;
    --size) size=$2; custom=1; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --output) output=$2; shift 2 ;;
    --range|--decimals|--sep|--eol) shape+=("$1" "$2"); custom=1; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
[[ $output =~ ^(file|redirect|pipe)$ ]] || { echo "--output takes file, redirect or pipe" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/numpy_fft.py" <<'PY'
import sys
import numpy as np
n = int(sys.argv[3])
data = np.loadtxt(sys.argv[1])
samples = data[:, 0] + 1j * data[:, 1]
blocks = samples[: len(samples) // n * n].reshape(-1, n)
result = np.fft.fft(blocks, axis=1).reshape(-1)
np.savetxt(sys.argv[2], np.column_stack([result.real, result.imag]), fmt="%1.8f",
           delimiter="\t", newline="\r\n")
PY

# bench NAME LINES N [make_samples options]: one table.
bench() {
    local name=$1 count=$2 n=$3
    shift 3
    python3 bench/make_samples.py "$count" "$work/in.txt" "$@"
    python3 - "$cli" "$work" "$n" "$runs" "$name" "$output" <<'PY'
import os, resource, statistics, subprocess, sys, time
cli, work, n, runs, name, output = sys.argv[1:4] + [int(sys.argv[4])] + sys.argv[5:7]
src = os.path.join(work, "in.txt")
env = dict(os.environ)
for key in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE"):
    env.pop(key, None)
commands = {
    "tornel-cli -j 1": ([cli, "-j", "1", "-n", n, src], os.path.join(work, "j1.txt")),
    "tornel-cli -j 2": ([cli, "-j", "2", "-n", n, src], os.path.join(work, "j2.txt")),
}
try:
    subprocess.run(["/usr/bin/python3", "-c", "import numpy"], check=True, env=env,
                   stderr=subprocess.DEVNULL)
    commands["numpy"] = (["/usr/bin/python3", os.path.join(work, "numpy_fft.py"), src,
                          os.path.join(work, "numpy.txt"), n], None)
except subprocess.CalledProcessError:
    print("numpy not installed (apt-get install python3-numpy): peer skipped")
times = {key: [] for key in commands}
cpu = {key: [] for key in commands}
def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime
def run(command, target):
    if target is None:
        subprocess.run(command, check=True, env=env)
    elif output == "file":
        subprocess.run(command + ["-o", target], check=True, env=env)
    elif output == "redirect":
        with open(target, "wb") as out:
            subprocess.run(command, check=True, env=env, stdout=out)
    else:
        with open(target, "wb") as out:
            writer = subprocess.Popen(command, env=env, stdout=subprocess.PIPE)
            reader = subprocess.Popen(["cat"], stdin=writer.stdout, stdout=out)
            writer.stdout.close()
            if writer.wait() != 0 or reader.wait() != 0:
                raise RuntimeError(f"{command} failed")
for _ in range(runs):
    for key, (command, target) in commands.items():
        cpu_start = children_cpu()
        start = time.perf_counter()
        run(command, target)
        times[key].append(time.perf_counter() - start)
        cpu[key].append(children_cpu() - cpu_start)
same = open(os.path.join(work, "j1.txt"), "rb").read() == open(os.path.join(work, "j2.txt"), "rb").read()
size = os.path.getsize(src)
print(f"{name}: {size / 1e6:.1f} MB, N = {n}, output {output}, median of {runs} interleaved runs"
      f" (-j 1 and -j 2 outputs {'identical' if same else 'DIFFER'})")
median = {key: statistics.median(values) for key, values in times.items()}
median_cpu = {key: statistics.median(values) for key, values in cpu.items()}
for key, value in median.items():
    line = f"  {key:16} {value * 1000:8.1f} ms"
    if "numpy" in median and key != "numpy":
        line += f"   {median['numpy'] / value:5.1f} x numpy"
    # CPU time (user + system): the work done, which a loaded machine
    # disturbs far less than the wall time.
    line += f"   (CPU {median_cpu[key] * 1000:7.1f} ms"
    if "numpy" in median and key != "numpy":
        line += f", {median_cpu['numpy'] / median_cpu[key]:5.1f} x numpy"
    print(line + ")")
print(f"  -j 2 is {median['tornel-cli -j 1'] / median['tornel-cli -j 2']:.2f} x faster than -j 1")
PY
}

bench "realistic input (2^18 lines)" $((1 << 18)) 1024
if ((custom)); then
    bench "shaped input (${shape[*]:-default shape}, $lines lines)" "$lines" "$size" "${shape[@]}"
fi
