#include "course/course_editor_model.h"

#include "course/course_grid_geometry.h"

#include <QMap>

#include <algorithm>

namespace {

QString groupKey(const CourseMeetingRule& r) {
  return QString::number(r.startPeriod) + QChar(0x1F) + QString::number(r.endPeriod) + QChar(0x1F) + r.weekMask +
         QChar(0x1F) + r.location;
}

int smallest(const QSet<int>& days) { return *std::min_element(days.begin(), days.end()); }

const quint32 kPalette[] = {0xFFF44336, 0xFFE91E63, 0xFFFF5722, 0xFFFF9800, 0xFFFFC107, 0xFFFFEB3B, 0xFF8BC34A,
                            0xFF4CAF50, 0xFF009688, 0xFF00BCD4, 0xFF03A9F4, 0xFF2196F3, 0xFF3F51B5, 0xFF9C27B0,
                            0xFF673AB7, 0xFF795548, 0xFF9E9E9E, 0xFF607D8B, 0xFF000000};

}  // namespace

QSet<int> CourseMeetingSlots::daysOf(int slot) const {
  const auto& rule = rules[slot];
  const auto it = weekdays.constFind(rule.uuid);
  return it != weekdays.constEnd() && !it->isEmpty() ? *it : QSet<int>{rule.weekday};
}

CourseMeetingSlots courseCollapseMeetingGroups(const QList<CourseMeetingRule>& rules) {
  QHash<QString, QList<CourseMeetingRule>> buckets;
  for (const auto& r : rules) buckets[groupKey(r)] << r;
  CourseMeetingSlots out;
  QSet<QString> placed;
  for (const auto& r : rules) {
    const QString key = groupKey(r);
    const auto& bucket = buckets[key];
    QSet<int> days;
    bool inRange = true;
    for (const auto& b : bucket) {
      days.insert(b.weekday);
      inRange = inRange && b.weekday >= 1 && b.weekday <= 7;
    }
    if (inRange && days.size() == bucket.size()) {
      if (placed.contains(key)) continue;
      placed.insert(key);
      const auto first = *std::min_element(bucket.begin(), bucket.end(), [](const auto& a, const auto& b) {
        return a.weekday < b.weekday;
      });
      out.rules << first;
      out.weekdays[first.uuid] = days;
      auto& ids = out.dayIds[first.uuid];
      for (const auto& b : bucket) ids[b.weekday] = b.uuid;
    } else {
      out.rules << r;
      out.weekdays[r.uuid] = {r.weekday};
      out.dayIds[r.uuid] = {{r.weekday, r.uuid}};
    }
  }
  return out;
}

QList<CourseMeetingRule> courseExpandMeetingSlots(const CourseMeetingSlots& slots,
                                                  const std::function<QString()>& newUuid) {
  QList<CourseMeetingRule> out;
  for (int s = 0; s < slots.rules.size(); ++s) {
    const auto& slot = slots.rules[s];
    QList<int> days = slots.daysOf(s).values();
    std::sort(days.begin(), days.end());
    const auto ids = slots.dayIds.value(slot.uuid);
    for (int day : days) {
      CourseMeetingRule rule = slot;
      rule.uuid = ids.contains(day) ? ids[day] : newUuid();
      rule.weekday = day;
      rule.location = slot.location.trimmed();
      out << rule;
    }
  }
  return out;
}

int coursePeriodBound(const TimetableEntity& term) { return std::clamp(int(term.periods.size()), 1, 999); }

CourseMeetingSlots courseInitialSlots(const TimetableEntity& term, std::optional<int> weekday,
                                      std::optional<int> startPeriod, const QString& uuid) {
  const int period = std::clamp(startPeriod.value_or(1), 1, coursePeriodBound(term));
  const int day = std::clamp(weekday.value_or(1), 1, 7);
  CourseMeetingSlots slots;
  slots.rules << CourseMeetingRule{uuid, day, period, period, buildCourseWeekMask(term.totalWeeks, "every"), {}};
  slots.weekdays[uuid] = {day};
  slots.dayIds[uuid] = {{day, uuid}};
  return slots;
}

bool courseAddSlot(CourseMeetingSlots& slots, const TimetableEntity& term, const QString& uuid) {
  if (slots.rules.size() >= courseMaxSlots) return false;
  const CourseMeetingRule* last = slots.rules.isEmpty() ? nullptr : &slots.rules.last();
  const int period = std::clamp(last ? last->startPeriod : 1, 1, coursePeriodBound(term));
  const int day = last ? (std::clamp(last->weekday, 1, 7) % 7) + 1 : 1;
  slots.rules << CourseMeetingRule{uuid, day, period, period, buildCourseWeekMask(term.totalWeeks, "every"), {}};
  slots.weekdays[uuid] = {day};
  slots.dayIds[uuid] = {{day, uuid}};
  return true;
}

void courseRemoveSlot(CourseMeetingSlots& slots, int slot) {
  if (slot < 0 || slot >= slots.rules.size()) return;
  const QString uuid = slots.rules.takeAt(slot).uuid;
  slots.weekdays.remove(uuid);
  slots.dayIds.remove(uuid);
}

void courseSetSlotWeekdays(CourseMeetingSlots& slots, int slot, const QSet<int>& days) {
  QSet<int> kept;
  for (int d : days)
    if (d >= 1 && d <= 7) kept.insert(d);
  if (kept.isEmpty() || slot < 0 || slot >= slots.rules.size()) return;
  slots.weekdays[slots.rules[slot].uuid] = kept;
  slots.rules[slot].weekday = smallest(kept);
}

CourseMeetingRule courseWithStartPeriod(const CourseMeetingRule& rule, int period, int periodBound) {
  CourseMeetingRule out = rule;
  const int length = std::max(0, rule.endPeriod - rule.startPeriod);
  out.startPeriod = std::clamp(period, 1, periodBound);
  out.endPeriod = std::clamp(out.startPeriod + length, out.startPeriod, periodBound);
  return out;
}

CourseMeetingRule courseFitRuleToTerm(const CourseMeetingRule& rule, const TimetableEntity& term) {
  CourseMeetingRule out = courseWithStartPeriod(rule, rule.startPeriod, coursePeriodBound(term));
  const QString mode = courseWeekModeForMask(rule.weekMask);
  if (mode == QLatin1String("custom"))
    out.weekMask = rule.weekMask.left(std::max(term.totalWeeks, 0)).leftJustified(term.totalWeeks, u'0');
  else
    out.weekMask = buildCourseWeekMask(term.totalWeeks, mode);
  return out;
}

QString courseDetectWeekMode(const QString& mask) {
  if (!mask.contains(u'0')) return QStringLiteral("every");
  bool any = false, allOdd = true, allEven = true;
  for (int i = 0; i < mask.size(); ++i) {
    if (mask[i] != u'1') continue;
    any = true;
    ((i + 1) % 2 ? allEven : allOdd) = false;
  }
  if (any && allOdd) return QStringLiteral("odd");
  if (any && allEven) return QStringLiteral("even");
  return QStringLiteral("custom");
}

QString courseWeekModeForMask(const QString& mask) {
  return mask.isEmpty() ? QStringLiteral("custom") : courseDetectWeekMode(mask);
}

QString courseToggleWeek(const QString& mask, int week, bool on, int totalWeeks) {
  QString out = mask.leftJustified(totalWeeks, u'0');
  if (week >= 0 && week < out.size()) out[week] = on ? u'1' : u'0';
  return out;
}

QStringList courseSuggestions(const QList<QStringList>& textsPerCourse) {
  struct Entry {
    QString display;
    int count = 0;
  };
  QHash<QString, Entry> entries;
  for (const auto& texts : textsPerCourse)
    for (const QString& raw : texts) {
      const QString text = raw.trimmed();
      if (text.isEmpty()) continue;
      auto& e = entries[text.toLower()];
      if (e.count++ == 0) e.display = text;
    }
  QList<Entry> list = entries.values();
  std::sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
    return a.count != b.count ? a.count > b.count : a.display < b.display;
  });
  QStringList out;
  for (const auto& e : list) out << e.display;
  return out;
}

QStringList courseTeacherSuggestions(const QList<CourseEntity>& courses, const QString& termUuid) {
  QList<QStringList> texts;
  for (const auto& c : courses)
    if (c.timetableUuid == termUuid) texts << QStringList{c.teacher};
  return courseSuggestions(texts);
}

QStringList courseLocationSuggestions(const QList<CourseEntity>& courses, const QString& termUuid) {
  QList<QStringList> texts;
  for (const auto& c : courses) {
    if (c.timetableUuid != termUuid) continue;
    QStringList t{c.defaultLocation};
    for (const auto& r : c.meetings) t << r.location;
    texts << t;
  }
  return courseSuggestions(texts);
}

QList<quint32> courseColorSwatches(quint32 current) {
  QList<quint32> out(std::begin(kPalette), std::end(kPalette));
  if (!out.contains(current)) out << current;
  return out;
}

QString courseColorText(quint32 argb) { return QStringLiteral("%1").arg(argb, 8, 16, QLatin1Char('0')).toUpper(); }

std::optional<quint32> courseParseColor(const QString& text) {
  QString t = text.trimmed();
  if (t.startsWith(u'#')) t.remove(0, 1);
  if (t.isEmpty() || t.size() > 8) return std::nullopt;
  bool ok = false;
  const quint32 value = t.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  return t.size() <= 6 ? (0xFF000000u | value) : value;
}

QString courseReminderChipLabel(int minutes) {
  return minutes == 0 ? QStringLiteral("上课时") : QStringLiteral("提前%1分钟").arg(minutes);
}

QSet<int> courseToggleNoReminder(const QSet<int>& reminders, bool selected) {
  if (selected) return {};
  return reminders.isEmpty() ? QSet<int>{15} : reminders;
}

QString courseSlotsRefusal(const CourseMeetingSlots& slots) {
  if (slots.rules.isEmpty()) return QStringLiteral("请至少添加一个上课时间");
  for (const auto& r : slots.rules)
    if (!r.weekMask.contains(u'1')) return QStringLiteral("每个上课时段至少需要选择一个周次");
  return {};
}

QString courseTermSummary(const TimetableEntity& term) {
  return courseDateKey(term.termStart) + QStringLiteral(" — ") + courseDateKey(term.termEnd) +
         QStringLiteral(" · %1周").arg(term.totalWeeks);
}

QString courseRevealMessage(const CourseEntity& course, const CourseOccurrence& lesson) {
  static const char16_t kDays[] = u"一二三四五六日";
  const QString when = lesson.hasTime
                           ? CourseGrid::clockText(lesson.startWall())
                           : describeCoursePeriodRange(lesson.meeting.startPeriod, lesson.meeting.endPeriod);
  return QStringLiteral("已创建“") + course.name + QStringLiteral("” · 周") +
         QChar(kDays[std::clamp(lesson.date.dayOfWeek() - 1, 0, 6)]) + u' ' + when;
}

CourseAdjustmentForm courseAdjustmentFormFor(const CourseOccurrence& lesson, const TimetableEntity& term) {
  CourseAdjustmentForm form;
  const auto& e = lesson.exception;
  form.action = e ? e->action : CourseExceptionAction::reschedule;
  form.targetDate = e && e->targetDate ? *e->targetDate : lesson.date;
  const int period = e && e->targetStartPeriod ? *e->targetStartPeriod : lesson.meeting.startPeriod;
  form.targetPeriod = std::clamp(period, 1, std::max(1, int(term.periods.size())));
  form.location = e ? e->targetLocation : lesson.location;
  form.reason = e ? e->reason : QString();
  form.keepReminders = e ? e->keepReminders : true;
  return form;
}

CourseManager::Adjustment courseAdjustmentFor(const CourseOccurrence& lesson, const TimetableEntity& term,
                                              const CourseAdjustmentForm& form) {
  CourseManager::Adjustment a;
  a.occurrence = lesson;
  a.scope = form.scope;
  a.action = form.action;
  a.reason = form.reason.trimmed();
  a.keepReminders = form.keepReminders;
  if (form.action != CourseExceptionAction::cancel) {
    const int period = std::clamp(form.targetPeriod, 1, std::max(1, int(term.periods.size())));
    a.targetDate = form.targetDate;
    a.targetStartPeriod = period;
    a.targetEndPeriod = period;
    a.targetLocation = form.location.trimmed();
  }
  return a;
}

QString courseAdjustmentScopeName(CourseAdjustmentScope scope) {
  switch (scope) {
    case CourseAdjustmentScope::occurrence: return QStringLiteral("occurrence");
    case CourseAdjustmentScope::future: return QStringLiteral("future");
    case CourseAdjustmentScope::wholeCourse: return QStringLiteral("wholeCourse");
  }
  return {};
}
