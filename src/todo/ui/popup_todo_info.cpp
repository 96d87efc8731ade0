#include "todo/ui/popup_todo_info.h"

#include "sharing/calendar_share_entry.h"
#include <QTimer>

#include "todo/todo_checklist_port.h"
#include "todo/todo_checklist_save.h"

#include "app/theme/theme_provider.h"
#include "calendar/create_schedule_port.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/ui/recurrence_scope_dialog.h"
#include "calendar/ui/todo_complete_icon.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/linkified_text.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_assistant_link.h"
#include "common/ui/ov_flow_layout.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/subtask_drag_handle.h"
#include "engine/engine.h"
#include "picker/ui/picker_presenter.h"
#include "remote_config/remote_config_manager.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_completion_sound.h"
#include "todo/todo_delete_flow.h"
#include "todo/todo_manager.h"
#include "todo/ui/create_todo_widget.h"
#include "utils/color_ops.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QFocusEvent>

#include <algorithm>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

namespace popuptodo {


// A label that copies its text when clicked.
class CopyLabel final : public QLabel {
 public:
  CopyLabel(const QString& text, std::function<void()> onClick) : QLabel(text), _onClick(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent*) override {
    if (_onClick) _onClick();
  }

 private:
  std::function<void()> _onClick;
};


// A scroll area that asks for its content's whole height (a plain one stops
// at 24 lines); the dialog's bounds decide how much of it shows.
class ContentScrollArea final : public QScrollArea {
 public:
  QSize sizeHint() const override {
    const QSize content = widget() ? widget()->sizeHint() : QSize();
    return {content.width(), content.height() + 2 * frameWidth()};
  }
};

// `content` in a scroll area as high as it needs up to `maxHeight`, for a width of `width`.
QScrollArea* scrollingArea(Engine& engine, QLabel* content, int maxHeight, int width) {
  auto* area = new QScrollArea;
  styleOvScrollBars(engine, area);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  area->setWidget(content);
  const int needed = content->heightForWidth(width);
  area->setFixedHeight(std::min(maxHeight, needed > 0 ? needed : content->sizeHint().height()));
  return area;
}

}  // namespace popuptodo

using namespace popuptodo;

PopupTodoInfo::PopupTodoInfo(Engine& engine, TodoManager& todos, EventManager& events, TodoItem todo,
                             TodoTagManager* tags, std::function<void(const TodoItem&)> onChanged, QWidget* parent)
    : OvWidget(engine, parent),
      _todos(todos),
      _events(events),
      _todo(std::move(todo)),
      _tags(tags),
      _onChanged(std::move(onChanged)),
      _checklist(_todo.checklist) {
  setMaximumWidth(280);
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(12);
  rebuild();
}

QLabel* PopupTodoInfo::infoRow(QVBoxLayout* column, const OvIconSource& icon, const QString& text,
                               const QColor& iconColor, int maxLines) {
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  auto* mark = new QLabel;
  mark->setPixmap(ovIconPixmap(icon, 16, iconColor));
  row->addWidget(mark, 0, Qt::AlignTop);
  QLabel* label = maxLines > 0 ? new OvElidedLabel(text, maxLines) : new QLabel(text);
  label->setFont(uiFont(14));
  if (maxLines <= 0) label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(scheme().onSurface)));
  row->addWidget(label, 1);
  column->addLayout(row);
  return label;
}

namespace {
// Empties a layout, nested ones at any depth included (the sub-task rows sit
// three deep); their widgets are hidden at once and go on a later turn.
void clearPopupTodoLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    if (QLayout* inner = item->layout()) clearPopupTodoLayout(inner);
    delete item;
  }
}
}  // namespace

void PopupTodoInfo::rebuild() {
  clearPopupTodoLayout(_column);
  const ColorScheme& s = scheme();
  const bool done = _todo.isCompletedInstance();
  const QColor priority = QColor::fromRgba(TodoPriorityExt::color(_todo.priority));

  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  auto* circle = new QToolButton;
  circle->setObjectName(QStringLiteral("popup_todo_complete"));
  circle->setAutoRaise(true);
  circle->setIcon(QIcon(TodoCompleteIcon::image(18, done ? QColor(0xFF4CAF50) : priority, done)));
  circle->setIconSize(QSize(18, 18));
  connect(circle, &QToolButton::clicked, this, [this] { toggleCompletion(); });
  header->addWidget(circle, 0, Qt::AlignTop);
  QPointer<PopupTodoInfo> self(this);
  auto* title = new CopyLabel(_todo.title, [self] {
    if (!self) return;
    QApplication::clipboard()->setText(self->_todo.title);
    self->engine().get<AdaptiveOperationFeedback>().show(self, QStringLiteral("已复制"));
  });
  title->setObjectName(QStringLiteral("popup_todo_title"));
  title->setWordWrap(true);
  title->setFont(uiFont(16, 500));
  QColor titleColor = s.onSurface;
  if (done) titleColor.setAlphaF(0.45);
  title->setStyleSheet(QStringLiteral("color:%1;%2").arg(colorops::css(titleColor),
                                                          done ? QStringLiteral("text-decoration:line-through;") : QString()));
  // A long title scrolls inside the header, whose height follows the window's.
  const int titleMax = std::clamp(int(0.28 * 0.6 * _windowHeight), 64, 120);
  header->addWidget(scrollingArea(engine(), title, titleMax, 252), 1);
  _column->addLayout(header);

  const QString range = _todo.formatDisplayScheduleRange(engine());
  if (!range.isEmpty()) {
    infoRow(_column, QStringLiteral("access_time"), range, s.primary);
    const auto lookup = [this](const QString& id) -> std::shared_ptr<const CalendarItem> { return _todos.getTodoById(id); };
    infoRow(_column, OvIcon::repeat, _todo.getRecurrenceDescription(lookup), s.primary);
    if (_todo.reminders && !_todo.reminders->isEmpty()) {
      QStringList texts;
      for (const EventReminder& r : *_todo.reminders) texts << r.trigger.describe(_todo.allDay);
      auto* label = infoRow(_column, QStringLiteral("notifications_outlined"), texts.join(QStringLiteral("、")), s.primary, 1);
      label->setObjectName(QStringLiteral("popup_todo_reminders"));
    }
  }
  if (_todo.description && !_todo.description->isEmpty()) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* copy = new QToolButton;
    copy->setObjectName(QStringLiteral("popup_todo_copy_description"));
    copy->setAutoRaise(true);
    copy->setToolTip(QStringLiteral("点击复制"));
    copy->setAccessibleName(QStringLiteral("点击复制"));
    // The row's icon is 16 as every row's: the button takes no more room than it
    // paints, so the description's text lines up with the other rows' texts.
    copy->setIconSize(QSize(16, 16));
    copy->setFixedSize(16, 16);
    copy->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; margin: 0; }"));
    copy->setIcon(QIcon(ovIconPixmap(QStringLiteral("description_outlined"), 16, s.primary)));
    connect(copy, &QToolButton::clicked, this, [self] {
      if (!self) return;
      QApplication::clipboard()->setText(self->_todo.description.value_or(QString()));
      self->engine().get<AdaptiveOperationFeedback>().show(self, QStringLiteral("已复制"));
    });
    row->addWidget(copy, 0, Qt::AlignTop);
    auto* text = new LinkifiedText(engine(), *_todo.description);
    text->setObjectName(QStringLiteral("popup_todo_description"));
    text->setWordWrap(true);
    text->setFont(uiFont(14));
    text->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(s.onSurface)));
    row->addWidget(scrollingArea(engine(), text, int(0.3 * _windowHeight), 252), 1);
    _column->addLayout(row);
  }
  if (_todo.location && !_todo.location->isEmpty())
    infoRow(_column, QStringLiteral("place_outlined"), *_todo.location, s.primary, 2)
        ->setObjectName(QStringLiteral("popup_todo_location"));
  infoRow(_column, _todo.priority == TodoPriority::none ? OvIconSource(OvIcon::flagOutline) : OvIconSource(OvIcon::flag),
          TodoPriorityExt::toDescription(_todo.priority), priority);
  const auto list = engine().get<TodoAccountManager>().getListByAccountAndListId(
      QStringLiteral("default_todo_account"), _todo.listId.isEmpty() ? QStringLiteral("inbox") : _todo.listId);
  if (list) infoRow(_column, OvIcon::list, list->name, s.primary);
  if (_tags) {
    QList<TodoTag> shown;
    for (const TodoTag& tag : _tags->getAllTags())
      if (_todo.tagIds.contains(tag.id)) shown << tag;
    if (!shown.isEmpty()) {
      auto* row = new QHBoxLayout;
      row->setSpacing(12);
      auto* mark = new QLabel;
      mark->setPixmap(ovIconPixmap(QStringLiteral("label_outline"), 16, s.primary));
      row->addWidget(mark, 0, Qt::AlignTop);
      auto* pills = new QWidget;
      pills->setObjectName(QStringLiteral("popup_todo_tags"));
      auto* flow = new OvFlowLayout(pills, 8, 4);
      flow->setContentsMargins(0, 0, 0, 0);
      for (const TodoTag& tag : shown) {
        const QColor c = QColor::fromRgba(tag.color);
        auto* pill = new QLabel(tag.name);
        pill->setFont(uiFont(12));
        pill->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:8px;padding:2px 8px;")
                                .arg(colorops::css(c), colorops::css(colorops::at(c, 0.12))));
        flow->addWidget(pill);
      }
      row->addWidget(pills, 1);
      _column->addLayout(row);
    }
  }
  if (!_checklist.isEmpty()) {
    auto* box = new QVBoxLayout;
    box->setSpacing(4);
    for (int i = 0; i < _checklist.size(); ++i) {
      const ChecklistItem& item = _checklist[i];
      auto* row = new QHBoxLayout;
      row->setSpacing(6);
      auto* mark = new QToolButton;
      mark->setObjectName(QStringLiteral("popup_checklist_%1").arg(i));
      mark->setAutoRaise(true);
      mark->setIcon(QIcon(TodoCompleteIcon::image(18, priority, item.isCompleted)));
      mark->setIconSize(QSize(18, 18));
      mark->setEnabled(!done);
      connect(mark, &QToolButton::clicked, this, [this, i] { toggleSubTask(i); });
      row->addWidget(mark, 0, Qt::AlignTop);
      if (_editingIndex == i) {
        auto* field = new QLineEdit(item.content);
        field->setObjectName(QStringLiteral("popup_checklist_edit"));
        field->setFont(uiFont(13));
        field->setFrame(false);
        // Underlined: the primary colour at 40 % while idle, in full with the focus.
        field->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;color:%1;border:none;"
                                            "border-bottom:1px solid %2;padding:1px 0;}"
                                            "QLineEdit:focus{border-bottom:1px solid %3;}")
                                 .arg(colorops::css(s.onSurface), colorops::css(colorops::at(s.primary, 0.4)),
                                      colorops::css(s.primary)));
        connect(field, &QLineEdit::returnPressed, this, [this] { finishSubTaskEdit(true); });
        field->installEventFilter(this);
        _editField = field;
        row->addWidget(field, 1);
      } else {
        QPointer<PopupTodoInfo> self(this);
        std::function<void()> edit;
        if (!done) edit = [self, i] {
          if (self) self->editSubTask(i);
        };
        auto* text = new CopyLabel(item.content, std::move(edit));
        text->setObjectName(QStringLiteral("popup_checklist_text_%1").arg(i));
        if (done) text->setCursor(Qt::ArrowCursor);
        text->setFont(uiFont(13));
        text->setWordWrap(true);
        QColor c = s.onSurface;
        if (item.isCompleted) c.setAlphaF(0.5);
        text->setStyleSheet(QStringLiteral("color:%1;%2").arg(colorops::css(c), item.isCompleted ? QStringLiteral("text-decoration:line-through;")
                                                                                                   : QString()));
        row->addWidget(text, 1);
      }
      // The desktop's handle at the end of every row moves sub-tasks, of a completed to-do too.
      row->addWidget(new SubTaskDragHandle(engine(), box, i, [this](int from, int gap) {
        moveSubTask(from, from < gap ? gap - 1 : gap);
      }), 0, Qt::AlignTop);
      box->addLayout(row);
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* mark = new QLabel;
    mark->setPixmap(ovIconPixmap(QStringLiteral("check_circle_outlined"), 16, s.primary));
    row->addWidget(mark, 0, Qt::AlignTop);
    row->addLayout(box, 1);
    _column->addLayout(row);
  } else if (engine().get<TodoChecklistPort>().available() && engine().get<RemoteConfigManager>().aiEnabled()) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* mark = new QLabel;
    mark->setPixmap(ovIconPixmap(QStringLiteral("check_circle_outlined"), 16, s.primary));
    row->addWidget(mark, 0, Qt::AlignVCenter);
    auto* split = new OvAssistantLink(engine(), QStringLiteral("智能分解任务"));
    split->setObjectName(QStringLiteral("popup_todo_split"));
    split->setBusy(_splitRunning);
    split->onTap = [this] { startSplit(); };
    row->addWidget(split, 1);
    _column->addLayout(row);
  }
  // The field shows on the next turn (a layout shows its new widgets then); the focus follows it.
  if (_editField)
    QTimer::singleShot(0, _editField, [field = _editField] {
      if (field) field->setFocus(Qt::MouseFocusReason);
    });
}

void PopupTodoInfo::setWindowHeight(int height) {
  if (height <= 0 || height == _windowHeight) return;
  _windowHeight = height;
  rebuild();
}

void PopupTodoInfo::editSubTask(int index) {
  if (index < 0 || index >= _checklist.size() || _todo.isCompletedInstance()) return;
  if (_editingIndex) finishSubTaskEdit(false);  // one row at a time
  _editingIndex = index;
  rebuild();
}

void PopupTodoInfo::finishSubTaskEdit(bool committed) {
  if (!_editingIndex || !_editField) return;
  const int index = *_editingIndex;
  const QString text = _editField->text().trimmed();
  _editingIndex.reset();
  qApp->removeEventFilter(this);
  _editField->removeEventFilter(this);
  _editField = nullptr;
  const bool change = index < _checklist.size() && !text.isEmpty() && (committed || text != _checklist[index].content);
  if (change) {
    _checklist[index].content = text;
    _saveChecklistOnly(_checklist);
  }
  rebuild();
}

bool PopupTodoInfo::eventFilter(QObject* watched, QEvent* event) {
  if (_editField) {
    // Deferred, and only for the field that was being edited then: a tap on
    // another row's text ends this edit and starts that one.
    const QPointer<QLineEdit> field = _editField;
    const auto endLater = [this, field] {
      QTimer::singleShot(0, this, [this, field] {
        if (field && field == _editField) finishSubTaskEdit(false);
      });
    };
    if (watched == _editField && event->type() == QEvent::FocusIn) {
      qApp->installEventFilter(this);  // to hear a tap anywhere else
    } else if (watched == _editField && event->type() == QEvent::FocusOut) {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      // The window losing the focus is not a tap elsewhere.
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) endLater();
    } else if (event->type() == QEvent::MouseButtonPress && watched != _editField) {
      auto* w = qobject_cast<QWidget*>(watched);
      if (w && !w->isWindow() && !_editField->isAncestorOf(w)) endLater();
    }
  }
  return OvWidget::eventFilter(watched, event);
}

void PopupTodoInfo::startSplit() {
  if (_splitRunning) return;
  // The steps are stored on the series' master for an occurrence, as every sub-task of it is.
  const auto series = TodoManager::parseSeriesInstance(_todos, _todo);
  const TodoPtr target = series.master ? series.master : _todos.getTodoById(_todo.id);
  if (!target) return;
  QPointer<PopupTodoInfo> self(this);
  const auto busy = [self](bool on) {
    if (!self || self->_splitRunning == on) return;
    self->_splitRunning = on;
    for (auto* link : self->findChildren<OvAssistantLink*>(QStringLiteral("popup_todo_split"))) link->setBusy(on);
  };
  TodoChecklistPort::Flow flow;
  flow.onStart = [busy] { busy(true); };
  flow.onEnd = [busy] { busy(false); };
  flow.onFailed = [busy] { busy(false); };
  flow.onImported = [self] {
    if (self && self->_onChanged) self->_onChanged(self->_todo);
  };
  engine().get<TodoChecklistPort>().generateAndShow(this, *target, _todos, flow);
}

void PopupTodoInfo::toggleSubTask(int index) {
  if (index < 0 || index >= _checklist.size() || _todo.isCompletedInstance()) return;
  ChecklistItem& item = _checklist[index];
  item.isCompleted = !item.isCompleted;
  std::function<void()> sound;
  if (item.isCompleted) {
    item.completedAt = DateTime::now(engine().clock());
    // The sound follows the stored change: one that cannot play never costs it.
    Engine* e = &engine();
    sound = [e] { e->get<TodoCompletionSound>().play(); };
  } else {
    item.completedAt.reset();
  }
  _saveChecklistOnly(_checklist, std::move(sound));
  rebuild();
}

void PopupTodoInfo::moveSubTask(int from, int to) {
  if (from < 0 || from >= _checklist.size() || to < 0 || to >= _checklist.size() || from == to) return;
  _checklist.move(from, to);
  _saveChecklistOnly(_checklist);
  rebuild();
}

void PopupTodoInfo::_saveChecklistOnly(const QList<ChecklistItem>& list, std::function<void()> stored) {
  TodoManager& todos = _todos;
  saveTodoChecklistOnly(_todos, _todo, list, [&todos, stored = std::move(stored)](bool ok) {
    if (ok && stored) stored();
    todos.refresh();
  });
}

void PopupTodoInfo::toggleCompletion() {
  const auto series = TodoManager::parseSeriesInstance(_todos, _todo);
  const TodoPtr target = series.master ? series.master : _todos.getTodoById(_todo.id);
  if (!target) return;
  QPointer<PopupTodoInfo> self(this);
  const QString shownId = _todo.id;
  const QString targetId = target->id;
  TodoCompleteIcon::toggleTodo(engine(), this, series.isInstance ? _todo : *target,
                               series.isInstance ? series.date : std::nullopt, _todos, _events, [self, shownId, targetId] {
                                 if (!self) return;
                                 TodoPtr fresh = self->_todos.getTodoById(shownId);
                                 if (!fresh) fresh = self->_todos.getTodoById(targetId);
                                 if (fresh) self->_updateTodo(*fresh);
                               });
}

void PopupTodoInfo::_updateTodo(const TodoItem& todo) {
  _todo = todo;
  _checklist = todo.checklist;
  // The calendar follows the to-do store's change signal; the list without dates is told.
  if (!_todo.start) _todos.refresh();
  rebuild();
  if (_onChanged) _onChanged(_todo);
}

// --- the dialog ---

void deleteTodoWithScope(Engine& engine, QWidget* context, const TodoItem& todo, TodoManager& todos,
                         std::function<void(bool)> done) {
  QPointer<QWidget> guard(context);
  TodoDeleteFlow::Hooks hooks;
  hooks.askScope = [guard](std::function<void(std::optional<SeriesScope>)> answer) {
    if (!guard) return answer(std::nullopt);
    RecurrenceEditHelper::showScopeDialog(guard, QStringLiteral("待办"), answer, QStringLiteral("删除"));
  };
  hooks.confirm = [&engine, guard](const QString& title, const QString& message, std::function<void(bool)> answer) {
    if (!guard) return answer(false);
    CommonDialog::confirmDelete(engine, guard, message, title, std::move(answer));
  };
  TodoDeleteFlow::deleteTodoWithScope(todos, todo, hooks, std::move(done));
}

void openTodoEditor(Engine& engine, QWidget* context, EventManager& events, const TodoItem& todo, TodoManager& todos,
                    std::function<void()> closed) {
  if (PickerPresenter::isPhoneLayout(context)) {
    CreateTodoWidgetState::Inputs in;
    in.todoManager = &todos;
    in.initTodo = std::make_shared<TodoItem>(todo);
    auto* editor = new CreateTodoWidget(engine, in, 0);
    showTodoEditBottomSheet(engine, context, editor, std::move(closed));
    return;
  }
  CreateScheduleOptions options;
  // Inside the popup window the sheet is a bottom sheet.
  options.style = events.saveProxy ? ShowStyle::bottom : ShowStyle::dialog;
  options.initTodo = std::make_shared<TodoItem>(todo);
  options.initTabIndex = 1;
  options.onClosed = std::move(closed);
  engine.get<CreateSchedulePort>().show(context, std::move(options));
}

OvModalDialog* ShowPopupTodoInfo(Engine& engine, QWidget* context, EventManager& events, const TodoItem& todo,
                                 TodoManager& todos, std::function<void()> onChanged, TodoTagManager* todoTagManager) {
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  auto dialogTodo = std::make_shared<TodoItem>(todo);
  auto* card = new QWidget;
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  OvAppBarActionOptions o;
  o.iconSize = 20;
  o.density = PickerPresenter::isPhoneLayout(context) ? OvAppBarActionDensity::standard : OvAppBarActionDensity::compact;
  QPointer<QWidget> opener(context);
  auto dialogRef = std::make_shared<QPointer<OvModalDialog>>();
  auto closeDialog = [dialogRef] {
    if (*dialogRef) (*dialogRef)->closeWith(std::nullopt);
  };
  auto* star = new QToolButton;
  star->setAutoRaise(true);
  star->setIconSize(QSize(20, 20));
  star->setCursor(Qt::PointingHandCursor);
  star->setObjectName(QStringLiteral("popup_todo_star"));
  auto paintStar = [s](QToolButton* button, bool starred) {
    button->setIcon(QIcon(ovIconPixmap(starred ? OvIconSource(OvIcon::star) : OvIconSource(QStringLiteral("star_outline")), 20,
                                     starred ? QColor(0xFFFF9800) : s.onSurfaceVariant)));
    button->setToolTip(starred ? QStringLiteral("取消星标") : QStringLiteral("标记星标"));
  };
  paintStar(star, dialogTodo->star);
  actions->addWidget(star);
  if (engine.get<CalendarShareEntry>().offered() && CalendarShareEntry::canShareItem(dialogTodo.get())) {
    auto* share = OvAppBarActionButton::icon(engine, QStringLiteral("share_outlined"), [&engine, dialogTodo, opener, closeDialog] {
      closeDialog();
      const auto item = std::make_shared<TodoItem>(*dialogTodo);
      QTimer::singleShot(0, qApp, [&engine, opener, item] {
        if (opener && opener->isVisible()) engine.get<CalendarShareEntry>().shareSingleItem(opener, item);
      });
    }, QStringLiteral("分享"), o);
    share->setObjectName(QStringLiteral("popup_todo_share"));
    actions->addWidget(share);
  }
  auto* edit = OvAppBarActionButton::icon(engine, QStringLiteral("edit_outlined"), {}, QStringLiteral("编辑"), o);
  edit->setObjectName(QStringLiteral("popup_todo_edit"));
  actions->addWidget(edit);
  OvAppBarActionOptions danger = o;
  danger.foregroundColor = s.error;
  auto* remove = OvAppBarActionButton::icon(engine, QStringLiteral("delete_outline"), {}, QStringLiteral("删除"), danger);
  remove->setObjectName(QStringLiteral("popup_todo_delete"));
  actions->addWidget(remove);
  column->addLayout(actions);

  auto* content = new PopupTodoInfo(engine, todos, events, todo, todoTagManager, [dialogTodo, onChanged](const TodoItem& t) {
    *dialogTodo = t;
    if (onChanged) onChanged();
  });
  if (context && context->window()) content->setWindowHeight(context->window()->height());
  auto* scroll = new ContentScrollArea;
  scroll->setObjectName(QStringLiteral("popup_todo_scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  styleOvScrollBars(engine, scroll);
  scroll->setWidget(content);
  column->addWidget(scroll, 1);

  QObject::connect(star, &QToolButton::clicked, card, [&engine, &todos, &events, dialogTodo, onChanged, star, card, paintStar] {
    const int cut = dialogTodo->id.indexOf(QLatin1String("__"));
    const bool occurrence = cut > 0;
    TodoPtr target = todos.getTodoById(occurrence ? dialogTodo->id.left(cut) : dialogTodo->id);
    if (!target) {
      // The series is gone: nothing is stored, so the star stays as it is.
      engine.get<AdaptiveOperationFeedback>().error(card, QStringLiteral("未找到循环待办主任务，无法更新"));
      return;
    }
    const bool starred = !dialogTodo->star;
    // The stored to-do read now, changed in its star alone.
    TodoItem fresh = *target;
    fresh.star = starred;
    QPointer<QToolButton> button(star);
    todos.updateTodo(fresh, [&todos, &events, fresh, dialogTodo, starred, onChanged, button, paintStar](const QString& error) {
      if (!error.isEmpty()) return;
      if (!fresh.start) todos.refresh();
      dialogTodo->star = starred;
      if (button) paintStar(button, starred);
      if (onChanged) onChanged();
    });
  });
  edit->setOnPressed([&engine, &events, &todos, dialogTodo, opener, closeDialog] {
    closeDialog();
    if (opener) openTodoEditor(engine, opener, events, *dialogTodo, todos);
  });
  remove->setOnPressed([&engine, &events, &todos, dialogTodo, opener, closeDialog, onChanged] {
    if (!opener) return;
    deleteTodoWithScope(engine, opener, *dialogTodo, todos, [closeDialog, onChanged](bool deleted) {
      if (!deleted) return;
      if (onChanged) onChanged();
      closeDialog();
    });
  });

  CommonDialog::ShowOptions options;
  options.width = 320;
  options.radius = 20;
  auto* dialog = CommonDialog::show(engine, context, card, options);
  dialog->setCardBounds(QMargins(24, 24, 24, 24), QSize(320, QWIDGETSIZE_MAX));
  dialog->setCardMaxHeightFraction(0.82);
  *dialogRef = dialog;
  return dialog;
}
