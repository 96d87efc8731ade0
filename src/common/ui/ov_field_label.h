#pragma once

#include <QString>

class Engine;
class QLabel;
class QLineEdit;

// The label of a text field, to stand above it. With a hint it is always
// there, the hint inside the field; without one it sits in the empty field
// (as its placeholder) and moves up above it once the field has the focus or
// holds text, so a filled field still says what it holds. The room above is
// kept while the label sits in the field: nothing below jumps.
[[nodiscard]] QLabel* ovFieldLabel(Engine& engine, QLineEdit* edit, const QString& label, const QString& hint = {});
