#include "course/timetable_settings_model.h"

#include "common/search/text_search.h"
#include "time/time_zone_catalog.h"

#include <algorithm>

TimetableEntity courseNewTimetable(const QDate& today, const QString& zone, const QString& uuid) {
  TimetableEntity t;
  t.uuid = uuid;
  t.termStart = QDate(today.year(), today.month() > 6 ? 9 : 3, 1);
  t.totalWeeks = 20;
  t.weekStart = 1;
  t.timezone = zone;
  t.termEnd = t.lastTeachingDay();
  return t;
}

QList<int> courseReminderOptions(int current) {
  QList<int> options{-2, -1, 0, 5, 10, 15, 30, 60};
  if (!options.contains(current)) options << current;
  return options;
}

QString courseReminderButtonText(int minutes) {
  TimetableEntity t;
  t.reminderMinutesBefore = minutes;
  QString label = t.reminderSettingLabel();
  if (label.startsWith(QStringLiteral("统一："))) label.remove(0, 3);
  return label;
}

QString courseReminderExplanation(int minutes) {
  if (minutes == -2) return QStringLiteral("按每门课程的设置提醒。");
  if (minutes == -1) return QStringLiteral("本学期不提醒，课程原设置保留。");
  return QStringLiteral("所有课程统一提醒，原设置保留。");
}

int courseLenientClockMinutes(const QString& text) {
  const QStringList parts = text.split(u':');
  const int hours = parts.value(0).trimmed().toInt();
  const int minutes = parts.size() > 1 ? parts[1].trimmed().toInt() : 0;
  return hours * 60 + minutes;
}

QString courseFromClockMinutes(int m) {
  return QStringLiteral("%1:%2").arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
}

QString courseBreakText(const QString& previousEnd, const QString& nextStart) {
  const auto a = courseClockMinutes(previousEnd);
  const auto b = courseClockMinutes(nextStart);
  const int gap = a && b ? *b - *a : 0;
  if (gap <= 0) return {};
  if (gap < 60) return QStringLiteral("课间 %1 分钟").arg(gap);
  QString text = QStringLiteral("间隔 %1 小时").arg(gap / 60);
  if (gap % 60) text += QStringLiteral(" %1 分钟").arg(gap % 60);
  return text;
}

// ---------------------------------------------------------------------------

CoursePeriodDraft::CoursePeriodDraft(QList<CoursePeriod> periods) : _periods(std::move(periods)) {
  for (const auto& p : _periods) _origins << p.index;
}

void CoursePeriodDraft::renumber() {
  for (int i = 0; i < _periods.size(); ++i) _periods[i].index = i + 1;
}

void CoursePeriodDraft::setName(int row, const QString& name) {
  if (row >= 0 && row < _periods.size()) _periods[row].name = name;
}

QString CoursePeriodDraft::add() {
  if (_periods.size() >= maxPeriods) return QStringLiteral("最多支持 32 个节次");
  const CoursePeriod* last = _periods.isEmpty() ? nullptr : &_periods.last();
  if (last && last->hasTime() && courseLenientClockMinutes(last->end) > 1438)
    return QStringLiteral("当天已没有可添加的节次时间");
  CoursePeriod p;
  p.index = last ? last->index + 1 : 1;
  p.name = QStringLiteral("第%1节").arg(p.index);
  if (!last) {
    p.start = QStringLiteral("08:00");
    p.end = QStringLiteral("08:45");
  } else if (last->hasTime()) {
    p.start = last->end;
    p.end = courseFromClockMinutes(std::clamp(courseLenientClockMinutes(last->end) + 45, 0, 1439));
  }
  _periods << p;
  _origins << 0;
  return {};
}

QString CoursePeriodDraft::insertAfter(int row) {
  if (_periods.size() >= maxPeriods) return QStringLiteral("最多支持 32 个节次");
  if (row < 0 || row + 1 >= _periods.size()) return {};
  const CoursePeriod& p = _periods[row];
  const CoursePeriod& q = _periods[row + 1];
  CoursePeriod inserted{0, QStringLiteral("新节次"), {}, {}};
  if (!p.isUntimed() && !q.isUntimed()) {
    const int c = courseLenientClockMinutes(p.end);
    const int d = courseLenientClockMinutes(q.start);
    const int gap = d - c;
    const int start = std::clamp(gap > 10 ? c + 5 : c, 0, 1438);
    const int end = gap < 20 ? std::clamp(start + 45, 0, 1439) : std::clamp(d - 5, start + 1, 1439);
    inserted.start = courseFromClockMinutes(start);
    inserted.end = courseFromClockMinutes(end);
  }
  _periods.insert(row + 1, inserted);
  _origins.insert(row + 1, 0);
  renumber();
  return {};
}

QString CoursePeriodDraft::remove(int row, const QSet<int>& usedPeriods) {
  if (_periods.size() <= 1 || row < 0 || row >= _periods.size()) return QStringLiteral("至少保留一个节次");
  // Rules refer to periods by number: deleting one they use would move or drop lessons.
  if (_origins[row] > 0 && usedPeriods.contains(_origins[row]))
    return _periods[row].name.trimmed().isEmpty() ? QStringLiteral("该节次已有课程使用，不能删除")
                                                  : _periods[row].name.trimmed() + QStringLiteral("已有课程使用，不能删除");
  _periods.removeAt(row);
  _origins.removeAt(row);
  renumber();
  return {};
}

void CoursePeriodDraft::editStart(int row, int hour, int minute) {
  if (row < 0 || row >= _periods.size()) return;
  auto& p = _periods[row];
  const auto s = courseClockMinutes(p.start);
  const auto e = courseClockMinutes(p.end);
  const int duration = s && e && *s < *e ? *e - *s : 45;
  p.start = courseFromClockMinutes(hour * 60 + minute);
  p.end = courseFromClockMinutes(std::clamp(hour * 60 + minute + duration, 0, 1439));
}

void CoursePeriodDraft::editEnd(int row, int hour, int minute) {
  if (row >= 0 && row < _periods.size()) _periods[row].end = courseFromClockMinutes(hour * 60 + minute);
}

bool CoursePeriodDraft::usesTimes() const {
  return std::any_of(_periods.begin(), _periods.end(), [](const CoursePeriod& p) { return p.hasTime(); });
}

void CoursePeriodDraft::setUsesTimes(bool on) {
  if (!on) {
    for (auto& p : _periods) {
      if (courseClockMinutes(p.start) && courseClockMinutes(p.end)) _savedTimes[p.index] = {p.start, p.end};
      p.start.clear();
      p.end.clear();
    }
    return;
  }
  const bool restore = !_periods.isEmpty() && std::all_of(_periods.begin(), _periods.end(), [&](const CoursePeriod& p) {
    return _savedTimes.contains(p.index);
  });
  const auto& standard = standardCoursePeriods();
  const int n = int(_periods.size());
  for (int i = 0; i < n; ++i) {
    auto& p = _periods[i];
    if (restore) {
      std::tie(p.start, p.end) = _savedTimes[p.index];
    } else if (n > 10) {
      const int step = 1440 / n;
      p.start = courseFromClockMinutes(i * step);
      p.end = courseFromClockMinutes((i + 1) * step - 1);
    } else {
      p.start = standard[i].start;
      p.end = standard[i].end;
    }
  }
}

QHash<int, int> CoursePeriodDraft::renumbering() const {
  QHash<int, int> map;
  for (int i = 0; i < _periods.size(); ++i)
    if (_origins[i] > 0 && _origins[i] != _periods[i].index) map[_origins[i]] = _periods[i].index;
  return map;
}

QSet<int> courseUsedPeriods(const QList<CourseEntity>& courses, const QList<CourseExceptionEntity>& exceptions) {
  QSet<int> used;
  for (const auto& c : courses)
    for (const auto& r : c.meetings)
      for (int p = r.startPeriod; p <= r.endPeriod && p - r.startPeriod < 1000; ++p) used.insert(p);
  for (const auto& e : exceptions) {
    if (!e.targetStartPeriod) continue;
    const int end = e.targetEndPeriod.value_or(*e.targetStartPeriod);
    for (int p = *e.targetStartPeriod; p <= end && p - *e.targetStartPeriod < 1000; ++p) used.insert(p);
  }
  return used;
}

// ---------------------------------------------------------------------------
// Zones

QString courseTimezoneLabel(const QString& zone) {
  static const std::pair<const char*, const char16_t*> kNames[] = {
      {"Asia/Shanghai", u"上海"},   {"Asia/Tokyo", u"东京"},          {"Asia/Singapore", u"新加坡"},
      {"Europe/London", u"伦敦"},   {"America/New_York", u"纽约"},    {"America/Los_Angeles", u"洛杉矶"}};
  for (const auto& [id, name] : kNames)
    if (zone == QLatin1String(id)) return QString::fromUtf16(name);
  return zone.section(u'/', -1).replace(u'_', u' ');
}

QString courseTimezoneDisplay(Engine& engine, const QString& zone) {
  const QString display = Utils::getTimezoneDisplay(engine, zone);
  const QString label = courseTimezoneLabel(zone);
  // Only the six named cities carry a name of their own before the display.
  return label != zone.section(u'/', -1).replace(u'_', u' ') ? label + QStringLiteral(" · ") + display : display;
}

QString courseTimezoneSettingDisplay(const QString& zone, const QString& localZone) {
  const QString z = zone.trimmed();
  if (z.isEmpty() || z == QLatin1String("system") || z == localZone) return QStringLiteral("系统默认时区");
  return courseTimezoneLabel(z);
}

QStringList courseZoneList(const QString& selected, const QString& localZone, const QStringList& all) {
  QStringList out;
  QSet<QString> seen;
  auto add = [&](const QString& z) {
    if (z.trimmed().isEmpty() || seen.contains(z)) return;
    seen.insert(z);
    out << z;
  };
  add(selected);
  add(localZone);
  for (const QString& z : all) add(z);
  return out;
}

QStringList courseFilterZones(const QStringList& zones, const QString& query, const QString& localZone,
                              const std::function<QString(const QString&)>& displayOf) {
  const QString q = query.trimmed();
  if (q.isEmpty()) return zones;
  const TextSearch search(q);
  QStringList out;
  for (const QString& z : zones)
    if (search.matchesAny({z, displayOf(z), z == localZone ? QStringLiteral("系统默认时区") : QString()})) out << z;
  return out;
}
