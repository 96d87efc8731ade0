// The assistant's result cards on real stores (events.db, the to-do files,
// records.db, courses.db), offscreen: what each card writes, what it keeps in
// its chat message, and what it shows when it is built again.

#include "accounts/calendar_account_manager.h"
#include "ai/entry/ai_floating_button.h"
#include "common/ui/ov_segmented_control.h"
#include "ai/panel/ai_panel_session.h"
#include "ai/panel/ui/ai_planner_popover.h"
#include "ai/panel/ui/cards/ai_card_kit.h"
#include "ai/panel/ui/cards/ai_cards.h"
#include "ai/panel/ui/cards/ai_write_preview_card.h"
#include "ai/panel/ui/cards/event_card_list.h"
#include "ai/panel/ui/cards/event_list_delete.h"
#include "ai/panel/ui/cards/event_list_import.h"
#include "ai/panel/ui/cards/leave_plan_widget.h"
#include "ai/panel/ui/cards/record_list_import.h"
#include "ai/panel/ui/cards/special_day_chat_card.h"
#include "ai/panel/ai_nav_pages.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_navigator.h"
#include "ai/panel/ui/cards/todo_checklist_import.h"
#include "app/theme/theme_provider.h"
#include "calendar/built_in_calendar_sources.h"
#include "calendar/create_schedule_port.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/event/todo_item.h"
#include "calendar/ui/event_import_dialog.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_flow_layout.h"
#include "common/ui/ov_side_scroll_area.h"
#include "common/ui/ov_tag_chip.h"
#include "common/ui/ov_spinner.h"
#include "course/course_automation.h"
#include "course/course_manager.h"
#include "days_matter/ui/special_event_card_dialog.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "picker/calendar/event_import_state.h"
#include "record/record_manager.h"
#include "record/ui/record_form.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "support/screenshots.h"
#include "support/segment_slide.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"
#include "user/user_manager.h"
#include "utils/sqlite_database.h"
#include "wiring/calendar_accounts_install.h"

#include <QFontMetricsF>
#include <QPointer>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>

#include <QScrollArea>
#include <QScrollBar>
#include <QDir>
#include <QWheelEvent>

#include <algorithm>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString crdText(const char* s) { return QString::fromUtf8(s); }

}  // namespace

class AiResultCardsTest : public ::testing::Test {
 public:
  void SetUp() override {
    qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    clock = std::make_shared<ManualClock>(DateTime::local(2025, 3, 10, 9, 0).microsecondsSinceEpoch());
    engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir.path(), .clock = clock});
    engine->get<UserManager>().currentUser = UserInfo{.id = 9};
    auto& accounts = engine->get<CalendarAccountManager>();
    installCalendarAccountPorts(*engine);
    bool accountsLoaded = false;
    accounts.init([&](const QString&) { accountsLoaded = true; });
    ASSERT_TRUE(waitUntil([&] { return accountsLoaded; }, 20000));
    std::optional<QString> loaded;
    events().loadFromDatabase(false, [&](const QString& e) { loaded = e; });
    ASSERT_TRUE(waitUntil([&] { return loaded.has_value(); }, 20000));
    std::optional<QString> todosLoaded;
    todos().init([&](const QString& e) { todosLoaded = e; });
    ASSERT_TRUE(waitUntil([&] { return todosLoaded.has_value(); }, 20000));
  }
  void TearDown() override {
    shown.reset();
    drainEvents();
  }
  EventManager& events() { return engine->get<EventManager>(); }
  TodoManager& todos() { return engine->get<TodoManager>(); }
  AIChatMemory& memory() { return engine->get<AiPanelSession>().memory(); }

  EventPtr addEvent(const QString& id, const QString& title, const DateTime& start,
                    std::optional<EventRecurrence> rule = std::nullopt) {
    auto e = std::make_shared<CalendarEvent>();
    e->id = id;
    e->title = title;
    e->categoryId = QStringLiteral("default_category_work");
    e->start = start;
    e->end = start.addHours(1);
    if (rule) e->recurrence = *rule;
    std::optional<QString> written;
    events().addEvent(e, [&](const QString& error) { written = error; });
    EXPECT_TRUE(waitUntil([&] { return written.has_value(); }, 20000));
    return e;
  }
  TodoItem addTodo(const QString& id, const QString& title, std::optional<DateTime> start) {
    TodoItem t;
    t.id = id;
    t.title = title;
    t.categoryId = QStringLiteral("default_category_todo");
    if (start) {
      t.start = *start;
      t.end = start->addHours(1);
    }
    std::optional<QString> written;
    todos().addTodo(t, [&](const QString& error) { written = error; });
    EXPECT_TRUE(waitUntil([&] { return written.has_value(); }, 20000));
    return t;
  }
  AIChatMessagePtr post(MessageType type, const Json& extra, const QString& text = {}) {
    AIChatMessagePtr m = memory().makeMessage(type, text, false, false, extra);
    memory().appendMessage(m);
    return m;
  }
  // The card of a message, shown in a window of its own.
  template <class Card>
  Card* show(const AIChatMessagePtr& message) {
    shown = std::make_unique<QWidget>();
    shown->resize(460, 200);
    const std::optional<AiCards::Body> body = AiCards::build(*engine, message, 440, shown.get());
    EXPECT_TRUE(body);
    if (!body) return nullptr;
    body->widget->setFixedWidth(440);
    shown->resize(460, body->widget->sizeHint().height() + 20);
    body->widget->move(10, 10);
    shown->show();
    Card* card = qobject_cast<Card*>(body->widget);
    if (!card) card = body->widget->findChild<Card*>();
    EXPECT_TRUE(card);
    return card;
  }
  void shoot(const char* name) {
    QApplication::processEvents();
    // The card as high as it asks to be now (the chat's list measures it the same way).
    if (auto* card = shown->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      card->adjustSize();
      shown->resize(460, card->height() + 20);
      QApplication::processEvents();
    }
    saveScreenshot(shown->grab(), QStringLiteral("ai/cards/") + QLatin1String(name));
  }
  // Runs one statement on a store's file beside the app (a trigger that makes it refuse a write).
  void onFile(const char* file, const char* sql) {
    auto raw = SqliteDatabase::open(dir.filePath(QLatin1String(file)));
    ASSERT_TRUE(raw);
    ASSERT_TRUE(raw->exec(QString::fromUtf8(sql)));
  }
  // The number a COUNT query answers on a store's file.
  int countIn(const char* file, const char* sql) {
    auto raw = SqliteDatabase::open(dir.filePath(QLatin1String(file)));
    int rows = -1;
    if (raw) (void)raw->query(QString::fromUtf8(sql), {}, [&](const SqliteStatement& st) { rows = int(st.int64(0)); });
    return rows;
  }
  QStringList texts() const {
    QStringList out;
    for (const AIChatMessagePtr& m : engine->get<AiPanelSession>().memory().messages()) out << m->text;
    return out;
  }

  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<QWidget> shown;
};

// One occurrence of a weekly event leaves only its day out of the series
// (through the series module); a dated and an undated to-do go; the undated
// one stands in the last group; the done text is a message of its own beside
// another submission's status, which keeps its place and its busy state.
TEST_F(AiResultCardsTest, DeleteConfirmationDeletesAnOccurrenceAndToDosAndReportsInANewMessage) {
  EventRecurrence::Options weekly;
  addEvent(QStringLiteral("weekly"), crdText("周会"), DateTime::local(2025, 3, 3, 9, 0),
           EventRecurrence(FrequencyType::weekly, weekly));
  addTodo(QStringLiteral("t1"), crdText("买菜"), DateTime::local(2025, 3, 5, 18, 0));
  addTodo(QStringLiteral("t2"), crdText("整理书架"), std::nullopt);
  QString occurrenceId;
  Json listed = Json::array();
  for (const ItemPtr& item : events().getEventsInRange(DateTime::local(2025, 3, 10), DateTime::local(2025, 3, 11)))
    if (item->id.startsWith(QLatin1String("weekly__"))) {
      occurrenceId = item->id;
      listed.push_back(item->toJson());
    }
  ASSERT_FALSE(occurrenceId.isEmpty());
  listed.push_back(todos().getTodoById(QStringLiteral("t2"))->toJson());
  listed.push_back(todos().getTodoById(QStringLiteral("t1"))->toJson());
  const AIChatMessagePtr cardMessage = post(MessageType::deleteConfirm, Json{{"events", listed}});
  // Another submission runs meanwhile with its status line.
  memory().updateAiStatusMessage(memory().makeMessage(MessageType::text, crdText("正在查询..."), false, true), false);
  ASSERT_TRUE(memory().busy());

  auto* card = show<EventListDeleteConfirmWidget>(cardMessage);
  ASSERT_TRUE(card);
  QStringList headings;
  for (QLabel* l : card->findChildren<QLabel*>(QStringLiteral("ai_card_day_heading"))) headings << l->text();
  EXPECT_EQ(headings, (QStringList{crdText("2025-03-05 星期三"), crdText("2025-03-10 星期一"), crdText("未设置日期")}));
  EXPECT_EQ(card->selectAllButton()->text(), crdText("取消全选"));
  shoot("delete_confirm");

  card->confirmButton()->click();
  // While it deletes, the button is a small turning ring without a label, and takes no press.
  ASSERT_EQ(json::getString(cardMessage->extra, "deleteState"), "deleting");
  EXPECT_TRUE(card->confirmButton()->busy());
  EXPECT_TRUE(card->confirmButton()->text().isEmpty());
  EXPECT_FALSE(card->confirmButton()->isEnabled());
  EXPECT_FALSE(card->selectAllButton()->isEnabled());
  shoot("delete_confirm_deleting");
  ASSERT_TRUE(waitUntil([&] { return json::getString(cardMessage->extra, "deleteState") == QLatin1String("deleted"); },
                        20000));
  EXPECT_FALSE(card->confirmButton()->busy());
  EXPECT_EQ(card->confirmButton()->text(), crdText("已删除"));
  EXPECT_FALSE(card->confirmButton()->isEnabled());
  const EventPtr master = events().getEvent(QStringLiteral("weekly"));
  ASSERT_TRUE(master);
  ASSERT_TRUE(master->exDates);
  ASSERT_EQ(master->exDates->size(), 1);
  EXPECT_TRUE(master->exDates->first().isSameDate(DateTime::local(2025, 3, 10)));
  EXPECT_FALSE(todos().getTodoById(QStringLiteral("t1")));
  EXPECT_FALSE(todos().getTodoById(QStringLiteral("t2")));
  const QStringList shownTexts = texts();
  EXPECT_EQ(shownTexts.last(), crdText("已成功删除3个日程/待办。"));
  EXPECT_TRUE(shownTexts.contains(crdText("正在查询...")));
  EXPECT_EQ(memory().messages().first(), cardMessage);
  EXPECT_TRUE(memory().busy());

  // Built again, the card shows the deletion done.
  auto* again = show<EventListDeleteConfirmWidget>(cardMessage);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->confirmButton()->text(), crdText("已删除"));
  EXPECT_FALSE(again->confirmButton()->isEnabled());
}

TEST_F(AiResultCardsTest, DeleteConfirmationWithNothingTickedDeletesNothing) {
  addTodo(QStringLiteral("t1"), crdText("买菜"), DateTime::local(2025, 3, 5, 18, 0));
  const AIChatMessagePtr message =
      post(MessageType::deleteConfirm, Json{{"events", Json::array({todos().getTodoById(QStringLiteral("t1"))->toJson()})}});
  auto* card = show<EventListDeleteConfirmWidget>(message);
  ASSERT_TRUE(card);
  card->selectAllButton()->click();
  EXPECT_EQ(card->selectAllButton()->text(), crdText("全选"));
  card->confirmButton()->click();
  drainEvents(100);
  EXPECT_TRUE(todos().getTodoById(QStringLiteral("t1")));
  EXPECT_TRUE(json::getString(message->extra, "deleteState").isEmpty());
  EXPECT_EQ(card->confirmButton()->text(), crdText("确认删除"));
}

// While its action runs the card reads "正在保存…" and takes no second press;
// a format error shows its own words and offers the confirmation again.
TEST_F(AiResultCardsTest, WritePreviewShowsSavingThenTheFormatErrorAndConfirmsAgain) {
  const AIChatMessagePtr message = post(MessageType::markdown, Json{{"localDataPlan", Json{{"applied", false}}}});
  int runs = 0;
  bool refuse = true;
  std::optional<Json> told;
  AIWritePreviewCard card(
      *engine, AiCardKit::MessageRef(&memory(), message->id), QStringLiteral("localDataPlan"), crdText("修改便签"),
      crdText("周报 → 月报"),
      [&]() -> QCoro::Task<AiResult<Json>> {
        ++runs;
        net::Delay later(nullptr, 30);
        co_await later;
        if (refuse) co_return AiResult<Json>{AiError::format(crdText("这项操作已经完成。")), Json()};
        co_return AiResult<Json>{std::nullopt, Json{{"ids", Json::array({"3"})}}};
      },
      [&](const Json& result) { told = result; });
  EXPECT_EQ(card.confirmButton()->text(), crdText("确认修改便签"));
  card.confirm();
  EXPECT_EQ(card.confirmButton()->text(), crdText("正在保存…"));
  EXPECT_FALSE(card.confirmButton()->isEnabled());
  card.confirm();
  ASSERT_TRUE(waitUntil([&] { return !card.isSaving(); }, 20000));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(card.errorText(), crdText("这项操作已经完成。"));
  EXPECT_FALSE(card.applied());
  refuse = false;
  card.confirm();
  ASSERT_TRUE(waitUntil([&] { return !card.isSaving(); }, 20000));
  EXPECT_TRUE(card.applied());
  EXPECT_TRUE(card.errorText().isEmpty());
  EXPECT_EQ(card.confirmButton()->text(), crdText("已完成"));
  ASSERT_TRUE(told);
  EXPECT_EQ((*told)["ids"], Json::array({"3"}));
}

// A timetable changed since the preview is refused with the card's message
// and nothing written; a plan confirmed and its card closed at once is still
// carried out, marked applied in its message and remembered.
TEST_F(AiResultCardsTest, CourseCardRefusesAChangedTimetableAndFinishesAfterItsCardWent) {
  CourseManager& courses = engine->get<CourseManager>();
  bool loaded = false;
  courses.init([&](const QString&) { loaded = true; });
  ASSERT_TRUE(waitUntil([&] { return loaded; }, 20000));
  const Json params{{"name", "秋季学期"}, {"term_start", "2025-09-01"}, {"term_end", "2026-01-04"}, {"total_weeks", 18}};
  const auto planAt = [&](qint64 revision) {
    return Json{{"operation", "create_timetable"}, {"params", params}, {"preview", Json{{"timetable", params}}},
                {"revision", revision}, {"applied", false}};
  };
  const AIChatMessagePtr stale =
      post(MessageType::markdown, Json{{"markdownData", "x"}, {"coursePlan", planAt(courses.revision() - 1)}});
  auto* card = show<AIWritePreviewCard>(stale);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->confirmButton()->text(), crdText("确认创建课程表"));
  shoot("course_action");
  card->confirmButton()->click();
  ASSERT_TRUE(waitUntil([&] { return !card->isSaving(); }, 20000));
  EXPECT_EQ(card->errorText(), crdText("课表在预览后发生了变化，请重新生成操作预览。"));
  EXPECT_TRUE(card->confirmButton()->isEnabled());
  EXPECT_FALSE(card->applied());
  EXPECT_TRUE(courses.timetables().isEmpty());

  const AIChatMessagePtr fresh =
      post(MessageType::markdown, Json{{"markdownData", "x"}, {"coursePlan", planAt(courses.revision())}});
  card = show<AIWritePreviewCard>(fresh);
  ASSERT_TRUE(card);
  card->confirmButton()->click();
  shown.reset();  // the panel closed while the command runs
  ASSERT_TRUE(waitUntil([&] { return courses.timetables().size() == 1; }, 20000));
  ASSERT_TRUE(waitUntil([&] { return json::optBool(fresh->extra["coursePlan"], "applied").value_or(false); }, 20000));
  ASSERT_FALSE(memory().recentEntities().isEmpty());

  card = show<AIWritePreviewCard>(fresh);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->confirmButton()->text(), crdText("已完成"));
  EXPECT_FALSE(card->confirmButton()->isEnabled());
}

namespace {

RecordItem crdDraft(const char* name, const char* value, const char* unit) {
  RecordItem r;
  r.name = QString::fromUtf8(name);
  r.value = QString::fromUtf8(value);
  r.unit = QString::fromUtf8(unit);
  r.year = 2024;
  r.month = 5;
  r.day = 1;
  r.hour = 7;
  r.minute = 5;
  return r;
}

Json crdDrafts(const QList<RecordItem>& drafts) {
  Json out = Json::array();
  for (const RecordItem& r : drafts) out.push_back(r.toJson());
  return out;
}

}  // namespace

// A draft that cannot be stored stops the import with its error shown; the
// drafts stored before it are marked, so the next press, after the draft was
// mended in the record form, stores only the rest: no record twice.
TEST_F(AiResultCardsTest, RecordImportStopsAtAFailingDraftAndThenStoresOnlyTheRest) {
  auto& records = engine->get<RecordManager>();
  bool loaded = false;
  records.init([&](const QString&) { loaded = true; });
  ASSERT_TRUE(waitUntil([&] { return loaded; }, 20000));
  const AIChatMessagePtr message = post(
      MessageType::recordListImport,
      Json{{"records", crdDrafts({crdDraft("喝水", "1", "杯"), crdDraft("", "5", "km"), crdDraft("喝 水", "", "")})}},
      crdText("我整理出了3条追踪记录"));
  auto* card = show<RecordListImportWidget>(message);
  ASSERT_TRUE(card);
  QStringList values;
  for (QLabel* l : card->findChildren<QLabel*>(QStringLiteral("ai_record_value"))) values << l->text();
  EXPECT_EQ(values, (QStringList{crdText("1杯"), crdText("5km"), crdText("打卡")}));
  EXPECT_EQ(RecordListImportWidget::timeText(card->records().first()), crdText("2024年5月1日  07:05"));
  EXPECT_EQ(card->importButton()->text(), crdText("导入 (3)"));
  EXPECT_EQ(card->selectAllIcon(), QStringLiteral("check_box"));
  EXPECT_TRUE(card->importedMark()->isHidden());
  // Each open row's edit mark is a small icon with its tooltip.
  const auto marks = card->findChildren<QLabel*>(QStringLiteral("ai_record_edit_mark"));
  ASSERT_EQ(marks.size(), 3);
  for (QLabel* mark : marks) {
    EXPECT_FALSE(mark->pixmap().isNull());
    EXPECT_TRUE(mark->text().isEmpty());
    EXPECT_EQ(mark->toolTip(), crdText("点击编辑记录"));
  }
  shoot("record_import");
  // "全选" shows the ticks: all, some, none, and all again.
  const auto tick = [&](int position, bool on) { card->setChecked(position, on); };
  tick(0, false);
  EXPECT_EQ(card->selectAllIcon(), QStringLiteral("indeterminate_check_box"));
  tick(1, false);
  tick(2, false);
  EXPECT_EQ(card->selectAllIcon(), QStringLiteral("check_box_outline_blank"));
  EXPECT_FALSE(card->importButton()->isEnabled());
  card->selectAllButton()->click();
  EXPECT_EQ(card->selectAllIcon(), QStringLiteral("check_box"));
  EXPECT_EQ(card->importButton()->text(), crdText("导入 (3)"));

  card->importButton()->click();
  EXPECT_FALSE(card->importButton()->isEnabled());  // no second press while writing
  ASSERT_TRUE(waitUntil([&] { return !card->isImporting(); }, 20000));
  EXPECT_FALSE(card->isImported());
  EXPECT_FALSE(card->errorText().isEmpty());
  EXPECT_TRUE(card->importButton()->isEnabled());
  EXPECT_EQ(records.allRecords().size(), 1);

  // The draft mended in the form, then imported again.
  OvModalDialog* dialog = card->editRecord(1);
  ASSERT_TRUE(dialog);
  auto* form = dialog->findChild<CreateRecordWidget*>();
  ASSERT_TRUE(form);
  form->nameField()->setText(crdText("跑步"));
  Q_EMIT form->nameField()->textEdited(crdText("跑步"));  // as typed
  dialog->findChild<OvButton*>(QStringLiteral("ai_record_edit_confirm"))->click();
  ASSERT_TRUE(waitUntil([&] { return card->records()[1].name == crdText("跑步"); }, 5000));
  EXPECT_EQ(RecordListImportWidget::decodeRecords(message->extra["records"])[1].name, crdText("跑步"));
  card->importButton()->click();
  ASSERT_TRUE(waitUntil([&] { return card->isImported(); }, 20000));
  // The buttons give way to the check and "已导入".
  EXPECT_TRUE(card->importButton()->isHidden());
  EXPECT_TRUE(card->selectAllButton()->isHidden());
  EXPECT_FALSE(card->importedMark()->isHidden());
  shoot("record_imported");
  QStringList names;
  for (const RecordPtr& r : records.allRecords()) names << r->name;
  names.sort();
  EXPECT_EQ(names, (QStringList{crdText("喝 水"), crdText("喝水"), crdText("跑步")}));
  EXPECT_EQ(texts().last(), crdText("去看看追踪"));

  // Built again, the card stays imported.
  card = show<RecordListImportWidget>(message);
  ASSERT_TRUE(card);
  EXPECT_TRUE(card->isImported());
  EXPECT_TRUE(card->importButton()->isHidden());
  EXPECT_FALSE(card->importedMark()->isHidden());
}

// The drafts are buttons named by what they show: Tab stops on them and Return
// opens the draft's form. Imported, they take no keys, and the footer's mark is
// the filled check circle.
TEST_F(AiResultCardsTest, DraftRowsOpenByKeyAndTheImportedMarkIsTheFilledCheck) {
  auto& records = engine->get<RecordManager>();
  bool loaded = false;
  records.init([&](const QString&) { loaded = true; });
  ASSERT_TRUE(waitUntil([&] { return loaded; }, 20000));
  const AIChatMessagePtr message = post(MessageType::recordListImport, Json{{"records", crdDrafts({crdDraft("喝水", "1", "杯")})}});
  auto* card = show<RecordListImportWidget>(message);
  ASSERT_TRUE(card);
  auto* row = card->findChild<QFrame*>(QStringLiteral("ai_record_row"));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->focusPolicy(), Qt::StrongFocus);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(row);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->role(), QAccessible::Button);
  EXPECT_EQ(row->accessibleName(), crdText("喝水 1杯 2024年5月1日  07:05"));
  const auto openForm = [] {
    for (QWidget* w : QApplication::allWidgets())
      if (qobject_cast<CreateRecordWidget*>(w) && w->isVisible()) return OvModalDialog::of(w);
    return static_cast<OvModalDialog*>(nullptr);
  };
  ASSERT_FALSE(openForm());
  row->setFocus(Qt::TabFocusReason);
  QTest::keyClick(row, Qt::Key_Return);
  OvModalDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = openForm()) != nullptr; }));
  dialog->closeWith(std::nullopt);
  drainEvents(20);
  card->importButton()->click();
  ASSERT_TRUE(waitUntil([&] { return card->isImported(); }, 20000));
  row = card->findChild<QFrame*>(QStringLiteral("ai_record_row"));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->focusPolicy(), Qt::NoFocus);
  QLabel* mark = nullptr;
  for (QLabel* l : card->importedMark()->findChildren<QLabel*>())
    if (!l->pixmap().isNull()) mark = l;
  ASSERT_TRUE(mark);
  const QColor primary = engine->get<ThemeProvider>().scheme().primary;
  EXPECT_EQ(mark->pixmap().toImage(), materialQIcon(QStringLiteral("check_circle_filled"), 18, primary).pixmap(18, 18).toImage());
}

// Two cards with as many drafts each: an edit on one rewrites only its own message.
TEST_F(AiResultCardsTest, RecordEditsGoBackOnlyIntoTheirOwnMessage) {
  const AIChatMessagePtr first = post(MessageType::recordListImport, Json{{"records", crdDrafts({crdDraft("喝水", "1", "杯")})}});
  const AIChatMessagePtr second = post(MessageType::recordListImport, Json{{"records", crdDrafts({crdDraft("读书", "30", "分钟")})}});
  auto* card = show<RecordListImportWidget>(second);
  ASSERT_TRUE(card);
  OvModalDialog* dialog = card->editRecord(0);
  ASSERT_TRUE(dialog);
  QLineEdit* value = dialog->findChild<CreateRecordWidget*>()->valueField();
  value->selectAll();
  QTest::keyClicks(value, QStringLiteral("45"));
  dialog->findChild<OvButton*>(QStringLiteral("ai_record_edit_confirm"))->click();
  ASSERT_TRUE(waitUntil([&] { return card->records()[0].value == QLatin1String("45"); }, 5000));
  EXPECT_EQ(RecordListImportWidget::decodeRecords(second->extra["records"])[0].value, QStringLiteral("45"));
  EXPECT_EQ(RecordListImportWidget::decodeRecords(first->extra["records"])[0].value, QStringLiteral("1"));
  EXPECT_EQ(RecordListImportWidget::decodeRecords(first->extra["records"])[0].name, crdText("喝水"));
}

// In a window too low for the record form, the edit dialog keeps to the window
// and its form scrolls down to "确认修改".
TEST_F(AiResultCardsTest, TheRecordEditDialogScrollsInALowWindow) {
  const AIChatMessagePtr message = post(MessageType::recordListImport, Json{{"records", crdDrafts({crdDraft("喝水", "1", "杯")})}});
  auto* card = show<RecordListImportWidget>(message);
  ASSERT_TRUE(card);
  shown->resize(900, 360);
  drainEvents(20);
  OvModalDialog* dialog = card->editRecord(0);
  ASSERT_TRUE(dialog);
  drainEvents(50);
  auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("ai_record_edit_scroll"));
  ASSERT_NE(scroll, nullptr);
  QWidget* panel = scroll;
  while (panel->parentWidget() && panel->parentWidget() != dialog) panel = panel->parentWidget();
  EXPECT_LE(panel->height(), dialog->height());
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  auto* confirm = dialog->findChild<OvButton*>(QStringLiteral("ai_record_edit_confirm"));
  ASSERT_NE(confirm, nullptr);
  scroll->ensureWidgetVisible(confirm);
  drainEvents(20);
  const QRect shownArea(scroll->viewport()->mapTo(dialog, QPoint()), scroll->viewport()->size());
  EXPECT_TRUE(shownArea.contains(QRect(confirm->mapTo(dialog, QPoint()), confirm->size())));
  // Nothing of the form is cut at the right by the scroll bar.
  auto* form = dialog->findChild<CreateRecordWidget*>();
  ASSERT_NE(form, nullptr);
  EXPECT_LE(form->mapTo(scroll->viewport(), QPoint(form->width(), 0)).x(), scroll->viewport()->width());
  saveScreenshot(dialog->grab(), QStringLiteral("ai/cards/record_edit_low_window"));
  dialog->closeWith(std::nullopt);
}

// ---- Event and to-do import
// ---- Event and to-do import

namespace {

Json crdEventMap(const char* id, const char* title, const DateTime& start, bool withReminder) {
  CalendarEvent e;
  e.id = QLatin1String(id);
  e.title = QString::fromUtf8(title);
  e.categoryId = QStringLiteral("default_category_work");
  e.start = start;
  e.end = start.addHours(1);
  if (withReminder)
    e.reminders = QList<EventReminder>{EventReminder(
        ReminderTrigger::relative(std::chrono::minutes(5), ReminderTriggerType::beforeStart), ReminderAction::notification)};
  return e.toJson();
}

}  // namespace

// The card's 导入日程 / 导入待办 switch builds the card again; the switch built in
// its place still slides to the kind chosen (it showed it at once).
TEST_F(AiResultCardsTest, TheImportKindSwitchSlidesThoughTheCardIsBuiltAgain) {
  const Json rows = Json::array({crdEventMap("e1", "开会", DateTime::local(2025, 3, 12, 14, 0), true)});
  const AIChatMessagePtr message = post(MessageType::eventListImport, Json{{"events", rows}}, crdText("帮你整理了1个日程"));
  auto* card = show<EventListImportWidget>(message);
  ASSERT_TRUE(card);
  ASSERT_TRUE(waitUntil([&] { return card->isReady(); }, 20000));
  engine->get<ThemeProvider>().setAnimationsEnabled(true);
  const auto kinds = [&]() -> OvSegmentedControl* {
    for (auto* c : card->findChildren<OvSegmentedControl*>(QStringLiteral("ai_import_kind")))
      if (c->isVisible()) return c;
    return nullptr;
  };
  expectSlideTo(kinds, 1);
  engine->get<ThemeProvider>().setAnimationsEnabled(false);
}

// The import card keeps 16 between its rows and the kind switch, and 12 between
// the target picker and "确认" where the picker stands in the footer: spacers
// had added the card's row spacing to both (22 and 18).
TEST_F(AiResultCardsTest, TheImportCardsGapsAreTheirOwn) {
  const AIChatMessagePtr events = post(
      MessageType::eventListImport,
      Json{{"events", Json::array({crdEventMap("e1", "开会", DateTime::local(2025, 3, 12, 14, 0), true)})}},
      crdText("帮你整理了1个日程"));
  auto* card = show<EventListImportWidget>(events);
  ASSERT_TRUE(card);
  // While its stores start the card shows a turning indicator, not a text.
  if (!card->isReady()) {
    auto* loading = card->findChild<OvSpinner*>(QStringLiteral("ai_import_loading"));
    ASSERT_TRUE(loading);
    EXPECT_TRUE(loading->isVisible());
  }
  for (QLabel* l : card->findChildren<QLabel*>()) EXPECT_NE(l->text(), crdText("加载中…"));
  ASSERT_TRUE(waitUntil([&] { return card->isReady(); }, 20000));
  drainEvents(30);
  const auto visible = [&](const char* name) -> QWidget* {
    for (QWidget* w : card->findChildren<QWidget*>(QString::fromLatin1(name)))
      if (w->isVisible()) return w;
    return nullptr;
  };
  auto* row = card->findChild<AiCardKit::AgendaRow*>();
  QWidget* kinds = visible("ai_import_kind");
  ASSERT_TRUE(row && kinds);
  const QRect line = row->parentWidget()->geometry();
  EXPECT_EQ(kinds->mapTo(row->parentWidget()->parentWidget(), QPoint(0, 0)).y() - line.bottom() - 1, 16);

  TodoItem todo;
  todo.id = QStringLiteral("t1");
  todo.title = crdText("买牛奶");
  const AIChatMessagePtr todos = post(MessageType::todoList, Json{{"todos", Json::array({todo.toJson()})}}, crdText("待办"));
  auto* list = show<EventListImportWidget>(todos);
  ASSERT_TRUE(list);
  ASSERT_TRUE(waitUntil([&] { return list->isReady(); }, 20000));
  drainEvents(30);
  QWidget* picker = nullptr;
  QWidget* confirm = nullptr;
  for (QWidget* w : list->findChildren<QWidget*>(QStringLiteral("ai_import_target"))) if (w->isVisible()) picker = w;
  for (QWidget* w : list->findChildren<QWidget*>(QStringLiteral("ai_import_confirm"))) if (w->isVisible()) confirm = w;
  ASSERT_TRUE(picker && confirm);
  EXPECT_EQ(confirm->geometry().left() - picker->geometry().right() - 1, 12);
  shoot("todo_list_import_footer");
}

// The checked events go to the calendar chosen on the card (whatever the
// assistant proposed), one without reminders gets the form's default, one with
// its own keeps it; the import is recorded in the message, so the card built
// again starts imported; the kind switch is written back.
TEST_F(AiResultCardsTest, EventImportWritesTheCheckedEventsIntoTheChosenCalendarWithTheDefaultReminder) {
  engine->get<SettingsManager>().set(Setting::formReminderMode, QStringLiteral("default"));
  const auto home = engine->get<CalendarAccountManager>().getDefaultAccount();
  ASSERT_TRUE(home && home->calendars.size() >= 2);
  const CalendarCategory chosen = home->calendars[1];
  const Json rows = Json::array({crdEventMap("e1", "开会", DateTime::local(2025, 3, 12, 14, 0), true),
                                   crdEventMap("e2", "体检", DateTime::local(2025, 3, 11, 9, 0), false),
                                   crdEventMap("e3", "看电影", DateTime::local(2025, 3, 11, 20, 0), false)});
  const AIChatMessagePtr message = post(MessageType::eventListImport,
                                        Json{{"events", rows}, {"suggestCategoryId", "not_in_the_default_account"}},
                                        crdText("帮你整理了3个日程"));
  auto* card = show<EventListImportWidget>(message);
  ASSERT_TRUE(card);
  ASSERT_TRUE(waitUntil([&] { return card->isReady(); }, 20000));
  EXPECT_EQ(card->selectedCategory().id, home->calendars[0].id);  // the suggestion is not in the default account
  QStringList headings;
  for (QLabel* l : card->findChildren<QLabel*>(QStringLiteral("ai_card_day_heading"))) headings << l->text();
  EXPECT_EQ(headings, (QStringList{crdText("2025-03-11 星期二"), crdText("2025-03-12 星期三")}));
  card->setSelectedCategory(chosen);
  // Pressed as the user does: the row's own check box, then "确认" (both rebuild the card under the press).
  QList<AiCardKit::RoundCheck*> checks;
  for (auto* c : card->findChildren<AiCardKit::RoundCheck*>())
    if (c->isVisible()) checks << c;
  ASSERT_EQ(checks.size(), 4);  // three rows and "全选"
  checks[1]->click();  // 看电影, second under 11 March
  EXPECT_FALSE(card->isChecked(QStringLiteral("e3")));
  shoot("event_import");
  card->confirmButton()->click();
  ASSERT_TRUE(waitUntil([&] { return card->isImported() && !card->isImporting(); }, 20000));
  EXPECT_EQ(card->confirmButton()->text(), crdText("已导入"));
  EXPECT_FALSE(card->confirmButton()->isEnabled());
  const EventPtr e1 = events().getEvent(QStringLiteral("e1"));
  const EventPtr e2 = events().getEvent(QStringLiteral("e2"));
  ASSERT_TRUE(e1 && e2);
  EXPECT_FALSE(events().getEvent(QStringLiteral("e3")));
  EXPECT_EQ(e1->categoryId, chosen.id);
  EXPECT_EQ(e2->categoryId, chosen.id);
  ASSERT_TRUE(e1->reminders && e1->reminders->size() == 1);
  EXPECT_EQ(e1->reminders->first().trigger.offset, Duration(std::chrono::minutes(5)));
  ASSERT_TRUE(e2->reminders && e2->reminders->size() == 1);
  EXPECT_EQ(e2->reminders->first().trigger.offset, Duration(std::chrono::minutes(10)));
  EXPECT_EQ(e2->reminders->first().trigger.type, ReminderTriggerType::beforeStart);
  EXPECT_EQ(memory().getImportedEventsByTime(60).size(), 2);

  card = show<EventListImportWidget>(message);
  ASSERT_TRUE(card);
  ASSERT_TRUE(waitUntil([&] { return card->isReady(); }, 20000));
  EXPECT_TRUE(card->isImported());
  EXPECT_EQ(card->confirmButton()->text(), crdText("已导入"));
  card->setImportType(1);
  EXPECT_EQ(message->extra["importType"], 1);
}

// A plan's events come in the import view: nothing is written until "导入"; then the events are
// in the store, in the calendar the plan proposed, remembered as imported, and the panel closes.
TEST_F(AiResultCardsTest, APlanIsImportedIntoTheStoreFromItsCard) {
  const Json planned = Json::array({crdEventMap("p1", "晨跑", DateTime::local(2025, 3, 11, 7, 0), false),
                                      crdEventMap("p2", "读书", DateTime::local(2025, 3, 11, 20, 0), false)});
  const AIChatMessagePtr message =
      post(MessageType::eventCalendarImport, Json{{"events", planned}, {"suggestCategoryId", "default_category_work"}});
  auto& entry = engine->get<AiFloatingButton>();
  entry.showAIPopover();
  ASSERT_TRUE(entry.isPopoverOpen());
  auto* card = show<EventImportWidget>(message);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->height(), 460);
  EXPECT_EQ(card->state().selectCategoryId(), QStringLiteral("default_category_work"));
  EXPECT_FALSE(events().getEvent(QStringLiteral("p1")));
  shoot("plan_import");
  card->importButton()->click();
  ASSERT_TRUE(waitUntil([&] { return events().getEvent(QStringLiteral("p1")) && events().getEvent(QStringLiteral("p2")); }, 20000));
  EXPECT_EQ(events().getEvent(QStringLiteral("p1"))->title, crdText("晨跑"));
  EXPECT_EQ(events().getEvent(QStringLiteral("p2"))->categoryId, QStringLiteral("default_category_work"));
  ASSERT_TRUE(waitUntil([&] { return !entry.isPopoverOpen(); }, 20000));
  EXPECT_EQ(memory().getImportedEventsByTime(60).size(), 2);
}

// The panel closed and opened again, round after round, over cards that keep
// a preview store of their own (the plan's calendar import, the event list)
// and a record card: each panel builds its cards afresh over the same
// messages, a panel closed while its cards still build leaves nothing behind
// that a later answer reaches, and a message posted while it is closed shows
// in the next one.
TEST_F(AiResultCardsTest, ThePanelClosedAndOpenedAgainRebuildsItsCards) {
  const Json planned = Json::array({crdEventMap("q1", "晨跑", DateTime::local(2025, 3, 11, 7, 0), false),
                                      crdEventMap("q2", "读书", DateTime::local(2025, 3, 11, 20, 0), false)});
  post(MessageType::eventListImport, Json{{"events", planned}});
  post(MessageType::recordListImport, Json{{"records", crdDrafts({crdDraft("喝水", "1", "杯")})}});
  post(MessageType::eventCalendarImport, Json{{"events", planned}, {"suggestCategoryId", "default_category_work"}});
  const auto cardsIn = [](QWidget& panel) { return panel.findChildren<EventImportWidget*>().size(); };
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    auto panel = std::make_unique<AIPlannerPopover>(*engine);
    panel->resize(480, 640);
    panel->show();
    if (round != 1) {
      ASSERT_TRUE(waitUntil([&] { return cardsIn(*panel) >= 1; }, 20000));
      drainEvents(50);
    }
    panel.reset();  // round 1: while the cards are still being built
    drainEvents(100);
    if (round == 2) post(MessageType::text, {}, crdText("关着时到的回答"));
  }
  auto panel = std::make_unique<AIPlannerPopover>(*engine);
  panel->resize(480, 640);
  panel->show();
  ASSERT_TRUE(waitUntil([&] {
    for (QLabel* l : panel->findChildren<QLabel*>()) {
      QTextDocument read;  // a message's text is shown through markup that keeps it as written
      read.setHtml(l->text());
      if ((l->textFormat() == Qt::RichText ? read.toPlainText() : l->text()) == crdText("关着时到的回答")) return true;
    }
    return false;
  }, 20000));
  EXPECT_FALSE(events().getEvent(QStringLiteral("q1"))) << "nothing imported by a rebuild";
}

// The special days the assistant made show as the lists' rows in their frames, under the first
// message's heading only; a click opens the item's own card; a map of no special day shows an
// empty frame.
TEST_F(AiResultCardsTest, CreatedSpecialDaysShowTheirRowsAndOpenTheirCards) {
  const auto special = [&](const char* id, const char* title, SpecialEventType type, const DateTime& day,
                           const char* category) {
    auto e = std::make_shared<CalendarEvent>();
    e->id = QLatin1String(id);
    e->title = crdText(title);
    e->categoryId = QLatin1String(category);
    e->start = day;
    e->end = day;
    e->allDay = true;
    SpecialEventData data(type);
    data.originYear = type == SpecialEventType::countdown ? 0 : day.year();
    e->specialData = data;
    if (type != SpecialEventType::countdown) e->recurrence = EventRecurrence(FrequencyType::yearly);
    std::optional<QString> written;
    events().addEvent(e, [&](const QString& error) { written = error; });
    EXPECT_TRUE(waitUntil([&] { return written.has_value(); }, 20000));
    return e;
  };
  const struct {
    EventPtr event;
    const char* heading;
  } rows[] = {
      {special("b1", "妈妈生日", SpecialEventType::birthday, DateTime::local(1965, 3, 20), "default_category_birthday"),
       "我提取了3条特殊日期信息，并已成功创建"},
      {special("a1", "结婚纪念日", SpecialEventType::anniversary, DateTime::local(2015, 5, 1), "default_category_anniversary"), ""},
      {special("c1", "考研", SpecialEventType::countdown, DateTime::local(2025, 12, 20), "default_category_countdown"), ""},
  };
  // The home page's navigator, as the app hands it to the panel.
  OvNavigator navigator(new QWidget);
  navigator.resize(900, 620);
  navigator.show();
  engine->get<AiNavPages>().pushFullPage = [&navigator](QWidget* page) { navigator.push(page); };
  int index = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.event->id.toStdString());
    const AIChatMessagePtr message =
        post(MessageType::specialEventCard, Json{{"event", row.event->toJson()}}, crdText(row.heading));
    auto* card = show<SpecialDayChatCard>(message);
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->row());
    EXPECT_EQ(card->row()->title, row.event->title);
    EXPECT_EQ(card->row()->eventId, row.event->id);
    EXPECT_FALSE(card->row()->showDateBlock);
    EXPECT_GT(card->row()->dayCount, 0);
    const auto headings = shown->findChildren<QLabel*>(QStringLiteral("ai_card_heading"));
    EXPECT_EQ(headings.size(), *row.heading ? 1 : 0);
    if (!headings.isEmpty()) {  // 14 points, semi-bold, line height 1.5, 12 above the card
      QApplication::processEvents();
      EXPECT_EQ(headings.first()->font(), engine->get<ThemeProvider>().font(14, 600));
      EXPECT_GE(headings.first()->height(), int(std::max(14 * 1.5, QFontMetricsF(headings.first()->font()).height())) - 1);
      EXPECT_EQ(headings.first()->accessibleName(), crdText(row.heading));
      EXPECT_EQ(card->geometry().top() - headings.first()->geometry().bottom() - 1, 12);
    }
    shoot((std::string("special_day_") + std::to_string(index++)).c_str());
    // A tap pushes the item's card as a full page onto the home page's navigator
    // (not a dialog); its back arrow goes back.
    card->click();
    ASSERT_EQ(navigator.depth(), 2);
    auto* opened = qobject_cast<SpecialEventCardDialog*>(navigator.top());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->form(), SpecialEventCardDialog::Form::page);
    EXPECT_EQ(OvModalDialog::of(opened), nullptr);
    EXPECT_EQ(opened->titleText(), row.event->title);
    ASSERT_TRUE(opened->card()->content());
    auto* back = opened->findChild<OvAppBarActionButton*>(QStringLiteral("special_event_back"));
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    ASSERT_TRUE(waitUntil([&] { return navigator.depth() == 1; }, 5000));
  }
  // No special data, no event, not an event at all: an empty frame, inert.
  for (const Json& bad : {Json(crdEventMap("plain", "开会", DateTime::local(2025, 3, 12, 14, 0), false)), Json(), Json("x")}) {
    auto* card = show<SpecialDayChatCard>(post(MessageType::specialEventCard, Json{{"event", bad}}));
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->row());
    EXPECT_FALSE(card->isEnabled());
  }
}

// The card's events are one change: when the store refuses one of them, none is written, and the
// card stays ready to try again.
TEST_F(AiResultCardsTest, AnEventImportThatFailsOnOneEventWritesNone) {
  onFile("events.db",
         "CREATE TRIGGER refuse_e3 BEFORE INSERT ON events WHEN NEW.id = 'e3' BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
  const Json rows = Json::array({crdEventMap("e1", "开会", DateTime::local(2025, 3, 12, 14, 0), false),
                                   crdEventMap("e2", "体检", DateTime::local(2025, 3, 11, 9, 0), false),
                                   crdEventMap("e3", "看电影", DateTime::local(2025, 3, 11, 20, 0), false)});
  const AIChatMessagePtr message = post(MessageType::eventListImport, Json{{"events", rows}}, crdText("帮你整理了3个日程"));
  auto* card = show<EventListImportWidget>(message);
  ASSERT_TRUE(card);
  ASSERT_TRUE(waitUntil([&] { return card->isReady(); }, 20000));
  card->confirmButton()->click();
  ASSERT_TRUE(waitUntil([&] { return !card->isImporting(); }, 20000));
  drainEvents(100);
  for (const char* id : {"e1", "e2", "e3"}) EXPECT_FALSE(events().getEvent(QLatin1String(id))) << id;
  EXPECT_FALSE(card->isImported());
  EXPECT_EQ(message->extra.value("importedCount", Json(0)), 0);
  EXPECT_TRUE(memory().getImportedEventsByTime(60).isEmpty());
  EXPECT_TRUE(engine->get<AdaptiveOperationFeedback>().currentMessage().startsWith(crdText("导入失败：")))
      << engine->get<AdaptiveOperationFeedback>().currentMessage().toStdString();
}

// The card's to-dos are one change too: a store that refuses one of them writes none.
TEST_F(AiResultCardsTest, AToDoImportThatFailsOnOneToDoWritesNone) {
  onFile("todos.db",
         "CREATE TRIGGER refuse_n2 BEFORE INSERT ON todos WHEN NEW.id = 'n2' BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
  TodoItem first;
  first.id = QStringLiteral("n1");
  first.title = crdText("交房租");
  TodoItem second;
  second.id = QStringLiteral("n2");
  second.title = crdText("买牛奶");
  const AIChatMessagePtr message =
      post(MessageType::todoList, Json{{"todos", Json::array({first.toJson(), second.toJson()})}}, crdText("待办"));
  auto* card = show<EventListImportWidget>(message);
  ASSERT_TRUE(card);
  ASSERT_TRUE(waitUntil([&] { return card->isReady(); }, 20000));
  ASSERT_EQ(card->importType(), 1);
  card->confirm();
  ASSERT_TRUE(waitUntil([&] { return !card->isImporting(); }, 20000));
  drainEvents(100);
  EXPECT_FALSE(todos().getTodoById(QStringLiteral("n1")));
  EXPECT_FALSE(todos().getTodoById(QStringLiteral("n2")));
  EXPECT_FALSE(card->isImported());
  EXPECT_EQ(message->extra.value("importedCount", Json(0)), 0);
  EXPECT_TRUE(engine->get<AdaptiveOperationFeedback>().currentMessage().startsWith(crdText("导入失败：")))
      << engine->get<AdaptiveOperationFeedback>().currentMessage().toStdString();
  // Nor is anything in the file.
  EXPECT_EQ(countIn("todos.db", "SELECT COUNT(*) FROM todos WHERE id IN ('n1', 'n2')"), 0);
}

// The card deletes its items one after another: an item the store refuses is logged and left
// out, the others are still deleted, and the message counts only what was deleted.
TEST_F(AiResultCardsTest, ADeleteCardSkipsEachItemTheStoreRefusesAndDeletesTheRest) {
  struct Case {
    const char* name;
    bool refuseFirst, refuseSeries, refuseLast;
    Json deletedIds;
    const char* reported;
  };
  const QList<Case> cases = {
      {"first fails", true, false, false, Json::array({"weekly__2025-03-10", "t1"}), "已成功删除2个日程/待办。"},
      {"last fails", false, false, true, Json::array({"e1", "weekly__2025-03-10"}), "已成功删除2个日程/待办。"},
      {"all fail", true, true, true, Json::array(), "已成功删除0个日程/待办。"},
      {"none fails", false, false, false, Json::array({"e1", "weekly__2025-03-10", "t1"}), "已成功删除3个日程/待办。"},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case on a store of its own.
    shown.reset();
    engine.reset();
    drainEvents();
    ASSERT_TRUE(QDir(dir.path()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(dir.path()));
    SetUp();
    ++round;
    EventRecurrence::Options weekly;
    addEvent(QStringLiteral("weekly"), crdText("周会"), DateTime::local(2025, 3, 3, 9, 0),
             EventRecurrence(FrequencyType::weekly, weekly));
    addEvent(QStringLiteral("e1"), crdText("开会"), DateTime::local(2025, 3, 11, 14, 0));
    addTodo(QStringLiteral("t1"), crdText("买菜"), DateTime::local(2025, 3, 5, 18, 0));
    if (c.refuseFirst)
      onFile("events.db", "CREATE TRIGGER refuse_e1 BEFORE DELETE ON events WHEN OLD.id = 'e1' "
                          "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    if (c.refuseSeries)
      onFile("events.db", "CREATE TRIGGER refuse_weekly BEFORE UPDATE ON events WHEN OLD.id = 'weekly' "
                          "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    if (c.refuseLast)
      onFile("todos.db", "CREATE TRIGGER refuse_t1 BEFORE DELETE ON todos WHEN OLD.id = 't1' "
                         "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    Json listed = Json::array();
    listed.push_back(events().getEvent(QStringLiteral("e1"))->toJson());
    for (const ItemPtr& item : events().getEventsInRange(DateTime::local(2025, 3, 10), DateTime::local(2025, 3, 11)))
      if (item->id.startsWith(QLatin1String("weekly__"))) listed.push_back(item->toJson());
    ASSERT_EQ(listed.size(), 2u);
    ASSERT_EQ(listed[1]["id"], "weekly__2025-03-10");
    listed.push_back(todos().getTodoById(QStringLiteral("t1"))->toJson());
    const AIChatMessagePtr message = post(MessageType::deleteConfirm, Json{{"events", listed}});
    auto* card = show<EventListDeleteConfirmWidget>(message);
    ASSERT_TRUE(card);
    testing::internal::CaptureStdout();
    card->confirmButton()->click();
    const bool finished = waitUntil(
        [&] { return json::getString(message->extra, "deleteState") == QLatin1String("deleted"); }, 20000);
    drainEvents(100);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(finished);
    const int refused = int(c.refuseFirst) + int(c.refuseSeries) + int(c.refuseLast);
    int logged = 0;
    for (size_t at = log.find("deleteEvent error: "); at != std::string::npos;
         at = log.find("deleteEvent error: ", at + 1))
      ++logged;
    EXPECT_EQ(logged, refused) << log;
    EXPECT_EQ(bool(events().getEvent(QStringLiteral("e1"))), c.refuseFirst);
    EXPECT_EQ(countIn("events.db", "SELECT COUNT(*) FROM events WHERE id = 'e1'"), c.refuseFirst ? 1 : 0);
    const EventPtr master = events().getEvent(QStringLiteral("weekly"));
    ASSERT_TRUE(master);
    const int excluded = master->exDates ? int(master->exDates->size()) : 0;
    EXPECT_EQ(excluded, c.refuseSeries ? 0 : 1);
    if (excluded == 1) EXPECT_TRUE(master->exDates->at(0).isSameDate(DateTime::local(2025, 3, 10)));
    EXPECT_EQ(bool(todos().getTodoById(QStringLiteral("t1"))), c.refuseLast);
    EXPECT_EQ(countIn("todos.db", "SELECT COUNT(*) FROM todos WHERE id = 't1'"), c.refuseLast ? 1 : 0);
    EXPECT_EQ(message->extra["deletedIds"], c.deletedIds);
    EXPECT_EQ(texts().last(), crdText(c.reported));
  }
  EXPECT_EQ(round, int(cases.size()));
}

// Two occurrences of one series are left out of it by one change of its row.
TEST_F(AiResultCardsTest, ADeleteCardLeavesTwoDaysOutOfOneSeries) {
  EventRecurrence::Options daily;
  addEvent(QStringLiteral("daily"), crdText("晨跑"), DateTime::local(2025, 3, 3, 7, 0),
           EventRecurrence(FrequencyType::daily, daily));
  Json listed = Json::array();
  for (const ItemPtr& item : events().getEventsInRange(DateTime::local(2025, 3, 10), DateTime::local(2025, 3, 11, 12, 0)))
    if (item->id.startsWith(QLatin1String("daily__"))) listed.push_back(item->toJson());
  ASSERT_EQ(listed.size(), 2u);
  const AIChatMessagePtr message = post(MessageType::deleteConfirm, Json{{"events", listed}});
  auto* card = show<EventListDeleteConfirmWidget>(message);
  ASSERT_TRUE(card);
  card->confirmButton()->click();
  ASSERT_TRUE(waitUntil([&] { return json::getString(message->extra, "deleteState") == QLatin1String("deleted"); },
                        20000));
  const EventPtr master = events().getEvent(QStringLiteral("daily"));
  ASSERT_TRUE(master);
  ASSERT_TRUE(master->exDates);
  ASSERT_EQ(master->exDates->size(), 2);
  EXPECT_TRUE(master->exDates->at(0).isSameDate(DateTime::local(2025, 3, 10)));
  EXPECT_TRUE(master->exDates->at(1).isSameDate(DateTime::local(2025, 3, 11)));
  EXPECT_EQ(texts().last(), crdText("已成功删除2个日程/待办。"));
}

TEST_F(AiResultCardsTest, DefaultReminderFollowsTheFormSetting) {
  auto& settings = engine->get<SettingsManager>();
  settings.set(Setting::formReminderMode, QStringLiteral("none"));
  EXPECT_FALSE(EventListImportWidget::buildDefaultReminder(*engine, false));
  settings.set(Setting::formReminderMode, QStringLiteral("30"));
  const auto thirty = EventListImportWidget::buildDefaultReminder(*engine, false);
  ASSERT_TRUE(thirty);
  EXPECT_EQ(thirty->trigger.offset, Duration(std::chrono::minutes(30)));
}

// To-dos imported, one then completed in the store: the card built again from
// its message stays imported and imports nothing twice.
TEST_F(AiResultCardsTest, ToDoImportStaysImportedWhenTheCardIsBuiltAgain) {
  TodoItem dated;
  dated.id = QStringLiteral("n1");
  dated.title = crdText("交水费");
  dated.start = DateTime::local(2025, 3, 12, 18, 0);
  dated.end = DateTime::local(2025, 3, 12, 19, 0);
  TodoItem undated;
  undated.id = QStringLiteral("n2");
  undated.title = crdText("买牛奶");
  undated.priority = TodoPriority::high;
  // Its tags by the main tag store: an id that names no tag shows nothing.
  std::optional<TodoTag> tag;
  engine->get<TodoTagManager>().addTag(TodoTag(TodoTagFields{.id = QStringLiteral("tag-home"), .name = crdText("家务"),
                                                             .color = 0xFF4CAF50}),
                                       false, [&](std::optional<TodoTag> stored, QString) { tag = stored; });
  ASSERT_TRUE(waitUntil([&] { return tag.has_value(); }, 20000));
  undated.tagIds = {QStringLiteral("tag-home"), QStringLiteral("tag-gone")};
  const AIChatMessagePtr message =
      post(MessageType::todoList, Json{{"todos", Json::array({dated.toJson(), undated.toJson()})}}, crdText("待办"));
  auto* card = show<EventListImportWidget>(message);
  ASSERT_TRUE(card);
  ASSERT_TRUE(waitUntil([&] { return card->isReady(); }, 20000));
  EXPECT_EQ(card->importType(), 1);
  QStringList chips;
  for (QLabel* l : card->findChildren<QLabel*>(QStringLiteral("ai_import_chip"))) chips << l->text();
  EXPECT_TRUE(chips.contains(crdText("高优先级")));
  QStringList tags;
  for (OvTagChip* c : card->findChildren<OvTagChip*>(QStringLiteral("ai_import_tag_chip"))) tags << c->tag();
  EXPECT_EQ(tags, QStringList{crdText("家务")});
  // Each row: an empty circle icon 18 across (it was a "○" glyph), a title of at
  // most two lines, its chips wrapping onto further lines (they stood in one row).
  for (QLabel* circle : card->findChildren<QLabel*>(QStringLiteral("ai_import_todo_circle"))) {
    EXPECT_EQ(circle->size(), QSize(18, 18));
    EXPECT_FALSE(circle->pixmap().isNull());
    EXPECT_TRUE(circle->text().isEmpty());
  }
  EXPECT_EQ(card->findChildren<QLabel*>(QStringLiteral("ai_import_todo_circle")).size(), 2);
  for (OvElidedLabel* title : card->findChildren<OvElidedLabel*>(QStringLiteral("ai_import_todo_title")))
    EXPECT_EQ(title->maxLines(), 2);
  EXPECT_EQ(card->findChildren<OvElidedLabel*>(QStringLiteral("ai_import_todo_title")).size(), 2);
  QWidget* tagRow = card->findChild<OvTagChip*>(QStringLiteral("ai_import_tag_chip"))->parentWidget();
  const QList<QLayout*> layouts = tagRow->layout()->findChildren<QLayout*>();
  EXPECT_TRUE(std::any_of(layouts.begin(), layouts.end(), [](QLayout* l) { return dynamic_cast<OvFlowLayout*>(l); }));
  shoot("todo_import");
  card->confirm();
  ASSERT_TRUE(waitUntil([&] { return card->isImported() && !card->isImporting(); }, 20000));
  const TodoPtr stored = todos().getTodoById(QStringLiteral("n1"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->listId, card->selectedTodoList().id);
  ASSERT_TRUE(todos().getTodoById(QStringLiteral("n2")));

  TodoItem done = *stored;
  done.isCompleted = true;
  std::optional<QString> written;
  todos().updateTodo(done, [&](const QString& e) { written = e; });
  ASSERT_TRUE(waitUntil([&] { return written.has_value(); }, 20000));

  card = show<EventListImportWidget>(message);
  ASSERT_TRUE(card);
  ASSERT_TRUE(waitUntil([&] { return card->isReady(); }, 20000));
  EXPECT_TRUE(card->isImported());
  EXPECT_FALSE(card->confirmButton()->isEnabled());
  card->confirm();
  drainEvents(100);
  EXPECT_TRUE(todos().getTodoById(QStringLiteral("n1"))->isCompleted);
}

// ---- Checklists

// Into an existing to-do changed meanwhile: only its checklist changes; a step
// of blanks goes, spaces around words stay; a dragged step lands last.
TEST_F(AiResultCardsTest, ChecklistIntoAnExistingToDoSetsOnlyItsChecklist) {
  addTodo(QStringLiteral("r1"), crdText("写报告"), DateTime::local(2025, 3, 14, 9, 0));
  TodoItem proposal = *todos().getTodoById(QStringLiteral("r1"));
  for (const char* step : {"收集数据", "   ", " 写初稿 "}) {
    ChecklistItem c;
    c.content = QString::fromUtf8(step);
    proposal.checklist << c;
  }
  std::optional<TodoItem> told;
  TodoChecklistImportWidget card(*engine, {}, proposal, true, [&](const TodoItem& t) { told = t; });
  card.moveStep(0, 3);  // the first below the third
  EXPECT_EQ(card.stepField(2)->text(), crdText("收集数据"));
  // Meanwhile the to-do is renamed in the store.
  TodoItem renamed = *todos().getTodoById(QStringLiteral("r1"));
  renamed.title = crdText("写季度报告");
  std::optional<QString> written;
  todos().updateTodo(renamed, [&](const QString& e) { written = e; });
  ASSERT_TRUE(waitUntil([&] { return written.has_value(); }, 20000));

  card.importButton()->click();
  ASSERT_TRUE(waitUntil([&] { return card.isImported(); }, 20000));
  const TodoPtr stored = todos().getTodoById(QStringLiteral("r1"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->title, crdText("写季度报告"));
  QStringList steps;
  for (const ChecklistItem& c : stored->checklist) steps << c.content;
  EXPECT_EQ(steps, (QStringList{crdText(" 写初稿 "), crdText("收集数据")}));
  ASSERT_TRUE(told);
  EXPECT_EQ(card.importButton()->text(), crdText("已导入"));
}

// From the chat: a new to-do in the list chosen on the card; the import is the
// card's own, so the card built again from its message starts editable.
TEST_F(AiResultCardsTest, ChatChecklistMakesANewToDoAndACardBuiltAgainStartsEditable) {
  TodoItem proposal;
  proposal.title = crdText("搬家");
  for (const char* step : {"打包", "联系搬家公司"}) {
    ChecklistItem c;
    c.content = QString::fromUtf8(step);
    proposal.checklist << c;
  }
  const AIChatMessagePtr message = post(MessageType::todoChecklist, Json{{"todoItem", proposal.toJson()}});
  auto* card = show<TodoChecklistImportWidget>(message);
  ASSERT_TRUE(card);
  card->addStep();
  EXPECT_EQ(card->stepCount(), 3);
  // "添加步骤" with a plus icon, not a "+" in its text.
  auto* add = card->findChild<QPushButton*>(QStringLiteral("ai_checklist_add"));
  ASSERT_TRUE(add);
  EXPECT_EQ(add->text(), crdText("添加步骤"));
  EXPECT_FALSE(add->icon().isNull());
  shoot("checklist");
  card->importButton()->click();
  ASSERT_TRUE(waitUntil([&] { return card->isImported(); }, 20000));
  const TodoPtr stored = todos().getTodoById(card->todo().id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->title, crdText("搬家"));
  EXPECT_EQ(stored->listId, card->selectedTodoList().id);
  EXPECT_EQ(stored->checklist.size(), 2);  // the blank step added stays out
  EXPECT_FALSE(message->extra.contains("checklistImported"));
  EXPECT_FALSE(engine->get<AiCardKit::ImportMemory>().importedEventIds.contains(stored->id));

  card = show<TodoChecklistImportWidget>(message);
  ASSERT_TRUE(card);
  EXPECT_FALSE(card->isImported());
  EXPECT_TRUE(card->importButton()->isEnabled());
  EXPECT_EQ(card->importButton()->text(), crdText("导入"));
  EXPECT_EQ(card->stepCount(), 2);
}

// A thin divider under every step but the last; a step added to a long list
// glides the list to its end and takes the keys.
TEST_F(AiResultCardsTest, ChecklistRowsAreDividedAndANewStepGlidesIntoView) {
  TodoItem proposal;
  proposal.title = crdText("搬家");
  for (int i = 0; i < 12; ++i) {
    ChecklistItem c;
    c.content = crdText("步骤") + QString::number(i + 1);
    proposal.checklist << c;
  }
  const AIChatMessagePtr message = post(MessageType::todoChecklist, Json{{"todoItem", proposal.toJson()}});
  auto* card = show<TodoChecklistImportWidget>(message);
  ASSERT_TRUE(card);
  shown->activateWindow();
  drainEvents(50);
  const QColor divider = engine->get<ThemeProvider>().scheme().outlineVariant;
  const auto bottomLine = [&](int i) {
    auto* row = card->findChild<QWidget*>(QStringLiteral("checklist_%1").arg(i));
    EXPECT_TRUE(row);
    const QImage image = row->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() - 1);
  };
  for (int i = 0; i + 1 < 12; ++i) EXPECT_EQ(bottomLine(i).rgb(), divider.rgb()) << i;
  EXPECT_NE(bottomLine(11).rgb(), divider.rgb());

  auto* list = card->findChild<QScrollArea*>();
  ASSERT_TRUE(list);
  QScrollBar* bar = list->verticalScrollBar();
  EXPECT_EQ(bar->value(), 0);
  card->addStep();
  ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 2000));
  EXPECT_TRUE(card->stepField(12)->hasFocus());
  EXPECT_EQ(bottomLine(11).rgb(), divider.rgb());
}

TEST_F(AiResultCardsTest, EventCardListGroupsByDayUnderItsTitle) {
  const AIChatMessagePtr message = post(
      MessageType::eventCardList,
      Json{{"events", Json::array({crdEventMap("a", "复诊", DateTime::local(2025, 3, 10, 9, 0), false),
                                   crdEventMap("b", "体检", DateTime::local(2025, 3, 5, 9, 0), false),
                                   crdEventMap("c", "复查", DateTime::local(2025, 3, 10, 15, 0), false)})}},
      crdText("找到3个日程"));
  auto* card = show<EventCardListWidget>(message);
  ASSERT_TRUE(card);
  QStringList headings;
  for (QLabel* l : card->findChildren<QLabel*>(QStringLiteral("ai_card_day_heading"))) headings << l->text();
  EXPECT_EQ(headings, (QStringList{crdText("2025-03-05 星期三"), crdText("2025-03-10 星期一")}));
  QStringList rows;
  for (auto* r : card->findChildren<AiCardKit::AgendaRow*>()) rows << r->event().title;
  EXPECT_EQ(rows, (QStringList{crdText("体检"), crdText("复诊"), crdText("复查")}));
  auto* title = card->findChild<QLabel*>(QStringLiteral("ai_event_card_list_title"));
  EXPECT_EQ(title->text(), crdText("找到3个日程"));
  shoot("event_card_list");
  // 8 between the heading and the first day's header, as the heading asks.
  QLabel* firstDay = card->findChildren<QLabel*>(QStringLiteral("ai_card_day_heading")).value(0);
  ASSERT_TRUE(firstDay);
  EXPECT_EQ(firstDay->geometry().top() - title->geometry().bottom() - 1, 8);
}

namespace {

// A row's secondary click on a card opens its entry's menu at the pointer.
OvStyledMenu* crdOpenRowMenu(AiCardKit::AgendaRow* row) {
  const QPoint at(20, row->height() / 2);
  QContextMenuEvent click(QContextMenuEvent::Mouse, at, row->mapToGlobal(at));
  QApplication::sendEvent(row, &click);
  OvStyledMenu* menu = nullptr;
  waitUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<OvStyledMenu*>(top); m && m->isVisible()) menu = m;
    return menu != nullptr;
  });
  return menu;
}

// Chooses "删除" in the menu and confirms it.
void crdDeleteThroughMenu(OvStyledMenu* menu, QWidget* window) {
  int at = -1;
  for (int i = 0; i < menu->entries().size(); ++i)
    if (const OvMenuItem* item = menu->itemAt(i); item && item->label == crdText("删除")) at = i;
  ASSERT_GE(at, 0);
  menu->choose(at);
  DeleteConfirmDialog* confirm = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    confirm = window->findChild<DeleteConfirmDialog*>();
    for (QWidget* top : QApplication::topLevelWidgets())
      if (!confirm) confirm = top->findChild<DeleteConfirmDialog*>();
    return confirm && confirm->isVisible();
  }));
  confirm->deleteButton()->click();
}

}  // namespace

TEST_F(AiResultCardsTest, ARowsMenuWorksOnTheCardsStoresAndTheRowStaysAsShown) {
  // The import card's menu works on its temporary stores: the stored event of
  // the same id is left alone, and the row keeps what it showed.
  addEvent(QStringLiteral("e1"), crdText("开会"), DateTime::local(2025, 3, 12, 14, 0));
  const AIChatMessagePtr draft = post(
      MessageType::eventListImport,
      Json{{"events", Json::array({crdEventMap("e1", "开会", DateTime::local(2025, 3, 12, 14, 0), false)})}});
  auto* card = show<EventListImportWidget>(draft);
  ASSERT_TRUE(card);
  ASSERT_TRUE(waitUntil([&] { return card->isReady(); }, 20000));
  auto* row = card->findChild<AiCardKit::AgendaRow*>();
  ASSERT_TRUE(row);
  OvStyledMenu* menu = crdOpenRowMenu(row);
  ASSERT_TRUE(menu);
  QStringList labels;
  for (int i = 0; i < menu->entries().size(); ++i)
    if (const OvMenuItem* item = menu->itemAt(i)) labels << item->label;
  EXPECT_TRUE(labels.contains(crdText("编辑")) && labels.contains(crdText("删除"))) << labels.join(u',').toStdString();
  saveScreenshot(menu->grab(), QStringLiteral("ai/cards/import_row_menu"));
  crdDeleteThroughMenu(menu, shown.get());
  ASSERT_TRUE(waitUntil([&] { return !card->tempEvents().getEvent(QStringLiteral("e1")); }, 20000));
  EXPECT_TRUE(events().getEvent(QStringLiteral("e1"))) << "the stored event is not the card's";
  ASSERT_TRUE(waitUntil([&] { return card->findChild<AiCardKit::AgendaRow*>() != nullptr; }));
  EXPECT_EQ(card->findChild<AiCardKit::AgendaRow*>()->event().title, crdText("开会"));

  // The event list's menu works on the panel's stores: deleted there, the
  // event stays in the list as it was shown.
  const AIChatMessagePtr found = post(
      MessageType::eventCardList,
      Json{{"events", Json::array({crdEventMap("e1", "开会", DateTime::local(2025, 3, 12, 14, 0), false)})}},
      crdText("找到1个日程"));
  auto* list = show<EventCardListWidget>(found);
  ASSERT_TRUE(list);
  menu = crdOpenRowMenu(list->findChild<AiCardKit::AgendaRow*>());
  ASSERT_TRUE(menu);
  crdDeleteThroughMenu(menu, shown.get());
  ASSERT_TRUE(waitUntil([&] { return !events().getEvent(QStringLiteral("e1")); }, 20000));
  // The list lays its rows out again after the store's change; the rows it let go
  // are deleted on a later turn, which a loaded machine reaches late.
  QStringList rows;
  waitUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    rows.clear();
    for (auto* r : list->findChildren<AiCardKit::AgendaRow*>()) rows << r->event().title;
    return rows.size() == 1;
  });
  EXPECT_EQ(rows, QStringList{crdText("开会")});
}

// A card's agenda row is reached and used by the keys as the agenda's row is:
// a stop named by its date, time and title; Return opens the entry in the
// editor on the card's stores, the menu key its menu. A row that only shows
// its item (the delete card) leaves the stop to its named check.
TEST_F(AiResultCardsTest, ACardsAgendaRowIsAStopOfTheKeysReadByItsEntry) {
  addEvent(QStringLiteral("e1"), crdText("开会"), DateTime::local(2025, 3, 12, 14, 0));
  std::optional<QString> opened;
  engine->get<CreateSchedulePort>().open = [&](QWidget*, CreateScheduleOptions options) {
    opened = options.initEvent ? options.initEvent->id : QString();
  };
  const AIChatMessagePtr found = post(
      MessageType::eventCardList,
      Json{{"events", Json::array({crdEventMap("e1", "开会", DateTime::local(2025, 3, 12, 14, 0), false)})}},
      crdText("找到1个日程"));
  auto* list = show<EventCardListWidget>(found);
  ASSERT_TRUE(list);
  auto* row = list->findChild<AiCardKit::AgendaRow*>();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->focusPolicy(), Qt::StrongFocus);
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(row);
  ASSERT_TRUE(spoken);
  EXPECT_EQ(spoken->role(), QAccessible::Button);
  EXPECT_EQ(spoken->text(QAccessible::Name), crdText("3月12日 14:00\n15:00 开会"));
  shown->activateWindow();
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == shown.get(); }));
  row->clearFocus();  // the window's activation may have given it the focus without the keys
  row->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitUntil([&] { return row->hasFocus() && row->showFocusRing(); }));
  saveScreenshot(shown->grab(), QStringLiteral("ai/cards/event_card_list_row_focused"));
  QTest::keyClick(row, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }));
  EXPECT_EQ(*opened, QStringLiteral("e1"));
  QTest::keyClick(row, Qt::Key_Menu);
  OvStyledMenu* menu = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<OvStyledMenu*>(top); m && m->isVisible()) menu = m;
    return menu != nullptr;
  }));
  menu->close();

  const AIChatMessagePtr doomed = post(
      MessageType::deleteConfirm,
      Json{{"events", Json::array({crdEventMap("e1", "开会", DateTime::local(2025, 3, 12, 14, 0), false)})}});
  auto* card = show<EventListDeleteConfirmWidget>(doomed);
  ASSERT_TRUE(card);
  auto* shownRow = card->findChild<AiCardKit::AgendaRow*>();
  auto* check = card->findChild<AiCardKit::RoundCheck*>();
  ASSERT_TRUE(shownRow && check);
  EXPECT_EQ(shownRow->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(check)->text(QAccessible::Name), crdText("3月12日 14:00\n15:00 开会"));
}

// ---- The leave plan

TEST_F(AiResultCardsTest, LeavePlanCardShowsTheChosenOptionAndItsMonths) {
  const Json plan{{"holidayName", "劳动节"},
                  {"holidayStart", "2025-05-01"},
                  {"holidayEnd", "2025-05-05"},
                  {"officialDays", 5},
                  {"options", Json::array({Json{{"leaveDays", 1}, {"totalDays", 7}, {"freeDays", 1}, {"start", "2025-04-29"},
                                                {"end", "2025-05-05"}, {"leaveDates", Json::array({"2025-04-30"})}},
                                           Json{{"leaveDays", 2}, {"totalDays", 8}, {"freeDays", 1}, {"start", "2025-04-28"},
                                                {"end", "2025-05-05"}, {"leaveDates", Json::array({"2025-04-28", "2025-04-29"})}}})},
                  {"adjustedWorkDays", Json::array({"2025-04-27"})}};
  const AIChatMessagePtr message = post(MessageType::markdown, Json{{"markdownData", "x"}, {"leavePlanData", plan}});
  auto* card = show<LeavePlanCard>(message);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->selectedPlanIndex(), 1);  // the last option, with the most leave
  EXPECT_EQ(card->findChildren<QPushButton*>(QStringLiteral("ai_leave_chip")).size(), 2);
  EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("ai_leave_summary"))->text(), crdText("请假 2 天，连休 8 天"));
  EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("ai_leave_month_header"))->text(), crdText("2025年4月 - 5月"));
  EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("ai_leave_grid"))->property("rows").toInt(), 6);
  EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("ai_leave_warning"))->text(), crdText("调休上班提醒：4月27日(周日)"));
  // The official period's box is led by an event icon (it was the text alone).
  auto* eventIcon = card->findChild<QLabel*>(QStringLiteral("ai_leave_official_icon"));
  ASSERT_NE(eventIcon, nullptr);
  EXPECT_FALSE(eventIcon->pixmap().isNull());
  EXPECT_EQ(eventIcon->parentWidget(), card->findChild<QLabel*>(QStringLiteral("ai_leave_official"))->parentWidget());
  shoot("leave_plan");
  // Light: a day before the span has no highlight; the first day is rounded, a leave day marked "拼".
  EXPECT_FALSE(card->dayHighlight(DateTime::local(2025, 4, 27), false));
  const auto first = card->dayHighlight(DateTime::local(2025, 4, 28), false);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->filled);
  EXPECT_EQ(first->borderRadius, 10);
  EXPECT_EQ(first->label, crdText("拼"));
  // Dark: outside the span there is a highlight, not filled.
  const auto before = card->dayHighlight(DateTime::local(2025, 4, 27), true);
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->filled);
  card->findChildren<QPushButton*>(QStringLiteral("ai_leave_chip")).first()->click();
  ASSERT_TRUE(waitUntil([&] { return card->selectedPlanIndex() == 0; }, 5000));
  EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("ai_leave_summary"))->text(), crdText("请假 1 天，连休 7 天"));
}

// The preview's grid is the month grid's: its ground is the surface, every
// cell has its borders, and a day shows its lunar text under its number (the
// grid had drawn bare numbers and row lines on the card's colour).
TEST_F(AiResultCardsTest, TheLeavePreviewPaintsTheMonthGridsDayCells) {
  const Json plan{{"holidayName", "劳动节"}, {"holidayStart", "2025-05-01"}, {"holidayEnd", "2025-05-05"},
                  {"officialDays", 5},      {"options", Json::array()},    {"adjustedWorkDays", Json::array()}};
  const AIChatMessagePtr message = post(MessageType::markdown, Json{{"markdownData", "x"}, {"leavePlanData", plan}});
  auto* card = show<LeavePlanCard>(message);
  ASSERT_TRUE(card);
  drainEvents(30);
  QWidget* grid = card->findChild<QWidget*>(QStringLiteral("ai_leave_grid"));
  ASSERT_TRUE(grid);
  const int rows = grid->property("rows").toInt();
  ASSERT_GT(rows, 0);
  const QImage image = grid->grab().toImage();
  const double dpr = image.devicePixelRatio();
  const double cw = grid->width() / 7.0, rh = double(grid->height()) / rows;
  const auto at = [&](double x, double y) { return image.pixelColor(int(x * dpr), int(y * dpr)); };
  const QColor surface = engine->get<ThemeProvider>().scheme().surface;
  // May 2025 begins on a Thursday (Monday first): the first cells are blank.
  EXPECT_EQ(at(cw / 2, rh / 2).rgb(), surface.rgb());
  EXPECT_NE(at(cw * 2, rh * 2.5).rgb(), surface.rgb()) << "a border between two columns";
  // 14 May (third row, third column): its lunar text lies under the number.
  int ink = 0;
  for (double y = rh * 2 + 30; y < rh * 3 - 3; y += 0.5)
    for (double x = cw * 2 + 4; x < cw * 3 - 4; x += 0.5)
      if (at(x, y).lightness() < 180) ++ink;
  EXPECT_GT(ink, 10);
  shoot("leave_plan_official_only");
}

// Five options overflow the card: the chip row is the app's sideways strip,
// which a plain wheel turn moves (its plain scroll area took only a tilt wheel).
TEST_F(AiResultCardsTest, ManyLeaveOptionsScrollSidewaysByThePlainWheel) {
  Json options = Json::array();
  for (int i = 1; i <= 5; ++i)
    options.push_back(Json{{"leaveDays", i}, {"totalDays", 5 + 2 * i}, {"freeDays", i}, {"start", "2025-04-26"},
                           {"end", "2025-05-05"}, {"leaveDates", Json::array({"2025-04-30"})}});
  const Json plan{{"holidayName", "劳动节"}, {"holidayStart", "2025-05-01"}, {"holidayEnd", "2025-05-05"},
                  {"officialDays", 5},      {"options", options},          {"adjustedWorkDays", Json::array()}};
  const AIChatMessagePtr message = post(MessageType::markdown, Json{{"markdownData", "x"}, {"leavePlanData", plan}});
  auto* card = show<LeavePlanCard>(message);
  ASSERT_TRUE(card);
  drainEvents(30);
  auto* strip = card->findChild<OvSideScrollArea*>(QStringLiteral("ai_leave_chips"));
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(card->findChildren<QPushButton*>(QStringLiteral("ai_leave_chip")).size(), 5);
  ASSERT_GT(strip->horizontalScrollBar()->maximum(), 0) << "the chips overflow the card";
  const QPointF at(strip->viewport()->width() / 2.0, strip->viewport()->height() / 2.0);
  QWheelEvent turn(at, strip->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(strip->viewport(), &turn);
  ASSERT_TRUE(waitUntil([&] { return strip->horizontalScrollBar()->value() > 0; }, 3000));
}

TEST(AiLeavePlanCard, MonthRowsHeadersAndRanges) {
  EXPECT_EQ(LeavePlanCard::monthRowCount(1, 30, true, 34), 6);   // 28 April to 5 May 2025
  EXPECT_EQ(LeavePlanCard::monthRowCount(6, 31, false, 0), 6);   // a 31-day month starting in the last column
  EXPECT_EQ(LeavePlanCard::monthRowCount(0, 28, false, 27), 4);  // a February filling four weeks
  EXPECT_EQ(LeavePlanCard::monthRangeHeader(DateTime::local(2025, 10, 1), DateTime::local(2025, 10, 8)), QString::fromUtf8("2025年10月"));
  EXPECT_EQ(LeavePlanCard::monthRangeHeader(DateTime::local(2025, 12, 28), DateTime::local(2026, 1, 3)),
            QString::fromUtf8("2025年12月 - 2026年1月"));
  EXPECT_EQ(LeavePlanCard::dateRange(DateTime::local(2025, 10, 1), DateTime::local(2025, 10, 1)), QString::fromUtf8("10月1日(周三)"));
  EXPECT_FALSE(LeavePlanCard::decode(Json{{"holidayName", "国庆节"}}));
}

// No option: no heading, no chips, the official period previewed.
TEST_F(AiResultCardsTest, LeavePlanWithoutOptionsKeepsToTheOfficialDays) {
  const Json plan{{"holidayName", "国庆节"}, {"holidayStart", "2025-10-01"}, {"holidayEnd", "2025-10-08"},
                  {"officialDays", 8},      {"options", Json::array()},      {"adjustedWorkDays", Json::array()}};
  const AIChatMessagePtr message = post(MessageType::markdown, Json{{"markdownData", "x"}, {"leavePlanData", plan}});
  auto* card = show<LeavePlanCard>(message);
  ASSERT_TRUE(card);
  EXPECT_TRUE(card->findChildren<QPushButton*>(QStringLiteral("ai_leave_chip")).isEmpty());
  EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("ai_leave_summary"))->text(),
            crdText("这次假期前后没有更划算的连休方案，可以按官方安排休息。"));
  EXPECT_FALSE(card->findChild<QLabel*>(QStringLiteral("ai_leave_warning")));
  EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("ai_leave_month_header"))->text(), crdText("2025年10月"));
}
