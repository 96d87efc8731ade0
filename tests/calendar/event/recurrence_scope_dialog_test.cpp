#include "calendar/event/ui/recurrence_scope_dialog.h"

#include "support/event_loop.h"
#include "support/screenshots.h"

#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

QStringList texts(RecurrenceScopeDialog* d) {
  QStringList out{d->windowTitle()};
  for (auto* b : d->optionButtons()) out << b->text();
  return out;
}

}  // namespace

TEST(RecurrenceScopeDialog, TextsFollowVerbAndItemWord) {
  QWidget parent;
  auto* del = RecurrenceEditHelper::showScopeDialog(&parent, QStringLiteral("待办"), {}, QStringLiteral("删除"));
  EXPECT_EQ(texts(del), (QStringList{"删除循环待办", "仅删除当前待办", "删除当前及以后所有待办", "删除整个系列", "取消"}));
  del->close();
  auto* edit = RecurrenceEditHelper::showScopeDialog(&parent, QStringLiteral("日程"), {}, QStringLiteral("修改"));
  EXPECT_EQ(texts(edit), (QStringList{"修改循环日程", "仅修改当前日程", "修改当前及以后所有日程", "修改整个系列", "取消"}));
  edit->adjustSize();
  saveScreenshot(edit->grab(), QStringLiteral("recurrence_scope_dialog"));
  edit->close();
  auto* byDefault = RecurrenceEditHelper::showScopeDialog(&parent, QStringLiteral("日程"), {});
  EXPECT_EQ(byDefault->windowTitle(), QStringLiteral("编辑循环日程"));
  byDefault->close();
}

TEST(RecurrenceScopeDialog, EachOptionGivesItsAnswerOnce) {
  QWidget parent;
  const QList<std::optional<SeriesScope>> expected = {SeriesScope::single, SeriesScope::future, SeriesScope::all,
                                                      std::nullopt};
  for (int i = 0; i < expected.size(); ++i) {
    int calls = 0;
    std::optional<SeriesScope> answer = SeriesScope::single;
    bool unset = true;
    auto* d = RecurrenceEditHelper::showScopeDialog(&parent, QStringLiteral("日程"), [&](std::optional<SeriesScope> a) {
      unset = false;
      ++calls;
      answer = a;
    });
    QTest::mouseClick(d->optionButtons().at(i), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(unset);
    EXPECT_EQ(answer, expected[i]);
  }
}

TEST(RecurrenceScopeDialog, DismissingGivesNothing) {
  QWidget parent;
  parent.show();
  std::optional<SeriesScope> answer = SeriesScope::all;
  bool called = false;
  auto* d = RecurrenceEditHelper::showScopeDialog(&parent, QStringLiteral("日程"), [&](std::optional<SeriesScope> a) {
    called = true;
    answer = a;
  });
  QTest::keyClick(d, Qt::Key_Escape);
  drainEvents();
  EXPECT_TRUE(called);
  EXPECT_EQ(answer, std::nullopt);
}

// A click outside the dialog closes it with no choice, exactly as 取消 does.
TEST(RecurrenceScopeDialog, AClickOutsideGivesNothing) {
  QWidget parent;
  parent.resize(800, 600);
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  std::optional<SeriesScope> answer = SeriesScope::all;
  int calls = 0;
  auto* d = RecurrenceEditHelper::showScopeDialog(&parent, QStringLiteral("日程"), [&](std::optional<SeriesScope> a) {
    ++calls;
    answer = a;
  });
  ASSERT_TRUE(waitUntil([&] { return d->isVisible(); }));
  // Centred over the window.
  EXPECT_LE((d->geometry().center() - parent.geometry().center()).manhattanLength(), 4);
  // While it is open the pop-up takes every click; one beside it closes it.
  QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(-20, -20));
  ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
  EXPECT_EQ(answer, std::nullopt);
}
