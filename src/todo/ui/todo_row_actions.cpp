#include "todo/ui/todo_row_actions.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "app/theme/theme_provider.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/ui/recurrence_scope_dialog.h"
#include "calendar/ui/todo_complete_icon.h"
#include "common/ov_menu.h"
#include "common/ui/common_dialog.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_divider.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_radio_control.h"
#include "engine/engine.h"
#include "entry_editor/ui/entry_choice_forms.h"
#include "picker/ui/quick_date_picker.h"
#include "todo/todo_completion_sound.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/tag/ui/todo_tag_menu.h"
#include "todo/todo_checklist_save.h"
#include "todo/todo_manager.h"
#include "todo/todo_quick_date.h"
#include "todo/ui/popup_todo_info.h"
#include "todo/ui/todo_row_painter.h"
#include "utils/log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace TodoRowActions {

namespace {

TodoItem displayTodo(const Context& c, const TodoPtr& todo) {
  return buildDisplayTodoForInteraction(*todo, c.todos->seriesContext());
}

// Stores a changed copy; `onChanged` only after it is on disk.
// `stored` runs once the change is on disk, before the views hear of it.
void store(const Context& c, const TodoItem& changed, std::function<void()> stored = {}) {
  auto after = c.onChanged;
  c.todos->updateTodo(changed, [after, stored = std::move(stored)](const QString& error) {
    if (!error.isEmpty()) {
      logLine(QStringLiteral("保存待办失败: ") + error);
      return;
    }
    if (stored) stored();
    if (after) after();
  });
}

// A choice dialog of radio rows with "取消" and "确定".
template <class T>
void radioDialog(Engine& engine, QWidget* context, const QString& title, const QList<std::pair<T, QWidget*>>& rows,
                 std::optional<T> preselected, bool requireChoice, std::function<void(std::optional<T>)> done) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(12, 0, 12, 12);
  auto* scroll = new QScrollArea;
  styleOvScrollBars(engine, scroll);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setMaximumHeight(400);
  auto* list = new QWidget;
  auto* listColumn = new QVBoxLayout(list);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(0);
  auto chosen = std::make_shared<std::optional<T>>(preselected);
  auto* ok = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("确定"));
  QList<OvRadioTile*> tiles;
  for (const auto& [value, label] : rows) {
    auto* tile = new OvRadioTile(engine, QString(), QVariant::fromValue(value),
                                 preselected ? QVariant::fromValue(*preselected) : QVariant(), {}, OvRadioTile::Affinity::trailing);
    tile->setContent(label);
    tile->setAccessibleName(label->accessibleName());
    tile->setMinimumHeight(44);
    tiles << tile;
    listColumn->addWidget(tile);
  }
  for (int i = 0; i < tiles.size(); ++i) {
    const T value = rows[i].first;
    tiles[i]->setOnTap([tiles, chosen, value, ok] {
      *chosen = value;
      for (OvRadioTile* t : tiles) t->setGroupValue(QVariant::fromValue(value));
      ok->setEnabled(true);
    });
  }
  listColumn->addStretch(1);
  scroll->setWidget(list);
  column->addWidget(scroll);
  column->addSpacing(8);
  column->addWidget(ovDivider(engine.get<ThemeProvider>().scheme()));
  column->addSpacing(10);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  ok->setEnabled(!requireChoice || preselected.has_value());
  column->addLayout(buttons);
  auto once = std::make_shared<std::function<void(std::optional<T>)>>(std::move(done));
  auto* dialog = CommonDialog::showForm(engine, context, title, content, [once](std::optional<QVariant>) {
    if (auto f = std::exchange(*once, {})) f(std::nullopt);
  });
  QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(std::nullopt); });
  QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, once, chosen] {
    if (auto f = std::exchange(*once, {})) f(*chosen);
    dialog->closeWith(true);
  });
}

QWidget* dotLabel(Engine& engine, const QColor& color, const QString& text, bool flag = false, bool outlined = false) {
  auto* w = new QWidget;
  w->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  auto* icon = new QLabel;
  icon->setPixmap(flag ? ovIconPixmap(outlined ? OvIconSource(OvIcon::flagOutline) : OvIconSource(OvIcon::flag), 18, color)
                       : ovIconPixmap(OvIcon::circle, 10, color));
  row->addWidget(icon);
  // A long name takes two lines at most, the second cut with "…".
  auto* label = new OvElidedLabel(text, 2);
  label->setFont(engine.get<ThemeProvider>().font(14));
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, engine.get<ThemeProvider>().scheme().onSurface);
  label->setPalette(pal);
  row->addWidget(label, 1);
  w->setAccessibleName(text);
  return w;
}

}  // namespace

void openDetail(const Context& c, const TodoPtr& todo) {
  if (!c.widget) return;
  ShowPopupTodoInfo(*c.engine, c.widget, *c.events, displayTodo(c, todo), *c.todos, c.onChanged, c.tags);
}

void toggleStar(const Context& c, const TodoPtr& todo) { store(c, todo->copyWith({.star = !todo->star})); }

void toggleSubTask(const Context& c, const TodoPtr& todo, int index) {
  if (todo->isCompleted || index < 0 || index >= todo->checklist.size()) return;
  QList<ChecklistItem> list = todo->checklist;
  ChecklistItem& item = list[index];
  item.isCompleted = !item.isCompleted;
  item.completedAt = item.isCompleted ? std::optional<DateTime>(DateTime::now(c.engine->clock())) : std::nullopt;
  // The sound follows the stored change: one that cannot play never costs it.
  Engine* engine = c.engine;
  std::function<void()> sound;
  if (item.isCompleted) sound = [engine] { engine->get<TodoCompletionSound>().play(); };
  store(c, todo->copyWith({.checklist = list}), std::move(sound));
}

void storeSubTaskOrder(const Context& c, const TodoPtr& todo) {
  auto after = c.onChanged;
  saveTodoChecklistOnly(*c.todos, *todo, todo->checklist, [after](bool stored) {
    if (stored && after) after();
  });
}

void chooseList(Engine& engine, QWidget* context, std::optional<QString> preselected, bool requireChoice,
                std::function<void(std::optional<QString>)> done) {
  QList<std::pair<QString, QWidget*>> rows;
  for (const TodoListItem& l : engine.get<TodoAccountManager>().getAllLists())
    rows << std::pair<QString, QWidget*>{l.id, dotLabel(engine, QColor::fromRgba(l.color), l.name)};
  radioDialog<QString>(engine, context, QStringLiteral("移动到清单"), rows, preselected, requireChoice, std::move(done));
}

void choosePriority(Engine& engine, QWidget* context, std::optional<TodoPriority> preselected, bool requireChoice,
                    std::function<void(std::optional<TodoPriority>)> done) {
  QList<std::pair<int, QWidget*>> rows;
  const std::pair<TodoPriority, const char*> table[] = {{TodoPriority::none, "无优先级"},
                                                        {TodoPriority::low, "低优先级"},
                                                        {TodoPriority::medium, "中优先级"},
                                                        {TodoPriority::high, "高优先级"}};
  for (const auto& [p, text] : table)
    rows << std::pair<int, QWidget*>{int(p), dotLabel(engine, todoPriorityColor(p), QString::fromUtf8(text), true,
                                                      p == TodoPriority::none)};
  radioDialog<int>(engine, context, QStringLiteral("设置优先级"), rows,
                   preselected ? std::optional<int>(int(*preselected)) : std::nullopt, requireChoice,
                   [done = std::move(done)](std::optional<int> v) {
                     done(v ? std::optional<TodoPriority>(TodoPriority(*v)) : std::nullopt);
                   });
}

void moveCategory(const Context& c, const TodoPtr& todo) {
  if (!c.widget) return;
  // The to-do's own list is preselected (none for the inbox's empty id), "确定" always enabled.
  const std::optional<QString> current = todo->listId.isEmpty() ? std::nullopt : std::optional<QString>(todo->listId);
  chooseList(*c.engine, c.widget, current, false, [c, todo](std::optional<QString> listId) {
    if (!listId || *listId == todo->listId) return;
    store(c, todo->copyWith({.listId = *listId}));
  });
}

void setPriority(const Context& c, const TodoPtr& todo) {
  if (!c.widget) return;
  // A plain list: a choice closes it at once, a check mark stands on the current priority.
  showPriorityDialog(*c.engine, c.widget, todo->priority, [c, todo](std::optional<TodoPriority> p) {
    if (!p || *p == todo->priority) return;
    store(c, todo->copyWith({.priority = *p}));
  });
}

void editTags(const Context& c, const TodoPtr& todo) {
  if (!c.widget || !c.tags) return;
  showTagOverlayMenu(*c.engine, c.widget, [c, todo](QStringList ids) { store(c, todo->copyWith({.tagIds = ids})); },
                     todo->tagIds, c.todos, *c.tags);
}

void quickChangeDate(const Context& c, const TodoPtr& todo) {
  if (!c.widget) return;
  const TodoItem display = displayTodo(c, todo);
  showQuickDatePicker(*c.engine, c.widget, display.start, [c, display](std::optional<QuickDatePickerResult> answer) {
    if (!answer || !c.widget) return;
    const TodoQuickDate::Target target = TodoQuickDate::target(*c.todos, display);
    if (!target.master) {
      // An occurrence whose series is gone: the views are told again, so they drop it.
      if (target.isInstance) c.todos->refresh();
      return;
    }
    const auto finish = [c](bool changed, const QString& error) {
      if (!error.isEmpty()) logLine(QStringLiteral("修改待办日期失败: ") + error);
      if (!changed) return;
      c.todos->refresh();
      if (c.onChanged) c.onChanged();
    };
    if (!target.isSeries) return TodoQuickDate::apply(*c.todos, display, *answer, std::nullopt, finish);
    RecurrenceEditHelper::showScopeDialog(c.widget, QStringLiteral("待办"), [c, display, answer, finish](std::optional<SeriesScope> scope) {
      if (!scope) return;
      TodoQuickDate::apply(*c.todos, display, *answer, scope, finish);
    });
  }, display.start.has_value());
}

QList<ContextMenuSection> contextMenuSections(const Context& c, const TodoPtr& todo) {
  const bool completed = todo->isCompleted;
  const std::optional<DateTime> occurrence = [&] {
    auto d = todo->nextUncompletedOccurrenceDate(c.todos->seriesContext());
    return d ? d : todo->start;
  }();
  const QColor green(0x43, 0xA0, 0x47), indigo(0x3F, 0x51, 0xB5), teal(0x00, 0x96, 0x88), orange(0xFF, 0x98, 0x00),
      blue(0x1E, 0x88, 0xE5);
  QList<ContextMenuSection> sections;
  sections << ContextMenuSection{{ContextMenuItem{OvIcon::info, std::nullopt, QStringLiteral("显示简介"), [c, todo] { openDetail(c, todo); }}}};
  sections << ContextMenuSection{{
      ContextMenuItem{completed ? OvIconSource(QStringLiteral("undo")) : OvIconSource(OvIcon::checkCircle), green,
                      completed ? QStringLiteral("取消完成") : QStringLiteral("标记完成"),
                      [c, todo, occurrence] {
                        if (!c.widget) return;
                        TodoCompleteIcon::toggleTodo(*c.engine, c.widget, *todo, todo->recurrence ? occurrence : std::nullopt,
                                                     *c.todos, *c.events, c.onChanged);
                      }},
      ContextMenuItem{OvIconSource(QStringLiteral("folder_open")), indigo, QStringLiteral("移动"), [c, todo] { moveCategory(c, todo); }},
      ContextMenuItem{OvIconSource(QStringLiteral("label")), teal, QStringLiteral("标签"), [c, todo] { editTags(c, todo); }},
      ContextMenuItem{todo->star ? OvIconSource(OvIcon::star) : OvIconSource(QStringLiteral("star_outline")), orange,
                      todo->star ? QStringLiteral("取消星标") : QStringLiteral("星标"),
                      [c, todo] { toggleStar(c, todo); }},
      ContextMenuItem{todo->priority == TodoPriority::none ? OvIcon::flagOutline : OvIcon::flag,
                      todo->priority == TodoPriority::none ? QColor(0x9E, 0x9E, 0x9E) : todoPriorityColor(todo->priority),
                      QStringLiteral("优先级"), [c, todo] { setPriority(c, todo); }},
  }};
  sections << ContextMenuSection{{ContextMenuItem{OvIconSource(QStringLiteral("edit_calendar_outlined")), blue, QStringLiteral("设置日期…"), [c, todo] { quickChangeDate(c, todo); }}}};
  sections << ContextMenuSection{{
      ContextMenuItem{OvIcon::edit, std::nullopt, QStringLiteral("编辑"),
                      [c, todo] {
                        if (c.widget) openTodoEditor(*c.engine, c.widget, *c.events, displayTodo(c, todo), *c.todos, c.onChanged);
                      }},
      ContextMenuItem{OvIcon::deleteOutline, std::nullopt, QStringLiteral("删除"),
                      [c, todo] {
                        if (!c.widget) return;
                        deleteTodoWithScope(*c.engine, c.widget, displayTodo(c, todo), *c.todos, [c](bool deleted) {
                          if (deleted && c.onChanged) c.onChanged();
                        });
                      },
                      true},
  }};
  return sections;
}

void showContextMenu(const Context& c, const TodoPtr& todo, QPoint globalPos) {
  if (!c.widget) return;
  ContextMenuHelper::show(*c.engine, c.widget, globalPos, contextMenuSections(c, todo));
}

}  // namespace TodoRowActions
