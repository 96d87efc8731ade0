#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <optional>

// Hands the drawn state of controls that are going to the controls built in their
// place under `root`: a new control of the same accessible name and place (its order
// among the controls of that name) takes up from where the old one was drawn, once
// the new ones are made. `capture` answers the state of a going control (none: it
// hands nothing over); `resume` gives it to its successor.
template <class Control, class Capture, class Resume>
void handOverDrawnState(QWidget* root, const QList<QWidget*>& going, Capture capture, Resume resume) {
  if (!root) return;
  using State = typename std::invoke_result_t<Capture, Control*>::value_type;
  struct Drawn {
    QString name;
    int place;
    State state;
  };
  QList<QPointer<QWidget>> gone;
  for (QWidget* w : going) gone << w;
  const auto isGone = [](const QList<QPointer<QWidget>>& gone, const QWidget* w) {
    return std::any_of(gone.begin(), gone.end(), [w](const QPointer<QWidget>& g) { return g && (g == w || g->isAncestorOf(w)); });
  };
  QList<Drawn> drawn;
  QHash<QString, int> seen;
  for (Control* c : root->template findChildren<Control*>()) {
    const int place = seen[c->accessibleName()]++;
    if (!isGone(gone, c) || !c->isVisible()) continue;
    if (std::optional<State> state = capture(c)) drawn << Drawn{c->accessibleName(), place, *state};
  }
  if (drawn.isEmpty()) return;
  QTimer::singleShot(0, root, [root, gone, drawn, isGone, resume] {
    QHash<QString, int> places;
    for (Control* c : root->template findChildren<Control*>()) {
      if (isGone(gone, c)) continue;
      const int place = places[c->accessibleName()]++;
      for (const Drawn& d : drawn)
        if (d.name == c->accessibleName() && d.place == place) resume(c, d.state);
    }
  });
}
