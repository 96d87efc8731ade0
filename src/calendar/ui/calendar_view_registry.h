#pragma once

#include "calendar/event/event_manager.h"
#include "calendar/month_view/event.h"
#include "time/date_time.h"

#include <QColor>
#include <QHash>
#include <QPoint>

#include <functional>
#include <optional>

class Engine;
class QWidget;
class ShowDateChangeNotifier;
class TodoManager;

// What the calendar page asks of the page it shows for a view. A view's widget
// implements it beside QWidget; the page finds it with dynamic_cast.
class CalendarViewPage {
 public:
  virtual ~CalendarViewPage() = default;
  // Shows today (the toolbar's "今天").
  virtual void onToday() = 0;
  // One page back / forward: a month, a year, 1, 3 or 7 days, the list's step.
  virtual void onPrevious() = 0;
  virtual void onNext() = 0;
  // Shows the date (navigation requests from other screens).
  virtual void navigateToDate(const DateTime& date) = 0;
};

// What a view page may ask of the calendar page for the entries it shows. Each
// call starts with the view's widget and a point in global coordinates.
class CalendarEntryHandler {
 public:
  virtual ~CalendarEntryHandler() = default;
  // A click on an entry: the special-item opener, else the entry's popover.
  virtual void openEntry(const Event& entry, QWidget* source, QPoint globalAnchor) = 0;
  // A secondary click on an entry: the entry's context menu at the pointer;
  // `day` is the day the entry is drawn on (none: the day of its start).
  virtual void openEntryMenu(const Event& entry, QWidget* source, QPoint globalPos,
                             std::optional<DateTime> day = std::nullopt) = 0;
  // The Delete key on an entry: what its menu's delete does (asking first).
  virtual void deleteEntry(const Event& entry, QWidget* source, std::optional<DateTime> day = std::nullopt) = 0;
  // A click on a day's "more" mark: the day popover.
  virtual void openDay(const DateTime& day, QWidget* source, QPoint globalAnchor) = 0;
  // A new entry from the view (a click on a free time, a dragged range): the
  // creation sheet, with the drafted event when there is one.
  // `beside`: a popover next to `globalAnchor` (a range dragged in a time grid), its
  // top `popoverDyOffset` below the anchor.
  virtual void createEntry(const std::shared_ptr<CalendarEvent>& draft, const DateTime& initTime, QWidget* source,
                           QPoint globalAnchor, bool beside = false, double popoverDyOffset = 0) = 0;
};

// Everything a view page is made with.
struct CalendarViewContext {
  Engine& engine;
  EventManager& eventManager;
  ShowDateChangeNotifier& showDate;
  CalendarEntryHandler& entries;
  DateTime initialDate;
  bool isPreview = false;
  std::optional<double> minMonthHeight;
  // The page's ground, asked at every paint so that it follows the theme; none in preview.
  std::function<QColor()> background;
  bool shareSelectionMode = false;
  // The page's to-do store; none: the engine's, or none at all in a preview.
  TodoManager* todoManager = nullptr;
};

// Makes the page of each calendar view. A view without a factory shows an empty
// body; the page's selectors still offer and remember it. Factories are
// installed when the registry is made (installBuiltInCalendarViews) or by a
// feature when it starts.
class CalendarViewRegistry final {
 public:
  using Factory = std::function<QWidget*(const CalendarViewContext& context, QWidget* parent)>;

  explicit CalendarViewRegistry(Engine& engine);

  void setFactory(CalendarView view, Factory factory) { _factories.insert(int(view), std::move(factory)); }
  [[nodiscard]] bool hasFactory(CalendarView view) const { return bool(_factories.value(int(view))); }
  // The view's page, or null when the view has no factory.
  [[nodiscard]] QWidget* create(CalendarView view, const CalendarViewContext& context, QWidget* parent) const;

 private:
  QHash<int, Factory> _factories;
};

// The views built into the app; defined with the screens.
void installBuiltInCalendarViews(CalendarViewRegistry& registry);
