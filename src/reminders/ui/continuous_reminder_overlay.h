#pragma once

#include "common/ui/ov_widget.h"
#include "reminders/continuous_reminder.h"

#include <QList>
#include <QPointer>
#include <QTimer>

#include <optional>

class QPushButton;
class QScrollArea;

namespace reminder_overlay_detail {
class AlarmCard;
class AlarmSurface;
}

// The full-window alarm of the main window while a continuous reminder
// rings: it covers the app's content, shows the earliest ringing reminder and
// sends the user's snooze or stop to the host. What rings is always asked
// from the host (once a second, and whenever the app is told to look).
class ContinuousReminderOverlay final : public OvWidget {
  Q_OBJECT

 public:
  static constexpr int pollMs = 1000;
  static constexpr int readTimeoutMs = 2000;
  static constexpr int actionTimeoutMs = 5000;
  static constexpr int cardMinWindowWidth = 600;

  // Covers `content`'s window area: made a child of `host` and kept at its size.
  explicit ContinuousReminderOverlay(Engine& engine, QWidget* host);
  ~ContinuousReminderOverlay() override;

  [[nodiscard]] const QList<ContinuousReminder>& sessions() const { return _sessions; }
  [[nodiscard]] bool isBusy() const { return _busy; }
  [[nodiscard]] const std::optional<QString>& errorText() const { return _errorText; }
  // The card (or the whole area), and the column in it that scrolls when short.
  [[nodiscard]] QWidget* surface() const;
  [[nodiscard]] QScrollArea* surfaceScroll() const;
  [[nodiscard]] QPushButton* snoozeButton() const;
  [[nodiscard]] QPushButton* stopButton() const;
  // The card's rectangle in this widget: centred 480 × 660, or the whole area.
  [[nodiscard]] QRect surfaceRect() const;

  void refresh();
  void act(const ContinuousReminder& reminder, bool snooze);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void applySessions(QList<ContinuousReminder> sessions);
  void redraw();

  QList<ContinuousReminder> _sessions;
  QTimer _poll;
  bool _refreshing = false;
  bool _busy = false;
  bool _refreshQueued = false;
  std::optional<QString> _errorText;
  reminder_overlay_detail::AlarmCard* _card = nullptr;
  reminder_overlay_detail::AlarmSurface* _surface = nullptr;
};
