#pragma once

#include "arrange/arrange_quick_edit.h"
#include "calendar/calendar_manager.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>

class Engine;
class EventManager;
class MonthEventWorkQueue;
class MonthWidget;

// One month of the almanac screen's calendar: day cells with lunar texts,
// work-day marks and event dots. The selected day wears the selection mark,
// which glides from the day selected before when both lie in this month and is
// placed at once otherwise. A tap on any cell (the neighbouring months'
// included) reports its date.
class AlmanacMonthGrid final : public QWidget {
  Q_OBJECT

 public:
  AlmanacMonthGrid(Engine& engine, EventManager& events, int year, int month, MonthEventWorkQueue* queue,
                   QWidget* parent = nullptr);
  ~AlmanacMonthGrid() override;

  [[nodiscard]] int year() const { return _year; }
  [[nodiscard]] int month() const { return _month; }
  [[nodiscard]] MonthWidget& grid() { return *_grid; }
  // The centre of a day's cell, when the grid shows it.
  [[nodiscard]] std::optional<QPointF> cellCenter(const DateTriple& day);
  // Where the selection mark stands now (its top-left and side), when this
  // month holds the selected day; and whether it is gliding there.
  [[nodiscard]] std::optional<QRectF> selectionMarkRect() const;
  [[nodiscard]] bool selectionMarkMoving() const {
    return _indicatorAnimation.state() == QAbstractAnimation::Running;
  }

  std::function<void(int year, int month, int day)> onDaySelect;
  ArrangeEditContext arrangeEdit{.isDesktopPopup = true};

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  [[nodiscard]] std::optional<DateTriple> dayAt(QPointF point);
  void layoutGrid();
  [[nodiscard]] double markSize() const;
  [[nodiscard]] double textColumnHeight() const;
  // Places the mark on the selected day: a glide when `animate` and it stood on
  // another day of this month, else at once; hidden when the day is elsewhere.
  void updateIndicator(bool animate);

  Engine& _engine;
  int _year;
  int _month;
  std::unique_ptr<MonthWidget> _grid;
  QVariantAnimation _indicatorAnimation;
  QPointF _indicatorFrom, _indicatorTo, _indicatorPoint;
  bool _indicatorPlaced = false;
};
