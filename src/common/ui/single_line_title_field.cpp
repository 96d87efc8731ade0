#include "common/ui/single_line_title_field.h"

#include "common/single_line_title.h"

#include <QLineEdit>

bool flattenTitleField(QLineEdit* field) {
  TextEditingValue value;
  value.text = field->text();
  const int caret = field->cursorPosition();
  if (field->hasSelectedText()) {
    // The selection's far end from the caret is its base.
    const int start = field->selectionStart();
    const int end = start + int(field->selectedText().size());
    value.selectionBase = caret == start ? end : start;
    value.selectionExtent = caret;
  } else {
    value.selectionBase = value.selectionExtent = caret;
  }
  const TextEditingValue flat = SingleLineTitleInputFormatter::formatEditUpdate(value, value);
  if (flat.text == value.text) return false;
  field->setText(flat.text);
  if (flat.selectionBase == flat.selectionExtent) {
    field->setCursorPosition(flat.selectionExtent);
  } else {
    field->setSelection(flat.selectionBase, flat.selectionExtent - flat.selectionBase);
  }
  return true;
}
