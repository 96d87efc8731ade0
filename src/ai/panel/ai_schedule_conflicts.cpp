#include "ai/panel/ai_schedule_conflicts.h"

#include "ai/panel/ai_panel_texts.h"
#include "utils/log.h"

#include <QMultiHash>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {


std::optional<DateTime> conflictDateOf(const Json& item, const char* key) {
  if (!item.is_object() || !item.contains(key)) return std::nullopt;
  const Json& value = item[key];
  if (!value.is_string()) return std::nullopt;
  return DateTime::parseIso8601(value.get<QString>().trimmed());
}

// One candidate that takes time, its moments read once.
struct ConflictSpan {
  int index = 0;
  qint64 start = 0;
  qint64 end = 0;
  DateTime startValue;
  DateTime endValue;
};

std::vector<ConflictSpan> conflictSpans(const Json& candidates) {
  std::vector<ConflictSpan> spans;
  if (!candidates.is_array()) return spans;
  spans.reserve(candidates.size());
  int index = 0;
  for (const Json& item : candidates) {
    if (const auto busy = AIScheduleConflicts::busySpan(item))
      spans.push_back({index, busy->start.microsecondsSinceEpoch(), busy->end.microsecondsSinceEpoch(), busy->start,
                       busy->end});
    ++index;
  }
  std::stable_sort(spans.begin(), spans.end(),
                   [](const ConflictSpan& a, const ConflictSpan& b) { return a.start < b.start; });
  return spans;
}

}  // namespace

bool AIScheduleConflicts::isMarker(const Json& item) {
  const QString id = item.is_object() ? AIPanelTexts::textOf(item.value("id", Json())) : QString();
  for (const char* prefix : {"holiday_", "solar_term_", "note_", "record_", "private_cycle:"})
    if (id.startsWith(QLatin1String(prefix))) return true;
  return id.contains(QLatin1String("__milestone_"));
}

std::optional<QString> AIScheduleConflicts::firstUndatedItem(const Json& candidates) {
  if (!candidates.is_array()) return std::nullopt;
  for (const Json& item : candidates) {
    if (isMarker(item)) continue;
    if (!item.is_object()) return QString();
    // A to-do may have no time at all: it is planned for no hour, so it cannot
    // clash, and the check goes on without it (one with a time it cannot read still stops it).
    const auto absent = [&item](const char* key) { return !item.contains(key) || item[key].is_null(); };
    if (AIPanelTexts::textOf(item.value("type", Json())) == QLatin1String("todo") && absent("start") && absent("end"))
      continue;
    if (!conflictDateOf(item, "start") || !conflictDateOf(item, "end"))
      return AIPanelTexts::textOf(item.value("id", Json()));
  }
  return std::nullopt;
}

std::optional<AIScheduleConflicts::Busy> AIScheduleConflicts::itemSpan(const Json& item) {
  if (!item.is_object() || isMarker(item)) return std::nullopt;
  const std::optional<DateTime> start = conflictDateOf(item, "start");
  const std::optional<DateTime> end = conflictDateOf(item, "end");
  if (!start || !end) return std::nullopt;
  return Busy{*start, *end};
}

std::optional<AIScheduleConflicts::Busy> AIScheduleConflicts::busySpan(const Json& item) {
  // All-day and multi-day items take part as timed ones do, over the start and
  // end of their simple form.
  const std::optional<Busy> span = itemSpan(item);
  if (!span || !span->start.isBefore(span->end)) return std::nullopt;
  return span;
}

bool AIScheduleConflicts::isOverlap(const Json& a, const Json& b) {
  const auto x = busySpan(a);
  const auto y = busySpan(b);
  return x && y && x->start.isBefore(y->end) && x->end.isAfter(y->start);
}

Json AIScheduleConflicts::findConflictGroups(const Json& candidates) {
  const std::vector<ConflictSpan> spans = conflictSpans(candidates);
  std::vector<std::vector<int>> groups;
  std::vector<int> current;
  qint64 reach = 0;
  for (const ConflictSpan& s : spans) {
    if (!current.empty() && s.start < reach) {
      current.push_back(s.index);
      reach = std::max(reach, s.end);
      continue;
    }
    if (current.size() >= 2) groups.push_back(std::move(current));
    current = {s.index};
    reach = s.end;
  }
  if (current.size() >= 2) groups.push_back(std::move(current));
  // Each group's members in the order a depth-first search from its first
  // candidate meets them: from each member, the next overlapping candidate in
  // candidate order is followed before the member's others.
  std::vector<ConflictSpan> spanOf(candidates.is_array() ? candidates.size() : 0);
  for (const ConflictSpan& s : spans) spanOf[size_t(s.index)] = s;
  for (auto& g : groups) {
    std::sort(g.begin(), g.end());
    std::vector<int> visited;
    std::vector<bool> seen(g.size(), false);
    // The search's own stack: each frame a member and the next candidate it looks at.
    std::vector<std::pair<size_t, size_t>> stack{{0, 0}};
    seen[0] = true;
    visited.push_back(g[0]);
    while (!stack.empty()) {
      auto& [k, j] = stack.back();
      const ConflictSpan& a = spanOf[size_t(g[k])];
      while (j < g.size() && (seen[j] || !(a.start < spanOf[size_t(g[j])].end && a.end > spanOf[size_t(g[j])].start))) ++j;
      if (j == g.size()) {
        stack.pop_back();
        continue;
      }
      const size_t next = j++;
      seen[next] = true;
      visited.push_back(g[next]);
      stack.emplace_back(next, 0);
    }
    g = std::move(visited);
  }
  std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.front() < b.front(); });
  Json out = Json::array();
  for (const auto& g : groups) {
    Json members = Json::array();
    for (int i : g) members.push_back(candidates[size_t(i)]);
    out.push_back(std::move(members));
  }
  return out;
}

Json AIScheduleConflicts::getConflictGroupsSmartFreeSlots(const Json& candidates, const Json& groups) {
  Json out = Json::array();
  logLine(QStringLiteral("==== getConflictGroupsSmartFreeSlots ===="));
  logLine(QStringLiteral("calendarData: ") + json::dump(candidates));
  logLine(QStringLiteral("conflictGroups: ") + json::dump(groups));
  if (!groups.is_array() || !candidates.is_array()) {
    logLine(QStringLiteral("==== getConflictGroupsSmartFreeSlots result ==== ") + json::dump(out));
    return out;
  }
  const std::vector<ConflictSpan> spans = conflictSpans(candidates);
  // The latest end among the spans up to each one: bounds the look back from a window.
  std::vector<qint64> reachUpTo(spans.size());
  for (size_t i = 0; i < spans.size(); ++i) reachUpTo[i] = std::max(i ? reachUpTo[i - 1] : spans[i].end, spans[i].end);
  QMultiHash<QString, int> byId;
  for (int i = 0; i < int(candidates.size()); ++i) byId.insert(AIPanelTexts::textOf(candidates[size_t(i)].value("id", Json())), i);
  std::vector<int> groupOf(candidates.size(), -1);
  int groupIndex = -1;
  for (const Json& group : groups) {
    ++groupIndex;
    if (!group.is_array() || group.empty()) continue;
    logLine(QStringLiteral("group: ") + json::dump(group));
    std::optional<Busy> window;
    for (const Json& member : group) {
      for (int i : byId.values(AIPanelTexts::textOf(member.value("id", Json())))) groupOf[size_t(i)] = groupIndex;
      const auto busy = busySpan(member);
      if (!busy) continue;
      if (!window) window = busy;
      if (busy->start.isBefore(window->start)) window->start = busy->start;
      if (busy->end.isAfter(window->end)) window->end = busy->end;
    }
    if (!window) continue;
    const qint64 from = window->start.microsecondsSinceEpoch();
    const qint64 to = window->end.microsecondsSinceEpoch();
    const DateTimeKind kind = window->start.isUtc() ? DateTimeKind::utc : DateTimeKind::local;
    const auto iso = [kind](qint64 at) { return DateTime::fromMicros(at, kind).toIso8601(); };
    const auto interval = [&iso](qint64 a, qint64 b) { return Json{{"start", iso(a)}, {"end", iso(b)}}; };
    logLine(QStringLiteral("minStart: ") + iso(from) + QStringLiteral(", maxEnd: ") + iso(to));
    const auto outside = [&](const ConflictSpan& s) { return groupOf[size_t(s.index)] != groupIndex; };
    // What else touches the window: items ending at its start, starting inside or at its end.
    std::vector<std::pair<qint64, qint64>> busy;
    std::vector<int> others;  // their candidates, for the log
    const auto first = std::lower_bound(spans.begin(), spans.end(), from,
                                        [](const ConflictSpan& s, qint64 value) { return s.start < value; });
    for (auto back = first - spans.begin() - 1; back >= 0 && reachUpTo[size_t(back)] >= from; --back)
      if (outside(spans[size_t(back)]) && spans[size_t(back)].end >= from) {
        busy.emplace_back(spans[size_t(back)].start, spans[size_t(back)].end);
        others.push_back(spans[size_t(back)].index);
      }
    std::optional<qint64> next;  // the next start after the group on the day it ends
    for (auto it = first; it != spans.end(); ++it) {
      if (it->start > to && !it->startValue.isSameDate(window->end)) break;
      if (!outside(*it)) continue;
      if (it->start <= to) {
        busy.emplace_back(it->start, it->end);
        others.push_back(it->index);
      } else if (!next) {
        next = it->start;
      }
    }
    std::sort(others.begin(), others.end());
    Json otherEvents = Json::array();
    for (int i : others) otherEvents.push_back(candidates[size_t(i)]);
    logLine(QStringLiteral("  otherEvents: ") + json::dump(otherEvents));
    std::sort(busy.begin(), busy.end());
    std::vector<std::pair<qint64, qint64>> merged;
    for (const auto& b : busy) {
      if (!merged.empty() && b.first < merged.back().second) merged.back().second = std::max(merged.back().second, b.second);
      else merged.push_back(b);
    }
    Json mergedBusy = Json::array();
    for (const auto& [start, end] : merged) mergedBusy.push_back(interval(start, end));
    logLine(QStringLiteral("  merged busy: ") + json::dump(mergedBusy));
    const qint64 extendedEnd = next.value_or(to);
    logLine(QStringLiteral("  extendedMaxEnd: ") + iso(extendedEnd));
    Json slots = Json::array();
    qint64 cursor = from;
    for (const auto& [start, end] : merged) {
      if (start > cursor && start < extendedEnd) slots.push_back(interval(cursor, start));
      if (end > cursor) cursor = end;
    }
    if (cursor < extendedEnd) slots.push_back(interval(cursor, extendedEnd));
    logLine(QStringLiteral("  free slots: ") + json::dump(slots));
    out.push_back(Json{{"date", AIPanelTexts::formatYmd(window->start)}, {"slots", std::move(slots)}});
  }
  logLine(QStringLiteral("==== getConflictGroupsSmartFreeSlots result ==== ") + json::dump(out));
  return out;
}

Json AIScheduleConflicts::extractUserDataFromMarkdown(const QString& text) {
  static const QRegularExpression block(QStringLiteral("```json\\s*([\\s\\S]*?)```"));
  Json out = Json::object();
  for (auto it = block.globalMatch(text); it.hasNext();) {
    const std::optional<Json> parsed = json::parse(it.next().captured(1));
    if (!parsed || !parsed->is_object() || !parsed->contains("user_data")) continue;
    const Json& data = (*parsed)["user_data"];
    if (!data.is_object()) continue;
    const QString id = AIPanelTexts::textOf(data.value("suggestion_id", Json()));
    if (!id.isEmpty()) out[id.toStdString()] = data;
  }
  return out;
}

QString AIScheduleConflicts::stripCodeBlockWrapper(const QString& text) {
  if (text.size() < 3) return text;
  QString out = text;
  if (out.startsWith(QLatin1String("```"))) {
    qsizetype at = 3;
    while (at < out.size() && out[at].unicode() < 128 && out[at].isLetter()) ++at;
    if (at < out.size() && out[at] == u'\n') ++at;
    out.remove(0, at);
  }
  if (out.endsWith(QLatin1String("```"))) out.chop(3);
  return out;
}

// ---- The id lines of a query answer

std::optional<QString> AIIdLineReader::idOfLine(QStringView line) {
  if (!line.startsWith(u'{') || !line.endsWith(u'}')) return std::nullopt;
  const std::optional<Json> parsed = json::parse(line.toString());
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto id = parsed->find("id");
  if (id == parsed->end() || !id->is_string()) return std::nullopt;
  return id->get<QString>();
}

QStringList AIIdLineReader::feed(const QString& piece) {
  QStringList ids;
  _tail += piece;
  qsizetype from = 0;
  for (qsizetype cut = _tail.indexOf(u'\n'); cut >= 0; cut = _tail.indexOf(u'\n', from)) {
    if (const auto id = idOfLine(QStringView(_tail).mid(from, cut - from).trimmed())) ids << *id;
    from = cut + 1;
  }
  _tail.remove(0, from);
  return ids;
}

QStringList AIIdLineReader::finish() {
  QStringList ids;
  if (const auto id = idOfLine(QStringView(_tail).trimmed())) ids << *id;
  _tail.clear();
  return ids;
}
