#include "wiring/share_install.h"

#include "app/home_page_hooks.h"
#include "app/shell_screens.h"
#include "app/ui/home_page.h"
#include "sharing/calendar_share_entry.h"
#include "sharing/calendar_share_service.h"
#include "sharing/ui/calendar_share_center_dialog.h"
#include "sharing/ui/calendar_share_dialog.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "engine/engine.h"
#include "net/service_origins.h"

#include <QColor>

namespace {

HomePage* shareHomePage(Engine& engine) {
  auto* home = qobject_cast<HomePage*>(engine.get<HomePageHooks>().homePage.data());
  return home && home->isVisible() ? home : nullptr;
}

}  // namespace

bool shareToolAvailable(const QString& toolKey) {
  if (toolKey != u"calendar_share" && toolKey != u"share_manager") return true;
  return net::serviceOrigin(net::Service::share).configured();
}

void installSharing(Engine& engine) {
  if (!engine.isMain()) return;
  auto& entry = engine.get<CalendarShareEntry>();
  entry.showShareDialog = [&engine](QWidget* context, const QList<CalendarShareEntry::ItemPtr>& events,
                                    const QList<CalendarShareEntry::ItemPtr>& candidates,
                                    CalendarShareEntry::Action onContinueAdding, CalendarShareEntry::Action closed) {
    CalendarShareDialog::show(engine, context, events, candidates, std::move(onContinueAdding), std::move(closed));
  };
  entry.tellUser = [&engine](QWidget* context, const QString& message) {
    engine.get<AdaptiveOperationFeedback>().show(context, message);
  };
  entry.serviceConfigured = [&engine] { return engine.get<CalendarShareService>().configured(); };
  // Straight into the calendar's share selection: a way through the share
  // tool would come back here with an empty basket, round and round.
  entry.startShareSelection = [&engine] {
    if (HomePage* home = shareHomePage(engine)) home->startCalendarShareSelection();
  };
  if (!engine.get<CalendarShareService>().configured()) return;  // nothing is offered
  auto& screens = engine.get<ShellScreens>();
  screens.tools.append({.id = QStringLiteral("calendar_share"),
                        .icon = QStringLiteral("share_outlined"),
                        .label = QStringLiteral("日程分享"),
                        .accent = QColor::fromRgba(0xFF448AFF),
                        .title = QStringLiteral("日程分享"),
                        .open = [&engine] {
                          HomePage* home = shareHomePage(engine);
                          if (!home) return;
                          QPointer<HomePage> guard(home);
                          engine.get<CalendarShareEntry>().openSharePicker(home, [guard] {
                            if (guard) guard->startCalendarShareSelection();
                          });
                        }});
  screens.tools.append({.id = QStringLiteral("share_manager"),
                        .icon = QStringLiteral("manage_search"),
                        .label = QStringLiteral("分享管理"),
                        .accent = QColor::fromRgba(0xFF009688),
                        .title = QStringLiteral("分享管理"),
                        .open = [&engine] {
                          if (HomePage* home = shareHomePage(engine)) showCalendarShareCenter(engine, home);
                        }});
}
