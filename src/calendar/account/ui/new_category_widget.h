#pragma once

#include "calendar/add_calendar_action.h"
#include "calendar/event/calendar_category.h"
#include "common/ui/ov_widget.h"

#include <functional>

class EventManager;
class NameColorForm;
class OvSegmentedControl;
class QLabel;
class QLineEdit;

// The form for a new calendar: with `createEmpty` an empty calendar of
// "我的日历" (name and colour); with `subscribeByUrl` a subscription (name,
// colour, the calendar's address and where its reminders come from). Saving
// closes the dialog around it and calls `onSaved`; what went wrong stays in
// the form.
class NewCategoryWidget final : public OvWidget {
  Q_OBJECT

 public:
  struct Options {
    AddCalendarAction action = AddCalendarAction::createEmpty;
    EventManager* eventManager = nullptr;  // the engine's store when none
    std::function<void()> onOpenReminderSettings;
    bool showCancel = true;
    // False where the form is part of a larger screen (the settings) that stays open.
    bool closeDialogOnSave = true;
  };
  NewCategoryWidget(Engine& engine, std::function<void(const CalendarCategory&)> onSaved, Options options,
                    QWidget* parent = nullptr);

  [[nodiscard]] QLineEdit* nameField() const { return _name; }
  [[nodiscard]] QLineEdit* urlField() const { return _url; }
  [[nodiscard]] OvSegmentedControl* reminderModeControl() const { return _mode; }
  [[nodiscard]] NameColorForm* form() const { return _form; }
  [[nodiscard]] QString errorText() const;
  void setColor(const QColor& color);
  void save();

  // Opens the form in the window's dialog, titled for its action.
  static void show(Engine& engine, QWidget* context, Options options, std::function<void(const CalendarCategory&)> onSaved);

 private:
  void showError(const QString& text);

  std::function<void(const CalendarCategory&)> _onSaved;
  Options _options;
  QLineEdit* _name = nullptr;
  QLineEdit* _url = nullptr;
  OvSegmentedControl* _mode = nullptr;
  NameColorForm* _form = nullptr;
  QLabel* _error = nullptr;
  QColor _color;
  SubscriptionReminderMode _reminderMode = SubscriptionReminderMode::source;
  bool _saving = false;
};
