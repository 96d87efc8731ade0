#include "common/ui/ov_widget.h"

#include "engine/engine.h"

#include <QFocusEvent>

OvWidget::OvWidget(Engine& engine, QWidget* parent)
    : QWidget(parent), _engine(engine), _themes(engine.get<ThemeProvider>()) {
  connect(&_themes, &ThemeProvider::themeChanged, this, [this] {
    updateGeometry();
    themeChanged();
  });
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
