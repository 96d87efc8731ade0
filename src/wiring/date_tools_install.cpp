#include "wiring/date_tools_install.h"

#include "almanac/almanac_tool_port.h"
#include "app/home_page_hooks.h"
#include "app/shell_screens.h"
#include "date_tools/ui/schedule_audit_page.h"
#include "date_tools/date_calc_hooks.h"
#include "calendar/event/event_manager.h"
#include "calendar/schedule_audit_port.h"
#include "app/ui/shell_pages.h"
#include "date_tools/ui/date_calc_page.h"
#include "date_tools/ui/train_ticket_calendar_page.h"
#include "common/ui/common_dialog.h"
#include "engine/engine.h"
#include "todo/todo_manager.h"

void installDateCalcPage(Engine& engine) {
  engine.get<AlmanacToolPort>().dateCalcPage = [&engine] { return new DateCalcPage(engine); };
}

void installDateTools(Engine& engine) {
  installDateCalcPage(engine);
  auto& screens = engine.get<ShellScreens>();
  engine.get<ScheduleAuditPort>().show = [&engine](QWidget* context, std::function<void()> closed) {
    ScheduleAuditPage::show(engine, context, engine.get<EventManager>(), &engine.get<TodoManager>(), std::move(closed));
  };
  engine.get<DateCalcHooks>().openCalendarDate = [&engine](const DateTime& day) {
    const auto& open = engine.get<HomePageHooks>().openCalendarDateCallback;
    if (!open || !engine.get<HomePageHooks>().homePageReady()) return false;
    open(day);
    return true;
  };
  screens.tools.append({.id = QStringLiteral("date_calc"),
                        .icon = QStringLiteral("calculate"),
                        .label = QStringLiteral("日期计算"),
                        .accent = QColor::fromRgba(0xFF2196F3),
                        .title = QStringLiteral("日期计算"),
                        .page = [&engine](const std::optional<DateTime>&, std::optional<int>) -> QWidget* {
                          return new DateCalcPage(engine);
                        }});
  screens.tools.append({.id = QStringLiteral("train_ticket"),
                        .icon = QStringLiteral("confirmation_number_outlined"),
                        .label = QStringLiteral("抢票日历"),
                        .accent = QColor::fromRgba(0xFFD93330),
                        .title = QStringLiteral("抢票日历"),
                        .open = [&engine] {
                          auto* home = qobject_cast<QWidget*>(engine.get<HomePageHooks>().homePage.data());
                          if (!home) return;
                          TrainTicketCalendarPage::show(engine, home, [&engine](QWidget* context, QWidget* page, int w, int h) {
                            auto* host = new DialogNavHost(engine, page, w, h);
                            auto* dialog = new OvModalDialog(engine, context, host, {});
                            dialog->setObjectName(QStringLiteral("tool_dialog"));
                            dialog->setCardBounds(QMargins(16, 16, 16, 16), QSize(w, h));
                            dialog->open();
                          });
                        }});
}
