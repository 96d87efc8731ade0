#include "app/shell_test_support.h"
#include "app/theme/theme_provider.h"
#include "calendar/add_calendar_action.h"
#include "calendar/event/calendar_account.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_store_ports.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/setting_rows.h"
#include "common/ui/styled_tab_bar.h"
#include "common/ui/ui_test_support.h"
#include "desktop/ui/first_use_prompts.h"
#include "engine/method_channel.h"
#include "calendar/ui/event_import_dialog.h"
#include "platform/default_handler_registry.h"
#include "common/material_icon_table.h"
#include "settings/ics_file_association_service.h"
#include "settings/ui/about_page.h"
#include "settings/ui/integration_import_page.h"
#include "settings/ui/settings_page.h"
#include "settings/ui/subscribed_calendars_body.h"
#include "support/event_loop.h"
#include "utils/sqlite_database.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QFontMetricsF>

#include "support/screenshots.h"
#include "wiring/calendar_accounts_install.h"

#include <QEnterEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QStringList kIcsTypes = {QStringLiteral("text/calendar"), QStringLiteral("application/ics")};
const QString kDesktopId = QStringLiteral("oruvelia.desktop");

// A host whose file-association channel reads and writes a mimeapps.list, and
// applies a change only after `applyDelayMs`, as desktops do.
struct AssociationHost {
  explicit AssociationHost(Engine& engine, const QString& path) : registry(path) {
    MethodChannel::link(engine.channel(QStringLiteral("tavuri/file_association")), channel);
    channel.setMethodCallHandler([this](const QString& method, const Json&, Reply reply) {
      ++calls[method];
      if (method == u"isDefaultIcsHandler") {
        bool all = true;
        for (const QString& t : kIcsTypes) all &= registry.defaultHandler(t) == kDesktopId;
        return reply(CallResult::success(all));
      }
      if (method == u"setDefaultIcsHandler") {
        if (refuse) return reply(CallResult::failure(QStringLiteral("mimeapps.list 不可写")));
        QTimer::singleShot(applyDelayMs, &channel, [this] {
          QString error;
          (void)registry.setDefaultHandler(onlyFirstType ? QStringList{kIcsTypes.first()} : kIcsTypes, kDesktopId, &error);
        });
        return reply(CallResult::success(true));
      }
      reply(CallResult::notImplemented());
    });
  }
  MethodChannel channel{QStringLiteral("tavuri/file_association")};
  MimeAppsListRegistry registry;
  QMap<QString, int> calls;
  int applyDelayMs = 500;
  bool onlyFirstType = false;
  bool refuse = false;
};

TEST(IcsFileAssociation, AnswersOfTheHost) {
  ShellFixture f;
  MethodChannel host{QStringLiteral("tavuri/file_association")};
  MethodChannel::link(f.engine.channel(QStringLiteral("tavuri/file_association")), host);
  struct Case {
    const char* name;
    CallResult answer;
    bool value;
    bool failed;
  };
  const Case cases[] = {
      {"true", CallResult::success(true), true, false},
      {"false", CallResult::success(false), false, false},
      {"empty answer", CallResult::success(), false, false},
      {"no handler", CallResult::notImplemented(), false, false},
      {"failure", CallResult::failure(QStringLiteral("boom")), false, true},
  };
  for (const auto& c : cases) {
    host.setMethodCallHandler([&](const QString&, const Json&, Reply reply) { reply(c.answer); });
    std::optional<std::pair<bool, QString>> got;
    IcsFileAssociationService::isDefaultIcsHandler(f.engine, [&](bool v, const QString& e) { got = {v, e}; });
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); })) << c.name;
    EXPECT_EQ(got->first, c.value) << c.name;
    EXPECT_EQ(!got->second.isEmpty(), c.failed) << c.name;
  }
}

// The start-up offer asks and sets through the same service: no offer while the app is
// the default; otherwise "设为默认" sets it and closes the offer.
TEST(IcsFileAssociation, TheStartUpOfferGoesThroughTheService) {
  QTemporaryDir dir;
  const QString path = dir.filePath("mimeapps.list");
  for (bool alreadyDefault : {true, false}) {
    ShellFixture f;
    AssociationHost host(f.engine, path);
    host.applyDelayMs = 0;
    if (alreadyDefault) ASSERT_TRUE(host.registry.setDefaultHandler(kIcsTypes, kDesktopId));
    else ASSERT_TRUE(host.registry.setDefaultHandler(kIcsTypes, QStringLiteral("org.gnome.Calendar.desktop")));
    QWidget window;
    window.resize(900, 640);
    window.show();
    bool done = false;
    showIcsDefaultAppPromptIfNeeded(f.engine, &window, [&] { done = true; });
    if (alreadyDefault) {
      ASSERT_TRUE(waitUntil([&] { return done; }));
      EXPECT_EQ(window.findChild<IcsDefaultAppPromptCard*>(), nullptr);
      continue;
    }
    IcsDefaultAppPromptCard* card = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (card = window.findChild<IcsDefaultAppPromptCard*>()) != nullptr; }));
    card->setAsDefault();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(host.calls["setDefaultIcsHandler"], 1);
    EXPECT_TRUE(waitUntil([&] { return MimeAppsListRegistry(path).defaultHandler("text/calendar") == kDesktopId; }));
  }
}

// While the request runs the offer's button turns a ring before "设置中", its
// other controls wait, and a second Enter sends no second request.
TEST(IcsFileAssociation, TheStartUpOfferShowsARingWhileItSets) {
  QTemporaryDir dir;
  const QString path = dir.filePath("mimeapps.list");
  ShellFixture f;
  AssociationHost host(f.engine, path);
  host.applyDelayMs = 0;
  ASSERT_TRUE(host.registry.setDefaultHandler(kIcsTypes, QStringLiteral("org.gnome.Calendar.desktop")));
  QWidget window;
  window.resize(900, 640);
  window.show();
  bool done = false;
  showIcsDefaultAppPromptIfNeeded(f.engine, &window, [&] { done = true; });
  IcsDefaultAppPromptCard* card = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (card = window.findChild<IcsDefaultAppPromptCard*>()) != nullptr; }));
  EXPECT_FALSE(card->confirmButton()->busy());
  EXPECT_EQ(card->confirmButton()->text(), QStringLiteral("设为默认"));
  QTest::keyClick(card, Qt::Key_Return);
  EXPECT_TRUE(card->confirmButton()->busy());
  EXPECT_EQ(card->confirmButton()->busyText(), QStringLiteral("设置中"));
  EXPECT_FALSE(card->confirmButton()->isEnabled());
  EXPECT_FALSE(card->laterButton()->isEnabled());
  QTest::keyClick(card, Qt::Key_Return);
  saveScreenshot(window.grab(), QStringLiteral("ics_default_prompt_busy_light"));
  ASSERT_TRUE(waitUntil([&] { return done; }, 5000));
  EXPECT_EQ(host.calls["setDefaultIcsHandler"], 1);
}

// Escape closes the offer also while its request runs, keeping "不再提醒"; the
// answer that comes after it (here a refusal) shows nothing.
TEST(IcsFileAssociation, EscapeClosesTheOfferWhileItSets) {
  QTemporaryDir dir;
  ShellFixture f;
  AssociationHost host(f.engine, dir.filePath("mimeapps.list"));
  host.refuse = true;
  QWidget window;
  window.resize(900, 640);
  window.show();
  bool done = false;
  showIcsDefaultAppPromptIfNeeded(f.engine, &window, [&] { done = true; });
  IcsDefaultAppPromptCard* card = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (card = window.findChild<IcsDefaultAppPromptCard*>()) != nullptr; }));
  card->dontAskAgain()->setChecked(true);
  QTest::keyClick(card, Qt::Key_Return);
  EXPECT_TRUE(card->busy());
  QTest::keyClick(card, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return done; }, 5000));
  drainEvents(50);
  EXPECT_EQ(host.calls["setDefaultIcsHandler"], 1);
  EXPECT_TRUE(f.engine.get<AdaptiveOperationFeedback>().currentMessage().isEmpty());
  EXPECT_TRUE(f.engine.get<SettingsManager>().get(Setting::macIcsDefaultAppPromptDisabled));
}

struct PageFixture : ShellFixture {
  PageFixture() {
    engine.get<SettingsManager>().loadFromPrefs();
    installCalendarAccountPorts(engine);
    engine.get<CalendarAccountManager>().setAccounts(CalendarAccountManager::builtInAccounts());
    mimeapps = dir.filePath(QStringLiteral("mimeapps.list"));
    QFile file(mimeapps);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Default Applications]\ntext/calendar=org.gnome.Calendar.desktop\n");
    file.close();
    host = std::make_unique<AssociationHost>(engine, mimeapps);
    window.resize(900, 640);
    page = new IntegrationImportPage(engine, {}, &window);
    page->resize(window.size());
    window.show();
  }
  void chooseTab(const QString& name) { page->tabController()->setIndex(int(page->tabs().indexOf(name))); }
  QString mimeapps;
  std::unique_ptr<AssociationHost> host;
  QWidget window;
  IntegrationImportPage* page = nullptr;
};

TEST(IntegrationImport, DefaultHandlerIsSetThenRecheckedUntilTheDesktopHasAppliedIt) {
  PageFixture f;
  EXPECT_EQ(f.page->tabs(), (QStringList{"关联账号", "网址订阅", "文件导入"}));
  f.chooseTab("文件导入");
  ASSERT_TRUE(waitUntil([&] { return f.page->isDefaultIcsHandler().has_value(); }));
  EXPECT_EQ(f.page->isDefaultIcsHandler(), false);
  ASSERT_NE(f.page->defaultHandlerButton(), nullptr);
  EXPECT_EQ(f.page->defaultHandlerButton()->text(), "设为默认");
  EXPECT_TRUE(f.page->defaultHandlerButton()->isEnabled());
  EXPECT_EQ(f.page->defaultHandlerSubtitle(), "双击ICS文件当前可能打开系统日历");

  f.page->_setDefaultIcsHandler();
  EXPECT_EQ(f.page->defaultHandlerButton()->text(), "设置中...");
  EXPECT_FALSE(f.page->defaultHandlerButton()->isEnabled());
  ASSERT_TRUE(waitUntil([&] { return !f.page->settingDefault(); }));
  EXPECT_EQ(f.page->isDefaultIcsHandler(), false) << "the set answer is never taken as the state";
  // The checks 1, 3 and 6 s later: the first already sees the applied change.
  ASSERT_TRUE(waitUntil([&] { return f.page->isDefaultIcsHandler() == true; }, 4000));
  EXPECT_EQ(f.page->defaultHandlerButton()->text(), "已设为默认");
  EXPECT_FALSE(f.page->defaultHandlerButton()->isEnabled());
  EXPECT_EQ(f.page->defaultHandlerSubtitle(), "双击ICS文件将打开Oruvelia");
  ASSERT_TRUE(waitUntil([&] { return f.host->calls["isDefaultIcsHandler"] == 4; }, 9000)) << "first check and three re-checks";
  EXPECT_EQ(MimeAppsListRegistry(f.mimeapps).defaultHandler("text/calendar"), kDesktopId);
}

TEST(IntegrationImport, OnlyOneTypeSetStaysNotDefaultAndARefusalSaysSo) {
  PageFixture f;
  f.host->onlyFirstType = true;
  f.host->applyDelayMs = 0;
  f.chooseTab("文件导入");
  ASSERT_TRUE(waitUntil([&] { return f.page->isDefaultIcsHandler().has_value(); }));
  f.page->_setDefaultIcsHandler();
  ASSERT_TRUE(waitUntil([&] { return f.host->calls["isDefaultIcsHandler"] >= 2; }, 4000));
  EXPECT_EQ(f.page->isDefaultIcsHandler(), false) << "the check needs both types";
  f.host->refuse = true;
  f.page->_setDefaultIcsHandler();
  ASSERT_TRUE(waitUntil([&] { return !f.page->settingDefault(); }));
  EXPECT_EQ(f.engine.get<AdaptiveOperationFeedback>().currentMessage(), "设置失败");
}

TEST(IntegrationImport, PhoneWidthHasNoDefaultHandlerRowAndTheTabBarIsClamped) {
  PageFixture f;
  f.chooseTab("文件导入");
  // A page narrower than a phone in a desktop window (the settings dialog's pane) keeps the row.
  f.page->resize(600, 700);
  drainEvents();
  EXPECT_NE(f.page->defaultHandlerButton(), nullptr);
  // A window of a phone's width is the phone layout.
  f.window.resize(600, 700);
  f.page->resize(f.window.width(), 640);
  drainEvents();
  EXPECT_EQ(f.page->defaultHandlerButton(), nullptr);
  ASSERT_NE(f.page->importButton(), nullptr);
  EXPECT_EQ(IntegrationImportPage::tabBarMaxWidth(300), 260);
  EXPECT_EQ(IntegrationImportPage::tabBarMaxWidth(1000), 340);
  EXPECT_EQ(IntegrationImportPage::tabBarMaxWidth(428), 300);
  // The header's tab bar is the bordered form: 36 high in its 44-high strip.
  auto* bar = f.page->findChild<StyledTabBar*>(QStringLiteral("integration_tabs"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->metrics().height, 36);
  EXPECT_EQ(bar->metrics().pad, 2);
  EXPECT_EQ(bar->sizeHint().height(), 36);
}

// The file tab's buttons carry the marks, corners and room they are drawn with:
// the default-handler button a mark of where the file opens (open-in-new, then a
// check once it is the default), corners of 8 and 8 × 14 of room; the import
// button a folder, corners of 14 and 14 × 24. The subscription form sits in its
// card, 16 in from the tab's padding of 20.
TEST(IntegrationImport, TheButtonsCarryTheirMarksCornersAndRoomAndTheFormItsCard) {
  PageFixture f;
  f.host->applyDelayMs = 0;
  f.chooseTab("文件导入");
  ASSERT_TRUE(waitUntil([&] { return f.page->isDefaultIcsHandler().has_value(); }));
  OvButton* set = f.page->defaultHandlerButton();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->iconName(), "open_in_new");
  EXPECT_EQ(set->radius(), 8);
  // The room around the mark and the label, against the same button with the default 6 × 16.
  const auto plain = [&](OvButton* like, double fontSize, int iconSize) {
    auto* b = new OvButton(f.engine, OvButton::Kind::filled, like->text(), f.page);
    b->setFontSize(fontSize);
    b->setIconName(like->iconName(), iconSize);
    return b->sizeHint();
  };
  const QSize setPlain = plain(set, 13, 16);
  EXPECT_EQ(set->sizeHint().height() - setPlain.height(), 2 * (8 - 6));
  EXPECT_EQ(set->sizeHint().width() - setPlain.width(), 2 * (14 - 16));
  OvButton* import = f.page->importButton();
  ASSERT_NE(import, nullptr);
  EXPECT_EQ(import->iconName(), "folder_open");
  EXPECT_EQ(import->radius(), 14);
  const QSize importPlain = plain(import, 14, 18);
  EXPECT_EQ(import->sizeHint().height() - importPlain.height(), 2 * (14 - 6));
  EXPECT_EQ(import->sizeHint().width() - importPlain.width(), 2 * (24 - 16));
  drainEvents(20);
  // In the 900-wide page the row takes its 560, centred, and the text its two lines.
  QWidget* row = f.page->defaultHandlerButton()->parentWidget();
  while (row && !qobject_cast<SettingOptionTile*>(row)) row = row->parentWidget();
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->width(), 560);
  const int rowLeft = row->mapTo(f.page, QPoint()).x();
  EXPECT_NEAR(rowLeft + 280, f.page->width() / 2, 12);
  for (QLabel* l : f.page->findChildren<QLabel*>(QStringLiteral("integration_centred_text")))
    if (l->isVisibleTo(f.page)) EXPECT_GT(l->width(), 400) << "the two lines are not wrapped again";
  saveScreenshot(f.page->grab(), QStringLiteral("settings/integration_file_buttons"));
  f.page->_setDefaultIcsHandler();
  ASSERT_TRUE(waitUntil([&] { return f.page->isDefaultIcsHandler() == true; }, 4000));
  EXPECT_EQ(f.page->defaultHandlerButton()->iconName(), "check");

  f.chooseTab("网址订阅");
  drainEvents(20);
  auto* form = f.page->findChild<QWidget*>(QStringLiteral("subscribe_form"));
  auto* card = f.page->findChild<QWidget*>(QStringLiteral("subscribe_card"));
  ASSERT_NE(form, nullptr);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->mapTo(f.page, QPoint()).x(), 20);
  EXPECT_EQ(form->mapTo(card, QPoint()), QPoint(16, 16));
  EXPECT_EQ(card->height() - form->height() - 16, 24);
  saveScreenshot(f.page->grab(), QStringLiteral("settings/integration_subscribe_card"));
}

// The file tab's two centred lines, 14 at line height 1.5 in the ink at 0.75, as written.
TEST(IntegrationImport, TheFileTabTextStandsInTwoCentredLinesAtOnePointFive) {
  PageFixture f;
  f.chooseTab("文件导入");
  drainEvents();
  QLabel* text = nullptr;
  for (QLabel* l : f.page->findChildren<QLabel*>(QStringLiteral("integration_centred_text")))
    if (l->isVisibleTo(f.page)) text = l;
  ASSERT_NE(text, nullptr);
  QTextDocument shown;
  shown.setHtml(text->text());
  EXPECT_EQ(shown.toPlainText(), QStringLiteral("支持导入 .ics (iCalendar) 格式文件\n可一次性批量导入本地或其它平台导出的日程。"));
  EXPECT_EQ(text->font().pixelSize(), 14);
  // Two lines, each 1.5 times the 14 px text: the page is wide enough for both as written.
  EXPECT_GT(text->width(), 400);
  EXPECT_NEAR(text->heightForWidth(text->width()), 2 * 14 * 1.5, 2);
  EXPECT_TRUE(text->alignment() & Qt::AlignHCenter);
}

// Records the usage events the page reports.
struct RecordingUsage final : UsageReports {
  QList<std::pair<QString, Json>> events;
  void reportFeatureUsage(const QString&, const Json&) override {}
  void reportEvent(const QString& name, const Json& parameters) override { events.push_back({name, parameters}); }
  void reportClientAction(const QString&, const Json&) override {}
};

TEST(IntegrationImport, ImportingFilesOfEveryKind) {
  PageFixture f;
  auto usage = std::make_shared<RecordingUsage>();
  f.engine.get<EventStorePorts>().usage = usage;
  std::optional<QString> picked;
  f.engine.get<CalendarAccountScreens>().pickIcsFile = [&](QWidget*, std::function<void(std::optional<QString>)> done) {
    done(picked);
  };
  f.chooseTab("文件导入");
  auto& feedback = f.engine.get<AdaptiveOperationFeedback>();
  const QString data = QStringLiteral(TEST_DATA_DIR "/ics/import/");

  // Cancelled: no message, the button back at once.
  picked.reset();
  f.page->_importFromFile();
  EXPECT_FALSE(f.page->importing());
  EXPECT_EQ(f.page->importButton()->text(), "选择 ICS 文件");
  EXPECT_TRUE(feedback.currentMessage().isEmpty());

  picked = data + "missing.ics";
  f.page->_importFromFile();
  EXPECT_EQ(feedback.currentMessage(), "文件不存在");

  picked = data + "empty_calendar.ics";
  f.page->_importFromFile();
  EXPECT_TRUE(f.page->importing());
  ASSERT_TRUE(waitUntil([&] { return !f.page->importing(); }));
  EXPECT_EQ(feedback.currentMessage(), "未解析到有效日程");
  EXPECT_TRUE(usage->events.isEmpty()) << "no usage event without events";

  picked = data + "broken.ics";
  f.page->_importFromFile();
  ASSERT_TRUE(waitUntil([&] { return !f.page->importing(); }));
  EXPECT_TRUE(feedback.currentMessage().startsWith("解析失败: ")) << feedback.currentMessage().toStdString();

  picked = data + "google_export.ics";
  f.page->_importFromFile();
  ASSERT_TRUE(waitUntil([&] { return !f.page->importing(); }));
  ASSERT_EQ(usage->events.size(), 1);
  EXPECT_EQ(usage->events[0].first, "import_ics");
  EXPECT_EQ(usage->events[0].second, (Json{{"count", "2"}}));
  EXPECT_TRUE(waitUntil([&] { return f.window.findChild<OvModalDialog*>() != nullptr; })) << "the import dialog opens";
  EXPECT_TRUE(f.page->importButton()->isEnabled()) << "usable again while the dialog is open";
  auto* body = f.window.findChild<EventImportWidget*>();
  ASSERT_TRUE(body);
  EXPECT_EQ(body->state().previewStore().eventCount(), 2) << "the preview holds the file's events";
}

// ---- Subscribed calendars ----------------------------------------------------------------------

TEST(SubscribedCalendars, HeightOfTheBody) {
  struct Case {
    int accounts, calendars, window, height;
    bool thumb;
  };
  const Case cases[] = {
      {0, 0, 900, 180, false},   {1, 2, 900, 180, false},  // 132 raised to the minimum
      {10, 60, 900, 480, true},  {3, 9, 1000, 480, false},  // 502 cut to 480; threshold 580
      {2, 5, 400, 280, true},    // 298 over the limit, which is never below 280
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SubscribedCalendarsBody::bodyHeight(c.accounts, c.calendars, c.window), c.height) << c.accounts;
    EXPECT_EQ(SubscribedCalendarsBody::thumbAlwaysShown(c.accounts, c.calendars, c.window), c.thumb) << c.accounts;
  }
}

// With no subscribed account the body shows, centred, its icon, "还没有已订阅的日历" and
// the hint, which stands on one line in the 420-wide dialog.
TEST(SubscribedCalendars, TheEmptyBodyCentresItsTextsAtTheDialogsWidth) {
  ShellFixture f;
  installCalendarAccountPorts(f.engine);
  f.engine.get<SettingsManager>().loadFromPrefs();
  f.engine.get<CalendarAccountManager>().setAccounts(CalendarAccountManager::builtInAccounts());
  QWidget window;
  window.resize(900, 620);
  window.show();
  auto* body = new SubscribedCalendarsBody(f.engine);
  CommonDialog::ShowOptions options;
  options.titleText = QStringLiteral("已订阅");
  options.titlePadding = 12;
  options.width = 420;
  OvModalDialog* dialog = CommonDialog::show(f.engine, &window, body, options);
  ASSERT_NE(dialog, nullptr);
  drainEvents(60);
  QLabel* hint = nullptr;
  QLabel* title = nullptr;
  for (QLabel* l : body->findChildren<QLabel*>()) {
    if (l->text() == QStringLiteral("你可以先通过关联账号、网址订阅或文件导入添加日历。")) hint = l;
    if (l->text() == QStringLiteral("还没有已订阅的日历")) title = l;
  }
  ASSERT_NE(hint, nullptr);
  ASSERT_NE(title, nullptr);
  EXPECT_GT(hint->width(), body->width() * 3 / 4) << "the hint takes the body's width";
  EXPECT_LT(hint->height(), 2 * hint->fontMetrics().height()) << "and stands on one line";
  EXPECT_NEAR(title->mapTo(body, title->rect().center()).x(), body->width() / 2, 2);
  saveScreenshot(dialog->grab(), QStringLiteral("settings/subscribed_empty_900x620"));
  dialog->closeWith(std::nullopt);
}

CalendarAccount subscriptionAccount(const QString& id, const QList<bool>& enabled) {
  CalendarAccount a;
  a.id = id;
  a.displayName = QStringLiteral("订阅 ") + id;
  a.type = CalendarAccountType::subscription;
  for (int i = 0; i < enabled.size(); ++i) {
    CalendarCategory c;
    c.id = id + QString::number(i);
    c.accountId = id;
    c.name = QStringLiteral("日历 %1").arg(i);
    c.isEnabled = enabled[i];
    a.calendars << c;
  }
  return a;
}

TEST(SubscribedCalendars, AccountsListedAndSwitchedOneAtATime) {
  ShellFixture f;
  installCalendarAccountPorts(f.engine);
  auto& accounts = f.engine.get<CalendarAccountManager>();
  bool ready = false;
  accounts.init([&](const QString&) { ready = true; });
  ASSERT_TRUE(waitUntil([&] { return ready; }));
  for (const auto& a : {subscriptionAccount("s", {true, false, false}), subscriptionAccount("empty", {})}) {
    bool added = false;
    accounts.addAccount(a, [&](const QString&) { added = true; });
    ASSERT_TRUE(waitUntil([&] { return added; }));
  }
  SubscribedCalendarsBody body(f.engine);
  ASSERT_EQ(body._accounts().size(), 1) << "built-in accounts and accounts without calendars are left out";
  EXPECT_EQ(SubscribedCalendarsBody::_accountValue(body._accounts()[0]), std::nullopt) << "mixed";

  body._toggleAccount("s");
  EXPECT_TRUE(body.busy());
  body._toggleCategory("s0");  // ignored while busy
  ASSERT_TRUE(waitUntil([&] { return !body.busy(); }));
  EXPECT_EQ(SubscribedCalendarsBody::_accountValue(*accounts.getAccount("s")), true);
  body._toggleAccount("s");
  ASSERT_TRUE(waitUntil([&] { return !body.busy(); }));
  EXPECT_EQ(SubscribedCalendarsBody::_accountValue(*accounts.getAccount("s")), false) << "all on goes all off";
  body._toggleCategory("s1");
  ASSERT_TRUE(waitUntil([&] { return !body.busy(); }));
  EXPECT_TRUE(accounts.getCategory("s1")->isEnabled);
}

// A subscription's header shows a cloud, every other account an account circle, both icons of the app's set.
TEST(SubscribedCalendars, AnAccountHeaderShowsACloudOrAnAccountCircle) {
  const std::pair<CalendarAccountType, const char*> cases[] = {
      {CalendarAccountType::subscription, "cloud_outlined"}, {CalendarAccountType::caldav, "account_circle_outlined"},
      {CalendarAccountType::google, "account_circle_outlined"}, {CalendarAccountType::outlook, "account_circle_outlined"},
      {CalendarAccountType::system, "account_circle_outlined"}};
  for (const auto& [type, icon] : cases) {
    CalendarAccount a;
    a.type = type;
    EXPECT_EQ(SubscribedCalendarsBody::accountIcon(a), QString::fromLatin1(icon)) << calendarAccountTypeName(type).toStdString();
    EXPECT_TRUE(findMaterialIcon(QString::fromLatin1(icon)).has_value()) << icon;
  }
}

// The body opened from the page takes its height from the window it opens in
// (it measured itself, a window of its own then, and stood at 280 wherever it
// opened), follows that window as it is resized, and shows its scroll thumb only
// while it scrolls unless the content overflows 58 % of the window.
TEST(SubscribedCalendars, TheBodyFollowsTheWindowItOpensInAndItsThumbShowsWhileScrolling) {
  PageFixture f;
  f.window.resize(900, 1000);
  auto& accounts = f.engine.get<CalendarAccountManager>();
  accounts.setAccounts(CalendarAccountManager::builtInAccounts() +
                       QList{subscriptionAccount("a", {true, true, true}), subscriptionAccount("b", {true, false, true}),
                             subscriptionAccount("c", {false, true, true})});
  f.page->_openSubscribedCalendars();
  drainEvents(60);
  auto* body = f.window.window()->findChild<SubscribedCalendarsBody*>();
  if (!body)
    for (QWidget* top : QApplication::topLevelWidgets())
      if ((body = top->findChild<SubscribedCalendarsBody*>())) break;
  ASSERT_TRUE(body);
  // 3 × 52 + 9 × 38 + 4 = 502, cut to the limit 480 of a window 1000 high (threshold 580).
  EXPECT_EQ(body->height(), 480);
  auto* scroll = body->findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  QScrollBar* bar = scroll->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the list scrolls";
  EXPECT_FALSE(scrollThumbShown(bar)) << "no thumb before it scrolls";
  const QImage idle = bar->grab().toImage();
  bar->setValue(bar->maximum());
  drainEvents(20);
  EXPECT_TRUE(scrollThumbShown(bar)) << "the thumb while it scrolls";
  EXPECT_NE(bar->grab().toImage(), idle) << "and it is painted";
  ASSERT_TRUE(waitUntil([&] { return !scrollThumbShown(bar); }, 3000)) << "and goes a moment after";
  // A window 620 high: limit 359, and 502 is over 58 % of it, so the thumb stays.
  f.window.resize(900, 620);
  drainEvents(60);
  EXPECT_EQ(body->height(), 359);
  EXPECT_TRUE(scrollThumbShown(bar));
}

// A calendar row's hover tint comes in over 120 ms rather than at once, and a
// tap on an account's header spreads a splash.
TEST(SubscribedCalendars, TheRowTintEasesInAndTheHeaderSplashes) {
  ShellFixture f;
  installCalendarAccountPorts(f.engine);
  f.engine.get<ThemeProvider>().setAnimationsEnabled(true);
  auto& accounts = f.engine.get<CalendarAccountManager>();
  bool ready = false;
  accounts.init([&](const QString&) { ready = true; });
  ASSERT_TRUE(waitUntil([&] { return ready; }));
  bool added = false;
  accounts.addAccount(subscriptionAccount("s", {true, false}), [&](const QString&) { added = true; });
  ASSERT_TRUE(waitUntil([&] { return added; }));
  SubscribedCalendarsBody body(f.engine);
  body.resize(520, 400);
  body.show();
  drainEvents(20);
  auto* row = body.findChild<QWidget*>("subscribed_calendar_s1");
  ASSERT_TRUE(row);
  const QPoint spot(row->width() - 20, row->height() / 2);
  const QColor plain = row->grab().toImage().pixelColor(spot);
  const QPointF at(spot);
  QEnterEvent enter(at, at, QPointF(row->mapToGlobal(spot)));
  QCoreApplication::sendEvent(row, &enter);
  EXPECT_EQ(row->grab().toImage().pixelColor(spot), plain) << "the tint starts from nothing";
  drainEvents(300);
  EXPECT_NE(row->grab().toImage().pixelColor(spot), plain) << "and is there after 120 ms";

  auto* header = body.findChild<QWidget*>("subscribed_account_s");
  ASSERT_TRUE(header);
  const QPoint empty(header->width() / 2, 6);
  const QColor before = header->grab().toImage().pixelColor(empty);
  QTest::mousePress(header, Qt::LeftButton, {}, empty);
  drainEvents(120);
  EXPECT_NE(header->grab().toImage().pixelColor(empty), before) << "a splash under the press";
  QTest::mouseRelease(header, Qt::LeftButton, {}, empty);
  ASSERT_TRUE(waitUntil([&] { return !body.busy(); }));
}

// The last calendar row's tint keeps the square top of a row and rounds only
// the card's bottom corners (it rounded all four), and a tap on a calendar row
// spreads a splash as the header's does (it had none).
TEST(SubscribedCalendars, TheLastRowRoundsOnlyItsBottomAndEveryRowSplashes) {
  ShellFixture f;
  installCalendarAccountPorts(f.engine);
  f.engine.get<ThemeProvider>().setAnimationsEnabled(false);
  auto& accounts = f.engine.get<CalendarAccountManager>();
  bool ready = false;
  accounts.init([&](const QString&) { ready = true; });
  ASSERT_TRUE(waitUntil([&] { return ready; }));
  bool added = false;
  accounts.addAccount(subscriptionAccount("s", {true, false}), [&](const QString&) { added = true; });
  ASSERT_TRUE(waitUntil([&] { return added; }));
  SubscribedCalendarsBody body(f.engine);
  body.resize(520, 400);
  body.show();
  drainEvents(20);
  auto* last = body.findChild<QWidget*>("subscribed_calendar_s1");
  ASSERT_TRUE(last);
  const QPoint topCorner(2, 1), bottomCorner(2, last->height() - 2), middle(last->width() - 20, last->height() / 2);
  const QImage plain = last->grab().toImage();
  const QPointF at(middle);
  QEnterEvent enter(at, at, QPointF(last->mapToGlobal(middle)));
  QCoreApplication::sendEvent(last, &enter);
  drainEvents(20);
  const QImage hovered = last->grab().toImage();
  const auto px = [](const QImage& image, QPoint p) { return image.pixelColor((QPointF(p) * image.devicePixelRatio()).toPoint()); };
  EXPECT_NE(px(hovered, middle), px(plain, middle)) << "tinted";
  EXPECT_NE(px(hovered, topCorner), px(plain, topCorner)) << "the top corner is square";
  EXPECT_EQ(px(hovered, bottomCorner), px(plain, bottomCorner)) << "the bottom corner is rounded";
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(last, &leave);
  drainEvents(20);
  f.engine.get<ThemeProvider>().setAnimationsEnabled(true);
  auto* first = body.findChild<QWidget*>("subscribed_calendar_s0");
  ASSERT_TRUE(first);
  const QImage before = first->grab().toImage();
  QTest::mousePress(first, Qt::LeftButton, {}, middle);
  drainEvents(120);
  EXPECT_NE(px(first->grab().toImage(), middle), px(before, middle)) << "a splash under the press";
  QTest::mouseRelease(first, Qt::LeftButton, {}, middle);
  ASSERT_TRUE(waitUntil([&] { return !body.busy(); }));
}

// The list is used by the keys: Tab reaches the account headers and the
// calendar rows, Space or Return switches the one with the focus, which keeps
// the focus (and its ring) through the rebuild the switch makes.
TEST(SubscribedCalendars, TheKeysReachAndSwitchEveryRow) {
  ShellFixture f;
  installCalendarAccountPorts(f.engine);
  auto& accounts = f.engine.get<CalendarAccountManager>();
  bool ready = false;
  accounts.init([&](const QString&) { ready = true; });
  ASSERT_TRUE(waitUntil([&] { return ready; }));
  bool added = false;
  accounts.addAccount(subscriptionAccount("s", {true, false}), [&](const QString&) { added = true; });
  ASSERT_TRUE(waitUntil([&] { return added; }));
  QWidget window;
  window.resize(600, 600);
  auto* body = new SubscribedCalendarsBody(f.engine, &window);
  body->resize(520, 400);
  window.show();
  window.activateWindow();
  drainEvents(20);
  const auto focusedName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
  body->findChild<QWidget*>("subscribed_account_s")->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(focusedName(), "subscribed_account_s");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(focusedName(), "subscribed_calendar_s0");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(focusedName(), "subscribed_calendar_s1");
  struct Case {
    Qt::Key key;
    const char* row;
    bool s0, s1;
  };
  const Case cases[] = {
      {Qt::Key_Space, "subscribed_calendar_s1", true, true},   // the calendar row switches its calendar
      {Qt::Key_Return, "subscribed_calendar_s1", true, false},
      {Qt::Key_Return, "subscribed_account_s", true, true},    // the header: a partly-on account goes all on
      {Qt::Key_Space, "subscribed_account_s", false, false},   // and an all-on one all off
  };
  for (const Case& c : cases) {
    QWidget* row = body->findChild<QWidget*>(c.row);
    ASSERT_TRUE(row) << c.row;
    row->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row, c.key);
    ASSERT_TRUE(waitUntil([&] { return !body->busy(); }));
    drainEvents(5);
    EXPECT_EQ(accounts.getCategory("s0")->isEnabled, c.s0) << c.row;
    EXPECT_EQ(accounts.getCategory("s1")->isEnabled, c.s1) << c.row;
    EXPECT_EQ(focusedName(), c.row) << "the rebuilt row has the focus again";
    auto* focused = qobject_cast<OvWidget*>(QApplication::focusWidget());
    ASSERT_TRUE(focused);
    EXPECT_TRUE(focused->showFocusRing()) << c.row;
  }
  saveScreenshot(body->grab(), QStringLiteral("settings/subscribed_calendars_keys"));
}

TEST(SubscribedCalendars, AFailedStoreRestoresTheFlagAndSaysSo) {
  ShellFixture f;
  installCalendarAccountPorts(f.engine);
  // An accounts.db that refuses every write, as a full disk would.
  {
    auto db = SqliteDatabase::open(QDir(f.dir.path()).filePath("accounts.db"));
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec(
        "CREATE TABLE accounts (id TEXT PRIMARY KEY, type TEXT, displayName TEXT, url TEXT, username TEXT, "
        "password TEXT, token TEXT, refreshToken TEXT, tokenExpiredAt TEXT, calendars TEXT);"
        "PRAGMA user_version = 1;"
        "CREATE TRIGGER full_insert BEFORE INSERT ON accounts BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;"
        "CREATE TRIGGER full_update BEFORE UPDATE ON accounts BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;"));
  }
  auto& accounts = f.engine.get<CalendarAccountManager>();
  bool ready = false;
  accounts.init([&](const QString&) { ready = true; });
  ASSERT_TRUE(waitUntil([&] { return ready; }));
  SharedList<CalendarAccount> list = accounts.accounts();
  list << subscriptionAccount("s", {true});
  accounts.setAccounts(list);
  QWidget window;
  window.resize(600, 600);
  auto* body = new SubscribedCalendarsBody(f.engine, &window);
  window.show();
  body->_toggleCategory("s0");
  ASSERT_TRUE(waitUntil([&] { return !body->busy(); }));
  EXPECT_TRUE(accounts.getCategory("s0")->isEnabled) << "memory goes back to what is stored";
  EXPECT_TRUE(f.engine.get<AdaptiveOperationFeedback>().currentMessage().startsWith("日历开关未能保存："));
}

// ---- About -----------------------------------------------------------------------------------------

TEST(AboutPage, VersionLinksAndTheWeChatId) {
  EXPECT_EQ(AboutPage::versionText("1.4.0", ""), "1.4.0");
  EXPECT_EQ(AboutPage::versionText("1.4.0", "88"), "1.4.0(88)");
  ShellFixture f;
  QWidget window;
  window.resize(900, 700);
  auto* page = new AboutPage(f.engine, &window);
  page->resize(window.size());
  page->setSite(ProductSite{.address = "https://site.test/", .weChatId = "site_test", .copyrightLine = "© 测试"});
  window.show();
  drainEvents();
  EXPECT_EQ(page->_siteHost(), "site.test");
  EXPECT_EQ(page->rowTitles(), (QStringList{"访问官网", "微信公众号", "微信小程序", "用户协议", "隐私政策"}));
  // A page narrower than a phone in a desktop window (the settings dialog's pane) stays
  // the desktop page; only a window of a phone's width is the phone layout.
  page->resize(400, 700);
  drainEvents();
  EXPECT_FALSE(page->rowTitles().contains("好评鼓励"));
  window.resize(380, 700);
  page->resize(window.width(), 700);
  drainEvents();
  EXPECT_TRUE(page->rowTitles().contains("好评鼓励")) << "the phone layout offers rating";
  page->_openRate();
  EXPECT_TRUE(f.engine.get<AdaptiveOperationFeedback>().currentMessage().startsWith("跳转失败: "));
  page->copyWeChatId(page);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "site_test");
  EXPECT_EQ(f.engine.get<AdaptiveOperationFeedback>().currentMessage(), "已复制微信号：site_test");
}

TEST(AboutPage, TheOfficialAccountDialogCopiesWithACopyIcon) {
  ShellFixture f;
  QWidget window;
  window.resize(900, 700);
  auto* page = new AboutPage(f.engine, &window);
  page->resize(window.size());
  page->setSite(ProductSite{.address = "https://site.test/", .weChatId = "site_test"});
  window.show();
  drainEvents();
  page->_showWeChatDialog();
  drainEvents();
  QAbstractButton* copy = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (!copy) copy = top->findChild<QAbstractButton*>(QStringLiteral("copy_wechat_id"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->text(), "Oruvelia（site_test）");
  EXPECT_FALSE(copy->icon().isNull());
}

// Both dialogs of the page share one frame: radius 18, 20 of padding with 16 at
// the bottom, 420 wide on the desktop, the title at 18 semibold, then 16 (the
// official account) or 8 (the mini program) before the content; the code 280.
TEST(AboutPage, BothDialogsShareTheirFrame) {
  struct Row {
    const char* title;
    const char* name;
    std::function<void(AboutPage&)> open;
    int gap;
  };
  const Row rows[] = {
      {"微信公众号", "wechat_dialog", [](AboutPage& p) { p._showWeChatDialog(); }, 16},
      {"微信小程序", "mini_program_dialog", [](AboutPage& p) { p._openMiniProgram(); }, 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    ShellFixture f;
    QWidget window;
    window.resize(900, 700);
    auto* page = new AboutPage(f.engine, &window);
    page->resize(window.size());
    page->setSite(ProductSite{.address = "https://site.test/", .weChatId = "site_test"});
    window.show();
    drainEvents();
    row.open(*page);
    drainEvents(50);
    OvModalDialog* dialog = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (!dialog) dialog = top->findChild<OvModalDialog*>(QString::fromLatin1(row.name));
    ASSERT_NE(dialog, nullptr);
    auto* card = qobject_cast<OvDialogCard*>(dialog->card());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->radius(), 18);
    EXPECT_EQ(card->width(), 420);
    EXPECT_EQ(card->layout()->contentsMargins(), QMargins(20, 20, 20, 16));
    QLabel* title = nullptr;
    for (QLabel* l : card->findChildren<QLabel*>())
      if (l->text() == QString::fromUtf8(row.title)) title = l;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->font().pixelSize(), f.engine.get<ThemeProvider>().font(18, 600).pixelSize());
    EXPECT_EQ(title->font().weight(), f.engine.get<ThemeProvider>().font(18, 600).weight());
    EXPECT_EQ(title->geometry().top(), 20);
    QWidget* content = nullptr;
    for (QWidget* w : card->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (w != title && w->geometry().top() > title->geometry().bottom()) content = w;
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->geometry().top() - title->geometry().bottom() - 1, row.gap);
    EXPECT_EQ(content->geometry().left(), 20) << "no second padding inside the content";
    saveScreenshot(card, QStringLiteral("about_dialog_%1").arg(QString::fromLatin1(row.name)),
                   f.engine.get<ThemeProvider>().scheme().surface);
    dialog->closeWith(std::nullopt);
    drainEvents(20);
  }
}

// The list opens with 8 above the logo; the mini program's code stands whole in a
// white box of corners 16 with a faint outline and 10 of padding, where it was
// the official account's bare square.
TEST(AboutPage, TheLogoHasItsSpaceAboveAndTheMiniProgramCodeItsBox) {
  ShellFixture f;
  QWidget window;
  window.resize(900, 700);
  auto* page = new AboutPage(f.engine, &window);
  page->resize(window.size());
  page->setSite(ProductSite{.address = "https://site.test/", .weChatId = "site_test"});
  window.show();
  drainEvents();
  QWidget* logo = page->findChild<QWidget*>(QStringLiteral("about_logo"));
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->geometry().top(), 8);
  page->_openMiniProgram();
  drainEvents(50);
  QWidget* code = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (!code) code = top->findChild<QWidget*>(QStringLiteral("mini_program_qr"));
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->size(), QSize(300, 300));
  const QImage image = code->grab().toImage();
  const double dpr = image.devicePixelRatio();
  const QColor edge = image.pixelColor(int(150 * dpr), 0);
  EXPECT_LT(edge.lightness(), 250) << "the box's outline";
  EXPECT_EQ(image.pixelColor(int(150 * dpr), int(6 * dpr)), QColor(Qt::white)) << "the padding";
}

// A build that names no site, account, copyright or record number shows none of
// them; its links all stand, and one whose target is not named says so when
// tapped, as the consent card does, rather than open a blank page.
TEST(AboutPage, UnsetPublishedTextsShowNothing) {
  EXPECT_EQ(ProductSite::fromBuild(), ProductSite{}) << "every published text is empty unless the build sets it";
  struct Case {
    const char* name;
    ProductSite site;
    QStringList rows;
    QStringList absentTexts;
  } cases[] = {
      {"nothing set", {}, {"访问官网", "微信公众号", "微信小程序", "用户协议", "隐私政策"}, {"Copyright", "ICP", "占位"}},
      {"only the account", {.weChatId = "acct"}, {"访问官网", "微信公众号", "微信小程序", "用户协议", "隐私政策"},
       {"Copyright"}},
      {"site and lines",
       {.address = "https://site.test/", .copyrightLine = "© 测试", .icpNumber = "测ICP备1号"},
       {"访问官网", "微信公众号", "微信小程序", "用户协议", "隐私政策"},
       {"acct"}},
  };
  for (const Case& c : cases) {
    ShellFixture f;
    QWidget window;
    window.resize(900, 700);
    auto* page = new AboutPage(f.engine, &window);
    page->resize(window.size());
    page->setSite(c.site);
    window.show();
    drainEvents();
    EXPECT_EQ(page->rowTitles(), c.rows) << c.name;
    QStringList shown;
    for (auto* label : page->findChildren<QLabel*>()) shown << label->text();
    for (const QString& absent : c.absentTexts)
      EXPECT_FALSE(shown.join('\n').contains(absent)) << c.name << ": " << absent.toStdString();
    if (!c.site.copyrightLine.isEmpty()) { EXPECT_TRUE(shown.contains(c.site.copyrightLine)) << c.name; }
    if (!c.site.icpNumber.isEmpty()) { EXPECT_TRUE(shown.contains(c.site.icpNumber)) << c.name; }
    if (c.site.address.isEmpty()) {
      page->tapRow(QStringLiteral("隐私政策"));
      EXPECT_EQ(f.engine.get<AdaptiveOperationFeedback>().currentMessage(),
                QString::fromUtf8("《隐私政策》暂时无法查看：此版本没有设置网站地址"))
          << c.name;
    }
    if (c.site.weChatId.isEmpty()) {
      page->tapRow(QStringLiteral("微信公众号"));
      EXPECT_EQ(f.engine.get<AdaptiveOperationFeedback>().currentMessage(),
                QString::fromUtf8("微信公众号暂时无法查看：此版本没有设置公众号"))
          << c.name;
    }
    if (std::string(c.name) == "nothing set") saveScreenshot(page->grab(), QStringLiteral("about_page_desktop_unset"));
  }
}

// The site's address was drawn over "访问官网": its row is wide enough for both,
// in the settings dialog's pane and in a phone's width.
TEST(AboutPage, TheSiteRowHoldsItsTitleAndAddressSideBySide) {
  ShellFixture f;
  for (int width : {440, 360}) {
    SettingsPage page(f.engine, int(SettingsPage::sectionNames(true).indexOf(QStringLiteral("关于软件"))));
    page.resize(width == 440 ? 640 : width, 560);
    page.show();
    drainEvents(80);
    auto* about = page.findChild<AboutPage*>();
    ASSERT_NE(about, nullptr);
    about->setSite(ProductSite{.address = "https://www.oruvelia-site.test/"});
    drainEvents(80);
    QWidget* row = nullptr;
    for (QWidget* w : page.findChildren<QWidget*>())
      if (w->accessibleDescription() == QStringLiteral("访问官网")) row = w;
    ASSERT_NE(row, nullptr);
    const auto& themes = f.engine.get<ThemeProvider>();
    const double needed = 48 + QFontMetricsF(themes.font(15, 500)).horizontalAdvance(QStringLiteral("访问官网")) + 12 +
                          QFontMetricsF(themes.font(13)).horizontalAdvance(about->_siteHost()) + 38;
    EXPECT_GE(row->width(), needed) << width;
  }
}

TEST(IntegrationAbout, Screenshots) {
  for (bool dark : {false, true}) {
    ShellFixture f;
    installCalendarAccountPorts(f.engine);  // the subscribed list reads the accounts through them
    f.engine.get<SettingsManager>().loadFromPrefs();
    f.engine.get<ThemeProvider>().setChoice(dark ? 2 : 1, QStringLiteral("default"));
    auto& accounts = f.engine.get<CalendarAccountManager>();
    QList<CalendarAccount> list = CalendarAccountManager::builtInAccounts();
    const ColorScheme& s = f.engine.get<ThemeProvider>().theme().scheme;
    const QString suffix = dark ? "_dark" : "_light";
    for (const QString& name : {QStringLiteral("关联与导入"), QStringLiteral("关于软件")}) {
      SettingsPage page(f.engine, int(SettingsPage::sectionNames(true).indexOf(name)));
      page.resize(640, 560);
      page.show();
      drainEvents(80);
      if (auto* integration = page.findChild<IntegrationImportPage*>()) {
        saveScreenshot(&page, "settings_integration_subscribe" + suffix, s.surface);
        integration->tabController()->setIndex(1);
        drainEvents(80);
        saveScreenshot(&page, "settings_integration_file" + suffix, s.surface);
      } else {
        saveScreenshot(&page, "settings_about" + suffix, s.surface);
      }
    }
    for (bool full : {false, true}) {
      accounts.setAccounts(full ? list + QList{subscriptionAccount("a", {true, false, true}),
                                               subscriptionAccount("b", {true, true})}
                                : list);
      QWidget window;
      window.resize(640, 560);
      window.show();
      auto* body = new SubscribedCalendarsBody(f.engine);
      CommonDialog::ShowOptions options;
      options.titleText = QStringLiteral("已订阅");
      options.titlePadding = 12;
      options.width = 420;
      OvModalDialog* dialog = CommonDialog::show(f.engine, &window, body, options);
      ASSERT_NE(dialog, nullptr);
      drainEvents(120);
      saveScreenshot(dialog, QStringLiteral("settings_subscribed_%1%2").arg(full ? "full" : "empty", suffix), s.surface);
    }
  }
}

}  // namespace
