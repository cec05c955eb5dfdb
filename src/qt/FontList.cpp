/*
 * Builds the text logo's font names from Qt's font database and supplies the platform font behind
 * "Default".
 */
#include "qt/FontList.h"

#include <QFontDatabase>
#include <QStringList>
#include <algorithm>

namespace dravonel {

std::vector<std::string> InstalledFontList() {
  QStringList families = QFontDatabase::families();
  // Names differing only in case compare equal; the stable sort keeps them in the order Qt gave.
  std::stable_sort(families.begin(), families.end(),
                   [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  std::vector<std::string> out{"Default"};
  out.reserve(static_cast<size_t>(families.size()) + 1);
  for (const QString& f : families) out.push_back(f.toStdString());
  return out;
}

QFont DefaultLogoFont() { return QFontDatabase::systemFont(QFontDatabase::GeneralFont); }

}  // namespace dravonel
