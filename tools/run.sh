#!/usr/bin/env bash
# Installs what is missing, builds Tornel (release) and starts the calculator.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTORNEL_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)"
exec ./build/app/window/tornel "$@"
