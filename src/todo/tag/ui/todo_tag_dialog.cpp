#include "todo/tag/ui/todo_tag_dialog.h"

#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/name_color_form.h"
#include "common/ui/ov_buttons.h"
#include "engine/engine.h"
#include "todo/tag/todo_tag_edit.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"
#include "utils/color_ops.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

NewTodoTagWidget::NewTodoTagWidget(Engine& engine, std::optional<TodoTag> tag, TodoTagManager& tags, TodoManager& todos,
                                   std::function<void()> changed, QWidget* parent)
    : OvWidget(engine, parent), _tag(std::move(tag)), _tags(tags), _todos(todos), _changed(std::move(changed)) {
  const ColorScheme& s = scheme();
  _selectedColor = _tag ? QColor::fromRgba(_tag->color) : QColor(0xFFF44336);
  auto* label = new QLabel(QStringLiteral("标签名称"));
  label->setFont(uiFont(12));
  label->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(s.onSurfaceVariant)));
  _name = new QLineEdit(_tag ? _tag->name : QString());
  _name->setObjectName(QStringLiteral("tag_name"));
  styleOvLineEdit(engine, _name);  // the app's field: rounded, on the input surface, 14 pt
  connect(_name, &QLineEdit::textEdited, this, [this] { showError({}); });
  connect(_name, &QLineEdit::returnPressed, this, &NewTodoTagWidget::submit);
  _error = new QLabel;
  _error->setFont(uiFont(12));
  _error->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(s.error)));
  _error->hide();
  _form = new NameColorForm(engine, {label, _name, _error}, _selectedColor, [this](const QColor& c) { _selectedColor = c; },
                            [this] { submit(); });
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_form);
  if (_tag) {
    // In the action row, before "取消" and "保存".
    _delete = new OvButton(engine, OvButton::Kind::text, QStringLiteral("删除"));
    _delete->setObjectName(QStringLiteral("tag_delete"));
    _delete->setColors(std::nullopt, s.error);
    connect(_delete, &QPushButton::clicked, this, &NewTodoTagWidget::requestDelete);
    _form->addAction(_delete);
  }
  _name->setFocus(Qt::OtherFocusReason);
}

void NewTodoTagWidget::showError(const QString& text) {
  _error->setText(text);
  _error->setVisible(!text.isEmpty());
}

void NewTodoTagWidget::setSaving(bool saving) {
  _saving = saving;
  _form->setSaving(saving);
  _name->setEnabled(!saving);
  if (_delete) _delete->setEnabled(!saving);
  if (auto* dialog = OvModalDialog::of(this)) dialog->setDismissible(!saving);
}

void NewTodoTagWidget::submit() {
  if (_saving) return;
  if (const auto error = TodoTagEdit::validateName(_name->text())) return showError(*error);
  setSaving(true);
  showError({});
  QPointer<NewTodoTagWidget> self(this);
  TodoTagEdit::save(_tags, _tag, _name->text(), _selectedColor, [self](TodoTagEdit::SaveResult r) {
    if (!self) return;
    self->setSaving(false);
    if (r.ok) {
      if (self->_changed) self->_changed();
      Q_EMIT self->finished();
      return;
    }
    if (!r.fieldError.isEmpty()) return self->showError(r.fieldError);
    self->engine().get<AdaptiveOperationFeedback>().show(self, r.message, AdaptiveOperationFeedbackType::error, 4000);
  });
}

void NewTodoTagWidget::requestDelete() {
  if (_saving || !_tag) return;
  QPointer<NewTodoTagWidget> self(this);
  CommonDialog::confirmDelete(engine(), this, QStringLiteral("确定要删除标签「") + _tag->name + QStringLiteral("」吗？"),
                              QStringLiteral("删除标签"), [self](bool yes) {
                                if (!self || !yes) return;
                                self->setSaving(true);
                                TodoTagEdit::remove(self->engine(), self->_todos, self->_tags, self->_tag->id, [self](bool ok) {
                                  if (!self) return;
                                  self->setSaving(false);
                                  if (!ok) return;
                                  if (self->_changed) self->_changed();
                                  Q_EMIT self->finished();
                                });
                              });
}

void showEditTagDialog(Engine& engine, QWidget* context, std::function<void()> changed, TodoTagManager& tags,
                       TodoManager& todos, std::optional<TodoTag> tag, std::function<void()> closed) {
  const QString title = (tag ? QStringLiteral("编辑") : QStringLiteral("新建")) + QStringLiteral("标签");
  auto* form = new NewTodoTagWidget(engine, std::move(tag), tags, todos, std::move(changed));
  auto* dialog = CommonDialog::showForm(engine, context, title, form, [closed](std::optional<QVariant>) {
    if (closed) closed();
  });
  QObject::connect(form, &NewTodoTagWidget::finished, dialog, [dialog] { dialog->closeWith(QVariant(true)); });
}
