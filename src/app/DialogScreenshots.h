#pragma once
#include <QString>

namespace dravonel {

// Saves a PNG of the format dialog once per settings panel (format-bmp.png,
// format-jpg.png, format-gif.png, format-png.png, format-none.png) and of the
// logo dialog (logo.png, text logo on; logo-picture.png, picture logo on) into
// `folder`, at the process's scale factor.  Needs a QApplication; shows the
// dialogs briefly, never modally, and asks nothing.  False when a file could
// not be written.
bool SaveDialogScreenshots(const QString& folder);

}  // namespace dravonel
