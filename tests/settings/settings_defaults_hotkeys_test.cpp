#include "settings_fixture.h"

#include "ai/entry/ai_floating_button.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_form_defaults.h"
#include "calendar/event/event_reminder.h"
#include "engine/method_channel.h"
#include "engine/window_messenger.h"
#include "platform/system_hotkeys.h"
#include "settings/desktop_switches.h"
#include "remote_config/remote_config_manager.h"
#include "support/stdout_capture.h"
#include "todo/todo_form_defaults.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <chrono>

namespace {

using std::chrono::hours;
using std::chrono::minutes;

// ---- New-item defaults -----------------------------------------------------------------------

TEST(NewItemDefaults, TimedReminderMinutes) {
  SettingsFixture f;
  auto& s = f.settings();
  struct Case {
    QString mode;
    std::optional<qint64> minutes;
  };
  const Case cases[] = {{"15", 15}, {"none", -1}, {"default", std::nullopt}, {"__last__", std::nullopt}, {"x", {}}};
  for (const auto& c : cases) {
    s.set(Setting::formReminderMode, c.mode);
    EXPECT_EQ(s.resolveFormReminderMinutes(), c.minutes) << c.mode.toStdString();
  }
  s.set(Setting::formReminderMode, "__last__");
  s.set(Setting::lastReminderMinutesNormal, 30);
  EXPECT_EQ(s.resolveFormReminderMinutes(), 30);
}

TEST(NewItemDefaults, AllDayReminders) {
  SettingsFixture f;
  auto& s = f.settings();
  s.set(Setting::formReminderModeAllDay, "2d");
  auto r = resolveAllDayReminder(s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->trigger.type, ReminderTriggerType::beforeStart);
  EXPECT_EQ(r->trigger.offset, hours(39));
  EXPECT_EQ(r->action, ReminderAction::notification);
  EXPECT_FALSE(r->continuous);

  s.set(Setting::formReminderModeAllDay, "same_day");
  r = resolveAllDayReminder(s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->trigger.type, ReminderTriggerType::afterStart);
  EXPECT_EQ(r->trigger.offset, hours(9));

  s.set(Setting::formReminderModeAllDay, "none");
  EXPECT_FALSE(resolveAllDayReminder(s));
  s.set(Setting::formReminderModeAllDay, "__last__");  // nothing remembered: the day itself
  EXPECT_EQ(resolveAllDayReminder(s)->trigger.type, ReminderTriggerType::afterStart);
}

TEST(NewItemDefaults, SubscriptionReminders) {
  SettingsFixture f;
  auto& s = f.settings();
  s.set(Setting::formReminderMode, "default");
  auto list = resolveSubscriptionDefaultReminders(s, false);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1);
  EXPECT_EQ(list->first().trigger.offset, minutes(10));
  s.set(Setting::formReminderMode, "none");
  EXPECT_FALSE(resolveSubscriptionDefaultReminders(s, false));
  s.set(Setting::formReminderMode, "0");
  EXPECT_EQ(resolveSubscriptionDefaultReminders(s, false)->first().trigger.offset, minutes(0));
  s.set(Setting::formReminderModeAllDay, "none");
  EXPECT_FALSE(resolveSubscriptionDefaultReminders(s, true));
  s.set(Setting::formReminderModeAllDay, "1d");
  EXPECT_EQ(resolveSubscriptionDefaultReminders(s, true)->first().trigger.offset, hours(15));
}

TEST(NewItemDefaults, PriorityListAllDayAndTags) {
  SettingsFixture f;
  auto& s = f.settings();
  s.set(Setting::formPriorityMode, "x");
  EXPECT_EQ(s.resolveFormPriority(), 0);
  s.set(Setting::formPriorityMode, "3");
  EXPECT_EQ(s.resolveFormPriority(), 3);
  s.set(Setting::formPriorityMode, "__last__");
  s.set(Setting::lastTodoPriority, 2);
  EXPECT_EQ(s.resolveFormPriority(), 2);

  s.set(Setting::formListMode, "work");
  EXPECT_EQ(s.resolveFormListId(), "work");
  EXPECT_FALSE(s.rememberFormList());
  s.set(Setting::formListMode, "__last__");
  EXPECT_EQ(s.resolveFormListId(), "inbox");

  s.set(Setting::formAllDayMode, "true");
  EXPECT_TRUE(s.resolveFormAllDay());
  s.set(Setting::formAllDayMode, "__last__");
  EXPECT_FALSE(s.resolveFormAllDay());

  s.set(Setting::formTagsMode, R"(["a","b"])");
  EXPECT_EQ(resolveFormTags(s, {"b"}), (QStringList{"a", "b"}));
  EXPECT_EQ(resolveFormTags(s, {"c"}), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(resolveFormTags(s, {}), (QStringList{"a", "b"}));
  s.set(Setting::formTagsMode, "default");
  EXPECT_EQ(resolveFormTags(s, {"c", "c"}), QStringList{"c"});
  s.set(Setting::formTagsMode, "not json");
  EXPECT_EQ(resolveFormTags(s, {"c"}), QStringList{"c"});
}

TEST(NewItemDefaults, EventCategoryFallsBackToAnEnabledCategory) {
  SettingsFixture f;
  auto& s = f.settings();
  auto& accounts = f.engine.get<CalendarAccountManager>();
  EXPECT_EQ(resolveDefaultEventCategoryId(f.engine), "default_category_none") << "empty registry";

  accounts.setAccounts({{"default_account", "我的日历",
                         {{"default_category_none", "default_account", "默认", false},
                          {"default_category_work", "default_account", "工作", true}}},
                        {"caldav-1", "CalDAV", {{"cal-a", "caldav-1", "A", true}}}});
  s.set(Setting::defaultEventCalendarId, "deleted");
  EXPECT_EQ(resolveDefaultEventCategoryId(f.engine), "default_category_work");
  s.set(Setting::defaultEventCalendarId, "cal-a");
  EXPECT_EQ(resolveDefaultEventCategoryId(f.engine), "cal-a");
  s.set(Setting::defaultEventCalendarId, "__last_used__");
  s.set(Setting::lastEventCategoryId, "cal-a");
  EXPECT_EQ(resolveDefaultEventCategoryId(f.engine), "cal-a");
  s.set(Setting::lastEventCategoryId, "gone");
  EXPECT_EQ(resolveDefaultEventCategoryId(f.engine), "default_category_work");
}

TEST(NewItemDefaults, HomeTab) {
  SettingsFixture f;
  auto& s = f.settings();
  struct Case {
    QString mode;
    int tab;
  };
  const Case cases[] = {{"record", 5}, {"overview", 0}, {"1", 3}, {"almanac", 1}, {"course", 2}, {"what", 1}};
  for (const auto& c : cases) {
    s.set(Setting::homeTabMode, c.mode);
    EXPECT_EQ(s.resolveHomeTab(), c.tab) << c.mode.toStdString();
  }
  s.set(Setting::homeTabMode, "__last__");
  s.set(Setting::lastDesktopTabId, "todo");
  EXPECT_EQ(s.resolveHomeTab(), 3);
  s.set(Setting::lastDesktopTabId, QString());
  s.set(Setting::homeTabCache, 2);
  EXPECT_EQ(s.resolveHomeTab(), 4);
}

// ---- Hotkeys -----------------------------------------------------------------------------------

// The X11 layer, faked: combinations in `taken` are held by another program.
struct FakeHotkeys final : SystemHotkeys {
  std::map<QString, std::pair<HotKey, Handler>> registered;
  QList<HotKey> taken;
  int unregisterAllCalls = 0;
  Result registerHotKey(const HotKey& hk, Handler h) override {
    for (const HotKey& t : taken)
      if (t.key == hk.key && t.modifiers == hk.modifiers) return {false, hk.describe() + " 已被其他程序占用"};
    registered[hk.identifier] = {hk, std::move(h)};
    return {};
  }
  Result unregisterHotKey(const HotKey& hk) override {
    registered.erase(hk.identifier);
    return {};
  }
  void unregisterAll() override {
    ++unregisterAllCalls;
    registered.clear();
  }
  bool has(const HotKey& combination) const {
    for (const auto& [id, entry] : registered)
      if (entry.first.key == combination.key && entry.first.modifiers == combination.modifiers) return true;
    return false;
  }
};

struct HotkeyFixture : SettingsFixture {
  using SettingsFixture::SettingsFixture;
  FakeHotkeys* fake = nullptr;
  void initNow(QList<HotKey> taken = {}) {
    auto facility = std::make_unique<FakeHotkeys>();
    facility->taken = std::move(taken);
    fake = facility.get();
    hotkeys().setSystemHotkeys(std::move(facility));
    ASSERT_TRUE(startUp());
  }
};

TEST(Hotkeys, FreshInstallStoresWindowHotkeysAndRegistersAllFive) {
  HotkeyFixture f;
  f.initNow();
  EXPECT_EQ(f.fake->unregisterAllCalls, 1);
  EXPECT_EQ(f.fake->registered.size(), 5u);
  for (const HotKey& hk :
       {SettingsManager::defaultShowMainWindowHotkey(), SettingsManager::defaultOpenPopupCalendarHotkey(),
        SettingsManager::defaultScreenCaptureHotkey(), SettingsManager::defaultVoiceInputHotkey(),
        SettingsManager::defaultTextSelectionHotkey()})
    EXPECT_TRUE(f.fake->has(hk)) << hk.describe().toStdString();
  const auto stored = HotKey::fromJsonText(
      QString::fromStdString(f.store->values().at("showMainWindowHotkey").get<std::string>()));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->key.usageCode, 458778);
  EXPECT_EQ(stored->modifiers, (QList<HotKeyModifier>{HotKeyModifier::control, HotKeyModifier::alt}));

  ASSERT_TRUE(f.exitNow());
  EXPECT_TRUE(f.fake->registered.empty());
}

HotKey keys(char letter, QList<HotKeyModifier> modifiers) {
  return HotKey::make(PhysicalKey::keyboard(hid::letter(letter)), std::move(modifiers));
}
const QList<HotKeyModifier> kControlAlt{HotKeyModifier::control, HotKeyModifier::alt};
const QList<HotKeyModifier> kControlShift{HotKeyModifier::control, HotKeyModifier::shift};

std::optional<HotKey> storedHotKey(const Json& stored, const char* key) {
  if (!stored.contains(key)) return std::nullopt;
  return HotKey::fromJsonText(QString::fromStdString(stored.at(key).get<std::string>()));
}

TEST(Hotkeys, LinuxDefaultsUseControlAltAndLeaveControlShiftToOtherPrograms) {
  // Control+Shift+V is paste in every terminal, Control+Shift+S "Save As", Control+Shift+E
  // taken by several programs: every default sits on Control+Alt.
  struct Case {
    HotKey hotKey;
    char letter;
  };
  const Case cases[] = {{SettingsManager::defaultShowMainWindowHotkey(), 'W'},
                        {SettingsManager::defaultOpenPopupCalendarHotkey(), 'X'},
                        {SettingsManager::defaultScreenCaptureHotkey(), 'S'},
                        {SettingsManager::defaultVoiceInputHotkey(), 'V'},
                        {SettingsManager::defaultTextSelectionHotkey(), 'E'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    EXPECT_EQ(c.hotKey.key, PhysicalKey::keyboard(hid::letter(c.letter)));
    EXPECT_EQ(c.hotKey.modifiers, kControlAlt);
    EXPECT_EQ(c.hotKey.scope, HotKeyScope::system);
  }
  HotkeyFixture f;
  f.initNow();
  for (const char* key : {"screenCaptureHotkey", "voiceInputHotkey", "textSelectionHotkey"}) {
    const auto stored = storedHotKey(f.store->values(), key);
    ASSERT_TRUE(stored) << key;
    EXPECT_EQ(stored->modifiers, kControlAlt) << key;
  }
  for (char letter : {'S', 'V', 'E'}) EXPECT_FALSE(f.fake->has(keys(letter, kControlShift))) << letter;
}

TEST(Hotkeys, AnUnchangedFormerDefaultMovesAndTheUsersOwnChoiceStays) {
  const HotKey formerCapture = SettingsManager::formerDefaultScreenCaptureHotkey();
  ASSERT_EQ(formerCapture.modifiers, kControlShift);
  HotKey capture = formerCapture;
  capture.identifier = "capture-id";
  const HotKey mine = keys('P', kControlShift);  // recorded by the user
  HotKey text = SettingsManager::formerDefaultTextSelectionHotkey();
  HotkeyFixture f(Json{{"screenCaptureHotkey", capture.toJsonText().toStdString()},
                       {"voiceInputHotkey", mine.toJsonText().toStdString()},
                       {"textSelectionHotkey", text.toJsonText().toStdString()},
                       {"textSelectionHotkeyEnabled", false}});
  f.initNow();
  auto& s = f.settings();
  EXPECT_EQ(s.screenCaptureHotkey().key, SettingsManager::defaultScreenCaptureHotkey().key);
  EXPECT_EQ(s.screenCaptureHotkey().modifiers, kControlAlt);
  EXPECT_EQ(s.screenCaptureHotkey().identifier, "capture-id");
  EXPECT_EQ(s.voiceInputHotkey(), mine);
  EXPECT_EQ(s.textSelectionHotkey().modifiers, kControlAlt);
  EXPECT_FALSE(s.get(Setting::textSelectionHotkeyEnabled)) << "a switched-off hotkey moves and stays off";
  EXPECT_TRUE(f.fake->has(keys('S', kControlAlt)));
  EXPECT_TRUE(f.fake->has(mine));
  EXPECT_FALSE(f.fake->has(keys('E', kControlAlt)));

  // Stored at start-up, not only at the next change.
  EXPECT_EQ(storedHotKey(f.store->values(), "screenCaptureHotkey")->modifiers, kControlAlt);
  EXPECT_EQ(f.store->values().at("linuxHotkeyDefaultsApplied"), true);

  // Once moved, Control+Shift+S recorded by the user is theirs and survives a restart.
  f.hotkeys().setScreenCaptureHotkey(formerCapture);
  f.writesOfOneSave();
  HotkeyFixture restarted(f.store->values());
  restarted.initNow();
  EXPECT_EQ(restarted.settings().screenCaptureHotkey(), formerCapture);
  EXPECT_TRUE(restarted.fake->has(formerCapture));
}

TEST(Hotkeys, ARefusedGrabIsShownBesideItsHotkeyAndLoggedOnce) {
  HotkeyFixture f;
  StdoutCapture log;
  const qint64 changesBefore = f.hotkeys().hotkeyStatusChanges.value();
  f.initNow({keys('V', kControlAlt)});  // another program holds Control+Alt+V
  auto& s = f.settings();
  const QString refusal = "Control+Alt+V 已被其他程序占用";
  EXPECT_EQ(f.hotkeys().hotkeyStatus(AppHotkey::voiceInput), (HotkeyStatus{HotkeyStatus::State::failed, refusal}));
  for (AppHotkey other : {AppHotkey::showMainWindow, AppHotkey::openPopupCalendar, AppHotkey::screenCapture,
                          AppHotkey::textSelection})
    EXPECT_EQ(f.hotkeys().hotkeyStatus(other).state, HotkeyStatus::State::registered) << int(other);
  EXPECT_EQ(f.fake->registered.size(), 4u) << "the others still work";
  EXPECT_GT(f.hotkeys().hotkeyStatusChanges.value(), changesBefore);

  // Trying the same combination again refuses again, without another line.
  f.hotkeys().setVoiceInputHotkey(s.voiceInputHotkey());
  EXPECT_EQ(f.hotkeys().hotkeyStatus(AppHotkey::voiceInput).state, HotkeyStatus::State::failed);
  EXPECT_EQ(log.count("语音快捷键注册失败: " + refusal), 1) << log.text().toStdString();

  // Another combination registers and the refusal goes; clearing shows the hotkey off.
  f.hotkeys().setVoiceInputHotkey(keys('B', kControlAlt));
  EXPECT_EQ(f.hotkeys().hotkeyStatus(AppHotkey::voiceInput), (HotkeyStatus{HotkeyStatus::State::registered, {}}));
  f.hotkeys().clearVoiceInputHotkey();
  EXPECT_EQ(f.hotkeys().hotkeyStatus(AppHotkey::voiceInput).state, HotkeyStatus::State::off);
  f.hotkeys().clearShowMainWindowHotkey();
  EXPECT_EQ(f.hotkeys().hotkeyStatus(AppHotkey::showMainWindow).state, HotkeyStatus::State::off);
}

TEST(Hotkeys, UnderWaylandEveryHotkeyShowsUnavailable) {
  QProcessEnvironment env;
  env.insert("WAYLAND_DISPLAY", "wayland-0");
  const QString reason = SystemHotkeys::unavailableReasonFor("wayland", env);
  ASSERT_FALSE(reason.isEmpty());
  SettingsFixture f;
  StdoutCapture log;
  f.hotkeys().setSystemHotkeys(std::make_unique<NoSystemHotkeys>(reason));
  ASSERT_TRUE(f.startUp());
  for (int i = 0; i < kAppHotkeyCount; ++i)
    EXPECT_EQ(f.hotkeys().hotkeyStatus(AppHotkey(i)), (HotkeyStatus{HotkeyStatus::State::unavailable, reason})) << i;
  // One line says why; no hotkey is reported as refused.
  EXPECT_EQ(log.count("系统快捷键不可用"), 1) << log.text().toStdString();
  EXPECT_EQ(log.count("注册失败"), 0) << log.text().toStdString();
}

TEST(Hotkeys, ClearingTheWindowHotkeyRemovesItsKeyAndStartUpRestoresIt) {
  HotkeyFixture f;
  f.initNow();
  f.hotkeys().clearShowMainWindowHotkey();
  EXPECT_FALSE(f.fake->has(SettingsManager::defaultShowMainWindowHotkey()));
  ASSERT_TRUE(waitUntil([&] { return !f.store->values().contains("showMainWindowHotkey"); }));

  HotkeyFixture next(f.store->values());
  next.initNow();
  EXPECT_TRUE(next.store->values().contains("showMainWindowHotkey"));
  EXPECT_TRUE(next.fake->has(SettingsManager::defaultShowMainWindowHotkey()));
}

TEST(Hotkeys, ClearedAssistantHotkeyStaysOffUntilANewOneIsRecorded) {
  HotkeyFixture f;
  f.initNow();
  f.hotkeys().clearScreenCaptureHotkey();
  EXPECT_FALSE(f.settings().get(Setting::screenCaptureHotkeyEnabled));
  EXPECT_FALSE(f.fake->has(SettingsManager::defaultScreenCaptureHotkey()));
  f.writesOfOneSave();

  HotkeyFixture restarted(f.store->values());
  restarted.initNow();
  EXPECT_EQ(restarted.fake->registered.size(), 4u);

  const HotKey p = HotKey::make(PhysicalKey::keyboard(hid::letter('P')), {HotKeyModifier::control, HotKeyModifier::shift});
  restarted.hotkeys().setScreenCaptureHotkey(p);
  EXPECT_TRUE(restarted.settings().get(Setting::screenCaptureHotkeyEnabled));
  EXPECT_TRUE(restarted.fake->has(p));
  restarted.writesOfOneSave();

  HotkeyFixture again(restarted.store->values());
  again.initNow();
  EXPECT_TRUE(again.fake->has(p));
  EXPECT_EQ(again.fake->registered.size(), 5u);
}

TEST(Hotkeys, AssistantHotkeysDoNothingWhileTheAssistantIsOff) {
  HotkeyFixture f;
  f.initNow();
  f.engine.get<RemoteConfigManager>().setConfig(Json{{"ai_enabled", false}});
  int done = 0;
  f.hotkeys().onVoiceInputHotkey([&] { ++done; });
  f.hotkeys().onTextSelectionHotkey([&] { ++done; });
  f.hotkeys().onScreenCaptureHotkey([&] { ++done; });
  ASSERT_TRUE(waitUntil([&] { return done == 3; }));
  EXPECT_FALSE(f.engine.get<AiFloatingButton>().isPopoverOpen());

  f.engine.get<RemoteConfigManager>().setConfig(Json::object());
  bool voice = false;
  f.hotkeys().onVoiceInputHotkey([&] { voice = true; });
  ASSERT_TRUE(waitUntil([&] { return voice; }));
  EXPECT_TRUE(f.engine.get<AiFloatingButton>().voiceInputRequested());
}

// A main window that cannot be brought forward for the assistant is logged
// under the hotkey's own failure text, and the assistant still opens.
TEST(Hotkeys, AWindowThatCannotBeFocusedIsLoggedUnderTheHotkeysFailure) {
  HotkeyFixture f;
  f.initNow();
  MethodChannel host(QStringLiteral("window_manager"));
  MethodChannel::link(f.engine.channel(host.name()), host);
  host.setMethodCallHandler([](const QString& method, const Json&, Reply reply) {
    reply(method == QLatin1String("focus") ? CallResult::failure(QStringLiteral("no window")) : CallResult::success());
  });
  StdoutCapture log;
  bool voice = false;
  f.hotkeys().onVoiceInputHotkey([&] { voice = true; });
  ASSERT_TRUE(waitUntil([&] { return voice; }));
  EXPECT_TRUE(log.text().contains(QStringLiteral("语音快捷键处理失败: no window"))) << log.text().toStdString();
  EXPECT_TRUE(f.engine.get<AiFloatingButton>().voiceInputRequested());
}

TEST(Hotkeys, PressingAHotkeyRunsItsHandler) {
  HotkeyFixture f;
  f.initNow();
  int opened = 0;
  f.hotkeys().openMainWindowCallback = [&](GlobalHotkeys::Done done) {
    ++opened;
    done();
  };
  for (auto& [id, entry] : f.fake->registered)
    if (entry.first.key == SettingsManager::defaultShowMainWindowHotkey().key) entry.second();
  EXPECT_EQ(opened, 1);
}

// ---- Desktop switches ---------------------------------------------------------------------------

TEST(DesktopSwitches, TrayOffWhileTheDockIsHiddenShowsTheDockAgain) {
  WindowMessenger messenger;
  auto store = std::make_shared<MemoryPreferencesStore>();
  Engine engine(Engine::Options{.kind = EngineKind::main, .windowId = "main", .preferences = store,
                                .messenger = &messenger});
  MethodChannel host("tavuri/window_control");
  MethodChannel::link(engine.channel(host.name()), host);
  QList<Json> calls;
  host.setMethodCallHandler([&](const QString& method, const Json& args, Reply reply) {
    calls << Json{{"method", method.toStdString()}, {"args", args}};
    reply(CallResult::success());
  });
  auto& s = engine.get<SettingsManager>();
  auto& switches = engine.get<DesktopSwitches>();
  bool done = false;
  switches.setShowDockIcon(false, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(store->values().at("showDockIcon"), false);
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].at("args"), (Json{{"visible", false}}));

  bool toggled = false;
  switches.trayToggleHandler = [&](bool enabled, DesktopSwitches::Done d) {
    toggled = !enabled;
    d();
  };
  done = false;
  switches.setEnableTrayIcon(false, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_TRUE(toggled);
  EXPECT_TRUE(s.showDockIcon());
  EXPECT_EQ(store->values().at("showDockIcon"), true);
  EXPECT_EQ(store->values().at("enableTrayIcon"), false);
  ASSERT_TRUE(waitUntil([&] { return calls.size() == 2; }));
  EXPECT_EQ(calls[1].at("args"), (Json{{"visible", true}}));
}

TEST(DesktopSwitches, TrayOnWithoutAHandlerCreatesThePopupHidden) {
  WindowMessenger messenger;
  QStringList created;
  messenger.setWindowCreator([&](const QString& args, bool hidden) {
    created << args;
    EXPECT_TRUE(hidden);
  });
  Engine engine(Engine::Options{.kind = EngineKind::main, .windowId = "main", .messenger = &messenger});
  auto& switches = engine.get<DesktopSwitches>();
  bool done = false;
  switches.setEnableTrayIcon(true, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  ASSERT_EQ(created.size(), 1);
  EXPECT_EQ(json::parse(created[0]).value(), (Json{{"type", "almanac_popup"}, {"x", nullptr}, {"y", nullptr}}));

  // With a popup window present, it is told instead.
  Engine popup(Engine::Options{.kind = EngineKind::almanacPopup, .windowId = "popup", .messenger = &messenger});
  Json told;
  popup.setWindowMessageHandler([&](const QString&, const QString& method, const Json& args, Reply reply) {
    if (method == "setTrayIconEnabled") told = args;
    reply(CallResult::success());
  });
  EXPECT_EQ(switches._findTrayPopupController(), "popup");
  done = false;
  switches.setEnableTrayIcon(false, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(told, (Json{{"enabled", false}}));
  EXPECT_EQ(created.size(), 1);
}

TEST(DesktopSwitches, LaunchAtStartupWritesTheAutostartEntry) {
  QTemporaryDir dir;
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
  SettingsFixture f;
  auto& s = f.settings();
  auto& switches = f.engine.get<DesktopSwitches>();
  QString error = "pending";
  switches.setLaunchAtStartup(true, [&](const QString& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error != "pending"; }));
  EXPECT_TRUE(error.isEmpty());
  const QString entry = dir.path() + "/autostart/cn.morvane.tavurion.desktop";
  EXPECT_TRUE(QFile::exists(entry));
  EXPECT_TRUE(s.launchAtStartup());
  EXPECT_TRUE(s.hasPendingSave());
  error = "pending";
  switches.setLaunchAtStartup(false, [&](const QString& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error != "pending"; }));
  EXPECT_FALSE(QFile::exists(entry));
  qputenv("XDG_CONFIG_HOME", oldConfig);
}

}  // namespace
