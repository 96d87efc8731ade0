#pragma once

#include "calendar/event/event_recurrence.h"
#include "calendar/event/todo_item.h"
#include "entry_editor/schedule_highlight_controller.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class Engine;
class TodoManager;

// What the to-do page's filter tells the quick input bar: the view, the
// chosen list and the chosen tags.
struct QuickInputFilter {
  QString viewId = QStringLiteral("all");
  std::optional<QString> listId;
  QStringList tagIds;
};

// The quick input bar without its screen: the typed title, the date and
// repeat recognised in it, the chosen priority and tags, and the to-do that
// Enter stores. The tags and the priority stay from one to-do to the next;
// the date and the repeat do not.
class QuickInputDraft final : public QObject {
  Q_OBJECT

 public:
  QuickInputDraft(Engine& engine, TodoManager& todos, QStringList presetTagIds, QObject* parent = nullptr);

  QStringList selectedTags;
  TodoPriority priority = TodoPriority::none;
  bool hasDate = false;
  bool allDay = false;
  std::optional<DateTime> start;
  std::optional<DateTime> end;
  std::optional<EventRecurrence> recurrence;

  [[nodiscard]] ScheduleHighlightController* controller() const { return _controller; }
  [[nodiscard]] const QString& text() const { return _controller->text(); }
  [[nodiscard]] bool hasText() const { return _hasText; }
  void setValue(const TitleFieldValue& value);
  void setText(const QString& text) { setValue(TitleFieldValue::typed(text)); }

  // The view "today" gives a draft without a date today, all-day.
  void applyFilter(const QuickInputFilter& filter);
  // New preset tags replace the chosen ones when they differ.
  void setPresetTags(const QStringList& ids);
  [[nodiscard]] QString hint(const QuickInputFilter& filter) const;
  [[nodiscard]] QString _buildDateLabel() const;
  [[nodiscard]] QString _cleanTitleForSave(const std::optional<QString>& text = std::nullopt) const;
  [[nodiscard]] std::optional<EventRecurrence> _recurrenceAnchoredToStart() const;
  // The to-do Enter stores (`full`), or the one the details button opens
  // the editor with (no end, no repeat).
  [[nodiscard]] TodoItem buildTodo(const QuickInputFilter& filter, bool full = true) const;
  // Enter: stores the to-do; `done(true)` after it was stored and the draft cleared.
  // A second Enter while one is stored is ignored.
  void submit(const QuickInputFilter& filter, std::function<void(bool)> done = {});
  void _clearDraft();

 Q_SIGNALS:
  void changed();

 private:
  void onParsed(const ParsedSchedule& schedule);

  Engine& _engine;
  TodoManager& _todos;
  QStringList _presets;
  ScheduleHighlightController* _controller;
  bool _hasText = false;
  bool _submitting = false;
};
