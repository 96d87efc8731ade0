#pragma once

#include <functional>
#include "calendar/ui/calendar_view_registry.h"
#include "calendar/ui/week_view/week_view.h"

#include <QWidget>

class Engine;
class CalendarWheelZoomRegion;
class WeekHeaderWidget;

// The stores a time-grid page reads and writes; none: the engine's.
struct WeekPageStores {
  EventManager* events = nullptr;
  TodoManager* todos = nullptr;
};

// What the calendar page shows for its week, 3-day and day views: the time
// grid inside the wheel-zoom region and, for 3 and 1 days, the seven-day strip
// above it that marks the days in view. The page reports the date it shows
// and is told the calendar page's shown date. Made from the calendar page's
// context it also writes the shown date and hands the grid's entries (clicks,
// menus, new drafts, day taps) to the page.
class WeekPage : public QWidget, public CalendarViewPage {
  Q_OBJECT

 public:
  WeekPage(Engine& engine, const DateTime& date, bool isPreview = false, QWidget* parent = nullptr)
      : WeekPage(engine, 7, date, isPreview, parent) {}
  explicit WeekPage(const CalendarViewContext& context, QWidget* parent = nullptr) : WeekPage(context, 7, parent) {}

  [[nodiscard]] WeekView& view() { return *_view; }
  // The seven-day strip (3-day and 1-day views only).
  [[nodiscard]] WeekHeaderWidget* header() { return _header; }
  // The calendar page's shown date changed.
  void setShownDate(const DateTime& date);

  void onToday() override;
  void onPrevious() override;
  void onNext() override;
  void navigateToDate(const DateTime& date) override;

 Q_SIGNALS:
  // The date the page shows now (ShowDateChangeNotifier::update).
  void shownDateChanged(const DateTime& date);
  // A day of the week view's header was tapped: the day popover should open.
  void dayTapped(const DateTime& day);

 protected:
  WeekPage(Engine& engine, int dayCount, const DateTime& date, bool isPreview, QWidget* parent,
           std::function<QColor()> background = {}, WeekPageStores stores = {});
  WeekPage(const CalendarViewContext& context, int dayCount, QWidget* parent);

 private:
  WeekView* _view = nullptr;
  WeekHeaderWidget* _header = nullptr;
  CalendarWheelZoomRegion* _region = nullptr;
};

class Days3Page final : public WeekPage {
  Q_OBJECT
 public:
  Days3Page(Engine& engine, const DateTime& date, bool isPreview = false, QWidget* parent = nullptr)
      : WeekPage(engine, 3, date, isPreview, parent) {}
  explicit Days3Page(const CalendarViewContext& context, QWidget* parent = nullptr) : WeekPage(context, 3, parent) {}
};

class Days1Page final : public WeekPage {
  Q_OBJECT
 public:
  Days1Page(Engine& engine, const DateTime& date, bool isPreview = false, QWidget* parent = nullptr)
      : WeekPage(engine, 1, date, isPreview, parent) {}
  explicit Days1Page(const CalendarViewContext& context, QWidget* parent = nullptr) : WeekPage(context, 1, parent) {}
};
