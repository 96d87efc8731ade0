#pragma once

#include <QString>

#include <functional>

class Engine;

// Plugs the notes into a main engine: their start-up load, the user session the store reads, the
// group hooks of the store, the event search's note adapter, the automation
// methods and the calendar's note actions.
void installNotes(Engine& engine);
// The cloud pushes of notes and note groups, through the engine's sync queue. Part of installNotes.
void installNoteSyncProcessors(Engine& engine);

// A note coming back from its window opens in the notes page made last; once
// that page is closed the note stays in its window. Part of installNotes.
void installNoteEditorReturn(Engine& engine);

// A note-editor window's engine writes nothing itself: the to-dos its editor
// imports go to the main window named in its launch argument.
void installNoteEditorWindowSide(Engine& window);

// The start-up step "NoteManager": loads the notes (then the note groups) and
// makes the dated notes join the calendar's range queries.
void loadNotes(Engine& engine, std::function<void(const QString& error)> done);
