#include "calendar/ui/calendar_slider_widget.h"
#include "calendar/calendar_view_notifiers.h"

#include "common/ui/sidebar_resize_handle.h"
#include "calendar/add_calendar_action.h"
#include "calendar/event/event_manager.h"
#include "calendar/show_date_change_notifier.h"
#include "calendar/ui/add_calendar_button.h"
#include "calendar/ui/year_view/mini_calendar.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

CalendarSliderWidget::CalendarSliderWidget(Engine& engine, ShowDateChangeNotifier& showDate, EventManager& events,
                                           bool collapsed, QWidget* parent)
    : OvWidget(engine, parent), _showDate(showDate), _events(events), _collapsed(collapsed) {
  setObjectName(QStringLiteral("calendar_sidebar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _panel = new QWidget(this);
  _panel->setObjectName(QStringLiteral("calendar_sidebar_panel"));
  row->addWidget(_panel);
  _content = new QWidget(_panel);
  _contentLayout = new QVBoxLayout(_content);
  _contentLayout->setContentsMargins(12, 8, 8, 12);
  _contentLayout->setSpacing(0);
  rebuildMiniCalendar();
  _contentLayout->addSpacing(20);
  if (const auto& list = engine.get<CalendarAccountScreens>().categoryList)
    _contentLayout->addWidget(list(events, _content), 1);
  else
    _contentLayout->addStretch(1);
  _contentLayout->addSpacing(10);
  QPointer<CalendarSliderWidget> self(this);
  _contentLayout->addWidget(new AddCalendarButton(engine, [self](AddCalendarAction action) {
    if (self) onAddCalendarAction(self->engine(), self, action);
  }, _content));

  auto& settings = engine.get<SettingsManager>();
  SidebarResizeHandle::Config handle;
  handle.width = settings.get(Setting::calendarSidebarWidth);
  handle.minWidth = 200;
  handle.maxWidth = 320;
  handle.onWidthChanged = [self](double w) {
    if (!self) return;
    self->_handle->setCurrentWidth(w);
    self->engine().get<SettingsManager>().set(Setting::calendarSidebarWidth, w);
    self->applyPanelWidth(self->targetWidth());
  };
  handle.onDragStateChanged = [self](bool resizing) {
    if (self) self->_isResizing = resizing;
  };
  handle.hitWidth = 26;
  handle.semanticLabel = QStringLiteral("调整日程侧栏宽度");
  _handle = new SidebarResizeHandle(engine, std::move(handle), this);
  row->addWidget(_handle);
  _handle->setVisible(!_collapsed);
  // The handle fades in with an opening panel and out with a closing one.
  _handleFade = new QGraphicsOpacityEffect(_handle);
  _handleFade->setOpacity(1);
  _handle->setGraphicsEffect(_handleFade);
  // Only while it fades: an effect at rest paints the handle, in a grab at a
  // device pixel ratio above 1, at twice its offset (a line far into the page).
  _handleFade->setEnabled(false);
  connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { _handleFade->setOpacity(v.toDouble()); });
  connect(&_fade, &QVariantAnimation::finished, this, [this] {
    _handleFade->setEnabled(false);
    if (_collapsed) {
      _handle->setVisible(false);
      applyPanelWidth(_panelWidth);
    }
  });

  _slide.setEasingCurve(QEasingCurve::InOutCubic);
  connect(&_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { applyPanelWidth(v.toDouble()); });
  connect(&_showDate, &ShowDateChangeNotifier::changed, this, [this] { rebuildMiniCalendar(); });
  applyPanelWidth(targetWidth());
}

double CalendarSliderWidget::handleOpacity() const {
  return _handle->isVisible() ? _handleFade->opacity() : 0;
}

double CalendarSliderWidget::targetWidth() const {
  return _collapsed ? 0 : engine().get<SettingsManager>().get(Setting::calendarSidebarWidth);
}

void CalendarSliderWidget::applyPanelWidth(double width) {
  _panelWidth = width;
  _panel->setFixedWidth(qRound(width));
  // The content is not laid out while the panel is too narrow for it.
  _content->setVisible(width >= 180);
  _content->setGeometry(0, 0, qRound(std::max(width, 180.0)), this->height());
  setFixedWidth(qRound(width) + (_handle && _handle->isVisible() ? _handle->width() : 0));
}

void CalendarSliderWidget::resizeEvent(QResizeEvent* event) {
  OvWidget::resizeEvent(event);
  _content->setGeometry(0, 0, qRound(std::max(_panelWidth, 180.0)), height());
}

void CalendarSliderWidget::setCollapsed(bool collapsed) {
  if (collapsed == _collapsed) return;
  _collapsed = collapsed;
  _slide.stop();
  _fade.stop();
  const int ms = _isResizing ? 0 : animationMs(300);
  if (ms == 0) {
    _handleFade->setOpacity(1);
    _handle->setVisible(!collapsed);
    applyPanelWidth(targetWidth());
    return;
  }
  // Out: the handle stays until it has faded; in: it is there at once, fading in.
  if (!collapsed) _handle->setVisible(true);
  _handleFade->setEnabled(true);
  _fade.setDuration(ms);
  _fade.setStartValue(_handleFade->opacity());
  _fade.setEndValue(collapsed ? 0.0 : 1.0);
  _fade.start();
  _slide.setDuration(ms);
  _slide.setStartValue(_panelWidth);
  _slide.setEndValue(targetWidth());
  _slide.start();
}

QList<DateTime> CalendarSliderWidget::highlightedDays(const DateTime& shown, int view) {
  const DateTime d = DateTime::local(shown.year(), shown.month(), shown.day());
  QList<DateTime> out;
  switch (CalendarView(view)) {
    case CalendarView::day:
    case CalendarView::list: out << d; break;
    case CalendarView::days3:
      for (int i = 0; i < 3; ++i) out << d.addDays(i);
      break;
    case CalendarView::week: {
      const DateTime monday = d.addDays(-(d.weekday() - 1));
      for (int i = 0; i < 7; ++i) out << monday.addDays(i);
      break;
    }
    default: break;
  }
  return out;
}

void CalendarSliderWidget::rebuildMiniCalendar() {
  const DateTime d = _showDate.value();
  MiniCalendar::Options o;
  o.date = DateTime::local(d.year(), d.month(), 1);
  o.showWeekNumbers = engine().get<SettingsManager>().get(Setting::showWeeks);
  o.cellSize = 24;
  o.weekdayTextSize = 10;
  o.onBareGround = true;
  // The days the view shows, drawn as one band; none in the month and year views.
  o.selectedDates = highlightedDays(d, int(CalendarViewNotifiers::of(_events).calendarView()));
  EventManager* events = &_events;
  o.onSelectionChanged = [events](const QList<DateTime>& days) {
    if (!days.isEmpty()) CalendarViewNotifiers::of(*events).navigateToDate(days.first());
  };
  // A rebuild of the parent: the calendar keeps its state and follows the new options.
  if (_mini) return _mini->setOptions(std::move(o));
  _mini = new MiniCalendar(engine(), std::move(o), _content);
  _contentLayout->insertWidget(0, _mini);
}
