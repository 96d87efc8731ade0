#include "ai/service/ai_service.h"
#include "ai/service/ai_stream.h"
#include "calendar/calendar_manager.h"
#include "calendar/event/todo_item.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/lunar_month.h"
#include "lunar/calendar/solar.h"
#include "support/environment_scope.h"
#include "support/event_loop.h"
#include "support/maker_services/ai.h"
#include "time/date_time.h"
#include "user/user_manager.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QString actText(const char* s) { return QString::fromUtf8(s); }

Json actLoad(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return json::parse(file.readAll()).value_or(Json());
}

AIConversation actConversation(const Json& args) {
  return {args.value("history", Json::array()), json::getString(args, "summary")};
}

std::optional<Json> actOptional(const Json& args, const char* key) {
  if (!args.contains(key)) return std::nullopt;
  return args[key];
}

// Sends the action of a golden file with its arguments; `sent` is called once it has been answered.
void actInvoke(const AIService& service, const QString& action, const Json& a, QObject* context, bool* answered) {
  const QString text = json::getString(a, "text");
  const AIConversation c = actConversation(a);
  const auto plain = [answered](AiResult<Json>) { *answered = true; };
  const auto streamed = [answered, context](AIStream* stream) {
    stream->listen(context, {{}, {}, [answered] { *answered = true; }});
  };
  if (action == "intention") return service.getIntention(text, {}, c, a["sessionContext"], context, plain);
  if (action == "check-weather-condition")
    return service.checkWeatherCondition(json::getString(a, "wish"), json::getString(a, "weather"), context, plain);
  if (action == "extract-todos")
    return service.extractTodos(text, {}, json::getString(a, "contentType"), c, json::getString(a, "title"), context,
                                [answered](AIService::TodoResult) { *answered = true; });
  if (action == "parse-holiday-date-params") return service.parseHolidayDateParams(text, {}, c, context, plain);
  if (action == "parse-leave-params") return service.parseLeaveParams(text, {}, c, context, plain);
  if (action == "parse-auspicious-day-query") return service.parseAuspiciousDayQuery(text, {}, c, context, plain);
  if (action == "parse-almanac-query") return service.parseAlmanacQuery(text, {}, c, context, plain);
  if (action == "parse-weather-query") return service.parseWeatherQuery(text, {}, c, context, plain);
  if (action == "extract-reminder-params") return service.extractReminderParams(text, {}, c, a["event"], context, plain);
  if (action == "select-events")
    return service.selectEventIds(text, a["candidates"], {}, c, context,
                                  [answered](AiResult<QStringList>) { *answered = true; });
  if (action == "extract-special-event") return service.extractSpecialEvent(text, {}, c, context, plain);
  if (action == "extract-note") return service.extractNoteParams(text, {}, c, a["notes"], context, plain);
  if (action == "extract-record")
    return service.extractRecordParams(text, {}, c, json::toStringList(a["categoryNames"]), a["records"], context,
                                       plain);
  if (action == "update-params") return service.getUpdateParams(text, a["event"], {}, c, context, plain);
  if (action == "local-data-operation")
    return service.localDataOperation(text, {}, c, json::getString(a, "domain"), a["items"], json::getString(a, "mode"),
                                      context, plain);
  if (action == "parse-course-operation") return service.parseCourseOperation(text, {}, c, a["courseData"], context, plain);
  if (action == "recognize-course") return service.courseRecognition(a["payload"], {}, context, plain);
  if (action == "calculate-date") return service.calculateDate(text, {}, context, plain);
  if (action == "days-between") return service.daysBetweenNL(text, {}, context, plain);
  if (action == "solar-to-lunar") return service.solarToLunarNL(text, {}, context, plain);
  if (action == "lunar-to-solar") return service.lunarToSolarNL(text, {}, context, plain);
  if (action == "list-special-workdays") return service.listSpecialWorkdaysNL(text, {}, context, plain);
  if (action == "count-workdays") return service.countWorkdaysNL(text, context, plain);
  if (action == "extract-schedule") return streamed(service.extractSchedule(text, a["categories"], {}, c));
  if (action == "chat") return streamed(service.chat(text, {}, c));
  if (action == "query-weather") return streamed(service.queryWeather(text, a["weather"], {}, c));
  if (action == "suggest-todo")
    return streamed(service.suggestTodo(text, a["events"], a["todos"], {}, c, actOptional(a, "weather")));
  if (action == "query-special-events") return streamed(service.querySpecialEvents(text, a["specialDays"], {}, c));
  if (action == "generate-checklist")
    return streamed(service.generateChecklist(text, actOptional(a, "calendarData"), {}, c));
  if (action == "query-schedule") return streamed(service.querySchedule(text, a["events"], {}, c, a["todos"]));
  if (action == "conflict-schedule")
    return streamed(service.conflictSchedule(text, a["conflictGroups"], a["freeSlots"], {}, c));
  if (action == "summarize-schedule")
    return streamed(service.summarizeSchedule(text, a["events"], {}, c, actOptional(a, "weather")));
  if (action == "plan-schedule")
    return streamed(service.planSchedule(text, a["events"], a["categories"], {}, c, actOptional(a, "weather")));
  if (action == "process-text")
    return streamed(service.processText(json::getString(a, "html"), json::getString(a, "editorAction"),
                                        json::getString(a, "title")));
  if (action == "analyze-record")
    return streamed(service.analyzeRecord(json::getString(a, "analysisAction"), {}, a["hasNumeric"].get<bool>(),
                                          a["isCheckIn"].get<bool>(), json::getString(a, "recordName"),
                                          a["statsPayload"], json::getString(a, "unit")));
  ADD_FAILURE() << "no invocation for " << action.toStdString();
  *answered = true;
}

class AIActionsOverSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_shared<ManualClock>(DateTime::utc(2025, 3, 10, 1, 2, 3).microsecondsSinceEpoch());
    engine = std::make_unique<Engine>(Engine::Options{.clock = clock});
    engine->get<UserManager>().currentUser = UserInfo{.id = 9};
    engine->get<UserManager>().token = actText("session-token-9");
  }
  AIService service() const { return AIService(*engine, {emulator.baseUrl(), {}}); }

  AiServiceEmulator emulator;
  std::shared_ptr<ManualClock> clock;
  std::unique_ptr<Engine> engine;
  QObject context;
};

}  // namespace

// Every action sends its fields in the order the service reads them; each golden
// holds the arguments beside the exact body.
TEST_F(AIActionsOverSocket, EachActionSendsItsGoldenBody) {
  const QDir dir(QStringLiteral(TEST_DATA_DIR "/ai/requests"));
  const QStringList files = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
  QSet<QString> covered;
  const QString localTime = AIService::localTimeAt(clock->nowMicros());
  for (const QString& name : files) {
    const Json golden = actLoad(dir.filePath(name));
    const QString action = json::getString(golden, "action");
    covered.insert(action);
    const qsizetype before = emulator.requests.size();
    bool answered = false;
    actInvoke(service(), action, golden["arguments"], &context, &answered);
    ASSERT_TRUE(waitUntil([&] { return answered; }, 10000)) << name.toStdString();
    ASSERT_EQ(emulator.requests.size(), before + 1) << name.toStdString();
    const auto& request = emulator.requests.last();
    EXPECT_EQ(request.path, QStringLiteral("/1.0/tavuri/ai/") + action) << name.toStdString();
    EXPECT_EQ(request.header("Authorization"), "Bearer session-token-9") << name.toStdString();
    Json expected = golden["body"];
    if (expected.contains("localTime")) expected["localTime"] = localTime;
    // The exact bytes: field order and JSON text inside text fields included.
    EXPECT_EQ(QString::fromUtf8(request.body), json::dump(expected)) << name.toStdString();
  }
  EXPECT_EQ(covered.size(), AiServiceEmulator::actions().size());
  for (const QString& action : AiServiceEmulator::actions()) EXPECT_TRUE(covered.contains(action)) << action.toStdString();
}

// Each action's reply, as its reader takes it.
TEST(AIServiceReaders, ReadTheRepliesOfTheCatalogue) {
  // Intents from an object, a list and a text.
  EXPECT_EQ(AIService::readIntentions(Json{{"action", "chat"}}), Json::array({Json{{"action", "chat"}}}));
  EXPECT_EQ(AIService::readIntentions(Json::array({Json{{"action", "a"}}, Json{{"action", "b"}}})).size(), 2u);
  EXPECT_EQ(AIService::readIntentions(Json("chat")), Json::array());

  // Selection: candidate ids only, each once, in reply order; numbers match texts.
  const Json candidates = Json::array({Json{{"id", "e1"}}, Json{{"id", 2}}, Json{{"id", "3"}}});
  QString typeError;
  EXPECT_EQ(AIService::readSelectedIds(Json{{"ids", Json::array({"3", "x", 2, "e1", "3"})}}, candidates, &typeError),
            (QStringList{"3", "2", "e1"}));
  EXPECT_EQ(AIService::readSelectedIds(Json{{"ids", Json::array({3})}}, candidates, &typeError), QStringList{"3"});
  EXPECT_TRUE(typeError.isEmpty());
  EXPECT_TRUE(AIService::readSelectedIds(Json::object(), candidates, &typeError).isEmpty());
  EXPECT_TRUE(AIService::readSelectedIds(Json::array(), candidates, &typeError).isEmpty());
  EXPECT_FALSE(typeError.isEmpty());

  // A mixed special-day list keeps its objects; an object alone is a list of one; a text is none.
  EXPECT_EQ(AIService::readObjectList(Json::array({Json{{"title", "a"}}, "b", 3})), Json::array({Json{{"title", "a"}}}));
  EXPECT_EQ(AIService::readObjectList(Json{{"title", "a"}}).size(), 1u);
  EXPECT_TRUE(AIService::readObjectList(Json("x")).is_null());

  // Checklist contents: one without "content" goes, a blank one stays, nothing is trimmed.
  const TodoItem checklist = AIService::parseGenerateChecklist(Json::parse(
      R"({"title":"搬家","checklist":[{"content":"打包"},{"note":"x"},{"content":" "},{"content":""}]})"));
  EXPECT_EQ(checklist.title, actText("搬家"));
  ASSERT_EQ(checklist.checklist.size(), 2);
  EXPECT_EQ(checklist.checklist[0].content, actText("打包"));
  EXPECT_EQ(checklist.checklist[1].content, actText(" "));
  EXPECT_FALSE(checklist.checklist[0].isCompleted);

  // The error check: "error" null is an answer, set is a failure with its text, a list is a type error.
  EXPECT_TRUE(AIService::readCheckedObject(Json{{"error", nullptr}, {"answer", "ok"}}).ok());
  const AiResult<Json> failed = AIService::readCheckedObject(Json{{"error", "额度已用完"}});
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.error->message, actText("额度已用完"));
  EXPECT_TRUE(AIService::readCheckedObject(Json::array()).error);

  // Record drafts: the "records" list, or the reply itself when it names something.
  EXPECT_EQ(AIService::readRecordDrafts(Json::parse(R"({"records":[{"name":"跑步"},"x"]})")).size(), 1u);
  EXPECT_EQ(AIService::readRecordDrafts(Json::parse(R"({"name":"体重","value":"60"})")).size(), 1u);
  EXPECT_TRUE(AIService::readRecordDrafts(Json::parse(R"({"name":"  "})")).empty());

  // The analysis body: versions and units.
  struct Row {
    Json payload;
    QString unit;
    Json statsVersion;
    std::optional<Json> sentUnit;
  };
  const QList<Row> rows = {
      {Json::parse(R"({"schemaVersion":3,"summary":{"unit":"kg"}})"), actText("斤"), 3, Json("kg")},
      {Json::parse(R"({"schemaVersion":3,"summary":{}})"), actText("斤"), 3, Json("")},
      {Json::parse(R"({"schemaVersion":3})"), {}, 3, Json("")},
      {Json::parse(R"({"records":[]})"), actText("斤"), 2, Json(actText("斤"))},
      {Json::parse(R"({"records":[]})"), {}, 2, std::nullopt},
      {Json::parse(R"({"schemaVersion":2})"), actText("次"), 2, Json(actText("次"))},
  };
  for (const Row& r : rows) {
    const Json body = AIService::analyzeRecordBody("t", "summarize", true, false, actText("体重"), r.payload, r.unit);
    EXPECT_EQ(body["statsVersion"], r.statsVersion) << r.payload.dump();
    EXPECT_EQ(body.contains("unit"), r.sentUnit.has_value()) << r.payload.dump();
    if (r.sentUnit) { EXPECT_EQ(body["unit"], *r.sentUnit) << r.payload.dump(); }
  }
}

// ---- Date and work-day answers against the calendar engine

namespace {

struct DateAnswers : ::testing::Test {
  Engine engine{Engine::Options{}};
  AIService service{engine, {}};
  CalendarManager& calendar() { return engine.get<CalendarManager>(); }
};

QStringList actDates(const Json& result) {
  QStringList out;
  for (const Json& e : result["workday_list"]) out << json::getString(e, "date") + u' ' + json::getString(e, "work_state");
  return out;
}

}  // namespace

TEST_F(DateAnswers, SpecialWorkdaysFollowTheWorkStateTable) {
  const Json all = service.listSpecialWorkdays("2025-09-27", "2025-10-12", std::nullopt);
  ASSERT_EQ(all["success"], true);
  QStringList expected{actText("2025-09-28 班")};
  for (int d = 1; d <= 8; ++d) expected << QStringLiteral("2025-10-%1 ").arg(d, 2, 10, QLatin1Char('0')) + actText("休");
  expected << actText("2025-10-11 班");
  EXPECT_EQ(actDates(all), expected);
  // Every listed day is as the engine marks it, and no marked day is missing.
  for (DateTime d = DateTime::local(2025, 9, 27); !d.isAfter(DateTime::local(2025, 10, 12)); d = d.addDays(1)) {
    const QString state = calendar().getWorkState(d.year(), d.month(), d.day());
    const QString key = QStringLiteral("%1-%2-%3 ").arg(d.year()).arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10, QLatin1Char('0')) + state;
    EXPECT_EQ(expected.contains(key), !state.isEmpty()) << key.toStdString();
  }
  EXPECT_EQ(json::getString(all["workday_list"][0], "desc"), actText("法定调休上班"));
  EXPECT_EQ(json::getString(all["workday_list"][1], "desc"), actText("法定节假日"));

  // A holiday date filters only the adjusted working days.
  EXPECT_EQ(actDates(service.listSpecialWorkdays("2025-09-27", "2025-10-12", QStringLiteral("2025-10-01"))), expected);
  expected.removeFirst();
  expected.removeLast();
  EXPECT_EQ(actDates(service.listSpecialWorkdays("2025-09-27", "2025-10-12", QStringLiteral("2025-05-01"))), expected);

  // Overlapping ranges list each day once, in date order.
  const AiResult<Json> merged = service.listSpecialWorkdaysFromReply(Json::parse(
      R"([{"start":"2025-10-05","end":"2025-10-12"},{"start":"2025-09-27","end":"2025-10-06"},{"end":"x"}])"));
  ASSERT_TRUE(merged.ok());
  EXPECT_EQ(actDates(merged.value).size(), 10);
  EXPECT_EQ(actDates(merged.value).first(), actText("2025-09-28 班"));

  struct Row {
    const char* name;
    Json reply;
    QString error;
  };
  const QList<Row> failures = {
      {"not a list", Json::object(), actText("无法解析日期区间")},
      {"bad date", Json::parse(R"([{"start":"9月","end":"2025-10-01"}])"), actText("日期格式错误")},
      {"ten years and a day", Json::parse(R"([{"start":"2025-01-01","end":"2035-01-09"}])"),
       actText("日期范围过长，请缩小到十年以内。")},
  };
  for (const Row& r : failures) {
    const AiResult<Json> out = service.listSpecialWorkdaysFromReply(r.reply);
    ASSERT_TRUE(out.ok()) << r.name;
    EXPECT_EQ(out.value["success"], false) << r.name;
    EXPECT_EQ(json::getString(out.value, "error"), r.error) << r.name;
  }
  EXPECT_EQ(service.listSpecialWorkdaysFromReply(Json{{"success", true}, {"x", 1}}).value["x"], 1);
}

TEST_F(DateAnswers, MakeupDaysBelongToTheirHolidayBlock) {
  struct Row {
    DateTime day;
    DateTime holiday;
    bool makesUp;
  };
  const QList<Row> rows = {
      {DateTime::local(2025, 1, 26), DateTime::local(2025, 1, 29), true},   // from the make-up table
      {DateTime::local(2025, 1, 26), DateTime::local(2025, 2, 4), true},    // the block's last day
      {DateTime::local(2025, 1, 26), DateTime::local(2025, 2, 5), false},   // one past it
      {DateTime::local(2025, 9, 28), DateTime::local(2025, 10, 8), true},
      {DateTime::local(2025, 9, 28), DateTime::local(2025, 5, 1), false},
      {DateTime::local(2025, 4, 27), DateTime::local(2025, 5, 1), true},
  };
  for (const Row& r : rows)
    EXPECT_EQ(service._isMakeupDayForHoliday(r.day, r.holiday), r.makesUp) << r.day.toIso8601().toStdString();
}

TEST_F(DateAnswers, WorkdayCountsMatchTheEngineDayByDay) {
  // The whole of 2025 counted, then checked against the engine's own day states.
  const Json year = service.countWorkdays("2025-01-01", "2025-12-31");
  ASSERT_EQ(year["success"], true);
  int work = 0, weekend = 0, holiday = 0, makeup = 0, total = 0;
  for (DateTime d = DateTime::local(2025, 1, 1); d.year() == 2025; d = d.addDays(1)) {
    const QString state = calendar().getWorkState(d.year(), d.month(), d.day());
    ++total;
    if (state == actText("休")) ++holiday;
    else if (state == actText("班")) ++makeup, ++work;
    else if (d.weekday() >= 6) ++weekend;
    else ++work;
  }
  EXPECT_EQ(year["workday_count"], work);
  EXPECT_EQ(year["weekend_count"], weekend);
  EXPECT_EQ(year["holiday_count"], holiday);
  EXPECT_EQ(year["makeup_workday_count"], makeup);
  EXPECT_EQ(year["total_days"], total);
  EXPECT_EQ(total, 365);

  struct Row {
    const char* start;
    const char* end;
    int work, weekend, holiday, makeup, total;
  };
  const QList<Row> rows = {
      {"2025-03-03", "2025-03-09", 5, 2, 0, 0, 7},     // an ordinary week
      {"2025-03-09", "2025-03-03", 5, 2, 0, 0, 7},     // the same, end first
      // Across the spring-forward day of New York (these tests also run in that zone): calendar days, not 24 h steps.
      {"2025-03-08T00:00:00", "2025-03-10T23:30:00", 1, 2, 0, 0, 3},
      {"2025-09-27", "2025-10-12", 6, 2, 8, 2, 16},    // the national holiday with its two make-up days
      {"2025-10-11", "2025-10-11", 1, 0, 0, 1, 1},     // a Saturday marked 班
  };
  for (const Row& r : rows) {
    const Json out = service.countWorkdays(r.start, r.end);
    EXPECT_EQ(out["workday_count"], r.work) << r.start;
    EXPECT_EQ(out["weekend_count"], r.weekend) << r.start;
    EXPECT_EQ(out["holiday_count"], r.holiday) << r.start;
    EXPECT_EQ(out["makeup_workday_count"], r.makeup) << r.start;
    EXPECT_EQ(out["total_days"], r.total) << r.start;
  }
  // Ten years are counted; one day more is refused without a walk.
  EXPECT_EQ(service.countWorkdays("2025-01-01", "2035-01-08")["total_days"], 3660);
  const Json tooLong = service.countWorkdays("2025-01-01", "2035-01-09");
  EXPECT_EQ(tooLong["success"], false);
  EXPECT_EQ(json::getString(tooLong, "error"), actText("日期范围过长，请缩小到十年以内。"));
  EXPECT_EQ(service.countWorkdays("2035-01-09", "2025-01-01")["success"], false);

  EXPECT_EQ(json::getString(service.countWorkdays("明天", "2025-01-01"), "error"), actText("日期格式错误"));
  EXPECT_EQ(json::getString(service.countWorkdaysFromReply(Json{{"start", "2025-01-01"}}).value, "error"),
            actText("无法解析日期范围"));
  EXPECT_EQ(service.countWorkdaysFromReply(Json{{"success", true}, {"workday_count", 3}}).value["workday_count"], 3);
}

TEST_F(DateAnswers, DatesAndConversions) {
  // Day counts, solar and lunar, with the lunar engine's correction of a day past the month's end.
  const auto between = [](const char* reply) { return AIService::daysBetweenFromReply(Json::parse(reply)); };
  EXPECT_EQ(between(R"({"date1":{"type":"solar","value":"2025-01-01"},"date2":{"type":"solar","value":"2025-01-31"}})")
                .value["days_between"], 30);
  EXPECT_EQ(between(R"({"date1":{"type":"solar","value":"2025-01-31"},"date2":{"type":"solar","value":"2025-01-01"}})")
                .value["days_between"], -30);
  // Across a clock change the difference is in calendar days.
  EXPECT_EQ(between(R"({"date1":{"type":"solar","value":"2025-03-08T23:00:00"},"date2":{"type":"solar","value":"2025-03-10"}})")
                .value["days_between"], 2);
  // Lunar 2025-01-30 does not exist (正月 has 29 days): it becomes 正月廿九 = 2025-02-27.
  const std::optional<LunarMonth> first = LunarMonth::fromYm(2025, 1);
  ASSERT_TRUE(first);
  const Solar last = Lunar::fromYmdHms(2025, 1, first->getDayCount()).getSolar();
  const AiResult<Json> clamped =
      between(R"({"date1":{"type":"solar","value":"2025-01-01"},"date2":{"type":"lunar","lunar":{"year":2025,"month":1,"day":30}}})");
  ASSERT_TRUE(clamped.ok());
  EXPECT_EQ(clamped.value["days_between"],
            DateTime::local(2025, 1, 1).calendarDaysTo(DateTime::local(last.getYear(), last.getMonth(), last.getDay())));
  const AiResult<Json> noLeap = between(
      R"({"date1":{"type":"solar","value":"2025-01-01"},"date2":{"type":"lunar","lunar":{"year":2025,"month":3,"day":1,"is_leap_month":true}}})");
  ASSERT_TRUE(noLeap.error);
  EXPECT_TRUE(noLeap.error->message.startsWith(actText("农历日期无效，且无法自动修正: "))) << noLeap.error->message.toStdString();
  EXPECT_EQ(between(R"({"date1":{"type":"lunar"},"date2":{"type":"solar","value":"2025-01-01"}})").error->message,
            actText("未知日期类型"));

  // Conversions: the engine's own answers.
  const Json toLunar = AIService::solarToLunar(2025, 2, 30);  // carries to 2 March
  EXPECT_EQ(toLunar["success"], true);
  EXPECT_EQ(toLunar["solar"], CalendarManager::getLunarInfo(2025, 3, 2)->at("solar"));
  EXPECT_EQ(toLunar["lunar"], CalendarManager::getLunarInfo(2025, 3, 2)->at("lunar"));
  EXPECT_EQ(json::getString(AIService::solarToLunarFromReply(Json{{"year", 2025}, {"month", 1}}).value, "error"),
            actText("公历日期参数不完整"));
  EXPECT_EQ(AIService::solarToLunarFromReply(Json{{"success", true}, {"k", 1}}).value["k"], 1);
  const Json toSolar = AIService::lunarToSolarFromReply(
                           Json::parse(R"({"year":2025,"month":6,"day":1,"is_leap_month":"true"})")).value;
  const Solar june = Lunar::fromYmdHms(2025, 6, 1).getSolar();  // the ordinary month: "true" as text is no flag
  EXPECT_EQ(toSolar["solar"]["day"], june.getDay());
  EXPECT_EQ(toSolar["lunar"]["is_leap_month"], false);
  EXPECT_EQ(json::getString(toSolar, "week"), CalendarManager::getWeek(june.getYear(), june.getMonth(), june.getDay()));
  const Solar leap = Lunar::fromYmdHms(2025, -6, 1).getSolar();
  EXPECT_EQ(AIService::lunarToSolar(2025, 6, 1, true)["solar"]["month"], leap.getMonth());
  EXPECT_EQ(AIService::lunarToSolar(2025, 3, 1, true)["success"], false);

  // The reckoned date with its weekday and lunar day.
  const AiResult<Json> date = AIService::calculateDateFromReply(Json{{"target_date", "2025-09-30"}});
  ASSERT_TRUE(date.ok());
  const Lunar lunar = Lunar::fromSolar(Solar::fromYmd(2025, 9, 30));
  const QString lunarText = actText("农历") + lunar.getMonthInChinese() + actText("月") + lunar.getDayInChinese();
  EXPECT_EQ(json::getString(date.value, "desc"), actText("2025-09-30 星期二（") + lunarText + actText("）"));
  EXPECT_EQ(AIService::calculateDateFromReply(Json::object()).error->message, actText("未能推算出目标日期"));
}
