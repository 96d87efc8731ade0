// The assistant's answers worked out on the device, and the small readers the
// panel's handlers share: plain functions, tested as tables.

#include "ai/panel/ai_entity_target.h"
#include "ai/panel/ai_event_stream_parser.h"
#include "ai/panel/ai_life_answers.h"
#include "ai/panel/ai_panel_texts.h"
#include "calendar/event/calendar_event.h"
#include "weather/weather_info.h"

#include <QHash>

#include <limits>

#include <gtest/gtest.h>

namespace {

QString ansText(const char* s) { return QString::fromUtf8(s); }

// A work-state table of a few marked days; the other days follow the week.
AILifeAnswers::WorkStateOf ansTable(const QHash<QString, QString>& marks) {
  return [marks](int y, int m, int d) {
    return marks.value(QStringLiteral("%1%2%3").arg(y).arg(m, 2, 10, QChar(u'0')).arg(d, 2, 10, QChar(u'0')));
  };
}

QHash<QString, QString> ansNationalDay2025() {
  QHash<QString, QString> marks = {{"20250928", ansText("班")}, {"20251011", ansText("班")}};
  for (int d = 1; d <= 8; ++d) marks.insert(QStringLiteral("202510%1").arg(d, 2, 10, QChar(u'0')), ansText("休"));
  return marks;
}

QStringList ansDates(const QList<DateTime>& dates) {
  QStringList out;
  for (const DateTime& d : dates) out << AILifeAnswers::leaveFmtDate(d);
  return out;
}

CityItem ansCity(const char* id, const char* zh, const char* en, const char* province, const char* leader) {
  CityItem c;
  c.id = QLatin1String(id);
  c.cityZh = ansText(zh);
  c.cityEn = QLatin1String(en);
  c.provinceZh = ansText(province);
  c.leaderZh = ansText(leader);
  return c;
}

}  // namespace

TEST(AiLeavePlanner, PlansAroundTheNationalDayBlock) {
  struct Row {
    DateTime hint;
    QString block;
    QStringList leave;
    int total, free;
    QString span;
  };
  const std::vector<Row> rows = {
      {DateTime::local(2025, 10, 1), ansText("10月1日(周三)~10月8日(周三)"),
       {ansText("10月9日(周四)"), ansText("10月10日(周五)"), ansText("10月11日(周六)")}, 12, 1,
       ansText("10月1日(周三)~10月12日(周日)")},
      // A working Monday: at equal distance the later rest day wins.
      {DateTime::local(2025, 9, 29), ansText("10月1日(周三)~10月8日(周三)"),
       {ansText("10月9日(周四)"), ansText("10月10日(周五)"), ansText("10月11日(周六)")}, 12, 1,
       ansText("10月1日(周三)~10月12日(周日)")},
      {DateTime::local(2025, 9, 26), ansText("9月27日(周六)~9月27日(周六)"),
       {ansText("9月28日(周日)"), ansText("9月29日(周一)"), ansText("9月30日(周二)")}, 12, 8,
       ansText("9月27日(周六)~10月8日(周三)")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.hint.toIso8601().toStdString());
    const LeavePlanBuildResult built =
        AILifeAnswers::buildLeavePlanData(row.hint, ansText("国庆节"), 5, ansTable(ansNationalDay2025()));
    ASSERT_TRUE(built.leavePlanData);
    const LeavePlanData& plan = *built.leavePlanData;
    EXPECT_EQ(AILifeAnswers::leaveFmtDate(plan.holidayStart) + u'~' + AILifeAnswers::leaveFmtDate(plan.holidayEnd),
              row.block);
    ASSERT_EQ(plan.options.size(), 1);
    const LeavePlanOption& o = plan.options.front();
    EXPECT_EQ(ansDates(o.leaveDates), row.leave);
    EXPECT_EQ(o.leaveDays, 3);
    EXPECT_EQ(o.totalDays, row.total);
    EXPECT_EQ(o.freeDays, row.free);
    EXPECT_EQ(AILifeAnswers::leaveFmtDate(o.start) + u'~' + AILifeAnswers::leaveFmtDate(o.end), row.span);
  }
  const LeavePlanData plan = *AILifeAnswers::buildLeavePlanData(DateTime::local(2025, 10, 1), ansText("国庆节"), 5,
                                                                 ansTable(ansNationalDay2025()))
                                  .leavePlanData;
  EXPECT_EQ(ansDates(plan.adjustedWorkDays), (QStringList{ansText("9月28日(周日)"), ansText("10月11日(周六)")}));
  const QString text = AILifeAnswers::leavePlanMarkdown(plan);
  EXPECT_TRUE(text.startsWith(ansText("## 🎉 国庆节 拼假攻略\n\n📅 **官方假期**：10月1日(周三) ~ 10月8日(周三)，共 **8 天**\n\n")));
  EXPECT_TRUE(text.contains(ansText("### 方案一：请假 3 天\n请 10月9日(周四)、10月10日(周五)、10月11日(周六)\n"
                                    "连休 **12 天**（10月1日(周三) ~ 10月12日(周日)），多出 **1 天**免费假\n\n")));
  EXPECT_TRUE(text.endsWith(ansText("⚠️ **调休上班提醒**\n- 9月28日(周日) 需正常上班\n- 10月11日(周六) 需正常上班\n\n")));
}

TEST(AiLeavePlanner, LongerPlansMustWinFreeDays) {
  const QHash<QString, QString> newYear = {{"20250101", ansText("休")}};
  const LeavePlanData plan =
      *AILifeAnswers::buildLeavePlanData(DateTime::local(2025, 1, 1), ansText("元旦"), 5, ansTable(newYear))
           .leavePlanData;
  EXPECT_EQ(plan.officialDays, 1);
  ASSERT_EQ(plan.options.size(), 2);
  EXPECT_EQ(ansDates(plan.options[0].leaveDates), (QStringList{ansText("1月2日(周四)"), ansText("1月3日(周五)")}));
  EXPECT_EQ(plan.options[0].totalDays, 5);
  EXPECT_EQ(plan.options[0].freeDays, 2);
  EXPECT_EQ(plan.options[1].leaveDays, 4);
  EXPECT_EQ(plan.options[1].totalDays, 9);
  EXPECT_EQ(plan.options[1].freeDays, 4);
  EXPECT_EQ(AILifeAnswers::leaveFmtDate(plan.options[1].start), ansText("12月28日(周六)"));
  EXPECT_TRUE(AILifeAnswers::leavePlanMarkdown(plan).contains(ansText("📅 **官方假期**：1月1日(周三)，共 **1 天**")));
  // No budget: no plan, and the text says so.
  const LeavePlanData none =
      *AILifeAnswers::buildLeavePlanData(DateTime::local(2025, 1, 1), ansText("元旦"), 0, ansTable(newYear))
           .leavePlanData;
  EXPECT_TRUE(none.options.isEmpty());
  EXPECT_TRUE(AILifeAnswers::leavePlanMarkdown(none).contains(ansText("> 本次节假日前后已无可拼接的免费连休日，无需特别规划请假。")));
}

// A budget past the window's work days plans as the whole window does, and ends at once.
TEST(AiLeavePlanner, ABudgetPastTheWindowPlansAsTheWholeWindow) {
  const auto plan = [](int budget) {
    return AILifeAnswers::buildLeavePlanData(DateTime::local(2025, 10, 1), ansText("国庆节"), budget,
                                             ansTable(ansNationalDay2025()));
  };
  const LeavePlanBuildResult window = plan(AILifeAnswers::kLeavePlanWindowDays);
  ASSERT_TRUE(window.leavePlanData);
  EXPECT_GT(window.leavePlanData->options.size(), 1);
  EXPECT_EQ(plan(std::numeric_limits<int>::max()).leavePlanData, window.leavePlanData);
}

TEST(AiPanelTexts, ReplyNumbersAreTruncatedAndBounded) {
  struct Row {
    Json value;
    std::optional<int> expected;
  };
  const std::vector<Row> rows = {
      {Json(7), 7},          {Json(7.9), 7},         {Json(-7.9), -7},      {Json(1e12), 100},
      {Json(-1e300), -100},  {Json(std::int64_t(1) << 40), 100},          {Json(std::uint64_t(-1)), 100},
      {Json("7"), std::nullopt}, {Json(), std::nullopt}, {Json(true), std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value.dump());
    EXPECT_EQ(AIPanelTexts::boundedInt(row.value, -100, 100), row.expected);
  }
  EXPECT_EQ(AIPanelTexts::boundedInt(Json{{"n", 1e9}}, "n", 0, 5), 5);
  EXPECT_EQ(AIPanelTexts::boundedInt(Json{{"m", 1}}, "n", 0, 5), std::nullopt);
  EXPECT_EQ(AIPanelTexts::boundedInt(Json::array({1}), "n", 0, 5), std::nullopt);
}

// Where the table has no entries around the hint date every weekend is a rest block,
// and the plan is built around the weekend nearest the hint date.
TEST(AiLeavePlanner, WithoutTableEntriesTheNearestWeekendIsTheBlock) {
  struct Row {
    DateTime hint;
    QString block;
  };
  const Row rows[] = {
      {DateTime::local(2031, 10, 1), ansText("10月4日(周六)~10月5日(周日)")},  // a Wednesday: Saturday is as near as Sunday before
      {DateTime::local(2031, 10, 4), ansText("10月4日(周六)~10月5日(周日)")},  // on the weekend itself
      {DateTime::local(2031, 10, 3), ansText("10月4日(周六)~10月5日(周日)")},  // a Friday: the day after
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.hint.toIso8601().toStdString());
    const LeavePlanBuildResult built =
        AILifeAnswers::buildLeavePlanData(row.hint, ansText("国庆节"), 5, ansTable(ansNationalDay2025()));
    ASSERT_TRUE(built.leavePlanData);
    EXPECT_FALSE(built.markdownData);
    const LeavePlanData& plan = *built.leavePlanData;
    EXPECT_EQ(AILifeAnswers::leaveFmtDate(plan.holidayStart) + u'~' + AILifeAnswers::leaveFmtDate(plan.holidayEnd),
              row.block);
    EXPECT_EQ(plan.officialDays, 2);
    EXPECT_TRUE(plan.adjustedWorkDays.isEmpty());
  }
}

TEST(AiAlmanacAnswers, ActivitiesSearchAndTexts) {
  EXPECT_EQ(AILifeAnswers::canonicalAuspiciousActivity(ansText(" 搬家 ")), ansText("入宅"));
  EXPECT_EQ(AILifeAnswers::canonicalAuspiciousActivity(ansText("婚礼")), ansText("嫁娶"));
  EXPECT_EQ(AILifeAnswers::canonicalAuspiciousActivity(ansText("安床")), ansText("安床"));
  EXPECT_EQ(AILifeAnswers::canonicalAuspiciousActivity(QStringLiteral("  ")), QString());

  // A week without a weekend, weekends only: the two lines of an empty result.
  const DateTime mon = DateTime::local(2025, 3, 3), fri = DateTime::local(2025, 3, 7);
  const QList<DateTime> none = AILifeAnswers::findAuspiciousDays(ansText("搬家"), mon, fri, true);
  EXPECT_TRUE(none.isEmpty());
  EXPECT_EQ(AILifeAnswers::auspiciousDayMarkdown(ansText("搬家"), mon, fri, none, true),
            ansText("### 2025-03-03 到 2025-03-07 宜入宅的日子\n- 已按周末筛选\n- 这段时间内没有筛到明显宜入宅的日子。\n"
                    "- 可以换一个更长的时间范围，或放宽到工作日一起看。"));
  // Over a year the days found are listed twelve at most, the rest counted.
  const QList<DateTime> found =
      AILifeAnswers::findAuspiciousDays(ansText("嫁娶"), DateTime::local(2025, 1, 1), DateTime::local(2025, 12, 31), false);
  ASSERT_GT(found.size(), 13);
  const QString list = AILifeAnswers::auspiciousDayMarkdown(ansText("嫁娶"), DateTime::local(2025, 1, 1),
                                                            DateTime::local(2025, 12, 31), found, false);
  EXPECT_EQ(list.count(QStringLiteral("\n- 2025-")), 12);
  EXPECT_TRUE(list.endsWith(ansText("- 其余 ") + QString::number(found.size() - 12) + ansText(" 天可继续缩小范围后再查。")));
  EXPECT_TRUE(list.contains(ansText(" · 农历")));

  const QString almanac = AILifeAnswers::almanacMarkdown(DateTime::local(2025, 3, 10), ansText("搬家"));
  const QStringList lines = almanac.split(u'\n');
  ASSERT_GE(lines.size(), 8);
  EXPECT_EQ(lines[0], ansText("### 2025-03-10 周一 老黄历"));
  EXPECT_TRUE(lines[1].startsWith(ansText("- 农历：")));
  EXPECT_TRUE(lines[2].startsWith(ansText("- 干支：乙巳年 ")));
  EXPECT_TRUE(lines[3].startsWith(ansText("- 值神：")) && lines[3].endsWith(ansText("日")));
  EXPECT_TRUE(lines[4].startsWith(ansText("- 宜：")));
  EXPECT_TRUE(lines[5].startsWith(ansText("- 忌：")));
  EXPECT_TRUE(lines[6].isEmpty());
  EXPECT_TRUE(lines[7].contains(ansText("入宅")));
}

TEST(AiWeatherAnswers, CityNamesNormaliseByOneSuffix) {
  const std::vector<std::pair<const char*, const char*>> rows = {
      {"北京天气", "北京"},     {"北京市", "北京"},          {" 上海 市 ", "上海"}, {"广州", "广州"},
      {"广州市", "广州"},       {"香港特别行政区", "香港"},  {"内蒙古自治区", "内蒙古"},
      {"延边朝鲜族自治州", "延边朝鲜族"}, {"沙市", "沙市"}, {"浦东新区", "浦东新"}, {"Shanghai", "shanghai"},
      {"苏州市区", "苏州市"},
  };
  for (const auto& [in, out] : rows)
    EXPECT_EQ(AILifeAnswers::normalizeWeatherCityToken(ansText(in)), ansText(out)) << in;

  const CityItem beijing = ansCity("101010100", "北京", "Beijing", "北京", "北京");
  const CityItem harbin = ansCity("101050101", "哈尔滨", "Harbin", "黑龙江", "哈尔滨");
  const CityItem shanghai = ansCity("101020100", "上海", "Shanghai", "上海", "上海");
  const CityItem guangzhou = ansCity("101280101", "广州", "Guangzhou", "广东", "广州");
  const CityItem guangan = ansCity("101270801", "广安", "Guangan", "四川", "广安");
  EXPECT_EQ(AILifeAnswers::cityMatchScore(beijing, ansText("北京天气")), 100);
  EXPECT_EQ(AILifeAnswers::cityMatchScore(harbin, ansText("哈尔")), 80);
  EXPECT_EQ(AILifeAnswers::cityMatchScore(beijing, ansText("去北京玩")), 60);
  EXPECT_EQ(AILifeAnswers::cityMatchScore(shanghai, QStringLiteral("Shanghai")), 80);
  // 广州 keeps its 州: it is never taken for 广安.
  EXPECT_EQ(AILifeAnswers::cityMatchScore(guangan, ansText("广州")), -1);
  EXPECT_EQ(AILifeAnswers::pickBestCityMatch(ansText("广州"), {guangan, guangzhou})->id, guangzhou.id);

  // The saved cities are searched first: any match among them wins, even one of 60 over a
  // catalogue city of 100; the catalogue answers only when no saved city matches.
  const CityItem savedNear = ansCity("saved-1", "北京大兴", "", "", "");
  const CityItem savedContaining = ansCity("saved-2", "去北京玩", "", "", "");
  const struct {
    const char* query;
    QList<CityItem> saved;
    QList<CityItem> catalogue;
    std::optional<QString> winner;
    bool savedDecides;
  } cases[] = {
      {"北京", {savedNear}, {beijing}, savedNear.id, true},            // 80 beats the catalogue's 100
      {"北京", {savedContaining}, {beijing}, savedContaining.id, true},  // so does 60
      {"上海", {savedNear}, {shanghai}, shanghai.id, false},            // no saved match: the catalogue
      {"上海", {}, {shanghai}, shanghai.id, false},
      {"上海", {shanghai}, {}, shanghai.id, true},
      {"广州", {guangan}, {guangzhou}, guangzhou.id, false},           // 广安 is no match for 广州
      {"  ", {shanghai}, {beijing}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto city = AILifeAnswers::resolveCity(ansText(c.query), c.saved, c.catalogue);
    EXPECT_EQ(city ? std::optional(city->id) : std::nullopt, c.winner) << c.query;
    EXPECT_EQ(AILifeAnswers::savedCityDecides(ansText(c.query), c.saved), c.savedDecides) << c.query;
  }
}

TEST(AiWeatherAnswers, WishesJudgedLocally) {
  const auto day = [](const char* wea) {
    WeatherDay d;
    d.wea = ansText(wea);
    return d;
  };
  const std::vector<std::tuple<const char*, const char*, bool>> rows = {
      {"小雨", "不下雨", false}, {"多云", "晴天", false},  {"阴", "适合户外", true},   {"多云转晴", "多云", true},
      {"晴", "出太阳", true},    {"小雪", "不下雪", false}, {"雾", "好天气", false}, {"阴", "的天气", true},
  };
  for (const auto& [wea, wish, met] : rows)
    EXPECT_EQ(AILifeAnswers::evaluateWeatherCondition(day(wea), ansText(wish)), met) << wea << " / " << wish;
  WeatherDay both = day("小雨");
  both.weaDay = ansText("晴");
  EXPECT_TRUE(AILifeAnswers::evaluateWeatherCondition(both, ansText("不下雨")));  // the daytime weather counts
}

TEST(AiPanelTexts, InlineContentAndTheLastAnswer) {
  const std::vector<std::pair<const char*, std::optional<const char*>>> rows = {
      {"帮我提取待办：周五前交报告", "周五前交报告"},
      {"帮我提取待办:交报告", "交报告"},
      {"帮我提取待办：", std::nullopt},
      {"明天9:30开会", std::nullopt},                        // a clock time is no separator
      {"明天9:30开会: 带电脑", "带电脑"},
      {"帮我整理\n第一条\n第二条", "第一条\n第二条"},
      {"提取「甲」和「乙」", "甲」和「乙"},
      {"提取“周报”", "周报"},
  };
  for (const auto& [in, out] : rows) {
    const std::optional<QString> got = AIPanelTexts::extractInlineAiTextContent(ansText(in));
    if (out) EXPECT_EQ(got.value_or(QStringLiteral("<none>")), ansText(*out)) << in;
    else EXPECT_FALSE(got) << in;
  }

  const auto message = [](MessageType type, const QString& text, const Json& extra = Json()) {
    return std::make_shared<AIChatMessage>(AIChatMessage{1, type, text, false, false, extra, DateTime()});
  };
  const QString long2500(2500, u'长');
  QList<AIChatMessagePtr> chat = {message(MessageType::markdown, {}, Json{{"markdownData", long2500.toStdString()}}),
                                  message(MessageType::text, ansText("十个字的短回答好的吗"))};
  EXPECT_EQ(AIPanelTexts::findLastAiResponseContent(chat).value_or(QString()).size(), 2000);
  chat.append(message(MessageType::todoList, {}, Json{{"todos", Json::array({Json{{"title", "写周报"}}, Json{{"title", "订票"}}})}}));
  EXPECT_EQ(AIPanelTexts::findLastAiResponseContent(chat).value_or(QString()), ansText("- 写周报\n- 订票"));

  EXPECT_EQ(AIPanelTexts::memoryPreview(ansText("  早上\n\n 开会 ")), ansText("早上 开会"));
  EXPECT_EQ(AIPanelTexts::memoryPreview(QString(300, u'字')), QString(220, u'字') + QStringLiteral("..."));
  EXPECT_FALSE(AIPanelTexts::lifeQueryActionHint({QStringLiteral("chat"), QStringLiteral("manage_note")}));
  EXPECT_EQ(AIPanelTexts::lifeQueryActionHint({QStringLiteral("query_weather"), QStringLiteral("chat"),
                                               QStringLiteral("query_almanac")})
                .value_or(QString())
                .count(u'\n'),
            2);
}

TEST(AiPanelTexts, DatesOfTheService) {
  EXPECT_EQ(AIPanelTexts::parseYmd(QStringLiteral(" 2025-10-01 ")), DateTime::local(2025, 10, 1));
  EXPECT_FALSE(AIPanelTexts::parseYmd(QStringLiteral("2025/10/01")));
  EXPECT_EQ(AIPanelTexts::parseYmd(QStringLiteral("2025-10-01 08:30")), DateTime::local(2025, 10, 1, 8, 30));
  EXPECT_FALSE(AIPanelTexts::parseYmd(QString()));
  EXPECT_EQ(AIPanelTexts::formatYmd(DateTime::local(987, 3, 7)), QStringLiteral("0987-03-07"));
  EXPECT_EQ(AIPanelTexts::formatMd(DateTime::local(2025, 3, 7, 8, 5)), ansText("3月7日 08:05"));
}

TEST(AiEntityTarget, EditDomains) {
  const Json noteQuery = Json::array({Json{{"entity_type", "query_result"}, {"payload", Json{{"target_entity_type", "note"}}}}});
  const Json eventMade = Json::array({Json{{"entity_type", "calendar_event"}, {"id", "e1"}}});
  const std::vector<std::tuple<const char*, const char*, Json, std::optional<const char*>>> rows = {
      {"create_note", "帮我记个便签：明天买菜", Json::array(), std::nullopt},
      {"chat", "把那条便签删掉", Json::array(), "note"},
      {"update", "把会议改到三点", Json::array(), "calendar"},
      {"update", "把体重记录改成60", Json::array(), "record"},
      {"update", "把明天的课程调到周五", Json::array(), "course"},
      {"update", "明天的课调到周五", Json::array(), std::nullopt},
      {"update", "把便签里的会议改一下", Json::array(), "note"},
      {"delete", "删掉第二个", noteQuery, "note"},
      {"delete", "删掉第二个", eventMade, std::nullopt},
      {"manage_record", "随便", Json::array(), "record"},
  };
  for (const auto& [action, input, recent, domain] : rows) {
    const std::optional<QString> got = AIEntityTarget::mutationDomain(QLatin1String(action), ansText(input), recent);
    if (domain) EXPECT_EQ(got.value_or(QStringLiteral("<none>")), QLatin1String(*domain)) << input;
    else EXPECT_FALSE(got) << input << " gave " << got->toStdString();
  }

  CalendarEvent item;
  item.title = ansText("开会");
  item.start = DateTime::local(2025, 3, 14, 15, 30);
  item.end = DateTime::local(2025, 3, 14, 15, 30);
  EXPECT_EQ(AIEventMutation::validate(item, Json{{"start", "tomorrow"}}).value_or(QString()),
            ansText("AI 返回了无效的start 日期，原事项未修改。"));
  EXPECT_FALSE(AIEventMutation::validate(item, Json{{"end", nullptr}}));
  item.end = DateTime::local(2025, 3, 14, 15, 29);
  EXPECT_EQ(AIEventMutation::validate(item, Json::object()).value_or(QString()), ansText("事项标题或起止时间无效，原事项未修改。"));
}

// Detaching one occurrence excludes its calendar day once, through the series' own exclusion.
TEST(AiEntityTarget, DetachingAnOccurrenceExcludesItsDayOnce) {
  CalendarEvent master;
  master.title = ansText("周会");
  master.start = DateTime::local(2025, 3, 7, 15, 30);
  master.end = DateTime::local(2025, 3, 7, 16, 30);
  master.recurrence = EventRecurrence(FrequencyType::weekly);
  CalendarEvent replacement = master;
  replacement.recurrence = std::nullopt;
  const auto once = AIEventMutation::seriesExcludingInstance(master, DateTime::local(2025, 3, 14, 15, 30), replacement);
  ASSERT_TRUE(once.master);
  ASSERT_TRUE(once.master->exDates);
  ASSERT_EQ(once.master->exDates->size(), 1);
  EXPECT_TRUE(once.master->exDates->front().isSameDate(DateTime::local(2025, 3, 14)));
  EXPECT_FALSE(master.exDates);  // the master itself stays
  const auto twice = AIEventMutation::seriesExcludingInstance(*once.master, DateTime::local(2025, 3, 14, 9, 0), replacement);
  EXPECT_EQ(twice.master->exDates->size(), 1);
  replacement.title = QStringLiteral(" ");
  EXPECT_TRUE(AIEventMutation::seriesExcludingInstance(master, DateTime::local(2025, 3, 14), replacement).error);
}

// The events of a streamed reply, read once per chunk whatever the cut.
TEST(AiEventStreamParser, ReadsEachCompleteObjectOnce) {
  const QString reply = ansText(R"({"events":[{"title":"开会","start":"2025-03-08T14:00:00"},{"title":"开会","start":"2025-03-08T14:00:00"},)"
                                R"({"title":"带{括号}","note":"]"},{"title":"看牙"}],"todos":[{"title":"x"}]})");
  for (int cut = 1; cut <= 7; ++cut) {
    AiEventStreamParser parser;
    for (qsizetype at = 0; at < reply.size(); at += cut) parser.feed(reply.mid(at, cut));
    ASSERT_EQ(parser.events().size(), 3u) << cut;  // the repeated object once
    EXPECT_EQ(json::getString(parser.events()[2], "title"), ansText("看牙"));
    EXPECT_EQ(parser.buffer(), reply);
  }
  AiEventStreamParser many;
  QString big = QStringLiteral("{\"events\":[");
  for (int i = 0; i < 250; ++i) big += QStringLiteral("{\"title\":\"e%1\"},").arg(i);
  big += QStringLiteral("{}]}");
  many.feed(big);
  EXPECT_EQ(many.events().size(), 201u);
}
