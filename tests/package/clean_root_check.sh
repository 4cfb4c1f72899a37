#!/usr/bin/env bash
# Installs the Debian packages from BUILD_DIR with `apt install ./….deb` on a
# clean Debian 12 (a minimal root made by debootstrap), then starts both
# programs there by name: velmor-rle round-trips a few bytes, the window runs
# on Qt's offscreen platform until it is stopped; the shared library is known
# to the dynamic loader, and the workbench page is in /usr/share/velmor/workbench
# with the size it has in the package. Debian's python3 imports the module
# velmor, and a C program (tests/package/c_consumer) builds against the
# installed velmor-dev with pkg-config and with find_package(velmor), linked
# with the shared library and with the static one, and runs (with Debian's
# gcc, g++, cmake and pkgconf installed beside the packages).
#   bash tests/package/clean_root_check.sh BUILD_DIR
# Needs root and Debian's mirror (VELMOR_DEBIAN_MIRROR, deb.debian.org by
# default). The minimal root is made once (about a minute, 210 MB) in
# BUILD_DIR/clean-root/base and copied for each run; the packages that apt
# fetches for it are kept in BUILD_DIR/clean-root/archives, so that a rerun
# downloads only the package lists. Packages whose files and control fields
# are those of the last packages that passed are not installed again.
set -euo pipefail

[[ $# -eq 1 ]] || { echo "usage: bash tests/package/clean_root_check.sh BUILD_DIR" >&2; exit 2; }
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "$1" && pwd)
[[ $(id -u) -eq 0 ]] || { echo "clean root check: needs root (debootstrap, chroot)" >&2; exit 1; }
version=$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' "$root/CMakeLists.txt" | head -1)
arch=$(dpkg --print-architecture)
mirror=${VELMOR_DEBIAN_MIRROR:-http://deb.debian.org/debian}
cache=$build/clean-root
base=$cache/base
run=$cache/run
step() { echo "clean root check: $*"; }

packages=(velmor libvelmor1 velmor-dev python3-velmor)
debs=()
for p in "${packages[@]}"; do debs+=("$build/${p}_${version}_${arch}.deb"); done
page_size=$(dpkg-deb -c "${debs[0]}" | awk '$6 == "./usr/share/velmor/workbench/index.html" {print $3}')
[[ -n $page_size ]] || { echo "clean root check: FAILED: velmor holds no workbench page" >&2; exit 1; }
contents=$( (for deb in "${debs[@]}"; do dpkg-deb -f "$deb"; dpkg-deb -I "$deb" md5sums; done
    cat "$0" "$root"/tests/package/c_consumer/*) | sha256sum)
if [[ -f $cache/passed && $(cat "$cache/passed") == "$contents" ]]; then
    step "ok: the same packages passed before"
    exit 0
fi

if [[ ! -f $cache/base.done ]]; then
    step "making a minimal Debian 12 root with debootstrap from $mirror"
    rm -rf "$base"
    mkdir -p "$cache"
    debootstrap --variant=minbase bookworm "$base" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
        { tail -20 "$cache/debootstrap.log" >&2; exit 1; }
    touch "$cache/base.done"
fi

rm -rf "$run"
cp -a "$base" "$run"
trap 'rm -rf "$run"' EXIT
cp /etc/resolv.conf "$run/etc/resolv.conf"
mkdir -p "$cache/archives"
find "$cache/archives" -name '*.deb' -exec cp -t "$run/var/cache/apt/archives" {} +
cp "${debs[@]}" "$run/tmp/"
mkdir -p "$run/tmp/c_consumer"
cp "$root"/tests/package/c_consumer/* "$run/tmp/c_consumer/"

in_root() { chroot "$run" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
local_debs=$(printf './%s ' "${debs[@]##*/}")
step "apt install $local_debs"
if ! { in_root apt-get update -q &&
    in_root sh -c "cd /tmp && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        -o Dpkg::Options::=--force-unsafe-io $local_debs gcc g++ libc6-dev cmake make pkgconf"; } \
    >"$cache/apt.log" 2>&1; then
    tail -30 "$cache/apt.log" >&2
    echo "clean root check: FAILED: apt cannot install the packages" >&2
    exit 1
fi
find "$run/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec cp -n -t "$cache/archives" {} +
grep -E '^[0-9]+ upgraded' "$cache/apt.log"

# Both programs by name, from a login-like environment of the clean root.
if ! in_root env PAGE_SIZE="$page_size" sh -ec '
    cd /tmp
    velmor-rle --version | head -1
    printf AAAAB > in.bin
    velmor-rle compress in.bin in.pak
    velmor-rle decompress --quiet --size 5 in.pak out.bin
    cmp in.bin out.bin
    # dpkg ran ldconfig for the shared library.
    ldconfig -p | grep -q "libvelmor\.so\.1 " || { echo "ldconfig does not list libvelmor.so.1"; exit 1; }
    page=/usr/share/velmor/workbench/index.html
    [ "$(stat -c %s "$page" 2>/dev/null)" = "$PAGE_SIZE" ] ||
        { echo "$page is missing or not of $PAGE_SIZE bytes"; exit 1; }
    mkdir -m 700 /tmp/xdg
    status=0
    XDG_RUNTIME_DIR=/tmp/xdg QT_QPA_PLATFORM=offscreen timeout 5 velmor-rle-codec || status=$?
    # 124: still running when timeout stopped it.
    [ "$status" -eq 124 ] || { echo "velmor-rle-codec ended with status $status"; exit 1; }
    echo "velmor-rle-codec started"
'; then
    echo "clean root check: FAILED: the installed programs do not start" >&2
    exit 1
fi

# The library for other programs: Python, and C through pkg-config and CMake.
if ! in_root env VERSION="$version" sh -ec '
    cd /tmp/c_consumer
    python3 -c "import velmor; assert velmor.decompress(velmor.compress(b\"AAAAB\"), 5) == b\"AAAAB\"; print(\"import velmor:\", velmor.__version__)"
    cc -Wall -Werror main.c $(pkg-config --cflags --libs velmor) -o shared
    cc -Wall -Werror -static main.c $(pkg-config --static --cflags --libs velmor) -o static
    cmake -S . -B build >/dev/null
    cmake --build build >/dev/null
    for program in ./shared ./static build/c_consumer_shared build/c_consumer_static; do
        [ "$($program)" = "c consumer: ok $VERSION" ] || { echo "$program does not run"; exit 1; }
    done
    ldd ./static >/dev/null 2>&1 && { echo "./static is not static"; exit 1; }
    ldd build/c_consumer_static | grep -q libvelmor && { echo "c_consumer_static needs libvelmor.so"; exit 1; }
    ldd ./shared | grep -q "libvelmor\.so\.1 => /" || { echo "./shared does not load libvelmor.so.1"; exit 1; }
    echo "c consumer: pkg-config and find_package(velmor), shared and static: ok"
'; then
    echo "clean root check: FAILED: the library does not serve a Python or C program" >&2
    exit 1
fi
echo "$contents" >"$cache/passed"
step "ok"
