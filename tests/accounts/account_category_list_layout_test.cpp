#include "accounts/account_category_list_layout.h"
#include "accounts/calendar_account_manager.h"

#include <gtest/gtest.h>

namespace account_list_layout_test {

namespace acl = AccountCategoryList;

CalendarAccount accountOf(const QString& id, CalendarAccountType type, QList<std::pair<QString, bool>> calendars) {
  CalendarAccount a;
  a.id = id;
  a.displayName = id;
  a.type = type;
  for (const auto& [name, enabled] : calendars) {
    CalendarCategory c(id + QLatin1Char('/') + name, id, name, enabled);
    a.calendars.append(c);
  }
  return a;
}

TEST(AccountCategoryListLayout, EmptySubscriptionAccountIsNotListedOthersAre) {
  const QList<CalendarAccount> all = {
      accountOf("default_account", CalendarAccountType::local, {{"默认", true}}),
      accountOf("subscription_account", CalendarAccountType::subscription, {}),
      accountOf("mail", CalendarAccountType::caldav, {}),
  };
  const auto listed = acl::listedAccounts(all);
  ASSERT_EQ(listed.size(), 2);
  EXPECT_EQ(listed[1].id, "mail") << "an account without calendars is still listed";
  QList<CalendarAccount> withOne = all;
  withOne[1].calendars.append(CalendarCategory("s1", "subscription_account", "赛程"));
  EXPECT_EQ(acl::listedAccounts(withOne).size(), 3);
}

TEST(AccountCategoryListLayout, RowsFollowExpansionAndHitsFindTheirParts) {
  const QList<CalendarAccount> accounts = {
      accountOf("a", CalendarAccountType::caldav, {{"一", true}, {"二", false}}),
      accountOf("b", CalendarAccountType::caldav, {}),
  };
  const auto rows = acl::rows(accounts, {"a"});
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[0], (acl::Row{acl::Row::Kind::account, 0, -1, 0, acl::kAccountRowHeight}));
  EXPECT_EQ(rows[1].top, acl::kAccountRowHeight);
  EXPECT_EQ(rows[3].kind, acl::Row::Kind::account);
  EXPECT_EQ(rows[3].top, acl::kAccountRowHeight + 2 * acl::kCategoryRowHeight + acl::kAccountGap);
  EXPECT_EQ(acl::rows(accounts, {}).size(), 2) << "collapsed blocks show their header only";

  const double width = 240;
  const auto menuShownEverywhere = [](int) { return true; };
  const auto noMenu = [](int) { return false; };
  struct Case {
    QPointF at;
    acl::Hit hit;
    bool menus;
  } cases[] = {
      {{16, 18}, {0, acl::Part::checkBox}, true},     // the account's box
      {{120, 18}, {0, acl::Part::row}, true},         // its name
      {{230, 18}, {0, acl::Part::menu}, true},        // its "⋮"
      {{230, 18}, {0, acl::Part::row}, false},        // no "⋮" shown there
      {{36, 36 + 17}, {1, acl::Part::checkBox}, true},
      {{150, 36 + 34 + 17}, {2, acl::Part::row}, true},
      {{16, rows[3].top + 18}, {3, acl::Part::row}, true},  // no box without calendars
      {{16, 36 + 68 + 2}, {-1, acl::Part::none}, true},      // the gap between blocks
      {{16, 500}, {-1, acl::Part::none}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(acl::hitTest(rows, accounts, c.at, width, c.menus ? std::function<bool(int)>(menuShownEverywhere)
                                                                 : std::function<bool(int)>(noMenu)),
              c.hit)
        << c.at.x() << "," << c.at.y();
}

TEST(AccountCategoryListLayout, AccountBoxIsTriState) {
  EXPECT_EQ(acl::accountCheckboxValue(accountOf("a", CalendarAccountType::local, {})), acl::CheckValue::unchecked);
  EXPECT_EQ(acl::accountCheckboxValue(accountOf("a", CalendarAccountType::local, {{"1", true}, {"2", true}})),
            acl::CheckValue::checked);
  EXPECT_EQ(acl::accountCheckboxValue(accountOf("a", CalendarAccountType::local, {{"1", false}, {"2", false}})),
            acl::CheckValue::unchecked);
  EXPECT_EQ(acl::accountCheckboxValue(accountOf("a", CalendarAccountType::local, {{"1", true}, {"2", false}})),
            acl::CheckValue::indeterminate);
}

TEST(AccountCategoryListLayout, HeaderShowsSyncProgress) {
  CalendarAccount a = accountOf("a", CalendarAccountType::caldav, {});
  a.displayName = QStringLiteral("工作邮箱");
  EXPECT_EQ(acl::accountTitle(a, std::nullopt), QStringLiteral("工作邮箱"));
  EXPECT_EQ(acl::accountTitle(a, std::pair(2, 5)), QStringLiteral("工作邮箱 · 同步 2/5"));
}

QStringList menuTexts(const QList<acl::MenuEntry>& entries) {
  QStringList out;
  for (const auto& e : entries) out << e.text;
  return out;
}

TEST(AccountCategoryListLayout, AccountMenuDependsOnTheType) {
  const struct {
    CalendarAccountType type;
    QStringList texts;
  } cases[] = {
      {CalendarAccountType::local, {"编辑", "删除"}},
      {CalendarAccountType::caldav, {"更新", "编辑", "删除"}},
      {CalendarAccountType::google, {"更新", "重新授权", "删除"}},
      {CalendarAccountType::outlook, {"更新", "重新授权", "删除"}},
      {CalendarAccountType::system, {"更新", "编辑", "删除"}},
  };
  for (const auto& c : cases) {
    CalendarAccount a = accountOf("x", c.type, {});
    EXPECT_EQ(menuTexts(acl::accountMenu(a)), c.texts) << int(c.type);
  }
}

TEST(AccountCategoryListLayout, CalendarMenuFollowsWritabilityAndTheSpotlight) {
  CalendarCategory writable("w", "mail", "工作");
  CalendarCategory readOnly("r", "mail", "只读", true, false);
  CalendarCategory subscribed("s", "subscription_account", "赛程", true, false);
  CalendarCategory fixed("f", "default_account", "默认");
  fixed.isDeletable = false;
  EXPECT_EQ(menuTexts(acl::categoryMenu(writable, CalendarAccountType::caldav, {})),
            (QStringList{"仅显示此日历", "更新", "编辑", "删除", "导入", "导出"}));
  EXPECT_EQ(menuTexts(acl::categoryMenu(readOnly, CalendarAccountType::caldav, {"w"})),
            (QStringList{"加入显示", "更新", "删除", "导出"}))
      << "a read-only calendar offers neither edit nor import";
  EXPECT_EQ(menuTexts(acl::categoryMenu(subscribed, CalendarAccountType::subscription, {"s"})),
            (QStringList{"移除显示", "更新", "编辑", "删除", "导出"}));
  EXPECT_EQ(menuTexts(acl::categoryMenu(fixed, CalendarAccountType::local, {})),
            (QStringList{"仅显示此日历", "编辑", "导入", "导出"}));
  EXPECT_TRUE(acl::showsLock(readOnly));
  EXPECT_FALSE(acl::showsLock(CalendarCategory("h", "special_account", "节假日", true, false)));
  EXPECT_FALSE(acl::showsLock(writable));
}

TEST(AccountCategoryListLayout, TogglesOfOneCalendarWithin100MsAreDropped) {
  acl::State state;
  EXPECT_TRUE(state.acceptToggle("a", 1000));
  EXPECT_FALSE(state.acceptToggle("a", 1050));
  EXPECT_TRUE(state.acceptToggle("b", 1050)) << "another calendar is independent";
  EXPECT_TRUE(state.acceptToggle("a", 1100));
}

TEST(AccountCategoryListLayout, HeaderMenuAreaOpensAndClosesOver120Ms) {
  const struct {
    double from;
    bool open;
    double elapsedMs;
    double at;
  } cases[] = {
      {0, true, 0, 0},      {0, true, 60, 0.5},  {0, true, 120, 1},    {0, true, 500, 1},
      {1, false, 30, 0.75}, {1, false, 120, 0},  {0.5, false, 90, 0},  {0.25, true, -5, 0.25},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(acl::menuReveal(c.from, c.open, c.elapsedMs), c.at) << c.from << " " << c.open << " " << c.elapsedMs;
  // The area narrows from the left and gives its width to the name.
  const acl::Row header{acl::Row::Kind::account, 0, -1, 0, acl::kAccountRowHeight};
  EXPECT_EQ(acl::trailingRect(header, 240, 17), QRectF(223, 1, 17, acl::kTrailing));
  EXPECT_DOUBLE_EQ(acl::nameRect(header, 240, true, false, 0).right(), 240);
  EXPECT_DOUBLE_EQ(acl::nameRect(header, 240, true, false).right(), 240 - acl::kTrailing);
}

TEST(AccountCategoryListLayout, MenuButtonShowsOnHoverOrOpenMenuButNeverForBuiltIns) {
  acl::State state;
  CalendarAccount mail = accountOf("mail", CalendarAccountType::caldav, {});
  CalendarAccount mine = accountOf(CalendarAccountManager::defaultAccountId, CalendarAccountType::local, {});
  EXPECT_FALSE(state.accountMenuVisible(mail));
  state.hoveredAccountId = "mail";
  EXPECT_TRUE(state.accountMenuVisible(mail));
  state.hoveredAccountId.reset();
  state.menuAccountId = "mail";
  EXPECT_TRUE(state.accountMenuVisible(mail));
  state.hoveredAccountId = mine.id;
  EXPECT_FALSE(state.accountMenuVisible(mine));
}

}  // namespace account_list_layout_test
