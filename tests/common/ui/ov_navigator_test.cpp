#include "common/ui/ov_navigator.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

TEST(OvNavigator, PushShowsThePageOverTheRootAndPopDeletesIt) {
  auto* root = new QLabel(QStringLiteral("root"));
  OvNavigator nav(root);
  nav.resize(300, 200);
  nav.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&nav));
  EXPECT_EQ(nav.depth(), 1);
  EXPECT_FALSE(nav.canPop());

  auto* inner = new QLabel(QStringLiteral("detail"), root);  // a control of the root page
  EXPECT_EQ(OvNavigator::of(inner), &nav);

  QPointer<QLabel> page = new QLabel(QStringLiteral("page"));
  nav.push(page);
  EXPECT_EQ(nav.top(), page.data());
  EXPECT_TRUE(page->isVisible());
  EXPECT_FALSE(root->isVisible());
  EXPECT_EQ(OvNavigator::of(page), &nav);

  QSignalSpy popped(&nav, &OvNavigator::popped);
  nav.pop();
  EXPECT_EQ(popped.count(), 1);
  EXPECT_EQ(nav.top(), root);
  EXPECT_TRUE(root->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return page.isNull(); }, 5000));

  nav.pop();  // the root stays
  EXPECT_EQ(nav.depth(), 1);
  EXPECT_TRUE(root->isVisible());
}

TEST(OvNavigator, APageThatDeletesItselfLeavesTheStack) {
  auto* root = new QLabel(QStringLiteral("root"));
  OvNavigator nav(root);
  nav.show();
  auto* first = new QLabel(QStringLiteral("1"));
  auto* second = new QLabel(QStringLiteral("2"));
  nav.push(first);
  nav.push(second);
  EXPECT_EQ(nav.depth(), 3);
  delete second;
  EXPECT_EQ(nav.depth(), 2);
  EXPECT_EQ(nav.top(), first);
  EXPECT_TRUE(first->isVisible());
  nav.popToRoot();
  EXPECT_EQ(nav.depth(), 1);
  EXPECT_EQ(OvNavigator::of(&nav), nullptr);
}

}  // namespace
