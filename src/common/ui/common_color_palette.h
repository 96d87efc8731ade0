#pragma once

#include "common/ui/ov_widget.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>

#include <functional>
#include <optional>

// One round swatch of the palette: a button, so a screen reader names it ("颜色 #2196F3")
// and tells whether it is the selected one.
class CommonColorSwatch final : public QAbstractButton {
  Q_OBJECT

 public:
  CommonColorSwatch(Engine& engine, QWidget* parent);
  void setColor(const QColor& color);
  [[nodiscard]] const QColor& color() const { return _color; }
  // The "+" that opens the custom-colour dialog instead of a colour.
  void setCustom(bool custom) { _custom = custom; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Engine& _engine;
  QColor _color;
  bool _custom = false;
};

// The preset colours as a wrapping row of swatches, a colour outside them as one
// more swatch, and "+" for a custom colour. A pick selects the colour and calls
// `onChanged` once; a disabled palette (QWidget::setEnabled) reacts to nothing.
class CommonColorPalette final : public OvWidget {
  Q_OBJECT

 public:
  using CustomDialog =
      std::function<void(QWidget* context, const QColor& initial, std::function<void(std::optional<QColor>)> done)>;
  static constexpr int kCell = 36, kGap = 4;

  CommonColorPalette(Engine& engine, QColor selectedColor, std::function<void(const QColor&)> onChanged,
                     QWidget* parent = nullptr);

  // The nineteen presets, in their order.
  [[nodiscard]] static const QList<QColor>& presetColors();
  // Whether a swatch of `color` takes an outline (light colours, and near-black ones on a dark theme).
  [[nodiscard]] static bool needsOutline(const QColor& color, bool darkTheme);

  [[nodiscard]] const QColor& selectedColor() const { return _selected; }
  // The owner shows another colour: the check mark (and the extra swatch) follow it.
  void setSelectedColor(const QColor& color);
  // How "+" asks for a custom colour (the custom-colour dialog by default).
  void setCustomDialog(CustomDialog dialog) { _customDialog = std::move(dialog); }

  // The swatches shown (19, or 20 with a colour outside the presets), then "+".
  [[nodiscard]] QList<CommonColorSwatch*> swatches() const;
  [[nodiscard]] CommonColorSwatch* customButton() const { return _custom; }
  // The cell of the index-th button for a width, flowing left to right and wrapping.
  [[nodiscard]] static QRect cellRect(int index, int width);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void pick(const QColor& color);
  void openCustomDialog();
  void placeButtons();
  [[nodiscard]] int buttonCount() const;

  QColor _selected;
  std::function<void(const QColor&)> _onChanged;
  QList<CommonColorSwatch*> _presets;
  CommonColorSwatch* _extra;  // a selected colour that no preset has
  CommonColorSwatch* _custom;
  CustomDialog _customDialog;
};
