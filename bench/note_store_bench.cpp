// Note figures: loading notes.db, single writes, search, recovery drafts,
// the HTML and Markdown conversions, and the group navigator's counts.

#include "engine/engine.h"
#include "note/note_database.h"
#include "note/note_draft_store.h"
#include "note/note_group_manager.h"
#include "note/note_manager.h"
#include "note/utils/markdown_import_helper.h"
#include "note/utils/quill_html_converter.h"
#include "support/run_until.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

NoteItem makeNote(QRandomGenerator& rng, int i) {
  NoteItem n(QStringLiteral("<h1>标题 %1</h1><p>今天的<strong>要点</strong>：会议纪要、预算与排期。</p><ul><li>一</li><li>二</li></ul>"
                            "<p>编号 %2 的正文，用于搜索。</p>")
                 .arg(i)
                 .arg(rng.bounded(100000)),
             QStringLiteral("便签 %1").arg(i), DateTime::fromMillis(1'700'000'000'000 + qint64(i) * 60'000));
  n.tag = QStringList{"", "工作", "家", "读书"}[int(rng.bounded(4))];
  if (rng.bounded(5) == 0) {
    n.year = 2025;
    n.month = 1 + int(rng.bounded(12));
    n.day = 1 + int(rng.bounded(28));
  }
  return n;
}

// A data directory holding `count` notes, made once per size.
QString notesWith(int count) {
  static QHash<int, QString> made;
  static QList<std::shared_ptr<QTemporaryDir>> dirs;
  if (made.contains(count)) return made.value(count);
  auto dir = std::make_shared<QTemporaryDir>();
  dirs << dir;
  NoteDatabase db(dir->path());
  bool done = false;
  db.init([&](bool) { done = true; });
  runUntil(done);
  QRandomGenerator rng(7);
  QList<NoteItem> notes;
  for (int i = 0; i < count; ++i) notes << makeNote(rng, i);
  done = false;
  db.createAll(notes, [&](QList<qint64>, QString) { done = true; });
  runUntil(done);
  made.insert(count, dir->path());
  return dir->path();
}

void loadInto(Engine& engine) {
  bool done = false;
  engine.get<NoteManager>().init([&](const QString&) { done = true; });
  runUntil(done);
}

void BM_LoadNotes(benchmark::State& state) {
  const QString dir = notesWith(int(state.range(0)));
  for (auto _ : state) {
    auto engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir});
    loadInto(*engine);
    benchmark::DoNotOptimize(engine->get<NoteManager>().notes().size());
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadNotes)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CreateAndUpdateNote(benchmark::State& state) {
  QTemporaryDir dir;
  Engine engine(Engine::Options{.dataDir = dir.path()});
  loadInto(engine);
  QRandomGenerator rng(3);
  const bool update = state.range(0) == 1;
  NoteItem stored;
  bool done = false;
  engine.get<NoteManager>().create(makeNote(rng, 0), [&](std::optional<NoteItem> n, QString) {
    stored = *n;
    done = true;
  });
  runUntil(done);
  int i = 1;
  for (auto _ : state) {
    done = false;
    if (update) {
      stored.content = QStringLiteral("<p>第 %1 次保存</p>").arg(i++);
      engine.get<NoteManager>().update(stored, [&](std::optional<NoteItem>, QString) { done = true; });
    } else {
      engine.get<NoteManager>().create(makeNote(rng, i++), [&](std::optional<NoteItem>, QString) { done = true; });
    }
    runUntil(done);
  }
  state.SetLabel(update ? "update" : "create");
}
BENCHMARK(BM_CreateAndUpdateNote)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SearchNotes(benchmark::State& state) {
  const QString dir = notesWith(int(state.range(0)));
  Engine engine(Engine::Options{.dataDir = dir});
  loadInto(engine);
  for (auto _ : state) benchmark::DoNotOptimize(engine.get<NoteManager>().searchNotes(QStringLiteral("预算")).size());
}
BENCHMARK(BM_SearchNotes)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DraftWrite(benchmark::State& state) {
  QTemporaryDir dir;
  const auto draft = NoteDraftStore::forNote(dir.path(), 7, 12, DateTime::fromMillis(1'700'000'000'000));
  QRandomGenerator rng(5);
  const Json delta = QuillHtmlConverter::htmlToDelta(makeNote(rng, 1).content).toJson();
  for (auto _ : state) benchmark::DoNotOptimize(draft.write(delta, DateTime::fromMillis(0)));
}
BENCHMARK(BM_DraftWrite)->Unit(benchmark::kMillisecond);

QString htmlOfLength(int length) {
  QString html;
  int i = 0;
  while (html.size() < length) {
    html += QStringLiteral("<p style=\"text-align:center\">第 %1 段<span style=\"color:#e53935\">红字</span><strong>加粗"
                           "</strong> 与 <a href=\"https://example.com/%1\">链接</a></p><ul><li>项目 %1</li></ul>")
                .arg(i++);
  }
  return html;
}

void BM_HtmlRoundTrip(benchmark::State& state) {
  const QString html = htmlOfLength(int(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(QuillHtmlConverter::deltaToHtml(QuillHtmlConverter::htmlToDelta(html)).size());
}
BENCHMARK(BM_HtmlRoundTrip)->Arg(3000)->Unit(benchmark::kMillisecond);

QString markdownOfLength(int length) {
  QString md;
  int i = 0;
  while (md.size() < length) {
    md += QStringLiteral("## 第 %1 节\n\n一段 **加粗** 和 `代码` 的文字，还有 [链接](https://example.com/%1)。\n\n"
                         "- 项目一\n- [ ] 任务\n1. 编号\n\n> 引用\n\n| a | b |\n| --- | --- |\n| 1 | 2 |\n\n")
              .arg(i++);
  }
  return md;
}

void BM_DetectMarkdown(benchmark::State& state) {
  const QString text = markdownOfLength(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(MarkdownImportHelper::detect(text).score);
}
BENCHMARK(BM_DetectMarkdown)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_MarkdownImport(benchmark::State& state) {
  const QString text = markdownOfLength(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(MarkdownImportHelper::markdownToNoteHtml(text).size());
}
BENCHMARK(BM_MarkdownImport)->Arg(20 * 1024)->Unit(benchmark::kMillisecond);

void BM_NavigatorCounts(benchmark::State& state) {
  QTemporaryDir dir;
  Engine engine(Engine::Options{.dataDir = dir.path()});
  auto& groups = engine.get<NoteGroupManager>();
  bool done = false;
  groups.init([&](const QString&) { done = true; });
  runUntil(done);
  // 300 groups, ten levels deep in places.
  QStringList uuids;
  for (int i = 0; i < 300; ++i) {
    done = false;
    groups.createGroup(QStringLiteral("分组 %1").arg(i), 0xFF2196F3, [&](QString uuid, QString) {
      uuids << uuid;
      done = true;
    });
    runUntil(done);
  }
  QRandomGenerator rng(11);
  QList<NoteItem> notes;
  for (int i = 0; i < state.range(0); ++i) {
    NoteItem n = makeNote(rng, i);
    n.groupUuid = rng.bounded(4) == 0 ? QString() : uuids[int(rng.bounded(300))];
    notes << n;
  }
  done = false;
  engine.get<NoteManager>().createAll(notes, [&](QList<NoteItem>, QString) { done = true; });
  runUntil(done);
  for (auto _ : state) benchmark::DoNotOptimize(groups.noteCounts().size());
}
BENCHMARK(BM_NavigatorCounts)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
