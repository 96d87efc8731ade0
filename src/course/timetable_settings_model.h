#pragma once

#include "course/course_item.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class Engine;

// The term settings page without the screen: a new term, the reminder choices,
// the period list being edited, and the naming and filtering of time zones.

// A new term: 1 September (from July on) or 1 March of today's year, 20 weeks,
// ending where a save will end it, in the device zone, with the ten standard periods.
[[nodiscard]] TimetableEntity courseNewTimetable(const QDate& today, const QString& zone, const QString& uuid);

// -2, -1, 0, 5, 10, 15, 30, 60, then the current value when it is none of these.
[[nodiscard]] QList<int> courseReminderOptions(int current);
// The reminder button's text: the setting's label without its first "统一：".
[[nodiscard]] QString courseReminderButtonText(int minutes);
[[nodiscard]] QString courseReminderExplanation(int minutes);

// Lenient clock arithmetic of the period editor.
[[nodiscard]] int courseLenientClockMinutes(const QString& text);
[[nodiscard]] QString courseFromClockMinutes(int minutes);
// "课间 5 分钟", "间隔 2 小时 25 分钟", or empty when there is no gap.
[[nodiscard]] QString courseBreakText(const QString& previousEnd, const QString& nextStart);

// The period list of the page. It remembers which stored period each row came
// from, so that a save can move the course rules with their periods when rows
// are inserted or deleted.
class CoursePeriodDraft final {
 public:
  static constexpr int maxPeriods = 32;

  explicit CoursePeriodDraft(QList<CoursePeriod> periods);
  [[nodiscard]] const QList<CoursePeriod>& periods() const { return _periods; }
  // The stored number a row came from; 0 for a row added here.
  [[nodiscard]] int originOf(int row) const { return _origins.value(row); }

  void setName(int row, const QString& name);
  // A warning when refused ("最多支持 32 个节次", "当天已没有可添加的节次时间").
  [[nodiscard]] QString add();
  [[nodiscard]] QString insertAfter(int row);
  // A warning when refused: the last period, or a stored period in `usedPeriods`.
  [[nodiscard]] QString remove(int row, const QSet<int>& usedPeriods);
  // A new start keeps the period's length (45 minutes when it had none); a new end leaves the start.
  void editStart(int row, int hour, int minute);
  void editEnd(int row, int hour, int minute);
  [[nodiscard]] bool usesTimes() const;
  void setUsesTimes(bool on);
  // Old number → new number of every stored period that moved; empty when none did.
  [[nodiscard]] QHash<int, int> renumbering() const;

 private:
  void renumber();

  QList<CoursePeriod> _periods;
  QList<int> _origins;
  QHash<int, std::pair<QString, QString>> _savedTimes;
};

// The periods the term's rules and lesson adjustments refer to.
[[nodiscard]] QSet<int> courseUsedPeriods(const QList<CourseEntity>& courses,
                                          const QList<CourseExceptionEntity>& exceptions);

// --- time zones ---
// "上海" for the six named cities, else the last part of the id with blanks for "_".
[[nodiscard]] QString courseTimezoneLabel(const QString& zone);
// "上海 · Shanghai (GMT+08:00)", "London (GMT+00:00)", or the zone as it is.
[[nodiscard]] QString courseTimezoneDisplay(Engine& engine, const QString& zone);
// "系统默认时区" for the device zone and for "system" or a blank zone; else the label.
[[nodiscard]] QString courseTimezoneSettingDisplay(const QString& zone, const QString& localZone);
// The selected zone, the device zone, then every zone of `all`, each once, blanks dropped.
[[nodiscard]] QStringList courseZoneList(const QString& selected, const QString& localZone, const QStringList& all);
// The zones whose id, display text or (for the device zone) "系统默认时区" holds the trimmed query.
[[nodiscard]] QStringList courseFilterZones(const QStringList& zones, const QString& query, const QString& localZone,
                                            const std::function<QString(const QString&)>& displayOf);
