#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/preferences_store.h"
#include "reminders/reminder_preferences.h"
#include "reminders/reminder_sound.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"

#include <QFile>
#include <QtEndian>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct PreferencesFixture {
  QTemporaryDir dir;
  Engine engine{Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()}};
  MethodChannel host{QStringLiteral("tavuri/reminder")};
  QList<Json> configured;

  PreferencesFixture() {
    MethodChannel::link(engine.channel(QStringLiteral("tavuri/reminder")), host);
    host.setMethodCallHandler([this](const QString& method, const Json& args, Reply reply) {
      if (method == QLatin1String("configure")) configured << args;
      if (method == QLatin1String("capabilities")) return reply(CallResult::success(Json{{"alarmSupported", false}, {"alarmAuthorized", false}}));
      reply(CallResult::success());
    });
  }
  ReminderPreferences& prefs() { return engine.get<ReminderPreferences>(); }
  void load() {
    bool done = false;
    prefs().load([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
};

TEST(ReminderPreferences, NothingStoredMeansNotificationsWithTheDefaultSound) {
  PreferencesFixture f;
  f.load();
  EXPECT_FALSE(f.prefs().continuous);
  EXPECT_EQ(f.prefs().mode, QStringLiteral("notification"));
  EXPECT_EQ(f.prefs().sound, QStringLiteral("default"));
  EXPECT_FALSE(f.prefs().resolvedSoundPath);
  EXPECT_FALSE(f.prefs().soundFallback);
  EXPECT_EQ(f.prefs().androidChannelId(), QStringLiteral("ov_cal_r2_default"));
  ASSERT_EQ(f.configured.size(), 1);
  EXPECT_EQ(f.configured[0], (Json{{"enabled", false}, {"alarm", false}}));
}

TEST(ReminderPreferences, ACueToneIsMadeOnceAndKept) {
  PreferencesFixture f;
  f.engine.preferences().setString(ReminderPreferences::soundKey, QStringLiteral("gentle"));
  f.load();
  ASSERT_TRUE(f.prefs().resolvedSoundPath);
  const QString path = *f.prefs().resolvedSoundPath;
  EXPECT_EQ(path, f.dir.path() + QStringLiteral("/Sounds/ov_gentle.wav"));
  EXPECT_EQ(f.prefs().soundFileName(), QStringLiteral("ov_gentle.wav"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), ReminderSound::cue(QStringLiteral("gentle")));
  const auto written = QFileInfo(path).lastModified();
  f.prefs().resolveSound();
  EXPECT_EQ(QFileInfo(path).lastModified(), written);
  EXPECT_EQ(f.prefs().androidChannelName(), QStringLiteral("日程提醒（轻柔）"));
}

TEST(ReminderPreferences, AnUnsafeOrMissingCustomFileFallsBackToTheDefault) {
  for (const char* name : {"my sound.wav", "../x.wav", "tone.mp3", "missing.wav"}) {
    PreferencesFixture f;
    f.engine.preferences().setString(ReminderPreferences::soundKey, QStringLiteral("custom"));
    f.engine.preferences().setString(ReminderPreferences::customFileKey, QString::fromLatin1(name));
    f.load();
    EXPECT_TRUE(f.prefs().soundFallback) << name;
    EXPECT_FALSE(f.prefs().resolvedSoundPath) << name;
    EXPECT_EQ(f.prefs().effectiveSound(), QStringLiteral("default")) << name;
  }
}

TEST(ReminderPreferences, ContinuousRemindersAreOffForTheHostWhileAppNotificationsAreOff) {
  PreferencesFixture f;
  f.engine.preferences().setBool(ReminderPreferences::continuousKey, true);
  f.engine.get<SettingsManager>().setEnableAppNotifications(false);
  f.load();
  EXPECT_TRUE(f.prefs().continuous);
  ASSERT_FALSE(f.configured.isEmpty());
  EXPECT_EQ(f.configured.last().at("enabled"), Json(false));
  f.engine.get<SettingsManager>().setEnableAppNotifications(true);
  bool done = false;
  f.prefs().saveContinuousSettings([&](const QString&) { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(f.configured.last().at("enabled"), Json(true));
  EXPECT_EQ(f.prefs().changed.value(), 1);
}

TEST(ReminderPreferences, ImportChecksTheFileAndKeepsTheOldChoiceOnFailure) {
  PreferencesFixture f;
  f.load();
  const QString tooLong = f.dir.path() + QStringLiteral("/long.wav");
  QByteArray bytes = ReminderSound::cue(QStringLiteral("urgent"));
  // 5 s of the cue's format and one sample more.
  QByteArray samples(5 * 44100 + 2, '\0');
  QByteArray wav = bytes.left(44);
  qToLittleEndian<quint32>(quint32(samples.size() + 36), wav.data() + 4);
  qToLittleEndian<quint32>(quint32(samples.size()), wav.data() + 40);
  wav += samples;
  QFile out(tooLong);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(wav);
  out.close();
  QString error;
  bool done = false;
  bool formatError = false;
  f.prefs().importFile(tooLong, QStringLiteral("long"), [&](const QString& e, bool format) {
    error = e;
    formatError = format;
    done = true;
  });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(error, QStringLiteral("音频不能超过 5 秒"));
  EXPECT_TRUE(formatError);
  EXPECT_EQ(f.prefs().sound, QStringLiteral("default"));

  // A file that cannot be read passes its own error on, as no refusal of the audio.
  done = false;
  f.prefs().importFile(f.dir.path(), QStringLiteral("folder"), [&](const QString& e, bool format) {
    error = e;
    formatError = format;
    done = true;
  });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(error, QStringLiteral("不是普通文件"));
  EXPECT_FALSE(formatError);
  EXPECT_EQ(f.prefs().sound, QStringLiteral("default"));

  const QString good = f.dir.path() + QStringLiteral("/bell.wav");
  QFile g(good);
  ASSERT_TRUE(g.open(QIODevice::WriteOnly));
  g.write(bytes);
  g.close();
  done = false;
  f.prefs().importFile(good, QStringLiteral("bell.wav"), [&](const QString& e, bool) {
    error = e;
    done = true;
  });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_EQ(f.prefs().sound, QStringLiteral("custom"));
  EXPECT_EQ(f.prefs().customName, QStringLiteral("bell.wav"));
  ASSERT_TRUE(f.prefs().resolvedSoundPath);
  EXPECT_TRUE(f.prefs().androidChannelId().startsWith(QStringLiteral("ov_cal_r2_file_")));
  EXPECT_EQ(f.engine.preferences().getString(ReminderPreferences::soundKey), QStringLiteral("custom"));
}

}  // namespace
