#include "todo/ui/popup_todo_info.h"

#include "calendar/event/calendar_share_entry.h"
#include <QTimer>

#include "todo/todo_checklist_port.h"
#include "todo/todo_checklist_save.h"

#include "calendar/create_schedule_port.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/ui/recurrence_scope_dialog.h"
#include "calendar/ui/todo_complete_icon.h"
#include "common/color_ops.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/linkified_text.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_icons.h"
#include "app/theme/theme_provider.h"
#include "engine/engine.h"
#include "picker/ui/picker_presenter.h"
#include "todo/todo_completion_sound.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_delete_flow.h"
#include "todo/todo_manager.h"
#include "todo/ui/create_todo_widget.h"
#include "todo/ui/subtask_drag_handle.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QLabel>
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
                               const QColor& iconColor) {
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  auto* mark = new QLabel;
  mark->setPixmap(ovIconPixmap(icon, 16, iconColor));
  row->addWidget(mark, 0, Qt::AlignTop);
  auto* label = new QLabel(text);
  label->setFont(uiFont(14));
  label->setWordWrap(true);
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
  title->setMaximumHeight(120);
  header->addWidget(title, 1);
  _column->addLayout(header);

  const QString range = _todo.formatDisplayScheduleRange(engine());
  if (!range.isEmpty()) {
    infoRow(_column, QStringLiteral("access_time"), range, s.primary);
    const auto lookup = [this](const QString& id) -> std::shared_ptr<const CalendarItem> { return _todos.getTodoById(id); };
    infoRow(_column, OvIcon::repeat, _todo.getRecurrenceDescription(lookup), s.primary);
    if (_todo.reminders && !_todo.reminders->isEmpty()) {
      QStringList texts;
      for (const EventReminder& r : *_todo.reminders) texts << r.trigger.describe(_todo.allDay);
      auto* label = infoRow(_column, QStringLiteral("notifications_outlined"), texts.join(QStringLiteral("、")), s.primary);
      label->setWordWrap(false);
    }
  }
  if (_todo.description && !_todo.description->isEmpty()) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* copy = new QToolButton;
    copy->setAutoRaise(true);
    copy->setToolTip(QStringLiteral("点击复制"));
    copy->setIcon(QIcon(ovIconPixmap(QStringLiteral("description_outlined"), 16, s.primary)));
    connect(copy, &QToolButton::clicked, this, [self] {
      if (!self) return;
      QApplication::clipboard()->setText(self->_todo.description.value_or(QString()));
      self->engine().get<AdaptiveOperationFeedback>().show(self, QStringLiteral("已复制"));
    });
    row->addWidget(copy, 0, Qt::AlignTop);
    auto* text = new LinkifiedText(engine(), *_todo.description);
    text->setWordWrap(true);
    text->setFont(uiFont(14));
    text->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(s.onSurface)));
    row->addWidget(text, 1);
    _column->addLayout(row);
  }
  if (_todo.location && !_todo.location->isEmpty()) infoRow(_column, QStringLiteral("place_outlined"), *_todo.location, s.primary);
  infoRow(_column, _todo.priority == TodoPriority::none ? OvIconSource(OvIcon::flagOutline) : OvIconSource(OvIcon::flag),
          TodoPriorityExt::toDescription(_todo.priority), priority);
  const auto list = engine().get<TodoAccountManager>().getListByAccountAndListId(
      QStringLiteral("default_todo_account"), _todo.listId.isEmpty() ? QStringLiteral("inbox") : _todo.listId);
  if (list) infoRow(_column, OvIcon::list, list->name, s.primary);
  if (_tags) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    bool any = false;
    for (const TodoTag& tag : _tags->getAllTags()) {
      if (!_todo.tagIds.contains(tag.id)) continue;
      if (!any) {
        auto* mark = new QLabel;
        mark->setPixmap(ovIconPixmap(QStringLiteral("label_outline"), 16, s.primary));
        row->addWidget(mark);
        row->addSpacing(4);
      }
      any = true;
      const QColor c = QColor::fromRgba(tag.color);
      QColor bg = c;
      bg.setAlphaF(0.12);
      auto* pill = new QLabel(tag.name);
      pill->setFont(uiFont(12));
      pill->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:8px;padding:2px 8px;")
                              .arg(colorops::css(c), colorops::css(bg)));
      row->addWidget(pill);
    }
    row->addStretch(1);
    if (any)
      _column->addLayout(row);
    else
      delete row;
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
      row->addWidget(mark);
      auto* text = new QLabel(item.content);
      text->setFont(uiFont(13));
      text->setWordWrap(true);
      QColor c = s.onSurface;
      if (item.isCompleted) c.setAlphaF(0.5);
      text->setStyleSheet(QStringLiteral("color:%1;%2").arg(colorops::css(c), item.isCompleted ? QStringLiteral("text-decoration:line-through;")
                                                                                                 : QString()));
      row->addWidget(text, 1);
      // A completed to-do's rows are locked: no handle.
      if (!done)
        row->addWidget(new SubTaskDragHandle(engine(), box, i, [this](int from, int gap) {
          moveSubTask(from, from < gap ? gap - 1 : gap);
        }));
      box->addLayout(row);
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* mark = new QLabel;
    mark->setPixmap(ovIconPixmap(QStringLiteral("check_circle_outlined"), 16, s.primary));
    row->addWidget(mark, 0, Qt::AlignTop);
    row->addLayout(box, 1);
    _column->addLayout(row);
  }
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
  if (engine.get<TodoChecklistPort>().available()) {
    // The steps replace the sub-tasks of the to-do (of its series for an occurrence).
    auto* split = OvAppBarActionButton::icon(engine, QStringLiteral("auto_awesome_outlined"), [&engine, &todos, dialogTodo, opener, closeDialog, onChanged] {
      const int cut = dialogTodo->id.indexOf(QLatin1String("__"));
      const TodoPtr target = todos.getTodoById(cut > 0 ? dialogTodo->id.left(cut) : dialogTodo->id);
      if (!target) return;
      closeDialog();
      if (!opener) return;
      TodoChecklistPort::Flow flow;
      flow.onImported = onChanged;
      engine.get<TodoChecklistPort>().generateAndShow(opener, *target, todos, flow);
    }, QStringLiteral("智能分解任务"), o);
    split->setObjectName(QStringLiteral("popup_todo_split"));
    actions->addWidget(split);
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
  column->addWidget(content);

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
  auto* dialog = CommonDialog::show(engine, context, card, options);
  *dialogRef = dialog;
  return dialog;
}
