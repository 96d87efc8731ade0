#include "settings_fixture.h"

#include "app/theme/app_image_theme_preset.h"
#include "settings/tray_clock_manager.h"

#include <gtest/gtest.h>

namespace {

TEST(PopupSnapshot, ExportHasTheFortyFiveEntriesInOrder) {
  SettingsFixture f;
  auto& s = f.settings();
  s.setWeekendRestShowTypes({3});
  s.set(Setting::customWeekStartDate, DateTime::local(2026, 3, 2));
  const Json snap = s.exportPopupSnapshot();
  ASSERT_EQ(snap.size(), 45u);
  const char* order[] = {"enableTrayIcon", "showMonthHeader", "showTableBorder", "autoScrollSnap",
                         "weekViewDoubleTapToCreate", "weekViewShowDescription", "weekViewShowLocation",
                         "weekViewShowTime", "weekViewAllDayAreaHeight", "showWeeks", "yearViewShowLunar",
                         "yearViewShowWorkBadges", "showOtherMonthDates", "enableMultiEventDots", "dimExpiredEvents",
                         "upcomingWidgetDays", "calendarEventColorMode", "infoWidgetShowQuickActions",
                         "widgetShowSeconds", "weekStart", "showWeatherInCalendar", "showSanfuShujiuInCalendar",
                         "showCompletedTodosInCalendar", "trainTicketCalendarEnabled", "trainTicketOnlyHoliday",
                         "trainTicketPresaleDays", "trainTicketFontSize", "customWeekStartDate", "customWeekEndDate",
                         "weekendRestShowTypes", "weekendRestBigSmallWeekStartDate", "dayFontSize", "lunarFontSize",
                         "calendarFontWeightIndex", "enableAppNotifications", "enableWeChatNotifications",
                         "enableEmailNotifications", "themeMode", "colorPresetKey", "imageThemeKey",
                         "dateCardPriorityProgress", "daySelectionShape", "trayClock", "mobileNavTabs",
                         "showMobileAiButton"};
  int i = 0;
  for (auto it = snap.begin(); it != snap.end(); ++it, ++i) EXPECT_EQ(it.key(), order[i]);
  EXPECT_EQ(snap.at("weekendRestShowTypes"), Json({1, 2, 3}));
  EXPECT_EQ(snap.at("customWeekStartDate"), "2026-03-02T00:00:00.000");
  EXPECT_EQ(snap.at("customWeekEndDate"), nullptr);
  EXPECT_EQ(snap.at("weekendRestBigSmallWeekStartDate"), nullptr) << "the stored date, not today";
  EXPECT_EQ(snap.at("trayClock").size(), 8u);
}

TEST(PopupSnapshot, RoundTripsIntoAnotherEngineWithoutSaving) {
  SettingsFixture main;
  auto& m = main.settings();
  m.set(Setting::showWeeks, false);
  m.set(Setting::weekStart, 7);
  m.set(Setting::yearViewShowLunar, true);
  m.set(Setting::upcomingWidgetDays, 5);
  m.updateTrainTicketCalendar(true, TrainTicketFontSize::large, false, 20);
  m.selectImageTheme(appImageThemePresets().front());
  m.setMobileNavTabs({"todo", "note", "weather"});
  m.set(Setting::customWeekEndDate, DateTime::local(2026, 4, 5, 0, 0));
  main.engine.get<TrayClockManager>().fontSize = 14;

  SettingsFixture popup(Json::object(), EngineKind::almanacPopup);
  auto& p = popup.settings();
  p.preferencesReadOnly = true;
  int calls = 0;
  QObject::connect(&p, &SettingsManager::changed, [&] { ++calls; });
  // The snapshot travels as a window message: through its text form.
  p.applyPopupSnapshot(*json::parse(json::dump(m.exportPopupSnapshot())));
  EXPECT_EQ(p.exportPopupSnapshot(), m.exportPopupSnapshot());
  EXPECT_EQ(p.settingsRevision, 1);
  EXPECT_EQ(p.calendarRevision, 1);
  EXPECT_EQ(p.themeChangeNotifier.value(), 1);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(p.hasPendingSave());
  QTest::qWait(350);
  EXPECT_EQ(popup.store->writeCount(), 0);
}

TEST(PopupSnapshot, ReceiptRules) {
  SettingsFixture f;
  auto& s = f.settings();
  s.applyPopupSnapshot(Json::object());
  EXPECT_EQ(s.settingsRevision, 0) << "an empty map changes nothing";

  s.set(Setting::showWeeks, false);
  s.set(Setting::yearViewShowLunar, true);
  s.set(Setting::customWeekStartDate, DateTime::local(2026, 1, 5));
  s.setMobileNavTabs({"todo", "note", "record"});
  s.setThemeMode(AppThemeMode::dark);
  s.set(Setting::weekStart, 3);
  s.applyPopupSnapshot(Json{{"upcomingWidgetDays", 0},
                            {"customWeekStartDate", "   "},
                            {"mobileNavTabs", {"todo"}},
                            {"weekendRestShowTypes", {"3"}},
                            {"themeMode", 7},
                            {"weekStart", "5"},
                            {"dayFontSize", "20"},
                            {"calendarEventColorMode", "1"},
                            {"trainTicketFontSize", 9}});
  EXPECT_TRUE(s.get(Setting::showWeeks)) << "missing: week numbers on";
  EXPECT_FALSE(s.get(Setting::yearViewShowLunar)) << "missing: lunar labels off";
  EXPECT_EQ(s.get(Setting::upcomingWidgetDays), 1);
  EXPECT_FALSE(s.get(Setting::customWeekStartDate).has_value());
  EXPECT_EQ(s.mobileNavTabs(), (QStringList{"todo", "note", "record"}));
  EXPECT_EQ(s.weekendRestShowTypes(), (QList<int>{1, 2, 3}));
  EXPECT_EQ(s.themeMode(), AppThemeMode::dark);
  EXPECT_EQ(s.imageThemeKey(), "none");
  EXPECT_EQ(s.get(Setting::weekStart), 3) << "text where a number belongs counts as missing";
  EXPECT_EQ(s.get(Setting::dayFontSize), 16.0);
  EXPECT_EQ(s.get(Setting::calendarEventColorMode), CalendarEventColorMode::solid);
  EXPECT_EQ(s.trainTicketFontSize(), TrainTicketFontSize::medium);

  s.applyPopupSnapshot(Json{{"upcomingWidgetDays", 99.7}, {"trainTicketPresaleDays", nullptr}});
  EXPECT_EQ(s.get(Setting::upcomingWidgetDays), 30);
  EXPECT_EQ(s.trainTicketPresaleDays(), 15);
  s.applyPopupSnapshot(Json{{"showWeeks", false}});
  EXPECT_EQ(s.get(Setting::upcomingWidgetDays), 14) << "absent gives 14";
  EXPECT_FALSE(s.get(Setting::showWeeks));
}

}  // namespace
