#pragma once

#include "common/ui/ov_widget.h"
#include "time/date_time.h"

#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class MiniCalendar;

// The daily check-in: the streaks, checking in, a make-up card for a missed
// yesterday, the days with a check-in in a two-month calendar, the leaderboard
// and the rules. Everything it shows comes from the manager's status.
class CheckinPage final : public OvWidget {
  Q_OBJECT

 public:
  explicit CheckinPage(Engine& engine, QWidget* parent = nullptr);

  void _loadStatus(bool silent = false);
  void _doCheckin();
  void _openMakeupDialog();
  void showPreviousRange();
  void showNextRange();
  void _showHelpSheet();
  void openLeaderboard();
  // The box the dialog gives the page.
  [[nodiscard]] QSize sizeHint() const override { return {420, 720}; }
  // The box does not shrink to its wrapped texts.
  [[nodiscard]] bool hasHeightForWidth() const override { return false; }

  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] const DateTime& currentMonth() const { return _currentMonth; }
  // What the body shows now: "loading", "error", "empty" or "status".
  [[nodiscard]] QString bodyState() const { return _bodyState; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void rebuild();
  QWidget* buildCheckinCard();
  QWidget* buildCalendarCard();
  QWidget* buildErrorView();
  [[nodiscard]] bool yesterdayDone() const;
  void snack(const QString& text);

  bool _loading = true;
  bool _checkingIn = false;
  bool _usingMakeupCard = false;
  std::optional<QString> _error;
  DateTime _currentMonth;
  QString _bodyState;
  QVBoxLayout* _bodyHolder = nullptr;
  QPointer<QWidget> _body;
};

// The check-in page in a dialog over `context` (420 by 720, radius 24); a click
// outside closes it. `closed` once it has gone.
void showCheckinDialog(Engine& engine, QWidget* context, std::function<void()> closed = {});
