#pragma once
// The "Параметры" menu: switches kept in Dravonel.ini that the fixed windows
// have no room for.  Each entry shows its option when the menu opens and
// changes it when picked.

class QMenu;

namespace dravonel {

struct JobSettings;

// Fills `menu`.  Entries are found by object name: the PhotoOptions or
// BatchOptions field's name ("AutoOrient", ...), and "ExtraOutput.none", ".webp",
// ".webp-lossless", ".avif" for the output format entries.
void BuildOptionsMenu(QMenu* menu, JobSettings& settings);

}  // namespace dravonel
