#include "ai/panel/ai_plan_check.h"

#include "ai/panel/ai_panel_texts.h"
#include "ai/panel/ai_schedule_conflicts.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

QString planText(const char* text) { return QString::fromUtf8(text); }

constexpr qint64 planMinuteMicros = 60'000'000LL;

DateTime planWall(const DateTime& d) { return d.isUtc() ? d.toLocal() : d; }

QString planHm(const std::optional<DateTime>& d, const char* missing) {
  if (!d) return QString::fromLatin1(missing);
  const DateTime w = planWall(*d);
  return QStringLiteral("%1:%2").arg(w.hour(), 2, 10, QChar(u'0')).arg(w.minute(), 2, 10, QChar(u'0'));
}

// The strict test: the shared part lasts at least one whole minute.
bool planOverlaps(qint64 aStart, qint64 aEnd, qint64 bStart, qint64 bEnd) {
  return (std::min(aEnd, bEnd) - std::max(aStart, bStart)) / planMinuteMicros > 0;
}

QString planWeekday(const DateTime& d) {
  static const QStringList days = QString::fromUtf8("一 二 三 四 五 六 日").split(u' ');
  return planText("星期") + days.value(std::clamp(planWall(d).weekday(), 1, 7) - 1);
}

}  // namespace

int AIPlanCheck::minuteOfDay(const DateTime& value, const DateTime& dayOf) {
  const DateTime v = planWall(value);
  const DateTime day = planWall(dayOf);
  const qint64 laterDays = DateTime::local(day.year(), day.month(), day.day())
                               .calendarDaysTo(DateTime::local(v.year(), v.month(), v.day()));
  // Midnight closing the day it began ends that day: it counts as minute 0, so it passes the
  // late-hour rule and fits any window. A later end keeps its whole days, so a plan running
  // on into the small hours stays late.
  if (laterDays == 1 && v.hour() == 0 && v.minute() == 0) return 0;
  return int(std::max<qint64>(laterDays, 0) * 1440) + v.hour() * 60 + v.minute();
}

std::optional<AIPlanCheck::OccupiedTimeSlot> AIPlanCheck::occupiedSlotFromMap(const Json& item) {
  // Every item of the user's counts, all-day ones and those of a day or more
  // included: a plan must not land on a trip or a day off either.
  const auto busy = AIScheduleConflicts::itemSpan(item);
  if (!busy) return std::nullopt;
  return OccupiedTimeSlot{AIPanelTexts::textOf(item.value("title", Json())).trimmed(), busy->start, busy->end};
}

QList<AIPlanCheck::OccupiedTimeSlot> AIPlanCheck::occupiedSlots(const Json& calendarData) {
  QList<OccupiedTimeSlot> out;
  if (!calendarData.is_array()) return out;
  for (const Json& item : calendarData)
    if (auto slot = occupiedSlotFromMap(item)) out << std::move(*slot);
  return out;
}

bool AIPlanCheck::allowsQuietHourPlanning(const QString& input) {
  const QString text = input.trimmed().toLower();
  if (text.isEmpty()) return false;
  static const QStringList words =
      QString::fromUtf8("凌晨 深夜 夜里 半夜 夜间 通宵 熬夜 早起 一早 清晨 晚上 晚间 late night midnight early").split(u' ');
  return std::any_of(words.begin(), words.end(), [&text](const QString& w) { return text.contains(w); });
}

AIPlanCheck::PlanPreferenceWindow AIPlanCheck::inferPlanPreferenceWindow(const QList<OccupiedTimeSlot>& slots) {
  std::vector<int> starts;
  std::vector<int> ends;
  for (const OccupiedTimeSlot& s : slots) {
    const qint64 hours = (s.end.microsecondsSinceEpoch() - s.start.microsecondsSinceEpoch()) / (60 * planMinuteMicros);
    if (hours < 0 || hours > 14) continue;
    const DateTime a = planWall(s.start);
    const DateTime b = planWall(s.end);
    starts.push_back(a.hour() * 60 + a.minute());
    ends.push_back(b.hour() * 60 + b.minute());
  }
  if (starts.size() < 3) return {};
  std::sort(starts.begin(), starts.end());
  std::sort(ends.begin(), ends.end());
  const double last = double(starts.size() - 1);
  const int start = std::clamp(starts[size_t(std::lround(last * 0.25))] - 60, 420, 660);
  const int end = std::clamp(ends[size_t(std::lround(last * 0.75))] + 90, 1080, 1320);
  if (end - start >= 480) return {start, end, true};
  return {480, 1230, true};
}

AIPlanCheck::PlanValidationResult AIPlanCheck::validatePlannedEvents(const QList<CalendarEvent>& planned,
                                                                     const Json& calendarData, const QString& input,
                                                                     const DateTime& now) {
  PlanValidationResult result;
  const QList<OccupiedTimeSlot> occupied = occupiedSlots(calendarData);
  std::vector<std::pair<qint64, qint64>> busy;
  busy.reserve(size_t(occupied.size()));
  for (const OccupiedTimeSlot& s : occupied)
    busy.emplace_back(s.start.microsecondsSinceEpoch(), s.end.microsecondsSinceEpoch());
  const PlanPreferenceWindow window = inferPlanPreferenceWindow(occupied);
  const bool quiet = allowsQuietHourPlanning(input);

  QList<CalendarEvent> order = planned;
  const qint64 nowMicros = now.microsecondsSinceEpoch();
  std::stable_sort(order.begin(), order.end(), [nowMicros](const CalendarEvent& a, const CalendarEvent& b) {
    return (a.start ? a.start->microsecondsSinceEpoch() : nowMicros) <
           (b.start ? b.start->microsecondsSinceEpoch() : nowMicros);
  });
  std::vector<std::pair<qint64, qint64>> taken;
  const auto block = [&result](const CalendarEvent& e, const char* reason, const QString& title = {}) {
    result.blocked << PlanValidationIssue{e, planText(reason), title};
  };
  for (const CalendarEvent& e : order) {
    if (!e.start || !e.end) {
      block(e, "缺少开始或结束时间");
      continue;
    }
    if (!e.end->isAfter(*e.start)) {
      block(e, "结束时间早于或等于开始时间");
      continue;
    }
    const int startMinute = minuteOfDay(*e.start, *e.start);
    const int endMinute = minuteOfDay(*e.end, *e.start);
    if (!e.allDay && !quiet && (startMinute < 360 || endMinute > 1410)) {
      block(e, "时间过早或过晚，缺少明确的凌晨/深夜安排指令");
      continue;
    }
    const qint64 s = e.start->microsecondsSinceEpoch();
    const qint64 t = e.end->microsecondsSinceEpoch();
    const auto hit = std::find_if(busy.begin(), busy.end(),
                                  [&](const auto& b) { return planOverlaps(s, t, b.first, b.second); });
    if (hit != busy.end()) {
      block(e, "与现有日程冲突", occupied[qsizetype(hit - busy.begin())].title);
      continue;
    }
    const auto clash = std::find_if(taken.begin(), taken.end(),
                                    [&](const auto& b) { return planOverlaps(s, t, b.first, b.second); });
    if (clash != taken.end()) {
      block(e, "与本次规划中的其它建议冲突", result.accepted[qsizetype(clash - taken.begin())].title);
      continue;
    }
    result.accepted << e;
    taken.emplace_back(s, t);
    if (!e.allDay && !quiet && !(startMinute >= window.startMinute && endMinute <= window.endMinute))
      result.warnings << PlanValidationIssue{
          e, window.learned ? planText("超出你近期常用的安排时段") : planText("超出默认的白天安排时段"), {}};
  }
  return result;
}

QString AIPlanCheck::formatPlanIssue(const PlanValidationIssue& issue) {
  QString line = planHm(issue.event.start, "--:--") + u'~' + planHm(issue.event.end, "--:--") + u' ' +
                 issue.event.title + planText("，") + issue.reason;
  const QString conflict = issue.conflictTitle.trimmed();
  if (!conflict.isEmpty()) line += planText("：") + conflict;
  return line;
}

QString AIPlanCheck::buildPlanValidationMarkdown(const QList<PlanValidationIssue>& blocked,
                                                 const QList<PlanValidationIssue>& warnings) {
  QStringList lines;
  if (!blocked.isEmpty()) {
    lines << planText("### 已自动过滤的建议");
    for (qsizetype i = 0; i < std::min<qsizetype>(6, blocked.size()); ++i) lines << QStringLiteral("- ") + formatPlanIssue(blocked[i]);
    if (blocked.size() > 6)
      lines << planText("- 其余 ") + QString::number(blocked.size() - 6) + planText(" 条也已自动过滤。");
  }
  if (!warnings.isEmpty()) {
    if (!lines.isEmpty()) lines << QString();
    lines << planText("### 时间偏好提醒");
    for (qsizetype i = 0; i < std::min<qsizetype>(4, warnings.size()); ++i)
      lines << QStringLiteral("- ") + formatPlanIssue(warnings[i]);
    if (warnings.size() > 4)
      lines << planText("- 其余 ") + QString::number(warnings.size() - 4) + planText(" 条也建议你再确认一下。");
  }
  QString out = lines.join(u'\n');
  while (!out.isEmpty() && out.back().isSpace()) out.chop(1);
  return out;
}

// ---- Fallback slots

int AIPlanCheck::estimateFallbackDuration(const QList<PlanValidationIssue>& blocked) {
  std::vector<qint64> lengths;
  for (const PlanValidationIssue& issue : blocked) {
    const CalendarEvent& e = issue.event;
    const qint64 minutes =
        e.start && e.end ? (e.end->microsecondsSinceEpoch() - e.start->microsecondsSinceEpoch()) / planMinuteMicros : 0;
    if (minutes >= 30 && minutes <= 480) lengths.push_back(minutes);
  }
  if (lengths.empty()) return 60;
  std::sort(lengths.begin(), lengths.end());
  return int(lengths[lengths.size() / 2]);
}

QList<AIPlanCheck::Slot> AIPlanCheck::findPlanFallbackSlots(const QList<OccupiedTimeSlot>& occupied,
                                                            const PlanPreferenceWindow& windowIn, int minutes,
                                                            bool quietHours, const DateTime& nowIn) {
  const PlanPreferenceWindow window = quietHours ? PlanPreferenceWindow{360, 1410, false} : windowIn;
  const DateTime now = planWall(nowIn);
  const qint64 nowMicros = now.microsecondsSinceEpoch();
  const DateTime earliest = now.minute() < 30
                                ? DateTime::local(now.year(), now.month(), now.day(), now.hour(), 30)
                                : DateTime::local(now.year(), now.month(), now.day(), now.hour() + 1, 0);
  const qint64 duration = qint64(minutes) * planMinuteMicros;
  std::vector<std::pair<qint64, qint64>> spans;
  spans.reserve(size_t(occupied.size()));
  for (const OccupiedTimeSlot& s : occupied) spans.emplace_back(s.start.microsecondsSinceEpoch(), s.end.microsecondsSinceEpoch());
  std::sort(spans.begin(), spans.end());
  QList<Slot> out;
  const auto add = [&out](qint64 at, qint64 length) {
    out << Slot{DateTime::fromMicros(at), DateTime::fromMicros(at + length)};
    return out.size() >= 3;
  };
  // Days step by the calendar, so a clock change never shifts the window.
  for (int i = 0; i < 7 && out.size() < 3; ++i) {
    const auto at = [&](int minute) {
      return DateTime::local(now.year(), now.month(), now.day() + i, minute / 60, minute % 60).microsecondsSinceEpoch();
    };
    const qint64 windowStart = at(window.startMinute);
    const qint64 windowEnd = at(window.endMinute);
    if (nowMicros >= windowEnd) continue;
    qint64 cursor = std::max(windowStart, earliest.microsecondsSinceEpoch());
    const auto first = std::lower_bound(spans.begin(), spans.end(), std::pair<qint64, qint64>{windowEnd, 0});
    std::vector<std::pair<qint64, qint64>> busy;
    for (auto it = spans.begin(); it != first; ++it)
      if (it->second > cursor && it->first < windowEnd) busy.push_back(*it);
    for (const auto& [start, end] : busy) {
      const qint64 gapEnd = start > cursor ? start : cursor;
      if (gapEnd - cursor >= duration && add(cursor, duration)) return out;
      if (end > cursor) cursor = end;
      if (cursor >= windowEnd) break;
    }
    if (windowEnd - cursor >= duration && add(cursor, duration)) return out;
  }
  return out;
}

QString AIPlanCheck::formatFallbackSlot(const Slot& slot) {
  const DateTime s = planWall(slot.start);
  return QStringLiteral("%1-%2 ").arg(s.month(), 2, 10, QChar(u'0')).arg(s.day(), 2, 10, QChar(u'0')) +
         planWeekday(s) + u' ' + planHm(slot.start, "") + u'~' + planHm(slot.end, "");
}

QString AIPlanCheck::buildPlanFallbackMarkdown(const QString& input, const Json& calendarData,
                                               const QList<PlanValidationIssue>& blocked, const DateTime& now) {
  QList<OccupiedTimeSlot> occupied = occupiedSlots(calendarData);
  std::stable_sort(occupied.begin(), occupied.end(),
                   [](const OccupiedTimeSlot& a, const OccupiedTimeSlot& b) { return a.start.isBefore(b.start); });
  const QList<Slot> slots = findPlanFallbackSlots(occupied, inferPlanPreferenceWindow(occupied),
                                                  estimateFallbackDuration(blocked), allowsQuietHourPlanning(input), now);
  if (slots.isEmpty()) return {};
  QStringList lines = {planText("### 可直接尝试的空档"),
                       planText("- 这次没有保留下可导入的安排，我先按本地空闲时间给你找了几个候选：")};
  for (const Slot& slot : slots) lines << QStringLiteral("- ") + formatFallbackSlot(slot);
  QString out = lines.join(u'\n');
  while (!out.isEmpty() && out.back().isSpace()) out.chop(1);
  return out;
}
