#include "calendar/ui/list_view/event_list_page.h"

#include "calendar/show_date_change_notifier.h"
#include "calendar/ui/list_view/event_list_view.h"
#include "calendar/ui/week_view/week_header.h"

#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

EventListPage::EventListPage(const CalendarViewContext& context, QWidget* parent)
    : QWidget(parent), _showDate(context.showDate) {
  setObjectName(QStringLiteral("list_page"));
  EventListView::Options options;
  options.isPreview = context.isPreview;
  options.shareSelectionMode = context.shareSelectionMode;
  options.eventManager = &context.eventManager;
  options.todoManager = context.todoManager;
  // One fixed week, its selection following the shown date; no paging.
  WeekHeaderWidget::Options header;
  header.date = context.initialDate;
  header.daysPerRow = 7;
  header.selectedDayCount = 1;
  header.followShowDate = true;
  header.pagesWeeks = false;
  header.weatherTaps = false;  // its weather badges only show; a tap there picks the day
  _header = new WeekHeaderWidget(context.engine, header, this);
  _list = new EventListView(context.engine, context.initialDate, options, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(_header);
  column->addSpacing(8);
  column->addWidget(_list, 1);
  connect(_header, &WeekHeaderWidget::dayTapped, this, &EventListPage::onHeaderDayTapped);

  connect(_list, &EventListView::showDateChanged, this, &EventListPage::onShowDateFromList);
  connect(&_showDate, &ShowDateChangeNotifier::changed, this, &EventListPage::onExternalDateChanged);
  CalendarEntryHandler* entries = &context.entries;
  connect(_list, &EventListView::entryActivated, this, [this, entries](const Event& e) {
    const auto row = _list->rowRect(e.id);
    const QPoint anchor = row ? row->center().toPoint() : QPoint();
    entries->openEntry(e, _list, _list->viewport()->mapToGlobal(anchor));
  });
  connect(_list, &EventListView::entryContextMenuRequested, this,
          [this, entries](const Event& e, const QPoint& globalPos) { entries->openEntryMenu(e, _list, globalPos); });
  connect(_list, &EventListView::entryDeleteRequested, this, [this, entries](const Event& e) { entries->deleteEntry(e, _list); });
}

EventListPage::~EventListPage() = default;

void EventListPage::onShowDateFromList(int year, int month, int day) {
  // The list itself reports this day: the notifier's echo must not jump it back.
  const QScopedValueRollback guard(_isNotifyingFromList, true);
  _showDate.update(DateTime::local(year, month, day));
}

void EventListPage::onHeaderDayTapped(const DateTime& day) {
  // The same day again does not notify: the list is asked directly.
  const bool same = _showDate.value().isSameDate(day);
  _showDate.update(day);
  if (same) _list->jumpToDate(day);
}

void EventListPage::onExternalDateChanged(const DateTime& date) {
  _header->setShownDate(date);
  if (_isNotifyingFromList) return;
  QPointer<EventListPage> self(this);
  QTimer::singleShot(0, this, [self, date] {
    if (self) self->_list->jumpToDate(date);
  });
}

void EventListPage::onToday() { _list->returnToday(); }
void EventListPage::onPrevious() { _list->onPrevious(); }
void EventListPage::onNext() { _list->onNext(); }

void EventListPage::navigateToDate(const DateTime& date) {
  // The same day again does not notify, so the list is asked directly.
  if (_showDate.value().isSameDate(date)) _list->jumpToDate(date);
  else _showDate.update(DateTime::local(date.year(), date.month(), date.day()));
}
