#include "common/ui/name_color_form.h"

#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_flow_layout.h"

#include <QBoxLayout>
#include <QLabel>

NameColorForm::NameColorForm(Engine& engine, QList<QWidget*> leadingFields, QColor selectedColor,
                             std::function<void(const QColor&)> onColorChanged, std::function<void()> onSave,
                             bool showCancel, QWidget* parent)
    : OvWidget(engine, parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  for (QWidget* field : leadingFields) column->addWidget(field);
  _palette = new CommonColorPalette(engine, selectedColor, std::move(onColorChanged), this);
  column->addWidget(_palette);
  _note = new QLabel(this);
  _note->setWordWrap(true);
  _note->hide();
  column->addWidget(_note);
  // The buttons end at the trailing edge and wrap onto a further run when the
  // form is too narrow for them.
  auto* buttons = _buttons = new OvFlowLayout(nullptr, 8, 4);
  buttons->setAlignment(Qt::AlignRight);
  if (showCancel) {
    _cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"), this);
    connect(_cancel, &QPushButton::clicked, this, [this] {
      if (auto* d = OvModalDialog::of(this)) d->closeWith(std::nullopt);
    });
    buttons->addWidget(_cancel);
  }
  _save = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("保存"), this);
  _save->setDefault(true);
  connect(_save, &QPushButton::clicked, this, [onSave] {
    if (onSave) onSave();
  });
  buttons->addWidget(_save);
  column->addLayout(buttons);
}

void NameColorForm::setSaving(bool saving) {
  _save->setText(saving ? QStringLiteral("保存中…") : QStringLiteral("保存"));
  _save->setEnabled(!saving);
  if (_cancel) _cancel->setEnabled(!saving);
  _palette->setEnabled(!saving);
  if (auto* d = OvModalDialog::of(this)) d->setDismissible(!saving);
}

void NameColorForm::addAction(QWidget* button) {
  // In the order added, before "取消" and "保存".
  _buttons->insertWidget(_actions++, button);
}

void NameColorForm::setNote(const QString& note) {
  _note->setText(note);
  _note->setVisible(!note.isEmpty());
}
