#include "wiring/calendar_accounts_install.h"

#include "app/app_startup.h"
#include "app/root_app_state.h"
#include "accounts/calendar_account_refresh.h"
#include "accounts/sync/category_sync_processor.h"
#include "sync/engine/sync_processor.h"
#include "engine/engine.h"

#include <QObject>

void installCategorySyncProcessors(Engine& engine) {
  const auto push = std::make_shared<CategorySyncProcessor>(engine);
  engine.get<SyncQueueManager>().setProcessor(
      SyncEntityType::category,
      syncKindProcessor(push, &CategorySyncProcessor::pushCategory, SyncOutcome::failure(QStringLiteral("分类为空"))));
}

void installCalendarAccounts(Engine& engine) {
  if (!engine.isMain()) return;
  installCategorySyncProcessors(engine);
  auto& refresh = engine.get<CalendarAccountRefresh>();
  auto& startup = engine.get<AppStartup>();
  auto& root = engine.get<RootAppState>();
  // No request goes out before the policies are accepted, nor before the
  // accounts and the event store have loaded.
  auto maybeStart = [&refresh, &startup, &root] {
    if (startup.finished() && root.policiesAccepted()) refresh.start();
  };
  QObject::connect(&startup, &AppStartup::initFinished, &refresh, [maybeStart](const QString& error) {
    if (error.isEmpty()) maybeStart();
  });
  QObject::connect(&root, &RootAppState::policiesAcceptedChanged, &refresh, maybeStart);
}
