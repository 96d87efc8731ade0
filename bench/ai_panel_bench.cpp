// The assistant panel's conversation on screen. Goals (Release): a 500-message
// chat opened at its end within 60 ms, making rows only for the messages in
// view; a 20 KB answer with three charts laid out within 20 ms; a streamed
// piece re-lays out only the last message, within 4 ms; the geometry of a
// 1,000-point line chart within 1 ms.
#include "ai/panel/ai_chart_model.h"
#include "ai/context/ai_chat_manager.h"
#include "ai/panel/ai_panel_session.h"
#include "ai/panel/ui/ai_answer_views.h"
#include "ai/panel/ui/ai_message_list_view.h"
#include "ai/panel/ui/ai_message_row.h"
#include "engine/engine.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cmath>

namespace {

QString panelBenchText(const char* s) { return QString::fromUtf8(s); }

// A chart block of `points` days of steps.
QString panelBenchChart(const char* type, int points) {
  QString series;
  for (int i = 0; i < points; ++i)
    series += QStringLiteral("%1{\"label\":\"%2日\",\"value\":%3}").arg(i ? "," : "").arg(i + 1).arg(4000 + (i * 977) % 9000);
  return QStringLiteral("\n```chart\n{\"type\":\"%1\",\"title\":\"步数\",\"unit\":\"步\",\"series\":[%2]}\n```\n")
      .arg(QLatin1String(type), series);
}

// About 20 KB of Markdown: headings, paragraphs, lists and a table around three charts.
QString panelBenchLongAnswer() {
  QString text;
  const QString paragraph = panelBenchText(
      "这周的安排比较满，**周三**下午的会议和健身课冲突，建议把健身挪到周四晚上。"
      "另外周五有两个截止日期，最好提前一天把材料准备好，留出检查的时间。\n\n");
  int section = 0;
  while (text.toUtf8().size() < 20 * 1024) {
    text += QStringLiteral("## 第%1部分\n\n").arg(++section) + paragraph + paragraph;
    text += panelBenchText("- 早上八点前起床\n- 午饭后散步十五分钟\n- 晚上十一点前睡觉\n\n");
    text += panelBenchText("| 日期 | 事项 | 时长 |\n|---|---|---|\n| 周一 | 周会 | 1 小时 |\n| 周三 | 评审 | 2 小时 |\n\n");
    if (section == 2) text += panelBenchChart("line", 14);
    if (section == 4) text += panelBenchChart("bar", 8);
    if (section == 6) text += panelBenchChart("pie", 5);
  }
  return text;
}

struct PanelBenchWorld {
  QTemporaryDir dir;
  Engine engine{Engine::Options{.dataDir = dir.path()}};
  AIChatMemory& memory = engine.get<AiPanelSession>().memory();
  int rowsMade = 0;

  // The chat's list in a shown panel, opened at its end.
  AiMessageListView* openChat(QWidget& panel) {
    panel.resize(480, 600);
    AiMessageListView* list = makeList(&panel);
    panel.show();
    list->setMessages(memory.messages());
    list->scrollToBottom();
    return list;
  }

  AiMessageListView* makeList(QWidget* parent) {
    auto* list = new AiMessageListView(
        [this](const AIChatMessagePtr& message, int width, QWidget* rowParent) -> QWidget* {
          ++rowsMade;
          return new AiMessageRow(engine, message, width, {}, rowParent);
        },
        parent);
    list->resize(448, 560);
    return list;
  }

  void fillChat(int count) {
    for (int i = 0; i < count; ++i) {
      if (i % 2 == 0) {
        memory.addMessage(memory.makeMessage(MessageType::text, QStringLiteral("第%1个问题：明天下午有空吗？").arg(i), true));
      } else {
        const QString answer = QStringLiteral("明天下午**三点到五点**有空，其余时间有会议。\n\n- 14:00 周会\n- 17:30 健身 (%1)").arg(i);
        memory.addMessage(memory.makeMessage(MessageType::markdown, answer, false, false, Json{{"markdownData", answer}}));
      }
    }
  }
};

void BM_AiPanelOpensA500MessageChatAtItsEnd(benchmark::State& state) {
  PanelBenchWorld world;
  world.fillChat(500);
  qsizetype live = 0;
  for (auto _ : state) {
    world.rowsMade = 0;
    QWidget panel;
    AiMessageListView* list = world.openChat(panel);
    live = list->liveRowIds().size();
    benchmark::DoNotOptimize(live);
    state.PauseTiming();
    panel.hide();
    QApplication::processEvents();  // rows dropped while scrolling are deleted later
    state.ResumeTiming();
  }
  state.counters["rows_live"] = double(live);
  state.counters["rows_made"] = double(world.rowsMade);
  if (live > 40) state.SkipWithError("rows were made for messages out of view");
}
BENCHMARK(BM_AiPanelOpensA500MessageChatAtItsEnd)->Unit(benchmark::kMillisecond);

void BM_AiPanelLaysOutA20KbAnswerWithThreeCharts(benchmark::State& state) {
  PanelBenchWorld world;
  const QString answer = panelBenchLongAnswer();
  const auto message =
      world.memory.makeMessage(MessageType::markdownMermaid, {}, false, false, Json{{"markdownData", answer}});
  QWidget panel;
  panel.resize(480, 600);
  panel.show();
  int height = 0;
  int answerWidth = 0;
  for (auto _ : state) {
    // Made, measured and placed as the message list does: shown, its layout
    // gives the bodies and charts their widths.
    auto* row = new AiMessageRow(world.engine, message, 448, {}, &panel);
    height = row->heightForWidth(448);
    row->setGeometry(0, 0, 448, height);
    row->show();
    answerWidth = row->findChild<AiAnswerView*>()->width();
    benchmark::DoNotOptimize(height);
    state.PauseTiming();
    delete row;
    state.ResumeTiming();
  }
  state.counters["answer_bytes"] = double(answer.toUtf8().size());
  state.counters["height"] = height;
  if (answerWidth != 448 - 24) state.SkipWithError("the row's layout did not place the answer at its width");
}
BENCHMARK(BM_AiPanelLaysOutA20KbAnswerWithThreeCharts)->Unit(benchmark::kMillisecond);

void BM_AiPanelStreamedPieceRelaysOutTheLastMessage(benchmark::State& state) {
  PanelBenchWorld world;
  world.fillChat(500);
  QWidget panel;
  AiMessageListView* list = world.openChat(panel);
  QObject::connect(&world.memory, &AIChatMemory::messagesChanged, list,
                   [&world, list] { list->setMessages(world.memory.messages()); });
  // The status line the stream writes into, at the end of the chat.
  world.memory.lastAiMessageIndex.reset();
  world.memory.updateAiStatusMessage(world.memory.makeMessage(MessageType::text, panelBenchText("正在思考..."), false, true), true);
  // An answer of about 2 KB so far; each piece adds a word (the text keeps its size over the run).
  QString answer;
  for (int i = 0; i < 40; ++i) answer += QStringLiteral("第%1段：明天下午三点到五点有空，**其余时间**有会议。\n\n").arg(i + 1);
  int piece = 0;
  int mostMade = 0;
  for (auto _ : state) {
    const QString streamed = answer + QString::number(++piece % 1000);
    world.rowsMade = 0;
    world.memory.updateAiStatusMessage(
        world.memory.makeMessage(MessageType::markdown, streamed, false, true, Json{{"markdownData", streamed}}), true);
    mostMade = std::max(mostMade, world.rowsMade);
    state.PauseTiming();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["rows_made_per_piece"] = mostMade;
}
BENCHMARK(BM_AiPanelStreamedPieceRelaysOutTheLastMessage)->Unit(benchmark::kMillisecond);

void BM_AiLineChartGeometryOf1000Points(benchmark::State& state) {
  QList<double> values;
  for (int i = 0; i < 1000; ++i) values << 5000 + 3000 * std::sin(i / 37.0) + (i * 7919) % 500;
  const QRectF area(0, 0, 420, 220);
  for (auto _ : state) {
    const AiLineChartGeometry g = aiLineChartGeometry(values, area);
    benchmark::DoNotOptimize(g.points.data());
    benchmark::DoNotOptimize(g.pointAt(QPointF(200, 100)));
  }
}
BENCHMARK(BM_AiLineChartGeometryOf1000Points)->Unit(benchmark::kMicrosecond);

}  // namespace
