#pragma once

#include "calendar/event/calendar_account.h"
#include "calendar/event/event_store_ports.h"
#include "utils/json.h"
#include "utils/shared_list.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ChangeCounter;
class Engine;

// The registry of calendar accounts and their calendars as the calendar's core,
// its screens and its neighbours read it. The accounts' manager (accounts/)
// implements it: the accounts read the calendar's core, so the core names only
// this interface and never the accounts.
class CalendarRegistry {
 public:
  using Done = std::function<void(const QString& error)>;  // empty: success

  static inline const QString defaultAccountId = QStringLiteral("default_account");
  static inline const QString specialAccountId = QStringLiteral("special_account");
  static inline const QString subscriptionAccountId = QStringLiteral("subscription_account");

  virtual ~CalendarRegistry() = default;

  [[nodiscard]] virtual const SharedList<CalendarAccount>& accounts() const = 0;
  [[nodiscard]] virtual std::shared_ptr<const CalendarAccount> getAccount(const QString& id) const = 0;
  [[nodiscard]] virtual QList<CalendarCategory> getAllCategories() const = 0;
  [[nodiscard]] virtual std::shared_ptr<const CalendarCategory> getCategory(
      const QString& id, const std::optional<QString>& accountId = {}) const = 0;
  [[nodiscard]] virtual std::optional<QString> getDefaultEnabledCategoryId() const = 0;
  // The reminders an event of the calendar `categoryId` gets when it has none
  // of its own: the calendar's defaults where its account's kind has them,
  // else none.
  [[nodiscard]] virtual std::optional<QList<EventReminder>> calendarDefaultReminders(const QString& categoryId) const = 0;
  // Stores a changed calendar; false when its account is not registered.
  virtual bool updateCategory(CalendarCategory category, std::optional<bool> previousIsEnabled = std::nullopt,
                              Done done = {}) = 0;
  // Takes the main window's calendars into a popup's registry; the error, else empty.
  [[nodiscard]] virtual QString applyPopupSnapshot(const Json& categories) = 0;
  // Counts every change of the calendars.
  [[nodiscard]] virtual ChangeCounter& categoryChanges() = 0;
};

// The engine's registry (EventStorePorts::registry); an engine whose accounts
// are not installed sees one without accounts or calendars.
[[nodiscard]] CalendarRegistry& calendarRegistry(Engine& engine);

// The calendar of an id through the event store's calendar port; none for an
// unknown id or while no port is installed.
[[nodiscard]] std::optional<CalendarCategoryInfo> calendarCategoryInfo(Engine& engine, const QString& categoryId);
