#pragma once

#include "calendar/event/series_changes.h"
#include "calendar/month_view/event.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class CalendarEvent;
class Engine;
class EventManager;
class QWidget;
class TodoManager;


// How the entry actions ask and tell the user; screens give dialogs and
// toasts, tests give answers.
struct EntryPrompts {
  // The scope, or none when cancelled.
  std::function<void(const QString& label, const QString& verb, std::function<void(std::optional<SeriesScope>)> answer)>
      askScope;
  // True only when the user confirms.
  std::function<void(const QString& title, const QString& message, std::function<void(bool)> answer)> confirm;
  std::function<void(const QString& message)> toast;
};

// Notes and records as the calendar's actions need them, installed by those
// features; without them their entries count as missing. Their stores tell
// the calendar of changed dated items (EventManager::virtualEventsChanged),
// so the actions never refresh a view.
class CalendarVirtualEntries final {
 public:
  explicit CalendarVirtualEntries(Engine&) {}
  using Done = std::function<void(bool ok)>;
  std::function<bool(qint64 noteId)> noteExists;
  std::function<void(qint64 noteId, Done done)> deleteNote;
  std::function<void(QWidget* context, qint64 noteId, std::function<void()> closed)> editNote;
  std::function<bool(qint64 recordId)> recordExists;
  std::function<void(qint64 recordId, Done done)> deleteRecord;
  std::function<void(QWidget* context, qint64 recordId, std::function<void(bool saved)> done)> editRecord;
  // Locked notes and records open only after the user proved who they are.
  std::function<bool(qint64 noteId)> isNoteLocked;
  std::function<bool(qint64 recordId)> isRecordLocked;
  // Puts a note on another day, or a record (keeping its hour and minute).
  std::function<void(qint64 noteId, const DateTime& day, Done done)> setNoteDate;
  std::function<void(qint64 recordId, const DateTime& day, Done done)> setRecordDate;
};

// The pieces the popover and the context menu share: kind words, delete texts,
// ids of virtual entries, and the delete action's roads.
namespace EventItemActions {

// "待办", "追踪", "便签", "节日", "节气", "倒数日", "生日", "纪念日" or "日程".
[[nodiscard]] QString getEventDeleteLabel(const Event& event, const CalendarEvent* calendarEvent = nullptr);
[[nodiscard]] QString getDeleteConfirmContent(const Event& event, const QString& label,
                                              const std::optional<SeriesScope>& scope);
[[nodiscard]] QString confirmDeleteTitle(const QString& label, const std::optional<SeriesScope>& scope);
// The integer after `prefix`, or none when the id does not start with it or the rest is no integer.
[[nodiscard]] std::optional<qint64> parseVirtualItemLocalId(const QString& id, const QString& prefix);
// The holiday's id: the second "_"-separated part of an id with at least three parts.
[[nodiscard]] std::optional<int> holidayIdOf(const QString& id);
// A calendar of another account that only reads (and is not the system's).
[[nodiscard]] bool isReadOnlyCategory(Engine& engine, const QString& categoryId);

// Everything one delete or edit works with.
struct Context {
  Engine* engine = nullptr;
  EventManager* events = nullptr;
  TodoManager* todos = nullptr;
  Event event;
  std::function<void()> onChanged;
  EntryPrompts prompts;
  // Closes the popover the action came from (nothing for a menu).
  std::function<void()> close;
  // The context menu says "已删除" once a delete has gone through (the popover closes instead).
  bool toastWhenDeleted = false;
  // The screen the action was started from; its end stops the action.
  QPointer<QWidget> context;
};

// Deletes the entry after asking (and, for a series, after asking the scope).
// `finished` runs once, whatever happened.
void deleteEntry(const Context& ctx, std::function<void()> finished = {});

}  // namespace EventItemActions
