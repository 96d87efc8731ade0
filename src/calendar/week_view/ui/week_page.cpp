#include "calendar/week_view/ui/week_page.h"

#include "app/ui/calendar_wheel_zoom_region.h"
#include "calendar/week_view/ui/week_header.h"

#include <QVBoxLayout>

WeekPage::WeekPage(Engine& engine, int dayCount, const DateTime& date, bool isPreview, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  WeekView::Options o;
  o.dayCount = dayCount;
  o.date = date;
  o.isPreview = isPreview;
  o.enableDayTap = dayCount == 7 && !isPreview;
  _view = new WeekView(engine, o);
  if (dayCount != 7) {
    _header = new WeekHeaderWidget(engine, WeekHeaderWidget::Options{date, 7, dayCount, true});
    layout->addWidget(_header);
    layout->addSpacing(8);
    connect(_header, &WeekHeaderWidget::weekChanged, _view,
            [this](const DateTime& d) { _view->navigateToDate(d.year(), d.month(), d.day()); });
    connect(_header, &WeekHeaderWidget::dayTapped, _view, [this](const DateTime& d) {
      Q_EMIT shownDateChanged(d);
      _header->setShownDate(d);
      _view->navigateToDate(d.year(), d.month(), d.day());
    });
  }
  _region = new CalendarWheelZoomRegion(_view);
  layout->addWidget(_region, 1);
  connect(_view, &WeekView::dateChanged, this, [this](int y, int m, int d) {
    const DateTime day = DateTime::local(y, m, d);
    if (_header) _header->setShownDate(day);
    Q_EMIT shownDateChanged(day);
  });
  connect(_view, &WeekView::dayTapped, this, [this](const DateTime& d) {
    Q_EMIT shownDateChanged(d);
    Q_EMIT dayTapped(d);
  });
}

void WeekPage::setShownDate(const DateTime& date) {
  if (_header) _header->setShownDate(date);
}
