#!/usr/bin/env bash
# Installs what is missing on a Debian 12 machine, builds, and either starts
# the program (run) or runs every test (test; the tests of the Windows build
# as well, under wine). Works as root or, for the package installation,
# through sudo; a second run only rebuilds what changed.
set -euo pipefail

usage() {
    echo "usage: bash tools/dev.sh run|test" >&2
    exit 2
}
[[ $# -eq 1 ]] || usage
action=$1
[[ $action == run || $action == test ]] || usage

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# Debian packages the build and the tests need.
packages=(
    g++ cmake ninja-build pkgconf
    qt6-base-dev libgl-dev fonts-dejavu-core
    libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
    libtiff-dev help2man
    clang libclang-rt-14-dev
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
    wine64 fonts-wine xvfb xdotool x11-utils xclip imagemagick
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if ((${#missing[@]})); then
    sudo_cmd=()
    if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)

if [[ $action == run ]]; then
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$jobs"
    exec "$root/build/release/src/gui/velmor-rle-codec"
else
    cmake --preset test >/dev/null
    cmake --build --preset test -j "$jobs"
    ctest --preset test -j "$jobs"
    # The Windows build: its test programs run by CTest under wine64 in a
    # prefix of the build folder's own (tools/wine-run.sh, no display), then
    # its window driven under wine on a private Xvfb display.
    cmake --preset windows-cross >/dev/null
    cmake --build --preset windows-cross -j "$jobs"
    ctest --preset windows-cross -j "$jobs"
    bash tests/win32/window_check.sh build/windows-cross

    # The optimised benchmarks, built as the README gives them and run once,
    # briefly, so that they keep building and running (no timing is checked).
    cmake --preset bench >/dev/null
    cmake --build --preset bench -j "$jobs"
    build/bench/bench/velmor_bench --size_mib=1 --benchmark_min_time=0.001 --benchmark_repetitions=1 \
        '--benchmark_filter=^(data|map)/|/65536$'
fi
