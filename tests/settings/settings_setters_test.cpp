#include "settings_fixture.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

#include <limits>

namespace {

struct NoticeSpy {
  explicit NoticeSpy(SettingsManager& s) : settings(s), settings0(s.settingsRevision), calendar0(s.calendarRevision) {
    QObject::connect(&s, &SettingsManager::changed, [this] { ++listenerCalls; });
  }
  qint64 settingsNotices() const { return settings.settingsRevision - settings0; }
  qint64 calendarNotices() const { return settings.calendarRevision - calendar0; }
  SettingsManager& settings;
  qint64 settings0, calendar0;
  int listenerCalls = 0;
};

TEST(SettingsSetters, WeekendRestTypesAreNormalised) {
  struct Case {
    QList<int> in;
    QList<int> out;
  };
  const Case cases[] = {{{3}, {1, 2, 3}}, {{2, 2, 5, 1}, {1, 2}}, {{0, -1}, {}}, {{2}, {2}}};
  for (const auto& c : cases) EXPECT_EQ(SettingsManager::_normalizeWeekendRestShowTypes(c.in), c.out);

  SettingsFixture f;
  auto& s = f.settings();
  NoticeSpy spy(s);
  s.setWeekendRestShowTypes({2, 1});
  EXPECT_EQ(spy.calendarNotices(), 1);
  EXPECT_TRUE(s.weekendRestShowSaturday() && s.weekendRestShowSunday() && !s.weekendRestUseBigSmallWeeks());
  s.setWeekendRestShowTypes({1, 2});
  EXPECT_EQ(spy.calendarNotices(), 1) << "an equal list raises nothing";
  s.setWeekendRestShowTypes({});
  EXPECT_FALSE(s.weekendRestEnabled());
}

TEST(SettingsSetters, FirstBigWeekKeepsOnlyTheDate) {
  SettingsFixture f;
  auto& s = f.settings();
  // Nothing stored: today (the engine's clock) at midnight.
  EXPECT_EQ(s.weekendRestBigSmallWeekStartDate().toIso8601(),
            DateTime::now(f.engine.clock()).startOfDay().toIso8601());
  NoticeSpy spy(s);
  s.setWeekendRestBigSmallWeekStartDate(DateTime::local(2026, 3, 2, 9, 0));
  EXPECT_EQ(spy.calendarNotices(), 1);
  s.setWeekendRestBigSmallWeekStartDate(DateTime::local(2026, 3, 2, 15, 30));
  EXPECT_EQ(spy.calendarNotices(), 1);
  s.setWeekendRestBigSmallWeekStartDate(DateTime::local(2026, 3, 9, 15, 30));
  EXPECT_EQ(spy.calendarNotices(), 2);
  EXPECT_EQ(s.weekendRestBigSmallWeekStartDate().toIso8601(), "2026-03-09T00:00:00.000");
}

TEST(SettingsSetters, WeekListStartsAtWeekStart) {
  SettingsFixture f;
  auto& s = f.settings();
  s.set(Setting::weekStart, 6);
  EXPECT_EQ(s.getWeekList(), (QStringList{"六", "日", "一", "二", "三", "四", "五"}));
  s.set(Setting::weekStart, 1);
  EXPECT_EQ(s.getWeekList().first(), "一");
  s.set(Setting::weekStart, 7);
  EXPECT_EQ(s.getWeekList().first(), "日");
}

TEST(SettingsSetters, TrainTicketCalendarClampsAndComparesOnce) {
  SettingsFixture f;
  auto& s = f.settings();
  NoticeSpy spy(s);
  s.updateTrainTicketCalendar(true, TrainTicketFontSize::large, false, 0);
  EXPECT_EQ(s.trainTicketPresaleDays(), 1);
  s.updateTrainTicketCalendar(true, TrainTicketFontSize::large, false, 0);
  EXPECT_EQ(spy.calendarNotices(), 1);
  s.updateTrainTicketCalendar(true, TrainTicketFontSize::large, false, 100);
  EXPECT_EQ(s.trainTicketPresaleDays(), 60);
}

TEST(SettingsSetters, NavigationTabsNeedTwoToFiveKnownIds) {
  SettingsFixture f;
  auto& s = f.settings();
  NoticeSpy spy(s);
  s.setMobileNavTabs({"todo"});
  EXPECT_EQ(s.mobileNavTabs(), SettingsManager::defaultMobileNavTabs());
  EXPECT_EQ(spy.settingsNotices(), 0);
  s.setMobileNavTabs({"todo", "note", "todo", "unknown"});
  EXPECT_EQ(s.mobileNavTabs(), (QStringList{"todo", "note"}));
  EXPECT_EQ(spy.settingsNotices(), 1);
  EXPECT_EQ(spy.calendarNotices(), 0);
  s.setMobileNavTabs({"todo", "note", "record", "weather", "cycle", "settings"});
  EXPECT_EQ(s.mobileNavTabs(), (QStringList{"todo", "note"})) << "six ids are too many";
}

TEST(SettingsSetters, BoundedSizesIgnoreNonFiniteValues) {
  SettingsFixture f;
  auto& s = f.settings();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  s.set(Setting::calendarSidebarWidth, 250);
  s.set(Setting::calendarSidebarWidth, nan);
  EXPECT_EQ(s.get(Setting::calendarSidebarWidth), 250.0);
  s.set(Setting::calendarSidebarWidth, 1000);
  EXPECT_EQ(s.get(Setting::calendarSidebarWidth), 320.0);
  s.set(Setting::todoSidebarWidth, inf);
  EXPECT_EQ(s.get(Setting::todoSidebarWidth), 220.0);
  s.set(Setting::todoSidebarWidth, 100);
  EXPECT_EQ(s.get(Setting::todoSidebarWidth), 220.0);
  s.set(Setting::noteListWidth, -5);
  EXPECT_EQ(s.get(Setting::noteListWidth), 0.0);
  s.set(Setting::recordListWidth, 900);
  EXPECT_EQ(s.get(Setting::recordListWidth), 800.0);
  s.set(Setting::weekViewAllDayAreaHeight, 10);
  EXPECT_EQ(s.get(Setting::weekViewAllDayAreaHeight), 42.0);
  s.set(Setting::allDayReminderHour, 30);
  EXPECT_EQ(s.get(Setting::allDayReminderHour), 23);
  s.set(Setting::calendarFontWeightIndex, -3);
  EXPECT_EQ(s.get(Setting::calendarFontWeightIndex), 0);
  s.set(Setting::upcomingWidgetDays, 0);
  EXPECT_EQ(s.get(Setting::upcomingWidgetDays), 1);
  EXPECT_TRUE(s.hasPendingSave());
}

TEST(SettingsSetters, SimpleSettersRaiseTheirNoticeOnlyOnChange) {
  SettingsFixture f;
  auto& s = f.settings();
  NoticeSpy spy(s);
  s.set(Setting::daySelectionShape, "circle");
  s.set(Setting::yearViewShowLunar, false);
  s.set(Setting::yearViewShowWorkBadges, true);
  s.set(Setting::dateCardPriorityProgress, "year");
  s.set(Setting::widgetShowSeconds, false);
  s.set(Setting::showMobileAiButton, true);
  s.set(Setting::noteListTitleOnly, false);
  EXPECT_EQ(spy.settingsNotices(), 0);
  EXPECT_FALSE(s.hasPendingSave());

  s.set(Setting::daySelectionShape, "roundedRect");
  s.set(Setting::yearViewShowLunar, true);
  EXPECT_EQ(spy.calendarNotices(), 2);
  s.set(Setting::dateCardPriorityProgress, "life");
  s.set(Setting::widgetShowSeconds, true);
  EXPECT_EQ(spy.settingsNotices(), 4);
  EXPECT_EQ(spy.calendarNotices(), 2);
  EXPECT_EQ(spy.listenerCalls, 4);

  // Save-only setters: a debounced save, no notice.
  s.set(Setting::noteEditorDetached, true);
  s.set(Setting::todoCompletionSound, "click");
  s.setYearPrintAppearance(Json{{"paper", "A4"}});
  EXPECT_EQ(spy.settingsNotices(), 4);
  EXPECT_EQ(s.yearPrintAppearance(), (Json{{"paper", "A4"}}));
}

TEST(SettingsSetters, SwitchingNotificationsOffCancelsThemOnce) {
  SettingsFixture f;
  auto& s = f.settings();
  int cancels = 0;
  s.cancelAllLocalNotifications = [&](std::function<void(const QString&)> done) {
    ++cancels;
    done(QString());
  };
  s.setEnableAppNotifications(true);
  EXPECT_EQ(cancels, 0);
  s.setEnableAppNotifications(false);
  EXPECT_EQ(cancels, 1);
  s.setEnableAppNotifications(false);
  EXPECT_EQ(cancels, 1) << "false to false cancels nothing";
  s.setEnableAppNotifications(true);
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(s.hasPendingSave());
}

}  // namespace

namespace {

TEST(SettingsSetters, TypedSettersBoundTheValueAndRaiseTheKeysChannel) {
  SettingsFixture f;
  auto& s = f.settings();
  NoticeSpy spy(s);
  qint64 cloud = s.cloudSyncRevision();

  EXPECT_TRUE(s.set(Setting::showWeeks, false));
  EXPECT_EQ(spy.calendarNotices(), 1) << "calendar display";
  EXPECT_FALSE(s.set(Setting::showWeeks, false)) << "no change, no notice";
  EXPECT_EQ(spy.settingsNotices(), 1);

  EXPECT_TRUE(s.set(Setting::enableMcpTools, true));
  EXPECT_EQ(spy.settingsNotices(), 2);
  EXPECT_EQ(spy.calendarNotices(), 1) << "a general notice";

  // Remembered choices, new-item defaults and values read when used are saved without a notice.
  EXPECT_TRUE(s.set(Setting::formTagsMode, QStringLiteral("default")));
  EXPECT_EQ(s.get(Setting::formTagsMode), "default");
  EXPECT_EQ(spy.settingsNotices(), 2);
  EXPECT_TRUE(s.set(Setting::autoScrollSnap, true));
  EXPECT_EQ(spy.settingsNotices(), 2);
  EXPECT_TRUE(s.set(Setting::lastReminderMinutesNormal, std::optional<qint64>(30)));
  EXPECT_EQ(spy.settingsNotices(), 2);
  EXPECT_TRUE(s.hasPendingSave());

  // Bounds from the table; a non-finite size is ignored.
  s.set(Setting::noteBrowserListWidth, 50.0);
  EXPECT_EQ(s.get(Setting::noteBrowserListWidth), 200.0);
  EXPECT_FALSE(s.set(Setting::noteBrowserListWidth, std::numeric_limits<double>::infinity()));
  s.set(Setting::allDayReminderHour, 30);
  EXPECT_EQ(s.get(Setting::allDayReminderHour), 23);
  EXPECT_EQ(s.cloudSyncRevision(), cloud);

  f.writesOfOneSave();
  EXPECT_EQ(f.store->values().at("showWeeks"), false);
  EXPECT_EQ(f.store->values().at("lastReminderMinutesNormal"), 30);
  EXPECT_EQ(f.store->values().at("noteBrowserListWidth"), 200.0);
}

// Keys are unique, and every entry of the popup snapshot names a declared key.
TEST(SettingsKeyTable, KeysAreUniqueAndThePopupSnapshotUsesThem) {
  QSet<QString> keys;
  for (const SettingKey& k : SettingsManager::declaredKeys()) {
    EXPECT_FALSE(keys.contains(QString::fromLatin1(k.key))) << k.key;
    keys.insert(QString::fromLatin1(k.key));
    if (k.min > -SettingKey::unbounded) { EXPECT_GE(k.defaultValue.get<double>(), k.min) << k.key; }
    if (k.max < SettingKey::unbounded) { EXPECT_LE(k.defaultValue.get<double>(), k.max) << k.key; }
  }
  SettingsFixture f;
  const Json snapshot = f.settings().exportPopupSnapshot();
  for (auto it = snapshot.begin(); it != snapshot.end(); ++it)
    if (it.key() != "trayClock") { EXPECT_TRUE(keys.contains(QString::fromStdString(it.key()))) << it.key(); }
}


// Who hears of a change, key by key: the calendar views, every listener, the theme,
// the cloud-sync policy, or nobody (the change is only saved).
TEST(SettingsKeyTable, EveryKeyTellsTheChannelItsRowGives) {
  using Ch = SettingChannel;
  const QList<std::pair<const char*, Ch>> expected = {
      {"launchAtStartup", Ch::saveOnly},
      {"hapticFeedbackEnabled", Ch::saveOnly},
      {"datePickerStyle", Ch::saveOnly},
      {"macMenuBarTipShown", Ch::saveOnly},
      {"homeTabMode", Ch::saveOnly},
      {"mobileNavTabs", Ch::general},
      {"showMobileAiButton", Ch::general},
      {"showMonthHeader", Ch::calendar},
      {"showTableBorder", Ch::calendar},
      {"autoScrollSnap", Ch::saveOnly},
      {"showWeeks", Ch::calendar},
      {"showOtherMonthDates", Ch::calendar},
      {"enableMultiEventDots", Ch::calendar},
      {"dimExpiredEvents", Ch::calendar},
      {"showWeatherInCalendar", Ch::calendar},
      {"showSanfuShujiuInCalendar", Ch::calendar},
      {"showCompletedTodosInCalendar", Ch::calendar},
      {"calendarEventColorMode", Ch::calendar},
      {"weekStart", Ch::calendar},
      {"customWeekStartDate", Ch::calendar},
      {"customWeekEndDate", Ch::calendar},
      {"weekendRestShowTypes", Ch::calendar},
      {"weekendRestBigSmallWeekStartDate", Ch::calendar},
      {"dayFontSize", Ch::calendar},
      {"lunarFontSize", Ch::calendar},
      {"calendarFontWeightIndex", Ch::calendar},
      {"daySelectionShape", Ch::calendar},
      {"dateCardPriorityProgress", Ch::general},
      {"weekViewDoubleTapToCreate", Ch::saveOnly},
      {"weekViewShowDescription", Ch::calendar},
      {"weekViewShowLocation", Ch::calendar},
      {"weekViewShowTime", Ch::calendar},
      {"weekViewAllDayAreaHeight", Ch::saveOnly},
      {"yearViewShowLunar", Ch::calendar},
      {"yearViewShowWorkBadges", Ch::calendar},
      {"yearPrintAppearance", Ch::saveOnly},
      {"trainTicketCalendarEnabled", Ch::calendar},
      {"trainTicketOnlyHoliday", Ch::calendar},
      {"trainTicketPresaleDays", Ch::calendar},
      {"trainTicketFontSize", Ch::calendar},
      {"upcomingWidgetDays", Ch::general},
      {"infoWidgetShowQuickActions", Ch::general},
      {"widgetShowSeconds", Ch::general},
      {"widgetAppearanceConfigs", Ch::general},
      {"themeMode", Ch::theme},
      {"colorPresetKey", Ch::theme},
      {"imageThemeKey", Ch::theme},
      {"enableAppNotifications", Ch::saveOnly},
      {"enableWeChatNotifications", Ch::saveOnly},
      {"enableEmailNotifications", Ch::saveOnly},
      {"allDayReminderHour", Ch::saveOnly},
      {"todoCompletionSoundEnabled", Ch::saveOnly},
      {"todoCompletionSound", Ch::saveOnly},
      {"todoExpandSubtasksDefault", Ch::saveOnly},
      {"todoCustomSortEnabled", Ch::saveOnly},
      {"welcomeTipsShown", Ch::saveOnly},
      {"todoItemTitleLines", Ch::general},
      {"todoSidebarWidth", Ch::saveOnly},
      {"todo_tag_match_all", Ch::saveOnly},
      {"formReminderMode", Ch::saveOnly},
      {"formReminderModeAllDay", Ch::saveOnly},
      {"formAllDayMode", Ch::saveOnly},
      {"formPriorityMode", Ch::saveOnly},
      {"formTagsMode", Ch::saveOnly},
      {"formListMode", Ch::saveOnly},
      {"defaultEventCalendarId", Ch::saveOnly},
      {"lastTodoPriority", Ch::saveOnly},
      {"lastTodoTagIds", Ch::saveOnly},
      {"lastTodoListId", Ch::saveOnly},
      {"lastTodoHasTime", Ch::saveOnly},
      {"autoWatchScreenshot", Ch::saveOnly},
      {"autoWatchClipboard", Ch::saveOnly},
      {"defaultAIGenCategoryId", Ch::saveOnly},
      {"enableMcpTools", Ch::general},
      {"enableCliTools", Ch::general},
      {"screenCaptureHotkey", Ch::saveOnly},
      {"screenCaptureHotkeyEnabled", Ch::saveOnly},
      {"voiceInputHotkey", Ch::saveOnly},
      {"voiceInputHotkeyEnabled", Ch::saveOnly},
      {"textSelectionHotkey", Ch::saveOnly},
      {"textSelectionHotkeyEnabled", Ch::saveOnly},
      {"enableCloudSync", Ch::cloudSync},
      {"cloudSyncModulesV1", Ch::cloudSync},
      {"noteSortMode", Ch::saveOnly},
      {"notePreviewLines", Ch::saveOnly},
      {"noteDisplayMode", Ch::saveOnly},
      {"noteListTitleOnly", Ch::saveOnly},
      {"noteListWidth", Ch::saveOnly},
      {"noteEditorDetached", Ch::saveOnly},
      {"recordDefaultChartType", Ch::saveOnly},
      {"recordDisplayMode", Ch::saveOnly},
      {"recordListWidth", Ch::saveOnly},
      {"recordListCollapsed", Ch::saveOnly},
      {"recordHeatmapExpanded", Ch::saveOnly},
      {"calendarSidebarWidth", Ch::saveOnly},
  };
  QHash<QString, Ch> declared;
  for (const SettingKey& k : SettingsManager::declaredKeys()) declared.insert(QString::fromLatin1(k.key), k.channel);
  for (const auto& [key, channel] : expected) {
    ASSERT_TRUE(declared.contains(QString::fromLatin1(key))) << key;
    EXPECT_EQ(int(declared.value(QString::fromLatin1(key))), int(channel)) << key;
  }
}
}  // namespace
