#pragma once

#include "utils/json.h"

#include <QString>

#include <functional>
#include <optional>

class Engine;
class PreferencesStore;

enum class TrayClockIconMode { logo, date };

// The style of the menu-bar clock of one window engine: loaded and saved with the
// settings, and sent to the popup window inside the settings snapshot.
class TrayClockManager final {
 public:
  explicit TrayClockManager(Engine& engine) : _engine(engine) {}

  // Two lines: month and day with the short weekday over the time with seconds.
  // The "\n" is the two characters backslash and n of the format language.
  static inline const QString defaultTitleFormat = QStringLiteral("MM月dd日 ddd\\nHH:mm:ss");

  double fontSize = 11;
  QString fontWeight = QStringLiteral("regular");
  double lineSpacing = 0;
  QString alignment = QStringLiteral("center");
  bool showIconOnly = false;
  TrayClockIconMode iconMode = TrayClockIconMode::date;
  QString titleFormat = defaultTitleFormat;
  std::optional<quint32> color;  // ARGB

  void loadFromPrefs(const PreferencesStore& prefs);
  // Issues the eight writes at once; `done` runs when all have completed.
  void saveToPrefs(PreferencesStore& prefs, std::function<void(bool ok)> done);
  [[nodiscard]] Json exportSnapshot() const;
  void applySnapshot(const Json& snapshot);

  [[nodiscard]] static QString iconModeName(TrayClockIconMode mode);

 private:
  void clearIconMemory();

  Engine& _engine;
  std::optional<qint64> _iconDay;  // the day and mode last sent to the status item
  std::optional<TrayClockIconMode> _iconModeSent;
};
