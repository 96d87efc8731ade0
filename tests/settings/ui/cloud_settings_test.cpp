#include "app/shell_screens.h"
#include "app/shell_test_support.h"
#include "app/theme/theme_provider.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/styled_tab_bar.h"
#include "common/ui/ui_test_support.h"
#include "platform/json_file_preferences_store.h"
#include "platform/system_hotkeys.h"
#include "settings/global_hotkeys.h"
#include "remote_config/remote_config_manager.h"
#include "settings/cloud_sync_status_port.h"
#include "settings/ui/cloud_sync_settings_page.h"
#include "settings/ui/integration_import_page.h"
#include "settings/ui/notification_settings_widget.h"
#include "common/ui/setting_rows.h"
#include "settings/ui/settings_page.h"
#include "support/maker_services/account.h"
#include "todo/account/todo_account_manager.h"
#include "user/ui/account_panel_kit.h"
#include "user/ui/bind_account_panel.h"
#include "user/user_manager.h"
#include "settings/user_settings_save_queue.h"
#include "wiring/settings_install.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// The binding panel opened over the window of `widget`, if any.
BindAccountPanel* findBindPanelOf(QWidget* widget) { return widget->window()->findChild<BindAccountPanel*>(); }

// A main engine with the settings installed, a notification section in a window,
// and (when asked) a signed-in user of the loopback account service.
struct ChannelsFixture : ShellFixture {
  explicit ChannelsFixture(bool signedIn = true) {
    engine.get<SettingsManager>().loadFromPrefs();
    installSettings(engine);
    bool ready = false;
    engine.get<TodoAccountManager>().init([&](const QString&) { ready = true; });
    EXPECT_TRUE(waitUntil([&] { return ready; }));
    auto& users = engine.get<UserManager>();
    users.setConfig({service.baseUrl(), {}});
    if (signedIn) {
      users.currentUser = UserInfo{.id = 7, .nickName = QStringLiteral("小林"), .email = QStringLiteral("a@example.org")};
      users.token = QStringLiteral("tk-valid");
      users.userSettings = UserRemoteSettings::fromJson(service.settings);
      users.notificationTargets = UserNotificationTargets::fromJson(service.notificationTargets);
    }
    window.resize(720, 900);
    section = new NotificationSettingsWidget(engine, false, &window);
    section->resize(window.size());
    window.show();
    drainEvents(50);
  }
  QString toast() { return engine.get<AdaptiveOperationFeedback>().currentMessage(); }
  void waitIdle() {
    EXPECT_TRUE(waitUntil([&] { return !engine.get<UserSettingsSaveQueue>().isSaving(); }, 20000));
    drainEvents(20);
  }

  AccountServiceEmulator service;
  QWidget window;
  NotificationSettingsWidget* section = nullptr;
};

TEST(CloudChannels, SavedMessageNamesWhatWasSent) {
  using W = NotificationSettingsWidget;
  EXPECT_EQ(W::_cloudSettingSavedMessage(true, std::nullopt, std::nullopt), "应用通知设置已保存");
  EXPECT_EQ(W::_cloudSettingSavedMessage(std::nullopt, std::nullopt, false), "微信通知设置已保存");
  EXPECT_EQ(W::_cloudSettingSavedMessage(false, true, true), "应用通知、邮件通知、微信通知设置已保存");
  EXPECT_EQ(W::_cloudSettingSavedMessage(std::nullopt, std::nullopt, std::nullopt), "云端设置已保存");
}

TEST(CloudChannels, SignedOutOnlyTheLocalSettingChanges) {
  ChannelsFixture f(false);
  auto& s = f.engine.get<SettingsManager>();
  // Nobody can sign in yet: switching a channel on ends with the reason.
  bool done = false;
  f.section->emailSwitch()->toggle();
  ASSERT_TRUE(waitUntil([&] { return f.toast() == "登录后才能开启邮件通知"; }));
  EXPECT_FALSE(f.section->emailNotify());
  EXPECT_FALSE(s.get(Setting::enableEmailNotifications));
  EXPECT_EQ(f.section->emailSwitch()->value(), std::optional<bool>(false));
  f.section->setWeixinNotify(true, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(f.toast(), "登录后才能开启微信通知");
  EXPECT_EQ(f.section->weixinCreateCard(), nullptr);

  // Off needs no account: stored here, nothing sent, no message.
  s.set(Setting::enableWeChatNotifications, true);
  NotificationSettingsWidget again(f.engine, false, &f.window);
  f.engine.get<AdaptiveOperationFeedback>().dismiss();
  done = false;
  again.setWeixinNotify(false, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  drainEvents(50);
  EXPECT_FALSE(s.get(Setting::enableWeChatNotifications));
  EXPECT_TRUE(f.toast().isEmpty());
  EXPECT_TRUE(f.service.requests().isEmpty());
}

TEST(CloudChannels, SwitchingOnSendsOnlyThatFlag) {
  ChannelsFixture f;
  f.section->emailSwitch()->toggle();
  f.waitIdle();
  EXPECT_TRUE(f.engine.get<SettingsManager>().get(Setting::enableEmailNotifications));
  ASSERT_EQ(f.service.settingsBodies().size(), 1);
  EXPECT_EQ(f.service.settingsBodies()[0], Json({{"email_notify", 1}}));
  EXPECT_EQ(f.toast(), "邮件通知设置已保存");
  EXPECT_EQ(f.engine.get<UserManager>().userSettings->emailNotify, 1);
}

TEST(CloudChannels, AChangeDuringASaveIsSentAfterItWithTheLatestValue) {
  ChannelsFixture f;
  auto& s = f.engine.get<SettingsManager>();
  s.set(Setting::enableEmailNotifications, true);
  s.set(Setting::enableWeChatNotifications, true);
  f.service.settings["email_notify"] = 1;
  f.service.settings["weixin_notify"] = 1;
  f.service.notificationTargets["weixin_mp_subscribed"] = true;
  f.engine.get<UserManager>().userSettings = UserRemoteSettings::fromJson(f.service.settings);
  f.engine.get<UserManager>().notificationTargets = UserNotificationTargets::fromJson(f.service.notificationTargets);
  NotificationSettingsWidget section(f.engine, false, &f.window);
  f.service.delayMs = 400;
  bool settled = false;
  section.setEmailNotify(false);                                // sent at once
  section.setWeixinNotify(false);                               // waits
  section.setWeixinNotify(true, [&] { settled = true; });       // replaces the waiting value
  ASSERT_TRUE(waitUntil([&] { return settled; }));
  section.setWeixinNotify(false);                               // the latest value wins
  EXPECT_TRUE(section.cloudSaving());
  f.waitIdle();
  const QList<Json> bodies = f.service.settingsBodies();
  ASSERT_EQ(bodies.size(), 2) << "one save running, one queued";
  EXPECT_EQ(bodies[0], Json({{"email_notify", 0}}));
  EXPECT_EQ(bodies[1], Json({{"weixin_notify", 0}}));
  EXPECT_FALSE(s.get(Setting::enableEmailNotifications));
  EXPECT_FALSE(s.get(Setting::enableWeChatNotifications));
  EXPECT_EQ(f.service.settings["weixin_notify"], 0);
  EXPECT_FALSE(section.weixinNotify());
}

TEST(CloudChannels, ARefusedSavePutsTheSwitchBackToTheServiceValue) {
  ChannelsFixture f;
  f.service.refuse = QStringLiteral("服务繁忙");
  f.section->emailSwitch()->toggle();
  EXPECT_TRUE(f.section->emailNotify()) << "the switch follows the tap at once";
  f.waitIdle();
  EXPECT_EQ(f.toast(), "保存云端设置失败: 服务繁忙");
  EXPECT_FALSE(f.section->emailNotify());
  EXPECT_EQ(f.section->emailSwitch()->value(), std::optional<bool>(false));
  EXPECT_FALSE(f.engine.get<SettingsManager>().get(Setting::enableEmailNotifications));

  // An expired token: the same, and the session ends.
  f.service.refuse.reset();
  f.service.revokeToken("tk-valid");
  f.section->emailSwitch()->toggle();
  f.waitIdle();
  EXPECT_TRUE(f.toast().startsWith("保存云端设置失败: ")) << f.toast().toStdString();
  EXPECT_FALSE(f.section->emailNotify());
  EXPECT_TRUE(f.engine.get<UserManager>().isSessionExpired);
}

TEST(CloudChannels, UnboundChannelsEndWithTheirMessage) {
  ChannelsFixture f;
  auto& users = f.engine.get<UserManager>();
  users.notificationTargets = UserNotificationTargets{};  // the targets win over the record's address
  bool done = false;
  f.section->setEmailNotify(true, [&] { done = true; });
  // The e-mail binding is offered first; closing it without binding ends with the message.
  BindAccountPanel* bind = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (bind = findBindPanelOf(f.section)) != nullptr; }));
  EXPECT_EQ(bind->kind(), BindAccountPanel::Kind::email);
  EXPECT_EQ(f.toast(), "请先绑定邮箱");
  account_ui::closePanel(bind);
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(f.toast(), "绑定邮箱后才能开启邮件通知");
  EXPECT_FALSE(f.section->emailNotify());
  done = false;
  f.section->setWeixinNotify(true, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(f.toast(), "完成微信绑定后再开启微信通知");
  EXPECT_FALSE(f.section->weixinNotify());
  EXPECT_TRUE(f.service.requests().isEmpty());
}

TEST(CloudChannels, WeixinOnAsksForTheFollowThenShowsTheQuickCreateCard) {
  ChannelsFixture f;
  bool done = false;
  f.section->setWeixinNotify(true, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return f.section->subscribeDialog() != nullptr; }));
  QWidget* dialog = f.section->subscribeDialog();
  auto* followed = dialog->findChild<QPushButton*>(QStringLiteral("subscribe_followed"));
  ASSERT_NE(followed, nullptr);
  followed->click();  // not followed yet: the dialog stays
  ASSERT_TRUE(waitUntil([&] { return f.toast() == "暂未检测到公众号关注状态，请关注后再试"; }, 20000));
  EXPECT_TRUE(f.section->subscribeDialog());
  EXPECT_FALSE(done);
  f.service.subscribed = true;
  followed->click();
  ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
  f.waitIdle();
  EXPECT_TRUE(f.section->weixinNotify());
  EXPECT_TRUE(f.engine.get<SettingsManager>().get(Setting::enableWeChatNotifications));
  EXPECT_EQ(f.service.settingsBodies().last(), Json({{"weixin_notify", 1}}));
  ASSERT_NE(f.section->weixinCreateCard(), nullptr);

  // "稍后再说" ends with the reason and the switch off.
  ChannelsFixture g;
  done = false;
  g.section->setWeixinNotify(true, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return g.section->subscribeDialog() != nullptr; }));
  g.section->subscribeDialog()->findChild<QPushButton*>(QStringLiteral("subscribe_later"))->click();
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(g.toast(), "关注公众号后才能开启微信通知");
  EXPECT_FALSE(g.section->weixinNotify());
}

TEST(CloudChannels, QuickCreateChoicesSendOnlyTheirKeys) {
  ChannelsFixture f;
  auto& s = f.engine.get<SettingsManager>();
  s.set(Setting::enableWeChatNotifications, true);
  f.service.settings["weixin_create_todo_priority"] = 7;  // out of range: shown as none
  f.engine.get<UserManager>().userSettings = UserRemoteSettings::fromJson(f.service.settings);
  NotificationSettingsWidget section(f.engine, false, &f.window);
  ASSERT_NE(section.weixinCreateCard(), nullptr);
  auto* priority = section.weixinCreateCard()->findChild<OvPickerButton*>(QStringLiteral("weixin_priority_picker"));
  ASSERT_NE(priority, nullptr);
  EXPECT_EQ(priority->label(), "无");

  section.chooseWeixinPriority(QStringLiteral("3"));
  f.waitIdle();
  EXPECT_EQ(f.toast(), "公众号默认值已保存");
  EXPECT_EQ(f.service.settingsBodies().last(), Json({{"weixin_create_todo_priority", 3}}));
  priority = section.weixinCreateCard()->findChild<OvPickerButton*>(QStringLiteral("weixin_priority_picker"));
  EXPECT_EQ(priority->label(), "高") << "the picker shows what the service accepted";

  const QList<TodoListItem> lists = f.engine.get<TodoAccountManager>().getAllLists();
  ASSERT_FALSE(lists.isEmpty());
  section.chooseWeixinTodoList(QStringLiteral("local:") + lists.first().id);
  f.waitIdle();
  EXPECT_EQ(f.service.settingsBodies().last(),
            Json({{"weixin_create_todo_list_remote_id", 0}, {"weixin_create_todo_list_name", lists.first().name.toStdString()}}));
  section.chooseWeixinEventCategory(QStringLiteral("remote:x"));
  f.waitIdle();
  EXPECT_EQ(f.service.settingsBodies().last(), Json({{"weixin_create_event_category_remote_id", 0}}));

  f.service.refuse = QStringLiteral("分类不存在");
  section.chooseWeixinEventCategory(QStringLiteral("remote:55"));
  f.waitIdle();
  EXPECT_EQ(f.toast(), "保存公众号默认值失败: 分类不存在");

  // Signed out: nothing is sent.
  f.engine.get<UserManager>().token.reset();
  const auto sent = f.service.requests().size();
  section.chooseWeixinPriority(QStringLiteral("1"));
  ASSERT_TRUE(waitUntil([&] { return f.toast() == "登录后才能设置公众号创建默认值"; }));
  EXPECT_EQ(f.service.requests().size(), sent);
}

TEST(CloudChannels, Screenshots) {
  for (bool dark : {false, true}) {
    ChannelsFixture f;
    f.engine.get<ThemeProvider>().setChoice(dark ? 2 : 1, QStringLiteral("default"));
    f.engine.get<SettingsManager>().set(Setting::enableWeChatNotifications, true);
    f.engine.get<SettingsManager>().set(Setting::enableEmailNotifications, true);
    const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
    const ColorScheme& s = f.engine.get<ThemeProvider>().theme().scheme;
    NotificationSettingsWidget section(f.engine, false, &f.window);
    section.resize(460, 1000);
    section.show();
    drainEvents(120);
    saveScreenshot(&section, QStringLiteral("settings_cloud_channels") + suffix, s.surface);
    f.engine.get<SettingsManager>().set(Setting::enableWeChatNotifications, false);
    NotificationSettingsWidget ask(f.engine, false, &f.window);
    ask.setWeixinNotify(true);
    ASSERT_TRUE(waitUntil([&] { return ask.subscribeDialog() != nullptr; }));
    drainEvents(120);
    QWidget* dialog = ask.subscribeDialog();
    if (auto* modal = qobject_cast<OvModalDialog*>(dialog); modal && modal->card())
      saveScreenshot(modal->card(), QStringLiteral("settings_weixin_follow_dialog") + suffix, s.surface);
  }
}

// ---- Cloud sync -------------------------------------------------------------------------------

TEST(CloudSyncSettings, StatusTable) {
  using P = CloudSyncSettingsPage;
  const struct {
    bool device, any, signedIn;
    std::optional<SyncStatusGlobal> status;
    const char* title;
    const char* description;
    bool error;
  } cases[] = {
      {false, true, true, SyncStatusGlobal::allSynced, "云同步已暂停", "此设备云同步已暂停，本机更改会保留", false},
      {true, false, true, SyncStatusGlobal::allSynced, "云同步已暂停", "尚未选择同步内容", false},
      {true, true, false, SyncStatusGlobal::allSynced, "未登录", "登录后，已开启的内容会同步到当前账号", false},
      {true, true, true, SyncStatusGlobal::failed, "同步需要处理", "部分内容同步失败，本机记录已保留", true},
      {true, true, true, SyncStatusGlobal::syncing, "正在同步", "正在同步已开启的内容", false},
      {true, true, true, SyncStatusGlobal::paused, "已同步", "已开启的内容已同步", false},
      {true, true, true, SyncStatusGlobal::allSynced, "已同步", "已开启的内容已同步", false},
      // No sync engine: never "已同步".
      {true, true, true, std::nullopt, "云同步已暂停", "此设备云同步已暂停，本机更改会保留", false},
      {true, true, false, std::nullopt, "未登录", "登录后，已开启的内容会同步到当前账号", false},
  };
  for (const auto& c : cases) {
    const CloudSyncStatusCard card = P::statusCard(c.device, c.any, c.signedIn, c.status);
    EXPECT_EQ(card.title, QString::fromUtf8(c.title)) << c.title << " " << c.description;
    EXPECT_EQ(card.description, QString::fromUtf8(c.description)) << c.title;
    EXPECT_EQ(card.errorAccent, c.error) << c.title;
  }
}

struct CloudSyncFixture : ShellFixture {
  CloudSyncFixture() {
    engine.get<SettingsManager>().loadFromPrefs();
    installSettings(engine);
    window.resize(640, 900);
  }
  void signIn() {
    auto& users = engine.get<UserManager>();
    users.currentUser = UserInfo{.id = 7};
    users.token = QStringLiteral("tk");
    users.notifyAuthStateChanged();
  }
  QWidget window;
};

TEST(CloudSyncSettings, SignedOutWithoutAccountScreensTheSignInButtonIsOff) {
  CloudSyncFixture f;
  CloudSyncSettingsPage page(f.engine, false, true, &f.window);
  EXPECT_EQ(page.card().title, "未登录");
  EXPECT_EQ(page.actionButton()->text(), "登录账号");
  EXPECT_EQ(page.actionButton()->iconName(), "login") << "a sign-in icon before the label";
  EXPECT_FALSE(page.actionButton()->isEnabled()) << "no sign-in panel is installed";
  f.signIn();
  drainEvents(20);
  EXPECT_EQ(page.actionButton()->text(), "立即同步");
  EXPECT_EQ(page.actionButton()->iconName(), "sync") << "a sync icon once signed in";
  f.engine.get<UserManager>().currentUser.reset();
  f.engine.get<UserManager>().token.reset();
  f.engine.get<UserManager>().notifyAuthStateChanged();
  drainEvents(20);

  int opened = 0;
  f.engine.get<ShellScreens>().signIn = [&](QWidget*, std::function<void()> closed) {
    ++opened;
    closed();
  };
  CloudSyncSettingsPage withPanel(f.engine, false, true, &f.window);
  ASSERT_TRUE(withPanel.actionButton()->isEnabled());
  withPanel.actionButton()->click();
  EXPECT_EQ(opened, 1);
}

TEST(CloudSyncSettings, ModulesFollowTheDeviceSwitchAndSaveAtOnce) {
  CloudSyncFixture f;
  auto& s = f.engine.get<SettingsManager>();
  CloudSyncSettingsPage page(f.engine, false, true, &f.window);
  auto* device = page.findChild<SettingSwitchTile*>(QStringLiteral("cloud_sync_device"));
  auto* cycle = page.findChild<SettingSwitchTile*>(QStringLiteral("cloud_sync_module_cycle"));
  ASSERT_TRUE(device && cycle);
  EXPECT_TRUE(cycle->control()->isInteractive());
  EXPECT_EQ(cycle->control()->value(), std::optional<bool>(true)) << "a module never chosen counts as on";

  device->control()->toggle();
  EXPECT_FALSE(s.enableCloudSync());
  ASSERT_TRUE(waitUntil([&] { return f.store->getBool(QStringLiteral("enableCloudSync")) == false; }));
  drainEvents(20);
  EXPECT_EQ(page.card().title, "云同步已暂停");
  cycle = page.findChild<SettingSwitchTile*>(QStringLiteral("cloud_sync_module_cycle"));
  EXPECT_FALSE(cycle->control()->isInteractive()) << "shown, but not changeable while the device is off";
  EXPECT_FALSE(page.actionButton()->isEnabled());

  s.setEnableCloudSync(true);
  for (auto m : allCloudSyncModules) s.setCloudSyncModule(m, false);
  drainEvents(20);
  EXPECT_EQ(page.card().description, "尚未选择同步内容");
  EXPECT_FALSE(page.actionButton()->isEnabled());
  cycle = page.findChild<SettingSwitchTile*>(QStringLiteral("cloud_sync_module_cycle"));
  EXPECT_TRUE(cycle->control()->isInteractive());
}

// A main engine over a real preferences file that cannot be written yet: a
// folder stands where the file goes, as a full disk or a read-only home refuses
// the write. `unblock` takes the folder away, and writes land again.
struct UnwritablePreferencesFixture {
  UnwritablePreferencesFixture() {
    EXPECT_TRUE(QDir().mkpath(path));
    store = std::make_shared<JsonFilePreferencesStore>(path);
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .windowId = QStringLiteral("main"),
                                                      .dataDir = dir.path(), .preferences = store});
    engine->get<GlobalHotkeys>().setSystemHotkeys(std::make_unique<NoSystemHotkeys>(QStringLiteral("tests")));
    engine->get<ThemeProvider>().setAnimationsEnabled(false);
    engine->get<SettingsManager>().loadFromPrefs();
    installSettings(*engine);
    window.resize(640, 900);
  }
  void unblock() { EXPECT_TRUE(QDir(path).removeRecursively()); }
  // What the file holds (read as a later start would, without opening a second
  // store on the file the engine writes).
  [[nodiscard]] std::optional<bool> storedBool(const QString& key) const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const Json stored = Json::parse(file.readAll().toStdString(), nullptr, false);
    const auto it = stored.is_object() ? stored.find(json::toStd(key)) : stored.end();
    if (it == stored.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
  }

  QTemporaryDir dir;
  QString path = dir.filePath(QStringLiteral("config/preferences.json"));
  std::shared_ptr<JsonFilePreferencesStore> store;
  std::unique_ptr<Engine> engine;
  QWidget window;
};

TEST(CloudSyncSettings, AFailedSaveSaysSoAndTheNextSaveStoresTheChange) {
  UnwritablePreferencesFixture f;
  auto& s = f.engine->get<SettingsManager>();
  auto& feedback = f.engine->get<AdaptiveOperationFeedback>();
  auto page = std::make_unique<CloudSyncSettingsPage>(*f.engine, false, true, &f.window);
  auto* device = page->findChild<SettingSwitchTile*>(QStringLiteral("cloud_sync_device"));
  ASSERT_TRUE(device);
  ASSERT_TRUE(s.enableCloudSync());

  device->control()->toggle();
  ASSERT_TRUE(waitUntil([&] { return feedback.currentMessage() == "设置暂未保存，请重试"; }));
  // The change stays in force (the sync engine reads it before every push and
  // pull): the switch, the setting and the card all show it.
  EXPECT_FALSE(s.enableCloudSync());
  device = page->findChild<SettingSwitchTile*>(QStringLiteral("cloud_sync_device"));
  EXPECT_EQ(device->control()->value(), std::optional<bool>(false));
  EXPECT_EQ(page->card().title, "云同步已暂停");

  // Once the file can be written, the next save stores it with every other setting.
  f.unblock();
  feedback.dismiss();
  std::optional<bool> saved;
  s.saveToPrefsReporting([&](bool ok) { saved = ok; });
  ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
  EXPECT_EQ(saved, true);
  EXPECT_EQ(f.storedBool(QStringLiteral("enableCloudSync")), std::optional<bool>(false));

  // Switched back on from the page: saved, and nothing to say.
  device = page->findChild<SettingSwitchTile*>(QStringLiteral("cloud_sync_device"));
  device->control()->toggle();
  EXPECT_TRUE(s.enableCloudSync());
  ASSERT_TRUE(waitUntil([&] { return f.storedBool(QStringLiteral("enableCloudSync")) == std::optional<bool>(true); }));
  drainEvents(50);
  EXPECT_TRUE(feedback.currentMessage().isEmpty()) << feedback.currentMessage().toStdString();
}

TEST(CloudSyncSettings, AFailedSaveAfterThePageClosedSaysNothing) {
  UnwritablePreferencesFixture f;
  auto& feedback = f.engine->get<AdaptiveOperationFeedback>();
  auto page = std::make_unique<CloudSyncSettingsPage>(*f.engine, false, true, &f.window);
  page->findChild<SettingSwitchTile*>(QStringLiteral("cloud_sync_device"))->control()->toggle();
  page.reset();
  bool answered = false;
  f.engine->get<SettingsManager>().saveToPrefsReporting([&](bool saved) {
    EXPECT_FALSE(saved);
    answered = true;
  });
  ASSERT_TRUE(waitUntil([&] { return answered; }));
  drainEvents(20);
  EXPECT_TRUE(feedback.currentMessage().isEmpty()) << feedback.currentMessage().toStdString();
}

TEST(CloudSyncSettings, ManualSyncThroughThePort) {
  CloudSyncFixture f;
  auto& port = f.engine.get<CloudSyncStatusPort>();
  f.signIn();
  {
    // Signed in, but no sync engine: nothing claims to be synced and nothing can start.
    CloudSyncSettingsPage page(f.engine, false, true, &f.window);
    EXPECT_EQ(page.card().title, "云同步已暂停");
    EXPECT_EQ(page.actionButton()->text(), "立即同步");
    EXPECT_FALSE(page.actionButton()->isEnabled());
  }
  SyncStatusGlobal status = SyncStatusGlobal::allSynced;
  std::function<void(std::optional<QString>)> finish;
  port.globalSyncStatus = [&] { return status; };
  port.syncAllManual = [&](std::function<void(std::optional<QString>)> done) { finish = std::move(done); };
  CloudSyncSettingsPage page(f.engine, false, true, &f.window);
  EXPECT_EQ(page.card().title, "已同步");
  ASSERT_TRUE(page.actionButton()->isEnabled());
  page.actionButton()->click();
  EXPECT_EQ(page.actionButton()->text(), "同步中…");
  EXPECT_FALSE(page.actionButton()->isEnabled());
  status = SyncStatusGlobal::failed;
  port.changed.increment();
  drainEvents(20);
  EXPECT_EQ(page.card().title, "同步需要处理");
  EXPECT_EQ(page.actionButton()->text(), "同步中…");
  ASSERT_TRUE(finish);
  finish(QStringLiteral("boom"));
  EXPECT_EQ(f.engine.get<AdaptiveOperationFeedback>().currentMessage(), "同步暂未完成，请稍后重试");
  EXPECT_EQ(page.actionButton()->text(), "立即同步");
  EXPECT_TRUE(page.actionButton()->isEnabled());
  port.globalSyncStatus = nullptr;
  port.syncAllManual = nullptr;
}

TEST(CloudSyncSettings, ShellListsItSecondAndOpensItAtItsIndex) {
  CloudSyncFixture f;
  f.engine.get<RemoteConfigManager>().setConfig(Json{{"ai_enabled", false}});
  const QStringList names = SettingsPage::sectionNames(false);
  EXPECT_EQ(names.indexOf(QStringLiteral("云同步")), 12);
  EXPECT_EQ(SettingsPage::displayOrder(false).value(1), 12);
  EXPECT_EQ(SettingsPage::displayOrder(true).value(1), 13);
  SettingsPage page(f.engine, 12, &f.window);
  page.resize(640, 560);
  EXPECT_NE(qobject_cast<CloudSyncSettingsPage*>(page.currentSection()), nullptr);
}

TEST(CloudSyncSettings, OpenerPushesAPageWhenNarrowAndOpensADialogOtherwise) {
  EXPECT_EQ(cloudSyncSettingsDialogSize(600), QSize(560, 552));
  EXPECT_EQ(cloudSyncSettingsDialogSize(900), QSize(560, 700));
  for (int width : {639, 640}) {
    CloudSyncFixture f;
    QWidget window;
    window.resize(width, 800);
    auto* root = new QWidget;
    auto* nav = new OvNavigator(root, &window);
    nav->resize(window.size());
    window.show();
    drainEvents(20);
    bool closed = false;
    openCloudSyncSettings(f.engine, root, [&] { closed = true; });
    drainEvents(50);
    auto* dialog = window.findChild<OvModalDialog*>(QStringLiteral("cloud_sync_settings_dialog"));
    if (width == 639) {
      EXPECT_EQ(dialog, nullptr);
      auto* page = nav->findChild<CloudSyncSettingsPage*>();
      ASSERT_NE(page, nullptr);
      nav->pop();
      ASSERT_TRUE(waitUntil([&] { return closed; }));
    } else {
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->card()->size(), QSize(560, 700));
      auto* close = dialog->findChild<QWidget*>(QStringLiteral("cloud_sync_close"));
      ASSERT_NE(close, nullptr);
      dialog->closeWith(std::nullopt);
      ASSERT_TRUE(waitUntil([&] { return closed; }));
    }
  }
}

// Opened from a popover (the sync-status panel's settings button), the page is
// laid out for the window the dialog opens over, not for the popover's own small window.
TEST(CloudSyncSettings, OpenedFromAPopoverItIsSizedForTheMainWindow) {
  CloudSyncFixture f;
  QWidget window;
  window.resize(1024, 768);
  window.show();
  auto* popover = new QWidget(&window, Qt::Popup);
  popover->resize(400, 520);
  auto* button = new QWidget(popover);
  button->resize(32, 32);
  popover->show();
  drainEvents(20);
  ASSERT_EQ(button->window(), popover);
  openCloudSyncSettings(f.engine, button);
  drainEvents(50);
  auto* dialog = window.findChild<OvModalDialog*>(QStringLiteral("cloud_sync_settings_dialog"));
  ASSERT_NE(dialog, nullptr) << "a dialog over the main window, not the phone page";
  EXPECT_EQ(dialog->card()->size(), QSize(560, 700)) << "min(700, 768 - 48), not the popover's height";
  dialog->closeWith(std::nullopt);
  drainEvents(20);
}

TEST(LinkedAccountsTab, ShowsTheProviderListOrSaysItComesLater) {
  CloudSyncFixture f;
  {
    IntegrationImportPage page(f.engine, {}, &f.window);
    EXPECT_EQ(page.tabs().first(), "关联账号");
    EXPECT_EQ(page.tabController()->index(), 0);
    auto* line = page.findChild<QLabel*>(QStringLiteral("linked_accounts_later"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->text().contains("后续版本"));
  }
  int made = 0;
  IntegrationImportPage page(f.engine, [&]() -> QWidget* {
    ++made;
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("provider_list"));
    return list;
  }, &f.window);
  EXPECT_EQ(made, 1);
  EXPECT_NE(page.findChild<QWidget*>(QStringLiteral("provider_list")), nullptr);
  EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("linked_accounts_later")), nullptr);

  // The settings take the list from the tool the external calendar clients register.
  ShellScreens::Tool tool;
  tool.id = QStringLiteral("linked_accounts");
  tool.page = [](const std::optional<DateTime>&, std::optional<int>) -> QWidget* {
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("registered_provider_list"));
    return list;
  };
  f.engine.get<ShellScreens>().tools << tool;
  std::unique_ptr<QWidget> settings(f.engine.get<ShellScreens>().settingsPage(
      int(SettingsPage::sectionNames(true).indexOf(QStringLiteral("关联与导入")))));
  settings->resize(640, 560);
  EXPECT_NE(settings->findChild<QWidget*>(QStringLiteral("registered_provider_list")), nullptr);
}

// In the settings dialog (640×560) the section is taller than its place: it scrolls, and every
// module row keeps its height, its subtitle and its whole switch.
// The two groups' cards are drawn as the status card is: the surface colour,
// corners of 16 and a faint outline (they wore the phone menu's card, corners of
// 18 in its own colour, with hairlines of its own over the rows' dividers).
TEST(CloudSyncSettings, TheGroupCardsAreDrawnAsTheStatusCard) {
  CloudSyncFixture f;
  CloudSyncSettingsPage page(f.engine, false, true, &f.window);
  page.resize(600, 900);
  page.show();
  drainEvents(60);
  auto* status = page.findChild<QWidget*>(QStringLiteral("cloud-sync-status"));
  ASSERT_NE(status, nullptr);
  const auto groups = page.findChildren<QWidget*>(QStringLiteral("cloud-sync-group"));
  ASSERT_EQ(groups.size(), 2);
  const QImage statusShot = status->grab().toImage();
  const auto corner = [](const QImage& image) { return image.copy(0, 0, int(12 * image.devicePixelRatio()), int(12 * image.devicePixelRatio())); };
  for (QWidget* group : groups) {
    EXPECT_EQ(corner(group->grab().toImage()), corner(statusShot)) << "the same corner, fill and outline";
    EXPECT_EQ(group->width(), status->width());
  }
}

TEST(CloudSyncSettings, TheRowsKeepTheirHeightAndThePageScrolls) {
  CloudSyncFixture f;
  f.window.resize(640, 560);
  SettingsPage page(f.engine, 13, &f.window);
  page.resize(640, 560);
  f.window.show();
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
  drainEvents(120);
  auto* section = qobject_cast<CloudSyncSettingsPage*>(page.currentSection());
  ASSERT_NE(section, nullptr);
  const auto rows = section->findChildren<SettingSwitchTile*>();
  ASSERT_EQ(rows.size(), 8);
  for (SettingSwitchTile* row : rows) {
    SCOPED_TRACE(row->objectName().toStdString());
    EXPECT_GE(row->height(), row->minimumSizeHint().height());
    EXPECT_GE(row->height(), row->heightForWidth(row->width()));
    auto* toggle = row->findChild<OvBoolControl*>();
    ASSERT_NE(toggle, nullptr);
    const QRect inRow(toggle->mapTo(row, QPoint(0, 0)), toggle->size());
    EXPECT_TRUE(row->rect().contains(inRow)) << "the switch is whole";
    for (QLabel* label : row->findChildren<QLabel*>()) {
      if (label->isHidden()) continue;
      EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    }
  }
  auto* scroll = section->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the page scrolls";
}

TEST(CloudSyncSettings, Screenshots) {
  for (bool dark : {false, true}) {
    CloudSyncFixture f;
    f.engine.get<ThemeProvider>().setChoice(dark ? 2 : 1, QStringLiteral("default"));
    const ColorScheme& s = f.engine.get<ThemeProvider>().theme().scheme;
    const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
    {
      // Shown in a window: a grab of a widget never shown lays its rows out at their least heights.
      f.window.resize(640, 560);
      SettingsPage page(f.engine, 13, &f.window);  // the assistant is on
      page.resize(640, 560);
      f.window.show();
      page.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
      drainEvents(120);
      EXPECT_NE(qobject_cast<CloudSyncSettingsPage*>(page.currentSection()), nullptr);
      saveScreenshot(&page, QStringLiteral("settings_cloud_sync") + suffix, s.surface);
    }
    {
      IntegrationImportPage page(f.engine, {}, &f.window);
      page.resize(460, 480);
      page.show();
      drainEvents(120);
      saveScreenshot(&page, QStringLiteral("settings_linked_accounts_later") + suffix, s.surface);
    }
  }
}

}  // namespace
