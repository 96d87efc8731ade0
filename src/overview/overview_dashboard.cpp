#include "overview/overview_dashboard.h"

#include "almanac/life_progress_store.h"
#include "calendar/event/calendar_item.h"
#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "engine/preferences_store.h"
#include "user/user_manager.h"
#include "utils/json.h"
#include "utils/log.h"

#include <QTimer>

#include <algorithm>

namespace {

const QString kLayoutKey = QString::fromLatin1(OverviewDashboard::layoutKey);
const QString kOptionsKey = QString::fromLatin1(OverviewDashboard::optionsKey);

// A stored text of the current reader's own versions: only such a text is
// rewritten when it needed repair; a newer or damaged one waits for the user's
// first change, so an older build never destroys what a newer one wrote.
bool isReadableStored(const QString& text, qsizetype maxLength, std::initializer_list<int> versions, bool itemsIsArray) {
  if (text.size() > maxLength) return false;
  const std::optional<Json> root = json::parse(text);
  if (!root || !root->is_object()) return false;
  const auto v = root->find("version");
  if (v == root->end() || !v->is_number_integer()) return false;
  if (std::find(versions.begin(), versions.end(), int(v->get<qint64>())) == versions.end()) return false;
  const auto items = root->find("items");
  return items != root->end() && (itemsIsArray ? items->is_array() : items->is_object());
}

}  // namespace

OverviewDashboard::OverviewDashboard(Engine& engine, EventManager& events, TodoManager& todos, QObject* parent)
    : QObject(parent),
      _engine(engine),
      _events(events),
      _todos(todos),
      _snapshot(DateTime::now(engine.clock())),
      _highlightTimer(new QTimer(this)) {
  _highlightTimer->setSingleShot(true);
  _highlightTimer->setInterval(3000);
  connect(_highlightTimer, &QTimer::timeout, this, [this] {
    _highlightId.reset();
    Q_EMIT changed();
  });
}

OverviewDashboard::~OverviewDashboard() { *_alive = false; }

bool OverviewDashboard::readFailed() const {
  return _layoutError && _layoutError->startsWith(QStringLiteral("无法读取"));
}

std::optional<DateTime> OverviewDashboard::cardDate(const QString& id) const {
  if (auto it = _cardDates.constFind(id); it != _cardDates.constEnd()) return *it;
  return std::nullopt;
}

DateTime OverviewDashboard::now() const { return DateTime::now(_engine.clock()); }

// ---- loading and saving --------------------------------------------------------------------

void OverviewDashboard::load() {
  PreferencesStore& prefs = _engine.preferences();
  // A key that holds something other than text cannot be read as a layout.
  const bool layoutUnreadable = prefs.containsKey(kLayoutKey) && !prefs.getString(kLayoutKey);
  const bool optionsUnreadable = prefs.containsKey(kOptionsKey) && !prefs.getString(kOptionsKey);
  if (layoutUnreadable || optionsUnreadable) {
    _loading = false;
    _layoutError = QString::fromUtf8(readErrorText);
    Q_EMIT changed();
    return;
  }
  const std::optional<QString> layoutText = prefs.getString(kLayoutKey);
  const std::optional<QString> optionsText = prefs.getString(kOptionsKey);
  _items = OverviewItem::decode(layoutText);
  _options = OverviewOptions::decode(optionsText);
  _loading = false;
  _layoutError.reset();
  Q_EMIT changed();

  SaveStep repair;
  if (layoutText && *layoutText != OverviewItem::encode(_items) &&
      isReadableStored(*layoutText, OverviewItem::maxStoredLength, {1, 2}, true))
    repair.layoutText = OverviewItem::encode(_items);
  if (optionsText && *optionsText != OverviewOptions::encode(_options) &&
      isReadableStored(*optionsText, OverviewOptions::maxStoredLength, {1}, false))
    repair.optionsText = OverviewOptions::encode(_options);
  if (repair.layoutText || repair.optionsText) {
    repair.sequence = ++_saveSequence;
    enqueue(std::move(repair));
  }
}

bool OverviewDashboard::save(const QList<OverviewItem>& items) {
  if (readFailed()) return false;
  _items = items;
  Q_EMIT changed();
  SaveStep step;
  step.sequence = ++_saveSequence;
  step.layoutText = OverviewItem::encode(items);
  step.optionsText = OverviewOptions::encode(_options);
  enqueue(std::move(step));
  return true;
}

void OverviewDashboard::enqueue(SaveStep step) {
  _steps.push_back(std::move(step));
  if (!_stepRunning) runNextStep();
}

void OverviewDashboard::runNextStep() {
  if (_steps.empty()) {
    _stepRunning = false;
    return;
  }
  _stepRunning = true;
  SaveStep step = std::move(_steps.front());
  _steps.pop_front();
  PreferencesStore& prefs = _engine.preferences();
  std::weak_ptr<bool> alive = _alive;
  auto finish = [this, alive, step](bool ok) {
    if (alive.expired()) return;
    if (step.reportsOutcome && step.sequence == _saveSequence) {
      if (ok)
        _layoutError.reset();
      else
        _layoutError = QString::fromUtf8(saveErrorText);
      Q_EMIT changed();
    } else if (!ok && step.sequence == _saveSequence) {
      // A repair that failed is written again with the user's next change.
      logLine(QStringLiteral("[overview] 布局修复写入失败"));
    }
    runNextStep();
  };
  auto writeOptions = [&prefs, alive, step, finish](bool layoutOk) {
    if (alive.expired()) return;
    if (!step.optionsText) {
      finish(layoutOk);
      return;
    }
    prefs.setString(kOptionsKey, *step.optionsText, [finish, layoutOk](bool ok) { finish(layoutOk && ok); });
  };
  if (step.layoutText)
    prefs.setString(kLayoutKey, *step.layoutText, writeOptions);
  else
    writeOptions(true);
}

void OverviewDashboard::retry() {
  if (_layoutError && readFailed())
    load();
  else if (!_layoutError)
    refresh();
  else
    save(_items);
}

// ---- refreshing ----------------------------------------------------------------------------

void OverviewDashboard::requestRefresh() {
  if (_refreshScheduled) return;
  _refreshScheduled = true;
  std::weak_ptr<bool> alive = _alive;
  QTimer::singleShot(0, this, [this, alive] {
    if (alive.expired()) return;
    _refreshScheduled = false;
    refresh();
  });
}

void OverviewDashboard::refresh() {
  if (_dragging || !_active) {
    _refreshPending = true;
    return;
  }
  OverviewSnapshot::Captured captured = OverviewSnapshot::capture(_engine, _events, _todos, now());
  if (!captured.snapshot) {
    logLine(QStringLiteral("我的主页刷新失败: ") + captured.error + QStringLiteral("\n"));
    _refreshError = QString::fromUtf8(refreshErrorText);
    Q_EMIT changed();
    return;
  }
  const DateTime oldDay = _snapshot.time().startOfDay();
  const DateTime newDay = captured.snapshot->time().startOfDay();
  if (!oldDay.isSameDate(newDay))
    for (auto it = _cardDates.begin(); it != _cardDates.end(); ++it)
      if (it->isSameDate(oldDay)) *it = newDay;
  ++_revision;
  _rangeCache.clear();
  _snapshot = *captured.snapshot;
  _refreshError.reset();
  _refreshPending = false;
  Q_EMIT changed();
}

void OverviewDashboard::minuteTick() {
  if (!_active) return;
  const DateTime current = now();
  if (current.isSameDate(_snapshot.time())) {
    if (_dragging) {
      _refreshPending = true;
      return;
    }
    _snapshot = _snapshot.at(current);
    Q_EMIT changed();
  } else {
    refresh();
  }
}

void OverviewDashboard::loadProgress() {
  // The life ring counts from the user's birthday (none: it asks for one) up to
  // the date card's life expectancy.
  _birthday = _engine.get<UserManager>().getBirthday();
  _lifeYears = _engine.get<LifeProgressStore>().clampedLifeExpectancyYears();
  Q_EMIT changed();
}

// ---- activity and edit mode ----------------------------------------------------------------

void OverviewDashboard::setActive(bool active) {
  if (_active == active) return;
  _active = active;
  // Becoming active refreshes (and so redraws); going inactive changes nothing shown.
  if (active) refresh();
}

void OverviewDashboard::setEditing(bool editing) {
  if (_editing == editing) return;
  _editing = editing;
  Q_EMIT changed();
}

void OverviewDashboard::setDragging(bool dragging) {
  if (_dragging == dragging) return;
  _dragging = dragging;
  if (dragging && !_editing) _editing = true;
  Q_EMIT changed();
  if (!dragging && _refreshPending) refresh();
}

// ---- editing -------------------------------------------------------------------------------

namespace {

qsizetype indexOfId(const QList<OverviewItem>& items, const QString& id) {
  for (qsizetype i = 0; i < items.size(); ++i)
    if (items[i].id() == id) return i;
  return -1;
}

}  // namespace

void OverviewDashboard::chooseSize(const OverviewItem& item, OverviewSize size) {
  const qsizetype index = indexOfId(_items, item.id());
  if (index < 0) return;
  const OverviewItem resized{item.kind, size};
  if (resized.id() == item.id()) return;
  if (indexOfId(_items, resized.id()) >= 0) {
    locate(resized.id());
    return;
  }
  if (readFailed()) return;
  if (!OverviewOptionsMap::find(_options, resized.id()))
    OverviewOptionsMap::set(_options, resized.id(), OverviewOptionsMap::value(_options, item.id()));
  if (_cardDates.contains(item.id()) && !_cardDates.contains(resized.id()))
    _cardDates.insert(resized.id(), _cardDates.value(item.id()));
  QList<OverviewItem> next = _items;
  next[index] = resized;
  save(next);
  locate(resized.id());
}

void OverviewDashboard::move(const OverviewItem& item, Move move) {
  const qsizetype index = indexOfId(_items, item.id());
  if (index < 0) return;
  qsizetype target = move == Move::first ? 0 : move == Move::before ? index - 1 : index + 1;
  target = std::clamp<qsizetype>(target, 0, _items.size() - 1);
  QList<OverviewItem> next = _items;
  next.move(index, target);
  if (!save(next)) return;
  locate(item.id());
}

void OverviewDashboard::remove(const OverviewItem& item) {
  const qsizetype index = indexOfId(_items, item.id());
  QList<OverviewItem> next;
  for (const OverviewItem& i : _items)
    if (i.id() != item.id()) next.append(i);
  // Nothing was removed: no success to report and nothing to undo.
  if (!save(next)) return;
  QPointer<OverviewDashboard> self(this);
  Q_EMIT undoOffered({QStringLiteral("已移除") + OverviewKinds::title(item.kind) + QStringLiteral(" · ") +
                          OverviewSizes::label(item.size),
                      [self, item, index] {
                        if (!self || indexOfId(self->_items, item.id()) >= 0) return;
                        QList<OverviewItem> restored = self->_items;
                        restored.insert(std::clamp<qsizetype>(index < 0 ? restored.size() : index, 0, restored.size()),
                                        item);
                        self->save(restored);
                      }});
}

void OverviewDashboard::reset() {
  const QList<OverviewItem> previous = _items;
  if (!save(OverviewItem::defaults())) return;
  QPointer<OverviewDashboard> self(this);
  Q_EMIT undoOffered({QStringLiteral("已恢复默认布局"), [self, previous] {
                        if (self) self->save(previous);
                      }});
}

bool OverviewDashboard::add(const OverviewItem& item) {
  if (indexOfId(_items, item.id()) >= 0 || readFailed()) return false;
  QList<OverviewItem> next = _items;
  next.append(item);
  return save(next);
}

bool OverviewDashboard::applyOptions(const OverviewItem& item, const OverviewOptions& options,
                                     const QString& accountAtOpen) {
  if (_snapshot.data().shiftAccount != accountAtOpen || readFailed()) return false;
  OverviewOptionsMap::set(_options, item.id(), options);
  return save(_items);
}

void OverviewDashboard::setCardDate(const QString& id, const DateTime& date) { _cardDates.insert(id, date); }

QList<std::shared_ptr<CalendarItem>> OverviewDashboard::projectCalendar(const OverviewItem& item, const DateTime& start,
                                                                        const DateTime& end, bool isFeedback) {
  const QString key =
      QString::number(start.millisecondsSinceEpoch()) + QLatin1Char(':') + QString::number(end.millisecondsSinceEpoch());
  auto& cache = _rangeCache[item.id()];
  for (const auto& [k, list] : cache)
    if (k == key) return list;
  if (isFeedback) return {};
  if (cache.size() >= 3) cache.removeFirst();
  QList<std::shared_ptr<CalendarItem>> list = _events.getEventsInRange(start, end, QString());
  cache.append({key, list});
  return list;
}

void OverviewDashboard::locate(const QString& id) {
  _highlightTimer->stop();
  _highlightId = id;
  Q_EMIT changed();
  Q_EMIT locateRequested(id);
  _highlightTimer->start();
}
