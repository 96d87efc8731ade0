// The notes tab's rebuild: the visible notes of a group and scope plus the
// navigation entries (views, group tree with counts, tags), for 5 000 notes
// in 100 groups. Goal: under 16 ms together (one frame).

#include "engine/engine.h"
#include "note/note_group_manager.h"
#include "note/note_list_state.h"
#include "note/note_manager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

void waitUntilNoteListDone(const bool& done) {
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct ListBenchWorld {
  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  QStringList uuids;

  explicit ListBenchWorld(int noteCount) {
    engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir.path()});
    auto& groups = engine->get<NoteGroupManager>();
    bool done = false;
    engine->get<NoteManager>().init([&](const QString&) { done = true; });
    waitUntilNoteListDone(done);
    done = false;
    groups.init([&](const QString&) { done = true; });
    waitUntilNoteListDone(done);
    for (int i = 0; i < 100; ++i) {
      done = false;
      groups.createGroup(QStringLiteral("分组 %1").arg(i), 0xFF2196F3, [&](QString uuid, QString) {
        uuids << uuid;
        done = true;
      });
      waitUntilNoteListDone(done);
    }
    QRandomGenerator rng(5);
    QList<NoteItem> notes;
    const QStringList tags = {"", "工作", "家", "读书", "旅行", "健康", "灵感", "购物", "学习", "日记"};
    for (int i = 0; i < noteCount; ++i) {
      NoteItem n(QStringLiteral("<p>便签 %1 的正文，记录会议、预算与排期。</p>").arg(i), QStringLiteral("便签 %1").arg(i),
                 DateTime::fromMillis(1'735'000'000'000 + qint64(i) * 60'000));
      n.groupUuid = rng.bounded(5) == 0 ? QString() : uuids[int(rng.bounded(100))];
      n.tag = tags[int(rng.bounded(tags.size()))];
      n.isStar = rng.bounded(7) == 0;
      notes << n;
    }
    done = false;
    engine->get<NoteManager>().createAll(notes, [&](QList<NoteItem>, QString) { done = true; });
    waitUntilNoteListDone(done);
  }
};

void BM_NoteListRebuild(benchmark::State& state) {
  ListBenchWorld world(int(state.range(0)));
  NoteListState list(*world.engine);
  list.selectGroup(world.uuids.at(3));
  list.scope = NoteScope::starred;
  for (auto _ : state) {
    benchmark::DoNotOptimize(list.visibleNotes().size());
    benchmark::DoNotOptimize(list.navigation().groups.size());
  }
}
BENCHMARK(BM_NoteListRebuild)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_NoteListSearch(benchmark::State& state) {
  ListBenchWorld world(int(state.range(0)));
  NoteListState list(*world.engine);
  list.applySearchKeyword(QStringLiteral("预算"));
  for (auto _ : state) benchmark::DoNotOptimize(list.visibleNotes().size());
}
BENCHMARK(BM_NoteListSearch)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
