#pragma once

#include "calendar/event/ordered_map.h"
#include "platform/store_changes.h"
#include "todo/account/todo_account_item.h"
#include "utils/operation_chain.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

class Engine;
class TodoAccountDatabase;

// The to-do accounts and every list operation. Changes write the account row
// first and change memory (and queue the cloud task) only once it is stored;
// they run one after another, so two list changes never write over each
// other. The engine's service.
class TodoAccountManager final : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(const QString& error)>;  // empty: success
  static constexpr const char* defaultAccountId = "default_todo_account";
  static constexpr const char* inboxId = "inbox";

  explicit TodoAccountManager(Engine& engine);
  ~TodoAccountManager() override;

  void init(Done done = {});

  [[nodiscard]] QList<TodoAccountItem> getAllAccounts() const;
  [[nodiscard]] std::optional<TodoAccountItem> getAccount(const QString& id) const;
  // Every list, sorted by TodoListItem::compareDisplayOrder.
  [[nodiscard]] QList<TodoListItem> getAllLists() const;
  // The first list in getAllLists' order that `matches`, found without
  // copying or sorting them all (the sync queue asks it once per entry).
  [[nodiscard]] std::optional<TodoListItem> firstList(const std::function<bool(const TodoListItem&)>& matches) const;
  [[nodiscard]] std::optional<TodoListItem> getListByAccountAndListId(const QString& accountId,
                                                                      const QString& listId) const;
  [[nodiscard]] QList<TodoListItem> getUnsyncedLists() const;

  void addAccount(const TodoAccountItem& account, Done done = {});
  void addList(const TodoListItem& list, bool syncToServer, Done done = {});
  void updateList(const TodoListItem& list, bool syncToServer = true, Done done = {});
  void deleteList(const QString& accountId, const QString& listId, bool syncToServer,
                  std::function<void(bool deleted, QString error)> done = {});
  void upsertFromServer(const TodoListItem& list, Done done = {});
  void purgeSyncedDataForLogout(const QSet<QString>& keepIds, bool preservePendingChanges, Done done = {});
  void resetToDefaults(Done done = {});

  [[nodiscard]] static bool _isInbox(const TodoListItem& list);
  [[nodiscard]] static TodoListItem _newInbox();
  [[nodiscard]] static bool _shouldSyncList(const TodoListItem& list);

 Q_SIGNALS:
  void changed();

 private:
  // Tells the screens, then the engine's followers, of a change (of the lists
  // in `change.versions`, when the sync queue is to hear of them).
  void announceStored(StoreChange change = {});
  using Step = std::function<void(Done finished)>;
  void _mutate(Step step, Done done);
  void initStep(Done finished);
  // Writes the account with new lists; on success memory follows.
  void storeAccount(const TodoAccountItem& account, Done finished, StoreChange change = {});
  [[nodiscard]] DateTime now() const;

  Engine& _engine;
  TodoAccountDatabase& _db;
  OrderedMap<TodoAccountItem> _accounts;
  OperationChain _writes;
};
