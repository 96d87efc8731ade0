// A move from a CalDAV calendar on Radicale to Google in a process of its own,
// ended with SIGKILL at chosen points: nothing of it runs after the signal, no
// destructor, no last write. A second process on the same folder finishes the
// move: one copy on Google, the source gone from Radicale and from the store,
// every occurrence changed once, the journal empty.

#include "../caldav/caldav_world.h"

#include "support/google_calendar_peer.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>

namespace event_transfer_kill_test {

using namespace caldav_world;

const QString kKillGoogleCalendar = QStringLiteral("ada@example.com");

struct KillWorld {
  CalDavWorld dav;  // Radicale, and an engine of this process for raw requests
  MakerServices services;
  GoogleCalendarPeer google{&services};
  QTemporaryDir folder;  // the probes' data folder
  QString collection;

  KillWorld() {
    if (!dav.ok()) return;
    collection = dav.home() + QStringLiteral("cal/");
    EXPECT_EQ(dav.makeCalendar(collection, QStringLiteral("日历")), 201);
    // A weekly series with its 10 March moved to the next day.
    EXPECT_EQ(dav.put(collection + QStringLiteral("weekly.ics"),
                      vcalendar({vevent("weekly", "周会", "20260302T020000Z", "20260302T030000Z", "RRULE:FREQ=WEEKLY;COUNT=5\r\n"),
                                 vevent("weekly", "周会（改）", "20260310T020000Z", "20260310T030000Z",
                                        "RECURRENCE-ID:20260309T020000Z\r\n")})),
              201);
    google.addCalendar({.id = kKillGoogleCalendar, .summary = QStringLiteral("Ada"), .primary = true});
  }

  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* origin : {"ORUVELIA_GOOGLE_API_BASE_URL", "ORUVELIA_GOOGLE_OAUTH_BASE_URL"})
      env.insert(QString::fromLatin1(origin), services.origin());
    env.insert(QStringLiteral("ORUVELIA_GOOGLE_CLIENT_ID"), google.clientId);
    env.insert(QStringLiteral("ORUVELIA_EXTRA_CA_FILE"), CalDavPeer::caFile());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Shanghai"));
    // No session bus: the secrets go to the file in the data folder, which both probes read.
    for (const char* name : {"ORUVELIA_GOOGLE_CLIENT_SECRET", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY"}) env.remove(QString::fromLatin1(name));
    return env;
  }
  // Starts the probe on the folder; its output gathers in `out`.
  std::unique_ptr<QProcess> start(const QStringList& args, QByteArray& out) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(environment());
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(p.get(), &QProcess::readyReadStandardOutput, [&out, raw = p.get()] { out += raw->readAllStandardOutput(); });
    p->start(QStringLiteral(TRANSFER_PROBE_BINARY), QStringList{folder.path()} + args);
    EXPECT_TRUE(p->waitForStarted(30000));
    return p;
  }
  // Runs the probe to its end (the emulator answers meanwhile); its answer line.
  Json run(const QStringList& args) {
    QByteArray out;
    auto p = start(args, out);
    EXPECT_TRUE(waitUntil([&] { return p->state() == QProcess::NotRunning; }, 180000)) << out.toStdString();
    out += p->readAllStandardOutput();
    EXPECT_EQ(p->exitCode(), 0) << out.toStdString();
    return answerIn(out).value_or(Json::object());
  }
  // The probe's answer: its one JSON line among the log lines.
  static std::optional<Json> answerIn(const QByteArray& out) {
    for (const QByteArray& line : out.split('\n'))
      if (line.startsWith('{'))
        if (auto v = json::parse(QString::fromUtf8(line)); v && v->is_object()) return *v;
    return std::nullopt;
  }

  // The probe adds both accounts: the source series' id and the Google calendar's.
  std::pair<QString, QString> setUp() {
    const Json setup = run({QStringLiteral("setup"), dav.root(), dav.peer->user(), dav.peer->password(), kKillGoogleCalendar});
    EXPECT_FALSE(json::getString(setup, "source").isEmpty()) << setup.dump();
    return {json::getString(setup, "source"), json::getString(setup, "target")};
  }

  QStringList resources() { return dav.resourcesOf(collection); }
  QList<Json> googleMasters() const {
    QList<Json> out;
    for (const Json& ev : google.events(kKillGoogleCalendar))
      if (!ev.contains("recurringEventId") && ev.value("status", std::string()) != "cancelled") out << ev;
    return out;
  }
  int googleRequests(const QByteArray& method) const {
    int n = 0;
    for (const EmuRequest& r : google.apiRequests())
      if (r.method == method && r.path.contains(QLatin1String("/events"))) ++n;
    return n;
  }
};

TEST(EventTransferKill, AMoveKilledAnywhereIsFinishedByTheNextProcessWithOneCopy) {
  struct Case {
    const char* name;
    const char* point;  // the probe stops there and waits for the signal; empty: at the held create
    int occurrence;
    int copiesOnGoogleWhenKilled;
  };
  const QList<Case> cases{
      {"the copy's create applied, its reply held", "", 0, 1},
      {"the copy made and recorded", "stage:install_target", 1, 1},
      {"the source deleted on the server", "stage:delete_local_source", 1, 1},
      {"all done but the journal", "stage:remove_journal", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KillWorld w;
    ASSERT_TRUE(w.dav.ok()) << w.dav.peer->problem().toStdString();
    const auto [source, target] = w.setUp();
    ASSERT_FALSE(source.isEmpty());

    const bool heldCreate = QLatin1String(c.point).isEmpty();
    if (heldCreate)
      w.google.script({.pathPrefix = QStringLiteral("/calendar/v3/calendars/"), .method = "POST", .stall = true, .apply = true});
    QByteArray out;
    QStringList args{QStringLiteral("move"), source, target};
    if (!heldCreate) args << QString::fromLatin1(c.point) << QString::number(c.occurrence);
    const std::unique_ptr<QProcess> mover = w.start(args, out);
    if (heldCreate)
      ASSERT_TRUE(waitUntil([&] { return !w.googleMasters().isEmpty(); }, 180000)) << out.toStdString();
    else
      ASSERT_TRUE(waitUntil([&] { return out.contains("{\"stopped\""); }, 180000)) << out.toStdString();
    ASSERT_EQ(mover->state(), QProcess::Running) << out.toStdString();
    ASSERT_EQ(::kill(pid_t(mover->processId()), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return mover->state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(mover->exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(w.googleMasters().size(), c.copiesOnGoogleWhenKilled);

    const Json finished = w.run({QStringLiteral("finish"), source, target});
    EXPECT_EQ(finished.value("moved", false), true) << finished.dump();
    EXPECT_EQ(json::getString(finished, "error"), "");
    EXPECT_EQ(finished.value("source", true), false);
    EXPECT_EQ(finished.value("copies", 0), 2);  // the series and its changed day, in the Google calendar
    EXPECT_EQ(finished.value("journal", -1), 0);
    EXPECT_EQ(w.googleMasters().size(), 1);
    EXPECT_EQ(w.googleRequests("POST"), 1);
    EXPECT_EQ(w.googleRequests("PATCH") + w.googleRequests("PUT"), 1);  // the changed day, once
    EXPECT_TRUE(w.resources().isEmpty()) << w.resources().join(u',').toStdString();
  }
}

// Killed anywhere before its source was gone, the move is finished by the next
// start alone (nobody moves the event again): one copy, the source gone from
// Radicale and from the store, the journal empty. Where the start cannot finish
// it (the source changed on the server meanwhile), the user is asked at once to
// continue it, and both stay as they were.
TEST(EventTransferKill, AMoveKilledBeforeItsSourceWentIsFinishedOrOfferedAtTheNextStart) {
  struct Case {
    const char* name;
    const char* point;
    int copiesOnGoogleWhenKilled;
    bool sourceChangedMeanwhile;
  };
  const QList<Case> cases{
      {"journaled, nothing written to the target", "stage:create_or_verify_target", 0, false},
      {"the copy's create applied, not yet recorded", "after_create", 1, false},
      {"the copy made, verified and recorded", "stage:install_target", 1, false},
      {"the copy installed beside the source", "stage:verify_and_delete_source", 1, false},
      {"the source deleted on the server, not yet recorded", "source_removed", 1, false},
      {"the copy installed, then the source changed on the server", "stage:verify_and_delete_source", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KillWorld w;
    ASSERT_TRUE(w.dav.ok()) << w.dav.peer->problem().toStdString();
    const auto [source, target] = w.setUp();
    ASSERT_FALSE(source.isEmpty());

    QByteArray out;
    const std::unique_ptr<QProcess> mover =
        w.start({QStringLiteral("move"), source, target, QString::fromLatin1(c.point), QStringLiteral("1")}, out);
    ASSERT_TRUE(waitUntil([&] { return out.contains("{\"stopped\""); }, 180000)) << out.toStdString();
    ASSERT_EQ(::kill(pid_t(mover->processId()), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return mover->state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(w.googleMasters().size(), c.copiesOnGoogleWhenKilled);
    if (c.sourceChangedMeanwhile) {
      const int status = w.dav.put(w.collection + QStringLiteral("weekly.ics"),
                                   vcalendar({vevent("weekly", "周会（服务器上改过）", "20260302T020000Z", "20260302T030000Z",
                                                     "RRULE:FREQ=WEEKLY;COUNT=5\r\n")}));
      ASSERT_TRUE(status == 201 || status == 204) << status;
    }

    const Json started = w.run({QStringLiteral("start"), source, target});
    EXPECT_EQ(w.googleMasters().size(), 1) << started.dump();
    EXPECT_LE(w.googleRequests("POST"), 1);
    if (c.sourceChangedMeanwhile) {
      EXPECT_EQ(started.value("offered", false), true) << started.dump();
      EXPECT_FALSE(json::getString(started, "message").isEmpty()) << started.dump();
      EXPECT_EQ(started.value("journal", -1), 1);
      EXPECT_EQ(w.resources().size(), 1);
      continue;
    }
    EXPECT_EQ(started.value("offered", true), false) << started.dump();
    EXPECT_EQ(started.value("journal", -1), 0) << started.dump();
    EXPECT_EQ(started.value("source", true), false);
    EXPECT_EQ(started.value("copies", 0), 2);  // the series and its changed day
    EXPECT_TRUE(w.resources().isEmpty()) << w.resources().join(u',').toStdString();
  }
}

}  // namespace event_transfer_kill_test
