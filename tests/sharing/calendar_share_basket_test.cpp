// The share basket, the share reports and the share entry points.

#include "calendar/event/calendar_event.h"
#include "calendar/event/event_store_fakes.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/event/todo_item.h"
#include "engine/engine.h"
#include "sharing/calendar_share_analytics.h"
#include "sharing/calendar_share_basket.h"
#include "sharing/calendar_share_entry.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using ItemPtr = CalendarShareBasket::ItemPtr;

std::shared_ptr<CalendarEvent> basketEvent(const QString& id, const QString& title, std::optional<DateTime> start,
                                           SpecialEventType special = SpecialEventType::none) {
  auto e = std::make_shared<CalendarEvent>();
  e->id = id;
  e->title = title;
  e->categoryId = "default_category_work";
  if (start) e->start = *start;
  if (special != SpecialEventType::none) {
    SpecialEventData data;
    data.type = special;
    e->specialData = data;
  }
  return e;
}

std::shared_ptr<TodoItem> basketTodo(const QString& id, const QString& title, std::optional<DateTime> start) {
  TodoItemFields f;
  f.id = id;
  f.title = title;
  if (start) f.start = *start;
  return std::make_shared<TodoItem>(f);
}

struct BasketWorld {
  Engine engine{Engine::Options{}};
  std::shared_ptr<RecordingUsage> usage = std::make_shared<RecordingUsage>();
  QStringList toasts;
  BasketWorld() {
    engine.get<EventStorePorts>().usage = usage;
    engine.get<CalendarShareEntry>().tellUser = [this](QWidget*, const QString& m) { toasts << m; };
  }
  CalendarShareBasket& basket() { return engine.get<CalendarShareBasket>(); }
  CalendarShareEntry& entry() { return engine.get<CalendarShareEntry>(); }
  QStringList actions() const { return usage->namedActions("calendar_share"); }
  Json lastParams() const { return usage->featureParams.last(); }
};

TEST(CalendarShareBasketKeys, KindIdentityAndStart) {
  const DateTime at = DateTime::fromMillis(1'760'000'000'000, DateTimeKind::utc);
  const struct {
    const char* name;
    ItemPtr item;
    QString key;
  } cases[] = {
      {"event", basketEvent(" e1 ", "会", at), "CalendarEvent:e1:1760000000000"},
      {"to-do of the same id", basketTodo("e1", "会", at), "TodoItem:e1:1760000000000"},
      {"occurrence", basketEvent("e1__20251009", "会", at), "CalendarEvent:e1__20251009:1760000000000"},
      {"blank id", basketEvent("  ", "  生日会 ", at), "CalendarEvent:default_category_work:生日会:1760000000000"},
      {"no start", basketTodo("t", "买菜", std::nullopt), "TodoItem:t:0"},
  };
  for (const auto& c : cases) EXPECT_EQ(CalendarShareBasket::keyOf(*c.item), c.key) << c.name;
}

TEST(CalendarShareBasket, EqualKeysReplaceInPlaceAndItemsComeByStartThenTitle) {
  BasketWorld w;
  QSignalSpy changed(&w.basket(), &CalendarShareBasket::changed);
  const DateTime nine = DateTime::local(2026, 3, 5, 9), ten = DateTime::local(2026, 3, 5, 10);
  w.basket().add(basketEvent("b", "乙", ten));
  w.basket().add(basketEvent("a", "甲", ten));
  w.basket().add(basketTodo("t", "没有开始", std::nullopt));
  w.basket().add(basketEvent("c", "丙", nine));
  w.basket().add(basketEvent("b", "乙（改）", ten));  // replaces in place
  w.basket().add(basketEvent("", "无 id", nine));
  w.basket().add(basketEvent("", " 无 id ", nine));  // same category, trimmed title and start
  EXPECT_EQ(changed.size(), 7);
  QStringList titles;
  for (const ItemPtr& i : w.basket().items()) titles << i->title;
  // Without a start first (the epoch), then by start, then by title.
  EXPECT_EQ(titles, (QStringList{"没有开始", " 无 id ", "丙", "乙（改）", "甲"}));
  w.basket().remove(*basketEvent("zzz", "不在", nine));
  EXPECT_EQ(changed.size(), 7);  // nothing removed, nothing told
  w.basket().remove(*basketEvent("b", "", ten));
  EXPECT_EQ(w.basket().count(), 4);
  EXPECT_FALSE(w.basket().contains(*basketEvent("b", "", ten)));
  EXPECT_TRUE(w.basket().contains(*basketEvent("a", "", ten)));
}

TEST(CalendarShareBasket, ReplaceAllIsNoClearAndClearCountsOnlyWhenItEmpties) {
  BasketWorld w;
  QSignalSpy changed(&w.basket(), &CalendarShareBasket::changed);
  const DateTime at = DateTime::local(2026, 3, 5, 9);
  w.basket().clear();
  EXPECT_EQ(changed.size(), 0);
  EXPECT_EQ(w.basket().clearGeneration(), 0);
  w.basket().add(basketEvent("a", "甲", at));
  w.basket().replaceAll({basketEvent("x", "一", at), basketTodo("y", "二", at), basketEvent("x", "一（后）", at)});
  EXPECT_EQ(w.basket().count(), 2);
  EXPECT_FALSE(w.basket().contains(*basketEvent("a", "", at)));
  EXPECT_EQ(w.basket().items().first()->title, "一（后）");
  w.basket().replaceAll({});
  EXPECT_EQ(w.basket().count(), 0);
  EXPECT_EQ(w.basket().clearGeneration(), 0);  // kept as it is, also for an empty list
  EXPECT_EQ(changed.size(), 3);
  w.basket().add(basketEvent("a", "甲", at));
  w.basket().clear();
  EXPECT_EQ(w.basket().clearGeneration(), 1);
  EXPECT_EQ(changed.size(), 5);
}

TEST(CalendarShareAnalytics, SummaryCountsEveryShareType) {
  const DateTime at = DateTime::local(2026, 3, 5, 9);
  auto allDay = basketEvent("e", "全天", at);
  allDay->allDay = true;
  auto reminded = basketTodo("t", "提醒", at);
  reminded->reminders = QList<EventReminder>{EventReminder{}};
  auto noReminders = basketTodo("t2", "空提醒", at);
  noReminders->reminders = QList<EventReminder>{};
  const QList<ItemPtr> items{allDay, reminded, noReminders, basketEvent("b", "生日", at, SpecialEventType::birthday),
                             basketEvent("c", "倒数", at, SpecialEventType::countdown),
                             basketEvent("n", "纪念", at, SpecialEventType::anniversary)};
  EXPECT_EQ(CalendarShareAnalytics::itemSummary(items).dump(),
            Json({{"item_count", 6}, {"item_types", "anniversary,birthday,countdown,event,todo"}, {"todo_count", 2},
                  {"event_count", 1}, {"birthday_count", 1}, {"anniversary_count", 1}, {"countdown_count", 1},
                  {"with_reminder_count", 1}, {"all_day_count", 1}})
                .dump());
  EXPECT_EQ(CalendarShareAnalytics::itemSummary({}).dump(),
            Json({{"item_count", 0}, {"item_types", ""}, {"todo_count", 0}, {"event_count", 0}, {"birthday_count", 0},
                  {"anniversary_count", 0}, {"countdown_count", 0}, {"with_reminder_count", 0}, {"all_day_count", 0}})
                .dump());
}

TEST(CalendarShareAnalytics, ReportsTheFeaturesNamedActionWithActionFirst) {
  BasketWorld w;
  CalendarShareAnalytics::report(w.engine, "action_share_open_center_success", std::nullopt, Json{{"source", "qr_dialog"}});
  EXPECT_EQ(w.usage->features, QStringList{"calendar_share"});
  EXPECT_EQ(w.lastParams().dump(), Json({{"action", "action_share_open_center_success"}, {"source", "qr_dialog"}}).dump());
  // The parameters win over the summary on a shared key; the action stays first.
  CalendarShareAnalytics::report(w.engine, "action_share_create", QList<ItemPtr>{basketTodo("t", "一", DateTime::local(2026, 3, 5))},
                                 Json{{"item_count", 9}, {"allow_save", "true"}});
  const Json p = w.lastParams();
  EXPECT_EQ(p.begin().key(), "action");
  EXPECT_EQ(p["item_count"], 9);
  EXPECT_EQ(p["todo_count"], 1);
  EXPECT_EQ(p["allow_save"], "true");
}

TEST(CalendarShareEntry, ASingleItemGoesIntoTheBasketThenThePicker) {
  BasketWorld w;
  QList<QList<ItemPtr>> dialogs;
  int closed = 0, selections = 0;
  w.entry().showShareDialog = [&](QWidget*, const QList<ItemPtr>& events, const QList<ItemPtr>& candidates,
                                  CalendarShareEntry::Action addMore, CalendarShareEntry::Action done) {
    EXPECT_EQ(events, candidates);
    EXPECT_TRUE(bool(addMore));
    dialogs << events;
    done();
  };
  w.entry().startShareSelection = [&] { ++selections; };
  // Nothing to share: said, not reported, the basket untouched.
  w.entry().shareSingleItem(nullptr, basketTodo("t", "无开始", std::nullopt), {}, [&] { ++closed; });
  w.entry().shareSingleItem(nullptr, basketEvent("e", "   ", DateTime::local(2026, 3, 5)), {}, [&] { ++closed; });
  EXPECT_EQ(w.toasts, (QStringList{"这个日程暂不支持分享", "这个日程暂不支持分享"}));
  EXPECT_TRUE(w.actions().isEmpty());
  EXPECT_EQ(w.basket().count(), 0);
  w.entry().shareSingleItem(nullptr, basketEvent("e", "会", DateTime::local(2026, 3, 5), SpecialEventType::birthday), {},
                            [&] { ++closed; });
  EXPECT_EQ(closed, 3);
  ASSERT_EQ(dialogs.size(), 1);
  EXPECT_EQ(dialogs[0].size(), 1);
  EXPECT_EQ(w.actions(), QStringList{"action_share_single_item"});
  EXPECT_EQ(w.lastParams()["item_type"], "birthday");
  EXPECT_EQ(w.lastParams()["basket_count"], 1);
  EXPECT_EQ(selections, 0);
}

TEST(CalendarShareEntry, AnEmptyBasketTakesTheWayToAddItemsOrSaysSo) {
  BasketWorld w;
  int dialogs = 0, added = 0, closed = 0;
  w.entry().showShareDialog = [&](QWidget*, const auto&, const auto&, auto, auto done) {
    ++dialogs;
    done();
  };
  w.entry().openSharePicker(nullptr, [&] { ++added; }, [&] { ++closed; });
  EXPECT_EQ(w.actions(), QStringList{"action_share_open_picker"});
  EXPECT_EQ(w.lastParams()["basket_count"], 0);
  EXPECT_EQ(w.lastParams()["has_anchor_date"], "false");
  EXPECT_EQ(added, 1);
  w.entry().openSharePicker(nullptr, {}, [&] { ++closed; });
  EXPECT_EQ(w.toasts, QStringList{"请先添加要分享的日程"});
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(closed, 2);
}

}  // namespace
