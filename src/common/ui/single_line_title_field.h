#pragma once

class QLineEdit;

// Keeps a title field on one line: a pasted or typed line break (with the blanks
// around it) becomes one blank, and the caret and the selection stay where they
// stood in the text. True when the field's text was changed; the field then
// reports its new text in turn.
bool flattenTitleField(QLineEdit* field);
