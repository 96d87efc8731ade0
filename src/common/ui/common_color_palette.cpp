#include "common/ui/common_color_palette.h"

#include "common/color_palettes.h"
#include "common/ui/custom_color_picker_dialog.h"
#include "common/ui/material_icon.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QPainter>
#include <QPointer>

namespace {
constexpr double kSwatchDiameter = 32, kMarkSize = 18;
}

CommonColorSwatch::CommonColorSwatch(Engine& engine, QWidget* parent) : QAbstractButton(parent), _engine(engine) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(CommonColorPalette::kCell, CommonColorPalette::kCell);
  setFocusPolicy(Qt::TabFocus);
}

void CommonColorSwatch::setColor(const QColor& color) {
  _color = color;
  setAccessibleName(QStringLiteral("颜色 #") + color.name(QColor::HexRgb).mid(1).toUpper());
  update();
}

void CommonColorSwatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(0.38);
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  const QRectF circle(QRectF(rect()).center() - QPointF(kSwatchDiameter / 2, kSwatchDiameter / 2),
                      QSizeF(kSwatchDiameter, kSwatchDiameter));
  const QRectF mark(circle.center() - QPointF(kMarkSize / 2, kMarkSize / 2), QSizeF(kMarkSize, kMarkSize));
  if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
    p.setPen(QPen(s.primary, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
  if (_custom) {
    p.setPen(QPen(s.outlineVariant, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    paintMaterialIcon(p, QStringLiteral("add"), mark, s.onSurfaceVariant);
    return;
  }
  const bool outlined = CommonColorPalette::needsOutline(_color, s.isDark());
  p.setPen(outlined ? QPen(s.outlineVariant, 1) : Qt::NoPen);
  p.setBrush(_color);
  p.drawEllipse(outlined ? circle.adjusted(0.5, 0.5, -0.5, -0.5) : circle);
  if (isChecked()) paintMaterialIcon(p, QStringLiteral("check"), mark, ColorPalettes::isDark(_color) ? Qt::white : Qt::black);
}

CommonColorPalette::CommonColorPalette(Engine& engine, QColor selectedColor,
                                       std::function<void(const QColor&)> onChanged, QWidget* parent)
    : OvWidget(engine, parent), _onChanged(std::move(onChanged)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  for (const QColor& c : presetColors()) {
    auto* swatch = new CommonColorSwatch(engine, this);
    swatch->setColor(c);
    connect(swatch, &QAbstractButton::clicked, this, [this, swatch] { pick(swatch->color()); });
    _presets << swatch;
  }
  _extra = new CommonColorSwatch(engine, this);
  connect(_extra, &QAbstractButton::clicked, this, [this] { pick(_extra->color()); });
  _custom = new CommonColorSwatch(engine, this);
  _custom->setCustom(true);
  _custom->setCheckable(false);
  _custom->setToolTip(QStringLiteral("自定义颜色"));
  _custom->setAccessibleName(QStringLiteral("自定义颜色"));
  connect(_custom, &QAbstractButton::clicked, this, &CommonColorPalette::openCustomDialog);
  _customDialog = [&engine](QWidget* context, const QColor& initial, std::function<void(std::optional<QColor>)> done) {
    showCustomColorPickerDialog(engine, context, initial, std::move(done));
  };
  setSelectedColor(selectedColor);
}

const QList<QColor>& CommonColorPalette::presetColors() {
  static const QList<QColor> presets = ColorPalettes::rowPresets();
  return presets;
}

bool CommonColorPalette::needsOutline(const QColor& color, bool darkTheme) {
  const double l = colorops::luminance(color);
  return l > 0.8 || (darkTheme && l < 0.1);
}

void CommonColorPalette::setSelectedColor(const QColor& color) {
  _selected = color;
  bool preset = false;
  for (CommonColorSwatch* swatch : _presets) {
    const bool same = ColorPalettes::sameColor(swatch->color(), color);
    swatch->setChecked(same);
    preset = preset || same;
  }
  _extra->setVisible(!preset);
  _extra->setChecked(!preset);
  if (!preset) _extra->setColor(color);
  placeButtons();
  updateGeometry();
}

QList<CommonColorSwatch*> CommonColorPalette::swatches() const {
  QList<CommonColorSwatch*> shown = _presets;
  if (!_extra->isHidden()) shown << _extra;
  return shown;
}

int CommonColorPalette::buttonCount() const { return int(swatches().size()) + 1; }

QRect CommonColorPalette::cellRect(int index, int width) {
  const int perLine = std::max(1, (width + kGap) / (kCell + kGap));
  return QRect((index % perLine) * (kCell + kGap), (index / perLine) * (kCell + kGap), kCell, kCell);
}

int CommonColorPalette::heightForWidth(int width) const { return cellRect(buttonCount() - 1, width).bottom() + 1; }

QSize CommonColorPalette::sizeHint() const {
  const int width = 8 * kCell + 7 * kGap;  // eight across, the width of a small form
  return {width, heightForWidth(width)};
}

QSize CommonColorPalette::minimumSizeHint() const { return {kCell, kCell}; }

void CommonColorPalette::resizeEvent(QResizeEvent*) { placeButtons(); }

void CommonColorPalette::placeButtons() {
  int index = 0;
  for (CommonColorSwatch* swatch : swatches()) swatch->setGeometry(cellRect(index++, width()));
  _custom->setGeometry(cellRect(index, width()));
}

void CommonColorPalette::pick(const QColor& color) {
  if (!isEnabled()) return;
  setSelectedColor(color);
  if (_onChanged) _onChanged(color);
}

void CommonColorPalette::openCustomDialog() {
  if (!isEnabled() || !_customDialog) return;
  QPointer<CommonColorPalette> self(this);
  _customDialog(this, _selected, [self](std::optional<QColor> picked) {
    // A palette closed while the dialog was open hears nothing.
    if (self && picked) self->pick(*picked);
  });
}
