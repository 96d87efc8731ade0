#pragma once

#include "calendar/add_calendar_action.h"
#include "calendar/event/calendar_category.h"
#include "calendar/event/calendar_event.h"
#include "common/ui/ov_widget.h"

#include <functional>
#include <optional>

class EventManager;
class NameColorForm;
class OvButton;
class ReminderModeSelectorRow;
class QLabel;
class QLineEdit;

// The form of one calendar: a new empty calendar of "我的日历", a subscription
// by URL (name, colour, the feed's address and where its reminders come from),
// or an existing calendar of any account (name and colour; for a subscription
// also its address and reminder mode), which can be deleted from here when it
// is deletable. Saving closes the dialog around it and calls `onSaved`; a
// failure stays in the form with its entries.
class NewCategoryWidget final : public OvWidget {
  Q_OBJECT

 public:
  struct Options {
    std::optional<AddCalendarAction> action;   // createEmpty or subscribeByUrl; none: from `category`
    std::optional<CalendarCategory> category;  // the calendar edited
    EventManager* eventManager = nullptr;      // fills a subscription and counts events to delete
    std::function<void(const QString& categoryId)> onDelete;
    std::function<void()> onOpenReminderSettings;
    bool showCancel = false;
    // False where the form is part of a larger screen (the settings) that stays open.
    bool closeDialogOnSave = true;
  };
  using Saved = std::function<void(const CalendarCategory& category, const QList<CalendarEvent>& events)>;
  NewCategoryWidget(Engine& engine, Saved onSaved, Options options, QWidget* parent = nullptr);

  [[nodiscard]] QLineEdit* nameField() const { return _name; }
  [[nodiscard]] QLineEdit* urlField() const { return _url; }
  [[nodiscard]] ReminderModeSelectorRow* reminderModeRow() const { return _mode; }
  [[nodiscard]] NameColorForm* form() const { return _form; }
  [[nodiscard]] OvButton* deleteButton() const { return _delete; }
  [[nodiscard]] QString errorText() const;
  [[nodiscard]] QString nameError() const;
  [[nodiscard]] QString urlError() const;
  [[nodiscard]] bool isSaving() const { return _saving; }
  [[nodiscard]] SubscriptionReminderMode reminderMode() const { return _reminderMode; }
  void setColor(const QColor& color);
  void setReminderMode(SubscriptionReminderMode mode);
  void _submit();
  void _copySubscriptionUrl();
  void deleteCategory();

  // Opens the form for a new calendar in the window's dialog, titled for its action.
  static void show(Engine& engine, QWidget* context, Options options, Saved onSaved);

 private:
  void setSaving(bool saving);
  void showError(const QString& text);
  [[nodiscard]] bool subscribes() const;

  Saved _onSaved;
  Options _options;
  QLineEdit* _name = nullptr;
  QLineEdit* _url = nullptr;
  QLabel* _nameError = nullptr;
  QLabel* _urlError = nullptr;
  ReminderModeSelectorRow* _mode = nullptr;
  NameColorForm* _form = nullptr;
  OvButton* _delete = nullptr;
  QColor _color;
  SubscriptionReminderMode _reminderMode = SubscriptionReminderMode::source;
  bool _saving = false;
};

// The form for a new empty calendar, in a dialog over `window` (the calendar
// picker's): the new calendar is not selected, the account lists show it.
void showNewEmptyCalendarDialog(Engine& engine, QWidget* window);

// The settings' subscription form, part of a screen that stays open after a
// save: `saved` after a save, `openReminderSettings` for its reminder link.
[[nodiscard]] QWidget* makeSubscriptionForm(Engine& engine, EventManager& events,
                                            std::function<void()> openReminderSettings,
                                            std::function<void()> saved);
