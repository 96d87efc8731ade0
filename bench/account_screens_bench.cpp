// Account screen figures: the sidebar's rebuild with 200 calendars and one paint
// of it; the export of a calendar whose series give 5 000 occurrences (the
// flattened list and its ICS text); and the longest event-loop gap while a 10 MB
// ICS file is parsed for the import screen; the sync plan of a desktop calendar
// of 10 000 events; and the read of a desktop calendar of 2 000 events through
// the app's layer against the data server's library alone.

#include "app/theme/theme_provider.h"
#include "accounts/calendar_export.h"
#include "accounts/ui/account_category_list_widget.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_recurrence.h"
#include "ics/ics_parser.h"
#include "accounts/desktop/system_calendar_sync_worker.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"

#include "bench_wait.h"
#include "support/eds_environment.h"
#include "support/imported_calendar.h"
#include "support/thread_cpu.h"
#include "turn_watch.h"
#include "wiring/calendar_accounts_install.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

struct AccountScreensBenchWorld {
  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  AccountScreensBenchWorld() {
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
    installCalendarAccountPorts(*engine);
    engine->get<ThemeProvider>().setAnimationsEnabled(false);
    engine->get<SettingsManager>().loadFromPrefs();
    // Twenty CalDAV accounts of ten calendars each: 200 rows under their headers.
    QList<CalendarAccount> accounts = CalendarAccountManager::builtInAccounts();
    for (int a = 0; a < 20; ++a) {
      CalendarAccount account;
      account.id = QStringLiteral("bench-%1").arg(a);
      account.displayName = QStringLiteral("账户 %1").arg(a);
      account.type = CalendarAccountType::caldav;
      for (int c = 0; c < 10; ++c)
        account.calendars.append(CalendarCategory(account.id + QStringLiteral("|%1").arg(c), account.id,
                                                  QStringLiteral("日历 %1-%2").arg(a).arg(c), c % 3 != 0));
      accounts << account;
    }
    engine->get<CalendarAccountManager>().setAccounts(accounts);
  }
};

void BM_SidebarRebuild200Calendars(benchmark::State& state) {
  AccountScreensBenchWorld w;
  AccountCategoryListWidget list(*w.engine, w.engine->get<EventManager>());
  list.resize(260, 900);
  for (auto _ : state) {
    list.rebuild();
    benchmark::DoNotOptimize(list.rows().size());
  }
}
BENCHMARK(BM_SidebarRebuild200Calendars)->Unit(benchmark::kMillisecond);

void BM_SidebarPaint(benchmark::State& state) {
  AccountScreensBenchWorld w;
  AccountCategoryListWidget list(*w.engine, w.engine->get<EventManager>());
  list.resize(260, 900);
  QPixmap frame(list.size());
  for (auto _ : state) list.render(&frame);
}
BENCHMARK(BM_SidebarPaint)->Unit(benchmark::kMillisecond);

void BM_Export5000Occurrences(benchmark::State& state) {
  Engine engine(Engine::Options{});
  // Fifty daily series over a hundred days: 5 000 occurrences.
  QList<std::shared_ptr<CalendarEvent>> events;
  for (int i = 0; i < 50; ++i) {
    auto e = std::make_shared<CalendarEvent>();
    e->id = QStringLiteral("series-%1").arg(i);
    e->title = QStringLiteral("日程 %1").arg(i);
    e->start = DateTime::local(2026, 1, 1, 8 + i % 10);
    e->end = e->start->addHours(1);
    e->recurrence = EventRecurrence(FrequencyType::daily);
    events << e;
  }
  qsizetype written = 0;
  for (auto _ : state) {
    const auto items = CalendarExport::collectEvents(engine, events, DateTime::local(2026, 1, 1), DateTime::local(2026, 4, 10));
    written = items.size();
    benchmark::DoNotOptimize(CalendarExport::icsText(items).size());
  }
  state.counters["items"] = double(written);
}
BENCHMARK(BM_Export5000Occurrences)->Unit(benchmark::kMillisecond);

// A calendar imported from another program (zones, UTC, all-day events,
// series with moved occurrences), as the store holds it.
QList<std::shared_ptr<CalendarEvent>> importedEvents(int count) {
  QList<std::shared_ptr<CalendarEvent>> events;
  for (CalendarEvent& e : IcsParser::parse(QString::fromUtf8(imported_calendar::text(count)), QStringLiteral("imported")))
    events << std::make_shared<CalendarEvent>(std::move(e));
  return events;
}

// Each event written as a calendar of its own, its VEVENT cut out and the
// pieces joined under one header: the way an export costs with a writer of
// single events, beside which the one calendar's writing is measured.
QByteArray icsTextEventByEvent(const QList<CalendarEvent>& events) {
  QString text = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tavuri//EN\r\nCALSCALE:GREGORIAN\r\n");
  for (const CalendarEvent& e : events) {
    const QString rendered = e.calendarEvent2Ics();
    const qsizetype from = rendered.indexOf(QLatin1String("BEGIN:VEVENT"));
    const qsizetype to = rendered.indexOf(QLatin1String("END:VEVENT"), std::max<qsizetype>(from, 0));
    if (from >= 0 && to >= 0) text += rendered.mid(from, to + 10 - from) + QStringLiteral("\r\n");
  }
  return (text + QStringLiteral("END:VCALENDAR\r\n")).toUtf8();
}

double msSince(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

double medianMsOf(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The export of that calendar over `range`: the list of what to write and its
// ICS text; beside it, in each iteration, the same list written event by event
// (the ratio is the median of the iterations' own, which leaves out the host's
// drift). The label names the work: the events and the range.
void exportImportedCalendar(benchmark::State& state, const QString& rangeName,
                            const std::function<CalendarExport::Range(Engine&, const QList<std::shared_ptr<CalendarEvent>>&)>& range) {
  Engine engine(Engine::Options{});
  const auto events = importedEvents(int(state.range(0)));
  const CalendarExport::Range span = range(engine, events);
  qsizetype written = 0, bytes = 0;
  std::vector<double> exports, byEvent, ratios, collects;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const auto items = CalendarExport::collectEvents(engine, events, span.start, span.end);
    const double collectMs = msSince(timer);
    timer.restart();
    bytes = CalendarExport::icsText(items).size();
    const double writeMs = msSince(timer);
    timer.restart();
    benchmark::DoNotOptimize(icsTextEventByEvent(items).size());
    const double byEventMs = msSince(timer);
    written = items.size();
    state.SetIterationTime((collectMs + writeMs) / 1000.0);
    exports.push_back(collectMs + writeMs);
    collects.push_back(collectMs);
    byEvent.push_back(collectMs + byEventMs);
    ratios.push_back((collectMs + writeMs) / (collectMs + byEventMs));
  }
  state.counters["items"] = double(written);
  state.counters["kB"] = double(bytes) / 1024;
  state.counters["export_ms"] = medianMsOf(exports);
  state.counters["collect_ms"] = medianMsOf(collects);
  state.counters["event_by_event_ms"] = medianMsOf(byEvent);
  state.counters["ratio"] = medianMsOf(ratios);
  state.SetLabel(QStringLiteral("%1 events, %2").arg(state.range(0)).arg(rangeName).toStdString());
}

// The first hundred days of 2025, about 10 000 items.
void BM_ExportImportedCalendarHundredDays(benchmark::State& state) {
  exportImportedCalendar(state, QStringLiteral("1 January to 10 April 2025"), [](Engine&, const auto&) {
    return CalendarExport::Range{DateTime::local(2025, 1, 1), DateTime::local(2025, 4, 10)};
  });
}
BENCHMARK(BM_ExportImportedCalendarHundredDays)->Arg(10000)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// The whole calendar ("全部": its first day to the last day any event reaches).
void BM_ExportWholeImportedCalendar(benchmark::State& state) {
  exportImportedCalendar(state, QStringLiteral("the whole calendar"), [](Engine& engine, const auto& events) {
    return CalendarExport::buildCategoryRange(engine, events, DateTime::now(engine.clock()));
  });
}
BENCHMARK(BM_ExportWholeImportedCalendar)->Arg(10000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The store step of an import: the imported calendar's events added to a
// store on disk, until the file holds them; beside it, the longest time the
// event loop was held meanwhile and the asking thread's processor time.
void BM_ImportStoreStep(benchmark::State& state) {
  const auto parsed = importedEvents(int(state.range(0)));
  double worstGap = 0, callerCpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    auto engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
    auto& store = engine->get<EventManager>();
    benchWaitFor([&](auto finished) { store.loadFromDatabase(true, [finished](const QString&) { finished(); }); });
    QList<EventPtr> events;
    for (const auto& e : parsed) events << std::make_shared<CalendarEvent>(*e);
    state.ResumeTiming();
    TurnWatch watch;
    const double cpuBefore = threadCpuMs();
    benchWaitFor([&](auto finished) {
      store.addEventListAsync(events, QStringLiteral("imported"), [finished](const QString&) { finished(); });
    });
    callerCpu = threadCpuMs() - cpuBefore;
    worstGap = watch.worstMs();
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  state.counters["longest_gap_ms"] = worstGap;
  state.counters["caller_cpu_ms"] = callerCpu;
  // What building every row on the asking thread would add to it.
  QElapsedTimer rowsTimer;
  rowsTimer.start();
  for (const auto& e : parsed) benchmark::DoNotOptimize(e->toJsonFull().size());
  state.counters["rows_on_caller_ms"] = msSince(rowsTimer);
}
BENCHMARK(BM_ImportStoreStep)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportParse10MbLongestGap(benchmark::State& state) {
  QByteArray file = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\n";
  for (int i = 0; file.size() < 10 * 1024 * 1024; ++i)
    file += QStringLiteral("BEGIN:VEVENT\r\nUID:bench-%1@example.org\r\nDTSTAMP:20260101T000000Z\r\n"
                           "DTSTART:20260101T080000Z\r\nDTEND:20260101T090000Z\r\nSUMMARY:导入日程 %1\r\n"
                           "DESCRIPTION:第 %1 条，用来把文件撑到十兆。\r\nEND:VEVENT\r\n")
                .arg(i)
                .toUtf8();
  file += "END:VCALENDAR\r\n";
  QObject context;
  for (auto _ : state) {
    TurnWatch watch;
    qsizetype parsed = 0;
    benchWaitFor([&](std::function<void()> finished) {
      IcsParser::parseBytesAsync(&context, file, QStringLiteral("bench"), [&, finished](IcsParseResult r) {
        parsed = r.events.size();
        finished();
      });
    });
    state.counters["events"] = double(parsed);
    state.counters["longest_gap_ms"] = watch.worstMs();
  }
}
BENCHMARK(BM_ImportParse10MbLongestGap)->Unit(benchmark::kMillisecond)->Iterations(2);

// The sync plan of a desktop calendar of 10 000 events, as its worker builds it:
// every device event has its local copy, one in ten changed on the device.
void BM_SystemCalendarPlan10000(benchmark::State& state) {
  Json locals = Json::array(), devices = Json::array();
  const qint64 base = DateTime::utc(2026, 1, 1, 8).millisecondsSinceEpoch();
  for (int i = 0; i < 10000; ++i) {
    const qint64 start = base + qint64(i) * 3'600'000;
    const QString iso = DateTime::fromMillis(start, DateTimeKind::utc).toIso8601();
    const QString id = QStringLiteral("device-%1").arg(i);
    const QString title = QStringLiteral("日程 %1").arg(i);
    locals.push_back(Json{{"id", QStringLiteral("local-%1").arg(i)}, {"remoteId", id}, {"title", title}, {"start", iso},
                          {"end", iso}, {"allDay", 0}, {"color", 0xFF2196F3LL}});
    devices.push_back(Json{{"eventId", id}, {"eventTitle", i % 10 == 0 ? title + QStringLiteral("（改）") : title},
                           {"eventStartDate", start}, {"eventEndDate", start}, {"eventAllDay", false}});
  }
  const Json message{{"colorValue", 0xFF2196F3LL}, {"localEvents", locals}, {"deviceEvents", devices},
                     {"deviceExDates", Json::object()}};
  size_t updates = 0;
  for (auto _ : state) updates = buildSystemCalendarSyncPlan(message).plan["updateEvents"].size();
  state.counters["updates"] = double(updates);
}
BENCHMARK(BM_SystemCalendarPlan10000)->Unit(benchmark::kMillisecond);

// Reading and converting the 2 000 events of a desktop calendar through the
// app's layer, timed against the same read through the data server's client
// library alone, in turns in one process (its own, under a private session bus
// and data server). The time is the layer's median; "ratio" is layer / raw.
void BM_DesktopCalendarRead2000(benchmark::State& state) {
  if (const QString missing = eds_environment::missingPieces(); !missing.isEmpty())
    return state.SkipWithError(missing.toUtf8().constData());
  for (auto _ : state) {
    QTemporaryDir home;
    QProcess child;
    child.setProcessEnvironment(eds_environment::childEnvironment(home.path()));
    child.start(QStringLiteral("dbus-run-session"), {QStringLiteral("--"), QStringLiteral(DESKTOP_CALENDAR_READ_PROGRAM)});
    if (!child.waitForFinished(300000) || child.exitCode() != 0)
      return state.SkipWithError(QByteArray("the read program failed: " + child.readAllStandardOutput().right(400)).constData());
    // The report is the last line; the layer's log lines come before it.
    const auto report = json::parse(child.readAllStandardOutput().trimmed().split('\n').last());
    const double layerMs = report ? json::optNumber(*report, "layerMs").value_or(0) : 0;
    const double rawMs = report ? json::optNumber(*report, "rawMs").value_or(0) : 0;
    if (layerMs <= 0 || rawMs <= 0) return state.SkipWithError("the read program printed no report");
    state.SetIterationTime(layerMs / 1000.0);
    state.counters["events"] = double(json::optInt(*report, "events").value_or(0));
    state.counters["records_ms"] = json::optNumber(*report, "recordsMs").value_or(0);
    state.counters["raw_ms"] = rawMs;
    state.counters["ratio"] = layerMs / rawMs;
  }
}
BENCHMARK(BM_DesktopCalendarRead2000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
