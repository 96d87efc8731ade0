// "Only this" edits over the automation socket (the road of
// `tavuri-cli events update <series>__<date>` and of every automation client)
// of series that live on a real Radicale: a UTC series, a New York one and an
// all-day one, a title-only edit of one occurrence each. The occurrence stays
// at its instant (and an all-day one on its day) for the app, before and after
// a pull, and for a second reader (libical) of the resource the server holds.

#include "accounts/caldav/caldav_world.h"
#include "automation/event_automation_methods.h"
#include "automation/server_fixture.h"
#include "calendar/event/item_zones.h"
#include "sync/event_write_back_steps.h"

#include <libical/ical.h>

namespace calendar_server_caldav_occurrence_test {

using namespace caldav_world;
using namespace event_write_back_steps;

QByteArray newYork() {
  return "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\n"
         "BEGIN:DAYLIGHT\r\nDTSTART:20070311T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\n"
         "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nTZNAME:EDT\r\nEND:DAYLIGHT\r\n"
         "BEGIN:STANDARD\r\nDTSTART:20071104T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\n"
         "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nTZNAME:EST\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
}

struct Case {
  const char* name;
  QByteArray zones;
  QByteArray times;  // DTSTART and DTEND of the series
  bool allDay;
};

// The start (seconds since the epoch, UTC; an all-day one at midnight UTC of
// its date) and the summary of each VEVENT of a calendar text that has a
// RECURRENCE-ID, as libical reads them.
QList<std::pair<qint64, QString>> exceptionsReadByLibical(const QByteArray& ics, bool* dateOnly) {
  QList<std::pair<qint64, QString>> out;
  icalcomponent* calendar = icalparser_parse_string(ics.constData());
  if (!calendar) return out;
  for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); c;
       c = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
    if (!icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY)) continue;
    const icaltimetype start = icalcomponent_get_dtstart(c);
    if (dateOnly) *dateOnly = start.is_date;
    const icaltimezone* zone = start.zone ? start.zone : icaltimezone_get_utc_timezone();
    out.append({qint64(icaltime_as_timet_with_zone(start, zone)), QString::fromUtf8(icalcomponent_get_summary(c))});
  }
  icalcomponent_free(calendar);
  return out;
}

// An item's start as an instant (seconds since the epoch): its wall clock read in its zone.
qint64 instantOf(const CalendarItem& item) {
  return itemzones::toUtc(*item.start, item.startTimezone, item.startTimezoneDefinition).microsecondsSinceEpoch() / 1000000;
}

TEST(CalendarServerCalDavOccurrence, ATitleOnlyEditOfOneOccurrenceStaysAtItsInstant) {
  const Case cases[] = {
      {"UTC", {}, "DTSTART:20260406T230000Z\r\nDTEND:20260406T233000Z\r\n", false},
      {"New York", newYork(),
       "DTSTART;TZID=America/New_York:20260406T210000\r\nDTEND;TZID=America/New_York:20260406T213000\r\n", false},
      {"all-day", {}, "DTSTART;VALUE=DATE:20260406\r\nDTEND;VALUE=DATE:20260407\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CalDavWorld w;
    ASSERT_TRUE(w.ok()) << w.peer->problem().toStdString();
    const QString collection = w.home() + QStringLiteral("cal/");
    const QString resource = collection + QStringLiteral("series.ics");
    ASSERT_EQ(w.makeCalendar(collection, QStringLiteral("日历")), 201);
    ASSERT_EQ(w.put(resource, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other client//EN\r\n" + c.zones +
                                  "BEGIN:VEVENT\r\nUID:series\r\nDTSTAMP:20260301T000000Z\r\nSUMMARY:系列\r\n" + c.times +
                                  "RRULE:FREQ=DAILY;COUNT=5\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"),
              201);
    queueTheStore(*w.engine);
    ASSERT_TRUE(startQueue(*w.engine));
    w.addAndRefresh(w.account());
    const std::optional<CalendarCategory> calendar = w.calendarNamed("caldav-1", QStringLiteral("日历"));
    ASSERT_TRUE(calendar);
    EventPtr master;
    for (const EventPtr& e : w.events().getEventsByCategoryId(calendar->id))
      if (e->recurrence) master = e;
    ASSERT_TRUE(master);

    // The second occurrence, as the views list it.
    QList<std::shared_ptr<CalendarItem>> occurrences;
    for (const auto& item : w.events().getEventsInRange(DateTime::utc(2026, 4, 1), DateTime::utc(2026, 4, 15)))
      if (item->categoryId == calendar->id) occurrences << item;
    std::sort(occurrences.begin(), occurrences.end(),
              [](const auto& a, const auto& b) { return *a->start < *b->start; });
    ASSERT_EQ(occurrences.size(), 5);
    const std::shared_ptr<CalendarItem> second = occurrences[1];
    ASSERT_TRUE(second->id.contains(QLatin1String("__"))) << second->id.toStdString();
    const qint64 at = instantOf(*second);

    w.engine->get<CalendarServerDispatcher>().addMethodSet(std::make_shared<EventAutomationMethods>(*w.engine));
    auto& server = w.engine->get<LocalAutomationServer>();
    const QString socket = w.dir.path() + QStringLiteral("/run/calendar_server.sock");
    server.options.socketPath = socket;
    w.engine->get<SettingsManager>().set(Setting::enableCliTools, true);
    server.startIpcIsolate();
    ASSERT_TRUE(waitUntil([&] { return server.state() != LocalAutomationServer::State::starting; }));
    const Json request{{"method", "update_event"},
                       {"params", {{"event_id", second->id.toStdString()}, {"title", "只改标题"}}}};
    const auto reply = json::parse(server_test::exchangeServed(socket, {QByteArray::fromStdString(request.dump())}));
    ASSERT_TRUE(reply && reply->value("success", false)) << (reply ? reply->dump() : "no reply");
    ASSERT_TRUE(queueDrained(*w.engine));

    // Here: the changed occurrence is where it was, with the series' zone.
    const auto single = [&]() -> EventPtr {
      for (const EventPtr& e : w.events().getEventsByCategoryId(calendar->id))
        if (e->title == QStringLiteral("只改标题")) return e;
      return nullptr;
    };
    ASSERT_TRUE(single());
    EXPECT_EQ(instantOf(*single()), at);
    EXPECT_EQ(single()->allDay, c.allDay);
    EXPECT_EQ(single()->startTimezone, master->startTimezone) << "the series' zone";

    // There: the exception a second reader finds starts at the same instant.
    bool dateOnly = false;
    const auto exceptions = exceptionsReadByLibical(w.raw("GET", resource).body, &dateOnly);
    ASSERT_EQ(exceptions.size(), 1) << w.raw("GET", resource).bodyText().toStdString();
    EXPECT_EQ(exceptions.first().second, "只改标题");
    EXPECT_EQ(dateOnly, c.allDay) << "an all-day occurrence stays a date";
    if (c.allDay) {
      const DateTime day = *second->startWallClock();
      EXPECT_EQ(exceptions.first().first, DateTime::utc(day.year(), day.month(), day.day()).microsecondsSinceEpoch() / 1000000);
    } else {
      EXPECT_EQ(exceptions.first().first, at);
    }

    // And here again after a pull of the server's text: once, at its instant.
    w.refresh("caldav-1", true);
    int shown = 0;
    for (const auto& item : w.events().getEventsInRange(DateTime::utc(2026, 4, 1), DateTime::utc(2026, 4, 15)))
      if (item->categoryId == calendar->id && instantOf(*item) == at) ++shown;
    EXPECT_EQ(shown, 1);
    ASSERT_TRUE(single());
    EXPECT_EQ(instantOf(*single()), at);
  }
}

}  // namespace calendar_server_caldav_occurrence_test
