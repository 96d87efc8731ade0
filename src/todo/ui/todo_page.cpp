#include "todo/ui/todo_page.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_compact_toolbar_button.h"
#include "common/ui/sidebar_menu_icon.h"
#include "common/ui/ov_filter_active_banner.h"
#include "common/ui/ov_nav_bar_selector.h"
#include "common/ui/sidebar_resize_handle.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "todo/common_reminder/common_reminder_templates.h"
#include "todo/common_reminder/ui/common_reminder_picker.h"
#include "todo/quick_input_draft.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_filter_notifier.h"
#include "todo/todo_list_model.h"
#include "todo/todo_manager.h"
#include "home_widgets/widget_kinds.h"
#include "home_widgets/widget_manager.h"
#include "todo/todo_store_ports.h"
#include "todo/ui/create_todo_widget.h"
#include "todo/ui/quick_input_widget.h"
#include "todo/ui/todo_csv_flows.h"
#include "todo/ui/todo_list_view.h"
#include "todo/ui/todo_slider_widget.h"
#include "utils/log.h"

#include <QGraphicsOpacityEffect>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The board is offered from 820 wide (the page's width rule).
constexpr bool kBoardScreenBuilt = true;

const QStringList kCustomSortWidgetKinds{
    "CalendarWidget",         "CalendarWidgetMedium",     "TodayCalendarWidget",      "MiniCalendarWidget",
    "ThreeDayScheduleWidget", "WeekScheduleWidget",       "MonthAgendaWidget",        "MonthScheduleWidget",
    "OverviewWidget",         "UpcomingEventWidget",      "UpcomingEventWidgetSmall", "UpcomingEventWidgetMedium",
    "UpcomingEventWidgetLarge", "TodayWidget",            "InfoWidget",               "TodoQuadrantWidget"};

QString localIso(Engine& engine) { return DateTime::now(engine.clock()).toIso8601(); }

}  // namespace

TodoPage::TodoPage(Engine& engine, EventManager& events, TodoManager& todos, TodoTagManager& tags, QWidget* parent)
    : OvWidget(engine, parent), _events(events), _todos(todos), _tags(tags) {
  logLine(QStringLiteral("TodoPage initState: ") + localIso(engine));
  _viewState = new TodoPageViewState(engine, todos.filterNotifier, this);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _sidebar = new TodoSliderWidget(engine, todos.filterNotifier, todos, tags);
  scroll->setWidget(_sidebar);
  styleOvScrollBars(engine, scroll);
  _sidebarBox = scroll;
  auto& settings = engine.get<SettingsManager>();
  _sidebarBox->setObjectName(QStringLiteral("todo_sidebar_box"));
  row->addWidget(_sidebarBox);
  SidebarResizeHandle::Config resize;
  resize.width = settings.get(Setting::todoSidebarWidth);
  resize.minWidth = 220;
  resize.maxWidth = 360;
  resize.hitWidth = 26;
  resize.semanticLabel = QStringLiteral("调整待办侧栏宽度");
  resize.onWidthChanged = [this](double w) {
    auto& s = this->engine().get<SettingsManager>();
    s.set(Setting::todoSidebarWidth, w);
    applySidebarWidth(s.get(Setting::todoSidebarWidth));
    _resize->setCurrentWidth(s.get(Setting::todoSidebarWidth));
  };
  resize.onDragStateChanged = [this](bool dragging) { _isResizing = dragging; };
  _resize = new SidebarResizeHandle(engine, resize, this);
  row->addWidget(_resize);
  // Only while it fades: an effect at rest paints the handle, in a grab at a
  // device pixel ratio above 1, at twice its offset.
  _resizeOpacity = new QGraphicsOpacityEffect(_resize);
  _resize->setGraphicsEffect(_resizeOpacity);
  _resizeOpacity->setEnabled(false);
  connect(&_resizeFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { _resizeOpacity->setOpacity(v.toDouble()); });
  connect(&_resizeFade, &QVariantAnimation::finished, this, [this] {
    _resizeOpacity->setEnabled(false);
    if (_sidebarCollapsed) _resize->setVisible(false);
  });
  _sidebarSlide.setEasingCurve(QEasingCurve::InOutCubic);
  connect(&_sidebarSlide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { applySidebarWidth(v.toDouble()); });
  // While it slides the list keeps its own width and is cut at the edge,
  // rather than laid out anew at every width it passes.
  connect(&_sidebarSlide, &QVariantAnimation::finished, this, [this] { _sidebar->setMinimumWidth(0); });
  applySidebarWidth(settings.get(Setting::todoSidebarWidth));

  auto* content = new QWidget(this);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(8, 0, 8, 8);
  column->setSpacing(0);
  row->addWidget(content, 1);

  // App bar: sidebar button and title, the grouping selector in the middle, actions at the right.
  auto* bar = new QWidget(content);
  bar->setFixedHeight(64);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(8, 0, 8, 0);
  const QColor icon = scheme().onSurfaceVariant;
  _sidebarButton = new SidebarMenuIcon(engine, false, _sidebarCollapsed, [this] { setSidebarCollapsed(!_sidebarCollapsed); }, bar);
  barRow->addWidget(_sidebarButton);
  barRow->addSpacing(_sidebarButton->trailingGap() - barRow->spacing());
  _title = new QLabel(bar);
  _title->setObjectName(QStringLiteral("todo_page_title"));
  _title->setFont(uiFont(18, 600));
  _title->setMinimumWidth(60);
  barRow->addWidget(_title);
  barRow->addStretch(1);
  _selectorHost = new QWidget(bar);
  bar->installEventFilter(this);
  auto* selectorRow = new QHBoxLayout(_selectorHost);
  selectorRow->setContentsMargins(0, 0, 0, 0);
  barRow->addWidget(_selectorHost);
  barRow->addStretch(1);
  _sortButton = new OvCompactToolbarButton(engine, OvIcon::filter, QString(), icon, QSize(32, 32),
                                           [this] { toggleCustomSort(); }, false, bar);
  barRow->addWidget(_sortButton);
  auto* more = new OvCompactToolbarButton(engine, OvIcon::gear, QStringLiteral("更多操作"), icon, QSize(32, 32),
                                          [this] { showMoreMenu(); }, std::nullopt, bar);
  more->setObjectName(QStringLiteral("todo_more"));
  barRow->addWidget(more);
  column->addWidget(bar);

  _bannerHost = new QVBoxLayout;
  _bannerHost->setContentsMargins(8, 0, 8, 4);
  column->addLayout(_bannerHost);

  _view = new TodoListView(engine, todos, events, tags, content);
  QPointer<TodoPage> self(this);
  _view->onTodoChanged = [self] {
    if (self) self->_sidebar->rebuild();
  };
  _view->onBoardGroupByChanged = [self](TodoBoardGroupBy v) {
    if (!self) return;
    self->_viewState->_updateBoardGroupBy(v);
    QMetaObject::invokeMethod(self, [self] { if (self) self->applyArgs(); }, Qt::QueuedConnection);
  };
  _view->onBoardColumnSortChanged = [self](TodoBoardColumnSort v) {
    if (!self) return;
    self->_viewState->_updateBoardColumnSort(v);
    QMetaObject::invokeMethod(self, [self] { if (self) self->applyArgs(); }, Qt::QueuedConnection);
  };
  column->addWidget(_view, 1);

  _quickInput = new QuickInputWidget(
      engine, todos, events,
      [self]() -> QuickInputFilter {
        if (!self) return {};
        const TodoFilter& f = self->_todos.filterNotifier.value();
        return QuickInputFilter{f.id(), f.listId(), f.tagIds()};
      },
      [self] {
        if (self) self->_view->_refreshTodos();
      },
      content);
  column->addWidget(_quickInput);

  connect(&todos.filterNotifier, &TodoFilterNotifier::changed, this, &TodoPage::filterChanged);
  connect(&todos.changeCounter, &ChangeCounter::changed, this, &TodoPage::maybeInsertWelcomeTips);
  rebuildSelector();
  filterChanged();
  applyArgs();
  themeChanged();
}

void TodoPage::themeChanged() {
  QPalette pal = _title->palette();
  pal.setColor(QPalette::WindowText, scheme().onSurface);
  _title->setPalette(pal);
  update();
}

TodoPage::~TodoPage() { logLine(QStringLiteral("TodoPage dispose")); }

void TodoPage::showEvent(QShowEvent* e) {
  OvWidget::showEvent(e);
  maybeInsertWelcomeTips();
}

void TodoPage::resizeEvent(QResizeEvent* e) {
  OvWidget::resizeEvent(e);
  rebuildSelector();
  applyArgs();
}

TodoGroupType TodoPage::effectiveGroupType() const {
  const TodoGroupType t = TodoPageLayout::effectiveGroupType(_viewState->groupType(), window()->width());
  return t == TodoGroupType::board && !kBoardScreenBuilt ? TodoGroupType::date : t;
}

void TodoPage::rebuildSelector() {
  const bool board = kBoardScreenBuilt && TodoPageLayout::supportsBoardView(window()->width());
  if (_selector && board == _boardOffered) {
    _selector->setValue(int(effectiveGroupType()));
    return;
  }
  _boardOffered = board;
  delete _selector;
  QList<OvNavBarOption> options{{int(TodoGroupType::date), QStringLiteral("日期"), OvIcon::calendar},
                                {int(TodoGroupType::priority), QStringLiteral("优先级"), OvIcon::flag},
                                {int(TodoGroupType::list), QStringLiteral("清单"), OvIcon::list},
                                {int(TodoGroupType::tag), QStringLiteral("标签"), OvIcon::shortText}};
  if (board) options << OvNavBarOption{int(TodoGroupType::board), QStringLiteral("看板"), OvIcon::grid};
  options << OvNavBarOption{int(TodoGroupType::quadrant), QStringLiteral("四象限"), OvIcon::grid};
  QPointer<TodoPage> self(this);
  _selector = new OvNavBarSelector(engine(), options, int(effectiveGroupType()),
                                   [self](const QVariant& v) {
                                     if (!self) return;
                                     const auto type = TodoGroupType(v.toInt());
                                     if (auto usage = self->engine().get<EventStorePorts>().usage)
                                       usage->reportEvent(QStringLiteral("switch_todo_group"),
                                                          Json{{"group", todoEnumName(type).toStdString()}});
                                     self->setGroupType(type);
                                   },
                                   OvNavBarSelector::Options{.height = 32, .adaptive = true}, _selectorHost);
  _selector->setObjectName(QStringLiteral("todo_group_selector"));
  _selectorHost->layout()->addWidget(_selector);
  fitSelector();
}

// The grouping bar takes what the toolbar leaves beside its other items, at most
// `maxSelectorWidth`; options that do not fit there move into its "更多" menu.
void TodoPage::fitSelector() {
  QWidget* bar = _selectorHost->parentWidget();
  QLayout* row = bar->layout();
  const QMargins m = row->contentsMargins();
  double room = bar->width() - m.left() - m.right() - std::max(0, row->count() - 1) * std::max(0, row->spacing());
  for (int i = 0; i < row->count(); ++i)
    if (QLayoutItem* item = row->itemAt(i); item->widget() != _selectorHost) room -= item->sizeHint().width();
  if (_selector) _selector->setRoom(std::clamp(room, 0.0, maxSelectorWidth));
}

bool TodoPage::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Resize && _selectorHost && watched == _selectorHost->parentWidget()) fitSelector();
  return OvWidget::eventFilter(watched, e);
}

void TodoPage::setGroupType(TodoGroupType type) {
  _viewState->setGroupType(type);
  _selector->setValue(int(effectiveGroupType()));
  applyArgs();
}

void TodoPage::applyArgs() {
  if (!_view) return;
  logLine(QStringLiteral("TodoPage build: ") + localIso(engine()));
  const bool manual = _viewState->customSortEnabled();
  _sortButton->setSelected(manual);
  const QString sortTip = manual ? QStringLiteral("手动排序（点击切换为自动排序）") : QStringLiteral("自动排序（点击切换为手动排序）");
  _sortButton->setToolTip(sortTip);
  _sortButton->setAccessibleName(sortTip);
  _view->setArgs({effectiveGroupType(), manual, _searchKeyword, _viewState->boardGroupBy(), _viewState->boardLayout(),
                  _viewState->boardColumnSort()});
}

void TodoPage::toggleCustomSort() {
  _viewState->toggleCustomSort();
  applyArgs();
  if (auto* widgets = engine().find<WidgetManager>()) widgets->updateForChange(widgetKindSet(kCustomSortWidgetKinds), true);
  const bool on = _viewState->customSortEnabled();
  const QString text = !on ? QStringLiteral("已切换为自动排序")
                       : _viewState->groupType() == TodoGroupType::quadrant
                           ? QStringLiteral("已进入手动排序：象限内拖动排序，跨象限拖动修改优先级")
                           : QStringLiteral("已进入手动排序，长按可拖拽调整顺序");
  engine().get<AdaptiveOperationFeedback>().show(this, text, AdaptiveOperationFeedbackType::info, 2000);
}

void TodoPage::updateSearchKeyword(const QString& keyword) {
  const QString trimmed = keyword.trimmed();
  if (trimmed == _searchKeyword) return;
  _searchKeyword = trimmed;
  filterChanged();
  applyArgs();
}

void TodoPage::filterChanged() {
  const TodoFilter& f = _todos.filterNotifier.value();
  _title->setText(getAppBarTitle(f));
  fitSelector();  // the title takes its room from the grouping bar
  delete _banner;
  _banner = nullptr;
  if (hasTodoFilters(f, _searchKeyword)) {
    QPointer<TodoPage> self(this);
    _banner = new OvFilterActiveBanner(engine(), buildActiveTodoFilterText(f, _searchKeyword, engine().get<TodoAccountManager>(), _tags),
                                       [self] {
                                         if (self) QMetaObject::invokeMethod(self, [self] { if (self) self->clearFilters(); }, Qt::QueuedConnection);
                                       });
    _bannerHost->addWidget(_banner);
  }
  maybeInsertWelcomeTips();
}

void TodoPage::clearFilters() {
  _searchKeyword.clear();
  auto& notifier = _todos.filterNotifier;
  notifier.setValue(notifier.makeFilter(notifier.value().id()));
  applyArgs();
}

void TodoPage::setSidebarCollapsed(bool collapsed) {
  if (collapsed == _sidebarCollapsed) return;
  _sidebarCollapsed = collapsed;
  _sidebarButton->setCollapsed(collapsed);
  _sidebarSlide.stop();
  _resizeFade.stop();
  const double target = collapsed ? 0 : engine().get<SettingsManager>().get(Setting::todoSidebarWidth);
  const int ms = _isResizing ? 0 : animationMs(300);
  if (ms == 0) {
    _sidebar->setMinimumWidth(0);
    _resizeOpacity->setEnabled(false);
    _resize->setVisible(!collapsed);
    return applySidebarWidth(target);
  }
  // Out: the handle stays until it has faded; in: it is there at once, fading in.
  if (!collapsed && !_resize->isVisible()) {
    _resizeOpacity->setOpacity(0);
    _resize->setVisible(true);
  }
  _resizeOpacity->setEnabled(true);
  _resizeFade.setDuration(ms);
  _resizeFade.setStartValue(_resizeOpacity->opacity());
  _resizeFade.setEndValue(collapsed ? 0.0 : 1.0);
  _resizeFade.start();
  _sidebar->setMinimumWidth(int(engine().get<SettingsManager>().get(Setting::todoSidebarWidth)));
  _sidebarSlide.setDuration(ms);
  _sidebarSlide.setStartValue(_sidebarWidth);
  _sidebarSlide.setEndValue(target);
  _sidebarSlide.start();
}

void TodoPage::applySidebarWidth(double width) {
  _sidebarWidth = width;
  _sidebarBox->setFixedWidth(qRound(width));
  _sidebarBox->setVisible(width >= 0.5);
  _sidebar->setVisible(width >= 100);
}

void TodoPage::showMoreMenu() {
  QPointer<TodoPage> self(this);
  QList<ContextMenuItem> items{
      {OvIcon::calendar, std::nullopt, QStringLiteral("常用提醒"),
       [self] {
         if (!self) return;
         CommonReminderPicker::show(self->engine(), self, std::nullopt, [self](std::optional<CommonReminderDraft> draft) {
           if (!self || !draft) return;
           const TodoFilter& f = self->_todos.filterNotifier.value();
           CreateTodoWidgetState::Inputs in;
           in.todoManager = &self->_todos;
           in.initListId = f.listId();
           if (!f.tagIds().isEmpty()) in.initTags = f.tagIds();
           in.initCommonReminderDraft = std::make_shared<CommonReminderDraft>(*draft);
           showTodoEditBottomSheet(self->engine(), self, new CreateTodoWidget(self->engine(), in, 0), {});
         });
       }},
      {OvIcon::checkCircle, std::nullopt, QStringLiteral("批量管理"),
       [self] {
         if (self && self->_view) self->_view->enterSelectionMode();
       }},
      {OvIcon::shortText, std::nullopt, QStringLiteral("导出待办"),
       [self] {
         if (self) self->_handleExportCsv();
       }},
      {OvIcon::plus, std::nullopt, QStringLiteral("导入待办"),
       [self] {
         if (self) self->_handleImportCsv();
       }},
  };
  ContextMenuHelper::show(engine(), this, QCursor::pos(), {ContextMenuSection{items}});
}

QList<TodoItem> TodoPage::_getVisibleTodos() const {
  QList<TodoItem> out;
  for (const TodoPtr& t : TodoListModel::admittedTodos(_todos, _todos.filterNotifier.value(), _searchKeyword,
                                                       TodoListModel::ListMatch::storedId))
    out << *t;
  return out;
}

void TodoPage::_handleExportCsv() {
  if (auto usage = engine().get<EventStorePorts>().usage) usage->reportFeatureUsage(QStringLiteral("export_todo"));
  exportTodosToCsv(engine(), this, _getVisibleTodos());
}

void TodoPage::_handleImportCsv() {
  QPointer<TodoPage> self(this);
  importTodosFromCsv(engine(), this, [self] {
    if (self) self->_view->_refreshTodos();
  });
}

void TodoPage::maybeInsertWelcomeTips() {
  if (!isVisible() || _welcomeTipsInserted || engine().get<SettingsManager>().get(Setting::welcomeTipsShown)) return;
  // Only an empty store that has been read: before that, empty says nothing.
  if (!_todos.hasLoaded() || !_todos.getAllTodos().isEmpty()) return;
  _insertWelcomeTips();
}

void TodoPage::_insertWelcomeTips() {
  if (_welcomeTipsInserted) return;
  _welcomeTipsInserted = true;
  auto& settings = engine().get<SettingsManager>();
  settings.set(Setting::welcomeTipsShown, true);
  const DateTime now = DateTime::now(engine().clock());
  struct Tip {
    const char* id;
    const char* title;
    const char* description;
    TodoPriority priority;
    const char* listId;
    int days;  // -1: no start
  };
  // The desktop set (the window is never narrower than 640).
  const Tip tips[] = {
      {"tip_welcome", "👋 欢迎使用待办，试着完成这几条！", "每条引导对应一个核心操作，完成后自动消失，轻松上手。", TodoPriority::high, "", 1},
      {"tip_complete", "✅ 单击左侧圆圈即可完成任务", "完成后自动归入「已完成」分组，随时可查看", TodoPriority::medium, "inbox", -1},
      {"tip_shortcut", "✏️ 底部输入栏，快速新建待办", "在底部输入框输入标题，按回车即可快速创建待办", TodoPriority::medium, "", -1},
      {"tip_rightclick", "🖱️ 右键任意待办查看全部操作", "设置优先级、截止日、标签、移动清单等，全在右键菜单里", TodoPriority::low, "", 2},
      {"tip_tags", "🏷️ 标签 + 清单，灵活分类你的任务", "可创建多个清单和标签，分项目、分场景管理不同待办", TodoPriority::low, "personal", -1},
  };
  QList<TodoItem> items;
  for (const Tip& tip : tips) {
    TodoItemFields f;
    f.id = QString::fromLatin1(tip.id);
    f.title = QString::fromUtf8(tip.title);
    f.description = QString::fromUtf8(tip.description);
    f.priority = tip.priority;
    f.listId = QString::fromLatin1(tip.listId);
    if (tip.days >= 0) f.start = now.addDays(tip.days);
    items << TodoItem(f);
  }
  // One after another, never synced, no reminders.
  auto& store = _todos;
  QPointer<TodoPage> self(this);
  auto step = std::make_shared<std::function<void(int)>>();
  // The step holds itself only weakly: the pending add's callback keeps it, so a
  // chain whose store goes away before it answers is freed with that callback.
  *step = [items, &store, self, weakStep = std::weak_ptr(step)](int i) {
    const auto step = weakStep.lock();
    if (!step) return;
    if (i >= items.size()) {
      if (self) self->_view->_refreshTodos();
      return;
    }
    TodoManager::AddOptions options;
    options.scheduleReminders = false;
    options.syncToServer = false;
    store.addTodo(items[i], options, [step, i](const QString& error) {
      if (!error.isEmpty()) logLine(QStringLiteral("添加引导待办失败: ") + error);
      if (*step) (*step)(i + 1);
    });
  };
  (*step)(0);
}
