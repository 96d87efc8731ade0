#include "calendar/ui/week_view/week_page.h"

#include "calendar/show_date_change_notifier.h"
#include "calendar/ui/week_view/week_header.h"
#include "common/ui/calendar_wheel_zoom_region.h"
#include "common/ui/ov_navigator.h"
#include "weather/ui/weather_app_widget.h"

#include <QCursor>
#include <QPointer>
#include <QVBoxLayout>

WeekPage::WeekPage(Engine& engine, int dayCount, const DateTime& date, bool isPreview, QWidget* parent,
                   std::function<QColor()> background, WeekPageStores stores)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  WeekView::Options o;
  o.dayCount = dayCount;
  o.date = date;
  o.isPreview = isPreview;
  o.enableDayTap = dayCount == 7 && !isPreview;
  o.background = background;
  o.eventManager = stores.events;
  o.todoManager = stores.todos;
  _view = new WeekView(engine, o);
  if (dayCount != 7) {
    _header = new WeekHeaderWidget(engine, WeekHeaderWidget::Options{.date = date,
                                                                    .background = background,
                                                                    .daysPerRow = 7,
                                                                    .selectedDayCount = dayCount,
                                                                    .followShowDate = true,
                                                                    .weatherTaps = !isPreview});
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
  // A day's weather badge opens that day's weather over the calendar.
  const auto openWeather = [this, &engine](const DateTime& day) {
    if (OvNavigator* navigator = OvNavigator::of(this)) navigator->push(new WeatherAppWidget(engine, day));
  };
  if (!isPreview) {
    connect(_view, &WeekView::weatherClicked, this, openWeather);
    if (_header) connect(_header, &WeekHeaderWidget::weatherTapped, this, openWeather);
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

WeekPage::WeekPage(const CalendarViewContext& context, int dayCount, QWidget* parent)
    : WeekPage(context.engine, dayCount, context.initialDate, context.isPreview, parent, context.background,
               WeekPageStores{.events = &context.eventManager, .todos = context.todoManager}) {
  setObjectName(dayCount == 7 ? QStringLiteral("week_page")
                              : (dayCount == 3 ? QStringLiteral("days3_page") : QStringLiteral("days1_page")));
  QPointer<ShowDateChangeNotifier> showDate(&context.showDate);
  connect(this, &WeekPage::shownDateChanged, this, [showDate](const DateTime& d) {
    if (showDate) showDate->update(d);
  });
  connect(showDate, &ShowDateChangeNotifier::changed, this, &WeekPage::setShownDate);

  CalendarEntryHandler* entries = &context.entries;
  connect(this, &WeekPage::dayTapped, this, [this, entries](const DateTime& d) {
    if (isVisible()) entries->openDay(d, _view, QCursor::pos());
  });
  connect(_view, &WeekView::eventClicked, this,
          [this, entries](const Event& e, const QPoint& globalAnchor) { entries->openEntry(e, _view, globalAnchor); });
  connect(_view, &WeekView::contextMenuRequested, this,
          [this, entries](const Event& e, const DateTime& day, const QPoint& globalPos) {
            // The day of the block clicked: an overnight event's second block is its next day.
            entries->openEntryMenu(e, _view, globalPos, day);
          });
  connect(_view, &WeekView::moreClicked, this,
          [this, entries](const DateTime& day, const QPoint& globalAnchor) { entries->openDay(day, _view, globalAnchor); });
  connect(_view, &WeekView::createEventRequested, this,
          [this, entries](const EventPtr& draft, const DateTime& initTime, const QPoint& globalAnchor,
                          WeekView::ShowStyle style, double popoverDyOffset) {
            // A range dragged in a multi-day grid: the sheet beside it.
            entries->createEntry(draft, initTime, _view, globalAnchor, style == WeekView::ShowStyle::popup,
                                 popoverDyOffset);
          });
}

void WeekPage::setShownDate(const DateTime& date) {
  if (_header) _header->setShownDate(date);
}

void WeekPage::onToday() { _view->returnToday(); }
void WeekPage::onPrevious() { _view->onPrevious(); }
void WeekPage::onNext() { _view->onNext(); }

void WeekPage::navigateToDate(const DateTime& date) {
  setShownDate(date);
  _view->navigateToDate(date.year(), date.month(), date.day());
}
