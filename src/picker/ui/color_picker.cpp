#include "picker/ui/color_picker.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "common/color_palettes.h"
#include "common/ui/accessible_role.h"
#include "common/ui/color_dot_row.h"
#include "common/ui/common_dialog.h"
#include "common/ui/custom_color_picker_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_paint.h"
#include "engine/engine.h"
#include "picker/grid_keys.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>

namespace {

// The dialog's dot grid: 36 across, 8 apart.
class ColorDotGrid final : public OvWidget {
 public:
  ColorDotGrid(Engine& engine, QList<QColor> colors, QColor current, int perRow)
      : OvWidget(engine), _colors(std::move(colors)), _current(current), _perRow(perRow) {
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the dots: the arrows move a ring over them from the current colour, Space or Return taps it.
    setFocusPolicy(Qt::StrongFocus);
    for (int i = 0; i < _colors.size(); ++i)
      if (ColorPalettes::sameColor(_colors[i], _current)) _keyed = i;
    const int rows = (int(_colors.size()) + perRow - 1) / perRow;
    setFixedSize(300, std::max(0, rows * 44 - 8));
  }
  [[nodiscard]] const QColor& current() const { return _current; }
  [[nodiscard]] QRect dotRect(int i) const {
    const double gap = (300 - _perRow * 36.0) / std::max(1, _perRow - 1);
    return QRect(int((i % _perRow) * (36 + gap)), (i / _perRow) * 44, 36, 36);
  }
  void tap(int i) {
    Utils::playVibration();
    _current = _colors[i];
    _keyed = i;
    update();
  }
  [[nodiscard]] int keyedIndex() const { return _keyed; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < _colors.size(); ++i) {
      const QRectF r = QRectF(dotRect(i)).adjusted(2, 2, -2, -2);
      const bool selected = ColorPalettes::sameColor(_colors[i], _current);
      p.setPen(selected ? QPen(QColor::fromRgba(ColorPalettes::kBlue), 2) : QPen(QColor(0xDD, 0xDD, 0xDD), 1.5));
      p.setBrush(_colors[i]);
      p.drawEllipse(r);
      if (selected) paintMaterialIcon(p, QStringLiteral("check"), QRectF(r.center() - QPointF(10, 10), QSizeF(20, 20)), Qt::white);
    }
    if (showFocusRing() && _keyed < _colors.size()) {
      p.setPen(QPen(colorops::at(scheme().primary, 0.6), 1.5));
      p.setBrush(Qt::NoBrush);
      // Around the dot, inside its cell (the dot stands 2 in from it).
      p.drawEllipse(QRectF(dotRect(_keyed)).adjusted(0.75, 0.75, -0.75, -0.75));
    }
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      if (!e->isAutoRepeat() && _keyed < _colors.size()) tap(_keyed);
      return;
    }
    const auto next = gridKeyStep(_keyed, int(_colors.size()), _perRow, e->key());
    if (!next) return OvWidget::keyPressEvent(e);
    _keyed = *next;
    update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    for (int i = 0; i < _colors.size(); ++i)
      if (dotRect(i).contains(e->position().toPoint())) return tap(i);
  }

 private:
  QList<QColor> _colors;
  QColor _current;
  int _perRow;
  int _keyed = 0;  // the dot the keys are on
};

}  // namespace

OvModalDialog* ColorPicker::show(Engine& engine, QWidget* context, std::function<void(const QColor&)> onSelect,
                                 std::function<void()> onClear, Options options) {
  const QColor initial = options.initColor.value_or(QColor::fromRgba(ColorPalettes::kBlue));
  const QList<QColor> colors = options.availableColors.value_or(ColorPalettes::pickerDefaults());
  const QWidget* window = OvModalDialog::ownerWindow(context);
  const bool wide = window && window->width() > window->height();
  auto* grid = new ColorDotGrid(engine, colors, initial, wide ? 8 : 5);
  grid->setObjectName(QStringLiteral("color_picker_grid"));
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  auto* title = new QLabel(QStringLiteral("选择一个颜色"));
  title->setFont(engine.get<ThemeProvider>().font(16, 700));
  QPalette pal = title->palette();
  pal.setColor(QPalette::WindowText, engine.get<ThemeProvider>().scheme().onSurface);
  title->setPalette(pal);
  column->addWidget(title);
  auto* scroll = new QScrollArea;
  styleOvScrollBars(engine, scroll);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  scroll->setWidget(grid);
  scroll->setFixedSize(306, wide ? 200 : 300);
  column->addWidget(scroll, 0, Qt::AlignHCenter);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* clear = new OvButton(engine, OvButton::Kind::text, QStringLiteral("清除颜色"));
  clear->setObjectName(QStringLiteral("color_picker_clear"));
  auto* save = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("保存"));
  save->setObjectName(QStringLiteral("color_picker_save"));
  actions->addWidget(clear);
  actions->addWidget(save);
  actions->addStretch(1);
  column->addLayout(actions);
  QObject::connect(clear, &QPushButton::clicked, content, [content, onClear] {
    Utils::playVibration();
    if (onClear) onClear();
    if (auto* d = OvModalDialog::of(content)) d->closeWith(true);
  });
  QObject::connect(save, &QPushButton::clicked, content, [content, grid, onSelect] {
    Utils::playVibration();
    if (onSelect) onSelect(grid->current());
    if (auto* d = OvModalDialog::of(content)) d->closeWith(true);
  });
  return CommonDialog::show(engine, context, content, CommonDialog::ShowOptions{});
}

ColorPickerRow::ColorPickerRow(Engine& engine, QColor selectedColor, std::function<void(const QColor&)> onColorChanged,
                               QWidget* dialogContext, QWidget* parent)
    : OvWidget(engine, parent),
      _colors(ColorPalettes::rowColorsFor(selectedColor)),
      _selected(selectedColor),
      _onColorChanged(std::move(onColorChanged)),
      _dialogContext(dialogContext) {
  setMouseTracking(true);
  setFixedWidth(kWidth);
  setFixedHeight(sizeHint().height());
  // Tab reaches the row, as it does the dialog's dots: the arrows move a ring
  // from the current colour over the dots and "+", Space or Return taps it.
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleRole(this, QAccessible::List);
  for (int i = 0; i < _colors.size(); ++i)
    if (ColorPalettes::sameColor(_colors[i], _selected)) _keyed = i;
  _customDialog = [&engine](QWidget* context, const QColor& initial, std::function<void(std::optional<QColor>)> done) {
    showCustomColorPickerDialog(engine, context, initial, std::move(done));
  };
}

QRect ColorPickerRow::dotRect(int index) const { return colordotrow::cell(index); }

QSize ColorPickerRow::sizeHint() const { return colordotrow::size(int(_colors.size()) + 1); }

void ColorPickerRow::setSelectedColor(const QColor& color) {
  _selected = color;
  update();
}

void ColorPickerRow::tapDot(int index) {
  Utils::playVibration();
  _keyed = index;
  if (index < _colors.size()) {
    _selected = _colors[index];
    update();
    if (_onColorChanged) _onColorChanged(_selected);
    return;
  }
  if (!_customDialog) return;
  QPointer<ColorPickerRow> self(this);
  _customDialog(_dialogContext, _selected, [self](std::optional<QColor> picked) {
    if (!self || !picked) return;
    if (std::none_of(self->_colors.begin(), self->_colors.end(), [&](const QColor& c) { return ColorPalettes::sameColor(c, *picked); })) {
      self->_colors << *picked;
      self->_selected = *picked;
      self->setFixedHeight(self->sizeHint().height());
      self->update();
    }
    if (self->_onColorChanged) self->_onColorChanged(*picked);
  });
}

void ColorPickerRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  colordotrow::paint(p, _colors, _selected, true, scheme());
  if (showFocusRing() && _keyed <= _colors.size()) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colorops::at(scheme().primary, 0.6), 1.5));
    p.setBrush(Qt::NoBrush);
    // Around the dot, inside its cell (the dot stands 2 in from it).
    p.drawEllipse(QRectF(dotRect(_keyed)).adjusted(0.75, 0.75, -0.75, -0.75));
  }
}

int ColorPickerRow::perLine() const {
  int n = 1;
  while (dotRect(n).top() == dotRect(0).top()) ++n;
  return n;
}

void ColorPickerRow::keyPressEvent(QKeyEvent* e) {
  const int cells = int(_colors.size()) + 1;  // the dots and "+"
  if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (!e->isAutoRepeat()) tapDot(std::clamp(_keyed, 0, cells - 1));
    return;
  }
  const auto next = gridKeyStep(_keyed, cells, perLine(), e->key());
  if (!next) return OvWidget::keyPressEvent(e);
  _keyed = *next;
  update();
}

void ColorPickerRow::mouseMoveEvent(QMouseEvent* e) {
  bool over = false;
  for (int i = 0; i <= _colors.size() && !over; ++i) over = dotRect(i).contains(e->position().toPoint());
  setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ColorPickerRow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  for (int i = 0; i <= _colors.size(); ++i)
    if (dotRect(i).contains(e->position().toPoint())) return tapDot(i);
}
