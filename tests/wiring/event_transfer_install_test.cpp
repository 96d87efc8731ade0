// The assembled app's moves between accounts: the editor's port is the
// manager, the popup window forwards its pending checks and moves to the main
// window and hears the main window's notices.
#include "app/main_window_messages.h"
#include "app/theme/theme_provider.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "accounts/transfer/event_transfer_manager.h"
#include "accounts/transfer/event_transfer_store.h"
#include "calendar/event/event_transfer_service.h"
#include "desktop/almanac_popup_state.h"
#include "engine/engine.h"
#include "engine/window_messenger.h"
#include "engine/memory_preferences_store.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "support/stdout_capture.h"
#include "wiring/install_subsystems.h"
#include "wiring/popup_install.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace event_transfer_install_test {

struct TransferWindows {
  QTemporaryDir dir;
  WindowMessenger messenger;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
  std::unique_ptr<Engine> main, popup;

  TransferWindows() {
    clock->setMillis(DateTime::local(2026, 5, 4, 9, 30).millisecondsSinceEpoch());
    prefs->setString(QStringLiteral("mainWindowId"), QStringLiteral("main"));
    main = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .windowId = "main", .dataDir = dir.path(),
                                                    .preferences = prefs, .clock = clock, .messenger = &messenger});
    main->get<SettingsManager>().loadFromPrefs();
    installSubsystems(*main);
    main->get<MainWindowMessages>().install();
    bool ready = false;
    main->get<CalendarAccountManager>().init([&](const QString&) { ready = true; });
    EXPECT_TRUE(waitUntil([&] { return ready; }));
    ready = false;
    main->get<EventManager>().loadFromDatabase(false, [&](const QString&) { ready = true; });
    EXPECT_TRUE(waitUntil([&] { return ready; }));
    popup = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::almanacPopup, .windowId = "popup",
                                                     .dataDir = dir.path(),
                                                     .preferences = std::make_shared<MemoryPreferencesStore>(Json{{"mainWindowId", "main"}}),
                                                     .clock = clock, .messenger = &messenger});
    popup->get<SettingsManager>().preferencesReadOnly = true;
    popup->get<ThemeProvider>().setAnimationsEnabled(false);
    installSubsystems(*popup);
  }
  EventTransferService& popupTransfer() { return *popup->get<EventEditorPorts>().transfer; }
  EventTransferService& mainTransfer() { return *main->get<EventEditorPorts>().transfer; }
  std::pair<bool, std::optional<QString>> pendingFromPopup(const QString& id) {
    std::optional<std::pair<bool, std::optional<QString>>> out;
    popupTransfer().hasPending(id, popup->get<EventManager>(), [&](bool p, std::optional<QString> e) { out.emplace(p, e); });
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }, 10000));
    return out.value_or(std::pair<bool, std::optional<QString>>{false, QStringLiteral("timeout")});
  }
};

TEST(EventTransferInstall, TheEditorsPortIsTheEnginesManagerInBothWindows) {
  TransferWindows w;
  EXPECT_EQ(&w.mainTransfer(), &w.main->get<EventTransferManager>());
  EXPECT_EQ(&w.popupTransfer(), &w.popup->get<EventTransferManager>());
  for (const WaitingPort& p : waitingPorts()) EXPECT_NE(QString::fromLatin1(p.port), "EventEditorPorts::transfer");
}

TEST(EventTransferInstall, ThePopupAsksTheMainWindowsJournalWhetherAMoveIsPending) {
  TransferWindows w;
  EXPECT_EQ(w.pendingFromPopup("e1"), (std::pair<bool, std::optional<QString>>{false, std::nullopt}));
  bool saved = false;
  w.main->get<EventTransferStore>().save("local", "e1", Json{{"version", 1}, {"phase", "prepared"}},
                                          [&](const QString&) { saved = true; });
  ASSERT_TRUE(waitUntil([&] { return saved; }));
  EXPECT_EQ(w.pendingFromPopup("e1"), (std::pair<bool, std::optional<QString>>{true, std::nullopt}));
  // The popup never opens the journal itself.
  EXPECT_FALSE(w.popup->find<EventTransferStore>());
}

TEST(EventTransferInstall, ARequestOfAnotherOwnerIsRefusedAndAMoveTheMainWindowRefusesComesBackAsItsText) {
  TransferWindows w;
  std::optional<Json> reply;
  w.main->get<EventTransferManager>().answerProxyRequest(Json{{"action", "inspect"}, {"sourceId", "e1"}, {"owner", "42"}},
                                                         [&](Json r) { reply = r; });
  ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }));
  EXPECT_EQ(*reply, (Json{{"error", "账号已切换，请重新打开编辑窗口"}}));
  // Between two app calendars there is nothing to move: the main window's text reaches the popup's caller.
  CalendarEvent e;
  e.id = QStringLiteral("e1");
  e.categoryId = QStringLiteral("default_category_work");
  e.title = QStringLiteral("会");
  e.start = DateTime::local(2026, 5, 5, 9);
  e.end = DateTime::local(2026, 5, 5, 10);
  CalendarEvent desired = e;
  desired.categoryId = QStringLiteral("default_category_none");
  std::optional<EventTransferService::MoveResult> result;
  w.popupTransfer().move(e, desired, w.popup->get<EventManager>(), false, [&](auto r) { result = r; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 10000));
  EXPECT_EQ(result->stateError.value_or(""), "此分类变更不需要跨日历迁移，请重新打开编辑窗口");
}

TEST(EventTransferInstall, TheMainWindowsNoticesReachThePopupsEditor) {
  TransferWindows w;
  w.popup->get<AlmanacPopupState>().initialize(nullptr);  // the popup starts answering window messages
  QList<EventTransferNotice> heard;
  QObject::connect(&w.popupTransfer(), &EventTransferService::notice, [&heard](const EventTransferNotice& n) { heard << n; });
  w.main->get<EventTransferManager>().acceptProxyNotice(Json{{"owner", "local"}, {"sourceId", "e1"}, {"success", true}, {"message", "日程移动完成"}});
  ASSERT_TRUE(waitUntil([&] { return heard.count() == 1; }, 10000));
  EXPECT_EQ(heard.first(), (EventTransferNotice{"local", "e1", true, "日程移动完成"}));
  // Without a source, or for another owner, nothing is added.
  w.popup->get<EventTransferManager>().acceptProxyNotice(Json{{"owner", "local"}, {"success", true}});
  w.popup->get<EventTransferManager>().acceptProxyNotice(Json{{"owner", "7"}, {"sourceId", "e1"}});
  drainEvents(100);
  EXPECT_EQ(heard.count(), 1);
}

// A popup window that cannot take the notice yet (it answers no window
// messages before it starts) is logged, not dropped silently.
TEST(EventTransferInstall, ANoticeThePopupRefusesIsLogged) {
  TransferWindows w;
  StdoutCapture out;
  w.main->get<EventTransferManager>().acceptProxyNotice(
      Json{{"owner", "local"}, {"sourceId", "e1"}, {"success", false}, {"message", "移动失败"}});
  EXPECT_TRUE(waitUntil([&] { return out.text().contains(QStringLiteral("relay event transfer result error: ")); }, 10000))
      << out.text().toStdString();
}

}  // namespace event_transfer_install_test
