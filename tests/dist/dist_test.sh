#!/usr/bin/env bash
# Checks what installs Tornel into the system: the manual pages and the shell
# completion against the options of the built tornel-cli, the desktop entry and
# the AppStream metadata against their validators, and the Debian package.
#   dist_test.sh options|completion|validate|package SOURCE_DIR BUILD_DIR
# A check whose tools are missing exits with 77, which CTest reports as skipped.
set -euo pipefail
check=$1
src=$2
build=$3
cli=$build/cli/tornel-cli
completion=$src/dist/tornel-cli.bash
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
skip() {
    echo "skipped: $*"
    exit 77
}

# Whether the word $1 stands in the text $2 as a whole option name.
has_option() {
    grep -qE -- "(^|[^[:alnum:]-])$1([^[:alnum:]-]|\$)" <<<"$2"
}

check_options() {
    local help man words long short
    help=$("$cli" --help)
    man=$(sed '/^\.SH OPTIONS/,/^\.SH [^O]/!d; s/\\-/-/g' "$src/dist/tornel-cli.1.in")
    words=$(<"$completion")
    long=$(grep -oE -- '--[[:alnum:]][[:alnum:]-]*' <<<"$help" | sort -u)
    short=$(grep -oE -- '^ +-[[:alnum:]]\b' <<<"$help" | tr -d ' ' | sort -u)
    [[ -n "$long" && -n "$short" ]] || fail "no options found in --help"
    for option in $long $short; do
        has_option "$option" "$man" || fail "$option is missing from the OPTIONS of the manual page"
    done
    for option in $long; do
        has_option "$option" "$words" || fail "$option is missing from the completion"
    done
}

check_completion() {
    local library=/usr/share/bash-completion/bash_completion
    [[ -r $library ]] || skip "bash-completion is not installed"
    mkdir "$scratch/data"
    touch "$scratch/in.txt"
    # Each case: the words on the command line (the last one being completed)
    # and the sorted candidates expected.
    local cases=(
        "--gen|--generate"
        "--ff|--fft --fft64"
        "--no-reorder-|--no-reorder-fft --no-reorder-ifft"
        "--generate |im re reim zero"
        "-n 1|1024 128 16 16384"
        "--size=8|8 8192"
        "--jobs |$(seq 1 "$(getconf _NPROCESSORS_ONLN)" | sort | xargs)"
        "--ifft -o |data in.txt"
        "--fft64 |data in.txt"
        "--rate |"
    )
    for entry in "${cases[@]}"; do
        local line=${entry%%|*} expected=${entry#*|} actual
        actual=$(cd "$scratch" && bash --norc --noprofile -c '
            source "$1"; source "$2"
            COMP_LINE="tornel-cli $3"; COMP_POINT=${#COMP_LINE}
            read -r -a COMP_WORDS <<<"${COMP_LINE//=/ = }"  # bash splits at "="
            [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            _tornel_cli tornel-cli "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
            printf "%s\n" "${COMPREPLY[@]}" | sort | xargs' _ "$library" "$completion" "$line")
        [[ "$actual" == "$expected" ]] ||
            fail "completing 'tornel-cli $line' gave '$actual', expected '$expected'"
    done
}

check_validate() {
    local ran=0 out
    if command -v desktop-file-validate >/dev/null; then
        ran=1
        out=$(desktop-file-validate "$src/app/window/tornel.desktop" 2>&1) && [[ -z "$out" ]] ||
            fail "desktop-file-validate: $out"
    fi
    if command -v appstreamcli >/dev/null; then
        ran=1
        # --no-net: the screenshot's address is not fetched.
        out=$(appstreamcli validate --no-net --pedantic "$build"/dist/*.metainfo.xml 2>&1) ||
            fail "appstreamcli validate: $out"
    fi
    if command -v man >/dev/null; then
        ran=1
        for page in "$build"/dist/*.1; do
            out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
            [[ -z "$out" ]] || fail "man $(basename "$page"): $out"
        done
    fi
    ((ran)) || skip "neither desktop-file-validate, appstreamcli nor man is installed"
}

check_package() {
    command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null ||
        skip "dpkg-deb or dpkg-shlibdeps is not installed"
    # The package of this build: in a sanitized build it depends on the
    # sanitizer runtimes, which the checks below allow.
    cpack -G DEB -B "$scratch" --config "$build/CPackConfig.cmake" >"$scratch/log" 2>&1 ||
        { cat "$scratch/log"; fail "cpack failed"; return; }

    local version deb
    version=$("$cli" --version | cut -d' ' -f2)
    deb=$scratch/tornel_${version}_amd64.deb
    [[ -f "$deb" ]] || { fail "no $(basename "$deb") in: $(ls "$scratch")"; return; }

    field() { dpkg-deb --field "$deb" "$1"; }
    [[ $(field Package) == tornel ]] || fail "Package: $(field Package)"
    [[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
    [[ $(field Architecture) == amd64 ]] || fail "Architecture: $(field Architecture)"
    [[ $(field Section) == science ]] || fail "Section: $(field Section)"
    [[ $(field Maintainer) =~ ^[^\<]+\ \<[^@]+@[^@]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
    local description
    description=$(field Description)
    [[ $(head -1 <<<"$description") == *Fourier* ]] || fail "short description: $description"
    (($(wc -l <<<"$description") >= 5)) || fail "long description too short: $description"
    local depends
    depends=$(field Depends)
    for package in libc6 libstdc++6 libqt6core6 libqt6widgets6 qt6-qpa-plugins; do
        [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends lacks $package: $depends"
    done

    local files
    files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }')
    for path in /usr/bin/tornel /usr/bin/tornel-cli; do
        grep -qx -- "-rwxr-xr-x root/root .$path" <<<"$files" ||
            fail "$path is missing or not an executable owned by root: $files"
    done
    for path in /usr/share/applications/tornel.desktop \
                /usr/share/icons/hicolor/scalable/apps/tornel.svg \
                /usr/share/man/man1/tornel.1.gz /usr/share/man/man1/tornel-cli.1.gz \
                /usr/share/metainfo/org.tornel.tornel.metainfo.xml \
                /usr/share/bash-completion/completions/tornel-cli \
                /usr/share/doc/tornel/copyright /usr/share/doc/tornel/changelog.gz; do
        grep -qx -- "-rw-r--r-- root/root .$path" <<<"$files" ||
            fail "$path is missing or not a plain file owned by root: $files"
    done
    grep -v ' \./usr/\(bin\|share\)/' <<<"$files" && fail "files outside /usr/bin and /usr/share"

    # lintian has nothing to warn about in tornel-cli (a statically linked
    # one would miss the C library's security updates).
    if command -v lintian >/dev/null; then
        local tags
        tags=$(lintian "$deb" 2>/dev/null | grep -E '^[EW]: .*\[usr/bin/tornel-cli\]' || true)
        [[ -z "$tags" ]] || fail "lintian on tornel-cli: $tags"
    fi

    # The installed tree works as it lies in the package, with one version.
    local root=$scratch/root page
    dpkg-deb --extract "$deb" "$root"
    [[ $("$root/usr/bin/tornel-cli" --version) == "tornel-cli $version" ]] ||
        fail "the packaged tornel-cli does not print its version"
    grep -qF "<release version=\"$version\"" "$root"/usr/share/metainfo/*.xml ||
        fail "the metainfo's release is not $version"
    [[ $(dpkg-parsechangelog -l "$root/usr/share/doc/tornel/changelog.gz" -S Version) == "$version" ]] ||
        fail "the changelog's newest entry is not $version"
    if command -v man >/dev/null; then
        page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$root/usr/share/man/man1/tornel-cli.1.gz")
        [[ $page == *"Tornel $version"* && $page == *--size* ]] ||
            fail "the packaged manual page does not render with its version: $page"
    fi
    if [[ -f $build/python/tornel.pyi ]]; then
        check_python_package "$version"
    fi
}

# The package python3-tornel: its fields, its files, and the module importing
# from the unpacked tree (a sanitized module needs its runtime preloaded).
check_python_package() {
    local version=$1 deb depends files module root line
    deb=$scratch/python3-tornel_${version}_amd64.deb
    [[ -f "$deb" ]] || { fail "no $(basename "$deb") in: $(ls "$scratch")"; return; }
    [[ $(dpkg-deb --field "$deb" Package) == python3-tornel ]] || fail "python3-tornel's Package field"
    depends=$(dpkg-deb --field "$deb" Depends)
    for package in libc6 libstdc++6 python3 python3-numpy; do
        [[ ", $depends," == *", $package"[\ ,]* ]] || fail "python3-tornel's Depends lacks $package: $depends"
    done
    files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }')
    module=$(grep -E '^\./usr/lib/python3[.0-9]*/dist-packages/tornel\.cpython-[^/]*\.so$' <<<"$files") ||
        fail "no module in python3-tornel: $files"
    for path in "${module%/*}/tornel.pyi" ./usr/share/doc/python3-tornel/copyright; do
        grep -qx -- "$path" <<<"$files" || fail "$path is missing from python3-tornel: $files"
    done
    root=$scratch/python-root
    dpkg-deb --extract "$deb" "$root"
    readelf -d "$root/$module" | grep -q 'libasan' && return
    line=$(PYTHONPATH=$root/${module%/*} /usr/bin/python3 -c 'import tornel; print(tornel.format(3.0))') || true
    [[ $line == 3.00000000 ]] || fail "the packaged module does not import: $line"
}

"check_$check"
((failures == 0)) || exit 1
echo "ok"
