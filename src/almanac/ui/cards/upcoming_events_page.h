#pragma once

#include "almanac/upcoming_event_rows.h"
#include "common/ui/painted_rows_accessible.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QWidget>

class AlmanacPageBar;
class Engine;
class OvRipple;
class EventManager;
class TodoManager;

// The rows of the upcoming-events page, painted: a completion circle or a dot,
// the title with its days badge, the kind tag and the date line.
class UpcomingEventsListView final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit UpcomingEventsListView(Engine& engine, QWidget* parent = nullptr);

  void setRows(std::vector<UpcomingEventRow> rows, QHash<QString, bool> completion);
  [[nodiscard]] const std::vector<UpcomingEventRow>& rows() const { return _rows; }
  [[nodiscard]] QRectF rowRect(int index) const;
  [[nodiscard]] QRectF circleRect(int index) const;
  [[nodiscard]] bool isShownCompleted(int index) const;
  // The press feedback of a row: a ripple from the press point, clipped to the row.
  [[nodiscard]] const OvRipple& ripple() const { return *_ripple; }

  // A screen reader hears every row (title, days, kind and date), a to-do's
  // circle as a check box, or the empty list's message.
  static constexpr QAccessible::Role accessibleRole = QAccessible::List;
  [[nodiscard]] QWidget* accessibleSurface() const { return viewport(); }
  [[nodiscard]] QList<PaintedElement> accessibleElements() const;

 Q_SIGNALS:
  void rowActivated(int index);
  void circleActivated(int index);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int, int) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void relayout();
  // The row under `at`, or -1; `onCircle` tells whether it hit a stored to-do's circle.
  [[nodiscard]] int rowAt(QPointF at, bool* onCircle) const;

  Engine& _engine;
  std::vector<UpcomingEventRow> _rows;
  QHash<QString, bool> _completion;
  OvRipple* _ripple;
  int _pressedRow = -1;
};

// 近期事件: every item of today and the next 59 days in calendar order. A tap
// opens the item in this window (to-do detail, lesson, cycle day, record or
// note editor, or the event detail); the plus button creates a new item.
class UpcomingEventsPage final : public QWidget {
  Q_OBJECT

 public:
  UpcomingEventsPage(Engine& engine, EventManager& events, TodoManager& todos, QWidget* parent = nullptr);

  [[nodiscard]] UpcomingEventsListView* list() const { return _list; }
  // Reads the stores again.
  void reload();
  void openRow(int index);
  void toggleRow(int index);
  void createItem();

 private:
  void applyTheme();

  Engine& _engine;
  EventManager& _events;
  TodoManager& _todos;
  // Completions ticked here: each decides its row for the page's life, before
  // the stores' value.
  QHash<QString, bool> _completionOverrides;
  AlmanacPageBar* _bar;
  UpcomingEventsListView* _list;
};
