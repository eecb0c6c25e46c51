#!/usr/bin/env bash
# Cross-builds the engines, the core, their tests and tornel-cli for 64-bit
# ARM (aarch64, where long double is not the x87 format and the software
# extended type does the arithmetic), runs the tests under qemu-user, and
# compares tornel-cli's output bytes, messages and exit status with those of
# the x86-64 build on random texts and on the generators' blocks at every
# size.
#
#   tools/test-arm64.sh [TEXTS]    (default 2000 random texts)
#
# Builds in build-arm64/. Installs what it needs with tools/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
texts=${1:-2000}
bash tools/install-deps.sh --with-arm64

out=$PWD/build-arm64
jobs=$(nproc)
qemu=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
toolchain=$PWD/tools/aarch64-linux-gnu.cmake

# GoogleTest from Debian's sources, built for aarch64.
if [[ ! -f $out/gtest/lib/cmake/GTest/GTestConfig.cmake ]]; then
    cmake -S /usr/src/googletest -B "$out/gtest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
          -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$out/gtest" >/dev/null
    cmake --build "$out/gtest-build" -j"$jobs" >/dev/null
    cmake --install "$out/gtest-build" >/dev/null
fi

# The cross compiler does not search /usr/include: SIMDe's headers alone.
mkdir -p "$out/include"
ln -sfn /usr/include/simde "$out/include/simde"

# -Wno-psabi quiets GCC's note that passing some pairs changed ABI in GCC
# 10: every object here comes from the one compiler.
tests=(extended_tests text_tests engine_single_tests engine_double_tests run_tests
       transform_property_tests)
cmake -S . -B "$out/arm" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_PREFIX_PATH="$out/gtest" -DCMAKE_CXX_FLAGS="-isystem $out/include -Wno-psabi" \
      -DTORNEL_GUI=OFF -DTORNEL_BENCH=OFF >/dev/null
cmake --build "$out/arm" -j"$jobs" -t tornel-cli "${tests[@]}"

cmake -S . -B "$out/host" -DCMAKE_BUILD_TYPE=Release -DTORNEL_GUI=OFF -DTORNEL_BENCH=OFF \
      -DBUILD_TESTING=OFF >/dev/null
cmake --build "$out/host" -j"$jobs" -t tornel-cli

echo "== The tests under qemu-aarch64"
for t in "${tests[@]}"; do
    binary=$(find "$out/arm/tests" -name "$t" -type f -perm -u+x | head -1)
    echo "-- $t"
    "${qemu[@]}" "$binary" --gtest_brief=1
done

echo "== tornel-cli on aarch64 against x86-64"
/usr/bin/python3 tools/compare-cli.py --blocks --count "$texts" --jobs "$jobs" \
    --runner-b "${qemu[*]}" "$out/host/cli/tornel-cli" "$out/arm/cli/tornel-cli"
