// The dashboard's state over a real engine: loading with its repairs, the
// serialised saves and their banner, refreshes deferred while hidden or
// dragging, the minute clock, and the editing operations with undo.

#include "overview/overview_dashboard.h"

#include "calendar/event/event_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/memory_preferences_store.h"
#include "support/event_loop.h"
#include "todo/todo_manager.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kLayout = QString::fromLatin1(OverviewDashboard::layoutKey);
const QString kOptions = QString::fromLatin1(OverviewDashboard::optionsKey);

struct World {
  std::shared_ptr<MemoryPreferencesStore> prefs;
  std::shared_ptr<ManualClock> clock;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<OverviewDashboard> board;

  explicit World(Json stored = Json::object(), DateTime now = DateTime::local(2025, 3, 5, 10, 15))
      : prefs(std::make_shared<MemoryPreferencesStore>(std::move(stored))),
        clock(std::make_shared<ManualClock>(now.microsecondsSinceEpoch())) {
    engine = std::make_unique<Engine>(Engine::Options{.preferences = prefs, .clock = clock});
    board = std::make_unique<OverviewDashboard>(*engine, engine->get<EventManager>(), engine->get<TodoManager>());
  }
  QString stored(const QString& key) { return prefs->getString(key).value_or(QStringLiteral("<none>")); }
  // Waits until every queued write has answered.
  void settle() {
    bool done = false;
    prefs->setString(QStringLiteral("settle"), QString::number(QDateTime::currentMSecsSinceEpoch()), [&](bool) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    QTest::qWait(5);
  }
  QStringList ids() {
    QStringList out;
    for (const auto& i : board->items()) out << i.id();
    return out;
  }
};

TEST(OverviewDashboardLoad, RewritesAReadableOldFormOnce) {
  World w(Json{{"overview_widget_layout_v1",
            R"({"version":1,"items":[{"kind":"analogClock","size":"medium"},{"kind":"nope","size":"small"}]})"}});
  w.board->load();
  EXPECT_FALSE(w.board->loading());
  EXPECT_EQ(w.ids(), QStringList{"analogClock.small"});
  w.settle();
  EXPECT_EQ(w.stored(kLayout), QStringLiteral(R"({"version":2,"items":[{"kind":"analogClock","size":"small"}]})"));
  EXPECT_FALSE(w.board->layoutError());
}

// A layout written by a newer build is shown as the defaults but kept on disk
// until the user changes something (an older build must not destroy it).
TEST(OverviewDashboardLoad, LeavesANewerFormUntilTheFirstChange) {
  const QString newer = QStringLiteral(R"({"version":3,"items":[{"kind":"calendar","size":"huge"}]})");
  const QString newerOptions = QStringLiteral(R"({"version":2,"items":{"x":{}}})");
  World w(Json{{"overview_widget_layout_v1", json::toStd(newer)}, {"overview_widget_options_v1", json::toStd(newerOptions)}});
  w.board->load();
  EXPECT_EQ(w.board->items(), OverviewItem::defaults());
  w.settle();
  EXPECT_EQ(w.stored(kLayout), newer);
  EXPECT_EQ(w.stored(kOptions), newerOptions);
  w.board->remove(OverviewItem{OverviewKind::notes, OverviewSize::medium});
  w.settle();
  EXPECT_NE(w.stored(kLayout), newer);
  EXPECT_EQ(w.stored(kOptions), QStringLiteral(R"({"version":1,"items":{}})"));
}

TEST(OverviewDashboardLoad, AnEmptyStoredLayoutStaysEmpty) {
  World w(Json{{"overview_widget_layout_v1", R"({"version":2,"items":[]})"}});
  w.board->load();
  EXPECT_TRUE(w.board->items().isEmpty());
}

// A layout key that holds no text cannot be read: the defaults show, nothing can
// be changed and nothing is written until a retried load succeeds.
TEST(OverviewDashboardLoad, AnUnreadableStoreRefusesChangesUntilRetried) {
  World w(Json{{"overview_widget_layout_v1", 5}});
  w.board->load();
  ASSERT_TRUE(w.board->readFailed());
  EXPECT_EQ(*w.board->layoutError(), QStringLiteral("无法读取布局，重试后再编辑"));
  EXPECT_EQ(w.board->items(), OverviewItem::defaults());
  QSignalSpy undo(w.board.get(), &OverviewDashboard::undoOffered);
  const int writes = w.prefs->writeCount();
  w.board->remove(OverviewItem::defaults().first());
  w.board->reset();
  w.board->move(OverviewItem::defaults().last(), OverviewDashboard::Move::first);
  w.board->chooseSize(OverviewItem::defaults().first(), OverviewSize::small);
  EXPECT_FALSE(w.board->add(OverviewItem{OverviewKind::motto, OverviewSize::small}));
  EXPECT_FALSE(w.board->save({}));
  QTest::qWait(20);
  EXPECT_EQ(undo.count(), 0);  // no "已移除" for a refused removal
  EXPECT_EQ(w.board->items(), OverviewItem::defaults());
  EXPECT_EQ(w.prefs->writeCount(), writes);
  bool stored = false;
  w.prefs->setString(kLayout, R"({"version":2,"items":[{"kind":"motto","size":"small"}]})", [&](bool) { stored = true; });
  ASSERT_TRUE(waitUntil([&] { return stored; }));
  w.board->retry();
  EXPECT_FALSE(w.board->layoutError());
  EXPECT_EQ(w.ids(), QStringList{"motto.small"});
  EXPECT_TRUE(w.board->add(OverviewItem{OverviewKind::todo, OverviewSize::small}));
}

// Only the latest save decides the banner, whatever the earlier writes did.
TEST(OverviewDashboardSave, TheLatestRequestDecidesTheBanner) {
  World w;
  w.board->load();
  w.prefs->setFailWrites(true);
  w.board->save({OverviewItem{OverviewKind::todo, OverviewSize::small}});
  w.prefs->setFailWrites(false);
  w.board->save({OverviewItem{OverviewKind::todo, OverviewSize::medium}});
  w.settle();
  EXPECT_FALSE(w.board->layoutError());
  EXPECT_EQ(w.stored(kLayout), QStringLiteral(R"({"version":2,"items":[{"kind":"todo","size":"medium"}]})"));

  World r;
  r.board->load();
  r.board->save({OverviewItem{OverviewKind::todo, OverviewSize::small}});
  r.settle();
  r.prefs->setFailWrites(true);
  r.board->save({OverviewItem{OverviewKind::todo, OverviewSize::large}});
  r.settle();
  ASSERT_TRUE(r.board->layoutError());
  EXPECT_EQ(*r.board->layoutError(), QStringLiteral("布局未能保存，请重试"));
  // The change stays on screen; "重试" saves it again.
  EXPECT_EQ(r.ids(), QStringList{"todo.large"});
  r.prefs->setFailWrites(false);
  r.board->retry();
  r.settle();
  EXPECT_FALSE(r.board->layoutError());
}

TEST(OverviewDashboardEdit, MenuSizesAndOrder) {
  World w;
  w.board->load();
  const OverviewItem calendar{OverviewKind::calendar, OverviewSize::large};
  const OverviewItem todo{OverviewKind::todo, OverviewSize::medium};
  QSignalSpy located(w.board.get(), &OverviewDashboard::locateRequested);
  // The size it already has: nothing at all.
  const int writes = w.prefs->writeCount();
  w.board->chooseSize(calendar, OverviewSize::large);
  EXPECT_EQ(located.count(), 0);
  EXPECT_EQ(w.prefs->writeCount(), writes);
  // Resizing keeps options and the shown date under the new id.
  w.board->setCardDate(calendar.id(), DateTime::local(2025, 4, 1));
  ASSERT_TRUE(w.board->applyOptions(calendar, OverviewOptions().withValue("x", 1), QStringLiteral("local")));
  w.board->chooseSize(calendar, OverviewSize::medium);
  EXPECT_EQ(w.ids().first(), QStringLiteral("calendar.medium"));
  EXPECT_EQ(w.board->optionsFor("calendar.medium").number("x"), 1);
  EXPECT_EQ(w.board->cardDate("calendar.medium"), DateTime::local(2025, 4, 1));
  EXPECT_EQ(w.board->optionsFor("calendar.large").number("x"), 1);  // the old id keeps its own
  ASSERT_EQ(located.count(), 1);
  EXPECT_EQ(w.board->highlightId(), QStringLiteral("calendar.medium"));
  // A size already on the board: nothing changes, that card is located.
  w.board->add(OverviewItem{OverviewKind::todo, OverviewSize::small});
  const QStringList before = w.ids();
  w.board->chooseSize(todo, OverviewSize::small);
  EXPECT_EQ(w.ids(), before);
  EXPECT_EQ(located.last().first().toString(), QStringLiteral("todo.small"));
  // Order: first, before the first and after the last change nothing but save.
  w.board->move(todo, OverviewDashboard::Move::first);
  EXPECT_EQ(w.ids().first(), QStringLiteral("todo.medium"));
  w.board->move(todo, OverviewDashboard::Move::before);
  EXPECT_EQ(w.ids().first(), QStringLiteral("todo.medium"));
  w.board->move(todo, OverviewDashboard::Move::after);
  EXPECT_EQ(w.ids().at(1), QStringLiteral("todo.medium"));
  const OverviewItem last = w.board->items().last();
  w.board->move(last, OverviewDashboard::Move::after);
  EXPECT_EQ(w.board->items().last(), last);
}

TEST(OverviewDashboardEdit, RemoveAndResetUndo) {
  World w;
  w.board->load();
  std::optional<OverviewDashboard::UndoOffer> offer;
  QObject::connect(w.board.get(), &OverviewDashboard::undoOffered,
                   [&](const OverviewDashboard::UndoOffer& o) { offer = o; });
  const OverviewItem agenda{OverviewKind::agenda, OverviewSize::large};
  w.board->remove(agenda);
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->text, QStringLiteral("已移除近期安排 · 大号"));
  EXPECT_FALSE(w.ids().contains("agenda.large"));
  offer->undo();
  EXPECT_EQ(w.ids().at(1), QStringLiteral("agenda.large"));
  // At the end when the layout became shorter; nothing when added again meanwhile.
  w.board->remove(OverviewItem::defaults().last());
  auto undoLast = offer->undo;
  w.board->save(w.board->items().mid(0, 2));
  undoLast();
  EXPECT_EQ(w.ids(), (QStringList{"calendar.large", "agenda.large", "notes.medium"}));
  w.board->remove(agenda);
  auto undoAgenda = offer->undo;
  w.board->add(agenda);
  undoAgenda();
  EXPECT_EQ(w.ids().count("agenda.large"), 1);
  // Reset and its undo; options stay.
  w.board->applyOptions(agenda, OverviewOptions().withValue("y", 2), QStringLiteral("local"));
  const QStringList mine = w.ids();
  w.board->reset();
  EXPECT_EQ(offer->text, QStringLiteral("已恢复默认布局"));
  EXPECT_EQ(w.board->items(), OverviewItem::defaults());
  offer->undo();
  EXPECT_EQ(w.ids(), mine);
  EXPECT_EQ(w.board->optionsFor("agenda.large").number("y"), 2);
}

TEST(OverviewDashboardEdit, OptionsOfAnotherAccountAreDropped) {
  World w;
  w.board->load();
  const OverviewItem arrange{OverviewKind::arrange, OverviewSize::medium};
  EXPECT_FALSE(w.board->applyOptions(arrange, OverviewOptions().withValue("plan:7", 1), QStringLiteral("7")));
  EXPECT_TRUE(w.board->optionsFor(arrange.id()).isEmpty());
}

TEST(OverviewDashboardRefresh, DeferredWhileHiddenOrDragging) {
  World w;
  w.board->load();
  EXPECT_EQ(w.board->revision(), 0);
  w.board->refresh();
  EXPECT_TRUE(w.board->refreshPending());
  EXPECT_EQ(w.board->revision(), 0);
  w.board->setActive(true);  // becoming active refreshes
  EXPECT_EQ(w.board->revision(), 1);
  EXPECT_FALSE(w.board->refreshPending());
  w.board->setDragging(true);
  EXPECT_TRUE(w.board->editing());
  w.board->refresh();
  EXPECT_EQ(w.board->revision(), 1);
  w.board->setDragging(false);
  EXPECT_EQ(w.board->revision(), 2);
  // Many notifications in one turn: one capture.
  for (int i = 0; i < 50; ++i) w.board->requestRefresh();
  QTest::qWait(20);
  EXPECT_EQ(w.board->revision(), 3);
}

TEST(OverviewDashboardRefresh, MinuteTickRetimesAndADayChangeRecaptures) {
  World w;
  w.board->load();
  w.board->setActive(true);
  const int revision = w.board->revision();
  const auto data = w.board->snapshot().shared();
  w.board->setCardDate("calendar.large", DateTime::local(2025, 3, 5));
  w.board->setCardDate("calendar.medium", DateTime::local(2025, 3, 9));
  w.clock->setMicros(DateTime::local(2025, 3, 5, 10, 16).microsecondsSinceEpoch());
  w.board->minuteTick();
  EXPECT_EQ(w.board->revision(), revision);
  EXPECT_EQ(w.board->snapshot().shared(), data);
  EXPECT_EQ(w.board->snapshot().time(), DateTime::local(2025, 3, 5, 10, 16));
  w.board->setDragging(true);
  w.clock->setMicros(DateTime::local(2025, 3, 5, 10, 17).microsecondsSinceEpoch());
  w.board->minuteTick();
  EXPECT_TRUE(w.board->refreshPending());
  w.board->setDragging(false);
  w.clock->setMicros(DateTime::local(2025, 3, 6, 0, 0, 0).microsecondsSinceEpoch());
  w.board->minuteTick();
  EXPECT_EQ(w.board->snapshot().time().day(), 6);
  EXPECT_GT(w.board->revision(), revision + 1);
  // The card that showed the old today follows the day; the moved one stays.
  EXPECT_EQ(w.board->cardDate("calendar.large"), DateTime::local(2025, 3, 6));
  EXPECT_EQ(w.board->cardDate("calendar.medium"), DateTime::local(2025, 3, 9));
}

TEST(OverviewDashboardRefresh, RangeCacheKeepsThreeRangesPerCard) {
  World w;
  w.board->load();
  const OverviewItem cal{OverviewKind::calendar, OverviewSize::large};
  auto range = [](int m) { return std::pair{DateTime::local(2025, m, 1), DateTime::local(2025, m + 1, 1)}; };
  for (int m = 1; m <= 4; ++m) (void)w.board->projectCalendar(cal, range(m).first, range(m).second, false);
  EXPECT_EQ(w.board->cachedRangeCount(cal.id()), 3);
  // The drag copy never queries: an uncached range is empty and not stored.
  (void)w.board->projectCalendar(cal, range(1).first, range(1).second, true);
  EXPECT_EQ(w.board->cachedRangeCount(cal.id()), 3);
  w.board->setActive(true);
  EXPECT_EQ(w.board->cachedRangeCount(cal.id()), 0);
}

TEST(OverviewDashboardProgress, LifeExpectancyIsClamped) {
  const std::pair<Json, int> cases[] = {{Json(30), 50}, {Json(200), 120}, {Json(), 79}, {Json(88), 88}};
  for (const auto& [stored, expected] : cases) {
    Json prefs = Json::object();
    if (!stored.is_null()) prefs["life_expectancy_years"] = stored;
    World w(prefs);
    w.board->loadProgress();
    EXPECT_EQ(w.board->lifeYears(), expected);
  }
}

TEST(OverviewDashboardProgress, TheLifeRingReadsTheStoredBirthday) {
  World none;
  none.board->loadProgress();
  EXPECT_FALSE(none.board->birthday().has_value());
  World w(Json{{"user_birthday_iso", "1990-05-17T00:00:00"}});
  w.board->loadProgress();
  ASSERT_TRUE(w.board->birthday().has_value());
  EXPECT_EQ(w.board->birthday()->year(), 1990);
  EXPECT_EQ(w.board->birthday()->month(), 5);
  EXPECT_EQ(w.board->birthday()->day(), 17);
}

}  // namespace
