#pragma once

#include "common/ui/ov_tween.h"
#include "common/ui/ov_widget.h"

#include "almanac/almanac_page_host.h"
#include "calendar/calendar_manager.h"
#include "calendar/month_view/event.h"

#include <QList>
#include <QWidget>

class Engine;
class EventManager;
class TodoManager;
class ScheduleCardRow;

// The almanac screen's schedule card: every item the calendar shows on the
// day, one row each in calendar order, with its kind or repeat tag, time and
// place; a to-do row ticks off in place. A tap shows the item in the main window.
class ScheduleCard final : public QWidget {
  Q_OBJECT

 public:
  ScheduleCard(Engine& engine, const DateTriple& date, EventManager& events, TodoManager& todos,
               AlmanacPageHost host, QWidget* parent = nullptr);

  [[nodiscard]] const QList<ScheduleCardRow*>& rows() const { return _rows; }
  // Reads the day's items again.
  void reload();

 private:
  Engine& _engine;
  DateTriple _date;
  EventManager& _events;
  TodoManager& _todos;
  AlmanacPageHost _host;
  QWidget* _column;
  QList<ScheduleCardRow*> _rows;
};

// One row of the schedule card, painted. Each row is a stop of the keys, read
// by its title: Return opens it as a tap does, Space ticks a to-do off.
class ScheduleCardRow final : public OvWidget {
  Q_OBJECT

 public:
  ScheduleCardRow(Engine& engine, ScheduleCard* card, const Event& event, const DateTriple& date, EventManager& events,
                  TodoManager& todos, const AlmanacPageHost& host);

  [[nodiscard]] const Event& event() const { return _event; }
  [[nodiscard]] const QString& typeText() const { return _typeText; }
  [[nodiscard]] const QString& timeText() const { return _timeText; }
  [[nodiscard]] bool shownCompleted() const { return _completed; }
  // How far the hover look has come: 0 at rest, 1 while the pointer is over the row.
  [[nodiscard]] double hoverProgress() const { return _hover->value(); }
  [[nodiscard]] QRectF circleRect() const;
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override { return {300, heightForWidth(300)}; }

  void activate();
  void toggleCompletion();

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  [[nodiscard]] bool hasSecondLine() const;
  [[nodiscard]] QString location() const;
  [[nodiscard]] QColor color() const;
  [[nodiscard]] double markWidth() const;

  Engine& _engine;
  ScheduleCard* _card;
  Event _event;
  DateTriple _date;
  EventManager& _events;
  TodoManager& _todos;
  const AlmanacPageHost& _host;
  QString _typeText;
  QString _timeText;
  bool _completed = false;
  OvTween* _hover;
};
