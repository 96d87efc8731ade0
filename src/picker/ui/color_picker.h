#pragma once

#include "common/ui/color_dot_row.h"
#include "common/ui/ov_widget.h"

#include <QColor>
#include <QList>

#include <functional>
#include <optional>

class OvModalDialog;

struct ColorPickerOptions {
  std::optional<QColor> initColor;               // blue when absent
  std::optional<QList<QColor>> availableColors;  // the default palette when absent
};

// The colour dialog: a grid of dots, "清除颜色" and "保存".
class ColorPicker final {
 public:
  using Options = ColorPickerOptions;
  static OvModalDialog* show(Engine& engine, QWidget* context, std::function<void(const QColor&)> onSelect,
                             std::function<void()> onClear, Options options = {});
};

// The compact row of colour dots with "+" for a custom colour.
class ColorPickerRow final : public OvWidget {
  Q_OBJECT

 public:
  using CustomDialog = std::function<void(QWidget* context, const QColor& initial, std::function<void(std::optional<QColor>)>)>;
  static constexpr int kWidth = colordotrow::kWidth;

  ColorPickerRow(Engine& engine, QColor selectedColor, std::function<void(const QColor&)> onColorChanged,
                 QWidget* dialogContext, QWidget* parent = nullptr);

  [[nodiscard]] const QList<QColor>& colors() const { return _colors; }
  [[nodiscard]] const QColor& selectedColor() const { return _selected; }
  // The owner shows the row again with another colour: the mark follows it.
  void setSelectedColor(const QColor& color);
  // How "+" asks for a custom colour (the custom-colour dialog by default).
  void setCustomDialog(CustomDialog dialog) { _customDialog = std::move(dialog); }
  [[nodiscard]] QRect dotRect(int index) const;  // index == colors().size() is "+"
  void tapDot(int index);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  [[nodiscard]] int perLine() const;

  QList<QColor> _colors;
  QColor _selected;
  int _keyed = 0;  // the dot (or "+") the keys are on
  std::function<void(const QColor&)> _onColorChanged;
  QWidget* _dialogContext;
  CustomDialog _customDialog;
};
