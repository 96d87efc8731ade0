// The first load of events.db in a fresh process, as a start-up does it: no
// warm allocator, no parsed zones, no cached lunar years. Prints one JSON
// line: the load's wall time, the events loaded, the heap the index keeps and
// the process's peak resident size; where the folder holds a todos.db, its
// load after the events' (the to-dos, its time, the peak of both stores),
// whose dated to-dos then join the range queries as in the app; then the
// first query of a month grid (six weeks) the store answers, the same days
// asked again past the caches (againMs), and that query's floor: its items
// copied each into an item of its own, in the same fresh heap.
//
//   event_store_first_load <data dir> [<first day> <last day>]
//                                              the store's load, then the
//                                              grid of those days (ISO dates;
//                                              28 April to 8 June 2025 unless
//                                              given)
//   event_store_first_load --rows <data dir>   the floor: every column of
//                                              every row read with SQLite alone

#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "engine/engine.h"
#include "todo/todo_calendar_source.h"
#include "todo/todo_manager.h"
#include "platform/heap_release.h"
#include "support/fresh_process.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <ctime>

namespace {

// What the process has spent so far, every thread together: processor time
// and its minor page faults (mostly the first touch of fresh memory).
struct ProcessCost {
  double cpuMs = 0;
  long faults = 0;
  static ProcessCost now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6, usage.ru_minflt};
  }
  ProcessCost since(const ProcessCost& start) const { return {cpuMs - start.cpuMs, faults - start.faults}; }
};

qint64 heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return qint64(info.uordblks + info.hblkhd);
}

// Steps through every row and reads each column in its stored type, as any
// reader of the rows must; keeps nothing. The connection is opened as the
// store opens its own, without the per-call lock.
int readPlainRows(const QString& dataDir) {
  const ProcessCost costBefore = ProcessCost::now();
  QElapsedTimer timer;
  timer.start();
  sqlite3* db = nullptr;
  const QByteArray path = (dataDir + QStringLiteral("/events.db")).toLocal8Bit();
  if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) return 1;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT * FROM events", -1, &stmt, nullptr) != SQLITE_OK) return 1;
  long long rows = 0, bytes = 0;
  const int columns = sqlite3_column_count(stmt);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    ++rows;
    for (int i = 0; i < columns; ++i) {
      switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER: bytes += sqlite3_column_int64(stmt, i) != 0; break;
        case SQLITE_FLOAT: bytes += sqlite3_column_double(stmt, i) != 0; break;
        case SQLITE_NULL: break;
        default:
          (void)sqlite3_column_text(stmt, i);
          bytes += sqlite3_column_bytes(stmt, i);
          break;
      }
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  const ProcessCost cost = ProcessCost::now().since(costBefore);
  std::printf("{\"ms\": %.3f, \"cpuMs\": %.3f, \"faults\": %ld, \"events\": %lld, \"bytes\": %lld, "
              "\"peakRssKiB\": %lld}\n",
              ms, cost.cpuMs, cost.faults, rows, bytes, static_cast<long long>(peakResidentKiB()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // --app-heaps: the app's own heap setting too, for a month asked as the app
  // asks it; without it the store's load alone, as it has always been measured.
  if (argc > 1 && QByteArray(argv[1]) == "--app-heaps") {
    limitHeapArenas();
    argv[1] = argv[0];
    --argc;
    ++argv;
  }
  padHeapTop();  // as the app's own start does
  QCoreApplication app(argc, argv);
  if (argc == 3 && QByteArray(argv[1]) == "--rows") return readPlainRows(QString::fromLocal8Bit(argv[2]));
  QDate firstDay(2025, 4, 28), lastDay(2025, 6, 8);
  if (argc == 4) {
    firstDay = QDate::fromString(QString::fromLatin1(argv[2]), Qt::ISODate);
    lastDay = QDate::fromString(QString::fromLatin1(argv[3]), Qt::ISODate);
  }
  if ((argc != 2 && argc != 4) || !firstDay.isValid() || !lastDay.isValid()) {
    std::fprintf(stderr, "usage: %s [--app-heaps] [--rows] <data dir> [<first day> <last day>]\n", argv[0]);
    return 2;
  }
  const QString dataDir = QString::fromLocal8Bit(argv[1]);
  const qint64 heapBefore = heapInUse();
  const ProcessCost costBefore = ProcessCost::now();
  QElapsedTimer timer;
  timer.start();
  Engine engine(Engine::Options{.dataDir = dataDir});
  auto& manager = engine.get<EventManager>();
  QEventLoop loop;
  bool done = false;
  QString error;
  manager.loadFromDatabase(true, [&](const QString& e) {
    error = e;
    done = true;
    loop.quit();
  });
  if (!done) loop.exec();  // sleeps until the worker answers
  const qint64 elapsedNs = timer.nsecsElapsed();
  const ProcessCost cost = ProcessCost::now().since(costBefore);
  const qint64 heapAfter = heapInUse();
  const qint64 peakAfterLoad = peakResidentKiB();
  // The to-dos beside them, as the app's start loads both.
  int todos = 0;
  double todoMs = 0;
  if (QFile::exists(dataDir + QStringLiteral("/todos.db"))) {
    auto& todoManager = engine.get<TodoManager>();
    bool todosDone = false;
    timer.restart();
    todoManager.loadFromDatabase(true, [&](const QString& e) {
      if (!e.isEmpty()) error = e;
      todosDone = true;
      loop.quit();
    });
    if (!todosDone) loop.exec();
    todoMs = double(timer.nsecsElapsed()) / 1e6;
    todos = todoManager.todoCount();
    // Their dated ones join the range queries, as in the app.
    manager.addItemSource(std::make_shared<TodoCalendarSource>(todoManager));
  }
  const qint64 storesPeak = peakResidentKiB();
  // The first month the home page shows, as the month grid asks for it.
  engine.get<EventStorePorts>().calendars = std::make_shared<EveryCalendarShown>();
  const ProcessCost monthCostBefore = ProcessCost::now();
  timer.restart();
  const ItemList month = manager.getEventsInRange(DateTime::local(firstDay.year(), firstDay.month(), firstDay.day()),
                                                  DateTime::local(lastDay.year(), lastDay.month(), lastDay.day()));
  const double monthMs = double(timer.nsecsElapsed()) / 1e6;
  const ProcessCost monthCost = ProcessCost::now().since(monthCostBefore);
  const qint64 peakAfterMonth = peakResidentKiB();
  // The same days asked again, past the caches: what a later query of them costs.
  timer.restart();
  const qsizetype againItems = manager.computeEventsInRange(DateTime::local(firstDay.year(), firstDay.month(), firstDay.day()),
                                                            DateTime::local(lastDay.year(), lastDay.month(), lastDay.day()))
                                   .size();
  const double againMs = double(timer.nsecsElapsed()) / 1e6;
  // Its floor: as many ready items as it answers (its own answer) copied each
  // into an item of its own, as a query that found them without any work
  // would still hand them out; the query's items stay, as the grid keeps them.
  const ProcessCost floorCostBefore = ProcessCost::now();
  timer.restart();
  ItemList copies;
  copies.reserve(month.size());
  for (const ItemPtr& item : month) copies.append(std::make_shared<CalendarEvent>(static_cast<const CalendarEvent&>(*item)));
  const double floorMs = double(timer.nsecsElapsed()) / 1e6;
  const ProcessCost floorCost = ProcessCost::now().since(floorCostBefore);
  std::printf("{\"ms\": %.3f, \"cpuMs\": %.3f, \"faults\": %ld, \"events\": %d, \"heapBytes\": %lld, "
              "\"peakRssKiB\": %lld, \"monthMs\": %.3f, \"monthCpuMs\": %.3f, \"monthFaults\": %ld, "
              "\"monthItems\": %lld, \"peakAfterMonthKiB\": %lld, \"floorMs\": %.3f, \"floorFaults\": %ld, "
              "\"floorItems\": %lld, \"againMs\": %.3f, \"againItems\": %lld, \"todos\": %d, \"todoMs\": %.3f, \"storesPeakRssKiB\": %lld, "
              "\"error\": \"%s\"}\n",
              double(elapsedNs) / 1e6, cost.cpuMs, cost.faults, manager.eventCount(), static_cast<long long>(heapAfter - heapBefore),
              static_cast<long long>(peakAfterLoad), monthMs, monthCost.cpuMs, monthCost.faults,
              static_cast<long long>(month.size()), static_cast<long long>(peakAfterMonth), floorMs, floorCost.faults,
              static_cast<long long>(copies.size()), againMs, static_cast<long long>(againItems), todos, todoMs, static_cast<long long>(storesPeak), error.isEmpty() ? "" : "load failed");
  std::fflush(stdout);
  // Freeing the index is not part of the start-up being measured.
  std::_Exit(error.isEmpty() ? 0 : 1);
}
