#pragma once

#include "accounts/account_database.h"
#include "calendar/event/calendar_account.h"
#include "calendar/event/calendar_registry.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/event/special_event_data.h"
#include "engine/change_counter.h"
#include "platform/store_changes.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class Engine;
class EventManager;

// An account's secrets, as the credential store holds them.
struct AccountCredentials {
  std::optional<QString> password;
  std::optional<QString> accessToken;
  std::optional<QString> refreshToken;
  bool operator==(const AccountCredentials&) const = default;
};

// The registry of calendar accounts and their calendars of one engine. The
// main window fills it from accounts.db at start-up (`init`), with the
// built-in accounts and calendars guaranteed and old data repaired; every
// change is written back to its account's row. Other windows fill it from
// the main window's snapshot and store nothing.
class CategorySyncQueue;

class CalendarAccountManager final : public QObject, public CalendarRegistry {
  Q_OBJECT

 public:
  using Done = std::function<void(const QString& error)>;  // empty: success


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
  void setAccounts(SharedList<CalendarAccount> accounts);

  // --- lookups ---
  // The lookups hand out the registered objects themselves: they stay valid
  // while the registry changes and show its later changes. Change them only
  // through `updateAccount` and `updateCategory`.
  [[nodiscard]] const SharedList<CalendarAccount>& accounts() const override { return _accounts; }
  [[nodiscard]] std::shared_ptr<const CalendarAccount> getAccount(const QString& id) const override;
  [[nodiscard]] std::shared_ptr<const CalendarAccount> getDefaultAccount() const { return getAccount(defaultAccountId); }
  [[nodiscard]] bool containsAccount(const QString& id) const { return getAccount(id) != nullptr; }
  // Whether this very object is still registered and not being deleted: a
  // flow that waited goes on with the object it holds only then.
  [[nodiscard]] bool stillRegistered(const std::shared_ptr<const CalendarAccount>& account) const;
  [[nodiscard]] QList<CalendarCategory> getCategoriesForAccount(const QString& accountId) const;
  // Every calendar of every account, in registry order.
  [[nodiscard]] QList<CalendarCategory> getAllCategories() const override;
  // The category with that id: in `accountId` only when given; otherwise the
  // special calendars are looked for in "special_account" first, the starter
  // calendars in "default_account" first, then every account in order.
  [[nodiscard]] std::shared_ptr<const CalendarCategory> getCategory(const QString& id,
                                                                    const std::optional<QString>& accountId = {}) const override;
  // The default calendar for new entries: "default_category_none" of the default
  // account when enabled, else the first enabled calendar of any account.
  [[nodiscard]] std::optional<QString> getDefaultEnabledCategoryId() const override;
  [[nodiscard]] std::optional<QList<EventReminder>> calendarDefaultReminders(const QString& categoryId) const override;
  // One of the three built-in account ids.
  [[nodiscard]] static bool isDefalutAccount(const QString& accountId);
  // The built-in calendar of a special day's kind ("default_category_birthday"
  // …); none for `none`.
  [[nodiscard]] static std::optional<QString> getSystemCategoryIdForSpecialType(SpecialEventType type);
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

  // --- secrets ---
  // The account's secrets, once the store's batch read after start-up is in
  // (answered on a later turn; none for an account not registered).
  void credentials(const QString& accountId, QObject* context, std::function<void(AccountCredentials)> done);
  [[nodiscard]] QCoro::Task<AccountCredentials> credentials(const QString& accountId);
  // Reads every stored secret in one batch and moves secrets still kept in the
  // clear by an older version into the store. `init` starts it on a later turn.
  void loadCredentials();
  [[nodiscard]] bool credentialsLoaded() const { return _credentialsLoaded; }

  // --- changes (each written to its account's row; `done` when on disk) ---
  void addAccount(const CalendarAccount& account, Done done = {});
  void updateAccount(const CalendarAccount& account, Done done = {});
  // Removes an account that is not built in, with its calendars, their events
  // (and notifications), their queued sync work and its secrets. A second call
  // while one runs does nothing.
  void deleteAccount(const QString& accountId, EventManager* events, Done done = {});
  [[nodiscard]] bool isAccountDeleting(const QString& accountId) const { return _deletingAccountIds.contains(accountId); }
  // Back to the three built-in accounts as built: every stored account and
  // every calendar tombstone goes; events stay.
  void resetToDefaults(Done done = {});

  // Deletes a calendar with its events, their notifications and server-side
  // reminders and its queued work; a calendar of the app's cloud is remembered
  // as deleted and its delete queued (unless the delete came from the cloud).
  // `done` gets whether a calendar was deleted, and a store failure.
  struct DeleteCategoryOptions {
    std::optional<QString> accountId;
    bool syncToServer = true;
  };
  using DeleteDone = std::function<void(bool deleted, const QString& error)>;
  void deleteCategory(const QString& categoryId, EventManager* events, DeleteCategoryOptions options, DeleteDone done = {});
  // The first calendar whose remote id is exactly `remoteId`, deleted as the
  // cloud asks: no tombstone, nothing queued.
  void deleteCategoryByRemoteId(const QString& remoteId, EventManager* events, DeleteDone done = {});

  // --- ids of external calendars ---
  // A server's calendar ids are unique only within its account: the calendar's
  // own id is "<account id>|<server id>" (subscriptions and the system calendar
  // keep theirs). Every call to the server takes `remoteCalendarId`.
  [[nodiscard]] static QString externalCategoryId(const QString& accountId, const QString& serverId) {
    return accountId + QLatin1Char('|') + serverId;
  }
  [[nodiscard]] static QString remoteCalendarId(const CalendarCategory& category) {
    const QString prefix = category.accountId + QLatin1Char('|');
    return category.id.startsWith(prefix) ? category.id.mid(prefix.size()) : category.id;
  }

  // --- the external pulls' checks ---
  // True when the account is being deleted, is not registered, or no longer
  // lists the calendar.
  [[nodiscard]] bool shouldAbortExternalCategoryApply(const QString& accountId, const QString& categoryId) const;
  // False (and nothing changed) when the account is not registered. A failed
  // write takes the calendar out again and reaches `done`.
  // Each committed change is announced on the engine's StoreChanges; the sync
  // queue follows it to upload the app's cloud calendars.
  bool addCategory(const QString& accountId, CalendarCategory category, Done done = {});
  // False when the category's account is not registered.
  bool updateCategory(CalendarCategory category, std::optional<bool> previousIsEnabled = std::nullopt, Done done = {}) override;
  // --- the popup window's copy ---
  // The category maps of every calendar, in registry order (main window).
  [[nodiscard]] Json exportPopupSnapshot() const;
  // Replaces this registry with the main window's snapshot, stored nowhere;
  // a map that cannot be read fails the whole call (an error text) and
  // changes nothing.
  [[nodiscard]] QString applyPopupSnapshot(const Json& categories) override;

  // Shows or hides a calendar and stores it; false when no calendar has that id.
  bool setCategoryEnabled(const QString& id, bool enabled);
  // Where the server of the series' calendar keeps its exception named
  // `recurrenceId` (the kind's provider decides); none when it keeps none.
  [[nodiscard]] std::optional<QString> seriesExceptionRemoteId(const CalendarEvent& series,
                                                               const QString& recurrenceId) const;

  // --- the app's cloud calendars (the sync engine's pull and sign-out) ---
  // Merges a calendar the cloud sends into its account (or the default one),
  // unless a tombstone says the user deleted it here.
  void upsertCategoryFromServer(CalendarCategory category, Done done = {});
  // A calendar deleted here that another device changed while the delete
  // waited comes back from the cloud (the delete waits offered): the
  // tombstone that keeps its copies away goes.
  void forgetLocalDelete(const CalendarCategory& category);
  // After a full pull: deleted starters go, starters the cloud lacks stay as
  // local ones or come back; `done` gets the starter ids removed.
  void reconcileMutableStarterCategoriesFromFullSync(std::function<void(QSet<QString> removed, QString error)> done = {});
  // Turns the cloud calendars local (or drops them unless retained) and clears
  // the deleted-starter record.
  void purgeSyncedDataForLogout(const QSet<QString>& retainedIds, bool preservePendingChanges, Done done = {});

  // The deleted-starter record kept in the ctag of "默认".
  [[nodiscard]] static QSet<QString> _normalizeDeletedStarterSemanticIds(const QStringList& ids);
  [[nodiscard]] static QString _encodeDeletedStarterSemanticIdsToCtag(const QSet<QString>& ids);
  [[nodiscard]] static QSet<QString> _parseDeletedStarterSemanticIdsFromCtag(const std::optional<QString>& ctag);
  [[nodiscard]] static const CalendarCategory* _starterStateCarrierCategoryFromAccount(const CalendarAccount* account);
  [[nodiscard]] QSet<QString> _getCloudDeletedMutableStarterSemanticIds(const CalendarAccount* account = nullptr) const;
  // Stores the record (and queues "默认" for the cloud where the rules say);
  // whether anything changed or was queued.
  bool _setCloudDeletedMutableStarterSemanticIds(const QSet<QString>& ids, bool allowCreateWhenRemoteMissing = false,
                                                 Done done = {});
  void _rememberDeletedMutableStarterInCloudState(const CalendarCategory& category);
  [[nodiscard]] QSet<QString> _getLocallyDeletedMutableStarterSemanticIds() const;
  [[nodiscard]] static std::optional<CalendarCategory> _defaultStarterTemplateCategoryById(const QString& id);
  [[nodiscard]] static CalendarCategory _normalizeLocalOnlyMutableStarterCategory(const CalendarCategory& category);
  bool _reseedMissingMutableStarterCategoriesForFullSync(CalendarAccount& account, const QSet<QString>& cloudDeleted);
  [[nodiscard]] bool _shouldSkipIncomingCategoryFromServer(const CalendarCategory& category, bool forceName) const;

  // The cloud calendars the current user deleted (their remote ids, in order)
  // and whether any of their names is remembered as deleted.
  [[nodiscard]] QStringList getLocallyDeletedCategoryRemoteIds() const;
  [[nodiscard]] bool hasDeletedCategoryNameTombstonesForCurrentUser() const;

  // Moves after every change of the calendars.
  ChangeCounter categoryChangeNotifier;
  [[nodiscard]] ChangeCounter& categoryChanges() override { return categoryChangeNotifier; }
  // Grows with every change of accounts or calendars, announced or not.
  [[nodiscard]] quint64 revision() const { return _revision + quint64(categoryChangeNotifier.value()); }
  // Set when a change switched a calendar on or off; the shell's refresh reads and clears it.
  bool pendingResetListToToday = false;

  // The calendar flags a calendar of the built-in accounts must have.
  [[nodiscard]] static CalendarCategory _normalizeLocalCategoryFlags(const CalendarCategory& category);

 private:
  // Tells the engine's followers that a calendar changed (its write answered).
  void announceCategory(StoreChange::Kind kind, const QString& categoryId) { announceAccounts(kind, {categoryId}); }
  // A calendar saved; `userEdit` when the user changed what the cloud keeps of it.
  void announceCategoryChange(const QString& categoryId, const std::optional<CalendarCategory>& userEdit);
  // Tells them that accounts or calendars changed (their writes answered):
  // the account lists, the calendar's queries and the reminders follow.
  void announceAccounts(StoreChange::Kind kind, const QStringList& ids = {});
  using AccountHandle = std::shared_ptr<CalendarAccount>;
  using CategoryHandle = std::shared_ptr<CalendarCategory>;
  [[nodiscard]] AccountHandle account(const QString& id);
  // Puts `from`'s values into the registered `into`, keeping the objects of
  // the calendars both list, so that flows holding them see the change.
  static void assignKeepingObjects(CalendarAccount& into, CalendarAccount from);
  [[nodiscard]] AccountDatabase* database();
  bool _normalizeAccountCategories(CalendarAccount& account);
  // Puts missing built-in calendars back (the deletable ones only when asked),
  // normalises the flags and the calendars; whether anything changed.
  bool _repairBuiltInAccount(CalendarAccount& account, const QList<CalendarCategory>& built, bool appendDeletable,
                             const QString& label);
  // Every write of the file goes through one queue, so that a row whose secret
  // must reach the credential store first still lands in the order it was made.
  // The queue starts on the next turn: writes of one account made meanwhile
  // (a pull merging many calendars) become one write of its latest state.
  enum class RowWrite { insert, update };
  void writeAccount(const CalendarAccount& account, Done done, RowWrite kind = RowWrite::update);
  void removeAccountRow(const QString& accountId, Done done);
  void clearAllRows(Done done);
  void enqueueStore(std::function<void(std::function<void()> submitted)> step);
  void runStoreQueue();
  void storeAccountRow(const CalendarAccount& account, RowWrite kind, Done done, std::function<void()> submitted);
  void answerCredentialWaiters();
  [[nodiscard]] AccountCredentials credentialsOf(const QString& accountId) const;
  [[nodiscard]] bool writable(const QString& accountId) const;
  QCoro::Task<> deleteAccountFlow(QString accountId, QPointer<EventManager> events, Done done);
  // Before calendars go: their kind forgets what it keeps of them beside the
  // events (`calendarId`: that one; none: the whole account, `calendarIds`).
  QCoro::Task<> forgetCalendars(CalendarAccount account, QSet<QString> calendarIds, std::optional<QString> calendarId);
  QCoro::Task<> deleteCategoryFlow(QString categoryId, QPointer<EventManager> events, DeleteCategoryOptions options,
                                   DeleteDone done);
  [[nodiscard]] CategorySyncQueue* syncQueue() const;
  // Whether a calendar of the account other than `exceptId` carries the name (trimmed).
  [[nodiscard]] bool nameInUse(const QString& accountId, const QString& name, const QString& exceptId) const;
  QCoro::Task<> upsertFlow(CalendarCategory incoming, Done done);
  QCoro::Task<> reconcileFlow(std::function<void(QSet<QString>, QString)> done);
  QCoro::Task<> purgeFlow(QSet<QString> retainedIds, bool preservePendingChanges, Done done);
  void rebuildIndex() const;
  // Creation and change times of a new calendar, from the engine's clock.
  void stampNew(CalendarCategory& category) const;

  Engine& _engine;
  SharedList<CalendarAccount> _accounts;
  QSet<QString> _deletingAccountIds;
  // The file could not be read at start-up: nothing is written over it.
  bool _storeBlocked = false;
  // Ids of rows that could not be read: nothing of them is written this run.
  QSet<QString> _quarantinedIds;
  // What each account's row holds in its credential columns, and the secrets
  // behind the references known so far.
  QHash<QString, AccountDatabase::CredentialColumns> _credentialColumns;
  QHash<QString, QString> _secrets;
  bool _credentialsLoaded = false;
  bool _credentialsLoading = false;
  std::vector<std::function<void()>> _credentialWaiters;
  std::deque<std::function<void(std::function<void()>)>> _storeQueue;
  bool _storeBusy = false;
  bool _storeStartScheduled = false;
  // A row write queued and not started yet, which later writes of its account join.
  struct UnstartedRow {
    CalendarAccount account;
    RowWrite kind;
    std::vector<Done> dones;
  };
  QHash<QString, std::shared_ptr<UnstartedRow>> _unstartedRows;
  // getCategory's table: id → the calendar that id names by the search
  // order, rebuilt after each change.
  mutable QHash<QString, std::shared_ptr<const CalendarCategory>> _categoryIndex;
  mutable std::optional<quint64> _indexRevision;
  quint64 _revision = 0;
  std::unique_ptr<AccountDatabase> _database;
};

// The event store's view of the registry's calendars.
class AccountCalendarDirectory final : public CalendarDirectory {
 public:
  explicit AccountCalendarDirectory(CalendarAccountManager& accounts) : _accounts(accounts) {}
  [[nodiscard]] std::optional<CalendarCategoryInfo> getCategory(const QString& categoryId) const override;
  void setCategoryEnabled(const QString& categoryId, bool enabled) override;
  [[nodiscard]] std::optional<QString> seriesExceptionRemoteId(const CalendarEvent& series,
                                                               const QString& recurrenceId) const override;
  [[nodiscard]] static CalendarCategoryInfo infoOf(const CalendarAccountManager& accounts,
                                                   const CalendarCategory& category);

 private:
  CalendarAccountManager& _accounts;
  mutable QHash<QString, CalendarCategoryInfo> _cache;
  mutable std::optional<quint64> _cachedRevision;
};
