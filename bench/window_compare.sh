#!/usr/bin/env bash
# The window's run against dravonel-cli's on the same work: COUNT 12-megapixel
# photos with the window's default options, timed in the window from the click
# on Start to the end of the last file (dravonel-responsiveness --files, which
# also prints the longest time the window's event loop waited), then by
# dravonel-cli --settings with the Setting.dat the window wrote.  The outputs
# of the two must be the same bytes.
#
#   bash bench/window_compare.sh [BUILD_DIR] [COUNT]
set -euo pipefail
build=$(readlink -f "${1:-build}")
count=${2:-24}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/window" "$work/cli"
for i in $(seq 1 4); do convert -size 4000x3000 -seed "$i" plasma:fractal -quality 90 "$work/in/s$i.jpg"; done
for i in $(seq 1 "$count"); do cp "$work/in/s$(( (i - 1) % 4 + 1 )).jpg" "$work/in/p$(printf %03d "$i").jpg"; done
rm "$work/in"/s*.jpg
echo "window (under xvfb-run when it is installed):"
xvfb=(); command -v xvfb-run >/dev/null && xvfb=(xvfb-run -a -s "-screen 0 1280x900x24")
"${xvfb[@]}" "$build/dravonel-responsiveness" --files "$work/window" "$work/in"/*.jpg
rm -f "$work/window/Dravonel.ini"
mv "$work/window/Setting.dat" "$work/Setting.dat"
start=$(date +%s.%N)
"$build/dravonel-cli" -q --settings "$work/Setting.dat" -o "$work/cli" "$work/in"/*.jpg
end=$(date +%s.%N)
echo "dravonel-cli: $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }') s (with its start-up)"
diff -r "$work/window" "$work/cli" && echo "outputs identical"
