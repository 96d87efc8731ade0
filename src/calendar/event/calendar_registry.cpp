#include "calendar/event/calendar_registry.h"

#include "engine/change_counter.h"
#include "engine/engine.h"

namespace {

// What an engine whose accounts are not installed sees: no account and no
// calendar, and nothing to store.
class NoCalendarRegistry final : public CalendarRegistry {
 public:
  explicit NoCalendarRegistry(Engine&) {}
  [[nodiscard]] const SharedList<CalendarAccount>& accounts() const override { return _accounts; }
  [[nodiscard]] std::shared_ptr<const CalendarAccount> getAccount(const QString&) const override { return nullptr; }
  [[nodiscard]] QList<CalendarCategory> getAllCategories() const override { return {}; }
  [[nodiscard]] std::shared_ptr<const CalendarCategory> getCategory(const QString&,
                                                                    const std::optional<QString>&) const override {
    return nullptr;
  }
  [[nodiscard]] std::optional<QString> getDefaultEnabledCategoryId() const override { return std::nullopt; }
  [[nodiscard]] std::optional<QList<EventReminder>> calendarDefaultReminders(const QString&) const override {
    return std::nullopt;
  }
  bool updateCategory(CalendarCategory, std::optional<bool>, Done) override { return false; }
  [[nodiscard]] QString applyPopupSnapshot(const Json&) override { return {}; }
  [[nodiscard]] ChangeCounter& categoryChanges() override { return _changes; }

 private:
  SharedList<CalendarAccount> _accounts;
  ChangeCounter _changes;
};

}  // namespace

CalendarRegistry& calendarRegistry(Engine& engine) {
  const auto& port = engine.get<EventStorePorts>().registry;
  if (CalendarRegistry* registry = port ? port() : nullptr) return *registry;
  return engine.get<NoCalendarRegistry>();
}

std::optional<CalendarCategoryInfo> calendarCategoryInfo(Engine& engine, const QString& categoryId) {
  const auto& calendars = engine.get<EventStorePorts>().calendars;
  return calendars ? calendars->getCategory(categoryId) : std::nullopt;
}
