// A move from Google into an app calendar while the cloud sync is on, with
// the real sync queue pushing the copy to the emulator's sync service: the
// move waits for the service's acknowledgement, the source staying on Google,
// and finishes by itself once the service answers.

#include "cloud_transfer_world.h"

#include "accounts/event_transfer_fence.h"
#include "support/maker_services/sync.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/transport/server_sync_client.h"
#include "user/user_manager.h"
#include "wiring/calendar_install.h"
#include "wiring/event_transfer_install.h"
#include "wiring/sync_install.h"

namespace event_transfer_sync_test {

using namespace cloud_transfer_world;

// The sync engine and the moves wired as the app wires them, the sync client
// on `sync`, signed in as user 7 when asked, the cloud sync on, the app
// calendar already in the cloud (only items go up) and the queue loaded.
void wireCloudSync(CloudWorld& w, SyncServiceEmulator& sync, bool signedIn) {
  w.alsoInstall = [](Engine& e) {
    installCloudSync(e);
    installEventSyncProcessors(e);
    installEventTransfer(e);
  };
  w.restart();
  w.e().get<ServerSyncClient>().setConfig({.origin = sync.baseUrl()});
  if (signedIn) {
    auto& users = w.e().get<UserManager>();
    users.currentUser = UserInfo{.id = 7};
    users.token = QStringLiteral("token-7");
    users.notifyAuthStateChanged();
  }
  w.e().get<SettingsManager>().setEnableCloudSync(true);
  auto& registry = w.e().get<CalendarAccountManager>();
  CalendarCategory work = *registry.getCategory(kAppCalendar);
  work.remoteId = QStringLiteral("101");
  work.syncStatus = SyncStatus::synced;
  ASSERT_TRUE(registry.updateCategory(work));
  bool ready = false;
  w.e().get<SyncQueueManager>().init().then([&] { ready = true; });
  ASSERT_TRUE(waitUntil([&] { return ready; }, 20000));
  sync.needPullGuard = false;
}

TEST(EventTransferSync, AMoveIntoAnAppCalendarWaitsForTheSyncServicesAcknowledgementThenFinishes) {
  CloudWorld w;
  SyncServiceEmulator sync{&w.services};
  wireCloudSync(w, sync, true);
  ASSERT_FALSE(HasFatalFailure());
  sync.pushFaults = {SyncServiceEmulator::Fault::hold};  // the copy's push waits for release()

  const CalendarEvent source = storeGoogleSingle(w);
  CalendarEvent desired = source;
  desired.categoryId = kAppCalendar;
  QList<EventTransferNotice> notices;
  QObject::connect(&w.transfers(), &EventTransferService::notice, [&](const EventTransferNotice& n) { notices << n; });

  const Outcome o = moveAndWait(w.e(), source, desired, false);
  ASSERT_TRUE(o.answered);
  ASSERT_FALSE(o.result.stateError) << o.result.stateError->toStdString();
  EXPECT_FALSE(o.result.moved) << "it waits for the cloud";
  ASSERT_TRUE(waitUntil([&] { return sync.heldCount() == 1; }, 20000));
  const QList<Json> entries = journalOf(w.e(), QStringLiteral("7"));
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries.first()["phase"], "waiting_cloud");
  const QStringList copies = json::toStringList(entries.first()["state"]["localIds"]);
  ASSERT_EQ(copies.size(), 1);
  ASSERT_TRUE(w.events().getEvent(copies.first()));
  EXPECT_NE(w.events().getEvent(copies.first())->syncStatus, SyncStatus::synced);
  // While the service withholds its answer, every pass finds the copy unconfirmed.
  const int passes = w.transfers().resumePasses();
  w.transfers().onSyncChanged();
  ASSERT_TRUE(waitUntil([&] { return w.transfers().resumePasses() > passes; }));
  EXPECT_EQ(journalOf(w.e(), QStringLiteral("7")).first()["phase"], "waiting_cloud");
  EXPECT_EQ(w.google.event(kGoogleCalendar, "single")->value("status", std::string()), "confirmed");
  EXPECT_TRUE(w.events().getEvent("g-single"));
  EXPECT_TRUE(notices.isEmpty());

  // The service stores the copy and acknowledges it: the move finishes by itself.
  EXPECT_EQ(sync.release(), 1);
  ASSERT_TRUE(waitUntil([&] { return journalOf(w.e(), QStringLiteral("7")).isEmpty(); }, 60000));
  const EventPtr copy = w.events().getEvent(copies.first());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->syncStatus, SyncStatus::synced);
  EXPECT_EQ(sync.rowOf(7, 1, copies.first()) != nullptr, true);
  EXPECT_EQ(copy->remoteId, QString::number(sync.rowOf(7, 1, copies.first())->id));
  EXPECT_EQ(w.google.event(kGoogleCalendar, "single")->value("status", std::string()), "cancelled");
  EXPECT_FALSE(w.events().getEvent("g-single"));
  ASSERT_TRUE(waitUntil([&] { return !notices.isEmpty(); }));
  EXPECT_EQ(notices.last(), (EventTransferNotice{QStringLiteral("7"), QStringLiteral("g-single"), true, QStringLiteral("日程移动完成")}));
}

// A demo session has no cloud to confirm a copy: with the cloud sync switched
// on, a move into an app calendar finishes at once instead of waiting forever.
TEST(EventTransferSync, ADemoSessionWithTheCloudSyncOnFinishesAMoveIntoAnAppCalendarAtOnce) {
  CloudWorld w;
  auto& users = w.e().get<UserManager>();
  users.currentUser = UserInfo{.id = 7};
  users.isDemoSession = true;
  users.token = QStringLiteral("demo-7");
  users.notifyAuthStateChanged();
  w.e().get<SettingsManager>().setEnableCloudSync(true);
  ASSERT_TRUE(w.e().get<SettingsManager>().cloudSyncAllows(1)) << "the cloud would be asked to confirm the copy";

  const CalendarEvent source = storeGoogleSingle(w);
  CalendarEvent desired = source;
  desired.categoryId = kAppCalendar;
  const Outcome o = moveAndWait(w.e(), source, desired, false);
  ASSERT_TRUE(o.answered);
  ASSERT_FALSE(o.result.stateError) << o.result.stateError->toStdString();
  EXPECT_TRUE(o.result.moved);
  EXPECT_EQ(w.google.event(kGoogleCalendar, "single")->value("status", std::string()), "cancelled");
  EXPECT_FALSE(w.events().getEvent("g-single"));
  EXPECT_EQ(w.events().getEventsByCategoryId(kAppCalendar).size(), 1);
  EXPECT_TRUE(journalOf(w.e(), QStringLiteral("7")).isEmpty());
}

// An app event made while signed out waits in the queue for a sign-in; nothing
// sends it, so it moves into another account like any other. While signed in
// the same queued change may go up at any moment, and the move waits for it.
TEST(EventTransferSync, AnEventMadeWhileSignedOutMovesThoughItsChangeWaitsInTheQueue) {
  for (const bool signedIn : {false, true}) {
    SCOPED_TRACE(signedIn ? "signed in" : "signed out");
    CloudWorld w;
    SyncServiceEmulator sync{&w.services};
    wireCloudSync(w, sync, signedIn);
    ASSERT_FALSE(HasFatalFailure());
    auto& queue = w.e().get<SyncQueueManager>();
    sync.pushFaults = {SyncServiceEmulator::Fault::hold};  // a push signed in stays in flight

    bool added = false;
    w.events().addEvent(std::make_shared<CalendarEvent>(appEvent(QStringLiteral("talk"), QStringLiteral("讲座"))),
                        EventManager::AddOptions{}, [&](const QString&) { added = true; });
    ASSERT_TRUE(waitUntil([&] { return added; }));
    const auto queued = [&] {
      for (const SyncQueueEntryPtr& e : queue.queueItems())
        if (e->entityType == SyncEntityType::event && e->entityId == QLatin1String("talk")) return true;
      return false;
    };
    ASSERT_TRUE(waitUntil(queued, 20000));
    if (signedIn) ASSERT_TRUE(waitUntil([&] { return sync.heldCount() == 1; }, 20000));

    CalendarEvent desired = *w.events().getEvent("talk");
    desired.categoryId = kGoogleCategory;
    const Outcome o = moveAndWait(w.e(), *w.events().getEvent("talk"), desired, false);
    ASSERT_TRUE(o.answered);
    if (signedIn) {
      ASSERT_TRUE(o.result.stateError);
      EXPECT_EQ(*o.result.stateError, QStringLiteral("日程正在同步，请同步完成后再移动。"));
      EXPECT_TRUE(w.events().getEvent("talk"));
      EXPECT_TRUE(w.masters(Service::google).isEmpty());
      sync.release();
      continue;
    }
    ASSERT_FALSE(o.result.stateError) << o.result.stateError->toStdString();
    EXPECT_TRUE(o.result.moved);
    EXPECT_FALSE(w.events().getEvent("talk"));
    ASSERT_EQ(w.masters(Service::google).size(), 1);
    EXPECT_EQ(w.events().getEventsByCategoryId(kGoogleCategory).size(), 1);
    // The create that waited went with the event: a later sign-in uploads nothing of it.
    for (const SyncQueueEntryPtr& e : queue.queueItems())
      if (e->entityType == SyncEntityType::event && e->entityId == QLatin1String("talk"))
        EXPECT_EQ(e->operationType, SyncOperationType::remove);
    EXPECT_TRUE(sync.requestsTo(QStringLiteral("/1.0/sync/push")).isEmpty());
  }
}

}  // namespace event_transfer_sync_test
