// The add-account chooser and the CalDAV account form: the providers offered
// (Google and Outlook only with their registration), both layouts, the Google
// and Outlook sign-ins' refusals, and a CalDAV account added on Radicale.

#include "app/theme/theme_provider.h"
#include "accounts/ui/new_account_widget.h"
#include "home_widgets/widget_manager.h"
#include "accounts/ui/select_account_list_widget.h"
#include "calendar/add_calendar_action.h"
#include "accounts/outlook/outlook_client.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_tooltip.h"

#include "accounts/caldav/caldav_world.h"
#include "common/ui/ui_test_support.h"
#include "support/environment_scope.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace select_account_list_test {

using caldav_world::CalDavWorld;

struct ChooserWorld {
  EnvironmentScope env;
  std::unique_ptr<CalDavWorld> world;
  std::unique_ptr<QWidget> window;

  explicit ChooserWorld(bool withProviders, std::optional<CalDavPeer::Kind> peer = std::nullopt) {
    if (withProviders) {
      // A registration and loopback origins: the providers are offered (no request goes out here).
      env.set("ORUVELIA_GOOGLE_CLIENT_ID", "test-client.apps.googleusercontent.com");
      env.set("ORUVELIA_GOOGLE_API_BASE_URL", "https://127.0.0.1:9");
      env.set("ORUVELIA_GOOGLE_OAUTH_BASE_URL", "https://127.0.0.1:9");
      env.set("ORUVELIA_OUTLOOK_CLIENT_ID", "test-outlook-client");
      env.set("ORUVELIA_MICROSOFT_LOGIN_BASE_URL", "https://127.0.0.1:9");
      env.set("ORUVELIA_GRAPH_API_BASE_URL", "https://127.0.0.1:9");
    } else {
      for (const char* v : {"ORUVELIA_GOOGLE_CLIENT_ID", "ORUVELIA_OUTLOOK_CLIENT_ID", "ORUVELIA_GOOGLE_API_BASE_URL",
                            "ORUVELIA_GRAPH_API_BASE_URL"})
        env.unset(v);
    }
    world = std::make_unique<CalDavWorld>(peer);
    window = std::make_unique<QWidget>();
    window->resize(900, 700);
    window->show();
    QTest::qWait(20);
  }
  Engine& engine() { return *world->engine; }
  SelectAccountListWidget* open(bool phone = false) {
    SelectAccountListWidget::show(engine(), window.get(), world->events(), phone);
    SelectAccountListWidget* screen = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (screen = window->findChild<SelectAccountListWidget*>()) && screen->isVisible(); }));
    drainEvents(50);
    return screen;
  }
  QStringList titles(SelectAccountListWidget* screen) {
    QStringList out;
    for (auto* i : screen->items()) out << i->title();
    return out;
  }
  QString toast() { return engine().get<AdaptiveOperationFeedback>().currentMessage(); }
};

TEST(SelectAccountList, ProvidersInOrderAndGoogleAndOutlookOnlyWithTheirRegistration) {
  {
    ChooserWorld w(false);
    SelectAccountListWidget* screen = w.open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(w.titles(screen), (QStringList{"iCloud", "企业微信", "QQ邮箱", "钉钉", "飞书", "WPS金山", "腾讯会议", "CalDav 账户"}));
  }
  ChooserWorld w(true);
  SelectAccountListWidget* screen = w.open();
  ASSERT_TRUE(screen);
  EXPECT_EQ(w.titles(screen), (QStringList{"iCloud", "Google 日历", "Outlook", "企业微信", "QQ邮箱", "钉钉", "飞书", "WPS金山",
                                           "腾讯会议", "CalDav 账户"}));
  // The add-calendar menu's chooser opens 400 × 600.
  OvModalDialog* dialog = OvModalDialog::of(screen);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->card()->size(), QSize(400, 600));
  // The wide layout: two columns, rows of two in list order.
  const auto items = screen->items();
  for (int i = 0; i + 1 < items.size(); i += 2) {
    EXPECT_EQ(items[i]->y(), items[i + 1]->y()) << i;
    EXPECT_LT(items[i]->x(), items[i + 1]->x()) << i;
  }
  EXPECT_EQ(items[8]->y() - items[0]->y(), 4 * (items[2]->y() - items[0]->y())) << "ten items in five rows";
  // Each card's tooltip, its subtitle, shows after the pointer rests 300 ms.
  for (auto* i : items) {
    auto* tip = i->findChild<OvTooltip*>(QStringLiteral("account_provider_tooltip"));
    ASSERT_TRUE(tip) << i->title().toStdString();
    EXPECT_EQ(tip->waitMs(), 300) << i->title().toStdString();
    EXPECT_EQ(tip->text().message, i->subtitle().isEmpty() ? i->title() : i->subtitle()) << i->title().toStdString();
  }
  // Only the custom account draws the account-circle icon: a ring in its colour, not a filled tile.
  for (auto* i : items) EXPECT_EQ(i->drawsAccountIcon(), i->title() == QStringLiteral("CalDav 账户")) << i->title().toStdString();
  {
    AccountProviderItem* custom = items.last();
    QImage image(custom->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    custom->render(&image);
    const int cy = custom->height() / 2;
    int darkest = 255;  // across the ring's left edge
    for (int x = 12 + 2; x <= 12 + 6; ++x) darkest = std::min(darkest, image.pixelColor(x, cy).lightness());
    const QColor inside = image.pixelColor(12 + 10, cy + 1);  // between the ring and the head
    EXPECT_LT(darkest, 200) << "the ring is drawn";
    EXPECT_GT(inside.lightness(), 230) << "no filled tile behind it";
  }
  // The privacy notice: a drawn shield beside its heading, not a character of the text.
  {
    auto* heading = screen->findChild<QLabel*>(QStringLiteral("privacy_heading"));
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->text(), QStringLiteral("隐私与同步说明"));
    auto* shield = screen->findChild<QWidget*>(QStringLiteral("privacy_shield"));
    ASSERT_TRUE(shield);
    EXPECT_EQ(shield->size(), QSize(16, 16));
    EXPECT_LT(shield->geometry().right(), heading->geometry().left());
    QImage image(shield->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    shield->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor ink = heading->palette().color(QPalette::WindowText);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        inked += c.alpha() > 200 && std::abs(c.red() - ink.red()) < 12 && std::abs(c.blue() - ink.blue()) < 12;
      }
    EXPECT_GT(inked, 20) << "the shield is drawn in the heading's colour";
  }
  saveScreenshot(screen->window(), "account/select_account_wide_light", w.engine().get<ThemeProvider>().scheme().surface);
  ChooserWorld narrow(true);
  SelectAccountListWidget* list = narrow.open(true);
  ASSERT_TRUE(list);
  for (int i = 1; i < list->items().size(); ++i) EXPECT_GT(list->items()[i]->y(), list->items()[i - 1]->y());
  saveScreenshot(list->window(), "account/select_account_narrow_light", narrow.engine().get<ThemeProvider>().scheme().surface);
}

TEST(SelectAccountList, OneGoogleAccountPerDeviceAndAClosedOutlookPage) {
  ChooserWorld w(true);
  CalendarAccount google;
  google.id = QStringLiteral("g1");
  google.displayName = QStringLiteral("Google 日历 (ada@example.com)");
  google.type = CalendarAccountType::google;
  google.email = QStringLiteral("ada@example.com");
  bool stored = false;
  w.world->accounts().addAccount(google, [&](const QString&) { stored = true; });
  ASSERT_TRUE(waitUntil([&] { return stored; }));
  SelectAccountListWidget* screen = w.open();
  ASSERT_TRUE(screen);
  QTest::mouseClick(screen->item(QStringLiteral("Google 日历")), Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return !w.toast().isEmpty(); }));
  EXPECT_EQ(w.toast(), QStringLiteral("当前版本每台设备暂支持关联一个 Google 账号，请在已关联账号中重新授权"));
  EXPECT_FALSE(screen->googleBusy());

  // The Microsoft page closed without a code: no account.
  int pages = 0;
  w.engine().get<OutlookClient>().authPage = [&pages](const QUrl&, std::function<bool(const QUrl&)>,
                                                      std::function<void()> closed) {
    ++pages;
    closed();
  };
  const int accountsBefore = int(w.world->accounts().accounts().size());
  QTest::mouseClick(screen->item(QStringLiteral("Outlook")), Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return w.toast() == QStringLiteral("Outlook授权取消"); }));
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(int(w.world->accounts().accounts().size()), accountsBefore);
}

TEST(NewAccountForm, CustomCalDavItemOpensAnEmptyFormAndChecksItsFields) {
  ChooserWorld w(false);
  SelectAccountListWidget* screen = w.open();
  ASSERT_TRUE(screen);
  QTest::mouseClick(screen->item(QStringLiteral("CalDav 账户")), Qt::LeftButton);
  NewAccountWidget* form = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (form = w.window->findChild<NewAccountWidget*>()) && form->isVisible(); }));
  for (QLineEdit* f : {form->nameField(), form->serverField(), form->usernameField(), form->passwordField()})
    EXPECT_TRUE(f->text().isEmpty());
  EXPECT_EQ(form->nameField()->placeholderText(), QStringLiteral("必填"));
  EXPECT_EQ(form->serverField()->placeholderText(), QStringLiteral("必填"));
  EXPECT_EQ(form->passwordField()->echoMode(), QLineEdit::Password);
  // A field without a hint holds its label until it has the focus or text; then the label stands above it.
  auto* userLabel = form->findChild<QLabel*>(QStringLiteral("username_label"));
  ASSERT_TRUE(userLabel);
  EXPECT_EQ(userLabel->text(), QStringLiteral("用户名"));
  EXPECT_FALSE(userLabel->isVisible());
  EXPECT_EQ(form->usernameField()->placeholderText(), QStringLiteral("用户名"));
  form->usernameField()->setFocus();
  ASSERT_TRUE(waitUntil([&] { return form->usernameField()->hasFocus(); }));
  EXPECT_TRUE(userLabel->isVisible());
  EXPECT_TRUE(form->usernameField()->placeholderText().isEmpty());
  form->nameField()->setFocus();
  ASSERT_TRUE(waitUntil([&] { return !userLabel->isVisible(); }));
  form->usernameField()->setText(QStringLiteral("me"));
  EXPECT_TRUE(userLabel->isVisible()) << "a filled field keeps its label in view";
  form->usernameField()->clear();
  EXPECT_TRUE(form->findChild<QLabel*>(QStringLiteral("account_name_label"))->isVisible()) << "a hint keeps the label above";
  form->nameField()->setText(QStringLiteral("   "));
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  EXPECT_FALSE(form->isLoading()) << "empty fields send nothing";
  drainEvents(50);
  saveScreenshot(form->window(), "account/caldav_form_checks_light", w.engine().get<ThemeProvider>().scheme().surface);
  // The iCloud preset starts with its name and server.
  if (auto* d = OvModalDialog::of(form)) d->closeWith(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return !w.window->findChild<NewAccountWidget*>(); }));
  QTest::mouseClick(screen->item(QStringLiteral("iCloud")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return (form = w.window->findChild<NewAccountWidget*>()) && form->isVisible(); }));
  EXPECT_EQ(form->nameField()->text(), QStringLiteral("iCloud 日历"));
  EXPECT_EQ(form->serverField()->text(), QStringLiteral("caldav.icloud.com"));
  EXPECT_EQ(form->usernameField()->placeholderText(), QStringLiteral("Apple ID (如果是手机号，开头请加上+86)"));
}

TEST(NewAccountForm, ARadicaleAccountIsStoredOnlyWhenItValidates) {
  ChooserWorld w(false, CalDavPeer::Kind::radicale);
  ASSERT_TRUE(w.world->ok()) << w.world->peer->output().toStdString();
  ASSERT_EQ(w.world->makeCalendar(w.world->home() + QStringLiteral("work/"), QStringLiteral("工作")), 201);
  ASSERT_EQ(w.world->put(w.world->home() + QStringLiteral("work/a.ics"),
                         caldav_world::vcalendar({caldav_world::vevent(QStringLiteral("a"), QStringLiteral("周会"),
                                                                       QStringLiteral("20260320T020000Z"),
                                                                       QStringLiteral("20260320T030000Z"))})),
            201);
  const auto openForm = [&w] {
    NewAccountWidget::Options o;
    o.defaultName = QStringLiteral("我的服务器");
    o.defaultServerUrl = w.world->root();
    o.defaultUsername = w.world->peer->user();
    auto* form = new NewAccountWidget(w.engine(), o);
    CommonDialog::ShowOptions show;
    show.titleText = QStringLiteral("创建 CalDav 日历账户");
    show.width = 320;
    CommonDialog::show(w.engine(), w.window.get(), form, show);
    return form;
  };
  // A wrong password: the dialog stays with the server's refusal, nothing stored.
  QPointer<NewAccountWidget> form = openForm();
  form->passwordField()->setText(QStringLiteral("wrong"));
  const int before = int(w.world->accounts().accounts().size());
  auto& widgets = w.engine().get<WidgetManager>();
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  EXPECT_TRUE(form->isLoading());
  // The desktop widgets wait for the whole save and follow it once.
  EXPECT_TRUE(widgets.isWidgetRefreshDeferred());
  // While it validates the button is disabled, a small ring turning before "验证中...".
  EXPECT_TRUE(form->saveButton()->busy());
  EXPECT_EQ(form->saveButton()->busyText(), QStringLiteral("验证中..."));
  EXPECT_FALSE(form->saveButton()->isEnabled());
  ASSERT_TRUE(waitUntil([&] { return form && !form->isLoading(); }, 60000));
  EXPECT_FALSE(form->saveButton()->busy());
  EXPECT_EQ(form->saveButton()->text(), QStringLiteral("保存"));
  EXPECT_FALSE(form->errorText().isEmpty());
  EXPECT_EQ(int(w.world->accounts().accounts().size()), before);
  EXPECT_FALSE(widgets.isWidgetRefreshDeferred());
  drainEvents(50);
  saveScreenshot(form->window(), "account/caldav_form_refused_light", w.engine().get<ThemeProvider>().scheme().surface);
  // The right one: stored with its calendar and events, and the dialog closes.
  form->passwordField()->setText(QStringLiteral("  ") + w.world->peer->password() + QStringLiteral(" "));
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return form.isNull(); }, 60000)) << "the dialog stayed: " << (form ? form->errorText().toStdString() : "");
  std::optional<CalendarAccount> stored;
  for (const CalendarAccount& a : w.world->accounts().accounts())
    if (a.displayName == QStringLiteral("我的服务器")) stored = a;
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type, CalendarAccountType::caldav);
  ASSERT_EQ(stored->calendars.size(), 1);
  EXPECT_EQ(stored->calendars[0].name, QStringLiteral("工作"));
  EXPECT_TRUE(waitUntil([&] { return w.world->events().getEventsByCategoryId(stored->calendars[0].id).size() == 1; }, 30000));
}

}  // namespace select_account_list_test
