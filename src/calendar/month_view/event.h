#pragma once

#include "calendar/event/event_recurrence.h"
#include "calendar/event/special_event_data.h"
#include "time/date_time.h"
#include "utils/heap_optional.h"
#include "utils/optional_text.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CalendarEvent;
class CalendarItem;
struct CalendarItemValues;
class Engine;
class EventManager;

// Declared order decides the tie-break of Event::compareTo.
enum class EventType { event = 0, todo = 1 };
[[nodiscard]] QString eventTypeText(EventType type);  // "EventType.event"

// The display form of one calendar entry in the calendar views: a stored event
// or one occurrence of a series, a to-do, or a virtual item of another feature
// (holiday, solar term, note …). An empty id marks a grid's synthetic "more"
// entry. Only `start` and `end` change after construction (a resize or a drop
// writes the new times before the entry is converted back).
//
// A month grid holds one per item of its six weeks, tens of thousands with a
// large store: the members most entries leave empty take a pointer each (and
// share the item's value) instead of their room.
struct Event {
  QString id;
  QString title;
  OptionalText desc;
  HeapOptional<QString> location;
  DateTime start;               // local wall clock; all-day: midnight of the first day
  std::optional<DateTime> end;  // converted like start
  std::optional<quint32> color; // ARGB
  // Side by side, the three take one word.
  bool fullDay = false;
  bool isCompleted = false;
  EventType eventType = EventType::event;
  HeapOptional<SpecialEventData> specialData;
  HeapOptional<EventRecurrence> recurrence;
  OptionalText categoryId;

  static constexpr const char* rangePreviewId = "__month_range_selection_preview__";

  // A grid's "more" entry: "  +N项", transparent, starting now.
  [[nodiscard]] static Event more(int hiddenCount, const DateTime& now);

  // Natural order: start day, reaches past its first day, all-day, start, type, id.
  [[nodiscard]] int compareTo(const Event& other) const;
  // What that order works out of an entry beyond its fields, once: a sort of
  // thousands of entries compares these instead of working out days each time.
  struct OrderKey {
    DateTime day;         // the start's day (local midnight)
    bool reachesPastDay;  // ends after that day
  };
  [[nodiscard]] OrderKey orderKey() const;
  [[nodiscard]] static int compare(const Event& a, const OrderKey& ka, const Event& b, const OrderKey& kb);
  // Whole days from the start date to the end date; 0 without an end.
  [[nodiscard]] int getDurationInDays() const;
  // The last day the entry's bar covers in the month grid (local midnight).
  [[nodiscard]] DateTime getMonthViewVisibleEndDate() const;
  // Days the bar covers after its first day.
  [[nodiscard]] int getMonthViewDurationInDays() const;
  // Whether the entry may be moved or resized by dragging. `categoryWritable`
  // answers whether an event's calendar accepts changes (none: all do).
  [[nodiscard]] bool isDraggable(const std::function<bool(const QString&)>& categoryWritable = {}) const;

  bool operator==(const Event&) const = default;
};

// Day-span rules of the month grid, over an entry's start, end and all-day flag.
[[nodiscard]] bool hasExclusiveMidnightEnd(const DateTime& start, const std::optional<DateTime>& end, bool fullDay);
[[nodiscard]] DateTime getVisibleEndDateForMonthView(const DateTime& start, const std::optional<DateTime>& end,
                                                     bool fullDay);
[[nodiscard]] int getVisualDurationInDaysForMonthView(const DateTime& start, const std::optional<DateTime>& end,
                                                      bool fullDay);

// Builds the display form of stored and virtual items.
class EventConverter final {
 public:
  // The colour of a calendar category (none: no such category or no colour).
  using CategoryColor = std::function<std::optional<quint32>(const QString& categoryId)>;
  // `item` is one item of a range query: occurrences are already expanded.
  [[nodiscard]] static Event toEvent(const CalendarItem& item, const CategoryColor& categoryColor = {});
  // Writes a display form's times and all-day flag into a copy of the stored
  // values: timed times go back into the item's own zones; an all-day entry is
  // kept as dates at 00:00 without zones.
  static void applyDisplayTimes(Engine& engine, CalendarItemValues& stored, const Event& shown);
  // The colours of the engine's calendar categories.
  [[nodiscard]] static CategoryColor categoryColours(Engine& engine);
  // Whether a calendar accepts changes made by dragging: unknown calendars are
  // not refused; a known one must be writable.
  [[nodiscard]] static bool categoryWritable(Engine& engine, const QString& categoryId);

  // The view-model of an item as the engine shows it: timed items moved from
  // their own zones into the local one (unless `convertTz` is false), all-day
  // items kept on their dates, the calendar's colour before the item's own.
  [[nodiscard]] static Event toEvent(Engine& engine, const CalendarItem& item, bool convertTz = true);
  // The same with the calendars' colours from `categoryColor` (a list
  // converting thousands of items asks once per calendar).
  [[nodiscard]] static Event toEvent(Engine& engine, const CalendarItem& item, const CategoryColor& categoryColor,
                                     bool convertTz = true);
  // The stored event with the view-model's edits (times back into the event's
  // own zones; its stored colour kept), or a new unsaved event for an unknown id.
  [[nodiscard]] static std::shared_ptr<CalendarEvent> toCalendarEvent(Engine& engine, EventManager& manager,
                                                                      const Event& event);
  // As above, with an all-day item's dates made date-only for an editor.
  [[nodiscard]] static std::shared_ptr<CalendarEvent> toEditableCalendarEvent(Engine& engine, EventManager& manager,
                                                                              const Event& event);
  // A view-model's times back in the stored item's own zones (the local zone
  // for an item not stored yet), as the conversions above write them.
  struct StoredTimes {
    DateTime start;
    std::optional<DateTime> end;
  };
  [[nodiscard]] static StoredTimes storedTimes(Engine& engine, const CalendarItem* stored, const Event& event);
  // Puts an editable item's all-day dates back to plain dates.
  static void makeAllDayDatesPlain(CalendarItem& item, const Event& event);
  // The view-models of one day, or of a range, in display order.
  [[nodiscard]] static QList<Event> fetchForDay(Engine& engine, EventManager& manager, const DateTime& day);
  [[nodiscard]] static QList<Event> fetchForRange(Engine& engine, EventManager& manager, const DateTime& from,
                                                  const DateTime& to);
  using ItemLoader = std::function<QList<std::shared_ptr<CalendarItem>>(const DateTime& from, const DateTime& to)>;
  // Puts view-models into display order, as the fetches give them.
  static void sortInDisplayOrder(QList<Event>& events);
  [[nodiscard]] static QList<Event> fetchForRangeWithCallback(Engine& engine, const ItemLoader& loader,
                                                              const DateTime& from, const DateTime& to);
};
