#include "overview/overview_snapshot.h"

#include "arrange/arrange_manager.h"
#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/todo_item.h"
#include "calendar/event/todo_priority.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/lunar_of_date.h"
#include "calendar/month_view/day_widget.h"
#include "calendar/solar_term/solar_term_manager.h"
#include "course/course_manager.h"
#include "days_matter/special_event_entries.h"
#include "engine/engine.h"
#include "note/note_manager.h"
#include "note/utils/note_html_helpers.h"
#include "overview/overview_options.h"
#include "record/record_manager.h"
#include "time/utils_wall_clock.h"
#include "todo/todo_manager.h"
#include "todo/todo_schedule_presentation.h"
#include "user/user_manager.h"
#include "weather/weather_manager.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <exception>

namespace {

const QString kCategoryNote = QStringLiteral("default_category_note");
const QString kCategoryRecord = QStringLiteral("default_category_record");
const QString kCategoryCourse = QStringLiteral("default_category_course");
const QString kCategoryHoliday = QStringLiteral("default_category_holiday");
const QString kCategorySolarTerm = QStringLiteral("default_category_solar_term");

QString monthDay(const DateTime& d) { return QStringLiteral("%1月%2日").arg(d.month()).arg(d.day()); }

QString daysText(qint64 days) { return days == 0 ? QStringLiteral("今天") : QStringLiteral("%1 天").arg(days); }

// The whole number at the start of a row's trailing text ("今天" is 0).
qint64 leadingDays(const QString& trailing) {
  if (trailing == QStringLiteral("今天")) return 0;
  return trailing.section(QLatin1Char(' '), 0, 0).toLongLong();
}

std::optional<QColor> argb(const std::optional<quint32>& c) {
  if (!c) return std::nullopt;
  return QColor::fromRgba(*c);
}

bool isVirtualCategory(const QString& category) {
  return category == kCategoryNote || category == kCategoryRecord || category == kCategoryCourse ||
         category == kCategoryHoliday || category == kCategorySolarTerm;
}

}  // namespace

const TodoItem* OverviewEntry::todo() const { return dynamic_cast<const TodoItem*>(calendarItem()); }

const CalendarItem* OverviewEntry::calendarItem() const {
  if (const auto* item = std::get_if<std::shared_ptr<CalendarItem>>(&source)) return item->get();
  return nullptr;
}

OverviewSnapshot::OverviewSnapshot(DateTime time, std::shared_ptr<const Data> data)
    : _time(time), _data(data ? std::move(data) : std::make_shared<const Data>()) {}

std::optional<DateTime> OverviewSnapshot::displayStart(Engine& engine, const CalendarItem& item) {
  if (!item.start) return std::nullopt;
  const QString zone = item.startTimezone.value_or(QString());
  if (item.allDay) return Utils::normalizeAllDayDate(*item.start, zone);
  return Utils::toLocalWithTimezone(engine, *item.start, zone, item.timezoneDefinitionFor(item.startTimezone).value_or(QString()));
}

std::optional<DateTime> OverviewSnapshot::displayEnd(Engine& engine, const CalendarItem& item) {
  const std::optional<DateTime> value = item.end ? item.end : item.start;
  if (!value) return std::nullopt;
  std::optional<QString> zoneId = item.endTimezone;
  if (!zoneId || zoneId->isEmpty()) zoneId = item.startTimezone;
  const QString zone = zoneId.value_or(QString());
  if (item.allDay) return Utils::normalizeAllDayDate(*value, zone);
  return Utils::toLocalWithTimezone(engine, *value, zone, item.timezoneDefinitionFor(zoneId).value_or(QString()));
}

QString OverviewSnapshot::clock(const std::optional<DateTime>& time) {
  if (!time) return {};
  return QStringLiteral("%1:%2").arg(time->hour(), 2, 10, QLatin1Char('0')).arg(time->minute(), 2, 10, QLatin1Char('0'));
}

QString OverviewSnapshot::todoTitle(const TodoItem& todo) {
  if (todo.checklist.isEmpty()) return todo.title;
  const auto done = std::count_if(todo.checklist.begin(), todo.checklist.end(),
                                  [](const ChecklistItem& c) { return c.isCompleted; });
  return QStringLiteral("(%1/%2) ").arg(done).arg(todo.checklist.size()) + todo.title;
}

QList<OverviewEntry> OverviewSnapshot::notePreviews(const QList<std::shared_ptr<const NoteItem>>& notes) {
  QList<std::shared_ptr<const NoteItem>> kept;
  for (const auto& n : notes)
    if (n && !n->isDeleted) kept.append(n);
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
    if (a->isStar != b->isStar) return a->isStar;
    return a->updatedAt.isAfter(b->updatedAt);
  });
  QList<OverviewEntry> rows;
  static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
  for (const auto& note : kept) {
    if (rows.size() >= 2) break;
    OverviewEntry row;
    if (note->isLock) {
      row.title = QStringLiteral("已加密便签");
      row.subtitle = QStringLiteral("在便签中解锁后查看");
      row.source = OverviewLockedNote{note->id};
    } else {
      QString text = RichEdit2HTMLHandler::extractPlainTextFromHTML(note->content);
      text.replace(blanks, QStringLiteral(" "));
      text = text.trimmed();
      const QList<uint> points = text.toUcs4();
      if (points.size() > 600) text = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), 600);
      row.title = note->title.isEmpty() ? QStringLiteral("无标题便签") : note->title;
      row.subtitle = text;
      row.color = QColor::fromRgba(quint32(note->colorValue));
      row.source = *note;
    }
    rows.append(std::move(row));
  }
  return rows;
}

QString OverviewSnapshot::shiftAccountOf(Engine& engine) {
  const auto& users = engine.get<UserManager>();
  if (users.isLoggedIn() && users.currentUser && users.currentUser->id >= 1) return QString::number(users.currentUser->id);
  return QStringLiteral("local");
}

namespace {

QList<OverviewEntry> agendaRows(Engine& engine, EventManager& events, const DateTime& today, int* count) {
  // Seven calendar days: today and the six after it (calendar arithmetic, so a
  // clock change inside the week moves nothing).
  const DateTime end = today.addDays(6).withTime(23, 59, 59, 999);
  struct Kept {
    ItemPtr item;
    std::optional<DateTime> start;
    qsizetype index;
  };
  QList<Kept> kept;
  for (const ItemPtr& item : events.getEventsInRange(today, end, QString())) {
    if (!item || item->deletedAt()) continue;
    if (const auto* ev = dynamic_cast<const CalendarEvent*>(item.get()); ev && ev->isDraft) continue;
    if (const auto* todo = dynamic_cast<const TodoItem*>(item.get()); todo && todo->isCompleted) continue;
    if (item->specialData && item->specialData->type != SpecialEventType::none) continue;
    if (isVirtualCategory(item->categoryId)) continue;
    kept.append({item, OverviewSnapshot::displayStart(engine, *item), kept.size()});
  }
  // Only the head is shown: order it, and make rows of it alone. The index as the
  // last key keeps the order of equal items as a stable sort would.
  *count = int(kept.size());
  const auto head = kept.begin() + std::min<qsizetype>(kept.size(), OverviewSnapshot::maxListRows);
  std::partial_sort(kept.begin(), head, kept.end(), [&today](const Kept& a, const Kept& b) {
    const DateTime da = a.start ? a.start->startOfDay() : today;
    const DateTime db = b.start ? b.start->startOfDay() : today;
    if (int c = da.compare(db); c != 0) return c < 0;
    if (a.item->allDay != b.item->allDay) return a.item->allDay;
    if (a.start && b.start)
      if (int c = a.start->compare(*b.start); c != 0) return c < 0;
    return a.index < b.index;
  });
  QList<OverviewEntry> rows;
  for (auto it = kept.begin(); it != head; ++it) {
    const Kept& k = *it;
    OverviewEntry row;
    const auto* todo = dynamic_cast<const TodoItem*>(k.item.get());
    row.title = todo ? OverviewSnapshot::todoTitle(*todo) : k.item->title;
    row.subtitle = k.item->allDay ? QStringLiteral("全天") : OverviewSnapshot::clock(k.start);
    if (todo) row.subtitle += QStringLiteral(" · 待办");
    if (k.item->location && !k.item->location->isEmpty()) row.subtitle += QStringLiteral(" · ") + *k.item->location;
    if (k.start) row.trailing = k.start->isSameDate(today) ? QStringLiteral("今天") : monthDay(*k.start);
    row.color = argb(k.item->color);
    row.source = k.item;
    rows.append(std::move(row));
  }
  return rows;
}

QList<OverviewEntry> todoRows(Engine& engine, TodoManager& todos, const DateTime& now, int* count) {
  struct Kept {
    TodoPtr todo;
    std::optional<DateTime> schedule;
    qsizetype index;
  };
  QList<Kept> kept;
  for (const TodoPtr& t : todos.getAllMainTodos())
    if (t && !t->isCompleted) kept.append({t, localTodoScheduleDate(engine, *t), kept.size()});
  *count = int(kept.size());
  const auto head = kept.begin() + std::min<qsizetype>(kept.size(), OverviewSnapshot::maxListRows);
  std::partial_sort(kept.begin(), head, kept.end(), [](const Kept& a, const Kept& b) {
    if (a.todo->star != b.todo->star) return a.todo->star;
    if (a.todo->priority != b.todo->priority) return int(a.todo->priority) > int(b.todo->priority);
    if (a.schedule.has_value() != b.schedule.has_value()) return a.schedule.has_value();
    if (a.schedule && b.schedule)
      if (int c = a.schedule->compare(*b.schedule); c != 0) return c < 0;
    return a.index < b.index;
  });
  QList<OverviewEntry> rows;
  for (auto it = kept.begin(); it != head; ++it) {
    const Kept& k = *it;
    OverviewEntry row;
    row.title = OverviewSnapshot::todoTitle(*k.todo);
    row.subtitle = TodoPriorityExt::toDescription(k.todo->priority);
    if (k.schedule) row.subtitle += QStringLiteral(" · ") + formatTodoScheduleLabel(engine, *k.todo, now);
    row.color = QColor::fromRgba(TodoPriorityExt::color(k.todo->priority));
    row.source = std::static_pointer_cast<CalendarItem>(k.todo);
    rows.append(std::move(row));
  }
  return rows;
}

QList<OverviewEntry> dateRows(Engine& engine, EventManager& events, const DateTime& today) {
  QList<OverviewEntry> rows;
  // Festivals and solar terms of the coming year, each title and date once.
  const DateTime limit = today.addYears(1);
  QList<std::shared_ptr<CalendarEvent>> builtIn = engine.get<HolidayManager>().getHolidayEventsInRange(today, limit);
  builtIn += engine.get<SolarTermManager>().getSolarTermEvents(today.year(), today.year() + 1);
  QSet<QString> seen;
  for (const auto& e : builtIn) {
    if (!e || !e->start) continue;
    const DateTime date = e->start->plain().startOfDay();
    if (date.isBefore(today) || date.isAfter(limit)) continue;
    const QString key = e->title + QLatin1Char('|') + QString::number(date.wallMicros());
    if (seen.contains(key)) continue;
    seen.insert(key);
    OverviewEntry row;
    row.title = e->title;
    row.subtitle = (e->categoryId == kCategorySolarTerm ? QStringLiteral("节气") : QStringLiteral("节日")) +
                   QStringLiteral(" · ") + monthDay(date);
    row.trailing = daysText(today.calendarDaysTo(date));
    row.color = argb(e->color);
    row.source = *e->start;
    rows.append(std::move(row));
  }
  // Special days: only events that carry special-day data are copied.
  QList<CalendarEvent> special;
  for (const EventPtr& e : events.getAllEvents())
    if (e && !e->isDraft && !e->deletedAt() && e->specialData && e->specialData->type != SpecialEventType::none)
      special.append(*e);
  const auto& calendar = engine.get<CalendarManager>();
  for (const BirthdayEntry& b : SpecialEventEntries::getBirthdayEntries(calendar, special)) {
    OverviewEntry row;
    row.title = b.specialEvent.title;
    row.subtitle = QStringLiteral("生日 · ") + monthDay(b.upcomingDate);
    row.trailing = daysText(b.daysUntil);
    row.source = std::static_pointer_cast<CalendarItem>(std::make_shared<CalendarEvent>(b.specialEvent));
    rows.append(std::move(row));
  }
  QList<AnniversaryEntry> ahead = SpecialEventEntries::getAnniversaryEntries(calendar, special, today);
  ahead += SpecialEventEntries::getCountdownEntries(calendar, special);
  for (const AnniversaryEntry& a : ahead) {
    // Only what lies ahead: a one-off countdown that has passed is not an
    // important day to come.
    if (!a.isUpcoming || a.daysUntil < 0) continue;
    OverviewEntry row;
    row.title = a.specialEvent.title;
    row.subtitle = monthDay(a.targetDate);
    row.trailing = daysText(a.daysUntil);
    row.source = std::static_pointer_cast<CalendarItem>(std::make_shared<CalendarEvent>(a.specialEvent));
    rows.append(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const OverviewEntry& a, const OverviewEntry& b) {
    return leadingDays(a.trailing) < leadingDays(b.trailing);
  });
  return rows;
}

QList<OverviewEntry> recordRows(Engine& engine, const DateTime& now) {
  auto& records = engine.get<RecordManager>();
  struct Kept {
    RecordItem record;
    bool starred = false;
  };
  QList<Kept> kept;
  for (const RecordItem& r : records.getRecordList()) {
    const RecordCategory meta = records.getCategoryMeta(r.name);
    if (meta.isLock) continue;
    kept.append({r, meta.isStar});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    if (a.starred != b.starred) return a.starred;
    if (a.record.minuteKey() != b.record.minuteKey()) return a.record.minuteKey() > b.record.minuteKey();
    return a.record.id > b.record.id;
  });
  QList<OverviewEntry> rows;
  for (const Kept& k : kept) {
    if (rows.size() >= 5) break;
    const RecordItem& r = k.record;
    OverviewEntry row;
    row.title = r.name;
    if (r.year != now.year()) row.subtitle = QStringLiteral("%1年").arg(r.year);
    row.subtitle += QStringLiteral("%1月%2日 %3:%4")
                        .arg(r.month)
                        .arg(r.day)
                        .arg(r.hour, 2, 10, QLatin1Char('0'))
                        .arg(r.minute, 2, 10, QLatin1Char('0'));
    if (!r.type.isEmpty()) row.subtitle += QStringLiteral(" · ") + r.type;
    row.trailing = r.value.isEmpty() ? QString() : r.value + r.unit;
    row.starred = k.starred;
    row.source = r;
    rows.append(std::move(row));
  }
  return rows;
}

void courseRows(Engine& engine, OverviewSnapshot::Data& data) {
  auto& courses = engine.get<CourseManager>();
  const std::optional<TimetableEntity> timetable = courses.selectedTimetable();
  if (!timetable) return;
  data.timetableName = timetable->name;
  const QDate day = courses.todayFor(*timetable);
  for (const CourseOccurrence& o : courses.occurrences(day, day, timetable->uuid)) {
    OverviewEntry row;
    row.title = o.course.name;
    row.subtitle = o.hasTime ? OverviewSnapshot::clock(o.startWall()) + QStringLiteral("–") + OverviewSnapshot::clock(o.endWall())
                             : QStringLiteral("时间待定");
    if (!o.location.isEmpty()) row.subtitle += QStringLiteral(" · ") + o.location;
    row.source = o;
    data.courses.append(std::move(row));
  }
}

}  // namespace

OverviewSnapshot::Captured OverviewSnapshot::capture(Engine& engine, EventManager& events, TodoManager& todos,
                                                     const DateTime& now) {
  try {
    auto data = std::make_shared<Data>();
    const DateTime today = now.startOfDay();
    data->agenda = agendaRows(engine, events, today, &data->agendaCount);
    data->todos = todoRows(engine, todos, now, &data->todoCount);
    data->dates = dateRows(engine, events, today);
    data->notes = notePreviews(engine.get<NoteManager>().notes());
    data->records = recordRows(engine, now);
    courseRows(engine, *data);
    for (const OverviewEntry& row : data->dates)
      if (std::holds_alternative<DateTime>(row.source)) data->festivals.append(row);
    auto& arranges = engine.get<ArrangeManager>();
    for (const ArrangeItem& plan : arranges.getAll())
      if (!plan.isDelete) data->shiftPlans.append(plan);
    data->shiftAccount = shiftAccountOf(engine);
    data->shiftsReady = arranges.isInitialized();
    auto& weather = engine.get<WeatherManager>();
    data->weather = weather.weatherInfo();
    if (!weather.serviceConfigured())
      data->weatherHint = QStringLiteral("天气服务未配置");
    else if (weather.needsLoginForWeather())
      data->weatherHint = QStringLiteral("登录后查看天气");
    else if (weather.needsLocationPrompt())
      data->weatherHint = QStringLiteral("选择城市或开启定位");
    else
      data->weatherHint = QStringLiteral("天气暂未更新，点击查看");
    return {OverviewSnapshot(now, std::move(data)), {}};
  } catch (const std::exception& e) {
    return {std::nullopt, QString::fromUtf8(e.what())};
  }
}

// ---- calendar day --------------------------------------------------------------------------

QString overviewWeekdayChar(int weekday) {
  static const QString chars = QStringLiteral("一二三四五六日");
  return chars.mid(std::clamp(weekday, 1, 7) - 1, 1);
}

OverviewCalendarDay::OverviewCalendarDay(Engine& engine, const DateTime& d) : date(d.startOfDay()) {
  const int y = date.year(), m = date.month(), dd = date.day();
  lunarText = DayWidget::calculateStrLunar(engine, y, m, dd);
  auto& calendar = engine.get<CalendarManager>();
  workBadge = calendar.getDisplayWorkState(y, m, dd);
  workState = calendar.getWorkState(y, m, dd);
  isFestival = DayWidget::calculateIsFestival(engine, y, m, dd);
  lunar = lunarOf(y, m, dd);
}

QString OverviewCalendarDay::fullLunar() const {
  if (!lunar) return {};
  static const char* const names[30] = {"初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
                                        "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
                                        "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};
  const int day = lunar->getDay();
  return lunar->getMonthInChinese() + QStringLiteral("月") +
         (day >= 1 && day <= 30 ? QString::fromUtf8(names[day - 1]) : QString());
}

QString OverviewCalendarDay::tooltipTitle() const {
  return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}

QString OverviewCalendarDay::workDescription() const {
  if (workBadge == QStringLiteral("班")) return QStringLiteral("调休补班");
  if (workBadge == QStringLiteral("休"))
    return workState == QStringLiteral("休") ? QStringLiteral("放假休息") : QStringLiteral("休息日");
  return {};
}

QString OverviewCalendarDay::tooltipDetails() const {
  QStringList lines{QStringLiteral("星期") + overviewWeekdayChar(date.weekday()) + QStringLiteral(" · 农历") + fullLunar()};
  if (isFestival) lines << lunarText;
  if (const QString w = workDescription(); !w.isEmpty()) lines << w;
  return lines.join(QLatin1Char('\n'));
}

QString OverviewCalendarDay::description() const {
  QStringList parts{tooltipTitle(), QStringLiteral("农历") + fullLunar()};
  if (isFestival) parts << lunarText;
  if (const QString w = workDescription(); !w.isEmpty()) parts << w;
  return parts.join(QStringLiteral(" · "));
}

// ---- shift plan ----------------------------------------------------------------------------

qint64 overviewArrangeChoice(const OverviewOptions& options, const QString& account) {
  return options.number(QStringLiteral("plan:") + account, -1);
}

std::optional<ArrangeItem> overviewArrangePlan(const QList<ArrangeItem>& plans, const OverviewOptions& options,
                                               const QString& account) {
  const qint64 chosen = overviewArrangeChoice(options, account);
  if (chosen < 0) {
    for (const ArrangeItem& p : plans)
      if (p.enable && !p.isDelete) return p;
    for (const ArrangeItem& p : plans)
      if (!p.isDelete) return p;
    return std::nullopt;
  }
  for (const ArrangeItem& p : plans)
    if (p.id == chosen && !p.isDelete) return p;
  return std::nullopt;
}
