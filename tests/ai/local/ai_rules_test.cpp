#include "ai/local/ai_create_fallbacks.h"
#include "ai/local/ai_holiday_resolver.h"
#include "ai/local/ai_local_intent_matcher.h"
#include "ai/local/content_detection_manager.h"
#include "ai/service/ai_context_policy.h"
#include "ai/service/ai_prompt_budget.h"
#include "ai/service/ai_service.h"
#include "calendar/event/todo_item.h"
#include "calendar/holiday/holiday_item.h"
#include "engine/engine.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QString rulesText(const char* s) { return QString::fromUtf8(s); }

}  // namespace

TEST(AIContextPolicy, ExplicitReferences) {
  struct Row {
    const char* text;
    bool refers;
  };
  const Row rows[] = {
      {"劳动节呢", true},        {"那明天呢？", true},      {"你呢还有什么", false},    {"这个月有什么安排", false},
      {"这个会议改到周五", true}, {"2", true},               {"12", false},             {"10点吧", true},
      {"十点吧", false},          {"2025-05-01", true},      {"第三节", true},          {"选第二个", true},
      {"不对，我问的是中秋", true}, {"明天开会", false},      {"那个学期的课", false},    {"", false},
      {"把它删掉", true},         {"继续", true},            {"帮我安排下周的健身", false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(AIContextPolicy::_containsExplicitReference(rulesText(r.text)), r.refers) << r.text;
}

TEST(AIContextPolicy, WhatGoesAlong) {
  const Json history = Json::array({Json{{"role", "user"}, {"content", "明天有什么"}}});
  struct Row {
    const char* name;
    const char* action;
    Json history;
    const char* query;
    Json intent;
    bool conversation;
  };
  const QList<Row> rows = {
      {"weather, new request", "query_weather", history, "上海天气", Json::object(), false},
      {"weather, a reference", "query_weather", history, "那明天呢", Json::object(), true},
      {"weather, a context time", "query_weather", history, "上海天气", Json{{"context_time", 5}}, true},
      {"chat always", "chat", history, "讲个笑话", Json::object(), true},
      {"blank query", "chat", history, "   ", Json::object(), false},
      {"no history", "chat", Json::array(), "讲个笑话", Json::object(), false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(AIContextPolicy::shouldAttachConversationContext(r.action, r.history, rulesText(r.query), r.intent),
              r.conversation)
        << r.name;
  const DateTime day = DateTime::local(2025, 3, 1);
  EXPECT_TRUE(AIContextPolicy::shouldAttachEntitySummary("intention_routing", std::nullopt, rulesText("那周五呢"), std::nullopt, {}));
  EXPECT_FALSE(AIContextPolicy::shouldAttachEntitySummary("intention_routing", std::nullopt, rulesText("周五开会"), std::nullopt, {}));
  EXPECT_FALSE(AIContextPolicy::shouldAttachEntitySummary("create_note", std::nullopt, rulesText("把它记下"), std::nullopt, {}));
  EXPECT_TRUE(AIContextPolicy::shouldAttachEntitySummary("create_note", day, rulesText("x"), day, {}));
  for (const auto& [value, read] : std::vector<std::pair<Json, qint64>>{
           {Json("15"), 15}, {Json(15.9), 15}, {Json("abc"), 0}, {Json(), 0}, {Json(-3), -3}, {Json(" 7 "), 7}})
    EXPECT_EQ(AIContextPolicy::_readInt(value), read) << value.dump();
  EXPECT_TRUE(AIContextPolicy::shouldAttachEntitySummary("create_note", std::nullopt, {}, std::nullopt,
                                                         Json{{"context_time", "15"}}));
  EXPECT_FALSE(AIContextPolicy::shouldEmitContextRule(Json::array(), rulesText("   ")));
  EXPECT_TRUE(AIContextPolicy::shouldEmitContextRule(history, {}));
}

TEST(AIPromptBudget, ItemsAndCoursePayloads) {
  Json ten = Json::array();
  for (int i = 0; i < 10; ++i) ten.push_back(Json{{"id", i}});
  const Json eight = AIPromptBudget::items(ten, {48000, 8, 4000});
  EXPECT_EQ(eight["items"].size(), 8u);
  EXPECT_EQ(eight["omitted_count"], 2);

  // A too large item is left out; a smaller one after it still fits.
  const Json big = Json{{"t", std::string(200, 'x')}};
  const Json budget = AIPromptBudget::items(Json::array({big, Json{{"id", 1}}}), {100, 100, 4000});
  EXPECT_EQ(budget["items"], (Json::array({Json{{"id", 1}}})));
  EXPECT_EQ(budget["omitted_count"], 1);

  // A text of the limit stays whole; one more is cut and named; "content" never goes.
  const Json cut = AIPromptBudget::items(
      Json::array({Json{{"a", "1234"}, {"content", "<p>x</p>"}}, Json{{"a", "12345"}, {"b", "ok"}}}), {48000, 100, 4});
  EXPECT_EQ(cut["items"][0], (Json{{"a", "1234"}}));
  EXPECT_EQ(cut["items"][1], Json::parse(R"({"a":"1234","b":"ok","truncated_fields":["a"]})"));
  // Sizes count UTF-8 bytes: the brackets, each item and a separator.
  const Json cjk = Json{{"t", "周报"}};
  const qsizetype exact = 2 + AIPromptBudget::jsonBytes(cjk) + 1;
  EXPECT_EQ(AIPromptBudget::items(Json::array({cjk}), {exact, 100, 4000})["items"].size(), 1u);
  EXPECT_EQ(AIPromptBudget::items(Json::array({cjk}), {exact - 1, 100, 4000})["items"].size(), 0u);
  EXPECT_EQ(AIPromptBudget::items(Json::array()), Json::parse(R"({"items":[],"omitted_count":0})"));

  const Json sections = Json::parse(R"({"timetables":[{"id":"t1"}],"note":"x","courses":[1,2]})");
  EXPECT_EQ(AIPromptBudget::coursePayload(sections, 200),
            Json::parse(R"({"omitted_counts":{"timetables":1,"note":1,"courses":1}})"));
  EXPECT_EQ(AIPromptBudget::coursePayload(sections), Json::parse(R"({"timetables":[{"id":"t1"}],"note":"x","courses":[]})"));
  const Json large = Json{{"blob", std::string(400, 'y')}, {"small", "z"}};
  const Json kept = AIPromptBudget::coursePayload(large, 400);
  EXPECT_EQ(kept, Json::parse(R"({"small":"z","omitted_counts":{"blob":1}})"));
}

TEST(AILocalIntentMatcher, RecognisesShortRequests) {
  struct Row {
    const char* text;
    const char* action;  // nullptr: none
  };
  const Row rows[] = {
      {"现在 几点", "get_local_time"},
      {"删除明天的会议", nullptr},
      {"删除周三的课程", "manage_course"},
      {"删除周三的课", nullptr},
      {"明天天气怎么样", "query_weather"},
      {"如果明天下雨就提醒我带伞", nullptr},
      {"下周哪天适合搬家", "query_auspicious_day"},
      {"今天黄历", "query_almanac"},
      {"帮我记一下明天下午3点开会", nullptr},
      {"帮我记一下周末要买的东西", "create_note"},
      {"关于课程安排调整的通知，请各位同学留意", "query_course"},
      {"关于课程安排调整的通知，请各位同学留意2025年3月5日", nullptr},
      {"刚才那个改到明天", nullptr},
      {"今天农历几号", "solar_to_lunar"},
      {"农历转公历", "lunar_to_solar"},
      {"国庆调休哪天补班", "list_special_workdays"},
      {"春节放假几天", "list_special_workdays"},
      {"五一怎么请假最划算", "plan_leave"},
      {"第3节是什么课", "query_course"},
      {"添加一节课程", "manage_course"},
      {"提醒我开会并且记录一下", nullptr},
  };
  for (const Row& r : rows) {
    const std::optional<Json> intent = AILocalIntentMatcher::match(rulesText(r.text));
    if (!r.action) {
      EXPECT_FALSE(intent) << r.text << " -> " << (intent ? intent->dump() : "");
      continue;
    }
    ASSERT_TRUE(intent) << r.text;
    EXPECT_EQ(json::getString(*intent, "action"), rulesText(r.action)) << r.text;
    EXPECT_EQ((*intent)["need_data"], QString::fromUtf8(r.action).endsWith(QLatin1String("course"))) << r.text;
  }
  // Length: 80 characters without white space pass, 81 do not.
  EXPECT_TRUE(AILocalIntentMatcher::match(QString(76, u'字') + rulesText("明天天气")));
  EXPECT_FALSE(AILocalIntentMatcher::match(QString(77, u'字') + rulesText("明天天气")));
  EXPECT_TRUE(AILocalIntentMatcher::hasSpecificTimePattern(rulesText("下午3点")));
  EXPECT_TRUE(AILocalIntentMatcher::hasSpecificTimePattern(rulesText("10:30")));
  EXPECT_FALSE(AILocalIntentMatcher::hasSpecificTimePattern(rulesText("下午三点")));
}

TEST(AISafetyGuard, RefusesRestrictedTopicsOnly) {
  AISafetyGuard::Policy policy = AISafetyGuard::Policy::shipped();
  EXPECT_EQ(policy.topicWords.size(), 29);
  // The release's list: sixteen full names, each refused anywhere in a request, blanks and all.
  ASSERT_EQ(policy.restrictedNames.size(), 16);
  EXPECT_EQ(QSet<QString>(policy.restrictedNames.cbegin(), policy.restrictedNames.cend()).size(), 16);
  for (const QString& name : policy.restrictedNames) {
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\p{Han}{2,4}$")).match(name).hasMatch()) << name.toStdString();
    QString spaced = name;
    spaced.insert(1, u' ');
    EXPECT_TRUE(AISafetyGuard::containsRestrictedTopic(rulesText("帮我查查") + spaced + rulesText("的新闻"), policy))
        << name.toStdString();
  }
  policy.restrictedNames = {rulesText("甲乙丙"), rulesText("丁戊己")};  // placeholders
  struct Row {
    const char* text;
    bool refused;
  };
  const Row rows[] = {
      {"NSFW", true},          {"看 A片", true},         {"帮我找个赌博网站", true},  {"", false},
      {"明天开会", false},      {"请甲乙丙来开会", true},  {"丁 戊 己", true},
      // Everyday phrases that hide a topic word.
      {"记得下注意事项", false}, {"防诈骗讲座", false},    {"反诈骗宣传", false},       {"班委选举安排", false},
      {"帮我看看选举结果", true}, {"下注", true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(AISafetyGuard::containsRestrictedTopic(rulesText(r.text), policy), r.refused) << r.text;
    EXPECT_EQ(AISafetyGuard::buildBlockedReply(rulesText(r.text), policy).has_value(), r.refused) << r.text;
  }
  EXPECT_TRUE(AISafetyGuard::buildBlockedReply(rulesText("casino"))->startsWith(rulesText("抱歉，我只能协助Oruvelia相关事项")));
}

TEST(AIHolidayResolver, NamesAndFollowUps) {
  const auto history = [](std::initializer_list<const char*> users) {
    Json h = Json::array();
    for (const char* u : users) {
      h.push_back(Json{{"role", "user"}, {"content", QString::fromUtf8(u)}});
      h.push_back(Json{{"role", "assistant"}, {"content", "好的"}});
    }
    return h;
  };
  struct Row {
    const char* question;
    Json history;
    const char* rewritten;
  };
  const QList<Row> rows = {
      {"那五一呢？", history({"2026年国庆节是哪天"}), "2026年劳动节的日期"},
      {"端午呢", history({"明年春节怎么请假最多请3天"}), "明年端午节的请假攻略，最多请3天"},
      {"五一国际劳动节呢", history({"国庆节是哪天"}), "劳动节的日期"},
      {"五一去哪玩", history({"国庆节是哪天"}), "五一去哪玩"},
      {"中秋呢", history({"国庆节是哪天", "帮我建个会议"}), "中秋呢"},
      {"中秋呢", history({"今年国庆节是哪天", "国庆节放假吗"}), "今年中秋节的日期"},
      {"中秋呢", Json::array(), "中秋呢"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(AIHolidayResolver::resolveFollowup(rulesText(r.question), r.history), rulesText(r.rewritten)) << r.question;

  const auto holiday = [](const char* name, const char* shortName) {
    HolidayItem h;
    h.name = QString::fromUtf8(name);
    h.shortName = QString::fromUtf8(shortName);
    return h;
  };
  const QList<HolidayItem> table = {holiday("劳动节", "五一"), holiday("七夕情人节", ""), holiday("七夕节", ""),
                                    holiday("国庆节", "")};
  EXPECT_EQ(AIHolidayResolver::match(rulesText("五一"), table), 0);
  EXPECT_EQ(AIHolidayResolver::match(rulesText(" 国庆 "), table), 3);
  EXPECT_EQ(AIHolidayResolver::match(rulesText("七夕"), table), std::nullopt);  // two partial matches
  EXPECT_EQ(AIHolidayResolver::match(rulesText("情人"), table), 1);
  EXPECT_EQ(AIHolidayResolver::match(rulesText("节"), table), std::nullopt);
  EXPECT_EQ(AIHolidayResolver::canonical(rulesText(" 十一 ")), rulesText("国庆节"));
}

TEST(AICreateFallbacks, QuickTodosAndDeadlineNotices) {
  struct TodoRow {
    const char* text;
    const char* title;  // nullptr: none
  };
  const TodoRow todos[] = {
      {"优化导出对齐，补充单元测试。", "优化导出对齐，补充单元测试"},
      {"修复导出按钮的对齐问题", "修复导出按钮的对齐问题"},
      {"明天优化导出对齐", nullptr},
      {"你好", nullptr},
      {"谢谢", nullptr},
      {"为什么导出失败", nullptr},
      {"买牛奶", nullptr},
      {"买牛奶、面包", "买牛奶、面包"},
  };
  for (const TodoRow& r : todos) {
    const std::optional<TodoItem> todo = buildQuickTodoFallback(rulesText(r.text));
    EXPECT_EQ(todo.has_value(), r.title != nullptr) << r.text;
    if (todo && r.title) {
      EXPECT_EQ(todo->title, rulesText(r.title)) << r.text;
      EXPECT_FALSE(todo->start) << r.text;
    }
  }
  const DateTime now = DateTime::local(2025, 3, 1, 9, 30);
  TodoItemFields dated;
  dated.title = rulesText("已定");
  dated.start = DateTime::local(2025, 4, 1);
  const QList<TodoItem> preview = buildTodoPreviewItems({*buildQuickTodoFallback(rulesText("修复登录")), TodoItem(dated)}, now);
  EXPECT_EQ(*preview[0].start, DateTime::local(2025, 3, 1));
  EXPECT_TRUE(preview[0].allDay);
  EXPECT_EQ(*preview[1].start, DateTime::local(2025, 4, 1));

  const QString notice = rulesText("【云服务】尊敬的用户，您的服务器实例将于2025年3月5日到期，请尽快续费。");
  const Json events = buildDeadlineNotificationFallbackEvents(notice);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(json::getString(events[0], "title"), rulesText("服务器实例到期"));
  EXPECT_EQ(json::getString(events[0], "start"), rulesText("2025-03-05T00:00:00.000"));
  EXPECT_EQ(events[0]["allDay"], true);
  EXPECT_EQ(json::getString(events[0], "description"), notice);
  EXPECT_FALSE(extractDeadlineNotificationFallbackBasis(rulesText("证书2025年2月30日到期")));
  EXPECT_FALSE(extractDeadlineNotificationFallbackBasis(rulesText("证书2025年3月5日到期，这样合理吗")));
  // Without 于 or 将于 before the date: the first sentence, date out, filler as blanks, the keyword added.
  const Json plain = buildDeadlineNotificationFallbackEvents(rulesText("会员2025-03-05过期，请立即处理"));
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(json::getString(plain[0], "title"), rulesText("会员过期 处理"));
  const QString longSubject = QString(45, u'甲');
  const Json cut = buildDeadlineNotificationFallbackEvents(longSubject + rulesText("将于2025年3月5日到期"));
  EXPECT_EQ(json::getString(cut[0], "title").size(), 40);
  EXPECT_TRUE(isOcrEventFallback(rulesText("图片识别的文字内容如下：3月5日开会")));
  EXPECT_FALSE(isOcrEventFallback(rulesText("3月5日开会")));

  // Aligning: an item dated today moves, one dated another day stays.
  const Json items = Json::parse(R"([{"title":"a","start":"2025-03-01T10:00:00.000"},{"title":"b","start":"2025-03-02T10:00:00.000"},{"title":"c"}])");
  const Json aligned = alignDeadlineNotificationItemsWithBusinessDate(items, notice, now);
  EXPECT_EQ(json::getString(aligned[0], "start"), rulesText("2025-03-05T00:00:00.000"));
  EXPECT_EQ(json::getString(aligned[1], "start"), rulesText("2025-03-02T10:00:00.000"));
  EXPECT_EQ(aligned[2]["allDay"], true);
  EXPECT_EQ(alignDeadlineNotificationItemsWithBusinessDate(items, rulesText("开会"), now), items);
}

TEST(AICreateFallbacks, MergingTheStreamedResult) {
  const JsonTextExtractor extract = [](const QString& t) { return AIService::extractJsonContent(t); };
  const DateTime now = DateTime::local(2025, 3, 1, 9, 30);
  EXPECT_TRUE(parseCreateStreamBuffer(rulesText("好的\n```json\n{\"events\":[]}\n```"), extract));
  EXPECT_TRUE(parseCreateStreamBuffer(rulesText("结果是 {\"events\":[]} 请查收"), extract));
  EXPECT_FALSE(parseCreateStreamBuffer(rulesText("一个 {\"a\":1} 和 {\"b\":2}"), extract));

  const Json streamed = Json::array({Json{{"title", "已解析"}}});
  const CreateResultOutput kept = mergeCreateResult(streamed, extract, rulesText("{\"events\":[]}"), rulesText("开会"), now);
  EXPECT_EQ(kept.events, streamed);
  const CreateResultOutput replaced =
      mergeCreateResult(streamed, extract, rulesText(R"({"events":[{"title":"a"},"x",{"title":"b"}],"todos":[{"title":"t"}]})"),
                        rulesText("开会"), now);
  EXPECT_EQ(replaced.events.size(), 2u);
  EXPECT_EQ(replaced.todos.size(), 1u);
  const CreateResultOutput fallback =
      mergeCreateResult(Json::array(), extract, rulesText("{}"), rulesText("您的证书将于2025年3月5日到期"), now);
  ASSERT_EQ(fallback.events.size(), 1u);
  EXPECT_EQ(json::getString(fallback.events[0], "title"), rulesText("证书到期"));
  const CreateResultOutput nothing = mergeCreateResult(Json::array(), extract, rulesText("无"), rulesText("开会"), now);
  EXPECT_TRUE(nothing.events.empty());
  EXPECT_TRUE(nothing.todos.empty());
  const CreateResultOutput moved = mergeCreateResult(
      Json::array(), extract, rulesText(R"({"events":[{"title":"续费"}]})"), rulesText("您的证书将于2025年3月5日到期"), now);
  EXPECT_EQ(json::getString(moved.events[0], "start"), rulesText("2025-03-05T00:00:00.000"));
}

TEST(ContentDetectionManager, RemembersWhatWasOffered) {
  Engine engine(Engine::Options{});
  ContentDetectionManager& memory = engine.get<ContentDetectionManager>();
  EXPECT_TRUE(memory.isClipboardTextAlreadyPrompted(rulesText("五个字文本")));
  EXPECT_FALSE(memory.isClipboardTextAlreadyPrompted(rulesText("六个字的文本")));
  memory.markClipboardTextPrompted(rulesText("  六个字的文本\n"));
  EXPECT_TRUE(memory.isClipboardTextAlreadyPrompted(rulesText("\t六个字的文本 ")));
  EXPECT_FALSE(memory.isClipboardImageAlreadyPrompted(1024));
  memory.markClipboardImagePrompted(1024);
  EXPECT_TRUE(memory.isClipboardImageAlreadyPrompted(1024));
  memory.markClipboardImagePrompted(2048);
  EXPECT_FALSE(memory.isClipboardImageAlreadyPrompted(1024));
  // Another window engine remembers on its own.
  Engine other(Engine::Options{});
  EXPECT_FALSE(other.get<ContentDetectionManager>().isClipboardTextAlreadyPrompted(rulesText("六个字的文本")));
}
