#include "calendar/month_grid/ui/day_arrange_menu.h"

#include "app/theme/theme_provider.h"
#include "calendar/calendar_manager.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/ov_icons.h"
#include "engine/engine.h"

#include <QPointer>

bool showQuickArrangeMenu(Engine& engine, QWidget* context, const DayArrangeMenuRequest& request) {
  auto& source = engine.get<CalendarArrangeSource>();
  const std::shared_ptr<ArrangePlanPort> port = source.plans;
  const std::optional<ArrangeItem> plan = port ? port->getEnableItem() : std::nullopt;
  const QString key = CalendarManager::formatDate(request.year, request.month, request.day);
  auto& feedback = engine.get<AdaptiveOperationFeedback>();
  switch (ArrangeQuickEdit::check(request.enableArrangeQuickEdit, request.isPreview, plan, key,
                                  request.position.has_value())) {
    case ArrangeQuickEdit::Request::nothing:
    case ArrangeQuickEdit::Request::noPosition:
      return false;
    case ArrangeQuickEdit::Request::outOfRange:
      feedback.show(context, ArrangeQuickEdit::outOfRangeToast);
      return true;
    case ArrangeQuickEdit::Request::noKinds:
      feedback.show(context, ArrangeQuickEdit::noKindsToast);
      return true;
    case ArrangeQuickEdit::Request::menu:
      break;
  }
  const QPointer<QWidget> guard(context);
  auto choose = [&engine, guard, port, plan = *plan, request](const std::optional<WorkItem>& kind) {
    ArrangeQuickEdit::setArrangeCustomWork(port.get(), request.edit, plan, request.year, request.month, request.day,
                                           kind, [&engine, guard, port](bool, const QString& toast) {
                                             if (guard) engine.get<AdaptiveOperationFeedback>().show(guard, toast);
                                           });
  };
  QList<ContextMenuSection> sections;
  ContextMenuSection kinds;
  ContextMenuSection restore;
  for (const auto& entry : ArrangeQuickEdit::entries(*plan, key)) {
    ContextMenuItem item;
    item.label = entry.label;
    if (entry.kind) {
      item.icon = entry.checked ? OvIcon::check : OvIcon::circle;
      item.iconColor = QColor::fromRgba(QRgb(entry.kind->color));
      item.onTap = [choose, kind = entry.kind] { choose(kind); };
      kinds.items.push_back(item);
    } else {
      item.icon = OvIcon::close;
      item.iconColor = engine.get<ThemeProvider>().scheme().error;
      item.onTap = [choose] { choose(std::nullopt); };
      restore.items.push_back(item);
    }
  }
  sections.push_back(kinds);
  if (!restore.items.isEmpty()) sections.push_back(restore);
  ContextMenuHelper::show(engine, context, *request.position, sections);
  return true;
}
