// The push of events: the routes by account type over recording clients (what
// each client is asked, what the stored event and the queue hold afterwards),
// the rules the write-back keeps as plain functions, and a push to the
// emulator's sync service for the app's own calendars.

#include "accounts/caldav/caldav_calendar_provider.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_reminder.h"
#include "calendar/event/event_store_ports.h"
#include "accounts/event_transfer_fence.h"
#include "sync/error_codes.h"
#include "accounts/event_write_back.h"
#include "sync/sync_queue_world.h"
#include "time/time_zone_helper.h"

#include <deque>

namespace sync_push_events_test {

// ---- recording clients

struct Call {
  QString what;  // "caldav.create", "google.update" …
  QString path;  // the resource, calendar or remote id the call names
  QString etag;
  CalendarEvent event{CalendarEventFields{}};
};

// Every client of the port in one: records each call and answers the next
// scripted reply of its kind (an empty script answers success).
struct RecordingClients final : CalDavEventWriter, GoogleEventWriter, OutlookEventWriter, DeviceEventWriter {
  QList<Call> calls;
  std::deque<std::optional<QString>> errors;  // per call, in order; none: success
  std::deque<Json> resources;                 // Google and Outlook resources, in order
  // What a CalDAV write that answered an error came to, per such call in order; `retryLater` when unset.
  std::deque<WriteOutcome> outcomes;
  // What a GET of a CalDAV resource answers: by default the event "ev" as
  // the server holds it under the tag "theirs".
  CalDavEventWriter::Resource resource{
      200, QStringLiteral("\"theirs\""),
      QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:ev\r\nDTSTAMP:20260301T000000Z\r\n"
                     "DTSTART:20260401T010000Z\r\nDTEND:20260401T020000Z\r\nSUMMARY:ev\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")};
  QString nextEtag = QStringLiteral("\"e1\"");
  QString deviceId = QStringLiteral("device-1");
  // When set, the next call waits until the test opens it.
  bool gateNext = false;
  std::function<void()> openGate;

  QCoro::Task<std::optional<QString>> answer(Call call) {
    calls << call;
    if (std::exchange(gateNext, false)) {
      net::Await<bool> opened([this](std::function<void(bool)> go) { openGate = [go] { go(true); }; });
      co_await opened;
    } else {
      net::Delay turn(nullptr, 0);
      co_await turn;
    }
    if (errors.empty()) co_return std::nullopt;
    const std::optional<QString> error = errors.front();
    errors.pop_front();
    co_return error;
  }
  Json nextResource() {
    if (resources.empty()) return Json::object();
    Json r = resources.front();
    resources.pop_front();
    return r;
  }

  // CalDAV
  WriteOutcome outcomeOf(const std::optional<QString>& error) {
    if (!error) return WriteOutcome::ok;
    if (outcomes.empty()) return WriteOutcome::retryLater;
    const WriteOutcome o = outcomes.front();
    outcomes.pop_front();
    return o;
  }
  QCoro::Task<CalDavEventWriter::Written> requestCreateEvent(QString ics, QString, QString href, QString,
                                                             QString) override {
    const Call call{QStringLiteral("caldav.create"), href, {}};
    sent << ics;
    QCoro::Task<std::optional<QString>> answering = answer(call);
    const std::optional<QString> error = co_await answering;
    co_return CalDavEventWriter::Written{error ? QString() : nextEtag, error, outcomeOf(error)};
  }
  QCoro::Task<CalDavEventWriter::Written> requestUpdateEvent(QString ics, QString, QString remoteId, QString, QString,
                                                             QString etag) override {
    const Call call{QStringLiteral("caldav.update"), remoteId, etag};
    sent << ics;
    QCoro::Task<std::optional<QString>> answering = answer(call);
    const std::optional<QString> error = co_await answering;
    co_return CalDavEventWriter::Written{error ? QString() : nextEtag, error, outcomeOf(error)};
  }
  QCoro::Task<CalDavEventWriter::Deleted> requestDeleteEvent(QString, QString remoteId, QString, QString,
                                                             QString etag) override {
    const Call call{QStringLiteral("caldav.delete"), remoteId, etag};
    QCoro::Task<std::optional<QString>> answering = answer(call);
    const std::optional<QString> error = co_await answering;
    co_return CalDavEventWriter::Deleted{error, outcomeOf(error)};
  }
  QCoro::Task<CalDavEventWriter::Resource> requestResource(QString, QString remoteId, QString, QString) override {
    calls << Call{QStringLiteral("caldav.get"), remoteId, {}};
    net::Delay turn(nullptr, 0);
    co_await turn;
    CalDavEventWriter::Resource answer = resource;  // a copy: the script answers every GET alike
    co_return answer;
  }
  QStringList sent;  // the iCalendar texts of the CalDAV writes, in order
  bool isComponentRemoteId(const QString& remoteId) const override { return remoteId.contains("#tavuri-component="); }
  QString resourceHrefForRemoteId(const QString& remoteId) const override { return remoteId.section('#', 0, 0); }
  bool isDingTalkServer(const QString& url) const override { return url.contains("dingtalk"); }

  // Google
  QCoro::Task<GoogleEventWriter::Written> insertEvent(QString, QString categoryId, CalendarEvent event) override {
    const Call call{QStringLiteral("google.insert"), categoryId, {}, event};
    QCoro::Task<std::optional<QString>> answering = answer(call);
    const std::optional<QString> error = co_await answering;
    co_return GoogleEventWriter::Written{error ? std::nullopt : std::optional<Json>(nextResource()), error};
  }
  QCoro::Task<GoogleEventWriter::Written> updateEvent(QString, QString categoryId, CalendarEvent event) override {
    const Call call{QStringLiteral("google.update"), categoryId, event.etag(), event};
    QCoro::Task<std::optional<QString>> answering = answer(call);
    const std::optional<QString> error = co_await answering;
    co_return GoogleEventWriter::Written{error ? std::nullopt : std::optional<Json>(nextResource()), error};
  }
  QCoro::Task<std::optional<QString>> deleteEvent(QString, QString categoryId, CalendarEvent event) override {
    const Call call{QStringLiteral("google.delete"), categoryId, {}, event};
    QCoro::Task<std::optional<QString>> answering = answer(call);
    co_return co_await answering;
  }
  QString recurrenceFingerprint(const CalendarEvent& event) const override { return "fp:" + event.title; }

  // Outlook
  QCoro::Task<OutlookEventWriter::Written> createEvent(std::shared_ptr<const CalendarAccount>, QString calendarId,
                                                       Json) override {
    const Call call{QStringLiteral("outlook.create"), calendarId, {}};
    QCoro::Task<std::optional<QString>> answering = answer(call);
    const std::optional<QString> error = co_await answering;
    co_return OutlookEventWriter::Written{error ? std::nullopt : std::optional<Json>(nextResource()), error};
  }
  QCoro::Task<OutlookEventWriter::Written> updateEvent(std::shared_ptr<const CalendarAccount>, QString,
                                                       QString eventId, Json) override {
    const Call call{QStringLiteral("outlook.update"), eventId, {}};
    QCoro::Task<std::optional<QString>> answering = answer(call);
    const std::optional<QString> error = co_await answering;
    co_return OutlookEventWriter::Written{error ? std::nullopt : std::optional<Json>(nextResource()), error};
  }
  QCoro::Task<std::optional<QString>> deleteEvent(std::shared_ptr<const CalendarAccount>, QString eventId) override {
    const Call call{QStringLiteral("outlook.delete"), eventId, {}};
    QCoro::Task<std::optional<QString>> answering = answer(call);
    co_return co_await answering;
  }

  // The desktop's calendars
  QCoro::Task<DeviceEventWriter::Written> createOrUpdate(QString calendarId, CalendarEvent event) override {
    const Call call{QStringLiteral("device.save"), calendarId, {}, event};
    QCoro::Task<std::optional<QString>> answering = answer(call);
    const std::optional<QString> error = co_await answering;
    if (error) co_return DeviceEventWriter::Written{false, {}, {*error}};
    co_return DeviceEventWriter::Written{true, event.remoteId.isEmpty() ? deviceId : QString(event.remoteId), {}};
  }
  QCoro::Task<DeviceEventWriter::Written> remove(QString calendarId, QString eventId) override {
    const Call call{QStringLiteral("device.delete"), eventId, {}};
    QCoro::Task<std::optional<QString>> answering = answer(call);
    const std::optional<QString> error = co_await answering;
    co_return DeviceEventWriter::Written{!error, eventId, error ? QStringList{*error} : QStringList{}};
  }

  [[nodiscard]] QStringList names() const {
    QStringList out;
    for (const Call& c : calls) out << c.what + (c.path.isEmpty() ? QString() : u' ' + c.path);
    return out;
  }
};

// A main engine with the real event store and a registry of one calendar per
// account kind, the event push the calendar registers, and recording clients.
struct EventPushWorld : SyncQueueWorld {
  std::shared_ptr<RecordingClients> clients = std::make_shared<RecordingClients>();

  EventPushWorld() {
    QList<CalendarAccount> accounts = CalendarAccountManager::builtInAccounts();
    const auto external = [&](const QString& id, CalendarAccountType type, const QString& calendar, bool writable) {
      CalendarAccount a;
      a.id = id;
      a.displayName = id;
      a.type = type;
      a.email = id + QStringLiteral("@example.com");
      a.username = QStringLiteral("user");
      a.password = QStringLiteral("secret");
      a.url = QStringLiteral("https://dav.example.com");
      a.calendars = QList<CalendarCategory>{CalendarCategory(calendar, id, id, true, writable)};
      accounts << a;
    };
    external("caldav", CalendarAccountType::caldav, "caldav|/u/work", true);
    external("caldav-ro", CalendarAccountType::caldav, "caldav-ro|/u/shared/", false);
    external("dingtalk", CalendarAccountType::caldav, "dingtalk|/u/ding", true);
    external("google", CalendarAccountType::google, "google|primary", true);
    external("outlook", CalendarAccountType::outlook, "outlook|AAMk", true);
    external("system", CalendarAccountType::system, "device-cal", true);
    external("exchange", CalendarAccountType::exchange, "exchange|x", true);
    for (CalendarAccount& a : accounts)
      if (a.id == "dingtalk") a.url = QStringLiteral("https://calendar.dingtalk.com");
    auto& registry = engine->get<CalendarAccountManager>();
    registry.setAccounts(accounts);
    registry.loadCredentials();
    engine->get<EventStorePorts>().calendars = std::make_shared<AccountCalendarDirectory>(registry);
    loadEvents();
    auto& ports = engine->get<EventWriteBack>();
    ports.caldav = clients;
    ports.google = clients;
    ports.outlook = clients;
    ports.device = clients;
    installAppSyncProcessors(*engine);
    init();
  }

  static CalendarEvent event(const QString& id, const QString& category, const QString& remote = {}) {
    return SyncQueueWorld::event(id, category, [&remote](CalendarEventFields& f) {
      f.remoteId = remote;
      f.startTimezone = QStringLiteral("Asia/Shanghai");
    });
  }
  // Stores the event as the user's edit would (not queued by the store).
  void store(const CalendarEvent& e) {
    bool done = false;
    const EventPtr held = std::make_shared<CalendarEvent>(e);
    if (events().getEvent(e.id))
      events().updateEvent(held, {.syncToServer = false}, [&](const QString&) { done = true; });
    else
      events().addEvent(held, {.syncToServer = false}, [&](const QString&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  // Queued as the store queues it, also in a calendar whose changes the
  // store no longer queues (turned read-only, or an entry of an older version).
  void queue(const CalendarEvent& e, SyncOperationType op) {
    sync().enqueueOrMerge(std::make_shared<EventSyncEntry>(
        e.id, op, now(), e.remoteId.isEmpty() ? std::nullopt : std::optional<QString>(e.remoteId), e.categoryId, e));
  }
  bool drained() {
    return waitUntil([&] { return sync().queueItems().isEmpty() && !sync().loopRunning(); }, 20000);
  }
  // Waits until the event's entry has failed once; its reason.
  QString failure(const QString& id) {
    waitUntil([&] {
      const SyncQueueEntryPtr e = entry(SyncEntityType::event, id);
      return e && e->errorMessage && !e->isProcessing;
    });
    const SyncQueueEntryPtr e = entry(SyncEntityType::event, id);
    return e && e->errorMessage ? *e->errorMessage : QStringLiteral("(no failure)");
  }
  CalendarEvent stored(const QString& id) {
    const EventPtr e = events().getEvent(id);
    return e ? *e : CalendarEvent(CalendarEventFields{});
  }
};

// ---- routes by account kind

// A create or update of one event: which client call goes out, and what the
// stored event holds afterwards.
TEST(SyncPushEvents, TableOfWriteBackRoutes) {
  struct Case {
    const char* name;
    const char* category;
    SyncOperationType op;
    const char* remoteBefore;
    Json resource;  // the Google or Outlook answer
    QStringList calls;
    const char* remoteAfter;
    const char* uidAfter;
    const char* etagAfter;
  };
  const Case cases[] = {
      {"caldav create without a trailing slash", "caldav|/u/work", SyncOperationType::create, "", Json(),
       {"caldav.create /u/work/ev.ics"}, "/u/work/ev.ics", "", "\"e1\""},
      {"caldav update without remote id takes the create's path", "caldav|/u/work", SyncOperationType::update, "",
       Json(), {"caldav.get /u/work/ev.ics", "caldav.create /u/work/ev.ics"}, "/u/work/ev.ics", "", "\"e1\""},
      {"caldav update of a stored resource", "caldav|/u/work", SyncOperationType::update, "/u/work/other.ics", Json(),
       {"caldav.get /u/work/other.ics", "caldav.update /u/work/other.ics"}, "/u/work/other.ics", "", "\"e1\""},
      {"dingtalk resources carry no .ics", "dingtalk|/u/ding", SyncOperationType::create, "", Json(),
       {"caldav.create /u/ding/ev"}, "/u/ding/ev", "", "\"e1\""},
      {"google create without iCalUID", "google|primary", SyncOperationType::create, "",
       Json{{"id", "g1"}, {"etag", "\"ge\""}}, {"google.insert google|primary"}, "g1", "g1", "\"ge\""},
      {"google update keeps what the answer lacks", "google|primary", SyncOperationType::update, "g1",
       Json{{"etag", "\"ge2\""}}, {"google.update google|primary"}, "g1", "", "\"ge2\""},
      {"google update without any id creates", "google|primary", SyncOperationType::update, "",
       Json{{"id", "g2"}, {"iCalUID", "u2"}, {"etag", "\"x\""}}, {"google.insert google|primary"}, "g2", "u2", "\"x\""},
      {"outlook create", "outlook|AAMk", SyncOperationType::create, "", Json{{"id", "AQ1"}, {"changeKey", "ck"}},
       {"outlook.create AAMk"}, "AQ1", "AQ1", "ck"},
      {"outlook update with a numeric id creates", "outlook|AAMk", SyncOperationType::update, "42",
       Json{{"id", "AQ2"}, {"changeKey", "ck2"}}, {"outlook.create AAMk"}, "AQ2", "AQ2", "ck2"},
      {"outlook update", "outlook|AAMk", SyncOperationType::update, "AQ1", Json{{"id", "AQ1"}, {"changeKey", "ck3"}},
       {"outlook.update AQ1"}, "AQ1", "AQ1", "ck3"},
      {"system calendar", "device-cal", SyncOperationType::create, "", Json(), {"device.save device-cal"}, "device-1",
       "", ""},
      {"read-only calendar: nothing sent", "caldav-ro|/u/shared/", SyncOperationType::update, "", Json(), {}, "", "",
       ""},
      {"exchange has no route: finished", "exchange|x", SyncOperationType::create, "", Json(), {}, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventPushWorld w;
    if (!c.resource.is_null()) w.clients->resources.push_back(c.resource);
    // A resource the app never wrote is not on the server.
    if (!c.remoteBefore[0]) w.clients->resource = {404, {}, {}};
    const CalendarEvent e = EventPushWorld::event("ev", c.category, c.remoteBefore);
    w.store(e);
    w.queue(e, c.op);
    ASSERT_TRUE(w.drained());
    EXPECT_EQ(w.clients->names(), c.calls);
    const CalendarEvent after = w.stored("ev");
    EXPECT_EQ(QString(after.remoteId), c.remoteAfter);
    EXPECT_EQ(after.icsUid(), c.uidAfter);
    EXPECT_EQ(after.etag(), c.etagAfter);
    EXPECT_EQ(after.syncStatus, SyncStatus::synced);
  }
}

// A refusal of the server: the entry stays queued with the reason and the
// local event keeps every field the user gave it.
TEST(SyncPushEvents, ARefusedWriteBackKeepsTheEventAndQueuesTheReason) {
  struct Case {
    const char* name;
    const char* category;
    const char* remote;
    std::optional<QString> clientError;
    const char* reason;
  };
  const Case cases[] = {
      {"caldav precondition failed", "caldav|/u/work", "/u/work/ev.ics", QStringLiteral("CalDAV接口错误: 412 changed"),
       "CalDAV接口错误: 412 changed"},
      {"caldav series exception", "caldav|/u/work", "/u/work/s.ics#tavuri-component=1", std::nullopt,
       "暂不支持直接修改 CalDAV 循环例外资源，请在原日历服务中编辑该事件"},
      {"a remote id naming another host", "caldav|/u/work", "@evil.example/x.ics", std::nullopt,
       "CalDAV 日程地址不在该账户的服务器上"},
      {"google id of the older form", "google|primary", "/caldav/abc", std::nullopt,
       "旧版 Google 日程标识尚未迁移，请先刷新该日历再重试"},
      {"google refusal", "google|primary", "g1", QStringLiteral("Google 日历接口错误 (403)"),
       "Google 日历接口错误 (403)"},
      {"outlook refusal", "outlook|AAMk", "AQ1", QStringLiteral("Outlook授权过期"), "Outlook授权过期"},
      {"system calendar refusal", "device-cal", "d1", QStringLiteral("[5] 只读"), "[5] 只读"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventPushWorld w;
    if (c.clientError) w.clients->errors.push_back(c.clientError);
    w.clients->resource.etag = QStringLiteral("\"old\"");  // the version the edit was made on
    CalendarEvent e = EventPushWorld::event("ev", c.category, c.remote);
    e.description = QStringLiteral("带着的说明");
    e.setEtag(QStringLiteral("\"old\""));
    w.store(e);
    w.queue(e, SyncOperationType::update);
    EXPECT_EQ(w.failure("ev"), c.reason);
    const CalendarEvent after = w.stored("ev");
    EXPECT_EQ(after.title, "ev");
    EXPECT_EQ(after.description.value_or(QString()), "带着的说明");
    EXPECT_EQ(QString(after.remoteId), c.remote);
    EXPECT_EQ(after.etag(), "\"old\"");
    EXPECT_EQ(after.syncStatus, SyncStatus::failed);
    EXPECT_EQ(after.syncError().value_or(QString()), c.reason);
  }
}

// A CalDAV write refused as a conflict (the server holds another version):
// the server's version is read, and the entry stops with the server's answer
// as its reason, never retried on its own, while the local edit stays. A
// create refused because the resource is there already is the app's own
// create whose answer was lost when the resource carries the event's UID: it
// is taken over, and this version written over it under the server's tag.
TEST(SyncPushEvents, CalDavConflictsWaitForTheUserAndALostCreateIsTakenOver) {
  const QString ownText = QStringLiteral(
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:ev\r\nDTSTAMP:20260301T000000Z\r\n"
      "DTSTART:20260401T010000Z\r\nDTEND:20260401T020000Z\r\nSUMMARY:ev\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  QString otherText = ownText;
  otherText.replace(QStringLiteral("UID:ev"), QStringLiteral("UID:someone-else"));
  struct Case {
    const char* name;
    SyncOperationType op;
    const char* remote;
    QString serverText;
    QStringList calls;
    bool conflict;  // else: written
  };
  const Case cases[] = {
      // Read first: a newer version there stops the update before anything is written.
      {"update over a newer server version", SyncOperationType::update, "/u/work/ev.ics", otherText,
       {"caldav.get /u/work/ev.ics"}, true},
      {"delete of a changed resource", SyncOperationType::remove, "/u/work/ev.ics", otherText,
       {"caldav.delete /u/work/ev.ics"}, true},
      {"create whose resource holds another event", SyncOperationType::create, "", otherText,
       {"caldav.create /u/work/ev.ics", "caldav.get /u/work/ev.ics"}, true},
      {"create whose answer was lost", SyncOperationType::create, "", ownText,
       {"caldav.create /u/work/ev.ics", "caldav.get /u/work/ev.ics", "caldav.get /u/work/ev.ics",
        "caldav.update /u/work/ev.ics"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventPushWorld w;
    w.clients->resource.statusCode = 200;
    w.clients->errors.push_back(QStringLiteral("CalDAV接口错误: 412 changed"));
    w.clients->outcomes.push_back(WriteOutcome::conflict);
    w.clients->resource.data = c.serverText;
    CalendarEvent e = EventPushWorld::event("ev", "caldav|/u/work", c.remote);
    e.title = QStringLiteral("我的修改");
    e.setEtag(c.remote[0] ? QStringLiteral("\"old\"") : QString());
    w.store(e);
    w.queue(e, c.op);
    if (!c.conflict) {
      ASSERT_TRUE(w.drained());
      EXPECT_EQ(w.clients->names(), c.calls);
      EXPECT_EQ(w.clients->calls.last().etag, "\"theirs\"") << "written under the server's tag";
      const CalendarEvent after = w.stored("ev");
      EXPECT_EQ(QString(after.remoteId), "/u/work/ev.ics");
      EXPECT_EQ(after.etag(), "\"e1\"");
      EXPECT_EQ(after.syncStatus, SyncStatus::synced);
      continue;
    }
    EXPECT_EQ(w.failure("ev"), CalDavCalendarProvider::conflictText()) << "the row says it is a conflict";
    const SyncQueueEntryPtr entry = w.entry(SyncEntityType::event, "ev");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->errorCode, errCodeWriteConflict);
    EXPECT_FALSE(entry->nextRetryTime) << "no automatic retry";
    EXPECT_FALSE(SyncQueueManager::canAutomaticallyRetry(*entry));
    EXPECT_EQ(w.runner().globalSyncStatus(), SyncStatusGlobal::failed);
    EXPECT_EQ(w.clients->names(), c.calls);
    if (c.op != SyncOperationType::remove) {
      const CalendarEvent after = w.stored("ev");
      EXPECT_EQ(after.title, "我的修改") << "the local version is kept";
      EXPECT_EQ(after.syncStatus, SyncStatus::failed);
    }
  }
}

// An update of a resource another client deleted since this copy was read
// is not written again in its place, nor tried for ever: the user chooses
// (the conflict shows it as deleted there). One never written there is its create.
TEST(SyncPushEvents, AnUpdateOfAResourceDeletedThereWaitsForTheUser) {
  EventPushWorld w;
  w.clients->resource = {404, {}, {}};
  CalendarEvent e = EventPushWorld::event("ev", "caldav|/u/work", "/u/work/ev.ics");
  e.setEtag(QStringLiteral("\"old\""));
  w.store(e);
  w.queue(e, SyncOperationType::update);
  EXPECT_EQ(w.failure("ev"), CalDavCalendarProvider::conflictText());
  const SyncQueueEntryPtr entry = w.entry(SyncEntityType::event, "ev");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->errorCode, errCodeWriteConflict);
  EXPECT_FALSE(entry->nextRetryTime) << "not tried again on its own";
  EXPECT_EQ(w.clients->names(), QStringList{"caldav.get /u/work/ev.ics"}) << "nothing written";
}

// Deletes: a never-sent event costs no call; a CalDAV delete leaves the
// calendar's stored tag as it was (other clients' changes stay to be pulled);
// an obsolete calendar is dropped.
TEST(SyncPushEvents, DeletesByAccountKind) {
  struct Case {
    const char* name;
    const char* category;
    const char* remote;
    QStringList calls;
  };
  const Case cases[] = {
      {"never sent", "caldav|/u/work", "", {}},
      {"caldav", "caldav|/u/work", "/u/work/ev.ics", {"caldav.delete /u/work/ev.ics"}},
      {"google", "google|primary", "g1", {"google.delete google|primary"}},
      {"outlook", "outlook|AAMk", "AQ1", {"outlook.delete AQ1"}},
      {"system calendar", "device-cal", "d1", {"device.delete d1"}},
      {"obsolete calendar", "gone|cal", "/x.ics", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventPushWorld w;
    w.queue(EventPushWorld::event("ev", c.category, c.remote), SyncOperationType::remove);
    ASSERT_TRUE(w.drained());
    EXPECT_EQ(w.clients->names(), c.calls);
    if (QString(c.name) == "caldav") {
      const auto calendar = w.engine->get<CalendarAccountManager>().getCategory("caldav|/u/work");
      ASSERT_TRUE(calendar);
      EXPECT_EQ(calendar->ctag, std::nullopt);
    }
  }
}

// Edited while its create was out: the newer version goes next as an update
// of the event just created, and the edit is not lost in between.
TEST(SyncPushEvents, AnEditDuringACreateGoesAgainAsAnUpdate) {
  EventPushWorld w;
  w.clients->gateNext = true;
  w.clients->resource.etag = QStringLiteral("\"e1\"");  // the create's version
  CalendarEvent e = EventPushWorld::event("ev", "caldav|/u/work");
  w.store(e);
  w.queue(e, SyncOperationType::create);
  ASSERT_TRUE(waitUntil([&] { return bool(w.clients->openGate); }));
  e.title = QStringLiteral("改过的标题");
  w.store(e);
  w.queue(e, SyncOperationType::update);
  std::exchange(w.clients->openGate, nullptr)();
  ASSERT_TRUE(w.drained());
  ASSERT_EQ(w.clients->names(),
            (QStringList{"caldav.create /u/work/ev.ics", "caldav.get /u/work/ev.ics", "caldav.update /u/work/ev.ics"}));
  EXPECT_EQ(w.clients->calls[2].etag, "\"e1\"") << "the update goes under the create's tag";
  const CalendarEvent after = w.stored("ev");
  EXPECT_EQ(after.title, "改过的标题");
  EXPECT_EQ(QString(after.remoteId), "/u/work/ev.ics");
  EXPECT_EQ(after.syncStatus, SyncStatus::synced);
}

TEST(SyncPushEvents, AnEventAMoveHoldsWaits) {
  EventPushWorld w;
  const CalendarEvent e = EventPushWorld::event("ev", "caldav|/u/work");
  w.store(e);
  ASSERT_FALSE(w.engine->get<EventTransferFence>().acquire({"caldav|/u/work"}, {"ev"}));
  w.queue(e, SyncOperationType::create);
  EXPECT_EQ(w.failure("ev"), "日程正在移动，稍后自动重试同步");
  EXPECT_TRUE(w.clients->calls.isEmpty());
}

// The device calendar gets the reduced rule, only the reminders it can hold,
// and the whole span of an all-day event.
TEST(SyncPushEvents, TheDeviceEventOfAWorkDaySeriesWithReminders) {
  EventPushWorld w;
  CalendarEvent e = EventPushWorld::event("ev", "device-cal");
  e.recurrence = EventRecurrence(FrequencyType::daily, {.dateFilter = RecurrenceDateFilter::legalWorkday});
  e.reminders = QList<EventReminder>{
      EventReminder(ReminderTrigger::relative(std::chrono::minutes(15), ReminderTriggerType::beforeStart),
                    ReminderAction::notification),
      EventReminder(ReminderTrigger::relative(std::chrono::minutes(10), ReminderTriggerType::afterStart),
                    ReminderAction::notification)};
  w.store(e);
  w.queue(e, SyncOperationType::create);
  ASSERT_TRUE(w.drained());
  ASSERT_EQ(w.clients->calls.size(), 1);
  const CalendarEvent& device = w.clients->calls[0].event;
  EXPECT_EQ(eventRecurrenceToDeviceRule(std::optional<EventRecurrence>(*device.recurrence)),
            "FREQ=WEEKLY;INTERVAL=1;BYDAY=MO,TU,WE,TH,FR");
  EXPECT_EQ(deviceReminders(device), (QList<qint64>{15}));
  EXPECT_EQ(QString(w.stored("ev").remoteId), "device-1");
}

// ---- the app's own cloud

// An event without colour is sent as 4288585374 (0xFF9E9E9E unsigned); once
// it holds a colour, that grey included, the colour goes as a signed 32-bit
// number (-6381922), which every reader takes back as the same colour.
TEST(SyncPushEvents, AnEventOfTheAppsCloudGoesUpAsALegacyRecordAndKeepsItsServerId) {
  EventPushWorld w;
  CalendarEvent e = EventPushWorld::event("ev", "default_category_none");
  w.store(e);
  w.queue(e, SyncOperationType::create);
  ASSERT_TRUE(w.drained());
  const auto pushedRows = [&] {
    QList<Json> rows;
    for (const EmuRequest& r : w.server.requestsTo(QStringLiteral("/1.0/sync/push")))
      if (r.queryValue(QStringLiteral("data_type")).toInt() == 1)
        for (const Json& row : r.json().value_or(Json::object()).value("data", Json::array())) rows << row;
    return rows;
  };
  const auto colorSent = [](const Json& row) {
    return json::parse(row.value("data", std::string())).value_or(Json::object()).value("color", Json());
  };
  QList<Json> rows = pushedRows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(colorSent(rows[0]), Json(4288585374LL));
  EXPECT_EQ(rows[0].value("id", -1), 0);
  EXPECT_EQ(rows[0].value("client_id", std::string()), "ev");
  EXPECT_EQ(rows[0].value("is_delete", -1), 0);
  EXPECT_EQ(rows[0].value("user_data", std::string()), "0");
  EXPECT_TRUE(rows[0].value("reminders", Json()).is_array());
  const CalendarEvent after = w.stored("ev");
  bool numeric = false;
  EXPECT_GT(QString(after.remoteId).toLongLong(&numeric), 0);
  EXPECT_TRUE(numeric);
  EXPECT_EQ(after.syncStatus, SyncStatus::synced);
  EXPECT_TRUE(w.clients->calls.isEmpty());

  CalendarEvent grey = after;
  grey.color = 0xFF9E9E9Eu;
  w.store(grey);
  w.queue(w.stored("ev"), SyncOperationType::update);
  ASSERT_TRUE(w.drained());
  rows = pushedRows();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(colorSent(rows[1]), Json(-6381922LL));
}

// A push changes only what no view shows (the event's sync state and server
// id): the views are not told of it, so a drain repaints nothing, while a
// change they show is told as before.
TEST(SyncPushEvents, APushTellsNoView) {
  EventPushWorld w;
  QList<ItemsChange> told;
  QObject::connect(&w.events(), &EventManager::itemsChanged, &w.events(), [&](const ItemsChange& c) { told << c; });
  // Waits for the change naming the id: a refresh of everything still due
  // from the load can come first.
  const auto toldOf = [&](const QString& id) {
    return std::any_of(told.cbegin(), told.cend(), [&](const ItemsChange& c) { return c.ids.contains(id); });
  };
  const CalendarEvent e = EventPushWorld::event("ev", "default_category_none");
  w.store(e);
  ASSERT_TRUE(waitUntil([&] { return toldOf("ev"); }));
  told.clear();
  w.queue(e, SyncOperationType::create);
  ASSERT_TRUE(w.drained());
  ASSERT_EQ(w.stored("ev").syncStatus, SyncStatus::synced);
  ASSERT_FALSE(QString(w.stored("ev").remoteId).isEmpty());
  w.store(EventPushWorld::event("shown", "default_category_none"));
  ASSERT_TRUE(waitUntil([&] { return toldOf("shown"); }));
  for (const ItemsChange& c : told) {
    EXPECT_FALSE(c.whole);
    EXPECT_FALSE(c.ids.contains(QStringLiteral("ev"))) << "the push was told to the views";
  }
}

TEST(SyncPushEvents, AnEventWaitsForItsCalendarsCloudIdentity) {
  EventPushWorld w;
  // A starter calendar that is not yet in the cloud.
  auto& registry = w.engine->get<CalendarAccountManager>();
  auto work = registry.getCategory("default_category_work");
  ASSERT_TRUE(work);
  CalendarCategory pending = *work;
  pending.remoteId.clear();
  pending.syncStatus = SyncStatus::pending;
  ASSERT_TRUE(registry.updateCategory(pending));
  CalendarEvent e = EventPushWorld::event("ev", "default_category_work");
  w.store(e);
  EventSyncEntry entry("ev", SyncOperationType::create, w.now(), std::nullopt, e.categoryId, e);
  const SyncOutcome outcome = w.run(w.sync().runProcessor(entry));
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, "所属日历尚未完成同步，日程已保留");
  EXPECT_TRUE(w.server.requestsTo(QStringLiteral("/1.0/sync/push")).isEmpty());
  EXPECT_EQ(w.stored("ev").title, "ev");
}

// ---- the rules as plain functions

TEST(EventWriteBackRules, DeviceRules) {
  struct Case {
    const char* name;
    EventRecurrence rule;
    const char* expected;
  };
  EventRecurrence::Options monthlyNth;
  monthlyNth.monthlyType = MonthlyType(MonthlyWeekday{2, Weekday::tu});
  EventRecurrence::Options monthDays;
  monthDays.monthlyType = MonthlyType(MonthlyDay::multiple({1, 15}));
  monthDays.count = 6;
  EventRecurrence::Options yearly;
  yearly.byMonths = QList<Month>{Month::mar, Month::oct};
  yearly.interval = 2;
  yearly.until = DateTime::local(2030, 12, 31, 23, 59, 59);
  EventRecurrence::Options rest;
  rest.dateFilter = RecurrenceDateFilter::legalHoliday;
  const Case cases[] = {
      {"second Tuesday", EventRecurrence(FrequencyType::monthly, monthlyNth), "FREQ=MONTHLY;INTERVAL=1;BYDAY=2TU"},
      {"days of the month", EventRecurrence(FrequencyType::monthly, monthDays),
       "FREQ=MONTHLY;INTERVAL=1;COUNT=6;BYMONTHDAY=1,15"},
      {"months every other year", EventRecurrence(FrequencyType::yearly, yearly),
       "FREQ=YEARLY;INTERVAL=2;UNTIL=20301231T235959;BYMONTH=3,10"},
      {"rest days", EventRecurrence(FrequencyType::daily, rest), "FREQ=WEEKLY;INTERVAL=1;BYDAY=SA,SU"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QString> rule = eventRecurrenceToDeviceRule(c.rule);
    EXPECT_EQ(rule.value_or(QString()), c.expected);
    EXPECT_TRUE(EventRecurrence::fromIcsString(rule.value_or(QString()))) << "the device can read it back";
  }
  EXPECT_FALSE(eventRecurrenceToDeviceRule(std::nullopt));
}

TEST(EventWriteBackRules, AThreeDayAllDayEventKeepsItsSpanInItsZone) {
  QTemporaryDir dir;
  Engine engine(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
  CalendarEventFields f;
  f.id = "trip";
  f.allDay = true;
  f.start = DateTime::local(2026, 10, 1);
  f.end = DateTime::local(2026, 10, 3);
  f.startTimezone = QStringLiteral("Asia/Shanghai");
  const CalendarEvent device = deviceEventOf(engine, "cal", CalendarEvent(f));
  EXPECT_EQ(device.start->toIso8601(), DateTime::local(2026, 10, 1).toIso8601());
  EXPECT_EQ(device.end->toIso8601(), DateTime::local(2026, 10, 3, 23, 59, 59, 999).toIso8601());
  EXPECT_EQ(device.startTimezone.value_or(QString()), "Asia/Shanghai");
  EXPECT_EQ(device.categoryId, "cal");
  // A timed event without a zone is written in the engine's local zone, by name.
  CalendarEventFields t;
  t.id = "meeting";
  t.start = DateTime::local(2026, 3, 8, 9);
  t.end = DateTime::local(2026, 3, 8, 10);
  const CalendarEvent timed = deviceEventOf(engine, "cal", CalendarEvent(t));
  EXPECT_EQ(timed.startTimezone.value_or(QString()), engine.get<TimeZoneHelper>().getLocalTimezone());
  EXPECT_EQ(timed.start->hour(), 9);
}

TEST(EventWriteBackRules, CalDavResourcePaths) {
  struct Case {
    const char* name;
    const char* collection;
    const char* remote;
    bool dingTalk;
    std::optional<QString> expected;
  };
  const Case cases[] = {
      {"collection without slash", "/u/work", "", false, QStringLiteral("/u/work/ev.ics")},
      {"collection with slash", "/u/work/", "", false, QStringLiteral("/u/work/ev.ics")},
      {"dingtalk", "/u/ding", "", true, QStringLiteral("/u/ding/ev")},
      {"stored resource", "/u/work/", "/u/work/a b.ics", false, QStringLiteral("/u/work/a b.ics")},
      {"user info turning into another host", "/u/work/", "@evil.example/x.ics", false, std::nullopt},
      {"network path", "/u/work/", "//evil.example/x.ics", false, std::nullopt},
      {"absolute URL", "/u/work/", "https://evil.example/x.ics", false, std::nullopt},
      {"port of another server", "/u/work/", ":8443/x.ics", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(caldavResourcePath("https://dav.example.com", c.collection, c.remote, "ev", c.dingTalk), c.expected);
  }
}

}  // namespace sync_push_events_test
