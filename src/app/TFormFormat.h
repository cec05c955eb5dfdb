#pragma once
#include <QGroupBox>
#include <array>

#include "app/OptionDialog.h"

class QComboBox;
class QLabel;
class QRadioButton;
class QSlider;

namespace dravonel {

// The frame "Форматы файлов": reports pointer motion over its own surface,
// not over the choices on it.
class FormatGroupBox final : public QGroupBox {
  Q_OBJECT
 public:
  FormatGroupBox(const QString& title, QWidget* parent);
 signals:
  void SurfaceMouseMove();

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
};

// "Формат файла"
class TFormFormat final : public OptionDialog {
  Q_OBJECT
 public:
  TFormFormat(JobSettings& settings, Prompter& prompter, QWidget* parent = nullptr);
  // The main window's opening rule: groups "Корректировка чёткости" and
  // "Выберите фильтр" are disabled when the size rule is NoResize.
  void SetResizeGroupsEnabled(bool enabled);
  // Setting.dat was read into the model: show it now, so that the track bars'
  // tooltips follow a load even before the dialog is first opened.
  void SettingsLoaded() { LoadFromSettings(); }

 protected:
  void LoadFromSettings() override;
  void ApplyToSettings() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void GroupBox1MouseMove();
  void TrackBar1Change(int value);
  void TrackBar2Change(int value);
  void BuildPanels(QWidget* panel);
  // Each change reaches the model at once.
  void FormatChosen();
  void GifBoxEdited(QComboBox* box, int32_t& field, const QString& text);

  FormatGroupBox* GroupBox1 = nullptr;
  std::array<QRadioButton*, 9> formatButtons_{};  // in keyboard order
  QGroupBox* GroupBoxFilter = nullptr;
  QGroupBox* GroupBoxChetk = nullptr;
  QComboBox* ComboBoxFilter = nullptr;
  QSlider* TrackBarChetk = nullptr;
  QGroupBox* GroupBoxBMP = nullptr;
  QGroupBox* GroupBoxJPG = nullptr;
  QGroupBox* GroupBoxGIF = nullptr;
  QGroupBox* GroupBoxPNG = nullptr;
  QGroupBox* GroupBoxNoSettings = nullptr;
  std::array<QRadioButton*, 6> bmpButtons_{};  // 1, 4, 8, 16, 24, 32 bits
  QSlider* TrackBar1 = nullptr;
  QSlider* TrackBar2 = nullptr;
  QComboBox* ComboBoxGIFDither = nullptr;
  QComboBox* ComboBoxGIFCompr = nullptr;
  QComboBox* ComboBoxGIFRedaction = nullptr;
};

}  // namespace dravonel
