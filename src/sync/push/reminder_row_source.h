#pragma once

#include "sync/transport/reminder_warmup_collector.h"

class Engine;

// The rows of the server's reminder set as the engine's items give them:
// events of the app's own cloud calendars and to-dos, with the fire times
// the sync push computes.
class EngineReminderRowSource final : public ReminderRowSource {
 public:
  explicit EngineReminderRowSource(Engine& engine) : _engine(engine) {}

  [[nodiscard]] QList<Json> eventRows(const CalendarEvent& event, qint64 nowMs) const override;
  [[nodiscard]] QList<qint64> todoFireTimes(const TodoItem& todo, qint64 nowMs) const override;
  [[nodiscard]] QString todoZone(const TodoItem& todo) const override;
  [[nodiscard]] bool isOwnCloudEvent(const CalendarEvent& event) const override;

 private:
  Engine& _engine;
};
