#include "user/checkin/checkin_manager.h"
#include "user/checkin/checkin_page_rules.h"
#include "user/checkin/ui/checkin_leaderboard_page.h"
#include "user/checkin/ui/checkin_page.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_pull_refresh.h"
#include "user/ui/account_page_world.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

QString checkinPageLabel(QWidget* w, const QString& name) {
  auto* l = w->findChild<QLabel*>(name);
  return l ? l->text() : QString();
}

}  // namespace

TEST(CheckinPage, ShowsTheStatusAndChecksIn) {
  AccountPageWorld w;
  const DateTime now = DateTime::now(w.engine->clock());
  const QString today = CheckinManager::dateText(now);
  w.account.checkinToday = today;
  QStringList dates;
  for (int i = 5; i >= 2; --i) dates << CheckinManager::dateText(now.addDays(-i));
  w.account.checkins[7] = {dates, 2};
  showCheckinDialog(*w.engine, &w.window);
  auto* page = w.waitFor<CheckinPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitUntil([&] { return page->bodyState() == u"status"; }, 15000));
  auto* checkin = page->findChild<QAbstractButton*>(QStringLiteral("checkinButton"));
  ASSERT_TRUE(checkin);
  EXPECT_EQ(checkin->text(), QStringLiteral("签到"));
  // The button's mark before its label: the add-task icon, then the check mark once done.
  auto* primary = qobject_cast<account_ui::PanelPrimaryButton*>(checkin);
  ASSERT_TRUE(primary);
  EXPECT_EQ(primary->leadingIcon(), checkin_rules::checkinButton(*w.engine->get<CheckinManager>().status(), false).icon);
  EXPECT_FALSE(primary->leadingIcon().isEmpty());
  EXPECT_EQ(page->findChild<QAbstractButton*>(QStringLiteral("makeupChip"))->text(), QStringLiteral("补签卡 2 张 · 先签今天"));
  ASSERT_TRUE(page->findChild<QAbstractButton*>(QStringLiteral("makeupButton")));
  page->_openMakeupDialog();
  EXPECT_EQ(w.toast(), QStringLiteral("请先完成今天的签到"));
  drainEvents(30);  // a body put into the layout shows on the next turn
  w.grab(page, QStringLiteral("checkin_page"));
  checkin->click();
  EXPECT_TRUE(w.toastShows(QStringLiteral("签到成功，连续 1 天")));
  ASSERT_TRUE(waitUntil([&] {
    auto* b = page->findChild<QAbstractButton*>(QStringLiteral("checkinButton"));
    return b && b->text() == QStringLiteral("今天已签到") && !b->isEnabled();
  }));
  EXPECT_EQ(qobject_cast<account_ui::PanelPrimaryButton*>(page->findChild<QAbstractButton*>(QStringLiteral("checkinButton")))
                ->leadingIcon(),
            QStringLiteral("check"));
  EXPECT_EQ(page->findChild<QAbstractButton*>(QStringLiteral("makeupChip"))->text(), QStringLiteral("补签卡 2 张 · 点击补签"));
  page->_openMakeupDialog();
  ASSERT_TRUE(w.answer(QStringLiteral("makeupConfirm"), QStringLiteral("answerYes")));
  EXPECT_TRUE(w.toastShows(QStringLiteral("补签成功")));
  EXPECT_TRUE(waitUntil([&] { return w.engine->get<CheckinManager>().status()->currentStreak == 6; }));
  EXPECT_EQ(page->findChild<QAbstractButton*>(QStringLiteral("makeupButton")), nullptr) << "yesterday is done";
  EXPECT_EQ(checkinPageLabel(page, QStringLiteral("rangeLabel")),
            checkin_rules::monthRangeLabel(DateTime::local(now.year(), now.month(), 1)));
  EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("ck-%1-%2").arg(now.year()).arg(now.month())));
}

// A failed load before any status shows the error view; "重试" loads again.
TEST(CheckinPage, ErrorViewAndRetry) {
  AccountPageWorld w;
  w.services.addFault({.path = QStringLiteral("/1.0/user/checkin/status"), .errcode = -30, .errmsg = QStringLiteral("维护中"), .count = 1});
  showCheckinDialog(*w.engine, &w.window);
  auto* page = w.waitFor<CheckinPage>();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->bodyState(), QStringLiteral("loading"));
  ASSERT_TRUE(waitUntil([&] { return page->bodyState() == u"error"; }, 15000));
  EXPECT_EQ(page->error(), QStringLiteral("维护中"));
  page->findChild<QAbstractButton*>(QStringLiteral("checkinRetry"))->click();
  EXPECT_EQ(page->bodyState(), QStringLiteral("loading"));
  EXPECT_TRUE(waitUntil([&] { return page->bodyState() == u"status"; }, 15000));
  // Open again with the status at hand: the cards at once.
  account_ui::closePanel(page);
  showCheckinDialog(*w.engine, &w.window);
  EXPECT_TRUE(waitUntil([&] {
    auto* again = w.find<CheckinPage>();
    return again && again->bodyState() == u"status";
  }, 200));
}

TEST(CheckinPage, ArrowsFollowTheMarks) {
  AccountPageWorld w;
  const DateTime now = DateTime::now(w.engine->clock());
  const DateTime thisMonth = DateTime::local(now.year(), now.month(), 1);
  w.account.checkins[7] = {{CheckinManager::dateText(thisMonth.addMonths(-5))}, 0};
  showCheckinDialog(*w.engine, &w.window);
  auto* page = w.waitFor<CheckinPage>();
  ASSERT_TRUE(waitUntil([&] { return page->bodyState() == u"status"; }, 15000));
  const auto arrow = [&](const char* name) { return page->findChild<QAbstractButton*>(QString::fromLatin1(name)); };
  EXPECT_FALSE(arrow("nextRange")->isEnabled());
  EXPECT_TRUE(arrow("previousRange")->isEnabled());
  page->showPreviousRange();
  page->showPreviousRange();
  EXPECT_EQ(page->currentMonth(), thisMonth.addMonths(-4));
  EXPECT_FALSE(arrow("previousRange")->isEnabled()) << "the range starts at the earliest marked month";
  page->showNextRange();
  page->showNextRange();
  EXPECT_EQ(page->currentMonth(), thisMonth);
}

TEST(CheckinLeaderboard, DemoFiguresAndTheList) {
  AccountPageWorld w;
  ASSERT_TRUE(w.run(w.users().logout()));
  ASSERT_TRUE(w.run(w.users().loginWithDemoAccount(QString::fromLatin1(UserSessionWorld::demoIdentifier),
                                                   QString::fromLatin1(UserSessionWorld::demoPassword)))
                  .success);
  showCheckinLeaderboardDialog(*w.engine, &w.window);
  auto* page = w.waitFor<CheckinLeaderboardPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitUntil([&] { return page->bodyState() == u"content"; }));
  EXPECT_EQ(page->data()->position, 1);
  EXPECT_EQ(checkin_rules::percentText(page->data()->percentile), QStringLiteral("99%"));
  LeaderboardData board;
  board.position = 0;
  board.bestStreak = 12;
  board.percentile = 42.5;
  board.totalUsers = 1000;
  for (int i = 1; i <= 12; ++i) board.topUsers << LeaderboardEntry{i == 4 ? QString() : QStringLiteral("用户%1").arg(i), 100 - i, i};
  board.topUsers << LeaderboardEntry{QStringLiteral("rank zero"), 1, 0};
  page->showData(board);
  drainEvents(100);
  w.grab(page, QStringLiteral("checkin_leaderboard"));
}

// A screen reader reads the painted standing and list: each figure after its
// label, and each row as its rank, name and streak ("匿名用户" for a blank name);
// an empty list reads "还没有用户上榜".
TEST(CheckinLeaderboard, TheStandingAndTheRowsAreReadByAScreenReader) {
  AccountPageWorld w;
  ASSERT_TRUE(w.run(w.users().logout()));
  ASSERT_TRUE(w.run(w.users().loginWithDemoAccount(QString::fromLatin1(UserSessionWorld::demoIdentifier),
                                                   QString::fromLatin1(UserSessionWorld::demoPassword)))
                  .success);
  showCheckinLeaderboardDialog(*w.engine, &w.window);
  auto* page = w.waitFor<CheckinLeaderboardPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitUntil([&] { return page->bodyState() == u"content"; }));
  const auto read = [&](const QString& name) {
    QStringList out;
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(page->findChild<QWidget*>(name));
    if (!root) return out;
    for (int i = 0; i < root->childCount(); ++i) out << root->child(i)->text(QAccessible::Name);
    return out;
  };
  EXPECT_EQ(read(QStringLiteral("topList")), QStringList{QStringLiteral("还没有用户上榜")});
  LeaderboardData board;
  board.position = 3;
  board.bestStreak = 12;
  board.percentile = 42.5;
  board.totalUsers = 1000;
  board.topUsers << LeaderboardEntry{QStringLiteral("小明"), 30, 1} << LeaderboardEntry{QString(), 20, 2};
  page->showData(board);
  drainEvents(20);
  EXPECT_EQ(read(QStringLiteral("myStats")),
            (QStringList{"我的成绩", "排名 #3", "最长连续 12 天", "超越 43%", "参与 1000"}));
  EXPECT_EQ(read(QStringLiteral("topList")), (QStringList{"1 小明 30 天", "2 匿名用户 20 天"}));
}

// The first three ranks show a medal in gold, silver and bronze (where a star
// stood); the fourth shows its number.
TEST(CheckinLeaderboard, TheFirstThreeRanksShowMedals) {
  AccountPageWorld w;
  ASSERT_TRUE(w.run(w.users().logout()));
  ASSERT_TRUE(w.run(w.users().loginWithDemoAccount(QString::fromLatin1(UserSessionWorld::demoIdentifier),
                                                   QString::fromLatin1(UserSessionWorld::demoPassword)))
                  .success);
  showCheckinLeaderboardDialog(*w.engine, &w.window);
  auto* page = w.waitFor<CheckinLeaderboardPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitUntil([&] { return page->bodyState() == u"content"; }));
  LeaderboardData board;
  for (int i = 1; i <= 4; ++i) board.topUsers << LeaderboardEntry{QStringLiteral("用户%1").arg(i), 10 - i, i};
  page->showData(board);
  drainEvents(50);
  auto* list = page->findChild<QWidget*>(QStringLiteral("topList"));
  ASSERT_NE(list, nullptr);
  const QImage shot = list->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const qreal dpr = shot.devicePixelRatio();
  // The medal alone, as the icon set draws it, in the 32 × 48 rank cell.
  const auto medal = [&](QRgb colour) {
    QImage alone(QSize(32, 48) * dpr, QImage::Format_ARGB32_Premultiplied);
    alone.setDevicePixelRatio(dpr);
    alone.fill(Qt::transparent);
    QPainter p(&alone);
    p.setRenderHint(QPainter::Antialiasing);
    paintMaterialIcon(p, QStringLiteral("military_tech"), QRectF(0, 0, 32, 48), 22, QColor::fromRgba(colour));
    return alone.convertToFormat(QImage::Format_ARGB32);
  };
  const QRgb colours[] = {0xFFE0B12F, 0xFF93A5B5, 0xFFB97A56};
  for (int row = 0; row < 3; ++row) {
    const QImage alone = medal(colours[row]);
    int inked = 0, same = 0;
    for (int y = 0; y < alone.height(); ++y)
      for (int x = 0; x < alone.width(); ++x) {
        if (qAlpha(alone.pixel(x, y)) < 250) continue;
        ++inked;
        const QRgb painted = shot.pixel(int(16 * dpr) + x, int((4 + row * 48) * dpr) + y);
        same += qAbs(qRed(painted) - qRed(colours[row])) < 8 && qAbs(qGreen(painted) - qGreen(colours[row])) < 8 &&
                qAbs(qBlue(painted) - qBlue(colours[row])) < 8;
      }
    ASSERT_GT(inked, 40) << row;
    EXPECT_GT(same, inked * 95 / 100) << "rank " << row + 1 << ": " << same << " of " << inked;
  }
  // The fourth rank: no medal colour in its cell.
  int medalPixels = 0;
  for (int y = int((4 + 3 * 48) * dpr); y < int((4 + 4 * 48) * dpr); ++y)
    for (int x = int(16 * dpr); x < int(48 * dpr); ++x)
      for (const QRgb c : colours) medalPixels += shot.pixel(x, y) == c;
  EXPECT_EQ(medalPixels, 0);
}

TEST(CheckinLeaderboard, FailedFirstLoadAndRetry) {
  AccountPageWorld w;
  w.services.addFault({.path = QStringLiteral("/1.0/user/checkin/leaderboard"), .status = 503, .count = 1});
  showCheckinLeaderboardDialog(*w.engine, &w.window);
  auto* page = w.waitFor<CheckinLeaderboardPage>();
  ASSERT_TRUE(waitUntil([&] { return page->bodyState() == u"error"; }, 15000));
  EXPECT_EQ(page->error(), QStringLiteral("连续签到榜暂时不可用，请稍后再试"));
  EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("cloudOffIcon"))) << "the error view shows the cloud-off icon";
  w.grab(page, QStringLiteral("checkin_leaderboard_error"));
  page->findChild<QAbstractButton*>(QStringLiteral("leaderboardRetry"))->click();
  EXPECT_EQ(page->bodyState(), QStringLiteral("loading"));
  EXPECT_TRUE(waitUntil([&] { return page->bodyState() == u"content"; }, 15000));
}

// After a good load the page could not be loaded again: pulling the content
// down reloads it, and a failed reload keeps the figures on screen.
TEST(CheckinLeaderboard, PullingTheContentDownLoadsAgain) {
  AccountPageWorld w;
  const QString path = QStringLiteral("/1.0/user/checkin/leaderboard");
  showCheckinLeaderboardDialog(*w.engine, &w.window);
  auto* page = w.waitFor<CheckinLeaderboardPage>();
  ASSERT_TRUE(waitUntil([&] { return page->bodyState() == u"content"; }, 15000));
  ASSERT_EQ(w.account.requestsTo(path).size(), 1);
  const auto pull = [&] {
    auto* list = page->findChild<QScrollArea*>();
    if (!list) return false;
    const QPointF at(list->viewport()->width() / 2.0, 20);
    for (int i = 0; i < 3; ++i) {
      QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(list->viewport(), &wheel);
    }
    if (!page->pullRefresh()->gesture().armed()) return false;
    page->pullRefresh()->release();
    return true;
  };
  ASSERT_TRUE(pull());
  EXPECT_EQ(page->bodyState(), QStringLiteral("loading")) << "the content gives way to the progress indicator";
  ASSERT_TRUE(waitUntil([&] { return page->bodyState() == u"content"; }, 15000));
  EXPECT_EQ(w.account.requestsTo(path).size(), 2);
  EXPECT_FALSE(page->pullRefresh()->isVisible());

  w.services.addFault({.path = path, .status = 503, .count = 1});
  ASSERT_TRUE(pull());
  ASSERT_TRUE(waitUntil([&] { return !page->loading(); }, 15000));
  EXPECT_EQ(page->bodyState(), QStringLiteral("content"));
  EXPECT_TRUE(page->error().has_value());
  EXPECT_TRUE(page->data().has_value());
}

// The dialog gives the page a box 420 by 720, less only where the window is lower.
TEST(CheckinLeaderboard, TheDialogBoxIs420By720) {
  AccountPageWorld w;
  w.window.resize(1280, 900);
  showCheckinLeaderboardDialog(*w.engine, &w.window);
  auto* page = w.waitFor<CheckinLeaderboardPage>();
  ASSERT_TRUE(page);
  OvModalDialog* dialog = w.waitForDialog(QStringLiteral("leaderboardDialog"));
  ASSERT_TRUE(dialog);
  drainEvents(50);
  QWidget* card = dialog->findChild<QWidget*>(QStringLiteral("accountPanelCard"));
  ASSERT_TRUE(card);
  EXPECT_EQ(card->size(), QSize(420, 720));
  w.window.resize(1024, 600);
  drainEvents(50);
  EXPECT_EQ(card->size(), QSize(420, 600 - 64));
}

// The check-in page stands in a box of 420 by 720 (it stood at its 560-high
// minimum), smaller only where the window leaves less room, and nothing of the
// page is cut below the card.
TEST(CheckinPage, TheDialogBoxIs420By720) {
  AccountPageWorld w;
  struct Case {
    QSize window;
    QSize card;
  };
  for (const Case& c : {Case{{1280, 900}, {420, 720}}, Case{{900, 620}, {420, 620 - 64}}, Case{{1024, 600}, {420, 600 - 64}}}) {
    SCOPED_TRACE(c.window.height());
    w.window.resize(c.window);
    drainEvents(30);
    showCheckinDialog(*w.engine, &w.window);
    auto* page = w.waitFor<CheckinPage>();
    ASSERT_TRUE(page);
    OvModalDialog* dialog = w.waitForDialog(QStringLiteral("checkinDialog"));
    ASSERT_TRUE(dialog);
    drainEvents(50);
    QWidget* card = dialog->findChild<QWidget*>(QStringLiteral("accountPanelCard"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->size(), c.card);
    EXPECT_LE(page->geometry().bottom(), card->height() - 1);
    dialog->closeWith(std::nullopt);
    ASSERT_TRUE(w.dialogGone(QStringLiteral("checkinDialog")));
  }
}
