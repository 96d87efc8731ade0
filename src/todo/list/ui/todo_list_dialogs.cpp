#include "todo/list/ui/todo_list_dialogs.h"
#include "common/ui/material_icon.h"

#include "app/theme/theme_provider.h"
#include "common/ov_menu.h"
#include "common/ui/common_color_dot.h"
#include "common/ui/common_dialog.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/name_color_form.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_radio_control.h"
#include "engine/engine.h"
#include "todo/account/todo_account_manager.h"
#include "todo/list/todo_list_edit.h"
#include "todo/todo_manager.h"
#include "utils/color_ops.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRadioButton>

// --- the edit form ---

NewTodoListWidget::NewTodoListWidget(Engine& engine, TodoAccountItem account, std::optional<TodoListItem> list,
                                     TodoManager* todos, std::function<void()> changed, QWidget* parent)
    : OvWidget(engine, parent), _account(std::move(account)), _list(std::move(list)), _todos(todos), _changed(std::move(changed)) {
  const ColorScheme& s = scheme();
  const bool inbox = _list && _list->id == QLatin1String("inbox");
  _selectedColor = _list ? QColor::fromRgba(_list->color) : QColor(0xFFF44336);
  auto* label = new QLabel(QStringLiteral("清单名称"));
  label->setFont(uiFont(12));
  label->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(s.onSurfaceVariant)));
  _name = new QLineEdit(_list ? _list->name : QString());
  _name->setObjectName(QStringLiteral("list_name"));
  styleOvLineEdit(engine, _name);  // the app's field: rounded, on the input surface, 14 pt
  _name->setReadOnly(inbox);
  connect(_name, &QLineEdit::returnPressed, this, &NewTodoListWidget::submit);
  _form = new NameColorForm(engine, {label, _name}, _selectedColor, [this](const QColor& c) { _selectedColor = c; },
                            [this] { submit(); });
  // The error stands under the colour row, above the actions.
  _error = _form->noteLabel();
  _error->setFont(uiFont(12));
  _error->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(s.error)));
  _error->hide();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_form);
  if (_list && !inbox) {
    // In the action row, before "取消" and "保存".
    _delete = new OvButton(engine, OvButton::Kind::text, QStringLiteral("删除"));
    _delete->setObjectName(QStringLiteral("list_delete"));
    _delete->setColors(std::nullopt, s.error);
    connect(_delete, &QPushButton::clicked, this, &NewTodoListWidget::requestDelete);
    _form->addAction(_delete);
  }
  _name->setFocus(Qt::OtherFocusReason);
}

void NewTodoListWidget::showError(const QString& text) {
  _error->setText(text);
  _error->setVisible(!text.isEmpty());
}

void NewTodoListWidget::setSaving(bool saving) {
  _saving = saving;
  _form->setSaving(saving);
  _name->setEnabled(!saving);
  if (_delete) _delete->setEnabled(!saving);
  if (auto* dialog = OvModalDialog::of(this)) dialog->setDismissible(!saving);
}

void NewTodoListWidget::submit() {
  if (_saving) return;
  if (const auto error = TodoListEdit::validateName(_name->text())) return showError(*error);
  setSaving(true);
  showError({});
  QPointer<NewTodoListWidget> self(this);
  TodoListEdit::save(engine().get<TodoAccountManager>(), _account.id, _list, _name->text(), _selectedColor,
                     [self](const QString& error) {
                       if (!self) return;
                       self->setSaving(false);
                       if (!error.isEmpty()) return self->showError(error);
                       if (self->_changed) self->_changed();
                       Q_EMIT self->finished();
                     });
}

void NewTodoListWidget::requestDelete() {
  if (_saving || !_list) return;
  setSaving(true);
  showError({});
  QPointer<NewTodoListWidget> self(this);
  auto finish = [self](bool deleted, const QString& error) {
    if (!self) return;
    self->setSaving(false);
    if (!error.isEmpty()) return self->showError(error);
    if (!deleted) return;
    if (self->_changed) self->_changed();
    Q_EMIT self->finished();
  };
  if (!_todos) {
    auto& accounts = engine().get<TodoAccountManager>();
    accounts.deleteList(_list->accountId, _list->id, true, [finish](bool deleted, const QString& error) {
      finish(deleted, deleted && error.isEmpty() ? QString() : QStringLiteral("删除清单失败，请重试"));
    });
    return;
  }
  showDeleteListConfirmDialog(engine(), this, *_list, *_todos, finish);
}

void showEditListDialog(Engine& engine, const TodoAccountItem& account, QWidget* context, std::function<void()> changed,
                        std::optional<TodoListItem> list, TodoManager* todos) {
  const QString title = (list ? QStringLiteral("编辑") : QStringLiteral("新建")) + QStringLiteral("清单");
  auto* form = new NewTodoListWidget(engine, account, std::move(list), todos, std::move(changed));
  auto* dialog = CommonDialog::showForm(engine, context, title, form);
  QObject::connect(form, &NewTodoListWidget::finished, dialog, [dialog] { dialog->closeWith(QVariant(true)); });
}

// --- deleting a list ---

namespace todolistui {

void runDelete(Engine& engine, const TodoListItem& list, TodoManager& todos, TodoListEdit::TodoDisposal disposal,
               const QString& target, std::function<void(bool, QString)> done) {
  TodoListEdit::deleteList(engine, todos, engine.get<TodoAccountManager>(), list, disposal, target,
                           [done](const QString& error) { done(error.isEmpty(), error); });
}

}  // namespace todolistui

void showDeleteListConfirmDialog(Engine& engine, QWidget* context, const TodoListItem& list, TodoManager& todos,
                                 std::function<void(bool, QString)> done) {
  const int count = int(TodoListEdit::todosInList(todos, list.id).size());
  if (count == 0) {
    CommonDialog::confirmDelete(engine, context, QStringLiteral("确定要删除清单「") + list.name + QStringLiteral("」吗？"),
                                QStringLiteral("删除清单"), [&engine, list, &todos, done](bool yes) {
                                  if (!yes) return done(false, {});
                                  todolistui::runDelete(engine, list, todos, TodoListEdit::TodoDisposal::move, {}, done);
                                });
    return;
  }
  const auto account = engine.get<TodoAccountManager>().getAccount(list.accountId);
  const QList<TodoListItem> lists = account ? account->lists : QList<TodoListItem>{};
  const auto target = TodoListEdit::defaultMoveTarget(lists, list.id);
  // No other list to move the to-dos to: nothing changes.
  if (!target) return done(false, QStringLiteral("删除清单失败，请重试"));

  const ColorScheme& scheme = engine.get<ThemeProvider>().scheme();
  auto* body = new QWidget;
  body->setStyleSheet(QStringLiteral("QLabel,QRadioButton{color:%1;}").arg(colorops::css(scheme.onSurface)));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 0, 20, 0);
  auto* text = new QLabel(QStringLiteral("此清单下有 ") + QString::number(count) + QStringLiteral(" 条待办，请选择如何处理："));
  text->setWordWrap(true);
  column->addWidget(text);
  auto* moveRow = new QHBoxLayout;
  auto* move = new QRadioButton(QStringLiteral("移动到"));
  move->setObjectName(QStringLiteral("list_delete_move"));
  move->setChecked(true);
  auto* targets = new QComboBox;
  targets->setObjectName(QStringLiteral("list_delete_target"));
  // Each list with a 10-pixel dot of its colour before its name.
  targets->setIconSize(QSize(10, 10));
  const auto dotOf = [](const QColor& color) {
    QPixmap dot(QSize(20, 20));
    dot.setDevicePixelRatio(2);
    dot.fill(Qt::transparent);
    QPainter p(&dot);
    CommonColorDot::paint(p, QPointF(5, 5), color, {}, 10);
    return QIcon(dot);
  };
  for (const TodoListItem& l : lists)
    if (l.id != list.id) targets->addItem(dotOf(QColor::fromRgba(l.color)), l.name, l.id);
  targets->setCurrentIndex(targets->findData(*target));
  moveRow->addWidget(move);
  moveRow->addWidget(targets, 1);
  column->addLayout(moveRow);
  auto* removeAll = new QRadioButton(QStringLiteral("删除所有待办"));
  removeAll->setObjectName(QStringLiteral("list_delete_all"));
  removeAll->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(scheme.error)));
  column->addWidget(removeAll);
  // While the to-dos are to be deleted the list choice takes no input and fades to 30 %.
  auto* dim = new QGraphicsOpacityEffect(targets);
  dim->setOpacity(1.0);
  targets->setGraphicsEffect(dim);
  const int fadeMs = engine.get<ThemeProvider>().animationsEnabled() ? 150 : 0;
  QObject::connect(removeAll, &QRadioButton::toggled, targets, [targets, dim, fadeMs](bool on) {
    targets->setEnabled(!on);
    const double to = on ? 0.3 : 1.0;
    if (fadeMs <= 0) return dim->setOpacity(to);
    auto* fade = new QPropertyAnimation(dim, "opacity", targets);
    fade->setDuration(fadeMs);
    fade->setEndValue(to);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
  });
  auto* buttons = new QWidget;
  auto* row = new QHBoxLayout(buttons);
  row->addStretch(1);
  auto* cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
  auto* ok = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("确定"));
  ok->setObjectName(QStringLiteral("list_delete_ok"));
  ok->setColors(QColor(0xFFF44336), Qt::white);
  row->addWidget(cancel);
  row->addWidget(ok);
  CommonDialog::ShowOptions o;
  o.titleText = QStringLiteral("删除清单「") + list.name + QStringLiteral("」");
  o.width = 360;
  o.bottom = buttons;
  auto* dialog = CommonDialog::show(engine, context, body, o,
                                    [&engine, context = QPointer<QWidget>(context), list, &todos, done, removeAll, targets,
                                     count](std::optional<QVariant> result) {
                                      if (!result || !result->toBool()) return done(false, {});
                                      if (!removeAll->isChecked())
                                        return todolistui::runDelete(engine, list, todos, TodoListEdit::TodoDisposal::move,
                                                                     targets->currentData().toString(), done);
                                      if (!context) return done(false, {});
                                      CommonDialog::confirmDelete(
                                          engine, context,
                                          QStringLiteral("将永久删除「") + list.name + QStringLiteral("」下的 ") +
                                              QString::number(count) + QStringLiteral(" 条待办，此操作不可撤销。"),
                                          QStringLiteral("确认删除待办"), [&engine, list, &todos, done](bool yes) {
                                            if (!yes) return done(false, {});
                                            todolistui::runDelete(engine, list, todos, TodoListEdit::TodoDisposal::remove,
                                                                  {}, done);
                                          });
                                    });
  QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(std::nullopt); });
  QObject::connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(QVariant(true)); });
}

// --- the picker button ---

TodoListPickerButton::TodoListPickerButton(Engine& engine, TodoListItem list,
                                           std::function<void(const TodoListItem&)> onChanged, QSize size,
                                           double fontSize, QWidget* parent)
    : QPushButton(parent), _engine(engine), _currentList(std::move(list)), _onChanged(std::move(onChanged)), _fontSize(fontSize) {
  setFixedSize(size);
  setCursor(Qt::PointingHandCursor);
  setToolTip(_currentList.name);
  // The pointer opens the menu on its press (below); Space and Enter under the button.
  connect(this, &QPushButton::clicked, this, [this] { showListMenu(mapToGlobal(QPoint(0, height()))); });
}

void TodoListPickerButton::setList(const TodoListItem& list) {
  if (list.id == _currentList.id) return;
  _currentList = list;
  setToolTip(list.name);
  update();
}

void TodoListPickerButton::_updateSelected(const TodoListItem& list) {
  _currentList = list;
  setToolTip(list.name);
  update();
  if (_onChanged) _onChanged(list);
}

int TodoListPickerButton::menuHeight(QSize window, int rows) {
  return std::clamp(rows * 38, 120, int(window.height() * 0.6)) + 50;
}

QPoint TodoListPickerButton::menuPosition(QPoint point, QSize window, int rows, int bottomInset) {
  const int h = menuHeight(window, rows);
  int left = point.x();
  int top = point.y();
  if (left + 180 > window.width() - 8) left = std::max(8, window.width() - 180 - 8);
  if (top + h > window.height() - bottomInset) top = std::max(0, window.height() - bottomInset - h - 12);
  return {left, top};
}

void TodoListPickerButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Room under the border for the light shadow of the hover look.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -2.5);
  // The engine's theme, not the widget's palette: the button also sits on cards of the dark theme.
  const ColorScheme& scheme = _engine.get<ThemeProvider>().scheme();
  if (_hover) {
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(QColor(0xFF2196F3), 0.12));
    p.drawRoundedRect(r.adjusted(-0.5, 0, 0.5, 2), 9, 9);
  }
  QColor border = _hover ? QColor(0xFF2196F3) : scheme.outline;
  p.setPen(QPen(border, 1));
  p.setBrush(scheme.surface);
  p.drawRoundedRect(r, 8, 8);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(_currentList.color));
  p.drawEllipse(QRectF(8, r.center().y() - 5, 10, 10));
  QFont f = font();
  f.setPixelSize(int(_fontSize));
  p.setFont(f);
  p.setPen(scheme.onSurface);
  const QRectF text(24, r.top(), width() - 24 - 20, r.height());
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(f).elidedText(_currentList.name, Qt::ElideRight, int(text.width())));
  paintMaterialIcon(p, QStringLiteral("expand_more"), QRectF(width() - 20, r.center().y() - 8, 16, 16), scheme.onSurfaceVariant);
}

void TodoListPickerButton::mousePressEvent(QMouseEvent* event) {
  // The menu opens on the press, at the pointer.
  if (event->button() == Qt::LeftButton) return showListMenu(event->globalPosition().toPoint());
  QPushButton::mousePressEvent(event);
}

void TodoListPickerButton::enterEvent(QEnterEvent*) {
  _hover = true;
  update();
}

void TodoListPickerButton::leaveEvent(QEvent*) {
  _hover = false;
  update();
}

void TodoListPickerButton::showListMenu(QPoint globalPos) {
  auto& accounts = _engine.get<TodoAccountManager>();
  QList<OvMenuSection> sections;
  int rows = 0;
  for (const TodoAccountItem& account : accounts.getAllAccounts()) {
    rows += int(account.lists.size()) + 1;
    if (account.lists.isEmpty()) continue;
    OvMenuSection section;
    section.title = account.displayName;
    section.headingAction = OvMenuHeadingAction{QVariant(QStringLiteral("__new__")), OvIcon::plus, QStringLiteral("新建清单")};
    for (const TodoListItem& l : account.lists) {
      OvMenuItem item{QVariant(account.id + u'\n' + l.id), OvIcon::circle, QColor::fromRgba(l.color), l.name,
                      false, l.id == _currentList.id};
      item.iconSize = 15;  // the disc fills two thirds of its box: a 10 px dot
      section.items << item;
    }
    sections << section;
  }
  QWidget* w = window();
  const QPoint local = w->mapFromGlobal(globalPos);
  const QPoint at = w->mapToGlobal(menuPosition(local, w->size(), rows));
  OvStyledMenu::Options options;
  options.minWidth = 140;
  options.maxWidth = 180;
  options.maxHeight = menuHeight(w->size(), rows);
  options.padding = 8;
  QPointer<TodoListPickerButton> self(this);
  ContextMenuHelper::showStyledMenu(
      _engine, this, sections, at,
      [self](std::optional<QVariant> chosen) {
    if (!self || !chosen) return;
    const QString value = chosen->toString();
    auto& accounts = self->_engine.get<TodoAccountManager>();
    if (value == QLatin1String("__new__")) {
      const auto all = accounts.getAllAccounts();
      if (all.isEmpty()) return;
      // New lists go into the first account; the button only redraws.
      showEditListDialog(self->_engine, all.first(), self, [self] {
        if (self) self->update();
      });
      return;
    }
    const QStringList parts = value.split(u'\n');
    const auto list = accounts.getListByAccountAndListId(parts.value(0), parts.value(1));
    if (list && list->id != self->_currentList.id) self->_updateSelected(*list);
      },
      options);
}
