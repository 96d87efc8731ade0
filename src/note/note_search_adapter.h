#pragma once

#include "calendar/search/note_search_source.h"

#include <QPointer>

class Engine;
class NoteManager;

// The event search's view of the note store.
class NoteSearchAdapter final : public NoteSearchSource {
 public:
  NoteSearchAdapter(Engine& engine, NoteManager& manager);

  void whenLoaded(std::function<void()> ready) override;
  [[nodiscard]] QList<NoteSearchRecord> notesSnapshot() const override;
  // As a full page through `openPage`, else through the calendar's note editor
  // hook; without an editor nothing opens.
  void openNote(qint64 id, QWidget* context, std::function<void()> closed) override;

  // Opens the note editor as a page (set where the editor is installed).
  std::function<void(qint64 id, QWidget* context, std::function<void()> closed)> openPage;

 private:
  Engine& _engine;
  QPointer<NoteManager> _manager;
};
