#pragma once

#include "engine/change_counter.h"
#include "reminders/continuous_reminder.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Engine;

// The user's reminder settings: continuous (alarm-style) reminders, the mode,
// and the sound, resolved to a checked WAV file in the Sounds folder. Keeps
// the host's continuous-reminder runtime configured. One per engine.
class ReminderPreferences final : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(const QString& error)>;  // empty error: done

  static inline const QString continuousKey = QStringLiteral("reminder.continuous");
  static inline const QString modeKey = QStringLiteral("reminder.mode");
  static inline const QString soundKey = QStringLiteral("reminder.sound");
  static inline const QString customNameKey = QStringLiteral("reminder.customName");
  static inline const QString customFileKey = QStringLiteral("reminder.customFile");

  explicit ReminderPreferences(Engine& engine);

  // The label of each sound setting ("custom" has the custom name).
  [[nodiscard]] static QString soundLabel(const QString& sound);
  [[nodiscard]] static const QStringList& builtInSounds();  // default, gentle, clear, urgent, none

  bool continuous = false;
  QString mode = QStringLiteral("notification");
  QString sound = QStringLiteral("default");
  std::optional<QString> customName;
  std::optional<QString> customFile;
  std::optional<QString> resolvedSoundPath;
  bool soundFallback = false;
  bool alarmSupported = false;
  bool alarmAuthorized = false;
  ChangeCounter changed;

  [[nodiscard]] bool isLoaded() const { return _loaded; }
  // The global continuous switch as stored, loaded or not (another window may have saved it).
  [[nodiscard]] bool continuousStored() const;
  [[nodiscard]] QString effectiveSound() const { return soundFallback ? QStringLiteral("default") : sound; }
  [[nodiscard]] std::optional<QString> soundFileName() const;
  [[nodiscard]] bool useAlarm() const;
  [[nodiscard]] ReminderSoundChoice soundChoice() const;
  // The sound channel texts of other platforms, carried in every job.
  [[nodiscard]] std::optional<QString> androidRawSound() const;
  [[nodiscard]] QString androidChannelName() const;
  [[nodiscard]] QString androidChannelId() const;

  // Loads once; later calls wait for the first.
  void load(std::function<void()> done = {});
  void save(Done done = {});
  void saveContinuousSettings(Done done = {});
  // Resolves the sound choice now (a failure falls back to the default sound).
  void resolveSound();
  // The checked file of a sound setting (the cue tones are made on first
  // use); none for "default" and "none". Changes no setting: previews use it.
  struct SoundFile {
    std::optional<QString> path;
    QString error;  // why there is no file for a sound that needs one
  };
  [[nodiscard]] SoundFile soundFileFor(const QString& sound, const std::optional<QString>& customFile) const;
  // Checks and copies a WAV file in as the custom sound, then saves. A failure
  // says whether the file itself was refused (its size or its audio: the text
  // is for the user) or reading, copying or saving it failed.
  using ImportDone = std::function<void(const QString& error, bool formatError)>;
  void importFile(const QString& path, const QString& displayName, ImportDone done = {});
  [[nodiscard]] QString soundDirectory() const;
  void configureNative(Done done = {});
  void refreshCapabilities(bool request = false, Done done = {});
  void syncCloudSound(Done done = {});

 private:
  void writeAll();
  Engine& _engine;
  bool _loaded = false;
  bool _loading = false;
  std::vector<std::function<void()>> _loadWaiters;
};
