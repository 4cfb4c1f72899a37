#!/usr/bin/env bash
# Checks the Debian packages that `cpack --preset package` made in BUILD_DIR:
# velmor (the programs), libvelmor1 (the shared library), velmor-dev and
# python3-velmor. Their names and control fields (depends from
# dpkg-shlibdeps, velmor-dev on libvelmor1 of the same version, the library's
# section, Multi-Arch, symbols file and ldconfig trigger with no maintainer
# script), that each holds what it should (programs, man page, desktop entry,
# icon, copyright, changelog, the workbench page as the web preset built it;
# the shared library with its soname link; headers, static libraries,
# velmor.pc, CMake package; the Python module), that no install rule is left
# outside the components, that the programs run from the unpacked packages,
# that a CMake project and a C program (shared and static, through
# pkg-config) build against the unpacked velmor-dev, that Python imports the
# module, and that lintian finds nothing, not even a warning, beyond the
# overrides that the packages carry with their reasons.
#   bash tests/package/deb_check.sh BUILD_DIR
set -euo pipefail

[[ $# -eq 1 ]] || { echo "usage: bash tests/package/deb_check.sh BUILD_DIR" >&2; exit 2; }
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "$1" && pwd)
version=$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' "$root/CMakeLists.txt" | head -1)
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
deb=$build/velmor_${version}_${arch}.deb
lib=$build/libvelmor1_${version}_${arch}.deb
dev=$build/velmor-dev_${version}_${arch}.deb
py=$build/python3-velmor_${version}_${arch}.deb
work=$build/deb-check
rm -rf "$work"
mkdir -p "$work"

failures=0
fail() {
    echo "deb check: FAILED: $*" >&2
    failures=$((failures + 1))
}
step() { echo "deb check: $*"; }

all_debs=("$deb" "$lib" "$dev" "$py")
for f in "${all_debs[@]}"; do
    [[ -f $f ]] || { echo "deb check: FAILED: $f is missing" >&2; exit 1; }
done

# Control fields.
field() { dpkg-deb -f "$1" "$2"; }
expect_field() { # package field expected-value
    local got
    got=$(field "$1" "$2")
    [[ $got == "$3" ]] || fail "$(basename "$1"): $2 is '$got', not '$3'"
}
expect_field "$deb" Package velmor
expect_field "$lib" Package libvelmor1
expect_field "$dev" Package velmor-dev
expect_field "$py" Package python3-velmor
for f in "${all_debs[@]}"; do
    expect_field "$f" Version "$version"
    expect_field "$f" Architecture "$arch"
    dpkg-deb -I "$f" >/dev/null || fail "dpkg-deb -I cannot read $(basename "$f")"
done
expect_depends() { # package libraries...
    local package=$1 depends
    shift
    depends=$(field "$package" Depends)
    for d in "$@"; do
        [[ ", $depends" == *", $d ("* ]] || fail "$(basename "$package"): Depends lacks $d: $depends"
    done
}
expect_depends "$deb" libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6
expect_depends "$lib" libc6 libstdc++6
expect_depends "$py" libc6 python3
# Only the window pulls in Qt: not the library, nor what builds on it.
for f in "$lib" "$dev" "$py"; do
    [[ $(field "$f" Depends) != *qt6* ]] || fail "$(basename "$f") depends on Qt: $(field "$f" Depends)"
done
expect_field "$dev" Depends "libvelmor1 (= $version)"
[[ $(field "$py" Depends) == *"python3 (<< 3.12)"* ]] || fail "python3-velmor is not bound to python3 3.11"
expect_field "$deb" Section utils
expect_field "$lib" Section libs
expect_field "$dev" Section libdevel
expect_field "$py" Section python
expect_field "$lib" Multi-Arch same
# The library's control files: shlibs and symbols for dpkg-shlibdeps, the
# ldconfig trigger, and no maintainer script (the trigger runs ldconfig).
dpkg-deb -e "$lib" "$work/lib-control"
for f in shlibs symbols triggers; do
    [[ -f $work/lib-control/$f ]] || fail "libvelmor1 has no $f file"
done
for f in preinst postinst prerm postrm; do
    [[ ! -e $work/lib-control/$f ]] || fail "libvelmor1 has a $f script"
done
grep -qx 'activate-noawait ldconfig' "$work/lib-control/triggers" || fail "libvelmor1 does not activate ldconfig"
step "control fields: velmor depends on $(field "$deb" Depends)"

# Contents: every listed path, with its type (f file, x executable, l link to
# the given target).
dpkg-deb -c "$deb" >"$work/velmor.list"
dpkg-deb -c "$lib" >"$work/libvelmor1.list"
dpkg-deb -c "$dev" >"$work/velmor-dev.list"
dpkg-deb -c "$py" >"$work/python3-velmor.list"
expect_entry() { # list kind path [link-target]
    local line
    line=$(awk -v p="./$3" '$6 == p' "$work/$1.list")
    if [[ -z $line ]]; then
        fail "$1 lacks /$3"
        return
    fi
    local mode=${line%% *} owner
    owner=$(awk '{print $2}' <<<"$line")
    [[ $owner == root/root ]] || fail "$1: /$3 belongs to $owner"
    case $2 in
    f) [[ $mode == -rw-r--r-- ]] || fail "$1: /$3 has mode $mode, not -rw-r--r--" ;;
    x) [[ $mode == -rwxr-xr-x ]] || fail "$1: /$3 has mode $mode, not -rwxr-xr-x" ;;
    l) [[ $line == *" -> $4" ]] || fail "$1: /$3 is not a link to $4: $line" ;;
    esac
}
files() { awk '$6 !~ /\/$/ {print $6}' "$work/$1.list"; }
libdir=usr/lib/$multiarch
for entry in \
    "x usr/bin/velmor-rle" \
    "x usr/bin/velmor-rle-codec" \
    "f usr/share/man/man1/velmor-rle.1.gz" \
    "f usr/share/man/man1/velmor-rle-codec.1.gz" \
    "f usr/share/applications/velmor-rle-codec.desktop" \
    "f usr/share/icons/hicolor/128x128/apps/velmor-rle-codec.png" \
    "f usr/share/doc/velmor/copyright" \
    "f usr/share/doc/velmor/changelog.gz"; do
    expect_entry velmor $entry
done
# The workbench page (the web preset's build/web/workbench): the page and the
# JavaScript module, nothing else in its folder.
workbench_files=(index.html velmor.js velmor-core.js)
for file in "${workbench_files[@]}"; do
    expect_entry velmor f "usr/share/velmor/workbench/$file"
done
if files velmor | grep '^\./usr/share/velmor/' | grep -v -x -F "$(printf './usr/share/velmor/workbench/%s\n' "${workbench_files[@]}")"; then
    fail "velmor holds the files above beside the workbench page"
fi
for header in BitStream ByteArray Cp1251 Errors MapGrid NumberText RLE RLEBest; do
    expect_entry velmor-dev f "usr/include/velmor/$header.h"
done
for entry in \
    "f $libdir/libvelmor-core.a" \
    "f $libdir/libvelmor.a" \
    "f $libdir/pkgconfig/velmor.pc" \
    "f $libdir/cmake/velmor/velmorConfig.cmake" \
    "f $libdir/cmake/velmor/velmorConfigVersion.cmake" \
    "f $libdir/cmake/velmor/velmorTargets.cmake" \
    "f usr/share/doc/velmor-dev/copyright" \
    "f usr/share/doc/velmor-dev/changelog.gz"; do
    expect_entry velmor-dev $entry
done
for entry in \
    "f usr/share/doc/libvelmor1/copyright" \
    "f usr/share/doc/libvelmor1/changelog.gz"; do
    expect_entry libvelmor1 $entry
done
pydir=usr/lib/python3/dist-packages/velmor
extension=_velmor$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
for entry in \
    "f $pydir/__init__.py" \
    "f $pydir/_velmor.pyi" \
    "f $pydir/py.typed" \
    "f $pydir/$extension" \
    "f usr/share/doc/python3-velmor/copyright" \
    "f usr/share/doc/python3-velmor/changelog.gz"; do
    expect_entry python3-velmor $entry
done
# The shared library: the real file and its soname link in libvelmor1, the
# link for the linker and the C header in velmor-dev.
shared=$(awk -v d="./$libdir/" 'index($6, d "libvelmor.so.1.") == 1 && $1 ~ /^-/ {sub(d, "", $6); print $6}' \
    "$work/libvelmor1.list")
if [[ -z $shared ]]; then
    fail "libvelmor1 lacks /$libdir/libvelmor.so.1.*"
else
    expect_entry libvelmor1 f "$libdir/$shared"
    expect_entry libvelmor1 l "$libdir/libvelmor.so.1" "$shared"
    expect_entry velmor-dev l "$libdir/libvelmor.so" libvelmor.so.1
    expect_entry velmor-dev f usr/include/velmor/velmor.h
fi
# Nothing but these: no file of one package in the other, nothing outside /usr.
if files velmor | grep -v -E '^\./usr/(bin/|share/(man|applications|icons|doc/velmor|velmor/workbench)/)'; then
    fail "velmor holds the files above, which belong elsewhere"
fi
if files libvelmor1 | grep -v -E '^\./usr/(lib/[^/]+/libvelmor\.so\.1|share/doc/libvelmor1/)'; then
    fail "libvelmor1 holds the files above, which belong elsewhere"
fi
if files velmor-dev | grep -v -E '^\./usr/(include/velmor/|lib/[^/]+/(libvelmor-core\.a|libvelmor\.a|libvelmor\.so$|pkgconfig/velmor\.pc|cmake/velmor/)|share/doc/velmor-dev/)'; then
    fail "velmor-dev holds the files above, which belong elsewhere"
fi
if files python3-velmor | grep -v -E '^\./usr/(lib/python3/dist-packages/velmor/|share/doc/python3-velmor/)'; then
    fail "python3-velmor holds the files above, which belong elsewhere"
fi

# Every install rule belongs to a component that a package takes.
cmake --install "$build" --component Unspecified --prefix "$work/unspecified" >/dev/null
if [[ -d $work/unspecified ]] && [[ -n $(find "$work/unspecified" -type f) ]]; then
    find "$work/unspecified" -type f >&2
    fail "the files above are installed in no package (install() without COMPONENT)"
fi
step "contents: $(for p in velmor libvelmor1 velmor-dev python3-velmor; do printf '%s %s, ' "$(grep -c -v '/$' "$work/$p.list")" "$p"; done)files"

# The unpacked packages: the programs run, the man page is the tool's, the
# desktop entry starts the window by name, the shared library has its soname.
for f in "${all_debs[@]}"; do
    dpkg-deb -x "$f" "$work/tree"
done
"$work/tree/usr/bin/velmor-rle" --version | grep -q "^velmor-rle (VELMOR RLE CODEC) $version$" ||
    fail "velmor-rle --version does not give $version"
printf 'AAAAB' >"$work/in.bin"
"$work/tree/usr/bin/velmor-rle" compress "$work/in.bin" "$work/in.pak"
"$work/tree/usr/bin/velmor-rle" decompress --quiet --size 5 "$work/in.pak" "$work/out.bin"
cmp -s "$work/in.bin" "$work/out.bin" || fail "velmor-rle from the package does not round-trip"
zcat "$work/tree/usr/share/man/man1/velmor-rle.1.gz" | grep -q '^\.SH EXAMPLES' || fail "velmor-rle(1) lacks its examples"
zcat "$work/tree/usr/share/man/man1/velmor-rle-codec.1.gz" | grep -q '^\.TH VELMOR-RLE-CODEC 1' ||
    fail "velmor-rle-codec(1) is not the window's man page"
grep -qx 'Exec=velmor-rle-codec' "$work/tree/usr/share/applications/velmor-rle-codec.desktop" ||
    fail "the desktop entry does not start velmor-rle-codec"
cmp -s "$root/LICENSE" "$work/tree/usr/share/doc/velmor/copyright" || fail "copyright is not the licence"
page=$(sed -n 's/^VELMOR_WORKBENCH_DIR:PATH=//p' "$build/CMakeCache.txt")
for file in "${workbench_files[@]}"; do
    cmp -s "$page/$file" "$work/tree/usr/share/velmor/workbench/$file" ||
        fail "/usr/share/velmor/workbench/$file is not the web preset's $page/$file"
done
if [[ -n $shared ]]; then
    soname=$(objdump -p "$work/tree/$libdir/$shared" | awk '$1 == "SONAME" {print $2}')
    [[ $soname == libvelmor.so.1 ]] || fail "$shared has the soname '$soname'"
    # The symbols file lists what the library exports, no more, no less.
    diff <(nm -D --defined-only "$work/tree/$libdir/$shared" | awk '{print $3 "@Base"}' | sort) \
        <(awk 'NR > 1 {print $1}' "$work/lib-control/symbols" | sort) >&2 ||
        fail "libvelmor1's symbols file is not what libvelmor.so.1 exports"
    # A C program links through velmor-dev's libvelmor.so and runs on the
    # soname that velmor holds.
    printf '#include <stdio.h>\n#include <velmor/velmor.h>\nint main(void) { puts(velmor_version_string()); return 0; }\n' \
        >"$work/version.c"
    if cc -std=c11 -Wall -Werror -I"$work/tree/usr/include" "$work/version.c" -L"$work/tree/$libdir" -lvelmor \
        -o "$work/version"; then
        objdump -p "$work/version" | grep -q 'NEEDED *libvelmor\.so\.1$' || fail "a C program does not need libvelmor.so.1"
        [[ $(LD_LIBRARY_PATH=$work/tree/$libdir "$work/version") == *"$version"* ]] ||
            fail "velmor_version_string() does not give $version"
    else
        fail "a C program does not build against velmor-dev"
    fi
    # The same linked statically, with what pkg-config gives for it.
    pc=(env PKG_CONFIG_PATH="$work/tree/$libdir/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$work/tree" pkg-config)
    if cc -std=c11 -Wall -Werror -static "$root/tests/package/c_consumer/main.c" \
        $("${pc[@]}" --static --cflags --libs velmor) -o "$work/c_consumer_static"; then
        [[ $("$work/c_consumer_static") == "c consumer: ok $version" ]] ||
            fail "a C program linked statically does not run"
    else
        fail "a C program does not link statically through pkg-config"
    fi
fi
# The Python module imports from its place in the package.
[[ $(PYTHONPATH="$work/tree/usr/lib/python3/dist-packages" /usr/bin/python3 -c \
    'import velmor; print(velmor.decompress(velmor.compress(b"AAAAB"), 5))') == "b'AAAAB'" ]] ||
    fail "python3-velmor's module does not import or run"

# A CMake project finds the library in the unpacked velmor-dev.
cmake -S "$root/tests/cli/consumer" -B "$work/consumer" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$work/tree/usr" >"$work/consumer.log" 2>&1 &&
    cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 &&
    [[ $("$work/consumer/velmor_consumer") == "consumer: ok" ]] ||
    { cat "$work/consumer.log" >&2; fail "the consumer project does not build or run against velmor-dev"; }
step "unpacked: the programs run, a CMake project and a C program build against velmor-dev"

# lintian: an error or a warning fails; the packages' overrides say why each
# tag they silence does not apply.
lintian --fail-on error,warning "${all_debs[@]}" >"$work/lintian.log" 2>&1 || lintian_failed=1
grep -v 'running with root privileges' "$work/lintian.log" || true
[[ -z ${lintian_failed:-} ]] || fail "lintian reports errors or warnings"

if ((failures)); then
    echo "deb check: $failures failure(s)" >&2
    exit 1
fi
step "ok: $(for f in "${all_debs[@]}"; do printf '%s (%s bytes) ' "$(basename "$f")" "$(stat -c %s "$f")"; done)"
