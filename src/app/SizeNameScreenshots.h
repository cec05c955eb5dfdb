#pragma once
#include <QString>
#include <QStringList>

namespace dravonel {

struct JobSettings;
class Prompter;

// Saves a picture of the size dialog and of the name dialog over `settings`
// into `folder` as "size-dialog.png" and "name-dialog.png" ("…@2x.png" when the
// screen's scale is 2, as with QT_SCALE_FACTOR=2).  Returns the files written;
// a file that could not be written is left out.
QStringList SaveSizeAndNameDialogScreenshots(const QString& folder, JobSettings& settings, Prompter& prompter);

}  // namespace dravonel
