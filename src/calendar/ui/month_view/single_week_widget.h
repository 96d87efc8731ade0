#pragma once

#include "arrange/arrange_quick_edit.h"
#include "time/date_time.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class Engine;
class EventManager;

// One week as a single row of seven day cells with the animated selection
// mark and, when week numbers are on, the week's number: the almanac's week
// pages. Which days have items is loaded once, when the strip is made.
class SingleWeekWidget final : public QWidget {
  Q_OBJECT

 public:
  // `date` is a day inside the week (the owner passes the week's first day);
  // `events` is the owner's store, whose items the strip marks.
  SingleWeekWidget(Engine& engine, EventManager& events, const DateTime& date, double rowHeight, double dayTextSize,
                   double lunarTextSize, QWidget* parent = nullptr);

  [[nodiscard]] DateTime _weekStartDate() const;
  [[nodiscard]] const QSet<QString>& eventDays() const { return _eventDays; }
  [[nodiscard]] QPointF indicatorPosition() const { return _indicatorPosition; }
  [[nodiscard]] bool indicatorVisible() const { return _indicatorVisible; }
  [[nodiscard]] bool isIndicatorMoving() const { return _indicatorAnimation.state() == QAbstractAnimation::Running; }
  [[nodiscard]] QSize sizeHint() const override;

  // The strip's cells count as the popup window's: a day's shift is set
  // through these (or the user is sent to the main window).
  ArrangeEditContext arrangeEdit{.isDesktopPopup = true};
  [[nodiscard]] const std::optional<QRectF>& weatherIconRect() const { return _weatherIcon; }

 Q_SIGNALS:
  void daySelected(int year, int month, int day);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void _loadEvents();
  void _onSelectedDateChanged();
  [[nodiscard]] std::optional<QPointF> positionOf(const DateTime& day) const;
  [[nodiscard]] double cellWidth() const { return width() / 7.0; }

  Engine& _engine;
  std::optional<QRectF> _weatherIcon;  // the selected day's weather icon, as last painted
  EventManager& _events;
  DateTime _date;
  double _rowHeight;
  double _dayTextSize;
  double _lunarTextSize;
  QSet<QString> _eventDays;
  QHash<QString, QList<QColor>> _eventDotColours;
  QVariantAnimation _indicatorAnimation;
  QPointF _indicatorFrom, _indicatorTo;
  QPointF _indicatorPosition;
  bool _indicatorVisible = false;
  bool _indicatorPlaced = false;
};
