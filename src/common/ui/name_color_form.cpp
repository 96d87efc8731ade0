#include "common/ui/name_color_form.h"

#include "common/color_ops.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_paint.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr double kSwatch = 28, kGap = 10;
constexpr int kPerRow = 6;  // two even rows of the twelve colours
}

CommonColorPalette::CommonColorPalette(Engine& engine, QColor selected, std::function<void(const QColor&)> onChanged,
                                       QWidget* parent)
    : OvWidget(engine, parent), _selected(selected), _onChanged(std::move(onChanged)) {
  setCursor(Qt::PointingHandCursor);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

const QList<QColor>& CommonColorPalette::colors() {
  static const QList<QColor> colors = {
      QColor(0xFFEF4444u), QColor(0xFFF97316u), QColor(0xFFF59E0Bu), QColor(0xFF22C55Eu), QColor(0xFF14B8A6u),
      QColor(0xFF0EA5E9u), QColor(0xFF3B82F6u), QColor(0xFF6366F1u), QColor(0xFFA855F7u), QColor(0xFFEC4899u),
      QColor(0xFF64748Bu), QColor(0xFF92400Eu),
  };
  return colors;
}

void CommonColorPalette::setSelected(const QColor& color) {
  _selected = color;
  update();
}

void CommonColorPalette::setInteractive(bool interactive) {
  _interactive = interactive;
  update();
}

QRectF CommonColorPalette::swatchRect(int i) const {
  const int perRow = kPerRow;
  return QRectF((i % perRow) * (kSwatch + kGap), (i / perRow) * (kSwatch + kGap), kSwatch, kSwatch);
}

int CommonColorPalette::heightForWidth(int width) const {
  Q_UNUSED(width);
  const int perRow = kPerRow;
  const int rows = (int(colors().size()) + perRow - 1) / perRow;
  return int(rows * kSwatch + (rows - 1) * kGap);
}

QSize CommonColorPalette::sizeHint() const { return QSize(int(6 * (kSwatch + kGap)), heightForWidth(int(6 * (kSwatch + kGap)))); }

void CommonColorPalette::mouseReleaseEvent(QMouseEvent* e) {
  if (!_interactive) return;
  for (int i = 0; i < colors().size(); ++i)
    if (swatchRect(i).contains(e->position())) {
      if (_onChanged) _onChanged(colors()[i]);
      return;
    }
}

void CommonColorPalette::paintEvent(QPaintEvent*) {
  QPainter p(this);
  for (int i = 0; i < colors().size(); ++i) {
    const QRectF r = swatchRect(i);
    const QColor c = _interactive ? colors()[i] : colorops::at(colors()[i], 0.5);
    ovpaint::roundedRect(p, r.adjusted(3, 3, -3, -3), kSwatch / 2, c);
    if (colors()[i].rgb() == _selected.rgb()) ovpaint::roundedRect(p, r, kSwatch / 2, QColor(), colors()[i], 2);
  }
}

NameColorForm::NameColorForm(Engine& engine, QList<QWidget*> leadingFields, QColor selectedColor,
                             std::function<void(const QColor&)> onColorChanged, std::function<void()> onSave,
                             bool showCancel, QWidget* parent)
    : OvWidget(engine, parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  for (QWidget* field : leadingFields) column->addWidget(field);
  _palette = new CommonColorPalette(engine, selectedColor, std::move(onColorChanged), this);
  // Both rows of swatches, whatever height the dialog would first give it.
  _palette->setMinimumHeight(_palette->heightForWidth(_palette->sizeHint().width()));
  column->addWidget(_palette);
  _note = new QLabel(this);
  _note->setWordWrap(true);
  _note->hide();
  column->addWidget(_note);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch();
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
  _palette->setInteractive(!saving);
  if (auto* d = OvModalDialog::of(this)) d->setDismissible(!saving);
}

void NameColorForm::setNote(const QString& note) {
  _note->setText(note);
  _note->setVisible(!note.isEmpty());
}
