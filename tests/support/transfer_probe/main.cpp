// A move between accounts in a process of its own, for the tests that end it
// with SIGKILL: no destructor, no clean-up, no last write. One command a run,
// on the data folder given first; answers are single JSON lines on stdout.
//
//   transfer_probe <folder> setup <caldav root> <user> <password> <google calendar>
//       adds the CalDAV account (and reads its calendars and events) and the
//       Google account (signed in through the consent page's redirect);
//       answers {"source": the CalDAV series' id, "target": the Google calendar's id}
//   transfer_probe <folder> move <source id> <target id> [<point> <occurrence>]
//       moves the source; at the point's occurrence it answers {"stopped": point}
//       and waits to be killed; otherwise answers as `finish`
//   transfer_probe <folder> start <source id> <target id>
//       starts as the app does (the main store bound, nothing asked of the
//       editor) and waits until the journal is empty or the user is asked to
//       continue; answers {"offered", "message", "source", "copies", "journal"}
//   transfer_probe <folder> finish <source id> <target id>
//       goes on with the journal's move (or starts it anew when none was
//       journaled); answers {"moved", "error", "source", "copies", "journal"}
//
// The parent sets the services' origins and the client id in the environment.

#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_account_refresh.h"
#include "accounts/google/google_calendar_auth.h"
#include "accounts/google/google_sign_in.h"
#include "accounts/transfer/event_transfer_manager.h"
#include "accounts/transfer/event_transfer_store.h"
#include "engine/memory_preferences_store.h"
#include "wiring/external_calendars_install.h"

#include "calendar/event/event_store_fakes.h"
#include "support/await_task.h"
#include "support/google_consent.h"

#include <QApplication>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <unistd.h>

namespace {

void probeAnswer(const Json& line) {
  std::fputs((json::dump(line) + QLatin1Char('\n')).toUtf8().constData(), stdout);
  std::fflush(stdout);
}

std::unique_ptr<Engine> probeOpen(const QString& folder, RecordingPorts& fakes) {
  return openCalendarAccountsEngine(folder, std::make_shared<MemoryPreferencesStore>(), {}, fakes,
                                    [](Engine& e) { installExternalCalendars(e); });
}

QList<Json> probeJournal(Engine& engine) {
  std::optional<QList<Json>> out;
  engine.get<EventTransferStore>().pending(QStringLiteral("local"), [&](QList<Json> e, const QString&) { out = e; });
  waitUntil([&] { return out.has_value(); });
  return out.value_or(QList<Json>{});
}

int probeSetup(Engine& engine, const QStringList& args) {
  if (args.size() < 4) return 2;
  auto& accounts = engine.get<CalendarAccountManager>();
  const auto add = [&accounts](const CalendarAccount& a) {
    std::optional<QString> error;
    accounts.addAccount(a, [&](const QString& e) { error = e; });
    waitUntil([&] { return error.has_value(); });
    return error.value_or(QStringLiteral("timeout"));
  };
  CalendarAccount dav;
  dav.id = QStringLiteral("caldav-1");
  dav.displayName = QStringLiteral("CalDAV");
  dav.type = CalendarAccountType::caldav;
  dav.username = args[1];
  dav.password = args[2];
  dav.serverUrl = dav.url = args[0];
  CalendarAccount google;
  google.id = QStringLiteral("g1");
  google.type = CalendarAccountType::google;
  google.displayName = args[3];
  google.email = google.username = args[3];
  google.calendars = {CalendarCategory(QStringLiteral("g1|google:") + QString::fromUtf8(QUrl::toPercentEncoding(args[3])),
                                       google.id, args[3])};
  for (const CalendarAccount& a : {dav, google})
    if (const QString error = add(a); !error.isEmpty()) return probeAnswer(Json{{"error", json::toStd(error)}}), 1;
  (void)awaitTask(engine.get<CalendarAccountRefresh>().listCalendars(dav.id, true), 120000);
  engine.get<GoogleSignIn>().openBrowser = [&engine](const QUrl& consent) {
    followGoogleConsent(engine.get<net::HttpClient>(), consent);
    return true;
  };
  const GoogleResult<QString> signedIn = awaitTask(engine.get<GoogleCalendarAuth>().connect(), 120000);
  if (!signedIn.ok()) return probeAnswer(Json{{"error", "google sign-in"}}), 1;
  QString source;
  const auto account = accounts.getAccount(dav.id);
  for (const CalendarCategory& c : account ? account->calendars.toList() : QList<CalendarCategory>{})
    for (const EventPtr& e : engine.get<EventManager>().getEventsByCategoryId(c.id))
      if (e->recurrence && e->recurrenceId().isEmpty()) source = e->id;
  probeAnswer(Json{{"source", json::toStd(source)}, {"target", json::toStd(google.calendars.first().id)}});
  return source.isEmpty() ? 1 : 0;
}

int probeMove(Engine& engine, const QStringList& args, bool finishing) {
  if (args.size() < 2) return 2;
  auto& events = engine.get<EventManager>();
  auto& transfers = engine.get<EventTransferManager>();
  const QString stopPoint = args.value(2);
  int stopOccurrence = args.value(3).toInt();
  transfers.stopHere = [&stopPoint, &stopOccurrence](const QString& point) {
    if (point != stopPoint || --stopOccurrence > 0) return false;
    probeAnswer(Json{{"stopped", json::toStd(point)}});
    for (;;) ::pause();  // the parent's SIGKILL ends the process here
  };
  const QList<Json> journal = probeJournal(engine);
  const bool pastDeletion = !journal.isEmpty() && json::getString(journal.first(), "phase") == QLatin1String("source_deleted");
  std::optional<EventTransferService::MoveResult> result;
  if (finishing && pastDeletion) {
    // The start-up resume: nothing for the editor to continue.
    transfers.bind(events);
    waitUntil([&] { return probeJournal(engine).isEmpty(); }, 120000);
  } else {
    const EventPtr source = events.getEvent(args[0]);
    if (!source) return probeAnswer(Json{{"error", "no source"}}), 1;
    CalendarEvent desired = *source;
    desired.categoryId = args[1];
    transfers.move(*source, desired, events, finishing && !journal.isEmpty(),
                   [&result](EventTransferService::MoveResult r) { result = r; });
    waitUntil([&] { return result.has_value(); }, 120000);
  }
  probeAnswer(Json{{"moved", pastDeletion || (result && result->moved)},
                   {"error", json::toStd(result ? result->stateError.value_or(QString()) : QString())},
                   {"source", events.getEvent(args[0]) != nullptr},
                   {"copies", events.getEventsByCategoryId(args[1]).size()},
                   {"journal", probeJournal(engine).size()}});
  return 0;
}

int probeStart(Engine& engine, const QStringList& args) {
  if (args.size() < 2) return 2;
  auto& events = engine.get<EventManager>();
  auto& transfers = engine.get<EventTransferManager>();
  std::optional<EventTransferManager::UnfinishedMove> offered;
  transfers.offerContinue = [&offered](const EventTransferManager::UnfinishedMove& move) { offered = move; };
  transfers.bind(events);
  // The journal answers in order: after this read the binding's own has put
  // the moves it goes on with among the waiting ones.
  if (!probeJournal(engine).isEmpty())
    waitUntil([&] { return offered.has_value() || !transfers.waiting().contains(args[0]); }, 120000);
  probeAnswer(Json{{"offered", offered.has_value() && offered->sourceId == args[0]},
                   {"message", json::toStd(offered ? offered->message : QString())},
                   {"source", events.getEvent(args[0]) != nullptr},
                   {"copies", events.getEventsByCategoryId(args[1]).size()},
                   {"journal", probeJournal(engine).size()}});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", "Asia/Shanghai");
  QApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() < 2) return 2;
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  ssl.addCaCertificates(QSslCertificate::fromPath(qEnvironmentVariable("ORUVELIA_EXTRA_CA_FILE")));
  QSslConfiguration::setDefaultConfiguration(ssl);
  RecordingPorts fakes;
  std::unique_ptr<Engine> engine = probeOpen(args[0], fakes);
  const QString command = args[1];
  const QStringList rest = args.mid(2);
  if (command == QLatin1String("setup")) return probeSetup(*engine, rest);
  if (command == QLatin1String("move")) return probeMove(*engine, rest, false);
  if (command == QLatin1String("finish")) return probeMove(*engine, rest, true);
  if (command == QLatin1String("start")) return probeStart(*engine, rest);
  return 2;
}
