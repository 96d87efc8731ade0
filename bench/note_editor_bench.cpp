// Note editor figures at the 3000-character limit: opening a note, one
// keystroke's change handling, one save on the UI thread (conversion, draft,
// store), and the assistant's first chunk after it arrives.

#include "ai/service/ai_stream.h"
#include "engine/engine.h"
#include "note/note_manager.h"
#include "note/note_rich_editor_state.h"
#include "note/ui/note_rich_editor.h"
#include "note/utils/note_text_document.h"
#include "note/utils/quill_html_converter.h"
#include "support/run_until.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// A note of 3000 characters in headings, paragraphs and a list.
QString fullNote() {
  QString html = QStringLiteral("<h1>周计划</h1>");
  int length = 3;
  for (int i = 0; length < 2900; ++i) {
    const QString line = QStringLiteral("第%1段：会议纪要、预算与排期，<strong>重点</strong>跟进。").arg(i);
    html += i % 5 == 4 ? QStringLiteral("<ul><li>") + line + QStringLiteral("</li></ul>") : QStringLiteral("<p>") + line + QStringLiteral("</p>");
    length += int(line.size()) + 1;
  }
  return html;
}

struct NoteEditorFixture {
  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  qint64 noteId = 0;
  NoteEditorFixture() {
    engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir.path()});
    auto& notes = engine->get<NoteManager>();
    bool done = false;
    notes.init([&](const QString&) { done = true; });
    runUntil([&] { return done; });
    done = false;
    notes.create(NoteItem(fullNote(), QStringLiteral("周计划"), DateTime::now(engine->clock())),
                 [&](std::optional<NoteItem> n, const QString&) {
                   noteId = n ? n->id : 0;
                   done = true;
                 });
    runUntil([&] { return done; });
  }
};

void BM_OpenNote(benchmark::State& state) {
  NoteEditorFixture f;
  for (auto _ : state) {
    NoteRichEditorState editor(*f.engine, {.noteId = f.noteId, .embedded = true});
    runUntil([&] { return !editor.isLoading(); });
    benchmark::DoNotOptimize(editor.wordCount());
  }
}
BENCHMARK(BM_OpenNote)->Unit(benchmark::kMillisecond);

// One typed character and its change handling (dirty check, length, title).
void BM_KeystrokeAt3000(benchmark::State& state) {
  NoteEditorFixture f;
  NoteRichEditorState editor(*f.engine, {.noteId = f.noteId, .embedded = true});
  runUntil([&] { return !editor.isLoading(); });
  QTextCursor cursor(editor.document());
  for (auto _ : state) {
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("字"));
    state.PauseTiming();
    cursor.deletePreviousChar();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_KeystrokeAt3000)->Unit(benchmark::kMillisecond);

// A keystroke with the editing area laid out and painted.
void BM_KeystrokeToPaintAt3000(benchmark::State& state) {
  NoteEditorFixture f;
  NoteRichEditor editor(*f.engine, {.noteId = f.noteId, .embedded = true});
  editor.resize(900, 700);
  editor.show();
  runUntil([&] { return !editor.state().isLoading(); });
  QTextCursor cursor(editor.textEdit()->document());
  for (auto _ : state) {
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("字"));
    editor.textEdit()->viewport()->repaint();
    state.PauseTiming();
    cursor.deletePreviousChar();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_KeystrokeToPaintAt3000)->Unit(benchmark::kMillisecond);

// The save's work on the UI thread: conversion, draft write, the store's call.
void BM_SaveOnUiThread(benchmark::State& state) {
  NoteEditorFixture f;
  NoteRichEditorState editor(*f.engine, {.noteId = f.noteId, .embedded = true});
  runUntil([&] { return !editor.isLoading(); });
  QTextCursor cursor(editor.document());
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(round++ % 2 ? QStringLiteral("a") : QStringLiteral("b"));
    if (editor.currentPlainText().size() > 2990) {
      cursor.deletePreviousChar();
      cursor.deletePreviousChar();
    }
    state.ResumeTiming();
    editor.saveContent();  // returns once the write is queued
    state.PauseTiming();
    runUntil([&] { return !editor.isSaving(); });
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SaveOnUiThread)->Unit(benchmark::kMillisecond);

// From a chunk reaching the stream to its delivery to the listener.
void BM_FirstChunkDelivery(benchmark::State& state) {
  for (auto _ : state) {
    auto* stream = new AIStream;
    QObject context;
    bool heard = false;
    stream->listen(&context, {[&heard](const QString&) { heard = true; }, {}, {}});
    stream->addChunk(QStringLiteral("<p>你好</p>"));
    runUntil([&] { return heard; });
    delete stream;
  }
}
BENCHMARK(BM_FirstChunkDelivery)->Unit(benchmark::kMicrosecond);

}  // namespace
