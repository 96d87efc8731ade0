#pragma once

#include "calendar/event/event_manager.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>

class Engine;
class ShowDateChangeNotifier;

// The toolbar's year-and-month title. In the month view (not compact) a click
// opens the year view at the shown date; the text follows the shown date.
class CalendarTitleBar final : public QAbstractButton {
  Q_OBJECT

 public:
  CalendarTitleBar(Engine& engine, CalendarView view, bool compact, ShowDateChangeNotifier& notifier,
                   std::function<void(const DateTime&)> openYear, QWidget* parent = nullptr);

  [[nodiscard]] bool isClickable() const { return _view == CalendarView::month && !_compact && bool(_openYear); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  [[nodiscard]] QFont titleFont() const;

  Engine& _engine;
  CalendarView _view;
  bool _compact;
  QPointer<ShowDateChangeNotifier> _notifier;
  std::function<void(const DateTime&)> _openYear;
  bool _hovered = false;
};
