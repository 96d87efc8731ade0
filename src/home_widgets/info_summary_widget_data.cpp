#include "home_widgets/info_summary_widget_data.h"

#include "calendar/calendar_manager.h"
#include "engine/engine.h"
#include "home_widgets/schedule_widget_layout.h"
#include "home_widgets/widget_item_link.h"
#include "settings/settings_manager.h"

#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr quint32 kUpcomingDefaultColor = 0xFF4A90E2;
constexpr int kSummaryDays = 60;
constexpr int kSummaryLimit = 20;

DateTime summaryLocal(const DateTime& value) { return value.isUtc() ? value.toLocal() : value; }

QString summaryDayKey(const DateTime& date) { return CalendarManager::formatDate(date.year(), date.month(), date.day()); }

// The last instant before the day `days` calendar days after today.
WidgetDateRange summaryRangeOf(const DateTime& now, int days) {
  const DateTime today = widgetDay(now);
  return {today, widgetAddDays(today, days).addSeconds(-1)};
}

}  // namespace

Json WidgetSummaryEventInfo::toMap() const {
  return Json{{"title", title}, {"year", year}, {"month", month}, {"day", day}};
}

QString WidgetSummaryEventInfo::toJson() const { return json::dump(toMap()); }

WidgetEventInfo WidgetEventInfo::of(const Event& item) {
  WidgetEventInfo info;
  info.title = item.title.trimmed();
  info.eventType = item.eventType == EventType::todo ? 3 : 0;
  info.eventId = widgetItemNumber(item.id);
  info.color = item.color.value_or(kUpcomingDefaultColor);
  info.wholeDay = item.fullDay;
  info.isComplete = item.isCompleted;
  info.start = summaryLocal(item.start);
  info.end = summaryLocal(item.end.value_or(item.start));
  return info;
}

Json WidgetEventInfo::toMap() const {
  return Json{{"title", title},          {"eventType", eventType},    {"eventId", eventId},
              {"color", color},          {"wholeDay", wholeDay},      {"isComplete", isComplete},
              {"startYear", start.year()}, {"startMonth", start.month()}, {"startDay", start.day()},
              {"startHour", start.hour()}, {"startMin", start.minute()}, {"endYear", end.year()},
              {"endMonth", end.month()}, {"endDay", end.day()},       {"endHour", end.hour()},
              {"endMin", end.minute()}};
}

QString WidgetEventInfo::toJson() const { return json::dump(toMap()); }

WidgetDateRange infoSummaryRange(const DateTime& now) { return summaryRangeOf(summaryLocal(now), kSummaryDays); }

WidgetDateRange upcomingEventsRange(const DateTime& now, int upcomingDays) {
  return summaryRangeOf(summaryLocal(now), std::clamp(upcomingDays, 1, 30) + 2);
}

bool shouldIncludeInfoSummaryItem(const Event& item) {
  if (item.specialData && item.specialData->type == SpecialEventType::countdown) return false;
  static const QSet<QString> hidden = {
      QStringLiteral("default_category_holiday"), QStringLiteral("default_category_solar_term"),
      QStringLiteral("default_category_countdown"), QStringLiteral("default_category_record"),
      QStringLiteral("default_category_note")};
  return !(item.categoryId && hidden.contains(*item.categoryId));
}

InfoSummaryGathering::InfoSummaryGathering(const DateTime& now) : _now(now), _today(widgetDay(now)) {}

void InfoSummaryGathering::add(const Event& item) {
  QString title = item.title.trimmed();
  if (title.isEmpty()) return;
  const DateTime start = summaryLocal(item.start);
  const qint64 days = _today.calendarDaysTo(start);
  // The visible items: to-dos from yesterday on, the rest from today, for sixty days.
  const bool todo = item.eventType == EventType::todo;
  if (days > kSummaryDays - 1 || days < (todo ? -1 : 0)) return;
  // The summary itself starts today and leaves out completed to-dos.
  if (!shouldIncludeInfoSummaryItem(item) || (todo && item.isCompleted) || days < 0) return;
  _candidates.append({std::move(title), start});
}

QList<WidgetSummaryEventInfo> InfoSummaryGathering::entries() && {
  QList<Candidate> candidates = std::exchange(_candidates, {});
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.start.wallMicros() != b.start.wallMicros()) return a.start.wallMicros() < b.start.wallMicros();
    return a.title < b.title;
  });
  QList<WidgetSummaryEventInfo> out;
  QSet<QString> seen;
  for (const Candidate& c : candidates) {
    const QString text = QStringLiteral("%1-%2-%3:%4").arg(c.start.year()).arg(c.start.month()).arg(c.start.day()).arg(c.title);
    if (seen.contains(text)) continue;
    seen.insert(text);
    out.append({c.title, c.start.year(), c.start.month(), c.start.day()});
    if (out.size() >= kSummaryLimit) break;
  }
  return out;
}

WidgetKeyValues InfoSummaryGathering::keyValues() && {
  const QList<WidgetSummaryEventInfo> entries = std::move(*this).entries();
  Json list = Json::array();
  for (const WidgetSummaryEventInfo& e : entries) list.push_back(e.toMap());
  const QString preview = buildInfoSummaryPreviewText(entries, _now);
  return {{QStringLiteral("infoSummaryEvents"), json::dump(list)},
          {QStringLiteral("infoSummaryText"), preview},
          {QStringLiteral("todayEventsText"), preview}};
}

QList<WidgetSummaryEventInfo> buildInfoSummaryEvents(const QList<Event>& items, const DateTime& now) {
  InfoSummaryGathering gathering(now);
  for (const Event& item : items) gathering.add(item);
  return std::move(gathering).entries();
}

QString buildInfoSummaryPreviewText(const QList<WidgetSummaryEventInfo>& entries, const DateTime& now) {
  const DateTime today = widgetDay(now);
  QStringList labels;
  QList<QStringList> titles;
  for (const WidgetSummaryEventInfo& e : entries) {
    const qint64 n = today.calendarDaysTo(DateTime::local(e.year, e.month, e.day));
    if (n < 0) continue;
    const QString label = n == 0   ? QStringLiteral("今天")
                          : n == 1 ? QStringLiteral("明天")
                          : n == 2 ? QStringLiteral("后天")
                                   : QString::number(n) + QStringLiteral("天后");
    if (!labels.isEmpty() && labels.last() == label) {
      titles.last().append(e.title);
      continue;
    }
    if (labels.size() >= 2) break;
    labels.append(label);
    titles.append(QStringList{e.title});
  }
  QStringList parts;
  for (qsizetype i = 0; i < labels.size(); ++i) parts.append(labels[i] + QStringLiteral("：") + titles[i].join(u"、"));
  return parts.join(QStringLiteral("  "));
}

WidgetKeyValues buildInfoSummaryWidgetData(const QList<Event>& items, const DateTime& now) {
  InfoSummaryGathering gathering(now);
  for (const Event& item : items) gathering.add(item);
  return std::move(gathering).keyValues();
}

UpcomingEventsGathering::UpcomingEventsGathering(const DateTime& now, int upcomingDays)
    : _today(widgetDay(now)), _days(std::clamp(upcomingDays, 1, 30) + 2) {}

void UpcomingEventsGathering::add(const Event& item) {
  if (item.eventType == EventType::todo && item.isCompleted) return;
  const DateTime start = summaryLocal(item.start);
  // An item over several days stands under its first day only; one past the
  // last day is never written.
  const qint64 day = _today.calendarDaysTo(widgetDay(start));
  if (day < 0 || day >= _days || item.title.trimmed().isEmpty()) return;
  Entry entry{Event(), item.orderKey(), int(day), WidgetEventInfo::of(item)};
  entry.order.id = item.id;
  entry.order.start = item.start;
  entry.order.fullDay = item.fullDay;
  entry.order.eventType = item.eventType;
  _entries.append(std::move(entry));
}

WidgetKeyValues UpcomingEventsGathering::keyValues() && {
  std::stable_sort(_entries.begin(), _entries.end(), [](const Entry& a, const Entry& b) {
    return Event::compare(a.order, a.key, b.order, b.key) < 0;
  });
  std::vector<QList<WidgetEventInfo>> byDay(static_cast<size_t>(_days));
  for (Entry& entry : _entries) byDay[size_t(entry.day)].append(std::move(entry.info));
  _entries = {};
  // Each day's list is made and written out on its own: a large store's
  // month of entries as one JSON tree took megabytes at a time.
  WidgetKeyValues out;
  for (int i = 0; i < _days; ++i) {
    const QString key = summaryDayKey(widgetAddDays(_today, i));
    if (key.isEmpty()) continue;
    Json list = Json::array();
    for (const WidgetEventInfo& info : std::exchange(byDay[size_t(i)], {})) list.push_back(info.toMap());
    out.append({key + QStringLiteral("-eventInfo"), json::dump(list)});
  }
  return out;
}

WidgetKeyValues buildUpcomingEventsWidgetData(const QList<Event>& items, const DateTime& now, int upcomingDays) {
  UpcomingEventsGathering gathering(now, upcomingDays);
  for (const Event& item : items) gathering.add(item);
  return std::move(gathering).keyValues();
}

WidgetKeyValues buildInfoSummaryWidgetData(Engine& engine, const EventConverter::ItemLoader& eventsInRange,
                                           const DateTime& now) {
  if (!eventsInRange) return buildInfoSummaryWidgetData(QList<Event>{}, now);
  const WidgetDateRange range = infoSummaryRange(now);
  return buildInfoSummaryWidgetData(
      EventConverter::fetchForRangeWithCallback(engine, eventsInRange, range.from, range.to), now);
}

WidgetKeyValues buildUpcomingEventsWidgetData(Engine& engine, const EventConverter::ItemLoader& eventsInRange,
                                              const DateTime& now) {
  if (!eventsInRange) return {};
  const int upcomingDays = engine.get<SettingsManager>().get(Setting::upcomingWidgetDays);
  const WidgetDateRange range = upcomingEventsRange(now, upcomingDays);
  return buildUpcomingEventsWidgetData(
      EventConverter::fetchForRangeWithCallback(engine, eventsInRange, range.from, range.to), now, upcomingDays);
}
