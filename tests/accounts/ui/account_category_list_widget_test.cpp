// The account sidebar on a real account registry: blocks and rows, the
// tri-state boxes, the toggle guard, hover and menu marks, spinners and
// progress, the spotlight, the menus by account type and account deletion.

#include "accounts/account_sync_activity.h"
#include "accounts/ui/account_screens_fixture.h"
#include "accounts/caldav/caldav_client.h"
#include "support/calendar_providers.h"
#include "accounts/google/calendar_google_pull.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/ui_test_support.h"
#include "support/caldav_peer.h"
#include "support/system_trust_only.h"

#include <QScrollBar>

#include <gtest/gtest.h>

namespace account_list_widget_test {

namespace acl = AccountCategoryList;

struct SidebarWorld : AccountScreensWorld {
  SidebarWorld(bool dark = false) : AccountScreensWorld(dark, false) {
    addAccount(accountScreensAccount("mail", QStringLiteral("工作邮箱"), CalendarAccountType::caldav,
                                     {{QStringLiteral("项目"), true}, {QStringLiteral("会议"), false}}));
    CalendarAccount google = accountScreensAccount("g", QStringLiteral("Google 日历 (a@example.com)"),
                                                   CalendarAccountType::google, {});
    addAccount(google);
    makeList();
    list->setFixedHeight(600);
    drainEvents();
  }
  CalendarCategory category(const QString& id) { return *accounts().getCategory(id); }
  QStringList menuLabels() {
    QStringList labels;
    OvStyledMenu* menu = list->openMenu();
    if (!menu) return labels;
    for (int i = 0; i < menu->entries().size(); ++i)
      if (const OvMenuItem* item = menu->itemAt(i)) labels << item->label;
    return labels;
  }
  void moveTo(int row, int x = 120) {
    QTest::mouseMove(list->viewport(), QPoint(x, list->rowRect(row).center().y()));
    drainEvents(10);
  }
};

TEST(AccountCategoryListWidget, ListsEveryAccountExpandedAndLaterOnesCollapsed) {
  SidebarWorld w;
  QStringList names;
  for (const CalendarAccount& a : w.list->listedAccounts()) names << a.displayName;
  EXPECT_EQ(names, (QStringList{"我的日历", "专题日历", "工作邮箱", "Google 日历 (a@example.com)"}))
      << "an empty 其他订阅 is left out";
  EXPECT_GE(w.list->rowOfCategory("mail|0"), 0) << "blocks existing at creation start expanded";
  w.addAccount(accountScreensAccount("later", QStringLiteral("后加"), CalendarAccountType::caldav, {{"一", true}}));
  ASSERT_TRUE(waitUntil([&] { return w.list->rowOfAccount("later") >= 0; }));
  EXPECT_LT(w.list->rowOfCategory("later|0"), 0) << "an account added later starts collapsed";
  const int header = w.list->rowOfAccount("later");
  leftClick(w.list->viewport(), w.list->rowRect(header).center());
  EXPECT_GE(w.list->rowOfCategory("later|0"), 0) << "a click on the header expands it";
  saveScreenshot(w.window.get(), "calendar/account_sidebar_light", w.engine->get<ThemeProvider>().scheme().surface);
}

TEST(AccountCategoryListWidget, AccountBoxIsIndeterminateThenShowsAllThenHidesAll) {
  SidebarWorld w;
  const auto mail = [&] { return *w.accounts().getAccount("mail"); };
  EXPECT_EQ(w.list->_accountCheckboxValue(mail()), acl::CheckValue::indeterminate);
  const int header = w.list->rowOfAccount("mail");
  std::optional<bool> backToToday;
  QObject::connect(&w.events(), &EventManager::itemsChanged, w.list,
                   [&](const ItemsChange& change) { backToToday = backToToday.value_or(false) || change.resetListToToday; });
  leftClick(w.list->viewport(), w.list->checkBoxRect(header).center());
  EXPECT_EQ(w.list->_accountCheckboxValue(mail()), acl::CheckValue::checked) << "the boxes change at once";
  EXPECT_FALSE(w.category("mail|1").isEnabled) << "saved one after the other: the second waits for the first";
  ASSERT_TRUE(waitUntil([&] { return w.category("mail|1").isEnabled; }));
  ASSERT_TRUE(waitUntil([&] { return backToToday.value_or(false); })) << "the views query again, the list at today";
  leftClick(w.list->viewport(), w.list->checkBoxRect(header).center());
  EXPECT_EQ(w.list->_accountCheckboxValue(mail()), acl::CheckValue::unchecked);
  // Saved, one after the other: a second registry reads them off disk.
  ASSERT_TRUE(waitUntil([&] { return !w.category("mail|0").isEnabled && !w.category("mail|1").isEnabled; }));
  EXPECT_TRUE(w.list->checkBoxRect(w.list->rowOfAccount("g")).isValid()) << "the geometry exists";
  EXPECT_EQ(w.list->_accountCheckboxValue(*w.accounts().getAccount("g")), acl::CheckValue::unchecked)
      << "an account without calendars";
}

TEST(AccountCategoryListWidget, TwoClicksOnOneRowWithin100MsChangeItOnce) {
  SidebarWorld w;
  const int first = w.list->rowOfCategory("mail|0");
  const int second = w.list->rowOfCategory("mail|1");
  leftClick(w.list->viewport(), w.list->rowRect(first).center());
  w.clock->advanceMillis(50);
  leftClick(w.list->viewport(), w.list->rowRect(first).center());
  leftClick(w.list->viewport(), w.list->rowRect(second).center());
  EXPECT_FALSE(w.category("mail|0").isEnabled) << "the second click came 50 ms later";
  EXPECT_TRUE(w.category("mail|1").isEnabled) << "another calendar is independent";
  w.clock->advanceMillis(100);
  leftClick(w.list->viewport(), w.list->rowRect(first).center());
  EXPECT_TRUE(w.category("mail|0").isEnabled);
}

TEST(AccountCategoryListWidget, HoverMarksFollowThePointer) {
  SidebarWorld w;
  const int header = w.list->rowOfAccount("mail");
  w.moveTo(header);
  EXPECT_TRUE(w.list->showsMenuButton(header));
  w.moveTo(w.list->rowOfCategory("mail|0"));
  EXPECT_FALSE(w.list->showsMenuButton(header)) << "over one of its calendars the account's ⋮ hides";
  EXPECT_TRUE(w.list->showsMenuButton(w.list->rowOfCategory("mail|0")));
  w.moveTo(w.list->rowOfAccount("default_account"));
  EXPECT_FALSE(w.list->showsMenuButton(w.list->rowOfAccount("default_account"))) << "built-in accounts have no menu";
  // An open menu keeps its ⋮ after the pointer left.
  w.list->openCategoryMenu("mail|1", QCursor::pos());
  w.moveTo(w.list->rowOfAccount("g"));
  EXPECT_TRUE(w.list->showsMenuButton(w.list->rowOfCategory("mail|1")));
  w.list->openMenu()->dismiss();
  drainEvents();
  EXPECT_FALSE(w.list->showsMenuButton(w.list->rowOfCategory("mail|1")));
}

TEST(AccountCategoryListWidget, SyncingShowsSpinnersAndProgress) {
  SidebarWorld w;
  auto& activity = w.engine->get<AccountSyncActivity>();
  const int header = w.list->rowOfAccount("mail");
  activity.setAccountSyncing("mail", true);
  activity.setAccountSyncProgress("mail", 1, 2);
  drainEvents();
  EXPECT_TRUE(w.list->showsSpinner(header));
  w.moveTo(header);
  EXPECT_FALSE(w.list->showsMenuButton(header)) << "the spinner takes the menu's place";
  EXPECT_EQ(w.list->rowText(header), QStringLiteral("工作邮箱 · 同步 1/2"));
  activity.setCategorySyncing("mail", "mail|1", true);
  drainEvents();
  EXPECT_TRUE(w.list->showsSpinner(w.list->rowOfCategory("mail|1")));
  saveScreenshot(w.window.get(), "calendar/account_sidebar_syncing", w.engine->get<ThemeProvider>().scheme().surface);
  activity.setAccountSyncing("mail", false);
  drainEvents();
  EXPECT_EQ(w.list->rowText(header), QStringLiteral("工作邮箱"));
  EXPECT_FALSE(w.list->showsSpinner(header));
}

TEST(AccountCategoryListWidget, SpotlightDimsTheOthersAndEndsWithItsLastCalendar) {
  SidebarWorld w;
  w.list->openCategoryMenu("mail|0", QCursor::pos());
  ASSERT_TRUE(w.list->openMenu());
  EXPECT_EQ(w.menuLabels(), (QStringList{"仅显示此日历", "更新", "编辑", "删除", "导入", "导出"}));
  w.list->openMenu()->dismiss();
  w.list->chooseCategoryMenuEntry("mail|0", "spotlight");
  drainEvents();
  EXPECT_FALSE(w.list->isNameDimmed(w.list->rowOfCategory("mail|0")));
  EXPECT_TRUE(w.list->isNameDimmed(w.list->rowOfCategory("mail|1")));
  saveScreenshot(w.window.get(), "calendar/account_sidebar_spotlight", w.engine->get<ThemeProvider>().scheme().surface);
  w.list->openCategoryMenu("mail|0", QCursor::pos());
  EXPECT_EQ(w.menuLabels().value(0), QStringLiteral("移除显示"));
  w.list->openMenu()->dismiss();
  w.list->openCategoryMenu("mail|1", QCursor::pos());
  EXPECT_EQ(w.menuLabels().value(0), QStringLiteral("加入显示"));
  w.list->openMenu()->dismiss();
  w.list->chooseCategoryMenuEntry("mail|0", "spotlight");  // the last one leaves: the spotlight ends
  drainEvents();
  EXPECT_TRUE(w.events().spotlightCategoryIds().isEmpty());
  EXPECT_FALSE(w.list->isNameDimmed(w.list->rowOfCategory("mail|1")));
  w.list->openCategoryMenu("mail|1", QCursor::pos());
  EXPECT_EQ(w.menuLabels().value(0), QStringLiteral("仅显示此日历"));
}

TEST(AccountCategoryListWidget, AccountMenusByType) {
  SidebarWorld w;
  w.list->openAccountMenu("mail", QCursor::pos());
  EXPECT_EQ(w.menuLabels(), (QStringList{"更新", "编辑", "删除"}));
  w.list->openMenu()->dismiss();
  w.list->openAccountMenu("g", QCursor::pos());
  EXPECT_EQ(w.menuLabels(), (QStringList{"更新", "重新授权", "删除"}));
  w.list->openMenu()->dismiss();
}

// The mailbox stored with an Outlook account names it on its header, a
// stored name that already holds it is left as it is, and other kinds show
// their name alone.
TEST(AccountCategoryListWidget, AnOutlookAccountsHeaderShowsItsMailbox) {
  SidebarWorld w;
  struct Case {
    const char* id;
    CalendarAccountType type;
    QString name;
    std::optional<QString> email;
    QString shown;
  } cases[] = {
      {"o1", CalendarAccountType::outlook, QStringLiteral("Outlook 日历"), QStringLiteral(" ada@contoso.com "),
       QStringLiteral("Outlook 日历 (ada@contoso.com)")},
      {"o2", CalendarAccountType::outlook, QStringLiteral("Outlook 日历"), std::nullopt, QStringLiteral("Outlook 日历")},
      {"o3", CalendarAccountType::outlook, QStringLiteral("Bob@Contoso.com"), QStringLiteral("bob@contoso.com"),
       QStringLiteral("Bob@Contoso.com")},
      {"c1", CalendarAccountType::caldav, QStringLiteral("工作"), QStringLiteral("me@example.com"), QStringLiteral("工作")},
  };
  for (const Case& c : cases) {
    CalendarAccount a = accountScreensAccount(c.id, c.name, c.type, {{QStringLiteral("日历"), true}});
    a.email = c.email;
    w.addAccount(a);
  }
  for (const Case& c : cases) {
    ASSERT_TRUE(waitUntil([&] { return w.list->rowOfAccount(c.id) >= 0; })) << c.id;
    EXPECT_EQ(w.list->rowText(w.list->rowOfAccount(c.id)), c.shown) << c.id;
  }
  auto& activity = w.engine->get<AccountSyncActivity>();
  activity.setAccountSyncing("o1", true);
  activity.setAccountSyncProgress("o1", 1, 3);
  drainEvents();
  EXPECT_EQ(w.list->rowText(w.list->rowOfAccount("o1")), QStringLiteral("Outlook 日历 (ada@contoso.com) · 同步 1/3"));
  activity.setAccountSyncing("o1", false);
  drainEvents();
  w.list->verticalScrollBar()->setValue(w.list->verticalScrollBar()->maximum());
  drainEvents();
  saveScreenshot(w.window.get(), "calendar/account_sidebar_outlook_mailbox", w.engine->get<ThemeProvider>().scheme().surface);
}

TEST(AccountCategoryListWidget, AFailedAccountRefreshShowsItsToastAndEndsTheSpinner) {
  SidebarWorld w;
  // The real refreshes of both kinds: the CalDAV account has no server address,
  // the Google one no address to list calendars for.
  Engine& engine = *w.engine;
  engine.get<CalendarProviders>().add(std::make_shared<CalDavCalendarProvider>(engine));
  engine.get<CalendarProviders>().add(std::make_shared<GoogleCalendarProvider>(engine));
  const struct {
    const char* account;
    const char* toast;
  } cases[] = {
      // Each kind's own reason, not a general "同步失败，请稍后重试".
      {"mail", "验证异常：缺少用户名或密码"},
      {"g", "Google 账号缺少邮箱，请重新添加"},
  };
  for (const auto& c : cases) {
    w.list->chooseAccountMenuEntry(c.account, "sync");
    EXPECT_TRUE(waitUntil([&] { return w.toast() == QString::fromUtf8(c.toast); }, 30000)) << c.account;
    EXPECT_TRUE(waitUntil([&] { return !w.engine->get<AccountSyncActivity>().isAccountSyncing(c.account); }))
        << c.account;
  }
}

// A CalDAV server (a real Radicale) whose certificate comes from a CA the app
// does not trust: the sync's toast says so and how such a CA is added.
TEST(AccountCategoryListWidget, AnUntrustedServerCertificateIsToldInTheSyncToast) {
  CalDavPeer peer(CalDavPeer::Kind::radicale);
  ASSERT_TRUE(peer.ok()) << peer.problem().toStdString();
  SystemTrustOnly untrusted;
  SidebarWorld w;
  Engine& engine = *w.engine;
  engine.get<CalendarProviders>().add(std::make_shared<CalDavCalendarProvider>(engine));
  CalendarAccount selfHosted = accountScreensAccount("home-server", QStringLiteral("自建日历"), CalendarAccountType::caldav,
                                                     {{QStringLiteral("家庭"), true}});
  selfHosted.url = selfHosted.serverUrl = peer.root().toString().chopped(1);
  selfHosted.homeSet = u'/' + peer.user() + u'/';
  selfHosted.username = peer.user();
  selfHosted.password = peer.password();
  w.addAccount(selfHosted);
  drainEvents();
  w.list->chooseAccountMenuEntry("home-server", "sync");
  EXPECT_TRUE(waitUntil([&] { return w.toast() == CalDavClient::untrustedCertificateMessage; }, 30000)) << w.toast().toStdString();
  drainEvents(50);
  saveScreenshot(w.window.get(), "calendar/account_sync_untrusted_certificate", w.engine->get<ThemeProvider>().scheme().surface);
}

TEST(AccountCategoryListWidget, HeaderMenuAreaWidensOnHoverAndNarrowsAway) {
  SidebarWorld w;
  w.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  const int header = w.list->rowOfAccount("mail");
  // From another row first: the pointer may still rest where an earlier test left it.
  w.moveTo(w.list->rowOfCategory("mail|1"));
  EXPECT_EQ(w.list->menuRevealOf("mail"), 0) << "no hover: the area is closed";
  EXPECT_EQ(w.list->menuRevealOf("default_account"), 0) << "a built-in account never shows its button";
  w.moveTo(header);
  ASSERT_TRUE(waitUntil([&] { return w.list->menuRevealOf("mail") == 1; })) << "it opens";
  saveScreenshot(w.window.get(), "calendar/account_sidebar_menu_shown", w.engine->get<ThemeProvider>().scheme().surface);
  w.moveTo(w.list->rowOfCategory("mail|0"));
  ASSERT_TRUE(waitUntil([&] { return w.list->menuRevealOf("mail") == 0; })) << "over a calendar of it, it closes";
}

TEST(AccountCategoryListWidget, DeletingAnAccountAsksFirst) {
  SidebarWorld w;
  w.list->chooseAccountMenuEntry("mail", "delete");
  OvModalDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = w.dialog()) != nullptr; }));
  AccountScreensWorld::button(dialog, QStringLiteral("取消"))->click();
  drainEvents();
  EXPECT_TRUE(w.accounts().getAccount("mail")) << "declining changes nothing";
  w.list->chooseAccountMenuEntry("mail", "delete");
  ASSERT_TRUE(waitUntil([&] { return (dialog = w.dialog()) != nullptr; }));
  AccountScreensWorld::button(dialog, QStringLiteral("删除"))->click();
  ASSERT_TRUE(waitUntil([&] { return !w.accounts().getAccount("mail"); }));
  ASSERT_TRUE(waitUntil([&] { return w.list->rowOfAccount("mail") < 0; }));
}

TEST(AccountCategoryListWidget, ColourRowRecoloursTheCalendar) {
  SidebarWorld w;
  w.list->pickCategoryColor("mail|0", QColor::fromRgba(0xFF795548));
  ASSERT_TRUE(waitUntil([&] { return w.category("mail|0").color == 0xFF795548u; }));
}

TEST(AccountCategoryListWidget, ReadOnlyRowsShowALockAndDarkThemeLooksRight) {
  SidebarWorld w(true);
  CalendarCategory readOnly = w.category("mail|1");
  readOnly.isWritable = false;
  ASSERT_TRUE(w.accounts().updateCategory(readOnly));
  drainEvents();
  w.moveTo(w.list->rowOfCategory("mail|0"));
  saveScreenshot(w.window.get(), "calendar/account_sidebar_dark", w.engine->get<ThemeProvider>().scheme().surface);
  EXPECT_TRUE(AccountCategoryList::showsLock(w.category("mail|1")));
}

}  // namespace account_list_widget_test
