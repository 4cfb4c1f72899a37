#!/usr/bin/env bash
# Prepares a wine prefix in which the Windows build's programs and tests run:
#   bash tools/wine-prefix.sh DIR
# Creates DIR as a 64-bit prefix (once), copies in the fonts that Debian's wine
# ships (else "MS Sans Serif" is silently replaced by another face), and tells
# wine's X11 driver to draw windows unmanaged, as there is no window manager on
# Xvfb. A second run on a ready prefix only checks it. Afterwards run programs
# with: WINEPREFIX=DIR WINEDEBUG=-all /usr/lib/wine/wine64 PROGRAM.exe
set -euo pipefail

[[ $# -eq 1 ]] || { echo "usage: bash tools/wine-prefix.sh DIR" >&2; exit 2; }
mkdir -p "$1"
prefix=$(cd "$1" && pwd)
wine=/usr/lib/wine/wine64

export WINEPREFIX=$prefix WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installers: the prefix needs neither, and nothing may be fetched.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY

if [[ ! -f $prefix/.velmor-ready ]]; then
    "$wine" wineboot --init >/dev/null 2>&1
    /usr/lib/wine/wineserver64 -w
    mkdir -p "$prefix/drive_c/windows/Fonts"
    cp -f /usr/share/wine/fonts/* "$prefix/drive_c/windows/Fonts/"
    "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    /usr/lib/wine/wineserver64 -w
    touch "$prefix/.velmor-ready"
fi
