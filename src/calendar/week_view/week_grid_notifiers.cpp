#include "calendar/week_view/week_grid_notifiers.h"

WeekGridNotifiers::WeekGridNotifiers(Engine&) {}

void WeekGridNotifiers::setCellHeight(bool preview, double value) {
  double& target = preview ? _previewCellHeight : _cellHeight;
  if (target == value) return;
  target = value;
  Q_EMIT cellHeightChanged(preview);
}

void WeekGridNotifiers::setFullDayHeight(double value) {
  if (_fullDayHeight == value) return;
  _fullDayHeight = value;
  Q_EMIT fullDayHeightChanged();
}
