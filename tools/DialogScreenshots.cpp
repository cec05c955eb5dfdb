/*
 * Puts each dialog on screen just long enough to grab it as a PNG, while ScreenshotPrompter
 * answers questions at once and logs them to stderr. SaveDialogScreenshots owns its settings and
 * changes them between shots, calling SettingsLoaded() after each change so that the dialog
 * catches up before the grab. SaveSizeAndNameDialogScreenshots instead pictures the caller's
 * settings through the caller's prompter, and puts the screen scale in the file name.
 */
#include "tools/DialogScreenshots.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

#include "app/FormatDialog.h"
#include "app/LogoDialog.h"
#include "app/NameDialog.h"
#include "app/Prompter.h"
#include "app/SizeDialog.h"
#include "qt/FontList.h"
#include "settings/JobSettings.h"

namespace dravonel {

namespace {

void Tell(const char* kind, const QString& text) { std::fprintf(stderr, "prompt, %s: %s\n", kind, qPrintable(text)); }

}  // namespace

void ScreenshotPrompter::Message(QWidget*, const QString& text) { Tell("message", text); }

bool ScreenshotPrompter::Question(QWidget*, const QString& text) {
  Tell("question (yes)", text);
  return true;
}

void ScreenshotPrompter::Error(QWidget*, const QString& text) { Tell("error", text); }

void ScreenshotPrompter::Overwrite(QWidget*, OverwriteState& state, const QString& target, bool) {
  Tell("overwrite (no)", target);
  // The answer goes back through `state`, as there is no return value; 0 is the "no" that is
  // logged.
  state.OverwriteAnswer = 0;
}

namespace {

// Leaves the window shown, so one dialog can be shot in several states; the caller hides it after
// the last. Pending events are run first, so that the grab sees the updated layout.
bool Save(QWidget* window, const QString& file) {
  window->show();
  QApplication::processEvents();
  return window->grab().save(file, "PNG");
}

QString Shoot(QDialog& dialog, const QString& folder, const QString& base) {
  dialog.show();
  const QPixmap picture = dialog.grab();
  dialog.hide();
  // Rounded to a whole number: a ratio of 1.25 gives 1 and the plain name, 1.5 gives 2 and "@2x".
  const long scale = std::lround(picture.devicePixelRatio());
  const QString file =
      QDir(folder).filePath(scale > 1 ? QStringLiteral("%1@%2x.png").arg(base).arg(scale) : base + ".png");
  return picture.save(file, "PNG") ? file : QString();
}

}  // namespace

bool SaveDialogScreenshots(const QString& folder) {
  QDir().mkpath(folder);
  const QDir dir(folder);
  ScreenshotPrompter prompter;
  JobSettings settings;
  bool ok = true;

  FormatDialog format(settings, prompter);
  const struct {
    OutputFormat f;
    const char* file;
  } panels[] = {{OutputFormat::Bmp, "format-bmp.png"},
                {OutputFormat::Jpg, "format-jpg.png"},
                {OutputFormat::Gif, "format-gif.png"},
                {OutputFormat::Png, "format-png.png"},
                {OutputFormat::Tif, "format-none.png"}};
  for (const auto& p : panels) {
    settings.Format = p.f;
    format.SettingsLoaded();  // the panel follows the format
    // Save stands before `&& ok`, so the remaining panels are still written after one fails.
    ok = Save(&format, dir.filePath(QLatin1String(p.file))) && ok;
  }
  format.hide();

  const QTemporaryDir noSettings;  // no SettingLog.dat is read or written
  // `noSettings` is declared before the dialog and so outlives it; its folder is removed only
  // afterwards.
  LogoDialog logo(settings, prompter, noSettings.path());
  logo.SetFontList(InstalledFontList());
  settings.SetTextLogoOn(true);
  logo.SettingsLoaded();
  logo.SetGroupsEnabled(false, true);
  ok = Save(&logo, dir.filePath(QStringLiteral("logo.png"))) && ok;
  settings.SetPictureLogoOn(true);
  settings.PictureLogoPathText = "/home/user/logo.png";
  settings.PictureLogoScaled = true;
  logo.SettingsLoaded();
  logo.SetGroupsEnabled(true, false);
  ok = Save(&logo, dir.filePath(QStringLiteral("logo-picture.png"))) && ok;
  logo.hide();
  return ok;
}

QStringList SaveSizeAndNameDialogScreenshots(const QString& folder, JobSettings& settings, Prompter& prompter) {
  QDir().mkpath(folder);
  SizeDialog size(settings, prompter);
  NameDialog name(settings, prompter);
  QStringList written;
  // Both shots are taken, size first, before the loop body runs; an empty name marks a failed
  // save.
  for (const QString& file : {Shoot(size, folder, QStringLiteral("size-dialog")),
                              Shoot(name, folder, QStringLiteral("name-dialog"))}) {
    if (!file.isEmpty()) written << file;
  }
  return written;
}

}  // namespace dravonel
