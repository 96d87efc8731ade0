// The sidebar's account entries that reach the account screens: "编辑" opens the
// account form, "重新授权" refuses a Google account without an address and ends
// at a closed Outlook page without touching the account.

#include "accounts/ui/account_menu_actions.h"
#include "accounts/ui/new_account_widget.h"
#include "accounts/outlook/outlook_client.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"

#include "accounts/caldav/caldav_world.h"
#include "common/ui/ui_test_support.h"
#include "support/environment_scope.h"

#include <QLineEdit>
#include <QTest>

namespace account_menu_actions_test {

struct MenuWorld {
  EnvironmentScope env;
  std::unique_ptr<caldav_world::CalDavWorld> world;
  QWidget window;
  MenuWorld() {
    env.set("ORUVELIA_OUTLOOK_CLIENT_ID", "test-outlook-client");
    env.set("ORUVELIA_MICROSOFT_LOGIN_BASE_URL", "https://127.0.0.1:9");
    env.set("ORUVELIA_GRAPH_API_BASE_URL", "https://127.0.0.1:9");
    world = std::make_unique<caldav_world::CalDavWorld>(std::nullopt);
    window.resize(900, 700);
    window.show();
    QTest::qWait(20);
  }
  Engine& engine() { return *world->engine; }
  QString toast() { return engine().get<AdaptiveOperationFeedback>().currentMessage(); }
  CalendarAccount add(CalendarAccount account) {
    bool stored = false;
    world->accounts().addAccount(account, [&](const QString&) { stored = true; });
    EXPECT_TRUE(waitUntil([&] { return stored; }));
    return account;
  }
};

TEST(AccountMenuActions, EditOpensTheAccountFormForTheAccount) {
  MenuWorld w;
  CalendarAccount mail;
  mail.id = QStringLiteral("mail");
  mail.displayName = QStringLiteral("工作邮箱");
  mail.type = CalendarAccountType::caldav;
  mail.url = QStringLiteral("https://dav.example.org/");
  mail.username = QStringLiteral("ada");
  w.add(mail);
  AccountMenuActions::editAccount(w.engine(), &w.window, w.world->events(), mail);
  NewAccountWidget* form = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (form = w.window.findChild<NewAccountWidget*>()) && form->isVisible(); }));
  EXPECT_EQ(form->nameField()->text(), QStringLiteral("工作邮箱"));
  EXPECT_EQ(form->serverField()->text(), QStringLiteral("https://dav.example.org/")) << "the stored url without a serverUrl";
  EXPECT_EQ(form->usernameField()->text(), QStringLiteral("ada"));
  // Every field stands inside the dialog's card, clear of its right edge.
  QWidget* card = OvModalDialog::of(form)->card();
  const int cardRight = card->mapToGlobal(QPoint(card->width(), 0)).x();
  for (QLineEdit* field : form->findChildren<QLineEdit*>()) {
    if (!field->isVisible()) continue;
    EXPECT_LE(field->geometry().right(), form->width() - 1) << field->objectName().toStdString();
    EXPECT_LT(field->mapToGlobal(QPoint(field->width(), 0)).x(), cardRight) << field->objectName().toStdString();
  }
  saveScreenshot(form->window(), "account/edit_account", w.engine().get<ThemeProvider>().scheme().surface);
}

// The form's height follows what it shows over 300 ms: saving with empty fields
// puts a message under each, and the dialog's card grows to hold them in steps,
// not at once, ending at its full height with nothing cut off.
TEST(AccountMenuActions, TheFormGrowsToItsMessagesOverAnAnimation) {
  MenuWorld w;
  CalendarAccount mail;
  mail.id = QStringLiteral("mail");
  mail.displayName = QStringLiteral("工作邮箱");
  mail.type = CalendarAccountType::caldav;
  mail.url = QStringLiteral("https://dav.example.org/");
  w.add(mail);
  AccountMenuActions::editAccount(w.engine(), &w.window, w.world->events(), mail);
  NewAccountWidget* form = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (form = w.window.findChild<NewAccountWidget*>()) && form->isVisible(); }));
  OvModalDialog* dialog = OvModalDialog::of(form);
  QWidget* card = dialog->card();
  drainEvents(400);  // the entrance is over
  const int before = card->height();
  form->nameField()->clear();
  form->serverField()->clear();
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return dialog->cardResizing(); }, 1000));
  QTest::qWait(120);
  const int midway = card->height();
  ASSERT_TRUE(waitUntil([&] { return !dialog->cardResizing(); }, 2000));
  const int after = card->height();
  EXPECT_GT(after, before + 20) << "two messages and the form's own error";
  EXPECT_GT(midway, before);
  EXPECT_LT(midway, after);
  EXPECT_GE(after, std::min(card->sizeHint().height(), dialog->height() - 48));
  saveScreenshot(form->window(), "account/edit_account_messages", w.engine().get<ThemeProvider>().scheme().surface);
}

// Accounts without a server are edited without one: a local, desktop or
// subscription account is renamed (a subscription's ICS link changed too),
// the rest of the account stays, and the dialog closes once the store took it.
TEST(AccountMenuActions, AccountsWithoutAServerAreEditedWithoutValidation) {
  for (const CalendarAccountType type :
       {CalendarAccountType::local, CalendarAccountType::system, CalendarAccountType::subscription}) {
    SCOPED_TRACE(calendarAccountTypeName(type).toStdString());
    MenuWorld w;
    CalendarAccount account;
    account.id = QStringLiteral("plain");
    account.displayName = QStringLiteral("旧名字");
    account.type = type;
    account.email = QStringLiteral("keep@example.com");
    if (type == CalendarAccountType::subscription) account.icsUrl = QStringLiteral("https://example.org/old.ics");
    w.add(account);
    AccountMenuActions::editAccount(w.engine(), &w.window, w.world->events(), account);
    QPointer<NewAccountWidget> form;
    ASSERT_TRUE(waitUntil([&] { return (form = w.window.findChild<NewAccountWidget*>()) && form->isVisible(); }));
    EXPECT_FALSE(form->serverField());
    ASSERT_EQ(form->icsUrlField() != nullptr, type == CalendarAccountType::subscription);
    if (form->icsUrlField()) {
      EXPECT_EQ(form->icsUrlField()->text(), QStringLiteral("https://example.org/old.ics"));
      form->icsUrlField()->setText(QStringLiteral(" https://example.org/new.ics "));
      saveScreenshot(form->window(), "account/edit_subscription", w.engine().get<ThemeProvider>().scheme().surface);
    }
    form->nameField()->setText(QStringLiteral("新名字"));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return form.isNull(); })) << (form ? form->errorText().toStdString() : "");
    const auto stored = w.world->accounts().getAccount(QStringLiteral("plain"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->displayName, QStringLiteral("新名字"));
    EXPECT_EQ(stored->type, type);
    EXPECT_EQ(stored->email.value_or(QString()), QStringLiteral("keep@example.com"));
    if (type == CalendarAccountType::subscription) {
      EXPECT_EQ(stored->icsUrl.value_or(QString()), QStringLiteral("https://example.org/new.ics"));
    }
  }
}

TEST(AccountMenuActions, GoogleWithoutAnAddressIsRefused) {
  MenuWorld w;
  CalendarAccount google;
  google.id = QStringLiteral("g");
  google.displayName = QStringLiteral("Google 日历");
  google.type = CalendarAccountType::google;
  AccountMenuActions::reauthorize(w.engine(), &w.window, w.world->events(), w.add(google));
  ASSERT_TRUE(waitUntil([&] { return !w.toast().isEmpty(); }));
  EXPECT_EQ(w.toast(), QStringLiteral("Google 账号缺少邮箱，请重新添加"));
}

TEST(AccountMenuActions, ClosedOutlookPageLeavesTheAccountAsItWas) {
  MenuWorld w;
  CalendarAccount outlook;
  outlook.id = QStringLiteral("o");
  outlook.displayName = QStringLiteral("Outlook 日历");
  outlook.type = CalendarAccountType::outlook;
  outlook.accessToken = QStringLiteral("old-access");
  outlook.refreshToken = QStringLiteral("old-refresh");
  w.add(outlook);
  int pages = 0;
  w.engine().get<OutlookClient>().authPage = [&pages](const QUrl&, std::function<bool(const QUrl&)>,
                                                      std::function<void()> closed) {
    ++pages;
    closed();
  };
  AccountMenuActions::reauthorize(w.engine(), &w.window, w.world->events(), outlook);
  ASSERT_TRUE(waitUntil([&] { return w.toast() == QStringLiteral("Outlook授权取消"); }));
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(w.world->accounts().getAccount("o")->displayName, QStringLiteral("Outlook 日历"));
}

}  // namespace account_menu_actions_test
