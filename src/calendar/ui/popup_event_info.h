#pragma once

#include "calendar/month_view/event.h"
#include "common/ui/ov_widget.h"

#include <QStringList>

#include <functional>

class EventManager;
class OvModalDialog;
class QLabel;
class QScrollArea;
class TodoManager;

// The body of an entry's popover: title, time, repeat, reminders, description,
// location and calendar of one entry, each row with its icon.
class PopupEventInfo final : public OvWidget {
  Q_OBJECT

 public:
  PopupEventInfo(Engine& engine, EventManager& events, TodoManager* todos, const Event& event,
                 QWidget* parent = nullptr);

  [[nodiscard]] const QString& timeText() const { return _timeText; }
  [[nodiscard]] const QString& dayCountText() const { return _dayCountText; }
  [[nodiscard]] const QString& repeatText() const { return _repeatText; }
  [[nodiscard]] const QString& categoryLabel() const { return _categoryLabel; }
  [[nodiscard]] bool isReadOnly() const { return _readOnly; }
  [[nodiscard]] const QStringList& reminderTexts() const { return _reminderTexts; }
  // Copies the title (the title row's click).
  void copyTitle();
  // Copies the description (its row's icon, "点击复制").
  void copyDescription();
  // The icon of a tracking record's mark on the calendar row; empty for a dot.
  [[nodiscard]] QString calendarMarkIcon() const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void fitToWindowHeight();

  Event _event;
  QScrollArea* _titleScroll = nullptr;
  QScrollArea* _descriptionScroll = nullptr;
  QString _timeText, _dayCountText, _repeatText, _categoryLabel;
  QStringList _reminderTexts;
  bool _readOnly = false;
};

// Opens the popover of an entry over `context`'s window: a header of actions
// (star, edit, delete) and the body. `onChanged` runs after the entry changed.
OvModalDialog* ShowPopupEventInfo(Engine& engine, QWidget* context, const Event& event, EventManager& events,
                                  TodoManager* todos, std::function<void()> onChanged = {});
