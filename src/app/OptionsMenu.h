#pragma once
// The "Параметры" menu: options kept in Dravonel.ini that the fixed windows
// have no room for.  Each switch and choice shows its option when the menu
// opens and changes it when picked; the options that need a value have a
// small window of their own, which the main window opens.

class QAction;
class QMenu;

namespace dravonel {

struct JobSettings;

// The entries that open a window of their own; the main window connects them.
struct OptionsMenuWindows {
  QAction* nameTemplate = nullptr;  // "Шаблон имени..."
  QAction* maxFileSize = nullptr;   // "Ограничить размер файла..."
};

// Fills `menu`.  Entries are found by object name: the PhotoOptions or
// BatchOptions field's name ("AutoOrient", ..., "NameTemplate", "MaxFileBytes"),
// and for the choices among several values the field's name with the value's
// word from Dravonel.ini: "ExtraOutput.none", ".webp", ".webp-lossless", ".avif"
// for the output format, "CustomFit.stretch", ".fit", ".fill", ".pad" and
// "Crop.centre", ".smart".  Each submenu is named as its field ("ExtraOutput",
// "CustomFit", "Crop").
OptionsMenuWindows BuildOptionsMenu(QMenu* menu, JobSettings& settings);

}  // namespace dravonel
