#pragma once

#include <QtGlobal>

#include <functional>

class Engine;
class QWidget;

// Where the note editor opens outside the note list: a 700 × 560 dialog with
// the editor embedded (the calendar's items), or a page pushed over the
// current screen (search results). `closed` follows once it has gone.
void openNoteEditorDialog(Engine& engine, QWidget* context, qint64 noteId, std::function<void()> closed);
void pushNoteEditorPage(Engine& engine, QWidget* context, qint64 noteId, std::function<void()> closed);
