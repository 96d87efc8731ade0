#pragma once

#include "todo/account/todo_account_item.h"
#include "utils/sqlite_worker.h"

#include <QObject>

#include <functional>
#include <memory>

class Engine;

// todo_accounts.db: one row per to-do account, its lists as JSON text.
class TodoAccountDatabase final : public QObject {
  Q_OBJECT

 public:
  static constexpr int schemaVersion = 1;
  static constexpr const char* fileName = "todo_accounts.db";
  using Done = std::function<void(const QString& error)>;

  explicit TodoAccountDatabase(Engine& engine);
  explicit TodoAccountDatabase(const QString& path);
  ~TodoAccountDatabase() override;

  void insertAccount(const TodoAccountItem& account, Done done = {});
  void updateAccount(const TodoAccountItem& account, Done done = {});
  void deleteAccount(const QString& id, Done done = {});
  void getAllAccounts(std::function<void(QList<Json> rows, QString error)> done);
  void clearAll(Done done = {});

 private:
  std::unique_ptr<SqliteWorker> _worker;
};
