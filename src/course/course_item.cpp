#include "course/course_item.h"

#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

QString courseEntityKindName(CourseEntityKind kind) {
  switch (kind) {
    case CourseEntityKind::timetable: return QStringLiteral("timetable");
    case CourseEntityKind::course: return QStringLiteral("course");
    case CourseEntityKind::exception: return QStringLiteral("exception");
  }
  return {};
}

QString courseExceptionActionName(CourseExceptionAction action) {
  switch (action) {
    case CourseExceptionAction::cancel: return QStringLiteral("cancel");
    case CourseExceptionAction::reschedule: return QStringLiteral("reschedule");
    case CourseExceptionAction::override: return QStringLiteral("override");
  }
  return {};
}

bool CoursePeriod::hasTime() const { return courseClockMinutes(start) && courseClockMinutes(end); }

const QList<CoursePeriod>& standardCoursePeriods() {
  static const QList<CoursePeriod> periods = [] {
    const char* times[10][2] = {{"08:00", "08:45"}, {"08:50", "09:35"}, {"10:00", "10:45"}, {"10:50", "11:35"},
                                {"14:00", "14:45"}, {"14:50", "15:35"}, {"16:00", "16:45"}, {"16:50", "17:35"},
                                {"19:00", "19:45"}, {"19:50", "20:35"}};
    QList<CoursePeriod> list;
    for (int i = 0; i < 10; ++i)
      list << CoursePeriod{i + 1, QStringLiteral("第%1节").arg(i + 1), QString::fromLatin1(times[i][0]),
                           QString::fromLatin1(times[i][1])};
    return list;
  }();
  return periods;
}

// ---------------------------------------------------------------------------
// Terms

QDate TimetableEntity::firstWeekStart() const {
  // A stored week start outside 1..7 (the reader accepts any integer) counts as Monday.
  const int start = weekStart >= 1 && weekStart <= 7 ? weekStart : 1;
  const int back = (termStart.dayOfWeek() - start + 7) % 7;
  return termStart.addDays(-back);
}

int TimetableEntity::weekForDate(const QDate& date) const {
  const qint64 days = firstWeekStart().daysTo(date);
  return int(days / 7) + 1;  // C++ division truncates toward zero, as the week count needs
}

QDate TimetableEntity::lastTeachingDay() const { return firstWeekStart().addDays(qint64(totalWeeks) * 7 - 1); }

QList<int> TimetableEntity::effectiveReminderMinutes(const CourseEntity& course) const {
  if (reminderMinutesBefore == -1) return {};
  if (reminderMinutesBefore < 0) return course.remindersMinutesBefore;
  return {reminderMinutesBefore};
}

QString TimetableEntity::reminderSettingLabel() const {
  if (reminderMinutesBefore == 0) return QStringLiteral("统一：准时提醒");
  if (reminderMinutesBefore == -2) return QStringLiteral("按课程设置");
  if (reminderMinutesBefore == -1) return QStringLiteral("不提醒");
  return QStringLiteral("统一：提前 %1 分钟").arg(reminderMinutesBefore);
}

// ---------------------------------------------------------------------------
// Courses

namespace {
bool courseIsHexDigits(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
  });
}
}  // namespace

QString CourseEntity::normalizedColor(const QString& text) {
  QString hex = text.trimmed();
  if (hex.startsWith(u'#')) hex.remove(0, 1);
  if (!courseIsHexDigits(hex) || hex.isEmpty()) return QString::fromLatin1(defaultColor);
  if (hex.size() == 6) hex.prepend(QStringLiteral("FF"));
  if (hex.size() != 8) return QString::fromLatin1(defaultColor);
  return hex.toUpper();
}

quint32 CourseEntity::colorValue() const {
  QString hex = colorArgb;
  if (const auto hash = hex.indexOf(u'#'); hash >= 0) hex.remove(hash, 1);
  bool ok = false;
  quint64 value = hex.toULongLong(&ok, 16);
  if (!ok || value > 0xFFFFFFFFull) return 0xFF4C8EE8u;
  // Six digits name a colour without alpha: opaque, never transparent.
  if (hex.size() == 6) value |= 0xFF000000u;
  return quint32(value);
}

// ---------------------------------------------------------------------------
// Any record

CourseSyncFields& courseSync(CourseSyncEntity& entity) {
  return std::visit([](auto& e) -> CourseSyncFields& { return e; }, entity);
}
const CourseSyncFields& courseSync(const CourseSyncEntity& entity) {
  return std::visit([](const auto& e) -> const CourseSyncFields& { return e; }, entity);
}
const QString& courseEntityUuid(const CourseSyncEntity& entity) {
  return std::visit([](const auto& e) -> const QString& { return e.uuid; }, entity);
}
const QString& courseEntityTimetableUuid(const CourseSyncEntity& entity) {
  if (const auto* t = std::get_if<TimetableEntity>(&entity)) return t->uuid;
  if (const auto* c = std::get_if<CourseEntity>(&entity)) return c->timetableUuid;
  return std::get<CourseExceptionEntity>(entity).timetableUuid;
}
CourseEntityKind courseEntityKind(const CourseSyncEntity& entity) { return CourseEntityKind(entity.index()); }
QString courseEntityStableKey(const CourseSyncEntity& entity) {
  return std::visit([](const auto& e) { return e.stableKey(); }, entity);
}

// ---------------------------------------------------------------------------
// Dates, clocks, reminders

QString courseDateKey(const QDate& date) {
  const int year = date.year();
  if (year < 0 || year > 9999)
    return QStringLiteral("%1-%2-%3")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
  // Written digit by digit: a key is made for every lesson a query returns.
  const auto digit = [](int v) { return char16_t(u'0' + v % 10); };
  const int month = date.month(), day = date.day();
  const char16_t text[] = {digit(year / 1000), digit(year / 100), digit(year / 10), digit(year), u'-',
                           digit(month / 10),  digit(month),      u'-',            digit(day / 10), digit(day)};
  return QString(reinterpret_cast<const QChar*>(text), 10);
}

std::optional<int> courseClockMinutes(const QString& text) {
  // "H:mm" or "HH:mm" after trimming; read by hand, as lessons ask it many times.
  const QStringView t = QStringView(text).trimmed();
  const qsizetype colon = t.indexOf(u':');
  if (colon < 1 || colon > 2 || t.size() != colon + 3) return std::nullopt;
  auto digit = [&](qsizetype i) { return t[i] >= u'0' && t[i] <= u'9' ? int(t[i].unicode() - u'0') : -1; };
  int hour = 0;
  for (qsizetype i = 0; i < colon; ++i) {
    if (digit(i) < 0) return std::nullopt;
    hour = hour * 10 + digit(i);
  }
  const int tens = digit(colon + 1), ones = digit(colon + 2);
  if (tens < 0 || ones < 0) return std::nullopt;
  const int minute = tens * 10 + ones;
  if (hour > 23 || minute > 59) return std::nullopt;
  return hour * 60 + minute;
}

bool isValidCourseReminderSetting(int minutes) { return minutes >= -2 && minutes <= 10080; }

QString newCourseUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// ---------------------------------------------------------------------------
// Week masks

QString buildCourseWeekMask(int totalWeeks, const QString& mode, const QSet<int>& chosenWeeks) {
  QString mask;
  mask.reserve(std::max(totalWeeks, 0));
  for (int w = 1; w <= totalWeeks; ++w) {
    bool on = true;
    if (mode == QLatin1String("odd")) on = w % 2 == 1;
    else if (mode == QLatin1String("even")) on = w % 2 == 0;
    else if (mode == QLatin1String("custom")) on = chosenWeeks.contains(w);
    mask += on ? u'1' : u'0';
  }
  return mask;
}

std::pair<QString, QString> splitCourseWeekMask(const QString& mask, int splitWeek, int totalWeeks) {
  if (totalWeeks < 1) return {};
  const QString full = mask.leftJustified(totalWeeks, u'0', true);
  QString before(totalWeeks, u'0');
  QString from(totalWeeks, u'0');
  for (int w = 1; w <= totalWeeks; ++w) (w < splitWeek ? before : from)[w - 1] = full[w - 1];
  return {before, from};
}

QString describeCourseWeekMask(const QString& mask) {
  if (mask.isEmpty()) return QStringLiteral("未设置周次");
  if (!mask.contains(u'0')) return QStringLiteral("每周");
  QList<int> weeks;
  for (int i = 0; i < mask.size(); ++i)
    if (mask[i] == u'1') weeks << i + 1;
  auto all = [&](int parity) {
    return !weeks.isEmpty() && std::all_of(weeks.begin(), weeks.end(), [parity](int w) { return w % 2 == parity; });
  };
  if (all(1)) return QStringLiteral("单周");
  if (all(0)) return QStringLiteral("双周");
  QStringList parts;
  for (int w : weeks) parts << QString::number(w);
  return parts.join(QStringLiteral("、")) + QStringLiteral("周");
}

// ---------------------------------------------------------------------------
// Periods and texts

std::optional<QString> validateCoursePeriodTimeline(const QList<CoursePeriod>& periods) {
  const CoursePeriod* last = nullptr;
  for (const auto& p : periods) {
    const bool noStart = p.start.trimmed().isEmpty();
    const bool noEnd = p.end.trimmed().isEmpty();
    if (noStart && noEnd) continue;
    if (noStart || noEnd) return p.name + QStringLiteral("的开始和结束时间需要同时设置，或同时留空");
    const auto s = courseClockMinutes(p.start);
    const auto e = courseClockMinutes(p.end);
    if (!s || !e) return p.name + QStringLiteral("的时间格式不正确，请调整后再保存");
    if (*s >= *e) return p.name + QStringLiteral("的结束时间必须晚于开始时间");
    if (last) {
      const auto lastEnd = courseClockMinutes(last->end);
      if (!lastEnd || *s < *lastEnd)
        return p.name + QStringLiteral("（") + p.start + QStringLiteral("）不能早于") + last->name +
               QStringLiteral("的结束时间（") + last->end + QStringLiteral("），请调整后再保存");
    }
    last = &p;
  }
  return std::nullopt;
}

QString describeCoursePeriodRange(int startPeriod, int endPeriod) {
  if (startPeriod == endPeriod) return QStringLiteral("第%1节").arg(startPeriod);
  return QStringLiteral("第%1—%2节").arg(startPeriod).arg(endPeriod);
}

QString describeTimetablePeriodRange(const TimetableEntity& timetable, int startPeriod, int endPeriod) {
  auto nameFor = [&](int n) {
    for (const auto& p : timetable.periods)
      if (p.index == n && !p.name.trimmed().isEmpty()) return p.name.trimmed();
    return QStringLiteral("第%1节").arg(n);
  };
  const QString a = nameFor(startPeriod);
  if (startPeriod == endPeriod) return a;
  const QString b = nameFor(endPeriod);
  static const QRegularExpression numbered(QStringLiteral("^第\\s*(\\d+)\\s*节$"));
  const auto ma = numbered.match(a);
  const auto mb = numbered.match(b);
  if (ma.hasMatch() && mb.hasMatch())
    return QStringLiteral("第") + ma.captured(1) + QStringLiteral("—") + mb.captured(1) + QStringLiteral("节");
  return a + QStringLiteral("—") + b;
}

QString courseWeekdayLabel(int weekday) {
  static const char16_t* labels[] = {u"周一", u"周二", u"周三", u"周四", u"周五", u"周六", u"周日"};
  return QString::fromUtf16(labels[std::clamp(weekday - 1, 0, 6)]);
}

QString describeCourseDateWithWeekday(const QDate& date) {
  return courseDateKey(date) + u' ' + courseWeekdayLabel(date.dayOfWeek());
}
