#pragma once

#include "calendar/ui/calendar_view_registry.h"

#include <QWidget>

class MonthView;

// The calendar page's month view: the month grid, which writes the month in
// view into the page's shown date and hands clicks on entries to the page.
class MonthPage final : public QWidget, public CalendarViewPage {
  Q_OBJECT

 public:
  MonthPage(const CalendarViewContext& context, QWidget* parent = nullptr);

  [[nodiscard]] MonthView* monthView() const { return _view; }

  void onToday() override;
  void onPrevious() override;
  void onNext() override;
  void navigateToDate(const DateTime& date) override;

 private:
  MonthView* _view = nullptr;
};
