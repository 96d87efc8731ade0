// The desktop widgets at a start with a large store: 100 000 events (5 000 of
// them weekly series) in events.db, the widget pipeline's first full update in a
// fresh process each time (bench/support/widget_first_update.cpp), as the app
// runs it once its home page has shown. A first start writes the widget data;
// each measured start is a second start of the same, unchanged profile.
// Figures, each a median:
//   document_bytes   bytes written to the schedule document's file by that
//                    second start (goal: 0);
//   peak_over_store  the start's peak resident size over the store's own
//                    peak after its load (goal: at most 1.5);
//   longest_gap_ms   the longest the event loop was held after the load, the
//                    home page's first frame (goal: at most 50 ms).
// With ORUVELIA_BENCH_KEEP_DIR set, the profile is kept under that folder, for
// running bench/support's program on it by hand.

#include "home_widgets/widget_manager.h"
#include "platform/widget_data_store.h"
#include "support/startup_events.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <vector>

#include <sys/stat.h>

namespace widget_launch_bench {

constexpr int kLaunchEvents = 100000;
// Inside the two years the events span, so the widgets' window is full.
const char* const kStartDay = "2026-06-15";

std::optional<Json> runStart(const QString& dataDir, QString* error) {
  QProcess p;
  p.start(QStringLiteral(WIDGET_FIRST_UPDATE_PROGRAM), {dataDir, QString::fromLatin1(kStartDay)});
  if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    *error = QStringLiteral("the start failed: ") + QString::fromUtf8(p.readAllStandardError());
    return std::nullopt;
  }
  // The app's log lines come first; the figures are the last line.
  const QByteArray out = p.readAllStandardOutput().trimmed();
  auto line = json::parse(out.mid(out.lastIndexOf('\n') + 1));
  if (!line || !line->is_object()) {
    *error = QStringLiteral("the start printed no figures");
    return std::nullopt;
  }
  return line;
}

// The file as it stands: a file put in its place (an atomic write) has
// another inode or time of change.
struct FileState {
  ino_t inode = 0;
  qint64 changedNs = -1;
  qint64 size = 0;
  static FileState of(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {st.st_ino, qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec, qint64(st.st_size)};
  }
  [[nodiscard]] bool same(const FileState& o) const { return inode == o.inode && changedNs == o.changedNs; }
};

double medianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_WidgetSecondStart(benchmark::State& state) {
  // With ORUVELIA_BENCH_KEEP_DIR set, the profile is made under that folder and kept.
  const QString keep = qEnvironmentVariable("ORUVELIA_BENCH_KEEP_DIR");
  if (!keep.isEmpty()) QDir().mkpath(keep);
  QTemporaryDir home(keep.isEmpty() ? QDir::tempPath() + QStringLiteral("/widget-launch-XXXXXX")
                                    : keep + QStringLiteral("/widget-launch-XXXXXX"));
  home.setAutoRemove(keep.isEmpty());
  const QString error = writeStartupEvents(home.filePath(QStringLiteral("events.db")), kLaunchEvents);
  if (!error.isEmpty()) {
    state.SkipWithError(error.toUtf8().constData());
    return;
  }
  const WidgetDataStore paths(home.filePath(QStringLiteral("widgets")));
  const QString document = paths.textFilePath(WidgetManager::appGroupId, QStringLiteral("scheduleWidgetData"));
  QString why;
  if (!runStart(home.path(), &why)) {
    state.SkipWithError(why.toUtf8().constData());
    return;
  }
  const qint64 documentSize = FileState::of(document).size;
  std::vector<double> bytes, ratio, gap, peak, storePeak;
  for (auto _ : state) {
    const FileState before = FileState::of(document);
    const auto figures = runStart(home.path(), &why);
    if (!figures) {
      state.SkipWithError(why.toUtf8().constData());
      return;
    }
    const FileState after = FileState::of(document);
    bytes.push_back(after.same(before) ? 0 : double(after.size));
    const double store = figures->value("storePeakKiB", 0.0), all = figures->value("peakKiB", 0.0);
    ratio.push_back(store > 0 ? all / store : 0);
    gap.push_back(figures->value("longestGapMs", 0.0));
    peak.push_back(all / 1024.0);
    storePeak.push_back(store / 1024.0);
    state.SetIterationTime(figures->value("updateMs", 0.0) / 1000.0);
  }
  state.counters["document_MB"] = double(documentSize) / 1e6;
  state.counters["document_bytes"] = medianOf(bytes);
  state.counters["peak_over_store"] = medianOf(ratio);
  state.counters["longest_gap_ms"] = medianOf(gap);
  state.counters["peak_MiB"] = medianOf(peak);
  state.counters["store_peak_MiB"] = medianOf(storePeak);
  state.SetLabel(QStringLiteral("%1 events: a second start's widget update, headless (no window)").arg(kLaunchEvents).toStdString());
}
BENCHMARK(BM_WidgetSecondStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace widget_launch_bench
