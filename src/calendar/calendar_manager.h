#pragma once

#include "calendar/event/work_day_rules.h"
#include "calendar/train_ticket_sale_info.h"
#include "calendar/work_state_snapshot.h"
#include "time/date_time.h"
#include "utils/json.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class Engine;
class SettingsManager;

// A Gregorian date as three numbers; the "date triple" maps of the calendar services.
struct DateTriple {
  int year = 0;
  int month = 0;
  int day = 0;

  // {"year", "month", "day"}
  [[nodiscard]] Json toMap() const;
  bool operator==(const DateTriple&) const = default;
};

// The work-day counts of a run of consecutive days.
struct PassedWorkdays {
  int workdayCount = 0;
  int weekendCount = 0;
  int holidayCount = 0;
  int makeupWorkdayCount = 0;
  int totalDays = 0;

  // {"workday_count", "weekend_count", "holiday_count", "makeup_workday_count", "total_days"}
  [[nodiscard]] Json toMap() const;
  bool operator==(const PassedWorkdays&) const = default;
};

// A person's age: in whole years and the nominal (lunar) age.
struct AgeInfo {
  int zhouSui = 0;
  int xuSui = 0;

  // {"zhouSui", "xuSui"}
  [[nodiscard]] Json toMap() const { return Json{{"zhouSui", zhouSui}, {"xuSui", xuSui}}; }
  bool operator==(const AgeInfo&) const = default;
};

// The engine's calendar date services: Gregorian date arithmetic on separate year,
// month and day numbers, Chinese date texts, today's date from the engine's clock,
// and the work-state table (statutory rest days "休" and adjusted working days "班").
// The pure date functions are static; what depends on the engine is a member.
class CalendarManager final : public QObject {
  Q_OBJECT

 public:
  explicit CalendarManager(Engine& engine);
  ~CalendarManager() override;

  // --- Gregorian dates (valid range 1900-01-01 … 2100-12-31) ---
  [[nodiscard]] static bool isDateValid(int year, int month, int day);
  [[nodiscard]] static int getMonthDays(int year, int month);
  // "yyyyMMdd"; empty for an invalid date.
  [[nodiscard]] static QString formatDate(int year, int month, int day);
  // Days since 1 January of that year; 0 for an invalid date.
  [[nodiscard]] static int getPassedDays(int year, int month, int day);
  // Signed days from the first date to the second; -1 when either is invalid.
  [[nodiscard]] static int getPassedDaysBetweenDate(int y1, int m1, int d1, int y2, int m2, int d2);
  // n days later in the proleptic Gregorian calendar, unvalidated; an invalid date
  // or n = 0 comes back unchanged.
  [[nodiscard]] static DateTriple addDays(int year, int month, int day, int n);
  // Easter Sunday (anonymous Gregorian computus); none outside 1900–2099.
  [[nodiscard]] static std::optional<DateTriple> getEasterDay(int year);
  // The day of month of the n-th given weekday (1 = Monday … 7 = Sunday) of a month;
  // n < 0 counts from the end, n = 0 is the last; a count beyond the month gives the
  // last one found; 0 when none.
  [[nodiscard]] static int nthWeekdayInMonth(int year, int month, int n, int weekday);
  // The n-th given weekday after the date (the date itself not counted).
  [[nodiscard]] static DateTriple nthWeekdayAfter(int year, int month, int day, int n, int weekday);
  // The real weekday, 1 = Monday … 7 = Sunday (proleptic Gregorian, any date).
  [[nodiscard]] static int isoWeekday(int year, int month, int day);

  // --- Week columns: positions 0–6 in a week row that begins on the weekStart setting ---
  // The column of the date; 0 for an invalid date.
  [[nodiscard]] int getWhichDayOfWeek(int year, int month, int day) const;
  // The column of Monday.
  [[nodiscard]] int getMondayIndex() const;
  // The latest Monday on or before the date, whatever the first day of the week.
  [[nodiscard]] DateTriple getMondayInWeek(int year, int month, int day) const;
  // prefix + the weekday name of a column; "" outside 0–6.
  [[nodiscard]] QString formatWeek(int column, const QString& prefix) const;
  // The day of month of the n-th day with that column (n < 0 counts from the end,
  // n = 0 is the last); a count beyond the month gives the last one found; 0 when
  // no day matches.
  [[nodiscard]] int getDayFromWeekInMonth(int year, int month, int n, int column) const;
  // The n-th day with that column after the date (the date itself not counted).
  [[nodiscard]] DateTriple getDayFromWeekInDate(int year, int month, int day, int n, int column) const;
  // The week number of a date counted from a start date (week 1 holds the start);
  // 0 before the start.
  [[nodiscard]] int getWhichWeekOfDate(int year, int month, int day, int startYear, int startMonth,
                                       int startDay) const;
  // The week number shown in the week views: in the custom week-number range when
  // both of its dates are set, else in the year; none outside the range.
  [[nodiscard]] std::optional<QString> getWeekNumberForDate(int year, int month, int day) const;
  // The same with the year's range taken from `rangeYear` (a month grid's own
  // year, whose first and last rows hold days of the years around it).
  [[nodiscard]] std::optional<QString> getWeekNumberForDate(int year, int month, int day, int rangeYear) const;

  // --- Texts ---
  // "正月" … "腊月" for 1–12, else "".
  [[nodiscard]] static QString getLunarMonthInChinese(int month);
  // "初一" … "三十" for 1–30, else "".
  [[nodiscard]] static QString getLunarDayInChinese(int day);
  // The short lunar label of a day cell: the month name on day 1 ("闰" in front for
  // a leap month, i.e. a negative month), else the day name.
  [[nodiscard]] static QString getLunarCompactDayInChinese(int lunarMonth, int lunarDay);
  // prefix + "一" … "日" of the date's weekday.
  [[nodiscard]] static QString getWeek(int year, int month, int day, const QString& prefix = QStringLiteral("星期"));
  // "2026年2月5日"
  [[nodiscard]] static QString formatDateChinese(int year, int month, int day);
  // "09:05"
  [[nodiscard]] static QString formatTime(int hour, int minute);
  // The one-line description of a solar term; none for other names.
  [[nodiscard]] static std::optional<QString> getJieqiDesc(const QString& termName);
  // 农历 2025年正月初一; 2025年闰六月十五; 公历 2025年10月1日 星期三; 10月1日.
  [[nodiscard]] static QString getDateChineseString(int year, int month, int day, bool isLunar, bool isLeapMonth,
                                                    bool includeWeek = false, bool showPrefix = true,
                                                    bool showYear = true);

  // --- Month stepping ---
  [[nodiscard]] static Json getNextMonth(int year, int month);  // {"year", "month"}
  [[nodiscard]] static Json getPreMonth(int year, int month);
  // n months later, the day clamped to the target month's length.
  [[nodiscard]] static DateTriple addMonths(int year, int month, int day, int n);

  // --- Lunar services (the lunisolar engine; its failures become empty answers) ---
  // Age on today's date of a person born on a Gregorian or a lunar date (a lunar
  // birth month may be negative or flagged leap).
  [[nodiscard]] AgeInfo calcAge(int year, int month, int day, bool isLunar, bool isLeapMonth = false) const;
  // The day's 三伏/数九 label when the setting shows it: the 伏 name on the first day
  // of each dog-day period, "冬" + the nine-day name on the first day of each nine.
  [[nodiscard]] std::optional<QString> getSanfuShujiuLabel(int year, int month, int day) const;
  // The solar and lunar facts of a date for the automation server and the assistant;
  // none when the engine cannot convert it.
  [[nodiscard]] static std::optional<Json> getLunarInfo(int year, int month, int day);
  [[nodiscard]] static std::optional<Json> getLunarInfo(const DateTime& date) {
    return getLunarInfo(date.year(), date.month(), date.day());
  }

  // --- Train-ticket pre-sale dates ---
  // The travel-window entry of a date; none outside every window or for a bad date.
  [[nodiscard]] std::optional<TicketTravelEntry> isQiangpiaoDate(int year, int month, int day);
  // Which departure's tickets open on the sale day (pre-sale period clamped to
  // 1–60 days); none when only holiday windows are wanted and it lies in none.
  [[nodiscard]] std::optional<TrainTicketSaleInfo> getTrainTicketSaleInfo(const DateTime& date, bool onlyHolidayWindows,
                                                                          int presaleDays);
  // The year in decimal, month and day zero-padded (also for 2101, outside the valid range).
  [[nodiscard]] static QString _ticketDateKey(int year, int month, int day);

  // --- Today (from the engine's clock, refreshed every second after init) ---
  void init();
  void refreshToday();
  [[nodiscard]] int currentYear() const { return _currentYear; }
  [[nodiscard]] int currentMonth() const { return _currentMonth; }
  [[nodiscard]] int currentDay() const { return _currentDay; }
  [[nodiscard]] int currentHour() const { return _currentHour; }
  [[nodiscard]] int currentMinute() const { return _currentMinute; }

  // --- Work state ---
  // "休", "班", or "" for an ordinary day or an invalid date.
  [[nodiscard]] QString getWorkState(int year, int month, int day);
  // getWorkState over the table as it stands now, for a walk of many dates:
  // it holds its own copy, so it may be called from any thread, at once from
  // several, and later changes of the table leave it as it was.
  [[nodiscard]] WorkStateLookup workStateLookup() const;
  // A rest day: "休", or an unmarked Saturday or Sunday.
  [[nodiscard]] bool isLegalHoliday(int year, int month, int day);
  // A working day: "班", or an unmarked Monday to Friday.
  [[nodiscard]] bool isLegalWorkday(int year, int month, int day);
  // The mark a day cell shows: the work state, else the weekend-rest mark.
  [[nodiscard]] QString getDisplayWorkState(int year, int month, int day);
  // "休" on the Saturdays and Sundays the weekend-rest settings select (with big and
  // small weeks: both days of a big week, Sunday of a small one), else "".
  [[nodiscard]] QString getWeekendRestDisplayState(int year, int month, int day) const;
  // Saturday or Sunday; out-of-range days roll over into the next month.
  [[nodiscard]] static bool isWeekend(int year, int month, int day);

  // Applies a newer table (a snapshot or its JSON form), merged year by year over
  // the live one; false when it is malformed or not newer.
  bool applyWorkStateSnapshot(const WorkStateSnapshot& snapshot);
  bool applyWorkStateSnapshot(const Json& value);
  // The live table as JSON, in its order, with its version.
  [[nodiscard]] Json exportWorkStateSnapshot() const;
  [[nodiscard]] const WorkStateEntries& workState() const { return _workStateEntries; }
  [[nodiscard]] const QString& workStateVersion() const { return _workStateVersion; }
  // Raised by one per table replacement (signal workStateChanged).
  [[nodiscard]] int workStateChanges() const { return _workStateChanges; }

  // The first rest day of the holiday that an adjusted working day of the built-in
  // table pays for; none for any other key.
  [[nodiscard]] static std::optional<QString> getMakeupHolidayDate(const QString& dateKey);
  // Counts |days| + 1 consecutive dates from the date, forward for days ≥ 0 and
  // backward otherwise; none for an invalid start date.
  [[nodiscard]] std::optional<PassedWorkdays> getPassedWorkdays(int year, int month, int day, int days);
  // The same count over the days numbered `first` … `last` (DateTime::daysFromCivil,
  // either order, any proleptic Gregorian dates; days outside the table are ordinary).
  [[nodiscard]] PassedWorkdays countWorkdaysBetween(qint64 first, qint64 last);
  // The marked days of the table (key "yyyyMMdd", "休" or "班"), filled on first use.
  [[nodiscard]] const WorkStateEntries& workStateEntries();

 Q_SIGNALS:
  void workStateChanged(int changes);

 private:
  void _fillWorkState(const WorkStateEntries& entries);
  // A lunar date in a given lunar year (a leap month only when asked and present;
  // the day clamped to the month's length), as a Gregorian date; none on failure.
  [[nodiscard]] static std::optional<DateTriple> _lunarToSolarWithLeapFallback(int lunarYear, int month, int day,
                                                                              bool isLeapMonth);
  const QHash<QString, TicketTravelEntry>& _ticketTravelYear(int year);
  [[nodiscard]] SettingsManager& _settings() const;
  [[nodiscard]] int _columnOf(int isoWeekday) const;
  [[nodiscard]] int _weekdayOfColumn(int column) const;

  Engine& _engine;
  QTimer _todayTimer;
  int _currentYear = 0;
  int _currentMonth = 0;
  int _currentDay = 0;
  int _currentHour = 0;
  int _currentMinute = 0;

  WorkStateEntries _workStateEntries;
  QHash<QString, QString> _workState;
  QString _workStateVersion;
  int _workStateChanges = 0;

  // Travel windows per year, built on first use (they depend on nothing that changes).
  QHash<int, QHash<QString, TicketTravelEntry>> _ticketTravelYears;
};
