#include "note/note_search_adapter.h"

#include "engine/engine.h"
#include "note/note_manager.h"
#include "todo/event_item_actions.h"

NoteSearchAdapter::NoteSearchAdapter(Engine& engine, NoteManager& manager) : _engine(engine), _manager(&manager) {}

void NoteSearchAdapter::whenLoaded(std::function<void()> ready) {
  if (!_manager || _manager->isLoaded()) return ready();
  _manager->init([ready](const QString&) { ready(); });
}

QList<NoteSearchRecord> NoteSearchAdapter::notesSnapshot() const {
  QList<NoteSearchRecord> out;
  if (!_manager) return out;
  const auto notes = _manager->notes();
  out.reserve(notes.size());
  for (const NotePtr& n : notes) {
    NoteSearchRecord r;
    r.id = n->id;
    r.title = n->title;
    r.plainText = n->getPlainText();
    r.tag = n->tag;
    r.isDeleted = n->isDeleted;
    r.isLocked = n->isLock;
    r.year = n->year;
    r.month = n->month;
    r.day = n->day;
    r.updatedAt = n->updatedAt;
    r.colorValue = quint32(n->colorValue);
    out << r;
  }
  return out;
}

void NoteSearchAdapter::openNote(qint64 id, QWidget* context, std::function<void()> closed) {
  if (openPage) return openPage(id, context, std::move(closed));
  const auto& edit = _engine.get<CalendarVirtualEntries>().editNote;
  if (!edit) {
    if (closed) closed();
    return;
  }
  edit(context, id, std::move(closed));
}
