#pragma once

#include "common/ui/common_dialog.h"
#include "common/ui/ov_widget.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class OvBoolControl;
class ReminderSettingsRow;
class ReminderSettingsSection;
class ReminderSettingsValue;
class SoundPlayer;

// The sound and continuous-reminder block of the notification settings: the
// reminder sound (with preview, import and a test reminder), the sound of a
// completed to-do, and the switch for continuous reminders.
class SoundReminderSettings final : public OvWidget {
  Q_OBJECT

 public:
  explicit SoundReminderSettings(Engine& engine, QWidget* parent = nullptr);
  ~SoundReminderSettings() override;

  // Where previews play; the desktop's player unless a test gives another.
  std::function<std::unique_ptr<SoundPlayer>()> playerFactory;
  // Lets the user pick a WAV file; answers its path (none: nothing picked).
  std::function<void(std::function<void(std::optional<QString> path)>)> pickFile;

  [[nodiscard]] bool isLoaded() const { return _loaded; }
  [[nodiscard]] bool isWorking() const { return _working; }
  [[nodiscard]] ReminderSettingsRow* soundRow() const { return _soundRow; }
  [[nodiscard]] ReminderSettingsRow* completionRow() const { return _completionRow; }
  [[nodiscard]] ReminderSettingsSection* soundSection() const { return _soundSection; }
  [[nodiscard]] OvBoolControl* continuousSwitch() const { return _continuous; }
  [[nodiscard]] OvModalDialog* openSheet() const { return _sheet; }
  [[nodiscard]] const QStringList& messages() const { return _messages; }

  void chooseSound(bool completion = false);
  // Taps an option of the open sheet.
  void pick(const QString& value);
  // Closes the open sheet, with a follow-up of the reminder sheet: "import" or "test".
  void closeSheet(const QString& followUp = {});

 private:
  void build();
  void refresh();
  void preview(bool completion, const QString& value);
  void stopPreview();
  void run(std::function<void(std::function<void(QString error, bool formatError)>)> action);
  void apply(std::function<void(QString error, bool formatError)> done);
  void importSound(std::function<void(QString error, bool formatError)> done);
  void testReminder(std::function<void(QString error, bool formatError)> done);
  void updateContinuousSettings();
  void message(const QString& text);
  void sheetClosed(bool completion);
  [[nodiscard]] QString soundLabelOf(const QString& value) const;

  bool _loaded = false;
  bool _working = false;
  int _previewGeneration = 0;
  std::unique_ptr<SoundPlayer> _player;
  QString _sheetStartSound;
  QString _followUp;
  bool _sheetCompletion = false;
  QPointer<OvModalDialog> _sheet;
  QWidget* _sheetCard = nullptr;
  ReminderSettingsRow* _soundRow = nullptr;
  ReminderSettingsRow* _completionRow = nullptr;
  ReminderSettingsValue* _soundValue = nullptr;
  ReminderSettingsValue* _completionValue = nullptr;
  ReminderSettingsSection* _soundSection = nullptr;
  OvBoolControl* _continuous = nullptr;
  QStringList _messages;
};
