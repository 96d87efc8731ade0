#include "home_widgets/widget_sections.h"

#include "engine/engine.h"
#include "home_widgets/widget_manager.h"

void addHomeWidgetSections(Engine& engine, WidgetManager& widgets) {
  Q_UNUSED(engine);
  Q_UNUSED(widgets);
}
