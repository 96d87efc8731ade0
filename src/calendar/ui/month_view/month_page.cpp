#include "calendar/ui/month_view/month_page.h"

#include "calendar/month_grid/ui/month_view.h"
#include "calendar/show_date_change_notifier.h"
#include "common/ui/ov_navigator.h"
#include "weather/ui/weather_app_widget.h"

#include <QPointer>
#include <QVBoxLayout>

MonthPage::MonthPage(const CalendarViewContext& context, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("month_page"));
  MonthView::Options options;
  options.initialDate = context.initialDate;
  options.background = context.background;
  options.isPreview = context.isPreview;
  options.eventManager = &context.eventManager;
  options.todoManager = context.todoManager;
  options.minHeight = context.minMonthHeight.value_or(0);
  _view = new MonthView(context.engine, options, this);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(_view);

  QPointer<ShowDateChangeNotifier> showDate(&context.showDate);
  connect(_view, &MonthView::monthChanged, this, [showDate](int year, int month) {
    if (!showDate) return;
    const DateTime& shown = showDate->value();
    if (shown.year() == year && shown.month() == month) return;
    showDate->update(DateTime::local(year, month, 1));
  });
  CalendarEntryHandler* entries = &context.entries;
  connect(_view, &MonthView::eventClicked, this, [this, entries](const Event& e, const QPoint& anchor) {
    entries->openEntry(e, _view, _view->viewport()->mapToGlobal(anchor));
  });
  connect(_view, &MonthView::eventContextMenuRequested, this, [this, entries](const Event& e, const QPoint& pos) {
    entries->openEntryMenu(e, _view, _view->viewport()->mapToGlobal(pos));
  });
  connect(_view, &MonthView::createEventRequested, this,
          [this, entries](const EventPtr& draft, const DateTime& initTime, const QPoint& anchor) {
            entries->createEntry(draft, initTime, _view, _view->viewport()->mapToGlobal(anchor));
          });
  auto openDay = [this, entries](const DateTime& day, const QPoint& anchor) {
    entries->openDay(day, _view, _view->viewport()->mapToGlobal(anchor));
  };
  // A day's weather badge opens the weather page over the calendar (not in a preview).
  if (!context.isPreview) {
    Engine* engine = &context.engine;
    connect(_view, &MonthView::weatherClicked, this, [this, engine](const DateTime& day) {
      if (OvNavigator* navigator = OvNavigator::of(this)) navigator->push(new WeatherAppWidget(*engine, day));
    });
  }
  connect(_view, &MonthView::moreClicked, this, openDay);
  connect(_view, &MonthView::dayPopupRequested, this, openDay);
}

void MonthPage::onToday() { _view->returnToday(); }
void MonthPage::onPrevious() { _view->onPrevious(); }
void MonthPage::onNext() { _view->onNext(); }
void MonthPage::navigateToDate(const DateTime& date) { _view->jumpToDate(date.year(), date.month(), date.day()); }
