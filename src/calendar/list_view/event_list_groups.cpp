#include "calendar/list_view/event_list_groups.h"

#include "utils/utils_app.h"
#include "time/utils_labels.h"

#include <algorithm>

namespace event_list_groups_detail {

qint64 dayNumberOf(const DateTime& d) { return DateTime::daysFromCivil(d.year(), d.month(), d.day()); }

const QList<Event>& emptyGroup() {
  static const QList<Event> empty;
  return empty;
}

}  // namespace event_list_groups_detail

QString agendaDayKey(const DateTime& date) {
  return QStringLiteral("%1-%2-%3")
      .arg(date.year(), 4, 10, QChar(u'0'))
      .arg(date.month(), 2, 10, QChar(u'0'))
      .arg(date.day(), 2, 10, QChar(u'0'));
}

DateTime agendaDateOfKey(const QString& key) {
  return DateTime::local(key.left(4).toInt(), key.mid(5, 2).toInt(), key.mid(8, 2).toInt());
}

AgendaWindow agendaWindowAround(const DateTime& anchor) {
  return {DateTime::local(anchor.year(), anchor.month() - 1, 1), DateTime::local(anchor.year(), anchor.month() + 2, 0)};
}

AgendaWindow agendaWindowBefore(const DateTime& windowStart) {
  return {DateTime::local(windowStart.year(), windowStart.month() - 2, 1),
          DateTime::local(windowStart.year(), windowStart.month(), 0)};
}

AgendaWindow agendaWindowAfter(const DateTime& windowEnd) {
  return {DateTime::local(windowEnd.year(), windowEnd.month() + 1, 1),
          DateTime::local(windowEnd.year(), windowEnd.month() + 3, 0)};
}

void EventListGroups::clear() {
  _groups.clear();
  _first.clear();
  _alsoFiled.clear();
  _entryCount = 0;
  invalidate();
}

void EventListGroups::invalidate() { _dirty = true; }

bool EventListGroups::merge(const QList<Event>& events) {
  bool addedDay = false;
  // Entries come in day order, so the day's group is looked up once per run
  // of entries of one day rather than once per entry.
  std::optional<qint64> lastDay;
  QList<Event>* group = nullptr;
  for (const Event& e : events) {
    const qint64 day = event_list_groups_detail::dayNumberOf(e.start);
    if (day != lastDay) {
      const QString key = agendaDayKey(e.start);
      auto it = _groups.find(key);
      if (it == _groups.end()) {
        it = _groups.insert(key, {});
        addedDay = true;
      }
      group = &*it;
      lastDay = day;
    }
    const Spot spot{qint32(day), qint32(group->size())};
    const auto first = _first.find(e.id);
    if (first == _first.end()) {
      _first.insert(e.id, spot);
    } else {
      if (first->day == spot.day) continue;
      const auto also = [&e](qint64 d) -> QString { return QString::number(d) + u':' + e.id; };
      if (_alsoFiled.contains(also(day))) continue;
      // An earlier day becomes its first; the later one is filed as another.
      if (spot.day < first->day) {
        _alsoFiled.insert(also(first->day));
        *first = spot;
      } else {
        _alsoFiled.insert(also(day));
      }
    }
    group->append(e);
    ++_entryCount;
  }
  if (!events.isEmpty()) invalidate();
  return addedDay;
}

void EventListGroups::ensureDateGroup(const DateTime& day) {
  const QString key = agendaDayKey(day);
  if (_groups.contains(key)) return;
  _groups.insert(key, {});
  invalidate();
}

const QStringList& EventListGroups::sortedKeys() const {
  if (_dirty) {
    _sortedKeys = _groups.keys();
    std::sort(_sortedKeys.begin(), _sortedKeys.end());
    _tops.clear();
    _tops.reserve(_sortedKeys.size());
    _sortedDays.clear();
    _sortedDays.reserve(_sortedKeys.size());
    _rowStarts.clear();
    _rowStarts.reserve(_sortedKeys.size());
    int y = 0, rows = 0;
    for (const QString& key : _sortedKeys) {
      const int size = int(_groups.value(key).size());
      _tops.append(y);
      _sortedDays.append(event_list_groups_detail::dayNumberOf(agendaDateOfKey(key)));
      _rowStarts.append(rows);
      y += kAgendaHeaderHeight + kAgendaRowHeight * size;
      rows += size;
    }
    _contentHeight = y;
    _dirty = false;
  }
  return _sortedKeys;
}

const QList<Event>& EventListGroups::group(const QString& key) const {
  const auto it = _groups.constFind(key);
  return it == _groups.constEnd() ? event_list_groups_detail::emptyGroup() : *it;
}

int EventListGroups::indexOfKey(const QString& key) const {
  const QStringList& keys = sortedKeys();
  const auto it = std::lower_bound(keys.begin(), keys.end(), key);
  return it != keys.end() && *it == key ? int(it - keys.begin()) : -1;
}

std::optional<EventListGroups::Place> EventListGroups::find(const QString& id) const {
  const auto spot = _first.constFind(id);
  if (spot == _first.cend()) return std::nullopt;
  (void)sortedKeys();
  const auto day = std::lower_bound(_sortedDays.cbegin(), _sortedDays.cend(), qint64(spot->day));
  if (day == _sortedDays.cend() || *day != spot->day) return std::nullopt;
  return Place{int(day - _sortedDays.cbegin()), spot->row};
}

std::optional<EventListGroups::Place> EventListGroups::placeOfRow(int row) const {
  if (row < 0 || row >= _entryCount) return std::nullopt;
  (void)sortedKeys();
  // The last group starting at or before the row (an empty one starts where the next does).
  const auto start = std::upper_bound(_rowStarts.cbegin(), _rowStarts.cend(), row);
  const int index = int(start - _rowStarts.cbegin()) - 1;
  if (index < 0) return std::nullopt;
  return Place{index, row - _rowStarts[index]};
}

int EventListGroups::rowOfPlace(const Place& place) const {
  (void)sortedKeys();
  if (place.group < 0 || place.group >= _rowStarts.size() || place.row < 0 ||
      place.row >= group(_sortedKeys[place.group]).size())
    return -1;
  return _rowStarts[place.group] + place.row;
}

const Event* EventListGroups::entryAt(const Place& place) const {
  const QStringList& keys = sortedKeys();
  if (place.group < 0 || place.group >= keys.size()) return nullptr;
  const QList<Event>& entries = group(keys[place.group]);
  return place.row >= 0 && place.row < entries.size() ? &entries[place.row] : nullptr;
}

std::optional<DateTime> EventListGroups::nearestLoadedDate(const DateTime& anchor) const {
  const QStringList& keys = sortedKeys();
  if (keys.isEmpty()) return std::nullopt;
  std::optional<DateTime> best;
  qint64 bestDistance = 0;
  for (const QString& key : keys) {
    const DateTime day = agendaDateOfKey(key);
    // Whole days between the day's midnight and the anchor, truncated: a day
    // before an anchor with a time of day is nearer by that fraction.
    const qint64 micros = anchor.wallMicros() - day.wallMicros();
    const qint64 distance = std::llabs(micros / 86'400'000'000LL);
    if (!best || distance < bestDistance) {
      best = day;
      bestDistance = distance;
    }
  }
  return best;
}

std::optional<int> EventListGroups::jumpTargetIndex(const DateTime& day) const {
  const QStringList& keys = sortedKeys();
  if (keys.isEmpty()) return std::nullopt;
  const QString key = agendaDayKey(day);
  const auto it = std::lower_bound(keys.begin(), keys.end(), key);
  if (it == keys.end()) return int(keys.size()) - 1;
  return int(it - keys.begin());
}

const QList<int>& EventListGroups::groupTops() const {
  (void)sortedKeys();
  return _tops;
}

int EventListGroups::groupHeight(int index) const {
  const QStringList& keys = sortedKeys();
  if (index < 0 || index >= keys.size()) return 0;
  return kAgendaHeaderHeight + kAgendaRowHeight * int(group(keys[index]).size());
}

int EventListGroups::contentHeight() const {
  (void)sortedKeys();
  return _contentHeight;
}

std::optional<int> EventListGroups::groupIndexAtOffset(double offset) const {
  const QList<int>& tops = groupTops();
  if (tops.isEmpty()) return std::nullopt;
  const auto it = std::upper_bound(tops.begin(), tops.end(), offset);
  const int index = int(it - tops.begin()) - 1;
  return std::clamp(index, 0, int(tops.size()) - 1);
}

QString agendaRowTimeText(const Event& event) {
  if (event.fullDay) return QStringLiteral("全天");
  return Utils::formatClockRange(event.start, event.end, QStringLiteral("\n"));
}

QString agendaRowSpokenName(const Event& event, const std::optional<QString>& timeText) {
  if (timeText && timeText->isEmpty()) return event.title;
  const DateTime& day = event.start;
  return QStringLiteral("%1月%2日 %3 %4")
      .arg(day.month())
      .arg(day.day())
      .arg(timeText.value_or(agendaRowTimeText(event)), event.title);
}

std::optional<QString> agendaRowDetail(const Event& event) {
  // Asked at every paint: stops at the first visible character, a long text is never copied.
  const auto shows = [](const auto& text) {
    if (!text) return false;
    const QString& t = *text;
    return std::any_of(t.cbegin(), t.cend(), [](QChar c) { return !c.isSpace(); });
  };
  if (shows(event.desc)) return *event.desc;
  if (shows(event.location)) return *event.location;
  return std::nullopt;
}

int agendaBottomPadding(double windowWidth, double windowHeight, bool isPreview, bool shareSelectionMode,
                        double bottomInset) {
  if (isPreview) return 0;
  if (!Utils::isPhoneLayout(windowWidth)) return shareSelectionMode ? 88 : 0;
  if (windowWidth > windowHeight) return 0;
  return int(bottomInset) + 68 + (shareSelectionMode ? 140 : 0) + 12;
}
