#pragma once

#include "note/note_export.h"

#include <QString>

class Engine;
class OvModalDialog;
class QWidget;

// The editor's panels: a dialog of at most `width` × `height` (each side fitted
// to the window), or a bottom sheet in a window narrower than 640.
OvModalDialog* showNotePanel(Engine& engine, QWidget* context, QWidget* content, int width = 560, int height = 580);

// The export text in a panel with a copy button; nothing for an empty text
// (the editor says so instead).
OvModalDialog* showNoteExportPanel(Engine& engine, QWidget* context, NoteExport::Format format, const QString& text);
