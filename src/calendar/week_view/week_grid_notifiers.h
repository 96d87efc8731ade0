#pragma once

#include "calendar/week_view/sync_scroll_controller.h"

#include <QObject>

class Engine;

// What the time grids of one window share: the hour height (one for the
// calendar page's grids, one for previews), the all-day row height, the
// vertical scroll synchronisation and the all-day pinch flag. One per engine
// (`engine.get<WeekGridNotifiers>()`); the hour height starts at 60 in every
// new engine, the all-day height is loaded from the setting by each grid.
class WeekGridNotifiers final : public QObject {
  Q_OBJECT

 public:
  explicit WeekGridNotifiers(Engine& engine);

  // weekCellHeightNotifier / previewWeekCellHeightNotifier.
  [[nodiscard]] double cellHeight(bool preview) const { return preview ? _previewCellHeight : _cellHeight; }
  void setCellHeight(bool preview, double value);
  // weekFullDayHeightNotifier.
  [[nodiscard]] double fullDayHeight() const { return _fullDayHeight; }
  void setFullDayHeight(double value);

  // syncScrollController / previewSyncScrollController.
  [[nodiscard]] SyncScrollController& sync(bool preview) { return preview ? _previewSync : _sync; }

  bool isFullDayPinching = false;

 Q_SIGNALS:
  void cellHeightChanged(bool preview);
  void fullDayHeightChanged();

 private:
  double _cellHeight = 60;
  double _previewCellHeight = 60;
  double _fullDayHeight = 54;
  SyncScrollController _sync;
  SyncScrollController _previewSync;
};
