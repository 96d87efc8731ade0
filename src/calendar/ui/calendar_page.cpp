#include "calendar/ui/calendar_page.h"

#include "common/ui/focus_hand_over.h"
#include "calendar/calendar_view_notifiers.h"

#include "calendar/calendar_filter_text.h"
#include "calendar/calendar_toolbar_layout.h"
#include "calendar/schedule_audit_port.h"
#include "sharing/calendar_share_analytics.h"
#include "sharing/calendar_share_basket.h"
#include "sharing/calendar_share_entry.h"
#include "calendar/ui/calendar_toolbar_button.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_filter_active_banner.h"

#include "app/theme/theme_provider.h"
#include "app/theme/ui/image_theme_material.h"
#include "calendar/calendar_view_names.h"
#include "calendar/create_schedule_port.h"
#include "calendar/show_date_change_notifier.h"
#include "calendar/titlebar/ui/calendar_title_bar.h"
#include "calendar/titlebar/ui/date_selector_buttons.h"
#include "calendar/titlebar/ui/view_mode_selector.h"
#include "calendar/ui/calendar_item_context_menu.h"
#include "calendar/ui/calendar_slider_widget.h"
#include "calendar/ui/popup_event_list.h"
#include "common/ui/sidebar_menu_icon.h"
#include "todo/todo_manager.h"
#include "common/ov_panel_colors.h"
#include "engine/background.h"
#include "engine/engine.h"
#include "platform/heap_release.h"
#include "settings/settings_manager.h"
#include "utils/log.h"
#include "utils/utils_app.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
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
    CalendarViewNotifiers::of(_events).setCalendarView(_currentView);
  } else {
    QPointer<CalendarPage> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) self->restoreRememberedView();
    });
  }

  // The store reaches this page's views through these.
  CalendarViewNotifiers::of(_events).navigateCallback = [self = QPointer<CalendarPage>(this)](const DateTime& date) {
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
  auto& basket = _engine.get<CalendarShareBasket>();
  _shareBasketClearGeneration = basket.clearGeneration();
  connect(&basket, &CalendarShareBasket::changed, this, [this] { onShareBasketChanged(); });
  connect(&_engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, [this] { applyColors(); });
}

CalendarPage::~CalendarPage() {
  logLine(QStringLiteral("CalendarPage dispose"));
  if (_shareSelectionMode && _options.onShareSelectionModeChanged) _options.onShareSelectionModeChanged(false);
}

void CalendarPage::noteBuild() {
  // One line per rebuild of the page, however many of its parts it replaced.
  if (_buildLogPending) return;
  _buildLogPending = true;
  QTimer::singleShot(0, this, [this] {
    _buildLogPending = false;
    logLine(QStringLiteral("CalendarPage build"));
  });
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
      CalendarViewMemory::read(_engine.get<SettingsManager>()).value_or(CalendarView::month);
  CalendarViewNotifiers::of(_events).setCalendarView(remembered);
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
  if (!_options.isPreview) CalendarViewMemory::write(_engine.get<SettingsManager>(), view);
}

void CalendarPage::selectView(CalendarView view) {
  _userChoseView = true;
  CalendarViewNotifiers::of(_events).setCalendarView(view);
  setCurrentView(view);
  reportSelection(view);
}

void CalendarPage::showMonthViewForDate(const DateTime& date) {
  _userChoseView = true;
  CalendarViewNotifiers::of(_events).setCalendarView(CalendarView::month);
  setCurrentView(CalendarView::month, date);
  reportSelection(CalendarView::month);
}

void CalendarPage::showYearViewForDate(const DateTime& date) {
  _userChoseView = true;
  CalendarViewNotifiers::of(_events).setCalendarView(CalendarView::year);
  setCurrentView(CalendarView::year, date);
  reportSelection(CalendarView::year);
}

CalendarViewPage* CalendarPage::viewPageFor(CalendarView view) const {
  if (!_viewWidget || _viewWidgetKind != view) return nullptr;
  return dynamic_cast<CalendarViewPage*>(_viewWidget.data());
}

void CalendarPage::onToday() {
  const CalendarView view = CalendarViewNotifiers::of(_events).calendarView();
  CalendarViewPage* page = viewPageFor(view);
  if (!page) return;
  if (view != CalendarView::list) _showDate->update(DateTime::now(_engine.clock()).startOfDay());
  page->onToday();
}

void CalendarPage::onPrevious() {
  if (CalendarViewPage* page = viewPageFor(CalendarViewNotifiers::of(_events).calendarView())) page->onPrevious();
}

void CalendarPage::onNext() {
  if (CalendarViewPage* page = viewPageFor(CalendarViewNotifiers::of(_events).calendarView())) page->onNext();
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
  noteBuild();
  // A view changed from its own keys (Return on a month of the year) keeps them.
  QWidget* focused = QApplication::focusWidget();
  const bool keepKeys = focused && _viewWidget && _viewWidget->isAncestorOf(focused);
  if (_viewWidget) {
    _bodyLayout->removeWidget(_viewWidget);
    _viewWidget->hide();
    // What the page held for itself (an agenda's three months, a week's
    // blocks) goes back to the system once it is gone, not only to the
    // allocator: trimmed off the loop.
    connect(_viewWidget, &QObject::destroyed, this, [this] {
      runInBackground(this, [] { releaseFreedHeapMemory(); }, [] {});
    });
    _viewWidget->deleteLater();
    _viewWidget = nullptr;
  }
  const bool imageTheme = ImageThemeMaterial::isActive(this);
  _bodyLayout->setContentsMargins(0, _landscapeMode ? 0 : 16, imageTheme ? 0 : 4, 0);
  std::function<QColor()> background;
  if (!_options.isPreview)
    background = [this] {
      return ImageThemeMaterial::pageBackground(this, OvPanelColors::desktopMainPanel(_engine.get<ThemeProvider>().scheme()));
    };
  const CalendarViewContext context{.engine = _engine,
                                    .eventManager = _events,
                                    .showDate = *_showDate,
                                    .entries = *this,
                                    .initialDate = _showDate->value(),
                                    .isPreview = _options.isPreview,
                                    .minMonthHeight = _options.minMonthHeight,
                                    .background = background,
                                    .shareSelectionMode = _shareSelectionMode,
                                    .todoManager = _todos};
  QWidget* page = _engine.get<CalendarViewRegistry>().create(_currentView, context, _body);
  if (!page) {
    page = new QWidget(_body);
    page->setObjectName(QStringLiteral("calendar_view_empty"));
  }
  _viewWidget = page;
  if (keepKeys) giveFocusInto(page, Qt::TabFocusReason);
  _viewWidgetKind = _currentView;
  _bodyLayout->addWidget(page, 1);
  page->show();
}

// ---- Toolbar ---------------------------------------------------------------------------

namespace {

// Which control of a toolbar has the focus, in terms that find the same control in
// a toolbar built again: its name, else its kind and place among its kind.
struct ToolbarFocus {
  QString name;
  QByteArray kind;
  int index = -1;
};

std::optional<ToolbarFocus> toolbarFocus(QWidget* toolbar) {
  QWidget* focused = QApplication::focusWidget();
  if (!toolbar || !focused || !toolbar->isAncestorOf(focused)) return std::nullopt;
  ToolbarFocus f{focused->objectName(), focused->metaObject()->className(), -1};
  if (f.name.isEmpty()) {
    int i = 0;
    for (auto* w : toolbar->findChildren<QWidget*>())
      if (w == focused) f.index = i;
      else if (w->metaObject()->className() == f.kind) ++i;
  }
  return f;
}

void restoreToolbarFocus(QWidget* toolbar, const ToolbarFocus& f) {
  int i = 0;
  for (auto* w : toolbar->findChildren<QWidget*>()) {
    const bool match = f.name.isEmpty() ? w->metaObject()->className() == f.kind && i++ == f.index
                                        : w->objectName() == f.name;
    if (match && w->isVisibleTo(toolbar) && w->isEnabled()) {
      w->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

}  // namespace

void CalendarPage::rebuildToolbar() {
  noteBuild();
  // A key that changed the toolbar (the arrows on the view switch, Space on the
  // sidebar button) leaves the focus on the same control of the new one.
  const std::optional<ToolbarFocus> focus = toolbarFocus(_toolbar);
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
  lead->setSpacing(0);
  if (!preview) {
    QPointer<CalendarPage> self(this);
    auto* toggle = new SidebarMenuIcon(_engine, phone, _sidebarCollapsed, [self] {
      if (self) self->setSidebarCollapsed(!self->_sidebarCollapsed);
    }, leading);
    lead->addWidget(toggle);
    lead->addSpacing(toggle->trailingGap());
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
    if (!preview && !_shareSelectionMode) {
      // The schedule check and share actions, in the form the width allows.
      const int count = _engine.get<CalendarShareBasket>().count();
      const auto form = CalendarToolbarActionsForm(toolbarActionsForm());
      _lastActionsForm = int(form);
      auto audit = [self] { if (self) self->openScheduleAudit(); };
      auto share = [self] { if (self) self->openCalendarShare(); };
      // Sharing is offered once its dialog is installed.
      const bool shareOffered = _engine.get<CalendarShareEntry>().offered();
      if (form == CalendarToolbarActionsForm::expanded) {
        auto* a = new CalendarToolbarButton(_engine, QStringLiteral("audit"), QStringLiteral("日程检查"), 0,
                                            QStringLiteral("检查日程冲突与安排"), audit, trailing);
        a->setObjectName(QStringLiteral("calendar_action_audit"));
        trail->addWidget(a, 0, Qt::AlignVCenter);
        if (shareOffered) {
          trail->addSpacing(4);
          auto* b = new CalendarToolbarButton(_engine, QStringLiteral("share"), QStringLiteral("分享日程"), count,
                                              calendarShareTooltip(count), share, trailing);
          b->setObjectName(QStringLiteral("calendar_action_share"));
          trail->addWidget(b, 0, Qt::AlignVCenter);
        }
      } else if (form == CalendarToolbarActionsForm::direct) {
        auto* a = new CalendarToolbarButton(_engine, QStringLiteral("audit"), QString(), 0, QStringLiteral("日程检查"),
                                            audit, trailing);
        a->setObjectName(QStringLiteral("calendar_action_audit"));
        trail->addWidget(a, 0, Qt::AlignVCenter);
        if (shareOffered) {
          auto* b = new CalendarToolbarButton(_engine, QStringLiteral("share"), QString(), count,
                                              calendarShareTooltip(count), share, trailing);
          b->setObjectName(QStringLiteral("calendar_action_share"));
          trail->addWidget(b, 0, Qt::AlignVCenter);
        }
      } else {
        auto* more = new CalendarToolbarButton(_engine, QStringLiteral("more"), QString(), count,
                                               calendarMoreActionsTooltip(count),
                                               [self] { if (self) self->showCalendarActionsMenu(); }, trailing);
        more->setObjectName(QStringLiteral("calendar_action_more"));
        _actionsMenuAnchor = more;
        trail->addWidget(more, 0, Qt::AlignVCenter);
      }
    }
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
    if (_shareSelectionMode && !preview) {
      auto* cancel = new QPushButton(QStringLiteral("取消"), _toolbar);
      cancel->setObjectName(QStringLiteral("calendar_share_cancel"));
      cancel->setFlat(true);
      cancel->setCursor(Qt::PointingHandCursor);
      cancel->setFont(_engine.get<ThemeProvider>().font(15, 600));
      connect(cancel, &QPushButton::clicked, this, [self] { if (self) self->exitShareSelectionMode(); });
      row->addWidget(cancel, 0, Qt::AlignVCenter);
    }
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
  if (focus) restoreToolbarFocus(_toolbar, *focus);
}

// ---- Filter banner ---------------------------------------------------------------------

void CalendarPage::rebuildBanner() {
  noteBuild();
  if (_banner) {
    _mainLayout->removeWidget(_banner);
    _banner->hide();
    _banner->deleteLater();
    _banner = nullptr;
  }
  if (_options.isPreview) return;
  const QString text = calendarFilterBannerText(_engine, _events.spotlightCategoryIds());
  if (text.isEmpty()) return;
  _banner = new QWidget(_main);
  _banner->setObjectName(QStringLiteral("calendar_filter_banner"));
  auto* margins = new QVBoxLayout(_banner);
  margins->setContentsMargins(12, 8, 12, 0);
  QPointer<CalendarPage> self(this);
  auto* banner = new OvFilterActiveBanner(_engine, text, [self] {
    if (self) self->_events.clearSpotlight();
  }, std::nullopt, std::nullopt, _banner);
  banner->label()->setMaxLines(1);  // the calendar's filter: one line, cut with "…"
  banner->setPadding(12, 8);
  margins->addWidget(banner);
  _mainLayout->insertWidget(_toolbar ? 1 : 0, _banner);
  _banner->show();
}

// ---- Colours, settings, window shape ---------------------------------------------------

QColor CalendarPage::ground() const {
  if (_options.isPreview) return Qt::transparent;
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  return ImageThemeMaterial::pageBackground(
      this, isPhoneLayout() ? OvPanelColors::mobilePageBackground(s) : OvPanelColors::desktopMainPanel(s));
}

void CalendarPage::applyColors() {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ground());
  setPalette(pal);
  update();
}

// The ground is read as it is painted, not kept from the last theme change: the
// picture theme's wrapper may come later (a tab's page is made before the window
// places it in the wrapper, and hears a theme change before the wrapper does).
void CalendarPage::paintEvent(QPaintEvent* event) {
  const QColor bg = ground();
  if (bg.alpha() == 0) return;
  QPainter p(this);
  p.fillRect(event->rect(), bg);
}

void CalendarPage::onSettingsChanged() {
  auto& settings = _engine.get<SettingsManager>();
  if (settings.calendarRevision == _seenCalendarRevision) return;
  _seenCalendarRevision = settings.calendarRevision;
  // The queries follow the settings' own change (see the calendar's install).
  rebuildViewPage();
}

void CalendarPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  checkOrientation();
  if (!isPhoneLayout() && !_options.isPreview && !_shareSelectionMode && toolbarActionsForm() != _lastActionsForm)
    rebuildToolbar();
  placeShareButton();
}

// ---- Share selection --------------------------------------------------------------------

int CalendarPage::toolbarActionsForm() const {
  // The main area: the page minus the sidebar (the layout may not have
  // caught up with a resize yet, so not the main widget's own width).
  const bool sidebarShown = _sidebarArea && !_sidebarArea->isHidden() && !_sidebarCollapsed;
  const double width = this->width() - (sidebarShown ? _sidebarArea->width() : 0);
  return int(calendarToolbarActionsForm(width));
}

void CalendarPage::enterShareSelectionMode() {
  const bool wasOff = !_shareSelectionMode;
  _shareSelectionMode = true;
  CalendarViewNotifiers::of(_events).setCalendarView(CalendarView::list);
  _userChoseView = true;
  _currentView = CalendarView::list;
  rebuildToolbar();
  rebuildViewPage();
  rebuildShareButton();
  Q_EMIT viewChanged(CalendarView::list);
  if (wasOff) {
    if (_options.onShareSelectionModeChanged) _options.onShareSelectionModeChanged(true);
    auto& basket = _engine.get<CalendarShareBasket>();
    CalendarShareAnalytics::report(_engine, QStringLiteral("action_share_enter_selection"), basket.items(),
                                   Json{{"source", "calendar_page"}, {"basket_count", basket.count()}});
  }
  reportSelection(CalendarView::list);
}

void CalendarPage::exitShareSelectionMode() {
  CalendarShareAnalytics::report(_engine, QStringLiteral("action_share_cancel_selection"),
                                 _engine.get<CalendarShareBasket>().items(), Json{{"source", "calendar_selection_mode"}});
  _engine.get<CalendarShareBasket>().clear();
  setShareSelectionMode(false);
}

void CalendarPage::setShareSelectionMode(bool on) {
  if (_shareSelectionMode == on) return;
  _shareSelectionMode = on;
  // Leaving the mode keeps the view: the page stays on the list.
  rebuildToolbar();
  rebuildViewPage();
  rebuildShareButton();
  if (_options.onShareSelectionModeChanged) _options.onShareSelectionModeChanged(on);
}

void CalendarPage::onShareBasketChanged() {
  auto& basket = _engine.get<CalendarShareBasket>();
  if (basket.clearGeneration() != _shareBasketClearGeneration) {
    _shareBasketClearGeneration = basket.clearGeneration();
    // A clear from elsewhere (after a share, for one) ends the mode; unticking
    // the last item does not.
    if (_shareSelectionMode && basket.count() == 0) return setShareSelectionMode(false);
  }
  if (!isPhoneLayout() && !_shareSelectionMode && !_options.isPreview) rebuildToolbar();
  rebuildShareButton();
}

void CalendarPage::openCalendarShare() {
  QPointer<CalendarPage> self(this);
  _engine.get<CalendarShareEntry>().openSharePicker(
      this, [self] { if (self) self->enterShareSelectionMode(); }, {});
}

void CalendarPage::finishShareSelection() {
  if (_engine.get<CalendarShareBasket>().count() == 0) return;
  QPointer<CalendarPage> self(this);
  _engine.get<CalendarShareEntry>().openSharePicker(
      this, [self] { if (self) self->enterShareSelectionMode(); },
      [self] {
        if (self) self->setShareSelectionMode(self->_engine.get<CalendarShareBasket>().count() > 0);
      });
}

void CalendarPage::openScheduleAudit() {
  if (const auto& show = _engine.get<ScheduleAuditPort>().show) show(this, {});
}

OvStyledMenu* CalendarPage::actionsMenu() const { return _actionsMenu; }

void CalendarPage::showCalendarActionsMenu() {
  QWidget* anchor = _actionsMenuAnchor;
  if (!anchor || !anchor->isVisible()) return;
  const int count = _engine.get<CalendarShareBasket>().count();
  // Entries 48 high, with the icons of the toolbar's own buttons.
  OvMenuSection section;
  section.items.push_back(OvMenuItem{.value = QStringLiteral("audit"), .icon = QStringLiteral("rule"),
                                     .label = QStringLiteral("日程检查"), .height = 48});
  if (_engine.get<CalendarShareEntry>().offered())
    section.items.push_back(OvMenuItem{.value = QStringLiteral("share"), .icon = QStringLiteral("share_outlined"),
                                       .label = calendarShareMenuLabel(count), .height = 48});
  QPointer<CalendarPage> self(this);
  _actionsMenu = ContextMenuHelper::showStyledMenu(
      _engine, anchor, {section}, anchor->mapToGlobal(QPoint(0, anchor->height() + 4)),
      [self](std::optional<QVariant> chosen) {
        if (!self || !chosen) return;
        if (chosen->toString() == QLatin1String("audit"))
          self->openScheduleAudit();
        else
          self->openCalendarShare();
      });
}

void CalendarPage::rebuildShareButton() {
  if (_shareButton) {
    _shareButton->hide();
    _shareButton->deleteLater();
    _shareButton = nullptr;
  }
  if (!_shareSelectionMode || _options.isPreview) return;
  const int count = _engine.get<CalendarShareBasket>().count();
  const bool phone = isPhoneLayout();
  if (phone && count == 0) return;
  QPointer<CalendarPage> self(this);
  auto* holder = new QWidget(this);
  holder->setObjectName(QStringLiteral("calendar_share_button"));
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 10, 10, 0);
  auto* share = new OvButton(_engine, OvButton::Kind::filled,
                             phone ? CalendarShareBasket::badgeText(count)
                                   : count > 0 ? QStringLiteral("分享 %1 个").arg(count) : QStringLiteral("选择后分享"),
                             holder);
  share->setObjectName(QStringLiteral("calendar_share_finish"));
  if (!phone) {
    const ColorScheme& scheme = _engine.get<ThemeProvider>().scheme();
    share->setIcon(materialQIcon(QStringLiteral("share_outlined"), 20, count > 0 ? scheme.onPrimary : scheme.onSurfaceVariant));
    share->setIconSize(QSize(20, 20));
  }
  share->setToolTip(count > 0 ? QStringLiteral("分享 %1 个日程").arg(count) : QStringLiteral("请选择要分享的日程"));
  share->setEnabled(count > 0);
  share->setMinimumHeight(44);
  connect(share, &QPushButton::clicked, this, [self] { if (self) self->finishShareSelection(); });
  row->addWidget(share);
  if (!phone) {
    auto* close = OvAppBarActionButton::icon(
        _engine, OvIcon::close, [self] { if (self) self->exitShareSelectionMode(); }, QStringLiteral("取消分享选择"),
        {.backgroundColor = _engine.get<ThemeProvider>().scheme().surfaceContainerHighest, .buttonSize = 28,
         .iconSize = 18},
        holder);
    close->setObjectName(QStringLiteral("calendar_share_close"));
    close->setParent(holder);
    close->raise();
    QTimer::singleShot(0, close, [close, share] { close->move(share->geometry().right() - 18, 0); });
  }
  _shareButton = holder;
  holder->adjustSize();
  placeShareButton();
  holder->show();
  holder->raise();
}

void CalendarPage::placeShareButton() {
  if (!_shareButton) return;
  _shareButton->adjustSize();
  const int lift = isPhoneLayout() && !_landscapeMode ? 84 : 24;
  _shareButton->move(width() - _shareButton->width() - 24, height() - _shareButton->height() - lift);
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
    // The rebuilt page fills itself anew.
    self->_events.clearDayCache();
    CalendarViewNotifiers::of(self->_events).requery(ItemsChange::everything());
  });
}

// ---- Entries ---------------------------------------------------------------------------

void CalendarPage::openEntry(const Event& entry, QWidget* source, QPoint) {
  Utils::playVibration();
  _engine.get<CalendarEntryOpener>().open(_engine, source ? source : this, entry, _events, _todos, {});
}

void CalendarPage::openEntryMenu(const Event& entry, QWidget* source, QPoint globalPos, std::optional<DateTime> day) {
  const DateTime& s = day ? *day : entry.start;
  CalendarItemContextMenu::showForEvent(_engine, source ? source : this, globalPos, s.year(), s.month(), s.day(), entry,
                                        _events, _todos);
}

void CalendarPage::deleteEntry(const Event& entry, QWidget* source, std::optional<DateTime> day) {
  const DateTime& s = day ? *day : entry.start;
  CalendarItemContextMenu::deleteEvent(_engine, source ? source : this, s.year(), s.month(), s.day(), entry, _events,
                                       _todos);
}

void CalendarPage::openDay(const DateTime& day, QWidget* source, QPoint) {
  ShowPopupEventList(_engine, source ? source : this, day.day(), _events, day.month(), _todos, day.year());
}

void CalendarPage::createEntry(const EventPtr& draft, const DateTime& initTime, QWidget* source, QPoint globalAnchor,
                               bool beside, double popoverDyOffset) {
  CreateScheduleOptions o;
  o.style = beside ? ShowStyle::popup : ShowStyle::dialog;
  if (beside) {
    o.anchor = globalAnchor;
    o.popoverDyOffset = popoverDyOffset;
  }
  o.initEvent = draft;
  o.initTime = initTime;
  _engine.get<CreateSchedulePort>().show(source ? source : this, std::move(o));
}
