#pragma once

#include "engine/automation_methods.h"
#include "utils/json.h"

#include <QString>

class CalendarItem;
class Engine;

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

  // --- calendar and work days ---
  [[nodiscard]] static Json handleGetWorkState(Engine& engine, const Json& params);
  [[nodiscard]] static Json handleListSpecialWorkdays(Engine& engine, const Json& params);
  [[nodiscard]] static Json handleCountWorkdays(Engine& engine, const Json& params);
  [[nodiscard]] static Json handleSolarToLunar(Engine& engine, const Json& params);
  [[nodiscard]] static Json handleLunarToSolar(Engine& engine, const Json& params);

  // --- shared ---
  // The calendar of an event made by automation: "calendar_id", else
  // "categoryId", else the setting, else "default_category_none"; throws
  // AutomationError when it does not exist or is read-only.
  [[nodiscard]] static QString _automationEventCategoryId(Engine& engine, const Json& params);
  // The work-state record of a date (the ten keys, "success" first).
  [[nodiscard]] static Json _workStateJson(Engine& engine, qint64 year, int month, int day);
  // One element of "list_events".
  [[nodiscard]] static Json eventSummary(const CalendarItem& item);
};
