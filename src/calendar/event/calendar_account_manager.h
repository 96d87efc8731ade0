#pragma once

#include "calendar/event/calendar_account.h"
#include "calendar/event/event_store_ports.h"
#include "engine/change_counter.h"
#include "engine/store_changes.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AccountDatabase;
class Engine;

// The registry of calendar accounts and their calendars of one engine. The
// main window fills it from accounts.db at start-up (`init`), with the
// built-in accounts and calendars guaranteed and old data repaired; every
// change is written back to its account's row. Other windows fill it from
// the main window's snapshot and store nothing.
class CalendarAccountManager final : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(const QString& error)>;  // empty: success

  static inline const QString defaultAccountId = QStringLiteral("default_account");
  static inline const QString specialAccountId = QStringLiteral("special_account");
  static inline const QString subscriptionAccountId = QStringLiteral("subscription_account");

  explicit CalendarAccountManager(Engine& engine);
  ~CalendarAccountManager() override;

  // --- start-up ---
  // Loads the stored accounts, puts in the built-in ones, repairs what older
  // data left behind and writes the repaired accounts back. A file that
  // cannot be read leaves the built-in accounts (and writes nothing over the
  // file); `done` reports only failures of the final pass.
  void init(Done done = {});
  // The three built-in accounts as built, and their calendars.
  [[nodiscard]] static QList<CalendarAccount> builtInAccounts();
  [[nodiscard]] static QList<CalendarCategory> _buildDefaultLocalCategories();
  [[nodiscard]] static QList<CalendarCategory> _buildSpecialCategories();

  // Replaces the registry's content without storing it (snapshots, tests).
  void setAccounts(QList<CalendarAccount> accounts);

  // --- lookups ---
  [[nodiscard]] const QList<CalendarAccount>& accounts() const { return _accounts; }
  [[nodiscard]] const CalendarAccount* getAccount(const QString& id) const;
  [[nodiscard]] const CalendarAccount* getDefaultAccount() const { return getAccount(defaultAccountId); }
  [[nodiscard]] bool containsAccount(const QString& id) const { return getAccount(id) != nullptr; }
  [[nodiscard]] QList<CalendarCategory> getCategoriesForAccount(const QString& accountId) const;
  // Every calendar of every account, in registry order.
  [[nodiscard]] QList<CalendarCategory> getAllCategories() const;
  // The category with that id: in `accountId` only when given; otherwise the
  // special calendars are looked for in "special_account" first, the starter
  // calendars in "default_account" first, then every account in order.
  [[nodiscard]] std::optional<CalendarCategory> getCategory(const QString& id,
                                                            const std::optional<QString>& accountId = {}) const;
  // The default calendar for new entries: "default_category_none" of the default
  // account when enabled, else the first enabled calendar of any account.
  [[nodiscard]] std::optional<QString> getDefaultEnabledCategoryId() const;
  // One of the three built-in account ids.
  [[nodiscard]] static bool isDefalutAccount(const QString& accountId);
  // Whether the calendar syncs with the app's cloud: those of the two built-in local accounts.
  [[nodiscard]] static bool _shouldSyncCategory(const QString& accountId);
  [[nodiscard]] static bool shouldSyncCategory(const CalendarCategory& category) {
    return _shouldSyncCategory(category.accountId);
  }
  [[nodiscard]] static bool isOvCloudCategory(const CalendarCategory* category) {
    return category && shouldSyncCategory(*category);
  }
  // The error text for a name that another starter calendar of the default
  // account reserves, else none.
  [[nodiscard]] static std::optional<QString> validateReservedDefaultCategoryName(const QString& accountId,
                                                                                  const QString& categoryId,
                                                                                  const QString& name);

  // --- changes (each written to its account's row; `done` when on disk) ---
  void addAccount(const CalendarAccount& account, Done done = {});
  void updateAccount(const CalendarAccount& account, Done done = {});
  // False (and nothing changed) when the account is not registered. A failed
  // write takes the calendar out again and reaches `done`.
  bool addCategory(const QString& accountId, CalendarCategory category, Done done = {});
  // False when the category's account is not registered.
  bool updateCategory(CalendarCategory category, std::optional<bool> previousIsEnabled = std::nullopt, Done done = {});
  // --- the popup window's copy ---
  // The category maps of every calendar, in registry order (main window).
  [[nodiscard]] Json exportPopupSnapshot() const;
  // Replaces this registry with the main window's snapshot, stored nowhere;
  // a map that cannot be read fails the whole call (an error text) and
  // changes nothing.
  [[nodiscard]] QString applyPopupSnapshot(const Json& categories);

  // Shows or hides a calendar and stores it; false when no calendar has that id.
  bool setCategoryEnabled(const QString& id, bool enabled);

  // Moves after every change of the calendars.
  ChangeCounter categoryChangeNotifier;
  // Grows with every change of accounts or calendars, announced or not.
  [[nodiscard]] quint64 revision() const { return _revision + quint64(categoryChangeNotifier.value()); }
  // Set when a change switched a calendar on or off; the shell's refresh reads and clears it.
  bool pendingResetListToToday = false;

  // The calendar flags a calendar of the built-in accounts must have.
  [[nodiscard]] static CalendarCategory _normalizeLocalCategoryFlags(const CalendarCategory& category);

 private:
  // Tells the engine's followers that a calendar changed (its write answered).
  void announceCategory(StoreChange::Kind kind, const QString& categoryId);
  CalendarAccount* account(const QString& id);
  [[nodiscard]] AccountDatabase* database();
  bool _normalizeAccountCategories(CalendarAccount& account);
  // Puts missing built-in calendars back (the deletable ones only when asked),
  // normalises the flags and the calendars; whether anything changed.
  bool _repairBuiltInAccount(CalendarAccount& account, const QList<CalendarCategory>& built, bool appendDeletable,
                             const QString& label);
  void writeAccount(const CalendarAccount& account, Done done);
  // Creation and change times of a new calendar, from the engine's clock.
  void stampNew(CalendarCategory& category) const;

  Engine& _engine;
  QList<CalendarAccount> _accounts;
  QSet<QString> _deletingAccountIds;
  // The file could not be read at start-up: nothing is written over it.
  bool _storeBlocked = false;
  quint64 _revision = 0;
  std::unique_ptr<AccountDatabase> _database;
};

// The event store's view of the registry's calendars.
class AccountCalendarDirectory final : public CalendarDirectory {
 public:
  explicit AccountCalendarDirectory(CalendarAccountManager& accounts) : _accounts(accounts) {}
  [[nodiscard]] std::optional<CalendarCategoryInfo> getCategory(const QString& categoryId) const override;
  void setCategoryEnabled(const QString& categoryId, bool enabled) override;
  [[nodiscard]] static CalendarCategoryInfo infoOf(const CalendarAccountManager& accounts,
                                                   const CalendarCategory& category);

 private:
  CalendarAccountManager& _accounts;
  mutable QHash<QString, CalendarCategoryInfo> _cache;
  mutable std::optional<quint64> _cachedRevision;
};

// What the event store's calendar port knows of a calendar; the registry's
// own entry when no port is installed in this engine.
[[nodiscard]] std::optional<CalendarCategoryInfo> calendarCategoryInfo(Engine& engine, const QString& categoryId);
