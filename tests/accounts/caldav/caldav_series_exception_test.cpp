// One occurrence of a series on a real Radicale changed alone ("仅编辑当前日程"),
// as the store writes it and the queue sends it: the series' own resource
// gains (or has replaced) a VEVENT with the series' UID and the occurrence's
// RECURRENCE-ID, in one PUT, every other component kept; no second resource
// with a UID of its own. Another client reading the resource (libical's
// iterator over the series, its exceptions taking their occurrences' places)
// sees that day once, and so does this app after a pull, with the changed
// occurrence still the same local event.

#include "caldav_world.h"

#include "accounts/calendar_write_holds.h"
#include "calendar/event/series_changes.h"
#include "sync/event_write_back_steps.h"

#include <libical/ical.h>

namespace caldav_series_exception_test {

using namespace caldav_world;
using namespace event_write_back_steps;

#define REQUIRE_PEER(w) ASSERT_TRUE((w).ok()) << (w).peer->problem().toStdString()

const QString kCollection = QStringLiteral("/alice/work/");
const QString kResource = QStringLiteral("/alice/work/standup.ics");

QByteArray zone() {
  return "BEGIN:VTIMEZONE\r\nTZID:Asia/Shanghai\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
         "TZOFFSETFROM:+0800\r\nTZOFFSETTO:+0800\r\nTZNAME:CST\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
}
QByteArray series() {
  return "BEGIN:VEVENT\r\nUID:standup\r\nDTSTAMP:20260301T000000Z\r\nSUMMARY:站会\r\n"
         "DTSTART;TZID=Asia/Shanghai:20260406T090000\r\nDTEND;TZID=Asia/Shanghai:20260406T093000\r\n"
         "RRULE:FREQ=DAILY;COUNT=5\r\nX-OTHER-CLIENT:kept\r\nEND:VEVENT\r\n";
}
// Another client's exception of the occurrence of `day` (e.g. "20260408"), moved to 14:00.
QByteArray exceptionOf(const QByteArray& day, const QByteArray& title) {
  return "BEGIN:VEVENT\r\nUID:standup\r\nDTSTAMP:20260301T000000Z\r\nRECURRENCE-ID;TZID=Asia/Shanghai:" + day +
         "T090000\r\nSUMMARY:" + title + "\r\nDTSTART;TZID=Asia/Shanghai:" + day +
         "T140000\r\nDTEND;TZID=Asia/Shanghai:" + day + "T143000\r\nEND:VEVENT\r\n";
}

// What another client shows of the resource: each occurrence of the series
// ("yyyymmddThhmmss" on the series' clock) and its title, an exception in
// the place of the occurrence its RECURRENCE-ID names.
QList<std::pair<QString, QString>> shownByAnotherClient(const QByteArray& ics) {
  QList<std::pair<QString, QString>> out;
  icalcomponent* calendar = icalparser_parse_string(ics.constData());
  if (!calendar) return out;
  icalcomponent* master = nullptr;
  QHash<QString, icalcomponent*> exceptions;
  for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); c;
       c = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
    if (icalproperty* rid = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY))
      exceptions.insert(QString::fromUtf8(icaltime_as_ical_string(icalproperty_get_recurrenceid(rid))), c);
    else
      master = c;
  }
  if (master) {
    const icaltimetype start = icalcomponent_get_dtstart(master);
    icalproperty* rule = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY);
    QSet<QString> excluded;
    for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY))
      excluded.insert(QString::fromUtf8(icaltime_as_ical_string(icalproperty_get_exdate(p))));
    icalrecur_iterator* it = icalrecur_iterator_new(icalproperty_get_rrule(rule), start);
    for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t); t = icalrecur_iterator_next(it)) {
      const QString at = QString::fromUtf8(icaltime_as_ical_string(t));
      if (excluded.contains(at)) continue;
      icalcomponent* shown = exceptions.value(at, master);
      out.append({QString::fromUtf8(icaltime_as_ical_string(icalcomponent_get_dtstart(shown))),
                  QString::fromUtf8(icalcomponent_get_summary(shown))});
    }
    icalrecur_iterator_free(it);
  }
  icalcomponent_free(calendar);
  return out;
}

int onDay(const QList<std::pair<QString, QString>>& shown, const QString& day) {
  int n = 0;
  for (const auto& [at, title] : shown) n += at.startsWith(day) ? 1 : 0;
  return n;
}

struct SeriesWorld : CalDavWorld {
  std::optional<CalendarCategory> calendar;

  explicit SeriesWorld(const QList<QByteArray>& exceptions) {
    if (!ok()) return;
    EXPECT_EQ(makeCalendar(kCollection, "工作"), 201);
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other client//EN\r\n" + zone() + series();
    for (const QByteArray& e : exceptions) text += e;
    EXPECT_EQ(put(kResource, text + "END:VCALENDAR\r\n"), 201);
    addAndRefresh(account());
    calendar = calendarNamed("caldav-1", "工作");
    EXPECT_TRUE(calendar);
    queueTheStore(*engine);
    EXPECT_TRUE(startQueue(*engine));
  }
  EventPtr master() {
    for (const EventPtr& e : events().getEventsByCategoryId(calendar->id))
      if (e->recurrence) return e;
    return nullptr;
  }
  EventPtr titled(const QString& title) {
    for (const EventPtr& e : events().getEventsByCategoryId(calendar->id))
      if (e->title == title) return e;
    return nullptr;
  }
  // The titles of the calendar's items over the series' days, as the views
  // ask for them (sorted: which day a time falls on depends on the zone).
  QStringList shown() {
    QStringList titles;
    for (const auto& item : events().getEventsInRange(DateTime::local(2026, 4, 4), DateTime::local(2026, 4, 12)))
      if (item->categoryId == calendar->id) titles << item->title;
    titles.sort();
    return titles;
  }
  QByteArray resource() { return raw("GET", kResource).body; }
};

// The occurrence of 7 April moved to 10:00 and renamed, as the editor's
// "仅编辑当前日程" writes it.
void editSeventhAlone(SeriesWorld& w, const QString& title) {
  const EventPtr master = w.master();
  ASSERT_TRUE(master);
  const DateTime date = DateTime::local(2026, 4, 7);
  auto single = SeriesChanges::freshEventFrom(*master, DateTime::local(2026, 4, 7, 10), DateTime::local(2026, 4, 7, 10, 30));
  single->title = title;
  bool saved = false;
  SeriesChanges::applySingle(w.events(), *master, date, single,
                             {.link = SeriesChanges::ExceptionLink{.isoRecurrenceId = true}},
                             [&](const QString& error) {
                               EXPECT_TRUE(error.isEmpty()) << error.toStdString();
                               saved = true;
                             });
  ASSERT_TRUE(waitUntil([&] { return saved; }));
}

TEST(CalDavSeriesException, OneOccurrenceEditedIsWrittenIntoTheSeriesResource) {
  struct Case {
    const char* name;
    QList<QByteArray> onServer;  // exceptions another client made before
    QStringList titles;          // what another client then shows, day by day from 6 April
  };
  const Case cases[] = {
      {"no exception on the server", {}, {"站会", "改到十点", "站会", "站会", "站会"}},
      {"another day's exception on the server", {exceptionOf("20260408", "别人改的")},
       {"站会", "改到十点", "别人改的", "站会", "站会"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeriesWorld w(c.onServer);
    REQUIRE_PEER(w);
    ASSERT_TRUE(w.calendar);
    QStringList before = c.titles;
    before[1] = QStringLiteral("站会");
    before.sort();
    ASSERT_EQ(w.shown(), before);
    editSeventhAlone(w, QStringLiteral("改到十点"));
    const EventPtr mine = w.titled(QStringLiteral("改到十点"));
    ASSERT_TRUE(mine);
    const QString mineId = mine->id;
    ASSERT_TRUE(queueDrained(*w.engine));

    EXPECT_EQ(w.resourcesOf(kCollection), QStringList{kResource}) << "no resource of its own";
    const QByteArray text = w.resource();
    EXPECT_TRUE(text.contains("RECURRENCE-ID;TZID=Asia/Shanghai:20260407T090000")) << text.constData();
    EXPECT_FALSE(text.contains("EXDATE")) << "the series leaves no day out for it";
    EXPECT_TRUE(text.contains("X-OTHER-CLIENT:kept")) << "the series goes back as the server held it";
    EXPECT_EQ(text.count("BEGIN:VEVENT"), 2 + c.onServer.size());
    const auto shown = shownByAnotherClient(text);
    QStringList titles;
    for (const auto& [at, title] : shown) titles << title;
    EXPECT_EQ(titles, c.titles);
    EXPECT_EQ(onDay(shown, "20260407"), 1);
    EXPECT_EQ(shown.value(1).first, "20260407T100000");

    // A pull afterwards: the day once, and the changed occurrence the same local event.
    QStringList expected = c.titles;
    expected.sort();
    EXPECT_EQ(w.shown(), expected) << "the changed day shows once";
    w.refresh("caldav-1", true);
    EXPECT_EQ(w.shown(), expected) << "and once after a pull";
    const EventPtr after = w.events().getEvent(mineId);
    ASSERT_TRUE(after) << "the local exception stays bound to the server's";
    EXPECT_EQ(after->title, "改到十点");
    EXPECT_EQ(after->syncStatus, SyncStatus::synced);
    EXPECT_EQ(w.events().getEventsByCategoryId(w.calendar->id).size(), 2 + c.onServer.size());
  }
}

// A pull while the exception waits to be sent (the account's writes held)
// and another client changed the series' resource meanwhile: the series
// keeps that day out, so the day still shows once.
TEST(CalDavSeriesException, APullBeforeTheExceptionIsSentShowsTheDayOnce) {
  SeriesWorld w({});
  REQUIRE_PEER(w);
  ASSERT_TRUE(w.calendar);
  w.engine->get<CalendarWriteHolds>().hold("caldav-1");
  editSeventhAlone(w, QStringLiteral("改到十点"));
  const int changed = w.put(kResource, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other client//EN\r\n" + zone() +
                                           series() + exceptionOf("20260409", "别人改的九号") + "END:VCALENDAR\r\n");
  ASSERT_TRUE(changed == 201 || changed == 204) << changed;
  QStringList expected{"站会", "改到十点", "站会", "别人改的九号", "站会"};
  expected.sort();
  w.refresh("caldav-1", true);
  EXPECT_EQ(w.shown(), expected);
  EXPECT_FALSE(w.resource().contains("RECURRENCE-ID;TZID=Asia/Shanghai:20260407")) << "nothing was sent yet";
  w.engine->get<CalendarWriteHolds>().release("caldav-1");
  ASSERT_TRUE(queueDrained(*w.engine));
  EXPECT_TRUE(w.resource().contains("RECURRENCE-ID;TZID=Asia/Shanghai:20260407T090000"));
  w.refresh("caldav-1", true);
  EXPECT_EQ(w.shown(), expected);
}

// The server already holds an exception of the occurrence: the user changes
// that exception, and it is replaced in place, the others kept.
TEST(CalDavSeriesException, AnExceptionEditedReplacesItselfInTheSeriesResource) {
  SeriesWorld w({exceptionOf("20260407", "别人改的七号"), exceptionOf("20260408", "别人改的八号")});
  REQUIRE_PEER(w);
  ASSERT_TRUE(w.calendar);
  QStringList before{"站会", "别人改的七号", "别人改的八号", "站会", "站会"};
  before.sort();
  ASSERT_EQ(w.shown(), before);
  const EventPtr theirs = w.titled(QStringLiteral("别人改的七号"));
  ASSERT_TRUE(theirs);
  auto mine = std::make_shared<CalendarEvent>(*theirs);
  mine->title = QStringLiteral("我改的七号");
  bool saved = false;
  w.events().updateEvent(mine, [&](const QString& error) {
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    saved = true;
  });
  ASSERT_TRUE(waitUntil([&] { return saved; }));
  ASSERT_TRUE(queueDrained(*w.engine));

  EXPECT_EQ(w.resourcesOf(kCollection), QStringList{kResource});
  const QByteArray text = w.resource();
  EXPECT_EQ(text.count("BEGIN:VEVENT"), 3);
  EXPECT_EQ(text.count("RECURRENCE-ID;TZID=Asia/Shanghai:20260407T090000"), 1) << text.constData();
  QStringList titles;
  for (const auto& [at, title] : shownByAnotherClient(text)) titles << title;
  EXPECT_EQ(titles, (QStringList{"站会", "我改的七号", "别人改的八号", "站会", "站会"}));

  w.refresh("caldav-1", true);
  QStringList expected = titles;
  expected.sort();
  EXPECT_EQ(w.shown(), expected);
  ASSERT_TRUE(w.events().getEvent(theirs->id));
  EXPECT_EQ(w.events().getEvent(theirs->id)->syncStatus, SyncStatus::synced);
}

// An exception deleted here leaves its series' resource, and the series
// leaves that day out there as it does here.
TEST(CalDavSeriesException, AnExceptionDeletedLeavesItsDayOutOfTheSeries) {
  SeriesWorld w({exceptionOf("20260408", "别人改的八号")});
  REQUIRE_PEER(w);
  ASSERT_TRUE(w.calendar);
  const EventPtr theirs = w.titled(QStringLiteral("别人改的八号"));
  ASSERT_TRUE(theirs);
  bool deleted = false;
  w.events().deleteEvent(theirs->id, [&](const QString& error) {
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    deleted = true;
  });
  ASSERT_TRUE(waitUntil([&] { return deleted; }));
  ASSERT_TRUE(queueDrained(*w.engine));

  EXPECT_EQ(w.resourcesOf(kCollection), QStringList{kResource});
  const QByteArray text = w.resource();
  EXPECT_EQ(text.count("BEGIN:VEVENT"), 1) << text.constData();
  QStringList titles;
  for (const auto& [at, title] : shownByAnotherClient(text)) titles << title;
  EXPECT_EQ(titles, (QStringList{"站会", "站会", "站会", "站会"}));
  w.refresh("caldav-1", true);
  EXPECT_EQ(w.shown(), titles);
}

}  // namespace caldav_series_exception_test
