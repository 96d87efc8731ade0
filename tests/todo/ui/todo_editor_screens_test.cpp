#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_buttons.h"
#include "app/theme/theme_provider.h"
#include "entry_editor/ui/create_event_widget.h"
#include "entry_editor/ui/create_schedule.h"
#include "common/ui/common_dialog.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/ov_tooltip.h"
#include "common/ui/ui_test_support.h"
#include "picker/picker_test_support.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/common_reminder/ui/common_reminder_picker.h"
#include "common/material_icon_table.h"
#include "todo/list/ui/todo_list_dialogs.h"
#include "todo/tag/ui/todo_tag_dialog.h"
#include "common/ui/common_color_palette.h"
#include "common/ui/name_color_form.h"
#include "todo/todo_delete_flow.h"
#include "todo/todo_test_support.h"
#include "todo/ui/create_todo_widget.h"
#include "todo/ui/popup_todo_info.h"
#include "todo/ui/quick_input_widget.h"
#include "entry_editor/ui/schedule_title_field.h"
#include "wiring/todo_install.h"
#include "utils/color_ops.h"

#include <QLabel>
#include "common/ui/subtask_drag_handle.h"
#include "common/ui/ov_tag_chip.h"
#include "todo/todo_checklist_port.h"
#include "remote_config/remote_config_manager.h"
#include "common/ui/ov_side_scroll_area.h"
#include <QScrollBar>
#include <QScrollArea>
#include <QWheelEvent>

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QRadioButton>
#include <QHelpEvent>
#include "common/ui/ov_chevron_value_button.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/ov_elided_label.h"

#include "common/ui/ov_icons.h"
#include <gtest/gtest.h>

namespace todoscreens {

// A real to-do store with its lists and tags, in a theme.
struct Screens : TodoStore {
  explicit Screens(bool dark) {
    auto& themes = engine->get<ThemeProvider>();
    themes.setAnimationsEnabled(false);
    themes.setChoice(dark ? 2 : 1, QStringLiteral("default"));
    EXPECT_EQ(waitFor([&](auto done) { engine->get<TodoAccountManager>().init(done); }), QString());
    EXPECT_EQ(waitFor([&](auto done) { engine->get<TodoTagManager>().init(done); }), QString());
    load();
  }
  TodoItem stored(const QString& id) {
    const TodoPtr t = manager().getTodoById(id);
    EXPECT_TRUE(t) << id.toStdString();
    return t ? *t : TodoItem();
  }
  CreateTodoWidget* editor(QWidget* host, CreateTodoWidgetState::Inputs in, int width = 360) {
    in.todoManager = &manager();
    auto* f = new CreateTodoWidget(*engine, in, width, host);
    f->move(20, 20);
    f->show();
    QTest::qWait(20);
    return f;
  }
};

TodoItem screensSeries() {
  TodoItemFields f;
  f.id = "series";
  f.title = "每天背单词";
  f.start = at(2025, 5, 1, 9);
  f.end = at(2025, 5, 1, 9, 30);
  f.recurrence = EventRecurrence(FrequencyType::daily);
  f.description = QString("词表见 https://example.com/words");
  f.priority = TodoPriority::high;
  f.checklist = {ChecklistItem{"新词 20 个"}, ChecklistItem{"复习昨天", true}};
  f.reminders = QList<EventReminder>{EventReminder(
      ReminderTrigger::relative(std::chrono::minutes(10), ReminderTriggerType::beforeStart), ReminderAction::notification)};
  return TodoItem(f);
}

const char* themeName(bool dark) { return dark ? "dark" : "light"; }

}  // namespace todoscreens

using namespace todoscreens;

TEST(TodoEditorScreens, EditorStates) {
  for (bool dark : {false, true}) {
    for (int width : {1280, 900}) {
      Screens s(dark);
      s.add(screensSeries());
      auto host = makePickerHost(*s.engine, width, 800);
      const QString suffix = QStringLiteral("_%1_%2").arg(themeName(dark)).arg(width);
      {
        auto* f = s.editor(host.get(), {});
        f->state().setTitleText("明天晚上8点开会");
        QTest::qWait(20);
        ASSERT_TRUE(f->state()._todoHasTime);
        EXPECT_TRUE(f->timePanel()->isVisible());
        EXPECT_TRUE(f->sendButton()->isEnabled());
        savePickerScreenshot(host.get(), "todo_editor_new" + suffix);
        delete f;
      }
      {
        CreateTodoWidgetState::Inputs in;
        in.initTodo = s.manager().getTodoById("series__2025-05-06");
        auto* f = s.editor(host.get(), in);
        f->state().pressDateButton();
        f->state()._togglePanel(CreateTodoWidgetState::timePanel);
        EXPECT_TRUE(f->newSubTaskField()->isVisible());
        EXPECT_EQ(f->sendButton()->text(), "保存");
        savePickerScreenshot(host.get(), "todo_editor_occurrence" + suffix);
        delete f;
      }
      {
        CreateTodoWidgetState::Inputs in;
        in.initTime = at(2025, 1, 1, 9);
        in.initAllDay = false;
        auto* f = s.editor(host.get(), in);
        f->state().setTitleText("出差");
        f->state()._endTime = at(2025, 1, 20, 18);
        f->state().pressDateButton();
        QTest::qWait(20);
        ASSERT_TRUE(f->spanHint());
        f->state()._setTimezoneEnabled(true);
        f->state().setStartTimezone("Europe/London");
        savePickerScreenshot(host.get(), "todo_editor_span_zoned" + suffix);
        delete f;
      }
      {
        CreateTodoWidgetState::Inputs in;
        in.initTime = at(2025, 7, 25, 8);
        in.initAllDay = true;
        auto* f = s.editor(host.get(), in);
        f->state().setTitleText("外婆生日");
        f->state()._applyStartDateSelection(DateInfo{2025, 6, 1, true, true});
        f->state().pressDateButton();
        savePickerScreenshot(host.get(), "todo_editor_lunar" + suffix);
        delete f;
      }
    }
  }
}

TEST(TodoEditorScreens, NarrowBottomSheet) {
  for (bool dark : {false, true}) {
    Screens s(dark);
    auto host = makePickerHost(*s.engine, 420, 760);
    CreateTodoWidgetState::Inputs in;
    in.todoManager = &s.manager();
    auto* f = new CreateTodoWidget(*s.engine, in, 0);
    showTodoEditBottomSheet(*s.engine, host.get(), f);
    QTest::qWait(50);
    f->state().setTitleText("买菜");
    savePickerScreenshot(host.get(), QStringLiteral("todo_editor_sheet_%1").arg(themeName(dark)));
    // Enter saves and keeps the editor, emptied, for the next to-do.
    QTest::keyClick(f->titleField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return s.manager().getAllTodos().size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return f->state().titleText.isEmpty(); }));
    EXPECT_EQ(s.manager().getAllTodos()[0]->title, "买菜");
  }
}

TEST(TodoEditorScreens, DetailPopup) {
  for (bool dark : {false, true}) {
    Screens s(dark);
    s.add(screensSeries());
    auto host = makePickerHost(*s.engine, 900, 700);
    int changes = 0;
    const TodoPtr occurrence = s.manager().getTodoById("series__2025-05-06");
    ShowPopupTodoInfo(*s.engine, host.get(), s.engine->get<EventManager>(), *occurrence, s.manager(), [&] { ++changes; },
                      &s.engine->get<TodoTagManager>());
    QTest::qWait(50);
    savePickerScreenshot(host.get(), QStringLiteral("todo_popup_%1").arg(themeName(dark)));
    auto* dialog = openPickerDialog(host.get());
    ASSERT_TRUE(dialog);
    // A sub-task ticked in an occurrence is the series': stored on the master.
    auto* content = dialog->findChild<PopupTodoInfo*>();
    ASSERT_TRUE(content);
    content->toggleSubTask(0);
    ASSERT_TRUE(waitUntil([&] { return s.stored("series").checklist[0].isCompleted; }));
    EXPECT_TRUE(s.stored("series").checklist[0].completedAt.has_value());
    // The star goes to the master.
    auto* star = dialog->findChild<QToolButton*>("popup_todo_star");
    ASSERT_TRUE(star);
    star->click();
    ASSERT_TRUE(waitUntil([&] { return s.stored("series").star; }));
    EXPECT_EQ(changes, 1);
    dialog->closeWith(std::nullopt);
  }
}

namespace todoscreens {

QStringList storedSubTasks(Screens& s, const char* id) {
  QStringList out;
  for (const ChecklistItem& item : s.stored(id).checklist) out << item.content;
  return out;
}

QWidget* shownChild(QWidget* root, const QString& name) {
  for (auto* w : root->findChildren<QWidget*>(name))
    if (w->isVisibleTo(root)) return w;
  return nullptr;
}

}  // namespace todoscreens

// A tap on a sub-task's text edits it in place: Enter keeps a text that is not
// blank, a blank one changes nothing, a tap elsewhere keeps only a changed text.
TEST(TodoEditorScreens, PopupSubTaskTextIsEditedInPlace) {
  Screens s(false);
  TodoItem t = screensSeries();
  t.checklist = {ChecklistItem{"一"}, ChecklistItem{"二"}};
  s.add(t);
  auto host = makePickerHost(*s.engine, 900, 700);
  // An occurrence: its sub-tasks are the series'.
  ShowPopupTodoInfo(*s.engine, host.get(), s.engine->get<EventManager>(), *s.manager().getTodoById("series__2025-05-03"),
                    s.manager());
  QTest::qWait(50);
  auto* dialog = openPickerDialog(host.get());
  ASSERT_TRUE(dialog);
  auto* content = dialog->findChild<PopupTodoInfo*>();
  ASSERT_TRUE(content);

  QTest::mouseClick(shownChild(content, "popup_checklist_text_0"), Qt::LeftButton);
  ASSERT_EQ(content->editedSubTask(), 0);
  QTest::qWait(20);
  auto* field = qobject_cast<QLineEdit*>(shownChild(content, "popup_checklist_edit"));
  ASSERT_TRUE(field);
  EXPECT_EQ(field->text(), "一");
  field->setText("  第一步  ");
  savePickerScreenshot(host.get(), "todo_popup_subtask_editing");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(content->editedSubTask(), std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return storedSubTasks(s, "series") == QStringList{"第一步", "二"}; }))
      << storedSubTasks(s, "series").join(",").toStdString();

  // Blank and Enter: nothing changes.
  content->editSubTask(1);
  QTest::qWait(20);
  field = qobject_cast<QLineEdit*>(shownChild(content, "popup_checklist_edit"));
  ASSERT_TRUE(field);
  field->setText("   ");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(content->editedSubTask(), std::nullopt);
  QTest::qWait(30);
  EXPECT_EQ(storedSubTasks(s, "series"), (QStringList{"第一步", "二"}));

  // A tap elsewhere keeps a changed text.
  content->editSubTask(1);
  QTest::qWait(20);
  field = qobject_cast<QLineEdit*>(shownChild(content, "popup_checklist_edit"));
  ASSERT_TRUE(field);
  field->setText("第二步");
  QTest::mouseClick(shownChild(content, "popup_todo_title"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !content->editedSubTask(); }));
  ASSERT_TRUE(waitUntil([&] { return storedSubTasks(s, "series") == QStringList{"第一步", "第二步"}; }))
      << storedSubTasks(s, "series").join(",").toStdString();
  dialog->closeWith(std::nullopt);
}

// The popup keeps its reminders to one line and its place to two, each cut with "…",
// where they used to wrap without end or run past the card.
TEST(TodoEditorScreens, APopupCutsItsRemindersToOneLineAndItsPlaceToTwo) {
  Screens s(false);
  TodoItemFields f;
  f.id = "long";
  f.title = "去机场接人";
  f.start = at(2025, 5, 1, 9);
  f.end = at(2025, 5, 1, 10);
  f.location = QString("上海市浦东新区浦东国际机场二号航站楼国际到达大厅出口外左手边第三根柱子旁边的咖啡店门口等候");
  QList<EventReminder> reminders;
  for (int minutes : {5, 10, 15, 30, 60, 120, 1440, 2880})
    reminders << EventReminder(ReminderTrigger::relative(std::chrono::minutes(minutes), ReminderTriggerType::beforeStart),
                               ReminderAction::notification);
  f.reminders = reminders;
  s.add(TodoItem(f));
  auto host = makePickerHost(*s.engine, 900, 620);
  ShowPopupTodoInfo(*s.engine, host.get(), s.engine->get<EventManager>(), *s.manager().getTodoById("long"), s.manager());
  QTest::qWait(80);
  auto* dialog = openPickerDialog(host.get());
  ASSERT_TRUE(dialog);
  struct Case {
    const char* name;
    int lines;
  };
  for (const Case& c : {Case{"popup_todo_reminders", 1}, Case{"popup_todo_location", 2}}) {
    auto* label = dialog->findChild<OvElidedLabel*>(c.name);
    ASSERT_TRUE(label) << c.name;
    EXPECT_EQ(label->maxLines(), c.lines);
    EXPECT_EQ(label->text().count(u'\n'), c.lines - 1) << c.name << ": " << label->text().toStdString();
    EXPECT_TRUE(label->text().endsWith(u'…')) << c.name << ": " << label->text().toStdString();
    EXPECT_LE(label->height(), c.lines * label->fontMetrics().lineSpacing() + 2) << c.name;
    auto* content = dialog->findChild<PopupTodoInfo*>();
    ASSERT_TRUE(content);
    EXPECT_LE(label->mapTo(content, QPoint(label->width(), 0)).x(), content->width()) << c.name;
  }
  savePickerScreenshot(host.get(), "todo_popup_long_reminders_and_place");
  dialog->closeWith(std::nullopt);
}

// The description row's icon is 16 wide like every row's, so its text starts
// where the other rows' texts do (its copy button took more room than its icon).
TEST(TodoEditorScreens, APopupsDescriptionLinesUpWithItsOtherRows) {
  Screens s(false);
  TodoItemFields f;
  f.id = "noted";
  f.title = "每天背单词";
  f.start = at(2025, 5, 1, 9);
  f.end = at(2025, 5, 1, 10);
  f.description = QString("词表见书签");
  f.location = QString("图书馆");
  s.add(TodoItem(f));
  auto host = makePickerHost(*s.engine, 900, 620);
  ShowPopupTodoInfo(*s.engine, host.get(), s.engine->get<EventManager>(), *s.manager().getTodoById("noted"), s.manager());
  QTest::qWait(80);
  auto* dialog = openPickerDialog(host.get());
  ASSERT_TRUE(dialog);
  auto* content = dialog->findChild<PopupTodoInfo*>();
  auto* description = dialog->findChild<QWidget*>("popup_todo_description");
  auto* location = dialog->findChild<QWidget*>("popup_todo_location");
  auto* copy = dialog->findChild<QWidget*>("popup_todo_copy_description");
  ASSERT_TRUE(content && description && location && copy);
  EXPECT_EQ(copy->size(), QSize(16, 16));
  EXPECT_EQ(description->mapTo(content, QPoint()).x(), location->mapTo(content, QPoint()).x());
  dialog->closeWith(std::nullopt);
}

// A completed to-do's sub-tasks are locked (no tick, no text editing) but their handles still move them.
TEST(TodoEditorScreens, PopupOfACompletedTodoLocksItsSubTasksButKeepsTheirHandles) {
  Screens s(false);
  TodoItemFields f;
  f.id = "done";
  f.title = "已完成的事";
  f.isCompleted = true;
  f.completedAt = at(2025, 4, 30, 20);
  f.checklist = {ChecklistItem{"一"}, ChecklistItem{"二"}};
  s.add(TodoItem(f));
  auto host = makePickerHost(*s.engine, 900, 700);
  ShowPopupTodoInfo(*s.engine, host.get(), s.engine->get<EventManager>(), s.stored("done"), s.manager());
  QTest::qWait(50);
  auto* dialog = openPickerDialog(host.get());
  ASSERT_TRUE(dialog);
  auto* content = dialog->findChild<PopupTodoInfo*>();
  QTest::mouseClick(shownChild(content, "popup_checklist_text_0"), Qt::LeftButton);
  EXPECT_EQ(content->editedSubTask(), std::nullopt);
  EXPECT_FALSE(shownChild(content, "popup_checklist_0")->isEnabled());
  int handles = 0;
  for (auto* h : content->findChildren<SubTaskDragHandle*>()) handles += h->isVisibleTo(content);
  EXPECT_EQ(handles, 2);
  dialog->closeWith(std::nullopt);
}

// Without sub-tasks, the content offers the assistant's split (not the action row),
// and shows it at work until it ends.
TEST(TodoEditorScreens, PopupOffersTheSplitInItsContentWhileThereAreNoSubTasks) {
  Screens s(false);
  TodoItem t = screensSeries();
  t.checklist = {};
  s.add(t);
  auto& port = s.engine->get<TodoChecklistPort>();
  std::optional<TodoChecklistPort::Flow> asked;
  QString askedId;
  port.generateAndShow = [&](QWidget*, const TodoItem& todo, TodoManager&, TodoChecklistPort::Flow flow) {
    askedId = todo.id;
    if (flow.onStart) flow.onStart();
    asked = std::move(flow);
  };
  port.generate = [](const TodoItem&, std::function<void(std::optional<TodoItem>)> done) { done(std::nullopt); };
  auto host = makePickerHost(*s.engine, 900, 700);
  int changes = 0;
  ShowPopupTodoInfo(*s.engine, host.get(), s.engine->get<EventManager>(), *s.manager().getTodoById("series__2025-05-03"),
                    s.manager(), [&] { ++changes; });
  QTest::qWait(50);
  auto* dialog = openPickerDialog(host.get());
  ASSERT_TRUE(dialog);
  auto* content = dialog->findChild<PopupTodoInfo*>();
  QWidget* link = shownChild(content, "popup_todo_split");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->accessibleName(), "智能分解任务");
  QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(10, link->height() / 2));
  ASSERT_TRUE(asked);
  EXPECT_EQ(askedId, "series");  // an occurrence's steps go to its series
  EXPECT_TRUE(content->isSplitRunning());
  EXPECT_EQ(link->accessibleName(), "正在分解任务...");
  savePickerScreenshot(host.get(), "todo_popup_splitting");
  asked->onImported();
  asked->onEnd();
  EXPECT_FALSE(content->isSplitRunning());
  EXPECT_EQ(link->accessibleName(), "智能分解任务");
  EXPECT_EQ(changes, 1);
  dialog->closeWith(std::nullopt);
  // Switched off remotely: no link.
  ASSERT_TRUE(s.engine->get<RemoteConfigManager>().setConfig(Json{{"ai_enabled", false}}));
  ShowPopupTodoInfo(*s.engine, host.get(), s.engine->get<EventManager>(), s.stored("series"), s.manager());
  QTest::qWait(30);
  dialog = openPickerDialog(host.get());
  ASSERT_TRUE(dialog);
  EXPECT_EQ(shownChild(dialog->findChild<PopupTodoInfo*>(), "popup_todo_split"), nullptr);
  dialog->closeWith(std::nullopt);
}

// The time panel's "快捷" pill is as tall as it paints: its size hint fits the 26 px
// it has (it asked for 32 and was cut to 26).
TEST(TodoEditorScreens, TheQuickDatePillIsTheSizeItPaints) {
  Screens s(false);
  auto host = makePickerHost(*s.engine, 900, 800);
  auto* f = s.editor(host.get(), {});
  f->state().setTitleText("明天晚上8点开会");
  QTest::qWait(20);
  ASSERT_TRUE(f->timePanel()->isVisible());
  OvButton* quick = nullptr;
  for (OvButton* b : f->timePanel()->findChildren<OvButton*>())
    if (b->text() == QStringLiteral("快捷") && b->isVisibleTo(f)) quick = b;
  ASSERT_TRUE(quick);
  EXPECT_EQ(quick->height(), 26);
  EXPECT_LE(quick->sizeHint().height(), quick->height());
  EXPECT_LE(quick->minimumSizeHint().width(), quick->width());
}

// The toolbar's buttons keep 12 inside on either side of their content, within a
// hairline; a new to-do is sent with a white upward arrow.
TEST(TodoEditorScreens, TheToolbarButtonsKeepTheirRoomAndANewTodoIsSentWithAnArrow) {
  Screens s(false);
  auto host = makePickerHost(*s.engine, 900, 800);
  auto* f = s.editor(host.get(), {});
  for (const char* name : {"todo_tag_button", "todo_subtask_button"}) {
    auto* b = f->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_TRUE(b) << name;
    // The hairline, 12, the icon with the toolkit's 4 beside it, 12, the hairline.
    EXPECT_EQ(b->width(), 1 + 12 + b->iconSize().width() + 4 + 12 + 1) << name;
    EXPECT_EQ(b->height(), 32) << name;
  }
  auto* send = f->findChild<QPushButton*>(QStringLiteral("todo_send"));
  ASSERT_TRUE(send);
  const auto face = [](const QIcon& icon) { return icon.pixmap(18, 18).toImage().convertToFormat(QImage::Format_ARGB32); };
  EXPECT_EQ(face(send->icon()), face(QIcon(ovIconPixmap(QStringLiteral("arrow_upward"), 18, Qt::white))));
  EXPECT_NE(face(send->icon()), face(QIcon(ovIconPixmap(OvIcon::chevronUp, 18, Qt::white))));
}

// The reminder row shows one chip per reminder in list order, a continuous one
// marked " · 持续", and "无提醒" without any.
TEST(TodoEditorScreens, TheReminderRowShowsAChipPerReminder) {
  Screens s(false);
  auto host = makePickerHost(*s.engine, 900, 800);
  auto* f = s.editor(host.get(), {});
  f->state().setTitleText("明天晚上8点开会");
  QTest::qWait(20);
  ASSERT_TRUE(f->timePanel()->isVisible());
  const ReminderTrigger tenBefore = ReminderTrigger::relative(std::chrono::minutes(10), ReminderTriggerType::beforeStart);
  const ReminderTrigger hourBefore = ReminderTrigger::relative(std::chrono::hours(1), ReminderTriggerType::beforeStart);
  const auto chips = [&] {
    QStringList out;
    for (auto* chip : f->reminderRow()->findChildren<OvTagChip*>("todo_reminder_chip"))
      if (chip->isVisibleTo(f)) out << chip->tag();
    return out;
  };
  f->state().applyReminders({EventReminder(hourBefore, ReminderAction::notification),
                             EventReminder(tenBefore, ReminderAction::notification, std::nullopt, true)});
  QTest::qWait(20);
  EXPECT_EQ(chips(), (QStringList{hourBefore.describe(false), tenBefore.describe(false) + " · 持续"}));
  EXPECT_EQ(f->reminderRow()->findChild<QLabel*>("todo_reminder_none"), nullptr);
  EXPECT_LE(f->reminderRow()->width(), 240);
  // The row is as high as its chips: none is cut off.
  for (auto* chip : f->reminderRow()->findChildren<OvTagChip*>("todo_reminder_chip")) {
    const QRect inRow(chip->mapTo(f->reminderRow(), QPoint()), chip->size());
    EXPECT_TRUE(f->reminderRow()->rect().contains(inRow)) << chip->tag().toStdString();
    EXPECT_GE(chip->height(), chip->sizeHint().height());
  }
  // The repeat and reminder rows end with a chevron icon; the rule stands whole before it, unsqueezed.
  auto* repeat = f->findChild<OvChevronValueButton*>("todo_repeat_row");
  ASSERT_TRUE(repeat);
  auto* rule = repeat->valueLabel();
  EXPECT_FALSE(rule->text().contains("›"));
  EXPECT_EQ(rule->text(), repeat->valueText());
  EXPECT_GE(rule->width(), rule->fontMetrics().horizontalAdvance(rule->text()));
  EXPECT_FALSE(repeat->chevron()->pixmap().isNull());
  auto* chevron = f->reminderRow()->findChild<QLabel*>("todo_row_chevron");
  ASSERT_TRUE(chevron);
  EXPECT_FALSE(chevron->pixmap().isNull());
  savePickerScreenshot(host.get(), "todo_editor_reminder_chips");
  f->state().applyReminders({});
  QTest::qWait(20);
  EXPECT_TRUE(chips().isEmpty());
  auto* none = f->reminderRow()->findChild<QLabel*>("todo_reminder_none");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->text(), "无提醒");
  delete f;
}

// A rule longer than 240 stays on one line of the repeat row, at most 240 wide:
// its start, then "…", against the chevron icon.
TEST(TodoEditorScreens, ALongRepeatRuleIsCutBeforeItsChevron) {
  Screens s(false);
  auto host = makePickerHost(*s.engine, 900, 800);
  auto* f = s.editor(host.get(), {});
  f->state().setTitleText("明天晚上8点开会");
  QTest::qWait(20);
  ASSERT_TRUE(f->timePanel()->isVisible());
  EventRecurrence::Options o;
  o.interval = 3;
  o.byWeekdays = QList<Weekday>{Weekday::mo, Weekday::tu, Weekday::we, Weekday::th, Weekday::fr, Weekday::sa};
  o.until = at(2028, 12, 31);
  o.skipHolidays = true;
  f->state()._applyRecurrenceSelection(EventRecurrence(FrequencyType::weekly, o));
  QTest::qWait(20);
  auto* repeat = f->findChild<OvChevronValueButton*>("todo_repeat_row");
  ASSERT_TRUE(repeat);
  const QString rule = repeat->valueText();
  ASSERT_GT(repeat->fontMetrics().horizontalAdvance(rule), 240) << rule.toStdString();
  const QString shown = repeat->shownText();
  SCOPED_TRACE(shown.toStdString());
  EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
  EXPECT_TRUE(rule.startsWith(shown.chopped(1)));
  EXPECT_EQ(shown.count(u'\n'), 0);
  EXPECT_LE(repeat->valueLabel()->fontMetrics().horizontalAdvance(shown), repeat->valueLabel()->width());
  EXPECT_LE(repeat->width(), 240);
  EXPECT_FALSE(repeat->chevron()->pixmap().isNull());
  EXPECT_GE(repeat->chevron()->x(), repeat->valueLabel()->geometry().right());
  EXPECT_EQ(repeat->accessibleName(), "重复：" + rule);
  savePickerScreenshot(host.get(), "todo_editor_long_repeat_rule");
  delete f;
}

// The to-do's zone drop-downs show the chosen zone at 11 px, as the event form's,
// before and after a switch to dark and back.
TEST(TodoEditorScreens, TheChosenZoneStaysElevenPixelsThroughAThemeSwitch) {
  Screens s(false);
  auto host = makePickerHost(*s.engine, 900, 800);
  auto* f = s.editor(host.get(), {});
  f->state().setTitleText("明天晚上8点开会");
  QTest::qWait(20);
  f->state()._setTimezoneEnabled(true);
  f->state().setStartTimezone("Europe/London");
  QTest::qWait(20);
  const auto shells = f->timePanel()->findChildren<OvDropdownShell*>();
  ASSERT_EQ(shells.size(), 2);
  for (int mode : {1, 2, 1}) {
    s.engine->get<ThemeProvider>().setChoice(mode, QStringLiteral("default"));
    QTest::qWait(10);
    for (OvDropdownShell* shell : shells) {
      ASSERT_TRUE(shell->isVisibleTo(f));
      EXPECT_EQ(shell->child()->font().pixelSize(), f->uiFont(11).pixelSize()) << "theme " << mode;
    }
  }
  delete f;
}

// The editor's split stands above the sub-tasks, stays pressable while a request
// runs, asks with the cleaned title, and the answer that arrives last is kept.
TEST(TodoEditorScreens, TheSplitKeepsTheLastAnswerAndShowsItsProgress) {
  Screens s(false);
  auto& port = s.engine->get<TodoChecklistPort>();
  QList<std::function<void(std::optional<TodoItem>)>> pending;
  QStringList askedTitles;
  port.generateAndShow = [](QWidget*, const TodoItem&, TodoManager&, TodoChecklistPort::Flow) {};
  port.generate = [&](const TodoItem& todo, std::function<void(std::optional<TodoItem>)> done) {
    askedTitles << todo.title;
    pending << std::move(done);
  };
  auto host = makePickerHost(*s.engine, 900, 800);
  auto* f = s.editor(host.get(), {});
  f->state().setTitleText("整理书房");
  if (!f->state()._expandedPanels.contains(CreateTodoWidgetState::subTaskPanel))
    f->state()._togglePanel(CreateTodoWidgetState::subTaskPanel);
  QTest::qWait(20);
  auto* split = f->findChild<QPushButton*>("todo_split_task");
  ASSERT_TRUE(split);
  auto* progress = f->findChild<QWidget*>("todo_split_progress");
  ASSERT_TRUE(progress);
  EXPECT_FALSE(progress->isVisible());
  // Above the sub-task list.
  EXPECT_LT(split->mapTo(f, QPoint()).y(), f->newSubTaskField()->mapTo(f, QPoint()).y());
  split->click();
  EXPECT_TRUE(progress->isVisible());
  EXPECT_TRUE(split->isEnabled());
  split->click();
  ASSERT_EQ(pending.size(), 2);
  EXPECT_EQ(askedTitles, (QStringList{"整理书房", "整理书房"}));
  savePickerScreenshot(host.get(), "todo_editor_splitting");
  const auto answer = [](QStringList steps) {
    TodoItem t;
    for (const QString& step : steps) t.checklist << ChecklistItem{step};
    return std::optional<TodoItem>(t);
  };
  pending[1](answer({"清书架"}));
  pending[0](answer({"扫地", "擦桌子"}));
  QTest::qWait(20);
  EXPECT_FALSE(progress->isVisible());
  QStringList shown;
  for (const ChecklistItem& item : f->state()._checklist)
    if (!item.content.isEmpty()) shown << item.content;
  EXPECT_EQ(shown, (QStringList{"扫地", "擦桌子"}));
  delete f;
  // Switched off remotely: no split.
  ASSERT_TRUE(s.engine->get<RemoteConfigManager>().setConfig(Json{{"ai_enabled", false}}));
  f = s.editor(host.get(), {});
  EXPECT_EQ(f->findChild<QPushButton*>("todo_split_task"), nullptr);
  delete f;
}

// Twelve sub-tasks make the box scroll inside its 220 px; a new one glides it to its end.
TEST(TodoEditorScreens, ANewSubTaskScrollsTheBoxToItsEnd) {
  Screens s(false);
  s.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  auto host = makePickerHost(*s.engine, 900, 900);
  auto* f = s.editor(host.get(), {});
  f->state().setTitleText("搬家");
  if (!f->state()._expandedPanels.contains(CreateTodoWidgetState::subTaskPanel))
    f->state()._togglePanel(CreateTodoWidgetState::subTaskPanel);
  QTest::qWait(20);
  auto* scroll = f->findChild<QScrollArea*>("todo_subtask_scroll");
  ASSERT_TRUE(scroll);
  for (int i = 1; i <= 12; ++i) {
    f->newSubTaskField()->setText(QString("第%1件").arg(i));
    QTest::keyClick(f->newSubTaskField(), Qt::Key_Return);
  }
  QTest::qWait(20);
  EXPECT_LE(scroll->height(), 220);
  QScrollBar* bar = scroll->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << f->state().subTaskRowCount() << " rows, box " << scroll->height() << ", content "
                               << scroll->widget()->height();
  EXPECT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }));
  bar->setValue(0);
  f->newSubTaskField()->setText("第13件");
  QTest::keyClick(f->newSubTaskField(), Qt::Key_Return);
  QCoreApplication::processEvents();  // the queued start of the glide, and no more
  EXPECT_NE(scroll->findChild<QObject*>("todo_subtask_glide"), nullptr);  // it glides rather than jumps
  EXPECT_TRUE(waitUntil([&] { return bar->value() == bar->maximum() && bar->maximum() > 0; }));
  savePickerScreenshot(host.get(), "todo_editor_subtasks_scrolled");
  delete f;
}

// A sub-task row reads: its mark, its text, the grey delete button, and the drag handle at its end.
TEST(TodoEditorScreens, ASubTaskRowEndsWithItsDeleteButtonThenItsHandle) {
  Screens s(false);
  auto host = makePickerHost(*s.engine, 900, 800);
  auto* f = s.editor(host.get(), {});
  f->state().setTitleText("搬家");
  if (!f->state()._expandedPanels.contains(CreateTodoWidgetState::subTaskPanel))
    f->state()._togglePanel(CreateTodoWidgetState::subTaskPanel);
  f->newSubTaskField()->setText("打包");
  QTest::keyClick(f->newSubTaskField(), Qt::Key_Return);
  QTest::qWait(30);
  QWidget* row = f->findChild<QWidget*>("subtask-0");
  ASSERT_TRUE(row);
  auto* text = row->findChild<QLineEdit*>("text");
  auto* remove = row->findChild<QToolButton*>("remove");
  auto* handle = row->findChild<SubTaskDragHandle*>();
  ASSERT_TRUE(text && remove && handle);
  EXPECT_EQ(remove->toolTip(), "删除");
  EXPECT_LT(text->geometry().right(), remove->geometry().left());
  EXPECT_LT(remove->geometry().right(), handle->geometry().left());
  delete f;
}

// The time panel comes and goes with a cross-fade.
TEST(TodoEditorScreens, TheTimePanelCrossFades) {
  Screens s(false);
  s.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  auto host = makePickerHost(*s.engine, 900, 800);
  auto* f = s.editor(host.get(), {});
  f->state().setTitleText("明天晚上8点开会");
  QCoreApplication::processEvents();
  ASSERT_TRUE(f->timePanel()->isVisible());
  EXPECT_NE(f->findChild<QObject*>("todo_time_panel_fade"), nullptr);
  EXPECT_TRUE(waitUntil([&] { return f->findChild<QObject*>("todo_time_panel_fade") == nullptr; }));
  EXPECT_EQ(f->timePanel()->graphicsEffect(), nullptr);
  f->state().clearDate();
  QCoreApplication::processEvents();
  EXPECT_TRUE(f->timePanel()->isVisible());  // fading out
  EXPECT_TRUE(waitUntil([&] { return !f->timePanel()->isVisible(); }));
  delete f;
}

TEST(TodoEditorScreens, PopupStarOfAGoneSeriesChangesNothing) {
  Screens s(false);
  s.add(screensSeries());
  auto host = makePickerHost(*s.engine, 900, 700);
  int changes = 0;
  const TodoPtr occurrence = s.manager().getTodoById("series__2025-05-06");
  ShowPopupTodoInfo(*s.engine, host.get(), s.engine->get<EventManager>(), *occurrence, s.manager(), [&] { ++changes; });
  ASSERT_EQ(waitFor([&](auto done) { s.manager().deleteTodo("series", done); }), QString());
  auto* dialog = openPickerDialog(host.get());
  ASSERT_TRUE(dialog);
  dialog->findChild<QToolButton*>("popup_todo_star")->click();
  QTest::qWait(50);
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(s.manager().getAllTodos().isEmpty());
  dialog->closeWith(std::nullopt);
}

// --- the delete flow ---

TEST(TodoDeleteFlowTest, ConfirmationTexts) {
  TodoItem t = makeTodo("a", "  ");
  EXPECT_EQ(TodoDeleteFlow::confirmMessage(t, std::nullopt), "确定删除待办「无标题」吗？此操作不可撤销。");
  t.title = "跑步";
  EXPECT_EQ(TodoDeleteFlow::confirmMessage(t, SeriesScope::single), "确定删除当前待办「跑步」吗？");
  EXPECT_EQ(TodoDeleteFlow::confirmMessage(t, SeriesScope::future), "确定删除当前及以后所有待办「跑步」吗？此操作不可撤销。");
  EXPECT_EQ(TodoDeleteFlow::confirmMessage(t, SeriesScope::all), "确定删除整个系列「跑步」吗？此操作不可撤销。");
  EXPECT_EQ(TodoDeleteFlow::confirmTitle(std::nullopt), "删除待办");
  EXPECT_EQ(TodoDeleteFlow::confirmTitle(SeriesScope::all), "确认删除");
}

TEST(TodoDeleteFlowTest, ScopedDeletes) {
  struct Case {
    const char* id;
    SeriesScope scope;
    QString expectedTitle;
  };
  const Case cases[] = {{"series__2025-05-03", SeriesScope::single, "确认删除"},
                        {"series__2025-05-03", SeriesScope::future, "确认删除"},
                        {"series", SeriesScope::future, "确认删除"}};  // "future" on the master is the whole series
  for (const Case& c : cases) {
    Screens s(false);
    s.add(screensSeries());
    const TodoPtr shown = s.manager().getTodoById(c.id);
    ASSERT_TRUE(shown);
    QStringList messages;
    TodoDeleteFlow::Hooks hooks;
    hooks.askScope = [&](std::function<void(std::optional<SeriesScope>)> answer) { answer(c.scope); };
    hooks.confirm = [&](const QString&, const QString& message, std::function<void(bool)> answer) {
      messages << message;
      answer(true);
    };
    std::optional<bool> result;
    TodoDeleteFlow::deleteTodoWithScope(s.manager(), *shown, hooks,
                                        [&](bool ok) { result = ok; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result) << c.id;
    if (QString(c.id) == "series") {
      EXPECT_TRUE(s.manager().getAllTodos().isEmpty());
      EXPECT_EQ(messages.value(0), "确定删除整个系列「每天背单词」吗？此操作不可撤销。");
      continue;
    }
    const TodoItem m = s.stored("series");
    if (c.scope == SeriesScope::single) {
      EXPECT_TRUE(m.isExcludedDay(at(2025, 5, 3)));
      // Twice: the day is excluded once.
      result.reset();
      TodoDeleteFlow::deleteTodoWithScope(s.manager(), *shown, hooks,
                                          [&](bool ok) { result = ok; });
      ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
      EXPECT_EQ(s.stored("series").exDates->size(), 1);
    } else {
      ASSERT_TRUE(m.recurrence->until());
      EXPECT_TRUE(m.recurrence->until()->isSameDate(at(2025, 5, 2)));
    }
  }
}

TEST(TodoDeleteFlowTest, CancelledOrGoneDeletesNothing) {
  Screens s(false);
  s.add(makeTodo("a", "买票", at(2025, 5, 2, 9)));
  TodoDeleteFlow::Hooks hooks;
  hooks.confirm = [](const QString&, const QString&, std::function<void(bool)> answer) { answer(false); };
  std::optional<bool> result;
  TodoDeleteFlow::deleteTodoWithScope(s.manager(), s.stored("a"), hooks,
                                      [&](bool ok) { result = ok; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_FALSE(*result);
  EXPECT_EQ(s.manager().getAllTodos().size(), 1);
  result.reset();
  TodoDeleteFlow::deleteTodoWithScope(s.manager(), makeTodo("gone", "x"), hooks,
                                      [&](bool ok) { result = ok; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_FALSE(*result);
}

// The creation sheet's to-do tab holds the to-do editor once the to-dos are installed.
TEST(TodoEditorScreens, CreationSheetToDoTab) {
  for (bool dark : {false, true}) {
    Screens s(dark);
    installTodos(*s.engine);
    auto host = makePickerHost(*s.engine, 1280, 800);
    CreateScheduleInputs in;
    in.initTabIndex = 1;
    in.initTime = at(2025, 5, 3, 15);
    in.initAllDay = false;
    CreateSchedule::show(*s.engine, host.get(), ShowStyle::dialog, s.engine->get<EventManager>(), in);
    QTest::qWait(80);
    auto* dialog = openPickerDialog(host.get());
    ASSERT_TRUE(dialog);
    auto* editor = dialog->findChild<CreateTodoWidget*>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->state()._startTime, at(2025, 5, 3, 15));
    savePickerScreenshot(host.get(), QStringLiteral("todo_sheet_tab_%1").arg(themeName(dark)));
    dialog->closeWith(std::nullopt);
  }
}

// --- tag and list dialogs ---

TEST(TodoEditorScreens, TagDialog) {
  for (bool dark : {false, true}) {
    Screens s(dark);
    auto& tags = s.engine->get<TodoTagManager>();
    for (const auto& [id, name] : {std::pair{"a", "项目甲"}, std::pair{"b", "项目乙"}}) {
      TodoTagFields f;
      f.id = id;
      f.name = name;
      bool done = false;
      tags.addTag(TodoTag(f), true, [&](std::optional<TodoTag>, const QString&) { done = true; });
      ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    auto host = makePickerHost(*s.engine, 900, 700);
    int changed = 0;
    showEditTagDialog(*s.engine, host.get(), [&] { ++changed; }, tags, s.manager(), tags.getTagById("b"));
    QTest::qWait(50);
    auto* form = host->findChild<NewTodoTagWidget*>();
    ASSERT_TRUE(form);
    form->nameField()->setText("项目甲");
    form->submit();
    ASSERT_TRUE(waitUntil([&] { return form->errorLabel()->isVisible(); }));
    EXPECT_EQ(form->errorLabel()->text(), "已存在同名标签，请使用其他名称");
    EXPECT_EQ(changed, 0);
    savePickerScreenshot(host.get(), QStringLiteral("todo_tag_dialog_%1").arg(themeName(dark)));
    form->nameField()->setText("项目丙");
    form->submit();
    ASSERT_TRUE(waitUntil([&] { return changed == 1; }));
    EXPECT_EQ(tags.getTagById("b")->name, "项目丙");
  }
}

// The tag and list dialogs' name fields are the app's fields, as the calendar's and
// the note group's forms have them: they were the toolkit's square fields.
TEST(TodoEditorScreens, TheTagAndListNameFieldsAreTheAppsFields) {
  Screens s(false);
  auto host = makePickerHost(*s.engine, 900, 700);
  QLineEdit reference;
  styleOvLineEdit(*s.engine, &reference);
  showEditTagDialog(*s.engine, host.get(), {}, s.engine->get<TodoTagManager>(), s.manager());
  QTest::qWait(50);
  auto* tagForm = host->findChild<NewTodoTagWidget*>();
  ASSERT_TRUE(tagForm);
  EXPECT_EQ(tagForm->nameField()->styleSheet(), reference.styleSheet());
  openPickerDialog(host.get())->closeWith(std::nullopt);
  QTest::qWait(20);
  auto& accounts = s.engine->get<TodoAccountManager>();
  showEditListDialog(*s.engine, *accounts.getAccount("default_todo_account"), host.get(), {});
  QTest::qWait(50);
  auto* listForm = host->findChild<NewTodoListWidget*>();
  ASSERT_TRUE(listForm);
  EXPECT_EQ(listForm->nameField()->styleSheet(), reference.styleSheet());
  openPickerDialog(host.get())->closeWith(std::nullopt);
}

// The dialogs of an existing tag or list carry "删除" in their action row, before
// "取消" and "保存" (it stood on a row of its own below them); the tag's error
// stands under its name, the list's under its colour row, and the colour row is
// never cut off when an error shows.
TEST(TodoEditorScreens, TheTagAndListDialogsKeepDeleteInTheirActionRow) {
  Screens s(false);
  auto& tags = s.engine->get<TodoTagManager>();
  for (const auto& [id, name] : {std::pair{"a", "项目甲"}, std::pair{"b", "项目乙"}}) {
    TodoTagFields f;
    f.id = id;
    f.name = name;
    bool done = false;
    tags.addTag(TodoTag(f), true, [&](std::optional<TodoTag>, const QString&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  auto host = makePickerHost(*s.engine, 900, 700);
  const auto middleY = [](QWidget* w, QWidget* in) { return w->mapTo(in, QPoint(0, w->height() / 2)).y(); };
  const auto checkForm = [&](QWidget* form, OvButton* remove, QLabel* error, bool errorUnderColours) {
    auto* fields = form->findChild<NameColorForm*>();
    ASSERT_TRUE(fields && remove && error);
    EXPECT_EQ(middleY(remove, form), middleY(fields->saveButton(), form)) << "one action row";
    EXPECT_LT(remove->mapTo(form, QPoint()).x(), fields->cancelButton()->mapTo(form, QPoint()).x());
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
    QTest::qWait(350);
    CommonColorPalette* colours = fields->palette();
    EXPECT_GE(colours->height(), colours->sizeHint().height()) << "the colour row whole";
    if (errorUnderColours) EXPECT_GT(error->mapTo(form, QPoint()).y(), colours->mapTo(form, QPoint()).y());
    else EXPECT_LT(error->mapTo(form, QPoint()).y(), colours->mapTo(form, QPoint()).y());
  };
  showEditTagDialog(*s.engine, host.get(), {}, tags, s.manager(), tags.getTagById("b"));
  QTest::qWait(50);
  auto* tagForm = host->findChild<NewTodoTagWidget*>();
  ASSERT_TRUE(tagForm);
  tagForm->nameField()->setText("项目甲");
  tagForm->submit();
  checkForm(tagForm, tagForm->deleteButton(), tagForm->errorLabel(), false);
  savePickerScreenshot(host.get(), QStringLiteral("todo_tag_dialog_delete_in_actions"));
  openPickerDialog(host.get())->closeWith(std::nullopt);
  QTest::qWait(20);
  auto& accounts = s.engine->get<TodoAccountManager>();
  showEditListDialog(*s.engine, *accounts.getAccount("default_todo_account"), host.get(), {},
                     accounts.getListByAccountAndListId("default_todo_account", "work"), &s.manager());
  QTest::qWait(50);
  auto* listForm = host->findChild<NewTodoListWidget*>();
  ASSERT_TRUE(listForm);
  listForm->nameField()->setText("  ");
  listForm->submit();
  checkForm(listForm, listForm->deleteButton(), listForm->errorLabel(), true);
  EXPECT_EQ(listForm->errorLabel()->text(), "名称不能为空");
  savePickerScreenshot(host.get(), QStringLiteral("todo_list_dialog_delete_in_actions"));
  openPickerDialog(host.get())->closeWith(std::nullopt);
}

TEST(TodoEditorScreens, ListDialogsAndMenu) {
  for (bool dark : {false, true}) {
    Screens s(dark);
    TodoItem t = makeTodo("w1", "周报");
    t.listId = "work";
    s.add(t);
    auto host = makePickerHost(*s.engine, 900, 700);
    auto& accounts = s.engine->get<TodoAccountManager>();
    const auto account = *accounts.getAccount("default_todo_account");
    showEditListDialog(*s.engine, account, host.get(), {}, accounts.getListByAccountAndListId("default_todo_account", "inbox"),
                       &s.manager());
    QTest::qWait(50);
    auto* inboxForm = host->findChild<NewTodoListWidget*>();
    ASSERT_TRUE(inboxForm);
    EXPECT_TRUE(inboxForm->nameField()->isReadOnly());
    EXPECT_FALSE(inboxForm->deleteButton());
    savePickerScreenshot(host.get(), QStringLiteral("todo_list_dialog_%1").arg(themeName(dark)));
    openPickerDialog(host.get())->closeWith(std::nullopt);
    QTest::qWait(20);
    // Deleting "工作" with a to-do in it asks where the to-do goes.
    std::optional<std::pair<bool, QString>> result;
    showDeleteListConfirmDialog(*s.engine, host.get(), *accounts.getListByAccountAndListId("default_todo_account", "work"),
                                s.manager(), [&](bool deleted, QString error) { result = std::pair{deleted, error}; });
    QTest::qWait(50);
    savePickerScreenshot(host.get(), QStringLiteral("todo_list_delete_%1").arg(themeName(dark)));
    auto* dialog = openPickerDialog(host.get());
    ASSERT_TRUE(dialog);
    // The other lists, each with its colour dot; choosing to delete the to-dos dims the choice to 30 %.
    auto* targets = dialog->findChild<QComboBox*>("list_delete_target");
    ASSERT_TRUE(targets);
    ASSERT_GT(targets->count(), 0);
    for (int i = 0; i < targets->count(); ++i) EXPECT_FALSE(targets->itemIcon(i).isNull()) << i;
    auto* dim = qobject_cast<QGraphicsOpacityEffect*>(targets->graphicsEffect());
    ASSERT_TRUE(dim);
    EXPECT_DOUBLE_EQ(dim->opacity(), 1.0);
    dialog->findChild<QRadioButton*>("list_delete_all")->click();
    ASSERT_TRUE(waitUntil([&] { return std::abs(dim->opacity() - 0.3) < 1e-6; }));
    EXPECT_FALSE(targets->isEnabled());
    dialog->findChild<QRadioButton*>("list_delete_move")->click();
    ASSERT_TRUE(waitUntil([&] { return std::abs(dim->opacity() - 1.0) < 1e-6; }));
    dialog->findChild<QPushButton*>("list_delete_ok")->click();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->first);
    EXPECT_EQ(s.manager().getTodoById("w1")->listId, "inbox");
    EXPECT_FALSE(accounts.getListByAccountAndListId("default_todo_account", "work"));
    // The list menu of the picker button.
    auto* button = new TodoListPickerButton(*s.engine, *accounts.getListByAccountAndListId("default_todo_account", "inbox"),
                                            {}, QSize(100, 28), 13, host.get());
    button->move(40, 300);
    button->show();
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 10));
    QTest::qWait(60);
    savePickerScreenshot(host.get(), QStringLiteral("todo_list_menu_%1").arg(themeName(dark)));
  }
  EXPECT_EQ(TodoListPickerButton::menuPosition(QPoint(880, 690), QSize(900, 700), 4), QPoint(900 - 188, 700 - 202 - 12));
}

// The list menu heads each account's lists with its name and an add button ("新建清单"),
// reached by the keys as the rows are; it was a "新建清单" row under each account.
TEST(TodoEditorScreens, TheListMenuHeadsEachAccountWithAnAddButton) {
  Screens s(false);
  auto& accounts = s.engine->get<TodoAccountManager>();
  TodoAccountItem second;
  second.id = "acc2";
  second.displayName = "第二个账户";
  second.lists = {TodoListItem(TodoListItemFields{.accountId = "acc2", .id = "b1", .name = "副清单", .sortOrder = 5})};
  ASSERT_EQ(waitFor([&](auto d) { accounts.addAccount(second, d); }), QString());
  auto host = makePickerHost(*s.engine, 900, 620);
  auto* button = new TodoListPickerButton(*s.engine, *accounts.getListByAccountAndListId("default_todo_account", "inbox"),
                                          {}, QSize(100, 28), 13, host.get());
  button->move(40, 300);
  button->show();
  QTest::qWait(20);
  auto openMenu = [&] {
    OvStyledMenu* menu = nullptr;
    EXPECT_TRUE(waitUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<OvStyledMenu*>(w); m && m->isVisible()) menu = m;
      return menu != nullptr;
    }));
    return menu;
  };
  // By the keys: the focused button opens the menu with Space.
  button->setFocus();
  QTest::keyClick(button, Qt::Key_Space);
  OvStyledMenu* menu = openMenu();
  ASSERT_TRUE(menu);
  saveScreenshot(menu->grab(), QStringLiteral("todo_list_menu_headings"));
  QList<int> headings;
  for (int i = 0; i < menu->entries().size(); ++i) {
    const auto& e = menu->entries()[i];
    if (e.kind == OvStyledMenu::Entry::headingRow) headings << i;
    if (const OvMenuItem* item = menu->itemAt(i)) {
      EXPECT_NE(item->label, QStringLiteral("新建清单")) << "no add row";
      EXPECT_EQ(item->checked, item->value.toString() == QStringLiteral("default_todo_account\ninbox")) << i;
    }
  }
  ASSERT_EQ(headings.size(), 2);
  EXPECT_EQ(headings.first(), 0);
  for (int h : headings) EXPECT_FALSE(menu->headingActionRect(h).isEmpty()) << h;
  EXPECT_GE(menu->entryRect(1).width(), 140);
  EXPECT_LE(menu->entryRect(1).width(), 180);
  // The add button's tool tip.
  QWidget* body = menu->childAt(menu->headingActionRect(headings[1]).center());
  ASSERT_TRUE(body);
  const QPoint tipAt = body->mapFrom(menu, menu->headingActionRect(headings[1]).center());
  QHelpEvent help(QEvent::ToolTip, tipAt, body->mapToGlobal(tipAt));
  menu->activateWindow();  // tooltips show while the app is in front
  ASSERT_TRUE(waitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, 2000));
  QApplication::sendEvent(body, &help);
  const OvTooltipPopup* card = OvTooltip::shownText(body);  // the app's tooltip card
  ASSERT_TRUE(card);
  EXPECT_EQ(card->text().message, QStringLiteral("新建清单"));
  OvTooltip::hideText(body);
  // Down reaches the first heading's add button; Enter opens a new list's dialog.
  QTest::keyClick(menu, Qt::Key_Down);
  EXPECT_EQ(menu->highlighted(), headings.first());
  QTest::keyClick(menu, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return host->findChild<NewTodoListWidget*>() != nullptr; }));
  auto* dialog = openPickerDialog(host.get());
  ASSERT_TRUE(dialog);
  bool titled = false;
  for (auto* label : dialog->findChildren<QLabel*>()) titled |= label->text() == QStringLiteral("新建清单");
  EXPECT_TRUE(titled);
  dialog->closeWith(std::nullopt);
  QTest::qWait(20);
  // By the pointer: the heading's text is no button; the second account's add button
  // also opens the dialog.
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 10));
  menu = openMenu();
  ASSERT_TRUE(menu);
  const QRect heading = menu->entryRect(headings[1]);
  QTest::mouseClick(body = menu->childAt(heading.topLeft() + QPoint(20, 5)), Qt::LeftButton, {},
                    body->mapFrom(menu, heading.topLeft() + QPoint(20, 5)));
  EXPECT_TRUE(menu->isVisible()) << "the heading's text chooses nothing";
  const QPoint add = menu->headingActionRect(headings[1]).center();
  QTest::mouseClick(body, Qt::LeftButton, {}, body->mapFrom(menu, add));
  ASSERT_TRUE(waitUntil([&] { return openPickerDialog(host.get()) != nullptr; }));
  openPickerDialog(host.get())->closeWith(std::nullopt);
  EXPECT_EQ(TodoListPickerButton::menuHeight(QSize(900, 700), 4), 4 * 38 + 50);
  EXPECT_EQ(TodoListPickerButton::menuHeight(QSize(900, 620), 40), 372 + 50);
}

// Typed into a new editor's title, the recognised date words are painted bold in the
// accent colour.
TEST(TodoEditorScreens, TheTitlePaintsItsRecognisedWordsInTheAccent) {
  Screens s(false);
  auto host = makePickerHost(*s.engine, 900, 700);
  auto* f = s.editor(host.get(), {});
  QLineEdit* title = f->titleField();
  ASSERT_TRUE(title);
  title->setFocus();
  // As an input method commits it.
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("明天晚上8点开会"));
  QApplication::sendEvent(title, &commit);
  ASSERT_TRUE(waitUntil([&] { return f->state()._todoHasTime; }));
  QTest::qWait(30);
  const QColor accent = s.engine->get<ThemeProvider>().scheme().primary;
  const QImage shot = title->grab().toImage();
  int accentPixels = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) + std::abs(c.blue() - accent.blue()) < 60)
        ++accentPixels;
    }
  saveScreenshot(shot, QStringLiteral("todo_editor_title_highlight"));
  EXPECT_GT(accentPixels, 20) << "the date words in the accent colour";
}

// The quick input bar's outline turns the primary at 50 % while its field has the
// focus and thin again when it leaves; it stayed thin.
TEST(TodoEditorScreens, TheQuickBarsOutlineShowsTheFocus) {
  Screens s(false);
  auto host = makePickerHost(*s.engine, 900, 200);
  auto* other = new QLineEdit(host.get());
  other->move(10, 150);
  auto* bar = new QuickInputWidget(*s.engine, s.manager(), s.engine->get<EventManager>(),
                                   [] { return QuickInputFilter{QStringLiteral("all"), {}, {}}; }, {}, host.get());
  bar->setGeometry(20, 20, 600, 48);
  bar->show();
  other->show();
  const ColorScheme& scheme = s.engine->get<ThemeProvider>().scheme();
  const auto topEdge = [&] {
    const QImage shot = bar->frame()->grab().toImage();
    return shot.pixelColor(shot.width() / 2, 0);
  };
  const auto near = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 30;
  };
  const QColor focused = colorops::over(colorops::at(scheme.primary, 0.5), scheme.surface);
  bar->field()->setFocus();
  ASSERT_TRUE(waitUntil([&] { return near(topEdge(), focused); })) << topEdge().name().toStdString();
  other->setFocus();
  ASSERT_TRUE(waitUntil([&] { return !near(topEdge(), focused); })) << topEdge().name().toStdString();
}

// Hovered, the list button turns its border blue and draws a light shadow under it;
// the shadow was missing.
TEST(TodoEditorScreens, TheListButtonDrawsALightShadowUnderItWhenHovered) {
  Screens s(false);
  auto host = makePickerHost(*s.engine, 300, 120);
  auto& accounts = s.engine->get<TodoAccountManager>();
  auto* button = new TodoListPickerButton(*s.engine, *accounts.getListByAccountAndListId("default_todo_account", "inbox"),
                                          {}, QSize(100, 28), 13, host.get());
  button->move(40, 40);
  button->show();
  QTest::qWait(20);
  const QImage rest = button->grab().toImage();
  QEnterEvent enter(QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)), button->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(button, &enter);
  const QImage hovered = button->grab().toImage();
  const QPoint under(50, 27);  // below the border, in the middle
  EXPECT_NE(hovered.pixelColor(under), rest.pixelColor(under)) << "a shadow under the button";
  EXPECT_GT(qBlue(hovered.pixel(50, 0)), qRed(hovered.pixel(50, 0)) + 60) << "the border turns blue";
}

TEST(TodoEditorScreens, QuickInputBar) {
  for (bool dark : {false, true}) {
    Screens s(dark);
    auto host = makePickerHost(*s.engine, 900, 200);
    int created = 0;
    auto* bar = new QuickInputWidget(*s.engine, s.manager(), s.engine->get<EventManager>(),
                                     [] { return QuickInputFilter{QStringLiteral("all"), QStringLiteral("work"), {}}; },
                                     [&] { ++created; }, host.get());
    bar->setGeometry(20, 60, 600, 48);
    bar->show();
    QTest::qWait(20);
    EXPECT_EQ(bar->field()->placeholderText(), "＋ 添加任务到清单“工作”，回车即可创建");
    savePickerScreenshot(host.get(), QStringLiteral("todo_quick_bar_empty_%1").arg(themeName(dark)));
    bar->field()->setText("明天下午3点开会");
    Q_EMIT bar->field()->textEdited(bar->field()->text());
    bar->draft().setText("明天下午3点开会");
    QTest::qWait(20);
    EXPECT_TRUE(bar->dateButton()->isVisible());
    savePickerScreenshot(host.get(), QStringLiteral("todo_quick_bar_%1").arg(themeName(dark)));
    bar->submit();
    ASSERT_TRUE(waitUntil([&] { return created == 1; }));
    const TodoItem t = *s.manager().getAllTodos().first();
    EXPECT_EQ(t.title, "开会");
    EXPECT_EQ(t.listId, "work");
    EXPECT_EQ(t.start, at(2025, 5, 2, 15));
  }
}

TEST(TodoEditorScreens, CommonReminderPicker) {
  for (bool dark : {false, true}) {
    for (int width : {1280, 420}) {
      Screens s(dark);
      auto host = makePickerHost(*s.engine, width, 800);
      std::optional<std::optional<CommonReminderDraft>> result;
      CommonReminderPicker::show(*s.engine, host.get(), std::nullopt,
                                 [&](std::optional<CommonReminderDraft> d) { result = std::move(d); });
      QTest::qWait(60);
      auto* content = host->findChild<CommonReminderPickerContent*>();
      ASSERT_TRUE(content);
      EXPECT_EQ(content->visibleSectionCount(), 5);
      EXPECT_EQ(bool(content->findChild<QLabel*>("common_reminder_badge")), width >= 640);
      EXPECT_EQ(content->findChild<QLabel*>("common_reminder_footer")->text(),
                "首次日期默认从下一个周期开始；选择后仍可修改首次日期、重复周期和提醒方式。");
      // The note stands in a tinted box after a tuning icon.
      auto* footerBox = content->findChild<QWidget*>("common_reminder_footer_box");
      ASSERT_TRUE(footerBox);
      auto* tuning = footerBox->findChild<QLabel*>("common_reminder_icon");
      ASSERT_TRUE(tuning);
      EXPECT_FALSE(tuning->pixmap().isNull());
      EXPECT_LT(tuning->geometry().right(), content->findChild<QLabel*>("common_reminder_footer")->geometry().left());
      // In the dialog the templates stand in two columns of equal cards, 12 apart.
      if (width >= 640) {
        for (auto* section : content->findChildren<QWidget*>("common_reminder_section")) {
          const auto sectionCards = section->findChildren<QWidget*>("common_reminder_card");
          ASSERT_GE(sectionCards.size(), 2);
          const int expected = (section->width() - 12) / 2;
          for (QWidget* card : sectionCards) EXPECT_NEAR(card->width(), expected, 1);
          EXPECT_EQ(sectionCards[1]->x() - sectionCards[0]->geometry().right() - 1, 12);
        }
      }
      savePickerScreenshot(host.get(), QStringLiteral("todo_common_reminder_%1_%2").arg(themeName(dark)).arg(width));
      // Each card draws its marks: a repeat icon by the cycle, a bell by the reminders and
      // an arrow after the title (a chevron at the row's end in the sheet), none of them as text.
      const auto cards = content->findChildren<QWidget*>("common_reminder_card");
      ASSERT_EQ(cards.size(), int(CommonReminderTemplates::all().size()));
      for (QWidget* card : cards) {
        const auto marks = card->findChildren<QLabel*>("common_reminder_icon");
        EXPECT_EQ(marks.size(), 3);
        for (QLabel* mark : marks) EXPECT_FALSE(mark->pixmap().isNull());
        for (QLabel* label : card->findChildren<QLabel*>())
          for (const QString glyph : {QStringLiteral("→"), QStringLiteral("↻"), QStringLiteral("•"), QStringLiteral("›")})
            EXPECT_FALSE(label->text().contains(glyph)) << label->text().toStdString();
        auto* title = card->findChild<OvElidedLabel*>("common_reminder_title");
        ASSERT_TRUE(title);
        EXPECT_EQ(title->maxLines(), 1);
      }
      content->selectCategory(CommonReminderCategory::finance);
      EXPECT_EQ(content->visibleSectionCount(), 1);
      content->_selectTemplate(*CommonReminderTemplates::byId("rent_payment"));
      ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
      ASSERT_TRUE(result->has_value());
      // A monthly template from the to-do page starts a month from today.
      EXPECT_EQ((*result)->firstDate, at(2025, 6, 1));
    }
  }
}

// Each template's tile shows what its reminder is about, in the icons of the app's
// set (a bell for an id outside the catalogue), and the editor's "更多" chip carries
// a "…" icon before its label.
TEST(TodoEditorScreens, TheCommonReminderMarksAreIcons) {
  const std::pair<const char*, const char*> icons[] = {
      {"credit_card_payment", "credit_card"},                  // a credit card
      {"rent_payment", "home_outlined"},                       // a house outline
      {"property_fee_payment", "apartment_outlined"},          // an apartment building
      {"utility_payment", "bolt"},                             // a lightning bolt
      {"replace_toothbrush", "cleaning_services_outlined"},    // a cleaning brush
      {"replace_water_filter", "filter_alt_outlined"},         // a funnel
      {"replace_consumable", "filter_alt_outlined"},
      {"air_conditioner_cleaning", "ac_unit"},                 // a snowflake
      {"health_check", "monitor_heart_outlined"},              // a heart-rate monitor
      {"dental_check", "medical_services_outlined"},           // a medical kit
      {"dental_cleaning", "medical_services_outlined"},
      {"medicine_restock", "medication_outlined"},             // a medicine bottle
      {"vaccination", "vaccines_outlined"},                    // a vaccine syringe
      {"id_card_renewal", "badge_outlined"},                   // an identity badge
      {"vehicle_inspection", "car_repair"},                    // a car under repair
      {"vehicle_insurance", "health_and_safety_outlined"},     // a shield with a cross
      {"vehicle_renewal", "directions_car"},                   // a car
      {"data_backup", "cloud_upload_outlined"},                // a cloud upload
      {"weekly_review", "checklist_rtl"},                      // a checklist
      {"no_such_template", "notifications_active_outlined"},   // a ringing bell
  };
  for (const auto& [id, icon] : icons) EXPECT_EQ(commonreminderui::_templateIcon(id), icon) << id;
  for (const auto& t : CommonReminderTemplates::all()) EXPECT_TRUE(findMaterialIcon(commonreminderui::_templateIcon(t.id)).has_value()) << t.id.toStdString();
  // And each category the icon of its meaning.
  const std::pair<CommonReminderCategory, const char*> categories[] = {
      {CommonReminderCategory::finance, "account_balance_wallet_outlined"},  // a wallet
      {CommonReminderCategory::home, "home_repair_service_outlined"},        // a home-repair toolbox
      {CommonReminderCategory::health, "favorite_border"},                   // a heart outline
      {CommonReminderCategory::documentsAndVehicles, "badge_outlined"},      // an identity badge
      {CommonReminderCategory::routine, "event_repeat_outlined"}};           // a repeating-event calendar
  for (const auto& [category, icon] : categories) {
    EXPECT_EQ(commonreminderui::categoryIcon(category), icon) << icon;
    EXPECT_TRUE(findMaterialIcon(QString::fromLatin1(icon)).has_value()) << icon;
  }
  Screens s(false);
  auto host = makePickerHost(*s.engine, 900, 800);
  auto* f = s.editor(host.get(), {});
  auto* more = f->findChild<QPushButton*>("todo_common_reminder_more");
  ASSERT_TRUE(more);
  EXPECT_EQ(more->text(), "更多");
  EXPECT_FALSE(more->icon().isNull());
  EXPECT_GE(more->width(), more->sizeHint().width());
  delete f;
}

TEST(SubTaskDragHandle, GapsAndMoves) {
  const QList<QRect> rows{QRect(0, 0, 100, 30), QRect(0, 34, 100, 30), QRect(0, 68, 100, 30)};
  // The gap a pointer falls into: by the rows' middles.
  // (QRect's middles: 14, 48 and 82.)
  const std::pair<int, int> slots[] = {{-20, 0}, {13, 0}, {14, 1}, {47, 1}, {48, 2}, {81, 2}, {82, 3}, {500, 3}};
  for (const auto& [y, slot] : slots) EXPECT_EQ(SubTaskDragHandle::slotAt(rows, y), slot) << y;
  // Dropped in its own gap or the one after it, a row stays.
  EXPECT_EQ(SubTaskDragHandle::targetOf(1, 1), std::nullopt);
  EXPECT_EQ(SubTaskDragHandle::targetOf(1, 2), std::nullopt);
  EXPECT_EQ(SubTaskDragHandle::targetOf(0, 3), 2);
  EXPECT_EQ(SubTaskDragHandle::targetOf(2, 0), 0);
}

// Drags a sub-task's handle to the vertical middle of another row's lower half.
void dragSubTask(SubTaskDragHandle* handle, QWidget* rowsHost, int y) {
  QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
  const QPoint target = handle->mapFrom(handle->window(), rowsHost->mapTo(handle->window(), QPoint(10, y)));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, target);
}

TEST(TodoEditorScreens, SubTasksReorderByTheirHandles) {
  Screens s(false);
  TodoItem t = screensSeries();
  t.checklist = {ChecklistItem{"一"}, ChecklistItem{"二"}, ChecklistItem{"三"}};
  s.add(t);
  auto host = makePickerHost(*s.engine, 900, 700);
  ShowPopupTodoInfo(*s.engine, host.get(), s.engine->get<EventManager>(), *s.manager().getTodoById("series"),
                    s.manager(), {}, &s.engine->get<TodoTagManager>());
  QTest::qWait(50);
  auto* dialog = openPickerDialog(host.get());
  ASSERT_TRUE(dialog);
  auto* content = dialog->findChild<PopupTodoInfo*>();
  // The shown handles (a rebuild's old rows go on a later turn).
  const auto handles = [&] {
    QList<SubTaskDragHandle*> out;
    for (auto* h : content->findChildren<SubTaskDragHandle*>())
      if (h->isVisibleTo(content)) out << h;
    return out;
  };
  ASSERT_EQ(handles().size(), 3);
  const auto contents = [&] {
    QStringList out;
    for (const auto& item : s.stored("series").checklist) out << item.content;
    return out;
  };
  // The first row dropped below the last: it goes to the end.
  QWidget* rowsHost = handles()[0]->parentWidget();
  const int below = handles()[2]->mapTo(rowsHost, QPoint(0, handles()[2]->height())).y() + 6;
  dragSubTask(handles()[0], rowsHost, below);
  ASSERT_TRUE(waitUntil([&] { return contents() == QStringList{"二", "三", "一"}; })) << contents().join(",").toStdString();
  EXPECT_EQ(content->checklist()[2].content, "一");
  // A drop where it stands saves nothing.
  QTest::qWait(30);
  ASSERT_EQ(handles().size(), 3);
  dragSubTask(handles()[1], handles()[1]->parentWidget(), handles()[1]->mapTo(handles()[1]->parentWidget(), QPoint(0, 2)).y());
  QTest::qWait(30);
  EXPECT_EQ(contents(), (QStringList{"二", "三", "一"}));
  dialog->closeWith(std::nullopt);

  // The editor: the last row dragged above the first.
  CreateTodoWidgetState::Inputs in;
  in.initTodo = s.manager().getTodoById("series");
  auto* f = s.editor(host.get(), in);
  if (!f->state()._expandedPanels.contains(CreateTodoWidgetState::subTaskPanel))
    f->state()._togglePanel(CreateTodoWidgetState::subTaskPanel);
  QTest::qWait(30);
  QList<SubTaskDragHandle*> editorHandles;
  for (auto* h : f->findChildren<SubTaskDragHandle*>())
    if (h->isVisibleTo(f)) editorHandles << h;
  ASSERT_GE(editorHandles.size(), 3);  // (and the blank line for a new one)
  QWidget* column = editorHandles[0]->parentWidget()->parentWidget();
  dragSubTask(editorHandles[2], column, editorHandles[0]->parentWidget()->geometry().top() + 2);
  QStringList edited;
  for (const auto& item : f->state()._checklist)
    if (!item.content.isEmpty()) edited << item.content;  // (the new-sub-task line is blank)
  EXPECT_EQ(edited, (QStringList{"一", "二", "三"}));
  savePickerScreenshot(host.get(), QStringLiteral("todo_editor_subtasks_reordered"));
  delete f;
}

namespace todoscreens {

QPointer<OvModalDialog> shownDiscardPrompt() {
  for (auto* w : QApplication::topLevelWidgets())
    if (w->objectName() == QStringLiteral("discard_draft_prompt") && w->isVisible()) return qobject_cast<OvModalDialog*>(w);
  return {};
}

bool commonReminderPickerOpen(QWidget* host) { return host->findChild<CommonReminderPickerContent*>() != nullptr; }

}  // namespace todoscreens

// Typing a sub-task writes one entry, and Enter keeps it once; Enter in the new-sub-task
// field or in the title never presses another button of the sheet (常用提醒).
TEST(TodoEditorScreens, EnterAddsOneSubTaskAndOpensNothingElse) {
  Screens s(false);
  auto host = makePickerHost(*s.engine, 420, 760);
  CreateTodoWidgetState::Inputs in;
  in.todoManager = &s.manager();
  auto* f = new CreateTodoWidget(*s.engine, in, 0);
  QPointer<OvModalDialog> dialog = showTodoEditBottomSheet(*s.engine, host.get(), f);
  QTest::qWait(50);
  QTest::keyClicks(f->titleField(), QStringLiteral("go out"));
  f->state()._togglePanel(CreateTodoWidgetState::subTaskPanel);
  QTest::qWait(30);
  auto* field = f->findChild<QLineEdit*>(QStringLiteral("todo_new_subtask"));
  ASSERT_TRUE(field);
  QTest::keyClicks(field, QStringLiteral("warm"));
  EXPECT_EQ(f->state().subTaskRowCount(), 0) << "typing is not a sub-task yet";
  QTest::keyClick(field, Qt::Key_Return);
  QTest::keyClicks(field, QStringLiteral("coat"));
  QTest::keyClick(field, Qt::Key_Return);
  QTest::qWait(30);
  QStringList contents;
  for (const ChecklistItem& item : f->state()._checklist) contents << item.content;
  EXPECT_EQ(contents, (QStringList{"warm", "coat", ""})) << "two sub-tasks and the field's own trailing entry";
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_FALSE(commonReminderPickerOpen(host.get()));

  QTest::keyClick(f->titleField(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return s.manager().getAllTodos().size() == 1; }));
  QTest::qWait(30);
  EXPECT_FALSE(commonReminderPickerOpen(host.get()));
  QStringList stored;
  for (const ChecklistItem& item : s.manager().getAllTodos()[0]->checklist) stored << item.content;
  EXPECT_EQ(stored, (QStringList{"warm", "coat"}));
  if (dialog) dialog->closeWith(std::nullopt);
}

// Escape asks before anything typed is lost, and closes at once when nothing would be.
TEST(TodoEditorScreens, EscapeAsksExactlyWhenSomethingWouldBeLost) {
  struct Case {
    const char* name;
    bool quickSheet;      // the creation sheet (else the to-do editor sheet)
    bool onStoredTodo;    // the editor opened on a stored to-do
    QString typedTitle;   // typed into the title field
    bool asks;
  } const cases[] = {
      {"empty creation sheet", true, false, {}, false},
      {"creation sheet with a title", true, false, QStringLiteral("meet"), true},
      {"empty to-do sheet", false, false, {}, false},
      {"to-do sheet with a title", false, false, QStringLiteral("shop"), true},
      {"stored to-do untouched", false, true, {}, false},
      {"stored to-do retitled", false, true, QStringLiteral("!"), true},
  };
  for (const Case& c : cases) {
    Screens s(false);
    installTodos(*s.engine);
    s.add(screensSeries());
    auto host = makePickerHost(*s.engine, 900, 760);
    QPointer<OvModalDialog> dialog;
    QLineEdit* title = nullptr;
    if (c.quickSheet) {
      CreateScheduleInputs in;
      in.initTime = at(2025, 5, 3, 15);
      dialog = CreateSchedule::show(*s.engine, host.get(), ShowStyle::dialog, s.engine->get<EventManager>(), in);
      QTest::qWait(50);
      title = dialog->findChild<CreateScheduleTabContainer*>()->eventEditor()->titleField();
    } else {
      CreateTodoWidgetState::Inputs in;
      in.todoManager = &s.manager();
      if (c.onStoredTodo) in.initTodo = s.manager().getTodoById("series");
      auto* f = new CreateTodoWidget(*s.engine, in, 0);
      dialog = showTodoEditBottomSheet(*s.engine, host.get(), f);
      QTest::qWait(50);
      title = f->titleField();
    }
    ASSERT_TRUE(dialog && title) << c.name;
    title->setFocus();
    if (!c.typedTitle.isEmpty()) QTest::keyClicks(title, c.typedTitle);
    QTest::keyClick(title, Qt::Key_Escape);
    QTest::qWait(30);
    const QPointer<OvModalDialog> prompt = shownDiscardPrompt();
    EXPECT_EQ(!prompt.isNull(), c.asks) << c.name;
    EXPECT_EQ(dialog && dialog->isVisible(), c.asks) << c.name;
    if (prompt) {
      if (std::string(c.name) == "creation sheet with a title")
        savePickerScreenshot(host.get(), QStringLiteral("discard_draft_prompt_light"));
      prompt->findChild<QPushButton*>(QStringLiteral("discard_draft"))->click();
      EXPECT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); })) << c.name;
    }
  }
}

// The common reminders overflow a narrow editor's row: a plain wheel turn scrolls it.
TEST(TodoEditorScreens, CommonReminderRowScrollsWithAPlainWheel) {
  Screens s(false);
  auto host = makePickerHost(*s.engine, 420, 760);
  CreateTodoWidget* f = s.editor(host.get(), {});
  auto* row = f->findChild<OvSideScrollArea*>(QStringLiteral("todo_common_reminders"));
  ASSERT_TRUE(row);
  ASSERT_TRUE(QTest::qWaitFor([&] { return row->horizontalScrollBar()->maximum() > 0; }, 10000));
  QScrollBar* bar = row->horizontalScrollBar();
  EXPECT_EQ(bar->value(), 0);
  const auto turn = [&](int dy) {
    const QPoint at = row->viewport()->rect().center();
    QWheelEvent e(at, row->viewport()->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(row->viewport(), &e);
    return bar->value();
  };
  EXPECT_GT(turn(-120), 0);
  EXPECT_EQ(turn(120), 0);
}

// The common-reminder picker's category chips, once they overflow their row (a
// larger font, a narrower dialog): a plain wheel turn moves the row on and back,
// and the forward edge button pages it.
TEST(TodoEditorScreens, CommonReminderPickerChipsScrollWithAPlainWheelOnceTheyOverflow) {
  Screens s(false);
  auto host = makePickerHost(*s.engine, 900, 620);
  CommonReminderPicker::show(*s.engine, host.get(), std::nullopt, [](std::optional<CommonReminderDraft>) {});
  QTest::qWait(60);
  auto* row = host->findChild<OvSideScrollArea*>(QStringLiteral("common_reminder_chip_row"));
  ASSERT_TRUE(row);
  row->setFixedWidth(row->widget()->minimumSizeHint().width() / 2);
  QScrollBar* bar = row->horizontalScrollBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, 10000)) << "the chips overflow the row";
  EXPECT_EQ(bar->value(), 0);
  const auto turn = [&](int dy) {
    const QPoint at = row->viewport()->rect().center();
    QWheelEvent e(at, row->viewport()->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(row->viewport(), &e);
    return bar->value();
  };
  EXPECT_GT(turn(-120), 0);
  EXPECT_EQ(turn(120), 0);
  ASSERT_TRUE(row->forwardButton());
  EXPECT_TRUE(row->forwardButton()->isVisible());
  savePickerScreenshot(host.get(), QStringLiteral("todo_common_reminder_chips_overflowing"));
  row->forwardButton()->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0; }, 2000));
}
