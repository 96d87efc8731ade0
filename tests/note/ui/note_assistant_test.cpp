#include "app/theme/theme_provider.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_spinner.h"
#include "note/note_rich_editor_state.h"
#include "note/note_test_support.h"
#include "note/ui/note_rich_editor.h"
#include "support/environment_scope.h"
#include "support/maker_services/ai.h"
#include "support/screenshots.h"
#include "user/user_manager.h"
#include "utils/color_ops.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QFontInfo>
#include <QTextBlock>
#include <QTextEdit>

#include <optional>

namespace {

QString ua(const char* s) { return QString::fromUtf8(s); }

struct AssistantBench {
  AiServiceEmulator service;
  EnvironmentScope origin{"ORUVELIA_AI_API_BASE_URL", service.baseUrl()};
  NoteStore store;
  NoteItem note;
  QWidget window;
  NoteRichEditor* editor = nullptr;

  explicit AssistantBench(const QString& content = ua("<p>明天 交 周报</p>"), bool dark = false) {
    auto& themes = store.engine->get<ThemeProvider>();
    themes.setAnimationsEnabled(false);
    themes.setChoice(dark ? 2 : 1, QStringLiteral("default"));
    store.engine->get<UserManager>().setConfig({service.baseUrl(), {}});
    EXPECT_EQ(store.load(), QString());
    note = store.create(store.make(ua("周报"), content));
    window.resize(1280, 800);
    editor = new NoteRichEditor(*store.engine, {.noteId = note.id, .embedded = true}, &window);
    editor->setGeometry(0, 0, 1280, 800);
    window.show();
    EXPECT_TRUE(waitUntil([this] { return !editor->state().isLoading(); }));
  }
  // The open panel's widget of that name.
  template <class T>
  T* panel(const QString& name) {
    for (auto* w : QApplication::topLevelWidgets())
      if (w->isVisible())
        if (auto* found = w->findChild<T*>(name)) return found;
    return nullptr;
  }
  QString shot(QWidget* widget, const QString& name) {
    return saveScreenshot(widget->grab(), name);
  }
};

// The failure the open result panel shows: its title and reason, or none while it shows none.
std::optional<QString> shownFailure(AssistantBench& bench) {
  auto* failure = bench.panel<QWidget>(QStringLiteral("note_assistant_failure"));
  if (!failure || !failure->isVisible()) return std::nullopt;
  return bench.panel<QLabel>(QStringLiteral("note_assistant_failure_title"))->text() + u'\n' +
         bench.panel<QLabel>(QStringLiteral("note_assistant_failure_text"))->text();
}

}  // namespace

TEST(NoteAssistantScreen, TheAnswerGrowsAndReplacesTheNote) {
  for (const bool dark : {false, true}) {
    AssistantBench bench(ua("<p>明天 交 周报</p>"), dark);
    bench.service.nextReplies.append(AiServiceEmulator::deltas({ua("<h2>明天</h2>"), ua("<p>提交<b>周报</b>。</p>")}, 300));
    bench.editor->runAssistantAction(NoteAssistant::Action::polish);
    EXPECT_TRUE(bench.editor->isAssistantBusy());
    EXPECT_FALSE(bench.editor->assistantButton()->isEnabled());
    QTextEdit* body = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (body = bench.panel<QTextEdit>(QStringLiteral("note_assistant_body"))) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return body->toPlainText() == ua("明天"); }, 10000));  // the first piece, shown as text
    // Live text: 14 px, lines 1.55 apart, 14 inside the box, at 92 % of the text colour.
    EXPECT_EQ(body->document()->begin().blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight));
    EXPECT_NEAR(body->document()->begin().blockFormat().lineHeight(), 14 * 1.55, 0.01);
    EXPECT_EQ(body->document()->defaultFont().pixelSize(), 14);
    EXPECT_EQ(body->document()->documentMargin(), 14);
    EXPECT_TRUE(body->styleSheet().contains(colorops::css(colorops::at(
        bench.store.engine->get<ThemeProvider>().scheme().onSurface, 0.92))))
        << body->styleSheet().toStdString();
    // While it arrives: a ring beside the title and the cursor after the last character.
    auto* progress = bench.panel<OvSpinner>(QStringLiteral("note_assistant_progress"));
    ASSERT_TRUE(progress);
    EXPECT_TRUE(progress->isVisible());
    QWidget* cursor = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      cursor = bench.panel<QWidget>(QStringLiteral("note_assistant_cursor"));
      return cursor && cursor->isVisible();
    }));
    EXPECT_EQ(cursor->size(), QSize(2, 16));
    EXPECT_EQ(cursor->parentWidget(), body->viewport());
    QTextCursor end(body->document());
    end.movePosition(QTextCursor::End);
    EXPECT_GE(cursor->x(), body->cursorRect(end).right());
    auto* replace = bench.panel<QAbstractButton>(QStringLiteral("note_assistant_replace"));
    EXPECT_FALSE(replace->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return replace->isEnabled(); }, 10000));
    EXPECT_TRUE(body->toPlainText().contains(ua("提交周报")));
    // The preview's paragraphs: lines 1.6 apart, 6 above each.
    for (QTextBlock block = body->document()->begin(); block.isValid(); block = block.next()) {
      if (block.text().isEmpty()) continue;
      EXPECT_NEAR(block.blockFormat().lineHeight(), 1.6 * QFontInfo(body->document()->defaultFont()).pixelSize(), 0.01)
          << block.text().toStdString();
      EXPECT_EQ(block.blockFormat().topMargin(), 6) << block.text().toStdString();
    }
    EXPECT_EQ(body->document()->documentMargin(), 14);
    EXPECT_FALSE(progress->isVisible());
    EXPECT_FALSE(cursor->isVisible());
    EXPECT_FALSE(replace->icon().isNull());
    EXPECT_FALSE(bench.panel<QAbstractButton>(QStringLiteral("note_assistant_copy"))->icon().isNull());
    QTest::qWait(300);
    if (auto* dialog = OvModalDialog::of(body)) bench.shot(dialog, dark ? ua("note_assistant_result_dark") : ua("note_assistant_result_light"));
    const auto& request = bench.service.requests.last();
    EXPECT_EQ(request.path, ua("/1.0/tavuri/ai/process-text"));
    EXPECT_EQ(json::getString(request.json, "content"), ua("【当前输入】\n<p>明天 交 周报</p>"));
    EXPECT_EQ(json::getString(request.json, "title"), ua("周报"));
    replace->click();
    ASSERT_TRUE(waitUntil([&] { return !bench.editor->isAssistantBusy(); }));
    ASSERT_TRUE(waitUntil([&] {
      return bench.store.manager().getNoteById(bench.note.id)->content.contains(ua("提交<strong>周报</strong>"));
    }, 10000));
    EXPECT_EQ(bench.editor->state().wordCount(), 8);  // "明天\n提交周报。"
    EXPECT_FALSE(bench.editor->textEdit()->document()->isUndoAvailable());  // the old text does not come back
  }
}

TEST(NoteAssistantScreen, ReplacementWithinTheLimitOnly) {
  AssistantBench bench;
  EXPECT_FALSE(bench.editor->replaceBodyWithHtml(ua("<p>") + QString(3001, QLatin1Char('x')) + ua("</p>")));
  EXPECT_EQ(bench.editor->state().currentPlainText(), ua("明天 交 周报"));
  EXPECT_TRUE(bench.editor->replaceBodyWithHtml(ua("<p>") + QString(3000, QLatin1Char('y')) + ua("</p>")));
  EXPECT_EQ(bench.editor->state().currentPlainText().size(), 3000);
  ASSERT_TRUE(waitUntil([&] { return !bench.editor->state().isModified(); }, 10000));  // saved at once
}

TEST(NoteAssistantScreen, ClosingMidStreamFreesTheButton) {
  AssistantBench bench;
  AiServiceEmulator::Reply slow = AiServiceEmulator::deltas({ua("慢"), ua("慢"), ua("来")}, 2000);
  bench.service.nextReplies.append(slow);
  bench.editor->runAssistantAction(NoteAssistant::Action::expand);
  OvModalDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    auto* body = bench.panel<QTextEdit>(QStringLiteral("note_assistant_body"));
    return body && (dialog = OvModalDialog::of(body)) != nullptr;
  }));
  dialog->closeWith(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return !bench.editor->isAssistantBusy(); }));
  EXPECT_TRUE(bench.editor->assistantButton()->isEnabled());
  EXPECT_EQ(bench.editor->state().currentPlainText(), ua("明天 交 周报"));
  // Another action can start while the first request runs on unheard.
  bench.service.nextReplies.append(AiServiceEmulator::deltas({ua("好")}));
  bench.editor->runAssistantAction(NoteAssistant::Action::summarize);
  EXPECT_TRUE(bench.editor->isAssistantBusy());
}

TEST(NoteAssistantScreen, FailuresShowInThePanel) {
  struct Case {
    const char* name;
    AiServiceEmulator::Reply reply;
    QString shown;
  };
  AiServiceEmulator::Reply cut = AiServiceEmulator::events({AiServiceEmulator::deltaPayload(ua("半"))});
  cut.ending = AiServiceEmulator::Ending::cut;
  for (const Case& c : {Case{"status 500", AiServiceEmulator::plain("boom", 500, "text/plain"), ua("Server error: 500, body: boom")},
                        Case{"cut", cut, ua("CanceledException: connection closed")},
                        Case{"empty answer", AiServiceEmulator::deltas({}), ua("未生成有效内容，请稍后再试")}}) {
    AssistantBench bench;
    bench.service.nextReplies.append(c.reply);
    bench.editor->runAssistantAction(NoteAssistant::Action::format);
    ASSERT_TRUE(waitUntil([&] { return shownFailure(bench).has_value(); }, 10000)) << c.name;
    EXPECT_TRUE(shownFailure(bench)->contains(c.shown)) << c.name << ": " << shownFailure(bench)->toStdString();
    // Drawn as the failure: an icon over "处理失败" in the error colour, the reason under it, centred.
    auto* icon = bench.panel<QWidget>(QStringLiteral("note_assistant_failure"))->findChild<QLabel*>();
    ASSERT_TRUE(icon);
    EXPECT_FALSE(icon->pixmap().isNull());
    auto* title = bench.panel<QLabel>(QStringLiteral("note_assistant_failure_title"));
    EXPECT_EQ(title->palette().color(QPalette::WindowText),
              bench.store.engine->get<ThemeProvider>().theme().scheme.error);
    EXPECT_TRUE(title->alignment() & Qt::AlignHCenter);
    EXPECT_FALSE(bench.panel<OvSpinner>(QStringLiteral("note_assistant_progress"))->isVisible());
    EXPECT_FALSE(bench.panel<QAbstractButton>(QStringLiteral("note_assistant_copy"))->isEnabled());
  }
}

TEST(NoteAssistantScreen, AnEmptyNoteSendsNothing) {
  AssistantBench bench{QString()};
  bench.editor->runAssistantAction(NoteAssistant::Action::polish);
  drainEvents(100);
  EXPECT_FALSE(bench.editor->isAssistantBusy());
  EXPECT_TRUE(bench.service.requests.isEmpty());
}

TEST(NoteAssistantScreen, MenuLooks) {
  for (const bool dark : {false, true}) {
    AssistantBench bench(ua("<p>x</p>"), dark);
    bench.editor->openAssistantMenu();
    QWidget* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = bench.panel<QWidget>(QStringLiteral("note_assistant_menu"))) != nullptr; }));
    QTest::qWait(300);
    bench.shot(OvModalDialog::of(menu), dark ? ua("note_assistant_menu_dark") : ua("note_assistant_menu_light"));
    bench.shot(bench.editor, dark ? ua("note_editor_with_assistant_dark") : ua("note_editor_with_assistant_light"));
  }
}

#include "common/ui/adaptive_operation_feedback.h"
#include "ai/panel/ui/cards/event_list_import.h"
#include "common/ui/ov_buttons.h"
#include "note/ui/note_todo_import_panel.h"
#include "todo/todo_manager.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

TEST(NoteAssistantScreen, ExtractedTodosImportIntoTheInbox) {
  for (const bool dark : {false, true}) {
    AssistantBench bench(ua("<p>周五前交周报，顺便买菜</p>"), dark);
    bool todosRead = false;
    bench.store.engine->get<TodoManager>().init([&](const QString&) { todosRead = true; });
    ASSERT_TRUE(waitUntil([&] { return todosRead; }));
    bench.service.nextReplies.append(AiServiceEmulator::plain(
        QByteArray("```json\n{\"todos\":[{\"title\":\"交周报\",\"description\":\" 周五前 \"},{\"title\":\"- 买菜\"},"
                   "{\"title\":\"{bad}\"}]}\n```")));
    bench.editor->runAssistantAction(NoteAssistant::Action::extractTodos);
    EXPECT_TRUE(bench.editor->isAssistantBusy());
    NoteTodoImportPanel* panel = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (panel = bench.panel<NoteTodoImportPanel>(QStringLiteral("note_todo_import_panel"))) != nullptr; }, 10000));
    ASSERT_EQ(bench.service.requests.size(), 1);
    EXPECT_EQ(bench.service.requests[0].action, ua("extract-todos"));
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("note_todo_import_title"))->text(), ua("共 2 条待办"));
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("note_todo_import_hint"))->text(),
              ua("选择要导入的待办，可点击卡片编辑后确认。"));
    EXPECT_TRUE(panel->findChild<QWidget*>(QStringLiteral("note_todo_import_divider")));
    ASSERT_EQ(panel->drafts().size(), 2);
    EXPECT_EQ(panel->drafts()[0].description, std::optional<QString>(ua("周五前")));
    EXPECT_EQ(panel->drafts()[1].title, ua("买菜"));
    QTest::qWait(400);
    bench.shot(OvModalDialog::of(panel), dark ? ua("note_todo_import_dark") : ua("note_todo_import_light"));
    if (dark) continue;
    // The import card in its note form: to-do rows scrolling in the card, no
    // kind switch, no day headings, the dates as chips.
    EventListImportWidget* card = panel->card();
    ASSERT_TRUE(card);
    ASSERT_TRUE(waitUntil([&] { return card->isReady(); }));
    EXPECT_EQ(card->findChildren<QWidget*>(QStringLiteral("ai_import_todo_row")).size(), 2);
    EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("ai_import_kind")), nullptr);
    EXPECT_TRUE(card->findChildren<QLabel*>(QStringLiteral("ai_card_day_heading")).isEmpty());
    auto* rows = card->findChild<QScrollArea*>(QStringLiteral("ai_import_rows"));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // A row opens the to-do editor on its draft in the card's own store.
    OvModalDialog* editor = card->openRow(panel->drafts()[0].id);
    ASSERT_TRUE(editor);
    editor->closeWith(std::nullopt);
    auto& todos = bench.store.engine->get<TodoManager>();
    EXPECT_TRUE(todos.getAllTodos().isEmpty()) << "nothing is stored before the import";
    // Untick the second; the first goes to the chosen list without a date.
    card->setChecked(panel->drafts()[1].id, false);
    card->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return todos.getAllTodos().size() == 1; }));
    const TodoPtr todo = todos.getAllTodos().first();
    EXPECT_EQ(todo->title, ua("交周报"));
    EXPECT_EQ(todo->listId, card->selectedTodoList().id);
    EXPECT_FALSE(todo->start.has_value());
    EXPECT_TRUE(waitUntil([&] {
      return bench.store.engine->get<AdaptiveOperationFeedback>().currentMessage() == ua("已成功导入1条待办");
    }));
    ASSERT_TRUE(waitUntil([&] { return card->isImported() && !card->isImporting(); }));
    EXPECT_FALSE(card->confirmButton()->isEnabled());
    EXPECT_EQ(card->confirmButton()->text(), ua("已导入"));
    EXPECT_EQ(card->openRow(panel->drafts()[0].id), nullptr) << "imported rows no longer open";
    OvModalDialog::of(panel)->closeWith(std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return !bench.editor->isAssistantBusy(); }));
  }
}

TEST(NoteAssistantScreen, ExtractionOutcomesWithoutAPanel) {
  struct Case {
    const char* name;
    AiServiceEmulator::Reply reply;
    QString message;
  };
  for (const Case& c : {Case{"nothing found", AiServiceEmulator::plain(R"({"todos":[]})"), ua("没找到可提取的待办事项，试着写得更具体一点")},
                        Case{"bad format", AiServiceEmulator::plain(R"({"items":[]})"), ua("内容解析失败，请重试")},
                        Case{"server error", AiServiceEmulator::plain("no", 502, "text/plain"), ua("AI 处理失败，请重试")}}) {
    AssistantBench bench;
    bench.service.nextReplies.append(c.reply);
    bench.editor->runAssistantAction(NoteAssistant::Action::extractTodos);
    ASSERT_TRUE(waitUntil([&] { return !bench.editor->isAssistantBusy(); }, 10000)) << c.name;
    EXPECT_EQ(bench.store.engine->get<AdaptiveOperationFeedback>().currentMessage(), c.message) << c.name;
    EXPECT_EQ(bench.panel<NoteTodoImportPanel>(QStringLiteral("note_todo_import_panel")), nullptr) << c.name;
  }
}

// Without an AI address the editor says so, in the panel and for the to-dos,
// and nothing is sent.
TEST(NoteAssistantScreen, WithoutAnAddressTheAssistantSaysItIsNotConfigured) {
  AssistantBench bench;
  EnvironmentScope off;
  off.unset("ORUVELIA_AI_API_BASE_URL");
  bench.editor->runAssistantAction(NoteAssistant::Action::polish);
  ASSERT_TRUE(waitUntil([&] { return shownFailure(bench).has_value(); }, 10000));
  EXPECT_TRUE(shownFailure(bench)->contains(ua("未配置 AI 服务地址，助手暂不可用。"))) << shownFailure(bench)->toStdString();
  auto* failure = bench.panel<QWidget>(QStringLiteral("note_assistant_failure"));
  ASSERT_NE(OvModalDialog::of(failure), nullptr);
  OvModalDialog::of(failure)->closeWith(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return !bench.editor->isAssistantBusy(); }, 10000));
  bench.editor->runAssistantAction(NoteAssistant::Action::extractTodos);
  ASSERT_TRUE(waitUntil([&] { return !bench.editor->isAssistantBusy(); }, 10000));
  EXPECT_EQ(bench.store.engine->get<AdaptiveOperationFeedback>().currentMessage(), ua("未配置 AI 服务地址，助手暂不可用。"));
  EXPECT_TRUE(bench.service.requests.isEmpty());
}
