// The title recogniser of a new event, over a stand-in parser: when it reads
// the text, what it reports, and the title left for saving.

#include "ai/schedule_highlight_controller.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"

#include "support/fake_schedule_parser.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

struct HighlightFixture {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(DateTime::local(2025, 6, 11, 9, 30).microsecondsSinceEpoch());
  Engine engine{Engine::Options{.dataDir = dir.path(), .clock = clock}};
  std::shared_ptr<FakeScheduleParser> parser = std::make_shared<FakeScheduleParser>();
  bool enabled = true;
  QList<ParsedSchedule> reports;
  ScheduleHighlightController controller{
      engine, [this] { return enabled; },
      [this](const QString&, const ParsedSchedule& s, const QList<ScheduleToken>&) { reports << s; }};

  HighlightFixture() { engine.get<ScheduleParserPorts>().parser = parser; }
};

}  // namespace

TEST(ScheduleHighlightController, ReadsEachNewTextOnceAndNotWhileComposing) {
  HighlightFixture f;
  f.controller.setText(QStringLiteral("明天"));
  f.controller.setText(QStringLiteral("明天"));               // the same text: not read again
  f.controller.setText(QStringLiteral("明天开"), /*composing=*/true);  // still composing
  EXPECT_EQ(f.parser->parsed, QStringList{"明天"});
  f.controller.setText(QStringLiteral("明天开会"));
  EXPECT_EQ(f.parser->parsed, (QStringList{"明天", "明天开会"}));
  ASSERT_EQ(f.reports.size(), 2);
  EXPECT_EQ(f.reports.last().start, DateTime::local(2025, 6, 12));
  EXPECT_TRUE(f.reports.last().allDay);
  EXPECT_EQ(f.controller.tokens(), (QList<ScheduleToken>{{0, 2}}));

  // Forced: the same text is read again at once.
  f.controller.invalidateAndReparse();
  EXPECT_EQ(f.parser->parsed.size(), 3);
}

TEST(ScheduleHighlightController, OffItReadsNothingAndDropsTheHighlights) {
  HighlightFixture f;
  QSignalSpy redraws(&f.controller, &ScheduleHighlightController::tokensChanged);
  f.controller.setText(QStringLiteral("后天下午3点复盘"));
  EXPECT_EQ(f.controller.tokens().size(), 2);
  f.enabled = false;
  f.controller.invalidateAndReparse();
  EXPECT_TRUE(f.controller.tokens().isEmpty());
  f.controller.setText(QStringLiteral("明天复盘"));
  EXPECT_EQ(f.parser->parsed.size(), 1);
  EXPECT_EQ(f.reports.size(), 1);
  EXPECT_EQ(redraws.count(), 2);

  // Back on, the same text as before is read again.
  f.enabled = true;
  f.controller.invalidateAndReparse();
  EXPECT_EQ(f.parser->parsed.size(), 2);
}

TEST(ScheduleHighlightController, WithoutAParserNothingIsRecognised) {
  HighlightFixture f;
  f.engine.get<ScheduleParserPorts>().parser.reset();
  f.controller.setText(QStringLiteral("明天开会"));
  EXPECT_TRUE(f.reports.isEmpty());
  EXPECT_EQ(f.controller.cleanedActionTitle(), "明天开会");
}

struct CleanedCase {
  const char* text;
  bool strip;
  const char* expected;
};

class CleanedActionTitle : public testing::TestWithParam<CleanedCase> {};

TEST_P(CleanedActionTitle, LeavesOutTheRecognisedWordsWhenAsked) {
  const CleanedCase& c = GetParam();
  HighlightFixture f;
  f.engine.get<SettingsManager>().aiStripDateFromTitle = c.strip;
  f.controller.setText(QString::fromUtf8(c.text));
  EXPECT_EQ(f.controller.cleanedActionTitle(), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Titles, CleanedActionTitle,
                         testing::Values(CleanedCase{"明天下午3点 开会", true, "开会"},
                                         CleanedCase{"和张三 明天 吃饭", true, "和张三 吃饭"},
                                         CleanedCase{" 明天下午3点 开会 ", false, "明天下午3点 开会"},
                                         CleanedCase{"每周 例会", true, "例会"},
                                         CleanedCase{"没有日期", true, "没有日期"}));
