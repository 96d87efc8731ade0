#include "picker/ui/year_month_picker.h"

#include "common/ui/accessible_role.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_paint.h"
#include "common/ui/painted_rows_accessible.h"
#include "common/ui/ov_tooltip.h"
#include "engine/engine.h"
#include "picker/grid_keys.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The title: the year (or the year range) with an arrow, in the accent colour.
class YearMonthTitleButton final : public OvWidget {
 public:
  YearMonthTitleButton(Engine& engine, const YearMonthPickerModel& model, std::function<void()> onTap)
      : OvWidget(engine), _model(model), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    // A button for the keys and a screen reader too: Tab reaches it, Space or Return presses it.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleRole(this, QAccessible::Button, [this] { _onTap(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = scheme();
    if (underMouse()) ovpaint::roundedRect(p, QRectF(rect()).adjusted(2, 4, -2, -4), 8, colorops::at(s.primary, 0.06));
    const QString text = _model.title();
    QFont font = uiFont(_model.showYearGrid() ? 12 : 14, 600);
    const double room = width() - 28;
    double w = QFontMetricsF(font).horizontalAdvance(text);
    if (w > room && w > 0) {  // one line, scaled down to fit
      font.setPixelSize(std::max(8, int(font.pixelSize() * room / w)));
      w = QFontMetricsF(font).horizontalAdvance(text);
    }
    const double left = (width() - w - 20) / 2;
    p.setFont(font);
    p.setPen(s.primary);
    p.drawText(QRectF(left, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    paintMaterialIcon(p, _model.showYearGrid() ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                      QRectF(left + w + 2, height() / 2.0 - 9, 18, 18), s.primary);
    if (showFocusRing()) {
      p.setPen(QPen(colorops::at(s.primary, 0.6), 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(rect()).adjusted(2.75, 4.75, -2.75, -4.75), 8, 8);
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) _onTap();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !e->isAutoRepeat())
      return _onTap();
    OvWidget::keyPressEvent(e);
  }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  const YearMonthPickerModel& _model;
  std::function<void()> _onTap;
};

// The twelve cells; a change of grid cross-fades the old one out and the new
// one in over 160 ms.
class YearMonthGrid final : public OvWidget {
  Q_OBJECT

 public:
  YearMonthGrid(Engine& engine, YearMonthPickerContent& owner) : OvWidget(engine), _owner(owner) {
    setCursor(Qt::PointingHandCursor);
    // The arrows move a current cell, Home and End go to the ends, Space or Return picks it.
    setFocusPolicy(Qt::StrongFocus);
    installPaintedElementsAccessible<YearMonthGrid>();
    restartKeys();
    _fade.setStartValue(0.0);
    _fade.setEndValue(1.0);
    connect(&_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  }

  // What a screen reader hears: a button per cell, the selected one marked.
  static constexpr QAccessible::Role accessibleRole = QAccessible::Grouping;
  [[nodiscard]] QWidget* accessibleSurface() { return this; }
  [[nodiscard]] QList<PaintedElement> accessibleElements() const {
    const bool years = _owner.model().showYearGrid();
    const YearMonthPickerModel& m = _owner.model();
    const DateTime today = DateTime::now(engine().clock());
    QList<PaintedElement> out;
    for (int i = 0; i < 12; ++i) {
      PaintedElement e;
      e.role = QAccessible::Button;
      e.name = years ? QString::number(m.rangeStart() + i) : YearMonthPickerModel::monthLabel(i + 1);
      e.rect = cellRect(i, years).toAlignedRect();
      e.selected = (years ? m.yearState(m.rangeStart() + i, today.year())
                          : m.monthState(i + 1, today.year(), today.month())) == YearMonthPickerModel::CellState::selected;
      e.focused = i == _current;
      const QPointer<const YearMonthGrid> self(this);
      e.press = [self, i] {
        if (self) self->_owner.tapCell(i);
      };
      out << e;
    }
    return out;
  }

  // The keys start on the selected cell of the grid now shown (the first without one).
  void restartKeys() {
    const YearMonthPickerModel& m = _owner.model();
    const DateTime today = DateTime::now(engine().clock());
    _current = 0;
    for (int i = 0; i < 12; ++i) {
      const auto state = m.showYearGrid() ? m.yearState(m.rangeStart() + i, today.year())
                                          : m.monthState(i + 1, today.year(), today.month());
      if (state == YearMonthPickerModel::CellState::selected) _current = i;
    }
    update();
  }
  [[nodiscard]] int currentCell() const { return _current; }

  void crossFade(bool wasYearGrid) {
    _fromYearGrid = wasYearGrid;
    _fade.stop();
    _fade.setDuration(animationMs(160));
    if (_fade.duration() > 0) _fade.start();
    updateGeometry();
    update();
  }

  [[nodiscard]] int columns() const { return columns(_owner.model().showYearGrid()); }
  [[nodiscard]] int columns(bool years) const {
    const double widest = QFontMetricsF(uiFont(13, 600)).horizontalAdvance(years ? QStringLiteral("2088") : QStringLiteral("12月"));
    return YearMonthPickerModel::columns(width(), widest);
  }

  [[nodiscard]] double rowHeight() const {
    // The window's text scale: the UI font's size against its 13 px design size.
    return YearMonthPickerModel::rowHeight(uiFont(13).pixelSize() / 13.0);
  }

  [[nodiscard]] QRectF cellRect(int index) const { return cellRect(index, _owner.model().showYearGrid()); }
  [[nodiscard]] QRectF cellRect(int index, bool years) const {
    const int cols = columns(years);
    const double gap = YearMonthPickerModel::kSpacing;
    const double cellWidth = (width() - gap * (cols - 1)) / cols;
    return {(index % cols) * (cellWidth + gap), (index / cols) * (rowHeight() + gap), cellWidth, rowHeight()};
  }

  QSize sizeHint() const override {
    const int rows = (12 + columns() - 1) / columns();
    return {YearMonthPickerContent::kWidth - 16, int(rows * rowHeight() + (rows - 1) * YearMonthPickerModel::kSpacing)};
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override {
    const bool years = _owner.model().showYearGrid();
    const double widest = QFontMetricsF(uiFont(13, 600)).horizontalAdvance(years ? QStringLiteral("2088") : QStringLiteral("12月"));
    const int cols = YearMonthPickerModel::columns(w, widest);
    const int rows = (12 + cols - 1) / cols;
    return int(rows * rowHeight() + (rows - 1) * YearMonthPickerModel::kSpacing);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool years = _owner.model().showYearGrid();
    if (_fade.state() == QAbstractAnimation::Running) {
      const double t = _fade.currentValue().toDouble();
      p.setOpacity(1 - t);
      paintGrid(p, _fromYearGrid);
      p.setOpacity(t);
    }
    paintGrid(p, years);
    if (showFocusRing()) {
      p.setOpacity(1);
      p.setPen(QPen(colorops::at(scheme().primary, 0.6), 1.5));
      p.setBrush(Qt::NoBrush);
      // Inside the cell, within the grid and clear of the current month's outline.
      p.drawRoundedRect(cellRect(_current).adjusted(3, 3, -3, -3), 6, 6);
    }
  }

  void paintGrid(QPainter& p, bool years) {
    const ColorScheme& s = scheme();
    const YearMonthPickerModel& m = _owner.model();
    const DateTime today = DateTime::now(engine().clock());
    for (int i = 0; i < 12; ++i) {
      const QRectF r = cellRect(i, years);
      const auto state = years ? m.yearState(m.rangeStart() + i, today.year()) : m.monthState(i + 1, today.year(), today.month());
      const QString label = years ? QString::number(m.rangeStart() + i) : YearMonthPickerModel::monthLabel(i + 1);
      QColor text = colorops::at(s.onSurface, 0.85);
      int weight = 400;
      switch (state) {
        case YearMonthPickerModel::CellState::selected:
          ovpaint::roundedRect(p, r, 8, s.primary);
          text = s.onPrimary;
          weight = 600;
          break;
        case YearMonthPickerModel::CellState::current:
          ovpaint::roundedRect(p, r.adjusted(0.75, 0.75, -0.75, -0.75), 8, Qt::transparent, s.primary, 1.5);
          text = s.primary;
          weight = 600;
          break;
        case YearMonthPickerModel::CellState::disabled: text = colorops::at(s.onSurface, 0.3); break;
        case YearMonthPickerModel::CellState::plain: break;
      }
      p.setFont(uiFont(13, weight));
      p.setPen(text);
      p.drawText(r, Qt::AlignCenter, label);
    }
  }

  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    for (int i = 0; i < 12; ++i)
      if (cellRect(i).contains(e->position())) return _owner.tapCell(i);
  }

  void keyPressEvent(QKeyEvent* e) override {
    if (e->modifiers() & ~Qt::KeypadModifier) return OvWidget::keyPressEvent(e);
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      if (!e->isAutoRepeat()) _owner.tapCell(_current);
      return;
    }
    const auto next = gridKeyStep(_current, 12, columns(), e->key());
    if (!next) return OvWidget::keyPressEvent(e);
    _current = *next;
    update();
  }

 private:
  YearMonthPickerContent& _owner;
  int _current = 0;  // the cell the keys are on
  QVariantAnimation _fade;
  bool _fromYearGrid = false;
};

}  // namespace

YearMonthPickerContent::YearMonthPickerContent(Engine& engine, const DateTime& initialDate,
                                               std::function<void(int, int)> onSelected, QWidget* parent)
    : OvWidget(engine, parent), _model(initialDate.year(), initialDate.month()), _onSelected(std::move(onSelected)) {
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 6, 8, 10);
  column->setSpacing(6);
  auto* header = new QHBoxLayout;
  header->setSpacing(0);
  OvAppBarActionOptions arrows;
  arrows.buttonSize = 44;
  _prev = OvAppBarActionButton::icon(engine, OvIcon::chevronLeft, [this] {
    Utils::playVibration();
    _model.previous();
    changed();
  }, _model.previousTooltip(), arrows);
  _next = OvAppBarActionButton::icon(engine, OvIcon::chevronRight, [this] {
    Utils::playVibration();
    _model.next();
    changed();
  }, _model.nextTooltip(), arrows);
  _title = new YearMonthTitleButton(engine, _model, [this] {
    Utils::playVibration();
    const bool was = _model.showYearGrid();
    _model.toggleGrid();
    static_cast<YearMonthGrid*>(_grid)->crossFade(was);
    changed();
  });
  header->addWidget(_prev);
  header->addWidget(_title, 1);
  header->addWidget(_next);
  column->addLayout(header);
  auto* divider = new QWidget;
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  QPalette pal = divider->palette();
  pal.setColor(QPalette::Window, colorops::at(scheme().outlineVariant, 0.6));
  divider->setPalette(pal);
  column->addWidget(divider);
  _grid = new YearMonthGrid(engine, *this);
  column->addWidget(_grid);
  changed();
}

QRectF YearMonthPickerContent::cellRect(int index) const { return static_cast<YearMonthGrid*>(_grid)->cellRect(index); }

void YearMonthPickerContent::tapCell(int index) {
  Utils::playVibration();
  if (_model.showYearGrid()) {
    _model.pickYear(_model.rangeStart() + index);
    if (!_model.showYearGrid()) static_cast<YearMonthGrid*>(_grid)->crossFade(true);
    changed();
    return;
  }
  if (_picked) return;
  _picked = true;
  if (_onSelected) _onSelected(_model.year(), index + 1);
  if (auto* dialog = OvModalDialog::of(this)) dialog->closeWith(true);
}

void YearMonthPickerContent::changed() {
  if (_prev->tooltip()) _prev->tooltip()->setText(OvTooltipText{QString(), _model.previousTooltip()});
  if (_next->tooltip()) _next->tooltip()->setText(OvTooltipText{QString(), _model.nextTooltip()});
  if (!_titleTooltip) _titleTooltip = OvTooltip::install(engine(), _title, _model.titleTooltip());
  else _titleTooltip->setText(OvTooltipText{QString(), _model.titleTooltip()});
  _title->setAccessibleName(_model.title());
  _title->setAccessibleDescription(_model.titleTooltip());
  _title->update();
  // The other grid came: the keys start again on its selected cell.
  auto* grid = static_cast<YearMonthGrid*>(_grid);
  if (_keysOnYears != _model.showYearGrid()) {
    _keysOnYears = _model.showYearGrid();
    grid->restartKeys();
  }
  _grid->updateGeometry();
  _grid->update();
}

void YearMonthPickerContent::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -2);
  ovpaint::shadow(p, card, 14, colorops::at(QColor(Qt::black), themes().isDark() ? 0.4 : 0.12), 1, 4);
  ovpaint::roundedRect(p, card, 14, colorops::opaque(s.surface), colorops::at(s.outlineVariant, 0.5), 1);
}

#include "year_month_picker.moc"
