#pragma once

#include "calendar/event/event_recurrence.h"
#include "calendar/event/event_reminder.h"
#include "utils/json.h"

#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

class CalendarItem;
class Engine;
class TodoItem;

// A failure a handler raises with its own text; the reply's "error" is the text.
class AutomationError : public std::runtime_error {
 public:
  explicit AutomationError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Answers one automation request, exactly once; may be called later.
using ServerReply = std::function<void(Json reply)>;

// The handlers of the automation methods for events, work days and the lunar
// calendar. They run on the main loop and change data only through the
// engine's managers. A handler may throw: the dispatcher turns the failure
// into a failure reply.
class CalendarServer final {
 public:
  CalendarServer() = delete;

  // --- events ---
  [[nodiscard]] static Json handleListEvents(Engine& engine, const Json& params);
  [[nodiscard]] static Json handleListEventCalendars(Engine& engine);
  [[nodiscard]] static Json handleGetEvent(Engine& engine, const Json& params);
  static void handleCreateEvent(Engine& engine, const Json& params, ServerReply reply);
  static void handleUpdateEvent(Engine& engine, const Json& params, ServerReply reply);
  static void handleDeleteEvent(Engine& engine, const Json& params, ServerReply reply);
  static void handleBatchCreateEvents(Engine& engine, const Json& params, ServerReply reply);
  static void handleBatchDeleteEvents(Engine& engine, const Json& params, ServerReply reply);

  // --- to-dos (failures carry "error_code" and the code's text) ---
  [[nodiscard]] static Json handleListTodos(Engine& engine, const Json& params);
  [[nodiscard]] static Json handleGetTodo(Engine& engine, const Json& params);
  // With `refresh` off (batch creation) the calendar and the to-do views are
  // not told; the batch tells them once.
  static void handleCreateTodo(Engine& engine, const Json& params, ServerReply reply, bool refresh = true);
  static void handleUpdateTodo(Engine& engine, const Json& params, ServerReply reply);
  static void handleDeleteTodo(Engine& engine, const Json& params, ServerReply reply);
  static void handleBatchCreateTodos(Engine& engine, const Json& params, ServerReply reply);
  static void handleBatchDeleteTodos(Engine& engine, const Json& params, ServerReply reply);
  [[nodiscard]] static Json handleListTodoLists(Engine& engine);
  [[nodiscard]] static Json handleListTodoTags(Engine& engine);
  [[nodiscard]] static Json handleListTodoPriorities();
  // The twelve keys a to-do is answered with.
  [[nodiscard]] static Json _todoToMcpJson(const TodoItem& todo);
  // {"success": false, "error": the code's text, "error_code": code}
  [[nodiscard]] static Json codedFailure(int code);

  // --- notes ---
  [[nodiscard]] static Json handleListNotes(Engine& engine, const Json& params);
  [[nodiscard]] static Json handleListNoteTags(Engine& engine);
  static void handleCreateNote(Engine& engine, const Json& params, ServerReply reply);
  // Locked notes are refused as unknown ones.
  static void handleUpdateNote(Engine& engine, const Json& params, ServerReply reply);
  static void handleDeleteNote(Engine& engine, const Json& params, ServerReply reply);

  // --- tracking records (locked trackers answer as unknown ones) ---
  [[nodiscard]] static Json handleListRecords(Engine& engine, const Json& params);
  [[nodiscard]] static Json handleListRecordHistory(Engine& engine, const Json& params);
  static void handleCreateRecord(Engine& engine, const Json& params, ServerReply reply);
  static void handleDeleteRecord(Engine& engine, const Json& params, ServerReply reply);
  static void handleDeleteRecordsByName(Engine& engine, const Json& params, ServerReply reply);

  // --- calendar and work days ---
  [[nodiscard]] static Json handleGetWorkState(Engine& engine, const Json& params);
  [[nodiscard]] static Json handleListSpecialWorkdays(Engine& engine, const Json& params);
  [[nodiscard]] static Json handleCountWorkdays(Engine& engine, const Json& params);
  [[nodiscard]] static Json handleSolarToLunar(Engine& engine, const Json& params);
  [[nodiscard]] static Json handleLunarToSolar(Engine& engine, const Json& params);

  // --- Chinese reminder and repeat phrases; none when the phrase names none.
  // Throw AutomationError for a number beyond 64 bits or a month outside 1–12.
  [[nodiscard]] static std::optional<EventReminder> parseReminderDesc(const QString& text);
  [[nodiscard]] static std::optional<EventRecurrence> parseRecurrenceDesc(const QString& text);

  // --- shared ---
  // YYYY-MM-DD, the year padded to four digits (a sign for negative years).
  [[nodiscard]] static QString _isoDate(qint64 year, int month, int day);
  // The calendar of an event made by automation: "calendar_id", else
  // "categoryId", else the setting, else "default_category_none"; throws
  // AutomationError when it does not exist or is read-only.
  [[nodiscard]] static QString _automationEventCategoryId(Engine& engine, const Json& params);
  // The work-state record of a date (the ten keys, "success" first).
  [[nodiscard]] static Json _workStateJson(Engine& engine, qint64 year, int month, int day);
  // One element of "list_events".
  [[nodiscard]] static Json eventSummary(const CalendarItem& item);
  // {"success": false, "error": text}
  [[nodiscard]] static Json failure(const QString& error);
  // Whether the key is there and not null.
  [[nodiscard]] static bool present(const Json& params, const char* key);
  // A value's text form: a string unchanged, a number in decimal, a boolean as
  // true or false; none for anything else.
  [[nodiscard]] static std::optional<QString> textForm(const Json& value);
};
