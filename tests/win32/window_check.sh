#!/usr/bin/env bash
# Drives velmor-rle-codec.exe under wine64 on a private Xvfb display, as a
# user would: the window's place and size, a decompress in the data group
# through the real Open and Save dialogs (a Cyrillic file name included), the
# information box, the report on the clipboard as Unicode text, the output
# file's bytes, and then a bad Offset, whose error box leaves the window
# working: Space and Enter on its focused button click it.
#   bash tests/win32/window_check.sh BUILD_DIR
# BUILD_DIR is a Windows build folder (windows-cross); the wine prefix and the
# screenshots go into BUILD_DIR/window-check.
set -euo pipefail

[[ $# -eq 1 ]] || { echo "usage: bash tests/win32/window_check.sh BUILD_DIR" >&2; exit 2; }
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "$1" && pwd)
exe=$build/src/win32/velmor-rle-codec.exe
[[ -f $exe ]] || { echo "window check: $exe is missing" >&2; exit 1; }

work=$build/window-check
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
title='^VELMOR RLE CODEC$'
mkdir -p "$work"
bash "$root/tools/wine-prefix.sh" "$work/prefix"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

fail() {
    echo "window check: FAILED: $*" >&2
    shot failure
    exit 1
}
step() { echo "window check: $*"; }
shot() { [[ -n ${DISPLAY:-} ]] && import -window root "$work/$1.png" 2>/dev/null || true; }

xvfb_pid=
app_pid=
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -f "$work/display"
}
trap cleanup EXIT

# Xvfb picks a free display itself and names it once it is listening.
rm -f "$work/display"
mkfifo "$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 60 display <"$work/display" || fail "Xvfb did not start"
export DISPLAY=:$display
step "Xvfb on $DISPLAY"

# One wine server for the whole check, so that every wine process (and the
# clipboard between them) shares it.
"$wineserver" -p

# The window's test program, where the build has one: it needs a display too.
unit=$build/tests/win32/win32_window_test.exe
if [[ -f $unit ]]; then
    step "running the window's test program"
    "$wine" "$unit" || fail "win32_window_test.exe"
else
    step "skipped the window's test program: $build has no tests/win32/win32_window_test.exe"
fi

# Waits (up to 60 s) until a window whose name matches $1 is visible; prints
# its id.
wait_window() {
    { timeout 60 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null || true; } | head -n 1
}
# Waits until no visible window's name matches $1, half a second on end: a
# search can miss a window for a moment while others are mapped.
wait_gone() {
    local deadline=$((SECONDS + 60)) absent=0
    while ((absent < 5)); do
        if xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; then
            absent=0
            ((SECONDS < deadline)) || fail "window '$1' stays open"
        else
            absent=$((absent + 1))
        fi
        sleep 0.1
    done
}
# Waits until a visible window named $1 other than window $2 shows; prints
# its id.
wait_other() {
    local deadline=$((SECONDS + 60)) id
    while ((SECONDS < deadline)); do
        for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
            [[ $id != "$2" ]] && { echo "$id"; return; }
        done
        sleep 0.1
    done
    fail "no second window named '$1'"
}
# Waits until window $1 is no longer visible.
wait_gone_id() {
    local deadline=$((SECONDS + 60))
    while xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; do
        ((SECONDS < deadline)) || fail "window $1 stays open"
        sleep 0.1
    done
}
# Clicks the middle of a control of the main window, given in the window's
# client coordinates (the place it has in the layout).
click_at() {
    local x y
    eval "$(xdotool getwindowgeometry --shell "$form")"
    x=$((X + client_left + $1))
    y=$((Y + client_top + $2))
    xdotool mousemove --sync "$x" "$y" click 1
}
# Replaces the text of the entry at client coordinates ($1, $2) with $3.
set_entry() {
    click_at "$1" "$2"
    xdotool key --clearmodifiers ctrl+a BackSpace
    xdotool type --delay 40 "$3"
}
# Gives the X focus to window $1 and presses key $2 there.
press_in() {
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    xdotool key "$2"
}
# Waits for the dialog named $1, types the Windows path $2 into its file
# name box (which has the focus), pastes $3 after it, and accepts the name.
# Letters beyond ASCII come through the clipboard: xdotool types them by
# remapping a spare key for a moment, and under load wine reads that key only
# after it has been mapped back, losing the letter.
choose_file() {
    local dialog
    dialog=$(wait_window "$1")
    [[ -n $dialog ]] || fail "no dialog '$1'"
    xdotool windowfocus --sync "$dialog"
    xdotool key ctrl+a BackSpace
    xdotool type --delay 40 "$2"
    if [[ -n ${3:-} ]]; then
        printf '%s' "$3" | xclip -selection clipboard -t UTF8_STRING -i
        xdotool key ctrl+v
    fi
    xdotool key Return
    # Under load wine can drop the key while it still reads the typed name:
    # a dialog that stays open is given Enter again, up to three times.
    local tries=1 waited=0
    while xwininfo -id "$dialog" 2>/dev/null | grep -q IsViewable; do
        sleep 0.1
        waited=$((waited + 1))
        if ((waited >= 100)); then
            ((tries < 3)) || fail "dialog '$1' stays open"
            xdotool windowfocus --sync "$dialog" 2>/dev/null || true
            xdotool key Return
            tries=$((tries + 1))
            waited=0
        fi
    done
    wait_gone "$1"
}

# The files: a 4-byte packed block (a literal packet of "ABC") at offset 5
# inside a larger file with a Cyrillic name.
data=$WINEPREFIX/drive_c/velmor
rm -rf "$data"
mkdir -p "$data"
printf 'JUNK!\x02ABCtail' >"$data/архив.bin"
folder='C:\velmor\'

step "starting the program"
"$wine" "$exe" &
app_pid=$!
form=$(wait_window "$title")
[[ -n $form ]] || fail "the window did not appear"

# The outer rectangle: wine draws the frame itself, so the X window is the
# whole outer rectangle.
eval "$(xwininfo -id "$form" | awk -F: '
    /Absolute upper-left X/ {print "ox=" $2+0}
    /Absolute upper-left Y/ {print "oy=" $2+0}
    /Width/ {print "ow=" $2+0}
    /Height/ {print "oh=" $2+0}')"
[[ "$ox,$oy,$ow,$oh" == "252,164,327,480" ]] || fail "outer rectangle $ox,$oy ${ow}x$oh, not 252,164 327x480"
step "outer rectangle 252,164 327x480"
# The client area's offset in the outer rectangle: the frame's border and the
# caption bar, from the system's metrics for a resizable window.
client_left=$(( (ow - 327) + 4 ))
client_top=$(( 4 + 19 ))
shot window

# Decompress in the data group: Offset $5, Size 3.
set_entry 132 42 '$5'
set_entry 132 74 '3'
click_at 128 172 # Button4, "Decompress" of "Work with Data"

choose_file '^Open$' "$folder" 'архив.bin'
choose_file '^Save As$' "${folder}out.bin"

box=$(wait_window '^Information$')
[[ -n $box ]] || fail "no information box"
shot information
step "information box shown"

expected=$'Размер архива - 4 байт\nАрхив находятся в интервале - $000005 - $000008'
clip=$(timeout 20 xclip -o -selection clipboard -t UTF8_STRING | tr -d '\r') || fail "nothing on the clipboard"
[[ $clip == "$expected" ]] || fail "clipboard holds '$clip', not '$expected'"
step "clipboard holds the report as Unicode text"

press_in "$box" Return
wait_gone '^Information$'
[[ $(od -An -tx1 "$data/out.bin" | tr -d ' \n') == 414243 ]] ||
    fail "out.bin holds $(od -An -tx1 "$data/out.bin"), not 41 42 43"
step "output file holds 41 42 43"

# A bad Offset: the error box comes, and after it the window still works.
# The Open dialog offers the last file name, which Enter takes.
set_entry 132 42 '$zz'
click_at 128 172
dialog=$(wait_window '^Open$')
[[ -n $dialog ]] || fail "no Open dialog"
shot open-again
press_in "$dialog" Return
wait_gone '^Open$'
error_box=$(wait_other "$title" "$form")
shot error
step "error box shown"
press_in "$error_box" Return
wait_gone_id "$error_box"
# Back in the window, the focus is on Decompress again, and Space or Enter
# clicks it.
for key in space Return; do
    press_in "$form" "$key"
    dialog=$(wait_window '^Open$')
    [[ -n $dialog ]] || fail "$key on the focused Decompress opens no dialog"
    press_in "$dialog" Escape
    wait_gone '^Open$'
done
step "the window carries on after the error box"

# Alt+F4 closes the window, which ends the program.
press_in "$form" alt+F4
status=0
timeout 60 tail --pid="$app_pid" -f /dev/null || fail "the program does not end when its window closes"
wait "$app_pid" || status=$?
app_pid=
((status == 0)) || fail "the program ended with status $status"
step "passed"
