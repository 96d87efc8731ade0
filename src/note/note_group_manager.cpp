#include "note/note_group_manager.h"

#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "platform/store_changes.h"
#include "note/note_item.h"
#include "note/note_manager.h"
#include "note/note_sequence.h"
#include "note/note_store_ports.h"
#include "utils/log.h"
#include "utils/sqlite_worker.h"

#include <QDir>
#include <QPointer>
#include <QUuid>

#include <algorithm>

namespace {

const QString kGroupTable = QStringLiteral(
    "CREATE TABLE note_group_entities (\n          stable_key TEXT PRIMARY KEY, remote_id TEXT NOT NULL DEFAULT '',\n"
    "          server_revision INTEGER NOT NULL DEFAULT 0, is_deleted INTEGER NOT NULL DEFAULT 0,\n"
    "          data TEXT NOT NULL, dirty_fields TEXT NOT NULL DEFAULT '[]')");

const QString kGroupNameError = QStringLiteral("分组名称需要 1–80 个字符");
const QString kGroupColorError = QStringLiteral("请选择不透明的分组颜色");

bool groupIsWhiteSpace(char32_t c) {
  // The Unicode White_Space property, and the byte-order mark.
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::vector<SqlValue> groupRowValues(const NoteGroupEntry& e) {
  const Json row = e.toMap();
  return {QString::fromStdString(row["stable_key"].get<std::string>()),
          QString::fromStdString(row["remote_id"].get<std::string>()), row["server_revision"].get<qint64>(),
          row["is_deleted"].get<qint64>(), QString::fromStdString(row["data"].get<std::string>()),
          QString::fromStdString(row["dirty_fields"].get<std::string>())};
}

const QString kGroupInsert = QStringLiteral(
    "INSERT OR REPLACE INTO note_group_entities (stable_key, remote_id, server_revision, is_deleted, data, "
    "dirty_fields) VALUES (?, ?, ?, ?, ?, ?)");

}  // namespace

NoteGroupManager::NoteGroupManager(Engine& engine) : _engine(engine) {}

NoteGroupManager::~NoteGroupManager() = default;

NoteManager& NoteGroupManager::notes() const { return _engine.get<NoteManager>(); }

QString NoteGroupManager::newUuid() const { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

std::optional<QString> NoteGroupManager::checkedName(const QString& name) {
  QList<char32_t> points;
  for (char32_t c : name.toUcs4()) points << c;
  while (!points.isEmpty() && groupIsWhiteSpace(points.first())) points.removeFirst();
  while (!points.isEmpty() && groupIsWhiteSpace(points.last())) points.removeLast();
  if (points.isEmpty() || points.size() > 80) return std::nullopt;
  for (char32_t c : points)
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return std::nullopt;
  return QString::fromUcs4(points.constData(), points.size());
}

// --- loading ---

void NoteGroupManager::init(Done done) {
  if (_loaded) {
    if (done) done({});
    return;
  }
  if (done) _waiters << std::move(done);
  if (_loading) return;
  _loading = true;
  QPointer<NoteGroupManager> self(this);
  const auto finish = [self](const QString& error) {
    if (!self) return;
    self->_loading = false;
    if (error.isEmpty()) {
      self->_loaded = true;
    } else {
      self->_db.reset();
      self->_entries.clear();
      self->_order.clear();
    }
    const auto waiters = std::exchange(self->_waiters, {});
    for (const auto& w : waiters) w(error);
  };
  notes().init([self, finish](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) return finish(error);
    self->loadRows(finish);
  });
}

void NoteGroupManager::loadRows(Done done) {
  SqliteDatabase::Schema schema;
  schema.version = 1;
  schema.onCreate = [](SqliteDatabase& db) { return db.exec(kGroupTable); };
  schema.onUpgrade = [](SqliteDatabase&, int, int) { return true; };
  _db = std::make_unique<SqliteWorker>(this, QDir(_engine.dataDir()).filePath(QString::fromLatin1(fileName)), schema,
                                       QStringLiteral("[NoteGroupManager]"), SqliteWorker::Options{.salvageDamagedFile = true});
  _engine.get<DataAlerts>().watchStore(*_db, QStringLiteral("笔记分组数据库"), {});
  QPointer<NoteGroupManager> self(this);
  _db->read<QList<NoteGroupEntry>>(
      [](SqliteDatabase& db, QList<NoteGroupEntry>& out, QString& error) {
        QString unread;
        const bool ok = db.query(
            QStringLiteral("SELECT stable_key, remote_id, server_revision, is_deleted, data, dirty_fields FROM "
                           "note_group_entities"),
            {}, [&](const SqliteStatement& s) {
              Json row{{"stable_key", s.text(0).toStdString()},
                       {"remote_id", s.isNull(1) ? Json() : Json(s.text(1).toStdString())},
                       {"server_revision", s.isNull(2) ? Json() : Json(s.int64(2))},
                       {"is_deleted", s.int64(3)},
                       {"data", s.text(4).toStdString()},
                       {"dirty_fields", s.isNull(5) ? Json() : Json(s.text(5).toStdString())}};
              if (!unread.isEmpty()) return;
              QString why;
              auto entry = NoteGroupEntry::fromMap(row, &why);
              // A row that does not read fails the load (it stays in the file as
              // it is): groups shown without it would move notes out of it.
              if (!entry) {
                unread = QStringLiteral("note group row ") + s.text(0) + QStringLiteral(": ") + why;
                return;
              }
              if (entry->isGroup() || entry->isDefaults()) out << *entry;
            });
        if (!ok) error = db.lastError();
        if (ok && !unread.isEmpty()) {
          out.clear();
          error = unread;
          return false;
        }
        return ok;
      },
      [self, done](QList<NoteGroupEntry> loaded, const QString& error) {
        if (!self) return;
        if (!error.isEmpty()) return done(error);
        for (const NoteGroupEntry& e : loaded) {
          const QString key = e.stableKey();
          if (!self->_entries.contains(key)) self->_order << key;
          self->_entries.insert(key, e);
        }
        // Whoever shows groups with their notes hears of note changes here alone.
        connect(&self->notes(), &NoteManager::changed, self, &NoteGroupManager::changed, Qt::UniqueConnection);
        done({});
        Q_EMIT self->changed();
      });
}

// --- queries ---

QList<NoteGroupEntry> NoteGroupManager::groups() const {
  QList<NoteGroupEntry> out;
  for (const QString& key : _order) {
    const NoteGroupEntry& e = _entries[key];
    if (e.isGroup() && !e.isDeleted) out << e;
  }
  std::sort(out.begin(), out.end(), [](const NoteGroupEntry& a, const NoteGroupEntry& b) {
    if (a.sortOrder() != b.sortOrder()) return a.sortOrder() < b.sortOrder();
    return a.uuid() < b.uuid();
  });
  return out;
}

std::optional<NoteGroupEntry> NoteGroupManager::entry(const QString& stableKey) const {
  const auto it = _entries.constFind(stableKey);
  return it == _entries.constEnd() ? std::nullopt : std::optional<NoteGroupEntry>(*it);
}

QString NoteGroupManager::groupFor(const NoteItem& note) const {
  const NotePtr stored = notes().getNoteById(note.id);
  QString current = stored ? stored->groupUuid : note.groupUuid;
  QSet<QString> visited;
  while (!current.isEmpty()) {
    if (visited.contains(current)) return {};
    visited.insert(current);
    const auto it = _entries.constFind(QStringLiteral("group:") + current);
    if (it == _entries.constEnd() || !it->isDeleted) return current;
    current = it->parentUuid();
  }
  return {};
}

QStringList NoteGroupManager::chainOf(const QString& uuid, bool stopAtUnknown) const {
  QStringList chain;
  QString current = uuid;
  while (!current.isEmpty() && !chain.contains(current)) {
    chain << current;
    const auto it = _entries.constFind(QStringLiteral("group:") + current);
    if (it == _entries.constEnd()) {
      if (stopAtUnknown) break;
      break;
    }
    current = it->parentUuid();
  }
  return chain;
}

QString NoteGroupManager::pathFor(const QString& uuid) const {
  if (uuid.isEmpty()) return defaultGroupName();
  QStringList names;
  QSet<QString> visited;
  QString current = uuid;
  while (!current.isEmpty() && !visited.contains(current)) {
    visited.insert(current);
    const auto it = _entries.constFind(QStringLiteral("group:") + current);
    if (it == _entries.constEnd()) {
      names.prepend(QStringLiteral("分组待同步"));
      break;
    }
    if (!it->isDeleted) names.prepend(it->name());
    current = it->parentUuid();
  }
  return names.isEmpty() ? defaultGroupName() : names.join(QStringLiteral(" / "));
}

bool NoteGroupManager::contains(const NoteItem& note, const std::optional<QString>& uuid) const {
  if (!uuid) return true;
  const QString g = groupFor(note);
  if (g == *uuid) return true;
  if (uuid->isEmpty()) return false;
  const QStringList chain = chainOf(g, true);
  return chain.mid(1).contains(*uuid);
}

int NoteGroupManager::depthOf(const QString& uuid) const { return int(chainOf(uuid, true).size()); }

quint32 NoteGroupManager::colorFor(const QString& uuid) const {
  if (uuid.isEmpty()) return defaultGroupColor();
  const auto it = _entries.constFind(QStringLiteral("group:") + uuid);
  return it == _entries.constEnd() ? NoteGroupEntry::fallbackColor : it->colorValue();
}

QString NoteGroupManager::defaultGroupName() const {
  const auto it = _entries.constFind(QStringLiteral("defaults"));
  const QString name = it == _entries.constEnd() ? QString() : it->name();
  return name.isEmpty() ? QStringLiteral("默认") : name;
}

quint32 NoteGroupManager::defaultGroupColor() const {
  const auto it = _entries.constFind(QStringLiteral("defaults"));
  return it == _entries.constEnd() ? NoteGroupEntry::fallbackColor : it->colorValue();
}

QHash<QString, int> NoteGroupManager::noteCounts() const {
  // Effective groups and ancestor chains are worked out once per stored group, not per note.
  QHash<QString, QString> effective;
  QHash<QString, QStringList> chains;
  QHash<QString, int> counts;
  const QList<NotePtr> all = notes().notes();
  counts.insert(QStringLiteral("*"), int(all.size()));
  for (const NotePtr& n : all) {
    const QString stored = n->groupUuid;
    auto e = effective.constFind(stored);
    if (e == effective.constEnd()) e = effective.insert(stored, groupFor(*n));
    const QString& g = *e;
    if (g.isEmpty()) {
      ++counts[QString()];
      continue;
    }
    auto c = chains.constFind(g);
    if (c == chains.constEnd()) c = chains.insert(g, chainOf(g, true));
    for (const QString& uuid : *c) ++counts[uuid];
  }
  return counts;
}

// --- changes ---

void NoteGroupManager::serialize(std::function<void(Done finished)> action, Done done) {
  QPointer<NoteGroupManager> self(this);
  _queue.run([self, action = std::move(action), done = std::move(done)](OperationChain::Finished finished) {
    if (!self) return finished();
    self->init([self, action, done, finished](const QString& error) {
      const auto answer = [done, finished](const QString& e) {
        if (done) done(e);
        finished();
      };
      if (!self) return answer({});
      if (!error.isEmpty()) return answer(error);
      action(answer);
    });
  });
}

void NoteGroupManager::writeEntries(const QList<NoteGroupEntry>& entries, const QStringList& removedKeys, Done done) {
  std::vector<std::vector<SqlValue>> rows;
  for (const NoteGroupEntry& e : entries) rows.push_back(groupRowValues(e));
  _db->submit(
      "write",
      [rows, removedKeys](SqliteDatabase& db, QString& error) {
        return SqliteWorker::inTransaction(db, [&] {
          for (const QString& key : removedKeys)
            if (!db.execute(QStringLiteral("DELETE FROM note_group_entities WHERE stable_key = ?"), {key})) {
              error = db.lastError();
              return false;
            }
          for (const auto& row : rows)
            if (!db.execute(kGroupInsert, row)) {
              error = db.lastError();
              return false;
            }
          return true;
        });
      },
      std::move(done));
}

void NoteGroupManager::publish(const QList<NoteGroupEntry>& entries, Done done, bool pulled) {
  QPointer<NoteGroupManager> self(this);
  writeEntries(entries, {}, [self, entries, done, pulled](const QString& error) {
    if (!self) return done({});
    if (!error.isEmpty()) return done(error);
    for (const NoteGroupEntry& e : entries) {
      const QString key = e.stableKey();
      if (!self->_entries.contains(key)) self->_order << key;
      self->_entries.insert(key, e);
    }
    Q_EMIT self->changed();
    StoreChange change = StoreChange::of(StoreKind::noteGroups, StoreChange::Kind::saved);
    change.sync = true;
    change.pulled = pulled;
    StoreVersions<NoteGroupEntry> versions;
    for (const NoteGroupEntry& e : entries) {
      change.ids << e.stableKey();
      versions << StoreVersion<NoteGroupEntry>{.after = std::make_shared<const NoteGroupEntry>(e)};
    }
    change.versions = versions;
    self->_engine.get<StoreChanges>().announce(change);
    done({});
  });
}

void NoteGroupManager::createGroup(const QString& name, qint64 color, std::function<void(QString, QString)> done) {
  auto result = std::make_shared<QString>();
  QPointer<NoteGroupManager> self(this);
  serialize(
      [self, name, color, result](Done finished) {
        const auto trimmed = checkedName(name);
        if (!trimmed) return finished(kGroupNameError);
        if (!NoteGroupEntry::isOpaqueColor(Json(color))) return finished(kGroupColorError);
        qint64 largest = 0;
        for (const NoteGroupEntry& g : self->groups()) largest = std::max(largest, g.sortOrder());
        NoteGroupEntry e;
        *result = self->newUuid();
        e.data = Json{{"schema_version", 1},
                      {"entity_type", "group"},
                      {"uuid", result->toStdString()},
                      {"parent_uuid", ""},
                      {"name", trimmed->toStdString()},
                      {"color", color},
                      {"sort_order", largest + 1024},
                      {"operation_id", self->newUuid().toStdString()}};
        e.dirtyFields = {"name", "color", "parent_uuid", "sort_order"};
        self->publish({e}, finished);
      },
      [done, result](const QString& error) {
        if (done) done(error.isEmpty() ? *result : QString(), error);
      });
}

void NoteGroupManager::updateGroup(const QString& uuid, const QString& name, qint64 color, Done done) {
  QPointer<NoteGroupManager> self(this);
  serialize(
      [self, uuid, name, color](Done finished) {
        const auto trimmed = checkedName(name);
        if (!trimmed) return finished(kGroupNameError);
        if (!NoteGroupEntry::isOpaqueColor(Json(color))) return finished(kGroupColorError);
        auto e = self->group(uuid);
        if (!e || e->isDeleted) return finished({});
        bool changed = false;
        if (*trimmed != e->name()) {
          e->data["name"] = trimmed->toStdString();
          e->addDirty("name");
          changed = true;
        }
        if (quint32(color) != e->colorValue()) {
          e->data["color"] = color;
          e->addDirty("color");
          changed = true;
        }
        if (!changed) return finished({});
        e->data["operation_id"] = self->newUuid().toStdString();
        self->publish({*e}, finished);
      },
      std::move(done));
}

void NoteGroupManager::deleteGroup(const QString& uuid, Done done) {
  QPointer<NoteGroupManager> self(this);
  serialize(
      [self, uuid](Done finished) {
        auto e = self->group(uuid);
        if (!e || e->isDeleted) return finished({});
        e->isDeleted = true;
        e->data["operation_id"] = self->newUuid().toStdString();
        e->addDirty("_delete");
        self->publish({*e}, finished);
      },
      std::move(done));
}

void NoteGroupManager::reorder(const QString& uuid, std::function<int(int source, int count)> targetOf, Done done) {
  QPointer<NoteGroupManager> self(this);
  serialize(
      [self, uuid, targetOf](Done finished) {
        const auto g = self->group(uuid);
        if (!g || g->isDeleted) return finished({});
        QList<NoteGroupEntry> siblings;
        for (const NoteGroupEntry& e : self->groups())
          if (e.parentUuid() == g->parentUuid()) siblings << e;
        int source = -1;
        for (int i = 0; i < siblings.size(); ++i)
          if (siblings[i].uuid() == uuid) source = i;
        const int target = source < 0 ? -1 : targetOf(source, int(siblings.size()));
        if (target < 0) return finished({});
        // Every sibling is renumbered and sent, whether its place changed or not.
        siblings.move(source, target);
        for (int i = 0; i < siblings.size(); ++i) {
          siblings[i].data["sort_order"] = (i + 1) * 1024;
          siblings[i].data["operation_id"] = self->newUuid().toStdString();
          siblings[i].addDirty("sort_order");
        }
        self->publish(siblings, finished);
      },
      std::move(done));
}

void NoteGroupManager::moveGroup(const QString& uuid, int offset, Done done) {
  reorder(
      uuid,
      [offset](int source, int count) {
        const int t = source + offset;
        return t >= 0 && t < count ? t : -1;
      },
      std::move(done));
}

void NoteGroupManager::moveGroupToIndex(const QString& uuid, int index, Done done) {
  reorder(
      uuid,
      [index](int source, int count) {
        const int t = std::clamp(index, 0, count - 1);
        return t != source ? t : -1;
      },
      std::move(done));
}

void NoteGroupManager::assign(const QList<NoteItem>& input, const QString& uuid, Done done) {
  QPointer<NoteGroupManager> self(this);
  serialize(
      [self, input, uuid](Done finished) {
        if (!uuid.isEmpty()) {
          const auto target = self->group(uuid);
          if (!target || target->isDeleted) return finished(QStringLiteral("目标分组已不存在"));
        }
        runNoteStepsInOrder(
            int(input.size()),
            [self, input, uuid](int i, Done next) {
              const NotePtr stored = self ? self->notes().getNoteById(input[i].id) : nullptr;
              // The stored field is compared, not the effective group.
              if (!stored || stored->groupUuid == uuid) return next({});
              NoteItem moved = *stored;
              moved.groupUuid = uuid;
              self->notes().update(moved, {.groupChange = true, .touchTimestamp = false, .userContentEdit = false},
                                   [next](std::optional<NoteItem>, const QString& error) { next(error); });
            },
            [self, finished](const QString& error) {
              if (self) Q_EMIT self->changed();
              finished(error);
            });
      },
      std::move(done));
}

void NoteGroupManager::updateDefaultGroup(std::optional<qint64> color, std::optional<qint64> token,
                                          std::optional<QString> name, Done done) {
  QPointer<NoteGroupManager> self(this);
  serialize(
      [self, color, token, name](Done finished) {
        if (token && *token != self->_accountToken) return finished(QStringLiteral("账号已切换"));
        std::optional<QString> trimmed;
        if (name) {
          trimmed = checkedName(*name);
          if (!trimmed) return finished(kGroupNameError);
        }
        if (color && !NoteGroupEntry::isOpaqueColor(Json(*color))) return finished(kGroupColorError);
        const bool nameChanged = trimmed && *trimmed != self->defaultGroupName();
        const bool colorChanged = color && quint32(*color) != self->defaultGroupColor();
        if (!nameChanged && !colorChanged) return finished({});
        NoteGroupEntry e = self->entry(QStringLiteral("defaults"))
                               .value_or(NoteGroupEntry{Json{{"schema_version", 1}, {"entity_type", "defaults"}}});
        if (nameChanged) {
          e.data["name"] = trimmed->toStdString();
          e.addDirty("name");
        }
        if (colorChanged) {
          e.data["color"] = *color;
          e.addDirty("color");
        }
        if (!e.data.contains("color")) e.data["color"] = self->defaultGroupColor();
        e.data["operation_id"] = self->newUuid().toStdString();
        self->publish({e}, finished);
      },
      std::move(done));
}
