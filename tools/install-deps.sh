#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages Tornel builds and tests with;
# packages already present are skipped, so a second run is quick.
set -euo pipefail

packages=(
    g++ cmake make pkg-config
    libgtest-dev libbenchmark-dev
    qt6-base-dev libqcustomplot-dev qt6-translations-l10n fonts-dejavu-core
    xvfb xauth parallel
    dpkg-dev appstream desktop-file-utils man-db bash-completion python3 lintian
    python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest
)
# Optional: benchmark peers, the fuzzing compiler and what draws the Python
# page's picture. --with-extras adds them.
extras=(libfftw3-dev libkissfft-dev python3-matplotlib clang libfuzzer-14-dev hyperfine imagemagick xdotool)
if [[ " $* " == *" --with-extras "* ]]; then
    packages+=("${extras[@]}")
fi
# For tools/test-arm64.sh (--with-arm64): the cross compiler, the emulator and
# the portable definitions of the SSE2 operations.
if [[ " $* " == *" --with-arm64 "* ]]; then
    packages+=(g++-aarch64-linux-gnu qemu-user libsimde-dev)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
