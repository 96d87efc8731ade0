#include "common/ui/ov_widget.h"

#include "app/theme/ui/image_theme_background.h"
#include "common/ui/checkable_accessible.h"
#include "common/ui/ov_paint.h"
#include "engine/engine.h"

#include <QFocusEvent>

OvWidget::OvWidget(Engine& engine, QWidget* parent)
    : QWidget(parent), _engine(engine), _themes(engine.get<ThemeProvider>()) {
  connect(&_themes, &ThemeProvider::themeChanged, this, &OvWidget::refreshTheme);
  // Every window's screens are made of these controls.
  installAccessibleNameFallbacks();
  ovpaint::installFocusMarkFallback();
}

const AppTheme& OvWidget::theme() const {
  if (const ImageThemeBackground* scope = ImageThemeBackground::scopeOf(this)) return scope->theme();
  return _themes.theme();
}

void OvWidget::refreshTheme() {
  updateGeometry();
  themeChanged();
}

bool OvWidget::event(QEvent* event) {
  if (event->type() != ImageThemeBackground::pageThemeChange()) return QWidget::event(event);
  refreshTheme();
  return true;
}

void OvWidget::focusInEvent(QFocusEvent* event) {
  const Qt::FocusReason r = event->reason();
  _keyboardFocus = r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason;
  update();
  QWidget::focusInEvent(event);
}

void OvWidget::focusOutEvent(QFocusEvent* event) {
  _keyboardFocus = false;
  update();
  QWidget::focusOutEvent(event);
}

Engine* OvWidget::engineOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (auto* control = qobject_cast<const OvWidget*>(w)) return &control->engine();
  return nullptr;
}
