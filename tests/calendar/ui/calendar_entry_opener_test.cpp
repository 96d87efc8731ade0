// The special-item opener: lessons, cycle days, records and notes go to their
// own screens; locked records and notes only after the user authenticated.

#include "app/theme/theme_provider.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_fakes.h"
#include "calendar/ui/event_item_ui.h"
#include "calendar/create_schedule_port.h"
#include "calendar/ui/popup_event_list.h"
#include "engine/clock.h"
#include "platform/fake_local_authentication.h"
#include "platform/local_authentication.h"
#include "support/event_loop.h"
#include "support/stdout_capture.h"
#include "todo/event_item_actions.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct OpenerWorld {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::local(2026, 3, 18, 9).microsecondsSinceEpoch());
  RecordingPorts fakes;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<QWidget> window;
  std::shared_ptr<FakeLocalAuthentication> auth = std::make_shared<FakeLocalAuthentication>();
  QStringList opened;
  int changed = 0;

  OpenerWorld() {
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .clock = clock});
    fakes.install(*engine);
    engine->get<ThemeProvider>().setAnimationsEnabled(false);
    auth->deviceSupported = true;
    engine->get<LocalAuthenticationService>().setBackend(auth);
    auto& v = engine->get<CalendarVirtualEntries>();
    v.noteExists = [](qint64 id) { return id == 1 || id == 2; };
    v.isNoteLocked = [](qint64 id) { return id == 2; };
    v.editNote = [this](QWidget*, qint64 id, std::function<void()> closed) {
      opened << QStringLiteral("note %1").arg(id);
      closed();
    };
    v.recordExists = [](qint64 id) { return id == 5; };
    v.isRecordLocked = [](qint64) { return true; };
    v.editRecord = [this](QWidget*, qint64 id, std::function<void(bool)> done) {
      opened << QStringLiteral("record %1").arg(id);
      done(false);
    };
    auto& opener = engine->get<CalendarEntryOpener>();
    opener.openLesson = [this](QWidget*, const QString& id, std::function<void()>) { opened << id; };
    opener.openCycleDay = [this](QWidget*, const QString& id, std::optional<DateTime>) { opened << id; };
    window = std::make_unique<QWidget>();
    window->resize(900, 700);
    window->show();
  }
  bool open(const QString& id, const QString& category) {
    Event e;
    e.id = id;
    e.title = "条目";
    e.start = DateTime::local(2026, 3, 18, 9);
    e.categoryId = category;
    return engine->get<CalendarEntryOpener>().openCalendarSpecialEventEditor(
        *engine, window.get(), e, engine->get<EventManager>(), [this] { ++changed; });
  }
};

TEST(CalendarEntryOpener, KindsByIdAndCategory) {
  OpenerWorld w;
  const struct {
    const char* id;
    const char* category;
    bool handled;
  } cases[] = {
      {"course_occurrence:7:2026-03-18", "default_category_work", true},  // any category
      {"private_cycle:2026-03-18", "", true},
      {"note_1", "default_category_note", true},
      {"record_abc", "default_category_record", true},  // gone: a toast, still handled
      {"holiday_3_2026", "default_category_holiday", false},
      {"solar_term_2026_春分", "default_category_solar_term", false},
      {"plain", "default_category_work", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(w.open(QString::fromUtf8(c.id), QString::fromUtf8(c.category)), c.handled) << c.id;
  EXPECT_EQ(w.opened, (QStringList{"course_occurrence:7:2026-03-18", "private_cycle:2026-03-18", "note 1"}));
  // An unlocked note opens without a prompt and refreshes on close.
  EXPECT_EQ(w.auth->prompts, 0);
  EXPECT_EQ(w.changed, 1);
}

TEST(CalendarEntryOpener, LockedNotesAndRecordsOpenOnlyAfterAuthentication) {
  OpenerWorld w;
  EXPECT_TRUE(w.open("note_2", "default_category_note"));
  ASSERT_TRUE(waitUntil([&] { return w.auth->hasPendingPrompt(); }));
  EXPECT_TRUE(w.opened.isEmpty());
  w.auth->resolve(false);
  QTest::qWait(30);
  EXPECT_TRUE(w.opened.isEmpty());

  EXPECT_TRUE(w.open("note_2", "default_category_note"));
  ASSERT_TRUE(waitUntil([&] { return w.auth->hasPendingPrompt(); }));
  w.auth->resolve(true);
  ASSERT_TRUE(waitUntil([&] { return !w.opened.isEmpty(); }));
  EXPECT_EQ(w.opened, QStringList{"note 2"});

  // The edit action of the popover and the menu takes the same road.
  w.opened.clear();
  EventItemActions::Context ctx;
  ctx.engine = w.engine.get();
  ctx.events = &w.engine->get<EventManager>();
  ctx.event.id = "record_5";
  ctx.event.title = "跑步";
  ctx.event.start = DateTime::local(2026, 3, 18, 7);
  ctx.event.categoryId = "default_category_record";
  ctx.context = w.window.get();
  EventItemActions::editEntry(ctx);
  ASSERT_TRUE(waitUntil([&] { return w.auth->hasPendingPrompt(); }));
  EXPECT_TRUE(w.opened.isEmpty());
  w.auth->resolve(true);
  ASSERT_TRUE(waitUntil([&] { return !w.opened.isEmpty(); }));
  EXPECT_EQ(w.opened, QStringList{"record 5"});
}

// A row that opens no popover hands an ordinary entry to the editor sheet,
// which logs its closing before the row hears of the change.
TEST(CalendarEntryOpener, WithoutAPopoverAnEntryOpensInTheEditor) {
  OpenerWorld w;
  std::vector<CreateScheduleOptions> requests;
  w.engine->get<CreateSchedulePort>().open = [&](QWidget*, CreateScheduleOptions o) { requests.push_back(std::move(o)); };
  Event e;
  e.id = "unsaved-1";
  e.title = "复盘会";
  e.start = DateTime::local(2026, 3, 18, 14);
  e.end = DateTime::local(2026, 3, 18, 15);
  w.engine->get<CalendarEntryOpener>().openInEditor(*w.engine, w.window.get(), e, w.engine->get<EventManager>(),
                                                     nullptr, [&] { ++w.changed; });
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].style, ShowStyle::dialog);
  ASSERT_TRUE(requests[0].initEvent);
  EXPECT_EQ(requests[0].initEvent->id, "unsaved-1");
  EXPECT_EQ(requests[0].initEvent->title, "复盘会");
  EXPECT_FALSE(requests[0].initTodo);
  {
    StdoutCapture out;
    requests[0].onClosed();
    EXPECT_EQ(out.count("编辑事件关闭"), 1);
  }
  EXPECT_EQ(w.changed, 1);

  // A lesson still goes to its own screen, not to the editor.
  e.id = "course_occurrence:7:2026-03-18";
  w.engine->get<CalendarEntryOpener>().openInEditor(*w.engine, w.window.get(), e, w.engine->get<EventManager>(),
                                                     nullptr, [&] { ++w.changed; });
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_EQ(w.opened, QStringList{"course_occurrence:7:2026-03-18"});
}

}  // namespace
