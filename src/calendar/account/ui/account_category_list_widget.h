#pragma once

#include "common/ui/ov_widget.h"
#include "engine/change_counter.h"

class EventManager;
class QVBoxLayout;

// Pokes every account list of the window to rebuild.
class AccountCategoryListNotifier final {
 public:
  explicit AccountCategoryListNotifier(Engine&) {}
  void update() { changes.increment(); }
  ChangeCounter changes;
};

// The calendar accounts with their calendars: a colour mark, the name and a
// switch that shows or hides the calendar's entries.
class AccountCategoryListWidget final : public OvWidget {
  Q_OBJECT

 public:
  AccountCategoryListWidget(Engine& engine, EventManager& events, QWidget* parent = nullptr);
  void rebuild();

 private:
  EventManager& _events;
  QVBoxLayout* _layout = nullptr;
};
