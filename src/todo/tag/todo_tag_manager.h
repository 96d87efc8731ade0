#pragma once

#include "calendar/event/ordered_map.h"
#include "platform/store_changes.h"
#include "todo/tag/todo_tag.h"
#include "utils/operation_chain.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

class Engine;
class TodoTagDatabase;

// All to-do tags of the user in memory: makes the three default tags once,
// records when a tag was last used and mediates every change between the
// screens, todo_tag.db and the cloud sync. Writes run one after another
// through one queue; the map changes only after its database write
// succeeded. The main instance is the engine's service.
class TodoTagManager final : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(const QString& error)>;  // empty: success
  // The error of a rename onto another tag's name.
  static constexpr const char* duplicateNameError = "DuplicateTodoTagName";

  explicit TodoTagManager(Engine& engine);
  ~TodoTagManager() override;

  void init(Done done = {});
  void loadFromDatabase(Done done = {});

  // Sorted by TodoTag::compareDisplayOrder.
  [[nodiscard]] QList<TodoTag> getAllTags() const;
  // By id, else by cloud identifier; none for the empty id.
  [[nodiscard]] std::optional<TodoTag> getTagById(const QString& id) const;
  [[nodiscard]] int nextSortOrder() const;
  [[nodiscard]] QList<TodoTag> getUnsyncedTags() const;

  // Answers the stored tag, or the existing tag of the same name.
  void addTag(TodoTag tag, bool sync, std::function<void(std::optional<TodoTag> stored, QString error)> done = {});
  void updateTag(TodoTag tag, bool syncToServer = true, Done done = {});
  void deleteTag(const QString& id, bool sync = true, Done done = {});
  void recordUsage(const QStringList& tagIds, Done done = {});
  void upsertFromServer(TodoTag tag, Done done = {});
  void purgeSyncedDataForLogout(bool preservePendingChanges, const QSet<QString>& keepIds, Done done = {});
  void resetToDefaults(Done done = {});

 Q_SIGNALS:
  // After every change of the tags.
  void changed();

 private:
  // Tells the screens, then the engine's followers, of a change.
  // Tells the screens, then the engine's followers (the tags in `change.versions`
  // for the sync queue).
  void announceStored(StoreChange change = {});
  using Step = std::function<void(Done finished)>;
  // Runs `step` in the write queue; `done` gets its own outcome.
  void _mutate(Step step, Done done);
  void loadStep(Done finished);
  void updateStep(TodoTag tag, bool syncToServer, Done finished);
  [[nodiscard]] DateTime now() const;

  Engine& _engine;
  TodoTagDatabase& _db;
  OrderedMap<TodoTag> _tags;
  OperationChain _writes;
};
