#pragma once

#include "calendar/event/event_store_ports.h"
#include "engine/change_counter.h"

#include <QList>
#include <QString>

#include <optional>

class Engine;

// One calendar inside an account.
struct CalendarCategory {
  QString id;
  QString accountId;
  QString name;
  bool enabled = true;
  bool isWritable = true;  // false for calendars the account only reads
  bool operator==(const CalendarCategory&) const = default;
};

// A calendar account with its calendars, in list order.
struct CalendarAccount {
  QString id;
  QString displayName;
  QList<CalendarCategory> categories;
  bool operator==(const CalendarAccount&) const = default;
};

// The registry of calendar accounts and their calendars of one engine. Empty
// until the accounts are loaded into it.
class CalendarAccountManager final {
 public:
  explicit CalendarAccountManager(Engine&) {}

  // Replaces the registry's content, accounts in registry order.
  void setAccounts(QList<CalendarAccount> accounts);
  [[nodiscard]] const QList<CalendarAccount>& accounts() const { return _accounts; }
  // Every calendar of every account, in registry order.
  [[nodiscard]] QList<CalendarCategory> getAllCategories() const;
  // Shows or hides a calendar; false when no calendar has that id.
  bool setCategoryEnabled(const QString& id, bool enabled);
  // Whether the calendar syncs with the app's cloud: those of the two built-in accounts.
  [[nodiscard]] static bool shouldSyncCategory(const CalendarCategory& category);
  // Moves after every change of the calendars.
  ChangeCounter categoryChangeNotifier;

  // The category with that id: in `accountId` only when given; otherwise the
  // special calendars are looked for in "special_account" first, the starter
  // calendars in "default_account" first, then every account in order.
  [[nodiscard]] std::optional<CalendarCategory> getCategory(const QString& id,
                                                            const std::optional<QString>& accountId = {}) const;
  // The default calendar for new entries: "default_category_none" of the default
  // account when enabled, else the first enabled calendar of any account.
  [[nodiscard]] std::optional<QString> getDefaultEnabledCategoryId() const;

 private:
  [[nodiscard]] const CalendarAccount* account(const QString& id) const;
  QList<CalendarAccount> _accounts;
};

// What the event store's calendar port knows of a calendar; the registry's
// own entry when no port is installed in this engine.
[[nodiscard]] std::optional<CalendarCategoryInfo> calendarCategoryInfo(Engine& engine, const QString& categoryId);
