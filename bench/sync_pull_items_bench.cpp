// The item steps of the pull on loopback TLS: 20,000 records (goal ≤ 10 s)
// and 5,000 notes (≤ 5 s) through the pull beside the same changes handed to
// their stores in chunks of 50 (the floor), with the longest turn of the GUI
// loop meanwhile; 2,000 timetable rows (≤ 3 s) and 500 note-group rows
// (≤ 1 s) through the pull; one chunk of 50 changes applied beside 20,000
// records and beside 5,000 notes (≤ 30 ms of GUI time: the CPU column).
#include "bench_pull_world.h"
#include "turn_watch.h"
#include "course/course_entity_codec.h"
#include "course/course_manager.h"
#include "engine/engine.h"
#include "note/note_group_manager.h"
#include "note/note_manager.h"
#include "record/record_manager.h"
#include "support/maker_services/sync.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/pull/pull_run.h"
#include "sync/transport/server_sync_client.h"
#include "user/user_manager.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRecordType = 5;
constexpr int kNoteType = 7;
constexpr int kCourseType = 12;
constexpr int kNoteGroupType = 14;

// The item stores loaded (the note groups after the notes).
struct ItemPullBenchWorld : BenchPullWorld {
  ItemPullBenchWorld()
      : BenchPullWorld(4, [](Engine& engine, std::function<void(const QString&)> one) {
          engine.get<RecordManager>().init(one);
          engine.get<CourseManager>().init(one);
          engine.get<NoteManager>().init([&engine, one](const QString& error) {
            one(error);
            engine.get<NoteGroupManager>().init(one);
          });
        }) {}
};

Json itemBenchRecord(int i) {
  return Json{{"name", "步数"}, {"value", std::to_string(i)}, {"year", 2026}, {"month", 1 + i % 12}, {"day", 1 + i % 28}};
}
Json itemBenchNote(int i) {
  return Json{{"content", "<p>便签正文 " + std::to_string(i) + "</p>"}, {"title", "便签 " + std::to_string(i)}};
}

// One pull of what `seed` put on the server, timed, in a fresh world per iteration.
void itemBenchPull(benchmark::State& state, const std::function<void(SyncServiceEmulator&)>& seed) {
  benchInFreshWorld<ItemPullBenchWorld>(state, [&seed](ItemPullBenchWorld& w) { w.server.use(seed); });
}

void BM_PullRecords20000(benchmark::State& state) {
  itemBenchPull(state, [](SyncServiceEmulator& server) {
    for (int i = 0; i < 20000; ++i) server.seedRow(7, kRecordType, json::dump(itemBenchRecord(i)));
  });
}
BENCHMARK(BM_PullRecords20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_StoreRecords20000Directly(benchmark::State& state) {
  benchInFreshWorld<ItemPullBenchWorld>(state, {}, [](ItemPullBenchWorld& w, qint64*) {
    auto& records = w.engine.get<RecordManager>();
    for (int chunk = 0; chunk < 20000 / 50; ++chunk) {
      QList<RecordServerChange> changes;
      for (int i = chunk * 50; i < chunk * 50 + 50; ++i) {
        RecordItem r = *RecordItem::fromServerJson(itemBenchRecord(i));
        r.remoteId = QString::number(i + 1);
        changes << RecordServerChange::upsert(r, i + 1);
      }
      benchWaitFor([&](std::function<void()> finished) {
        records.applyServerChanges(changes, [finished](QSet<QString>, QString) { finished(); });
      });
    }
  });
}
BENCHMARK(BM_StoreRecords20000Directly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_PullNotes5000(benchmark::State& state) {
  itemBenchPull(state, [](SyncServiceEmulator& server) {
    for (int i = 0; i < 5000; ++i) server.seedRow(7, kNoteType, json::dump(itemBenchNote(i)));
  });
}
BENCHMARK(BM_PullNotes5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_StoreNotes5000Directly(benchmark::State& state) {
  benchInFreshWorld<ItemPullBenchWorld>(state, {}, [](ItemPullBenchWorld& w, qint64*) {
    auto& notes = w.engine.get<NoteManager>();
    for (int chunk = 0; chunk < 5000 / 50; ++chunk) {
      QList<NoteServerChange> changes;
      for (int i = chunk * 50; i < chunk * 50 + 50; ++i) {
        NoteItem n = NoteItem::fromServerJson(itemBenchNote(i));
        n.remoteId = QString::number(i + 1);
        changes << NoteServerChange::upsert(n);
      }
      benchWaitFor([&](std::function<void()> finished) {
        notes.applyServerChanges(changes, [finished](QSet<QString>, QString) { finished(); });
      });
    }
  });
}
BENCHMARK(BM_StoreNotes5000Directly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// 100 terms of 19 courses each (2,000 rows).
void BM_PullCourseRows2000(benchmark::State& state) {
  itemBenchPull(state, [](SyncServiceEmulator& server) {
    for (int t = 0; t < 100; ++t) {
      TimetableEntity term;
      term.uuid = QStringLiteral("term-%1").arg(t);
      term.name = QStringLiteral("学期 %1").arg(t);
      term.termStart = QDate(2026, 9, 1);
      term.termEnd = QDate(2027, 1, 15);
      term.enabled = t == 99;
      server.seedRow(7, kCourseType, json::dump(CourseEntityCodec::toProtocolJson(term)));
      for (int c = 0; c < 19; ++c) {
        CourseEntity course;
        course.uuid = QStringLiteral("course-%1-%2").arg(t).arg(c);
        course.timetableUuid = term.uuid;
        course.name = QStringLiteral("课程 %1").arg(c);
        server.seedRow(7, kCourseType, json::dump(CourseEntityCodec::toProtocolJson(course)));
      }
    }
  });
}
BENCHMARK(BM_PullCourseRows2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_PullNoteGroupRows500(benchmark::State& state) {
  itemBenchPull(state, [](SyncServiceEmulator& server) {
    for (int i = 0; i < 500; ++i) {
      const QString uuid = QStringLiteral("3f1c2a4e-8b7d-4c1a-9e2f-%1").arg(i, 12, 10, QLatin1Char('0'));
      server.seedRow(7, kNoteGroupType,
                     json::dump(Json{{"schema_version", 1}, {"entity_type", "group"}, {"uuid", json::toStd(uuid)},
                                     {"name", "分组 " + std::to_string(i)}, {"color", qint64(0xFF336699)},
                                     {"sort_order", i}}));
    }
  });
}
BENCHMARK(BM_PullNoteGroupRows500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// A chunk of 50 changes to items already here, beside `stored` of them (put
// in 1,000 at a time first): the GUI thread's time (CPU) and the longest turn
// of its loop meanwhile. `change(i, round)` is item i's change of that round.
template <class Change>
void benchChunkOf50(benchmark::State& state, int stored, const std::function<void(const QList<Change>&)>& apply,
                    const std::function<Change(int i, int round)>& change, const std::function<qsizetype()>& count) {
  for (int chunk = 0; chunk < stored / 1000; ++chunk) {
    QList<Change> changes;
    for (int i = chunk * 1000; i < chunk * 1000 + 1000; ++i) changes << change(i, 0);
    apply(changes);
  }
  if (count() != stored) state.SkipWithError("the items did not arrive");
  qint64 longest = 0;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    QList<Change> changes;
    for (int i = 0; i < 50; ++i) changes << change(((round - 1) * 50 + i) * 7 % stored, round);
    state.ResumeTiming();
    TurnWatch watch;
    apply(changes);
    longest = std::max(longest, qint64(watch.worstMs()));
  }
  state.counters["longest_turn_ms"] = double(longest);
}

void BM_RecordChunkOf50Beside20000(benchmark::State& state) {
  ItemPullBenchWorld w;
  auto& records = w.engine.get<RecordManager>();
  benchChunkOf50<RecordServerChange>(
      state, 20000,
      [&records](const QList<RecordServerChange>& changes) {
        benchWaitFor([&](std::function<void()> finished) {
          records.applyServerChanges(changes, [finished](QSet<QString>, QString) { finished(); });
        });
      },
      [](int i, int round) {
        RecordItem r = *RecordItem::fromServerJson(itemBenchRecord(i));
        r.remoteId = QString::number(i + 1);
        r.value = QString::number(round);
        return RecordServerChange::upsert(r, round + 1);  // a newer revision each round
      },
      [&records] { return qsizetype(records.allRecords().size()); });
}
BENCHMARK(BM_RecordChunkOf50Beside20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

void BM_NoteChunkOf50Beside5000(benchmark::State& state) {
  ItemPullBenchWorld w;
  auto& notes = w.engine.get<NoteManager>();
  benchChunkOf50<NoteServerChange>(
      state, 5000,
      [&notes](const QList<NoteServerChange>& changes) {
        benchWaitFor([&](std::function<void()> finished) {
          notes.applyServerChanges(changes, [finished](QSet<QString>, QString) { finished(); });
        });
      },
      [](int i, int round) {
        NoteItem n = NoteItem::fromServerJson(itemBenchNote(i));
        n.remoteId = QString::number(i + 1);
        n.title = QStringLiteral("便签 %1 / %2").arg(i).arg(round);
        return NoteServerChange::upsert(n);
      },
      [&notes] { return notes.notes().size(); });
}
BENCHMARK(BM_NoteChunkOf50Beside5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

}  // namespace
