// The server-reminder calls over TLS against the emulator's reminder set: what
// may be sent, what counts as accepted, cancellations, conflicts, and the
// reminder settings a pulled item keeps.

#include "sync/sync_queue_database.h"
#include "sync/sync_service_world.h"
#include "sync/transport/reminder_compatibility.h"

namespace {

using Result = ServerSyncClient::ReminderResult;

struct ReminderWorld : SyncServiceWorld {
  Result report(const QList<Json>& rows) { return run(client().reportReminders(rows, user().token)); }
  Result replace(const QList<Json>& rows) { return run(client().replaceAllReminders(rows, user().token)); }
  QList<EmuRequest> sent(const QString& path) { return server.requestsTo(path); }
  Json sentRows(const QString& path) { return sent(path).last().json().value_or(Json()).value("reminders", Json()); }
  void retain(int type, const QList<Json>& rows) {
    bool done = false;
    engine->get<SyncQueueDatabase>().stagePullRows("7", type, rows, [&](QList<Json>, QString) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
};

Json reminderRow(const QString& clientId, const QString& kind, qint64 at, std::optional<qint64> sourceId = {},
                 qint64 cursor = 0) {
  Json row{{"client_id", json::toStd(clientId)}, {"item_type", json::toStd(kind)}};
  if (sourceId) {
    row["source_id"] = *sourceId;
    row["source_cursor"] = cursor;
  }
  row["title"] = "标题";
  row["desc"] = "";
  row["location"] = "";
  row["timezone"] = "Asia/Shanghai";
  row["trigger_time"] = at;
  return row;
}

TEST(ServerReminderClient, AReportReachesTheSetAndIsAccepted) {
  ReminderWorld w;
  const Result result = w.report({reminderRow("e1", "event", 1000, 5, 9), reminderRow("t1", "todo", 2000)});
  EXPECT_EQ(result, (Result{true, 0}));
  const Json body = w.sent("/1.0/reminders/report").last().json().value();
  EXPECT_EQ(body["local_route_enabled"], true);
  EXPECT_TRUE(body.contains("device_id"));
  EXPECT_FALSE(body.contains("registration_id"));
  EXPECT_EQ(w.server.serverReminders[7]["e1"].size(), 1u);
  EXPECT_EQ(w.server.serverReminders[7]["t1"][0]["trigger_time"], 2000);
}

TEST(ServerReminderClient, ADeviceWithAPushRegistrationNamesIt) {
  ReminderWorld w;
  w.engine->preferences().setString(QStringLiteral("jpushRegistrationId"), QStringLiteral("reg-1"));
  ASSERT_EQ(w.replace({reminderRow("e1", "event", 1000)}), (Result{true, 0}));
  const Json body = w.sent("/1.0/reminders/replace_all").last().json().value();
  EXPECT_EQ(body["registration_id"], "reg-1");
  EXPECT_EQ(body.back(), "reg-1") << "the last key of the body";
}

// A row resting on a server version pulled but not yet applied is withheld,
// and a batch with a withheld row is never taken as confirmed.
TEST(ServerReminderClient, RowsOnUnappliedPullsAreWithheld) {
  struct Case {
    const char* name;
    QList<Json> retainedTodos;
    QList<Json> rows;
    QStringList sentIds;
    Result result;
  };
  const Json todoNoCursor = reminderRow("t57", "todo", 1000, 57, 0);
  const QList<Case> cases{
      {"a source cursor of 0", {}, {todoNoCursor, reminderRow("e1", "event", 1000)}, {"e1"}, {false, 0}},
      {"its server row is staged", {Json{{"id", 57}}}, {reminderRow("t57", "todo", 1000, 57, 3), reminderRow("t58", "todo", 1000, 58, 3)},
       {"t58"}, {false, 0}},
      {"a staged row without a number holds back every to-do with a source", {Json{{"data", "loose"}}},
       {reminderRow("t58", "todo", 1000, 58, 3), reminderRow("t59", "todo", 1000)}, {"t59"}, {false, 0}},
      {"all withheld: nothing is sent", {}, {todoNoCursor}, {}, {false, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReminderWorld w;
    if (!c.retainedTodos.isEmpty()) w.retain(2, c.retainedTodos);
    EXPECT_EQ(w.report(c.rows), c.result);
    if (c.sentIds.isEmpty()) {
      EXPECT_TRUE(w.sent("/1.0/reminders/report").isEmpty());
      continue;
    }
    QStringList ids;
    for (const Json& row : w.sentRows("/1.0/reminders/report")) ids << json::toQ(row["client_id"].get<std::string>());
    EXPECT_EQ(ids, c.sentIds);
  }
}

TEST(ServerReminderClient, KindsThatDoNotSyncAreNeitherReportedNorReplaced) {
  ReminderWorld w;
  w.settings().setCloudSyncModule(CloudSyncModule::courses, false);
  EXPECT_EQ(w.report({reminderRow("course:a", "course", 1000)}), (Result{true, 0}));
  EXPECT_TRUE(w.sent("/1.0/reminders").isEmpty());
  // A replacement would drop the courses' rows on the service: it reports instead.
  EXPECT_EQ(w.replace({reminderRow("e1", "event", 1000)}), (Result{true, 0}));
  EXPECT_TRUE(w.sent("/1.0/reminders/replace_all").isEmpty());
  EXPECT_EQ(w.sent("/1.0/reminders/report").size(), 1);
  w.settings().setCloudSyncModule(CloudSyncModule::courses, true);
  // Empty: the service's set is emptied.
  w.server.serverReminders[7] = Json{{"old", Json::array({1})}};
  EXPECT_EQ(w.replace({}), (Result{true, 0}));
  EXPECT_EQ(w.sentRows("/1.0/reminders/replace_all"), Json::array());
  EXPECT_TRUE(w.server.serverReminders[7].empty());
  w.settings().setEnableCloudSync(false);
  EXPECT_EQ(w.replace({}), (Result{false, std::nullopt}));
}

TEST(ServerReminderClient, RepliesThatDoNotConfirmTheRows) {
  using RF = SyncServiceEmulator::ReminderFault;
  {
    ReminderWorld w;
    w.server.reminderFaults << RF::wrongTriggerTime;
    EXPECT_EQ(w.report({reminderRow("e1", "event", 1000)}), (Result{false, -100}));
  }
  {
    ReminderWorld w;
    w.server.reminderFaults << RF::noRouteInserted;
    EXPECT_EQ(w.replace({reminderRow("e1", "event", 1000)}), (Result{false, -100}));
  }
  {
    ReminderWorld w;
    int pulls = 0;
    w.client().pullHook = [&] { ++pulls; };
    w.server.reminderFaults << RF::conflict;
    EXPECT_EQ(w.report({reminderRow("e1", "event", 1000)}), (Result{false, 409}));
    EXPECT_EQ(pulls, 1);
  }
  // The acceptance rule itself.
  const QList<Json> rows{reminderRow("a", "event", 1), reminderRow("b", "event", 2)};
  const Json ok{{"data", Json::array({Json{{"client_id", "b"}, {"trigger_time", 2}, {"status", "ok"}},
                                      Json{{"client_id", "a"}, {"trigger_time", 1}, {"status", "ok"}}})}};
  EXPECT_TRUE(ServerSyncClient::reminderRowsAccepted(ok, rows, false, false));
  Json routeError = ok;
  routeError["data"][0]["route_status"] = "error";
  EXPECT_FALSE(ServerSyncClient::reminderRowsAccepted(routeError, rows, false, false));
  EXPECT_TRUE(ServerSyncClient::reminderRowsAccepted(Json{{"inserted", 2}}, rows, true, false));
  EXPECT_FALSE(ServerSyncClient::reminderRowsAccepted(Json{{"inserted", 2}}, rows, true, true));
  EXPECT_TRUE(ServerSyncClient::reminderRowsAccepted(Json{{"inserted", "2"}, {"route_inserted", 2}}, rows, true, true));
}

TEST(ServerReminderClient, Cancellations) {
  const QList<std::tuple<int, QByteArray, Result>> table{
      {200, R"({"errcode":"0"})", {true, 0}}, {200, R"({"errcode":"x"})", {false, -1}},
      {200, "{}", {true, 0}},                 {200, "[1]", {false, -1}},
      {200, R"({"errcode":-27})", {false, -27}}, {503, "{}", {false, 503}},
  };
  for (const auto& [status, body, result] : table)
    EXPECT_EQ(ServerSyncClient::parseReminderCancellationResponse(status, body), result) << body.constData();

  ReminderWorld w;
  w.server.serverReminders[7] = Json{{"a", Json::array({1})}, {"b", Json::array({2})}, {"c", Json::array({3})}};
  EXPECT_EQ(w.run(w.client().cancelBatchReminders(w.user().token, {" ", ""})), (Result{true, 0}));
  EXPECT_TRUE(w.sent("/1.0/reminders").isEmpty());
  EXPECT_EQ(w.run(w.client().cancelBatchReminders(w.user().token, {"a", " "})), (Result{true, 0}));
  EXPECT_EQ(w.sent("/1.0/reminders/cancel_batch").last().json().value(), (Json{{"client_ids", Json::array({"a"})}}));
  EXPECT_FALSE(w.server.serverReminders[7].contains("a"));
  // At sign-out the old token withdraws everything although the session has gone.
  const QString old = *w.user().token;
  w.user().token.reset();
  w.user().currentUser.reset();
  EXPECT_EQ(w.run(w.client().cancelAllReminders(old)), (Result{true, 0}));
  EXPECT_EQ(w.sent("/1.0/reminders/cancel_all").last().body, "{}");
  EXPECT_TRUE(w.server.serverReminders[7].empty());
  EXPECT_EQ(w.run(w.client().cancelAllReminders(std::nullopt)), (Result{false, 401}));
}

TEST(ServerReminderClient, ASettingsChangeInFlightFailsTheReport) {
  ReminderWorld w;
  emu::Fault slow;
  slow.path = QStringLiteral("/1.0/reminders/report");
  slow.delayMs = 300;
  w.server.services().addFault(slow);
  std::optional<Result> result;
  w.client().reportReminders({reminderRow("e1", "event", 1000)}, w.user().token).then([&](const Result& r) {
    result = r;
  });
  ASSERT_TRUE(waitUntil([&] { return !w.sent("/1.0/reminders/report").isEmpty(); }));
  w.settings().cloudSyncChanges.increment();
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, (Result{false, -1}));
}

// A 401 expires the session only when the call used the session's own token.
TEST(ServerReminderClient, A401ExpiresOnlyTheCurrentSession) {
  {
    ReminderWorld w;
    w.server.users.remove("token-7");
    EXPECT_EQ(w.report({reminderRow("e1", "event", 1000)}), (Result{false, 401}));
    EXPECT_TRUE(w.user().isSessionExpired);
  }
  {
    ReminderWorld w;
    w.server.users.remove("token-7");
    EXPECT_EQ(w.run(w.client().reportReminders({reminderRow("e1", "event", 1000)}, QStringLiteral("token-old"))),
              (Result{false, -100}));
    EXPECT_FALSE(w.user().isSessionExpired);
  }
}

TEST(ServerReminderClient, SourceFieldsAndKinds) {
  ReminderWorld w;
  EXPECT_EQ(w.client().reminderSourceFields("57", ServerDataType::todo), (Json{{"source_id", 57}, {"source_cursor", 0}}));
  EXPECT_EQ(w.client().reminderSourceFields("abc", ServerDataType::todo), Json::object());
  EXPECT_EQ(w.client().reminderSourceFields("0", ServerDataType::event), Json::object());
  w.settings().setCloudSyncModule(CloudSyncModule::todos, false);
  EXPECT_FALSE(w.client().reminderAllowed(Json{{"item_type", "todo"}}));
  EXPECT_TRUE(w.client().reminderAllowed(Json{{"item_type", "event"}}));
  EXPECT_TRUE(w.client().reminderAllowed(Json{{"item_type", "course"}}));
}

// A server copy written by a client that does not know the continuous and
// repeat settings never clears them here.
TEST(ServerReminderClient, PulledRemindersKeepLocalSettingsTheServerCopyLacks) {
  using namespace std::chrono;
  const ReminderTrigger tenMinutes = ReminderTrigger::relative(minutes(10), ReminderTriggerType::beforeStart);
  EventReminder local(tenMinutes, ReminderAction::audio, QStringLiteral("带伞"), true, 3, minutes(5));
  EventReminder pulled(tenMinutes, ReminderAction::audio);
  QString error;
  const Json row{{"ext_data", R"({"reminders":[{"trigger":{}}]})"}};
  const auto merged = preserveSyncedReminderSettings(QList<EventReminder>{local}, QList<EventReminder>{pulled}, row, &error);
  ASSERT_TRUE(merged) << error.toStdString();
  ASSERT_EQ(merged->size(), 1);
  EXPECT_TRUE(merged->first().continuous);
  EXPECT_EQ(merged->first().repeatCount, 3);
  EXPECT_EQ(merged->first().repeatInterval, minutes(5));
  EXPECT_EQ(merged->first().description, QStringLiteral("带伞"));
  // A copy that carries the keys wins.
  const Json carries{{"ext_data", Json{{"reminders", Json::array({Json{{"continuous", false}, {"repeatCount", nullptr},
                                                                       {"repeatInterval", nullptr},
                                                                       {"description", nullptr}}})}}}};
  const auto cleared = preserveSyncedReminderSettings(QList<EventReminder>{local}, QList<EventReminder>{pulled}, carries);
  ASSERT_TRUE(cleared);
  EXPECT_FALSE(cleared->first().continuous);
  EXPECT_EQ(cleared->first().repeatCount, std::nullopt);
  // Nothing pulled: nothing changes; ext_data that is no JSON is an error.
  EXPECT_EQ(preserveSyncedReminderSettings(QList<EventReminder>{local}, std::nullopt, row), std::nullopt);
  EXPECT_FALSE(preserveSyncedReminderSettings(QList<EventReminder>{local}, QList<EventReminder>{pulled},
                                              Json{{"ext_data", "{broken"}}, &error));
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
