#include "calendar/event/calendar_event.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QUuid>

#include <random>

using namespace std::chrono_literals;

namespace {

CalendarEvent fullEvent() {
  CalendarEventFields f;
  f.id = QStringLiteral("abc");
  f.categoryId = QStringLiteral("cat");
  f.title = QStringLiteral("复盘, \"季度\"");
  f.description = QStringLiteral("line1\nline2");
  f.location = QStringLiteral("上海");
  f.start = DateTime::local(2025, 3, 3, 9, 0);
  f.startTimezone = QStringLiteral("Asia/Tokyo");
  f.end = DateTime::local(2025, 3, 3, 11, 0);
  f.endTimezone = QStringLiteral("Asia/Shanghai");
  f.recurrence = EventRecurrence(FrequencyType::weekly, {.byWeekdays = QList<Weekday>{Weekday::mo}, .count = 5});
  f.exDates = QList<DateTime>{DateTime::local(2025, 3, 10, 9, 0)};
  f.reminders = QList<EventReminder>{EventReminder(ReminderTrigger::relative(10min, ReminderTriggerType::beforeStart),
                                                   ReminderAction::notification)};
  f.color = 0xFF3366CCu;
  f.star = true;
  f.remoteId = QStringLiteral("r1");
  f.createdAt = DateTime::utc(2025, 1, 1, 8);
  f.updatedAt = DateTime::utc(2025, 1, 2, 8);
  f.syncStatus = SyncStatus::synced;
  f.syncRetryCount = 2;
  f.syncError = QStringLiteral("boom");
  f.icsUid = QStringLiteral("uid-1");
  f.etag = QStringLiteral("\"e1\"");
  f.googleSyncedRecurrenceFingerprint = QStringLiteral("fp");
  f.hasLocalReminderOverride = true;
  f.specialData = SpecialEventData(SpecialEventType::countdown);
  return CalendarEvent(f);
}

}  // namespace

TEST(CalendarEvent, RowHasThirtyKeysAndRoundTrips) {
  const CalendarEvent e = fullEvent();
  const Json row = e.toJsonFull();
  EXPECT_EQ(row.size(), 30u);
  EXPECT_EQ(row["star"], 1);
  EXPECT_EQ(row["allDay"], 0);
  EXPECT_TRUE(row["recurrence"].is_string());
  EXPECT_TRUE(json::parse(QString::fromStdString(row["recurrence"].get<std::string>()))->is_object());
  const CalendarEvent back = CalendarEvent::fromJson(*json::parse(json::dump(row)));
  EXPECT_EQ(back.toJsonFull(), row);
  EXPECT_EQ(back, e);
}

// The rarely set fields live in one shared block: an event that sets one
// and empties it again equals one that never set it, and copies that write
// their own leave the original as it was.
TEST(CalendarEvent, RareFieldsCompareByValue) {
  const CalendarEvent plain = CalendarEvent::fromJson(fullEvent().toJsonFull());
  CalendarEvent edited = plain;
  edited.setEtag(QStringLiteral("\"e2\""));
  edited.setDeletedAt(DateTime::utc(2025, 2, 1));
  EXPECT_NE(edited, plain);
  EXPECT_EQ(plain.etag(), QStringLiteral("\"e1\""));
  EXPECT_FALSE(plain.deletedAt());
  edited.setEtag(plain.etag());
  edited.setDeletedAt(std::nullopt);
  EXPECT_EQ(edited, plain);

  CalendarEventFields fields;
  fields.id = QStringLiteral("x");
  CalendarEvent bare(fields);
  const CalendarEvent never = bare;
  bare.setIcsUid(QStringLiteral("uid-2"));
  bare.setSyncError(QStringLiteral("boom"));
  bare.setIcsUid({});
  bare.setSyncError(std::nullopt);
  EXPECT_EQ(bare, never);
  EXPECT_EQ(bare.toJsonFull(), never.toJsonFull());
}

// New items get random UUIDs without braces; more ids than one batch of
// random bytes holds, none repeated.
TEST(CalendarEvent, NewIdsAreDistinctRandomUuids) {
  QSet<QString> seen;
  for (int i = 0; i < 1000; ++i) {
    const QString id = CalendarEvent(CalendarEventFields{}).id;
    ASSERT_EQ(id.size(), 36) << id.toStdString();
    const QUuid uuid = QUuid::fromString(id);
    ASSERT_FALSE(uuid.isNull()) << id.toStdString();
    EXPECT_EQ(uuid.version(), QUuid::Random) << id.toStdString();
    EXPECT_EQ(uuid.variant(), QUuid::DCE) << id.toStdString();
    EXPECT_EQ(uuid.toString(QUuid::WithoutBraces), id);
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000);
}

TEST(CalendarEvent, DecoderRules) {
  const auto decode = [](const char* text) { return CalendarEvent::fromJson(*json::parse(QByteArray(text))); };
  const CalendarEvent noId = decode(R"({"title":"x"})");
  EXPECT_EQ(noId.id.size(), 36);
  EXPECT_NE(noId.id, decode(R"({"title":"x"})").id);
  EXPECT_FALSE(noId.createdAt);
  EXPECT_FALSE(decode(R"({"star":true})").star);
  EXPECT_TRUE(decode(R"({"star":1})").star);
  EXPECT_TRUE(decode(R"({"allDay":true})").allDay);
  EXPECT_TRUE(decode(R"({"allDay":1})").allDay);
  EXPECT_FALSE(decode(R"({"allDay":"1"})").allDay);
  EXPECT_EQ(decode(R"({"color":4281545523})").color, decode(R"({"color":"4281545523"})").color);
  EXPECT_FALSE(decode(R"({"color":"blue"})").color);
  EXPECT_EQ(decode(R"({"exDates":"[\"2025-01-01T09:00:00.000\",\"nope\"]"})").exDates->size(), 1);
  const CalendarEvent anniversary = decode(R"({"categoryId":"default_category_anniversary"})");
  ASSERT_TRUE(anniversary.specialData);
  EXPECT_EQ(anniversary.specialData->type, SpecialEventType::anniversary);
  EXPECT_EQ(anniversary.specialData->originYear, 0);
  EXPECT_EQ(decode(R"({"categoryId":"default_category_anniversary","specialData":{"type":3}})").specialData->type,
            SpecialEventType::countdown);
  EXPECT_THROW(decode(R"({"title":5})"), EventFormatError);
  EXPECT_THROW(decode(R"({"syncStatus":"1"})"), EventFormatError);
  EXPECT_THROW(decode(R"({"syncStatus":9})"), std::out_of_range);
  EXPECT_THROW(decode(R"({"recurrence":"{broken"})"), EventFormatError);
  EXPECT_THROW(decode(R"({"reminders":"{}"})"), EventFormatError);
  // An empty reminder list is not written and reads back as none.
  CalendarEventFields f;
  f.reminders = QList<EventReminder>{};
  const Json row = CalendarEvent(f).toJsonFull();
  EXPECT_FALSE(row.contains("reminders"));
  EXPECT_EQ(row["remoteId"], "");
  EXPECT_FALSE(CalendarEvent::fromJson(row).reminders);
}

// The texts the stored-date tests read: the forms rows hold, near misses,
// and texts that share a day or a whole text with others.
const char* const kStoredDateTexts[] = {
    "2025-05-05",
    "2025-05-05Z",
    "2025-05-05T09:00:00",
    "2025-05-05T09:00:00Z",
    "2025-05-05T09:00:00.250",
    "2025-05-05T09:00:00.250Z",
    "2025-05-05T09:00:00.123456",
    "2025-05-05T09:00:00.123456Z",
    "2025-05-05T23:59:59.999",
    "2025-05-06T09:00:00.000",
    "1969-12-31T23:59:59.999",
    "2024-02-29T00:00:00.000",
    "2025-02-29T00:00:00.000",
    "2025-13-01T00:00:00.000",
    "2025-05-05T24:00:00.000",
    "2025-05-05T09:60:00.000",
    "2025-05-05T09:00:60.000",
    "2025-05-05t09:00:00.000",
    "2025-05-05 09:00:00.000",
    " 2025-05-05T09:00:00.000",
    "2025-05-05T09:00:00.000 ",
    "2025-05-05T09:00:00.1234567",
    "2025-05-05T09:00:00.000+08:00",
    "20250505T090000",
    "2025-5-05",
    "2O25-05-05",
    "2025-05-/5",
    "2025-05-05T09:0:00.000",
    "2025-05-05T09:00:00.12:",
    "not a date",
};

// Stored dates are read by a short path for the forms rows hold; every text
// must come out as the general ISO reader reads it, near misses included.
TEST(CalendarEvent, StoredDatesReadAsTheIsoReaderDoes) {
  for (const char* text : kStoredDateTexts) {
    Json row = Json::object();
    row["createdAt"] = text;
    EXPECT_EQ(CalendarEvent::fromJson(row).createdAt, DateTime::parseIso8601(QString::fromLatin1(text))) << text;
  }
}

// A row's dates are read as each would be alone, whatever the row's other
// dates are: the same text, the same day, or a text that did not read.
TEST(CalendarEvent, StoredDatesOfOneRowReadEachAsAlone) {
  for (const char* created : kStoredDateTexts) {
    for (const char* updated : kStoredDateTexts) {
      Json row = Json::object();
      row["createdAt"] = created;
      row["updatedAt"] = updated;
      row["start"] = created;
      row["end"] = updated;
      const CalendarEvent event = CalendarEvent::fromJson(row);
      EXPECT_EQ(event.createdAt, DateTime::parseIso8601(QString::fromLatin1(created))) << created << " / " << updated;
      EXPECT_EQ(event.updatedAt, DateTime::parseIso8601(QString::fromLatin1(updated))) << created << " / " << updated;
      Json start = Json::object(), end = Json::object();
      start["start"] = created;
      end["end"] = updated;
      EXPECT_EQ(event.start, CalendarEvent::fromJson(start).start) << created << " / " << updated;
      // An end that does not read is the start.
      const std::optional<DateTime> endAlone = CalendarEvent::fromJson(end).end;
      EXPECT_EQ(event.end, endAlone ? endAlone : event.start) << created << " / " << updated;
    }
  }
}

TEST(CalendarEvent, AllDayAndBirthdayStorage) {
  CalendarEventFields f;
  f.allDay = true;
  f.start = DateTime::local(2024, 5, 1, 15, 30);
  const CalendarEvent allDay(f);
  EXPECT_EQ(*allDay.start, DateTime::local(2024, 5, 1));
  EXPECT_EQ(*allDay.end, DateTime::local(2024, 5, 1));
  f.specialData = SpecialEventData(SpecialEventType::birthday);
  const CalendarEvent birthday(f);
  EXPECT_EQ(*birthday.start, DateTime::local(2024, 5, 1, 15, 30));
  EXPECT_EQ(*birthday.end, *birthday.start);
  EXPECT_EQ(CalendarEvent::fromJson(birthday.toJsonFull()).start, birthday.start);
}

TEST(CalendarEvent, CopyWithZonesAndMilestones) {
  CalendarEvent e = fullEvent();
  e.startTimezoneDefinition = QStringLiteral("BEGIN:VTIMEZONE...");
  EXPECT_FALSE(e.copyWith({.startTimezone = QStringLiteral("Europe/Paris")}).startTimezoneDefinition);
  EXPECT_TRUE(e.copyWith({.startTimezone = QStringLiteral("Asia/Tokyo")}).startTimezoneDefinition);
  EXPECT_EQ(e.copyWith({.description = std::nullopt}).description, e.description);
  e.setAnniversaryDays(100);
  EXPECT_TRUE(e.copyWith({.title = QStringLiteral("x")}).isAnniversaryMilestone());
  EXPECT_EQ(e.getDynamicTitle(2030), e.title);
}

TEST(CalendarEvent, InstanceIdsTitlesDurations) {
  CalendarEvent e = fullEvent();
  EXPECT_EQ(e.getEventInstanceId(DateTime::local(2025, 3, 3)), QStringLiteral("abc__2025-03-03"));
  const auto copy = e.copyWith({.id = QStringLiteral("abc__2025-03-03")});
  EXPECT_EQ(copy.getEventInstanceId(DateTime::local(2025, 4, 1)), QStringLiteral("abc__2025-03-03"));
  // 09:00 Tokyo to 11:00 Shanghai is two hours... plus the hour between the zones.
  EXPECT_EQ(*e.recurrenceDuration(), Duration(3h));
  EXPECT_EQ(*e.endForOccurrence(DateTime::local(2025, 3, 10, 9)), DateTime::local(2025, 3, 10, 11));
  CalendarEventFields a;
  a.title = QStringLiteral("我们");
  a.start = DateTime::local(2015, 6, 1);
  a.specialData = SpecialEventData(SpecialEventType::anniversary);
  a.specialData->originYear = 2015;
  const CalendarEvent anniversary(a);
  EXPECT_EQ(anniversary.getDynamicTitle(2025), QStringLiteral("我们10周年纪念日"));
  EXPECT_EQ(anniversary.getDynamicTitle(2015), QStringLiteral("我们纪念日"));
}

// One maker writes a series' ids in turn, stepping the date's fields from
// the last id it wrote: each id must still be the one asked for alone,
// across month and year ends, a leap day, a step back and a day far off.
TEST(CalendarEvent, OccurrenceIdsInTurnMatchOneByOne) {
  const CalendarEvent e = fullEvent();
  const QList<DateTime> dates = {
      DateTime::local(2024, 1, 27, 9), DateTime::local(2024, 1, 28, 9), DateTime::local(2024, 1, 31, 23, 59),
      DateTime::local(2024, 2, 1),     DateTime::local(2024, 2, 28, 9), DateTime::local(2024, 2, 29, 9),
      DateTime::local(2024, 3, 1, 9),  DateTime::local(2024, 12, 31, 9), DateTime::local(2025, 1, 1, 9),
      DateTime::local(2024, 6, 15),    DateTime::local(2024, 6, 14),   DateTime::local(2024, 7, 12),
      DateTime::utc(2024, 7, 13, 23),  DateTime::local(1969, 12, 31, 9), DateTime::local(2100, 2, 28)};
  OccurrenceIdMaker idOf(e);
  for (const DateTime& date : dates) {
    const QString alone = e.getEventInstanceId(date);
    EXPECT_EQ(idOf(date), alone) << date.toIso8601().toStdString();
    EXPECT_EQ(alone, QStringLiteral("abc__") + date.plain().toIso8601().left(10));
  }
}

// Ids written into one shared block are each a text of their own: equal to
// the id made alone, ended by a null, kept after the maker is gone and
// unchanged when another one of the block is changed; a maker asked for more
// ids than a block holds starts another.
TEST(CalendarEvent, OccurrenceIdsInOneBlockStandAlone) {
  const CalendarEvent e = fullEvent();
  const QList<DateTime> dates = {DateTime::local(2025, 4, 28, 9), DateTime::local(2025, 4, 29, 9),
                                 DateTime::local(2025, 5, 30, 9), DateTime::local(2025, 6, 8, 9)};
  QStringList ids;
  {
    OccurrenceIdMaker idOf(e, 3);
    for (const DateTime& date : dates) ids << idOf(date);
  }
  ASSERT_EQ(ids.size(), dates.size());
  for (qsizetype i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(ids[i], e.getEventInstanceId(dates[i]));
    EXPECT_EQ(ids[i].utf16()[ids[i].size()], 0);
  }
  ids[0] += QStringLiteral("-changed");
  ids[1].replace(0, 3, QStringLiteral("xyz"));
  EXPECT_EQ(ids[0], QStringLiteral("abc__2025-04-28-changed"));
  EXPECT_EQ(ids[1], QStringLiteral("xyz__2025-04-29"));
  EXPECT_EQ(ids[2], QStringLiteral("abc__2025-05-30"));
  EXPECT_EQ(ids[3], QStringLiteral("abc__2025-06-08"));
  // The last one of a block left grows in place without touching the next block.
  ids.removeFirst();
  ids.removeFirst();
  ids[0].append(QStringLiteral("-last"));
  EXPECT_EQ(ids[0], QStringLiteral("abc__2025-05-30-last"));
  EXPECT_EQ(ids[1], QStringLiteral("abc__2025-06-08"));
}

TEST(CalendarEvent, Overlap) {
  const DateTime a0 = DateTime::local(2025, 1, 1, 9), a1 = DateTime::local(2025, 1, 1, 10);
  EXPECT_TRUE(isOverlap(a0, a1, a1, a1.addHours(1)));
  EXPECT_FALSE(isOverlap(a0, a1, a1, a1.addHours(1), {.strict = true}));
  EXPECT_FALSE(isOverlap(a0, a1, a1.addSeconds(-59), a1.addHours(1), {.strict = true}));
  EXPECT_TRUE(isOverlap(a0, a1, a1.addSeconds(-60), a1.addHours(1), {.strict = true}));
}

TEST(CalendarEvent, ReminderMinutesBeforeStart) {
  CalendarEventFields f;
  const CalendarEvent noStart(f);
  const auto before = EventReminder(ReminderTrigger::relative(10min, ReminderTriggerType::beforeStart), ReminderAction::notification);
  EXPECT_EQ(CalendarEvent::reminderMinutesBeforeStart(noStart, before), 10);
  const auto beforeEnd = EventReminder(ReminderTrigger::relative(10min, ReminderTriggerType::beforeEnd), ReminderAction::notification);
  EXPECT_FALSE(CalendarEvent::reminderMinutesBeforeStart(noStart, beforeEnd));
  const auto odd = EventReminder(ReminderTrigger::relative(90s, ReminderTriggerType::beforeStart), ReminderAction::notification);
  EXPECT_FALSE(CalendarEvent::reminderMinutesBeforeStart(noStart, odd));
  f.start = DateTime::local(2025, 1, 1, 9);
  f.end = DateTime::local(2025, 1, 1, 10);
  EXPECT_EQ(CalendarEvent::reminderMinutesBeforeStart(CalendarEvent(f), beforeEnd), -50);
}

TEST(CalendarEvent, NotificationRemindersFallBackToCalendarDefaults) {
  CalendarEventFields f;
  f.categoryId = QStringLiteral("g");
  const QList<EventReminder> defaults{EventReminder(ReminderTrigger::relative(30min, ReminderTriggerType::beforeStart),
                                                    ReminderAction::notification)};
  const CategoryDefaultReminders lookup = [&](const QString& id) -> std::optional<QList<EventReminder>> {
    if (id == QLatin1String("g")) return defaults;
    return std::nullopt;
  };
  EXPECT_EQ(CalendarEvent(f).notificationRemindersWith(lookup), defaults);
  f.hasLocalReminderOverride = true;
  EXPECT_FALSE(CalendarEvent(f).notificationRemindersWith(lookup));
}

// The copies of several series made into one thread's blocks equal the
// copies made alone (each as copyItemWith makes it, less the rule), their
// shared values (calendar, zones, reminders) equal the series' own, and each
// stays a copy of its own: kept past the blocks, and unchanged when another
// copy of the same block or the series is changed.
TEST(CalendarEvent, OccurrenceCopiesOfSeveralSeriesInOneThreadsBlocksStandAlone) {
  const CalendarEvent first = fullEvent();
  CalendarEvent second = fullEvent();
  second.id = QStringLiteral("def");
  second.title = QStringLiteral("周会");
  const auto changesFor = [](const CalendarEvent& series, int count) {
    std::vector<OccurrenceChanges> changes;
    for (int i = 1; i <= count; ++i) {
      const DateTime at = series.start->addDays(7 * i);
      changes.push_back({series.getEventInstanceId(at), at, std::nullopt, series.end->addDays(7 * i), std::nullopt});
    }
    return changes;
  };
  std::vector<std::shared_ptr<CalendarItem>> kept;
  {
    OccurrenceCopyBlocks blocks;
    std::vector<std::shared_ptr<CalendarItem>> copies;
    // Fewer than a block holds, then more than the room it has left.
    for (const auto& [series, count] : {std::pair<const CalendarEvent*, int>{&first, 3}, {&second, 70}, {&first, 2}}) {
      std::vector<OccurrenceChanges> changes = changesFor(*series, count);
      const std::vector<OccurrenceChanges> asked = changes;
      series->occurrenceCopiesWith(changes, copies, &blocks);
      ASSERT_EQ(copies.size(), size_t(count));
      for (size_t i = 0; i < copies.size(); ++i) {
        auto alone = series->copyItemWith(asked[i]);
        alone->recurrence.reset();
        EXPECT_EQ(static_cast<const CalendarEvent&>(*copies[i]), static_cast<const CalendarEvent&>(*alone)) << i;
        kept.push_back(copies[i]);
      }
    }
  }
  ASSERT_EQ(kept.size(), size_t(75));
  kept[0]->title = QStringLiteral("改");
  kept[0]->categoryId = QStringLiteral("other");
  *kept[1]->startTimezone = QStringLiteral("Europe/Berlin");
  EXPECT_EQ(kept[1]->title, first.title);
  EXPECT_EQ(kept[1]->categoryId, first.categoryId);
  EXPECT_EQ(*kept[2]->startTimezone, QStringLiteral("Asia/Tokyo"));
  EXPECT_EQ(*first.startTimezone, QStringLiteral("Asia/Tokyo"));
  EXPECT_EQ(kept[3]->title, second.title);
  EXPECT_EQ(kept[74]->id, first.getEventInstanceId(first.start->addDays(14)));
}
