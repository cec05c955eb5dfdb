#include <QtGlobal>

#include "app/AppInfo.h"

// The resource lives in a static library; its initialiser must be pulled in by hand.
static void InitIconResource() { Q_INIT_RESOURCE(icons); }

namespace dravonel {

QIcon AppIcon(const QString& name) {
  static const bool loaded = (InitIconResource(), true);
  Q_UNUSED(loaded);
  return QIcon(QStringLiteral(":/icons/%1.svg").arg(name));
}

}  // namespace dravonel
