// The panel's handlers on real stores (events.db, notes.db) against the service
// emulator: extraction streams, conditional creation, reminders, special days
// and the answers computed on the device.

#include "ai/panel/ai_panel_session.h"
#include "calendar/built_in_calendar_sources.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/event/event_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "note/note_calendar_source.h"
#include "note/note_item.h"
#include "note/note_manager.h"
#include "support/event_loop.h"
#include "support/maker_services/ai.h"
#include "support/maker_services/weather.h"
#include "user/user_manager.h"
#include "weather/weather_info.h"
#include "wiring/calendar_accounts_install.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString hdlText(const char* s) { return QString::fromUtf8(s); }

// A streamed reply whose text arrives as these pieces of delta events, separated by "\r\n\r\n".
AiServiceEmulator::Reply hdlCrlfStream(const QStringList& deltas, int cutInside) {
  QByteArray bytes;
  for (const QString& d : deltas) bytes += "data: " + AiServiceEmulator::deltaPayload(d) + "\r\n\r\n";
  bytes += "data: [DONE]\r\n\r\n";
  // Cut the body inside one multi-byte character, and into small pieces.
  QList<QByteArray> pieces;
  const qsizetype cut = bytes.indexOf(QString::fromUtf8("会").toUtf8()) + cutInside;
  pieces << bytes.left(cut);
  for (qsizetype at = cut; at < bytes.size(); at += 48) pieces << bytes.mid(at, 48);
  return AiServiceEmulator::raw(pieces, 15);
}

}  // namespace

class AiPanelHandlersTest : public ::testing::Test {
 public:
  void SetUp() override {
    clock = std::make_shared<ManualClock>(DateTime::local(2025, 3, 10, 9, 0).microsecondsSinceEpoch());
    open();
  }
  void open() {
    engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir.path(), .clock = clock});
    engine->get<UserManager>().currentUser = UserInfo{.id = 9};
    engine->get<UserManager>().token = hdlText("session-token-9");
    // The calendars, as the start-up loads them: items of enabled calendars show.
    auto& accounts = engine->get<CalendarAccountManager>();
    installCalendarAccountPorts(*engine);
    bool accountsLoaded = false;
    accounts.init([&](const QString&) { accountsLoaded = true; });
    ASSERT_TRUE(waitUntil([&] { return accountsLoaded; }, 20000));
    std::optional<QString> loaded;
    events().loadFromDatabase(false, [&](const QString& e) { loaded = e; });
    ASSERT_TRUE(waitUntil([&] { return loaded.has_value(); }, 20000));
    session().serviceConfig = {ai.baseUrl(), {}};
  }
  AiPanelSession& session() { return engine->get<AiPanelSession>(); }
  EventManager& events() { return engine->get<EventManager>(); }
  AiPanelTurn turn(const char* action, const char* text, const Json& intent = Json::object()) {
    return AiPanelTurn{std::make_shared<AiPanelRun>(*engine, session().serviceConfig), QLatin1String(action),
                       hdlText(text), {}, intent};
  }
  // Runs a handler to its end.
  void run(QCoro::Task<> task) {
    bool done = false;
    task.then([&done] { done = true; });
    ASSERT_TRUE(waitUntil([&done] { return done; }, 20000));
  }
  QStringList actions() const {
    QStringList out;
    for (const auto& r : ai.requests) out << r.action;
    return out;
  }
  QStringList shown() {
    QStringList out;
    for (const AIChatMessagePtr& m : session().memory().messages()) {
      QString body = m->text;
      if (m->type == MessageType::markdown && m->extra.is_object()) body = json::getString(m->extra, "markdownData");
      out << body;
    }
    return out;
  }
  EventPtr add(const QString& id, const QString& title, const DateTime& start, qint64 minutes, bool allDay = false) {
    auto e = std::make_shared<CalendarEvent>();
    e->id = id;
    e->title = title;
    e->categoryId = QStringLiteral("default_category_work");
    e->start = start;
    e->end = start.addMinutes(minutes);
    e->allDay = allDay;
    std::optional<QString> written;
    events().addEvent(e, [&](const QString& error) { written = error; });
    EXPECT_TRUE(waitUntil([&] { return written.has_value(); }, 20000));
    return e;
  }

  QTemporaryDir dir;
  AiServiceEmulator ai;
  std::shared_ptr<ManualClock> clock;
  std::unique_ptr<Engine> engine;
};

// The stream's events show line by line as they arrive, whatever the byte cuts
// and separators; the end shows the lines and the cards.
TEST_F(AiPanelHandlersTest, ExtractionShowsEventsAsTheStreamCompletesThem) {
  const QStringList deltas = {
      hdlText(R"({"events":[{"title":"开会","start":"2025-03-08T14:00:00","end":"2025-03-08T15:30:00",)"),
      hdlText(R"("description":"带电脑","suggestCategoryId":"work"},{"title":"体检","start":"2025-03-09T00:00:00",)"),
      hdlText(R"("end":"2025-03-09T00:00:00","allDay":1}],"todos":[{"title":"买菜"}]})")};
  for (int cutInside = 1; cutInside <= 2; ++cutInside) {
    SCOPED_TRACE(cutInside);
    session().memory().clear();
    ai.script("extract-schedule", hdlCrlfStream(deltas, cutInside));
    QStringList live;
    const auto connection = QObject::connect(&session().memory(), &AIChatMemory::messagesChanged, [&] {
      const auto& list = session().memory().messages();
      if (!list.isEmpty() && list.back()->isLoading && list.back()->type == MessageType::markdown)
        live << json::getString(list.back()->extra, "markdownData");
    });
    run(session()._handleCreateEvent(turn("create", "周六下午两点开会，周日体检"), true));
    QObject::disconnect(connection);
    live.removeDuplicates();
    const QString first = hdlText("- **2025-03-08** 14:00~15:30 开会（带电脑）\n");
    EXPECT_TRUE(live.contains(first)) << live.join(u'|').toStdString();
    EXPECT_EQ(live.back(), first + hdlText("- **2025-03-09** 体检\n"));
    const auto& messages = session().memory().messages();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(json::getString(messages[0]->extra, "markdownData"),
              hdlText("- **2025-03-08** 14:00~15:30 开会（带电脑）\n- **2025-03-09** 体检"));
    EXPECT_FALSE(messages[0]->isLoading);
    EXPECT_EQ(messages[1]->type, MessageType::eventListImport);
    EXPECT_EQ(messages[1]->text, hdlText("我整理出了2条日程"));
    EXPECT_EQ(json::getString(messages[1]->extra, "suggestCategoryId"), QStringLiteral("work"));
    EXPECT_EQ(messages[2]->type, MessageType::todoList);
    EXPECT_EQ(messages[2]->text, hdlText("我整理出了1条待办"));
  }
  EXPECT_EQ(events().eventCount(), 0);  // the cards save, not the stream
}

// A notice dated later: what the service dated today moves to the notice's date.
TEST_F(AiPanelHandlersTest, ADeadlineNoticeAlignsTheEventsDate) {
  ai.script("extract-schedule",
            AiServiceEmulator::deltas({hdlText(R"({"events":[{"title":"会员到期","start":"2025-03-10T09:00:00"}]})")}));
  run(session()._handleCreateEvent(turn("create", "您的会员将于2025年3月20日到期，请及时续费"), true));
  const auto& messages = session().memory().messages();
  ASSERT_EQ(messages.size(), 2);
  const Json event = messages[1]->extra["events"][0];
  EXPECT_TRUE(json::getString(event, "start").startsWith(QStringLiteral("2025-03-20"))) << json::dump(event).toStdString();
  EXPECT_EQ(event["allDay"], true);
}

// A free slot is a span the range query returns nothing for: a solar-term day
// with a dated note and an all-day trip is taken, named by its first two items.
TEST_F(AiPanelHandlersTest, FreeSlotsCountEveryItemOfTheSpan) {
  (void)engine->get<BuiltInCalendarSources>();
  engine->get<EventStorePorts>().calendars->setCategoryEnabled(QStringLiteral("default_category_solar_term"), true);
  bool notesLoaded = false;
  engine->get<NoteManager>().init([&](const QString&) { notesLoaded = true; });
  ASSERT_TRUE(waitUntil([&] { return notesLoaded; }, 20000));
  auto source = std::make_shared<NoteCalendarSource>(*engine, engine->get<NoteManager>());
  source->connectTo(events());
  events().addItemSource(source);
  NoteItem note(hdlText("<p>春分记得晒太阳</p>"), hdlText("春分"), DateTime::now(*clock));
  note.year = 2025, note.month = 3, note.day = 20;
  bool created = false;
  engine->get<NoteManager>().create(note, [&](std::optional<NoteItem>, const QString&) { created = true; });
  ASSERT_TRUE(waitUntil([&] { return created; }, 20000));
  add(QStringLiteral("all-day"), hdlText("出差"), DateTime::local(2025, 3, 20), 24 * 60, true);
  events().clearDayCache();
  const auto span = [](int day) {
    return Json{{"condition_type", "free_slot"},
                {"create_text", "下午三点喝茶"},
                {"condition_start_date", QStringLiteral("2025-03-%1T00:00:00").arg(day)},
                {"condition_end_date", QStringLiteral("2025-03-%1T23:59:59").arg(day)}};
  };
  QStringList titles;
  for (const auto& item : events().getEventsInRange(DateTime::local(2025, 3, 20), DateTime::local(2025, 3, 20, 23, 59, 59)))
    titles << item->title;
  ASSERT_GE(titles.size(), 3) << titles.join(u'|').toStdString();  // the term, the note, the trip
  ASSERT_TRUE(events().getEventsInRange(DateTime::local(2025, 3, 24), DateTime::local(2025, 3, 24, 23, 59, 59)).isEmpty());

  const struct {
    int day;
    QString last;  // what the handler ends with
    QStringList asked;
  } rows[] = {
      {20,
       hdlText("该时间段已有安排（") + titles.mid(0, 2).join(hdlText("、")) + hdlText(" 等 ") +
           QString::number(titles.size()) + hdlText(" 个安排），跳过创建。"),
       {}},
      {24, hdlText("未识别到有效内容。"), {QStringLiteral("extract-schedule")}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.day);
    session().memory().clear();
    ai.requests.clear();
    run(session()._handleConditionalCreate(turn("conditional_create", "如果那天有空就约喝茶", span(r.day))));
    EXPECT_EQ(shown().back(), r.last) << shown().join(u'\n').toStdString();
    EXPECT_EQ(actions(), r.asked);
  }
  EXPECT_TRUE(json::dump(ai.requests.back().json).contains(hdlText("下午三点喝茶")));

  // Two items are named without a count.
  add(QStringLiteral("busy-a"), hdlText("会议1"), DateTime::local(2025, 3, 24, 9), 30);
  add(QStringLiteral("busy-b"), hdlText("会议2"), DateTime::local(2025, 3, 24, 10), 30);
  session().memory().clear();
  run(session()._handleConditionalCreate(turn("conditional_create", "如果那天有空就约喝茶", span(24))));
  EXPECT_EQ(shown().back(), hdlText("该时间段已有安排（会议1、会议2），跳过创建。"));
}

// A condition without both ends of its span, or with a key that is not text, is
// not acted on; the submission says so.
TEST_F(AiPanelHandlersTest, AConditionThatCannotBeReadCreatesNothing) {
  const struct {
    const char* intent;
    const char* shown;
  } rows[] = {
      {R"({"action":"conditional_create","condition_type":"weather","condition_start_date":"2025-03-11T00:00:00",)"
       R"("weather_condition":"不下雨","create_text":"明天去爬山"})",
       "无法识别条件中的时间段，请重新描述一下。"},
      {R"({"action":"conditional_create","condition_type":"free_slot","condition_start_date":"2025-03-11T00:00:00",)"
       R"("condition_end_date":"2025-03-11T23:59:59","create_text":7})",
       "出错了，请稍后重试。"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.intent);
    session().memory().clear();
    ai.requests.clear();
    ai.script("intention", AiServiceEmulator::plain(QByteArray("[") + r.intent + "]"));
    session().setInputText(hdlText("看情况帮我安排一下"));
    session().submit();
    ASSERT_TRUE(waitUntil([&] { return !session().isSending(); }, 20000));
    EXPECT_EQ(shown().back(), hdlText(r.shown)) << shown().join(u'\n').toStdString();
    EXPECT_EQ(actions(), QStringList{QStringLiteral("intention")});
  }
}

// The weather wish: judged by the service, and a judgement that comes back after
// a stop changes nothing.
TEST_F(AiPanelHandlersTest, AWeatherWishDecidesTheCreation) {
  showTestForecast(*engine, {testWeatherDay(DateTime::local(2025, 3, 11), hdlText("小雨"), QStringLiteral("yu"), 8, 12)});
  const Json intent = Json{{"condition_type", "weather"},
                           {"create_text", "明天去爬山"},
                           {"condition_start_date", "2025-03-11T00:00:00"},
                           {"condition_end_date", "2025-03-11T23:59:59"},
                           {"weather_condition", "不下雨"}};
  ai.script("check-weather-condition", AiServiceEmulator::plain(R"({"met":false,"reason":"明天有小雨"})"));
  run(session()._handleConditionalCreate(turn("conditional_create", "明天不下雨就去爬山", intent)));
  EXPECT_EQ(shown().back(),
            hdlText("2025-03-11 天气为「小雨 8°~12°」，不符合「不下雨」的条件，已跳过创建。\n（明天有小雨）"));
  EXPECT_EQ(actions(), QStringList{QStringLiteral("check-weather-condition")});
  const QString sent = json::getString(ai.requests.back().json, "weatherData");
  EXPECT_TRUE(sent.startsWith(hdlText("小雨，气温8°~12°"))) << sent.toStdString();

  ai.script("check-weather-condition", AiServiceEmulator::plain(R"({"met":true})"));
  run(session()._handleConditionalCreate(turn("conditional_create", "明天不下雨就去爬山", intent)));
  EXPECT_EQ(actions().back(), QStringLiteral("extract-schedule"));

  // Stopped while the judgement (which carries no token) is on its way.
  ai.requests.clear();
  AiServiceEmulator::Reply slow = AiServiceEmulator::plain(R"({"met":true})");
  slow.headerDelayMs = 300;
  ai.script("check-weather-condition", slow);
  session().memory().clear();
  AiPanelTurn stopped = turn("conditional_create", "明天不下雨就去爬山", intent);
  QCoro::Task<> task = session()._handleConditionalCreate(stopped);
  ASSERT_TRUE(waitUntil([&] { return ai.requests.size() == 1; }, 20000));
  stopped.run->token.cancel();
  run(std::move(task));
  drainEvents(100);
  EXPECT_EQ(actions(), QStringList{QStringLiteral("check-weather-condition")});
  EXPECT_EQ(shown().back(), hdlText("正在获取 2025-03-11 的天气信息…"));
}

// A reminder chosen through one occurrence reaches the stored series.
TEST_F(AiPanelHandlersTest, RemindersOfAnOccurrenceGoToItsSeries) {
  auto master = std::make_shared<CalendarEvent>();
  master->id = QStringLiteral("weekly");
  master->title = hdlText("周会");
  master->categoryId = QStringLiteral("default_category_work");
  master->start = DateTime::local(2025, 3, 3, 10);
  master->end = DateTime::local(2025, 3, 3, 11);
  master->recurrence = EventRecurrence(FrequencyType::weekly);
  std::optional<QString> written;
  events().addEvent(master, [&](const QString& e) { written = e; });
  ASSERT_TRUE(waitUntil([&] { return written.has_value(); }, 20000));
  QString occurrence;
  for (const auto& item : events().getEventsInRange(DateTime::local(2025, 3, 17), DateTime::local(2025, 3, 17, 23, 59)))
    if (item->id.startsWith(QStringLiteral("weekly__"))) occurrence = item->id;
  ASSERT_FALSE(occurrence.isEmpty());
  ai.script("select-events", AiServiceEmulator::plain(QByteArray(R"({"ids":[")") + occurrence.toUtf8() + "\"]}"));
  ai.script("extract-reminder-params",
            AiServiceEmulator::plain(R"({"reminders":[{"trigger":{"type":0,"offset":-900000000},"action":0}]})"));
  run(session()._handleSetReminder(turn("set_reminder", "下周一的周会提前15分钟提醒我")));
  EXPECT_EQ(shown().back(), hdlText("已为 1 个日程设置提醒：周会（重复日程的提醒对整个系列生效）"));
  open();  // what events.db holds
  const EventPtr stored = events().storedEvent(QStringLiteral("weekly"));
  ASSERT_TRUE(stored);
  ASSERT_TRUE(stored->reminders);
  EXPECT_EQ(stored->reminders->size(), 1);

  // A reminder the event model refuses: the failure text, nothing changed.
  ai.script("select-events", AiServiceEmulator::plain(QByteArray(R"({"ids":[")") + occurrence.toUtf8() + "\"]}"));
  ai.script("extract-reminder-params",
            AiServiceEmulator::plain(R"({"reminders":[{"trigger":{"type":0,"offset":1.5},"action":0}]})"));
  run(session()._handleSetReminder(turn("set_reminder", "周会提醒改一下")));
  EXPECT_TRUE(shown().back().startsWith(hdlText("设置提醒失败："))) << shown().back().toStdString();
}

// Special days are read and checked first and written in one call: a bad entry
// leaves none; a lunar birthday takes its date from its lunar month and day.
TEST_F(AiPanelHandlersTest, SpecialDaysAreWrittenTogetherOrNotAtAll) {
  ai.script("extract-special-event",
            AiServiceEmulator::plain(R"([{"type":"birthday","title":"妈妈的生日","date":"1965-08-15","origin_year":1965},)"
                                     R"({"type":"anniversary","title":"结婚纪念日","date":"2010-05-20","origin_year":"二〇一〇"}])"));
  run(session()._handleCreateSpecialEvent(turn("create_birthday", "记下妈妈生日和结婚纪念日")));
  EXPECT_EQ(shown().back(), hdlText("创建失败：origin_year 必须为数字"));
  EXPECT_EQ(events().eventCount(), 0);

  session().memory().clear();
  ai.script("extract-special-event",
            AiServiceEmulator::plain(R"([{"type":"birthday","title":"爷爷的生日","date":"2025-01-01","is_lunar":true,)"
                                     R"("lunar_month":8,"lunar_day":15,"no_year":true},)"
                                     R"({"type":"birthday","title":"小王生日","date":"2025-06-01T16:30:00Z","origin_year":1990},)"
                                     R"({"type":"exam","title":"考研倒数日","date":"2025-12-20"}])"));
  run(session()._handleCreateSpecialEvent(turn("create_birthday", "记下这几个日子")));
  const QStringList lines = shown();
  open();
  QHash<QString, EventPtr> byTitle;
  for (const EventPtr& e : events().getAllEvents()) byTitle.insert(e->title, e);
  ASSERT_EQ(byTitle.size(), 3);
  const EventPtr grandpa = byTitle.value(hdlText("爷爷"));
  ASSERT_TRUE(grandpa);
  EXPECT_EQ((*grandpa->start).day(), 6);  // lunar 8/15 of 2025 is 6 October
  EXPECT_EQ((*grandpa->start).month(), 10);
  EXPECT_EQ(grandpa->specialData->lunarMonth, 8);
  EXPECT_EQ(grandpa->specialData->originYear, 0);
  const EventPtr wang = byTitle.value(hdlText("小王"));
  ASSERT_TRUE(wang);
  const DateTime local = DateTime::parseIso8601(QStringLiteral("2025-06-01T16:30:00Z"))->toLocal();
  EXPECT_EQ((*wang->start).day(), local.day());  // the user's own calendar day
  EXPECT_EQ(wang->specialData->originYear, 1990);
  const EventPtr exam = byTitle.value(hdlText("考研"));
  ASSERT_TRUE(exam);
  EXPECT_EQ(exam->categoryId, QStringLiteral("default_category_countdown"));
  EXPECT_FALSE(exam->recurrence);
  EXPECT_EQ(lines.value(0), hdlText("我提取了3条特殊日期信息，并已成功创建")) << lines.join(u'|').toStdString();
  EXPECT_EQ(lines.mid(3), (QStringList{hdlText("去看看全部生日"), hdlText("去看看全部倒数日")}));
}

// A lunar month or day that names no lunar date in any year (13/40) is not
// stored: the entry is kept as the solar day it gives. One in range stays lunar.
TEST_F(AiPanelHandlersTest, ALunarMonthOrDayOutOfRangeIsKeptAsTheSolarDay) {
  ai.script("extract-special-event",
            AiServiceEmulator::plain(R"([{"type":"birthday","title":"甲的生日","date":"2025-03-09","is_lunar":true,)"
                                     R"("lunar_month":13,"lunar_day":40,"no_year":true},)"
                                     R"({"type":"birthday","title":"乙的生日","date":"2025-03-10","is_lunar":true,)"
                                     R"("is_leap_month":true,"lunar_month":0,"lunar_day":5,"no_year":true},)"
                                     R"({"type":"anniversary","title":"丙的纪念日","date":"2025-03-11","is_lunar":true,)"
                                     R"("lunar_month":12,"lunar_day":30,"origin_year":2020}])"));
  run(session()._handleCreateSpecialEvent(turn("create_birthday", "记下这几个日子")));
  QHash<QString, EventPtr> byTitle;
  for (const EventPtr& e : events().getAllEvents()) byTitle.insert(e->title, e);
  ASSERT_EQ(byTitle.size(), 3);
  for (const char* name : {"甲", "乙"}) {
    SCOPED_TRACE(name);
    const EventPtr e = byTitle.value(hdlText(name));
    ASSERT_TRUE(e && e->specialData);
    EXPECT_FALSE(e->specialData->isLunar);
    EXPECT_FALSE(e->specialData->isLeapMonth);
    EXPECT_FALSE(e->specialData->lunarMonth);
    EXPECT_FALSE(e->specialData->lunarDay);
    EXPECT_EQ((*e->start).month(), 3);
  }
  EXPECT_EQ((*byTitle.value(hdlText("甲"))->start).day(), 9);
  const EventPtr bing = byTitle.value(hdlText("丙"));
  ASSERT_TRUE(bing && bing->specialData);
  EXPECT_TRUE(bing->specialData->isLunar);
  EXPECT_EQ(bing->specialData->lunarMonth, 12);
  EXPECT_EQ(bing->specialData->lunarDay, 30);
}

// Answers computed on the device from the service's parameters.
TEST_F(AiPanelHandlersTest, HolidayLeaveAndAuspiciousAnswers) {
  ai.script("parse-holiday-date-params", AiServiceEmulator::plain(R"({"year":2025,"names":["冬至","清明","冬至"]})"));
  run(session()._handleQueryHolidayDate(turn("query_holiday_date", "冬至和清明是哪天")));
  auto messages = session().memory().messages();
  ASSERT_EQ(messages.size(), 2);
  const QString answer = json::getString(messages[0]->extra, "markdownData");
  EXPECT_TRUE(answer.startsWith(hdlText("### 2025 年节日/节气日期\n\n**冬至**：2025年12月21日（周日），还有 **286 天**")))
      << answer.toStdString();
  EXPECT_EQ(answer.count(hdlText("**冬至**")), 2);
  EXPECT_TRUE(answer.contains(hdlText("**清明**：2025年4月4日（周五），还有 **25 天**")));
  EXPECT_EQ(messages[1]->extra["tab"], 1);
  session().memory().clear();
  ai.script("parse-holiday-date-params", AiServiceEmulator::plain(R"({"names":["冬至","火星节"]})"));
  run(session()._handleQueryHolidayDate(turn("query_holiday_date", "火星节是哪天")));
  messages = session().memory().messages();
  EXPECT_TRUE(json::getString(messages[0]->extra, "markdownData")
                  .endsWith(hdlText("**火星节**：暂未在本地节日数据中找到，建议换一种说法再试。")));
  EXPECT_EQ(messages[1]->extra["tab"], 0);

  session().memory().clear();
  run(session()._handlePlanLeave(turn("plan_leave", "国庆怎么拼假")));
  messages = session().memory().messages();
  ASSERT_EQ(messages.size(), 2);
  EXPECT_TRUE(json::getString(messages[0]->extra, "markdownData").startsWith(hdlText("## 🎉 国庆节 拼假攻略")));
  EXPECT_EQ(messages[0]->extra["leavePlanData"]["officialDays"], 8);
  EXPECT_EQ(messages[1]->extra["tab"], 2);
  session().memory().clear();
  ai.script("parse-leave-params", AiServiceEmulator::plain(R"({"holiday_name":"国庆节","hint_date":"2031-10-01"})"));
  run(session()._handlePlanLeave(turn("plan_leave", "2031年国庆怎么拼假")));
  messages = session().memory().messages();
  // A year the holiday table says nothing about: the ordinary week decides, and the
  // plan is built around the weekend nearest the date (a Wednesday: 4 and 5 October).
  EXPECT_TRUE(json::getString(messages[0]->extra, "markdownData")
                  .startsWith(hdlText("## 🎉 国庆节 拼假攻略\n\n📅 **官方假期**：10月4日(周六) ~ 10月5日(周日)，共 **2 天**")))
      << json::getString(messages[0]->extra, "markdownData").toStdString();
  EXPECT_EQ(messages[0]->extra["leavePlanData"]["officialDays"], 2);

  session().memory().clear();
  ai.script("parse-auspicious-day-query",
            AiServiceEmulator::plain(R"({"activity":"搬家","start_date":"2025-01-01","end_date":"2026-01-02"})"));
  run(session()._handleQueryAuspiciousDay(turn("query_auspicious_day", "这两年哪天适合搬家")));
  // A range of more than a year is searched whole: the count, the first 12 days and the rest line.
  messages = session().memory().messages();
  ASSERT_GE(messages.size(), 2);
  const QString longRange = json::getString(messages[0]->extra, "markdownData");
  EXPECT_TRUE(longRange.startsWith(hdlText("### 2025-01-01 到 2026-01-02 宜入宅的日子\n- 共找到 "))) << longRange.toStdString();
  EXPECT_EQ(longRange.count(hdlText(" · 农历")), 12);
  EXPECT_TRUE(longRange.contains(hdlText(" 天可继续缩小范围后再查。")));
  session().memory().clear();
  run(session()._handleQueryAuspiciousDay(turn("query_auspicious_day", "三月哪天适合搬家")));
  messages = session().memory().messages();
  ASSERT_GE(messages.size(), 2);
  EXPECT_TRUE(json::getString(messages[0]->extra, "markdownData").startsWith(hdlText("### 2025-03-01 到 2025-03-31 宜入宅的日子")));
  EXPECT_EQ(json::getString(messages[1]->extra, "activity"), hdlText("入宅"));
}

// The reply's numbers are outside input: a huge leave budget plans as the whole window does (it
// once ran the planner for minutes, or wrapped to a negative budget), a huge year stays a year.
TEST_F(AiPanelHandlersTest, ReplyNumbersAreBounded) {
  const auto planFor = [&](const char* body) {
    session().memory().clear();
    ai.script("parse-leave-params", AiServiceEmulator::plain(body));
    run(session()._handlePlanLeave(turn("plan_leave", "国庆怎么拼假")));
    const auto messages = session().memory().messages();
    return messages.isEmpty() ? Json() : messages[0]->extra.value("leavePlanData", Json());
  };
  const Json window = planFor(R"({"holiday_name":"国庆节","hint_date":"2025-10-01","max_leave_days":91})");
  ASSERT_TRUE(window.is_object());
  ASSERT_FALSE(window["options"].empty());
  for (const char* body : {R"({"holiday_name":"国庆节","hint_date":"2025-10-01","max_leave_days":1e12})",
                           R"({"holiday_name":"国庆节","hint_date":"2025-10-01","max_leave_days":1000000000000})",
                           R"({"holiday_name":"国庆节","hint_date":"2025-10-01","max_leave_days":2147483647})"}) {
    SCOPED_TRACE(body);
    EXPECT_TRUE(planFor(body) == window) << "the plan differs from the whole window's";
  }
  const Json none = planFor(R"({"holiday_name":"国庆节","hint_date":"2025-10-01","max_leave_days":-1e12})");
  ASSERT_TRUE(none.is_object());
  EXPECT_TRUE(none["options"].empty());

  struct Row {
    const char* body;
    const char* heading;
  };
  for (const Row& row : {Row{R"({"year":1e12,"names":["冬至"]})", "### 9999 年"},
                         Row{R"({"year":-1e12,"names":["冬至"]})", "### 1 年"},
                         Row{R"({"year":2026.9,"names":["冬至"]})", "### 2026 年"}}) {
    SCOPED_TRACE(row.body);
    session().memory().clear();
    ai.script("parse-holiday-date-params", AiServiceEmulator::plain(row.body));
    run(session()._handleQueryHolidayDate(turn("query_holiday_date", "冬至是哪天")));
    const auto messages = session().memory().messages();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(json::getString(messages[0]->extra, "markdownData").startsWith(hdlText(row.heading)))
        << json::getString(messages[0]->extra, "markdownData").toStdString();
  }
}
