#pragma once

#include "calendar/calendar_manager.h"

#include <QWidget>

class AlmanacDayBoard;
class AlmanacPageBar;
class Engine;
class QScrollArea;

// The full almanac of one day, as a printed Chinese almanac lays it out: the day
// in both calendars with its stems and branches, then the day's board. The
// header's arrows, a horizontal swipe or the arrow keys move by one calendar day.
class AlmanacDetailPage final : public QWidget {
  Q_OBJECT

 public:
  AlmanacDetailPage(Engine& engine, const DateTriple& date, QWidget* parent = nullptr);

  [[nodiscard]] const DateTriple& currentDate() const { return _currentDate; }
  // Moves to the previous (-1) or next (+1) calendar day.
  void switchDay(int delta);
  // The opener shows another date: a different date replaces the day moved to.
  void setDate(const DateTriple& date);
  // Pushes the auspicious-day finder over this page.
  void openAuspiciousDay();

  [[nodiscard]] AlmanacDayBoard* board() const { return _board; }
  [[nodiscard]] QString headerText() const;

 protected:
  void keyPressEvent(QKeyEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Header;
  void showCurrent();
  void applyTheme();

  Engine& _engine;
  DateTriple _date;  // as opened
  DateTriple _currentDate;
  AlmanacPageBar* _bar;
  Header* _header;
  QScrollArea* _scroll;
  AlmanacDayBoard* _board;
  QPointF _pressAt;
  bool _pressed = false;
  int _wheelX = 0;
};
