#pragma once

#include "calendar/event/todo_item.h"
#include "utils/sqlite_worker.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class Engine;

// todos.db: one row per to-do (a repeating to-do is one row, its master), the
// columns being the keys of TodoItem::toJson. Operations run on one worker
// thread in the order they were started; results come back on this object's
// thread.
class TodoDatabase final : public QObject {
  Q_OBJECT

 public:
  static constexpr int schemaVersion = 4;
  static constexpr const char* fileName = "todos.db";

  using Done = std::function<void(const QString& error)>;  // empty: success

  // The file in the engine's data directory.
  explicit TodoDatabase(Engine& engine);
  explicit TodoDatabase(const QString& path);
  ~TodoDatabase() override;

  [[nodiscard]] const QString& path() const { return _worker->path(); }

  // The 35 columns, in order.
  [[nodiscard]] static const QStringList& columns();
  [[nodiscard]] static QString createTableSql();
  [[nodiscard]] static SqliteDatabase::Schema schema();
  // A row of the to-do: booleans as 1 and 0, nested values as JSON text.
  [[nodiscard]] static std::vector<SqlValue> _normalizeDbMap(const Json& map);

  // Replaces a row with the same id.
  void insertTodo(const TodoItem& todo, Done done = {});
  // One transaction: every to-do's row (replacing rows with the same ids), or none of them.
  void insertTodos(const QList<TodoItem>& todos, Done done = {});
  // Writes nothing when no row has the id.
  void updateTodo(const TodoItem& todo, Done done = {});
  void deleteTodo(const QString& id, Done done = {});
  // One transaction.
  void deleteTodos(const QStringList& ids, Done done = {});
  void clearAll(Done done = {});
  // One transaction: new rows (replacing rows with the same ids), changed rows
  // and deleted ids, all of them or none.
  void writeTodos(const QList<TodoItem>& inserts, const QList<TodoItem>& updates, const QStringList& deletes,
                  Done done = {});
  // One transaction: updates the shortened master and inserts the new series.
  void replaceSeries(const TodoItem& master, const TodoItem& added, Done done = {});

  // Every readable row, after the end repair (the repaired ends are written
  // back by a write of their own, whose failure goes the way of every write). A
  // row that does not read is named in `unreadable` ("id: why"), left out and
  // left in the file as it is.
  struct Loaded {
    QList<std::shared_ptr<TodoItem>> todos;
    QStringList unreadable;
  };
  void getAllTodos(const TodoSeriesContext& context, std::function<void(Loaded, QString error)> done);

  [[nodiscard]] SqliteWorker& worker() { return *_worker; }

 private:
  struct EndRepair;
  struct RowsRead;
  void writeRepairedEnds(std::vector<EndRepair> repairs);

  std::unique_ptr<SqliteWorker> _worker;
};
