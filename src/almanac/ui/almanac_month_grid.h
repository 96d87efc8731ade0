#pragma once

#include "arrange/arrange_quick_edit.h"
#include "calendar/calendar_manager.h"

#include <QWidget>

#include <functional>
#include <memory>

class Engine;
class EventManager;
class MonthEventWorkQueue;
class MonthWidget;

// One month of the almanac screen's calendar: day cells with lunar texts,
// work-day marks and event dots, the selected day marked. A tap on any cell
// (the neighbouring months' included) reports its date.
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

  std::function<void(int year, int month, int day)> onDaySelect;
  ArrangeEditContext arrangeEdit{.isDesktopPopup = true};

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;

 private:
  [[nodiscard]] std::optional<DateTriple> dayAt(QPointF point);
  void layoutGrid();

  Engine& _engine;
  int _year;
  int _month;
  std::unique_ptr<MonthWidget> _grid;
};
