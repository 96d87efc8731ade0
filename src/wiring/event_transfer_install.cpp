#include "wiring/event_transfer_install.h"

#include "app/app_startup.h"
#include "app/main_window_messages.h"
#include "calendar/event/event_manager.h"
#include "accounts/transfer/event_transfer_manager.h"
#include "calendar/event/event_transfer_service.h"
#include "engine/engine.h"
#include "engine/window_messenger.h"
#include "sync/engine/sync_runner.h"
#include "entry_editor/create_event_widget_state.h"
#include "entry_editor/ui/create_event_widget.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "utils/log.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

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
      engine.sendWindowMessage(id, QStringLiteral("eventTransferNotice"), args, [](const CallResult& result) {
        if (!result.ok()) logLine(QStringLiteral("relay event transfer result error: ") + result.error);
      });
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

// The window a question goes over: the active one, else the first shown.
QWidget* transferQuestionWindow() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->isWindow()) return w;
  return nullptr;
}

// A journaled move that a resume could not finish is put to the user at once:
// continue it with the content confirmed last time, give it up, or leave it.
void offerUnfinishedMoves(Engine& engine, EventTransferManager& transfer) {
  transfer.offerContinue = [&engine, &transfer](const EventTransferManager::UnfinishedMove& move) {
    QWidget* window = transferQuestionWindow();
    if (!window) {
      logLine(QStringLiteral("[EventTransfer] 未完成的移动待用户继续 sourceId=") + move.sourceId);
      return;
    }
    using Answer = CreateEventWidgetState::TransferAnswer;
    const CreateEventWidgetState::TransferQuestion question{
        CreateEventWidgetState::calendarLabel(engine, move.editor.categoryId),
        CreateEventWidgetState::calendarLabel(engine, move.original.categoryId), move.original.recurrence.has_value(), true};
    QPointer<QWidget> over(window);
    askEventTransfer(engine, window, question, [&engine, &transfer, move, over](Answer answer) {
      auto& events = engine.get<EventManager>();
      auto& feedback = engine.get<AdaptiveOperationFeedback>();
      if (answer == Answer::discard) {
        transfer.discard(move.sourceId, events, [&feedback, over](std::optional<QString> error) {
          if (over) feedback.show(over, error.value_or(QStringLiteral("已放弃上次移动")));
        });
      } else if (answer == Answer::move) {
        transfer.move(move.original, move.editor, events, true, [&feedback, over](EventTransferService::MoveResult r) {
          if (!over) return;
          if (r.stateError) return feedback.error(over, *r.stateError);
          if (r.failed) return feedback.error(over, QStringLiteral("移动未完成，已保存的日程会保留，请稍后重试。"));
          if (r.moved) feedback.success(over, QStringLiteral("日程已移动"));
        });
      }
    }, move.message);
  };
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
  if (auto* runner = engine.find<SyncRunner>())
    QObject::connect(runner, &SyncRunner::syncAllFinished, &transfer, [&transfer] { transfer.onSyncChanged(); });
  engine.get<MainWindowMessages>().setHandler(QStringLiteral("transferEventFromPopup"), [&transfer](const Json& args, Reply reply) {
    transfer.answerProxyRequest(args, [reply](const Json& answer) { reply(CallResult::success(answer)); });
  });
  relayTransferNotices(engine, transfer);
  offerUnfinishedMoves(engine, transfer);
}
