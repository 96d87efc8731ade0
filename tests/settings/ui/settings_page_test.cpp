#include "app/shell_test_support.h"
#include "app/theme/theme_provider.h"
#include "common/material_icon_table.h"
#include "common/ov_panel_colors.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_navigator.h"
#include "common/data/mobile_nav_tabs.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/ov_segmented_control.h"
#include "common/ui/ui_test_support.h"
#include "engine/method_channel.h"
#include "engine/window_messenger.h"
#include "engine/memory_preferences_store.h"
#include "remote_config/remote_config_manager.h"
#include "settings/desktop_switches.h"
#include "settings/popup_apply_settings.h"
#include "settings/settings_manager.h"
#include "settings/ui/appearance_settings_widget.h"
#include "settings/ui/basic_settings_widget.h"
#include "settings/ui/note_settings_widget.h"
#include "settings/ui/record_settings_widget.h"
#include "common/ui/setting_rows.h"
#include "settings/ui/about_page.h"
#include "settings/ui/settings_page.h"
#include "settings/ui/settings_phone_menu.h"
#include "support/event_loop.h"

#include <QAbstractButton>
#include <QHash>
#include <QLabel>
#include <QFile>
#include <QPointer>
#include <QScrollArea>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList sidebarTitles(const SettingsPage& page) {
  QStringList out;
  for (auto* b : page.sidebarRows()) out << b->text();
  return out;
}

TEST(SettingsShell, SidebarListsCloudSyncSecondWithAndWithoutTheAssistant) {
  for (bool ai : {true, false}) {
    ShellFixture f;
    f.engine.get<RemoteConfigManager>().setConfig(Json{{"ai_enabled", ai}});
    SettingsPage page(f.engine);
    QStringList expected = {"软件设置", "云同步", "外观设置", "日历设置", "待办设置", "便签设置", "追踪设置"};
    if (ai) expected << "智能设置";
    expected << "快捷键" << "声音与提醒" << "菜单栏时钟" << "桌面小组件" << "节日管理" << "关联与导入" << "关于软件";
    EXPECT_EQ(sidebarTitles(page), expected) << ai;
    EXPECT_EQ(SettingsPage::soundReminderSectionIndex(ai), ai ? 8 : 7);
    EXPECT_EQ(SettingsPage::sectionNames(ai).indexOf("菜单栏时钟"), ai ? 9 : 8);
  }
}

TEST(SettingsShell, InitialIndexIsClampedAndCountsInInternalOrder) {
  struct Case {
    bool ai;
    int index;
    QString section;
  };
  // The cloud-sync section is 12 without the assistant and 13 with it.
  const Case cases[] = {{false, -1, "软件设置"}, {false, 20, "关于软件"}, {false, 12, "云同步"},
                        {true, 13, "云同步"},    {true, 12, "关联与导入"}, {true, 6, "智能设置"},
                        {false, 6, "快捷键"}};
  for (const auto& c : cases) {
    ShellFixture f;
    f.engine.get<RemoteConfigManager>().setConfig(Json{{"ai_enabled", c.ai}});
    SettingsPage page(f.engine, c.index);
    EXPECT_EQ(page.sections()[page.currentIndex()], c.section) << c.index << " ai " << c.ai;
    const auto checked = std::find_if(page.sidebarRows().begin(), page.sidebarRows().end(),
                                 [](QAbstractButton* b) { return b->isChecked(); });
    ASSERT_NE(checked, page.sidebarRows().end());
    EXPECT_EQ((*checked)->text(), c.section);
  }
}

TEST(SettingsShell, ASectionChosenAgainIsMadeFreshFromTheStoredSettings) {
  ShellFixture f;
  auto& settings = f.engine.get<SettingsManager>();
  SettingsPage page(f.engine, 0);
  page.resize(640, 560);
  page.show();
  auto* basic = qobject_cast<BasicSettingsWidget*>(page.currentSection());
  ASSERT_NE(basic, nullptr);
  basic->chooseAllDayMode("true");
  EXPECT_EQ(settings.get(Setting::formAllDayMode), "true");
  page.setCurrentIndex(2);
  settings.set(Setting::formAllDayMode, QStringLiteral("false"));  // changed elsewhere meanwhile
  page.sidebarRows()[0]->click();
  auto* again = qobject_cast<BasicSettingsWidget*>(page.currentSection());
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, basic);
  auto* row = again->row("全天状态");
  ASSERT_NE(row, nullptr);
  auto* picker = row->findChild<OvPickerButton*>();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->label(), "关");
}

// The section switched away from leaves the card at once: hidden in the same
// turn (not laid out or painted under the new one) and deleted after it.
TEST(SettingsShell, TheSectionLeftIsHiddenAtOnceAndDeletedAfterTheTurn) {
  ShellFixture f;
  SettingsPage page(f.engine, 0);
  page.resize(640, 560);
  page.show();
  QPointer<QWidget> left = page.currentSection();
  ASSERT_TRUE(left);
  EXPECT_TRUE(left->isVisible());
  page.setCurrentIndex(2);
  ASSERT_TRUE(left);
  EXPECT_FALSE(left->isVisible());
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(left);
  EXPECT_TRUE(page.currentSection()->isVisible());
}

// A change of section cross-fades over 180 ms: the left section's picture lies
// over the new one, lets clicks through, and goes when the fade ends; without
// animations the change is at once.
// Each section of the sidebar wears the icon its row names: a bar chart for the
// trackers (it wore a line chart), a robot for the assistant (sparkles), a
// keyboard for the shortcuts (sliders), a ringing bell (a plain one), widgets (a
// grid), a link (a share mark) and a cloud with sync arrows (the arrows alone).
TEST(SettingsShell, EverySectionWearsTheIconItsRowNames) {
  const QHash<QString, QString> icons = {
      {QStringLiteral("软件设置"), QStringLiteral("settings_outlined")},     // gear
      {QStringLiteral("外观设置"), QStringLiteral("palette_outlined")},      // palette
      {QStringLiteral("日历设置"), QStringLiteral("calendar_month_outlined")},  // calendar month
      {QStringLiteral("待办设置"), QStringLiteral("check_circle_outlined")},  // check mark in a circle
      {QStringLiteral("便签设置"), QStringLiteral("sticky_note_2_outlined")},  // sticky note
      {QStringLiteral("追踪设置"), QStringLiteral("bar_chart")},             // bar chart
      {QStringLiteral("智能设置"), QStringLiteral("smart_toy_outlined")},    // robot
      {QStringLiteral("快捷键"), QStringLiteral("keyboard_outlined")},       // keyboard
      {QStringLiteral("声音与提醒"), QStringLiteral("notifications_active_outlined")},  // ringing bell
      {QStringLiteral("菜单栏时钟"), QStringLiteral("schedule")},            // clock
      {QStringLiteral("桌面小组件"), QStringLiteral("widgets_outlined")},    // widgets
      {QStringLiteral("节日管理"), QStringLiteral("celebration")},           // celebration
      {QStringLiteral("关联与导入"), QStringLiteral("link_outlined")},       // link
      {QStringLiteral("云同步"), QStringLiteral("cloud_sync_outline")},      // cloud with sync arrows
      {QStringLiteral("关于软件"), QStringLiteral("info_outlined")}};        // info
  const QStringList sections = SettingsPage::sectionNames(true);
  EXPECT_EQ(sections.size(), icons.size());
  for (const QString& name : sections) {
    ASSERT_TRUE(icons.contains(name)) << name.toStdString();
    EXPECT_EQ(SettingsPage::sectionIcon(name), OvIconSource(icons.value(name))) << name.toStdString();
    EXPECT_TRUE(findMaterialIcon(icons.value(name)).has_value()) << "carried by the app: " << name.toStdString();
  }
}

// A toggle of a settings section slides its selection to the choice clicked on
// it over the selector duration, also where the choice builds the section's rows
// again: the toggle built in its place takes the slide up (each showed the new
// choice at once; the shared control itself jumped on a new value).
TEST(SettingsSections, EveryToggleSlidesToTheChoiceClickedEvenWhenItsSectionRebuilds) {
  struct Row {
    const char* section;
    const char* labels;  // the toggle's segments, as its accessible name joins them
    int to;              // the segment clicked
  };
  const Row rows[] = {{"外观设置", "跟随系统/浅色/深色", 2},     {"外观设置", "圆形/矩形", 1},
                      {"外观设置", "柔色/实色", 1},             {"软件设置", "日历视图/下拉选择", 1},
                      {"便签设置", "列表模式/宫格模式", 1},     {"便签设置", "1行/2行/3行", 0},
                      {"追踪设置", "列表模式/宫格模式", 1},     {"追踪设置", "折线图/柱状图", 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.section) + " " + row.labels);
    ShellFixture f;
    auto& s = f.engine.get<SettingsManager>();
    s.loadFromPrefs();
    s.setThemeMode(AppThemeMode::system);
    f.engine.get<ThemeProvider>().setAnimationsEnabled(true);
    const QString name = QString::fromUtf8(row.section);
    std::unique_ptr<QWidget> section;
    if (name == u"外观设置") section = std::make_unique<AppearanceSettingsWidget>(f.engine, false);
    else if (name == u"软件设置") section = std::make_unique<BasicSettingsWidget>(f.engine, false);
    else if (name == u"便签设置") section = std::make_unique<NoteSettingsWidget>(f.engine, false);
    else section = std::make_unique<RecordSettingsWidget>(f.engine, false);
    section->resize(640, 1400);
    section->show();
    drainEvents(20);
    const auto toggle = [&]() -> OvSegmentedControl* {
      for (auto* c : section->findChildren<OvSegmentedControl*>())
        if (c->accessibleName() == QString::fromUtf8(row.labels) && c->isVisible()) return c;
      return nullptr;
    };
    OvSegmentedControl* before = toggle();
    ASSERT_NE(before, nullptr);
    const int from = before->selectedIndex();
    ASSERT_NE(from, row.to);
    const QRectF start = before->segmentRect(from), end = before->segmentRect(row.to);
    EXPECT_EQ(before->indicatorRect().x(), start.x()) << "at its place when the section opens";
    QTest::mouseClick(before, Qt::LeftButton, {}, end.center().toPoint());
    drainEvents(0);
    OvSegmentedControl* now = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (now = toggle()) != nullptr; }));
    EXPECT_EQ(now->selectedIndex(), row.to);
    const double x = now->indicatorRect().x();
    EXPECT_TRUE(x != end.x() && (x - start.x()) * (end.x() - start.x()) >= 0) << "on its way: " << x;
    EXPECT_TRUE(waitUntil([&] { return (now = toggle()) && now->indicatorRect().x() == end.x(); }, 180 * 4));
  }
}

TEST(SettingsShell, AChangeOfSectionCrossFades) {
  for (bool animated : {true, false}) {
    ShellFixture f;
    f.engine.get<ThemeProvider>().setAnimationsEnabled(animated);
    SettingsPage page(f.engine, 0);
    page.resize(900, 620);
    page.show();
    drainEvents(20);
    page.setCurrentIndex(2);
    QPointer<QWidget> fade = page.findChild<QWidget*>("settings_section_fade");
    EXPECT_EQ(bool(fade), animated);
    if (!animated) continue;
    EXPECT_TRUE(fade->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(fade->isVisible());
    // Over the new section, which is already the one shown.
    EXPECT_EQ(fade->parentWidget(), page.currentSection()->parentWidget());
    const QObjectList siblings = fade->parentWidget()->children();
    EXPECT_GT(siblings.indexOf(fade), siblings.indexOf(page.currentSection()));
    EXPECT_TRUE(waitUntil([&] { return !fade; }, 3000));
  }
}

TEST(BasicSettings, RowsOfTheShellAndOfThePhonePage) {
  ShellFixture f;
  auto& s = f.engine.get<SettingsManager>();
  BasicSettingsWidget desktop(f.engine, false);
  EXPECT_EQ(desktop.rowTitles(), (QStringList{"开机自启", "菜单栏时钟", "Dock 图标", "日期选择器风格", "日期卡片显示进度",
                                              "启动页面", "全天状态"}));
  BasicSettingsWidget phone(f.engine, true);
  EXPECT_EQ(phone.rowTitles(), (QStringList{"日期选择器风格", "日期卡片显示进度", "触感反馈", "启动页面", "全天状态"}));

  // The start pages come with their icons, and the chosen one's icon stands on the button.
  const auto startPicker = [](const BasicSettingsWidget& section) {
    return section.row("启动页面")->findChild<OvPickerButton*>();
  };
  s.set(Setting::homeTabMode, QStringLiteral("course"));
  BasicSettingsWidget withIcons(f.engine, false);
  ASSERT_TRUE(startPicker(withIcons));
  QStringList keys, icons;
  for (const OvPickerItem& item : startPicker(withIcons)->items()) {
    keys << item.key;
    icons << item.icon.materialName();
  }
  EXPECT_EQ(keys, (QStringList{"__last__", "overview", "almanac", "course", "todo", "note", "record"}));
  EXPECT_EQ(icons, (QStringList{"", "dashboard_outlined", "calendar_today", "school_outlined", "check_circle_outline",
                                "sticky_note_2_outlined", "history"}));
  EXPECT_EQ(startPicker(withIcons)->options().icon.materialName(), BasicSettingsWidget::_tabIcon("course"));
  EXPECT_FALSE(startPicker(withIcons)->options().icon.isNone());
  s.set(Setting::homeTabMode, QStringLiteral("__last__"));
  BasicSettingsWidget lastUsed(f.engine, false);
  EXPECT_TRUE(startPicker(lastUsed)->options().icon.isNone()) << "\"上次使用\" has no icon";

  // The phone page offers the configured navigation tabs as start pages.
  s.setMobileNavTabs({"todo", "note"});
  BasicSettingsWidget phone2(f.engine, true);
  QStringList phoneIcons;
  for (const OvPickerItem& item : startPicker(phone2)->items()) phoneIcons << item.icon.materialName();
  EXPECT_EQ(phoneIcons, (QStringList{"", findNavTab("todo")->icon, findNavTab("note")->icon}));
  phone2.chooseHomeTab("note");
  EXPECT_EQ(s.get(Setting::homeTabMode), "note");
  EXPECT_TRUE(s.hasPendingSave());
}

TEST(BasicSettings, LabelsOfStoredValues) {
  struct Case {
    QString value;
    QString tab, allDay, progress;
  };
  const Case cases[] = {{"calendar", "日程", "上次使用", "calendar"},
                        {"overview", "我的主页", "上次使用", "overview"},
                        {"__last__", "上次使用", "上次使用", "__last__"},
                        {"true", "上次使用", "开", "true"},
                        {"life", "上次使用", "上次使用", "人生进度"},
                        {"quarter", "上次使用", "上次使用", "quarter"}};
  for (const auto& c : cases) {
    EXPECT_EQ(BasicSettingsWidget::_tabLabel(c.value), c.tab) << c.value.toStdString();
    EXPECT_EQ(BasicSettingsWidget::_allDayLabel(c.value), c.allDay);
    EXPECT_EQ(BasicSettingsWidget::_dateCardPriorityLabel(c.value), c.progress);
  }
  EXPECT_EQ(BasicSettingsWidget::_tabIcon("calendar"), "calendar_month_outlined");
  EXPECT_TRUE(BasicSettingsWidget::_tabIcon("__last__").isEmpty());
}

TEST(BasicSettings, ClockOffWhileTheDockIsHiddenShowsTheDockAndHidesItsRow) {
  WindowMessenger messenger;
  messenger.setWindowCreator([](const QString&, bool) {});
  Engine engine(Engine::Options{.kind = EngineKind::main, .windowId = "main", .preferences =
                                    std::make_shared<MemoryPreferencesStore>(), .messenger = &messenger});
  MethodChannel host("tavuri/window_control");
  MethodChannel::link(engine.channel(host.name()), host);
  QStringList calls;
  host.setMethodCallHandler([&](const QString& method, const Json& args, Reply reply) {
    calls << method + ":" + QString::fromStdString(args.dump());
    reply(CallResult::success());
  });
  auto& s = engine.get<SettingsManager>();
  bool done = false;
  engine.get<DesktopSwitches>().setShowDockIcon(false, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  BasicSettingsWidget section(engine, false);
  section.setEnableTrayIcon(false);
  ASSERT_TRUE(waitUntil([&] { return !section.rowTitles().contains("Dock 图标"); }));
  EXPECT_TRUE(s.showDockIcon()) << "the Dock icon comes back before the clock goes";
  section.setEnableTrayIcon(true);
  ASSERT_TRUE(waitUntil([&] { return section.rowTitles().contains("Dock 图标"); }));
  auto* dock = qobject_cast<SettingSwitchTile*>(section.row("Dock 图标"));
  ASSERT_NE(dock, nullptr);
  EXPECT_EQ(dock->control()->value(), true);
}

// A refused login item is said and the switch shows the stored value again.
TEST(BasicSettings, ARefusedLoginItemPutsTheSwitchBackAndSaysWhy) {
  QTemporaryDir dir;
  const QString notADirectory = dir.filePath("config-file");
  QFile file(notADirectory);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", notADirectory.toUtf8());
  ShellFixture f;
  QWidget window;
  window.resize(640, 560);
  auto* section = new BasicSettingsWidget(f.engine, false, &window);
  section->resize(window.size());
  window.show();
  section->setLaunchAtStartup(true);
  auto& feedback = f.engine.get<AdaptiveOperationFeedback>();
  ASSERT_TRUE(waitUntil([&] { return !feedback.currentMessage().isEmpty(); }));
  EXPECT_FALSE(f.engine.get<SettingsManager>().launchAtStartup());
  ASSERT_TRUE(waitUntil([&] {
    auto* row = qobject_cast<SettingSwitchTile*>(section->row("开机自启"));
    return row && row->control()->value() == false;
  }));
  qputenv("XDG_CONFIG_HOME", oldConfig);
}

// The date card's progress is stored, saved in full and pushed to the first popup window.
TEST(BasicSettings, DateCardProgressSavesAndTellsThePopup) {
  WindowMessenger messenger;
  auto store = std::make_shared<MemoryPreferencesStore>();
  Engine main(Engine::Options{.kind = EngineKind::main, .windowId = "main", .preferences = store, .messenger = &messenger});
  Engine popup(Engine::Options{.kind = EngineKind::almanacPopup, .windowId = "popup-1", .preferences = store,
                               .messenger = &messenger});
  QStringList received;
  popup.setWindowMessageHandler([&](const QString& from, const QString& method, const Json&, Reply reply) {
    received << from + ":" + method;
    reply(CallResult::success());
  });
  BasicSettingsWidget section(main, false);
  section.chooseDateCardPriority("month");
  ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
  EXPECT_EQ(received, QStringList{"main:applySettings"});
  EXPECT_EQ(store->values().at("dateCardPriorityProgress"), "month") << "saved before the popup is told";
  EXPECT_EQ(main.get<SettingsManager>().get(Setting::dateCardPriorityProgress), "month");
}

// A popup that cannot take the news: the failure is logged under the change that asked.
TEST(BasicSettings, APopupThatRefusesIsLoggedUnderTheChangeThatAsked) {
  WindowMessenger messenger;
  auto store = std::make_shared<MemoryPreferencesStore>();
  Engine main(Engine::Options{.kind = EngineKind::main, .windowId = "main", .preferences = store, .messenger = &messenger});
  Engine popup(Engine::Options{.kind = EngineKind::almanacPopup, .windowId = "popup-1", .preferences = store,
                               .messenger = &messenger});
  popup.setWindowMessageHandler([](const QString&, const QString&, const Json&, Reply reply) {
    reply(CallResult::failure(QStringLiteral("popup busy")));
  });
  for (const bool forTheme : {false, true}) {
    bool done = false;
    testing::internal::CaptureStdout();
    notifyPopupApplySettings(main, [&] { done = true; }, forTheme);
    const bool finished = waitUntil([&] { return done; });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(finished);
    const std::string expected = forTheme ? "notifyPopupTheme error: popup busy" : "notifyPopupApplySettings error: popup busy";
    EXPECT_NE(out.find(expected), std::string::npos) << out;
  }
}

TEST(SettingsPhoneMenu, PortraitGroupsAndLandscapeSelectsTheFirstEntryOnce) {
  ShellFixture f;
  QWidget window;
  window.resize(390, 800);
  auto* root = new QWidget;
  auto* nav = new OvNavigator(root, &window);
  nav->resize(window.size());
  auto* page = new SettingsPage(f.engine, 0, root);
  page->resize(390, 800);
  window.show();
  ASSERT_TRUE(waitUntil([&] { return page->isPhoneLayout(); }));
  auto* menu = qobject_cast<SettingsPhoneMenu*>(page->phoneMenu());
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(waitUntil([&] { return menu->height() > menu->width(); }));
  EXPECT_FALSE(menu->isLandscape());
  // The last group: "关于软件", and "帮助与反馈" only when the build names the site holding the help.
  const int last = AboutPage::siteAddress().isEmpty() ? 1 : 2;
  EXPECT_EQ(menu->groupSizes(), (QList<int>{12, 1, last}));

  page->resize(600, 380);
  ASSERT_TRUE(waitUntil([&] { return menu->isLandscape() && menu->selectedMenuIndex() == 0; }));
  ASSERT_NE(menu->selectedPage(), nullptr);
  EXPECT_EQ(menu->selectedPage()->accessibleName(), "基础设置");
  menu->go(3);
  EXPECT_EQ(menu->selectedMenuIndex(), 3);
  page->resize(390, 700);
  ASSERT_TRUE(waitUntil([&] { return !menu->isLandscape(); }));
  page->resize(600, 380);
  ASSERT_TRUE(waitUntil([&] { return menu->isLandscape(); }));
  drainEvents(50);
  EXPECT_EQ(menu->selectedMenuIndex(), 3) << "chosen by itself the first time only";

  f.engine.get<RemoteConfigManager>().setConfig(Json{{"ai_enabled", false}});
  SettingsPhoneMenu noAi(f.engine, {});
  noAi.resize(390, 800);
  noAi.show();
  drainEvents();
  EXPECT_EQ(noAi.groupSizes(), (QList<int>{11, 1, last}));
}

// The title "设置" takes the new theme's ink when the theme is switched while
// the page is open, as every other row of the page does.
TEST(SettingsShell, TheTitleFollowsAThemeSwitchedWhileOpen) {
  ShellFixture f;
  auto& themes = f.engine.get<ThemeProvider>();
  themes.setChoice(1, QStringLiteral("default"));
  SettingsPage page(f.engine, 0);
  page.resize(640, 560);
  page.show();
  drainEvents(50);
  QLabel* title = nullptr;
  for (QLabel* label : page.findChildren<QLabel*>())
    if (label->text() == QStringLiteral("设置")) title = label;
  ASSERT_TRUE(title);
  const QColor light = themes.theme().scheme.onSurface;
  EXPECT_EQ(title->palette().color(QPalette::WindowText), light);
  themes.setChoice(2, QStringLiteral("default"));
  drainEvents(50);
  const QColor dark = themes.theme().scheme.onSurface;
  ASSERT_NE(dark, light);
  EXPECT_EQ(title->palette().color(QPalette::WindowText), dark);
  saveScreenshot(&page, QStringLiteral("settings_switched_to_dark"), themes.theme().scheme.surface);
}

// On the shell's card each section's list keeps its own margins: 14 on the right for the
// row lists (the card gives the room elsewhere), the appearance list 4 above and 24 below,
// the hotkeys 8 above and below, the about page 24 at the sides and 20 above and below.
TEST(SettingsShell, EachSectionListKeepsItsMarginsOnTheCard) {
  struct Row {
    const char* section;
    QMargins margins;
  };
  const Row rows[] = {
      {"软件设置", {0, 0, 14, 0}}, {"外观设置", {0, 4, 14, 24}}, {"日历设置", {0, 0, 14, 0}},
      {"待办设置", {0, 0, 14, 0}}, {"便签设置", {0, 0, 14, 0}}, {"追踪设置", {0, 0, 14, 0}},
      {"智能设置", {0, 0, 14, 0}}, {"快捷键", {0, 8, 0, 8}},     {"声音与提醒", {0, 0, 14, 0}},
      {"关于软件", {24, 20, 24, 20}},
  };
  for (const QSize size : {QSize(900, 620), QSize(1024, 768)}) {
    ShellFixture f;
    f.engine.get<RemoteConfigManager>().setConfig(Json{{"ai_enabled", true}});
    const ColorScheme& s = f.engine.get<ThemeProvider>().theme().scheme;
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.section) + " at " + std::to_string(size.width()));
      const int index = int(SettingsPage::sectionNames(true).indexOf(QString::fromUtf8(r.section)));
      ASSERT_GE(index, 0);
      SettingsPage page(f.engine, index);
      page.resize(size);
      page.show();
      drainEvents(60);
      ASSERT_NE(page.currentSection(), nullptr);
      auto* scroll = page.currentSection()->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
      ASSERT_NE(scroll, nullptr);
      ASSERT_NE(scroll->widget(), nullptr);
      ASSERT_NE(scroll->widget()->layout(), nullptr);
      EXPECT_EQ(scroll->widget()->layout()->contentsMargins(), r.margins);
      // The list fills the card: no row is wider than the viewport.
      EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
      const QString name = QStringLiteral("settings_shell_%1_%2").arg(index).arg(size.width());
      if (QByteArray("待办设置 便签设置 关于软件 快捷键").contains(r.section)) saveScreenshot(&page, name, s.surface);
    }
  }
}

// Every section lies on the shell's card without a visible edge: the card, the
// ground around it and the section itself show one colour, so the rows, which
// leave no margin at their left, start 20 from the divider instead of on an edge
// of the card.
TEST(SettingsShell, EverySectionsCardShowsNoEdgeOnItsGround) {
  // What `w` paints itself, without its children, over nothing.
  const auto ownPaint = [](QWidget* w) {
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
  };
  for (bool dark : {false, true}) {
    ShellFixture f;
    f.engine.get<RemoteConfigManager>().setConfig(Json{{"ai_enabled", true}});
    f.engine.get<ThemeProvider>().setChoice(dark ? 2 : 1, QStringLiteral("default"));
    const ColorScheme& s = f.engine.get<ThemeProvider>().theme().scheme;
    const QStringList names = SettingsPage::sectionNames(true);
    for (int index = 0; index < names.size(); ++index) {
      SCOPED_TRACE(QString(names[index] + (dark ? QStringLiteral(" dark") : QStringLiteral(" light"))).toStdString());
      SettingsPage page(f.engine, index);
      page.resize(900, 620);
      page.show();
      drainEvents(60);
      auto* card = page.findChild<QWidget*>(QStringLiteral("settings_card"));
      ASSERT_NE(card, nullptr);
      ASSERT_NE(page.currentSection(), nullptr);
      const QRect c(card->mapTo(&page, QPoint()), card->size());
      EXPECT_EQ(c.left(), 181 + 20);
      const QImage shot = page.grab().toImage();
      const qreal dpr = shot.devicePixelRatio();
      const auto at = [&](int x, int y) { return shot.pixelColor(qRound(x * dpr), qRound(y * dpr)); };
      // The ground left of, above and below the card...
      const QColor ground = at(c.left() - 10, c.center().y());
      EXPECT_EQ(at(c.center().x(), c.top() - 10), ground);
      EXPECT_EQ(at(c.center().x(), c.bottom() + 10), ground);
      // ...is the card's own fill, the surface colour...
      const QImage cardFill = ownPaint(card);
      EXPECT_EQ(cardFill.pixelColor(cardFill.rect().center()), ground);
      EXPECT_EQ(ground, s.surface);
      // ...and the section lets the card show through (or paints the same colour).
      const QImage sectionFill = ownPaint(page.currentSection());
      const QColor own = sectionFill.pixelColor(sectionFill.rect().center());
      EXPECT_TRUE(own.alpha() == 0 || own == ground) << own.name(QColor::HexArgb).toStdString();
      if (index == 3 || index == 11)
        saveScreenshot(&page, QStringLiteral("settings_shell_ground_%1%2").arg(index).arg(dark ? "_dark" : ""), s.surface);
    }
  }
}

TEST(SettingsShell, Screenshots) {
  for (bool dark : {false, true}) {
    ShellFixture f;
    f.engine.get<ThemeProvider>().setChoice(dark ? 2 : 1, QStringLiteral("default"));
    const ColorScheme& s = f.engine.get<ThemeProvider>().theme().scheme;
    const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
    {
      SettingsPage page(f.engine, 0);
      page.resize(640, 560);
      page.show();
      drainEvents(80);
      saveScreenshot(&page, QStringLiteral("settings_basic") + suffix, s.surface);
    }
    {
      QWidget window;
      window.resize(390, 760);
      auto* root = new QWidget;
      auto* nav = new OvNavigator(root, &window);
      nav->resize(window.size());
      auto* page = new SettingsPage(f.engine, 0, root);
      page->resize(window.size());
      window.show();
      drainEvents(80);
      saveScreenshot(page, QStringLiteral("settings_phone_portrait") + suffix, s.surface);
      page->resize(620, 380);
      window.resize(620, 380);
      drainEvents(120);
      saveScreenshot(page, QStringLiteral("settings_phone_landscape") + suffix, s.surface);
    }
  }
}

}  // namespace
