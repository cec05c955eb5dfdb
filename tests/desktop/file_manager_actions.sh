#!/usr/bin/env bash
# The file managers' actions as installed: `cmake --install` into a temporary
# prefix (with a space in it, so every path must be quoted), then
# - Dolphin's service menu: the "web" action's Exec line, %F made two pictures
#   (one with a space in its name), run as the file manager runs it;
# - the Nautilus script of the same action, its selection in
#   NAUTILUS_SCRIPT_SELECTED_FILE_PATHS: pictures in two folders, one named
#   with a leading '-', one with a line break;
# - dravonel-quick's counts in its notification, and no notification (and no
#   complaint) without notify-send;
# - the menu entry through desktop-file-validate, when it is installed.
# The web preset writes JPEGs whose longer side is 1600 pixels into "resized"
# beside the sources.
# Usage: file_manager_actions.sh CMAKE BUILD-DIR.  Exit 77 (skipped) without ImageMagick or python3.
set -euo pipefail
cmake=$1
build=$2
for tool in convert identify python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

prefix="$work/pre fix"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
  cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
menu="$prefix/share/kio/servicemenus/dravonel.desktop"
nautilus="$prefix/share/dravonel/nautilus-scripts"
[ -f "$menu" ] || { echo "FAIL: no service menu at $menu"; exit 1; }
# KDE Frameworks 5.85 and later ignore a service menu without it.
[ -x "$menu" ] || fail "the service menu is not executable"

# A stand-in notify-send that keeps what it was asked to show.
mkdir -p "$work/fake" "$work/home"
cat >"$work/fake/notify-send" <<'EOF'
#!/bin/sh
printf '%s\n' "$@" >>"$NOTIFIED"
EOF
chmod +x "$work/fake/notify-send"
# The installed pair, whatever the caller's environment names.
unset DRAVONEL_CLI
export PATH="$work/fake:$PATH" NOTIFIED="$work/notified" HOME="$work/home" XDG_STATE_HOME="$work/state"
export LANG=C.UTF-8

# Two pictures larger than the preset's 1600 pixels.
big() { convert -size "$1" gradient:navy-gold "$2"; }
mkdir -p "$work/photos" "$work/other" "$work/third"
big 2400x1800 "$work/photos/big one.png"
big 1000x3000 "$work/photos/tall.jpg"

# Checks that FOLDER/resized holds exactly one JPEG for each source base name
# given, with 1600 pixels on its longer side.
check_outputs() {
  local folder=$1 what=$2
  shift 2
  shopt -s nullglob
  local outputs=("$folder/resized"/*)
  [ "${#outputs[@]}" = "$#" ] || fail "$what: ${#outputs[@]} files in $folder/resized, expected $#: $(ls -A "$folder/resized" 2>&1)"
  local base matches
  for base in "$@"; do
    matches=("$folder/resized/$base"*)
    if ((${#matches[@]} != 1)) || [ ! -f "${matches[0]}" ]; then
      fail "$what: no output for '$base' in $folder/resized"
      continue
    fi
    local info
    info=$(identify -format '%m %w %h' "${matches[0]}" 2>&1) || { fail "$what: unreadable output ${matches[0]}"; continue; }
    read -r format width height <<<"$info"
    [ "$format" = JPEG ] || fail "$what: ${matches[0]} is $format, not JPEG"
    [ "$((width > height ? width : height))" = 1600 ] || fail "$what: ${matches[0]} is ${width}x${height}, not 1600 on its longer side"
  done
  shopt -u nullglob
}

# Runs a desktop entry's action as a file manager does: the Exec value read
# by freedesktop.org's desktop entry rules (string escapes, then quoted
# arguments), %F replaced by the files, the program started without a shell.
run_action() {
  python3 - "$@" <<'PY'
import os, subprocess, sys
entry, action, files = sys.argv[1], sys.argv[2], sys.argv[3:]
group, value = None, None
with open(entry, encoding="utf-8") as f:
    for line in f:
        line = line.rstrip("\n")
        if line.startswith("["):
            group = line
        elif group == "[Desktop Action %s]" % action and line.startswith("Exec="):
            value = line[len("Exec="):]
if value is None:
    sys.exit("no Exec for action %s in %s" % (action, entry))
escapes = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
text, i = "", 0
while i < len(value):
    if value[i] == "\\" and i + 1 < len(value) and value[i + 1] in escapes:
        text += escapes[value[i + 1]]; i += 2
    else:
        text += value[i]; i += 1
args, word, quoted, started, i = [], "", False, False, 0
while i < len(text):
    c = text[i]
    if quoted:
        if c == "\\" and i + 1 < len(text) and text[i + 1] in '"`$\\':
            word += text[i + 1]; i += 1
        elif c == '"':
            quoted = False
        else:
            word += c
    elif c == '"':
        quoted = started = True
    elif c == " ":
        if started: args.append(word)
        word, started = "", False
    else:
        word += c; started = True
    i += 1
if quoted:
    sys.exit("unbalanced quotes in Exec: %s" % value)
if started: args.append(word)
expanded = []
for a in args:
    if a == "%F":
        expanded += files
    elif "%" in a.replace("%%", ""):
        sys.exit("unexpected field code in Exec argument %r" % a)
    else:
        expanded.append(a.replace("%%", "%"))
sys.exit(subprocess.call(expanded))
PY
}

echo "-- Dolphin: the web action"
rm -f "$NOTIFIED"
run_action "$menu" web "$work/photos/big one.png" "$work/photos/tall.jpg" >"$work/out.log" 2>&1 || {
  cat "$work/out.log"; fail "the web action ended with an error"; }
check_outputs "$work/photos" "service menu" "big one" tall
grep -qx 'записано 2' "$NOTIFIED" 2>/dev/null || fail "notification: $(cat "$NOTIFIED" 2>/dev/null || echo none)"

echo "-- Dolphin: every action is there, in both languages"
python3 - "$menu" "$prefix/bin" <<'PY' || fail "the service menu's actions"
import sys
entry, bindir = sys.argv[1], sys.argv[2]
groups, group = {}, None
for line in open(entry, encoding="utf-8"):
    line = line.rstrip("\n")
    if line.startswith("["):
        group = groups.setdefault(line.strip("[]"), {})
    elif "=" in line and group is not None and not line.startswith("#"):
        key, value = line.split("=", 1)
        group[key] = value
head = groups["Desktop Entry"]
problems = []
if head.get("Type") != "Service" or "image/*" not in head.get("MimeType", "").split(";"):
    problems.append("the entry is no service menu for pictures")
for action in filter(None, head.get("Actions", "").split(";")):
    a = groups.get("Desktop Action " + action, {})
    if not a.get("Name") or not a.get("Name[en]") or bindir not in a.get("Exec", ""):
        problems.append("action %s: %r" % (action, a))
expected = {"open", "web", "email", "thumbs", "square"}
if set(filter(None, head.get("Actions", "").split(";"))) != expected:
    problems.append("actions %s, expected %s" % (head.get("Actions"), sorted(expected)))
for p in problems: print(p)
sys.exit(1 if problems else 0)
PY

echo "-- Nautilus: the web script"
rm -f "$NOTIFIED"
dashed="$work/other/-dash.png"
broken="$work/third/new
line.png"
big 1800x1200 "$dashed"
big 1700x1700 "$broken"
(cd "$work" && NAUTILUS_SCRIPT_SELECTED_FILE_PATHS="$dashed"$'\n'"$broken"$'\n' \
  "$nautilus/Уменьшить для веба") >"$work/out.log" 2>&1 || { cat "$work/out.log"; fail "the Nautilus script ended with an error"; }
check_outputs "$work/other" "Nautilus" "-dash"
check_outputs "$work/third" "Nautilus" "new
line"
grep -qx 'записано 2' "$NOTIFIED" 2>/dev/null || fail "notification: $(cat "$NOTIFIED" 2>/dev/null || echo none)"

echo "-- dravonel-quick: a missing file is counted; no notify-send is no complaint"
rm -f "$NOTIFIED"
mkdir -p "$work/fourth"
big 1700x1000 "$work/fourth/good.png"
rc=0
"$prefix/bin/dravonel-quick" web "$work/fourth/good.png" "$work/fourth/gone.png" >"$work/out.log" 2>&1 || rc=$?
[ "$rc" = 1 ] || fail "a missing file: exit status $rc, expected 1"
grep -q 'записано 1, с ошибками 1' "$NOTIFIED" 2>/dev/null || fail "notification: $(cat "$NOTIFIED" 2>/dev/null || echo none)"
# The tools the script uses, and no notify-send.
mkdir -p "$work/tools"
for t in bash dirname readlink mkdir mktemp cat grep tail rm; do ln -s "$(command -v "$t")" "$work/tools/$t"; done
rm -rf "$work/fourth/resized"
rc=0
env PATH="$work/tools" "$prefix/bin/dravonel-quick" web "$work/fourth/good.png" >"$work/out.log" 2>"$work/err.log" || rc=$?
[ "$rc" = 0 ] || fail "without notify-send: exit status $rc"
[ ! -s "$work/err.log" ] || fail "without notify-send: $(cat "$work/err.log")"
grep -qx 'Dravonel: записано 1' "$work/out.log" || fail "without notify-send: $(cat "$work/out.log")"
check_outputs "$work/fourth" "without notify-send" good

echo "-- the menu entry"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/dravonel.desktop" >"$work/validate.log" 2>&1 || true
  if grep -q 'error' "$work/validate.log"; then fail "desktop-file-validate: $(cat "$work/validate.log")"; fi
else
  echo "desktop-file-validate is not installed: the menu entry is not validated"
fi

[ $status = 0 ] && echo "file manager actions: the web action, the Nautilus script and the notifications as expected"
exit $status
