// The assistant's local work on its hot paths. Goals (Release): 1 MB of SSE in
// 4 KB pieces within 10 ms; the context of 5,000 to-dos, 2,000 notes of 2 KB,
// 10,000 records and 3,000 events in range within 25 ms; the item budget over
// 5,000 items within 10 ms; history and snapshot of 500 messages within 1 ms;
// guard, matcher and follow-up on 2,000 characters within 0.2 ms; counting
// 3,660 days within 1 ms.
#include "ai/context/ai_chat_manager.h"
#include "ai/context/ai_context_builder.h"
#include "ai/local/ai_holiday_resolver.h"
#include "ai/local/ai_local_intent_matcher.h"
#include "ai/service/ai_prompt_budget.h"
#include "ai/service/ai_service.h"
#include "ai/service/ai_stream.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "note/note_manager.h"
#include "record/record_manager.h"
#include "todo/todo_manager.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QCoreApplication>

namespace {

// Runs the event loop until `done` holds (the stores answer on later turns).
template <class Done>
void aiBenchWaitFor(Done done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void BM_AiStreamOfOneMegabyte(benchmark::State& state) {
  Json delta = Json::object();
  delta["choices"] = Json::array({Json{{"delta", Json{{"content", "今天的安排是先写周报，然后开会。"}}}}});
  const QByteArray event = "data: " + json::dumpBytes(delta) + "\n\n";
  QByteArray body;
  while (body.size() < (1 << 20)) body += event;
  for (auto _ : state) {
    AIStreamDecoder decoder;
    qsizetype chunks = 0;
    for (qsizetype at = 0; at < body.size(); at += 4096)
      chunks += decoder.feed(QByteArrayView(body.constData() + at, std::min<qsizetype>(4096, body.size() - at))).chunks.size();
    chunks += decoder.finish().chunks.size();
    benchmark::DoNotOptimize(chunks);
  }
  state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_AiStreamOfOneMegabyte)->Unit(benchmark::kMillisecond);

// A full engine: 5,000 to-dos, 2,000 notes of 2 KB, 10,000 records, 3,000 events in the range.
struct AiBenchWorld {
  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  AiBenchWorld() {
    engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir.path()});
    const DateTime base = DateTime::local(2025, 3, 1, 9);
    QList<EventPtr> events;
    for (int i = 0; i < 3000; ++i) {
      CalendarEventFields f;
      f.id = QStringLiteral("e%1").arg(i);
      f.title = QStringLiteral("会议 %1").arg(i);
      f.start = base.addMinutes(qint64(i) * 13);
      f.end = f.start->addHours(1);
      events.append(std::make_shared<CalendarEvent>(CalendarEvent(f)));
    }
    engine->get<EventManager>().loadFromList(events);
    QList<TodoItem> todos;
    for (int i = 0; i < 5000; ++i) {
      TodoItemFields f;
      f.id = QStringLiteral("t%1").arg(i);
      f.title = QStringLiteral("待办事项 周报 %1").arg(i);
      f.priority = TodoPriority(i % 4);
      todos.append(TodoItem(f));
    }
    engine->get<TodoManager>().loadFromList(todos);
    bool notes = false, records = false;
    engine->get<NoteManager>().init([&](const QString&) { notes = true; });
    engine->get<RecordManager>().init([&](const QString&) { records = true; });
    aiBenchWaitFor([&] { return notes && records; });
    QList<NoteItem> list;
    const QString text = QString(1000, u'记');  // 2 KB of UTF-16
    for (int i = 0; i < 2000; ++i) list.append(NoteItem(QStringLiteral("<p>") + text + QStringLiteral("</p>"), QStringLiteral("便签 %1").arg(i), base));
    bool stored = false;
    engine->get<NoteManager>().createAll(list, [&](QList<NoteItem>, QString) { stored = true; });
    aiBenchWaitFor([&] { return stored; });
    QList<RecordItem> rs;  // stored in records.db, as the app keeps them
    for (int i = 0; i < 10000; ++i) {
      RecordItem r;
      r.name = i % 2 ? QStringLiteral("跑步") : QStringLiteral("体重");
      r.year = 2025, r.month = 1 + i % 12, r.day = 1 + i % 28;
      r.value = QString::number(i % 10);
      rs.append(r);
    }
    bool saved = false;
    engine->get<RecordManager>().createAll(rs, false, [&](QList<RecordItem>, QString) { saved = true; });
    aiBenchWaitFor([&] { return saved; });
  }
};

void BM_AiContextOfAFullStore(benchmark::State& state) {
  AiBenchWorld world;
  AIChatMemory& chat = world.engine->get<AIChatManager>().currentSession();
  const Json intent{{"start_date", "2025-03-01T00:00:00.000"}, {"end_date", "2025-04-01T00:00:00.000"}};
  for (auto _ : state) {
    const AIUnifiedContext c = AIContextBuilder::build(*world.engine, "query", chat, "本月周报", "本月周报安排", intent);
    benchmark::DoNotOptimize(c.todoData.size());
  }
}
BENCHMARK(BM_AiContextOfAFullStore)->Unit(benchmark::kMillisecond);

void BM_AiItemBudgetOf5000Items(benchmark::State& state) {
  Json items = Json::array();
  for (int i = 0; i < 5000; ++i)
    items.push_back(Json{{"id", i}, {"title", "读书笔记"}, {"plain_text", std::string(200, 'x')}, {"content", "<p>x</p>"}});
  for (auto _ : state) benchmark::DoNotOptimize(AIPromptBudget::items(items)["omitted_count"].get<qint64>());
}
BENCHMARK(BM_AiItemBudgetOf5000Items)->Unit(benchmark::kMillisecond);

void BM_AiHistoryAndSnapshotOf500Messages(benchmark::State& state) {
  Engine engine{Engine::Options{}};
  AIChatMemory& chat = engine.get<AIChatManager>().currentSession();
  for (int i = 0; i < 500; ++i)
    chat.addMessage(chat.makeMessage(i % 3 ? MessageType::text : MessageType::markdown, QStringLiteral("消息 %1 的内容").arg(i),
                                     i % 2 == 0, false, Json{{"markdownData", "**答** 内容"}}));
  for (auto _ : state) {
    benchmark::DoNotOptimize(chat.getChatHistory(QStringLiteral("新问题"), 8, 400).size());
    benchmark::DoNotOptimize(chat.buildSessionContextSnapshot(45, QStringLiteral("新问题")).sessionSummary.size());
  }
}
BENCHMARK(BM_AiHistoryAndSnapshotOf500Messages)->Unit(benchmark::kMicrosecond);

void BM_AiRulesOn2000Characters(benchmark::State& state) {
  QString text;
  while (text.size() < 2000) text += QStringLiteral("明天下午和同事讨论项目进度，然后整理会议纪要。");
  text.truncate(2000);
  const Json history = Json::array({Json{{"role", "user"}, {"content", "国庆节是哪天"}}});
  for (auto _ : state) {
    benchmark::DoNotOptimize(AISafetyGuard::containsRestrictedTopic(text));
    benchmark::DoNotOptimize(AILocalIntentMatcher::match(text).has_value());
    benchmark::DoNotOptimize(AIHolidayResolver::resolveFollowup(text, history).size());
  }
}
BENCHMARK(BM_AiRulesOn2000Characters)->Unit(benchmark::kMicrosecond);

void BM_AiCountOf3660Days(benchmark::State& state) {
  Engine engine{Engine::Options{}};
  const AIService service(engine, {});
  for (auto _ : state) benchmark::DoNotOptimize(service.countWorkdays("2025-01-01", "2035-01-08")["total_days"].get<int>());
}
BENCHMARK(BM_AiCountOf3660Days)->Unit(benchmark::kMicrosecond);

}  // namespace
