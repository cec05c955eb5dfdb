#!/usr/bin/env bash
# A PNG of every window (main, About, overwrite, the four option dialogs, the
# name template, file size and output variants windows of "Параметры", the
# preview side by side and split, the file list after a run of a few pictures
# made on the spot, and that run's summary) at scale 1 and 2, under build/screenshots: main-1x.png,
# main-2x.png, ...; the same in English under build/screenshots/en.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x build/dravonel-screenshots ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j2 --target dravonel-screenshots
fi
out=build/screenshots
mkdir -p "$out"
for scale in 1 2; do
  QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=$scale build/dravonel-screenshots "$out" "-${scale}x"
  QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=$scale build/dravonel-screenshots --lang en "$out/en" "-${scale}x"
done
