// The assistant's conversation on its hot paths. Goals (Release): typed text to
// the first status line within 2 ms; a 200-event extraction stream in 500
// pieces parsed within 30 ms in all; a 366-day auspicious search within 50 ms; a
// leave plan within 1 ms; a text replaced in a 100 KB note within 10 ms; a
// local-data round over 2,000 notes, without the network, within 20 ms.
#include "ai/panel/ai_event_stream_parser.h"
#include "ai/panel/ai_life_answers.h"
#include "ai/panel/ai_local_data.h"
#include "ai/panel/ai_panel_session.h"
#include "engine/engine.h"
#include "note/note_item.h"
#include "note/note_manager.h"
#include "user/user_manager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

template <class Done>
void sessionBenchWaitFor(Done done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void BM_AiTypedTextToTheFirstStatusLine(benchmark::State& state) {
  QTemporaryDir dir;
  Engine engine(Engine::Options{.dataDir = dir.path()});
  engine.get<UserManager>().currentUser = UserInfo{.id = 1};
  engine.get<UserManager>().token = QStringLiteral("bench-token");
  auto& session = engine.get<AiPanelSession>();
  // A local port that takes connections and never answers: each request is
  // stopped while it waits.
  QTcpServer silent;
  silent.listen(QHostAddress::LocalHost);
  session.serviceConfig = {QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort()), {}};
  for (auto _ : state) {
    session.setInputText(QString::fromUtf8("帮我看看明天下午有没有空，想约朋友喝咖啡"));
    session.submit();
    benchmark::DoNotOptimize(session.memory().messages().size());
    state.PauseTiming();
    session.cancelCurrentTask();
    session.clearChat();
    sessionBenchWaitFor([&] { return !session.isSending(); });
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AiTypedTextToTheFirstStatusLine)->Unit(benchmark::kMillisecond);

void BM_AiExtractionStreamOf200Events(benchmark::State& state) {
  QString reply = QStringLiteral("```json\n{\"events\":[");
  for (int i = 0; i < 200; ++i)
    reply += QString::fromUtf8(R"({"title":"事项%1","start":"2025-03-%2T09:00:00","end":"2025-03-%2T10:00:00","description":"带上资料"},)")
                 .arg(i)
                 .arg(1 + i % 28, 2, 10, QChar(u'0'));
  reply += QStringLiteral("{}],\"todos\":[]}\n```");
  const qsizetype piece = reply.size() / 500 + 1;
  for (auto _ : state) {
    AiEventStreamParser parser;
    for (qsizetype at = 0; at < reply.size(); at += piece) parser.feed(reply.mid(at, piece));
    benchmark::DoNotOptimize(parser.events().size());
  }
}
BENCHMARK(BM_AiExtractionStreamOf200Events)->Unit(benchmark::kMillisecond);

void BM_AiAuspiciousSearchOfAYear(benchmark::State& state) {
  for (auto _ : state) {
    const QList<DateTime> days = AILifeAnswers::findAuspiciousDays(QString::fromUtf8("搬家"), DateTime::local(2025, 1, 1),
                                                                   DateTime::local(2026, 1, 1), false);
    benchmark::DoNotOptimize(days.size());
  }
}
BENCHMARK(BM_AiAuspiciousSearchOfAYear)->Unit(benchmark::kMillisecond);

void BM_AiLeavePlan(benchmark::State& state) {
  QHash<QString, QString> marks = {{"20250928", QString::fromUtf8("班")}, {"20251011", QString::fromUtf8("班")}};
  for (int d = 1; d <= 8; ++d) marks.insert(QStringLiteral("202510%1").arg(d, 2, 10, QChar(u'0')), QString::fromUtf8("休"));
  const AILifeAnswers::WorkStateOf table = [&marks](int y, int m, int d) {
    return marks.value(QStringLiteral("%1%2%3").arg(y).arg(m, 2, 10, QChar(u'0')).arg(d, 2, 10, QChar(u'0')));
  };
  for (auto _ : state) {
    const LeavePlanBuildResult plan =
        AILifeAnswers::buildLeavePlanData(DateTime::local(2025, 10, 1), QString::fromUtf8("国庆节"), 5, table);
    benchmark::DoNotOptimize(AILifeAnswers::leavePlanMarkdown(*plan.leavePlanData).size());
  }
}
BENCHMARK(BM_AiLeavePlan)->Unit(benchmark::kMicrosecond);

void BM_AiReplaceTextInA100KbNote(benchmark::State& state) {
  QString html;  // 100 KB as stored (UTF-8)
  for (qsizetype bytes = 0; bytes < 100 * 1024;) {
    const QString paragraph = QString::fromUtf8("<p>第<b>%1</b>段：今天的会议纪要，<i>记得</i>跟进报销。</p>").arg(html.size());
    html += paragraph;
    bytes += paragraph.toUtf8().size();
  }
  for (auto _ : state) {
    const AiResult<QString> out = AILocalData::replaceNoteText(html, QString::fromUtf8("跟进报销"), QString::fromUtf8("提交报销"));
    benchmark::DoNotOptimize(out.value.size());
  }
}
BENCHMARK(BM_AiReplaceTextInA100KbNote)->Unit(benchmark::kMillisecond);

void BM_AiLocalDataRoundOver2000Notes(benchmark::State& state) {
  QTemporaryDir dir;
  Engine engine(Engine::Options{.dataDir = dir.path()});
  QList<NoteItem> notes;
  for (int i = 0; i < 2000; ++i)
    notes << NoteItem(QString::fromUtf8("<p>第%1条便签，关于报销和会议的记录。</p>").arg(i), QString::fromUtf8("便签%1").arg(i),
                      DateTime::local(2025, 3, 1));
  bool loaded = false, created = false;
  engine.get<NoteManager>().init([&](const QString&) { loaded = true; });
  sessionBenchWaitFor([&] { return loaded; });
  engine.get<NoteManager>().createAll(notes, [&](QList<NoteItem>, QString) { created = true; });
  sessionBenchWaitFor([&] { return created; });
  // No address: the round does all its local work and stops where the request would go.
  const AIService service(engine, AIService::Config{});
  for (auto _ : state) {
    AILocalDataCoordinator coordinator(engine, service);
    QCoro::Task<AiResult<Json>> round =
        coordinator.prepare({QString::fromUtf8("报销相关的便签"), {}, QStringLiteral("note"), Json::array(), false});
    bool done = false;
    round.then([&done](AiResult<Json>) { done = true; });
    sessionBenchWaitFor([&] { return done; });
  }
}
BENCHMARK(BM_AiLocalDataRoundOver2000Notes)->Unit(benchmark::kMillisecond);

}  // namespace
