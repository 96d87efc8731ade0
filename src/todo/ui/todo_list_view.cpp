#include "todo/ui/todo_list_view.h"

#include "app/theme/ui/image_theme_material.h"
#include "calendar/create_schedule_port.h"
#include "calendar/event/event_manager.h"
#include "calendar/ui/todo_complete_icon.h"
#include "common/ov_panel_colors.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_compact_toolbar_button.h"
#include "common/ui/ov_cross_fade.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_loading_overlay.h"
#include "common/ui/ov_pull_refresh.h"
#include "common/ui/ov_segmented_control.h"
#include "common/ui/ov_side_scroll_area.h"
#include "common/ui/ov_tween.h"
#include "common/ui/accessible_role.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/tag/ui/todo_tag_dialog.h"
#include "todo/tag/ui/todo_tag_picker.h"
#include "todo/todo_filter_notifier.h"
#include "todo/todo_manager.h"
#include "todo/todo_store_ports.h"
#include "todo/ui/popup_todo_info.h"
#include "todo/ui/todo_board_view.h"
#include "todo/ui/todo_csv_flows.h"
#include "user/user_manager.h"
#include "utils/color_ops.h"
#include "utils/log.h"
#include "utils/utils_app.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QEasingCurve>

namespace {

QColor quadrantTextColor(int i, const ColorScheme& s) {
  static const QRgb colors[] = {0xFFD84040, 0xFFCB8A00, 0xFF1976D2, 0xFF59626D};
  if (i == 3 && s.brightness == Brightness::dark) {
    QColor c = s.onSurface;
    c.setAlphaF(0.75);
    return c;
  }
  return QColor::fromRgba(colors[i]);
}

QColor quadrantHeaderColor(int i, const ColorScheme& s) {
  if (s.brightness == Brightness::light) {
    static const QRgb colors[] = {0xFFFCE5E5, 0xFFFFF4D6, 0xFFE3F2FD, 0xFFE7E9EC};
    return QColor::fromRgba(colors[i]);
  }
  static const QRgb colors[] = {0xFFF87171, 0xFFFFB300, 0xFF2196F3, 0};
  QColor c = i == 3 ? s.surfaceVariant : QColor::fromRgba(colors[i]);
  c.setAlphaF(0.2);
  return c;
}

// The card around a quadrant: header strip in the quadrant's colours, the body below.
class QuadrantCard final : public OvWidget {
 public:
  QuadrantCard(Engine& engine, int index, QWidget* parent) : OvWidget(engine, parent), _index(index) {}
  int index() const { return _index; }
  bool hovered = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = scheme();
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath clip;
    clip.addRoundedRect(r, 12, 12);
    // The group cards' colour, which lets a picture theme through.
    p.fillPath(clip, ImageThemeMaterial::cardSurface(this, OvPanelColors::desktopContentCard(s)));
    p.save();
    p.setClipPath(clip);
    p.fillRect(QRectF(r.left(), r.top(), r.width(), 36), quadrantHeaderColor(_index, s));
    p.restore();
    QColor border = s.primary;
    border.setAlphaF(0.55);
    p.setPen(hovered ? QPen(border, 2) : QPen(OvPanelColors::desktopContentCardBorder(s), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, 12, 12);
  }

 private:
  int _index;
};

// The header strip of a quadrant card as a button; the card paints it.
class QuadrantHeader final : public QAbstractButton {
 public:
  using QAbstractButton::QAbstractButton;

 protected:
  void paintEvent(QPaintEvent*) override {}
};

}  // namespace

TodoListView::TodoListView(Engine& engine, TodoManager& todos, EventManager& events, TodoTagManager& tags, QWidget* parent)
    : TodoListView(engine, todos, events, tags, parent, Options{}) {}

TodoListView::TodoListView(Engine& engine, TodoManager& todos, EventManager& events, TodoTagManager& tags, QWidget* parent,
                           Options options)
    : OvWidget(engine, parent), _options(options), _todos(todos), _events(events), _tags(tags) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 4, 0, 0);
  column->setSpacing(4);
  _toolbar = new TodoSelectionToolbar(engine, *this, this);
  _toolbar->hide();
  column->addWidget(_toolbar);
  auto* host = new QWidget(this);
  _stack = new QStackedLayout(host);
  column->addWidget(host, 1);

  _grouped = new TodoRowList(engine, _drags, listHooks(), host);
  _grouped->setEmptyText(QStringLiteral("暂无任务"), QStringLiteral("inbox"));
  _stack->addWidget(_grouped);

  _quadrants = new QWidget(host);
  auto* grid = new QGridLayout(_quadrants);
  grid->setContentsMargins(8, 8, 8, 8);
  grid->setSpacing(8);
  for (int i = 0; i < 4; ++i) {
    auto* card = new QuadrantCard(engine, i, _quadrants);
    _quadrantCards[size_t(i)] = card;
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(1, 0, 1, 1);
    cardColumn->setSpacing(0);
    // The header is a button that enlarges the quadrant; enlarged, its restore button goes back to the grid.
    const QString quadrantTitle = TodoListModel::quadrants()[size_t(i)].title;
    auto* header = new QuadrantHeader(card);
    header->setObjectName(QStringLiteral("quadrant_header"));
    header->setAccessibleName(QStringLiteral("放大") + quadrantTitle + QStringLiteral("象限"));
    header->setCursor(Qt::PointingHandCursor);
    header->setFixedHeight(36);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 0, 8, 0);
    auto* title = new QLabel(quadrantTitle, header);
    title->setObjectName(QStringLiteral("quadrant_title"));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    title->setForegroundRole(QPalette::WindowText);  // a button's children would take its button text colour
    headerRow->addWidget(title, 1);
    _quadrantCounts[size_t(i)] = new QLabel(header);
    _quadrantCounts[size_t(i)]->setAttribute(Qt::WA_TransparentForMouseEvents);
    _quadrantCounts[size_t(i)]->setForegroundRole(QPalette::WindowText);
    headerRow->addWidget(_quadrantCounts[size_t(i)]);
    auto* restore = new QToolButton(header);
    restore->setObjectName(QStringLiteral("quadrant_restore"));
    restore->setAutoRaise(true);
    restore->setCursor(Qt::PointingHandCursor);
    restore->setIcon(QIcon(ovIconPixmap(QStringLiteral("fullscreen_exit"), 16, quadrantTextColor(i, scheme()))));
    restore->setIconSize(QSize(16, 16));
    restore->setToolTip(QStringLiteral("缩小并返回四象限"));
    restore->setAccessibleName(QStringLiteral("缩小并返回四象限"));
    restore->hide();
    connect(restore, &QToolButton::clicked, this, [this] { setExpandedQuadrant(std::nullopt); });
    headerRow->addWidget(restore);
    _quadrantRestore[size_t(i)] = restore;
    connect(header, &QAbstractButton::clicked, this, [this, i] {
      if (!_expandedQuadrant) setExpandedQuadrant(i);
    });
    cardColumn->addWidget(header);
    TodoRowList::Hooks hooks = listHooks();
    const TodoPriority priority = TodoListModel::quadrants()[size_t(i)].priority;
    hooks.dragPayload = [this, i](const TodoRowContent& row, const TodoRowList::Group&) -> std::optional<TodoDragPayload> {
      if (_selection.isActive()) return std::nullopt;
      return TodoQuadrantDrag{row.todo, i};
    };
    hooks.accepts = [this, priority](const TodoDragPayload& payload, const TodoRowList::Group&) {
      const auto* drag = std::get_if<TodoQuadrantDrag>(&payload);
      return drag && !_selection.isActive() && TodoListModel::quadrantAccepts(*drag->todo, priority, _args.customSort);
    };
    hooks.drop = [this, priority](const TodoDragPayload& payload, const TodoRowList::Group&, std::optional<QString> before) {
      if (const auto* drag = std::get_if<TodoQuadrantDrag>(&payload))
        _handleQuadrantDrop(drag->todo, priority, _args.customSort ? before : std::nullopt);
    };
    hooks.longPressed = {};
    hooks.swipeActions = {};
    hooks.insertionLine = true;
    // A small card of the title on one line, its corner at the pointer.
    hooks.dragCard = {.width = 200, .titleLines = 1, .keepsGrabOffset = false};
    hooks.movesByActions = [this] { return !_selection.isActive() && _args.customSort; };
    auto* list = new TodoRowList(engine, _drags, hooks, card);
    list->setEmptyText(QStringLiteral("暂无任务"));
    _quadrantLists[size_t(i)] = list;
    cardColumn->addWidget(list, 1);
    grid->addWidget(card, i / 2, i % 2);
  }
  _stack->addWidget(_quadrants);
  // Pulling the quadrants down syncs everything, for a signed-in user; the
  // gesture is there only when a cloud sync is.
  _pullRefresh = new OvPullRefresh(engine, _quadrants);
  for (TodoRowList* list : _quadrantLists) _pullRefresh->watch(list);
  _pullRefresh->available = [this] { return bool(this->engine().get<TodoStorePorts>().cloudSync); };
  _pullRefresh->refresh = [this](std::function<void()> done) {
    const auto sync = this->engine().get<TodoStorePorts>().cloudSync;
    if (!sync || !this->engine().get<UserManager>().isLoggedIn()) return done();
    sync->syncAll(std::move(done));
  };

  _boardPage = new QWidget(host);
  auto* boardColumn = new QVBoxLayout(_boardPage);
  boardColumn->setContentsMargins(0, 0, 0, 0);
  boardColumn->setSpacing(0);
  _boardBar = new QWidget(_boardPage);
  _boardBarRow = new QHBoxLayout(_boardBar);
  _boardBarRow->setContentsMargins(12, 4, 12, 4);
  boardColumn->addWidget(_boardBar);
  TodoBoardGrid::Hooks boardHooks;
  boardHooks.style = [this](const TodoRowContent& row) { return rowStyle(row, QStringLiteral("board")); };
  boardHooks.clicked = [this](const TodoRowContent& row, TodoRowHit hit, QPoint pos) { rowClicked(row, hit, pos); };
  boardHooks.contextMenu = [this](const TodoRowContent& row, QPoint pos) {
    if (!_selection.isActive()) TodoRowActions::showContextMenu(actionContext(), row.todo, pos);
  };
  boardHooks.accepts = [this](const TodoDragPayload& payload, const TodoBoard::Column& column) {
    if (const auto* card = std::get_if<TodoBoardCardDrag>(&payload))
      return TodoBoard::canAcceptCard({card->todo, card->sourceColumnId, card->sourceTagIds}, column, _args.boardGroupBy,
                                      _args.customSort, _selection.isActive());
    if (const auto* col = std::get_if<TodoBoardColumnDrag>(&payload)) return TodoBoard::canReorderColumn(col->columnId, column);
    return false;
  };
  boardHooks.drop = [this](const TodoDragPayload& payload, const TodoBoard::Column& column, std::optional<QString> before) {
    if (const auto* card = std::get_if<TodoBoardCardDrag>(&payload)) _handleBoardDrop(*card, column, before);
    else if (const auto* col = std::get_if<TodoBoardColumnDrag>(&payload)) _handleBoardColumnReorder(col->columnId, column);
  };
  boardHooks.create = [this](const TodoBoard::Column& column) { openBoardCreate(column); };
  boardHooks.toggleFocus = [this](const QString& id) {
    _board.toggleFocus(id);
    showData();
  };
  boardHooks.toggleExpanded = [this](const QString& id) {
    _board.toggleColumnExpanded(id);
    showData();
  };
  boardHooks.toggleSection = [this](const QString& id, const QString& title) {
    _board.toggleSectionExpanded(id, title);
    showData();
  };
  boardHooks.selectionMode = [this] { return _selection.isActive(); };
  boardHooks.customSort = [this] { return _args.customSort; };
  boardHooks.subTasksMoved = [this](const TodoRowContent& row) { TodoRowActions::storeSubTaskOrder(actionContext(), row.todo); };
  _boardGrid = new TodoBoardGrid(engine, _drags, boardHooks, _boardPage);
  boardColumn->addWidget(_boardGrid, 1);
  _boardEmpty = new QLabel(_boardPage);
  _boardEmpty->setAlignment(Qt::AlignCenter);
  boardColumn->addWidget(_boardEmpty, 1);
  _stack->addWidget(_boardPage);

  _searchDebounce.setSingleShot(true);
  _subTaskClock.start();
  _subTaskTick.setInterval(16);
  connect(&_subTaskTick, &QTimer::timeout, this, &TodoListView::stepSubTaskGlides);
  _searchDebounce.setInterval(200);
  connect(&_searchDebounce, &QTimer::timeout, this, &TodoListView::_refreshTodos);
  _stageTimer.setSingleShot(true);
  _stageTimer.setInterval(0);
  connect(&_stageTimer, &QTimer::timeout, this, &TodoListView::computeLater);
  _changeDelay.setSingleShot(true);
  _changeDelay.setInterval(500);
  connect(&_changeDelay, &QTimer::timeout, this, [this] {
    _refreshTodos();
    if (onTodoChanged) onTodoChanged();
  });
  connect(&_todos.filterNotifier, &TodoFilterNotifier::changed, this, &TodoListView::_refreshTodos);
  // The store's own change signal too: writes from other screens, the popup window or the automation socket.
  connect(&_todos.changeCounter, &ChangeCounter::changed, this, &TodoListView::_refreshTodos);
  // Tags, lists and settings show in the rows: their contents are worked out afresh.
  connect(&_tags, &TodoTagManager::changed, this, [this] {
    _contents.clear();
    _searchDebounce.stop();
    computeAndShow(true);
  });
  // Lists added, renamed or removed change the list groups and the board's columns.
  connect(&engine.get<TodoAccountManager>(), &TodoAccountManager::changed, this, [this] {
    _contents.clear();
    _searchDebounce.stop();
    computeAndShow(true);
  });
  connect(&engine.get<SettingsManager>(), &SettingsManager::changed, this, [this] {
    _contents.clear();
    showData();
  });
  computeAndShow();
}

TodoListView::~TodoListView() {
  _drags.cancel();
  // The lists call back into this view (row styles, hover, drops): they go
  // while its members still live, not later in the base class's cleanup.
  disconnect();
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void TodoListView::setArgs(const Args& args) {
  const Args old = _args;
  _args = args;
  if (old.boardGroupBy != args.boardGroupBy) _board.groupByChanged();
  else if (old.boardColumnSort != args.boardColumnSort) _board.sortChanged();
  if (old.boardGroupBy != args.boardGroupBy || old.boardColumnSort != args.boardColumnSort ||
      old.boardLayout != args.boardLayout) {
    _searchDebounce.stop();
    return computeAndShow();
  }
  if (old.groupType != args.groupType || old.customSort != args.customSort) {
    if (old.groupType != args.groupType) _expandedQuadrant.reset();
    _searchDebounce.stop();
    return computeAndShow();
  }
  if (old.searchKeyword == args.searchKeyword) return;
  _searchDebounce.stop();
  // Typing inside a search waits for a pause; starting or clearing one does not.
  if (!old.searchKeyword.trimmed().isEmpty() && !args.searchKeyword.trimmed().isEmpty()) _searchDebounce.start();
  else computeAndShow();
}

void TodoListView::_refreshTodos() {
  _searchDebounce.stop();
  computeAndShow();
}

void TodoListView::_handleTodoItemChanged() {
  _refreshTodos();
  if (onTodoChanged) onTodoChanged();
}

void TodoListView::delayedChange() {
  // A reorderable list re-sorts only after the change has shown.
  if (_args.customSort) _changeDelay.start();
  else _handleTodoItemChanged();
}

void TodoListView::computeAndShow(bool afresh) {
  if (_staged) {
    // Shown first, then followed.
    _staged->changed = true;
    _staged->afresh = _staged->afresh || afresh;
    return;
  }
  const TodoFilter& filter = _todos.filterNotifier.value();
  if (!afresh) {
    QList<bool> shownBefore;
    for (const TodoGroup& g : std::as_const(_data.groups)) shownBefore << !g.todos.isEmpty();
    const auto edits = TodoListModel::update(engine(), _todos, _data, filter, _args.searchKeyword, _args.groupType,
                                             _args.customSort);
    if (edits && showEdits(*edits, shownBefore)) return;
  }
  if (_todos.todoCount() > _options.computeItemsPerTurn) {
    _staged.emplace(Staged{TodoListModel::StagedComputation(engine(), _todos, filter, _args.searchKeyword, _args.groupType,
                                                            _args.customSort)});
    _stageTimer.start();
    return;
  }
  _data = TodoListModel::compute(engine(), _todos, filter, _args.searchKeyword, _args.groupType, _args.customSort);
  showData();
}

void TodoListView::computeLater() {
  Staged& staged = *_staged;
  const qsizetype perTurn = std::max<qsizetype>(1, _options.computeItemsPerTurn);
  if (!staged.data) {
    if (staged.computation.advance(perTurn)) {
      staged.data = std::move(staged.computation).take();
      _contents.begin(engine());
    }
    return _stageTimer.start();
  }
  const bool list = _args.groupType != TodoGroupType::quadrant && _args.groupType != TodoGroupType::board &&
                    staged.data->groupType == _args.groupType;
  // The rows' contents a slice a turn; the list laid out on a turn of its own.
  if (list && !staged.fill.done) {
    staged.fill.done = fillListGroups(*staged.data, staged.fill, perTurn);
    return _stageTimer.start();
  }
  Staged done = std::move(staged);
  _staged.reset();
  _data = std::move(*done.data);
  if (list) {
    showListGroups(std::move(done.fill.groups));
    _contents.end();
  } else {
    _contents.end();
    showData();
  }
  if (done.changed) computeAndShow(done.afresh);
}

bool TodoListView::showEdits(const QList<TodoListModel::GroupEdit>& edits, const QList<bool>& shownBefore) {
  // The quadrants and the board are arranged afresh (and shown with their
  // state, which a refresh follows); so is a list whose groups come or go.
  if (_args.groupType == TodoGroupType::quadrant || _args.groupType == TodoGroupType::board) {
    showData();
    return true;
  }
  if (edits.isEmpty()) return true;
  // The list shows the groups that hold to-dos, in order.
  QList<int> listGroup;
  int shown = 0;
  for (int g = 0; g < _data.groups.size(); ++g) {
    if (shownBefore.value(g) != !_data.groups[g].todos.isEmpty()) return false;
    listGroup << (shownBefore[g] ? shown++ : -1);
  }
  if (shown != _grouped->groups().size()) return false;
  const bool byDate = _args.groupType == TodoGroupType::date;
  QList<TodoRowList::RowEdit> rows;
  rows.reserve(edits.size());
  for (const TodoListModel::GroupEdit& e : edits) {
    const int g = listGroup.value(e.group, -1);
    if (g < 0 || _grouped->groups()[g].key != _data.groups[e.group].key) return false;
    rows << TodoRowList::RowEdit{
        g, e.index, e.inserted ? std::optional(TodoRowContent::of(engine(), e.inserted, _tags, byDate)) : std::nullopt};
  }
  _grouped->editRows(rows);
  showToolbar();
  return true;
}

TodoRowStyle TodoListView::rowStyle(const TodoRowContent& row, const QString& groupKey) const {
  TodoRowStyle style;
  style.compact = _args.groupType == TodoGroupType::quadrant || _args.groupType == TodoGroupType::board;
  style.titleLines = _rowSettings.titleLines;
  style.selectionMode = _selection.isActive();
  style.selected = _selection.isSelected(row.todo->id);
  style.reorderable = _args.customSort && !_selection.isActive() && !row.todo->isCompleted && !style.compact;
  const QString key = TodoListModel::rowKey(row.todo->id, groupKey);
  const bool toggled = !_subTasksToggled.isEmpty() && _subTasksToggled.contains(key);
  style.subTasksExpanded = toggled ? !_rowSettings.subTasksExpanded : _rowSettings.subTasksExpanded;
  if (!_subTaskGlides.isEmpty())
    if (const auto glide = _subTaskGlides.constFind(key); glide != _subTaskGlides.constEnd())
      style.subTasksOpen = subTaskOpenness(*glide);
  style.keyword = _args.searchKeyword.trimmed();
  return style;
}

void TodoListView::showData() {
  _contents.begin(engine());
  readRowSettings();
  const bool quadrant = _args.groupType == TodoGroupType::quadrant;
  if (_args.groupType == TodoGroupType::board) {
    showBoard();
    _stack->setCurrentWidget(_boardPage);
  } else if (quadrant) {
    const auto parts = TodoListModel::partition(_data.todos);
    for (int i = 0; i < 4; ++i) {
      TodoRowList::Group g;
      g.key = QStringLiteral("quadrant:") + QString::number(i);
      for (const TodoPtr& t : parts[size_t(i)]) g.rows << _contents.of(engine(), t, _tags, false);
      g.count = int(g.rows.size());
      _quadrantCounts[size_t(i)]->setText(QString::number(g.count));
      QPalette pal = _quadrantCounts[size_t(i)]->palette();
      pal.setColor(QPalette::WindowText, quadrantTextColor(i, scheme()));
      _quadrantCounts[size_t(i)]->setPalette(pal);
      if (auto* title = _quadrantCards[size_t(i)]->findChild<QLabel*>(QStringLiteral("quadrant_title"))) title->setPalette(pal);
      _quadrantLists[size_t(i)]->setGroups({g}, false);
      _quadrantCards[size_t(i)]->setVisible(!_expandedQuadrant || *_expandedQuadrant == i);
      _quadrantRestore[size_t(i)]->setVisible(_expandedQuadrant == i);
    }
    _stack->setCurrentWidget(_quadrants);
  } else {
    ListFill fill;
    (void)fillListGroups(_data, fill, std::numeric_limits<qsizetype>::max());
    _contents.end();
    return showListGroups(std::move(fill.groups));
  }
  showToolbar();
  _contents.end();
}

void TodoListView::readRowSettings() {
  const auto& settings = engine().get<SettingsManager>();
  const QString lines = settings.get(Setting::todoItemTitleLines);
  _rowSettings = {lines == QLatin1String("1") ? 1 : lines == QLatin1String("full") ? 0 : 2,
                  settings.get(Setting::todoExpandSubtasksDefault)};
}

bool TodoListView::fillListGroups(const TodoListModel::Computation& data, ListFill& fill, qsizetype rows) {
  if (data.todos.isEmpty()) return true;
  const bool byDate = data.groupType == TodoGroupType::date;
  for (; fill.next < data.groups.size(); ++fill.next, fill.started = false) {
    const TodoGroup& tg = data.groups[fill.next];
    if (tg.todos.isEmpty()) continue;
    if (!fill.started) {
      TodoRowList::Group g;
      g.key = tg.key;
      g.title = tg.title;
      g.count = int(tg.todos.size());
      g.tagId = tg.tagId;
      g.rows.reserve(tg.todos.size());
      fill.groups << std::move(g);
      fill.started = true;
    }
    QList<TodoRowContent>& shown = fill.groups.last().rows;
    for (; shown.size() < tg.todos.size(); --rows) {
      if (rows <= 0) return false;
      shown << _contents.of(engine(), tg.todos[shown.size()], _tags, byDate);
    }
  }
  return true;
}

void TodoListView::showListGroups(QList<TodoRowList::Group> groups) {
  readRowSettings();
  // Read as the list is shown: a header clicked meanwhile counts.
  for (TodoRowList::Group& g : groups) g.expanded = _expandedGroups.value(g.key, true);
  _grouped->setGroups(std::move(groups), true);
  _stack->setCurrentWidget(_grouped);
  showToolbar();
}

void TodoListView::showToolbar() {
  // The selection toolbar stands above the view; an empty grouped list shows only its empty state.
  const bool arranged = _args.groupType == TodoGroupType::quadrant || _args.groupType == TodoGroupType::board;
  _toolbar->setVisible(_selection.isActive() && (arranged || !_data.todos.isEmpty()));
  _toolbar->refresh();
}

void TodoListView::setExpandedQuadrant(std::optional<int> quadrant) {
  const bool fade = quadrant != _expandedQuadrant && _quadrants->isVisible() && animationMs(220) > 0;
  QPixmap from;
  if (fade) {
    for (auto* old : _quadrants->findChildren<OvCrossFade*>(Qt::FindDirectChildrenOnly)) old->hide();
    from = _quadrants->grab();
  }
  _expandedQuadrant = quadrant;
  for (int i = 0; i < 4; ++i) {
    _quadrantCards[size_t(i)]->setVisible(!quadrant || *quadrant == i);
    _quadrantRestore[size_t(i)]->setVisible(quadrant == i);
  }
  if (!fade) return;
  _quadrants->layout()->activate();
  // The outgoing form fades out while the incoming one fades in, growing from 98.5 %.
  auto* crossFade =
      new OvCrossFade(_quadrants, from, {.incoming = _quadrants->grab(), .incomingScale = 0.985}, animationMs(220));
  crossFade->setObjectName(QStringLiteral("quadrant_switch_fade"));
}

TodoRowActions::Context TodoListView::actionContext() {
  QPointer<TodoListView> self(this);
  return {&engine(), this, &_todos, &_events, &_tags, [self] {
            if (self) self->_handleTodoItemChanged();
          }};
}

TodoRowList::Hooks TodoListView::listHooks() {
  TodoRowList::Hooks hooks;
  hooks.style = [this](const TodoRowContent& row, const QString& key) { return rowStyle(row, key); };
  hooks.clicked = [this](const TodoRowContent& row, TodoRowHit hit, QPoint pos) { rowClicked(row, hit, pos); };
  hooks.contextMenu = [this](const TodoRowContent& row, QPoint pos) {
    if (_selection.isActive()) return;
    TodoRowActions::showContextMenu(actionContext(), row.todo, pos);
  };
  hooks.tagContextMenu = [this](const TodoRowContent& row, int tag) {
    if (_selection.isActive() || tag < 0 || tag >= row.tags.size()) return;
    const auto stored = _tags.getTagById(row.tags[tag].id);
    if (!stored) return;
    QPointer<TodoListView> self(this);
    showEditTagDialog(engine(), this, [self] {
      if (self) self->_handleTodoItemChanged();
    }, _tags, _todos, *stored);
  };
  hooks.longPressed = [this](const TodoRowContent& row) {
    // A reorderable row keeps its long press for moving.
    if (_selection.isActive() || (_args.customSort && !row.todo->isCompleted)) return;
    _enterSelectionMode(row.todo->id);
  };
  hooks.headerClicked = [this](int group) {
    const QString key = _grouped->groups()[group].key;
    _expandedGroups[key] = !_expandedGroups.value(key, true);
    showData();
  };
  hooks.dragPayload = [this](const TodoRowContent& row, const TodoRowList::Group& group) -> std::optional<TodoDragPayload> {
    if (row.todo->isCompleted || _selection.isActive()) return std::nullopt;
    return TodoRowDrag{row.todo, group.key, group.tagId};
  };
  hooks.accepts = [this](const TodoDragPayload& payload, const TodoRowList::Group& group) {
    const auto* drag = std::get_if<TodoRowDrag>(&payload);
    if (!drag || _selection.isActive()) return false;
    // Inside its own group only a manual order takes it (as a move).
    return drag->sourceGroupKey != group.key || _args.customSort;
  };
  hooks.drop = [this](const TodoDragPayload& payload, const TodoRowList::Group& group, std::optional<QString> before) {
    groupDrop(payload, group, before);
  };
  hooks.insertionLine = false;
  hooks.subTasksMoved = [this](const TodoRowContent& row) { TodoRowActions::storeSubTaskOrder(actionContext(), row.todo); };
  hooks.swipeActions = [this](const TodoRowContent& row, bool leading) -> QList<OvSwipeAction> {
    if (_selection.isActive()) return {};
    const auto c = actionContext();
    const TodoPtr todo = row.todo;
    QPointer<TodoListView> self(this);
    if (leading)
      return {ovSwipeAction(QColor(0x43, 0xA0, 0x47),
                            todo->isCompleted ? OvIconSource(QStringLiteral("undo")) : OvIconSource(OvIcon::check),
                            todo->isCompleted ? QStringLiteral("取消") : QStringLiteral("完成"),
                            [self, row] {
                              if (self) self->toggleCompletion(row);
                            },
                            true),
              ovSwipeAction(QColor(0xFF, 0x98, 0x00),
                            todo->star ? OvIconSource(OvIcon::star) : OvIconSource(QStringLiteral("star_outline")),
                            QStringLiteral("星标"), [c, todo] { TodoRowActions::toggleStar(c, todo); })};
    return {ovSwipeAction(QColor(0x3F, 0x51, 0xB5), OvIconSource(QStringLiteral("folder_open")), QStringLiteral("移动"),
                          [c, todo] { TodoRowActions::moveCategory(c, todo); }),
            ovSwipeAction(QColor(0x1E, 0x88, 0xE5), OvIconSource(QStringLiteral("event_outlined")), QStringLiteral("日期"),
                          [c, todo] { TodoRowActions::quickChangeDate(c, todo); }),
            ovSwipeAction(QColor(0xE5, 0x39, 0x35), OvIcon::deleteOutline, QStringLiteral("删除"), [self, row] {
              if (self) self->deleteRow(row);
            })};
  };
  hooks.remove = [this](const TodoRowContent& row) {
    if (!_selection.isActive()) deleteRow(row);
  };
  return hooks;
}

void TodoListView::deleteRow(const TodoRowContent& row) {
  const auto c = actionContext();
  deleteTodoWithScope(engine(), this, buildDisplayTodoForInteraction(*row.todo, c.todos->seriesContext()), *c.todos,
                      [c](bool deleted) {
                        if (deleted && c.onChanged) c.onChanged();
                      });
}

void TodoListView::rowClicked(const TodoRowContent& row, TodoRowHit hit, QPoint) {
  if (_selection.isActive()) return _toggleSelection(row.todo->id);
  const auto c = actionContext();
  switch (hit.part) {
    case TodoRowPart::circle: return toggleCompletion(row);
    case TodoRowPart::star:
      if (_args.groupType != TodoGroupType::quadrant) TodoRowActions::toggleStar(c, row.todo);
      return;
    case TodoRowPart::chevron: {
      const bool animate = animationMs(subTasksMs) > 0;
      const auto flip = [this, animate](const QString& key) {
        const bool wasToggled = _subTasksToggled.contains(key);
        const bool wasOpen = wasToggled ? !_rowSettings.subTasksExpanded : _rowSettings.subTasksExpanded;
        if (!_subTasksToggled.remove(key)) _subTasksToggled.insert(key);
        if (!animate) return;
        // From where it stands now, also halfway through the other way.
        const auto running = _subTaskGlides.constFind(key);
        const double from = running != _subTaskGlides.constEnd() ? subTaskOpenness(*running) : (wasOpen ? 1.0 : 0.0);
        _subTaskGlides.insert(key, SubTaskGlide{from, wasOpen ? 0.0 : 1.0, _subTaskClock.elapsed()});
      };
      for (const TodoGroup& g : std::as_const(_data.groups))
        for (const TodoPtr& t : g.todos)
          if (t->id == row.todo->id) flip(TodoListModel::rowKey(t->id, g.key));
      flip(TodoListModel::rowKey(row.todo->id, QStringLiteral("quadrant:") +
                                                   QString::number(TodoListModel::quadrantOf(row.todo->priority))));
      flip(TodoListModel::rowKey(row.todo->id, QStringLiteral("board")));
      if (!_subTaskGlides.isEmpty() && !_subTaskTick.isActive()) _subTaskTick.start();
      return showData();
    }
    case TodoRowPart::subTaskMark: return TodoRowActions::toggleSubTask(c, row.todo, hit.subTask);
    case TodoRowPart::subTaskHandle: return;  // it only moves its sub-task
    case TodoRowPart::subTask:
    case TodoRowPart::leading:
    case TodoRowPart::body:
    case TodoRowPart::none: return TodoRowActions::openDetail(c, row.todo);
  }
}

double TodoListView::subTaskOpenness(const SubTaskGlide& glide) const {
  const double t = std::clamp(double(_subTaskClock.elapsed() - glide.start) / subTasksMs, 0.0, 1.0);
  return glide.from + (glide.to - glide.from) * QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t);
}

// One tick of the sub-task lists on their way: the lists lay out again only
// the rows whose openness moved (the others keep their geometry).
void TodoListView::stepSubTaskGlides() {
  const qint64 now = _subTaskClock.elapsed();
  for (auto it = _subTaskGlides.begin(); it != _subTaskGlides.end();)
    it = now - it->start >= subTasksMs ? _subTaskGlides.erase(it) : std::next(it);
  if (_subTaskGlides.isEmpty()) _subTaskTick.stop();
  if (_args.groupType == TodoGroupType::board) {
    if (_boardGrid) _boardGrid->relayout();
  } else if (_args.groupType == TodoGroupType::quadrant) {
    for (TodoRowList* list : _quadrantLists)
      if (list) list->setGroups(QList<TodoRowList::Group>(list->groups()), false);
  } else if (_grouped) {
    _grouped->setGroups(QList<TodoRowList::Group>(_grouped->groups()), true);
  }
}

int TodoListView::reorderIndexOf(const QString& todoId) const {
  // Only the grouped list's rows move by hand, and only in manual order.
  const bool grouped = _args.groupType != TodoGroupType::quadrant && _args.groupType != TodoGroupType::board;
  if (!_args.customSort || !grouped) return -1;
  for (const TodoGroup& g : std::as_const(_data.groups))
    for (int i = 0; i < g.todos.size(); ++i)
      if (g.todos[i]->id == todoId) return i;
  return -1;
}

void TodoListView::toggleCompletion(const TodoRowContent& row) {
  QPointer<TodoListView> self(this);
  const TodoPtr todo = row.todo;
  const int reorderIndex = reorderIndexOf(todo->id);
  const std::optional<DateTime> occurrence = todo->recurrence ? row.occurrence : std::nullopt;
  _completion.run(todo->id, [self, todo, occurrence, reorderIndex](std::function<void()> finished) {
    if (!self) return finished();
    logLine(QStringLiteral("TodoWidget: onChanged called for todo id: ") + todo->id + QStringLiteral(" index: ") +
            QString::number(reorderIndex));
    TodoCompleteIcon::toggleTodo(self->engine(), self, *todo, occurrence, self->_todos, self->_events, {},
                                 [self, finished](bool changed) {
                                   finished();
                                   if (self && changed) self->delayedChange();
                                 });
  });
}

void TodoListView::groupDrop(const TodoDragPayload& payload, const TodoRowList::Group& group, std::optional<QString> beforeId) {
  const auto* drag = std::get_if<TodoRowDrag>(&payload);
  if (!drag) return;
  const TodoPtr stored = _todos.getTodoById(drag->todo->id);
  if (!stored || stored->isCompleted) return;
  const TodoGroup* target = nullptr;
  for (const TodoGroup& g : std::as_const(_data.groups))
    if (g.key == group.key) target = &g;
  if (!target) return;
  QPointer<TodoListView> self(this);
  const bool manual = _args.customSort;
  if (drag->sourceGroupKey == group.key) {
    // A move inside its group: manual order only.
    if (!manual) return;
    int from = -1, to = int(target->todos.size());
    for (int i = 0; i < target->todos.size(); ++i) {
      if (target->todos[i]->id == stored->id) from = i;
      if (beforeId && target->todos[i]->id == *beforeId) to = i;
    }
    if (from < 0) return;
    const auto order = TodoListModel::reorderWithinGroup(target->todos, from, from < to ? to - 1 : to);
    if (!order) return;
    _todos.reorderTodos(*order, [self](const QString&) {
      if (self) self->_refreshTodos();
    });
    return;
  }
  const auto changed = TodoListModel::todoAfterGroupDrop(engine(), *stored, _args.groupType, *target,
                                                         {drag->sourceGroupKey, drag->sourceTagId},
                                                         DateTime::now(engine().clock()));
  if (!changed) return;
  const TodoGroup targetCopy = *target;
  _todos.updateTodo(*changed, [self, manual, targetCopy, id = stored->id](const QString& error) {
    if (!self || !error.isEmpty()) return;
    if (manual)
      if (const TodoPtr saved = self->_todos.getTodoById(id))
        return self->_todos.reorderTodos(TodoListModel::orderAfterGroupDrop(targetCopy, saved), [self](const QString&) {
          if (self) self->_refreshTodos();
        });
    self->_refreshTodos();
  });
}

void TodoListView::_handleQuadrantDrop(const TodoPtr& dropped, TodoPriority target, std::optional<QString> beforeId) {
  if (_selection.isActive() || !dropped) return;
  const TodoPtr stored = _todos.getTodoById(dropped->id);
  const QList<TodoPtr> filtered = TodoListModel::getFilteredTodos(engine(), _todos, _todos.filterNotifier.value(),
                                                                  _args.searchKeyword, _args.groupType, _args.customSort);
  const auto plan = TodoListModel::planQuadrantDrop(stored, target, beforeId, filtered, _args.customSort);
  if (!plan) return;
  QPointer<TodoListView> self(this);
  const auto reorder = [self, plan] {
    if (!self) return;
    if (!plan->order) return self->_handleTodoItemChanged();
    // The saved copy carries the new priority into the order.
    QList<TodoPtr> order;
    for (const TodoPtr& t : *plan->order)
      if (const TodoPtr fresh = self->_todos.getTodoById(t->id)) order << fresh;
    self->_todos.reorderTodos(order, [self](const QString&) {
      if (self) self->_handleTodoItemChanged();
    });
  };
  if (plan->changed) {
    TodoManager::UpdateOptions options;
    options.refreshReminders = false;
    _todos.updateTodo(*plan->changed, options, [reorder](const QString& error) {
      if (error.isEmpty()) reorder();
    });
  } else {
    reorder();
  }
}

// --- selection mode ---

void TodoListView::enterSelectionMode() {
  _selection.enter();
  showData();
}

void TodoListView::_enterSelectionMode(const QString& id) {
  _selection.enterWith(id);
  showData();
}

void TodoListView::_exitSelectionMode() {
  _selection.exit();
  showData();
}

void TodoListView::_toggleSelection(const QString& id) {
  _selection.toggle(id);
  showData();
}

void TodoListView::_selectAll() {
  _selection.selectAll(_data.todos);
  showData();
}

void TodoListView::_clearSelection() {
  _selection.clearKeepingMode();
  showData();
}

void TodoListView::runBatch(const QString& busyText, const QList<TodoPtr>& todos, TodoBatch::Write write,
                            std::function<QString(int)> successText) {
  QPointer<TodoListView> self(this);
  QPointer<OvLoadingOverlay> busy = new OvLoadingOverlay(engine(), this, busyText);
  Engine* e = &engine();
  TodoBatch::run(todos, std::move(write), [self, busy, e, successText](int written, QStringList unwritten, QString error) {
    if (busy) busy->deleteLater();
    if (!self) return;
    auto& feedback = e->get<AdaptiveOperationFeedback>();
    self->_refreshTodos();
    if (!error.isEmpty()) {
      // Stopped at the failed write: what was written stays, the rest stays selected.
      logLine(QStringLiteral("批量操作失败: ") + error);
      self->_selection.keepOnly(unwritten);
      self->showData();
      feedback.show(self, QStringLiteral("已处理 %1 条，其余 %2 条未完成：").arg(written).arg(unwritten.size()) + error,
                    AdaptiveOperationFeedbackType::error);
      return;
    }
    self->_exitSelectionMode();
    feedback.show(self, successText(written), AdaptiveOperationFeedbackType::success, 2000);
  });
}

void TodoListView::_batchCopy() {
  const QList<TodoPtr> selected = _selectedTodos();
  if (selected.isEmpty()) return;
  QGuiApplication::clipboard()->setText(TodoBatch::copyText(selected));
  engine().get<AdaptiveOperationFeedback>().show(this, QStringLiteral("已复制 %1 条待办标题").arg(selected.size()),
                                                 AdaptiveOperationFeedbackType::success, 2000);
  _exitSelectionMode();
}

void TodoListView::_batchMoveList() {
  const QList<TodoPtr> selected = _selectedTodos();
  if (selected.isEmpty()) return;
  QPointer<TodoListView> self(this);
  TodoRowActions::chooseList(engine(), this, TodoBatch::sharedListId(selected), true, [self, selected](std::optional<QString> id) {
    if (!self || !id) return;
    self->runBatch(QStringLiteral("处理中..."), selected,
                   [self, id](const TodoItem& t, std::function<void(const QString&)> done) {
                     if (!self) return done(QStringLiteral("view closed"));
                     self->_todos.updateTodo(t.copyWith({.listId = *id}), done);
                   },
                   [](int n) { return QStringLiteral("已移动 %1 条待办").arg(n); });
  });
}

void TodoListView::_batchSetPriority() {
  const QList<TodoPtr> selected = _selectedTodos();
  if (selected.isEmpty()) return;
  QPointer<TodoListView> self(this);
  TodoRowActions::choosePriority(engine(), this, TodoBatch::sharedPriority(selected), true,
                                 [self, selected](std::optional<TodoPriority> p) {
                                   if (!self || !p) return;
                                   self->runBatch(QStringLiteral("处理中..."), selected,
                                                  [self, p](const TodoItem& t, std::function<void(const QString&)> done) {
                                                    if (!self) return done(QStringLiteral("view closed"));
                                                    self->_todos.updateTodo(t.copyWith({.priority = *p}), done);
                                                  },
                                                  [](int n) { return QStringLiteral("已设置 %1 条待办的优先级").arg(n); });
                                 });
}

void TodoListView::_batchEditTags() {
  const QList<TodoPtr> selected = _selectedTodos();
  if (selected.isEmpty()) return;
  const QStringList common = TodoBatch::commonTags(selected);
  const QList<TodoTag> allTags = _tags.getAllTags();
  auto working = std::make_shared<QStringList>(common);
  QWidget* content = nullptr;
  if (allTags.isEmpty()) {
    auto* empty = new QLabel(QStringLiteral("暂无标签，请先创建标签。"));
    empty->setObjectName(QStringLiteral("batch_tags_empty"));
    empty->setWordWrap(true);
    empty->setFont(uiFont(14));
    QPalette pal = empty->palette();
    pal.setColor(QPalette::WindowText, scheme().onSurfaceVariant);
    empty->setPalette(pal);
    content = empty;
  } else {
    content = new TodoTagPicker(engine(), allTags, common, [working](QStringList ids) { *working = std::move(ids); });
  }
  auto* buttons = new QWidget;
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 16, 0, 0);
  row->addStretch(1);
  auto* cancel = new OvButton(engine(), OvButton::Kind::text, QStringLiteral("取消"));
  auto* apply = new OvButton(engine(), OvButton::Kind::filled, QStringLiteral("应用"));
  cancel->setObjectName(QStringLiteral("batch_tags_cancel"));
  apply->setObjectName(QStringLiteral("batch_tags_apply"));
  row->addWidget(cancel);
  row->addWidget(apply);
  CommonDialog::ShowOptions options;
  options.titleText = QStringLiteral("批量编辑标签");
  options.width = 360;
  options.bottom = buttons;
  QPointer<TodoListView> self(this);
  auto* dialog = CommonDialog::show(engine(), this, content, options, [self, selected, common, working](std::optional<QVariant> result) {
    if (!self || !result || !result->toBool()) return;
    const TodoBatch::TagEdit edit = TodoBatch::tagEdit(common, *working);
    if (edit.isEmpty()) return;  // nothing changed: nothing written, the selection stays
    self->runBatch(QStringLiteral("处理中..."), selected,
                   [self, edit](const TodoItem& t, std::function<void(const QString&)> done) {
                     if (!self) return done(QStringLiteral("view closed"));
                     self->_todos.updateTodo(t.copyWith({.tagIds = TodoBatch::tagsAfterEdit(t.tagIds, edit.added, edit.removed)}),
                                             done);
                   },
                   [](int n) { return QStringLiteral("已更新 %1 条待办的标签").arg(n); });
  });
  dialog->setObjectName(QStringLiteral("batch_tags_dialog"));
  connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(QVariant(false)); });
  connect(apply, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(QVariant(true)); });
}

void TodoListView::_batchExport() {
  const QList<TodoPtr> selected = _selectedTodos();
  if (selected.isEmpty()) return;
  QList<TodoItem> items;
  for (const TodoPtr& t : selected) items << *t;
  QPointer<TodoListView> self(this);
  exportTodosToCsv(engine(), this, items, [self](bool saved) {
    if (self && saved) self->_exitSelectionMode();
  });
}

void TodoListView::_batchDelete() {
  const QList<TodoPtr> selected = _selectedTodos();
  if (selected.isEmpty()) return;
  QPointer<TodoListView> self(this);
  CommonDialog::confirmDelete(engine(), this,
                              QStringLiteral("确定删除已选的 %1 条待办吗？此操作不可撤销。").arg(selected.size()),
                              QStringLiteral("批量删除"), [self, selected](bool confirmed) {
                                if (!self || !confirmed) return;
                                self->runBatch(QStringLiteral("删除中..."), selected,
                                               [self](const TodoItem& t, std::function<void(const QString&)> done) {
                                                 if (!self) return done(QStringLiteral("view closed"));
                                                 self->_todos.deleteTodo(t.id, done);
                                               },
                                               [](int n) { return QStringLiteral("已删除 %1 条待办").arg(n); });
                              });
}

// --- the selection toolbar ---

TodoSelectionToolbar::TodoSelectionToolbar(Engine& engine, TodoListView& view, QWidget* parent)
    : OvWidget(engine, parent), _view(view) {
  _allSelected = new OvTween(this, [this] { update(); }, QEasingCurve::OutCubic);
  _partlySelected = new OvTween(this, [this] { update(); }, QEasingCurve::OutCubic);
  setFixedHeight(56);
  // The select-all box is the bar's own stop for the keys: Space or Return presses
  // it, and a screen reader hears a check box.
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(QStringLiteral("全选"));
  setAccessibleRole(this, QAccessible::CheckBox, [this] { toggleAll(); });
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(44, 4, 8, 4);
  _counter = new QLabel(this);
  _counter->setObjectName(QStringLiteral("selection_counter"));
  _counter->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(_counter);
  row->addSpacing(12);
  // The six buttons spread over a strip that scrolls sideways, with arrows at its ends, when the bar is narrow.
  auto* strip = new QWidget;
  auto* stripRow = new QHBoxLayout(strip);
  stripRow->setContentsMargins(0, 0, 0, 0);
  stripRow->setSpacing(0);
  const auto button = [&](const OvIconSource& icon, const QString& label, std::function<void()> action, QColor color) {
    auto* b = new QToolButton(strip);
    b->setObjectName(QStringLiteral("selection_") + label);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setIcon(QIcon(ovIconPixmap(icon, 18, color)));
    b->setText(label);
    connect(b, &QToolButton::clicked, this, std::move(action));
    stripRow->addWidget(b, 1);
    return b;
  };
  const QColor text = scheme().onSurface;
  button(QStringLiteral("content_copy"), QStringLiteral("复制"), [this] { _view._batchCopy(); }, text);
  button(QStringLiteral("folder_open"), QStringLiteral("移动"), [this] { _view._batchMoveList(); }, text);
  button(QStringLiteral("label_outline"), QStringLiteral("标签"), [this] { _view._batchEditTags(); }, text);
  button(OvIcon::flagOutline, QStringLiteral("优先级"), [this] { _view._batchSetPriority(); }, text);
  button(QStringLiteral("upload_file"), QStringLiteral("导出"), [this] { _view._batchExport(); }, text);
  button(OvIcon::deleteOutline, QStringLiteral("删除"), [this] { _view._batchDelete(); }, scheme().error);
  _strip = new OvCompactHScroll(engine, strip, OvPanelColors::desktopContentCard(scheme()), std::nullopt, this);
  _strip->setObjectName(QStringLiteral("selection_strip"));
  row->addWidget(_strip, 1);
  auto* close = new QToolButton(this);
  close->setObjectName(QStringLiteral("selection_exit"));
  close->setAutoRaise(true);
  close->setIcon(QIcon(ovIconPixmap(OvIcon::close, 18, text)));
  close->setToolTip(QStringLiteral("退出多选"));
  connect(close, &QToolButton::clicked, this, [this] { _view._exitSelectionMode(); });
  row->addWidget(close);
}

QString TodoSelectionToolbar::counterText() const {
  const auto n = _view.selection().count(_view.todos());
  return QString::number(n.selected) + u'/' + QString::number(n.total);
}

void TodoSelectionToolbar::refresh() {
  _counter->setText(counterText());
  // The box moves between empty, partly and all selected over 150 ms.
  const auto n = _view.selection().count(_view.todos());
  _allSelected->animateTo(n.all() ? 1 : 0, animationMs(150));
  _partlySelected->animateTo(n.partial() ? 1 : 0, animationMs(150));
  update();
}

double TodoSelectionToolbar::allSelectedShown() const { return _allSelected->value(); }
double TodoSelectionToolbar::partlySelectedShown() const { return _partlySelected->value(); }

void TodoSelectionToolbar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const QRectF card = QRectF(rect()).adjusted(8, 2, -8, -2);
  p.setPen(QPen(OvPanelColors::desktopContentCardBorder(s), 1));
  p.setBrush(OvPanelColors::desktopContentCard(s));
  p.drawRoundedRect(card, 14, 14);
  // The select-all box: filled with a check when all listed are selected, a
  // minus in a primary border when some are, a faint border otherwise.
  const double all = _allSelected->value(), partly = _partlySelected->value() * (1 - all);
  const QRectF box(20, height() / 2.0 - 9, 18, 18);
  p.setPen(QPen(colorops::mix(s.outline, s.primary, std::max(all, partly)), 1.4));
  p.setBrush(colorops::at(s.primary, all));
  p.drawRoundedRect(box, 4, 4);
  if (all > 0) {
    p.setOpacity(all);
    paintOvIcon(p, OvIcon::check, box.adjusted(2, 2, -2, -2), s.onPrimary);
    p.setOpacity(1);
  }
  if (partly > 0) {
    p.setPen(QPen(colorops::at(s.primary, partly), 1.4));
    p.drawLine(QPointF(box.left() + 4, box.center().y()), QPointF(box.right() - 4, box.center().y()));
  }
  if (showFocusRing()) {
    // The keys' mark around the box and its counter.
    p.setPen(QPen(colorops::at(s.primary, 0.8), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(box.left() - 6, box.top() - 6, _counter->geometry().right() + 4 - (box.left() - 6), box.height() + 12),
                      8, 8);
  }
  p.setPen(QPen(s.outlineVariant, 1));
  const double sep = _counter->geometry().right() + 6;
  p.drawLine(QPointF(sep, 14), QPointF(sep, height() - 14));
}

void TodoSelectionToolbar::mouseReleaseEvent(QMouseEvent* e) {
  if (e->position().x() > _counter->geometry().right() + 4) return;
  toggleAll();
}

void TodoSelectionToolbar::toggleAll() {
  Utils::playVibration();
  if (_view.selection().count(_view.todos()).all()) {
    _view._clearSelection();
  } else {
    _view._selectAll();
  }
}

void TodoSelectionToolbar::keyPressEvent(QKeyEvent* e) {
  const bool press = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  if (!press || e->modifiers() & ~Qt::KeypadModifier) return OvWidget::keyPressEvent(e);
  if (!e->isAutoRepeat()) toggleAll();
}

// --- the board ---

QList<TodoBoard::Column> TodoListView::_buildBoardColumns() const {
  return TodoBoard::buildColumns(_data.todos, _args.boardGroupBy, _args.boardColumnSort, _board,
                                 engine().get<TodoAccountManager>().getAllLists(), _tags.getAllTags(),
                                 _todos.filterNotifier.value());
}

void TodoListView::showBoard() {
  const QList<TodoBoard::Column> all = _buildBoardColumns();
  const QList<TodoBoard::Column> shown = _board.filterVisible(all);
  const auto focused = _board.resolveFocused(shown);
  const QList<TodoBoard::Column> columns = focused ? QList<TodoBoard::Column>{*focused} : shown;
  const DateTodoGroupBuilder dates(engine());
  QList<TodoBoardGrid::Card> cards;
  for (const TodoBoard::Column& c : columns) {
    TodoBoardGrid::Card card;
    card.column = c;
    card.sections = TodoBoard::sections(c.todos, _args.customSort, dates);
    for (const TodoBoard::Section& sec : std::as_const(card.sections)) {
      QList<TodoRowContent> rows;
      for (const TodoPtr& t : sec.todos) rows << _contents.of(engine(), t, _tags, false);
      card.rows << rows;
      card.sectionExpanded << _board.isSectionExpanded(c.id, sec.title);
    }
    card.expanded = _board.isColumnExpanded(c.id);
    card.focused = focused.has_value();
    cards << card;
  }
  _boardGrid->setCards(cards, _args.boardLayout, _args.boardGroupBy);
  _boardGrid->setVisible(!shown.isEmpty());
  _boardEmpty->setVisible(shown.isEmpty());
  _boardEmpty->setText(TodoBoard::emptyText(_args.boardGroupBy));

  // The top bar: focus chip, group-by switch, and with several columns the sort and the column chips.
  const auto* oldChips = _boardBar->findChild<OvSideScrollArea*>(QStringLiteral("board_column_chips"));
  const int chipScroll = oldChips ? oldChips->scrollTarget() : 0;
  // A choice of grouping or sort builds the bar again; its switch still slides there.
  QList<QWidget*> going;
  for (int i = 0; i < _boardBarRow->count(); ++i)
    if (QWidget* w = _boardBarRow->itemAt(i)->widget()) going << w;
  OvSegmentedControl::handOverToSuccessors(_boardBar, going);
  while (QLayoutItem* item = _boardBarRow->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  QPointer<TodoListView> self(this);
  if (focused) {
    // A focus icon, the column's title on one line (cut with "…") and a close icon, at most 190 wide.
    auto* chip = new QPushButton(_boardBar);
    chip->setObjectName(QStringLiteral("board_focus_chip"));
    chip->setAccessibleName(focused->title);
    chip->setToolTip(QStringLiteral("退出聚焦"));
    chip->setCursor(Qt::PointingHandCursor);
    {
      const ColorScheme& s = scheme();
      auto* inside = new QHBoxLayout(chip);
      inside->setContentsMargins(10, 0, 8, 0);
      inside->setSpacing(4);
      auto* focusMark = new QLabel(chip);
      focusMark->setPixmap(ovIconPixmap(QStringLiteral("fullscreen_exit"), 14, s.primary));
      auto* title = new OvElidedLabel(focused->title, 1, chip);
      title->setObjectName(QStringLiteral("board_focus_title"));
      auto* closeMark = new QLabel(chip);
      closeMark->setPixmap(ovIconPixmap(OvIcon::close, 12, s.onSurfaceVariant));
      for (QLabel* l : {static_cast<QLabel*>(focusMark), static_cast<QLabel*>(title), closeMark})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
      inside->addWidget(focusMark);
      inside->addWidget(title, 1);
      inside->addWidget(closeMark);
      chip->setFixedHeight(30);
      const int natural = 10 + 14 + 4 + title->fontMetrics().horizontalAdvance(focused->title) + 4 + 12 + 8;
      chip->setFixedWidth(std::min(190, natural));
    }
    connect(chip, &QPushButton::clicked, this, [self, id = focused->id] {
      if (!self) return;
      self->_board.toggleFocus(id);
      QMetaObject::invokeMethod(self, [self] { if (self) self->showData(); }, Qt::QueuedConnection);
    });
    _boardBarRow->addWidget(chip);
  }
  auto* groupBy = new OvSegmentedControl(
      engine(),
      {OvSegmentedOption{int(TodoBoardGroupBy::list), QStringLiteral("清单"), OvIcon::list},
       OvSegmentedOption{int(TodoBoardGroupBy::tag), QStringLiteral("标签"), OvIcon::shortText}},
      int(_args.boardGroupBy),
      [self](const QVariant& v) {
        if (self && self->onBoardGroupByChanged) self->onBoardGroupByChanged(TodoBoardGroupBy(v.toInt()));
      },
      OvSegmentedControl::Config{.height = 30, .fontSize = 12}, _boardBar);
  _boardBarRow->addWidget(groupBy);
  if (all.size() > 1) {
    auto* sort = new OvSegmentedControl(
        engine(),
        {OvSegmentedOption{int(TodoBoardColumnSort::manual), QStringLiteral("默认")},
         OvSegmentedOption{int(TodoBoardColumnSort::title), QStringLiteral("名称")},
         OvSegmentedOption{int(TodoBoardColumnSort::count), QStringLiteral("数量")}},
        int(_args.boardColumnSort),
        [self](const QVariant& v) {
          if (self) self->_applyBoardBuiltinSort(TodoBoardColumnSort(v.toInt()));
        },
        OvSegmentedControl::Config{.height = 30, .fontSize = 12}, _boardBar);
    _boardBarRow->addWidget(sort);
    auto* divider = new QFrame(_boardBar);
    divider->setObjectName(QStringLiteral("board_bar_divider"));
    divider->setFixedSize(1, 20);
    divider->setStyleSheet(QStringLiteral("background:%1;border:none;").arg(colorops::css(scheme().outlineVariant)));
    _boardBarRow->addWidget(divider);
    auto* chips = new OvSideScrollArea(_boardBar);
    chips->setObjectName(QStringLiteral("board_column_chips"));
    chips->setFixedHeight(32);
    // Arrows step the chip row by 120 px each way.
    const auto arrow = [&](OvIcon icon, const char* name, int dx) {
      auto* b = new QToolButton(_boardBar);
      b->setObjectName(QString::fromLatin1(name));
      b->setAutoRaise(true);
      b->setFixedSize(28, 28);
      b->setIcon(QIcon(ovIconPixmap(icon, 16, scheme().onSurfaceVariant)));
      connect(b, &QToolButton::clicked, chips, [chips, dx] { chips->scrollByAnimated(dx); });
      return b;
    };
    auto* left = arrow(OvIcon::chevronLeft, "board_chips_left", -120);
    auto* right = arrow(OvIcon::chevronRight, "board_chips_right", 120);
    auto* strip = new QWidget;
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(0, 0, 0, 0);
    stripRow->setSpacing(6);
    const QSet<QString> selected = _board.effectiveVisibleColumnIds(all);
    for (const TodoBoard::Column& c : all) {
      const QColor accent = QColor::fromRgba(c.color);
      auto* chip = new TodoBoardColumnChip(c.title + u' ' + QString::number(c.todos.size()), c.id, accent, _drags, strip);
      chip->setObjectName(QStringLiteral("board_column_chip"));
      chip->setCheckable(true);
      chip->setChecked(selected.contains(c.id));
      chip->setToolTip(QStringLiteral("长按拖动临时排序"));
      chip->setStyleSheet(selected.contains(c.id)
                              ? QStringLiteral("QPushButton{border-radius:12px;padding:3px 10px;font-size:12px;font-weight:600;color:%1;"
                                               "background:%2;border:1px solid %1;}")
                                    .arg(colorops::css(accent), colorops::css(colorops::at(accent, 0.14)))
                              : QStringLiteral("QPushButton{border-radius:12px;padding:3px 10px;font-size:12px;color:%1;"
                                               "background:transparent;border:1px solid %2;}")
                                    .arg(colorops::css(scheme().onSurface), colorops::css(scheme().outlineVariant)));
      connect(chip, &QPushButton::clicked, this, [self, id = c.id] {
        if (!self) return;
        self->_board.toggleVisibleColumn(id, self->_buildBoardColumns());
        QMetaObject::invokeMethod(self, [self] { if (self) self->showData(); }, Qt::QueuedConnection);
      });
      connect(chip, &TodoBoardColumnChip::moved, this, [self](const QString& dragged, const QString& target) {
        if (self) self->_reorderBoardToolbarColumns(dragged, target);
      });
      stripRow->addWidget(chip);
    }
    stripRow->addStretch(1);
    chips->setWidget(strip);
    chips->restoreScroll(chipScroll);
    _boardBarRow->addWidget(left);
    _boardBarRow->addWidget(chips, 1);
    _boardBarRow->addWidget(right);
  } else {
    _boardBarRow->addStretch(1);
  }
}

void TodoListView::_applyBoardBuiltinSort(TodoBoardColumnSort sort) {
  _board.sortChanged();
  if (sort != _args.boardColumnSort && onBoardColumnSortChanged) return onBoardColumnSortChanged(sort);
  QMetaObject::invokeMethod(this, [this] { showData(); }, Qt::QueuedConnection);
}

void TodoListView::_handleBoardColumnReorder(const QString& draggedId, const TodoBoard::Column& target) {
  if (!TodoBoard::canReorderColumn(draggedId, target)) return;
  QStringList ids;
  for (const TodoBoard::Column& c : _buildBoardColumns()) ids << c.id;
  const QStringList moved = TodoBoard::moveBeforeTarget(ids, draggedId, target.id);
  if (moved == ids) return;
  _board.temporaryOrder = moved;
  showData();
}

void TodoListView::_reorderBoardToolbarColumns(const QString& draggedId, const QString& targetId) {
  QStringList ids;
  for (const TodoBoard::Column& c : _buildBoardColumns()) ids << c.id;
  const QStringList moved = TodoBoard::moveBeforeTarget(ids, draggedId, targetId);
  if (moved == ids) return;
  _board.temporaryOrder = moved;
  // The chips are rebuilt: not while the dragged chip is still handling its release.
  QPointer<TodoListView> self(this);
  QMetaObject::invokeMethod(this, [self] { if (self) self->showData(); }, Qt::QueuedConnection);
}

void TodoListView::_handleBoardDrop(const TodoBoardCardDrag& drag, const TodoBoard::Column& column, std::optional<QString> beforeId) {
  const TodoBoard::CardDrag d{drag.todo, drag.sourceColumnId, drag.sourceTagIds};
  if (!TodoBoard::canAcceptCard(d, column, _args.boardGroupBy, _args.customSort, _selection.isActive())) return;
  if (beforeId && *beforeId == drag.todo->id) return;
  const TodoPtr current = _todos.getTodoById(drag.todo->id);
  if (!current || current->isCompleted) return;
  QPointer<TodoListView> self(this);
  const bool manual = _args.customSort;
  const auto reorder = [self, manual, column, id = current->id, beforeId] {
    if (!self) return;
    if (!manual) return self->_handleTodoItemChanged();
    const TodoPtr moved = self->_todos.getTodoById(id);
    if (!moved) return self->_handleTodoItemChanged();
    const auto order = TodoBoard::orderAfterCardDrop(column, moved, beforeId,
                                                     [self](const QString& t) { return self ? self->_todos.getTodoById(t) : nullptr; });
    self->_todos.reorderTodos(order, [self](const QString&) {
      if (self) self->_handleTodoItemChanged();
    });
  };
  const auto changed = TodoBoard::todoAfterCardDrop(d, *current, column, _args.boardGroupBy);
  if (!changed) return reorder();
  _todos.updateTodo(*changed, [reorder](const QString& error) {
    if (error.isEmpty()) reorder();
  });
}

void TodoListView::openBoardCreate(const TodoBoard::Column& column) {
  CreateScheduleOptions options;
  options.initTabIndex = 1;
  options.initListId = column.createListId;
  if (!column.createTagIds.isEmpty()) options.initTags = column.createTagIds;
  if (_todos.filterNotifier.value().id() == QLatin1String("today")) options.initTime = DateTime::now(engine().clock());
  QPointer<TodoListView> self(this);
  options.onClosed = [self] {
    if (self) self->_handleTodoItemChanged();
  };
  engine().get<CreateSchedulePort>().show(this, std::move(options));
}
