#include "reminders/reminder_preferences.h"

#include "engine/engine.h"
#include "engine/preferences_store.h"
#include "reminders/reminder_sound.h"
#include "settings/settings_manager.h"
#include "utils/atomic_file.h"
#include "utils/log.h"
#include "utils/picked_file.h"

#include <QFile>
#include <QPointer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

ReminderPreferences::ReminderPreferences(Engine& engine) : _engine(engine) {}

const QStringList& ReminderPreferences::builtInSounds() {
  static const QStringList sounds{QStringLiteral("default"), QStringLiteral("gentle"), QStringLiteral("clear"),
                                  QStringLiteral("urgent"), QStringLiteral("none")};
  return sounds;
}

QString ReminderPreferences::soundLabel(const QString& value) {
  if (value == QLatin1String("default")) return QStringLiteral("默认");
  if (value == QLatin1String("gentle")) return QStringLiteral("轻柔");
  if (value == QLatin1String("clear")) return QStringLiteral("清脆");
  if (value == QLatin1String("urgent")) return QStringLiteral("醒目");
  if (value == QLatin1String("none")) return QStringLiteral("无声音");
  return {};
}

std::optional<QString> ReminderPreferences::soundFileName() const {
  if (!resolvedSoundPath) return std::nullopt;
  return resolvedSoundPath->section(u'/', -1);
}

bool ReminderPreferences::useAlarm() const {
  return continuous && mode == QLatin1String("alarm") && alarmSupported && alarmAuthorized;
}

ReminderSoundChoice ReminderPreferences::soundChoice() const {
  return {effectiveSound(), soundFileName(), resolvedSoundPath};
}

std::optional<QString> ReminderPreferences::androidRawSound() const {
  const QString s = effectiveSound();
  if (s == QLatin1String("gentle") || s == QLatin1String("clear") || s == QLatin1String("urgent"))
    return QStringLiteral("ov_") + s;
  return std::nullopt;
}

QString ReminderPreferences::androidChannelName() const {
  const QString s = effectiveSound();
  QString label;
  if (s == QLatin1String("none")) label = QStringLiteral("无声");
  else if (s == QLatin1String("gentle") || s == QLatin1String("clear") || s == QLatin1String("urgent"))
    label = soundLabel(s);
  else if (s == QLatin1String("custom"))
    label = customName && !customName->trimmed().isEmpty() ? *customName : QStringLiteral("自定义");
  return label.isEmpty() ? QStringLiteral("日程提醒") : QStringLiteral("日程提醒（") + label + QStringLiteral("）");
}

QString ReminderPreferences::androidChannelId() const {
  const QString s = effectiveSound();
  if (s == QLatin1String("none")) return QStringLiteral("ov_cal_r2_silent");
  if (const auto raw = androidRawSound()) return QStringLiteral("ov_cal_r2_") + *raw;
  if (!resolvedSoundPath) return QStringLiteral("ov_cal_r2_default");
  if (s == QLatin1String("custom")) {
    QString file = soundFileName().value_or(QString());
    if (file.endsWith(QLatin1String(".wav"))) file.chop(4);
    return QStringLiteral("ov_cal_r2_file_") + file;
  }
  return QStringLiteral("ov_cal_r2_default");
}

QString ReminderPreferences::soundDirectory() const {
  const QString dir = _engine.dataDir() + QStringLiteral("/Sounds");
  (void)makePrivateDirectory(dir);
  return dir;
}

void ReminderPreferences::load(std::function<void()> done) {
  if (_loaded) {
    if (done) done();
    return;
  }
  if (done) _loadWaiters.push_back(std::move(done));
  if (_loading) return;
  _loading = true;
  PreferencesStore& store = _engine.preferences();
  continuous = store.getBool(continuousKey).value_or(false);
  mode = store.getString(modeKey) == QStringLiteral("alarm") ? QStringLiteral("alarm") : QStringLiteral("notification");
  sound = store.getString(soundKey).value_or(QStringLiteral("default"));
  customName = store.getString(customNameKey);
  customFile = store.getString(customFileKey);
  resolveSound();
  QPointer<ReminderPreferences> self(this);
  syncCloudSound([this, self](const QString&) {
    if (!self) return;
    refreshCapabilities(false, [this, self](const QString&) {
      if (!self) return;
      configureNative([this, self](const QString& error) {
        if (!self) return;
        if (!error.isEmpty()) logLine(QStringLiteral("Reminder configure failed: ") + error);
        _loaded = true;
        _loading = false;
        auto waiters = std::move(_loadWaiters);
        _loadWaiters.clear();
        for (auto& waiter : waiters) waiter();
      });
    });
  });
}

bool ReminderPreferences::continuousStored() const {
  return _engine.preferences().getBool(continuousKey).value_or(false);
}

void ReminderPreferences::writeAll() {
  PreferencesStore& store = _engine.preferences();
  store.setBool(continuousKey, continuous);
  store.setString(modeKey, mode);
  store.setString(soundKey, sound);
  if (customName) store.setString(customNameKey, *customName);
  if (customFile) store.setString(customFileKey, *customFile);
}

void ReminderPreferences::save(Done done) {
  writeAll();
  resolveSound();
  QPointer<ReminderPreferences> self(this);
  syncCloudSound([this, self, done = std::move(done)](const QString&) {
    if (!self) return;
    configureNative([this, self, done](const QString& error) {
      if (!self) return;
      changed.increment();
      if (done) done(error);
    });
  });
}

void ReminderPreferences::saveContinuousSettings(Done done) {
  _engine.preferences().setBool(continuousKey, continuous);
  _engine.preferences().setString(modeKey, mode);
  QPointer<ReminderPreferences> self(this);
  configureNative([this, self, done = std::move(done)](const QString& error) {
    if (!self) return;
    changed.increment();
    if (done) done(error);
  });
}

void ReminderPreferences::resolveSound() {
  resolvedSoundPath.reset();
  soundFallback = false;
  const SoundFile file = soundFileFor(sound, customFile);
  if (file.path) {
    resolvedSoundPath = file.path;
  } else if (!file.error.isEmpty()) {
    soundFallback = true;
    logLine(QStringLiteral("Reminder sound fallback: ") + file.error);
  }
}

ReminderPreferences::SoundFile ReminderPreferences::soundFileFor(const QString& value,
                                                                 const std::optional<QString>& custom) const {
  if (value == QLatin1String("none") || value == QLatin1String("default")) return {};
  const bool isCustom = value == QLatin1String("custom");
  const QString fileName = isCustom ? custom.value_or(QString()) : QStringLiteral("ov_") + value + QStringLiteral(".wav");
  static const QRegularExpression safeName(QStringLiteral("^[a-zA-Z0-9_-]+\\.wav$"));
  if (fileName.isEmpty() || !safeName.match(fileName).hasMatch()) return {std::nullopt, QStringLiteral("无效的铃声文件")};
  const QString path = soundDirectory() + u'/' + fileName;
  if (!isCustom && !soundLabel(value).isEmpty() && !QFileInfo::exists(path)) {
    QString error;
    if (!writeFileAtomically(path, ReminderSound::cue(value), &error)) return {std::nullopt, error};
  }
  const PickedFileBytes file = picked_file::read(path, {ReminderSound::maxFileBytes, QStringLiteral("文件过大")});
  if (!file.ok()) return {std::nullopt, file.error};
  const auto check = ReminderSound::validate(file.bytes);
  if (!check.ok) return {std::nullopt, check.error};
  return {path, {}};
}

void ReminderPreferences::importFile(const QString& path, const QString& displayName, ImportDone done) {
  const auto answer = [&done](const QString& error, bool formatError) {
    if (done) done(error, formatError);
  };
  const PickedFileBytes file =
      picked_file::read(path, {ReminderSound::maxFileBytes, QStringLiteral("文件不能超过 8 MB")});
  if (file.failure == PickedFileBytes::Failure::tooLarge) return answer(file.error, true);
  // The file's own error passes on as it is.
  if (!file.ok()) return answer(file.error, false);
  const QByteArray& bytes = file.bytes;
  const auto check = ReminderSound::validate(bytes);
  if (!check.ok) return answer(check.error, true);
  const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".wav");
  QString error;
  if (!writeFileAtomically(soundDirectory() + u'/' + name, bytes, &error)) return answer(error, false);
  customFile = name;
  customName = displayName;
  sound = QStringLiteral("custom");
  save([done = std::move(done)](const QString& error) {
    if (done) done(error, false);
  });
}

void ReminderPreferences::configureNative(Done done) {
  const bool enabled = continuous && _engine.get<SettingsManager>().enableAppNotifications();
  _engine.get<ContinuousReminderService>().call(
      QStringLiteral("configure"), Json{{"enabled", enabled}, {"alarm", useAlarm()}}, 0,
      [done = std::move(done)](const CallResult& result) {
        if (!done) return;
        if (result.ok() || result.status == CallResult::Status::notImplemented) return done({});
        done(result.error.isEmpty() ? QStringLiteral("configure failed") : result.error);
      });
}

void ReminderPreferences::refreshCapabilities(bool request, Done done) {
  QPointer<ReminderPreferences> self(this);
  _engine.get<ContinuousReminderService>().call(
      request ? QStringLiteral("authorizeAlarm") : QStringLiteral("capabilities"), nullptr, 0,
      [this, self, done = std::move(done)](const CallResult& result) {
        if (!self) return;
        if (result.status == CallResult::Status::notImplemented) {
          alarmSupported = alarmAuthorized = false;
        } else if (!result.ok()) {
          alarmAuthorized = false;
          logLine(QStringLiteral("Alarm capability unavailable: ") + result.error);
        } else {
          alarmSupported = json::optBool(result.value, "alarmSupported").value_or(false);
          alarmAuthorized = json::optBool(result.value, "alarmAuthorized").value_or(false);
        }
        if (done) done({});
      });
}

void ReminderPreferences::syncCloudSound(Done done) {
  // The cloud step exchanges nothing yet; it only keeps the steps in order,
  // and each runs on a later turn as any cloud call would.
  QPointer<ReminderPreferences> self(this);
  QMetaObject::invokeMethod(
      this, [self, done = std::move(done)] {
        if (self && done) done({});
      },
      Qt::QueuedConnection);
}
