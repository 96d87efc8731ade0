#include "common/ui/ov_widget.h"

#include "engine/engine.h"

OvWidget::OvWidget(Engine& engine, QWidget* parent)
    : QWidget(parent), _engine(engine), _themes(engine.get<ThemeProvider>()) {
  connect(&_themes, &ThemeProvider::themeChanged, this, [this] {
    updateGeometry();
    themeChanged();
  });
}
