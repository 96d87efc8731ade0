// A CalDAV calendar shared with another client, on a real Radicale and a
// real Xandikos. The other client made a series with an exception of its own
// (with properties this app does not read: X- lines and their parameters,
// CATEGORIES, SEQUENCE, CREATED, its alarms' UID and X- lines), then changes
// it (a property the app reads, one it does not, another exception, the
// series' rule) before the app's pull, after it, or between the app's read of
// the resource and its write. The app then changes the series as the user
// does, through the store and the sync queue: one day edited alone or deleted,
// the whole series renamed, the other client's exception edited or deleted.
//
// Whatever the order, nothing of the other client's is lost or overwritten
// without the user's choice: either the app's change lands beside all of the
// other client's, or it waits as a conflict (never tried again on its own)
// with the server's text untouched and the user's edit kept here; and once
// the user keeps the local version, it lands with every property the app does
// not read still there.

#include "caldav_world.h"

#include "accounts/event_write_back.h"
#include "calendar/event/series_changes.h"
#include "sync/engine/event_write_conflicts.h"
#include "sync/error_codes.h"
#include "sync/event_write_back_steps.h"

namespace caldav_other_client_test {

using namespace caldav_world;
using namespace event_write_back_steps;

enum class Theirs { readProperty, unreadProperty, exception, rule };
enum class Mine { editDay, deleteDay, editAll, editException, deleteException };
enum class When { beforePull, afterPull, betweenReadAndWrite };

const char* nameOf(Theirs t) {
  switch (t) {
    case Theirs::readProperty: return "TheirPlace";
    case Theirs::unreadProperty: return "TheirXProperty";
    case Theirs::exception: return "TheirException";
    case Theirs::rule: return "TheirRule";
  }
  return "";
}
const char* nameOf(Mine m) {
  switch (m) {
    case Mine::editDay: return "EditOneDay";
    case Mine::deleteDay: return "DeleteOneDay";
    case Mine::editAll: return "EditAll";
    case Mine::editException: return "EditTheirException";
    case Mine::deleteException: return "DeleteTheirException";
  }
  return "";
}
const char* nameOf(When w) {
  switch (w) {
    case When::beforePull: return "beforePull";
    case When::afterPull: return "afterPull";
    case When::betweenReadAndWrite: return "betweenReadAndWrite";
  }
  return "";
}

QByteArray zone() {
  return "BEGIN:VTIMEZONE\r\nTZID:Asia/Shanghai\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
         "TZOFFSETFROM:+0800\r\nTZOFFSETTO:+0800\r\nTZNAME:CST\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
}

// The other client's resource; `change` applied when given.
QByteArray theirText(std::optional<Theirs> change) {
  const QByteArray rule = change == Theirs::rule ? "RRULE:FREQ=DAILY;COUNT=6\r\n" : "RRULE:FREQ=DAILY;COUNT=5\r\n";
  const QByteArray place = change == Theirs::readProperty ? "LOCATION:二号会议室\r\n" : "LOCATION:一号会议室\r\n";
  const QByteArray later = change == Theirs::unreadProperty ? "X-THEIRS-LATER:added\r\n" : "";
  QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other client//EN\r\n" + zone() +
                    "BEGIN:VEVENT\r\nUID:standup\r\nDTSTAMP:20260301T000000Z\r\nCREATED:20260301T000000Z\r\n"
                    "SEQUENCE:2\r\nSUMMARY:站会\r\n" + place +
                    "DTSTART;TZID=Asia/Shanghai:20260406T090000\r\nDTEND;TZID=Asia/Shanghai:20260406T093000\r\n" +
                    rule + "CATEGORIES:工作,晨会\r\nX-OTHER-CLIENT;X-PARAM=p:kept\r\n" + later +
                    "BEGIN:VALARM\r\nUID:alarm-1\r\nX-ALARM-CLIENT:kept\r\nACTION:DISPLAY\r\nDESCRIPTION:站会\r\n"
                    "TRIGGER:-PT10M\r\nEND:VALARM\r\nEND:VEVENT\r\n"
                    "BEGIN:VEVENT\r\nUID:standup\r\nDTSTAMP:20260301T000000Z\r\n"
                    "RECURRENCE-ID;TZID=Asia/Shanghai:20260408T090000\r\nSEQUENCE:1\r\nSUMMARY:别人改的八号\r\n"
                    "DTSTART;TZID=Asia/Shanghai:20260408T140000\r\nDTEND;TZID=Asia/Shanghai:20260408T143000\r\n"
                    "X-EXCEPTION-CLIENT:kept\r\nBEGIN:VALARM\r\nUID:alarm-8\r\nACTION:DISPLAY\r\nDESCRIPTION:八号\r\n"
                    "TRIGGER:-PT5M\r\nEND:VALARM\r\nEND:VEVENT\r\n";
  if (change == Theirs::exception)
    text += "BEGIN:VEVENT\r\nUID:standup\r\nDTSTAMP:20260302T000000Z\r\n"
            "RECURRENCE-ID;TZID=Asia/Shanghai:20260409T090000\r\nSUMMARY:别人改的九号\r\n"
            "DTSTART;TZID=Asia/Shanghai:20260409T160000\r\nDTEND;TZID=Asia/Shanghai:20260409T163000\r\nEND:VEVENT\r\n";
  return text + "END:VCALENDAR\r\n";
}

// What the other client wrote that must be on the server in the end (the
// exception's own lines go with it when the app deletes that exception).
QStringList theirMarks(Theirs change, Mine mine) {
  QStringList marks{"X-OTHER-CLIENT;X-PARAM=p:kept", "CATEGORIES:工作,晨会", "CREATED:20260301T000000Z",
                    "UID:alarm-1", "X-ALARM-CLIENT:kept"};
  if (mine != Mine::deleteException) marks << "X-EXCEPTION-CLIENT:kept" << "UID:alarm-8";
  switch (change) {
    case Theirs::readProperty: marks << "LOCATION:二号会议室"; break;
    case Theirs::unreadProperty: marks << "X-THEIRS-LATER:added"; break;
    case Theirs::exception: marks << "RECURRENCE-ID;TZID=Asia/Shanghai:20260409T090000" << "SUMMARY:别人改的九号"; break;
    case Theirs::rule: marks << "RRULE:FREQ=DAILY;COUNT=6"; break;
  }
  return marks;
}

// The unfolded lines of a calendar text.
QStringList linesOf(const QByteArray& text) { return ics::unfoldLines(QString::fromUtf8(text)); }

bool excludes(const QStringList& lines, const QString& day) {
  return std::any_of(lines.cbegin(), lines.cend(),
                     [&](const QString& l) { return l.startsWith(QLatin1String("EXDATE")) && l.contains(day); });
}

// Whether the app's change is on the server.
bool landed(Mine mine, const QByteArray& text) {
  const QStringList lines = linesOf(text);
  switch (mine) {
    case Mine::editDay:
      return lines.contains("RECURRENCE-ID;TZID=Asia/Shanghai:20260407T090000") && lines.contains("SUMMARY:我改的七号");
    case Mine::deleteDay: return excludes(lines, "20260407T090000");
    case Mine::editAll: return lines.contains("SUMMARY:我的站会");
    case Mine::editException: return lines.contains("SUMMARY:我改的八号") && !lines.contains("SUMMARY:别人改的八号");
    case Mine::deleteException:
      return !lines.contains("RECURRENCE-ID;TZID=Asia/Shanghai:20260408T090000") && excludes(lines, "20260408T090000");
  }
  return false;
}

// The other client's write, made between the app's read of a resource and its write.
class ReadThenTheyWrite final : public CalDavEventWriter {
 public:
  ReadThenTheyWrite(std::shared_ptr<CalDavEventWriter> inner, std::function<void()> theyWrite)
      : _inner(std::move(inner)), _theyWrite(std::move(theyWrite)) {}
  QCoro::Task<Written> requestCreateEvent(QString ics, QString serverUrl, QString href, QString user,
                                          QString password) override {
    return _inner->requestCreateEvent(ics, serverUrl, href, user, password);
  }
  QCoro::Task<Written> requestUpdateEvent(QString ics, QString serverUrl, QString remoteId, QString user,
                                          QString password, QString etag) override {
    return _inner->requestUpdateEvent(ics, serverUrl, remoteId, user, password, etag);
  }
  QCoro::Task<Deleted> requestDeleteEvent(QString serverUrl, QString remoteId, QString user, QString password,
                                          QString etag) override {
    if (auto write = std::exchange(_theyWrite, nullptr)) write();
    return _inner->requestDeleteEvent(serverUrl, remoteId, user, password, etag);
  }
  QCoro::Task<Resource> requestResource(QString serverUrl, QString remoteId, QString user, QString password) override {
    QCoro::Task<Resource> reading = _inner->requestResource(serverUrl, remoteId, user, password);
    Resource read = co_await reading;
    if (auto write = std::exchange(_theyWrite, nullptr)) write();
    co_return read;
  }
  bool isComponentRemoteId(const QString& remoteId) const override { return _inner->isComponentRemoteId(remoteId); }
  QString resourceHrefForRemoteId(const QString& remoteId) const override {
    return _inner->resourceHrefForRemoteId(remoteId);
  }
  bool isDingTalkServer(const QString& url) const override { return _inner->isDingTalkServer(url); }
  [[nodiscard]] bool wrote() const { return !_theyWrite; }

 private:
  std::shared_ptr<CalDavEventWriter> _inner;
  std::function<void()> _theyWrite;
};

struct Case {
  CalDavPeer::Kind server;
  Theirs theirs;
  Mine mine;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << (c.server == CalDavPeer::Kind::radicale ? "Radicale " : "Xandikos ") << nameOf(c.theirs) << ' ' << nameOf(c.mine);
}

class CalDavOtherClient : public ::testing::TestWithParam<Case> {};

struct SharedWorld : CalDavWorld {
  QString collection;
  QString resource;
  std::optional<CalendarCategory> calendar;

  SharedWorld(CalDavPeer::Kind kind) : CalDavWorld(kind) {
    if (!ok()) return;
    queueTheStore(*engine);
    EXPECT_TRUE(startQueue(*engine));
    addAndRefresh(account());
  }
  // A calendar of its own for each moment, with the other client's series in it.
  void newCalendar(When when) {
    collection = home() + QStringLiteral("cal-") + nameOf(when) + u'/';
    resource = collection + QStringLiteral("standup.ics");
    ASSERT_EQ(makeCalendar(collection, nameOf(when)), 201);
    ASSERT_EQ(put(resource, theirText(std::nullopt)), 201);
    refresh("caldav-1");
    calendar = calendarNamed("caldav-1", nameOf(when));
    ASSERT_TRUE(calendar);
  }
  QList<EventPtr> mine() { return events().getEventsByCategoryId(calendar->id); }
  EventPtr series() {
    for (const EventPtr& e : mine())
      if (e->recurrence) return e;
    return nullptr;
  }
  EventPtr theirException() {
    for (const EventPtr& e : mine())
      if (e->title == QStringLiteral("别人改的八号") || e->title == QStringLiteral("我改的八号")) return e;
    return nullptr;
  }
  QByteArray text() { return raw("GET", resource).body; }
  QStringList titles() {
    QStringList out;
    for (const EventPtr& e : mine()) out << e->title + u'@' + QString(e->remoteId);
    return out;
  }
  // The other client's write; true once stored. `written` is the text the server then holds.
  QByteArray written;
  bool theyWrite(Theirs change) {
    const int status = raw("PUT", resource, theirText(change), {{"Content-Type", "text/calendar; charset=utf-8"}}).status;
    written = text();
    return status == 201 || status == 204;
  }
  SyncQueueManager& sync() { return engine->get<SyncQueueManager>(); }
  // The queue has sent what it could: nothing runs, nothing is due.
  bool settled() {
    return waitUntil([&] {
      if (sync().loopRunning()) return false;
      const auto items = sync().queueItems();
      return std::all_of(items.cbegin(), items.cend(), [](const SyncQueueEntryPtr& e) {
        return !e->isProcessing && e->errorCode.has_value();
      });
    }, 60000);
  }
  QList<SyncQueueEntryPtr> conflicts() {
    QList<SyncQueueEntryPtr> out;
    for (const SyncQueueEntryPtr& e : sync().queueItems())
      if (EventWriteConflicts::isConflict(*e)) out << e;
    return out;
  }
};

void saved(bool& done, const QString& error) {
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  done = true;
}

// The user's change, as the editor and the calendar's menus make it.
void change(SharedWorld& w, Mine mine) {
  const EventPtr series = w.series();
  ASSERT_TRUE(series);
  bool done = false;
  const auto then = [&done](const QString& error) { saved(done, error); };
  switch (mine) {
    case Mine::editDay: {
      auto single = SeriesChanges::freshEventFrom(*series, DateTime::local(2026, 4, 7, 10), DateTime::local(2026, 4, 7, 10, 30));
      single->title = QStringLiteral("我改的七号");
      SeriesChanges::applySingle(w.events(), *series, DateTime::local(2026, 4, 7), single,
                                 {.link = SeriesChanges::ExceptionLink{.isoRecurrenceId = true}}, then);
      break;
    }
    case Mine::deleteDay:
      SeriesChanges::deleteOccurrences(w.events(), series->id, SeriesScope::single, DateTime::local(2026, 4, 7), then);
      break;
    case Mine::editAll: {
      auto all = std::make_shared<CalendarEvent>(*series);
      all->title = QStringLiteral("我的站会");
      SeriesChanges::applyAll(w.events(), all, then);
      break;
    }
    case Mine::editException: {
      const EventPtr theirs = w.theirException();
      ASSERT_TRUE(theirs) << w.titles().join(u',').toStdString();
      auto edited = std::make_shared<CalendarEvent>(*theirs);
      edited->title = QStringLiteral("我改的八号");
      w.events().updateEvent(edited, then);
      break;
    }
    case Mine::deleteException: {
      const EventPtr theirs = w.theirException();
      ASSERT_TRUE(theirs);
      w.events().deleteEvent(theirs->id, then);
      break;
    }
  }
  ASSERT_TRUE(waitUntil([&] { return done; }));
}

// Whether the user's change still shows here.
bool keptHere(SharedWorld& w, Mine mine) {
  const EventPtr series = w.series();
  const QList<EventPtr> here = w.mine();
  switch (mine) {
    case Mine::editDay:
      return std::any_of(here.cbegin(), here.cend(), [](const EventPtr& e) { return e->title == "我改的七号"; });
    case Mine::deleteDay:
      return series && series->exDates &&
             std::any_of(series->exDates->cbegin(), series->exDates->cend(),
                         [](const DateTime& d) { return d.isSameDate(DateTime::local(2026, 4, 7)); });
    case Mine::editAll: return series && series->title == "我的站会";
    case Mine::editException: return w.theirException() && w.theirException()->title == "我改的八号";
    case Mine::deleteException: return !w.theirException();
  }
  return false;
}

TEST_P(CalDavOtherClient, NothingOfTheirsIsLostOrOverwrittenWithoutTheUsersChoice) {
  const Case c = GetParam();
  SharedWorld w(c.server);
  ASSERT_TRUE(w.ok()) << w.peer->problem().toStdString();
  const std::shared_ptr<CalDavEventWriter> writer = w.engine->get<EventWriteBack>().caldav;
  for (const When when : {When::beforePull, When::afterPull, When::betweenReadAndWrite}) {
    SCOPED_TRACE(nameOf(when));
    w.newCalendar(when);
    ASSERT_TRUE(w.calendar);
    std::shared_ptr<ReadThenTheyWrite> between;
    if (when == When::beforePull) {
      ASSERT_TRUE(w.theyWrite(c.theirs));
      w.refresh("caldav-1");
    } else if (when == When::afterPull) {
      ASSERT_TRUE(w.theyWrite(c.theirs));
    } else {
      between = std::make_shared<ReadThenTheyWrite>(writer, [&w, &c] { EXPECT_TRUE(w.theyWrite(c.theirs)); });
      w.engine->get<EventWriteBack>().caldav = between;
    }
    change(w, c.mine);
    ASSERT_TRUE(w.settled());
    w.engine->get<EventWriteBack>().caldav = writer;
    if (between) ASSERT_TRUE(between->wrote()) << "the app read the resource before its write";

    const QByteArray text = w.text();
    const QList<SyncQueueEntryPtr> conflicts = w.conflicts();
    EXPECT_EQ(conflicts.size(), w.sync().queueItems().size()) << "nothing else waits: " << text.constData();
    for (const QString& mark : theirMarks(c.theirs, c.mine))
      EXPECT_TRUE(linesOf(text).contains(mark)) << mark.toStdString() << " lost:\n" << text.constData();
    EXPECT_TRUE(keptHere(w, c.mine)) << "the user's change is kept here";
    if (conflicts.isEmpty()) {
      EXPECT_NE(when, When::betweenReadAndWrite) << "a write after theirs under the tag read is refused";
      EXPECT_TRUE(landed(c.mine, text)) << text.constData();
      // RFC 5545 §3.8.7.4: the component the app revised counts one up.
      const QStringList lines = linesOf(text);
      if (c.mine == Mine::editException) EXPECT_EQ(lines.count("SEQUENCE:2"), 2) << text.constData();
      else if (c.mine != Mine::editDay) EXPECT_TRUE(lines.contains("SEQUENCE:3")) << text.constData();
      else EXPECT_TRUE(lines.contains("SEQUENCE:2")) << "the series is not written for its new exception";
      continue;
    }
    EXPECT_NE(when, When::beforePull) << "a change pulled first is no conflict:\n" << text.constData();
    EXPECT_EQ(QString::fromUtf8(text), QString::fromUtf8(w.written)) << "the server keeps their version while the user chooses";
    for (const SyncQueueEntryPtr& e : conflicts) {
      EXPECT_FALSE(e->nextRetryTime) << "a conflict is not tried again on its own";
      EXPECT_TRUE(e->errorMessage && e->errorMessage->startsWith(QStringLiteral("冲突")))
          << e->errorMessage.value_or(QString()).toStdString();
    }

    // The user keeps this device's version: it lands, with everything of the
    // other client's that it does not change.
    for (const SyncQueueEntryPtr& e : conflicts) {
      const std::shared_ptr<VersionConflict> conflict = w.engine->get<EventWriteConflicts>().conflictOf(e);
      const std::optional<VersionConflict::Reading> read = finish(conflict->read());
      ASSERT_TRUE(read && read->sides) << (read ? read->error.toStdString() : "no answer");
      ASSERT_TRUE(finish(conflict->keepLocal()));
      ASSERT_TRUE(waitUntil([&] { return !w.sync().isQueued(*e) && !w.sync().loopRunning(); }, 60000));
    }
    const QByteArray chosen = w.text();
    EXPECT_TRUE(landed(c.mine, chosen)) << chosen.constData();
    for (const QString& mark : theirMarks(Theirs::unreadProperty, c.mine))
      if (mark != QLatin1String("X-THEIRS-LATER:added") || c.theirs == Theirs::unreadProperty)
        EXPECT_TRUE(linesOf(chosen).contains(mark)) << mark.toStdString() << " lost:\n" << chosen.constData();
  }
}

std::vector<Case> allCases() {
  std::vector<Case> out;
  for (const CalDavPeer::Kind server : {CalDavPeer::Kind::radicale, CalDavPeer::Kind::xandikos})
    for (const Theirs theirs : {Theirs::readProperty, Theirs::unreadProperty, Theirs::exception, Theirs::rule})
      for (const Mine mine : {Mine::editDay, Mine::deleteDay, Mine::editAll, Mine::editException, Mine::deleteException})
        out.push_back({server, theirs, mine});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Table, CalDavOtherClient, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.server == CalDavPeer::Kind::radicale ? "Radicale" : "Xandikos") +
                                  nameOf(info.param.theirs) + nameOf(info.param.mine);
                         });

}  // namespace caldav_other_client_test
