#pragma once

#include <QRect>
#include <QString>

class QAbstractScrollArea;

// What a painted list of the notes tab tells a screen reader: one list item
// per row with its name, whether it is selected or checked, and a press.
class NoteAccessibleRows {
 public:
  virtual ~NoteAccessibleRows() = default;
  [[nodiscard]] virtual int accessibleRowCount() const = 0;
  [[nodiscard]] virtual QString accessibleRowName(int row) const = 0;
  [[nodiscard]] virtual bool accessibleRowSelected(int row) const = 0;
  [[nodiscard]] virtual QRect accessibleRowRect(int row) const = 0;  // viewport coordinates
  virtual void accessibleRowPress(int row) = 0;
};

// Installs, once, the accessibility factory for the painted lists that
// implement NoteAccessibleRows (the note list and the navigation panel).
void installNoteRowsAccessibility();
// Tells assistive technology that the rows changed.
void notifyNoteRowsChanged(QAbstractScrollArea* view);
