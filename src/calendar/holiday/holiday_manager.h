#pragma once

#include "calendar/holiday/holiday_database.h"
#include "calendar/holiday/holiday_item.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Engine;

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
  explicit HolidayManager(Engine& engine);
  ~HolidayManager() override;

  // Where holiday.db lives: the databases directory of the data directory, "tavuri".
  [[nodiscard]] static QString databasePath(const QString& dataDir);

  // Opens holiday.db and loads the list; false (and an empty, inert store) when the
  // file cannot be opened.
  bool init(const QString& seedPath = HolidayDatabase::kDefaultSeedPath);
  // Re-reads the list from the database.
  HolidayResult reload();

  // The list itself, in its sorted order.
  [[nodiscard]] const std::vector<HolidayItem>& getAll() const { return _holidayList; }
  [[nodiscard]] std::optional<HolidayItem> getHoliday(int id) const;

  // Each does nothing (and succeeds) while the store is not ready. `create` sets the
  // item's id. `update` and `remove` of an id not in the list change nothing.
  HolidayResult create(HolidayItem& item);
  HolidayResult update(const HolidayItem& item);
  HolidayResult remove(int id);

  // The list as JSON for the popup window ("holidays" of the popup data).
  [[nodiscard]] Json exportPopupSnapshot() const;
  // Replaces the list with the main window's snapshot (the popup engine); non-object
  // elements are skipped.
  void applyPopupSnapshot(const Json& list);

  [[nodiscard]] int version() const { return _version; }
  [[nodiscard]] bool isReady() const { return _dbReady; }

  // The main event store's full refresh, run after every change (set by the app shell).
  void setEventManagerRefresh(std::function<void()> refresh) { _refreshEventManager = std::move(refresh); }
  // Run after each create, update and remove; the popup engine uses it to ask the
  // main window to reload.
  void setOnHolidayChanged(std::function<void()> hook) { _onHolidayChanged = std::move(hook); }

 Q_SIGNALS:
  void versionChanged(int version);

 private:
  void _sort();
  void _invalidateCachesAndRefresh();
  void _notifyChanged();

  Engine& _engine;
  HolidayDatabase _db;
  std::vector<HolidayItem> _holidayList;
  bool _dbReady = false;
  int _version = 0;
  std::function<void()> _refreshEventManager;
  std::function<void()> _onHolidayChanged;
};
