#include "calendar/event/event_manager.h"
#include "common/ui/ov_buttons.h"
#include "picker/ui/desktop_date_picker_widget.h"
#include "settings/settings_manager.h"
#include "user/ui/account_flows.h"
#include "user/ui/auth_dialog.h"
#include "user/ui/account_page_world.h"
#include "user/ui/verify_code_dialog.h"

#include <QAccessible>
#include <QCheckBox>

#include <sqlite3.h>

#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

// Types the code the emulator sent to `target` into the open code dialog and confirms.
bool pageEnterSentCode(AccountPageWorld& w, const QString& target) {
  auto* panel = w.waitFor<VerifyCodePanel>();
  if (!panel) return false;
  panel->sendCode();
  if (!waitUntil([&] { return !w.account.issuedCode(target, QStringLiteral("4")).isEmpty() && !panel->sending(); }, 15000))
    return false;
  panel->codeField()->setText(w.account.issuedCode(target, QStringLiteral("4")));
  panel->confirm();
  return true;
}

// The rows of events.db in the birthday calendar, their special-day JSON.
QStringList pageBirthdayRows(const QString& dir) {
  QStringList out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((dir + QStringLiteral("/events.db")).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    return out;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT specialData FROM events WHERE categoryId = 'default_category_birthday'", -1, &st, nullptr) ==
      SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW)
      out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

}  // namespace

TEST(AccountPage, ShowsTheAccountAndItsRows) {
  AccountPageWorld w;
  w.serviceUser().email.clear();
  w.refresh();
  UserInfoPage* page = w.openPage();
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->signedInView());
  EXPECT_EQ(w.valueOf(page, QStringLiteral("昵称")), QStringLiteral("小林"));
  EXPECT_EQ(w.valueOf(page, QStringLiteral("手机")), QStringLiteral("13800138000"));
  EXPECT_EQ(page->cardOf(QStringLiteral("手机"))->buttonOf(QStringLiteral("手机"))->text(), QStringLiteral("解绑"));
  EXPECT_EQ(page->cardOf(QStringLiteral("手机"))->buttonOf(QStringLiteral("手机"))->tone(), account_rows::Tone::error);
  EXPECT_EQ(w.valueOf(page, QStringLiteral("邮箱")), QStringLiteral("未绑定"));
  EXPECT_EQ(page->cardOf(QStringLiteral("邮箱"))->buttonOf(QStringLiteral("邮箱"))->text(), QStringLiteral("绑定"));
  EXPECT_TRUE(page->cardOf(QStringLiteral("签到"))) << "the check-in switch is on when the key is absent";
  w.grab(page, QStringLiteral("account_page"));
  w.setDark(true);
  drainEvents(50);
  w.grab(page, QStringLiteral("account_page_dark"));
  w.setDark(false);
}

// Guard, code dialog, a body with the code only, "已解绑", and the page follows.
TEST(AccountPage, PhoneUnbindThroughTheGuardAndTheCodeDialog) {
  AccountPageWorld w;
  UserInfoPage* page = w.openPage();
  ASSERT_TRUE(w.press(page, QStringLiteral("手机")));
  ASSERT_TRUE(pageEnterSentCode(w, QStringLiteral("13800138000")));
  EXPECT_TRUE(w.toastShows(QStringLiteral("已解绑")));
  const auto requests = w.account.requestsTo(QStringLiteral("/1.0/user/unbind/phone"));
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].json()->size(), 1u);
  EXPECT_TRUE(requests[0].json()->contains("code"));
  EXPECT_TRUE(waitUntil([&] { return w.valueOf(w.find<UserInfoPage>(), QStringLiteral("手机")) == QStringLiteral("未绑定"); }));
  EXPECT_TRUE(waitUntil([&] { return w.changes >= 1; })) << "the refresh tells the opener";
}

TEST(AccountPage, EachRefusedCodeShowsItsText) {
  AccountPageWorld w;
  UserInfoPage* page = w.openPage();
  const struct {
    int code;
    const char* text;
  } cases[] = {{-4, "验证码错误"}, {-5, "验证码已过期"}, {-26, "操作过于频繁，请稍后再试"}, {-28, "不能解绑最后一个绑定方式"}};
  for (const auto& c : cases) {
    w.services.addFault({.path = QStringLiteral("/1.0/user/unbind/phone"), .errcode = c.code, .errmsg = {}, .count = 1});
    ASSERT_TRUE(w.press(page, QStringLiteral("手机")));
    auto* panel = w.waitFor<VerifyCodePanel>();
    ASSERT_TRUE(panel);
    panel->codeField()->setText(QStringLiteral("123456"));
    panel->confirm();
    EXPECT_TRUE(w.toastShows(QString::fromUtf8(c.text))) << c.code;
    page = w.find<UserInfoPage>();
  }
  EXPECT_EQ(w.account.user(7)->phone, QStringLiteral("13800138000"));
}

TEST(AccountPage, UnbindWhoseRefreshFailsSaysItIsDone) {
  AccountPageWorld w;
  UserInfoPage* page = w.openPage();
  ASSERT_TRUE(w.press(page, QStringLiteral("邮箱")));
  auto* panel = w.waitFor<VerifyCodePanel>();
  ASSERT_TRUE(panel);
  panel->sendCode();
  ASSERT_TRUE(waitUntil([&] { return !w.account.issuedCode(QStringLiteral("lin@example.org"), QStringLiteral("4")).isEmpty(); }, 15000));
  w.services.addFault({.path = QStringLiteral("/1.0/user/info"), .status = 503, .count = 1});
  panel->codeField()->setText(w.account.issuedCode(QStringLiteral("lin@example.org"), QStringLiteral("4")));
  panel->confirm();
  EXPECT_TRUE(w.toastShows(QStringLiteral("已解绑")));
  EXPECT_TRUE(w.account.user(7)->email.isEmpty());
}

TEST(AccountPage, MessengerUnbind) {
  AccountPageWorld w;
  w.serviceUser().weixinId = QStringLiteral("wx-7");
  w.refresh();
  UserInfoPage* page = w.openPage();
  EXPECT_EQ(w.valueOf(page, QStringLiteral("微信")), QStringLiteral("已绑定"));
  ASSERT_TRUE(w.press(page, QStringLiteral("微信")));
  EXPECT_TRUE(w.toastShows(QStringLiteral("已解绑")));
  EXPECT_TRUE(waitUntil([&] { return w.valueOf(w.find<UserInfoPage>(), QStringLiteral("微信")) == QStringLiteral("未绑定"); }));
  EXPECT_TRUE(w.account.user(7)->weixinId.isEmpty());
}

// Disabled until six characters and both boxes; the digest of the trimmed text;
// signed out, closed and the opener told.
TEST(AccountPage, DeletionDialogAndSuccess) {
  AccountPageWorld w;
  UserInfoPage* page = w.openPage();
  page->_startDeleteAccountFlow();
  OvModalDialog* dialog = w.waitForDialog(QStringLiteral("accountDeletionDialog"));
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(dialog->isDismissible());
  auto* form = dialog->findChild<AccountDeletionForm*>();
  auto* confirm = dialog->findChild<QAbstractButton*>(QStringLiteral("confirmDelete"));
  ASSERT_TRUE(form && confirm);
  form->passwordField()->setText(QStringLiteral("  12345  "));
  form->dataLossBox()->setChecked(true);
  form->confirmBox()->setChecked(true);
  EXPECT_FALSE(confirm->isEnabled()) << "five characters once trimmed";
  Q_EMIT form->passwordField()->returnPressed();
  EXPECT_TRUE(w.dialogNamed(QStringLiteral("accountDeletionDialog"))) << "the return key does nothing yet";
  form->passwordField()->setText(QStringLiteral(" secret-7 "));
  EXPECT_TRUE(confirm->isEnabled());
  form->confirmBox()->setChecked(false);
  EXPECT_FALSE(confirm->isEnabled()) << "one box only";
  form->confirmBox()->setChecked(true);
  w.grab(form, QStringLiteral("account_deletion_dialog"));
  const int before = w.changes;
  confirm->click();
  EXPECT_TRUE(w.toastShows(QStringLiteral("账号已删除")));
  EXPECT_EQ(w.account.requestsTo(QStringLiteral("/1.0/user/delete")).last().json(),
            (Json{{"password", AccountPageWorld::md5(QStringLiteral("secret-7")).toStdString()}}));
  EXPECT_FALSE(w.users().isLoggedIn());
  EXPECT_TRUE(w.stepsOf(QStringLiteral("sync.retainLocalChangesForLogout")).isEmpty()) << "nothing unsent is kept";
  EXPECT_TRUE(w.dialogGone(QStringLiteral("accountPageDialog")));
  EXPECT_GT(w.changes, before);
}

TEST(AccountPage, DeletionWhoseSignOutFailsNeverSaysDeleted) {
  AccountPageWorld w;
  UserInfoPage* page = w.openPage();
  w.failing[QStringLiteral("sync.handleLogoutCleanup")] = QStringLiteral("清理中断");
  page->_startDeleteAccountFlow();
  OvModalDialog* dialog = w.waitForDialog(QStringLiteral("accountDeletionDialog"));
  ASSERT_TRUE(dialog);
  auto* form = dialog->findChild<AccountDeletionForm*>();
  form->passwordField()->setText(QStringLiteral("secret-7"));
  form->dataLossBox()->setChecked(true);
  form->confirmBox()->setChecked(true);
  QStringList toasts;
  dialog->findChild<QAbstractButton*>(QStringLiteral("confirmDelete"))->click();
  ASSERT_TRUE(waitUntil([&] {
    const QString t = w.toast();
    if (!t.isEmpty() && !toasts.contains(t)) toasts << t;
    return w.users().isSessionExpired;
  }, 15000));
  EXPECT_TRUE(w.toastShows(QStringLiteral("退出账号未完成：清理中断。请重试，若仍失败请联系支持。")));
  EXPECT_FALSE(toasts.contains(QStringLiteral("账号已删除")));
  EXPECT_FALSE(w.users().token);
}

// The service says there is no password: back through the guard when the record agrees.
TEST(AccountPage, DeletionWithoutAPasswordGoesBackThroughTheGuard) {
  AccountPageWorld w;
  UserInfoPage* page = w.openPage();
  page->_startDeleteAccountFlow();
  OvModalDialog* dialog = w.waitForDialog(QStringLiteral("accountDeletionDialog"));
  ASSERT_TRUE(dialog);
  auto* form = dialog->findChild<AccountDeletionForm*>();
  form->passwordField()->setText(QStringLiteral("secret-7"));
  form->dataLossBox()->setChecked(true);
  form->confirmBox()->setChecked(true);
  w.serviceUser().passwordMd5.clear();  // the service now says -29
  dialog->findChild<QAbstractButton*>(QStringLiteral("confirmDelete"))->click();
  OvModalDialog* alert = w.waitForDialog(QStringLiteral("passwordGuardAlert"), 15000);
  ASSERT_TRUE(alert);
  EXPECT_TRUE(AccountPageWorld::showsText(alert, QStringLiteral("先设置密码")));
  w.grab(alert, QStringLiteral("account_guard_alert"));
  w.answer(QStringLiteral("passwordGuardAlert"), QStringLiteral("answerNo"));
  EXPECT_TRUE(w.users().isLoggedIn());
}

TEST(AccountPage, NickNameDialog) {
  AccountPageWorld w;
  UserInfoPage* page = w.openPage();
  ASSERT_TRUE(w.press(page, QStringLiteral("昵称")));
  auto* form = w.waitFor<OvTextInputForm>();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->field()->text(), QStringLiteral("小林"));
  EXPECT_EQ(form->counterLabel()->text(), QStringLiteral("2/30"));
  w.grab(form, QStringLiteral("nick_name_page"));
  form->field()->setText(QStringLiteral("   "));
  form->submit();
  EXPECT_EQ(form->errorLabel()->text(), QStringLiteral("内容不能为空")) << "the page's dialog refuses a blank name";
  form->field()->setText(QStringLiteral(" 小林 "));
  form->submit();
  EXPECT_TRUE(w.dialogGone(QStringLiteral("nickNameDialog")));
  drainEvents(100);
  EXPECT_TRUE(w.account.requestsTo(QStringLiteral("/1.0/user/update/nickname")).isEmpty()) << "unchanged sends nothing";
  ASSERT_TRUE(w.press(w.find<UserInfoPage>(), QStringLiteral("昵称")));
  form = w.waitFor<OvTextInputForm>();
  form->field()->setText(QStringLiteral("青山"));
  form->submit();
  EXPECT_TRUE(w.toastShows(QStringLiteral("昵称已保存")));
  EXPECT_TRUE(waitUntil([&] { return w.valueOf(w.find<UserInfoPage>(), QStringLiteral("昵称")) == QStringLiteral("青山"); }));
}

// The popover's dialog hands a blank name back; the flow refuses it.
TEST(AccountPopover, BlankNickNameIsRefusedByTheFlow) {
  AccountPageWorld w;
  UserInfoPopover* popover = w.openPopover();
  ASSERT_TRUE(popover);
  popover->_doSetNickName();
  auto* form = w.waitFor<OvTextInputForm>();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->field()->placeholderText(), QStringLiteral("请输入昵称"));
  w.grab(form, QStringLiteral("nick_name_popover"));
  form->field()->setText(QStringLiteral("  "));
  form->submit();
  EXPECT_TRUE(w.toastShows(QStringLiteral("昵称不能为空")));
}

TEST(AccountPage, BirthdayPickerStartsTwentyFiveYearsBack) {
  AccountPageWorld w;
  w.engine->get<SettingsManager>().set(Setting::datePickerStyle, QStringLiteral("dropdown"));
  UserInfoPage* page = w.openPage();
  ASSERT_TRUE(w.press(page, QStringLiteral("生日")));
  if (OvModalDialog* d = w.waitForDialog(QStringLiteral("birthdayDialog"))) w.grab(d, QStringLiteral("birthday_dialog_page"));
  ASSERT_TRUE(w.answer(QStringLiteral("birthdayDialog"), QStringLiteral("birthdaySelect")));
  auto* picker = w.waitFor<DesktopDatePickerWidget>();
  ASSERT_TRUE(picker);
  const DateTime now = DateTime::now(w.engine->clock());
  EXPECT_EQ(picker->model().selection().year, now.year() - 25);
  EXPECT_EQ(picker->model().selection().month, now.month());
  EXPECT_FALSE(picker->model().selection().isLunar);
  picker->confirmButton()->click();
  EXPECT_TRUE(w.toastShows(QStringLiteral("生日已保存")));
  EXPECT_TRUE(w.waitForDialog(QStringLiteral("birthdayEventOffer")));
  ASSERT_TRUE(w.users().getBirthdayDateInfo());
  EXPECT_EQ(w.users().getBirthdayDateInfo()->year, now.year() - 25);
}

// Today is accepted, tomorrow refused; a lunar leap-month birthday makes an
// event with its lunar fields, and every accepted offer adds one.
TEST(AccountPage, BirthdayChoicesAndTheOfferedEvent) {
  AccountPageWorld w;
  UserInfoPage* page = w.openPage();
  const DateTime now = DateTime::now(w.engine->clock());
  const DateTime today = now.startOfDay();
  std::optional<DateInfo> shown;
  const auto set = [&](std::optional<DateInfo> b) { shown = b; };
  const DateTime tomorrow = today.addDays(1);
  account_flows::birthdayChosen(*w.engine, page, account_flows::Screen::page, today,
                                DateInfo{tomorrow.year(), tomorrow.month(), tomorrow.day(), false, false}, set);
  EXPECT_EQ(w.toast(), QStringLiteral("生日不能晚于今天"));
  EXPECT_FALSE(w.users().getBirthdayDateInfo());
  account_flows::birthdayChosen(*w.engine, page, account_flows::Screen::page, today,
                                DateInfo{today.year(), today.month(), today.day(), false, false}, set);
  EXPECT_TRUE(w.toastShows(QStringLiteral("生日已保存")));
  ASSERT_TRUE(w.answer(QStringLiteral("birthdayEventOffer"), QStringLiteral("answerNo")));
  // Lunar 2023, leap second month, day 10 (a leap month that year).
  const DateInfo leap{2023, 2, 10, true, true};
  account_flows::birthdayChosen(*w.engine, page, account_flows::Screen::page, today, leap, set);
  OvModalDialog* offer = w.waitForDialog(QStringLiteral("birthdayEventOffer"));
  ASSERT_TRUE(offer);
  EXPECT_TRUE(AccountPageWorld::showsText(offer, QStringLiteral("「小林」")));
  w.answer(QStringLiteral("birthdayEventOffer"), QStringLiteral("answerYes"));
  EXPECT_TRUE(w.toastShows(QStringLiteral("生日日历已添加✨")));
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->isLeapMonth);
  QStringList rows;
  ASSERT_TRUE(waitUntil([&] { return (rows = pageBirthdayRows(w.dir.path())).size() == 1; }, 15000));
  const std::optional<Json> special = json::parse(rows[0]);
  ASSERT_TRUE(special);
  EXPECT_EQ((*special)["isLunar"], 1);
  EXPECT_EQ((*special)["isLeapMonth"], 1);
  EXPECT_EQ((*special)["lunarMonth"], 2);
  EXPECT_EQ((*special)["lunarDay"], 10);
  EXPECT_EQ((*special)["originYear"], 2023);
  // A second accepted offer adds a second event.
  account_flows::birthdayChosen(*w.engine, page, account_flows::Screen::page, today, leap, set);
  w.answer(QStringLiteral("birthdayEventOffer"), QStringLiteral("answerYes"));
  EXPECT_TRUE(waitUntil([&] { return pageBirthdayRows(w.dir.path()).size() == 2; }, 15000));
}

// A birthday set elsewhere reaches an open page and popover through the revision.
TEST(AccountPage, BirthdaySetElsewhereArrives) {
  AccountPageWorld w;
  UserInfoPage* page = w.openPage();
  EXPECT_EQ(w.valueOf(page, QStringLiteral("生日")), QStringLiteral("未设置"));
  ASSERT_TRUE(w.run(w.users().setBirthdayTask(DateInfo{1990, 3, 5, false, false})));
  EXPECT_TRUE(waitUntil([&] { return w.valueOf(w.find<UserInfoPage>(), QStringLiteral("生日")) == QStringLiteral("1990年3月5日"); }));
}

TEST(AccountPage, SignedOutShowsOnlySignIn) {
  AccountPageWorld w;
  ASSERT_TRUE(w.run(w.users().logout()));
  UserInfoPage* page = w.openPage();
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->signedInView());
  EXPECT_TRUE(page->findChild<QAbstractButton*>(QStringLiteral("pageSignIn")));
}

// In the popover's 320 px and on the page, light and dark, a row's value keeps
// to one line: a value longer than its row ends in an ellipsis, its whole text
// the tool tip, and no value is drawn past its box.
TEST(AccountPopover, RowValuesKeepToOneLineCutWithAnEllipsis) {
  AccountPageWorld w;
  w.users().currentUser->email = QStringLiteral("a.rather.long.address.for.one.row@example.org");
  for (const bool dark : {false, true})
    for (const bool onPage : {false, true}) {
      SCOPED_TRACE(QStringLiteral("%1 %2").arg(dark ? "dark" : "light", onPage ? "page" : "popover").toStdString());
      w.setDark(dark);
      QWidget* screen = nullptr;
      if (onPage) screen = w.openPage();
      else screen = w.openPopover();
      ASSERT_TRUE(screen);
      drainEvents(50);
      int rows = 0, cut = 0;
      for (auto* value : screen->findChildren<AccountRowValue*>(QStringLiteral("value"))) {
        if (!value->isVisible()) continue;
        ++rows;
        const QString full = value->fullText();
        EXPECT_EQ(value->toolTip(), full);
        EXPECT_FALSE(value->wordWrap()) << full.toStdString();
        EXPECT_LE(value->height(), value->fontMetrics().height() * 2) << full.toStdString();
        EXPECT_LE(value->fontMetrics().horizontalAdvance(value->text()), value->contentsRect().width() + 1)
            << full.toStdString();
        EXPECT_EQ(value->text(), value->fontMetrics().elidedText(full, Qt::ElideRight, value->contentsRect().width()));
        if (value->text() != full) {
          ++cut;
          EXPECT_TRUE(value->text().endsWith(QChar(0x2026))) << value->text().toStdString();
        }
      }
      EXPECT_GE(rows, 6);
      EXPECT_GE(cut, 1) << "the long address ends in an ellipsis";
      // The check-in row's invitation is short enough for one line in the popover too.
      for (auto* value : screen->findChildren<AccountRowValue*>(QStringLiteral("value")))
        if (value->fullText() == account_rows::checkinInvitation()) EXPECT_EQ(value->text(), value->fullText());
      if (onPage) {
        w.grab(screen, dark ? QStringLiteral("account_page_long_value_dark") : QStringLiteral("account_page_long_value_light"));
      } else {
        w.grab(screen, dark ? QStringLiteral("account_popover_dark") : QStringLiteral("account_popover_light"));
      }
      OvModalDialog* dialog = OvModalDialog::of(screen);
      ASSERT_TRUE(dialog);
      if (!onPage) {
        // The centred dialog: the rounded card in the embedded-workspace colour, 80 px clear above and below.
        EXPECT_GE(dialog->card()->geometry().top(), 80);
        EXPECT_LE(dialog->card()->geometry().bottom(), dialog->height() - 80);
        w.grab(dialog, dark ? QStringLiteral("account_popover_dialog_dark") : QStringLiteral("account_popover_dialog_light"));
      }
      const QString name = dialog->objectName();
      dialog->closeWith(QVariant());
      ASSERT_TRUE(w.dialogGone(name));
    }
}

// In a window too short for it (900 × 620, the window's least size), beside the
// rail's entry or centred, the popover keeps every row at its own height and
// scrolls; the rows used to be squeezed over each other.
TEST(AccountPopover, AShortWindowScrollsThePopoverAndSqueezesNoRow) {
  AccountPageWorld w;
  auto* entry = new QWidget(&w.window);
  entry->setGeometry(12, 40, 40, 40);
  entry->show();
  for (const QSize size : {QSize(1024, 768), QSize(900, 620)})
    for (const bool besideEntry : {true, false}) {
      SCOPED_TRACE(QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(besideEntry ? "beside" : "centred").toStdString());
      w.window.resize(size);
      drainEvents(30);
      if (besideEntry) openUserInfoPopover(*w.engine, entry, {});
      else openUserInfoPopoverCentered(*w.engine, &w.window, {});
      UserInfoPopover* popover = w.waitFor<UserInfoPopover>();
      ASSERT_TRUE(popover && popover->detailList());
      drainEvents(80);
      QList<QWidget*> rows;
      for (QWidget* row : popover->findChildren<QWidget*>())
        if (row->objectName().startsWith(QLatin1String("row:")) && row->isVisible()) rows << row;
      ASSERT_GE(rows.size(), 6);
      for (QWidget* row : rows) {
        EXPECT_GE(row->height(), row->minimumSizeHint().height()) << row->objectName().toStdString();
        for (QWidget* other : rows)
          if (other != row && other->parentWidget() == row->parentWidget())
            EXPECT_FALSE(row->geometry().intersects(other->geometry()))
                << row->objectName().toStdString() << " over " << other->objectName().toStdString();
      }
      // The dialog stays inside the window; what does not fit scrolls.
      OvModalDialog* dialog = OvModalDialog::of(popover);
      ASSERT_TRUE(dialog);
      EXPECT_LE(dialog->card()->geometry().bottom(), dialog->height());
      auto* scroll = popover->findChild<QScrollArea*>();
      ASSERT_TRUE(scroll);
      if (popover->sizeHint().height() > popover->height() + 1) EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
      w.grab(dialog, QStringLiteral("account_popover_%1_%2").arg(size.height()).arg(besideEntry ? "beside" : "centred"));
      dialog->closeWith(QVariant());
      ASSERT_TRUE(w.dialogGone(QStringLiteral("userInfoPopover")));
    }
}

// A row's action is a pill without a border: its colour at 10 % (the neutral one
// is the text colour at 60 %), at least 34 high.
// The page's row actions are pills without a border, the colour at 10 %, at least
// 34 high ("解绑" in red, the others primary); the popover list's are status
// badges: the tone's colour at 8 % inside a thin border at 45 %, at least 30
// high, neutral in the text colour at 55 %.
TEST(AccountPopover, PageRowsCarryPillsAndThePopoversListCarriesBadges) {
  AccountPageWorld w;
  for (const bool onPage : {true, false}) {
    SCOPED_TRACE(onPage ? "page" : "popover");
    QWidget* screen = nullptr;
    if (onPage) screen = w.openPage();
    else screen = w.openPopover();
    ASSERT_TRUE(screen);
    drainEvents(50);
    const QList<AccountRowButton*> buttons = screen->findChildren<AccountRowButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    const ColorScheme& s = w.engine->get<ThemeProvider>().scheme();
    int neutral = 0;
    for (AccountRowButton* button : buttons) {
      SCOPED_TRACE(button->text().toStdString());
      EXPECT_EQ(button->look(), onPage ? AccountRowButton::Look::pill : AccountRowButton::Look::badge);
      EXPECT_GE(button->height(), onPage ? 34 : 30);
      const QColor c = button->color();
      if (onPage) EXPECT_EQ(c.rgb(), (button->text() == QStringLiteral("解绑") ? s.error : s.primary).rgb());
      if (button->tone() == account_rows::Tone::neutral) {
        ++neutral;
        EXPECT_EQ(c.rgb(), s.onSurface.rgb());
        EXPECT_NEAR(c.alphaF(), 0.55, 0.01);
      }
      button->clearFocus();  // no focus ring over the edge
      QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
      // The top edge's middle: the pill's fill alone, or the badge's border over it.
      const QColor edge = QColor::fromRgba(image.pixel(image.width() / 2, 0));
      const QColor inside = QColor::fromRgba(image.pixel(6, image.height() / 2));  // left of the label
      if (onPage) {
        EXPECT_NEAR(edge.alphaF(), 0.10, 0.02);
      } else {
        EXPECT_GT(edge.alphaF(), 0.3);
        EXPECT_NEAR(inside.alphaF(), 0.08, 0.02);
      }
    }
    if (!onPage) EXPECT_GE(neutral, 1);
    OvModalDialog* dialog = OvModalDialog::of(screen);
    ASSERT_TRUE(dialog);
    const QString name = dialog->objectName();
    dialog->closeWith(QVariant());
    ASSERT_TRUE(w.dialogGone(name));
  }
}

TEST(AccountPopover, ExpiryLeavesOnlySignIn) {
  AccountPageWorld w;
  UserInfoPopover* popover = w.openPopover();
  ASSERT_TRUE(popover);
  EXPECT_TRUE(popover->signedInView());
  ASSERT_TRUE(popover->detailList());
  EXPECT_EQ(popover->detailList()->cardCount(), 4);
  w.grab(popover, QStringLiteral("account_popover"));
  w.users().markSessionExpired();
  EXPECT_TRUE(waitUntil([&] { return !popover->signedInView(); }));
  auto* signIn = popover->findChild<QAbstractButton*>(QStringLiteral("popoverSignIn"));
  ASSERT_TRUE(signIn);
  const int before = w.changes;
  signIn->click();
  EXPECT_TRUE(w.dialogGone(QStringLiteral("userInfoPopover"))) << "closed before the sign-in dialog";
  auto* entry = w.waitFor<UnifiedEntry>();
  ASSERT_TRUE(entry);
  account_ui::closePanel(entry);
  EXPECT_TRUE(waitUntil([&] { return w.changes > before; })) << "the change callback once the sign-in dialog closed";
}

// A failed sign-out leaves its reason in both screens; a good one closes the popover first.
TEST(AccountPopover, LogoutMessageAndOrder) {
  AccountPageWorld w;
  UserInfoPopover* popover = w.openPopover();
  w.failing[QStringLiteral("sync.handleLogoutCleanup")] = QStringLiteral("磁盘已满");
  auto* button = popover->findChild<QAbstractButton*>(QStringLiteral("logoutButton"));
  ASSERT_TRUE(button);
  button->click();
  const QString reason = QStringLiteral("退出账号未完成：磁盘已满。请重试，若仍失败请联系支持。");
  ASSERT_TRUE(waitUntil([&] {
    auto* m = popover->findChild<LogoutErrorMessage*>();
    return m && m->isVisible() && m->text() == reason;
  }, 15000));
  UserInfoPage* page = w.openPage();
  auto* pageMessage = page->findChild<LogoutErrorMessage*>();
  ASSERT_TRUE(pageMessage);
  EXPECT_EQ(pageMessage->text(), reason);
  // A live region: a screen reader hears the reason as an alert.
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(pageMessage);
  ASSERT_NE(spoken, nullptr);
  EXPECT_EQ(spoken->role(), QAccessible::AlertMessage);
  EXPECT_EQ(spoken->text(QAccessible::Name), reason);
  account_ui::closePanel(page);
  w.failing.clear();
  EXPECT_TRUE(w.dialogGone(QStringLiteral("accountPageDialog")));
  popover = w.find<UserInfoPopover>();
  ASSERT_TRUE(popover);
  const int before = w.changes;
  w.popoverOpenAtChange = true;
  popover->findChild<QAbstractButton*>(QStringLiteral("logoutButton"))->click();
  ASSERT_TRUE(waitUntil([&] { return w.changes > before; }, 15000));
  EXPECT_FALSE(w.popoverOpenAtChange) << "the popover had closed when its opener heard";
  EXPECT_FALSE(w.users().isLoggedIn());
}

// The account page stands in its 440 × 560 box, smaller only where the window
// leaves less room: at 900 × 620 the card is 556 high and nothing of the page
// lies below it (the page kept a 560-high minimum and lost its last 4 px).
TEST(AccountPage, TheDialogBoxIs440By560AndFitsAShortWindow) {
  AccountPageWorld w;
  struct Case {
    QSize window;
    QSize card;
  };
  for (const Case& c : {Case{{1280, 900}, {440, 560}}, Case{{900, 620}, {440, 620 - 64}}}) {
    SCOPED_TRACE(c.window.height());
    w.window.resize(c.window);
    drainEvents(30);
    UserInfoPage* page = w.openPage();
    ASSERT_TRUE(page);
    drainEvents(80);
    OvModalDialog* dialog = OvModalDialog::of(page);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->card()->size(), c.card);
    EXPECT_LE(page->geometry().bottom(), dialog->card()->height() - 1);
    dialog->closeWith(QVariant());
    ASSERT_TRUE(w.dialogGone(QStringLiteral("accountPageDialog")));
  }
}
