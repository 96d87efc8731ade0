#include "app/home_page_hooks.h"
#include "app/main_window_messages.h"
#include "app/root_app_state.h"
#include "wiring/install_subsystems.h"
#include "calendar/event/event_manager.h"
#include "shell_test_support.h"

#include <gtest/gtest.h>

namespace {

struct Messages : ShellFixture {
  MainWindowMessages& messages = engine.get<MainWindowMessages>();
  Messages() {
    engine.get<SettingsManager>().loadFromPrefs();
    installSubsystems(engine);
  }
  CallResult call(const QString& method, const Json& args = nullptr) {
    std::optional<CallResult> result;
    QObject context;
    messages.handle(method, args, Reply(&context, [&](const CallResult& r) { result = r; }));
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    return result.value_or(CallResult::failure("no answer"));
  }
};

TEST(MainWindowMessages, PopupDataIsUnchangedForTheCurrentRevisionsAndFullAfterAChange) {
  Messages m;
  const CallResult first = m.call("getPopupData", Json::object());
  ASSERT_TRUE(first.ok()) << first.error.toStdString();
  for (const char* key : {"events", "todos", "arranges", "categories", "settings", "user", "weather", "holidays",
                          "workstate", "cardConfigs", "dataRevision", "weatherRevision"})
    EXPECT_TRUE(first.value.contains(key)) << key;
  EXPECT_EQ(first.value["settings"].size(), 45u);
  const Json revisions{{"dataRevision", first.value["dataRevision"]}, {"weatherRevision", first.value["weatherRevision"]}};
  EXPECT_EQ(m.call("getPopupData", revisions).value, (Json{{"unchanged", true}}));
  m.engine.get<RootAppState>().schedulePopupRefresh();
  EXPECT_TRUE(m.call("getPopupData", revisions).value.contains("events"));
}

TEST(MainWindowMessages, SwitchTabMapsIntegersAndPassesTexts) {
  Messages m;
  QStringList tabs;
  m.engine.get<HomePageHooks>().switchTabCallback = [&](const QString& id) { tabs << id; };
  for (const Json& tab : {Json(3), Json(9), Json("course"), Json(true)}) {
    EXPECT_EQ(m.call("switchTab", Json{{"tab", tab}}).value, Json(true));
  }
  EXPECT_TRUE(waitUntil([&] { return tabs.size() == 3; }));
  EXPECT_EQ(tabs, (QStringList{"note", "almanac", "course"}));
}

TEST(MainWindowMessages, EventChangesFromThePopupReachTheStore) {
  Messages m;
  CalendarEvent e;
  e.id = "from-popup";
  e.title = QStringLiteral("复诊");
  e.start = DateTime::local(2026, 3, 12, 9);
  e.end = DateTime::local(2026, 3, 12, 10);
  EXPECT_EQ(m.call("createEventFromPopup", Json{{"event", e.toJsonFull()}}).value, Json(true));
  ASSERT_NE(m.engine.get<EventManager>().storedEvent("from-popup"), nullptr);
  EXPECT_EQ(m.call("deleteEventFromPopup", Json{{"id", ""}}).value, Json(true));
  EXPECT_NE(m.engine.get<EventManager>().storedEvent("from-popup"), nullptr);
  EXPECT_FALSE(m.call("createEventFromPopup", Json{{"event", "not a map"}}).ok());
  EXPECT_FALSE(m.call("refreshMainData", Json::array()).ok());  // arguments of the wrong type
}

TEST(MainWindowMessages, ShiftDatesNeverAnswerSuccessWithoutAStoredChangeAndASnapshot) {
  Messages m;
  EXPECT_EQ(m.call("setArrangeCustomDate", Json{{"arrangeId", 1}, {"year", 2026}}).value["error"], "invalid_args");
  EXPECT_EQ(m.call("setArrangeCustomDate", Json{{"arrangeId", 1}, {"year", 2023}, {"month", 2}, {"day", 30}}).value["error"],
            "not_found");
  QStringList stored;
  m.messages.sources.setArrangeCustomDate = [&](qint64 id, const QString& key, std::optional<qint64> work,
                                                std::function<void(bool)> done) {
    stored << QStringLiteral("%1 %2 %3").arg(id).arg(key).arg(work ? QString::number(*work) : "none");
    done(id == 1);
  };
  const CallResult ok = m.call("setArrangeCustomDate", Json{{"arrangeId", 1}, {"year", 2026}, {"month", 3}, {"day", 9}, {"workId", 0}});
  EXPECT_EQ(ok.value["success"], true);
  EXPECT_TRUE(ok.value["snapshot"].contains("events"));
  EXPECT_EQ(stored, QStringList{"1 20260309 none"});
  EXPECT_EQ(m.call("setArrangeCustomDate", Json{{"arrangeId", 2}, {"year", 2026}, {"month", 3}, {"day", 9}}).value["error"],
            "not_found");
}

TEST(MainWindowMessages, OpenRequestsAnswerAtOnceAndCallTheHookLater) {
  Messages m;
  int opened = 0;
  m.engine.get<HomePageHooks>().openSettingsDialogCallback = [&] { ++opened; };
  EXPECT_EQ(m.call("openSettingsDialog").value, Json(true));
  EXPECT_EQ(opened, 0);
  EXPECT_TRUE(waitUntil([&] { return opened == 1; }, 2000));
  EXPECT_EQ(m.call("noSuchMethod").value, Json(nullptr));
}

}  // namespace
