#pragma once

#include "calendar/holiday/holiday_database.h"
#include "calendar/holiday/holiday_item.h"

#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_event.h"
#include "platform/store_changes.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <array>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Engine;

using HolidayEventList = QList<std::shared_ptr<CalendarEvent>>;

// A holiday of the coming year: its occurrence and the whole days until it (0 today).
struct UpcomingHoliday {
  HolidayItem holiday;
  DateTime date;
  int days = 0;
  bool operator==(const UpcomingHoliday&) const = default;
};

// The outcome of a change to the holiday list; `error` is the SQLite layer's reason.
struct HolidayResult {
  bool ok = true;
  QString error;
  static HolidayResult failure(QString error) { return {false, std::move(error)}; }
};

// The engine's holiday list over holiday.db. Only the main window opens the file;
// the popup window's engine receives the list as a snapshot. Every change keeps the
// list sorted, clears the derived caches, refreshes the event store and raises
// `version` (signal versionChanged).
class HolidayManager final : public QObject {
  Q_OBJECT

 public:
  // The main engine's store opens holiday.db at once (init with the default seed).
  explicit HolidayManager(Engine& engine);
  ~HolidayManager() override;

  // Where holiday.db lives: the databases directory of the data directory, "tavuri".
  [[nodiscard]] static QString databasePath(const QString& dataDir);

  // Opens holiday.db and loads the list; false when the file cannot be opened:
  // the store is then empty, the user is told (DataAlerts) and every change
  // answers the failure. A damaged file is moved aside and made afresh.
  bool init(const QString& seedPath = HolidayDatabase::kDefaultSeedPath);
  // Re-reads the list from the database.
  HolidayResult reload();

  // The list itself, in its sorted order.
  [[nodiscard]] const std::vector<HolidayItem>& getAll() const { return _holidayList; }
  [[nodiscard]] std::optional<HolidayItem> getHoliday(int id) const;

  // Each fails with the reason while the file could not be opened, and does
  // nothing (and succeeds) while the store is otherwise not ready. `create` sets the
  // item's id. `update` and `remove` of an id not in the list change nothing.
  HolidayResult create(HolidayItem& item);
  HolidayResult update(const HolidayItem& item);
  HolidayResult remove(int id);

  // The list as JSON for the popup window ("holidays" of the popup data).
  [[nodiscard]] Json exportPopupSnapshot() const;
  // Replaces the list with the main window's snapshot (the popup engine); non-object
  // elements are skipped.
  void applyPopupSnapshot(const Json& list);

  // --- Holiday dates ---
  // The item's date in Gregorian year `year` (local midnight), or none: a lunar date
  // is looked for in lunar years year-1, year and year+1; a 30th of a short month
  // falls on its last day.
  [[nodiscard]] std::optional<DateTime> calculateHolidayDate(const HolidayItem& item, int year) const;
  // The label a day shows: the short name (else the name) of the winning enabled
  // holiday of the day (starred first, then the higher priority, then list order).
  [[nodiscard]] std::optional<QString> getHolidayNameForDate(int year, int month, int day);
  [[nodiscard]] bool isHolidayDate(int year, int month, int day) { return getHolidayNameForDate(year, month, day).has_value(); }
  // The all-day holiday events ("holiday_<id>_<year>") of every month from start's
  // to end's whose day lies after start - 24 h and before end + 24 h; for a start
  // and end on one calendar day, the events of that day. The events are the month
  // cache's own objects, shared with every caller.
  [[nodiscard]] HolidayEventList getHolidayEventsInRange(const DateTime& start, const DateTime& end);
  // The rule in words: 每年10月1日, 每年正月初一, 每年5月第二个星期日, 每年清明节气前一天 …
  [[nodiscard]] QString getHolidayDateDesc(const HolidayItem& item) const;
  // The enabled holidays, without personal dates, starred first, then by nextDays.
  [[nodiscard]] std::vector<HolidayItem> getAllEnable() const;
  [[nodiscard]] static int holidayItemCompareNextDays(const HolidayItem& a, const HolidayItem& b);
  // Every day of the 365 from today that shows the name of an enabled holiday of the
  // list (matched by its full name), in date order.
  [[nodiscard]] std::vector<UpcomingHoliday> getUpcomingHolidays();

  [[nodiscard]] int version() const { return _version; }
  [[nodiscard]] bool isReady() const { return _dbReady; }

  // Called after each create, update and remove with the change itself:
  // {"action": "create" | "update", "holiday": <item>} or {"action": "remove",
  // "id": <id>}. The popup window's engine, which holds only a snapshot, hands
  // it to the main window, whose file takes it (applyChange) before it reloads.
  std::function<void(const Json& change)> onHolidayChanged;
  // Applies a change as onHolidayChanged gives it; a malformed one fails.
  HolidayResult applyChange(const Json& change);


 Q_SIGNALS:
  void versionChanged(int version);

 private:
  void _sort();
  void _changed(const Json& change);
  // Drops the caches and announces the change (every change of the list).
  void _invalidateCachesAndRefresh(const StoreChange& change);

  // The holidays of one month: the kept items (list index and date) and the label
  // of every day 1–31 (none where no holiday falls).
  struct MonthHolidays {
    std::vector<std::pair<size_t, DateTriple>> items;
    std::array<std::optional<QString>, 31> labels;
  };
  const MonthHolidays& _monthHolidays(int year, int month);
  // The month's holiday events in list order, built once per list version.
  const HolidayEventList& _getHolidayEventsForMonth(int year, int month);
  [[nodiscard]] std::shared_ptr<CalendarEvent> _holidayEvent(const HolidayItem& item, const DateTriple& date) const;
  // The dates of every list item in one Gregorian year, computed once per list version.
  const std::vector<std::optional<DateTriple>>& _yearDates(int year);
  [[nodiscard]] std::optional<DateTriple> _holidayDate(const HolidayItem& item, int year) const;
  [[nodiscard]] std::optional<DateTriple> _safeLunarToSolar(int lunarYear, int month, int day) const;

  Engine& _engine;
  QString _initError;
  HolidayDatabase _db;
  std::vector<HolidayItem> _holidayList;
  bool _dbReady = false;
  int _version = 0;

  // Derived from the list; cleared on every change of it.
  QHash<int, MonthHolidays> _holidayCache;  // year * 100 + month
  QHash<int, HolidayEventList> _holidayEventCache;  // year * 100 + month
  QHash<int, std::vector<std::optional<DateTriple>>> _yearDateCache;
};
