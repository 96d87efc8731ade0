#include "settings_fixture.h"
#include "support/stdout_capture.h"

#include "home_widgets/appearance/widget_appearance_manager.h"
#include "settings/tray_clock_manager.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <cmath>
#include <limits>

namespace {

// A hotkey's stored text without its identifier (fresh for every install).
Json withoutIdentifier(const Json& storedText) {
  auto value = json::parse(QString::fromStdString(storedText.get<std::string>()));
  if (!value) return Json();
  value->erase("identifier");
  return *value;
}

bool storedAs(SettingType type, const Json& v) {
  switch (type) {
    case SettingType::boolean: return v.is_boolean();
    case SettingType::integer: return v.is_number_integer();
    case SettingType::real: return v.is_number_float();
    case SettingType::textList: return v.is_array();
    case SettingType::text:
    case SettingType::jsonText:
    case SettingType::hotKey:
    case SettingType::date: return v.is_string();
  }
  return false;
}

// The three assistant hotkeys are stored as JSON text with a fresh identifier.
void expectHotKey(const Json& stored, const char* key, qint64 usage, const Json& modifiers) {
  ASSERT_TRUE(stored.contains(key)) << key;
  const auto value = json::parse(QString::fromStdString(stored.at(key).get<std::string>()));
  ASSERT_TRUE(value) << key;
  EXPECT_EQ(value->at("key"), (Json{{"usageCode", usage}})) << key;
  EXPECT_EQ(value->at("modifiers"), modifiers) << key;
  EXPECT_EQ(value->at("scope"), "system") << key;
  EXPECT_EQ(value->at("identifier").get<std::string>().size(), 36u) << key;
}

TEST(SettingsStore, EmptyStoreLoadsDefaultsAndWritesThemBack300msLater) {
  SettingsFixture f;
  QElapsedTimer sinceLoad;
  sinceLoad.start();
  f.settings().loadFromPrefs();
  EXPECT_EQ(f.store->writeCount(), 0);
  EXPECT_TRUE(f.settings().hasPendingSave());
  QTest::qWait(200);
  // A loaded machine may wake from the wait past the debounce: only a wake before it tells.
  if (sinceLoad.elapsed() < 290) EXPECT_EQ(f.store->writeCount(), 0) << "nothing before the debounce ends";
  // The menu-bar clock's keys are written once the table's are.
  ASSERT_TRUE(waitUntil([&] {
    return f.store->values().contains("calendarSidebarWidth") && f.store->values().contains("trayClock_iconMode");
  }));
  EXPECT_GE(sinceLoad.elapsed(), 270);

  // Every key of the table is written with its declared default and type; keys
  // without a default stay absent until set.
  const Json& stored = f.store->values();
  int written = 0;
  for (const SettingKey& k : SettingsManager::declaredKeys()) {
    if (!k.saved || k.defaultValue.is_null()) {
      EXPECT_FALSE(stored.contains(k.key)) << k.key;
      continue;
    }
    ++written;
    ASSERT_TRUE(stored.contains(k.key)) << k.key;
    EXPECT_TRUE(storedAs(k.type, stored.at(k.key))) << k.key;
    if (k.type == SettingType::hotKey)
      EXPECT_EQ(withoutIdentifier(stored.at(k.key)), withoutIdentifier(k.defaultValue)) << k.key;
    else
      EXPECT_EQ(stored.at(k.key), k.defaultValue) << k.key;
  }
  expectHotKey(stored, "screenCaptureHotkey", 458774, {"control", "alt"});
  expectHotKey(stored, "voiceInputHotkey", 458777, {"control", "alt"});
  expectHotKey(stored, "textSelectionHotkey", 458760, {"control", "alt"});
  EXPECT_FALSE(stored.contains("trayClock_color"));
  // The table's keys, then the menu-bar clock's 7.
  EXPECT_EQ(int(stored.size()), written + 7);

  // The defaults are those a fresh install stored before the table existed.
  const Json before = readJsonFile(QStringLiteral(TEST_DATA_DIR "/settings/fresh_install_preferences.json"));
  ASSERT_EQ(before.size(), stored.size());
  for (auto it = before.begin(); it != before.end(); ++it) {
    if (it.key().ends_with("Hotkey"))
      EXPECT_EQ(withoutIdentifier(stored.at(it.key())), withoutIdentifier(it.value())) << it.key();
    else
      EXPECT_EQ(stored.value(it.key(), Json()), it.value()) << it.key();
  }
  EXPECT_EQ(stored.at("linuxHotkeyDefaultsApplied"), true);
  EXPECT_EQ(stored.at("trayClock_titleFormat"), "MM月dd日 ddd\\nHH:mm:ss");
  EXPECT_EQ(stored.at("trayClock_iconMode"), "logo");
}

TEST(SettingsStore, TwoChanges100msApartGiveOneSave300msAfterTheSecond) {
  SettingsFixture f;
  auto& s = f.settings();
  ASSERT_GT(f.writesOfOneSave(), 100);

  StdoutCapture log;  // each save logs its menu-bar clock part once
  const int before = f.store->writeCount();
  s.set(Setting::showWeeks, false);
  s.notifyCalendarChanged();
  QTest::qWait(100);
  s.set(Setting::hapticFeedbackEnabled, false);
  s.notifyChanged();
  QElapsedTimer sinceSecond;
  sinceSecond.start();
  ASSERT_TRUE(waitUntil([&] { return f.store->writeCount() > before; }, 2000));
  EXPECT_GE(sinceSecond.elapsed(), 250) << "the first change must not have fired its own save";
  QTest::qWait(450);
  EXPECT_EQ(log.text().count(QStringLiteral("[TrayClockManager] saveToPrefs() —")), 1) << "exactly one save";
  EXPECT_EQ(f.store->writeCount() - before, 2) << "of the two changed keys";
  EXPECT_EQ(f.store->values().at("showWeeks"), false);
  EXPECT_EQ(f.store->values().at("hapticFeedbackEnabled"), false);
}

TEST(SettingsStore, UninitWithAPendingSaveSavesExactlyOnce) {
  SettingsFixture f;
  auto& s = f.settings();
  ASSERT_GT(f.writesOfOneSave(), 100);
  StdoutCapture log;
  s.set(Setting::welcomeTipsShown, true);
  s.saveToPrefsDebounced();
  bool done = false;
  s.uninit([&] { done = true; });
  EXPECT_FALSE(s.hasPendingSave());
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(f.store->values().at("welcomeTipsShown"), true);
  QTest::qWait(450);
  EXPECT_EQ(log.text().count(QStringLiteral("[TrayClockManager] saveToPrefs() —")), 1);
}

TEST(SettingsStore, ReadOnlyEnginesNeverWriteButTheTabMigrationDoes) {
  SettingsFixture f(Json{{"mobileNavTabs", {"almanac", "calendar", "course", "todo", "record"}}},
                    EngineKind::noteEditor);
  auto& s = f.settings();
  s.preferencesReadOnly = true;
  s.loadFromPrefs();
  EXPECT_EQ(s.mobileNavTabs(), SettingsManager::defaultMobileNavTabs());
  EXPECT_EQ(f.store->writeCount(), 1);
  EXPECT_EQ(f.store->values().at("mobileNavTabs"), Json({"almanac", "calendar", "todo", "note", "record"}));

  s.notifyChanged();
  bool saved = false, cacheSaved = false;
  s.saveToPrefs([&] { saved = true; });
  s.saveTodoViewCache([&] { cacheSaved = true; });
  EXPECT_TRUE(waitUntil([&] { return saved && cacheSaved; }));
  QTest::qWait(450);
  EXPECT_EQ(f.store->writeCount(), 1);
}

TEST(SettingsStore, ThemeNoticeSkipsListenersCalendarNoticeCallsThem) {
  SettingsFixture f;
  auto& s = f.settings();
  int calls = 0;
  QObject::connect(&s, &SettingsManager::changed, [&] { ++calls; });
  qint64 themeSeen = -1;
  QObject::connect(&s.themeChangeNotifier, &ChangeCounter::changed, [&](qint64 v) { themeSeen = v; });

  s.notifyThemeChanged();
  EXPECT_EQ(s.settingsRevision, 1);
  EXPECT_EQ(s.calendarRevision, 0);
  EXPECT_EQ(s.themeChangeNotifier.value(), 1);
  EXPECT_EQ(themeSeen, 1);
  EXPECT_EQ(calls, 0);

  s.notifyCalendarChanged();
  EXPECT_EQ(s.settingsRevision, 2);
  EXPECT_EQ(s.calendarRevision, 1);
  EXPECT_EQ(calls, 1);

  s.notifyChanged();
  EXPECT_EQ(s.settingsRevision, 3);
  EXPECT_EQ(s.calendarRevision, 1);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(s.themeChangeNotifier.value(), 1);
}

TEST(SettingsStore, AnOptionalKeyAbsentInMemoryIsRemovedByTheNextSave) {
  SettingsFixture f(Json{{"defaultAIGenCategoryId", "cat-1"}, {"lastReminderMinutesNormal", 15}});
  auto& s = f.settings();
  s.loadFromPrefs();
  EXPECT_EQ(s.get(Setting::defaultAIGenCategoryId), QString("cat-1"));
  EXPECT_EQ(s.get(Setting::lastReminderMinutesNormal), 15);
  s.set(Setting::defaultAIGenCategoryId, std::nullopt);
  f.writesOfOneSave();
  EXPECT_FALSE(f.store->values().contains("defaultAIGenCategoryId"));
  EXPECT_EQ(f.store->values().at("lastReminderMinutesNormal"), 15);
}

// The screens' remembered switches read as the screens stored them, stay out
// of the file until set, and a wrong type counts as unset.
TEST(SettingsStore, ScreenSwitchesReadAsStoredAndStayAbsentUntilSet) {
  SettingsFixture f(Json{{"courseViewShowWeekends", false}, {"courseDesktopGridZoom", 1.25},
                         {"macIcsDefaultAppPromptDisabled", true}, {"courseViewShowTeacher", "no"}});
  auto& s = f.settings();
  s.loadFromPrefs();
  EXPECT_EQ(s.get(Setting::courseViewShowWeekends), false);
  EXPECT_EQ(s.get(Setting::courseDesktopGridZoom), 1.25);
  EXPECT_EQ(s.get(Setting::macIcsDefaultAppPromptDisabled), true);
  EXPECT_FALSE(s.get(Setting::courseViewShowTeacher).has_value());
  EXPECT_FALSE(s.get(Setting::courseViewShowNotes).has_value());
  s.set(Setting::courseViewShowNotes, true);
  f.writesOfOneSave();
  const Json& stored = f.store->values();
  EXPECT_EQ(stored.at("courseViewShowWeekends"), false);
  EXPECT_EQ(stored.at("courseDesktopGridZoom"), 1.25);
  EXPECT_EQ(stored.at("macIcsDefaultAppPromptDisabled"), true);
  EXPECT_EQ(stored.at("courseViewShowNotes"), true);
  EXPECT_FALSE(stored.contains("courseViewShowLocation"));
}

// The windows' remembered state (the calendar view, the popup's pin, the main
// window's id) reads as stored, under its stored key, and stays out of the file
// until set; a value of the wrong type counts as unset.
TEST(SettingsStore, WindowStateReadsAsStoredAndStaysAbsentUntilSet) {
  SettingsFixture f(Json{{"calendar_view_cache", "week"}, {"popupPinned", true}, {"mainWindowId", 3}});
  auto& s = f.settings();
  s.loadFromPrefs();
  EXPECT_EQ(s.get(Setting::calendarViewCache), QStringLiteral("week"));
  EXPECT_EQ(s.get(Setting::popupPinned), true);
  EXPECT_FALSE(s.get(Setting::mainWindowId).has_value()) << "a number is no window id";
  s.set(Setting::popupPinned, false);
  f.writesOfOneSave();
  EXPECT_EQ(f.store->values().at("popupPinned"), false);
  EXPECT_FALSE(f.store->values().contains("mainWindowId"));
  s.set(Setting::mainWindowId, QStringLiteral("main"));
  f.writesOfOneSave();
  const Json& stored = f.store->values();
  EXPECT_EQ(stored.at("calendar_view_cache"), "week");
  EXPECT_EQ(stored.at("mainWindowId"), "main");
}

// A save of named keys tells whether the preferences store took them.
TEST(SettingsStore, ASaveOfNamedKeysReportsWhetherTheStoreTookThem) {
  SettingsFixture f;
  auto& s = f.settings();
  s.loadFromPrefs();
  for (const bool fail : {false, true}) {
    f.store->setFailWrites(fail);
    s.set(Setting::popupPinned, !fail);
    std::optional<bool> saved;
    s.saveKeysReporting({"popupPinned"}, [&](bool ok) { saved = ok; });
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
    EXPECT_EQ(*saved, !fail);
  }
}

TEST(SettingsStore, BadStoredValuesFallBackToDefaultsAndTheLoadGoesOn) {
  SettingsFixture f(Json{
      {"showWeeks", "yes"},                      // wrong type
      {"trainTicketPresaleDays", "20"},          // wrong type
      {"yearPrintAppearance", "{not json"},      // unparsable
      {"lastTodoTagIds", "[\"a\","},             // unparsable
      {"screenCaptureHotkey", "{\"key\":{\"usageCode\":1}}"},  // names no key
      {"voiceInputHotkey", "garbage"},
      {"cloudSyncModulesV1", "{broken"},
      {"trainTicketFontSize", 7},                // enumeration index out of range
      {"themeMode", 5},
      {"calendarEventColorMode", 3},
      {"customWeekStartDate", "not a date"},
      {"recordDisplayMode", "grid"},             // read after all of the above
      {"calendarSidebarWidth", 260.0},
  });
  auto& s = f.settings();
  s.loadFromPrefs();
  EXPECT_TRUE(s.get(Setting::showWeeks));
  EXPECT_EQ(s.trainTicketPresaleDays(), 15);
  EXPECT_EQ(s.yearPrintAppearance(), Json::object());
  EXPECT_TRUE(s.get(Setting::lastTodoTagIds).isEmpty());
  EXPECT_EQ(s.screenCaptureHotkey().key, SettingsManager::defaultScreenCaptureHotkey().key);
  EXPECT_EQ(s.voiceInputHotkey().modifiers, SettingsManager::defaultVoiceInputHotkey().modifiers);
  EXPECT_TRUE(s.cloudSyncModules().isEmpty());
  EXPECT_TRUE(s.cloudSyncAllows(7));
  EXPECT_EQ(s.trainTicketFontSize(), TrainTicketFontSize::medium);
  EXPECT_EQ(s.themeMode(), AppThemeMode::system);
  EXPECT_EQ(s.get(Setting::calendarEventColorMode), CalendarEventColorMode::soft);
  EXPECT_FALSE(s.get(Setting::customWeekStartDate).has_value());
  EXPECT_EQ(s.get(Setting::recordDisplayMode), "grid");
  EXPECT_EQ(s.get(Setting::calendarSidebarWidth), 260.0);
}

TEST(SettingsStore, LegacyFormSwitchesAndHomeTabForms) {
  SettingsFixture f(Json{{"rememberFormPriority", false}, {"rememberFormList", false}, {"homeTabMode", "2"},
                         {"home_tab_cache", 3}});
  auto& s = f.settings();
  s.loadFromPrefs();
  EXPECT_EQ(s.get(Setting::formPriorityMode), "0");
  EXPECT_EQ(s.get(Setting::formListMode), "inbox");
  EXPECT_EQ(s.get(Setting::formReminderMode), "__last__");
  EXPECT_EQ(s.get(Setting::homeTabMode), "note");
  EXPECT_EQ(s.get(Setting::lastDesktopTabId), "record");
  EXPECT_EQ(s.get(Setting::lastMobileTabId), "note");
  f.writesOfOneSave();
  EXPECT_EQ(f.store->values().at("formPriorityMode"), "0");
  EXPECT_EQ(f.store->values().at("rememberFormPriority"), false) << "legacy key left as it was";

  struct Case {
    Json stored;
    QString homeTabMode;
  };
  const Case cases[] = {{"9", "calendar"}, {"__last__", "__last__"}, {"overview", "overview"}};
  for (const auto& c : cases) {
    SettingsFixture g(Json{{"homeTabMode", c.stored}});
    g.settings().loadFromPrefs();
    EXPECT_EQ(g.settings().get(Setting::homeTabMode), c.homeTabMode) << c.stored.dump();
  }
  SettingsFixture off(Json{{"rememberLastTab", false}});
  off.settings().loadFromPrefs();
  EXPECT_EQ(off.settings().get(Setting::homeTabMode), "almanac");
}

TEST(SettingsStore, TabListsBoundsAndKeysReadAsTheTableSays) {
  {
    SettingsFixture f(Json{{"mobileNavTabs", {"almanac", "nope"}}});
    f.settings().loadFromPrefs();
    EXPECT_EQ(f.settings().mobileNavTabs(), SettingsManager::defaultMobileNavTabs());
    EXPECT_EQ(f.store->writeCount(), 0) << "only the retired default is rewritten at once";
  }
  {
    SettingsFixture f(Json{{"mobileNavTabs", {"todo", "weather", "todo", "x"}}});
    f.settings().loadFromPrefs();
    EXPECT_EQ(f.settings().mobileNavTabs(), (QStringList{"todo", "weather"}));
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  SettingsFixture f(Json{{"trainTicketPresaleDays", 0},
                         {"upcomingWidgetDays", 45},
                         {"calendarSidebarWidth", nan},
                         {"todoSidebarWidth", 500.0},
                         {"noteListWidth", 900.0},
                         {"noteBrowserListWidth", 50.0},
                         {"imageThemeKey", "no-such-theme"},
                         {"weekendRestShowTypes", {"3", "x"}},
                         {"calendarEventColorMode", "1"},
                         {"widgetAppearanceConfigs", R"({"theme":"frost"})"},
                         {"showOtherMonthDates", true}});
  auto& s = f.settings();
  s.set(Setting::weekStart, 7);
  s.set(Setting::dayFontSize, 18);
  s.loadFromPrefs();
  EXPECT_EQ(s.trainTicketPresaleDays(), 1);
  EXPECT_EQ(s.get(Setting::upcomingWidgetDays), 30);
  EXPECT_EQ(s.get(Setting::calendarSidebarWidth), 200.0);
  EXPECT_EQ(s.get(Setting::todoSidebarWidth), 360.0);
  EXPECT_EQ(s.get(Setting::noteListWidth), 800.0);
  EXPECT_EQ(s.get(Setting::noteBrowserListWidth), 200.0);
  EXPECT_EQ(s.imageThemeKey(), "none");
  EXPECT_EQ(s.weekendRestShowTypes(), (QList<int>{1, 2, 3}));
  EXPECT_EQ(s.get(Setting::calendarEventColorMode), CalendarEventColorMode::solid);
  EXPECT_EQ(s.get(Setting::weekStart), 7) << "absent keeps the value in memory";
  EXPECT_EQ(s.get(Setting::dayFontSize), 18.0);
  auto& widgets = f.engine.get<WidgetAppearanceManager>();
  EXPECT_EQ(widgets.theme(), WidgetTheme::frost);
  EXPECT_EQ(widgets.opacity(), 0.75);
  EXPECT_TRUE(widgets.showOtherMonth) << "the calendar's choice is the widgets' default";

  SettingsFixture big(Json{{"trainTicketPresaleDays", 99}, {"calendarSidebarWidth", 500.0}, {"themeMode", 2}});
  big.settings().loadFromPrefs();
  EXPECT_EQ(big.settings().trainTicketPresaleDays(), 60);
  EXPECT_EQ(big.settings().get(Setting::calendarSidebarWidth), 320.0);
  EXPECT_EQ(big.settings().themeMode(), AppThemeMode::dark);
}

TEST(SettingsStore, LoadRaisesCalendarNoticesAndBumpsTheSyncCounterOnce) {
  SettingsFixture f(Json{{"customWeekStartDate", "2026-03-02T00:00:00.000"}});
  auto& s = f.settings();
  int calls = 0;
  QObject::connect(&s, &SettingsManager::changed, [&] { ++calls; });
  s.loadFromPrefs();
  // showWeeks, showWeatherInCalendar, weekStart, one stored custom date, the two font sizes.
  EXPECT_EQ(s.calendarRevision, 6);
  EXPECT_EQ(calls, 6);
  EXPECT_EQ(s.cloudSyncRevision(), 1);
  ASSERT_TRUE(s.get(Setting::customWeekStartDate).has_value());
  EXPECT_EQ(s.get(Setting::customWeekStartDate)->toIso8601(), "2026-03-02T00:00:00.000");
  f.writesOfOneSave();
  EXPECT_EQ(f.store->values().at("customWeekStartDate"), "2026-03-02T00:00:00.000");
}

TEST(SettingsStore, TheSaveAfterLoadingWhatIsStoredWritesNothing) {
  SettingsFixture f;
  f.settings().loadFromPrefs();
  ASSERT_GT(f.writesOfOneSave(), 0);  // an empty store gets its defaults
  QTest::qWait(400);                  // the load's own debounced save
  const int before = f.store->writeCount();
  // A later start: both loads of the start-up and their saves.
  f.settings().loadFromPrefs();
  f.settings().loadFromPrefs();
  EXPECT_EQ(f.writesOfOneSave(), 0);
  QTest::qWait(400);
  EXPECT_EQ(f.store->writeCount(), before);
  f.settings().set(Setting::weekStart, 7);
  EXPECT_EQ(f.writesOfOneSave(), 1) << "a change is still written";
}

TEST(SettingsStore, SaveTodoViewCacheWritesOnlyItsSixKeys) {
  SettingsFixture f;
  auto& s = f.settings();
  s.set(Setting::todoViewCache, "board");
  s.set(Setting::todoTagMatchAll, false);
  bool done = false;
  s.saveTodoViewCache([&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(f.store->writeCount(), 6);
  EXPECT_EQ(f.store->values(), (Json{{"todo_group_type_cache", "priority"},
                                     {"todo_board_group_by_cache", "list"},
                                     {"todo_board_layout_cache", "lane"},
                                     {"todo_board_column_sort_cache", "manual"},
                                     {"todo_view_cache", "board"},
                                     {"todo_tag_match_all", false}}));
}

TEST(SettingsStore, TwoEnginesKeepTheirOwnSettings) {
  SettingsFixture a;
  SettingsFixture b;
  a.settings().set(Setting::weekStart, 7);
  a.settings().set(Setting::upcomingWidgetDays, 3);
  EXPECT_EQ(b.settings().get(Setting::weekStart), 1);
  EXPECT_EQ(b.settings().get(Setting::upcomingWidgetDays), 14);
}

TEST(TrayClock, LoadsSavesAndAppliesItsStyle) {
  SettingsFixture f(Json{{"trayClock_fontSize", 13.5}, {"trayClock_iconMode", "date"}, {"trayClock_color", 4279900698}});
  auto& clock = f.engine.get<TrayClockManager>();
  clock.loadFromPrefs(*f.store);
  EXPECT_EQ(clock.fontSize, 13.5);
  EXPECT_EQ(clock.iconMode, TrayClockIconMode::date);
  EXPECT_EQ(clock.color, 4279900698u);
  const Json snap = clock.exportSnapshot();
  EXPECT_EQ(snap.at("color"), 4279900698);
  EXPECT_EQ(snap.at("iconMode"), "date");

  clock.applySnapshot(Json{{"fontSize", 9}, {"iconMode", "other"}, {"titleFormat", ""}, {"showIconOnly", "yes"}});
  EXPECT_EQ(clock.fontSize, 9.0);
  EXPECT_EQ(clock.iconMode, TrayClockIconMode::logo);
  EXPECT_EQ(clock.titleFormat, TrayClockManager::defaultTitleFormat);
  EXPECT_FALSE(clock.showIconOnly);
  EXPECT_FALSE(clock.color.has_value()) << "a missing colour clears it";

  bool done = false;
  clock.saveToPrefs(*f.store, [&](bool ok) { done = ok; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_FALSE(f.store->values().contains("trayClock_color"));
  EXPECT_EQ(f.store->values().at("trayClock_fontSize"), 9.0);
}

}  // namespace
