#pragma once

#include "calendar/account/account_category_list_notifier.h"
#include "common/ui/ov_widget.h"

class EventManager;
class QVBoxLayout;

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
