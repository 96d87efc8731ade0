#pragma once

#include "support/calendar_providers.h"
#include "support/keyring_stand_in.h"

#include "accounts/calendar_account_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_database.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "platform/store_changes.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "wiring/calendar_accounts_install.h"
#include "wiring/reminder_follower_install.h"
#include "wiring/sync_queue_install.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

// Recording stand-ins for the event store's neighbours: they remember every
// call so tests can check which side effects a change had.

struct RecordingSyncQueue final : EventSyncQueue {
  QSet<QString> queueableCategories = {"cloud_work", "default_category_work"};
  QList<std::pair<QString, Operation>> tasks;
  bool shouldQueueEventSyncTask(const CalendarEvent& e) const override {
    return !e.isDraft && !e.isAnniversaryMilestone() && queueableCategories.contains(e.categoryId);
  }
  void addEventSyncTask(const CalendarEvent& e, Operation op, bool) override { tasks.append({e.id, op}); }
  Json queueItems() const override {
    Json out = Json::array();
    for (const auto& [id, op] : tasks) out.push_back(Json{{"id", id.toStdString()}, {"op", int(op)}});
    return out;
  }
};

struct RecordingReminders final : ServerReminderWindow {
  QStringList added, reported, cancelled;
  int doneCount = 0;
  void addEvent(const CalendarEvent& e) override { added << e.id; }
  void markEventsDone() override { ++doneCount; }
  void reportIncremental(const QList<CalendarEvent>& events) override {
    for (const auto& e : events) reported << e.id;
  }
  void cancelClientIds(const QStringList& ids, int dataType) override {
    if (dataType == 1) cancelled << ids;
  }
};

struct RecordingNotifications final : ItemNotifications {
  QStringList created, cancelled;
  bool schedulable = true;
  bool failCreate = false;  // the platform's notifications refuse every new one
  bool hasSchedulableNotification(const CalendarItem& item, const DateTime&) const override {
    return schedulable && item.reminders && !item.reminders->isEmpty();
  }
  void createNotification(const CalendarItem& item, bool, Done done) override {
    if (failCreate) throw std::runtime_error("通知服务不可用");
    created << item.id;
    if (done) done();
  }
  void cancelNotifications(const QString& id, Done done) override {
    cancelled << id;
    if (done) done();
  }
  void cancelNotificationBatch(const QStringList& ids, Done done) override {
    cancelled << ids;
    if (done) done();
  }
};

// Counts the event store's announced changes, which the desktop widgets follow.
struct RecordingWidgets final {
  int updates = 0;
};

struct RecordingUsage final : UsageReports {
  QStringList features, events, actions;
  QList<Json> featureParams;  // beside `features`, in order
  void reportFeatureUsage(const QString& f, const Json& p) override {
    features << f;
    featureParams << p;
  }
  // The named actions reported under `feature` ("action" first in their parameters).
  [[nodiscard]] QStringList namedActions(const QString& feature) const {
    QStringList out;
    for (qsizetype i = 0; i < features.size(); ++i)
      if (features[i] == feature) out << json::getString(featureParams[i], "action");
    return out;
  }
  void reportEvent(const QString& n, const Json&) override { events << n; }
  void reportClientAction(const QString& a, const Json&) override { actions << a; }
};

struct FakeCalendars final : CalendarDirectory {
  QHash<QString, CalendarCategoryInfo> categories;
  QStringList saves;
  FakeCalendars() {
    for (const char* id : {"default_category_work", "default_category_personal", "default_category_todo",
                           "default_category_solar_term", "default_category_note", "default_category_record"})
      categories.insert(id, CalendarCategoryInfo{id, "default_account", true, std::nullopt, true, "ov"});
    categories.insert("cloud_work", CalendarCategoryInfo{"cloud_work", "default_account", true, std::nullopt, true, "ov"});
    categories.insert("local_cal", CalendarCategoryInfo{"local_cal", "local_account", true, std::nullopt, false, "local"});
    categories.insert("caldav_cal", CalendarCategoryInfo{"caldav_cal", "caldav_account", true, std::nullopt, false, "caldav"});
    categories.insert("hidden_cal", CalendarCategoryInfo{"hidden_cal", "local_account", false, std::nullopt, false, "local"});
  }
  std::optional<CalendarCategoryInfo> getCategory(const QString& id) const override {
    auto it = categories.constFind(id);
    return it == categories.constEnd() ? std::nullopt : std::optional(*it);
  }
  void setCategoryEnabled(const QString& id, bool enabled) override {
    if (categories.contains(id)) categories[id].isEnabled = enabled;
    saves << id + (enabled ? ":on" : ":off");
  }
};

struct RecordingPorts {
  std::shared_ptr<RecordingSyncQueue> sync = std::make_shared<RecordingSyncQueue>();
  std::shared_ptr<RecordingReminders> reminders = std::make_shared<RecordingReminders>();
  std::shared_ptr<RecordingNotifications> notifications = std::make_shared<RecordingNotifications>();
  std::shared_ptr<RecordingWidgets> widgets = std::make_shared<RecordingWidgets>();
  std::shared_ptr<RecordingUsage> usage = std::make_shared<RecordingUsage>();
  std::shared_ptr<FakeCalendars> calendars = std::make_shared<FakeCalendars>();

  void install(Engine& engine) const {
    auto& ports = engine.get<EventStorePorts>();
    ports.syncQueue = sync;
    ports.serverReminders = reminders;
    ports.notifications = notifications;
    ports.usage = usage;
    ports.calendars = calendars;
    installCalendarAccountPorts(engine);
    installSyncQueueFollower(engine);
    installReminderFollower(engine);
    registerCalendarProviders(engine);
    QObject::connect(&engine.get<StoreChanges>(), &StoreChanges::changed, [widgets = widgets](const StoreChange& c) {
      if (c.store == StoreKind::events) ++widgets->updates;
    });
  }
};

// A main engine as start-up leaves it for the external calendars: the recording
// neighbours without a sync queue, the settings read, the account registry as the
// events' calendar directory, then the accounts and events loaded. `beforeLoad`
// adds what a test needs before the loads (an account kind, a port).
inline std::unique_ptr<Engine> openCalendarAccountsEngine(const QString& dataDir, std::shared_ptr<PreferencesStore> prefs,
                                                          std::shared_ptr<Clock> clock, const RecordingPorts& fakes,
                                                          const std::function<void(Engine&)>& beforeLoad = {}) {
  // Account secrets outlive an engine here, as where the user chose the credential file.
  EXPECT_TRUE(chooseCredentialFile(dataDir));
  auto engine = std::make_unique<Engine>(Engine::Options{
      .kind = EngineKind::main, .dataDir = dataDir, .preferences = std::move(prefs), .clock = std::move(clock)});
  fakes.install(*engine);
  engine->get<EventStorePorts>().syncQueue.reset();
  engine->get<SettingsManager>().loadFromPrefs();
  auto& accounts = engine->get<CalendarAccountManager>();
  engine->get<EventStorePorts>().calendars = std::make_shared<AccountCalendarDirectory>(accounts);
  if (beforeLoad) beforeLoad(*engine);
  bool ready = false;
  accounts.init([&](const QString&) { ready = true; });
  EXPECT_TRUE(waitUntil([&] { return ready; }));
  ready = false;
  engine->get<EventManager>().loadFromDatabase(false, [&](const QString&) { ready = true; });
  EXPECT_TRUE(waitUntil([&] { return ready; }));
  return engine;
}

inline QStringList idsOf(const ItemList& items) {
  QStringList out;
  for (const auto& i : items) out << i->id;
  return out;
}

// An engine over a temporary data directory with recording neighbours.
struct EventStoreFixture {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::local(2025, 5, 1, 9, 0).microsecondsSinceEpoch());
  RecordingPorts fakes;
  std::unique_ptr<Engine> engine;

  EventStoreFixture() { open(); }
  void open() {
    engine.reset();
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .clock = clock});
    fakes.install(*engine);
  }
  EventManager& manager() { return engine->get<EventManager>(); }
  // Waits until every write started so far reached the file.
  void flush() {
    bool done = false;
    engine->get<EventDatabase>().selectAll([&](QList<Json>, const QString&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  void load() {
    bool done = false;
    manager().loadFromDatabase(false, [&](const QString&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
};
