// The title field's reader over the real phrase parser, with the engine's
// clock pinned to a Wednesday: when it parses, what it reports, the words it
// keeps for colouring and the title left for saving.

#include "engine/clock.h"
#include "engine/engine.h"
#include "entry_editor/schedule_highlight_controller.h"
#include "settings/settings_manager.h"

#include "support/text.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

struct Report {
  QString text;
  ParsedSchedule schedule;
  QList<HighlightToken> tokens;
};

struct ControllerFixture {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(DateTime::local(2025, 11, 12, 10, 0).microsecondsSinceEpoch());
  Engine engine{Engine::Options{.dataDir = dir.path(), .clock = clock}};
  QList<Report> reports;
  std::function<void(const QString&)> duringReport;
  ScheduleHighlightController controller{
      engine,
      [this](const QString& text, const ParsedSchedule& s, const QList<HighlightToken>& t) {
        reports << Report{text, s, t};
        if (duringReport) duringReport(text);
      }};

  QStringList reportedTexts() const {
    QStringList out;
    for (const Report& r : reports) out << r.text;
    return out;
  }
};

HighlightToken datetimeToken(int start, int end) { return {start, end, HighlightType::datetime}; }

}  // namespace

TEST(ScheduleHighlightController, TypingParsesEachNewTextOnce) {
  ControllerFixture f;
  const QString title = q("明天下午3点开会");
  QStringList typed;
  for (int n = 1; n <= title.size(); ++n) {
    const QString text = title.left(n);
    f.controller.setText(text);
    f.controller.setText(text);  // a repeated notice of the same text
    typed << text;
  }
  EXPECT_EQ(f.reportedTexts(), typed);
  // 「明」 alone is nothing yet; from 「明天」 on the start is set.
  EXPECT_FALSE(f.reports[0].schedule.start);
  EXPECT_EQ(f.reports[1].schedule.start, DateTime::local(2025, 11, 13));
  const Report& last = f.reports.last();
  EXPECT_EQ(last.schedule.start, DateTime::local(2025, 11, 13, 15));
  EXPECT_EQ(last.schedule.end, DateTime::local(2025, 11, 13, 16));
  EXPECT_EQ(last.tokens, (QList<HighlightToken>{datetimeToken(0, 2), datetimeToken(2, 6)}));
  EXPECT_EQ(f.controller.tokens(), last.tokens);
  EXPECT_EQ(f.controller.cleanedActionTitle(), q("开会"));
}

TEST(ScheduleHighlightController, MovingTheCursorCallsNothing) {
  ControllerFixture f;
  f.controller.setText(q("明天开会"));
  QSignalSpy redraws(&f.controller, &ScheduleHighlightController::tokensChanged);
  for (int caret : {0, 1, 2}) f.controller.setValue(TitleFieldValue{q("明天开会"), caret, caret, -1, -1});
  f.controller.setValue(TitleFieldValue{q("明天开会"), 0, 4, -1, -1});
  EXPECT_EQ(f.reports.size(), 1);
  EXPECT_EQ(redraws.count(), 0);
}

TEST(ScheduleHighlightController, ComposingParsesNothingAndOnlyCutsTheWords) {
  ControllerFixture f;
  f.controller.setText(q("明天下午3点"));
  ASSERT_EQ(f.controller.tokens(), (QList<HighlightToken>{datetimeToken(0, 2), datetimeToken(2, 6)}));
  // An input method composes 「xiawu」 after 「明天」, replacing the rest.
  for (const char* pinyin : {"x", "xia", "xiawu"}) {
    const QString text = q("明天") + q(pinyin);
    f.controller.setValue(TitleFieldValue{text, int(text.size()), int(text.size()), 2, int(text.size())});
  }
  EXPECT_EQ(f.reports.size(), 1);
  // 「下午3点」 reached past 「明天x」: cut to its end, and never grown back.
  EXPECT_EQ(f.controller.tokens(), (QList<HighlightToken>{datetimeToken(0, 2), datetimeToken(2, 3)}));
  // A word that then starts at the end is dropped.
  f.controller.setValue(TitleFieldValue{q("明天"), 2, 2, 2, 2});
  EXPECT_EQ(f.controller.tokens(), (QList<HighlightToken>{datetimeToken(0, 2)}));
  EXPECT_EQ(f.reports.size(), 1);

  // The committed text is parsed by the change that ends the composition.
  f.controller.setText(q("明天下午"));
  ASSERT_EQ(f.reports.size(), 2);
  EXPECT_EQ(f.reports.last().schedule.start, DateTime::local(2025, 11, 13, 15));
}

TEST(ScheduleHighlightController, ClearingReportsAnEmptySchedule) {
  ControllerFixture f;
  f.controller.setText(q("明天开会"));
  f.controller.setText(QString());
  ASSERT_EQ(f.reports.size(), 2);
  EXPECT_EQ(f.reports.last().text, QString());
  EXPECT_EQ(f.reports.last().schedule, ParsedSchedule{});
  EXPECT_TRUE(f.controller.tokens().isEmpty());
  // An unrecognised text is reported too.
  f.controller.setText(q("开会"));
  ASSERT_EQ(f.reports.size(), 3);
  EXPECT_EQ(f.reports.last().schedule, ParsedSchedule{});
}

TEST(ScheduleHighlightController, OffNothingIsColouredOrReported) {
  ControllerFixture f;
  f.controller.setText(q("明天开会"));
  ASSERT_EQ(f.controller.tokens().size(), 1);
  f.engine.get<SettingsManager>().set(Setting::aiSmartDateParseEnabled, false);
  f.controller.setText(q(" 后天下午3点复盘 "));
  EXPECT_TRUE(f.controller.tokens().isEmpty());
  EXPECT_EQ(f.reports.size(), 1);
  EXPECT_EQ(f.controller.lastParsedText(), q(" 后天下午3点复盘 "));
  EXPECT_EQ(f.controller.cleanedActionTitle(), q("后天下午3点复盘"));

  // Back on, the text is read again at once when asked.
  f.engine.get<SettingsManager>().set(Setting::aiSmartDateParseEnabled, true);
  f.controller.invalidateAndReparse();
  ASSERT_EQ(f.reports.size(), 2);
  EXPECT_EQ(f.reports.last().schedule.start, DateTime::local(2025, 11, 14, 15));
  EXPECT_EQ(f.controller.cleanedActionTitle(), q("复盘"));
}

TEST(ScheduleHighlightController, WithoutStrippingTheTitleKeepsItsDateWords) {
  ControllerFixture f;
  f.engine.get<SettingsManager>().set(Setting::aiStripDateFromTitle, false);
  f.controller.setText(q(" 明天下午3点 开会 "));
  EXPECT_EQ(f.controller.tokens().size(), 2);
  EXPECT_EQ(f.controller.cleanedActionTitle(), q("明天下午3点 开会"));
}

TEST(ScheduleHighlightController, TextSetWithoutParsingWaitsForAnEdit) {
  ControllerFixture f;
  f.controller.setText(q("明天开会"));
  QSignalSpy replaced(&f.controller, &ScheduleHighlightController::valueReplaced);
  f.controller.setTextWithoutParsing(q("每周一例会"), 0, 5);
  EXPECT_EQ(replaced.count(), 1);
  EXPECT_EQ(f.controller.text(), q("每周一例会"));
  EXPECT_EQ(f.controller.value().selectionExtent, 5);
  EXPECT_TRUE(f.controller.tokens().isEmpty());
  EXPECT_EQ(f.controller.lastParsedText(), q("每周一例会"));
  EXPECT_FALSE(f.controller.isParsing());
  f.controller.setValue(TitleFieldValue{q("每周一例会"), 5, 5, -1, -1});
  EXPECT_EQ(f.reports.size(), 1);
  f.controller.setText(q("每周一例会!"));
  ASSERT_EQ(f.reports.size(), 2);
  EXPECT_EQ(f.controller.tokens(), (QList<HighlightToken>{{0, 3, HighlightType::recurrence}}));
}

TEST(ScheduleHighlightController, TheInitialTextWaitsForTheFirstChange) {
  ControllerFixture f;
  QList<ParsedSchedule> seen;
  ScheduleHighlightController c(
      f.engine, [&](const QString&, const ParsedSchedule& s, const QList<HighlightToken>&) { seen << s; },
      q("明天开会"));
  EXPECT_EQ(c.text(), q("明天开会"));
  EXPECT_TRUE(c.tokens().isEmpty());
  EXPECT_TRUE(seen.isEmpty());
  c.invalidateAndReparse();
  ASSERT_EQ(seen.size(), 1);
  EXPECT_EQ(seen[0].start, DateTime::local(2025, 11, 13));
}

// A change made by the owner from inside its callback is not parsed then.
TEST(ScheduleHighlightController, AChangeInsideTheCallbackIsNotParsed) {
  ControllerFixture f;
  f.duringReport = [&](const QString& text) {
    if (text == q("明天开会")) f.controller.setText(q("明天开会 后天"));
  };
  f.controller.setText(q("明天开会"));
  EXPECT_EQ(f.reportedTexts(), QStringList{q("明天开会")});
  EXPECT_FALSE(f.controller.isParsing());
  EXPECT_EQ(f.controller.text(), q("明天开会 后天"));
  // The next change reads it.
  f.controller.setText(q("明天开会 后天!"));
  EXPECT_EQ(f.reports.size(), 2);
}

// The shared setting decides on every change: an editor's switch sets it and
// asks for a new reading.
TEST(ScheduleHighlightController, TheSharedSettingDecidesOnEveryChange) {
  ControllerFixture f;
  auto& settings = f.engine.get<SettingsManager>();
  settings.set(Setting::aiSmartDateParseEnabled, false);
  f.controller.setText(q("明天开会"));
  EXPECT_TRUE(f.reports.isEmpty());
  settings.set(Setting::aiSmartDateParseEnabled, true);
  f.controller.invalidateAndReparse();
  ASSERT_EQ(f.reports.size(), 1);
  EXPECT_EQ(f.controller.tokens().size(), 1);
  settings.set(Setting::aiSmartDateParseEnabled, false);
  f.controller.setText(q("明天开会吧"));
  EXPECT_EQ(f.reports.size(), 1);
  EXPECT_TRUE(f.controller.tokens().isEmpty());
}
