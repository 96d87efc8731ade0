#include "wiring/event_transfer_install.h"

#include "app/app_startup.h"
#include "app/main_window_messages.h"
#include "calendar/event/event_manager.h"
#include "accounts/transfer/event_transfer_manager.h"
#include "calendar/event/event_transfer_service.h"
#include "engine/engine.h"
#include "engine/window_messenger.h"
#include "sync/engine/sync_queue_manager.h"

#include <memory>

namespace {

// The notices of moves that concern one source reach every popup window, which
// shows its own editor's outcome.
void relayTransferNotices(Engine& engine, EventTransferManager& transfer) {
  QObject::connect(&transfer, &EventTransferService::notice, &transfer, [&engine](const EventTransferNotice& n) {
    if (n.sourceId.isEmpty() || !engine.messenger()) return;
    const Json args{{"owner", json::toStd(n.owner)},
                    {"sourceId", json::toStd(n.sourceId)},
                    {"success", n.success},
                    {"message", json::toStd(n.message)}};
    for (const QString& id : engine.messenger()->windowIdsOfKind(QStringLiteral("almanac_popup")))
      engine.sendWindowMessage(id, QStringLiteral("eventTransferNotice"), args);
  });
}

// Binds the manager to the main store once it has loaded, so that a move past
// its source's deletion goes on at start.
void bindTransferWhenLoaded(EventManager& events, EventTransferManager& transfer) {
  if (events.loadState() == EventManager::LoadState::loaded) return transfer.bind(events);
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(&events, &EventManager::itemsChanged, &transfer, [&events, &transfer, connection] {
    if (events.loadState() != EventManager::LoadState::loaded) return;
    QObject::disconnect(*connection);
    transfer.bind(events);
  });
}

}  // namespace

void installEventTransfer(Engine& engine) {
  auto& transfer = engine.get<EventTransferManager>();
  // The engine owns the manager; the port only points at it.
  engine.get<EventEditorPorts>().transfer = std::shared_ptr<EventTransferService>(&transfer, [](EventTransferService*) {});
  // A popup's manager forwards moves and pending checks through its store's proxy.
  if (!engine.isMain()) return;
  transfer.isAppInitializing = [&engine] {
    const auto& startup = engine.get<AppStartup>();
    return startup.started() && !startup.finished();
  };
  auto& events = engine.get<EventManager>();
  bindTransferWhenLoaded(events, transfer);
  if (auto* sync = engine.find<SyncQueueManager>())
    QObject::connect(sync, &SyncQueueManager::syncAllFinished, &transfer, [&transfer] { transfer.onSyncChanged(); });
  engine.get<MainWindowMessages>().setHandler(QStringLiteral("transferEventFromPopup"), [&transfer](const Json& args, Reply reply) {
    transfer.answerProxyRequest(args, [reply](const Json& answer) { reply(CallResult::success(answer)); });
  });
  relayTransferNotices(engine, transfer);
}
