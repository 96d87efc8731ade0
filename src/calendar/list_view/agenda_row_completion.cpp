#include "calendar/list_view/agenda_row_completion.h"

bool AgendaRowCompletion::shown(const Event& entry) const { return _flipped.value(entry.id, entry.isCompleted); }

void AgendaRowCompletion::flip(const Event& entry) { _flipped.insert(entry.id, !shown(entry)); }

void AgendaRowCompletion::reconcile(const std::function<std::optional<bool>(const QString& id)>& completionOf) {
  if (_flipped.isEmpty()) return;
  for (auto it = _flipped.begin(); it != _flipped.end();) {
    const std::optional<bool> stored = completionOf(it.key());
    if (!stored || *stored == it.value()) it = _flipped.erase(it);
    else ++it;
  }
}
