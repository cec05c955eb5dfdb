#!/usr/bin/env bash
# End to end under a real X server: start dravonel, pick three pictures and the
# destination through the real (Qt, non-native) dialogs, press Start, close the
# window with its close box; the outputs must equal dravonel-cli's with the
# Setting.dat the window wrote, byte for byte.  Then start it as a file manager
# does, `dravonel -platform xcb a.jpg "b c.png" folder/` (relative names, a Qt
# option among them): the source field (kept in SettingIst.dat) shows their
# folder, "Файл → Предпросмотр" opens the preview, whose picture on the screen
# is at least its minimum size and shows the pictures, and Start writes the two
# files and the folder's own pictures.
# Usage: end_to_end.sh DRAVONEL DRAVONEL-CLI.  Exit 77 (skipped) without
# xvfb-run, xdotool, xprop or ImageMagick.
set -euo pipefail
# The suite runs on Qt's offscreen platform; this test needs the real X server.
unset QT_QPA_PLATFORM
# Under LeakSanitizer, leave out what D-Bus and fontconfig keep until exit.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")/.." && pwd)/lsan.supp"
gui=$1
cli=$2
for tool in xvfb-run xdotool xprop convert import identify python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A portable copy: its settings files land beside it.
mkdir -p "$work/bin" "$work/D" "$work/out" "$work/cli-out"
cp "$gui" "$work/bin/dravonel"
convert -size 320x200 -seed 3 plasma:fractal "$work/D/a.png"
convert -size 200x320 gradient:navy-gold -quality 92 "$work/D/b.jpg"
convert rose: -resize 300% "$work/D/c.bmp"

# Sends WINDOW-ID the message a window manager's close box sends.
cat >"$work/close.py" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
x.XFlush.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
win = int(sys.argv[1])
e = Event()
e.xclient.type = 33  # ClientMessage: what a window manager's close box sends
e.xclient.window = win
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, win, 0, 0, ctypes.byref(e))
x.XFlush(d)
PY

# The steps both sessions take, each in its own X server.
cat >"$work/steps.sh" <<'INNER'
set -euo pipefail
export LANG=C.UTF-8
step() { echo "-- $*"; }
fail() { echo "FAIL: $*"; xdotool search --name . getwindowname %@ 2>/dev/null || true; exit 1; }
# Waits for the main window and finds its panel, the bottom 177 pixels (the menu bar is above it).
main_window() {
  wid=$(timeout 20 xdotool search --sync --name '^Dravonel v5.0$' | head -n1) || fail "no main window"
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  panel_x=$X
  panel_y=$((Y + HEIGHT - 177))
}
click() { xdotool mousemove --sync "$((panel_x + $1))" "$((panel_y + $2))" click 1; }
# The destination through its picker, typed.
pick_destination() {
  step "destination folder"
  click $((8 + 329 + 11)) $((80 + 22 + 11))
  sleep 1.5
  xdotool type --delay 20 "$1"
  sleep 0.3
  xdotool key Return
  sleep 0.3
  # A completion list may have taken the first Return.
  [ -f "$work/bin/SettingPol.dat" ] || { xdotool key Return; sleep 0.5; }
  [ -f "$work/bin/SettingPol.dat" ] || fail "destination not picked"
}
# Start, then wait for COUNT thumbnails in FOLDER.
start_and_wait() {
  step "start"
  click $((384 + 56)) $((124 + 11))
  for _ in $(seq 150); do
    [ "$(ls "$1" | wc -l)" -ge "$2" ] && ! ls "$1" | grep -qv '_thumb.jpg$' && break
    sleep 0.2
  done
  sleep 1
}
# The close box, and the program's end.
close_program() {
  step "close box"
  python3 "$work/close.py" "$wid"
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && { kill "$pid"; fail "the program did not end at the close box"; }
  wait "$pid" || fail "the program ended with an error"
}
INNER

cat >"$work/session.sh" <<'INNER'
set -euo pipefail
work=$1
source "$work/steps.sh"

"$work/bin/dravonel" >"$work/gui.log" 2>&1 &
pid=$!
step "main window"
main_window

step "source files"
click $((8 + 328 + 11)) $((8 + 22 + 11))
timeout 20 xdotool search --sync --name 'Выберите файл или файлы для обработки' >/dev/null || fail "no source dialog"
sleep 0.5
xdotool type --delay 20 "$work/D/"
xdotool key Return
sleep 0.5
xdotool type --delay 20 '"a.png" "b.jpg" "c.bmp"'
xdotool key Return
for _ in $(seq 50); do
  xdotool search --name 'Выберите файл или файлы для обработки' >/dev/null 2>&1 || break
  sleep 0.2
done
xdotool search --name 'Выберите файл или файлы для обработки' >/dev/null 2>&1 && fail "source dialog still open"

pick_destination "$work/out"
start_and_wait "$work/out" 3
close_program
INNER

xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/session.sh" "$work" || {
  echo "--- program output"; cat "$work/gui.log" 2>/dev/null || true; exit 1; }

status=0
[ "$(stat -c %s "$work/bin/Setting.dat" 2>/dev/null)" = 464 ] || { echo "FAIL: Setting.dat not written by the close box"; status=1; }
[ -f "$work/bin/SettingIst.dat" ] || { echo "FAIL: SettingIst.dat not written"; status=1; }
"$cli" -q --settings "$work/bin/Setting.dat" -o "$work/cli-out" "$work/D/a.png" "$work/D/b.jpg" "$work/D/c.bmp" || {
  echo "FAIL: dravonel-cli"; status=1; }
for f in a_thumb.jpg b_thumb.jpg c_thumb.jpg; do
  if ! cmp -s "$work/out/$f" "$work/cli-out/$f"; then
    echo "FAIL: $f differs from dravonel-cli's (or is missing)"; status=1
  fi
done
extra=$(ls "$work/out" | grep -v -x -e a_thumb.jpg -e b_thumb.jpg -e c_thumb.jpg || true)
[ -z "$extra" ] || { echo "FAIL: unexpected files in the destination: $extra"; status=1; }

# Started by a file manager: names relative to its folder, a space in one, a
# folder (its own pictures only; its sub-folder and its text file left out).
mkdir -p "$work/S/folder/sub" "$work/out2" "$work/cli-out2"
convert -size 240x160 gradient:red-blue "$work/S/a.jpg"
convert -size 160x240 -seed 5 plasma:fractal "$work/S/b c.png"
convert rose: "$work/S/folder/x.png"
convert -size 100x60 gradient:white-green "$work/S/folder/y.bmp"
convert rose: "$work/S/folder/sub/deep.png"
echo "not a picture" >"$work/S/folder/notes.txt"
# What the first start left behind must not pass for this start's pick.
rm -f "$work/bin/SettingIst.dat" "$work/bin/SettingPol.dat"

cat >"$work/session2.sh" <<'INNER'
set -euo pipefail
work=$1
source "$work/steps.sh"

cd "$work/S"
"$work/bin/dravonel" -platform xcb a.jpg "b c.png" folder/ >"$work/gui2.log" 2>&1 &
pid=$!
step "main window, started with files"
main_window

step "preview from the menu"
# "Файл" at the left of the menu bar; its first item is "Предпросмотр".
xdotool mousemove --sync "$((X + 20))" "$((Y + (HEIGHT - 177) / 2))" click 1
menu=
for _ in $(seq 50); do
  menu=$(xdotool search --onlyvisible --classname '^dravonel$' 2>/dev/null | grep -vx "$wid" | head -n1 || true)
  [ -n "$menu" ] && break
  sleep 0.1
done
[ -n "$menu" ] || fail "the menu did not open"
eval "$(xdotool getwindowgeometry --shell "$menu" | sed 's/^/menu_/')"
# Four items of equal height: the middle of the first.
xdotool mousemove --sync "$((menu_X + menu_WIDTH / 3))" "$((menu_Y + menu_HEIGHT / 8))" click 1
preview=$(timeout 20 xdotool search --sync --onlyvisible --name 'Предпросмотр' | head -n1) || fail "no preview window"
read -r min_w min_h < <(xprop -id "$preview" WM_NORMAL_HINTS |
  sed -n 's/.*program specified minimum size: \([0-9]*\) by \([0-9]*\).*/\1 \2/p') || true
[ -n "${min_h:-}" ] || fail "the preview tells no minimum size"
# The pictures come from a worker: wait (bounded) until the middle of the window shows them.
middle=0
for _ in $(seq 60); do
  sleep 0.25
  import -window "$preview" "$work/preview.png" 2>/dev/null || continue
  middle=$(convert "$work/preview.png" -gravity center -crop 50%x50%+0+0 +repage -format %k info:) || middle=0
  [ "$middle" -gt 64 ] && break
done
read -r shot_w shot_h colours < <(identify -format '%w %h %k\n' "$work/preview.png") || fail "no picture of the preview"
echo "preview on screen: ${shot_w}x${shot_h} (minimum ${min_w}x${min_h}), $colours colours, $middle in its middle"
[ "$shot_w" -ge "$min_w" ] && [ "$shot_h" -ge "$min_h" ] || fail "the preview is smaller than its minimum size"
# A blank or unpainted window has a handful of colours; the canvas alone is one grey without pictures.
[ "$colours" -gt 16 ] || fail "the preview window is blank"
[ "$middle" -gt 64 ] || fail "the preview shows no pictures"
python3 "$work/close.py" "$preview"
for _ in $(seq 50); do
  xdotool search --onlyvisible --name 'Предпросмотр' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --onlyvisible --name 'Предпросмотр' >/dev/null 2>&1 && fail "the preview did not close"

pick_destination "$work/out2"
start_and_wait "$work/out2" 4
close_program
INNER

xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/session2.sh" "$work" || {
  echo "--- program output"; cat "$work/gui2.log" 2>/dev/null || true; exit 1; }

# The source field: the folder of the first file named.
field=$(python3 -c 'import sys; b = open(sys.argv[1], "rb").read(); print(b[1:1 + b[0]].decode("cp1251"))' \
  "$work/bin/SettingIst.dat" 2>/dev/null) || field="(no SettingIst.dat)"
[ "$field" = "$work/S" ] || { echo "FAIL: the source field shows '$field', not $work/S"; status=1; }
"$cli" -q --settings "$work/bin/Setting.dat" -o "$work/cli-out2" "$work/S/a.jpg" "$work/S/b c.png" "$work/S/folder/x.png" \
  "$work/S/folder/y.bmp" || {
  echo "FAIL: dravonel-cli"; status=1; }
for f in a_thumb.jpg "b c_thumb.jpg" x_thumb.jpg y_thumb.jpg; do
  if ! cmp -s "$work/out2/$f" "$work/cli-out2/$f"; then
    echo "FAIL: started with files: $f differs from dravonel-cli's (or is missing)"; status=1
  fi
done
extra=$(ls "$work/out2" | grep -v -x -e a_thumb.jpg -e "b c_thumb.jpg" -e x_thumb.jpg -e y_thumb.jpg || true)
[ -z "$extra" ] || { echo "FAIL: started with files: unexpected files in the destination: $extra"; status=1; }

[ $status = 0 ] && echo "end to end: three outputs identical to dravonel-cli's, Setting.dat written; started with two files and a folder, their four pictures; the preview opened from the menu, drawn"
exit $status
