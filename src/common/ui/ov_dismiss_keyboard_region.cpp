#include "common/ui/ov_dismiss_keyboard_region.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

bool isTextOrControl(const QWidget* w) {
  // Editable text and text areas (read-only ones can still be selected).
  if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
      qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
    return true;
  // A paragraph of text.
  if (auto* label = qobject_cast<const QLabel*>(w); label && !label->text().isEmpty()) return true;
  // Buttons and every other control a user can act on.
  if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
      qobject_cast<const QComboBox*>(w) || qobject_cast<const QTabBar*>(w) || qobject_cast<const QAbstractItemView*>(w))
    return true;
  return (w->focusPolicy() & Qt::ClickFocus) != 0 || !w->accessibleName().isEmpty();
}

}  // namespace

OvDismissKeyboardRegion::OvDismissKeyboardRegion(QWidget* child, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
  qApp->installEventFilter(this);
}

OvDismissKeyboardRegion::~OvDismissKeyboardRegion() { qApp->removeEventFilter(this); }

bool OvDismissKeyboardRegion::keepsFocus(const QWidget* target) {
  for (const QWidget* w = target; w; w = w->parentWidget()) {
    if (isTextOrControl(w)) return true;
    if (w->isWindow()) break;
  }
  return false;
}

void OvDismissKeyboardRegion::dismiss() {
  if (QWidget* focused = window()->focusWidget())
    focused->clearFocus();
  else if (QWidget* own = focusWidget())
    own->clearFocus();
}

bool OvDismissKeyboardRegion::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType() || !isVisible())
    return QWidget::eventFilter(watched, event);
  auto* target = static_cast<QWidget*>(watched);
  if (target->window() != window()) return QWidget::eventFilter(watched, event);
  // An unhandled press travels up to the parents: judge it by what lies under the pointer.
  const auto* mouse = static_cast<QMouseEvent*>(event);
  QWidget* hit = window()->childAt(window()->mapFromGlobal(mouse->globalPosition().toPoint()));
  if (!hit) hit = target;
  const bool inside = hit == this || isAncestorOf(hit);
  if (!inside && !keepsFocus(hit)) dismiss();
  return QWidget::eventFilter(watched, event);
}
