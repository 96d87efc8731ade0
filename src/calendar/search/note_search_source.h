#pragma once

#include "calendar/search/event_search_query.h"

#include <QList>

#include <functional>
#include <memory>

class Engine;
class QWidget;

// What the event search needs of the note store. The notes feature installs
// its adapter in the engine's EventSearchPorts; without one, searches find no
// undated notes.
class NoteSearchSource {
 public:
  virtual ~NoteSearchSource() = default;
  // Calls `ready` once the notes are loaded (at once when they are).
  virtual void whenLoaded(std::function<void()> ready) = 0;
  // The notes as plain values, for a search that runs on a worker.
  [[nodiscard]] virtual QList<NoteSearchRecord> notesSnapshot() const = 0;
  // Opens the note's editor as a full page over `context`; `closed` runs when it closes.
  virtual void openNote(qint64 id, QWidget* context, std::function<void()> closed) = 0;
};

// How the search page reaches the screens of other features; each is
// installed by its owner, and a missing one opens nothing.
struct EventSearchPorts {
  explicit EventSearchPorts(Engine&) {}
  std::shared_ptr<NoteSearchSource> notes;
  // The to-do editor for an undated to-do; `closed` runs when it closes.
  std::function<void(QWidget* context, const QString& todoId, std::function<void()> closed)> openTodo;
};
