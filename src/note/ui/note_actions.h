#pragma once

#include "note/note_item.h"

#include <QList>
#include <QString>

#include <functional>

class Engine;
class QWidget;

// The tag and colour dialogs of one note. Each change re-reads the note and
// stores only its own field, so an autosave that ran while a dialog was open
// is kept. `onChanged` runs after each stored change.
class NoteActions final {
 public:
  NoteActions() = delete;

  // The note palette the colour dialog offers (Material shade 100).
  [[nodiscard]] static const QList<quint32>& palette();
  [[nodiscard]] static QString getNoteDateDisplay(Engine& engine, const NoteItem& note);
  static void showTagPicker(Engine& engine, QWidget* context, const NoteItem& note, std::function<void()> onChanged = {});
  // The quick date picker at the note's date (today without one); clearing is
  // offered only for a dated note. Each change is confirmed in a short notice.
  static void showDatePicker(Engine& engine, QWidget* context, const NoteItem& note, std::function<void()> onChanged = {});
  static void showColorPicker(Engine& engine, QWidget* context, const NoteItem& note,
                              std::function<void()> onChanged = {});
  // Gives every note tagged exactly `from` the tag `to` ("" removes it), one
  // after another; stops at the first failure and answers its error.
  static void retagNotes(Engine& engine, const QString& from, const QString& to,
                         std::function<void(const QString& error)> done);
  // Stores one changed field of a note (read afresh from the store).
  static void setField(Engine& engine, qint64 id, const NoteChanges& changes,
                       std::function<void(const QString& error)> done = {});
};
