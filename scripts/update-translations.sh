#!/usr/bin/env bash
# Collects every text marked for translation under src/ into the kept English
# translation (translations/dravonel_en.ts), or into the .ts file given as the
# first argument.  New texts arrive unfinished; texts gone from the sources are
# dropped.  Usage: scripts/update-translations.sh [TS-FILE]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
ts="${1:-$root/translations/dravonel_en.ts}"
lupdate="${LUPDATE:-}"
if [ -z "$lupdate" ]; then
  for candidate in /usr/lib/qt6/bin/lupdate "$(command -v lupdate6 || true)" "$(command -v lupdate || true)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then lupdate=$candidate; break; fi
  done
fi
[ -n "$lupdate" ] || { echo "lupdate (Qt 6) not found" >&2; exit 2; }
# The core marks its texts with DRAVONEL_TRANSLATABLE(context, text).
exec "$lupdate" -no-obsolete -locations none -source-language ru -target-language en \
  -extensions h,cpp -tr-function-alias QT_TRANSLATE_NOOP+=DRAVONEL_TRANSLATABLE \
  "$root/src" -ts "$ts"
