#pragma once

#include "todo/tag/todo_tag.h"
#include "utils/sqlite_worker.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class Engine;

// todo_tag.db: the tags and the mark that the default tags were made once.
class TodoTagDatabase final : public QObject {
  Q_OBJECT

 public:
  static constexpr int schemaVersion = 3;
  static constexpr const char* fileName = "todo_tag.db";
  using Done = std::function<void(const QString& error)>;

  explicit TodoTagDatabase(Engine& engine);
  explicit TodoTagDatabase(const QString& path);
  ~TodoTagDatabase() override;

  [[nodiscard]] static SqliteDatabase::Schema schema();

  void insertTag(const TodoTag& tag, Done done = {});
  void updateTag(const TodoTag& tag, Done done = {});
  void deleteTag(const QString& id, Done done = {});
  // Ordered by sortOrder; unreadable rows are named in `unreadable` and left out.
  void getAllTags(std::function<void(QList<TodoTag> tags, QStringList unreadable, QString error)> done);
  // Creates the defaults once per file, and only in an empty table; `reset`
  // deletes every tag first.
  void initializeDefaults(const QList<TodoTag>& defaults, bool reset, Done done = {});
  // One transaction: every row replaced by the given tags.
  void replaceAll(const QList<TodoTag>& tags, Done done = {});

 private:
  std::unique_ptr<SqliteWorker> _worker;
};
