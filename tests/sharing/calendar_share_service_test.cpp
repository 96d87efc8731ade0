// The share service's client: the snapshot it sends, how it reads answers, and
// the whole exchange against the emulator of the maker's services over TLS.

#include "accounts/calendar_account_manager.h"
#include "calendar/event/calendar_category.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/todo_item.h"
#include "net/http_client.h"
#include "remote_config/remote_config_manager.h"
#include "sharing/calendar_share_preview.h"
#include "sharing/calendar_share_service.h"
#include "support/maker_services/share.h"
#include "todo/account/todo_account_manager.h"
#include "user/user_session_world.h"
#include "wiring/calendar_accounts_install.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

using ItemPtr = CalendarShareService::ItemPtr;
constexpr qint64 kShareAt = 1'760'000'000'000;  // 2025-10-09 08:53:20 UTC

DateTime serviceUtcMs(qint64 ms) { return DateTime::fromMillis(ms, DateTimeKind::utc); }

std::shared_ptr<CalendarEvent> serviceEvent(const QString& id, const QString& title, std::optional<qint64> startMs,
                                          const QString& category = QStringLiteral("cal_work")) {
  auto e = std::make_shared<CalendarEvent>();
  e->id = id;
  e->title = title;
  e->categoryId = category;
  if (startMs) {
    e->start = serviceUtcMs(*startMs);
    e->end = serviceUtcMs(*startMs + 3'600'000);
  }
  return e;
}

std::shared_ptr<TodoItem> serviceTodo(const QString& id, const QString& title, const QString& listId) {
  TodoItemFields f;
  f.id = id;
  f.title = title;
  f.listId = listId;
  f.start = serviceUtcMs(kShareAt);
  f.priority = TodoPriority::medium;
  f.isCompleted = true;
  return std::make_shared<TodoItem>(f);
}

struct ShareServiceWorld {
  UserSessionWorld world;
  ShareServiceEmulator share{&world.services, [this](const QByteArray& t) { return world.account.tokenValid(t); }};

  ShareServiceWorld() {
    service().setConfig({world.services.origin(), QStringLiteral("https://share.example.com/s")});
    CalendarCategory work("cal_work", "default_account", "工作");
    work.color = 0xFF00AA55;
    installCalendarAccountPorts(*world.engine);
    world.engine->get<CalendarAccountManager>().setAccounts({CalendarAccount{"default_account", "我的日历", {work}}});
  }
  CalendarShareService& service() { return world.engine->get<CalendarShareService>(); }
  UserManager& users() { return world.users(); }
  void signIn() { ASSERT_TRUE(world.signIn().success); }

  CalendarShareOutcome<CalendarShareResult> create(const QList<ItemPtr>& items, int days = 7,
                                                   CalendarSharePermissions p = {}, const QString& title = "周末安排") {
    return world.run(service().createEventShare(items, days, p, title), 30000);
  }
  // Requests of the share service, without the account's.
  QList<EmuRequest> shareRequests() const { return share.requests(); }
};

Json readShareGolden(const char* name) {
  QFile file(QStringLiteral(TEST_DATA_DIR "/share/") + QLatin1String(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return json::parse(file.readAll()).value_or(Json());
}

TEST(CalendarShareSnapshot, EachItemAsTheServiceKeepsIt) {
  ShareServiceWorld w;
  bool listsReady = false;
  auto& lists = w.world.engine->get<TodoAccountManager>();
  lists.init([&](const QString&) { listsReady = true; });
  ASSERT_TRUE(waitUntil([&] { return listsReady; }));
  for (const auto& [id, name, color] : {std::tuple{"named", "工作清单", 0xFF112233u}, std::tuple{"blank", "  ", 0xFF445566u}}) {
    TodoListItemFields f;
    f.accountId = TodoAccountManager::defaultAccountId;
    f.id = id;
    f.name = name;
    f.color = color;
    std::optional<QString> error;
    lists.addList(TodoListItem(f), false, [&](const QString& e) { error = e; });
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
  }
  auto remote = serviceEvent("local-1", "评审", kShareAt);
  remote->remoteId = " r-9 ";
  auto occurrence = serviceEvent("ser__20251009", "晨会", kShareAt);
  occurrence->remoteId = "r-series";
  auto blankId = serviceEvent("  ", " 无 id ", kShareAt, "gone_calendar");
  auto own = serviceEvent("own", "自带颜色", kShareAt, "default_category_holiday");
  own->color = 0x80FF8000;
  // Saved with a colour of its own: that colour is what goes out, before its calendar's.
  auto saved = serviceEvent("saved", "周会", kShareAt);
  saved->color = 0xFF2196F3;
  auto ownTodo = serviceTodo("t4", "交报告", "named");
  ownTodo->color = 0xFFE91E63;
  auto birthday = serviceEvent("bd", "妈妈生日", kShareAt);
  SpecialEventData bdData;
  bdData.type = SpecialEventType::birthday;
  birthday->specialData = bdData;
  const struct {
    const char* name;
    ItemPtr item;
    const char* id;
    const char* moduleType;
    const char* category;
    const char* color;
    // The preview's accent: the item's own colour, else its calendar's; "" for
    // none (the theme's primary colour).
    const char* accent;
  } cases[] = {
      {"remote id, trimmed", remote, "r-9", "event", "工作", "#00aa55", "#00aa55"},
      {"an occurrence keeps its own id", occurrence, "ser__20251009", "event", "工作", "#00aa55", "#00aa55"},
      {"no id, no calendar: category, title, start", blankId, "gone_calendar_无 id_1760000000000", "event", "日程", "#3b82f6", ""},
      {"own colour, alpha dropped; a built-in calendar", own, "own", "event", "节日", "#ff8000", "#ff8000"},
      {"an event's own colour before its calendar's", saved, "saved", "event", "工作", "#2196f3", "#2196f3"},
      {"birthday", birthday, "bd", "birthday", "生日", "#00aa55", "#00aa55"},
      {"to-do in a named list", serviceTodo("t1", "写周报", "named"), "t1", "todo", "工作清单", "#112233", ""},
      {"to-do in a list with a blank name", serviceTodo("t2", "买菜", "blank"), "t2", "todo", "待办", "#445566", ""},
      {"to-do in no known list", serviceTodo("t3", "散步", "nowhere"), "t3", "todo", "待办", "#3b82f6", ""},
      {"a to-do's own colour before its list's", ownTodo, "t4", "todo", "工作清单", "#e91e63", "#e91e63"},
  };
  QSet<QString> ids;
  for (const auto& c : cases) {
    const Json j = w.service().itemToShareJson(*c.item, {});
    // The item's identity goes out as its digest: 128 bits in lower-case hex.
    EXPECT_EQ(json::getString(j, "id"), CalendarShareService::opaqueShareId(QString::fromUtf8(c.id))) << c.name;
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(json::getString(j, "id")).hasMatch()) << c.name;
    ids.insert(json::getString(j, "id"));
    EXPECT_EQ(json::getString(j, "module_type"), c.moduleType) << c.name;
    EXPECT_EQ(json::getString(j, "category_name"), QString::fromUtf8(c.category)) << c.name;
    EXPECT_EQ(json::getString(j, "category_color"), c.color) << c.name;
    EXPECT_EQ(j["color"], j["category_color"]) << c.name;
    const auto accent = CalendarSharePreview::of(*w.world.engine, *c.item, {}).accent;
    EXPECT_EQ(accent ? CalendarShareService::colorToHex(*accent) : QString(), QString::fromUtf8(c.accent)) << c.name;
    EXPECT_EQ(j["raw"]["id"], j["id"]) << c.name;
    EXPECT_EQ(j["raw"]["rss_id"], 0) << c.name;
    EXPECT_EQ(j["raw"].contains("priority"), QString::fromUtf8(c.moduleType) == u"todo") << c.name;
  }
  EXPECT_EQ(ids.size(), qsizetype(std::size(cases))) << "every item keeps an id of its own";
  // The calendar recoloured: an item without a colour of its own shares in the new
  // one; an item with its own keeps that.
  CalendarCategory recoloured("cal_work", "default_account", "工作");
  recoloured.color = 0xFF7E57C2;
  w.world.engine->get<CalendarAccountManager>().setAccounts({CalendarAccount{"default_account", "我的日历", {recoloured}}});
  EXPECT_EQ(json::getString(w.service().itemToShareJson(*saved, {}), "category_color"), "#2196f3");
  EXPECT_EQ(json::getString(w.service().itemToShareJson(*remote, {}), "category_color"), "#7e57c2");
  EXPECT_EQ(CalendarSharePreview::of(*w.world.engine, *remote, {}).accent.value_or(0), 0xFF7E57C2u);
  // SHA-256 of "r-9", its first 16 bytes.
  EXPECT_EQ(json::getString(w.service().itemToShareJson(*remote, {}), "id"), QStringLiteral("fe9d1562ec41b61e4c478953a7a31e92"));
  const Json todo = w.service().itemToShareJson(*serviceTodo("t1", "写周报", "named"), {});
  EXPECT_EQ(todo["raw"]["priority"], 2);
  EXPECT_EQ(todo["raw"]["is_completed"], true);
  EXPECT_EQ(todo["raw"]["list_id"], "named");
}

// The share page hides what the switches hide, so it is not sent either: a
// hidden location or description is "" in the item and in its raw copy.
TEST(CalendarShareSnapshot, HiddenLocationAndNotesAreNotSent) {
  ShareServiceWorld w;
  auto e = serviceEvent("e", "客户拜访", kShareAt);
  e->location = QStringLiteral(" 静安寺 ");
  e->description = QStringLiteral(" 带合同 ");
  const struct {
    bool showLocation, showNotes;
    const char *location, *description;
  } cases[] = {{true, false, "静安寺", ""}, {false, true, "", "带合同"}, {true, true, "静安寺", "带合同"}, {false, false, "", ""}};
  for (const auto& c : cases) {
    const Json j = w.service().itemToShareJson(*e, CalendarSharePermissions{}.copyWith(
                                                       {.showLocation = c.showLocation, .showNotes = c.showNotes}));
    EXPECT_EQ(json::getString(j, "location"), QString::fromUtf8(c.location)) << c.showLocation;
    EXPECT_EQ(json::getString(j["raw"], "location"), QString::fromUtf8(c.location)) << c.showLocation;
    EXPECT_EQ(json::getString(j, "description"), QString::fromUtf8(c.description)) << c.showNotes;
    EXPECT_EQ(json::getString(j["raw"], "description"), QString::fromUtf8(c.description)) << c.showNotes;
  }
}

// A CalDAV event's remote id is its path on the server, the login in it: the snapshot, which
// sits on the share service behind a bare token, carries neither.
TEST(CalendarShareSnapshot, AServersPathAndLoginStayOnTheDevice) {
  ShareServiceWorld w;
  auto e = serviceEvent("3f0c2a9e-local", "周会", kShareAt);
  e->remoteId = QStringLiteral("/lin.wei/home/7d1f3b52-9c1e-4a0b-8e33-2f5c6d7e8f90.ics");
  auto occurrence = serviceEvent("/lin.wei/home/series.ics__20251009", "晨会", kShareAt);
  const std::string body = w.service().shareRequestBody({e, occurrence}, 7, {}, "本周").dump();
  for (const char* leak : {"lin.wei", "/home/", ".ics", "7d1f3b52", "series"}) EXPECT_EQ(body.find(leak), std::string::npos) << leak;
  const Json shared = w.service().itemToShareJson(*e, {});
  EXPECT_EQ(shared["id"], shared["raw"]["id"]);
  EXPECT_EQ(shared["id"], w.service().itemToShareJson(*e, {})["id"]) << "the same item, the same id";
}

TEST(CalendarShareSnapshot, ColoursRoundHalvesAwayFromZeroAndClamp) {
  const struct {
    double r, g, b;
    const char* hex;
  } cases[] = {{59 / 255.0, 130 / 255.0, 246 / 255.0, "#3b82f6"},
               {0.5 / 255, 127.5 / 255, 254.5 / 255, "#0180ff"},
               {0.49 / 255, 127.49 / 255, 1.0, "#007fff"},
               {-0.2, 1.3, 0.0, "#00ff00"}};
  for (const auto& c : cases) EXPECT_EQ(CalendarShareService::colorToHex(c.r, c.g, c.b), c.hex) << c.hex;
  EXPECT_EQ(CalendarShareService::colorToHex(0xFF3B82F6u), "#3b82f6");
  EXPECT_EQ(CalendarShareService::colorToHex(0x00ABCDEFu), "#abcdef");
}

// Five shareable items and two that are not (no start, a blank title): the body
// holds the five in the given order and names the first three.
TEST(CalendarShareSnapshot, RequestBodyMatchesTheGoldenFiles) {
  ShareServiceWorld w;
  w.world.clock->setMicros(kShareAt * 1000);
  QList<ItemPtr> items;
  const char* titles[] = {"晨会", "午餐", "评审", "健身", "读书"};
  for (int i = 0; i < 5; ++i) {
    items << serviceEvent(QStringLiteral("e%1").arg(i), QString::fromUtf8(titles[i]), kShareAt + i * 3'600'000);
    if (i == 1) items << serviceEvent("nostart", "没有开始", std::nullopt) << serviceEvent("blank", "   ", kShareAt);
  }
  const CalendarSharePermissions p;
  EXPECT_EQ(w.service().shareRequestBody(items, 7, p, "  周末安排 ").dump(2), readShareGolden("request_body_7_days.json").dump(2));
  EXPECT_EQ(w.service().shareRequestBody(items, 0, p, "周末安排").dump(2), readShareGolden("request_body_long_term.json").dump(2));
  EXPECT_EQ(w.service().shareRequestBody(items, 7, p, "x")["expires_at_ms"], kShareAt + 604'800'000);
}

TEST(CalendarShareWire, ResultCodesAndAnswers) {
  ShareServiceWorld w;
  const auto answer = [](int status, const char* body) {
    net::HttpResponse r;
    r.status = status;
    r.failure = status >= 200 && status < 300 ? net::Failure::none : net::Failure::httpStatus;
    r.body = body;
    r.json = json::parse(r.body);
    return r;
  };
  const struct {
    const char* name;
    int status;
    const char* body;
    bool ok;
    int code;
    const char* message;
  } cases[] = {
      {"errcode \"0\" as text", 200, R"({"errcode":"0","share":{}})", true, 0, ""},
      {"no code on 200", 200, R"({"share":{}})", true, 0, ""},
      {"a real number is truncated", 200, R"({"errcode":3.7,"errmsg":"忙"})", false, 3, "忙"},
      {"\"error\" when no errcode", 200, R"({"error":"12","message":"太多了"})", false, 12, "太多了"},
      {"500 object without message", 500, R"({"detail":"x"})", false, 500, "请求失败"},
      {"201 without code", 201, R"({"share":{}})", false, 201, "请求失败"},
      {"login expired", 200, R"({"errcode":-11,"errmsg":"登录失效"})", false, -11, "登录失效"},
      {"not JSON", 200, "<html>", false, -1, "服务响应解析失败"},
      {"not an object", 200, "[1,2]", false, -1, "服务响应解析失败"},
  };
  for (const auto& c : cases) {
    const auto out = w.service().decodeJsonResponse(answer(c.status, c.body));
    EXPECT_EQ(out.ok(), c.ok) << c.name;
    if (c.ok) continue;
    EXPECT_EQ(out.error.message, QString::fromUtf8(c.message)) << c.name;
    EXPECT_EQ(out.error.errorCode.value_or(-1), c.code) << c.name;
    EXPECT_TRUE(out.error.isServiceError()) << c.name;
  }
}

TEST(CalendarShareWire, FallbackWebAddressJoinsTheEncodedToken) {
  const CalendarShareResult result{"a&b=c/d", "t", 1};
  EXPECT_EQ(result.fallbackWebUrl("https://share.example.com/s"), "https://share.example.com/s?token=a%26b%3Dc%2Fd");
  EXPECT_EQ(result.fallbackWebUrl("https://share.example.com/s?from=app"),
            "https://share.example.com/s?from=app&token=a%26b%3Dc%2Fd");
}

TEST(CalendarShareWire, TheServerConfigurationsFallbackWinsOverTheBuiltInAddress) {
  ShareServiceWorld w;
  EXPECT_EQ(w.service().webAddress(), "https://share.example.com/s");
  ASSERT_TRUE(w.world.engine->get<RemoteConfigManager>().setConfig(
      Json{{"wx_miniprogram_fallback_url", " https://m.example.org/share?x=1 "}}));
  EXPECT_EQ(w.service().fallbackWebUrl({"tk", "t", 1}), "https://m.example.org/share?x=1&token=tk");
}

TEST(CalendarShareClient, CreatesAShareThenFetchesItsLinkAndCode) {
  ShareServiceWorld w;
  w.signIn();
  auto e = serviceEvent("e", "客户拜访", kShareAt);
  e->location = QStringLiteral("静安寺");
  const auto created = w.create({e, serviceEvent("nostart", "没有开始", std::nullopt)}, 7,
                                CalendarSharePermissions{}.copyWith({.showLocation = false}), "  拜访 ");
  ASSERT_TRUE(created.ok()) << created.error.message.toStdString();
  EXPECT_EQ(created.value->title, "拜访");
  EXPECT_EQ(created.value->eventCount, 1);
  ASSERT_EQ(w.share.shares.size(), 1);
  EXPECT_EQ(created.value->shareToken, w.share.shares[0].token);
  const Json stored = w.share.shares[0].body;
  EXPECT_EQ(stored["snapshot"]["events"][0]["location"], "");
  EXPECT_EQ(stored["snapshot"]["events"][0]["raw"]["location"], "");
  EXPECT_EQ(stored["permissions"]["show_location"], false);
  // The same body is what the control side shows.
  EXPECT_EQ(w.world.services.state("share")["shares"][0]["body"], stored);

  const auto link = w.world.run(w.service().fetchUrlLink(created.value->shareToken));
  ASSERT_TRUE(link.ok()) << link.error.message.toStdString();
  EXPECT_EQ(*link.value, w.share.linkOf(created.value->shareToken));
  const auto code = w.world.run(w.service().fetchMiniProgramCode(created.value->shareToken));
  ASSERT_TRUE(code.ok()) << code.error.message.toStdString();
  EXPECT_FALSE(QImage::fromData(*code.value, "PNG").isNull());
  // The session's token goes only with the create request.
  const QList<EmuRequest> asked = w.shareRequests();
  ASSERT_EQ(asked.size(), 3);
  EXPECT_TRUE(asked[0].header("Authorization").startsWith("Bearer "));
  EXPECT_TRUE(asked[1].header("Authorization").isEmpty());
  EXPECT_TRUE(asked[2].header("Authorization").isEmpty());
  EXPECT_EQ(asked[1].method, "POST");
  EXPECT_EQ(asked[1].queryValue("scene"), "app_share_success");
  EXPECT_EQ(asked[2].method, "GET");
}

TEST(CalendarShareClient, EveryFaultOfTheCreateAnswer) {
  using R = ShareServiceEmulator::Response;
  const struct {
    const char* name;
    R reply;
    bool ok;
    const char* message;  // of a failure
    int code;
    const char* type;
    bool endsSession;
  } cases[] = {
      {"errcode -11", {200, R"({"errcode":-11,"errmsg":"登录已失效"})"}, false, "登录已失效", -11, "CalendarShareException", true},
      {"HTTP 401", {401, R"({"errcode":401})"}, false, "请求失败", 401, "CalendarShareException", true},
      {"errcode 0 as text", {200, R"({"errcode":"0","share":{"share_token":"t1"}})"}, true, "", 0, "", false},
      {"500 without message", {500, R"({"errcode":null})"}, false, "请求失败", 500, "CalendarShareException", false},
      {"201 without code", {201, R"({"share":{"share_token":"t1"}})"}, false, "请求失败", 201, "CalendarShareException", false},
      {"share not an object", {200, R"({"errcode":0,"share":"t1"})"}, false, "", -1, "FormatError", false},
      {"empty token", {200, R"({"errcode":0,"share":{"share_token":"  "}})"}, false, "分享创建失败", -1, "CalendarShareException", false},
      {"not JSON", {200, "<html>oops</html>", "text/html"}, false, "服务响应解析失败", -1, "CalendarShareException", false},
  };
  for (const auto& c : cases) {
    ShareServiceWorld w;
    w.signIn();
    w.share.createReplies << c.reply;
    const auto out = w.create({serviceEvent("e", "会", kShareAt)});
    EXPECT_EQ(out.ok(), c.ok) << c.name;
    EXPECT_EQ(w.users().isSessionExpired, c.endsSession) << c.name;
    if (c.ok) {
      EXPECT_EQ(out.value->shareToken, "t1") << c.name;
      EXPECT_EQ(out.value->title, "周末安排") << c.name;  // not answered: the requested one
      continue;
    }
    if (*c.message) {
      EXPECT_EQ(out.error.message, QString::fromUtf8(c.message)) << c.name;
    }
    EXPECT_EQ(out.error.errorCode.value_or(-1), c.code) << c.name;
    EXPECT_EQ(out.error.type, c.type) << c.name;
  }
}

TEST(CalendarShareClient, AStalledServiceFailsAfterTheDeadline) {
  ShareServiceWorld w;
  w.signIn();
  w.share.createReplies << ShareServiceEmulator::Response{.hold = true};
  const auto out = w.create({serviceEvent("e", "会", kShareAt)});
  ASSERT_FALSE(out.ok());
  EXPECT_FALSE(out.error.isServiceError());  // the dialog words it "创建失败"
  EXPECT_EQ(out.error.type, "TransportError");
  EXPECT_FALSE(w.users().isSessionExpired);
}

// A link or code request carries no session token: its 401 cannot end the session.
TEST(CalendarShareClient, AnUnauthorisedLinkOrCodeLeavesTheSession) {
  ShareServiceWorld w;
  w.signIn();
  w.share.linkReplies << ShareServiceEmulator::Response{401, R"({"errcode":401,"errmsg":"登录已过期"})"};
  w.share.codeReplies << ShareServiceEmulator::Response{200, R"({"errcode":-11,"errmsg":"登录已过期"})"};
  const auto link = w.world.run(w.service().fetchUrlLink("tk"));
  const auto code = w.world.run(w.service().fetchMiniProgramCode("tk"));
  EXPECT_FALSE(link.ok());
  EXPECT_EQ(link.error.message, "登录已过期");
  EXPECT_FALSE(code.ok());
  EXPECT_EQ(code.error.errorCode, -11);
  EXPECT_FALSE(w.users().isSessionExpired);
  EXPECT_TRUE(w.users().isLoggedIn());
  // A code answer that is JSON without an error is still no code.
  w.share.codeReplies << ShareServiceEmulator::Response{200, R"({"errcode":0})"};
  EXPECT_EQ(w.world.run(w.service().fetchMiniProgramCode("tk")).error.message, "小程序码生成失败");
  w.share.linkReplies << ShareServiceEmulator::Response{200, R"({"errcode":0,"url_link":" "})"};
  EXPECT_EQ(w.world.run(w.service().fetchUrlLink("tk")).error.message, "微信链接生成失败");
}

TEST(CalendarShareClient, NothingIsSentWithoutASessionAServiceOrAnItem) {
  ShareServiceWorld w;
  EXPECT_EQ(w.create({serviceEvent("e", "会", kShareAt)}).error.message, "请先登录账号");
  w.signIn();
  EXPECT_EQ(w.create({serviceEvent("e", "   ", kShareAt), serviceEvent("n", "无开始", std::nullopt)}).error.message,
            "暂无可分享的日程");
  w.service().setConfig({});
  EXPECT_EQ(w.create({serviceEvent("e", "会", kShareAt)}).error.message, "分享服务未配置");
  EXPECT_TRUE(w.shareRequests().isEmpty());
}

}  // namespace

namespace {

// The share token is a capability: a log line of a link or code request never shows it.
TEST(CalendarShareWire, LogLinesMaskTheShareTokenInTheAddress) {
  net::HttpRequest request;
  request.url = QUrl(QStringLiteral("https://127.0.0.1:1/1.0/share/") + QString::fromLatin1(QUrl::toPercentEncoding("a/b+c")) +
                     QStringLiteral("/wxacode?scene=app_share_success"));
  request.maskInLog = {QStringLiteral("a/b+c")};
  net::HttpResponse response;
  response.status = 200;
  const QString line = net::describeExchange(request, response, 3, true);
  EXPECT_FALSE(line.contains(QStringLiteral("a%2Fb%2Bc"))) << line.toStdString();
  EXPECT_TRUE(line.contains(QStringLiteral("/1.0/share/***/wxacode"))) << line.toStdString();
}

}  // namespace
