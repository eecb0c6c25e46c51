"""Two tones through both engines: the worked example of docs/python.md.

Draws docs/python-two-tones.png (or the file given) with matplotlib's Agg
backend. Run from the source tree with the module built:
    PYTHONPATH=build/python /usr/bin/python3 docs/python-example.py
"""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np

import tornel

fs = 8000.0                  # sample rate, Hz
n = 1024                     # block size
t = np.arange(16 * n) / fs   # 16 blocks
x = np.sin(2 * np.pi * 1000 * t) + 0.001 * np.sin(2 * np.pi * 2210 * t)
blocks = x.reshape(-1, n) * np.hanning(n)  # one windowed block per row

fig, ax = plt.subplots(figsize=(8, 4.5), dpi=100)
for engine in ("single", "double"):
    X = tornel.transform(blocks, n, engine=engine)  # one row per block
    f = tornel.frequencies(n, engine=engine, rate=fs)
    order = np.argsort(f)                           # ascending frequency
    level = 20 * np.log10(np.abs(X[0]) / np.abs(X[0]).max())
    ax.plot(f[order], level[order], lw=0.8, label=f"engine='{engine}' ({X.dtype})")
    peak = np.argmax(np.abs(X[0]))
    print(f"{engine}: peak at {f[peak]:+.1f} Hz, X = {tornel.format(X[0][peak]).strip()}")

ax.set_xlabel("frequency (Hz)")
ax.set_ylabel("|X| (dB below the peak)")
ax.set_title("1000 Hz and 2210 Hz at -60 dB, Hann window, block 1024, fs = 8000 Hz")
ax.set_ylim(-200, 10)
ax.legend(loc="lower right")
ax.grid(alpha=0.3)
fig.tight_layout()
fig.savefig(sys.argv[1] if len(sys.argv) > 1 else "docs/python-two-tones.png")
