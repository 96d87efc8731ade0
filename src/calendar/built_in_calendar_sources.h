#pragma once

#include <QMetaObject>

#include <memory>

class Engine;
class HolidayEventSource;
class SolarTermEventSource;

// Joins the engine's holidays and solar terms to its event store's range queries,
// and lets every change of the holiday list refresh the store. Asking the engine for
// this service once at start (`engine.get<BuiltInCalendarSources>()`) wires it; it
// unwires itself when the engine goes.
class BuiltInCalendarSources final {
 public:
  explicit BuiltInCalendarSources(Engine& engine);
  ~BuiltInCalendarSources();
  BuiltInCalendarSources(const BuiltInCalendarSources&) = delete;
  BuiltInCalendarSources& operator=(const BuiltInCalendarSources&) = delete;

  [[nodiscard]] HolidayEventSource& holidays() const { return *_holidays; }
  [[nodiscard]] SolarTermEventSource& solarTerms() const { return *_solarTerms; }

 private:
  Engine& _engine;
  std::shared_ptr<HolidayEventSource> _holidays;
  std::shared_ptr<SolarTermEventSource> _solarTerms;
  QMetaObject::Connection _holidayChanges;
};
