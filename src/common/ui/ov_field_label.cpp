#include "common/ui/ov_field_label.h"

#include "app/theme/theme_provider.h"
#include "engine/engine.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace {

// Follows the field's focus and text and puts the label above or inside it.
class FieldLabelFollower final : public QObject {
 public:
  FieldLabelFollower(QLineEdit* edit, QLabel* label, QString text, QString hint)
      : QObject(edit), _edit(edit), _label(label), _text(std::move(text)), _hint(std::move(hint)) {
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textChanged, this, &FieldLabelFollower::place);
    place();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) place();
    return false;
  }

 private:
  void place() {
    if (!_label) return;
    const bool above = !_hint.isEmpty() || _edit->hasFocus() || !_edit->text().isEmpty();
    _label->setVisible(above);
    _edit->setPlaceholderText(!_hint.isEmpty() ? _hint : above ? QString() : _text);
  }

  QLineEdit* _edit;
  QPointer<QLabel> _label;
  QString _text, _hint;
};

}  // namespace

QLabel* ovFieldLabel(Engine& engine, QLineEdit* edit, const QString& label, const QString& hint) {
  auto* l = new QLabel(label);
  l->setObjectName(edit->objectName() + QStringLiteral("_label"));
  const auto& theme = engine.get<ThemeProvider>();
  l->setFont(theme.font(12));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, theme.scheme().onSurfaceVariant);
  l->setPalette(p);
  QSizePolicy policy = l->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  l->setSizePolicy(policy);
  edit->setAccessibleName(label);
  new FieldLabelFollower(edit, l, label, hint);
  return l;
}
