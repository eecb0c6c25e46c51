# Sourced by the screenshot scripts: sets $out (the PNG, from $1 or the
# default given as $2) and $bin (the program, from $TORNEL_BIN, or built into
# build/ when missing), and makes the PNG's folder.
out=$(realpath -m "${1:-$2}")
bin=$(realpath -m "${TORNEL_BIN:-build/app/window/tornel}")
if [[ ! -x "$bin" ]]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTORNEL_BENCH=OFF >/dev/null
    cmake --build build -j2 --target tornel
fi
mkdir -p "$(dirname "$out")"
