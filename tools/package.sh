#!/usr/bin/env bash
# Installs what is missing, builds Tornel (release) and packs it as Debian
# packages: build-package/tornel_<version>_amd64.deb and python3-tornel_<version>_amd64.deb.
# Usage: bash tools/package.sh [BUILD_DIR]
# DEBFULLNAME and DEBEMAIL, when set, name the package's maintainer.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}
bash tools/install-deps.sh
# Debian's hardening flags: stack protector, checked string functions,
# relocations read-only and bound at start. They change no arithmetic.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
options=(-DCMAKE_BUILD_TYPE=Release -DTORNEL_SANITIZE=OFF -DTORNEL_GUI=ON
         -DBUILD_TESTING=OFF -DTORNEL_BENCH=OFF
         "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
         "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
         "-DCMAKE_MODULE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)")
if [[ -n "${DEBEMAIL:-}" ]]; then
    options+=("-DTORNEL_MAINTAINER=${DEBFULLNAME:-Tornel developers} <$DEBEMAIL>")
fi
cmake -S . -B "$build" "${options[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G DEB)
ls "$build"/tornel_*.deb "$build"/python3-tornel_*.deb
