#!/usr/bin/env bash
# Runs a Windows program of the build under wine64, in the given prefix:
#   bash tools/wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
# The 64-bit cross build names this script as its CMAKE_CROSSCOMPILING_EMULATOR,
# so that CTest and gtest_discover_tests run the test programs through it. The
# prefix is prepared on first use (tools/wine-prefix.sh). No display is needed
# for programs without windows; wine's own diagnostics are left out.
set -euo pipefail

[[ $# -ge 2 ]] || { echo "usage: bash tools/wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]" >&2; exit 2; }
prefix=$1
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64

# The prefix is made on first use; then a wine server is started that stays
# 30 seconds after its last program, so that each test program starts in a
# fraction of a second instead of seconds. The server and wine's own background
# programs are started apart from this program's output streams: CTest waits
# until every holder of them has gone. The lock makes one caller do it while
# the others wait.
# They also must not hold the lock (descriptor 9).
start_server() {
    if [[ ! -f $prefix/.velmor-ready ]]; then
        if ! bash "$here/wine-prefix.sh" "$prefix" </dev/null >"$prefix.log" 2>&1 9>&-; then
            cat "$prefix.log" >&2
            exit 1
        fi
    fi
    if "$wineserver" -p30 </dev/null >/dev/null 2>&1 9>&-; then
        "$wine" cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
    fi
}
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
start_server
exec 9>&-
exec "$wine" "$@"
