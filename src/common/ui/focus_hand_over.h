#pragma once

#include <QList>
#include <qnamespace.h>

class QWidget;

// A page that builds its rows again deletes the control that had the keyboard
// focus: call this with the widgets about to go, before they go, and on the next
// turn of the event loop the focus passes to the control built in its place
// under `root` (the same class and object name, at the same place among those),
// with the same kind of focus, so the keys go on where they were.
void handFocusToSuccessor(QWidget* root, const QList<QWidget*>& going);

// A view put in place of the one that had the focus (another calendar view): on a
// later turn, once it shows, the first control Tab reaches in `view` takes the
// focus, so the keys stay in the view.
void giveFocusInto(QWidget* view, Qt::FocusReason reason);
