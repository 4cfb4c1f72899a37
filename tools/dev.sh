#!/usr/bin/env bash
# Installs what is missing on a Debian 12 machine, builds, and either starts
# the program (run), runs the tests (test: every step below in turn, or only
# the steps named), or runs each fuzz target for SECONDS (fuzz SECONDS). The
# steps of test: linux (the test build and CTest), python (the Python module's
# tests), web (the page under Node, headless Chromium and headless Firefox),
# windows (the tests of the Windows build under wine and its window),
# windows-x86 (the 32-bit
# Windows build, built only), packages (the Debian packages and the Windows
# ZIP), bench (the optimised benchmarks, one short pass) and fuzz (each fuzz
# target for 30 seconds). Works as root or, for the package installation and
# the packages' install in a clean root, through sudo; a second run only
# rebuilds what changed.
set -euo pipefail

test_steps=(linux python web windows windows-x86 packages bench fuzz)

usage() {
    echo "usage: bash tools/dev.sh run|test [STEP...]|fuzz SECONDS" >&2
    echo "steps: ${test_steps[*]}" >&2
    exit 2
}
[[ $# -ge 1 ]] || usage
action=$1
shift
case $action in
run) [[ $# -eq 0 ]] || usage ;;
test)
    for step in "$@"; do
        [[ " ${test_steps[*]} " == *" $step "* ]] || usage
    done
    ;;
fuzz) [[ $# -eq 1 && $1 =~ ^[0-9]+$ && $1 -gt 0 ]] || usage ;;
*) usage ;;
esac

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# Debian packages the build and the tests need.
packages=(
    g++ cmake ninja-build pkgconf
    qt6-base-dev libgl-dev fonts-dejavu-core
    libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
    zlib1g-dev libz-mingw-w64-dev libpng-dev python3
    libtiff-dev help2man
    libtomlplusplus-dev libicu-dev
    attr acl
    clang libclang-rt-14-dev
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
    wine64 fonts-wine xvfb xdotool x11-utils xclip imagemagick
    python3-dev python3-venv python3-setuptools python3-pybind11 pybind11-dev python3-pytest python3-mypy
    dpkg-dev lintian debootstrap
    emscripten nodejs chromium firefox-esr
)

# The package installation and the clean-root install check need root.
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)

# Builds the libFuzzer targets with clang (build/fuzz) and runs each for $1
# seconds, two at a time, from its checked-in seeds; what a run learns stays in
# build/fuzz/corpus, what it finds goes to build/fuzz/findings. Fails when a
# target finds anything.
run_fuzzers() {
    local seconds=$1
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz -j "$jobs"
    # The fuzz build writes the list of its targets (fuzz/CMakeLists.txt).
    local targets
    mapfile -t targets <"$root/build/fuzz/fuzz/targets.txt"
    local logs="$root/build/fuzz/logs"
    mkdir -p "$logs" "$root/build/fuzz/findings"
    local running=0 failed=0 t
    for t in "${targets[@]}"; do
        mkdir -p "$root/build/fuzz/corpus/$t"
        "$root/build/fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="$root/build/fuzz/findings/$t-" \
            "$root/build/fuzz/corpus/$t" "$root/fuzz/corpus/$t" >"$logs/$t.log" 2>&1 &
        running=$((running + 1))
        if ((running == 2)); then
            wait -n || failed=1
            running=$((running - 1))
        fi
    done
    while ((running > 0)); do
        wait -n || failed=1
        running=$((running - 1))
    done
    for t in "${targets[@]}"; do
        printf '%-16s %s\n' "$t" "$(grep -E '^stat::number_of_executed_units' "$logs/$t.log" | awk '{print $2 " runs"}')"
    done
    if ((failed)); then
        echo "A fuzz target failed; see $logs and build/fuzz/findings:" >&2
        grep -l -E 'ERROR|check failed' "$logs"/*.log >&2 || true
        return 1
    fi
}

# Each step of test builds what it needs (a build that is up to date costs a
# check only), so that any step runs on its own.

# The test build, with AddressSanitizer and UndefinedBehaviorSanitizer, and
# every CTest test.
test_linux() {
    cmake --preset test >/dev/null
    cmake --build --preset test -j "$jobs"
    ctest --preset test -j "$jobs"
}

# The Python module (python/), built as docs/library.md gives it, with
# Debian's python3, setuptools and pybind11, as a wheel made offline
# (build/python-wheel; nothing is fetched), installed into a virtual
# environment in build/ for its pytest tests (with Debian's pytest and mypy)
# and into a bare one, which imports it with nothing else. The tests compare
# it with a release velmor-rle and load a release libvelmor.so.1 through
# ctypes: the test build's are built with the sanitizers, which a plain Python
# cannot load.
test_python() {
    cmake --preset release >/dev/null
    cmake --build --preset release --target velmor-rle velmor_shared -j "$jobs"
    local venv="$root/build/python-venv"
    [[ -x $venv/bin/python ]] || /usr/bin/python3 -m venv --system-site-packages "$venv"
    local wheels="$root/build/python-wheel"
    rm -rf "$wheels"
    "$venv/bin/pip" wheel --no-build-isolation --no-index --no-deps --quiet -w "$wheels" ./python
    local wheel
    wheel=$(echo "$wheels"/velmor-*.whl)
    "$venv/bin/pip" install --no-index --force-reinstall --quiet "$wheel"
    local bare="$root/build/python-bare-venv"
    rm -rf "$bare"
    /usr/bin/python3 -m venv "$bare"
    "$bare/bin/pip" install --no-index --quiet "$wheel"
    (cd / && "$bare/bin/python" -c "import velmor; assert velmor.decompress(velmor.compress(b'AAAAB'), 5) == b'AAAAB'")
    local pytest_status=0
    (cd "$root/build" && VELMOR_RLE="$root/build/release/src/cli/velmor-rle" \
        VELMOR_LIBRARY="$root/build/release/src/capi/libvelmor.so.1" \
        "$venv/bin/python" -m pytest -p no:cacheprovider -q "$root/python/tests") || pytest_status=$?
    # Exit status 5 means that pytest collected no test: a failure here too.
    if ((pytest_status != 0)); then
        echo "The Python tests failed (pytest exit status $pytest_status)" >&2
        exit 1
    fi
}

# The workbench page (web/): the web preset, with Debian's emscripten
# (nothing is fetched).
build_web() {
    cmake --preset web >/dev/null
    cmake --build --preset web -j "$jobs"
}

# puppeteer-core from npm, as tests/web/package-lock.json pins it, in
# build/web-check (no browser download: it drives Debian's chromium and
# firefox-esr). A rerun with the same lock installs nothing.
install_puppeteer() {
    local dir=build/web-check
    if cmp -s tests/web/package.json "$dir/package.json" && cmp -s tests/web/package-lock.json "$dir/package-lock.json" &&
        [[ -f $dir/node_modules/puppeteer-core/package.json ]]; then
        return
    fi
    mkdir -p "$dir"
    rm -f "$dir/package.json" "$dir/package-lock.json"
    cp tests/web/package.json tests/web/package-lock.json "$dir/"
    (cd "$dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
}

# The JavaScript module's tests under Node against velmor-rle of the test
# build, then the page opened from disk and driven like a user in headless
# Chromium and headless Firefox, one after the other, by one script through
# puppeteer-core (screenshots in build/web/workbench-check/BROWSER).
test_web() {
    build_web
    cmake --preset test >/dev/null
    cmake --build --preset test --target velmor-rle -j "$jobs"
    install_puppeteer
    VELMOR_WORKBENCH=build/web/workbench VELMOR_RLE=build/test/src/cli/velmor-rle node --test tests/web/
    node tests/web/workbench_check.mjs build/web/workbench build/test/src/cli/velmor-rle build/web/workbench-check
}

build_windows() {
    cmake --preset windows-cross >/dev/null
    cmake --build --preset windows-cross -j "$jobs"
}

# The Windows build: its test programs run by CTest under wine64 in a prefix
# of the build folder's own (tools/wine-run.sh, no display), then its window
# driven under wine on a private Xvfb display.
test_windows() {
    # Its install (which a test consumes) and its ZIP carry the page.
    build_web
    build_windows
    # A test that fails under wine runs once more before it counts: in full
    # parallel runs a test that passes hundreds of reruns has failed once
    # (two so far), which points at the wine layer; a real failure fails twice.
    ctest --preset windows-cross -j "$jobs" --repeat until-pass:2
    bash tests/win32/window_check.sh build/windows-cross
}

# The 32-bit Windows build, built only (with its test programs, under
# -Werror) so that it keeps building: these machines have no 32-bit wine, and
# installing wine32 or the i386 architecture would break wine64.
test_windows-x86() {
    cmake --preset windows-cross-x86 >/dev/null
    cmake --build --preset windows-cross-x86 -j "$jobs"
}

# The packages (cmake/Packaging.cmake). Debian: velmor, libvelmor1,
# velmor-dev and python3-velmor from the package preset, their control
# fields, contents and lintian (failing on warnings), then `apt install` of
# all four in a clean Debian 12 root made by debootstrap, as root, where both
# programs start by name, python3 imports velmor and a C program builds on
# velmor-dev (a rerun with the same packages skips the install). Windows: the
# ZIP of the Windows build, by its listing. Both hold the workbench page (the
# presets name its folder).
test_packages() {
    build_web
    cmake --preset package >/dev/null
    cmake --build --preset package -j "$jobs"
    cpack --preset package >/dev/null
    bash tests/package/deb_check.sh build/package
    "${sudo_cmd[@]}" bash tests/package/clean_root_check.sh build/package
    build_windows
    cpack --preset windows-cross >/dev/null
    bash tests/package/zip_check.sh build/windows-cross
}

# The optimised benchmarks, built as docs/building.md gives them and run once,
# briefly, so that they keep building and running (no timing is checked).
test_bench() {
    cmake --preset bench >/dev/null
    cmake --build --preset bench -j "$jobs"
    build/bench/bench/velmor_bench --size_mib=1 --benchmark_min_time=0.001 --benchmark_repetitions=1 \
        '--benchmark_filter=^(data|map)/|/65536$'
    build/bench/bench/velmor_project_bench --blocks=100 --file_mib=2 --benchmark_min_time=0.001 \
        --benchmark_repetitions=1
    build/bench/bench/velmor_project_bench --cli --blocks=100 --file_mib=2 --sparse_gib=1
    build/bench/bench/velmor_patch_bench --benchmark_min_time=0.001 '--benchmark_filter=/mib:1/'
}

test_fuzz() {
    run_fuzzers 30
}

case $action in
run)
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$jobs"
    exec "$root/build/release/src/gui/velmor-rle-codec"
    ;;
test)
    (($#)) || set -- "${test_steps[@]}"
    for step in "$@"; do
        "test_$step"
    done
    ;;
fuzz)
    run_fuzzers "$1"
    ;;
esac
