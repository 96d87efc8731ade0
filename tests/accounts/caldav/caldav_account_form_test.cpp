// The account form against a real Radicale: the pull made while an account is
// added keeps each calendar's sync token, so the first refresh after it costs
// one report per calendar and fetches nothing again; an edit that brings a new
// password pulls with that password, not the stored one it replaces.

#include "accounts/ui/new_account_widget.h"
#include "common/ui/ov_buttons.h"

#include "caldav_world.h"

#include "support/caldav/faulting_dav_proxy.h"

#include <QLineEdit>
#include <QTest>

namespace caldav_account_form_test {

using namespace caldav_world;

struct FormWorld {
  CalDavWorld w;
  std::optional<FaultingDavProxy> proxy;
  QString collection;

  FormWorld() {
    if (!w.ok()) return;
    collection = w.home() + QStringLiteral("cal/");
    EXPECT_EQ(w.makeCalendar(collection, QStringLiteral("日历")), 201);
    for (const QString uid : {QStringLiteral("f1"), QStringLiteral("f2"), QStringLiteral("f3")})
      EXPECT_EQ(w.put(collection + uid + ".ics",
                      vcalendar({vevent(uid, "事件 " + uid, "20260401T010000Z", "20260401T020000Z")})),
                201);
    proxy.emplace(QUrl(w.root()));
  }
  // Fills the form and saves; true once the save has ended without an error.
  bool save(NewAccountWidget& form, const QString& password) {
    form.nameField()->setText(QStringLiteral("我的 CalDAV"));
    form.serverField()->setText(proxy->baseUrl());
    form.usernameField()->setText(w.peer->user());
    form.passwordField()->setText(password);
    QTest::mouseClick(form.saveButton(), Qt::LeftButton);
    return waitUntil([&] { return form.saveButton()->isEnabled(); }, 90000) && form.errorText().isEmpty();
  }
  std::optional<CalendarAccount> onlyAccount() {
    for (const CalendarAccount& a : w.accounts().accounts())
      if (a.type == CalendarAccountType::caldav) return a;
    return std::nullopt;
  }
  int reports(const char* kind) const {
    int n = 0;
    for (const ScriptedDavServer::Request& r : proxy->requests())
      if (r.method == "REPORT" && r.body.contains(kind) && r.path == collection.toUtf8()) ++n;
    return n;
  }
};

#define REQUIRE_FORM_WORLD(t) ASSERT_TRUE((t).w.ok()) << (t).w.peer->problem().toStdString()

TEST(CalDavAccountForm, TheFirstRefreshAfterAddingAnAccountFetchesNothingAgain) {
  FormWorld t;
  REQUIRE_FORM_WORLD(t);
  NewAccountWidget form(*t.w.engine, NewAccountWidget::Options{});
  form.show();
  ASSERT_TRUE(t.save(form, t.w.peer->password())) << form.errorText().toStdString();
  const std::optional<CalendarAccount> account = t.onlyAccount();
  ASSERT_TRUE(account);
  const std::optional<CalendarCategory> calendar = t.w.calendarNamed(account->id, QStringLiteral("日历"));
  ASSERT_TRUE(calendar);
  EXPECT_EQ(t.w.events().getEventsByCategoryId(calendar->id).size(), 3);
  EXPECT_FALSE(calendar->calDavSyncToken.value_or(QString()).isEmpty()) << "the pull while adding kept its token";

  t.proxy->clear();
  t.w.refresh(account->id, true);
  EXPECT_EQ(t.reports("sync-collection"), 1);
  EXPECT_EQ(t.reports("calendar-query"), 0);
  EXPECT_EQ(t.reports("calendar-multiget"), 0);
  EXPECT_EQ(t.proxy->count("GET"), 0);
  EXPECT_EQ(t.w.events().getEventsByCategoryId(calendar->id).size(), 3);
}

TEST(CalDavAccountForm, AnEditWithANewPasswordPullsWithThatPassword) {
  FormWorld t;
  REQUIRE_FORM_WORLD(t);
  // Stored with a password the server no longer takes.
  CalendarAccount stale = t.w.account(QStringLiteral("caldav-1"), QStringLiteral("no-longer-valid"));
  stale.url = stale.serverUrl = t.proxy->baseUrl();
  bool added = false;
  t.w.accounts().addAccount(stale, [&](const QString&) { added = true; });
  ASSERT_TRUE(waitUntil([&] { return added; }));

  NewAccountWidget::Options options;
  options.account = *t.w.accounts().getAccount(stale.id);
  NewAccountWidget form(*t.w.engine, options);
  form.show();
  ASSERT_TRUE(t.save(form, t.w.peer->password())) << form.errorText().toStdString();
  const std::optional<CalendarCategory> calendar = t.w.calendarNamed(stale.id, QStringLiteral("日历"));
  ASSERT_TRUE(calendar);
  EXPECT_EQ(t.w.events().getEventsByCategoryId(calendar->id).size(), 3) << "the edit's own pull took the new password";
  const std::optional<AccountCredentials> stored = finish(t.w.accounts().credentials(stale.id));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->password.value_or(QString()), t.w.peer->password());

  // And so does the next refresh, from what was stored.
  ASSERT_EQ(t.w.put(t.collection + "f4.ics", vcalendar({vevent("f4", "事件 f4", "20260402T010000Z", "20260402T020000Z")})), 201);
  t.w.refresh(stale.id);
  EXPECT_EQ(t.w.events().getEventsByCategoryId(calendar->id).size(), 4);
}

}  // namespace caldav_account_form_test
