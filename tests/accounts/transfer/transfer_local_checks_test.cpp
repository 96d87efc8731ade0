// Which calendar an id names for a move, and whether the stored events of a
// move's source are still as its journal recorded them, as tables.

#include "transfer_fixture.h"

#include "accounts/calendar_account_manager.h"
#include "accounts/transfer/event_transfer_manager.h"
#include "accounts/transfer/transfer_error.h"
#include "engine/memory_preferences_store.h"

#include "calendar/event/event_store_fakes.h"
#include "support/stdout_capture.h"

#include <QTemporaryDir>

#include <functional>

namespace transfer_local_checks_test {

using namespace transfer_fixture;

struct LocalChecksWorld {
  QTemporaryDir dir;
  RecordingPorts fakes;
  std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::utc(2026, 3, 18, 9).microsecondsSinceEpoch());
  std::unique_ptr<Engine> engine = openCalendarAccountsEngine(dir.path(), prefs, clock, fakes);
  EventTransferManager& transfers() { return engine->get<EventTransferManager>(); }
  EventManager& events() { return engine->get<EventManager>(); }
  // The app started again over the same files.
  void restart() {
    engine.reset();
    engine = openCalendarAccountsEngine(dir.path(), prefs, clock, fakes);
  }
  void add(const QString& id, CalendarAccountType type, QList<CalendarCategory> calendars,
           std::optional<QString> email = std::nullopt) {
    CalendarAccount a;
    a.id = id;
    a.type = type;
    a.displayName = id;
    a.calendars = calendars;
    a.email = email;
    a.username = email;
    bool done = false;
    engine->get<CalendarAccountManager>().addAccount(a, [&](const QString& error) {
      EXPECT_TRUE(error.isEmpty()) << error.toStdString();
      done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
};

TEST(TransferLocalChecks, ACalendarIdNamesExactlyOneWritableCalendarOfAMovableAccount) {
  LocalChecksWorld w;
  const auto calendar = [](const char* id, const char* account, bool enabled = true, bool writable = true) {
    return CalendarCategory(QString::fromLatin1(id), QString::fromLatin1(account), QString::fromLatin1(id), enabled, writable);
  };
  w.add("dav-a", CalendarAccountType::caldav,
        {calendar("dav-a|cal", "dav-a"), calendar("dav-a|read-only", "dav-a", true, false),
         calendar("dav-a|off", "dav-a", false, true), calendar("twice", "dav-a")});
  w.add("dav-b", CalendarAccountType::caldav, {calendar("twice", "dav-b")});
  w.add("g1", CalendarAccountType::google, {calendar("g1|google:ada%40example.com", "g1")});
  w.add("o1", CalendarAccountType::outlook, {calendar("o1|AQMk", "o1")});
  w.add("feed", CalendarAccountType::subscription, {calendar("feed|holidays", "feed")});
  w.add("desk", CalendarAccountType::system, {calendar("desk|personal", "desk")});
  w.add("special_account", CalendarAccountType::local, {calendar("special|days", "special_account")});

  const QString notMovable = QStringLiteral("原日历需允许删除，目标日历需允许创建；只读或未接入写入的日历不能移动");
  const QString notOne = QStringLiteral("日历标识在多个账号中重复或日历已不存在，当前无法安全移动");
  struct Case {
    const char* id;
    QString refusal;  // empty: the calendar is the one named
    const char* account = "";
  };
  const QList<Case> cases{
      {"default_category_work", {}, "default_account"},
      {"dav-a|cal", {}, "dav-a"},
      {"g1|google:ada%40example.com", {}, "g1"},
      {"o1|AQMk", {}, "o1"},
      {"dav-a|read-only", notMovable},
      {"dav-a|off", notMovable},
      {"feed|holidays", notMovable},   // writable, but a subscription
      {"desk|personal", notMovable},   // writable, but the desktop's calendar
      {"special|days", notMovable},    // the special days' account
      {"twice", notOne},               // the same id under two accounts
      {"gone", notOne},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    try {
      const CalendarCategory found = w.transfers().category(QString::fromLatin1(c.id));
      EXPECT_TRUE(c.refusal.isEmpty()) << "accepted";
      EXPECT_EQ(found.id, c.id);
      EXPECT_EQ(found.accountId, c.account);
    } catch (const TransferError& e) {
      EXPECT_EQ(e.kind(), TransferError::Kind::state);
      EXPECT_EQ(e.message(), c.refusal);
    }
  }
}

// A calendar's identity names its account's e-mail, and reads the same after a
// restart: a move recorded before it goes on; another e-mail makes another identity.
TEST(TransferLocalChecks, AnEndpointIdentityNamesTheAccountsEmailAndOutlivesARestart) {
  LocalChecksWorld w;
  const QString calendarId = QStringLiteral("g1|google:ada%40example.com");
  w.add("g1", CalendarAccountType::google, {CalendarCategory(calendarId, QStringLiteral("g1"), QStringLiteral("Ada"))},
        QStringLiteral("ada@example.com"));
  const QString identity = w.transfers().endpointIdentity(w.transfers().category(calendarId));
  const Json parsed = Json::parse(identity.toStdString());
  EXPECT_EQ(parsed.value("email", Json()), Json("ada@example.com"));
  EXPECT_EQ(parsed.value("username", Json()), Json("ada@example.com"));
  EXPECT_EQ(parsed.value("account", Json()), Json("g1"));
  w.restart();
  EXPECT_EQ(w.transfers().endpointIdentity(w.transfers().category(calendarId)), identity);

  CalendarAccount changed = *w.engine->get<CalendarAccountManager>().getAccount(QStringLiteral("g1"));
  changed.email = QStringLiteral("eve@example.com");
  const quint64 revision = w.engine->get<CalendarAccountManager>().revision();
  bool done = false;
  w.engine->get<CalendarAccountManager>().updateAccount(changed, [&](const QString& error) {
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    done = true;
  });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  // A move works its endpoints out again only once the accounts' revision grew.
  EXPECT_GT(w.engine->get<CalendarAccountManager>().revision(), revision);
  EXPECT_NE(w.transfers().endpointIdentity(w.transfers().category(calendarId)), identity);
}

TEST(TransferLocalChecks, TheRecordedSourceIsUnchangedOnlyWhileEveryEventAndTheFamilyAreAsRecorded) {
  const QList<CalendarEvent> series = appSeries();  // the master and its changed 8 April
  struct Case {
    const char* name;
    std::function<void(LocalChecksWorld&)> change;  // after the baseline was taken
    bool allowMissing;
    bool unchanged;
    const char* logged;  // the mismatch line's tail, when one is written
  };
  const auto edit = [](const char* id, std::function<void(CalendarEvent&)> how) {
    return [id, how](LocalChecksWorld& w) {
      CalendarEvent e = *w.events().getEvent(QString::fromLatin1(id));
      how(e);
      bool done = false;
      w.events().updateEvent(std::make_shared<CalendarEvent>(e), EventManager::UpdateOptions{.syncToServer = false},
                             [&](const QString&) { done = true; });
      ASSERT_TRUE(waitUntil([&] { return done; }));
    };
  };
  const auto remove = [](QStringList ids) {
    return [ids](LocalChecksWorld& w) {
      for (const QString& id : ids) {
        bool done = false;
        w.events().deleteEvent(id, EventManager::DeleteOptions{.syncToServer = false}, [&](const QString&) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
      }
    };
  };
  const auto newException = [](LocalChecksWorld& w) {
    CalendarEvent added = appEvent(QStringLiteral("series-y"), QStringLiteral("周会（改到周四）"));
    added.setIcsUid(QStringLiteral("series-uid_EXCLUDE_DATE_20260422"));
    added.setRecurrenceIdDate(DateTime::local(2026, 4, 22));
    store(*w.engine, added);
  };
  const QList<Case> cases{
      {"nothing changed", [](LocalChecksWorld&) {}, false, true, nullptr},
      {"the title of the changed day", edit("series-x", [](CalendarEvent& e) { e.title = QStringLiteral("周会（取消）"); }), false,
       false, "fields=title"},
      {"the master's star", edit("series", [](CalendarEvent& e) { e.star = !e.star; }), false, false, "fields=star"},
      // A key only the stored event has is named too, after the recorded event's own.
      {"a rule on the changed day",
       edit("series-x", [](CalendarEvent& e) { e.recurrence = EventRecurrence::fromIcsString("FREQ=DAILY;COUNT=2"); }), false,
       false, "fields=rule,recurrenceTimezone,recurrenceEndTimezone"},
      {"only the colour", edit("series", [](CalendarEvent& e) { e.color = 0xFF00AA00u; }), false, true, nullptr},
      {"the calendar", edit("series", [](CalendarEvent& e) { e.categoryId = QStringLiteral("default_category_personal"); }),
       false, false, "fields=category"},
      {"the changed day deleted", remove({QStringLiteral("series-x")}), false, false, "missing=true"},
      {"the changed day deleted, missing allowed", remove({QStringLiteral("series-x")}), true, true, nullptr},
      {"every event deleted, missing allowed", remove({QStringLiteral("series-x"), QStringLiteral("series")}), true, true,
       nullptr},
      {"a new exception stored since", newException, false, false, nullptr},
      {"a new exception, missing allowed", newException, true, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalChecksWorld w;
    for (const CalendarEvent& e : series) store(*w.engine, e);
    QList<CalendarEvent> baseline;
    for (const CalendarEvent& e : series) baseline << *w.events().getEvent(e.id);
    c.change(w);
    StdoutCapture log;
    EXPECT_EQ(EventTransferManager::unchanged(w.events(), baseline, c.allowMissing), c.unchanged);
    if (c.logged)
      EXPECT_TRUE(log.text().contains(QStringLiteral("[EventTransfer] source_snapshot_mismatch ") + QString::fromLatin1(c.logged)))
          << log.text().toStdString();
    else
      EXPECT_FALSE(log.text().contains(QStringLiteral("source_snapshot_mismatch"))) << log.text().toStdString();
  }
  LocalChecksWorld empty;
  EXPECT_FALSE(EventTransferManager::unchanged(empty.events(), {}, true));
}

}  // namespace transfer_local_checks_test
