#include "picker/ui/tag_item_grid.h"

#include "picker/grid_keys.h"

#include "common/search/text_search.h"
#include "common/ov_selector_style.h"
#include "common/ui/ov_paint.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>

#include <algorithm>
#include <cmath>

TagItemGrid::TagItemGrid(Engine& engine, std::vector<TagItemPtr> items, Config config, QWidget* parent)
    : OvWidget(engine, parent), _looks(engine.get<ThemeProvider>(), this), _items(std::move(items)), _config(std::move(config)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  installPaintedElementsAccessible<TagItemGrid>();
  setCursor(Qt::PointingHandCursor);
  if (_config.keys) setFocusPolicy(Qt::StrongFocus);
  _longPress.setSingleShot(true);
  _longPress.setInterval(500);
  connect(&_longPress, &QTimer::timeout, this, [this] {
    if (_pressed < 0 || !_config.onLongPress) return;
    _longPressed = true;
    Utils::playVibration();
    _config.onLongPress(_items[size_t(_pressed)]);
  });
}

void TagItemGrid::setItems(std::vector<TagItemPtr> items) {
  _items = std::move(items);
  _pressed = -1;
  _current = std::clamp(_current, 0, std::max(0, int(_items.size()) - 1));
  updateGeometry();
  update();
}

void TagItemGrid::setHighlight(const QString& highlight) {
  _config.highlight = highlight;
  update();
}

int TagItemGrid::columnCount() const {
  return TagGridLayout::columnCount(width(), _config.minItemWidth, _config.columns, _config.spacing);
}

QRectF TagItemGrid::chipRect(int index) const {
  const int n = columnCount();
  const double w = TagGridLayout::chipWidth(width(), n, _config.spacing);
  return {(index % n) * (w + _config.spacing), (index / n) * (kChipHeight + _config.runSpacing), w, kChipHeight};
}

int TagItemGrid::heightForWidth(int width) const {
  if (_items.empty()) return 0;
  const int n = TagGridLayout::columnCount(width, _config.minItemWidth, _config.columns, _config.spacing);
  const int rows = (int(_items.size()) + n - 1) / n;
  return int(std::ceil(rows * kChipHeight + (rows - 1) * _config.runSpacing));
}

QSize TagItemGrid::sizeHint() const { return {360, heightForWidth(360)}; }

QList<PaintedElement> TagItemGrid::accessibleElements() const {
  QList<PaintedElement> out;
  for (size_t i = 0; i < _items.size(); ++i) {
    const TagItemPtr item = _items[i];
    PaintedElement e;
    e.role = QAccessible::Button;
    e.name = QStringLiteral("标签 ") + item->name;
    e.rect = chipRect(int(i)).toAlignedRect();
    e.selected = item->select;
    const QPointer<const TagItemGrid> self(this);
    e.press = [self, item] {
      if (self && self->_config.onTap) self->_config.onTap(item);
    };
    out << e;
  }
  return out;
}

TagChipLooks::TagChipLooks(ThemeProvider& themes, QWidget* view) : _themes(themes) {
  _frame.setInterval(16);
  QObject::connect(&_frame, &QTimer::timeout, view, [view] { view->update(); });
}

double TagChipLooks::at(const Fade& f) const {
  const qint64 now = _clock.isValid() ? _clock.elapsed() : 0;
  const double u = std::clamp(double(now - f.startMs) / TagItemGrid::kLookMs, 0.0, 1.0);
  return f.from + (f.to - f.from) * ovEaseOutCubic().valueForProgress(u);
}

double TagChipLooks::amount(const QString& id, bool selected) {
  const double target = selected ? 1 : 0;
  auto it = _fades.find(id);
  if (it == _fades.end()) {
    _fades.insert(id, Fade{target, target, 0});  // first drawn: as it is
    return target;
  }
  if (it->to != target) {
    if (!_themes.animationsEnabled()) {
      *it = Fade{target, target, 0};
      return target;
    }
    if (!_clock.isValid()) _clock.start();
    *it = Fade{at(*it), target, _clock.elapsed()};
    _frame.start();
  }
  return at(*it);
}

double TagChipLooks::shown(const QString& id, bool selected) const {
  const auto it = _fades.constFind(id);
  return it == _fades.cend() ? (selected ? 1 : 0) : at(*it);
}

void TagChipLooks::settle() {
  for (const Fade& f : std::as_const(_fades))
    if (at(f) != f.to) return;
  _frame.stop();
}

double TagItemGrid::shownSelection(int index) const {
  if (index < 0 || index >= int(_items.size())) return 0;
  return _looks.shown(_items[size_t(index)]->id(), _items[size_t(index)]->select);
}

int TagItemGrid::indexAt(const QPointF& pos) const {
  for (int i = 0; i < int(_items.size()); ++i)
    if (chipRect(i).contains(pos)) return i;
  return -1;
}

void TagItemGrid::paintChip(QPainter& p, const ThemeProvider& themes, const QRectF& rect, const TagItem& item,
                            const ChipStyle& style, std::optional<double> selected) {
  const ColorScheme& s = themes.scheme();
  const bool dark = themes.isDark();
  const QRectF r = rect.adjusted(0.75, 0.75, -0.75, -0.75);
  const bool own = style.showColor && item.color.has_value();
  const QColor accent = own ? *item.color : s.primary;
  const double t = std::clamp(selected.value_or(item.select ? 1.0 : 0.0), 0.0, 1.0);
  // The unselected look (the item's own colour, or the neutral surface), then the selected one.
  const QColor offFill = own ? colorops::at(accent, 0.07) : s.surfaceContainerLow;
  const QColor offBorder = own ? colorops::at(accent, 0.35) : colorops::at(s.outline, 0.45);
  const double offWidth = own ? 1 : 0.8;
  const QColor offText = own ? accent : s.onSurface;
  const QColor onFill = colorops::at(accent, dark ? 0.24 : 0.12);
  if (t > 0) ovpaint::shadow(p, r, 10, colorops::at(accent, 0.18 * t), 1, 4);
  ovpaint::roundedRect(p, r, 10, colorops::mix(offFill, onFill, t), colorops::mix(offBorder, accent, t),
                       offWidth + (1.5 - offWidth) * t);
  const QColor text = colorops::mix(offText, accent, t);
  // One line: a name too long for the chip is scaled down, never cut.
  const QRectF textBox = r.adjusted(8, 7, -8, -7);
  QFont font = themes.font(13.5, t >= 0.5 ? 600 : 400);
  const double natural = QFontMetricsF(font).horizontalAdvance(item.name);
  if (natural > textBox.width() && natural > 0) font.setPixelSize(std::max(6, int(font.pixelSize() * textBox.width() / natural)));
  p.setFont(font);
  const QFontMetricsF fm(font);
  const double textWidth = fm.horizontalAdvance(item.name);
  double x = style.textAlign & Qt::AlignHCenter ? textBox.center().x() - textWidth / 2 : textBox.left();
  const double baseline = textBox.center().y() + (fm.ascent() - fm.descent()) / 2;
  const TextSearch search(style.highlight);
  const auto ranges = search.isEmpty() ? QList<MatchRange>{} : search.ranges(item.name);
  for (const MatchRange& m : ranges) {
    const double left = x + fm.horizontalAdvance(item.name.left(m.start));
    const double w = fm.horizontalAdvance(item.name.mid(m.start, m.end - m.start));
    ovpaint::roundedRect(p, QRectF(left - 1, baseline - fm.ascent() - 1, w + 2, fm.height() + 2), 3,
                         colorops::at(QColor(0xFFC107), dark ? 0.45 : 0.35));
  }
  p.setPen(text);
  p.drawText(QPointF(x, baseline), item.name);
  if (style.showCount && item.count > 0) {
    const QString count = QString::number(item.count);
    QFont small = themes.font(8.5, 600);
    const double w = std::clamp(QFontMetricsF(small).horizontalAdvance(count) + 8, 16.0, 28.0);
    const QRectF badge(r.right() + 8 - w, r.top() - 4, w, 14);
    ovpaint::roundedRect(p, badge, 7, accent);
    p.setFont(small);
    p.setPen(s.onPrimary);
    p.save();
    p.setClipRect(badge);
    p.drawText(badge, Qt::AlignCenter, count);
    p.restore();
  }
}

void TagItemGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ChipStyle style{_config.highlight, _config.showCount, _config.showColor, _config.textAlign};
  for (int i = 0; i < int(_items.size()); ++i)
    paintChip(p, themes(), chipRect(i), *_items[size_t(i)], style,
              _looks.amount(_items[size_t(i)]->id(), _items[size_t(i)]->select));
  _looks.settle();
  if (showFocusRing() && _current < int(_items.size())) {
    p.setPen(QPen(colorops::at(scheme().primary, 0.6), 1.5));
    p.setBrush(Qt::NoBrush);
    // Inside the chip, so the grid's edges never cut it.
    p.drawRoundedRect(chipRect(_current).adjusted(3, 3, -3, -3), 7, 7);
  }
}

void TagItemGrid::keyPressEvent(QKeyEvent* e) {
  const int count = int(_items.size());
  if (!_config.keys || count == 0 || e->modifiers() & ~Qt::KeypadModifier) return OvWidget::keyPressEvent(e);
  if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (!e->isAutoRepeat() && _config.onTap) _config.onTap(_items[size_t(_current)]);
    return;
  }
  const auto next = gridKeyStep(_current, count, columnCount(), e->key());
  if (!next) return OvWidget::keyPressEvent(e);
  _current = *next;
  update();
}

void TagItemGrid::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  _pressed = indexAt(e->position());
  _longPressed = false;
  if (_pressed >= 0 && _config.onLongPress) _longPress.start();
}

void TagItemGrid::mouseReleaseEvent(QMouseEvent* e) {
  _longPress.stop();
  if (e->button() != Qt::LeftButton) return;
  const int index = indexAt(e->position());
  const int pressed = std::exchange(_pressed, -1);
  if (_longPressed || index < 0 || index != pressed) return;
  Utils::playVibration();
  if (_config.onTap) _config.onTap(_items[size_t(index)]);
}
