#pragma once

#include "common/ui/ov_widget.h"

#include <QDate>

#include <functional>

class CycleManager;

// One month of the cycle calendar, painted: the weekday row, the week rows with
// every day's phase disc, selection ring and marks, and the phase legend.
class CycleMonthGrid final : public OvWidget {
  Q_OBJECT

 public:
  CycleMonthGrid(Engine& engine, CycleManager& manager, QWidget* parent = nullptr);

  void setMonth(const QDate& month);
  void setSelected(const QDate& day);
  [[nodiscard]] const QDate& month() const { return _month; }
  [[nodiscard]] int firstWeekday() const;
  // The day under a point, or an invalid date.
  [[nodiscard]] QDate dayAt(const QPointF& pos) const;
  [[nodiscard]] QRectF cellRect(const QDate& day) const;
  std::function<void(const QDate&)> onSelect;
  // A wheel or touchpad swipe moves a month back (-1) or on (+1).
  std::function<void(int step)> onStep;

  static constexpr double discSize = 32;
  static constexpr double rowHeight = discSize + 28;
  static constexpr double weekdayHeight = 26;
  static constexpr double legendHeight = 30;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  [[nodiscard]] int rows() const;
  CycleManager& _manager;
  QDate _month;
  QDate _selected;
  int _wheel = 0;  // accumulated eighths of a degree
};
