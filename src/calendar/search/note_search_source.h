#pragma once

#include "calendar/search/event_search_query.h"

#include <QList>

#include <functional>
#include <memory>

class Engine;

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
};

struct EventSearchPorts {
  explicit EventSearchPorts(Engine&) {}
  std::shared_ptr<NoteSearchSource> notes;
};
