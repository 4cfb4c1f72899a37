#!/usr/bin/env bash
# The Linux and the 64-bit Windows build of velmor_codec_timing on this
# machine, side by side with libtiff (which runs in the Linux build):
#   bash bench/windows_side_by_side.sh [ROUNDS] [velmor_codec_timing flags]
# Needs build/bench (the bench preset) and build/windows-cross (its
# velmor_codec_timing.exe target). The two builds run in turn, ROUNDS times (3
# by default), so that both meet the same load; each case keeps its best
# figure over the rounds.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=${1:-3}
shift || true
linux=$root/build/bench/bench/velmor_codec_timing
windows=$root/build/windows-cross/velmor_codec_timing.exe
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for ((r = 1; r <= rounds; r++)); do
    "$linux" "$@" >>"$out/linux"
    bash "$root/tools/wine-run.sh" "$root/build/windows-cross/wine-prefix" "$windows" "$@" | tr -d '\r' >>"$out/windows"
done

echo "$(grep -m1 '^processor' "$out/linux"), best of $rounds alternating runs, GB/s of unpacked bytes"
echo "long literals: $(grep -m1 '^unpacking long literals with' "$out/linux" | sed 's/.* with //') (Linux), $(grep -m1 '^unpacking long literals with' "$out/windows" | sed 's/.* with //') (Windows)"
awk '
    FNR == 1 { file++ }
    /^processor|^unpacking long literals/ { next }
    {
        name = $1 " " $2
        if (!(name in seen)) { seen[name] = 1; order[++n] = name }
        if (file == 1) { if ($3 > lin[name]) lin[name] = $3; if ($4 != "-" && $4 > tiff[name]) tiff[name] = $4 }
        else if ($3 > win[name]) win[name] = $3
    }
    END {
        printf "%-24s %8s %8s %9s %8s %10s %10s\n", "case", "Linux", "Windows", "Win/Lin", "libtiff", "Lin/tiff", "Win/tiff"
        for (i = 1; i <= n; i++) {
            c = order[i]
            printf "%-24s %8.2f %8.2f %8.2fx %8.2f %9.2fx %9.2fx\n", c, lin[c], win[c], win[c] / lin[c], tiff[c], lin[c] / tiff[c], win[c] / tiff[c]
        }
    }' "$out/linux" "$out/windows"
