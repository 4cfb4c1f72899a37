#!/usr/bin/env bash
# Checks the Windows ZIP that `cpack --preset windows-cross` made in BUILD_DIR:
# one folder named as the ZIP, holding the two programs, velmor.dll, the README
# and the licence at its top, the documents of docs/ beside them (every file
# of the sources' docs/, so that each link of the README and the documents
# leads to a file of the ZIP), the workbench page in workbench/ (as the web
# preset built it), and the C header and the import library with the rest of
# the library (headers, static library, CMake package); no test program and
# nothing else.
#   bash tests/package/zip_check.sh BUILD_DIR
set -euo pipefail

[[ $# -eq 1 ]] || { echo "usage: bash tests/package/zip_check.sh BUILD_DIR" >&2; exit 2; }
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "$1" && pwd)
version=$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' "$root/CMakeLists.txt" | head -1)
name=velmor-rle-codec-$version-win64
zip=$build/$name.zip
[[ -f $zip ]] || { echo "zip check: FAILED: $zip is missing" >&2; exit 1; }

listing=$(cmake -E tar tf "$zip" | grep -v '/$' | sort)
expected=(
    velmor-rle-codec.exe velmor-rle.exe README.md LICENSE
    include/velmor/BitStream.h include/velmor/ByteArray.h include/velmor/Cp1251.h include/velmor/Errors.h
    include/velmor/Find.h
    include/velmor/MapGrid.h include/velmor/NumberText.h include/velmor/RLE.h include/velmor/RLEBest.h
    velmor.dll lib/libvelmor.dll.a include/velmor/velmor.h
    lib/libvelmor-core.a
    lib/cmake/velmor/velmorConfig.cmake lib/cmake/velmor/velmorConfigVersion.cmake
    lib/cmake/velmor/velmorTargets.cmake lib/cmake/velmor/velmorTargets-relwithdebinfo.cmake
    workbench/index.html workbench/velmor.js workbench/velmor-core.js
)
mapfile -t docs < <(cd "$root" && find docs -type f | sort)
((${#docs[@]} > 0)) || { echo "zip check: FAILED: no docs/ in $root" >&2; exit 1; }
expected+=("${docs[@]}")
want=$(printf "$name/%s\n" "${expected[@]}" | sort)
if [[ $listing != "$want" ]]; then
    echo "zip check: FAILED: $(basename "$zip") holds (>) or lacks (<):" >&2
    diff <(echo "$want") <(echo "$listing") | grep '^[<>]' >&2
    exit 1
fi
# The page's files are the web preset's, byte for byte.
page=$(sed -n 's/^VELMOR_WORKBENCH_DIR:PATH=//p' "$build/CMakeCache.txt")
work=$build/zip-check
rm -rf "$work"
mkdir -p "$work"
(cd "$work" && cmake -E tar xf "$zip")
top=$work/$name
for file in index.html velmor.js velmor-core.js; do
    cmp -s "$page/$file" "$top/workbench/$file" ||
        { echo "zip check: FAILED: workbench/$file is not the web preset's $page/$file" >&2; exit 1; }
done
for file in README.md "${docs[@]}"; do
    cmp -s "$root/$file" "$top/$file" || { echo "zip check: FAILED: $file is not the sources' $file" >&2; exit 1; }
done
# Each relative link of the README and the documents leads to a file of the
# ZIP; a link into the sources' own folders is for who has the sources.
broken=()
while IFS= read -r page_file; do
    while IFS= read -r target; do
        target=${target%%#*}
        [[ -z $target || $target == *:* ]] && continue
        path=$(realpath -m "$(dirname "$page_file")/$target")
        inside=${path#"$top/"}
        case $inside in bench/* | src/* | tests/* | tools/* | python/* | web/* | fuzz/* | cmake/*) continue ;; esac
        [[ $path == "$top/"* && -e $path ]] || broken+=("${page_file#"$top/"}: $target")
    done < <(grep -oE '\]\([^) ]+\)' "$page_file" | sed -E 's/^\]\(//; s/\)$//')
done < <(find "$top" -name '*.md')
if ((${#broken[@]} > 0)); then
    echo "zip check: FAILED: links to what the ZIP does not hold:" >&2
    printf '  %s\n' "${broken[@]}" >&2
    exit 1
fi
echo "zip check: ok: $(basename "$zip") ($(stat -c %s "$zip") bytes), ${#expected[@]} files"
