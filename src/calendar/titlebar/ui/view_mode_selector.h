#pragma once

#include "calendar/event/event_manager.h"
#include "common/ui/ov_widget.h"

#include <QList>

#include <functional>

class OvNavBarSelector;
class OvStyledMenu;
class QAbstractButton;

// Switches the calendar view: a segmented control on the desktop, a pill with a
// menu on the phone layout. Every choice is reported as "switch_calendar_view".
class ViewModeSelector final : public OvWidget {
  Q_OBJECT

 public:
  struct Options {
    QList<CalendarView> views;
    bool compact = false;
    bool desktop = true;
    bool adaptive = false;
  };

  ViewModeSelector(Engine& engine, CalendarView current, std::function<void(CalendarView)> onSelect, Options options,
                   QWidget* parent = nullptr);

  [[nodiscard]] CalendarView current() const { return _current; }
  [[nodiscard]] OvNavBarSelector* segments() const { return _segments; }
  [[nodiscard]] QAbstractButton* pill() const { return _pill; }
  [[nodiscard]] OvStyledMenu* menu() const { return _menu; }
  // The compact form's menu at a point in global coordinates.
  void openMenu(QPoint globalPos);
  // What a tap does: reports the view and calls the selection callback.
  void choose(CalendarView view);

 private:
  CalendarView _current;
  std::function<void(CalendarView)> _onSelect;
  Options _options;
  OvNavBarSelector* _segments = nullptr;
  QAbstractButton* _pill = nullptr;
  OvStyledMenu* _menu = nullptr;
};
