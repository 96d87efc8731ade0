#include "ai/panel/ai_checklist_generation.h"

#include "ai/service/ai_service.h"
#include "ai/panel/ai_chunk_reader.h"
#include "ai/panel/ai_intent_answers.h"
#include "ai/panel/ai_panel_session.h"
#include "engine/engine.h"

QCoro::Task<std::optional<TodoItem>> generateChecklistByAI(Engine& engine, TodoItem todo) {
  const AIService service(engine, engine.get<AiPanelSession>().serviceConfig);
  QObject listener;
  AiChunkReader reader(service.generateChecklist(todo.title, std::nullopt, CancelToken{}, AIConversation{}), &listener);
  QString reply;
  for (;;) {
    auto next = reader.next();
    const AiChunkReader::Piece piece = co_await next;
    if (piece.error || piece.end) co_return std::nullopt;
    reply += piece.chunk;
    if (const std::optional<TodoItem> parsed = AIIntentAnswers::parseChecklistReply(reply)) {
      reader.cancel();
      TodoItem::Changes c;
      c.checklist = parsed->checklist;
      co_return todo.copyWith(c);
    }
  }
}
