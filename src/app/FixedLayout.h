#pragma once
#include <QFont>
#include <QLabel>
#include <QRadioButton>
#include <QString>
#include <QWidget>
#include <string_view>

namespace dravonel {

// The option dialogs are laid out at fixed places, in pixels of a 96-dpi
// screen; Qt scales them whole on high-density screens.

// Arial 11 px: Liberation Sans has Arial's metrics.
inline QFont DialogFont() {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(11);
  return f;
}

template <typename W>
W* Place(W* widget, int left, int top, int width, int height) {
  widget->setGeometry(left, top, width, height);
  return widget;
}

// A label at its place, as wide as its text; the text is shown as written,
// blanks included.
inline QLabel* PlaceLabel(const QString& text, QWidget* parent, int left, int top) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->move(left, top);
  label->adjustSize();
  return label;
}

// In a group of choices only the chosen one is a Tab stop, so Tab leaves the
// group; the arrow keys move among its choices.
template <typename Range>
void OneTabStopPerGroup(const Range& choices) {
  auto update = [choices] {
    for (QRadioButton* b : choices) b->setFocusPolicy(b->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
  };
  for (QRadioButton* b : choices) QObject::connect(b, &QRadioButton::toggled, b, update);
  update();
}

inline QString Utf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace dravonel
