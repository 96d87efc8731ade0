#pragma once

#include "common/ui/ov_widget.h"
#include "user/checkin/checkin_manager.h"

#include <QPointer>

#include <functional>
#include <optional>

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

 private:
  void rebuild();

  bool _loading = true;
  std::optional<QString> _error;
  std::optional<LeaderboardData> _data;
  QString _bodyState;
  QVBoxLayout* _bodyHolder = nullptr;
  QPointer<QWidget> _body;
};

// The leaderboard in a dialog over `context` (420 by 720, radius 24).
void showCheckinLeaderboardDialog(Engine& engine, QWidget* context, std::function<void()> closed = {});
