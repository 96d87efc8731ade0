#pragma once

#include <QList>

class QWidget;

// A page that builds its rows again deletes the control that had the keyboard
// focus: call this with the widgets about to go, before they go, and on the next
// turn of the event loop the focus passes to the control built in its place
// under `root` (the same class and object name, at the same place among those),
// with the same kind of focus, so the keys go on where they were.
void handFocusToSuccessor(QWidget* root, const QList<QWidget*>& going);
