// The share dialog offscreen: opening, choosing, the settings, every way out,
// creating against the services emulator, and handing the share on.

#include "accounts/calendar_account_manager.h"
#include "app/theme/theme_provider.h"
#include "calendar/event/calendar_category.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_store_fakes.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/event/todo_item.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_choice_chip_group.h"
#include "common/ui/ui_test_support.h"
#include "sharing/calendar_mini_program_launcher.h"
#include "sharing/calendar_share_basket.h"
#include "sharing/calendar_share_service.h"
#include "sharing/ui/calendar_share_center_dialog.h"
#include "sharing/ui/calendar_share_code_box.h"
#include "sharing/ui/calendar_share_dialog.h"
#include "sharing/ui/calendar_share_preview_list.h"
#include "support/maker_services/share.h"
#include "user/user_session_world.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include "support/screenshots.h"
#include "wiring/calendar_accounts_install.h"

#include <gtest/gtest.h>

namespace {

using ItemPtr = CalendarShareDialog::ItemPtr;

std::shared_ptr<CalendarEvent> dialogEvent(const QString& id, const QString& title, int day, int hour = 9) {
  auto e = std::make_shared<CalendarEvent>();
  e->id = id;
  e->title = title;
  e->categoryId = "cal_work";
  e->start = DateTime::local(2026, 3, day, hour);
  e->end = DateTime::local(2026, 3, day, hour + 1, 30);
  return e;
}

struct ShareDialogWorld {
  UserSessionWorld world;
  ShareServiceEmulator share{&world.services, [this](const QByteArray& t) { return world.account.tokenValid(t); }};
  std::shared_ptr<RecordingUsage> usage = std::make_shared<RecordingUsage>();
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  int signIns = 0;
  int closedCalls = 0;
  int continued = 0;

  explicit ShareDialogWorld(bool signedIn = true, QSize size = {1000, 860}, bool dark = false) {
    Engine& e = *world.engine;
    e.get<ThemeProvider>().setAnimationsEnabled(false);
    e.get<CalendarShareService>().setConfig({world.services.origin(), QStringLiteral("https://share.example.com/s")});
    e.get<EventStorePorts>().usage = usage;
    CalendarCategory work("cal_work", "default_account", "工作");
    work.color = 0xFF3F7CF0;
    installCalendarAccountPorts(e);
    e.get<CalendarAccountManager>().setAccounts({CalendarAccount{"default_account", "我的日历", {work}}});
    e.get<UserManager>().signInPanel = [this] {
      return UserManager::SignInPanel([this](QWidget*, std::function<void()> closed) {
        ++signIns;
        closed();
      });
    };
    if (signedIn) { EXPECT_TRUE(world.signIn().success); }
    drainEvents(50);  // the settings have loaded: the theme chosen now stays
    e.get<ThemeProvider>().setChoice(dark ? 2 : 1, QStringLiteral("default"));
    window->resize(size);
    window->show();
  }
  Engine& engine() { return *world.engine; }
  CalendarShareBasket& basket() { return engine().get<CalendarShareBasket>(); }
  QString toast() { return engine().get<AdaptiveOperationFeedback>().currentMessage(); }
  QStringList actions() const { return usage->namedActions("calendar_share"); }
  Json lastOf(const QString& action) const {
    for (qsizetype i = usage->features.size() - 1; i >= 0; --i)
      if (json::getString(usage->featureParams[i], "action") == action) return usage->featureParams[i];
    return {};
  }

  void open(const QList<ItemPtr>& items, bool withContinue = true) {
    CalendarShareDialog::show(engine(), window.get(), items, items,
                              withContinue ? CalendarShareDialog::Action([this] { ++continued; }) : CalendarShareDialog::Action(),
                              [this] { ++closedCalls; });
    drainEvents(20);
  }
  CalendarShareDialog* dialog() const { return window->findChild<CalendarShareDialog*>(); }
  bool dialogGone() { return waitUntil([&] { return dialog() == nullptr; }); }
};

TEST(CalendarShareDialogOpening, NothingShareableOnlySaysSo) {
  ShareDialogWorld w;
  auto untitled = dialogEvent("a", "  ", 5);
  auto noStart = dialogEvent("b", "无开始", 5);
  noStart->start = std::nullopt;
  w.open({untitled, noStart});
  EXPECT_EQ(w.dialog(), nullptr);
  EXPECT_EQ(w.toast(), "暂无可分享的日程");
  EXPECT_EQ(w.closedCalls, 1);
}

TEST(CalendarShareDialogOpening, ADemoOrExpiredSessionSignsInFirst) {
  for (const char* session : {"demo", "expired", "none"}) {
    ShareDialogWorld w(std::string(session) != "none");
    if (std::string(session) == "demo") w.world.users().isDemoSession = true;
    if (std::string(session) == "expired") w.world.users().markSessionExpired();
    w.open({dialogEvent("a", "会", 5)});
    EXPECT_EQ(w.signIns, 1) << session;
    EXPECT_EQ(w.dialog(), nullptr) << session;
    EXPECT_EQ(w.toast(), "登录后可创建微信分享") << session;
    EXPECT_EQ(w.closedCalls, 1) << session;
  }
}

TEST(CalendarShareDialogChoosing, OneItemHasNoListTwoAreCountedAndTheTitleFollowsUntilTyped) {
  {
    ShareDialogWorld w;
    w.open({dialogEvent("a", "晨会", 5)});
    ASSERT_NE(w.dialog(), nullptr);
    EXPECT_EQ(w.dialog()->selectionList(), nullptr);
    EXPECT_EQ(w.dialog()->titleField()->text(), "晨会");
  }
  ShareDialogWorld w;
  auto later = dialogEvent("b", "评审", 6);
  auto earlier = dialogEvent("a", "晨会", 5);
  auto twin = dialogEvent("a", "晨会（重复）", 5);  // same key: the first one given stays
  TodoItemFields f;
  f.id = "a";
  f.title = "同 id 同开始的待办";
  f.start = *earlier->start;
  auto todo = std::make_shared<TodoItem>(f);  // another kind, the same key: merged too
  auto other = dialogEvent("c", "复盘", 7);
  w.open({later, earlier, twin, todo, other});
  CalendarShareDialog* d = w.dialog();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->selectableEvents().size(), 3);
  EXPECT_EQ(d->selectableEvents()[0], earlier) << "the first one given of a key stays";
  EXPECT_EQ(d->selectableEvents()[1]->title, "评审");  // by start
  EXPECT_EQ(d->selectionCount()->text(), "3/3");
  EXPECT_EQ(d->titleField()->text(), "评审");  // the first given item's title
  EXPECT_EQ(d->titleField()->maxLength(), 40);
  // Unticking by a click on a card; the title follows the earliest chosen item.
  CalendarSharePreviewList* list = d->selectionList();
  int later_index = 1;
  QTest::mouseClick(list, Qt::LeftButton, {}, list->cardRect(later_index).center().toPoint());
  EXPECT_EQ(d->selectionCount()->text(), "2/3");
  EXPECT_EQ(d->titleField()->text(), d->selectedEvents().first()->title);
  for (const ItemPtr& item : d->selectableEvents()) d->toggleEvent(item, false);
  EXPECT_EQ(d->summaryLine(), "选择要分享的日程后创建微信小程序分享页");
  EXPECT_EQ(d->titleField()->text(), "日程分享");
  EXPECT_FALSE(d->createButton()->isEnabled());
  // Once typed, choosing no longer changes it, even when cleared again.
  QTest::keyClicks(d->titleField(), "x");
  d->titleField()->clear();
  d->toggleEvent(later, true);
  EXPECT_EQ(d->titleField()->text(), "");
  EXPECT_EQ(d->summaryTitle(), "评审");
  EXPECT_TRUE(d->createButton()->isEnabled());
}

TEST(CalendarShareDialogChoosing, ChipsAndSwitchesChangeEveryPreview) {
  ShareDialogWorld w;
  auto a = dialogEvent("a", "拜访", 5);
  a->location = QStringLiteral("静安寺");
  a->description = QStringLiteral("带合同");
  auto b = dialogEvent("b", "回访", 6);
  b->location = QStringLiteral("徐家汇");
  b->description = QStringLiteral("带样品");
  w.open({a, b});
  CalendarShareDialog* d = w.dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->expireDays(), 7);
  EXPECT_EQ(d->expiryChips()->value().toInt(), 7);
  d->setExpireDays(30);
  d->setExpireDays(30);  // choosing the chosen chip keeps it
  EXPECT_EQ(d->expiryChips()->value().toInt(), 30);
  // The chosen chip, and it alone, carries the check mark, drawn in the accent before its label.
  OvChoiceChipGroup* chips = d->expiryChips();
  const ColorScheme& s = w.engine().get<ThemeProvider>().scheme();
  drainEvents(300);  // the selection's easing ends
  QImage image(chips->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  chips->render(&image);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(chips->showsCheckMark(i), i == 2);
    const QRect mark = QRectF(chips->chipRect(i).left() + 12, chips->chipRect(i).center().y() - 8, 16, 16).toAlignedRect();
    int accent = 0;
    for (int y = mark.top(); y <= mark.bottom(); ++y)
      for (int x = mark.left(); x <= mark.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (std::abs(c.red() - s.primary.red()) < 40 && std::abs(c.green() - s.primary.green()) < 40 &&
            std::abs(c.blue() - s.primary.blue()) < 40)
          ++accent;
      }
    if (i == 2) EXPECT_GT(accent, 4) << "the check mark";
    else EXPECT_LT(accent, 3) << "no mark on an unchosen chip";
  }
  EXPECT_GT(chips->chipRect(2).width(), chips->chipRect(1).width()) << "30天 with its mark is wider than 7天";
  CalendarSharePreviewList* list = d->selectionList();
  EXPECT_EQ(list->preview(0).meta, "3月5日 09:00 - 10:30 · 静安寺");
  EXPECT_EQ(list->preview(1).notes, "");
  EXPECT_EQ(list->preview(0).tag, "工作");
  d->permissionSwitch("显示地点")->toggle();
  d->permissionSwitch("显示备注")->toggle();
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(list->preview(i).meta.contains(QStringLiteral("·"))) << i;
    EXPECT_FALSE(list->preview(i).notes.isEmpty()) << i;
  }
  EXPECT_FALSE(d->permissions().showLocation);
  EXPECT_TRUE(d->permissions().showNotes);
}

// Each way out of the create view and the basket it leaves.
TEST(CalendarShareDialogLeaving, EachWayOutLeavesTheBasketAsItSays) {
  const struct {
    const char* way;
    bool untickOne;
    int basketAfter;
    const char* report;  // "" for none
    int continued;
  } cases[] = {
      {"close", true, 1, "action_share_exit_selection", 0},
      {"close with none", false, 0, "action_share_exit_selection", 0},
      {"escape", true, 1, "", 0},
      {"cancel", true, 0, "action_share_cancel_selection", 0},
      {"continue", true, 1, "action_share_continue_adding", 1},
  };
  for (const auto& c : cases) {
    ShareDialogWorld w;
    QList<ItemPtr> items{dialogEvent("a", "晨会", 5), dialogEvent("b", "评审", 6)};
    for (const ItemPtr& i : items) w.basket().add(i);
    w.open(items);
    CalendarShareDialog* d = w.dialog();
    ASSERT_NE(d, nullptr) << c.way;
    if (c.untickOne) d->toggleEvent(items[1], false);
    const std::string way = c.way;
    if (way == "close with none") {
      d->toggleEvent(items[0], false);
      d->toggleEvent(items[1], false);
    }
    const qsizetype before = w.actions().size();
    if (way.starts_with("close")) d->closeDraftShare();
    else if (way == "escape") QTest::keyClick(OvModalDialog::of(d), Qt::Key_Escape);
    else if (way == "cancel") d->cancelButton()->click();
    else d->continueButton()->click();
    ASSERT_TRUE(w.dialogGone()) << c.way;
    EXPECT_TRUE(waitUntil([&] { return w.closedCalls == 1; })) << c.way;
    EXPECT_EQ(w.basket().count(), c.basketAfter) << c.way;
    if (c.basketAfter == 1) { EXPECT_EQ(w.basket().items().first()->id, "a") << c.way; }
    const QStringList reported = w.actions().mid(before);
    EXPECT_EQ(reported, *c.report ? QStringList{c.report} : QStringList{}) << c.way;
    EXPECT_EQ(w.continued, c.continued) << c.way;
  }
}

TEST(CalendarShareDialogLeaving, ABarrierClickLeavesItOpenAndNothingChosenCannotContinue) {
  ShareDialogWorld w;
  auto a = dialogEvent("a", "晨会", 5);
  w.open({a, dialogEvent("b", "评审", 6)});
  CalendarShareDialog* d = w.dialog();
  ASSERT_NE(d, nullptr);
  QTest::mouseClick(OvModalDialog::of(d), Qt::LeftButton, {}, QPoint(3, 3));
  drainEvents(20);
  EXPECT_NE(w.dialog(), nullptr);
  d->toggleEvent(d->selectableEvents()[0], false);
  d->toggleEvent(d->selectableEvents()[1], false);
  d->continueAdding();
  EXPECT_EQ(w.toast(), "请选择日程");
  EXPECT_NE(w.dialog(), nullptr);
}

TEST(CalendarShareDialogCreating, ABlankTitleIsRefusedAndEveryExitWaitsWhileCreating) {
  ShareDialogWorld w;
  w.open({dialogEvent("a", "晨会", 5)});
  CalendarShareDialog* d = w.dialog();
  ASSERT_NE(d, nullptr);
  d->titleField()->setText("   ");
  d->createShare();
  EXPECT_EQ(w.toast(), "请填写分享标题");
  EXPECT_TRUE(w.share.requests().isEmpty());
  d->titleField()->setText("周末");
  w.share.createReplies << ShareServiceEmulator::Response{.body = R"({"errcode":0,"share":{"share_token":"slow"}})", .delayMs = 1500};
  d->createShare();
  EXPECT_TRUE(d->creating());
  // "创建中" stays written beside the turning ring, which takes the share icon's place.
  EXPECT_EQ(d->createButton()->text(), "创建中");
  EXPECT_TRUE(d->createButton()->busy());
  EXPECT_EQ(d->createButton()->iconName(), "share_outlined");
  EXPECT_FALSE(d->createButton()->isEnabled());
  EXPECT_FALSE(d->cancelButton()->isEnabled());
  EXPECT_FALSE(d->continueButton()->isEnabled());
  EXPECT_FALSE(d->titleField()->isEnabled());
  d->closeDraftShare();
  d->cancelDraftShare();
  QTest::keyClick(OvModalDialog::of(d), Qt::Key_Escape);
  drainEvents(20);
  ASSERT_NE(w.dialog(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return d->shareResult().has_value(); }, 20000));
  EXPECT_EQ(d->shareResult()->shareToken, "slow");
}

TEST(CalendarShareDialogCreating, AFailedCreateShowsTheServicesMessageAndTransportFailuresReadCreateFailed) {
  ShareDialogWorld w;
  w.open({dialogEvent("a", "晨会", 5)});
  CalendarShareDialog* d = w.dialog();
  ASSERT_NE(d, nullptr);
  w.share.createReplies << ShareServiceEmulator::Response{200, R"({"errcode":1002,"errmsg":"分享太多了"})"};
  d->createShare();
  ASSERT_TRUE(waitUntil([&] { return !d->creating(); }, 20000));
  EXPECT_EQ(d->createError(), QStringLiteral("分享太多了"));
  EXPECT_EQ(w.toast(), "分享太多了");
  const Json failure = w.lastOf("action_share_create_failure");
  EXPECT_EQ(failure["error_code"], 1002);
  EXPECT_EQ(failure["error_type"], "CalendarShareException");
  EXPECT_EQ(failure["expire_days"], 7);
  EXPECT_EQ(failure["fullscreen"], "false");
  // A cut connection is no message of the service.
  w.share.createReplies << ShareServiceEmulator::Response{.cut = true};
  d->createShare();
  EXPECT_FALSE(d->createError().has_value());  // cleared as the new request starts
  ASSERT_TRUE(waitUntil([&] { return !d->creating(); }, 20000));
  EXPECT_EQ(d->createError(), QStringLiteral("创建失败"));
  EXPECT_EQ(w.lastOf("action_share_create_failure")["error_code"], 0);
  EXPECT_FALSE(d->shareResult().has_value());
  EXPECT_EQ(w.basket().count(), 0);  // untouched: it was empty
}

TEST(CalendarShareDialogDelivering, TheSuccessViewWithItsCodeAndLink) {
  for (bool dark : {false, true}) {
    ShareDialogWorld w(true, {1000, 860}, dark);
    auto a = dialogEvent("a", "晨会", 5);
    a->location = QStringLiteral("三楼会议室");
    QList<ItemPtr> items{a, dialogEvent("b", "评审", 6, 14)};
    for (const ItemPtr& i : items) w.basket().add(i);
    w.open(items);
    CalendarShareDialog* d = w.dialog();
    ASSERT_NE(d, nullptr);
    d->titleField()->setText("三月安排");
    drainEvents(30);
    EXPECT_EQ(w.engine().get<ThemeProvider>().scheme().isDark(), dark);
    saveScreenshot(OvModalDialog::of(d), dark ? "share/create_view_dark" : "share/create_view_light",
                   w.engine().get<ThemeProvider>().scheme().surface);
    d->createShare();
    ASSERT_TRUE(waitUntil([&] { return d->shareResult() && !d->loadingAssets(); }, 20000));
    EXPECT_EQ(w.basket().count(), 0);
    EXPECT_TRUE(d->hasMiniProgramCode());
    EXPECT_EQ(d->urlLink(), w.share.linkOf(d->shareResult()->shareToken));
    EXPECT_EQ(d->validityLabel()->text(), "有效期 7 天");
    EXPECT_EQ(d->successPreviews()->count(), 2);
    EXPECT_EQ(d->openMiniProgramButton(), nullptr);  // never on this desktop
    // The ways on carry their icons, drawn: the link, the search of the share centre,
    // and the code's mark beside "小程序码".
    const auto inked = [](const QImage& image) {
      int n = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 128;
      return n;
    };
    auto* copy = d->findChild<OvButton*>(QStringLiteral("calendar_share_copy_link"));
    auto* centre = d->findChild<OvButton*>(QStringLiteral("calendar_share_open_center"));
    ASSERT_TRUE(copy && centre);
    EXPECT_EQ(centre->iconName(), "search");
    for (OvButton* b : {copy, centre}) EXPECT_GT(inked(b->icon().pixmap(18, 18).toImage()), 20) << b->text().toStdString();
    auto* codeIcon = d->findChild<QWidget*>(QStringLiteral("calendar_share_code_icon"));
    ASSERT_NE(codeIcon, nullptr);
    EXPECT_TRUE(codeIcon->isVisible());
    QImage mark(codeIcon->size(), QImage::Format_ARGB32_Premultiplied);
    mark.fill(Qt::transparent);
    codeIcon->render(&mark);
    EXPECT_GT(inked(mark), 20);
    EXPECT_TRUE(w.actions().contains("action_share_create_success"));
    const Json loaded = w.lastOf("action_share_load_assets_success");
    EXPECT_EQ(loaded["qr_code_loaded"], "true");
    EXPECT_EQ(loaded["used_fallback_link"], "false");
    EXPECT_EQ(loaded["result_event_count"], 2);
    drainEvents(30);
    saveScreenshot(OvModalDialog::of(d), dark ? "share/success_view_dark" : "share/success_view_light",
                   w.engine().get<ThemeProvider>().scheme().surface);
    d->copyLinkButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), *d->urlLink());
    EXPECT_EQ(w.lastOf("action_share_copy_link")["has_url_link"], "true");
    EXPECT_EQ(w.toast(), "微信链接已复制");
    // Closing after the share keeps the basket empty and says it was created.
    d->closeDraftShare();
    ASSERT_TRUE(w.dialogGone());
    EXPECT_EQ(w.basket().count(), 0);
    EXPECT_EQ(w.lastOf("action_share_exit_selection")["created"], "true");
  }
}

TEST(CalendarShareDialogDelivering, CopyingBeforeTheLinkCopiesTheFallbackAndAFailedCodeShowsThePlaceholder) {
  ShareDialogWorld w;
  w.open({dialogEvent("a", "晨会", 5)});
  CalendarShareDialog* d = w.dialog();
  ASSERT_NE(d, nullptr);
  d->setExpireDays(0);
  w.share.nextToken = "tk&1";
  w.share.codeReplies << ShareServiceEmulator::Response{200, R"({"errcode":3001,"errmsg":"小程序码额度已用完"})"};
  w.share.linkReplies << ShareServiceEmulator::Response{.body = R"({"errcode":0,"url_link":"https://wxaurl.example.com/t/x"})",
                                                        .delayMs = 1500};
  d->createShare();
  ASSERT_TRUE(waitUntil([&] { return d->shareResult().has_value(); }, 20000));
  EXPECT_TRUE(d->loadingAssets());
  d->copyLinkButton()->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://share.example.com/s?token=tk%261");
  EXPECT_EQ(w.lastOf("action_share_copy_link")["has_url_link"], "false");
  ASSERT_TRUE(waitUntil([&] { return !d->loadingAssets(); }, 20000));
  EXPECT_FALSE(d->hasMiniProgramCode());
  EXPECT_EQ(d->miniProgramCodeError(), QStringLiteral("小程序码额度已用完"));
  EXPECT_FALSE(d->findChild<CalendarShareCodeBox*>()->showsCode());
  EXPECT_EQ(d->validityLabel()->text(), "长期有效");
  const Json failed = w.lastOf("action_share_load_assets_failure");
  EXPECT_EQ(failed["qr_code_loaded"], "false");
  EXPECT_EQ(failed["link_loaded"], "true");
  drainEvents(30);
  saveScreenshot(OvModalDialog::of(d), "share/success_view_without_code", w.engine().get<ThemeProvider>().scheme().surface);
}

TEST(CalendarShareDialogDelivering, AFailedLinkFallsBackSilently) {
  ShareDialogWorld w;
  w.open({dialogEvent("a", "晨会", 5)});
  CalendarShareDialog* d = w.dialog();
  ASSERT_NE(d, nullptr);
  w.share.linkReplies << ShareServiceEmulator::Response{500, R"({"errcode":500})"};
  d->createShare();
  ASSERT_TRUE(waitUntil([&] { return d->shareResult() && !d->loadingAssets(); }, 20000));
  EXPECT_EQ(d->urlLink(), w.engine().get<CalendarShareService>().fallbackWebUrl(*d->shareResult()));
  const Json loaded = w.lastOf("action_share_load_assets_success");
  EXPECT_EQ(loaded["used_fallback_link"], "true");
}

// The window went while the service was answering: nothing changes, nothing is reported.
TEST(CalendarShareDialogDelivering, AnswersAfterCloseChangeNothing) {
  ShareDialogWorld w;
  auto a = dialogEvent("a", "晨会", 5);
  w.basket().add(a);
  w.open({a});
  CalendarShareDialog* d = w.dialog();
  ASSERT_NE(d, nullptr);
  w.share.createReplies << ShareServiceEmulator::Response{.body = R"({"errcode":0,"share":{"share_token":"late"}})", .delayMs = 400};
  d->createShare();
  OvModalDialog::of(d)->closeWith(std::nullopt);
  ASSERT_TRUE(w.dialogGone());
  const qsizetype reported = w.actions().size();
  QTest::qWait(900);
  EXPECT_EQ(w.actions().size(), reported);
  EXPECT_EQ(w.basket().count(), 1);
}

TEST(CalendarShareCentre, ShowsItsCodeAndReportsItsOpening) {
  ShareDialogWorld w;
  int closed = 0;
  showCalendarShareCenter(w.engine(), w.window.get(), [&] { ++closed; });
  drainEvents(20);
  auto* centre = w.window->findChild<QWidget*>("calendar_share_center");
  ASSERT_NE(centre, nullptr);
  EXPECT_TRUE(centre->findChild<CalendarShareCodeBox*>()->showsCode());
  EXPECT_EQ(w.lastOf("action_share_open_center_success")["source"], "qr_dialog");
  saveScreenshot(OvModalDialog::of(centre), "share/share_centre", w.engine().get<ThemeProvider>().scheme().surface);
  centre->findChild<OvButton*>("calendar_share_center_done")->click();
  EXPECT_TRUE(waitUntil([&] { return closed == 1; }));
}

TEST(CalendarMiniProgramLauncher, NeverOpensHereAndKeepsTheTokenWhole) {
  EXPECT_FALSE(CalendarMiniProgramLauncher::canOpenNative());
  EXPECT_EQ(CalendarMiniProgramLauncher::openShare("  "), (CalendarMiniProgramLaunchResult{false, "分享入口无效"}));
  EXPECT_EQ(CalendarMiniProgramLauncher::openShare("tk"), (CalendarMiniProgramLaunchResult{false, "当前设备请使用小程序码扫码查看"}));
  EXPECT_EQ(CalendarMiniProgramLauncher::shareLandingPath("a&b=c"), "pages/share/landing/index?token=a%26b%3Dc&from=app");
}

// Every report of the dialog is the feature's named action: "action" first, and
// flags as the texts "true" and "false", never booleans.
TEST(CalendarShareReports, EveryDialogActionIsTheFeaturesNamedActionWithTextFlags) {
  ShareDialogWorld w;
  QList<ItemPtr> items{dialogEvent("a", "晨会", 5), dialogEvent("b", "评审", 6)};
  w.open(items);
  CalendarShareDialog* d = w.dialog();
  ASSERT_NE(d, nullptr);
  d->createShare();
  ASSERT_TRUE(waitUntil([&] { return d->shareResult() && !d->loadingAssets(); }, 20000));
  d->openMiniProgram();  // never offered here; asked anyway it says how to go on
  EXPECT_EQ(w.toast(), "未检测到微信，请复制链接后转发");
  d->copyLink();
  d->openShareCenter();
  ASSERT_TRUE(waitUntil([&] { return w.window->findChild<QWidget*>("calendar_share_center") != nullptr; }));
  EXPECT_FALSE(d->shareCenterButton()->isEnabled());  // busy while the centre is open
  OvModalDialog::of(w.window->findChild<QWidget*>("calendar_share_center"))->closeWith(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return d->shareCenterButton()->isEnabled(); }));
  d->closeDraftShare();
  ASSERT_TRUE(w.dialogGone());
  const struct {
    const char* action;
    const char* key;
    const char* value;
  } rows[] = {
      {"action_share_create", "allow_save", "true"},
      {"action_share_create", "show_notes", "false"},
      {"action_share_create_success", "result_event_count", nullptr},
      {"action_share_load_assets_success", "link_loaded", "true"},
      {"action_share_open_miniprogram", "has_wechat", "false"},
      {"action_share_open_miniprogram_failure", "reason", "wechat_unavailable"},
      {"action_share_copy_link", "has_url_link", "true"},
      {"action_share_open_center", "source", "share_dialog"},
      {"action_share_open_center_success", "source", "qr_dialog"},
      {"action_share_exit_selection", "created", "true"},
  };
  for (const auto& r : rows) {
    const Json p = w.lastOf(QString::fromLatin1(r.action));
    ASSERT_TRUE(p.is_object()) << r.action;
    EXPECT_EQ(p.begin().key(), "action") << r.action;
    if (r.value) EXPECT_EQ(p[r.key], r.value) << r.action << " " << r.key;
    else EXPECT_EQ(p[r.key], 2) << r.action << " " << r.key;
  }
  for (qsizetype i = 0; i < w.usage->features.size(); ++i) {
    EXPECT_EQ(w.usage->features[i], "calendar_share");
    for (auto it = w.usage->featureParams[i].begin(); it != w.usage->featureParams[i].end(); ++it)
      EXPECT_FALSE(it.value().is_boolean()) << it.key();
  }
}

// The same dialog in a real X window against the emulator: the create view and
// the success view with its code, grabbed from the screen.
TEST(CalendarShareDialogXvfb, CreateAndSuccessViewsInARealWindow) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
  ShareDialogWorld w(true, {1100, 900});
  QList<ItemPtr> items{dialogEvent("a", "晨会", 5), dialogEvent("b", "评审", 6, 14), dialogEvent("c", "读书会", 7, 19)};
  w.open(items);
  CalendarShareDialog* d = w.dialog();
  ASSERT_NE(d, nullptr);
  QTest::qWait(300);
  const auto grab = [&](const QString& name) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap shot = screen->grabWindow(0);
    EXPECT_FALSE(shot.isNull());
    saveScreenshot(shot, name);
  };
  grab(QStringLiteral("share/xvfb_create_view"));
  d->createShare();
  ASSERT_TRUE(waitUntil([&] { return d->shareResult() && !d->loadingAssets(); }, 20000));
  EXPECT_TRUE(d->hasMiniProgramCode());
  QTest::qWait(300);
  grab(QStringLiteral("share/xvfb_success_view"));
}

}  // namespace
