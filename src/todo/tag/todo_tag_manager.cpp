#include "todo/tag/todo_tag_manager.h"

#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "platform/store_changes.h"
#include "todo/tag/todo_tag_database.h"
#include "todo/todo_store_ports.h"
#include "utils/log.h"

#include <QPointer>

#include <algorithm>
#include <limits>

TodoTagManager::TodoTagManager(Engine& engine) : _engine(engine), _db(engine.get<TodoTagDatabase>()) {}

TodoTagManager::~TodoTagManager() = default;

DateTime TodoTagManager::now() const { return DateTime::now(_engine.clock()); }

void TodoTagManager::_mutate(Step step, Done done) {
  QPointer<TodoTagManager> self(this);
  _writes.run([self, step = std::move(step), done = std::move(done)](OperationChain::Finished finished) {
    if (!self) {
      finished();
      return;
    }
    step([finished, done](const QString& error) {
      if (done) done(error);
      finished();
    });
  });
}

void TodoTagManager::init(Done done) { loadFromDatabase(std::move(done)); }

void TodoTagManager::loadFromDatabase(Done done) {
  _mutate([this](Done finished) { loadStep(std::move(finished)); }, std::move(done));
}

void TodoTagManager::loadStep(Done finished) {
  _db.initializeDefaults(_defaultTags(), false, [this, finished](const QString& error) {
    if (!error.isEmpty()) return finished(error);
    _db.getAllTags([this, finished](QList<TodoTag> tags, QStringList unreadable, QString error) {
      if (!error.isEmpty()) {
        _engine.get<DataAlerts>().raise(QStringLiteral("待办标签数据无法读取：") + error);
        return finished(error);
      }
      for (const QString& why : std::as_const(unreadable)) logLine(QStringLiteral("TodoTagManager 跳过无法读取的标签 ") + why);
      _tags.clear();
      for (const TodoTag& t : std::as_const(tags)) _tags.insert(t.id, t);
      logLine(QStringLiteral("TodoTagManager loadFromDatabase 渲染，标签数: ") + QString::number(_tags.size()));
      announceStored();
      finished({});
    });
  });
}

QList<TodoTag> TodoTagManager::getAllTags() const {
  QList<TodoTag> out = _tags.values();
  std::sort(out.begin(), out.end(), [](const TodoTag& a, const TodoTag& b) { return TodoTag::compareDisplayOrder(a, b) < 0; });
  return out;
}

std::optional<TodoTag> TodoTagManager::getTagById(const QString& id) const {
  if (id.isEmpty()) return std::nullopt;
  if (_tags.contains(id)) return _tags.value(id);
  std::optional<TodoTag> found;
  _tags.forEach([&](const QString&, const TodoTag& t) {
    if (!found && t.cloudKey() == id) found = t;
  });
  return found;
}

int TodoTagManager::nextSortOrder() const {
  if (_tags.isEmpty()) return 0;
  int max = std::numeric_limits<int>::min();
  _tags.forEach([&](const QString&, const TodoTag& t) { max = std::max(max, t.sortOrder); });
  return max + 1;
}

QList<TodoTag> TodoTagManager::getUnsyncedTags() const {
  QList<TodoTag> out;
  _tags.forEach([&](const QString&, const TodoTag& t) {
    if (!t.isSystem && t.remoteId.isEmpty()) out << t;
  });
  return out;
}

namespace {

// A tag change for the sync queue.
StoreChange todoTagChange(StoreVersion<TodoTag>::Step step, const TodoTag& tag, bool sync) {
  StoreChange change;
  change.sync = sync;
  auto held = std::make_shared<const TodoTag>(tag);
  change.versions = StoreVersions<TodoTag>{{.step = step,
                                            .before = step == StoreVersion<TodoTag>::Step::removed ? held : nullptr,
                                            .after = step == StoreVersion<TodoTag>::Step::removed ? nullptr : held}};
  return change;
}

}  // namespace

void TodoTagManager::addTag(TodoTag tagIn, bool sync, std::function<void(std::optional<TodoTag>, QString)> done) {
  auto result = std::make_shared<std::optional<TodoTag>>();
  _mutate(
      [this, tagIn, sync, result](Done finished) mutable {
        TodoTag tag = tagIn;
        tag.name = tag.name.trimmed();
        std::optional<TodoTag> existing;
        _tags.forEach([&](const QString&, const TodoTag& t) {
          if (!existing && t.id != tag.id && t.name.trimmed() == tag.name) existing = t;
        });
        if (existing) {
          logLine(QStringLiteral("[TodoTagManager] 跳过同名标签: ") + tag.name);
          *result = existing;
          return finished({});
        }
        if (sync) tag.sortOrder = nextSortOrder();
        _db.insertTag(tag, [this, tag, sync, result, finished](const QString& error) {
          if (!error.isEmpty()) return finished(error);
          _tags.insert(tag.id, tag);
          announceStored(todoTagChange(StoreVersion<TodoTag>::Step::added, tag, sync));
          *result = tag;
          finished({});
        });
      },
      [done, result](const QString& error) {
        if (done) done(*result, error);
      });
}

void TodoTagManager::updateTag(TodoTag tag, bool syncToServer, Done done) {
  _mutate([this, tag, syncToServer](Done finished) { updateStep(tag, syncToServer, std::move(finished)); }, std::move(done));
}

void TodoTagManager::updateStep(TodoTag tag, bool syncToServer, Done finished) {
  if (!_tags.contains(tag.id)) return finished({});
  const TodoTag stored = _tags.value(tag.id);
  if (syncToServer) {
    const QString name = tag.name.trimmed();
    if (name != stored.name.trimmed()) {
      bool taken = false;
      _tags.forEach([&](const QString&, const TodoTag& t) {
        if (t.id != tag.id && t.name.trimmed() == name) taken = true;
      });
      if (taken) return finished(QString::fromLatin1(duplicateNameError));
    }
    tag.name = name;
  }
  tag.lastUsedAt = TodoTag::latestUsage(stored.lastUsedAt, tag.lastUsedAt);
  if (syncToServer) {
    tag.isSystem = false;
    tag.updatedAt = now();
  }
  _db.updateTag(tag, [this, tag, syncToServer, finished](const QString& error) {
    if (!error.isEmpty()) return finished(error);
    _tags.insert(tag.id, tag);
    announceStored(todoTagChange(StoreVersion<TodoTag>::Step::updated, tag, syncToServer));
    finished({});
  });
}

void TodoTagManager::deleteTag(const QString& id, bool sync, Done done) {
  _mutate(
      [this, id, sync](Done finished) {
        if (!_tags.contains(id)) return finished({});
        const TodoTag removed = _tags.value(id);
        _db.deleteTag(id, [this, id, sync, removed, finished](const QString& error) {
          if (!error.isEmpty()) return finished(error);
          _tags.remove(id);
          announceStored(todoTagChange(StoreVersion<TodoTag>::Step::removed, removed, sync));
          finished({});
        });
      },
      std::move(done));
}

void TodoTagManager::recordUsage(const QStringList& tagIds, Done done) {
  _mutate(
      [this, tagIds](Done finished) {
        const DateTime at = now().toUtc();
        QStringList seen;
        QList<TodoTag> due;
        for (const QString& id : tagIds) {
          if (seen.contains(id)) continue;
          seen << id;
          const auto tag = getTagById(id);
          if (!tag || (tag->lastUsedAt && !tag->lastUsedAt->isBefore(at))) continue;
          TodoTag used = *tag;
          used.lastUsedAt = at;
          due << used;
        }
        // One tag after the other, each through the update step.
        auto step = std::make_shared<std::function<void(int, QString)>>();
        std::weak_ptr<std::function<void(int, QString)>> weak = step;
        *step = [this, due, finished, weak](int i, QString firstError) {
          if (i >= due.size()) return finished(firstError);
          updateStep(due[i], true, [next = weak.lock(), i, firstError](const QString& error) {
            (*next)(i + 1, firstError.isEmpty() ? error : firstError);
          });
        };
        (*step)(0, {});
      },
      std::move(done));
}

void TodoTagManager::upsertFromServer(TodoTag server, Done done) {
  _mutate(
      [this, server](Done finished) {
        std::optional<TodoTag> local = getTagById(server.id);
        if (!local) {
          _tags.forEach([&](const QString&, const TodoTag& t) {
            if (local) return;
            if (!server.remoteId.isEmpty() && t.remoteId == server.remoteId) local = t;
            else if (t.remoteId.isEmpty() && t.name == server.name) local = t;
          });
        }
        if (!local) {
          _db.insertTag(server, [this, server, finished](const QString& error) {
            if (!error.isEmpty()) return finished(error);
            _tags.insert(server.id, server);
            announceStored(StoreChange{.pulled = true});
            finished({});
          });
          return;
        }
        TodoTag merged = server.copyWith({.id = local->id,
                                          .cloudId = server.cloudId.isEmpty() ? server.id : server.cloudId,
                                          .lastUsedAt = TodoTag::latestUsage(local->lastUsedAt, server.lastUsedAt)});
        _db.updateTag(merged, [this, merged, finished](const QString& error) {
          if (!error.isEmpty()) return finished(error);
          _tags.insert(merged.id, merged);
          announceStored(StoreChange{.pulled = true});
          finished({});
        });
      },
      std::move(done));
}

void TodoTagManager::purgeSyncedDataForLogout(bool preservePendingChanges, const QSet<QString>& keepIds, Done done) {
  _mutate(
      [this, preservePendingChanges, keepIds](Done finished) {
        QList<TodoTag> next;
        int removed = 0, reset = 0;
        _tags.forEach([&](const QString&, const TodoTag& t) {
          if (t.remoteId.isEmpty()) {
            next << t;
          } else if (!t.isSystem && !keepIds.contains(t.id)) {
            ++removed;
          } else if (preservePendingChanges && keepIds.contains(t.id)) {
            next << t;
          } else {
            next << t.copyWith({.remoteId = QString(), .syncStatus = SyncStatus::pending, .syncRetryCount = 0});
            ++reset;
          }
        });
        if (removed == 0 && reset == 0) return finished({});
        _db.replaceAll(next, [this, next, removed, finished](const QString& error) {
          if (!error.isEmpty()) return finished(error);
          _tags.clear();
          for (const TodoTag& t : next) _tags.insert(t.id, t);
          logLine(QStringLiteral("TodoTagManager: 已清理 ") + QString::number(removed) + QStringLiteral(" 个已同步标签，保留 ") +
                  QString::number(next.size()) + QStringLiteral(" 个本地标签"));
          announceStored();
          finished({});
        });
      },
      std::move(done));
}

void TodoTagManager::resetToDefaults(Done done) {
  _mutate(
      [this](Done finished) {
        _db.initializeDefaults(_defaultTags(), true, [this, finished](const QString& error) {
          if (!error.isEmpty()) return finished(error);
          loadStep(finished);
        });
      },
      std::move(done));
}

void TodoTagManager::announceStored(StoreChange change) {
  Q_EMIT changed();
  change.store = StoreKind::todoTags;
  change.kind = StoreChange::Kind::saved;
  change.whole = true;
  _engine.get<StoreChanges>().announce(change);
}
