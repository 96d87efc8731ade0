#include "calendar/search/event_search_query.h"

#include "calendar/calendar_manager.h"
#include "common/search/text_search.h"
#include "utils/ecma_regex.h"

#include <QRegularExpression>

#include <algorithm>

namespace event_search_detail {

DateTime midnightOf(const DateTime& d) { return DateTime::local(d.year(), d.month(), d.day()); }

bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

QString todoSummary(const TodoSearchRecord& todo) {
  QStringList parts;
  if (!todo.description.trimmed().isEmpty()) parts << todo.description.trimmed();
  if (!todo.location.trimmed().isEmpty()) parts << todo.location.trimmed();
  const QString text = collapseSearchText(parts.join(QStringLiteral(" · ")));
  return text.isEmpty() ? QStringLiteral("未设置时间") : text;
}

}  // namespace event_search_detail

SearchDateRange searchRangeForPreset(SearchRangePreset preset, const DateTime& now) {
  const int y = now.year(), m = now.month(), d = now.day();
  const DateTime today = DateTime::local(y, m, d);
  switch (preset) {
    case SearchRangePreset::recent6Months: return {DateTime::local(y, m - 3, d), DateTime::local(y, m + 3, d)};
    case SearchRangePreset::thisWeek: {
      const DateTime monday = today.addDays(-(today.weekday() - 1));
      return {monday, monday.addDays(6)};
    }
    case SearchRangePreset::thisMonth: return {DateTime::local(y, m, 1), DateTime::local(y, m + 1, 0)};
    case SearchRangePreset::recent3Months: return {DateTime::local(y, m - 3, d), today};
    case SearchRangePreset::thisYear: return {DateTime::local(y, 1, 1), DateTime::local(y, 12, 31)};
    case SearchRangePreset::custom: break;
  }
  return {today, today};
}

QString searchPresetLabel(SearchRangePreset preset) {
  switch (preset) {
    case SearchRangePreset::recent6Months: return QStringLiteral("近6个月");
    case SearchRangePreset::thisWeek: return QStringLiteral("本周");
    case SearchRangePreset::thisMonth: return QStringLiteral("本月");
    case SearchRangePreset::recent3Months: return QStringLiteral("近3个月");
    case SearchRangePreset::thisYear: return QStringLiteral("今年");
    case SearchRangePreset::custom: break;
  }
  return QStringLiteral("自定义");
}

QString formatSearchDate(const DateTime& date) {
  return QStringLiteral("%1.%2.%3").arg(date.year()).arg(date.month()).arg(date.day());
}

QString customSearchRangeLabel(const SearchDateRange& range) {
  return formatSearchDate(range.start) + QStringLiteral(" - ") + formatSearchDate(range.end);
}

QString searchRangeLabel(SearchRangePreset preset, const SearchDateRange& range) {
  return preset == SearchRangePreset::custom ? customSearchRangeLabel(range) : searchPresetLabel(preset);
}

SearchDateRange clampSearchRange(const SearchDateRange& range) {
  const DateTime first = DateTime::local(1900, 1, 1), last = DateTime::local(2100, 12, 31);
  SearchDateRange out{event_search_detail::midnightOf(range.start), event_search_detail::midnightOf(range.end)};
  out.start = std::clamp(out.start, first, last);
  out.end = std::clamp(out.end, first, last);
  if (out.end.isBefore(out.start)) out.end = out.start;
  return out;
}

QString collapseSearchText(const QString& text) {
  static const QRegularExpression spaces = EcmaRegex::compile(u"\\s+");
  QString out = QString(text).replace(spaces, QStringLiteral(" ")).trimmed();
  if (out.size() > 56) out = out.left(56) + QStringLiteral("...");
  return out;
}

int compareSearchEvents(const Event& a, const Event& b, const DateTime& todayMidnight) {
  const bool aUpcoming = !a.start.isBefore(todayMidnight);
  const bool bUpcoming = !b.start.isBefore(todayMidnight);
  if (aUpcoming != bUpcoming) return aUpcoming ? -1 : 1;
  const int c = aUpcoming ? a.compareTo(b) : b.compareTo(a);
  if (c != 0) return c;
  return QString::compare(a.id, b.id);
}

QList<UndatedSearchResult> buildUndatedResults(const QString& query, const UndatedSearchInput& input) {
  using namespace event_search_detail;
  const TextSearch search(query, /*tokenize=*/true);
  if (search.isEmpty()) return {};
  QList<UndatedSearchResult> out;

  for (const TodoSearchRecord& todo : input.todos) {
    if (todo.hasStart) continue;
    if (todo.isCompleted && !input.showCompletedTodos) continue;
    if (!search.matchesAny({todo.title, todo.description, todo.location})) continue;
    UndatedSearchResult r;
    r.kind = UndatedSearchResult::Kind::todo;
    r.label = QStringLiteral("未计划");
    r.sortTime = todo.updatedAt ? *todo.updatedAt : todo.createdAt ? *todo.createdAt : input.now;
    r.sourceId = todo.id;
    r.event.id = todo.id;
    r.event.title = isBlank(todo.title) ? QStringLiteral("待办") : todo.title;
    r.event.desc = todoSummary(todo);
    r.event.start = input.now;
    r.event.fullDay = true;
    r.event.color = input.todoCategoryColor ? *input.todoCategoryColor : TodoPriorityExt::color(todo.priority);
    r.event.eventType = EventType::todo;
    r.event.isCompleted = todo.isCompleted;
    r.event.categoryId = QStringLiteral("default_category_todo");
    out.append(std::move(r));
  }

  for (const NoteSearchRecord& note : input.notes) {
    if (note.isDeleted) continue;
    if (note.year > 0 && note.month > 0 && note.day > 0) continue;
    // A locked note's text stays out of the search until it is opened with
    // the user's authentication: matched and shown by its title (and tag) only.
    const QStringList texts = note.isLocked ? QStringList{note.title, note.tag}
                                            : QStringList{note.title, note.plainText.trimmed(), note.tag};
    if (!search.matchesAny(texts)) continue;
    UndatedSearchResult r;
    r.kind = UndatedSearchResult::Kind::note;
    r.label = QStringLiteral("便签");
    r.sortTime = note.updatedAt;
    r.sourceId = QString::number(note.id);
    r.isLocked = note.isLocked;
    r.event.id = QStringLiteral("note_") + QString::number(note.id);
    r.event.title = isBlank(note.title) ? QStringLiteral("便签") : note.title;
    if (!note.isLocked) {
      QString desc = collapseSearchText(note.plainText);
      if (desc.isEmpty())
        desc = isBlank(note.tag) ? QStringLiteral("未填写内容") : QStringLiteral("标签：") + note.tag.trimmed();
      r.event.desc = desc;
    }
    r.event.start = note.updatedAt;
    r.event.fullDay = true;
    r.event.color = note.colorValue != 0       ? std::optional<quint32>(note.colorValue)
                    : input.noteCategoryColor ? input.noteCategoryColor
                                               : std::optional<quint32>(0xFFFFB300);
    r.event.eventType = EventType::event;
    r.event.categoryId = QStringLiteral("default_category_note");
    out.append(std::move(r));
  }

  std::stable_sort(out.begin(), out.end(), [](const UndatedSearchResult& a, const UndatedSearchResult& b) {
    if (a.sortTime != b.sortTime) return b.sortTime.isBefore(a.sortTime);
    if (a.event.eventType != b.event.eventType) return int(a.event.eventType) < int(b.event.eventType);
    return QString::compare(a.event.title, b.event.title) < 0;
  });
  return out;
}

QList<SearchEntry> buildSearchEntries(const QList<Event>& events, const QList<UndatedSearchResult>& undated) {
  QList<SearchEntry> out;
  out.reserve(events.size() * 2 + undated.size() + 1);
  std::optional<DateTime> lastHeader;
  for (const Event& e : events) {
    const DateTime day = event_search_detail::midnightOf(e.start);
    if (!lastHeader || *lastHeader != day) {
      SearchEntry header;
      header.kind = SearchEntry::Kind::dateHeader;
      header.date = day;
      out.append(header);
      lastHeader = day;
    }
    SearchEntry row;
    row.event = e;
    out.append(std::move(row));
  }
  if (!undated.isEmpty()) {
    SearchEntry section;
    section.kind = SearchEntry::Kind::sectionHeader;
    section.sectionTitle = QStringLiteral("无日期");
    out.append(section);
    for (int i = 0; i < undated.size(); ++i) {
      SearchEntry row;
      row.event = undated[i].event;
      row.label = undated[i].label;
      row.undatedIndex = i;
      out.append(std::move(row));
    }
  }
  return out;
}

QString searchStatusText(const SearchStatusInput& s) {
  if (s.activeQuery.isEmpty()) return QStringLiteral("当前范围：") + s.rangeLabel;
  const QString suffix = s.undatedShown > 0 ? QStringLiteral(" · 含无日期") : QString();
  if (s.isSearching) return QStringLiteral("搜索中 · ") + s.rangeLabel + suffix;
  const int shown = s.datedShown + s.undatedShown;
  if (shown < s.totalCount)
    return QStringLiteral("%1 个结果，显示前 %2 个 · ").arg(s.totalCount).arg(shown) + s.rangeLabel + suffix;
  return QStringLiteral("%1 个结果 · ").arg(s.totalCount) + s.rangeLabel + suffix;
}

QString relativeDayLabel(const DateTime& day, const DateTime& today) {
  const qint64 n = DateTime::daysFromCivil(day.year(), day.month(), day.day()) -
                   DateTime::daysFromCivil(today.year(), today.month(), today.day());
  switch (n) {
    case -1: return QStringLiteral("昨天");
    case 0: return QStringLiteral("今天");
    case 1: return QStringLiteral("明天");
    case 2: return QStringLiteral("后天");
    default: break;
  }
  return n < 0 ? QString::number(-n) + QStringLiteral("天前") : QString::number(n) + QStringLiteral("天后");
}

QString longChineseDate(const DateTime& day) {
  return CalendarManager::formatDateChinese(day.year(), day.month(), day.day()) + u' ' +
         CalendarManager::getWeek(day.year(), day.month(), day.day());
}

QSize searchDialogSize(const QSize& window) {
  return QSize(std::min(window.width() - 144, 560), std::min(window.height() - 112, 560));
}

void SearchRangeDraft::pickStart(const DateTime& date) {
  start = event_search_detail::midnightOf(date);
  if (start.isAfter(end)) end = start;
}

void SearchRangeDraft::pickEnd(const DateTime& date) {
  end = event_search_detail::midnightOf(date);
  if (end.isBefore(start)) start = end;
}
