// The first load of events.db in a fresh process, as a start-up does it: no
// warm allocator, no parsed zones, no cached lunar years. Prints one JSON
// line: the load's wall time, the events loaded, the heap the index keeps and
// the process's peak resident size.
//
//   event_store_first_load <data dir>

#include "calendar/event/event_manager.h"
#include "engine/engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <malloc.h>

#include <cstdio>

namespace {

// The peak resident size of this program since its exec (getrusage would
// also count the parent's size at fork time).
qint64 peakResidentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

qint64 heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return qint64(info.uordblks + info.hblkhd);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <data dir>\n", argv[0]);
    return 2;
  }
  const QString dataDir = QString::fromLocal8Bit(argv[1]);
  const qint64 heapBefore = heapInUse();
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
  const qint64 heapAfter = heapInUse();
  std::printf("{\"ms\": %.3f, \"events\": %d, \"heapBytes\": %lld, \"peakRssKiB\": %lld, \"error\": \"%s\"}\n",
              double(elapsedNs) / 1e6, manager.eventCount(), static_cast<long long>(heapAfter - heapBefore),
              static_cast<long long>(peakResidentKiB()), error.isEmpty() ? "" : "load failed");
  std::fflush(stdout);
  // Freeing the index is not part of the start-up being measured.
  std::_Exit(error.isEmpty() ? 0 : 1);
}
