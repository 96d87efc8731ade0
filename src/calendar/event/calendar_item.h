#pragma once

#include "calendar/event/event_recurrence.h"
#include "utils/heap_optional.h"
#include "utils/optional_argb.h"
#include "utils/optional_text.h"
#include "utils/text_blocks.h"
#include "calendar/event/event_reminder.h"
#include "calendar/event/special_event_data.h"
#include "calendar/event/work_day_rules.h"
#include "sync/sync_item.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class Engine;
namespace Utils {
struct ScheduleRangeOptions;
}

// Raised when a series walk hits its iteration limit.
class RecurrenceLimitError : public std::runtime_error {
 public:
  RecurrenceLimitError() : std::runtime_error("循环日程生成超出最大限制，可能存在死循环，请检查规则！") {}
};

// Where one thread's occurrence copies go, for the series it copies one
// after another (CalendarItem::occurrenceCopiesWith): a block of copies of
// one kind with room left, which serves the next series while it has room
// for all its copies, rather than an allocation (and a lock on a heap that
// the threads share) for each series. A block lives as long as any copy in it.
//
// It keeps the thread's own copies of the values that many of a store's
// items share (their calendar's id, their zones and reminders) for the
// copies it makes: each copy takes a share of each value it holds, an atomic
// step on the value's count, and threads that all stepped the one count of a
// value the store holds would wait on each other for it.
class OccurrenceCopyBlocks final {
 public:
  std::shared_ptr<void> block;
  const void* kind = nullptr;  // the kind of copies the block holds, as its maker tells

  // This thread's copy of a text or a value that items share.
  [[nodiscard]] QString own(const QString& shared);
  [[nodiscard]] HeapOptional<QString> own(const HeapOptional<QString>& shared);
  [[nodiscard]] HeapOptional<QList<EventReminder>> own(const HeapOptional<QList<EventReminder>>& shared);

 private:
  // By the address of the value shared. Few values are shared: past this
  // many of a kind, a value serves as it is.
  static constexpr size_t mostOwned = 32;
  template <class V>
  using Owned = std::vector<std::pair<const void*, V>>;
  Owned<QString> _texts;
  Owned<HeapOptional<QString>> _zones;
  Owned<HeapOptional<QList<EventReminder>>> _reminders;
};

// The fields that the model and the store change when they make an
// occurrence copy of an item of any kind.
struct OccurrenceChanges {
  std::optional<QString> id;
  // One word each: a range query makes these for every occurrence it shows.
  OptionalDateTime start;
  std::optional<QString> startTimezone;
  OptionalDateTime end;
  std::optional<QString> endTimezone;
};

// What puts an item on the calendar: held by every item and by the fields its
// kinds are constructed from.
struct CalendarItemValues {
  QString id;
  QString categoryId;
  QString title;
  OptionalText description;
  // Rarely set, so kept on the heap (see HeapOptional): a loaded item holds a
  // pointer for each instead of the value's room.
  HeapOptional<QString> location;
  OptionalDateTime start;
  OptionalDateTime end;
  // Zones are few and shared by many items: the store's load gives every
  // item of one zone the same value.
  HeapOptional<QString> startTimezone;
  HeapOptional<QString> startTimezoneDefinition;
  HeapOptional<QString> endTimezone;
  HeapOptional<QString> endTimezoneDefinition;
  HeapOptional<EventRecurrence> recurrence;
  HeapOptional<QList<DateTime>> exDates;
  HeapOptional<QList<EventReminder>> reminders;
  HeapOptional<SpecialEventData> specialData;
  // The flags after it sit in the room its own flag leaves: with them the
  // values end a word earlier, and an event fits a heap block 16 bytes smaller.
  [[no_unique_address]] OptionalArgb color;
  bool allDay = false;
  bool star = false;

  bool operator==(const CalendarItemValues&) const = default;
};

// All fields of a calendar item, for the constructors of its kinds.
struct CalendarItemFields : CalendarItemValues {
  // Sync bookkeeping.
  QString remoteId;
  std::optional<DateTime> createdAt;
  std::optional<DateTime> updatedAt;
  std::optional<DateTime> deletedAt;
  SyncStatus syncStatus = SyncStatus::pending;
  int syncRetryCount = 0;
  std::optional<DateTime> lastSyncAttempt;
  std::optional<QString> syncError;
};

// The base of events and to-dos: everything that puts an item on the calendar.
class CalendarItem : public SyncItem, public CalendarItemValues {
 public:
  virtual ~CalendarItem() = default;

  // --- overridable ---
  [[nodiscard]] virtual Json toJson() const;
  [[nodiscard]] virtual Json toJsonSimple() const;
  [[nodiscard]] virtual QString getDynamicTitle(std::optional<int> year = std::nullopt) const;
  [[nodiscard]] virtual std::optional<QList<EventReminder>> notificationReminders() const { return reminders; }
  // A copy of the same kind with the occurrence fields replaced.
  [[nodiscard]] virtual std::shared_ptr<CalendarItem> copyItemWith(const OccurrenceChanges& changes) const = 0;
  // The occurrence copies of a series, one per element of `changes`, in its
  // order, into `into` (emptied first): each as copyItemWith makes it, less
  // the repeat rule (an occurrence has none of its own). The ids of
  // `changes` may move into the copies. A range query asks for the
  // occurrences of a series at once; with `blocks`, the copies may go into
  // blocks that the copies of other series share.
  virtual void occurrenceCopiesWith(std::vector<OccurrenceChanges>& changes,
                                    std::vector<std::shared_ptr<CalendarItem>>& into,
                                    OccurrenceCopyBlocks* blocks) const;
  virtual void updateCachedFields() {}

  // --- zones ---
  [[nodiscard]] std::optional<QString> effectiveEndTimezone() const;
  [[nodiscard]] std::optional<QString> effectiveEndTimezoneDefinition() const;
  [[nodiscard]] std::optional<QString> timezoneDefinitionFor(const std::optional<QString>& zoneId) const;
  // The same three as texts of the item's own fields, read in place (an
  // empty text for none): a range query reads them for every series it
  // expands, on several threads, and a copy of a text that many events share
  // is an atomic step on its count, which those threads all step.
  [[nodiscard]] const QString& effectiveEndTimezoneText() const;
  [[nodiscard]] const QString& effectiveEndTimezoneDefinitionText() const;
  [[nodiscard]] const QString& timezoneDefinitionTextFor(const QString& zoneId) const;
  [[nodiscard]] bool isBirthday() const;
  [[nodiscard]] bool usesDateOnlyTime() const { return allDay && !isBirthday(); }
  [[nodiscard]] bool isLunar() const { return specialData && specialData->isLunar; }

  // The start as stored for the row: a date, or the wall clock of its zone.
  [[nodiscard]] std::optional<DateTime> startWallClock() const;
  [[nodiscard]] std::optional<DateTime> endWallClock() const;

  // --- occurrences ---
  [[nodiscard]] std::optional<Duration> recurrenceDuration() const;
  [[nodiscard]] std::optional<DateTime> endForOccurrence(const DateTime& occurrenceStart) const;
  [[nodiscard]] DateTime occurrenceStartForDate(const DateTime& date) const;
  [[nodiscard]] QString getEventInstanceId(const DateTime& date) const;
  [[nodiscard]] bool isSeriesInstance() const { return id.contains(QLatin1String("__")); }
  [[nodiscard]] bool isSeriesMaster() const { return !isSeriesInstance(); }

  // Start instants of the occurrences other than the first, up to rangeEnd,
  // whose day is not before rangeStart's day. Throws RecurrenceLimitError.
  // `workState` is the statutory work-day table (empty: ordinary weeks).
  [[nodiscard]] QList<DateTime> generateAllOccurrences(const DateTime& rangeEnd, const DateTime& rangeStart,
                                                       const WorkStateLookup& workState = {}) const;
  // As generateAllOccurrences, but a walk that hits the iteration limit gives
  // the occurrences found so far and logs the series, so one bad rule cannot
  // blank a whole range query.
  [[nodiscard]] QList<DateTime> generateOccurrencesSafely(const DateTime& rangeEnd, const DateTime& rangeStart,
                                                          const WorkStateLookup& workState = {}) const;
  // The same into `into` (emptied first), whose room serves again: a thread
  // of a range query walks its series one after another into one list.
  void generateOccurrencesSafely(const DateTime& rangeEnd, const DateTime& rangeStart, const WorkStateLookup& workState,
                                 QList<DateTime>& into) const;
  // The kept RDATE lines of an imported rule as the series has them now:
  // only the dates it still shows (see IcsRuleExpansion::currentRdateLines).
  [[nodiscard]] QStringList currentRdateLines() const;
  // `rule` (this series' rule, or the rule of a part of it) with only the
  // kept listed dates this series shows: none before its start, and, for a
  // part that ends before `cutDay` (a date of the start zone), none from
  // that day on; a cut ends the RRULE by its until or count, which do not
  // end listed dates.
  [[nodiscard]] EventRecurrence withShownListedDates(const EventRecurrence& rule,
                                                     const std::optional<DateTime>& cutDay = std::nullopt) const;
  // Whether a date may carry an occurrence under the rule's filters and the
  // start zone's clock.
  [[nodiscard]] bool matchesRecurrenceDateFilter(const DateTime& date, bool includeSkip = true,
                                                 const WorkStateLookup& workState = {}) const;

  static std::optional<QList<DateTime>> shiftExDatesForRecurrenceSplit(const std::optional<QList<DateTime>>& exDates,
                                                                        FrequencyType frequency, int interval,
                                                                        const DateTime& newAnchor,
                                                                        const DateTime& reference,
                                                                        const DateTime& cutOff);

  // The special data of an item moved to a new start (lunar data follows the
  // new lunar date).
  static std::optional<SpecialEventData> reanchorLunarSpecialData(const std::optional<SpecialEventData>& data,
                                                                  const std::optional<DateTime>& newStart,
                                                                  const std::optional<DateTime>& newEnd = std::nullopt);

  // A to-do (the to-do store's kind) rather than an event.
  [[nodiscard]] virtual bool isTodoItem() const { return false; }

  // --- completion: only items that can be done (to-dos) override these ---
  // The whole item is done; a done item schedules no notifications.
  [[nodiscard]] virtual bool isItemCompleted() const { return false; }
  // The occurrence that starts on `date` (the start when none) is done.
  [[nodiscard]] virtual bool isCompletedInstance(const std::optional<DateTime>& date = std::nullopt) const {
    return false;
  }

  // --- display texts (calendar_item_display.cpp) ---
  // The "when" of the item; empty without a start.
  [[nodiscard]] QString formatDisplayScheduleRange(Engine& engine) const;
  // Lunar items show lunar date labels and their clock times as stored;
  // solar ones the shared range formatter's text.
  [[nodiscard]] static QString formatDisplayScheduleRangeForValues(Engine& engine, const DateTime& start,
                                                                   const DateTime& end, bool allDay, bool lunar,
                                                                   const Utils::ScheduleRangeOptions& zones);
  // "农历2025年正月初一 周三"; empty when the lunar engine cannot place the date.
  [[nodiscard]] static QString formatLunarDateLabel(const DateTime& date);
  // Finds the stored master of a series by its id (none when unknown).
  using SeriesMasterLookup = std::function<std::shared_ptr<const CalendarItem>(const QString& masterId)>;
  // The repeat rule in words, "单次" without one. An occurrence copy without a
  // rule of its own describes its master's, from the master's start.
  [[nodiscard]] QString getRecurrenceDescription(const SeriesMasterLookup& findMaster) const;

  bool operator==(const CalendarItem&) const = default;

 protected:
  explicit CalendarItem(CalendarItemFields&& fields);
  explicit CalendarItem(const CalendarItemFields& fields) : CalendarItem(CalendarItemFields(fields)) {}
  CalendarItem(const CalendarItem&) = default;
  CalendarItem& operator=(const CalendarItem&) = default;
  CalendarItem(CalendarItem&&) = default;
  CalendarItem& operator=(CalendarItem&&) = default;

  [[nodiscard]] CalendarItemFields itemFields() const;

 private:
  void walkOccurrences(const DateTime& rangeEnd, const DateTime& rangeStart, const WorkStateLookup& workState,
                       bool throwAtLimit, QList<DateTime>& out) const;
  [[nodiscard]] QList<DateTime> generateLunarOccurrences(const DateTime& rangeEnd, const DateTime& rangeStart,
                                                         const WorkStateLookup& workState) const;
  [[nodiscard]] const HeapOptional<QString>* definitionFieldFor(const QString& zoneId) const;
};

// The ids of a series' occurrences, each as getEventInstanceId gives it,
// with what they share (the series' id, and whether it stands for one
// occurrence already) read once: a range query makes one per occurrence it
// shows. Keeps a reference to the series, which must outlive it.
//
// The texts of up to `idsPerBlock` ids share a heap block (TextBlocks): a
// query that shows thousands of occurrences makes one allocation per series,
// not one per id. Given blocks, the ids go into those, shared with the ids
// of other series: a thread that expands many series writes all their ids
// into a few blocks of its own (each allocation of a query's threads takes a
// lock on a heap that they share).
class OccurrenceIdMaker final {
 public:
  explicit OccurrenceIdMaker(const CalendarItem& series, qsizetype idsPerBlock = 1);
  OccurrenceIdMaker(const CalendarItem& series, TextBlocks& blocks);
  OccurrenceIdMaker(const OccurrenceIdMaker&) = delete;
  OccurrenceIdMaker& operator=(const OccurrenceIdMaker&) = delete;
  [[nodiscard]] QString operator()(const DateTime& date);

 private:
  const QString& _id;
  bool _keepsId = false;
  TextBlocks _ownBlocks;
  TextBlocks& _blocks;
  // The last date written, as a day number and its fields: a series' dates
  // come in order, mostly within one month of the last.
  qint64 _lastDay = 0;
  DateTime::Civil _lastCivil{1970, 1, 1};
};

// Same calendar day, each value read in its own kind.
[[nodiscard]] inline bool isSameDay(const DateTime& a, const DateTime& b) { return a.isSameDate(b); }

struct OverlapZones {
  std::optional<QString> startATz;
  std::optional<QString> startATzDefinition;
  std::optional<QString> endATz;
  std::optional<QString> endATzDefinition;
  bool strict = false;
};
[[nodiscard]] bool isOverlap(const DateTime& startA, const DateTime& endA, const DateTime& startB,
                             const DateTime& endB, const OverlapZones& options = {});

// A new random UUID (version 4), lower-case.
[[nodiscard]] QString newItemId();
