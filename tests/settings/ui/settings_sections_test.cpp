#include "app/shell_test_support.h"
#include "app/theme/theme_provider.h"
#include "calendar/event/calendar_account.h"
#include "accounts/calendar_account_manager.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/ui_test_support.h"
#include "remote_config/remote_config_manager.h"
#include "settings/settings_manager.h"
#include "settings/ui/ai_settings_widget.h"
#include "settings/ui/automation_settings_widget.h"
#include "settings/ui/default_calendar_picker.h"
#include "settings/ui/hotkey_settings_widget.h"
#include "settings/ui/nav_tab_settings_page.h"
#include "settings/ui/note_settings_widget.h"
#include "settings/ui/notification_settings_widget.h"
#include "settings/ui/record_settings_widget.h"
#include "common/ui/setting_rows.h"
#include "settings/ui/settings_page.h"
#include "settings/ui/todo_settings_widget.h"
#include "picker/ui/tag_item_grid.h"
#include "support/screenshots.h"
#include "support/event_loop.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_completion_sound.h"
#include "settings/global_hotkeys.h"
#include "wiring/calendar_accounts_install.h"

#include <QTest>
#include <QLabel>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QString subtitleOf(QWidget* row) {
  auto* tile = qobject_cast<SettingOptionTile*>(row);
  return tile ? tile->subtitle() : QString();
}

// ---- Notes and records ----------------------------------------------------------------------------

TEST(NoteRecordSettings, ChoicesAreStoredWithTheDebouncedSaveAndNoNotice) {
  ShellFixture f;
  auto& s = f.engine.get<SettingsManager>();
  NoteSettingsWidget notes(f.engine, false);
  EXPECT_EQ(notes.rowTitles(), (QStringList{"显示模式", "排序方式", "卡片预览行数"}));
  const qint64 revision = s.settingsRevision;
  notes.chooseSortMode("title");
  notes.choosePreviewLines(3);
  notes.chooseDisplayMode("grid");
  EXPECT_EQ(s.get(Setting::noteSortMode), "title");
  EXPECT_EQ(s.get(Setting::notePreviewLines), 3);
  EXPECT_EQ(s.get(Setting::noteDisplayMode), "grid");
  EXPECT_EQ(s.settingsRevision, revision) << "the lists read these when they next build";
  EXPECT_TRUE(s.hasPendingSave());
  EXPECT_EQ(NoteSettingsWidget::sortModeLabel("title"), "标题字母");
  EXPECT_EQ(NoteSettingsWidget::sortModeLabel("size"), "最近编辑") << "an unknown order reads as the default";

  RecordSettingsWidget records(f.engine, true);
  EXPECT_EQ(records.rowTitles(), (QStringList{"显示模式", "默认图表类型"}));
  records.chooseDisplayMode("grid");
  records.chooseChartType("bar");
  EXPECT_EQ(s.get(Setting::recordDisplayMode), "grid") << "the same title writes the record setting here";
  EXPECT_EQ(s.get(Setting::noteDisplayMode), "grid");
  EXPECT_EQ(s.get(Setting::recordDefaultChartType), "bar");
  EXPECT_TRUE(waitUntil([&] { return f.store->getString("recordDefaultChartType") == QStringLiteral("bar"); }));
}

// ---- To-dos -----------------------------------------------------------------------------------------

TEST(TodoSettings, LabelsOfStoredValues) {
  struct Case {
    const char* value;
    const char* priority;
    const char* lines;
    const char* sound;
  };
  const Case cases[] = {
      {"__last__", "上次使用", "完整", "叮"}, {"0", "无", "完整", "叮"},        {"1", "低", "单行", "叮"},
      {"2", "中", "两行", "叮"},              {"3", "高", "完整", "叮"},        {"success", "上次使用", "完整", "成功"},
      {"none", "上次使用", "完整", "叮"},     {"notification", "上次使用", "完整", "通知"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TodoSettingsWidget::_priorityLabel(c.value), QString::fromUtf8(c.priority)) << c.value;
    EXPECT_EQ(TodoSettingsWidget::titleLinesLabel(c.value), QString::fromUtf8(c.lines)) << c.value;
    EXPECT_EQ(TodoSettingsWidget::soundLabel(c.value), QString::fromUtf8(c.sound)) << c.value;
  }
  EXPECT_EQ(TodoSettingsWidget::_priorityIconColor("3"), QColor(0xFFF44336));
  EXPECT_EQ(TodoSettingsWidget::_priorityIconColor("__last__"), QColor(0xFF9E9E9E));
  EXPECT_EQ(TodoSettingsWidget::decodeTagIds(R"(["a","b"])"), (QStringList{"a", "b"}));
  EXPECT_TRUE(TodoSettingsWidget::decodeTagIds("not json").isEmpty());
  EXPECT_TRUE(TodoSettingsWidget::decodeTagIds(R"(["a",1])").isEmpty()) << "only a list of texts counts";
  EXPECT_TRUE(TodoSettingsWidget::decodeTagIds("default").isEmpty());
}

TEST(TodoSettings, TagPanelStaysInsideTheWindow) {
  struct Case {
    QSize window;
    QPoint tap;
    QPoint expected;
  };
  const Case cases[] = {
      {{1000, 700}, {100, 100}, {100, 100}},
      {{1000, 700}, {900, 100}, {712, 100}},  // x = W - 100 → W - 288
      {{290, 700}, {200, 100}, {8, 100}},     // narrower than 296: 8
      {{1000, 700}, {100, 500}, {100, 368}},  // y + 320 > H - 8 → H - 332
      {{1000, 300}, {100, 100}, {100, 0}},    // lower than 332: 0
  };
  for (const auto& c : cases)
    EXPECT_EQ(TodoSettingsWidget::tagsPanelPosition(c.window, c.tap), c.expected) << c.tap.x() << "," << c.tap.y();
}

struct TodoSectionFixture : ShellFixture {
  explicit TodoSectionFixture(Json stored = Json::object()) : ShellFixture(std::move(stored)) {
    engine.get<SettingsManager>().loadFromPrefs();
    bool ready = false;
    engine.get<TodoAccountManager>().init([&](const QString&) { ready = true; });
    EXPECT_TRUE(waitUntil([&] { return ready; }));
    engine.get<TodoCompletionSound>().setAssetPlayer([this](const QString& asset, std::function<void(const QString&)> done) {
      played << asset;
      if (done) done({});
    });
  }
  QString addTag(const QString& name) {
    std::optional<TodoTag> stored;
    bool answered = false;
    TodoTag tag;
    tag.id = name.toLower();
    tag.name = name;
    engine.get<TodoTagManager>().addTag(tag, false, [&](std::optional<TodoTag> t, QString) {
      stored = std::move(t);
      answered = true;
    });
    EXPECT_TRUE(waitUntil([&] { return answered; }));
    return stored ? stored->id : QString();
  }
  QStringList played;
};

TEST(TodoSettings, AnOlderListSwitchOffShowsTheInboxWithItsDot) {
  TodoSectionFixture f(Json{{"rememberFormList", false}});
  TodoSettingsWidget section(f.engine, false);
  EXPECT_EQ(f.engine.get<SettingsManager>().get(Setting::formListMode), "inbox");
  auto* picker = section.row("待办清单")->findChild<OvPickerButton*>();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->label(), "收集箱");
  EXPECT_TRUE(section._listColor("inbox").has_value());
  section.chooseList("__last__");
  EXPECT_EQ(f.engine.get<SettingsManager>().get(Setting::formListMode), "__last__");
  EXPECT_FALSE(section._listColor("__last__").has_value());
  EXPECT_EQ(section._listLabel("gone"), "默认清单");
  EXPECT_FALSE(section._listColor("gone").has_value());
}

TEST(TodoSettings, TagPanelTogglesAndStoresCompactJson) {
  TodoSectionFixture f(Json{{"formTagsMode", R"(["x"])"}});
  const QString a = f.addTag("Alpha");
  const QString b = f.addTag("Beta");
  QWidget window;
  window.resize(900, 700);
  auto* section = new TodoSettingsWidget(f.engine, false, &window);
  section->resize(window.size());
  window.show();
  auto& s = f.engine.get<SettingsManager>();
  EXPECT_EQ(section->_tagsLabel(s.get(Setting::formTagsMode)), "x") << "a missing tag shows its id";

  section->_showTagsPickerOverlay({850, 600});
  TagsPickerOverlayWidget* panel = section->tagsOverlay();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->pos(), QPoint(900 - 288, 700 - 332));
  EXPECT_EQ(panel->selected(), QStringList{"x"});
  panel->toggle(a);
  EXPECT_EQ(s.get(Setting::formTagsMode), QStringLiteral(R"(["x","%1"])").arg(a));
  panel->toggle("x");
  panel->toggle(b);
  EXPECT_EQ(s.get(Setting::formTagsMode), QStringLiteral(R"(["%1","%2"])").arg(a, b));
  EXPECT_EQ(section->_tagsLabel(s.get(Setting::formTagsMode)), "Alpha, Beta");
  panel->toggle(a);
  panel->toggle(b);
  EXPECT_EQ(s.get(Setting::formTagsMode), "default") << "an empty selection is never an empty array";
  EXPECT_EQ(section->_tagsLabel(s.get(Setting::formTagsMode)), "不保留");
  EXPECT_TRUE(s.hasPendingSave());
  ASSERT_NE(section->tagsOverlay(), nullptr) << "the panel stays open while tags are toggled";
  section->tagsOverlay()->selectLastUsed();
  EXPECT_EQ(s.get(Setting::formTagsMode), "__last__");
  drainEvents();
  EXPECT_EQ(section->tagsOverlay(), nullptr);

  // With "上次使用" in force, a toggled tag clears it and stands alone.
  section->_showTagsPickerOverlay({10, 10});
  ASSERT_NE(section->tagsOverlay(), nullptr);
  EXPECT_TRUE(section->tagsOverlay()->isLastUsed());
  section->tagsOverlay()->toggle(b);
  EXPECT_FALSE(section->tagsOverlay()->isLastUsed());
  EXPECT_EQ(s.get(Setting::formTagsMode), QStringLiteral(R"(["%1"])").arg(b));
}

// Between "上次使用" and the tags a thin line is drawn, 10 in from either side
// (the 8-high gap was left empty), and a press on "上次使用" spreads a splash
// (it had none).
TEST(TodoSettings, TheTagPanelDrawsItsDividerAndSplashesItsFirstRow) {
  TodoSectionFixture f;
  f.addTag("Alpha");
  QWidget window;
  window.resize(900, 700);
  auto* section = new TodoSettingsWidget(f.engine, false, &window);
  section->resize(window.size());
  window.show();
  section->_showTagsPickerOverlay({100, 100});
  TagsPickerOverlayWidget* panel = section->tagsOverlay();
  ASSERT_NE(panel, nullptr);
  drainEvents(30);
  auto* divider = panel->findChild<QWidget*>(QStringLiteral("todo_tags_divider"));
  ASSERT_NE(divider, nullptr);
  EXPECT_EQ(divider->height(), 8);
  const QImage line = panel->grab(QRect(divider->mapTo(panel, QPoint(0, 0)), divider->size())).toImage();
  const auto px = [](const QImage& image, QPointF p) { return image.pixelColor((p * image.devicePixelRatio()).toPoint()); };
  const QColor edge = px(line, QPointF(4, 4)), middle = px(line, QPointF(divider->width() / 2.0, 4));
  EXPECT_NE(middle, edge) << "the line is drawn";
  EXPECT_EQ(px(line, QPointF(4, 4)), px(line, QPointF(4, 1))) << "not within 10 of the side";

  f.engine.get<ThemeProvider>().setAnimationsEnabled(true);
  auto* first = panel->findChild<QWidget*>(QStringLiteral("todo_tags_last_used"));
  ASSERT_NE(first, nullptr);
  const QPoint at(first->width() / 3, first->height() / 2);
  const QColor before = px(first->grab().toImage(), at);
  QTest::mousePress(first, Qt::LeftButton, {}, at);
  drainEvents(120);
  EXPECT_NE(px(first->grab().toImage(), at), before) << "a splash under the press";
  QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(-5, -5));  // off the row: no tap
  EXPECT_NE(section->tagsOverlay(), nullptr);
}

// The tag panel is used by the keys: opened from the tags button, its first
// row has the keys; Tab walks its rows and stays inside it, the arrows move
// along the tags, Space toggles one, and Escape closes it and gives the keys
// back to the button.
TEST(TodoSettings, TheTagPanelIsUsedByTheKeysAndEscapeClosesIt) {
  TodoSectionFixture f;
  const QString a = f.addTag("Alpha");
  const QString b = f.addTag("Beta");
  QWidget window;
  window.resize(900, 700);
  auto* section = new TodoSettingsWidget(f.engine, false, &window);
  section->resize(window.size());
  window.show();
  window.activateWindow();
  drainEvents(10);
  auto& s = f.engine.get<SettingsManager>();
  const auto focusedName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
  auto* button = section->findChild<QWidget*>("todo_tags_button");
  ASSERT_TRUE(button);
  button->setFocus(Qt::TabFocusReason);
  QTest::keyClick(button, Qt::Key_Space);
  ASSERT_NE(section->tagsOverlay(), nullptr) << "Space opens the panel";
  EXPECT_EQ(focusedName(), "todo_tags_last_used");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  auto* grid = section->tagsOverlay()->findChild<TagItemGrid*>();
  ASSERT_TRUE(grid);
  EXPECT_EQ(QApplication::focusWidget(), grid);
  QTest::keyClick(grid, Qt::Key_Right);
  EXPECT_EQ(grid->currentIndex(), 1);
  QTest::keyClick(grid, Qt::Key_Space);
  EXPECT_EQ(s.get(Setting::formTagsMode), QStringLiteral(R"(["%1"])").arg(b));
  QTest::keyClick(grid, Qt::Key_Left);
  QTest::keyClick(grid, Qt::Key_Return);
  EXPECT_EQ(s.get(Setting::formTagsMode), QStringLiteral(R"(["%1","%2"])").arg(b, a));
  QTest::keyClick(grid, Qt::Key_Tab);
  EXPECT_EQ(focusedName(), "todo_tags_last_used") << "Tab stays inside the panel";
  saveScreenshot(window.grab(), QStringLiteral("settings/todo_tags_panel_keys"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  drainEvents();
  EXPECT_EQ(section->tagsOverlay(), nullptr) << "Escape closes the panel";
  EXPECT_EQ(focusedName(), "todo_tags_button") << "and the keys are back on the button";
  EXPECT_EQ(s.get(Setting::formTagsMode), QStringLiteral(R"(["%1","%2"])").arg(b, a)) << "what was toggled stays";
}

TEST(TodoSettings, SoundsPlayOnTheWayOnAndForEverySampleAndTitleLinesNotify) {
  TodoSectionFixture f;
  auto& s = f.engine.get<SettingsManager>();
  TodoSettingsWidget section(f.engine, true);
  section.setCompletionSound(false);
  EXPECT_TRUE(f.played.isEmpty());
  section.chooseSound("success");
  EXPECT_EQ(f.played.size(), 1) << "a sample plays although the sound is off";
  section.setCompletionSound(true);
  EXPECT_EQ(f.played.size(), 2);
  const qint64 revision = s.settingsRevision;
  section.chooseTitleLines("1");
  EXPECT_EQ(s.settingsRevision, revision + 1);
  section.choosePriority("3");
  EXPECT_EQ(s.get(Setting::formPriorityMode), "3");
  EXPECT_EQ(s.settingsRevision, revision + 1) << "the defaults are read when a to-do is made";
}

// ---- AI and automation -----------------------------------------------------------------------------

// The date rows are saved (debounced) like every other row: a process that ends without
// the save at quit keeps them.
TEST(AISettings, DateRowsAreSavedAndTheSecondFollowsTheFirst) {
  ShellFixture f;
  auto& s = f.engine.get<SettingsManager>();
  AISettingsWidget section(f.engine, false);
  EXPECT_EQ(section.rowTitles(), (QStringList{"智能识别输入的日期", "移除文本中的日期", "自动监听截屏", "自动监听剪贴板",
                                              "启用 MCP 工具", "启用命令行工具 (CLI)", "CLI/MCP 默认日历分类"}));
  section.setStripDateFromTitle(false);
  section.setSmartDateParse(false);
  EXPECT_FALSE(section.rowTitles().contains("移除文本中的日期"));
  EXPECT_TRUE(s.hasPendingSave());
  EXPECT_TRUE(waitUntil([&] { return f.store->getBool("aiSmartDateParseEnabled") == false; }));
  section.setSmartDateParse(true);
  auto* strip = qobject_cast<SettingSwitchTile*>(section.row("移除文本中的日期"));
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->control()->value(), false) << "its earlier value comes back";
}

// A switch whose row is built anew on its change slides its thumb over, in every
// row of the section (the row that appears or goes with it included).
TEST(AISettings, ASwitchSlidesOverWhenItsRowIsBuiltAnew) {
  ShellFixture f;
  f.engine.get<ThemeProvider>().setAnimationsEnabled(true);
  f.engine.get<SettingsManager>().set(Setting::autoWatchScreenshot, false);
  AISettingsWidget section(f.engine, false);
  section.resize(640, 700);
  section.show();
  drainEvents(20);
  for (const char* title : {"自动监听截屏", "智能识别输入的日期"}) {
    auto* row = qobject_cast<SettingSwitchTile*>(section.row(QString::fromUtf8(title)));
    ASSERT_NE(row, nullptr) << title;
    const bool before = row->control()->value().value_or(false);
    QTest::mouseClick(row->control(), Qt::LeftButton);
    drainEvents(2);
    auto* built = qobject_cast<SettingSwitchTile*>(section.row(QString::fromUtf8(title)));
    ASSERT_NE(built, nullptr) << title;
    ASSERT_NE(built, row) << "the section builds its rows anew";
    EXPECT_EQ(built->control()->value(), !before) << title;
    EXPECT_TRUE(built->control()->isAnimating()) << title << ": the thumb slides over, it does not jump";
    EXPECT_DOUBLE_EQ(built->control()->position(), before ? 1.0 : 0.0) << title << ": from where the old thumb was drawn";
    EXPECT_TRUE(waitUntil([&] {
      const double at = built->control()->position();
      return at > 0.0 && at < 1.0;
    })) << title << ": it passes through the middle";
    EXPECT_TRUE(waitUntil([&] { return !built->control()->isAnimating(); }));
    EXPECT_DOUBLE_EQ(built->control()->position(), before ? 0.0 : 1.0) << title;
  }
}

// The watchers of the assistant panel show their settings and are stored within the debounce.
TEST(AISettings, TheWatcherRowsAreStoredWithinTheDebounce) {
  ShellFixture f;
  auto& s = f.engine.get<SettingsManager>();
  s.set(Setting::autoWatchScreenshot, false);
  s.set(Setting::autoWatchClipboard, false);
  AISettingsWidget section(f.engine, false);
  for (const char* title : {"自动监听截屏", "自动监听剪贴板"}) {
    auto* row = qobject_cast<SettingSwitchTile*>(section.row(QString::fromUtf8(title)));
    ASSERT_NE(row, nullptr) << title;
    EXPECT_EQ(row->control()->value(), false) << title;
  }
  section.setAutoWatchScreenshot(true);
  EXPECT_TRUE(s.get(Setting::autoWatchScreenshot));
  EXPECT_TRUE(s.hasPendingSave());
  EXPECT_TRUE(waitUntil([&] { return f.store->getBool("autoWatchScreenshot") == true; }));
  section.setAutoWatchClipboard(true);
  EXPECT_TRUE(waitUntil([&] { return f.store->getBool("autoWatchClipboard") == true; }));
  section.setAutoWatchScreenshot(false);
  EXPECT_TRUE(waitUntil([&] { return f.store->getBool("autoWatchScreenshot") == false; }));
  auto* clipboard = qobject_cast<SettingSwitchTile*>(section.row(QString::fromUtf8("自动监听剪贴板")));
  ASSERT_NE(clipboard, nullptr);
  EXPECT_EQ(clipboard->control()->value(), true);
}

TEST(AutomationSettings, SwitchesNotifyAndTheDefaultCalendarWarnsOnlyOfAStoredChoice) {
  ShellFixture f;
  auto& s = f.engine.get<SettingsManager>();
  s.loadFromPrefs();
  installCalendarAccountPorts(f.engine);
  auto& accounts = f.engine.get<CalendarAccountManager>();
  accounts.setAccounts(CalendarAccountManager::builtInAccounts());
  AutomationSettingsWidget block(f.engine);
  const qint64 revision = s.settingsRevision;
  block.setMcpEnabled(true);
  EXPECT_TRUE(s.get(Setting::enableMcpTools));
  EXPECT_EQ(s.settingsRevision, revision + 1);
  block.setCliEnabled(true);
  EXPECT_TRUE(s.get(Setting::enableCliTools));

  ASSERT_NE(accounts.getCategory("default_category_none"), nullptr);
  EXPECT_FALSE(block.defaultCategoryStale());
  EXPECT_EQ(block.currentCategoryId(), "default_category_none");
  EXPECT_FALSE(s.get(Setting::defaultAIGenCategoryId).has_value()) << "nothing is stored until the user picks";

  s.set(Setting::defaultAIGenCategoryId, QStringLiteral("deleted"));
  AutomationSettingsWidget stale(f.engine);
  EXPECT_TRUE(stale.defaultCategoryStale());
  EXPECT_EQ(subtitleOf(stale.row("CLI/MCP 默认日历分类")), "原分类已失效，请重新选择；自动创建日程将报错");
  EXPECT_FALSE(stale.currentCategoryId().isEmpty()) << "the picker shows the first writable calendar";

  // Nothing stored and the default calendar read-only: no choice of the user's has gone
  // stale, so the normal subtitle, and the picker shows the first writable calendar.
  s.set(Setting::defaultAIGenCategoryId, std::nullopt);
  SharedList<CalendarAccount> list = accounts.accounts();
  for (auto& account : list)
    for (auto& c : account.calendars)
      if (c.id == u"default_category_none") c.isWritable = false;
  accounts.setAccounts(list);
  AutomationSettingsWidget readOnly(f.engine);
  EXPECT_FALSE(readOnly.defaultCategoryStale());
  EXPECT_EQ(subtitleOf(readOnly.row("CLI/MCP 默认日历分类")), "通过 CLI 或 MCP 新建日程时使用；仅显示可写入的日历");
  EXPECT_NE(readOnly.currentCategoryId(), "default_category_none");
  EXPECT_FALSE(readOnly.currentCategoryId().isEmpty());
  // A stored id turned read-only is stale.
  s.set(Setting::defaultAIGenCategoryId, QStringLiteral("default_category_none"));
  AutomationSettingsWidget storedReadOnly(f.engine);
  EXPECT_TRUE(storedReadOnly.defaultCategoryStale());
  s.set(Setting::defaultAIGenCategoryId, std::nullopt);

  stale.chooseCategory(readOnly.currentCategoryId());
  EXPECT_EQ(s.get(Setting::defaultAIGenCategoryId), readOnly.currentCategoryId());
  EXPECT_TRUE(s.hasPendingSave());

  for (auto& account : list)
    for (auto& c : account.calendars) c.isWritable = false;
  accounts.setAccounts(list);
  AutomationSettingsWidget none(f.engine);
  EXPECT_NE(none.row("CLI/MCP 默认日历分类")->findChild<QLabel*>(), nullptr);
  // No writable calendar anywhere: "暂无可用分类", and the stale subtitle only for the stored choice.
  EXPECT_TRUE(none.defaultCategoryStale());
  bool found = false;
  for (auto* l : none.row("CLI/MCP 默认日历分类")->findChildren<QLabel*>()) found |= l->text() == u"暂无可用分类";
  EXPECT_TRUE(found);
}

// The quick-start line is pasted into a shell: a prefix holding a space (or a
// quote) is quoted, and the pasted line runs the program with "--help".
TEST(AutomationSettings, TheQuickStartCommandRunsFromAPrefixWithASpace) {
  const struct {
    const char* program;
    const char* command;
  } cases[] = {
      {"/usr/local/bin/tavuri-cli", "/usr/local/bin/tavuri-cli --help"},
      {"/opt/My Apps/bin/tavuri-cli", "'/opt/My Apps/bin/tavuri-cli' --help"},
      {"/home/li's/bin/tavuri-cli", "'/home/li'\\''s/bin/tavuri-cli' --help"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AutomationSettingsWidget::cliQuickStartCommand(QString::fromUtf8(c.program)), QString::fromUtf8(c.command))
        << c.program;

  QTemporaryDir dir;
  for (const QString& folder : {QStringLiteral("My Apps"), QStringLiteral("it's $HOME"), QStringLiteral("plain")}) {
    const QString program = dir.path() + u'/' + folder + QStringLiteral("/tavuri-cli");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(program).path()));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho \"ran $1\"\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), AutomationSettingsWidget::cliQuickStartCommand(program)});
    ASSERT_TRUE(shell.waitForFinished(20000));
    EXPECT_EQ(shell.exitCode(), 0) << folder.toStdString() << shell.readAllStandardError().toStdString();
    EXPECT_EQ(shell.readAllStandardOutput().trimmed(), QByteArray("ran --help")) << folder.toStdString();
  }
}

// ---- Hotkeys ---------------------------------------------------------------------------------------

HotKey combo(int usage, QList<HotKeyModifier> modifiers) { return HotKey::make(PhysicalKey::keyboard(usage), modifiers); }

TEST(HotkeySettings, FormatAndAcceptance) {
  using M = HotKeyModifier;
  struct Case {
    HotKey key;
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      // The desktop's words, not another system's symbols ("^⌥W").
      {combo(hid::letter('W'), {M::control, M::alt}), "Ctrl+Alt+W", true},
      {combo(hid::letter('W'), {M::alt, M::control}), "Ctrl+Alt+W", true},  // one order whatever the recording
      {combo(0x2C, {M::meta, M::shift}), "Shift+Super+Space", true},
      {combo(0x3E, {M::control, M::alt}), "Ctrl+Alt+F5", true},
      {combo(0x2A, {M::control}), "Ctrl+Backspace", true},
      {combo(0x4C, {M::control}), "Ctrl+Del", true},  // forward Delete
      {combo(0x39, {M::alt}), "Alt+CapsLock", false},  // Caps Lock counts as a modifier
      {combo(0x52, {M::control, M::shift}), "Ctrl+Shift+Up", true},
      {combo(hid::letter('A'), {}), "A", false},  // no modifier
      {combo(0xE1, {M::shift}), "Shift+Shift", false},  // a modifier alone
      {combo(0x46, {M::control}), "Ctrl+Unknown", false},  // Print Screen: not in the table
      {HotKey::make(PhysicalKey{std::nullopt, 'q'}, {M::control}), "Ctrl+Q", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HotKeyInput::formatHotKey(c.key), QString::fromUtf8(c.text)) << c.text;
    EXPECT_EQ(HotKeyInput::accepts(c.key), c.accepted) << c.text;
  }
  EXPECT_EQ(HotKeyInput::formatHotKey(std::nullopt), std::nullopt);
}

// A desktop that refuses one combination, as when another program holds it.
class RefusingHotkeys final : public SystemHotkeys {
 public:
  Result registerHotKey(const HotKey& hotKey, Handler) override {
    if (hotKey.key.usageCode == 0x00070000 + hid::letter('K')) return {false, QStringLiteral("已被其他程序占用")};
    return {};
  }
  Result unregisterHotKey(const HotKey&) override { return {}; }
  void unregisterAll() override {}
};

TEST(HotkeySettings, RecordingRefusalDuplicatesAndClearing) {
  ShellFixture f;
  auto& s = f.engine.get<SettingsManager>();
  f.engine.get<GlobalHotkeys>().setSystemHotkeys(std::make_unique<RefusingHotkeys>());
  f.engine.get<GlobalHotkeys>().setShowMainWindowHotkey(SettingsManager::defaultShowMainWindowHotkey());
  QWidget window;
  window.resize(640, 560);
  auto* section = new HotkeySettingsWidget(f.engine, &window);
  section->resize(window.size());
  window.show();
  using M = HotKeyModifier;

  // Keys typed into the field: a letter alone and a modifier alone keep recording.
  auto* input = section->row("打开主窗口")->findChild<HotKeyInput*>();
  ASSERT_NE(input, nullptr);
  // By the keys: Tab reaches the field, Space starts the recording as a click does,
  // Escape ends it and keeps the combination it had.
  EXPECT_TRUE(input->focusPolicy() & Qt::TabFocus);
  const auto kept = HotKeyInput::formatHotKey(s.showMainWindowHotkey());
  QTest::keyClick(input, Qt::Key_Space);
  EXPECT_TRUE(input->isRecording());
  QTest::keyClick(input, Qt::Key_Escape);
  EXPECT_FALSE(input->isRecording());
  EXPECT_EQ(HotKeyInput::formatHotKey(s.showMainWindowHotkey()), kept);
  input->startRecording();
  QTest::keyClick(input, Qt::Key_J);
  EXPECT_TRUE(input->isRecording());
  QTest::keyClick(input, Qt::Key_Control, Qt::ControlModifier);
  EXPECT_TRUE(input->isRecording());
  QTest::keyClick(input, Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
  drainEvents();
  EXPECT_EQ(HotKeyInput::formatHotKey(s.showMainWindowHotkey()), "Ctrl+Shift+J");

  // The desktop refuses Ctrl+Alt+K: the previous combination stays, registered, and the user is told.
  section->record(AppHotkey::showMainWindow, combo(hid::letter('K'), {M::control, M::alt}));
  EXPECT_EQ(HotKeyInput::formatHotKey(s.showMainWindowHotkey()), "Ctrl+Shift+J");
  EXPECT_EQ(f.engine.get<GlobalHotkeys>().hotkeyStatus(AppHotkey::showMainWindow).state, HotkeyStatus::State::registered);
  EXPECT_TRUE(f.engine.get<AdaptiveOperationFeedback>().currentMessage().contains("已被其他程序占用"));

  // Another row's combination is refused with a message and changes nothing.
  f.engine.get<GlobalHotkeys>().setOpenPopupCalendarHotkey(SettingsManager::defaultOpenPopupCalendarHotkey());
  section->record(AppHotkey::openPopupCalendar, combo(hid::letter('J'), {M::shift, M::control}));
  EXPECT_EQ(HotKeyInput::formatHotKey(s.openPopupCalendarHotkey()), "Ctrl+Alt+X");
  EXPECT_TRUE(f.engine.get<AdaptiveOperationFeedback>().currentMessage().contains("打开主窗口"));

  // The clear button: 20 across, 4 from the field's right end, a close mark of 12 (it was a text glyph).
  auto* clearButton = section->row("打开主窗口")->findChild<QToolButton*>("hotkey_clear");
  ASSERT_NE(clearButton, nullptr);
  EXPECT_EQ(clearButton->geometry(), QRect(160 - 4 - 20, 8, 20, 20));
  EXPECT_TRUE(clearButton->text().isEmpty());
  EXPECT_FALSE(clearButton->icon().isNull());
  EXPECT_EQ(clearButton->iconSize(), QSize(12, 12));
  EXPECT_EQ(clearButton->accessibleName(), "清除");
  // Clearing a window row shows "点击设置" and takes the clear button away.
  section->clear(AppHotkey::showMainWindow);
  drainEvents();
  EXPECT_FALSE(s.showMainWindowHotkey().has_value());
  EXPECT_EQ(section->row("打开主窗口")->findChild<QToolButton*>("hotkey_clear"), nullptr);
  // Clearing an assistant row switches it off; recording again shows it at once.
  section->clear(AppHotkey::screenCapture);
  EXPECT_FALSE(s.get(Setting::screenCaptureHotkeyEnabled));
  EXPECT_EQ(section->shownHotKey(AppHotkey::screenCapture), std::nullopt);
  section->record(AppHotkey::screenCapture, combo(hid::letter('P'), {M::control, M::shift}));
  EXPECT_TRUE(s.get(Setting::screenCaptureHotkeyEnabled));
  EXPECT_EQ(HotKeyInput::formatHotKey(section->shownHotKey(AppHotkey::screenCapture)), "Ctrl+Shift+P");
}

TEST(HotkeySettings, AssistantGroupOnlyWithTheAssistantAndUnavailableDesktopsSayWhy) {
  for (bool ai : {true, false}) {
    ShellFixture f;
    f.engine.get<RemoteConfigManager>().setConfig(Json{{"ai_enabled", ai}});
    f.engine.get<GlobalHotkeys>().setShowMainWindowHotkey(SettingsManager::defaultShowMainWindowHotkey());
    HotkeySettingsWidget section(f.engine);
    QStringList expected = {"打开主窗口", "打开托盘日历"};
    if (ai) expected << "截图快捷键" << "语音输入快捷键" << "文字选择快捷键";
    EXPECT_EQ(section.rowTitles(), expected);
    auto* status = section.row("打开主窗口")->findChild<QLabel*>("hotkey_status");
    ASSERT_NE(status, nullptr) << "the fixture's desktop has no system hotkeys";
    EXPECT_EQ(status->text(), "tests");
  }
}

// ---- Default reminders -----------------------------------------------------------------------------

TEST(NotificationDefaults, ReminderLabels) {
  const std::pair<const char*, const char*> timed[] = {
      {"__last__", "上次使用"}, {"default", "默认"},     {"none", "不提醒"},   {"0", "准点提醒"}, {"90", "90 分钟前"},
      {"120", "2 小时前"},      {"1440", "24 小时前"}, {"", "上次使用"},    {"x", "上次使用"}, {"45", "45 分钟前"}};
  for (const auto& [mode, label] : timed)
    EXPECT_EQ(NotificationSettingsWidget::_reminderLabel(mode), QString::fromUtf8(label)) << mode;
  const std::pair<const char*, const char*> allDay[] = {{"__last__", "上次使用"}, {"none", "不提醒"},
                                                        {"same_day", "当天"},     {"14d", "提前 14 天"},
                                                        {"default", "上次使用"},  {"2d", "提前 2 天"}};
  for (const auto& [mode, label] : allDay)
    EXPECT_EQ(NotificationSettingsWidget::_allDayReminderLabel(mode), QString::fromUtf8(label)) << mode;
  EXPECT_EQ(NotificationSettingsWidget::hourLabel(9), "09:00");
  EXPECT_EQ(NotificationSettingsWidget::hourLabel(11), "11:00");
}

TEST(NotificationDefaults, ModesAreStoredAndNoneHidesTheHour) {
  ShellFixture f(Json{{"allDayReminderHour", 11}});
  auto& s = f.engine.get<SettingsManager>();
  s.loadFromPrefs();
  NotificationSettingsWidget section(f.engine);
  auto hourPicker = [&] { return section.defaultRemindersCard()->findChild<OvPickerButton*>("all_day_hour_picker"); };
  ASSERT_NE(hourPicker(), nullptr);
  EXPECT_EQ(hourPicker()->label(), "11:00") << "an hour outside the options still shows";
  section.chooseReminderMode("15");
  EXPECT_EQ(s.get(Setting::formReminderMode), "15");
  section.chooseAllDayReminderMode("none");
  drainEvents();
  EXPECT_EQ(s.get(Setting::formReminderModeAllDay), "none");
  EXPECT_EQ(hourPicker(), nullptr);
  section.chooseAllDayReminderMode("1d");
  drainEvents();
  ASSERT_NE(hourPicker(), nullptr);
  section.chooseAllDayReminderHour("20");
  EXPECT_EQ(s.get(Setting::allDayReminderHour), 20);
  EXPECT_TRUE(s.hasPendingSave());
}

}  // namespace

namespace {

// Each section in the settings dialog's size, light and dark, for a person to look at.
TEST(SettingsSections, Screenshots) {
  const QStringList sections = {"待办设置", "便签设置", "追踪设置", "智能设置", "快捷键", "声音与提醒", "节日管理"};
  for (bool dark : {false, true}) {
    ShellFixture f;
    f.engine.get<SettingsManager>().loadFromPrefs();
    installCalendarAccountPorts(f.engine);
    f.engine.get<CalendarAccountManager>().setAccounts(CalendarAccountManager::builtInAccounts());
    f.engine.get<GlobalHotkeys>().setShowMainWindowHotkey(SettingsManager::defaultShowMainWindowHotkey());
    f.engine.get<ThemeProvider>().setChoice(dark ? 2 : 1, QStringLiteral("default"));
    const ColorScheme& s = f.engine.get<ThemeProvider>().theme().scheme;
    for (const QString& name : sections) {
      const int index = int(SettingsPage::sectionNames(true).indexOf(name));
      SettingsPage page(f.engine, index);
      page.resize(640, 560);
      page.show();
      drainEvents(80);
      ASSERT_EQ(page.currentIndex(), index);
      saveScreenshot(&page, QStringLiteral("settings_section_%1%2").arg(index).arg(dark ? "_dark" : "_light"),
                     s.surface);
    }
  }
}

}  // namespace

namespace {

// ---- Navigation tabs (phone) -------------------------------------------------------------------------

TEST(NavTabSettings, BoundsReorderAndReset) {
  ShellFixture f;
  auto& s = f.engine.get<SettingsManager>();
  s.loadFromPrefs();
  s.setMobileNavTabs({"almanac", "todo"});
  QWidget window;
  window.resize(390, 800);
  auto* page = new NavTabSettingsPage(f.engine, &window);
  page->resize(window.size());
  window.show();
  drainEvents();
  EXPECT_FALSE(page->canRemove());
  EXPECT_EQ(page->findChildren<QToolButton*>("nav_tab_remove").size(), 0) << "two tabs: nothing to remove";
  page->_removeTab("todo");
  EXPECT_EQ(s.mobileNavTabs(), (QStringList{"almanac", "todo"}));
  EXPECT_EQ(page->enabledHeaderTrailing(), "2/5 · 长按拖拽排序");
  EXPECT_EQ(page->availableIds().size(), 16) << "every other catalogue entry, settings included";
  EXPECT_TRUE(page->availableIds().contains("settings"));

  for (const char* id : {"note", "record", "weather"}) page->_addTab(id);
  EXPECT_EQ(s.mobileNavTabs(), (QStringList{"almanac", "todo", "note", "record", "weather"}));
  EXPECT_EQ(page->availableHeaderTrailing(), "已达上限");
  page->_addTab("course");
  EXPECT_EQ(s.mobileNavTabs().size(), 5) << "no sixth tab";
  drainEvents();
  for (auto* add : page->findChildren<QToolButton*>("nav_tab_add")) EXPECT_FALSE(add->isEnabled());

  page->_onReorder(0, 4);
  EXPECT_EQ(s.mobileNavTabs(), (QStringList{"todo", "note", "record", "weather", "almanac"}));
  // A drag of the last row to the top, as the pointer does it.
  drainEvents();
  QWidget* last = page->enabledRow("almanac");
  ASSERT_NE(last, nullptr);
  const QPoint start = last->rect().center();
  QTest::mousePress(last, Qt::LeftButton, {}, start);
  QMouseEvent move(QEvent::MouseMove, QPointF(start.x(), start.y() - 4 * 56), last->mapToGlobal(QPointF(start.x(), start.y() - 4 * 56)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(last, &move);
  QTest::mouseRelease(last, Qt::LeftButton, {}, QPoint(start.x(), start.y() - 4 * 56));
  drainEvents();
  EXPECT_EQ(s.mobileNavTabs().first(), "almanac");

  const bool ai = s.get(Setting::showMobileAiButton);
  page->_resetToDefault();
  EXPECT_EQ(s.mobileNavTabs(), SettingsManager::defaultMobileNavTabs());
  EXPECT_EQ(s.get(Setting::showMobileAiButton), ai) << "the assistant switch keeps its value";
  EXPECT_TRUE(page->aiSectionShown());
  f.engine.get<RemoteConfigManager>().setConfig(Json{{"ai_enabled", false}});
  page->_removeTab("note");
  EXPECT_FALSE(page->aiSectionShown()) << "no assistant, no switch";
}

TEST(NavTabSettings, Screenshot) {
  for (bool dark : {false, true}) {
    ShellFixture f;
    f.engine.get<SettingsManager>().loadFromPrefs();
    f.engine.get<ThemeProvider>().setChoice(dark ? 2 : 1, QStringLiteral("default"));
    QWidget window;
    window.resize(390, 760);
    QWidget* page = NavTabSettingsPage::asPage(f.engine);
    page->setParent(&window);
    page->resize(window.size());
    window.show();
    drainEvents(80);
    saveScreenshot(page, QStringLiteral("settings_nav_tabs%1").arg(dark ? "_dark" : "_light"),
                   f.engine.get<ThemeProvider>().theme().scheme.surface);
  }
}

}  // namespace

namespace {

// The calendar menu: "上次使用", then each account's writable calendars under its name.
TEST(DefaultCalendarPicker, MenuGroupsWritableCalendarsByAccount) {
  QList<CalendarAccount> accounts = CalendarAccountManager::builtInAccounts();
  CalendarAccount readOnly;
  readOnly.id = "ro";
  readOnly.displayName = "只读";
  CalendarCategory c;
  c.id = "ro1";
  c.accountId = "ro";
  c.name = "节假日";
  c.isWritable = false;
  readOnly.calendars << c;
  accounts << readOnly;
  const QList<OvMenuSection> sections = DefaultCalendarPicker::menuSections(accounts, "default_category_none", true);
  ASSERT_GE(sections.size(), 2);
  EXPECT_EQ(sections[0].items.size(), 1);
  EXPECT_EQ(sections[0].items[0].label, "上次使用");
  EXPECT_EQ(sections[0].items[0].icon.materialName(), "history");
  EXPECT_FALSE(sections[0].items[0].checked);
  int checked = 0;
  for (const auto& section : sections) {
    EXPECT_NE(section.title, "只读") << "an account with no writable calendar has no heading";
    for (const auto& item : section.items) checked += item.checked;
  }
  EXPECT_EQ(checked, 1);
  const auto lastUsed = DefaultCalendarPicker::menuSections(accounts, "__last_used__", true);
  EXPECT_TRUE(lastUsed[0].items[0].checked);
  const auto gone = DefaultCalendarPicker::menuSections(accounts, "gone", false);
  for (const auto& section : gone)
    for (const auto& item : section.items) EXPECT_FALSE(item.checked) << "no entry carries the check";
}

}  // namespace
