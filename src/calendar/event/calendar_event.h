#pragma once

#include "settings/calendar_event_color_mode.h"
#include "calendar/event/calendar_item.h"
#include "ics/format/ics_component.h"
#include "utils/rare_fields.h"

#include <QHash>

#include <functional>
#include <memory>

class CalendarEvent;

// Looks up the default reminders of an event's calendar: non-empty only for
// Google calendars (the account service answers it).
using CategoryDefaultReminders = std::function<std::optional<QList<EventReminder>>(const QString& categoryId)>;

// All constructor fields of an event.
struct CalendarEventFields : CalendarItemFields {
  QString icsUid;
  QString etag;
  QString recurrenceId;
  std::optional<DateTime> recurrenceIdDate;
  std::optional<QString> googleSyncedRecurrenceFingerprint;
  bool hasLocalReminderOverride = false;
  bool isDraft = false;
  std::optional<int> anniversaryDays;
  std::optional<QString> anniversarySourceId;
};

// Raised by CalendarEvent::fromJson on a row it cannot read.
class EventFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A calendar event: the row of events.db and the unit of sync and exchange.
class CalendarEvent final : public CalendarItem {
 public:
  // First, so that it fills the room the item's last fields leave before the
  // next pointer (an event is 8 bytes smaller, a heap block 16).
  bool isDraft = false;  // memory only

  CalendarEvent() : CalendarEvent(CalendarEventFields{}) {}
  // The fields move in: a load makes each event from fields it made for it.
  explicit CalendarEvent(CalendarEventFields&& fields);
  explicit CalendarEvent(const CalendarEventFields& fields) : CalendarEvent(CalendarEventFields(fields)) {}

  // The row and sync form (thirty keys).
  [[nodiscard]] Json toJsonFull() const;
  // Tolerant decoder of rows, sync payloads and snapshots. Throws
  // EventFormatError (or the sub-records' errors) on malformed values.
  static CalendarEvent fromJson(const Json& map);

  // Fields left out (nullopt) keep their value. A new zone without a
  // definition clears the old zone's definition.
  struct Changes {
    std::optional<QString> id, categoryId, title, description, location;
    std::optional<DateTime> start;
    std::optional<QString> startTimezone, startTimezoneDefinition;
    std::optional<DateTime> end;
    std::optional<QString> endTimezone, endTimezoneDefinition;
    std::optional<bool> allDay;
    std::optional<EventRecurrence> recurrence;
    std::optional<QList<DateTime>> exDates;
    std::optional<QList<EventReminder>> reminders;
    std::optional<quint32> color;
    std::optional<SpecialEventData> specialData;
    std::optional<bool> star;
    std::optional<QString> remoteId;
    std::optional<DateTime> createdAt, updatedAt, deletedAt;
    std::optional<SyncStatus> syncStatus;
    std::optional<int> syncRetryCount;
    std::optional<DateTime> lastSyncAttempt;
    std::optional<QString> syncError;
    std::optional<QString> icsUid, etag, recurrenceId;
    std::optional<DateTime> recurrenceIdDate;
    std::optional<QString> googleSyncedRecurrenceFingerprint;
    std::optional<bool> hasLocalReminderOverride, isDraft;
  };
  [[nodiscard]] CalendarEvent copyWith(const Changes& changes) const;
  [[nodiscard]] std::shared_ptr<CalendarItem> copyItemWith(const OccurrenceChanges& changes) const override;
  void occurrenceCopiesWith(std::vector<OccurrenceChanges>& changes, std::vector<std::shared_ptr<CalendarItem>>& into,
                            OccurrenceCopyBlocks* blocks) const override;

  // The event's reminders, or its Google calendar's defaults when it has
  // none of its own and no local override.
  [[nodiscard]] std::optional<QList<EventReminder>> notificationRemindersWith(
      const CategoryDefaultReminders& categoryDefaults) const;

  [[nodiscard]] QString getDynamicTitle(std::optional<int> year = std::nullopt) const override;
  [[nodiscard]] bool isAnniversaryMilestone() const {
    return _rareEvent.get().anniversaryDays.has_value() || id.contains(QLatin1String("__milestone_"));
  }

  // Minutes by which a reminder precedes the item's start (negative after
  // it), or nullopt when not a whole number of minutes or not computable.
  static std::optional<qint64> reminderMinutesBeforeStart(const CalendarItem& item, const EventReminder& reminder);

  // --- anniversary milestones ---
  // The virtual milestone events of an enabled anniversary (empty for every
  // other event), created and updated at `now`. Never stored or synced.
  [[nodiscard]] QList<CalendarEvent> anniversaryMilestones(const DateTime& now) const;
  // Drops the milestone of `days` from an anniversary's settings; false when
  // there is none (or this is no anniversary).
  bool removeAnniversaryMilestone(int days);
  // Whether the milestones carry reminders.
  [[nodiscard]] bool hasAnniversaryReminders() const;
  // Whether an anniversary keeps its yearly repeat (true for other events).
  [[nodiscard]] bool annualAnniversaryEnabled() const;

  // --- Outlook ---
  // The Microsoft Graph event body of an item. `localZone` (the engine's
  // local zone id) stands in for zones the item leaves empty; `today` is the
  // range start of a repeat rule on an item without a start. An imported
  // rule kept as text goes out as the Graph pattern that holds it exactly,
  // else as its nearest plain rule: a sender checks outlookRecurrenceProblem
  // first and does not send a series Outlook would show differently.
  [[nodiscard]] static Json calendarEvent2Outlook(const CalendarItem& item, const QString& localZone,
                                                  const DateTime& today);
  // Why Outlook cannot hold an item's repeat rule as it is (listed RDATE
  // dates, a rule no Graph pattern expresses), for the sender to report
  // instead of writing a series with other occurrences; nullopt when it can.
  [[nodiscard]] static std::optional<QString> outlookRecurrenceProblem(const CalendarItem& item);

  // --- ICS ---
  // A complete calendar text with this one VEVENT, its VTIMEZONEs and one
  // VALARM per reminder. `now` is the DTSTAMP (the current time when absent);
  // `zonesFrom` the earliest instant the VTIMEZONEs serve (the event's start
  // when absent).
  [[nodiscard]] QString calendarEvent2Ics(const std::optional<QString>& organizer = std::nullopt,
                                          const QString& prodId = QStringLiteral("-//Tavuri//EN"),
                                          const std::optional<DateTime>& now = std::nullopt,
                                          const std::optional<DateTime>& zonesFrom = std::nullopt) const;

  // One event from one tokenized VEVENT with its raw text; nullopt for other
  // components and for events without a title or a readable start. An RRULE
  // that is no rule raises IcsRuleRejected; a rule part that cannot be used
  // is left out with a line in `problems`. `masterAllDay`: the series this override belongs to is
  // all-day, so its recurrence ids and excluded dates are dates.
  static std::optional<CalendarEvent> ics2CalendarEvent(const IcsComponent& component,
                                                        const std::optional<QString>& fallbackZone,
                                                        const std::optional<QString>& rawBlock,
                                                        const std::optional<QString>& masterStartZone,
                                                        const QHash<QString, QString>& definitions,
                                                        bool masterAllDay = false, QStringList* problems = nullptr);

  // Set on few events and read rarely: read and written one by one, kept in
  // one block (see RareFields).
  [[nodiscard]] QString icsUid() const { return _rareEvent.get().icsUid; }
  [[nodiscard]] QString etag() const { return _rareEvent.get().etag; }
  [[nodiscard]] QString recurrenceId() const { return _rareEvent.get().recurrenceId; }  // memory only
  [[nodiscard]] std::optional<DateTime> recurrenceIdDate() const {  // memory only
    return _rareEvent.get().recurrenceIdDate;
  }
  [[nodiscard]] std::optional<QString> googleSyncedRecurrenceFingerprint() const {
    return _rareEvent.get().googleSyncedRecurrenceFingerprint;
  }
  [[nodiscard]] std::optional<int> anniversaryDays() const {  // memory only: virtual milestones
    return _rareEvent.get().anniversaryDays;
  }
  [[nodiscard]] std::optional<QString> anniversarySourceId() const {  // memory only
    return _rareEvent.get().anniversarySourceId;
  }
  void setIcsUid(QString value) { _rareEvent.set(&RareEvent::icsUid, std::move(value)); }
  void setEtag(QString value) { _rareEvent.set(&RareEvent::etag, std::move(value)); }
  void setRecurrenceId(QString value) { _rareEvent.set(&RareEvent::recurrenceId, std::move(value)); }
  void setRecurrenceIdDate(std::optional<DateTime> value) {
    _rareEvent.set(&RareEvent::recurrenceIdDate, std::move(value));
  }
  void setGoogleSyncedRecurrenceFingerprint(std::optional<QString> value) {
    _rareEvent.set(&RareEvent::googleSyncedRecurrenceFingerprint, std::move(value));
  }
  void setAnniversaryDays(std::optional<int> value) { _rareEvent.set(&RareEvent::anniversaryDays, value); }
  void setAnniversarySourceId(std::optional<QString> value) {
    _rareEvent.set(&RareEvent::anniversarySourceId, std::move(value));
  }
  // Whether the event's own reminders (none included) replace its calendar's defaults.
  [[nodiscard]] bool hasLocalReminderOverride() const { return _rareEvent.get().hasLocalReminderOverride; }
  void setHasLocalReminderOverride(bool value) { _rareEvent.set(&RareEvent::hasLocalReminderOverride, value); }

  bool operator==(const CalendarEvent&) const = default;

 private:
  struct RareEvent {
    QString icsUid;
    QString etag;
    QString recurrenceId;
    std::optional<DateTime> recurrenceIdDate;
    std::optional<QString> googleSyncedRecurrenceFingerprint;
    std::optional<int> anniversaryDays;
    std::optional<QString> anniversarySourceId;
    bool hasLocalReminderOverride = false;
    bool operator==(const RareEvent&) const = default;
    [[nodiscard]] bool isEmpty() const {
      return icsUid.isEmpty() && etag.isEmpty() && recurrenceId.isEmpty() && !recurrenceIdDate &&
             !googleSyncedRecurrenceFingerprint && !anniversaryDays && !anniversarySourceId &&
             !hasLocalReminderOverride;
    }
  };

  [[nodiscard]] CalendarEventFields fields() const;

  RareFields<RareEvent> _rareEvent;
};
