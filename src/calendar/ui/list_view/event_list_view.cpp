#include "calendar/ui/list_view/event_list_view.h"
#include "calendar/calendar_view_notifiers.h"

#include "app/theme/theme_provider.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/search/event_search_query.h"
#include "calendar/ui/list_view/event_list_item.h"
#include "calendar/ui/todo_complete_icon.h"
#include "common/ov_panel_colors.h"
#include "common/ui/item_view_keys.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "sharing/calendar_share_analytics.h"
#include "sharing/calendar_share_entry.h"
#include "todo/todo_event_converter.h"
#include "todo/todo_manager.h"
#include "utils/color_ops.h"
#include "utils/log.h"
#include "utils/utils_app.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace event_list_view_detail {

// A scroll counts as ended after this pause without movement.
constexpr int kScrollEndMs = 120;

// The store's refresh hook of one list.
struct StoreHook {
  QPointer<EventListView> view;
  void operator()(bool keepScrollOffset, std::optional<DateTime> anchor, bool jump) const {
    if (view) view->updateUI(anchor, jump, keepScrollOffset);
  }
};

}  // namespace event_list_view_detail

EventListView::EventListView(Engine& engine, const DateTime& initialDate, Options options, QWidget* parent)
    : QAbstractScrollArea(parent),
      _engine(engine),
      _stores(calendarViewStores(engine, options.eventManager, options.todoManager, options.isPreview)),
      _eventManager(_stores.events),
      _todoManager(_stores.todos),
      _options(options),
      _initialDate(initialDate) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(kAgendaRowHeight / 2);
  viewport()->setMouseTracking(true);
  styleOvScrollBars(engine, this);
  _controller = new EventListController([this](const DateTime& s, const DateTime& e) { return loadRange(s, e); }, this);
  connect(_controller, &EventListController::groupsChanged, this, &EventListView::onGroupsChanged);
  // Ticks made here or by the toolbar's share actions show at once.
  connect(&engine.get<CalendarShareBasket>(), &CalendarShareBasket::changed, viewport(),
          qOverload<>(&QWidget::update));
  connect(_controller, &EventListController::reloadFinished, this, &EventListView::onReloadFinished);
  connect(_controller, &EventListController::adjacentLoaded, this, [this] {
    updateScrollRange();
    syncVisibleDate(std::nullopt);
  });
  _scrollEndTimer.setSingleShot(true);
  _scrollEndTimer.setInterval(event_list_view_detail::kScrollEndMs);
  connect(&_scrollEndTimer, &QTimer::timeout, this, &EventListView::onScrollEnded);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, viewport(), qOverload<>(&QWidget::update));

  // The keys walk the entries of every loaded day, in the list's order.
  ItemViewKeys::Rows keys;
  keys.count = [this] { return _controller->groups().entryCount(); };
  keys.rect = [this](int row) {
    const auto place = _controller->groups().placeOfRow(row);
    return place ? placeRect(*place).toRect() : QRect();
  };
  keys.rowAt = [this](QPoint pos) {
    const auto hit = hitAt(pos);
    if (!hit || hit->row < 0) return -1;
    const auto& groups = _controller->groups();
    return groups.rowOfPlace({groups.indexOfKey(hit->key), hit->row});
  };
  keys.name = [this](int row) {
    const Event* e = entryOfRow(row);
    return e ? agendaRowSpokenName(*e) : QString();
  };
  keys.activate = [this](int row) {
    if (const Event* e = entryOfRow(row)) {
      const Event entry = *e;
      const EventListItemOptions o = rowOptions(entry);
      if (o.selectionMode && o.canShare) toggleShare(entry);
      else Q_EMIT entryActivated(entry);
    }
  };
  keys.toggle = [this](int row) {
    if (const Event* e = entryOfRow(row)) {
      const Event entry = *e;
      if (entry.eventType == EventType::todo) toggleCompletion(entry);
      else if (const EventListItemOptions o = rowOptions(entry); o.selectionMode && o.canShare) toggleShare(entry);
      else Q_EMIT entryActivated(entry);
    }
  };
  keys.remove = [this](int row) {
    if (const Event* e = entryOfRow(row)) Q_EMIT entryDeleteRequested(Event(*e));
  };
  keys.menu = [this](int row, QPoint pos) {
    if (const Event* e = entryOfRow(row)) Q_EMIT entryContextMenuRequested(Event(*e), pos);
  };
  new ItemViewKeys(this, std::move(keys));

  // The store refreshes the list through this hook while the list is the current view.
  CalendarViewNotifiers::of(_eventManager).listViewUpdate = event_list_view_detail::StoreHook{this};
  logLine(QStringLiteral("EventListViewState build called with: %1 events").arg(_eventManager.eventCount()));
  _controller->fallbackDate = initialDate;
  _controller->reloadAround(initialDate, true, false);
}

EventListView::~EventListView() {
  // Leave the hook only if no newer list has taken it.
  const auto* hook = CalendarViewNotifiers::of(_eventManager).listViewUpdate.target<event_list_view_detail::StoreHook>();
  if (hook && hook->view.data() == this) CalendarViewNotifiers::of(_eventManager).listViewUpdate = nullptr;
}

void EventListView::onGroupsChanged() {
  _shareItems.clear();
  const auto& groups = _controller->groups();
  _completion.reconcile([&groups](const QString& id) -> std::optional<bool> {
    const auto place = groups.find(id);
    if (!place) return std::nullopt;
    return groups.group(groups.sortedKeys().at(place->group)).at(place->row).isCompleted;
  });
  updateScrollRange();
  viewport()->update();
}

QList<Event> EventListView::loadRange(const DateTime& start, const DateTime& end) {
  // The list keeps its own form of the items: the query's copies (three
  // months of a large store's series, tens of megabytes) are not kept in the
  // range cache too, where they stayed after the list was left.
  const ItemList items = _eventManager.computeDisplayEventsInRange(start, end);
  auto calendars = _engine.get<EventStorePorts>().calendars;
  // One lookup per calendar, not per entry: a window holds thousands of
  // entries of a few calendars.
  QHash<QString, std::optional<quint32>> colors;
  const auto color = [calendars, &colors](const QString& id) -> std::optional<quint32> {
    if (!calendars || id.isEmpty()) return std::nullopt;
    const auto known = colors.constFind(id);
    if (known != colors.constEnd()) return *known;
    const auto info = calendars->getCategory(id);
    const std::optional<quint32> value = info ? info->color : std::nullopt;
    colors.insert(id, value);
    return value;
  };
  QList<Event> out;
  out.reserve(items.size());
  for (const ItemPtr& item : items)
    if (item && item->start) out.append(EventConverter::toEvent(_engine, *item, color));
  return out;
}

void EventListView::updateUI(std::optional<DateTime> anchorDate, bool jumpToAnchor, bool keepScrollOffset) {
  const DateTime anchor = anchorDate ? *anchorDate : _controller->fallbackDate.value_or(_initialDate);
  _pendingOffset = scrollOffset();
  _isProgrammaticScroll = false;
  _lastUserScrollDirection = Direction::idle;
  if (_animation) _animation->stop();
  _controller->reloadAround(anchor, jumpToAnchor, keepScrollOffset);
  logLine(QStringLiteral("EventListView updated"));
}

void EventListView::jumpToDate(const DateTime& date) {
  updateUI(DateTime::local(date.year(), date.month(), date.day()), true, false);
}

void EventListView::returnToday() { jumpToDate(DateTime::now(_engine.clock())); }

int EventListView::scrollOffset() const { return verticalScrollBar()->value(); }

int EventListView::bottomPadding() const {
  const QWidget* w = window();
  return agendaBottomPadding(w->width(), w->height(), _options.isPreview, _options.shareSelectionMode);
}

void EventListView::updateScrollRange() {
  const int content = _controller->groups().contentHeight() + bottomPadding();
  const int vh = viewport()->height();
  QScrollBar* bar = verticalScrollBar();
  const bool was = _isProgrammaticScroll;
  _isProgrammaticScroll = true;
  bar->setPageStep(vh);
  bar->setRange(0, std::max(0, content - vh));
  _isProgrammaticScroll = was;
}

void EventListView::onReloadFinished(std::optional<DateTime> jumpDate, bool jumpToAnchor, bool keepScrollOffset) {
  updateScrollRange();
  if (jumpToAnchor) {
    if (jumpDate && !scrollToDay(*jumpDate)) syncVisibleDate(jumpDate);
    else if (!jumpDate) syncVisibleDate(_controller->fallbackDate);
    return;
  }
  if (keepScrollOffset) {
    _isProgrammaticScroll = true;
    verticalScrollBar()->setValue(std::clamp(_pendingOffset, 0, verticalScrollBar()->maximum()));
    _isProgrammaticScroll = false;
  }
  syncVisibleDate(_controller->fallbackDate);
}

std::optional<DateTime> EventListView::scrollToDay(const DateTime& day) {
  const auto index = _controller->groups().jumpTargetIndex(day);
  if (!index) return std::nullopt;
  const DateTime target = agendaDateOfKey(_controller->groups().sortedKeys().at(*index));
  _isProgrammaticScroll = true;
  verticalScrollBar()->setValue(std::min(_controller->groups().groupTops().at(*index), verticalScrollBar()->maximum()));
  _isProgrammaticScroll = false;
  notifyShowDate(target);
  return target;
}

void EventListView::syncVisibleDate(std::optional<DateTime> fallbackDate) {
  if (_isProgrammaticScroll) return;
  const auto& groups = _controller->groups();
  if (const auto index = groups.groupIndexAtOffset(scrollOffset() + 1)) {
    notifyShowDate(agendaDateOfKey(groups.sortedKeys().at(*index)));
    return;
  }
  if (fallbackDate) notifyShowDate(*fallbackDate);
}

void EventListView::notifyShowDate(const DateTime& day) {
  _controller->fallbackDate = day;
  Q_EMIT showDateChanged(day.year(), day.month(), day.day());
}

void EventListView::handleScroll(Direction direction) {
  if (!_controller->windowReady() || _controller->isLoading() || _controller->isLoadingAdjacent() ||
      _isProgrammaticScroll || !_controller->window())
    return;
  const int offset = scrollOffset();
  const int vh = viewport()->height();
  if (direction == Direction::earlier && offset < verticalScrollBar()->minimum() + 2 * vh)
    _controller->loadAdjacentWindow(false);
  else if (direction == Direction::later && offset > verticalScrollBar()->maximum() - 2 * vh)
    _controller->loadAdjacentWindow(true);
}

void EventListView::onScrollEnded() {
  syncVisibleDate(std::nullopt);
  handleScroll(_lastUserScrollDirection);
  _lastUserScrollDirection = Direction::idle;
}

void EventListView::scrollContentsBy(int, int) {
  const int offset = scrollOffset();
  if (!_isProgrammaticScroll && offset != _lastOffset) {
    _lastUserScrollDirection = offset < _lastOffset ? Direction::earlier : Direction::later;
    if (!_animation) _scrollEndTimer.start();
  }
  _lastOffset = offset;
  viewport()->update();
}

void EventListView::animateBy(int delta, Direction direction) {
  if (_animation) _animation->stop();
  QScrollBar* bar = verticalScrollBar();
  const int target = std::clamp(bar->value() + delta, 0, bar->maximum());
  auto* animation = new QVariantAnimation(this);
  _animation = animation;
  animation->setStartValue(bar->value());
  animation->setEndValue(target);
  animation->setDuration(300);
  animation->setEasingCurve(QEasingCurve::InOutCubic);
  connect(animation, &QVariantAnimation::valueChanged, this, [bar](const QVariant& v) { bar->setValue(v.toInt()); });
  QPointer<EventListView> self(this);
  connect(animation, &QVariantAnimation::finished, this, [self, direction] {
    if (!self) return;
    self->_scrollEndTimer.stop();
    self->syncVisibleDate(std::nullopt);
    self->handleScroll(direction);
    self->_lastUserScrollDirection = Direction::idle;
  });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void EventListView::onNext() { animateBy(window()->height(), Direction::later); }

void EventListView::onPrevious() { animateBy(-window()->height(), Direction::earlier); }

void EventListView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollRange();
}

bool EventListView::viewportEvent(QEvent* event) { return QAbstractScrollArea::viewportEvent(event); }

std::optional<QRectF> EventListView::headerRect(const QString& dayKey) const {
  const auto& groups = _controller->groups();
  const int index = groups.indexOfKey(dayKey);
  if (index < 0) return std::nullopt;
  const double top = groups.groupTops().at(index) - scrollOffset();
  const double y = top + std::clamp(-top, 0.0, std::max(0.0, double(groups.groupHeight(index) - kAgendaHeaderHeight)));
  return QRectF(0, std::round(y), viewport()->width(), kAgendaHeaderHeight);
}

std::optional<QRectF> EventListView::rowRect(const QString& entryId) const {
  const auto place = _controller->groups().find(entryId);
  if (!place) return std::nullopt;
  return placeRect(*place);
}

QRectF EventListView::placeRect(const EventListGroups::Place& place) const {
  const double top = _controller->groups().groupTops().at(place.group) - scrollOffset() + kAgendaHeaderHeight +
                     place.row * kAgendaRowHeight;
  return QRectF(0, top, viewport()->width(), kAgendaRowHeight);
}

std::optional<QRectF> EventListView::completionCircleRect(const QString& entryId) {
  const auto& groups = _controller->groups();
  const auto place = groups.find(entryId);
  if (!place) return std::nullopt;
  const Event& entry = groups.group(groups.sortedKeys().at(place->group)).at(place->row);
  const QRectF r = EventListItem::completionRect(*rowRect(entryId), entry, rowOptions(entry));
  return r.isEmpty() ? std::nullopt : std::optional<QRectF>(r);
}

std::optional<QRectF> EventListView::shareCheckboxRect(const QString& entryId) {
  const auto& groups = _controller->groups();
  const auto place = groups.find(entryId);
  if (!place) return std::nullopt;
  const Event& entry = groups.group(groups.sortedKeys().at(place->group)).at(place->row);
  const QRectF r = EventListItem::checkboxRect(*rowRect(entryId), rowOptions(entry));
  return r.isEmpty() ? std::nullopt : std::optional<QRectF>(r);
}

bool EventListView::rowShowsCompleted(const QString& entryId) const {
  const auto& groups = _controller->groups();
  const auto place = groups.find(entryId);
  return place && _completion.shown(groups.group(groups.sortedKeys().at(place->group)).at(place->row));
}

EventListItemOptions EventListView::baseRowOptions() const {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  EventListItemOptions o;
  o.searchText = _eventManager.searchKeyword();
  o.backgroundColor = OvPanelColors::tonalCard(s, s.surface);
  o.selectionMode = _options.shareSelectionMode;
  return o;
}

void EventListView::applyRowState(EventListItemOptions& o, const Event& entry) {
  o.isCompleted = _completion.shown(entry);
  o.recordIcon.reset();
  if (entry.categoryId == QLatin1String("default_category_record"))
    o.recordIcon = recordIconLook(_engine, entry.id, entry.color ? std::optional(QColor::fromRgba(*entry.color)) : std::nullopt,
                                  _engine.get<ThemeProvider>().scheme().onSurface);
  if (o.selectionMode) {
    const auto item = shareItem(entry);
    o.canShare = bool(item);
    o.selected = item && _engine.get<CalendarShareBasket>().contains(*item);
  }
}

EventListItemOptions EventListView::rowOptions(const Event& entry) {
  EventListItemOptions o = baseRowOptions();
  applyRowState(o, entry);
  return o;
}

CalendarShareBasket::ItemPtr EventListView::shareItem(const Event& entry) {
  const auto known = _shareItems.constFind(entry.id);
  if (known != _shareItems.constEnd()) return *known;
  if (!_todoManager) return nullptr;
  CalendarShareBasket::ItemPtr item =
      TodoEventConverter::toStoredItem(_engine, entry, _eventManager, *_todoManager);
  if (!CalendarShareEntry::canShareItem(item.get())) item = nullptr;
  _shareItems.insert(entry.id, item);
  return item;
}

void EventListView::toggleShare(const Event& entry) {
  const auto item = shareItem(entry);
  if (!item) return;
  auto& basket = _engine.get<CalendarShareBasket>();
  const bool selected = !basket.contains(*item);
  if (selected) basket.add(item);
  else basket.remove(*item);
  CalendarShareAnalytics::report(
      _engine, selected ? QStringLiteral("action_share_add_to_basket") : QStringLiteral("action_share_remove_from_basket"),
      QList<CalendarShareBasket::ItemPtr>{item},
      Json{{"source", "list_selection"},
           {"item_type", CalendarShareAnalytics::shareType(*item).toStdString()},
           {"basket_count", basket.count()}});
  viewport()->update();
}

void EventListView::toggleCompletion(const Event& entry) {
  if (!_todoManager) return;
  Utils::playVibration();
  QPointer<EventListView> self(this);
  TodoCompleteIcon::toggle(_engine, this, entry, *_todoManager, _eventManager, [self, entry] {
    if (!self) return;
    // Shown at once; dropped again when the list already holds the new value.
    self->_completion.flip(entry);
    self->onGroupsChanged();
  });
}

const Event* EventListView::entryOfRow(int row) const {
  const auto& groups = _controller->groups();
  const auto place = groups.placeOfRow(row);
  return place ? groups.entryAt(*place) : nullptr;
}

const Event* EventListView::entryAt(const Hit& hit) const {
  const auto& entries = _controller->groups().group(hit.key);
  return hit.row >= 0 && hit.row < entries.size() ? &entries[hit.row] : nullptr;
}

std::optional<EventListView::Hit> EventListView::hitAt(const QPointF& pos) const {
  const auto& groups = _controller->groups();
  const auto index = groups.groupIndexAtOffset(scrollOffset() + pos.y());
  if (!index) return std::nullopt;
  const QString key = groups.sortedKeys().at(*index);
  if (const auto header = headerRect(key); header && header->contains(pos)) return Hit{key, -1};
  const double inGroup = scrollOffset() + pos.y() - groups.groupTops().at(*index) - kAgendaHeaderHeight;
  if (inGroup < 0) return Hit{key, -1};
  const int row = int(inGroup / kAgendaRowHeight);
  if (row >= groups.group(key).size()) return std::nullopt;
  return Hit{key, row};
}

void EventListView::mouseReleaseEvent(QMouseEvent* event) {
  const auto hit = event->button() == Qt::LeftButton ? hitAt(event->position()) : std::nullopt;
  const Event* found = hit ? entryAt(*hit) : nullptr;
  if (found) {
    const Event entry = *found;  // a toggle may reload the groups
    const EventListItemOptions o = rowOptions(entry);
    const QRectF slot = *rowRect(entry.id);
    const bool touch =
        event->pointingDevice() && event->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen;
    // The circle takes its own taps, also in share-selection mode.
    if (entry.eventType == EventType::todo &&
        TodoCompleteIcon::hit(EventListItem::completionRect(slot, entry, o), event->position(), touch))
      toggleCompletion(entry);
    else if (o.selectionMode && o.canShare)
      toggleShare(entry);
    else
      Q_EMIT entryActivated(entry);
  }
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void EventListView::contextMenuEvent(QContextMenuEvent* event) {
  if (const auto hit = hitAt(event->pos()); hit && hit->row >= 0) {
    Q_EMIT entryContextMenuRequested(_controller->groups().group(hit->key).at(hit->row), event->globalPos());
    event->accept();
  }
}

void EventListView::paintHeader(QPainter& p, const QRectF& rect, const QString& key) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  p.fillRect(rect, s.surface);
  const DateTime day = agendaDateOfKey(key);
  p.setFont(theme.font(14, 600));
  p.setPen(s.onSurface);
  p.drawText(rect.adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, longChineseDate(day));
  const DateTime today = DateTime::now(_engine.clock());
  const QString badge = relativeDayLabel(day, today);
  const bool isToday = day.isSameDate(DateTime::local(today.year(), today.month(), today.day()));
  const QFont badgeFont = theme.font(11.5, 500);
  const double width = QFontMetricsF(badgeFont).horizontalAdvance(badge) + 16;
  const QRectF pill(rect.right() - 16 - width, rect.center().y() - 11, width, 22);
  p.setPen(Qt::NoPen);
  p.setBrush(isToday ? s.primary : colorops::at(s.onSurface, s.isDark() ? 0.10 : 0.06));
  p.drawRoundedRect(pill, 11, 11);
  p.setFont(badgeFont);
  p.setPen(isToday ? s.onPrimary : s.onSurfaceVariant);
  p.drawText(pill, Qt::AlignCenter, badge);
}

void EventListView::paintEmptyState(QPainter& p) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  const QPointF c = QRectF(viewport()->rect()).center();
  paintMaterialIcon(p, QStringLiteral("calendar_month_outlined"), QRectF(c.x() - 24, c.y() - 48, 48, 48), 44,
                      colorops::at(s.onSurfaceVariant, 0.5));
  p.setFont(theme.font(14));
  p.setPen(s.onSurfaceVariant);
  p.drawText(QRectF(0, c.y() + 8, viewport()->width(), 24), Qt::AlignHCenter | Qt::AlignTop,
             QStringLiteral("暂无日程"));
}

void EventListView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  p.fillRect(viewport()->rect(), s.surface);
  const auto& groups = _controller->groups();
  if (groups.isEmpty()) {
    if (_controller->windowReady()) paintEmptyState(p);
    return;
  }
  const int offset = scrollOffset();
  const int vh = viewport()->height();
  const double width = viewport()->width();
  const auto first = groups.groupIndexAtOffset(offset);
  const auto& keys = groups.sortedKeys();
  const auto& tops = groups.groupTops();
  EventListItemOptions row = baseRowOptions();
  for (int i = first.value_or(0); i < keys.size() && tops[i] - offset < vh; ++i) {
    const double top = tops[i] - offset;
    const auto& entries = groups.group(keys[i]);
    const int firstRow = std::max(0, int((-top - kAgendaHeaderHeight) / kAgendaRowHeight));
    for (int j = firstRow; j < entries.size(); ++j) {
      const double y = top + kAgendaHeaderHeight + j * kAgendaRowHeight;
      if (y > vh) break;
      applyRowState(row, entries[j]);
      EventListItem::paint(p, QRectF(0, y, width, kAgendaRowHeight), entries[j], row, theme);
    }
    if (const auto header = headerRect(keys[i])) paintHeader(p, *header, keys[i]);
  }
}
