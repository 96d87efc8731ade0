// Saving the new-calendar form: an empty local calendar, and a subscription
// downloaded from a real local HTTP server, pulled again after the feed changed.

#include "accounts/new_category_form.h"
#include "accounts/account_database.h"
#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_subscription_pull.h"
#include "calendar/event/event_form_defaults.h"
#include "calendar/event/event_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/memory_preferences_store.h"
#include "settings/settings_manager.h"

#include "support/event_loop.h"
#include "support/maker_services/scripted_server.h"
#include "wiring/calendar_accounts_install.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace subscription_form_test {

// In the shape of a Google Calendar export: a VTIMEZONE, a weekly series, an
// all-day event and an event with an alarm.
QByteArray feed(bool changed) {
  QByteArray text =
      "BEGIN:VCALENDAR\r\nPRODID:-//Google Inc//Google Calendar 70.9054//EN\r\nVERSION:2.0\r\nCALSCALE:GREGORIAN\r\n"
      "METHOD:PUBLISH\r\nX-WR-CALNAME:球队赛程\r\nX-WR-TIMEZONE:Asia/Shanghai\r\n"
      "BEGIN:VTIMEZONE\r\nTZID:Asia/Shanghai\r\nX-LIC-LOCATION:Asia/Shanghai\r\nBEGIN:STANDARD\r\nTZOFFSETFROM:+0800\r\n"
      "TZOFFSETTO:+0800\r\nTZNAME:CST\r\nDTSTART:19700101T000000\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
      "BEGIN:VEVENT\r\nDTSTART;TZID=Asia/Shanghai:20260321T193000\r\nDTEND;TZID=Asia/Shanghai:20260321T213000\r\n"
      "RRULE:FREQ=WEEKLY;BYDAY=SA\r\nDTSTAMP:20260301T020304Z\r\nUID:3k8f0a1b2c@google.com\r\n"
      "CREATED:20260110T080000Z\r\nLAST-MODIFIED:20260301T020304Z\r\nSEQUENCE:0\r\nSTATUS:CONFIRMED\r\n";
  text += changed ? "SUMMARY:周六训练（改到东区球场）\r\n" : "SUMMARY:周六训练\r\n";
  text += "LOCATION:体育中心\r\nTRANSP:OPAQUE\r\nEND:VEVENT\r\n";
  if (!changed)
    text +=
        "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20260401\r\nDTEND;VALUE=DATE:20260402\r\nDTSTAMP:20260301T020304Z\r\n"
        "UID:9q7w6e5r@google.com\r\nSUMMARY:联赛抽签\r\nTRANSP:TRANSPARENT\r\nEND:VEVENT\r\n";
  text +=
      "BEGIN:VEVENT\r\nDTSTART:20260405T060000Z\r\nDTEND:20260405T080000Z\r\nDTSTAMP:20260301T020304Z\r\n"
      "UID:a1s2d3f4@google.com\r\nSUMMARY:客场 vs 东湖\r\nDESCRIPTION:大巴 13:00 出发\r\n"
      "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:This is an event reminder\r\nTRIGGER:-P0DT0H30M0S\r\nEND:VALARM\r\n"
      "END:VEVENT\r\n";
  if (changed)
    text +=
        "BEGIN:VEVENT\r\nDTSTART:20260412T060000Z\r\nDTEND:20260412T080000Z\r\nDTSTAMP:20260310T020304Z\r\n"
        "UID:z9x8c7v6@google.com\r\nSUMMARY:主场 vs 西山\r\nEND:VEVENT\r\n";
  return text + "END:VCALENDAR\r\n";
}

struct FormWorld {
  QTemporaryDir dir;
  std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::utc(2026, 3, 18, 9).microsecondsSinceEpoch());
  std::unique_ptr<Engine> engine;
  QObject context;
  bool changed = false;
  int status = 200;
  QByteArray body;
  ScriptedServer server{[this](const EmuRequest&) {
    return ScriptedServer::Response{status, body.isEmpty() ? feed(changed) : body, "text/calendar; charset=UTF-8"};
  }};

  FormWorld() {
    engine = std::make_unique<Engine>(
        Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .preferences = prefs, .clock = clock});
    engine->get<SettingsManager>().loadFromPrefs();
    auto& accounts = engine->get<CalendarAccountManager>();
    installCalendarAccountPorts(*engine);
    bool ready = false;
    accounts.init([&](const QString&) { ready = true; });
    EXPECT_TRUE(waitUntil([&] { return ready; }));
    ready = false;
    events().loadFromDatabase(false, [&](const QString&) { ready = true; });
    EXPECT_TRUE(waitUntil([&] { return ready; }));
  }
  EventManager& events() { return engine->get<EventManager>(); }
  CalendarAccountManager& accounts() { return engine->get<CalendarAccountManager>(); }
  NewCategoryForm::Result save(const NewCategoryForm::Input& input) {
    std::optional<NewCategoryForm::Result> out;
    NewCategoryForm::save(*engine, &events(), input, &context, [&](NewCategoryForm::Result r) { out = std::move(r); });
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }, 15000));
    return out.value_or(NewCategoryForm::Result{});
  }
  CalendarSubscriptionPull::Result pull(const CalendarCategory& c) {
    std::optional<CalendarSubscriptionPull::Result> out;
    CalendarSubscriptionPull::handleSubscriptionListEvent(*engine, events(), c, {}, &context,
                                                          [&](CalendarSubscriptionPull::Result r) { out = r; });
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }, 15000));
    return out.value_or(CalendarSubscriptionPull::Result{});
  }
  QMap<QString, std::shared_ptr<CalendarEvent>> byTitle(const QString& categoryId) {
    QMap<QString, std::shared_ptr<CalendarEvent>> out;
    for (const auto& e : events().getEventsByCategoryId(categoryId)) out.insert(e->title, e);
    return out;
  }
};

NewCategoryForm::Input subscription(const QString& url, SubscriptionReminderMode mode = SubscriptionReminderMode::source) {
  NewCategoryForm::Input input;
  input.action = AddCalendarAction::subscribeByUrl;
  input.name = QStringLiteral(" 球队赛程 ");
  input.url = url;
  input.color = 0xFF0EA5E9;
  input.reminderMode = mode;
  return input;
}

TEST(NewCategoryForm, ValidationNamesTheProblem) {
  CalendarCategory work("default_category_work", "default_account", "工作");
  const struct {
    std::optional<AddCalendarAction> action;
    std::optional<CalendarCategory> category;
    const char* name;
    const char* url;
    std::optional<QString> nameError, urlError;
  } cases[] = {
      {AddCalendarAction::createEmpty, std::nullopt, "  ", "", NewCategoryForm::emptyNameError, std::nullopt},
      {AddCalendarAction::createEmpty, std::nullopt, " 工作 ", "", QString("\"工作\" 是系统保留默认分类名称，请换一个名称"),
       std::nullopt},
      {AddCalendarAction::createEmpty, std::nullopt, "读书", "", std::nullopt, std::nullopt},
      // A subscription lives in "其他订阅", where the built-in names are free.
      {AddCalendarAction::subscribeByUrl, std::nullopt, "工作", "https://example.org/a.ics", std::nullopt, std::nullopt},
      {AddCalendarAction::subscribeByUrl, std::nullopt, "赛程", "   ", std::nullopt, NewCategoryForm::emptyUrlError},
      // The built-in work calendar keeps its own name.
      {std::nullopt, work, "工作", "", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    NewCategoryForm::Input input;
    input.action = c.action;
    input.category = c.category;
    input.name = c.name;
    input.url = c.url;
    const auto errors = NewCategoryForm::validate(input);
    EXPECT_EQ(errors.name, c.nameError) << c.name << " " << c.url;
    EXPECT_EQ(errors.url, c.urlError) << c.name << " " << c.url;
  }
}

TEST(NewCategoryForm, ActionFollowsTheEditedCalendar) {
  NewCategoryForm::Input input;
  EXPECT_EQ(NewCategoryForm::resolvedAction(input), AddCalendarAction::createEmpty);
  input.category = CalendarCategory("s", "subscription_account", "赛程");
  EXPECT_EQ(NewCategoryForm::resolvedAction(input), AddCalendarAction::subscribeByUrl);
  EXPECT_TRUE(NewCategoryForm::isSubscriptionForm(input));
  CalendarCategory mine("m", "default_account", "读书");
  mine.calendarUrl = QStringLiteral("https://example.org/a.ics");
  input.category = mine;
  EXPECT_EQ(NewCategoryForm::resolvedAction(input), AddCalendarAction::subscribeByUrl);
  EXPECT_TRUE(NewCategoryForm::isSubscriptionForm(input)) << "a calendar with an address is a subscription";
  input.category = CalendarCategory("c", "mail", "工作");
  EXPECT_EQ(NewCategoryForm::resolvedAction(input), AddCalendarAction::createEmpty);
}

TEST(NewCategoryForm, AnEmptyCalendarIsStoredInMyCalendars) {
  FormWorld w;
  NewCategoryForm::Input input;
  input.name = "读书";
  input.color = 0xFFA855F7;
  const auto result = w.save(input);
  ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
  const std::optional<CalendarCategory> saved = result.category;
  EXPECT_EQ(saved->accountId, "default_account");
  EXPECT_TRUE(saved->isWritable);
  EXPECT_EQ(w.accounts().getCategoriesForAccount("default_account").last().name, "读书");
  // On disk: a second connection reads it back.
  AccountDatabase db(QDir(w.dir.path()).filePath("accounts.db"));
  bool read = false;
  db.getAllAccounts(DateTime::utc(2026, 1, 1), [&](AccountDatabase::LoadResult r, QString) {
    EXPECT_EQ(r.accounts[0].calendars.last().id, saved->id);
    EXPECT_EQ(r.accounts[0].calendars.last().color, 0xFFA855F7u);
    read = true;
  });
  ASSERT_TRUE(waitUntil([&] { return read; }));
}

TEST(NewCategoryForm, ASubscriptionFollowsItsFeed) {
  FormWorld w;
  const auto result = w.save(subscription(w.server.baseUrl() + "/calendar/ical/team/basic.ics"));
  ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
  ASSERT_TRUE(result.stored);
  EXPECT_EQ(result.events.size(), 3) << "the parsed events reach the opener";
  const std::optional<CalendarCategory> saved = result.category;
  const auto stored = w.accounts().getCategory(saved->id, CalendarAccountManager::subscriptionAccountId);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->name, "球队赛程");
  EXPECT_FALSE(stored->isWritable) << "a pull would delete what is written into it";
  EXPECT_EQ(stored->calendarUrl, w.server.baseUrl() + "/calendar/ical/team/basic.ics");
  EXPECT_EQ(w.server.requests.size(), 1) << "the form's download is the pull's";

  auto first = w.byTitle(saved->id);
  ASSERT_EQ(first.keys(), (QStringList{"周六训练", "客场 vs 东湖", "联赛抽签"}));
  EXPECT_EQ(first["周六训练"]->remoteId, "subscription:" + saved->id + ":UID%3A3k8f0a1b2c%40google.com");
  EXPECT_EQ(first["周六训练"]->color, 0xFF0EA5E9u);
  ASSERT_TRUE(first["客场 vs 东湖"]->reminders);
  EXPECT_EQ(first["客场 vs 东湖"]->reminders->size(), 1) << "the feed's own alarm";

  // The feed changes: one event renamed, one gone, one new.
  const QString trainingId = first["周六训练"]->id;
  const QString awayId = first["客场 vs 东湖"]->id;
  w.changed = true;
  const auto second = w.pull(*stored);
  EXPECT_TRUE(second.ok);
  EXPECT_EQ(second.created, 1);
  EXPECT_EQ(second.updated, 1);
  EXPECT_EQ(second.deleted, 1);
  auto after = w.byTitle(saved->id);
  ASSERT_EQ(after.keys(), (QStringList{"主场 vs 西山", "周六训练（改到东区球场）", "客场 vs 东湖"}));
  EXPECT_EQ(after["周六训练（改到东区球场）"]->id, trainingId) << "updated in place";
  EXPECT_EQ(after["客场 vs 东湖"]->id, awayId);

  // An unchanged feed writes nothing.
  const auto third = w.pull(*stored);
  EXPECT_TRUE(third.ok);
  EXPECT_EQ(third.created + third.updated + third.deleted, 0);
}

TEST(NewCategoryForm, DefaultReminderModeUsesTheAppsDefaults) {
  FormWorld w;
  const auto result = w.save(subscription(w.server.baseUrl() + "/team.ics", SubscriptionReminderMode::ovDefault));
  ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
  const std::optional<CalendarCategory> saved = result.category;
  const auto events = w.byTitle(saved->id);
  const auto timed = resolveSubscriptionDefaultReminders(w.engine->get<SettingsManager>(), false);
  const auto allDay = resolveSubscriptionDefaultReminders(w.engine->get<SettingsManager>(), true);
  auto orNone = [](const std::optional<QList<EventReminder>>& r) {
    return r && !r->isEmpty() ? r : std::nullopt;
  };
  EXPECT_EQ(events["客场 vs 东湖"]->reminders, orNone(timed)) << "not the feed's alarm";
  EXPECT_EQ(events["联赛抽签"]->reminders, orNone(allDay));
}

TEST(NewCategoryForm, DownloadAndParseFailuresStoreNothing) {
  FormWorld w;
  const int before = int(w.accounts().getCategoriesForAccount("subscription_account").size());
  w.status = 404;
  w.body = "Not Found";
  const auto notFound = w.save(subscription(w.server.baseUrl() + "/gone.ics"));
  EXPECT_FALSE(notFound.stored);
  EXPECT_EQ(notFound.error, QStringLiteral("无法找到链接所指向的日历文件（404）。"));
  w.status = 200;
  w.body = "<html><body>Sign in to continue</body></html>";
  const auto unreadable = w.save(subscription(w.server.baseUrl() + "/login"));
  EXPECT_FALSE(unreadable.stored);
  EXPECT_EQ(unreadable.error, NewCategoryForm::parseError);
  EXPECT_EQ(w.accounts().getCategoriesForAccount("subscription_account").size(), before);
}

TEST(NewCategoryForm, EditingASubscriptionKeepsItReadOnlyAndDownloadsAgain) {
  FormWorld w;
  const auto first = w.save(subscription(w.server.baseUrl() + "/team.ics"));
  ASSERT_TRUE(first.error.isEmpty()) << first.error.toStdString();
  const auto requests = w.server.requests.size();
  NewCategoryForm::Input edit;
  edit.category = *w.accounts().getCategory(first.category.id);
  edit.name = QStringLiteral("球队赛程（新）");
  edit.color = 0xFF4CAF50;
  edit.url = w.server.baseUrl() + "/team.ics";
  edit.reminderMode = SubscriptionReminderMode::ovDefault;
  const auto second = w.save(edit);
  ASSERT_TRUE(second.error.isEmpty()) << second.error.toStdString();
  EXPECT_EQ(w.server.requests.size(), requests + 1) << "a subscription is downloaded at every save";
  const auto stored = w.accounts().getCategory(first.category.id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->name, QStringLiteral("球队赛程（新）"));
  EXPECT_EQ(stored->color, 0xFF4CAF50u);
  EXPECT_EQ(stored->subscriptionReminderMode, SubscriptionReminderMode::ovDefault);
  EXPECT_FALSE(stored->isWritable);
  EXPECT_EQ(w.accounts().getCategoriesForAccount("subscription_account").size(), 1) << "edited in place";
}

TEST(NewCategoryForm, EditingAnExternalCalendarChangesOnlyNameAndColour) {
  NewCategoryForm::Input edit;
  CalendarCategory server("mail|work", "mail", "工作", true, false);
  server.subscriptionReminderMode = SubscriptionReminderMode::ovDefault;
  edit.category = server;
  edit.name = QStringLiteral(" 项目 ");
  edit.color = 0xFF795548;
  edit.reminderMode = SubscriptionReminderMode::source;
  const CalendarCategory built = NewCategoryForm::buildCategory(edit);
  EXPECT_EQ(built.name, QStringLiteral("项目"));
  EXPECT_EQ(built.color, 0xFF795548u);
  EXPECT_EQ(built.subscriptionReminderMode, SubscriptionReminderMode::ovDefault);
  EXPECT_FALSE(built.isWritable);
  EXPECT_EQ(built.calendarUrl, std::nullopt);
  EXPECT_EQ(built.id, server.id);
  EXPECT_EQ(built.accountId, server.accountId);
}

CalendarEvent feedEvent(const QString& uid, const QString& title, int day) {
  CalendarEvent e;
  e.id = QStringLiteral("parsed-") + title;
  e.setIcsUid(uid);
  e.title = title;
  e.start = DateTime::utc(2026, 4, day, 6);
  e.end = DateTime::utc(2026, 4, day, 7);
  return e;
}

TEST(SubscriptionPull, RemoteIdsOverridesAndDuplicates) {
  FormWorld w;
  CalendarCategory c1("c1", CalendarAccountManager::subscriptionAccountId, "赛程");
  c1.calendarUrl = w.server.baseUrl() + "/unused.ics";
  c1.isWritable = false;
  ASSERT_TRUE(w.accounts().addCategory(CalendarAccountManager::subscriptionAccountId, c1));
  EXPECT_EQ(CalendarSubscriptionPull::_subscriptionRemoteIdForEvent(c1, feedEvent("abc", "x", 1)),
            "subscription:c1:UID%3Aabc");
  auto pullWith = [&](QList<CalendarEvent> events) {
    std::optional<CalendarSubscriptionPull::Result> out;
    CalendarSubscriptionPull::Options options;
    options.parsedEvents = std::move(events);
    CalendarSubscriptionPull::handleSubscriptionListEvent(*w.engine, w.events(), c1, options, &w.context,
                                                          [&](CalendarSubscriptionPull::Result r) { out = r; });
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }));
    return out.value_or(CalendarSubscriptionPull::Result{});
  };
  ASSERT_TRUE(pullWith({feedEvent("", "无标识", 3), feedEvent("u1", "有标识", 4)}).ok);
  EXPECT_EQ(w.server.requests.size(), 0) << "parsed events are not downloaded again";
  auto first = w.byTitle("c1");
  ASSERT_EQ(first.size(), 2);

  // The user sets a reminder on one; a local event without a remote id and a
  // duplicate of another appear (an old version's leftovers).
  auto withUid = std::make_shared<CalendarEvent>(*first["有标识"]);
  withUid->reminders = QList<EventReminder>{EventReminder::fromJson(
      Json{{"trigger", Json{{"type", 0}, {"offset", -600000000}}}, {"action", 0}})};
  withUid->setHasLocalReminderOverride(true);
  bool saved = false;
  w.events().updateEvent(withUid, [&](const QString&) { saved = true; });
  ASSERT_TRUE(waitUntil([&] { return saved; }));
  auto stray = std::make_shared<CalendarEvent>(feedEvent("", "本地", 5));
  stray->id = "stray";
  stray->categoryId = "c1";
  auto twin = std::make_shared<CalendarEvent>(*first["无标识"]);
  twin->id = "twin";
  w.events().applyExternalCalendarChanges({}, {stray}, {twin});
  ASSERT_TRUE(waitUntil([&] { return w.events().getEventsByCategoryId("c1").size() == 4; }));

  // Next pull: the event without UID changed its title (replaced), the one with UID too (updated in place).
  const auto r = pullWith({feedEvent("", "无标识（改）", 3), feedEvent("u1", "有标识（改）", 4)});
  EXPECT_TRUE(r.ok);
  auto after = w.byTitle("c1");
  EXPECT_EQ(after.keys(), (QStringList{"无标识（改）", "有标识（改）"}));
  EXPECT_EQ(after["有标识（改）"]->id, first["有标识"]->id);
  EXPECT_NE(after["无标识（改）"]->id, first["无标识"]->id);
  ASSERT_TRUE(after["有标识（改）"]->reminders);
  EXPECT_EQ(*after["有标识（改）"]->reminders, *withUid->reminders) << "the user's reminder stays";
}

}  // namespace subscription_form_test
