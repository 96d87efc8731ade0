#pragma once

#include "calendar/month_view/event.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

// The completion the to-do rows of a painted list show. A row starts with its
// entry's own value; ticking its circle flips what the row shows at once,
// before the store's refresh arrives, and new entries of the same id keep the
// row's value. A flip is forgotten once the entries agree with it or its
// entry has left the list.
class AgendaRowCompletion final {
 public:
  [[nodiscard]] bool shown(const Event& entry) const;
  // The row's circle has toggled the entry's to-do.
  void flip(const Event& entry);
  // The list holds new entries; `completionOf` answers an id's entry value,
  // none when the list no longer holds it.
  void reconcile(const std::function<std::optional<bool>(const QString& id)>& completionOf);
  void clear() { _flipped.clear(); }

 private:
  QHash<QString, bool> _flipped;
};
