// Reads one desktop calendar of 2 000 events through the app's layer (the data
// server's client on the layer's worker, the records it makes, and their
// conversion into events) and through the data server's client library alone,
// in turns within one process, and prints the median times as one JSON line.
// Run it under a session bus of its own with HOME and the XDG folders in a
// temporary folder (account_screens_bench does): it seeds the calendar there.

#include "accounts/desktop/system_calendar_pull.h"
#include "engine/engine.h"
#include "platform/device_calendar.h"
#include "time/date_time.h"

#include "bench_wait.h"
#include "support/eds_environment.h"

#include <libecal/libecal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace {

constexpr int kEvents = 2000;
constexpr int kRounds = 11;
const char kCalendarId[] = "oruvelia-bench";

// Timed events over the year around now, every seventh all day, every tenth a
// weekly series, every fifth with a reminder: the shapes a desktop calendar holds.
QByteArray calendarText(const DateTime& now) {
  QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\n";
  const DateTime first = now.addDays(-300);
  for (int i = 0; i < kEvents; ++i) {
    const DateTime start = first.addHours(qint64(i) * 7);
    const QString day = start.toIso8601().left(10).remove(u'-');
    const QString time = start.toIso8601().mid(11, 8).remove(u':');
    QString event = QStringLiteral("BEGIN:VEVENT\r\nUID:bench-%1\r\nDTSTAMP:20250101T000000Z\r\nSUMMARY:日程 %1\r\n"
                                   "LOCATION:会议室 %2\r\nDESCRIPTION:第 %1 条\r\n")
                        .arg(i)
                        .arg(i % 12);
    if (i % 7 == 0) {
      event += QStringLiteral("DTSTART;VALUE=DATE:%1\r\nDTEND;VALUE=DATE:%2\r\n")
                   .arg(day, start.addDays(1).toIso8601().left(10).remove(u'-'));
    } else {
      const QString end = start.addHours(1).toIso8601().mid(11, 8).remove(u':');
      event += QStringLiteral("DTSTART;TZID=Asia/Shanghai:%1T%2\r\nDTEND;TZID=Asia/Shanghai:%1T%3\r\n").arg(day, time, end);
    }
    if (i % 10 == 0) event += QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=10\r\n");
    if (i % 5 == 0) event += QStringLiteral("BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n");
    ics += (event + QStringLiteral("END:VEVENT\r\n")).toUtf8();
  }
  return ics + "END:VCALENDAR\r\n";
}

QByteArray stamp(qint64 ms) {
  return (DateTime::fromMillis(ms, DateTimeKind::utc).toIso8601().left(19).remove(u'-').remove(u':') + u'Z').toUtf8();
}

// The library alone: its own client, connected once, on a plain thread as the
// layer's worker is; the GUI loop runs the default main context meanwhile.
class RawReader {
 public:
  bool open(QString* error) {
    return runOnThread([this, error] {
      GError* e = nullptr;
      ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &e);
      if (!registry) return fail(error, e);
      ESource* source = e_source_registry_ref_source(registry, kCalendarId);
      g_object_unref(registry);
      if (!source) {
        *error = QStringLiteral("the bench calendar is not listed");
        return false;
      }
      EClient* opened = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, 15, nullptr, &e);
      g_object_unref(source);
      if (!opened) return fail(error, e);
      _client = E_CAL_CLIENT(opened);
      return true;
    });
  }
  ~RawReader() {
    if (_client) g_object_unref(_client);
  }
  // The objects with an occurrence in the window; -1 on failure.
  int read(qint64 startMs, qint64 endMs) {
    int count = -1;
    const QByteArray sexp = "(occur-in-time-range? (make-time \"" + stamp(startMs) + "\") (make-time \"" +
                            stamp(endMs) + "\"))";
    runOnThread([&] {
      GSList* components = nullptr;
      if (!e_cal_client_get_object_list_sync(_client, sexp.constData(), &components, nullptr, nullptr)) return false;
      count = int(g_slist_length(components));
      e_util_free_nullable_object_slist(components);
      return true;
    });
    return count;
  }

 private:
  static bool fail(QString* error, GError* e) {
    *error = QString::fromUtf8(e && e->message ? e->message : "no answer");
    g_clear_error(&e);
    return false;
  }
  bool runOnThread(const std::function<bool()>& work) {
    bool ok = false;
    benchWaitFor([&](std::function<void()> finished) {
      std::thread([&, finished] {
        ok = work();
        QMetaObject::invokeMethod(qApp, finished, Qt::QueuedConnection);
      }).detach();
    });
    return ok;
  }
  ECalClient* _client = nullptr;
};

// Through the layer: the worker's read and records, then the conversion the pull
// makes; `recordsMs` is the part until the records arrived.
int layerRead(DeviceCalendar& device, QObject* context, qint64 startMs, qint64 endMs, double* recordsMs = nullptr) {
  QElapsedTimer timer;
  timer.start();
  DeviceCalendar::Result result;
  benchWaitFor([&](std::function<void()> finished) {
    device.listEvents(QString::fromLatin1(kCalendarId), startMs, endMs, context,
                      [&, finished](DeviceCalendar::Result r) {
                        result = std::move(r);
                        finished();
                      });
  });
  if (recordsMs) *recordsMs = double(timer.nsecsElapsed()) / 1e6;
  if (!result.success) return -1;
  int converted = 0;
  for (const Json& record : result.value) {
    const CalendarEvent event = convertSystemDeviceEventToCalendarEvent(QStringLiteral("bench"), 0xFF2196F3u, record);
    converted += event.id.isEmpty() ? 0 : 1;
  }
  return converted;
}

double median(QList<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int report(const QString& error) {
  std::printf("{\"error\":\"%s\"}\n", error.toUtf8().constData());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Engine engine(Engine::Options{});
  const DateTime now = DateTime::now(engine.clock());
  QString error;
  if (!eds_environment::seedCalendar(QString::fromLatin1(kCalendarId), QStringLiteral("基准日历"),
                                     QStringLiteral("#2196f3"), calendarText(now), &error))
    return report(error);
  // The window the pull asks for: a year either side of now.
  const qint64 startMs = now.addDays(-365).millisecondsSinceEpoch(), endMs = now.addDays(365).millisecondsSinceEpoch();
  DeviceCalendar device(engine);
  QObject context;
  RawReader raw;
  if (!raw.open(&error)) return report(error);
  // First reads open the calendar on both sides and fill the data server's caches.
  const int layerCount = layerRead(device, &context, startMs, endMs);
  const int rawCount = raw.read(startMs, endMs);
  if (layerCount < kEvents || rawCount < kEvents)
    return report(QStringLiteral("read %1 events through the layer and %2 raw").arg(layerCount).arg(rawCount));
  QList<double> layerMs, recordsMs, rawMs;
  QElapsedTimer timer;
  const auto throughLayer = [&] {
    timer.start();
    double records = 0;
    (void)layerRead(device, &context, startMs, endMs, &records);
    layerMs << double(timer.nsecsElapsed()) / 1e6;
    recordsMs << records;
  };
  const auto throughLibrary = [&] {
    timer.start();
    (void)raw.read(startMs, endMs);
    rawMs << double(timer.nsecsElapsed()) / 1e6;
  };
  // Each side goes first in every other round, so neither gains from the other's read.
  for (int round = 0; round < kRounds; ++round) {
    if (round % 2 == 0) {
      throughLayer();
      throughLibrary();
    } else {
      throughLibrary();
      throughLayer();
    }
  }
  std::printf("{\"events\":%d,\"layerMs\":%.3f,\"recordsMs\":%.3f,\"rawMs\":%.3f}\n", layerCount, median(layerMs),
              median(recordsMs), median(rawMs));
  return 0;
}
