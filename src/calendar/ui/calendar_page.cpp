#include "calendar/ui/calendar_page.h"

#include "app/theme/theme_provider.h"
#include "app/theme/ui/image_theme_material.h"
#include "app/ui/sidebar_menu_icon.h"
#include "calendar/calendar_view_names.h"
#include "calendar/create_schedule_port.h"
#include "calendar/show_date_change_notifier.h"
#include "calendar/titlebar/ui/calendar_title_bar.h"
#include "calendar/titlebar/ui/date_selector_buttons.h"
#include "calendar/titlebar/ui/view_mode_selector.h"
#include "calendar/ui/calendar_item_context_menu.h"
#include "calendar/ui/calendar_slider_widget.h"
#include "calendar/ui/popup_event_list.h"
#include "todo/todo_manager.h"
#include "common/ov_panel_colors.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "utils/log.h"
#include "utils/utils_app.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

CalendarPage::CalendarPage(Engine& engine, EventManager& events, CalendarPageOptions options, QWidget* parent)
    : QWidget(parent), _engine(engine), _events(events), _options(std::move(options)) {
  _todos = _options.todoManager ? _options.todoManager : (_options.isPreview ? nullptr : &_engine.get<TodoManager>());
  setObjectName(QStringLiteral("calendar_page"));
  logLine(QStringLiteral("CalendarPage initState"));
  _showDate = std::make_unique<ShowDateChangeNotifier>(
      _options.initDate.value_or(DateTime::now(_engine.clock())));

  // The view: the one asked for, else the remembered one once it is read.
  if (_options.initView) {
    _currentView = *_options.initView;
    _events.setCalendarView(_currentView);
  } else {
    QPointer<CalendarPage> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) self->restoreRememberedView();
    });
  }

  // The store reaches this page's views through these.
  _events.navigateCallback = [self = QPointer<CalendarPage>(this)](const DateTime& date) {
    if (self) self->navigateTo(date);
  };

  if (_options.isPreview && _options.initEventList) {
    _events.applySearchAndCategoryFilter = false;
    _events.setEventList(*_options.initEventList);
  } else if (!_options.isPreview) {
    auto& settings = _engine.get<SettingsManager>();
    _seenCalendarRevision = settings.calendarRevision;
    connect(&settings, &SettingsManager::changed, this, [this] { onSettingsChanged(); });
  }

  // Frame: sidebar area | main area (toolbar, filter banner, view page).
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _sidebarArea = new QWidget(this);
  _sidebarArea->setObjectName(QStringLiteral("calendar_sidebar_area"));
  auto* side = new QHBoxLayout(_sidebarArea);
  side->setContentsMargins(0, 0, 0, 0);
  if (!_options.isPreview) {
    _sidebar = new CalendarSliderWidget(_engine, *_showDate, _events, _sidebarCollapsed, _sidebarArea);
    side->addWidget(_sidebar);
    connect(this, &CalendarPage::viewChanged, _sidebar, [this] { _sidebar->rebuildMiniCalendar(); });
  }
  _sidebarArea->setVisible(_sidebar != nullptr);
  row->addWidget(_sidebarArea);
  _main = new QWidget(this);
  _main->setObjectName(QStringLiteral("calendar_main"));
  row->addWidget(_main, 1);
  _mainLayout = new QVBoxLayout(_main);
  _mainLayout->setContentsMargins(0, 0, 0, 0);
  _mainLayout->setSpacing(0);
  _body = new QWidget(_main);
  _body->setObjectName(QStringLiteral("calendar_body"));
  _bodyLayout = new QVBoxLayout(_body);
  _bodyLayout->setContentsMargins(0, 16, 4, 0);
  _bodyLayout->setSpacing(0);
  _mainLayout->addWidget(_body, 1);

  _lastPhoneLayout = isPhoneLayout();
  rebuildToolbar();
  rebuildBanner();
  rebuildViewPage();
  applyColors();
  if (!_options.isPreview)
    connect(&_events, &EventManager::spotlightChanged, this, [this] { rebuildBanner(); });
  connect(&_engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, [this] { applyColors(); });
  logLine(QStringLiteral("CalendarPage build"));
}

CalendarPage::~CalendarPage() {
  logLine(QStringLiteral("CalendarPage dispose"));
  if (_shareSelectionMode && _options.onShareSelectionModeChanged) _options.onShareSelectionModeChanged(false);
}

bool CalendarPage::isPhoneLayout() const {
  const QWidget* w = window();
  return Utils::isPhoneLayout(w ? w->width() : width());
}

// ---- Views ---------------------------------------------------------------------------

void CalendarPage::restoreRememberedView() {
  // A view the user chose meanwhile stays: the stored one is older than it.
  if (_userChoseView) return;
  const CalendarView remembered =
      CalendarViewMemory::read(_engine.preferences()).value_or(CalendarView::month);
  _events.setCalendarView(remembered);
  if (remembered != _currentView) setCurrentView(remembered);
}

void CalendarPage::setCurrentView(CalendarView view, std::optional<DateTime> date) {
  const bool changed = view != _currentView || !_viewWidget;
  _currentView = view;
  if (date) _showDate->update(*date);
  rebuildToolbar();
  if (changed || date) rebuildViewPage();
  Q_EMIT viewChanged(view);
}

void CalendarPage::reportSelection(CalendarView view) {
  if (_options.onSelectCalendarViewCallback) _options.onSelectCalendarViewCallback(view);
  if (!_options.isPreview) CalendarViewMemory::write(_engine.preferences(), view);
}

void CalendarPage::selectView(CalendarView view) {
  _userChoseView = true;
  _events.setCalendarView(view);
  setCurrentView(view);
  reportSelection(view);
}

void CalendarPage::showMonthViewForDate(const DateTime& date) {
  _userChoseView = true;
  _events.setCalendarView(CalendarView::month);
  setCurrentView(CalendarView::month, date);
  reportSelection(CalendarView::month);
}

void CalendarPage::showYearViewForDate(const DateTime& date) {
  _userChoseView = true;
  _events.setCalendarView(CalendarView::year);
  setCurrentView(CalendarView::year, date);
  reportSelection(CalendarView::year);
}

CalendarViewPage* CalendarPage::viewPageFor(CalendarView view) const {
  if (!_viewWidget || _viewWidgetKind != view) return nullptr;
  return dynamic_cast<CalendarViewPage*>(_viewWidget.data());
}

void CalendarPage::onToday() {
  const CalendarView view = _events.calendarView();
  CalendarViewPage* page = viewPageFor(view);
  if (!page) return;
  if (view != CalendarView::list) _showDate->update(DateTime::now(_engine.clock()).startOfDay());
  page->onToday();
}

void CalendarPage::onPrevious() {
  if (CalendarViewPage* page = viewPageFor(_events.calendarView())) page->onPrevious();
}

void CalendarPage::onNext() {
  if (CalendarViewPage* page = viewPageFor(_events.calendarView())) page->onNext();
}

void CalendarPage::navigateTo(const DateTime& date) {
  _showDate->update(date);
  if (CalendarViewPage* page = viewPageFor(_currentView)) page->navigateToDate(date);
}

void CalendarPage::setSidebarCollapsed(bool collapsed) {
  if (collapsed == _sidebarCollapsed) return;
  _sidebarCollapsed = collapsed;
  if (_sidebar) _sidebar->setCollapsed(collapsed);
  rebuildToolbar();
}

void CalendarPage::rebuildViewPage() {
  if (_viewWidget) {
    _bodyLayout->removeWidget(_viewWidget);
    _viewWidget->hide();
    _viewWidget->deleteLater();
    _viewWidget = nullptr;
  }
  const bool imageTheme = ImageThemeMaterial::isActive(this);
  _bodyLayout->setContentsMargins(0, _landscapeMode ? 0 : 16, imageTheme ? 0 : 4, 0);
  std::optional<QColor> background;
  if (!_options.isPreview)
    background = ImageThemeMaterial::pageBackground(
        this, OvPanelColors::desktopMainPanel(_engine.get<ThemeProvider>().scheme()));
  const CalendarViewContext context{.engine = _engine,
                                    .eventManager = _events,
                                    .showDate = *_showDate,
                                    .entries = *this,
                                    .initialDate = _showDate->value(),
                                    .isPreview = _options.isPreview,
                                    .minMonthHeight = _options.minMonthHeight,
                                    .backgroundColor = background,
                                    .shareSelectionMode = _shareSelectionMode};
  QWidget* page = _engine.get<CalendarViewRegistry>().create(_currentView, context, _body);
  if (!page) {
    page = new QWidget(_body);
    page->setObjectName(QStringLiteral("calendar_view_empty"));
  }
  _viewWidget = page;
  _viewWidgetKind = _currentView;
  _bodyLayout->addWidget(page, 1);
  page->show();
}

// ---- Toolbar ---------------------------------------------------------------------------

void CalendarPage::rebuildToolbar() {
  if (_toolbar) {
    _mainLayout->removeWidget(_toolbar);
    _toolbar->hide();
    _toolbar->deleteLater();
  }
  const bool phone = isPhoneLayout();
  const bool preview = _options.isPreview;
  _toolbar = new QWidget(_main);
  _toolbar->setObjectName(QStringLiteral("calendar_toolbar"));
  _toolbar->setFixedHeight(phone || preview ? 44 : 64);
  auto* row = new QHBoxLayout(_toolbar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  // Leading group, 200 wide: sidebar button and title.
  auto* leading = new QWidget(_toolbar);
  leading->setFixedWidth(200);
  auto* lead = new QHBoxLayout(leading);
  lead->setContentsMargins(preview ? 0 : 8, 0, 0, 0);
  lead->setSpacing(4);
  if (!preview) {
    QPointer<CalendarPage> self(this);
    lead->addWidget(new SidebarMenuIcon(_engine, phone, _sidebarCollapsed, [self] {
      if (self) self->setSidebarCollapsed(!self->_sidebarCollapsed);
    }, leading));
  }
  QPointer<CalendarPage> self(this);
  std::function<void(const DateTime&)> openYear;
  if (!preview)
    openYear = [self](const DateTime& date) {
      if (self) self->showYearViewForDate(date);
    };
  lead->addWidget(new CalendarTitleBar(_engine, _currentView, preview, *_showDate, openYear, leading));
  lead->addStretch(1);
  row->addWidget(leading);

  auto select = [self](CalendarView v) {
    if (self) self->selectView(v);
  };
  if (!phone) {
    // Centre: the segmented selector, at most 480 wide.
    row->addStretch(1);
    auto* selector = new ViewModeSelector(_engine, _currentView, select,
                                          {.views = _options.showViews, .compact = preview, .desktop = true},
                                          _toolbar);
    selector->setMaximumWidth(480);
    row->addWidget(selector, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // Trailing: the date selector.
    auto* trailing = new QWidget(_toolbar);
    trailing->setObjectName(QStringLiteral("calendar_toolbar_trailing"));
    trailing->setMinimumWidth(200);
    auto* trail = new QHBoxLayout(trailing);
    trail->setContentsMargins(0, 0, 8, 0);
    trail->setSpacing(0);
    trail->addStretch(1);
    trail->addSpacing(12);
    trail->addWidget(new DateSelectorButtons(
                         _engine, [self] { if (self) self->onPrevious(); }, [self] { if (self) self->onToday(); },
                         [self] { if (self) self->onNext(); }, {.compact = preview}, trailing),
                     0, Qt::AlignVCenter);
    row->addWidget(trailing);
  } else {
    row->addStretch(1);
    row->addWidget(new ViewModeSelector(_engine, _currentView, select,
                                        {.views = _options.showViews, .compact = preview, .desktop = false},
                                        _toolbar),
                   0, Qt::AlignVCenter);
    row->addSpacing(8);
    if (preview) {
      row->addWidget(new DateSelectorButtons(
                         _engine, [self] { if (self) self->onPrevious(); }, [self] { if (self) self->onToday(); },
                         [self] { if (self) self->onNext(); }, {.compact = true}, _toolbar),
                     0, Qt::AlignVCenter);
    }
    row->addSpacing(8);
  }
  _mainLayout->insertWidget(0, _toolbar);
  _toolbar->show();
}

// ---- Filter banner ---------------------------------------------------------------------

void CalendarPage::rebuildBanner() {
  if (_banner) {
    _mainLayout->removeWidget(_banner);
    _banner->hide();
    _banner->deleteLater();
    _banner = nullptr;
  }
}

// ---- Colours, settings, window shape ---------------------------------------------------

void CalendarPage::applyColors() {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  QColor bg = isPhoneLayout() ? OvPanelColors::mobilePageBackground(s) : OvPanelColors::desktopMainPanel(s);
  if (_options.isPreview) bg = Qt::transparent;
  bg = ImageThemeMaterial::pageBackground(this, bg);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, bg);
  setPalette(pal);
  setAutoFillBackground(bg.alpha() > 0);
}

void CalendarPage::onSettingsChanged() {
  auto& settings = _engine.get<SettingsManager>();
  if (settings.calendarRevision == _seenCalendarRevision) return;
  _seenCalendarRevision = settings.calendarRevision;
  _events.clearDayCache();
  rebuildViewPage();
  QPointer<CalendarPage> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->_events.refreshAll();
  });
}

void CalendarPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  checkOrientation();
}

void CalendarPage::checkOrientation() {
  const bool phone = isPhoneLayout();
  if (phone != _lastPhoneLayout) {
    _lastPhoneLayout = phone;
    rebuildToolbar();
    applyColors();
  }
  const QWidget* w = window();
  const bool landscape = phone && !_options.isPreview && w && w->width() > w->height();
  if (landscape == _landscapeMode) return;
  _landscapeMode = landscape;
  rebuildToolbar();
  rebuildViewPage();
  if (_options.onOrientationChanged) _options.onOrientationChanged(landscape);
  QPointer<CalendarPage> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    self->_events.clearDayCache();
    self->_events.refreshAll();
  });
}

// ---- Entries ---------------------------------------------------------------------------

void CalendarPage::openEntry(const Event& entry, QWidget* source, QPoint) {
  Utils::playVibration();
  _engine.get<CalendarEntryOpener>().open(_engine, source ? source : this, entry, _events, _todos, {});
}

void CalendarPage::openEntryMenu(const Event& entry, QWidget* source, QPoint globalPos) {
  const DateTime& s = entry.start;
  CalendarItemContextMenu::showForEvent(_engine, source ? source : this, globalPos, s.year(), s.month(), s.day(), entry,
                                        _events, _todos);
}

void CalendarPage::openDay(const DateTime& day, QWidget* source, QPoint) {
  ShowPopupEventList(_engine, source ? source : this, day.day(), _events, day.month(), _todos, day.year());
}

void CalendarPage::createEntry(const EventPtr& draft, const DateTime& initTime, QWidget* source, QPoint) {
  CreateScheduleOptions o;
  o.style = ShowStyle::dialog;
  o.initEvent = draft;
  o.initTime = initTime;
  _engine.get<CreateSchedulePort>().show(source ? source : this, std::move(o));
}
