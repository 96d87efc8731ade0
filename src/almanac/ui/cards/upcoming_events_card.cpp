#include "almanac/ui/cards/upcoming_events_card.h"

#include "almanac/ui/cards/almanac_card_container.h"
#include "almanac/ui/cards/upcoming_events_page.h"
#include "app/theme/theme_provider.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/todo_item.h"
#include "calendar/event/ui/todo_complete_mark.h"
#include "calendar/record_icon_port.h"
#include "calendar/ui/todo_complete_icon.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/painted_element_keys.h"
#include "engine/engine.h"
#include "todo/todo_manager.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QWheelEvent>

namespace {

constexpr double kUpcomingCardTop = 20;  // the card's own padding above and below the strip

QStringList upcomingTitleLines(const QString& text, const QFont& font, double width) {
  QStringList lines;
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    if (lines.size() == 1) {
      lines << QFontMetricsF(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
      break;
    }
    lines << text.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  return lines;
}

}  // namespace

UpcomingEventsCard::UpcomingEventsCard(Engine& engine, EventManager& events, TodoManager& todos, AlmanacPageHost host,
                                       QWidget* parent)
    : QWidget(parent), _engine(engine), _events(events), _todos(todos), _host(std::move(host)) {
  installPaintedElementsAccessible<UpcomingEventsCard>();
  // Its tiles are stops of the keys; the strip scrolls to the one they move to.
  new PaintedElementKeys(this, [this] { return accessibleElements(); }, [this](const QRect& tile) {
    if (tile.left() < 0) scrollBy(tile.left() - kTileGap);
    else if (tile.right() > width()) scrollBy(tile.right() - width() + kTileGap);
  });
  setObjectName(QStringLiteral("upcoming_events_card"));
  AlmanacCardContainer::markFramed(this);
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  _scroll.setDuration(240);
  _scroll.setEasingCurve(QEasingCurve::OutCubic);
  connect(&_scroll, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOffset(v.toDouble()); });
  auto repaint = [this] { update(); };
  for (int i = 0; i < 2; ++i) {
    _arrowShown[i] = new OvTween(this, repaint);
    _arrowHover[i] = new OvTween(this, repaint);
  }
  _tileIn = new OvTween(this, repaint);
  _tileOut = new OvTween(this, repaint);
  connect(&events, &EventManager::changeCounterChanged, this, &UpcomingEventsCard::onDataChanged);
  connect(&todos.changeCounter, &ChangeCounter::changed, this, &UpcomingEventsCard::onDataChanged);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
}

QSize UpcomingEventsCard::sizeHint() const {
  const bool empty = const_cast<UpcomingEventsCard*>(this)->items().empty();
  return {336, int(empty ? 20 + 48 + 8 + 20 + 20 + AlmanacCardContainer::kShadowSpace
                         : kUpcomingCardTop * 2 + kStripHeight + AlmanacCardContainer::kShadowSpace)};
}

const std::vector<UpcomingEventRow>& UpcomingEventsCard::items() {
  const DateTime now = DateTime::now(_engine.clock());
  const DateTriple today{now.year(), now.month(), now.day()};
  // Gathered again after a data change and at the first look after midnight.
  if (!_loaded || !(today == _itemsDay)) {
    _itemsDay = today;
    _items = UpcomingEventRows::load(_engine, _events, now, kDays, kMaxItems);
    _loaded = true;
    setOffset(_offset);
  }
  return _items;
}

void UpcomingEventsCard::onDataChanged() {
  _loaded = false;
  _completion.clear();
  updateGeometry();
  update();
}

QString UpcomingEventsCard::dateText(const UpcomingEventRow& row) {
  static const char* const weekdays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
  const int weekday = CalendarManager::isoWeekday(row.date.year, row.date.month, row.date.day);
  QString text = QStringLiteral("%1月%2日 ").arg(row.date.month).arg(row.date.day) +
                 QString::fromUtf8(weekdays[(weekday + 6) % 7]);
  if (row.timeText) text += QLatin1Char(' ') + *row.timeText;
  return text;
}

QRectF UpcomingEventsCard::stripRect() const {
  return QRectF(kArrowSlot, kUpcomingCardTop, std::max(0.0, width() - 2 * kArrowSlot), kStripHeight);
}

QRectF UpcomingEventsCard::tileRect(int index) const {
  const QRectF strip = stripRect();
  const double x = strip.left() - _offset + index * (kTileWidth + kTileGap);
  return QRectF(x, strip.top() + 2, size_t(index) < _items.size() ? kTileWidth : kMoreWidth, kStripHeight - 4);
}

QRectF UpcomingEventsCard::circleRect(int index) const {
  if (index < 0 || size_t(index) >= _items.size() || !_items[size_t(index)].isTodo ||
      !_items[size_t(index)].hasStoredTodo())
    return {};
  const QRectF tile = tileRect(index);
  return QRectF(tile.left() + 10, tile.top() + 9, 22, 22);
}

QRectF UpcomingEventsCard::arrowRect(bool left) const {
  const double y = kUpcomingCardTop + (kStripHeight - 18) / 2;
  return left ? QRectF(1, y, 18, 18) : QRectF(width() - 19, y, 18, 18);
}

double UpcomingEventsCard::maxOffset() const {
  if (_items.empty()) return 0;
  const double content = _items.size() * (kTileWidth + kTileGap) + kMoreWidth + 2;
  return std::max(0.0, content - stripRect().width());
}

bool UpcomingEventsCard::arrowVisible(bool left) const {
  if (!_hovered || _items.empty()) return false;
  return left ? _offset > 1 : _offset < maxOffset() - 1;
}

bool UpcomingEventsCard::isShownCompleted(int index) const {
  const auto& row = _items[size_t(index)];
  return _completion.value(row.completionKey(), row.isCompleted);
}

void UpcomingEventsCard::setOffset(double offset) {
  _offset = std::clamp(offset, 0.0, maxOffset());
  syncHover(_hoverTile, _hoverArrow);
  update();
}

int UpcomingEventsCard::animationMs(int ms) const { return _engine.get<ThemeProvider>().animationsEnabled() ? ms : 0; }

double UpcomingEventsCard::tileHover(int index) const {
  if (index == _hoverTile) return _tileIn->value();
  if (index == _fadingTile) return _tileOut->value();
  return 0;
}

void UpcomingEventsCard::syncHover(int tile, int arrow) {
  if (tile != _hoverTile) {
    // The tile left takes over the look it had reached and eases out from there.
    _fadingTile = _hoverTile;
    _tileOut->jumpTo(_tileIn->value());
    _tileOut->animateTo(0, animationMs(150));
    _hoverTile = tile;
    _tileIn->jumpTo(0);
    if (tile >= 0) _tileIn->animateTo(1, animationMs(150));
  }
  _hoverArrow = arrow;
  for (bool left : {true, false}) {
    const int i = left ? 0 : 1;
    const double shown = arrowVisible(left) ? 1 : 0;
    if (_arrowShown[i]->target() != shown) _arrowShown[i]->animateTo(shown, animationMs(160));
    const double hovered = arrow == (left ? -1 : 1) ? 1 : 0;
    if (_arrowHover[i]->target() != hovered) _arrowHover[i]->animateTo(hovered, animationMs(120));
  }
}

void UpcomingEventsCard::scrollBy(double delta) {
  const double target = std::clamp(_offset + delta, 0.0, maxOffset());
  _scroll.stop();
  if (!_engine.get<ThemeProvider>().animationsEnabled()) return setOffset(target);
  _scroll.setStartValue(_offset);
  _scroll.setEndValue(target);
  _scroll.start();
}

QList<PaintedElement> UpcomingEventsCard::accessibleElements() const {
  QList<PaintedElement> out;
  auto* self = const_cast<UpcomingEventsCard*>(this);
  const auto& rows = self->items();
  if (rows.empty()) {
    out << PaintedElement{.role = QAccessible::StaticText, .name = QStringLiteral("暂无即将到来的事件"), .rect = rect()};
    return out;
  }
  QPointer<UpcomingEventsCard> guard(self);
  for (int i = 0; i < int(rows.size()); ++i) {
    const UpcomingEventRow& row = rows[size_t(i)];
    PaintedElement tile;
    tile.role = QAccessible::Button;
    tile.name = row.typeText + QLatin1Char(' ') + row.daysLabel() + QLatin1Char(' ') + row.event.title + QLatin1Char(' ') +
                dateText(row);
    tile.rect = tileRect(i).toAlignedRect();
    tile.press = [guard, i] {
      if (guard) guard->openItem(i);
    };
    out << tile;
    if (const QRectF circle = circleRect(i); !circle.isNull()) {
      PaintedElement mark;
      mark.role = QAccessible::CheckBox;
      mark.name = row.event.title;
      mark.rect = circle.toAlignedRect();
      mark.checked = isShownCompleted(i);
      mark.press = [guard, i] {
        if (guard) guard->toggleItem(i);
      };
      out << mark;
    }
  }
  PaintedElement more;
  more.role = QAccessible::Button;
  more.name = QStringLiteral("更多");
  more.rect = tileRect(int(rows.size())).toAlignedRect();
  more.press = [guard] {
    if (guard) guard->openMore();
  };
  out << more;
  return out;
}

void UpcomingEventsCard::openItem(int index) {
  if (index < 0 || size_t(index) >= _items.size()) return;
  Utils::playVibration();
  const UpcomingEventRow& row = _items[size_t(index)];
  if (row.event.id.isEmpty()) return AlmanacPageHost::call(_host.onOpenMainCalendar);
  if (row.isTodo) {
    AlmanacPageHost::call(_host.onShowTodoInMainWindow, row.event.id);
  } else {
    AlmanacPageHost::call(_host.onShowEventInMainWindow, row.event.id, row.date.year, row.date.month, row.date.day);
  }
}

void UpcomingEventsCard::toggleItem(int index) {
  if (circleRect(index).isNull()) return;
  const UpcomingEventRow row = _items[size_t(index)];
  auto* todo = dynamic_cast<const TodoItem*>(row.sourceItem.get());
  Utils::playVibration();
  const bool next = !isShownCompleted(index);
  const QString key = row.completionKey();
  QPointer<UpcomingEventsCard> self(this);
  TodoCompleteIcon::toggleTodo(_engine, this, *todo,
                               todo->isSeriesInstance() ? std::optional<DateTime>(row.event.start) : std::nullopt,
                               _todos, _events, [self, key, next] {
                                 if (!self) return;
                                 self->_completion.insert(key, next);
                                 self->update();
                               });
}

void UpcomingEventsCard::openMore() {
  Utils::playVibration();
  if (auto* nav = OvNavigator::of(this)) nav->push(new UpcomingEventsPage(_engine, _events, _todos));
}

int UpcomingEventsCard::tileAt(QPointF point) const {
  if (!stripRect().contains(point)) return -1;
  for (int i = 0; i <= int(_items.size()); ++i)
    if (tileRect(i).contains(point)) return i;
  return -1;
}

void UpcomingEventsCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = AlmanacCardContainer::panelRectOf(this);
  AlmanacCardContainer::paintFrame(p, _engine, this, frame, AlmanacCardContainer::defaultBackground(_engine, this));
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  const auto& rows = items();
  if (rows.empty()) {
    paintMaterialIcon(p, QStringLiteral("event_available"), QRectF((width() - 48) / 2.0, 20, 48, 48), s.outlineVariant);
    p.setPen(s.onSurfaceVariant);
    p.setFont(theme.font(14));
    p.drawText(QRectF(20, 20 + 48 + 8, width() - 40, 20), Qt::AlignCenter, QStringLiteral("暂无即将到来的事件"));
    return;
  }
  p.save();
  p.setClipRect(stripRect());
  for (int i = 0; i < int(rows.size()); ++i) {
    const QRectF tile = tileRect(i);
    if (tile.right() < stripRect().left() || tile.left() > stripRect().right()) continue;
    paintTile(p, i, tile);
  }
  paintMore(p, tileRect(int(rows.size())));
  p.restore();
  paintArrow(p, true);
  paintArrow(p, false);
}

void UpcomingEventsCard::paintTile(QPainter& p, int index, const QRectF& tile) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  const UpcomingEventRow& row = _items[size_t(index)];
  const QColor c = row.color;
  const QColor readable = Utils::readableEventTextColor(c, s.isDark() ? Utils::ThemeBrightness::dark : Utils::ThemeBrightness::light);
  p.setPen(QPen(colorops::at(c, 0.25), 1));
  const QColor rest = s.surfaceContainerLowest.isValid() ? s.surfaceContainerLowest : s.surface;
  p.setBrush(colorops::mix(rest, colorops::over(colorops::at(c, 0.10), rest), tileHover(index)));
  p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  const QRectF inner = tile.adjusted(10, 9, -10, -9);
  // First line: mark, kind tag, days label.
  double x = inner.left();
  const bool completed = isShownCompleted(index);
  if (!circleRect(index).isNull()) {
    TodoCompleteIcon::paint(p, QRectF(x + 2, inner.top() + 2, 18, 18), TodoCompleteMark::colorFor(&_todos, row.event.id), completed);
    x += 22;
  } else if (const auto look = row.event.categoryId == QLatin1String("default_category_record")
                                   ? recordIconLook(_engine, row.event.id, c, s.onSurface)
                                   : std::nullopt) {
    // The entry's own id names its record ("record_42"); a record has no stored calendar item.
    paintMaterialIcon(p, look->icon, QRectF(x, inner.top() + 11 - 7, 14, 14), look->color);
    x += 14;
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(x, inner.top() + 11 - 3.5, 7, 7));
    x += 7;
  }
  x += 5;
  QFont tagFont = theme.font(9.5, 700);
  const double tagW = QFontMetricsF(tagFont).horizontalAdvance(row.typeText) + 10;
  const QRectF tag(x, inner.top() + 2, tagW, 18);
  p.setPen(Qt::NoPen);
  p.setBrush(colorops::at(c, 0.12));
  p.drawRoundedRect(tag, 4, 4);
  p.setFont(tagFont);
  p.setPen(readable);
  p.drawText(tag, Qt::AlignCenter, row.typeText);
  p.setFont(theme.font(10, 600));
  p.setPen(row.daysUntil <= 1 ? readable : s.onSurfaceVariant);
  p.drawText(QRectF(tag.right() + 2, inner.top(), inner.right() - tag.right() - 2, 22), Qt::AlignRight | Qt::AlignVCenter,
             row.daysLabel());
  // Title.
  QFont title = theme.font(13, 600);
  title.setStrikeOut(completed);
  p.setFont(title);
  p.setPen(completed ? colorops::at(s.onSurface, 0.38) : s.onSurface);
  const double lineH = QFontMetricsF(title).height() * 1.3;
  double y = inner.top() + 24;
  for (const QString& line : upcomingTitleLines(row.event.title, title, inner.width())) {
    p.drawText(QRectF(inner.left(), y, inner.width(), lineH), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += lineH;
  }
  // Date line at the bottom.
  p.setFont(theme.font(10));
  p.setPen(colorops::at(s.onSurfaceVariant, 0.6));
  p.drawText(QRectF(inner.left(), inner.bottom() - 14, inner.width(), 14), Qt::AlignLeft | Qt::AlignVCenter,
             dateText(row));
}

void UpcomingEventsCard::paintMore(QPainter& p, const QRectF& tile) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  p.setPen(QPen(colorops::at(s.outlineVariant, 0.4), 1));
  p.setBrush(colorops::at(s.surfaceContainerHighest.isValid() ? s.surfaceContainerHighest : s.surface, 0.5));
  p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  paintOvIcon(p, OvIcon::chevronRight, QRectF(tile.center().x() - 11, tile.center().y() - 20, 22, 22), s.primary);
  p.setPen(s.primary);
  p.setFont(theme.font(12, 500));
  p.drawText(QRectF(tile.left(), tile.center().y() + 6, tile.width(), 18), Qt::AlignCenter, QStringLiteral("更多"));
}

void UpcomingEventsCard::paintArrow(QPainter& p, bool left) {
  const double opacity = arrowOpacity(left);
  if (opacity <= 0) return;
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  const double hovered = _arrowHover[left ? 0 : 1]->value();
  const QRectF r = arrowRect(left);
  p.save();
  p.setOpacity(opacity);
  p.setPen(Qt::NoPen);
  p.setBrush(colorops::at(s.onSurface, 0.06 + 0.06 * hovered));
  p.drawEllipse(r);
  paintOvIcon(p, left ? OvIcon::chevronLeft : OvIcon::chevronRight, r.adjusted(1, 1, -1, -1),
              colorops::mix(s.onSurfaceVariant, s.primary, hovered));
  p.restore();
}

void UpcomingEventsCard::enterEvent(QEnterEvent*) {
  _hovered = true;
  syncHover(_hoverTile, _hoverArrow);
  update();
}

void UpcomingEventsCard::leaveEvent(QEvent*) {
  _hovered = false;
  syncHover(-1, 0);
  update();
}

void UpcomingEventsCard::mouseMoveEvent(QMouseEvent* e) {
  const QPointF at = e->position();
  const int tile = tileAt(at);
  const int arrow = arrowVisible(true) && arrowRect(true).contains(at)     ? -1
                    : arrowVisible(false) && arrowRect(false).contains(at) ? 1
                                                                           : 0;
  setCursor(tile >= 0 || arrow != 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (tile != _hoverTile || arrow != _hoverArrow) {
    syncHover(tile, arrow);
    update();
  }
}

void UpcomingEventsCard::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPointF at = e->position();
  if (arrowVisible(true) && arrowRect(true).contains(at)) return scrollBy(-150);
  if (arrowVisible(false) && arrowRect(false).contains(at)) return scrollBy(150);
  const int tile = tileAt(at);
  if (tile < 0) return;
  if (size_t(tile) == _items.size()) return openMore();
  if (circleRect(tile).contains(at)) return toggleItem(tile);
  openItem(tile);
}

void UpcomingEventsCard::wheelEvent(QWheelEvent* e) {
  const QPoint delta = e->pixelDelta().isNull() ? e->angleDelta() / 2 : e->pixelDelta();
  // Only a sideways wheel moves the strip; an upright one scrolls the screen.
  if (std::abs(delta.x()) <= std::abs(delta.y()) || maxOffset() <= 0) return e->ignore();
  setOffset(_offset - delta.x());
  e->accept();
}
