#pragma once

#include "common/ui/ov_widget.h"
#include "user/checkin/checkin_manager.h"

#include <QPointer>

#include <functional>
#include <optional>

class OvPullRefresh;
class QVBoxLayout;

// The streak leaderboard: the user's own standing and the leading users, loaded
// each time it opens and kept only while it shows.
class CheckinLeaderboardPage final : public OvWidget {
  Q_OBJECT

 public:
  explicit CheckinLeaderboardPage(Engine& engine, QWidget* parent = nullptr);

  void _load();
  // Shows `data` as a load would (the figures and rows are painted, not widgets per row).
  void showData(LeaderboardData data);

  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] const std::optional<LeaderboardData>& data() const { return _data; }
  [[nodiscard]] QString bodyState() const { return _bodyState; }
  [[nodiscard]] OvPullRefresh* pullRefresh() const { return _pull; }
  // The box the dialog gives the page.
  [[nodiscard]] QSize sizeHint() const override { return {420, 720}; }
  // The box does not shrink to its wrapped texts: the list scrolls inside it.
  [[nodiscard]] bool hasHeightForWidth() const override { return false; }

 private:
  void rebuild();

  bool _loading = true;
  std::optional<QString> _error;
  std::optional<LeaderboardData> _data;
  QString _bodyState;
  QVBoxLayout* _bodyHolder = nullptr;
  OvPullRefresh* _pull = nullptr;  // over the body, which each load replaces
  QPointer<QWidget> _body;
};

// The leaderboard in a dialog over `context` (420 by 720, radius 24).
void showCheckinLeaderboardDialog(Engine& engine, QWidget* context, std::function<void()> closed = {});
