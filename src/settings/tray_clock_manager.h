#pragma once

#include "utils/json.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class DateTime;
class Engine;
class PreferencesStore;
class QTimer;

enum class TrayClockIconMode { logo, date };

// The countdown texts of one day: the nearest holiday, birthday and anniversary,
// each "" when nothing is ahead.
struct TrayClockCountdowns {
  QString holiday, birthday, anniversary;
};

// Where the clock's countdowns come from (the calendar's holidays and events);
// `changed` says that they may be different now.
class TrayClockCountdownSource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  // The texts for `today`, a local midnight.
  [[nodiscard]] virtual TrayClockCountdowns countdowns(const DateTime& today) const = 0;

 Q_SIGNALS:
  void changed();
};

// The menu-bar clock of one window engine: its style (loaded and saved with the
// settings, sent to the popup window inside the settings snapshot), the
// once-a-second title and the icon, pushed through the engine's `TrayManager`.
class TrayClockManager final {
 public:
  explicit TrayClockManager(Engine& engine);
  ~TrayClockManager();
  TrayClockManager(const TrayClockManager&) = delete;
  TrayClockManager& operator=(const TrayClockManager&) = delete;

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

  // The countdowns' source, whose changes empty the countdown cache (none: no
  // countdowns).
  void setCountdownSource(TrayClockCountdownSource* source);
  // The title at `now`: empty while only the icon shows, else `titleFormat`
  // (the default one when it is empty) in the clock's title language.
  [[nodiscard]] QString title(const DateTime& now);
  // A format with the countdown and weather tokens shown as samples.
  [[nodiscard]] static QString formatPreview(const QString& format, const DateTime& now);
  // The icon the status item needs at `now`, or none when it shows it already:
  // today's date while a title shows, else `iconMode`. `force` always answers.
  [[nodiscard]] std::optional<TrayClockIconMode> iconToSend(const DateTime& now, bool force) const;

  // (Re)starts the clock, ticking just after each wall-clock second, and
  // pushes the whole style. There is never more than one timer.
  void startTimer();
  void stopTimer();
  [[nodiscard]] bool timerRunning() const;
  // Icon (forced), font, title style and title, in this order.
  void applyStyle();
  void applyIcon();
  // Saves the style to the preferences, then `applyStyle`.
  void applyStyleAndNotifyPopup(std::function<void(bool ok)> done = {});
  // The countdowns are computed again at the next title that shows one.
  void invalidateCountdowns() { _countdowns.reset(); }

 private:
  void tickTray();
  void scheduleTick();
  void updateTitle(const DateTime& now);
  void updateIcon(const DateTime& now, bool force);
  struct Countdowns {
    qint64 day = 0;  // the local midnight they were computed for
    TrayClockCountdowns texts;
  };
  void clearIconMemory();
  const Countdowns& countdowns(const DateTime& now);

  Engine& _engine;
  std::optional<qint64> _iconDay;  // the day and mode last sent to the status item
  std::optional<TrayClockIconMode> _iconModeSent;
  QPointer<TrayClockCountdownSource> _source;
  QMetaObject::Connection _sourceChanged;
  std::optional<Countdowns> _countdowns;
  std::unique_ptr<QTimer> _timer;
};
