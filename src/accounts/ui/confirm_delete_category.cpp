#include "accounts/ui/confirm_delete_category.h"

#include "calendar/event/event_manager.h"
#include "common/ui/common_dialog.h"

#include <QTimer>

void confirmDeleteCategory(Engine& engine, QWidget* context, const CalendarCategory& category, EventManager* events,
                           std::function<void(bool)> done) {
  if (!category.isDeletable) {
    // Answered on a later turn, as the dialog would be.
    QTimer::singleShot(0, context, [done] { done(false); });
    return;
  }
  const qsizetype count = events ? events->getEventsByCategoryId(category.id).size() : 0;
  CommonDialog::confirmDelete(engine, context,
                              QStringLiteral("确认删除「") + category.name +
                                  QStringLiteral("」吗？\n\n这会同时删除该分类下的全部 ") + QString::number(count) +
                                  QStringLiteral(" 条日程，且不可撤销。"),
                              QStringLiteral("删除日历分类"), std::move(done));
}
