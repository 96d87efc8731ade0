#pragma once

#include "common/ui/ov_widget.h"
#include "utils/date_time.h"

#include <QList>

#include <functional>

enum class SelectionMode { single };

// A small month calendar: a title with month arrows, weekday initials, the
// days of the month (and of its neighbours), optional week numbers. A tap on
// a day selects it and reports the selection.
class MiniCalendar final : public OvWidget {
  Q_OBJECT

 public:
  struct Options {
    int weekStart = 1;  // 1 Monday … 7 Sunday
    bool showTitle = true;
    bool showArrows = true;
    bool showNeighbourDays = true;
    bool showWeekNumbers = false;
    double cellSize = 24;
    double weekdayTextSize = 10;
    bool interactive = true;
    SelectionMode selectionMode = SelectionMode::single;
    QList<DateTime> highlightedDays;
    std::function<void(const QList<DateTime>& selected)> onSelected;
  };

  MiniCalendar(Engine& engine, int year, int month, Options options, QWidget* parent = nullptr);

  [[nodiscard]] int year() const { return _year; }
  [[nodiscard]] int month() const { return _month; }
  void showMonth(int year, int month);
  // The day under a point, when a day is drawn there.
  [[nodiscard]] std::optional<DateTime> dayAt(QPointF point) const;
  // The centre of a day's cell, when it is drawn.
  [[nodiscard]] std::optional<QPointF> cellCenter(const DateTime& day) const;
  [[nodiscard]] QRectF previousArrowRect() const;
  [[nodiscard]] QRectF nextArrowRect() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  [[nodiscard]] DateTime firstCellDay() const;
  [[nodiscard]] double titleHeight() const { return _options.showTitle ? 28 : 0; }
  [[nodiscard]] double gridLeft() const;
  [[nodiscard]] double columnWidth() const;

  int _year, _month;
  Options _options;
  std::optional<DateTime> _selected;
};
