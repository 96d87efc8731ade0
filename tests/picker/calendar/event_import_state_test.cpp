#include "picker/calendar/event_import_state.h"
#include "settings/settings_manager.h"

#include "calendar/event/event_store_fakes.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

namespace {

// Three events as an ICS file from a mail client gives them.
QList<CalendarEvent> importFixtureEvents() {
  QList<CalendarEvent> out;
  const QStringList titles{"项目评审", "客户拜访", "团队午餐"};
  for (int i = 0; i < titles.size(); ++i) {
    CalendarEvent e;
    e.id = QString("ics-import-%1").arg(i);
    e.setIcsUid(QString("%1@example.com").arg(e.id));
    e.title = titles[i];
    e.start = DateTime::local(2025, 6, 2 + i, 10);
    e.end = DateTime::local(2025, 6, 2 + i, 11);
    e.reminders = QList<EventReminder>{
        EventReminder(ReminderTrigger::relative(std::chrono::minutes(30), ReminderTriggerType::beforeStart),
                      ReminderAction::notification)};
    out << e;
  }
  return out;
}

struct ImportRun {
  QStringList overlays, toasts;
  int closes = 0;
  EventImportState::Hooks hooks() {
    EventImportState::Hooks h;
    h.showLoading = [this](const QString& t) { overlays << t; };
    h.success = [this](const QString& t) { toasts << t; };
    h.error = [this](const QString& t) { toasts << t; };
    h.close = [this] { ++closes; };
    return h;
  }
};

// A change made in the preview is reported with all the events, in their order,
// so that an assistant message holding them can be rewritten.
TEST(EventImport, PreviewChangesReportEveryEvent) {
  EventStoreFixture s;
  ImportRun run;
  QList<QStringList> reported;
  auto hooks = run.hooks();
  hooks.onEventsChanged = [&](const QList<EventPtr>& events) {
    QStringList titles;
    for (const EventPtr& e : events) titles << e->title;
    reported << titles;
  };
  EventImportState state(*s.engine, importFixtureEvents(), QString("default_category_none"), hooks);
  int refreshes = 0;
  QObject::connect(&state.previewStore(), &EventManager::itemsChanged, &state, [&] { ++refreshes; });
  // A reload is no change of the events: the preview's views refresh, nothing is reported.
  EXPECT_TRUE(state.selectCategory("default_category_work"));
  ASSERT_TRUE(waitUntil([&] { return refreshes > 0; }));
  EXPECT_TRUE(reported.isEmpty());
  auto edited = std::make_shared<CalendarEvent>(*state.previewStore().storedEvent("ics-import-1"));
  edited->title = "客户拜访（改期）";
  state.previewStore().updateEvent(edited);
  ASSERT_TRUE(waitUntil([&] { return !reported.isEmpty(); }));
  EXPECT_EQ(reported.last(), (QStringList{"项目评审", "客户拜访（改期）", "团队午餐"}));
  state.previewStore().deleteEvent("ics-import-0");
  ASSERT_TRUE(waitUntil([&] { return reported.last().size() == 2; }));
  EXPECT_EQ(reported.last(), (QStringList{"客户拜访（改期）", "团队午餐"}));
}

TEST(EventImport, ThreeEventsImportOnceWithPreviewEditsKept) {
  EventStoreFixture s;
  ImportRun run;
  EventImportState state(*s.engine, importFixtureEvents(), QString("  "), run.hooks());
  EXPECT_EQ(state.selectCategoryId(), "default_category_none");

  // Changed in the preview: the change is what gets imported.
  auto edited = std::make_shared<CalendarEvent>(*state.previewStore().storedEvent("ics-import-1"));
  edited->title = "客户拜访（改期）";
  edited->start = DateTime::local(2025, 6, 9, 15);
  edited->end = DateTime::local(2025, 6, 9, 16);
  state.previewStore().updateEvent(edited);
  EXPECT_TRUE(state.selectCategory("default_category_work"));
  EXPECT_FALSE(state.selectCategory("default_category_work"));

  state.importEvents(s.manager());
  state.importEvents(s.manager());  // a second press meanwhile does nothing
  EXPECT_EQ(run.overlays, QStringList{"正在导入 3 条日程..."});
  ASSERT_TRUE(waitUntil([&] { return !state.isImporting(); }));
  EXPECT_EQ(run.toasts, QStringList{"已成功导入 3 条日程"});
  EXPECT_EQ(run.closes, 1);
  EXPECT_EQ(s.manager().eventCount(), 3);
  EXPECT_EQ(s.fakes.sync->tasks.size(), 3);
  const EventPtr stored = s.manager().storedEvent("ics-import-1");
  EXPECT_EQ(stored->title, "客户拜访（改期）");
  EXPECT_EQ(stored->start, DateTime::local(2025, 6, 9, 15));
  EXPECT_EQ(stored->categoryId, "default_category_work");
  // The main store holds its own objects, not the preview's.
  EXPECT_NE(stored.get(), state.previewStore().storedEvent("ics-import-1").get());

  // Importing the same file again replaces, never duplicates.
  ImportRun again;
  EventImportState second(*s.engine, importFixtureEvents(), QString("default_category_work"), again.hooks());
  second.importEvents(s.manager());
  ASSERT_TRUE(waitUntil([&] { return !second.isImporting(); }));
  s.flush();
  s.open();
  s.load();
  EXPECT_EQ(s.manager().eventCount(), 3);
}

TEST(EventImport, DeletionsInThePreviewAndReminderModes) {
  EventStoreFixture s;
  s.engine->get<SettingsManager>().set(Setting::formReminderMode, "default");
  ImportRun run;
  EventImportState state(*s.engine, importFixtureEvents(), std::nullopt, run.hooks());
  state.previewStore().deleteEvent("ics-import-0");
  state.reminderMode = EventImportReminderMode::ovDefault;
  const auto list = state.buildEventsToImport();
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0]->id, "ics-import-1");
  for (const auto& e : list) {
    ASSERT_EQ(e->reminders->size(), 1);
    EXPECT_EQ(e->reminders->first().trigger.offset, std::chrono::minutes(10));
  }
  state.reminderMode = EventImportReminderMode::source;
  EXPECT_EQ(state.buildEventsToImport()[0]->reminders->first().trigger.offset, std::chrono::minutes(30));
  s.engine->get<SettingsManager>().set(Setting::formReminderMode, "none");
  state.reminderMode = EventImportReminderMode::ovDefault;
  EXPECT_TRUE(state.buildEventsToImport()[0]->reminders->isEmpty());
}

// Another calendar chosen while "使用默认提醒" is on must not stamp the default
// reminders onto the preview: going back to "使用源提醒" gives the file's own.
TEST(EventImport, ChangingTheCalendarKeepsTheFilesRemindersForLater) {
  EventStoreFixture s;
  s.engine->get<SettingsManager>().set(Setting::formReminderMode, "default");
  EventImportState state(*s.engine, importFixtureEvents(), std::nullopt);
  state.reminderMode = EventImportReminderMode::ovDefault;
  EXPECT_TRUE(state.selectCategory("default_category_work"));
  EXPECT_EQ(state.buildEventsToImport()[0]->reminders->first().trigger.offset, std::chrono::minutes(10));
  state.reminderMode = EventImportReminderMode::source;
  const auto list = state.buildEventsToImport();
  ASSERT_EQ(list.size(), 3);
  for (const auto& e : list) {
    EXPECT_EQ(e->categoryId, "default_category_work");
    EXPECT_EQ(e->reminders->first().trigger.offset, std::chrono::minutes(30)) << e->id.toStdString();
  }
}

// The file's order is kept whatever order the preview's store holds them in,
// and an event added in the preview comes after them.
TEST(EventImport, TheFilesOrderThenAddedEvents) {
  EventStoreFixture s;
  QList<CalendarEvent> events;
  for (int i = 0; i < 400; ++i) {
    CalendarEvent e;
    e.id = QString("big-%1").arg(399 - i);  // ids that do not sort as the file does
    e.title = QString("会议 %1").arg(i);
    e.start = DateTime::local(2025, 1 + i % 12, 1 + i % 28, 9);
    e.end = DateTime::local(2025, 1 + i % 12, 1 + i % 28, 10);
    events << e;
  }
  EventImportState state(*s.engine, events, std::nullopt);
  auto added = std::make_shared<CalendarEvent>(events.first());
  added->id = "added-in-preview";
  state.previewStore().addEvent(added);
  const auto list = state.buildEventsToImport();
  ASSERT_EQ(list.size(), 401);
  for (int i = 0; i < 400; ++i) ASSERT_EQ(list[i]->id, events[i].id) << i;
  EXPECT_EQ(list.last()->id, "added-in-preview");
}

}  // namespace
