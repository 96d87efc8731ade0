#include "engine/engine.h"
#include "engine/memory_preferences_store.h"
#include "engine/preferences_store.h"
#include "reminders/notifications/built_in_event_reminder_manager.h"

#include <gtest/gtest.h>

namespace {

EventReminder daysBefore(int days) {
  return EventReminder(ReminderTrigger::relative(Duration(days * 86'400'000'000LL), ReminderTriggerType::beforeStart),
                       ReminderAction::notification);
}

const QString holiday = QStringLiteral("default_category_holiday");
const QString solarTerm = QStringLiteral("default_category_solar_term");

TEST(BuiltInEventReminders, KeysNameTheHolidayOrTermNotTheYear) {
  struct Case {
    BuiltInEventReminderTarget target;
    std::optional<QString> key;
  };
  const Case cases[] = {
      {{holiday, "holiday_3_2025", "清明节"}, QStringLiteral("holiday:3")},
      {{holiday, "holiday_3_2031", "清明节"}, QStringLiteral("holiday:3")},
      {{holiday, "holiday_3", "清明节"}, std::nullopt},
      {{holiday, "holiday_3_25", "清明节"}, std::nullopt},
      {{solarTerm, "solar_term_2025_x", "  立春 "}, QStringLiteral("solar_term:立春")},
      {{solarTerm, "solar_term_2025_x", "   "}, std::nullopt},
      {{QStringLiteral("default_category_none"), "holiday_3_2025", "x"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(BuiltInEventReminderManager::targetKey(c.target), c.key) << c.target.id.toStdString();
}

TEST(BuiltInEventReminders, StoredOncePerHolidayAndCopiedOut) {
  Engine engine{Engine::Options{}};
  auto& manager = engine.get<BuiltInEventReminderManager>();
  EXPECT_TRUE(manager.setRemindersForTarget({holiday, "holiday_1_2025", "元旦"}, {daysBefore(1)}).isEmpty());
  auto later = manager.remindersForTarget({holiday, "holiday_1_2026", "元旦"});
  ASSERT_EQ(later.size(), 1);
  later[0].continuous = true;  // a copy
  EXPECT_FALSE(manager.remindersForTarget({holiday, "holiday_1_2027", "元旦"})[0].continuous);
  EXPECT_FALSE(manager.setRemindersForTarget({holiday, "holiday_x", "?"}, {daysBefore(1)}).isEmpty());

  // Reloaded from the store; an empty list removes the key.
  auto& reread = engine.get<BuiltInEventReminderManager>();
  reread.reload();
  EXPECT_EQ(reread.remindersForTarget({holiday, "holiday_1_2030", "元旦"}).size(), 1);
  EXPECT_TRUE(manager.setRemindersForTarget({holiday, "holiday_1_2025", "元旦"}, {}).isEmpty());
  EXPECT_EQ(engine.preferences().getString(BuiltInEventReminderManager::storeKey), QStringLiteral("{}"));
}

TEST(BuiltInEventReminders, DamagedMembersAreDroppedAndTheLongestOffsetIsCapped) {
  Engine engine{Engine::Options{}};
  Json stored = Json::object();
  stored["holiday:1"] = "not a list";
  stored["holiday:2"] = Json::array({1, "x"});
  stored["solar_term:立春"] = Json::array({daysBefore(4000).toJson(), 7});
  engine.preferences().setString(BuiltInEventReminderManager::storeKey, json::dump(stored));
  auto& manager = engine.get<BuiltInEventReminderManager>();
  manager.reload();
  EXPECT_TRUE(manager.remindersForTarget({holiday, "holiday_1_2025", "元旦"}).isEmpty());
  EXPECT_TRUE(manager.remindersForTarget({holiday, "holiday_2_2025", "春节"}).isEmpty());
  EXPECT_EQ(manager.remindersForTarget({solarTerm, "t", "立春"}).size(), 1);
  EXPECT_EQ(manager.maximumBeforeStartOffset().count(), 3650LL * 86'400'000'000LL);
}

TEST(BuiltInEventReminders, AChangeKeepsWhatAnotherWindowStoredSince) {
  auto store = std::make_shared<MemoryPreferencesStore>();
  Engine main{Engine::Options{.kind = EngineKind::main, .preferences = store}};
  Engine popup{Engine::Options{.kind = EngineKind::almanacPopup, .preferences = store}};
  auto& inMain = main.get<BuiltInEventReminderManager>();
  auto& inPopup = popup.get<BuiltInEventReminderManager>();
  inMain.reload();  // both read the empty store
  inPopup.reload();
  const QString term = QStringLiteral("default_category_solar_term");
  ASSERT_TRUE(inPopup.setRemindersForTarget({term, "t", "清明"}, {daysBefore(1)}).isEmpty());
  // The main window's copy is stale; its change must not drop the popup's.
  ASSERT_TRUE(inMain.setRemindersForTarget({QStringLiteral("default_category_holiday"), "holiday_1_2025", "元旦"},
                                           {daysBefore(2)})
                  .isEmpty());
  inPopup.reload();
  EXPECT_EQ(inPopup.remindersForTarget({term, "t", "清明"}).size(), 1);
  EXPECT_EQ(inPopup.remindersForTarget({QStringLiteral("default_category_holiday"), "holiday_1_2026", "元旦"}).size(), 1);
}

}  // namespace
