#include "common/ov_panel_colors.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ui_test_support.h"
#include "engine/method_channel.h"
#include "engine/preferences_store.h"
#include "platform/sound_player.h"
#include "reminders/notifications/reminder_settings_updater.h"
#include "reminders/reminder_preferences.h"
#include "reminders/reminder_sound.h"
#include "reminders/ui/reminder_settings_widgets.h"
#include "reminders/ui/sound_reminder_settings.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"

#include <QFile>
#include <QTimer>
#include <QtEndian>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

struct PreviewPlayer final : SoundPlayer {
  QStringList* played;
  explicit PreviewPlayer(QStringList* log) : played(log) {}
  bool play(const QString& file, bool) override {
    *played << file;
    return true;
  }
  void stop() override { *played << QStringLiteral("stop"); }
  void beep() override {}
};

struct SettingsFixture {
  explicit SettingsFixture(bool dark = false) {
    engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir.path()});
    auto& themes = engine->get<ThemeProvider>();
    themes.setAnimationsEnabled(false);
    themes.setChoice(dark ? 2 : 1, QStringLiteral("default"));
    MethodChannel::link(engine->channel(QStringLiteral("tavuri/reminder")), host);
    host.setMethodCallHandler([this](const QString& method, const Json& args, Reply reply) {
      hostCalls << method;
      if (method == QLatin1String("configure")) {
        configured << args;
        if (refuseConfigure) return reply(CallResult::failure(QStringLiteral("refused")));
      }
      reply(CallResult::success());
    });
    window.resize(520, 420);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(20, 20, 20, 20);
    block = new SoundReminderSettings(*engine);
    block->playerFactory = [this] { return std::make_unique<PreviewPlayer>(&played); };
    layout->addWidget(block);
    window.show();
    EXPECT_TRUE(waitUntil([&] { return block->isLoaded(); }));
  }
  ReminderPreferences& prefs() { return engine->get<ReminderPreferences>(); }

  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  MethodChannel host{QStringLiteral("tavuri/reminder")};
  QStringList hostCalls;
  QList<Json> configured;
  bool refuseConfigure = false;
  QStringList played;
  QWidget window;
  SoundReminderSettings* block = nullptr;
};

TEST(SoundReminderSettings, ShowsTheChoicesAndLooksRightInBothThemes) {
  for (bool dark : {false, true}) {
    SettingsFixture f(dark);
    auto* value = f.block->soundRow()->trailing();
    EXPECT_EQ(static_cast<ReminderSettingsValue*>(value)->text(), QStringLiteral("默认"));
    EXPECT_EQ(static_cast<ReminderSettingsValue*>(f.block->completionRow()->trailing())->text(), QStringLiteral("叮"));
    EXPECT_FALSE(f.block->soundSection()->footer());
    QPalette pal = f.window.palette();
    pal.setColor(QPalette::Window, OvPanelColors::mobilePageBackground(f.engine->get<ThemeProvider>().scheme()));
    f.window.setPalette(pal);
    f.window.setAutoFillBackground(true);
    saveScreenshot(&f.window, dark ? QStringLiteral("sound_settings_dark") : QStringLiteral("sound_settings_light"),
                   pal.color(QPalette::Window));
    f.block->chooseSound(false);
    ASSERT_TRUE(f.block->openSheet());
    drainEvents(50);
    QWidget* sheet = f.block->openSheet()->card();
    sheet->resize(480, sheet->sizeHint().height());
    saveScreenshot(sheet, dark ? QStringLiteral("sound_sheet_dark") : QStringLiteral("sound_sheet_light"),
                   pal.color(QPalette::Window));
    f.block->closeSheet();
  }
}

TEST(SoundReminderSettings, OnlyTheLastPreviewPlaysAndClosingSavesOnce) {
  SettingsFixture f;
  f.block->chooseSound(false);
  for (const char* sound : {"gentle", "clear", "urgent"}) f.block->pick(QString::fromLatin1(sound));
  ASSERT_FALSE(f.played.isEmpty());
  EXPECT_TRUE(f.played.last().endsWith(QStringLiteral("/Sounds/ov_urgent.wav"))) << f.played.last().toStdString();
  // The choice is taken in memory at once and the row under the sheet shows it; it is
  // stored only when the sheet closes.
  EXPECT_EQ(f.prefs().sound, QStringLiteral("urgent"));
  EXPECT_EQ(static_cast<ReminderSettingsValue*>(f.block->soundRow()->trailing())->text(), QStringLiteral("醒目"));
  EXPECT_FALSE(f.prefs().resolvedSoundPath);
  EXPECT_EQ(f.engine->preferences().getString(ReminderPreferences::soundKey).value_or(QStringLiteral("default")),
            QStringLiteral("default"));
  const int configures = int(f.configured.size());
  f.block->closeSheet();
  ASSERT_TRUE(waitUntil([&] { return !f.block->isWorking() && f.configured.size() > configures; }));
  EXPECT_EQ(f.played.last(), QStringLiteral("stop"));
  EXPECT_EQ(f.engine->preferences().getString(ReminderPreferences::soundKey), QStringLiteral("urgent"));
  EXPECT_EQ(static_cast<ReminderSettingsValue*>(f.block->soundRow()->trailing())->text(), QStringLiteral("醒目"));

  // Closing without a change saves nothing.
  const int writes = int(f.configured.size());
  f.block->chooseSound(false);
  f.block->closeSheet();
  drainEvents(100);
  EXPECT_EQ(f.configured.size(), writes);
}

TEST(SoundReminderSettings, CompletionSoundIsStoredAtOnceAndNoneMeansOff) {
  SettingsFixture f;
  f.block->chooseSound(true);
  f.block->pick(QStringLiteral("success"));
  EXPECT_EQ(f.engine->get<SettingsManager>().get(Setting::todoCompletionSound), QStringLiteral("success"));
  EXPECT_EQ(f.played.last(), QStringLiteral(":/audio/todo/success.m4a"));
  f.block->pick(QStringLiteral("none"));
  EXPECT_FALSE(f.engine->get<SettingsManager>().get(Setting::todoCompletionSoundEnabled));
  EXPECT_EQ(f.played.last(), QStringLiteral("stop"));  // "none" plays nothing, stops the last one
  f.block->closeSheet();
  EXPECT_EQ(static_cast<ReminderSettingsValue*>(f.block->completionRow()->trailing())->text(), QStringLiteral("无"));
}

TEST(SoundReminderSettings, AnImportedFileThatIsTooLongIsRefusedWithItsMessage) {
  SettingsFixture f;
  const QString path = f.dir.path() + QStringLiteral("/long.wav");
  QByteArray wav = ReminderSound::cue(QStringLiteral("clear")).left(44);
  QByteArray samples(6 * 44100, '\0');
  qToLittleEndian<quint32>(quint32(samples.size() + 36), wav.data() + 4);
  qToLittleEndian<quint32>(quint32(samples.size()), wav.data() + 40);
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(wav + samples);
  out.close();
  f.block->pickFile = [path](auto done) { done(path); };
  f.block->chooseSound(false);
  f.block->closeSheet(QStringLiteral("import"));
  ASSERT_TRUE(waitUntil([&] { return !f.block->isWorking() && !f.block->messages().isEmpty(); }));
  EXPECT_EQ(f.block->messages().last(), QStringLiteral("音频不能超过 5 秒"));
  EXPECT_EQ(f.prefs().sound, QStringLiteral("default"));
}

// A file the import cannot copy in (here: no Sounds folder can be made) is no
// refusal of the audio: the screen says the setting failed.
TEST(SoundReminderSettings, AnImportThatCannotCopyTheFileSaysTheSettingFailed) {
  SettingsFixture f;
  const QString path = f.dir.path() + QStringLiteral("/bell.wav");
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(ReminderSound::cue(QStringLiteral("clear")));
  out.close();
  QFile blocker(f.dir.path() + QStringLiteral("/Sounds"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  f.block->pickFile = [path](auto done) { done(path); };
  f.block->chooseSound(false);
  f.block->closeSheet(QStringLiteral("import"));
  ASSERT_TRUE(waitUntil([&] { return !f.block->isWorking() && !f.block->messages().isEmpty(); }));
  EXPECT_EQ(f.block->messages().last(), QStringLiteral("设置失败，请稍后重试"));
  EXPECT_EQ(f.prefs().sound, QStringLiteral("default"));
}

TEST(SoundReminderSettings, TheTestReminderNeedsNotifications) {
  SettingsFixture f;
  f.engine->get<SettingsManager>().setEnableAppNotifications(false);
  f.block->chooseSound(false);
  f.block->closeSheet(QStringLiteral("test"));
  ASSERT_TRUE(waitUntil([&] { return !f.block->messages().isEmpty(); }));
  EXPECT_EQ(f.block->messages().last(), QStringLiteral("请先开启应用通知"));
}

// A follow-up chosen in the sheet (here the test reminder) still runs when
// saving the new sound on closing failed: the failure is said first.
TEST(SoundReminderSettings, TheFollowUpRunsAfterAFailedSave) {
  SettingsFixture f;
  f.engine->get<SettingsManager>().setEnableAppNotifications(false);
  f.refuseConfigure = true;
  f.block->chooseSound(false);
  f.block->pick(QStringLiteral("gentle"));
  f.block->closeSheet(QStringLiteral("test"));
  ASSERT_TRUE(waitUntil([&] { return f.block->messages().contains(QStringLiteral("请先开启应用通知")); }, 3000))
      << f.block->messages().join(u'|').toStdString();
  EXPECT_EQ(f.block->messages().first(), QStringLiteral("设置失败，请稍后重试"));
  EXPECT_EQ(f.prefs().sound, QStringLiteral("gentle"));  // the choice stays as made
}

TEST(SoundReminderSettings, AFallenBackSoundSaysSo) {
  QTemporaryDir dir;
  SettingsFixture f;
  f.prefs().sound = QStringLiteral("custom");
  f.prefs().customFile = QStringLiteral("gone.wav");
  f.prefs().resolveSound();
  f.prefs().changed.increment();
  EXPECT_EQ(f.block->soundSection()->footer(), QStringLiteral("铃声不可用，已使用默认声音"));
}

TEST(ReminderSettingsUpdater, QuickTogglesEndInOneSaveAndOneRebuild) {
  int saves = 0, rebuilds = 0;
  ReminderSettingsUpdater updater([&](auto done) { ++saves; QTimer::singleShot(30, [done] { done({}); }); },
                                  [&](auto done) { ++rebuilds; QTimer::singleShot(30, [done] { done({}); }); });
  int answered = 0;
  for (int i = 0; i < 5; ++i) {
    updater.request([&](const QString&) { ++answered; });
    drainEvents(20);
  }
  ASSERT_TRUE(waitUntil([&] { return answered == 5; }));
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(rebuilds, 1);
  // A request during the save starts over after it: one more of each.
  updater.request();
  waitUntil([&] { return saves == 2; });
  updater.request([&](const QString&) { ++answered; });
  ASSERT_TRUE(waitUntil([&] { return answered == 6; }));
  EXPECT_EQ(saves, 3);
  EXPECT_EQ(rebuilds, 2);
}

TEST(ReminderSettingsUpdater, TheContinuousSwitchSavesAndRebuilds) {
  SettingsFixture f;
  f.block->continuousSwitch()->toggle();
  ASSERT_TRUE(waitUntil([&] { return !f.configured.isEmpty() && f.configured.last().at("enabled") == Json(true); }));
  EXPECT_EQ(f.engine->preferences().getBool(ReminderPreferences::continuousKey), true);
}

}  // namespace
