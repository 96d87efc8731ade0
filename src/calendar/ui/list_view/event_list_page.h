#pragma once

#include "calendar/ui/calendar_view_registry.h"

#include <QWidget>

class EventListView;
class WeekHeaderWidget;

// The calendar page's list view: a one-week day header over the agenda list,
// kept in step with the page's shown date both ways. The day at the top of the
// list becomes the shown date; a shown date set elsewhere (the header, the
// sidebar, a navigation request) brings the list to that day.
class EventListPage final : public QWidget, public CalendarViewPage {
  Q_OBJECT

 public:
  EventListPage(const CalendarViewContext& context, QWidget* parent = nullptr);
  ~EventListPage() override;

  [[nodiscard]] EventListView* listView() const { return _list; }
  [[nodiscard]] WeekHeaderWidget* weekHeader() const { return _header; }

  void onToday() override;
  void onPrevious() override;
  void onNext() override;
  void navigateToDate(const DateTime& date) override;

 private:
  void onShowDateFromList(int year, int month, int day);
  void onExternalDateChanged(const DateTime& date);
  void onHeaderDayTapped(const DateTime& day);

  ShowDateChangeNotifier& _showDate;
  WeekHeaderWidget* _header = nullptr;
  EventListView* _list = nullptr;
  bool _isNotifyingFromList = false;
};
