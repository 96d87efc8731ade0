#pragma once

#include <functional>
#include "time/date_time.h"

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class Engine;
class QPainter;

// The seven-day strip above the 3-day and 1-day grids: one cell per day of a
// week with weekday, date, lunar line and 休/班 mark; the run of days the grid
// shows is marked and follows the shown date; a horizontal swipe (or wheel)
// moves to the previous or next week, a tap picks a day. The strip follows a
// dragging pointer and slides to its new week (only offsets change: the cells
// are painted where they stand, nothing is laid out again).
class WeekHeaderWidget final : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    DateTime date;             // first day of the row and of the selection when created
    std::function<QColor()> background;  // asked at every paint; none: the theme's surface
    int daysPerRow = 7;
    int selectedDayCount = 1;  // 3 or 1
    bool followShowDate = true;
    // A swipe or a sideways wheel pages between weeks; without, one fixed row
    // that only re-anchors to follow the shown date.
    bool pagesWeeks = true;
    // A tap on a day's weather badge reports weatherTapped (off in previews).
    bool weatherTaps = true;
  };

  WeekHeaderWidget(Engine& engine, Options options, QWidget* parent = nullptr);

  // The calendar page's shown date changed (_onExternalDateChanged).
  void setShownDate(const DateTime& date);
  [[nodiscard]] const DateTime& rowStart() const { return _rowStart; }
  [[nodiscard]] const QList<DateTime>& selectedDays() const { return _selectedDays; }
  [[nodiscard]] QSize sizeHint() const override;
  // How far the strip stands off its row, in pixels (positive: the previous week comes in from the left).
  [[nodiscard]] double stripOffset() const { return _stripOffset; }

 Q_SIGNALS:
  void dayTapped(const DateTime& day);
  // The weather badge of a day was tapped: its weather should open.
  void weatherTapped(const DateTime& day);
  void weekChanged(const DateTime& newFirstDay);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void updateSelectedRange();
  void pageBy(int weeks);
  // Slides the strip to `weeks` (-1, 0 or 1) rows away, then pages there.
  void slideTo(int weeks);
  void paintRow(QPainter& p, const DateTime& rowStart, double left);

  Engine& _engine;
  Options _options;
  DateTime _rowStart;
  std::optional<DateTime> _selectionStart;
  QList<DateTime> _selectedDays;
  std::optional<QPointF> _pressPoint;
  double _wheelAccumulator = 0;
  bool _dragging = false;
  double _stripOffset = 0;
  int _slideWeeks = 0;
  QVariantAnimation _slide;
};
