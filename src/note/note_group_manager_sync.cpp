#include "note/note_group_manager.h"
#include "engine/engine.h"
#include "platform/store_changes.h"
#include "note/note_item.h"
#include "note/note_manager.h"

#include <QPointer>

namespace {

QString groupFieldText(const Json& data, const QString& field) {
  const auto it = data.find(field.toStdString());
  if (it == data.end() || it->is_null()) return {};
  return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

bool groupFieldsEqual(const Json& a, const Json& b, const QString& field) {
  if (field == QLatin1String("sort_order")) {
    bool okA = false, okB = false;
    qint64 x = groupFieldText(a, field).toLongLong(&okA);
    qint64 y = groupFieldText(b, field).toLongLong(&okB);
    return (okA ? x : 0) == (okB ? y : 0);
  }
  return groupFieldText(a, field) == groupFieldText(b, field);
}

quint32 groupNormalColor(const Json& data) {
  const auto it = data.find("color");
  return it != data.end() && NoteGroupEntry::isOpaqueColor(*it) ? quint32(it->get<qint64>())
                                                                : NoteGroupEntry::fallbackColor;
}

}  // namespace

void NoteGroupManager::applyServerRows(const QList<Json>& rows, std::function<bool()> shouldAbort, Done done,
                                       const QSet<QString>& takenWhole) {
  QPointer<NoteGroupManager> self(this);
  serialize(
      [self, rows, shouldAbort, takenWhole](Done finished) {
        if (shouldAbort && shouldAbort()) return finished({});
        QList<NoteGroupEntry> accepted;
        for (const Json& row : rows) {
          QString error;
          auto incoming = NoteGroupEntry::fromServerRow(row, &error);
          if (!incoming) return finished(error);
          if (!incoming->isGroup() && !incoming->isDefaults()) continue;  // memberships ride on the notes
          const QString key = incoming->stableKey();
          // A row met earlier in this list counts as the local entry.
          std::optional<NoteGroupEntry> local;
          for (const NoteGroupEntry& a : accepted)
            if (a.stableKey() == key) local = a;
          if (!local) local = self->entry(key);
          if (local && local->remoteId == incoming->remoteId &&
              (local->serverRevision > incoming->serverRevision ||
               (!local->isDirty() && local->serverRevision == incoming->serverRevision)))
            continue;
          if (local && local->isDirty() && !incoming->isDeleted && local->operationId() != incoming->operationId() &&
              !takenWhole.contains(key)) {
            QStringList pending = local->dirtyFields;
            for (const QString& field : local->dirtyFields) {
              if (field == QLatin1String("_delete")) continue;
              if (groupFieldsEqual(local->data, incoming->data, field)) {
                pending.removeAll(field);
              } else {
                const auto it = local->data.find(field.toStdString());
                if (it != local->data.end()) incoming->data[field.toStdString()] = *it;
                else incoming->data.erase(field.toStdString());
              }
            }
            if (!pending.isEmpty()) {
              incoming->data["operation_id"] = local->operationId().toStdString();
              incoming->isDeleted = local->isDeleted;
              incoming->dirtyFields = pending;
            }
          }
          const bool sameOperation = local && !incoming->isDeleted && local->operationId() == incoming->operationId();
          if (sameOperation && local->dirtyFields.contains(QStringLiteral("color"))) {
            const quint32 mine = groupNormalColor(local->data);
            if (mine != groupNormalColor(incoming->data)) {
              incoming->data["color"] = qint64(mine);
              incoming->data["operation_id"] = self->newUuid().toStdString();
              incoming->dirtyFields = {QStringLiteral("color")};
            }
          }
          if (sameOperation && incoming->isDefaults() && local->dirtyFields.contains(QStringLiteral("name")) &&
              local->name() != incoming->name()) {
            incoming->data["name"] = local->name().toStdString();
            incoming->data["operation_id"] = self->newUuid().toStdString();
            incoming->addDirty(QStringLiteral("name"));
          }
          accepted.removeIf([&](const NoteGroupEntry& a) { return a.stableKey() == key; });
          accepted << *incoming;
        }
        if (shouldAbort && shouldAbort()) return finished({});
        if (accepted.isEmpty()) return finished({});
        // The user's own unsent fields stay dirty in a pulled group, and still go up.
        self->publish(accepted, finished, true);
      },
      std::move(done));
}

void NoteGroupManager::keepVersion(NoteGroupEntry kept, Done done) {
  QPointer<NoteGroupManager> self(this);
  serialize(
      [self, kept](Done finished) mutable {
        if (!self->entry(kept.stableKey())) return finished({});
        kept.data["operation_id"] = self->newUuid().toStdString();
        self->publish({kept}, finished);
      },
      std::move(done));
}

QList<NoteGroupEntry> NoteGroupManager::unsynced() const {
  QList<NoteGroupEntry> out;
  for (const QString& key : _order) {
    const NoteGroupEntry& e = _entries[key];
    if ((e.isGroup() || e.isDefaults()) && e.isDirty()) out << e;
  }
  return out;
}

void NoteGroupManager::discardNeverUploaded(const QString& stableKey, Done done) {
  QPointer<NoteGroupManager> self(this);
  serialize(
      [self, stableKey](Done finished) {
        auto e = self->entry(stableKey);
        if (!e || !e->remoteId.isEmpty() || !e->isDeleted) return finished({});
        e->dirtyFields.clear();
        self->publish({*e}, finished);
      },
      std::move(done));
}

void NoteGroupManager::deleteSynced(const QSet<QString>& keepKeys, bool preservePendingChanges, Done done) {
  QPointer<NoteGroupManager> self(this);
  serialize(
      [self, keepKeys, preservePendingChanges](Done finished) {
        ++self->_accountToken;  // dialogs opened for the old account can tell
        QSet<QString> keep = keepKeys;
        const auto defaults = self->entry(QStringLiteral("defaults"));
        if (defaults && defaults->isDirty()) keep.insert(QStringLiteral("defaults"));
        if (preservePendingChanges)
          for (const NoteGroupEntry& e : self->unsynced()) keep.insert(e.stableKey());
        const auto keepChain = [&](const QString& uuid) {
          for (const QString& u : self->chainOf(uuid, true)) keep.insert(QStringLiteral("group:") + u);
        };
        for (const NotePtr& n : self->notes().notes()) keepChain(self->groupFor(*n));
        for (const QString& key : self->_order) {
          const NoteGroupEntry& e = self->_entries[key];
          if (e.remoteId.isEmpty() || keep.contains(key)) keepChain(e.parentUuid());
        }
        QStringList removed;
        QList<NoteGroupEntry> turned;
        for (const QString& key : self->_order) {
          const NoteGroupEntry& e = self->_entries[key];
          if (e.remoteId.isEmpty()) continue;
          if (!keep.contains(key)) {
            removed << key;
            continue;
          }
          if (preservePendingChanges || !(e.isGroup() || e.isDefaults())) continue;
          NoteGroupEntry copy = e;
          copy.remoteId.clear();
          copy.serverRevision = 0;
          copy.data["operation_id"] = self->newUuid().toStdString();
          if (copy.isDefaults()) {
            copy.dirtyFields = {QStringLiteral("color")};
            if (!copy.name().isEmpty()) copy.addDirty(QStringLiteral("name"));
          } else if (copy.isDeleted) {
            copy.dirtyFields = {QStringLiteral("_delete")};
          } else {
            copy.dirtyFields = {"name", "color", "parent_uuid", "sort_order"};
          }
          turned << copy;
        }
        self->writeEntries(turned, removed, [self, turned, removed, finished](const QString& error) {
          if (!self) return finished({});
          if (!error.isEmpty()) return finished(error);
          for (const QString& key : removed) {
            self->_entries.remove(key);
            self->_order.removeAll(key);
          }
          for (const NoteGroupEntry& e : turned) self->_entries.insert(e.stableKey(), e);
          self->serverSupported = false;
          self->defaultColorSupported = false;
          self->defaultNameSupported = false;
          Q_EMIT self->changed();
          self->_engine.get<StoreChanges>().announce(
              StoreChange::of(StoreKind::noteGroups, StoreChange::Kind::saved, removed));
          finished({});
        });
      },
      std::move(done));
}
