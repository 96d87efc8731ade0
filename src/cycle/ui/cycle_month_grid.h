#pragma once

#include "common/ui/ov_widget.h"
#include "common/ui/painted_rows_accessible.h"
#include "cycle/core/cycle_engine.h"

#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>

class CycleManager;

// One month of the cycle calendar, painted: the weekday row, the week rows with
// every day's phase disc (a period day's disc fills with a rising wave when it
// becomes one), selection ring, day text and marks, and the phase legend.
// A change of month slides the new month in over 240 ms (from the page next to
// it when it lies further away), the height following the row count.
class CycleMonthGrid final : public OvWidget {
  Q_OBJECT

 public:
  CycleMonthGrid(Engine& engine, CycleManager& manager, QWidget* parent = nullptr);

  // Shows `month`; `animate` slides it in from the side it lies on.
  void setMonth(const QDate& month, bool animate = false);
  void setSelected(const QDate& day);
  [[nodiscard]] const QDate& month() const { return _month; }
  [[nodiscard]] int firstWeekday() const;
  // The day under a point, or an invalid date.
  [[nodiscard]] QDate dayAt(const QPointF& pos) const;
  [[nodiscard]] QRectF cellRect(const QDate& day) const;
  // A day's disc: centred in its cell, the marks row below it at the cell's foot.
  [[nodiscard]] QRectF discRect(const QDate& day) const;
  [[nodiscard]] static QRectF discIn(const QRectF& cell);
  // The day under the pointer and the day held down (invalid for none).
  [[nodiscard]] const QDate& hoveredDay() const { return _hovered; }
  [[nodiscard]] const QDate& pressedDay() const { return _pressDay; }
  // How far a day's disc has shrunk under a press: 0.97 while held, eased over 120 ms.
  [[nodiscard]] double discScale(const QDate& day) const;
  // How far the month slide has come (1: at rest), and the fill of a day's disc (1: full).
  [[nodiscard]] double slideProgress() const { return _slideFrom.isValid() ? _slideT : 1.0; }
  [[nodiscard]] double fillProgress(const QDate& day) const;
  // How many day fills have started since the grid was made.
  [[nodiscard]] int fillsStarted() const { return _fillsStarted; }
  // The month sliding out while a slide runs (invalid at rest).
  [[nodiscard]] const QDate& slidingFrom() const { return _slideFrom; }
  // How far a mouse drag has moved the shown month sideways (0 at rest).
  [[nodiscard]] double dragOffset() const { return _dragX; }
  std::function<void(const QDate&)> onSelect;
  // What a screen reader reads of the painted days (painted_rows_accessible.h).
  static constexpr QAccessible::Role accessibleRole = QAccessible::Table;
  [[nodiscard]] QWidget* accessibleSurface() const { return const_cast<CycleMonthGrid*>(this); }
  [[nodiscard]] QList<PaintedElement> accessibleElements() const;
  // The tool tip under a point: a day's spoken label, or a legend entry's explanation.
  [[nodiscard]] QString tooltipAt(const QPointF& pos) const;
  [[nodiscard]] static QString cycleLegendTooltip(CyclePhase phase);
  // A wheel or touchpad swipe, or a drag past a quarter of the width, moves a month back (-1) or on (+1).
  std::function<void(int step)> onStep;

  static constexpr double discSize = 32;
  static constexpr double rowHeight = discSize + 28;
  static constexpr double weekdayHeight = 26;
  static constexpr double legendHeight = 30;
  static constexpr int slideMs = 240;
  static constexpr int fillMs = 480;
  static constexpr int pressMs = 120;
  static constexpr double pressedScale = 0.97;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // The keys select days as a click does: Left and Right a day, Up and Down a
  // week, PageUp and PageDown a month, Home and End the month's first and last
  // day; Return and Space select the selected day again.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  [[nodiscard]] int rowsOf(const QDate& month) const;
  [[nodiscard]] double gridHeight() const;
  void paintMonth(QPainter& p, const QDate& month, double dx);
  // Notes each shown day's phase; a day that becomes a phase other than none starts its fill.
  void notePhases();
  // The month a drag by `dx` brings in, or an invalid date past the pager's ends.
  [[nodiscard]] QDate dragNeighbour(double dx) const;
  // Shrinks the disc of `day` (or lets the held one grow back when `day` is invalid).
  void pressDisc(const QDate& day);
  void setHovered(const QDate& day);

  CycleManager& _manager;
  QDate _month;
  QDate _selected;
  int _wheel = 0;  // accumulated eighths of a degree
  QDate _slideFrom;  // the month sliding out, while a slide runs
  double _slideT = 1;
  QVariantAnimation _slide;
  // A press on the grid, and how far it has dragged the month (whole pages snap on release).
  bool _pressed = false;
  bool _dragging = false;
  QPointF _pressPos;
  double _dragX = 0;
  double _handover = 0;  // where the slide after a drag starts (0..1)
  QHash<QDate, CyclePhase> _phases;
  QList<std::pair<QRectF, QString>> _legendTips;  // where the legend entries were painted
  QHash<QDate, qint64> _fillStarted;  // ms of _clock
  int _fillsStarted = 0;
  QElapsedTimer _clock;
  QTimer _fillTick;
  QDate _hovered;
  QDate _pressDay;
  QDate _scaleDay;  // the disc the press animation moves
  QVariantAnimation _press;
};
