#include "common/ui/ov_tap_row.h"

#include "app/theme/theme_provider.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_widget.h"
#include "engine/engine.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>

OvTapRow::OvTapRow(std::function<void()> onTap, QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  ovpaint::trackKeyboardFocus(this);
  connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
}

QSize OvTapRow::sizeHint() const {
  if (!layout()) return QAbstractButton::sizeHint();
  QSize hint = layout()->sizeHint();
  // A wrapped label wants its height at the width the row has, not at its narrowest.
  if (layout()->hasHeightForWidth() && width() > 0) hint.setHeight(layout()->totalHeightForWidth(width()));
  return hint;
}

QSize OvTapRow::minimumSizeHint() const {
  return layout() ? layout()->minimumSize() : QAbstractButton::minimumSizeHint();
}

void OvTapRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  Engine* engine = OvWidget::engineOf(this);
  const QColor mark = engine ? engine->get<ThemeProvider>().scheme().primary : palette().color(QPalette::Highlight);
  ovpaint::focusMark(p, *this, QRectF(rect()), 8, mark);
}

void OvTapRow::keyPressEvent(QKeyEvent* e) {
  // Return presses the row as Space does (the toolkit's button takes Space only).
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(e->modifiers() & ~Qt::KeypadModifier)) {
    if (!e->isAutoRepeat()) click();
    return;
  }
  QAbstractButton::keyPressEvent(e);
}

bool OvTapRow::event(QEvent* e) {
  // A label's new text lays the row out again: the name follows it.
  if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show || e->type() == QEvent::ChildPolished)
    nameFromLabels();
  return QAbstractButton::event(e);
}

void OvTapRow::nameFromLabels() {
  QStringList texts;
  for (const QLabel* label : findChildren<QLabel*>())
    if (!label->isHidden() && !label->text().trimmed().isEmpty()) texts << label->text().trimmed();
  const QString name = texts.join(QLatin1Char(' '));
  if (name != text()) setText(name);
}
