#include "ai/panel/ui/cards/todo_checklist_import.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "ai/panel/ai_checklist_generation.h"

#include "app/theme/theme_provider.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_tween.h"
#include "common/ov_selector_style.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "todo/account/todo_account_manager.h"
#include "todo/list/ui/todo_list_dialogs.h"
#include "todo/todo_manager.h"
#include "common/ui/subtask_drag_handle.h"
#include "utils/log.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

namespace {

QString chkText(const char* s) { return QString::fromUtf8(s); }

TodoListItem chkFirstList(Engine& engine) {
  const QList<TodoListItem> lists = engine.get<TodoAccountManager>().getAllLists();
  for (const TodoListItem& l : lists)
    if (l.id == QLatin1String("inbox")) return l;
  if (!lists.isEmpty()) return lists.first();
  TodoListItemFields f;
  f.id = QStringLiteral("inbox");
  f.name = chkText("收集箱");
  f.color = 0xFF2196F3;
  return TodoListItem(f);
}

}  // namespace

TodoChecklistImportWidget::TodoChecklistImportWidget(Engine& engine, AiCardKit::MessageRef message, TodoItem todoItem,
                                                     bool importToMain, Imported onImported, QWidget* parent)
    : QWidget(parent),
      _engine(engine),
      _message(std::move(message)),
      _todo(std::move(todoItem)),
      _importToMain(importToMain),
      _onImported(std::move(onImported)),
      _selectedTodoList(chkFirstList(engine)) {
  setObjectName(QStringLiteral("ai_checklist_card"));
  for (const ChecklistItem& step : _todo.checklist) _texts << step.content;
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  QLabel* heading = AiCardKit::label(engine, chkText("任务分解：") + _todo.title, 14, 700, QColor(0xFF673AB7), this);
  heading->setObjectName(QStringLiteral("ai_checklist_heading"));
  col->addWidget(heading);
  _scroll = new QScrollArea(this);
  styleOvScrollBars(_engine, _scroll);
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget(_scroll);
  list->setStyleSheet(QStringLiteral("background: transparent;"));
  _steps = new QVBoxLayout(list);
  _steps->setContentsMargins(0, 0, 0, 0);
  _steps->setSpacing(2);
  _scroll->setWidget(list);
  col->addWidget(_scroll);
  _scrollTween = new OvTween(
      this, [this] { _scroll->verticalScrollBar()->setValue(int(std::lround(_scrollTween->value()))); },
      ovEaseOutCubic());
  _footer = new QWidget(this);
  col->addWidget(_footer);
  Q_UNUSED(s);
  rebuild();
}

void TodoChecklistImportWidget::takeTexts() {
  for (int i = 0; i < _fields.size() && i < _texts.size(); ++i) _texts[i] = _fields[i]->text();
}

void TodoChecklistImportWidget::rebuild() {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  _fields.clear();
  AiCardKit::clearLayout(_steps);
  for (int i = 0; i < _texts.size(); ++i) {
    auto* row = new QWidget(_steps->parentWidget());
    row->setObjectName(QStringLiteral("checklist_%1").arg(i));
    // A thin divider under every row but the last, drawn by the row itself
    // (the drag handles count the layout's items as rows).
    if (i + 1 < _texts.size()) {
      row->setAttribute(Qt::WA_StyledBackground);
      row->setStyleSheet(QStringLiteral("QWidget#checklist_%1 { border-bottom: 1px solid %2; }")
                             .arg(i)
                             .arg(s.outlineVariant.name(QColor::HexArgb)));
    }
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0 , 2);
    h->addWidget(AiCardKit::label(_engine, QStringLiteral("○"), 14, 400, s.primary, row));
    auto* field = new QLineEdit(_texts[i], row);
    field->setPlaceholderText(chkText("请输入步骤内容"));
    field->setEnabled(!_imported);
    field->setFont(_engine.get<ThemeProvider>().font(13));
    connect(field, &QLineEdit::textChanged, this, [this, i](const QString& t) {
      if (i < _texts.size()) _texts[i] = t;
    });
    _fields << field;
    h->addWidget(field, 1);
    if (!_imported) {
      auto* remove = new QToolButton(row);
      remove->setIcon(QIcon(ovIconPixmap(OvIconSource(QStringLiteral("delete_outline")), 18, s.onSurfaceVariant)));
      remove->setToolTip(chkText("删除"));
      remove->setAutoRaise(true);
      connect(remove, &QToolButton::clicked, this, [this, i] {
        // Queued: the button goes with its row.
        QTimer::singleShot(0, this, [this, i] { removeStep(i); });
      });
      h->addWidget(remove);
      h->addWidget(new SubTaskDragHandle(_engine, _steps, i,
                                         [this](int from, int gap) {
                                           QTimer::singleShot(0, this, [this, from, gap] { moveStep(from, gap); });
                                         },
                                         row));
    }
    _steps->addWidget(row);
    row->show();  // counted in the list's height below, before the layout shows it
  }
  // The list shows its steps up to 300 high, then scrolls.
  _scroll->setFixedHeight(std::min(300, std::max(40, _steps->sizeHint().height())));
  delete _footer->layout();
  for (QWidget* w : _footer->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    w->hide();
    w->deleteLater();
  }
  auto* foot = new QHBoxLayout(_footer);
  foot->setContentsMargins(0, 0, 0, 0);
  if (!_imported) {
    auto* add = new OvButton(_engine, OvButton::Kind::text, chkText("添加步骤"), _footer);
    add->setObjectName(QStringLiteral("ai_checklist_add"));
    add->setIcon(QIcon(ovIconPixmap(OvIcon::plus, 16, _engine.get<ThemeProvider>().scheme().primary)));
    connect(add, &QPushButton::clicked, this, &TodoChecklistImportWidget::addStep);
    foot->addWidget(add);
  }
  foot->addStretch(1);
  if (!_importToMain) {
    foot->addWidget(new TodoListPickerButton(_engine, _selectedTodoList,
                                             [this](const TodoListItem& l) { _selectedTodoList = l; }, QSize(100, 28),
                                             13, _footer));
  }
  _import = new OvButton(_engine, OvButton::Kind::filled, _imported ? chkText("已导入") : chkText("导入"), _footer);
  _import->setObjectName(QStringLiteral("ai_checklist_import"));
  _import->setEnabled(!_imported && !_writing);
  connect(_import, &QPushButton::clicked, this, &TodoChecklistImportWidget::importTodo);
  foot->addWidget(_import);
}

void TodoChecklistImportWidget::addStep() {
  if (_imported) return;
  takeTexts();
  _texts << QString();
  _todo.checklist << ChecklistItem{};
  rebuild();
  // A moment later the list glides to its end and the new step takes the keys.
  const QPointer<TodoChecklistImportWidget> self(this);
  QTimer::singleShot(100, this, [self] {
    if (!self) return;
    if (self->_scroll->isVisible()) {
      QScrollBar* bar = self->_scroll->verticalScrollBar();
      self->_scrollTween->jumpTo(bar->value());
      self->_scrollTween->animateTo(bar->maximum(), 300);
    }
    if (!self->_fields.isEmpty()) self->_fields.last()->setFocus();
  });
}

void TodoChecklistImportWidget::removeStep(int position) {
  if (_imported || position < 0 || position >= _texts.size()) return;
  takeTexts();
  _texts.removeAt(position);
  if (position < _todo.checklist.size()) _todo.checklist.removeAt(position);
  rebuild();
}

void TodoChecklistImportWidget::moveStep(int oldPosition, int newPosition) {
  if (_imported || oldPosition < 0 || oldPosition >= _texts.size()) return;
  takeTexts();
  if (oldPosition < newPosition) --newPosition;
  newPosition = std::clamp(newPosition, 0, int(_texts.size()) - 1);
  _texts.move(oldPosition, newPosition);
  if (oldPosition < _todo.checklist.size() && newPosition < _todo.checklist.size())
    _todo.checklist.move(oldPosition, newPosition);
  rebuild();
}

void TodoChecklistImportWidget::importTodo() {
  if (_imported || _writing) return;
  takeTexts();
  QList<ChecklistItem> steps;
  for (int i = 0; i < _texts.size(); ++i) {
    if (_texts[i].trimmed().isEmpty()) continue;
    ChecklistItem step = i < _todo.checklist.size() ? _todo.checklist[i] : ChecklistItem{};
    step.content = _texts[i];  // as typed, not trimmed
    steps << step;
  }
  _todo.checklist = steps;
  _writing = true;
  rebuild();
  auto run = [](Engine& engine, QPointer<TodoChecklistImportWidget> card, TodoItem todo, bool importToMain,
                QString listId, Imported onImported) -> QCoro::Task<> {
    auto& todos = engine.get<TodoManager>();
    QString error;
    if (importToMain) {
      // Only the checklist changes, on the to-do as the store holds it now.
      const TodoPtr current = todos.getTodoById(todo.id);
      if (!current) {
        error = chkText("待办已不存在");
      } else {
        TodoItem::Changes c;
        c.checklist = todo.checklist;
        todo = current->copyWith(c);
        net::Await<QString> saved([&](std::function<void(QString)> answer) {
          todos.updateTodo(todo, [answer](const QString& e) { answer(e); });
        });
        error = co_await saved;
      }
    } else {
      todo.listId = listId;
      if (todo.id.isEmpty()) todo.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
      net::Await<QString> saved([&](std::function<void(QString)> answer) {
        todos.addTodo(todo, [answer](const QString& e) { answer(e); });
      });
      error = co_await saved;
    }
    if (card) card->_writing = false;
    if (!error.isEmpty()) {
      logLine(QStringLiteral("checklist card: the to-do was not written: ") + error);
      if (card) card->rebuild();
      co_return;
    }
    todos.refresh();
    if (card) {
      card->_todo = todo;
      card->_imported = true;
      card->rebuild();
    }
    if (onImported) onImported(todo);
  };
  QCoro::Task<> flow = run(_engine, this, _todo, _importToMain, _selectedTodoList.id, _onImported);
  Q_UNUSED(flow);
}

void showGenerateChecklistDialog(Engine& engine, QWidget* context, bool importToMain, std::function<void()> onImported,
                                 const TodoItem& generated, const TodoItem& source, TodoManager& todos) {
  if (!context) return;
  TodoItem shown = generated;
  shown.title = source.title;
  if (importToMain) shown.id = source.id;
  auto dialog = std::make_shared<QPointer<OvModalDialog>>();
  auto* card = new TodoChecklistImportWidget(engine, {}, shown, importToMain,
                                             [dialog, &todos, onImported](const TodoItem&) {
                                               // The card wrote the to-do: nothing is saved a second time here.
                                               if (*dialog) (*dialog)->closeWith(std::nullopt);
                                               todos.refresh();
                                               if (onImported) onImported();
                                             });
  card->setFixedWidth(420);
  CommonDialog::ShowOptions options;
  options.width = 460;
  options.titlePadding = 0;
  *dialog = CommonDialog::show(engine, context, card, options);
}

QCoro::Task<> generateChecklistAndShowDialog(Engine& engine, QPointer<QWidget> context, TodoItem todo,
                                             TodoManager& todos, std::function<void()> onStart,
                                             std::function<void()> onEnd, std::function<void()> onFailed,
                                             std::function<void()> onImported, bool importToMain) {
  if (onStart) onStart();
  QCoro::Task<std::optional<TodoItem>> asking = generateChecklistByAI(engine, todo);
  const std::optional<TodoItem> generated = co_await asking;
  if (onEnd) onEnd();
  if (!generated) {
    if (onFailed) onFailed();
    if (context) AiCardKit::toast(engine, context, chkText("分解任务失败，请稍后重试"));
    co_return;
  }
  if (context) showGenerateChecklistDialog(engine, context, importToMain, std::move(onImported), *generated, todo, todos);
}
