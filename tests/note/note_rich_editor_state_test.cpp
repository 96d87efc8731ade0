#include "note/note_draft_store.h"
#include "note/note_rich_editor_state.h"
#include "note/utils/note_text_document.h"
#include "note/utils/quill_html_converter.h"
#include "note/note_test_support.h"
#include "support/stdout_capture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>

#include <sqlite3.h>

namespace {

QString ed(const char* s) { return QString::fromUtf8(s); }

// An editor over a note of a real store, with what it shows recorded.
struct EditorBench {
  NoteStore store;
  NoteItem note;
  std::unique_ptr<NoteRichEditorState> editor;
  QStringList snacks, errorSnacks, toasts, errorToasts;
  int copyQuestions = 0;
  bool copyAnswer = false;

  explicit EditorBench(const QString& content = ed("<p>你好</p>"), const QString& title = ed("你好")) {
    EXPECT_EQ(store.load(), QString());
    note = store.create(store.make(title, content));
  }
  void open(NoteRichEditorState::Options options = {}) {
    options.noteId = note.id;
    editor = std::make_unique<NoteRichEditorState>(*store.engine, options);
    editor->hooks.snack = [this](const QString& t) { snacks << t; };
    editor->hooks.errorSnack = [this](const QString& t) { errorSnacks << t; };
    editor->hooks.toast = [this](const QString& t, int) { toasts << t; };
    editor->hooks.errorToast = [this](const QString& t) { errorToasts << t; };
    editor->hooks.askCopyAndClose = [this](std::function<void(bool)> answer) {
      ++copyQuestions;
      answer(copyAnswer);
    };
    EXPECT_TRUE(waitUntil([this] { return !editor->isLoading(); }));
  }
  void type(const QString& text) {
    QTextCursor cursor(editor->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
  }
  NoteItem stored() { return *store.manager().getNoteById(note.id); }
  QString draftPath() {
    return NoteDraftStore::forNote(store.dir.path(), editor->draftOwner(), note.id, note.createdAt).path();
  }
  // The draft folder cannot be made: a file stands in its place.
  void breakDraftFolder() {
    QDir(QDir(store.dir.path()).filePath(ed(NoteDraftStore::folderName))).removeRecursively();
    QFile blocker(QDir(store.dir.path()).filePath(ed(NoteDraftStore::folderName)));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  // Another connection holds the database, so every write waits for the busy time-out.
  sqlite3* lockDatabase() {
    sqlite3* db = nullptr;
    sqlite3_open(QDir(store.dir.path()).filePath(ed("notes.db")).toUtf8().constData(), &db);
    EXPECT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    return db;
  }
  // Removes the row behind the store's back: the store's update then fails.
  void dropRow() {
    sqlite3* db = nullptr;
    sqlite3_open(QDir(store.dir.path()).filePath(ed("notes.db")).toUtf8().constData(), &db);
    sqlite3_exec(db, "DELETE FROM notes", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  bool leave(bool showFeedback = true) {
    std::optional<bool> answer;
    editor->saveBeforeLeavingEditor(showFeedback, [&answer](bool ok) { answer = ok; });
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }, 15000));
    return answer.value_or(false);
  }
};

}  // namespace

TEST(NoteRichEditorState, LoadsTheNoteClean) {
  EditorBench bench(ed("<p>第一行</p><p>第二行</p>"));
  bench.open({.embedded = true});
  EXPECT_FALSE(bench.editor->isModified());
  EXPECT_EQ(bench.editor->wordCount(), 7);
  EXPECT_EQ(bench.editor->currentHtml(), ed("<p>第一行</p><p>第二行</p>"));
  EXPECT_FALSE(bench.store.manager().hasUnsavedEditorDrafts());
}

TEST(NoteRichEditorState, FastTypingSavesOnce1200msAfterTheLastKey) {
  EditorBench bench;
  bench.open({.embedded = true});
  QSignalSpy stored(&bench.store.manager(), &NoteManager::changed);
  QElapsedTimer sinceLastKey;
  for (int i = 0; i < 8; ++i) {
    if (i > 0) QTest::qWait(150);
    bench.type(ed("字"));
    sinceLastKey.start();
  }
  EXPECT_TRUE(bench.editor->isModified());
  EXPECT_TRUE(bench.store.manager().hasUnsavedEditorDrafts());
  EXPECT_EQ(stored.count(), 0);
  ASSERT_TRUE(waitUntil([&] { return !bench.editor->isModified(); }, 10000));
  EXPECT_GE(sinceLastKey.elapsed(), NoteRichEditorState::autoSaveDelayMs - 50);
  drainEvents(300);
  EXPECT_EQ(stored.count(), 1);
  EXPECT_EQ(bench.stored().content, ed("<p>你好字字字字字字字字</p>"));
  EXPECT_EQ(bench.stored().title, ed("你好字字字字字字字字"));
  EXPECT_TRUE(bench.editor->lastSavedAt().has_value());
  EXPECT_FALSE(QFile::exists(bench.draftPath()));  // the draft goes once its content is stored
}

TEST(NoteRichEditorState, RecoveryDraftsOnLoad) {
  struct Case {
    const char* name;
    QByteArray draft;
    bool modified;
    QString shown;
    bool draftKept;
  };
  const QList<Case> cases = {
      {"equal", R"({"version":1,"delta":[{"insert":"你好\n"}]})", false, ed("<p>你好</p>"), false},
      {"differing", R"({"version":1,"delta":[{"insert":"崩溃前的字\n"}]})", true, ed("<p>崩溃前的字</p>"), true},
      {"unreadable", "{not json", false, ed("<p>你好</p>"), true},
  };
  for (const Case& c : cases) {
    EditorBench bench;
    const QString path = NoteDraftStore::forNote(bench.store.dir.path(), 0, bench.note.id, bench.note.createdAt).path();
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.draft);
    file.close();
    bench.open({.embedded = true});
    EXPECT_EQ(bench.editor->isModified(), c.modified) << c.name;
    EXPECT_EQ(bench.editor->currentHtml(), c.shown) << c.name;
    EXPECT_EQ(QFile::exists(path), c.draftKept) << c.name;
    EXPECT_EQ(bench.store.manager().hasUnsavedEditorDrafts(), c.modified) << c.name;
    if (QLatin1String(c.name) == QLatin1String("unreadable")) {
      const QStringList aside = QDir(QFileInfo(path).path()).entryList({QFileInfo(path).fileName() + ed(".unreadable.*")});
      EXPECT_EQ(aside.size(), 1) << "the unreadable draft is set aside";
    }
  }
}

TEST(NoteRichEditorState, TheLengthLimit) {
  struct Case {
    int before;
    int typed;
    int after;
    bool refused;
  };
  const QList<Case> cases = {{2998, 1, 2999, false}, {2999, 1, 3000, false}, {3000, 1, 3000, true},
                             {2990, 10, 3000, false}, {2990, 11, 2990, true}};
  for (const Case& c : cases) {
    EditorBench bench(ed("<p>") + QString(c.before, QLatin1Char('a')) + ed("</p>"));
    bench.open({.embedded = true});
    bench.type(QString(c.typed, QLatin1Char('b')));
    drainEvents(50);
    EXPECT_EQ(bench.editor->currentPlainText().size(), c.after) << c.before << "+" << c.typed;
    EXPECT_EQ(bench.toasts.contains(ed("已达字数上限 3000 字")), c.refused) << c.before << "+" << c.typed;
    EXPECT_EQ(bench.editor->wordCount(), c.after);
  }
}

TEST(NoteRichEditorState, TypingAfterTheLimitKeepsEarlierTyping) {
  // Typed characters merge into one undo step; only the one over the limit goes.
  EditorBench bench(ed("<p>") + QString(2995, QLatin1Char('a')) + ed("</p>"));
  bench.open({.embedded = true});
  for (int i = 0; i < 6; ++i) {
    bench.type(ed("b"));
    drainEvents(5);
  }
  drainEvents(50);
  EXPECT_EQ(bench.editor->currentPlainText().size(), 3000);
  EXPECT_TRUE(bench.editor->currentPlainText().endsWith(QString(5, QLatin1Char('b'))));
}

TEST(NoteRichEditorState, AFailedSaveKeepsTheDraftAndSaysSo) {
  EditorBench bench;
  bench.open({.embedded = true});
  bench.dropRow();
  bench.type(ed("新"));
  std::optional<QString> error;
  bench.editor->flushAutoSaveNow([&error](const QString& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }, 10000));
  EXPECT_FALSE(error->isEmpty());
  ASSERT_EQ(bench.errorSnacks.size(), 1);
  EXPECT_TRUE(bench.errorSnacks[0].startsWith(ed("保存失败: ")));
  EXPECT_TRUE(bench.editor->isModified());
  const auto draft = NoteDraftStore(bench.draftPath()).read();
  ASSERT_TRUE(draft);
  EXPECT_EQ(json::dump(*draft), json::dump(bench.editor->currentDelta().toJson()));
}

TEST(NoteRichEditorState, TitlesFromTheText) {
  const QString fortyNine(49, QLatin1Char('x'));
  const QString emoji = ed("😀");
  EXPECT_EQ(NoteRichEditorState::titleFromText(QString()), ed("无标题"));
  EXPECT_EQ(NoteRichEditorState::titleFromText(ed("  \n第二行")), ed("第二行"));
  EXPECT_EQ(NoteRichEditorState::titleFromText(ed("\n \n第三行")), ed("无标题"));
  EXPECT_EQ(NoteRichEditorState::titleFromText(QString(50, QLatin1Char('y'))), QString(50, QLatin1Char('y')));
  EXPECT_EQ(NoteRichEditorState::titleFromText(QString(51, QLatin1Char('y'))), QString(50, QLatin1Char('y')) + ed("..."));
  // The 50th unit is the first half of an emoji: the cut keeps the emoji whole out.
  EXPECT_EQ(NoteRichEditorState::titleFromText(fortyNine + emoji + ed("z")), fortyNine + ed("..."));
}

TEST(NoteRichEditorState, AnEmptyNoteChangedOnlyInFormattingIsClean) {
  EditorBench bench{QString(), QString()};
  bench.open({.embedded = true});
  QTextCursor cursor(bench.editor->document());
  NoteTextDocument::setHeading(cursor, 1);
  ASSERT_TRUE(bench.editor->isModified());
  std::optional<QString> error;
  bench.editor->flushAutoSaveNow([&error](const QString& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
  EXPECT_FALSE(bench.editor->isModified());
  EXPECT_TRUE(bench.leave());
  EXPECT_TRUE(bench.toasts.isEmpty());
}

TEST(NoteRichEditorState, ASaveKeepsAStarSetMeanwhile) {
  EditorBench bench;
  bench.open({.embedded = true});
  bench.type(ed("改"));
  NoteChanges star;
  star.isStar = true;
  bench.store.manager().updateFields(bench.note.id, star, {});  // queued before the save
  bench.editor->saveContent();
  ASSERT_TRUE(waitUntil([&] { return !bench.editor->isModified() && !bench.editor->isSaving(); }, 10000));
  drainEvents(50);
  EXPECT_TRUE(bench.stored().isStar);
  EXPECT_EQ(bench.stored().content, ed("<p>你好改</p>"));
}

TEST(NoteRichEditorState, Leaving) {
  {  // clean: at once
    EditorBench bench;
    bench.open({.embedded = true});
    EXPECT_TRUE(bench.leave());
  }
  {  // saved: closes, nothing left behind
    EditorBench bench;
    bench.open({.embedded = true});
    bench.type(ed("!"));
    EXPECT_TRUE(bench.leave());
    EXPECT_EQ(bench.stored().content, ed("<p>你好!</p>"));
    EXPECT_FALSE(QFile::exists(bench.draftPath()));
    EXPECT_TRUE(bench.toasts.isEmpty());
  }
  {  // the database is held past the wait: the draft is kept and the editor closes
    EditorBench bench;
    bench.open({.embedded = true});
    bench.type(ed("!"));
    sqlite3* lock = bench.lockDatabase();
    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(bench.leave());
    EXPECT_LT(waited.elapsed(), 4500);
    EXPECT_TRUE(bench.editor->draftRetained());
    EXPECT_EQ(bench.toasts, QStringList{ed("保存未完成，已保留本机草稿，下次打开此便签可继续编辑")});
    EXPECT_TRUE(QFile::exists(bench.draftPath()));
    sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(lock);
  }
  for (const bool copied : {false, true}) {  // neither save nor draft: the person decides
    EditorBench bench;
    bench.open({.embedded = true});
    bench.breakDraftFolder();
    bench.dropRow();
    bench.type(ed("!"));
    bench.copyAnswer = copied;
    EXPECT_EQ(bench.leave(), copied);
    EXPECT_EQ(bench.copyQuestions, 1);
  }
}

TEST(NoteRichEditorState, CopyAndCloseText) {
  EditorBench bench;
  bench.open({.embedded = true});
  const QString text = bench.editor->recoveryClipboardText();
  EXPECT_EQ(text, ed("你好\n\n——Oruvelia便签恢复数据，请一并保留——\n{\"version\":1,\"delta\":[{\"insert\":\"你好\\n\"}]}"));
  EXPECT_EQ(bench.editor->copyRecoveryToClipboard(), QString());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
}

TEST(NoteRichEditorState, LogoutWhenNothingWorksNamesTheNote) {
  EditorBench bench;
  bench.open({.embedded = true});
  bench.breakDraftFolder();
  bench.dropRow();
  bench.type(ed("!"));
  std::optional<QString> error;
  bench.store.manager().saveEditorsBeforeLogout([&error](const QString& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }, 15000));
  EXPECT_TRUE(error->contains(ed("便签“你好”自动保存和草稿备份均失败，请复制内容后重试"))) << error->toStdString();
}

TEST(NoteRichEditorState, GoingAway) {
  struct Case {
    const char* name;
    QString content;
    std::optional<QString> remoteId;
    std::function<void(EditorBench&)> edit;
    bool breakDrafts;
    bool exists;            // the note is still on this device afterwards
    QString storedContent;  // when it exists
    QString storedTitle;
    QString title;  // the note's own title at the start
    QString logged = {};  // a line the going away writes
  };
  const auto typeBang = [](EditorBench& b) { b.type(ed("!")); };
  const auto clear = [](EditorBench& b) {
    QTextCursor cursor(b.editor->document());
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
  };
  const QList<Case> cases = {
      {"new and untouched", {}, {}, {}, false, false, {}, {}},
      {"new from the cloud, untouched", {}, ed("r-1"), {}, false, true, {}, {}},
      {"an empty paragraph, untouched", ed("<p><br></p>"), {}, {}, false, true, ed("<p><br></p>"), {}, {},
       ed("内容未修改，跳过同步保存")},
      {"emptied by the person", ed("<p>有字</p>"), {}, clear, false, true, QuillHtmlConverter::deltaToHtml(QuillHtmlConverter::htmlToDelta({})), ed("无标题")},
      {"typed, no draft folder", ed("<p>有字</p>"), {}, typeBang, true, true, ed("<p>有字!</p>"), ed("有字!")},
      // The title the store gives an empty note counts as no title.
      {"new, titled 无标题, untouched", {}, {}, {}, false, false, {}, {}, ed("无标题")},
      {"new with a title of its own, untouched", {}, {}, {}, false, true, {}, {}, ed("购物")},
  };
  for (const Case& c : cases) {
    EditorBench bench(c.content, c.title);
    if (c.remoteId) {
      NoteItem synced = bench.note;
      synced.remoteId = c.remoteId;
      bench.store.update(synced, {.touchTimestamp = false});
    }
    bench.open({.embedded = true});
    if (c.breakDrafts) bench.breakDraftFolder();
    if (c.edit) c.edit(bench);
    const int queued = bench.store.sync->tasks.size();
    StdoutCapture log;
    bench.editor.reset();
    drainEvents(300);
    if (!c.logged.isEmpty()) { EXPECT_EQ(log.count(c.logged), 1) << c.name; }
    ASSERT_TRUE(waitUntil([&] {
      const NotePtr n = bench.store.manager().getNoteById(bench.note.id);
      return c.exists ? n && n->content == (c.storedContent.isEmpty() ? c.content : c.storedContent) : !n;
    }, 10000)) << c.name;
    if (c.exists && !c.storedTitle.isEmpty()) { EXPECT_EQ(bench.stored().title, c.storedTitle) << c.name; }
    if (!c.exists) {
      for (qsizetype i = queued; i < bench.store.sync->tasks.size(); ++i)
        EXPECT_NE(bench.store.sync->tasks[i].operation, SyncOperationType::remove) << c.name << ": local only";
    }
  }
}
