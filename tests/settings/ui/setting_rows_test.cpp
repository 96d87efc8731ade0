#include "common/ov_panel_colors.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_segmented_control.h"
#include "common/ui/setting_rows.h"
#include "common/ui/ui_test_support.h"
#include "support/event_loop.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

SettingHelp cliHelp() {
  return SettingHelp{.text = QStringLiteral("开启后可在终端中通过命令行工具查看和修改日程。"),
                     .title = QStringLiteral("命令行工具"),
                     .command = QStringLiteral("/opt/oruvelia/bin/tavuri-cli"),
                     .commandLabel = {},
                     .items = {{QStringLiteral("类型"), QStringLiteral("stdio")}}};
}

TEST(SettingRows, EmptySubtitleShowsTheTitleAloneAndAMissingHandlerDisablesTheSwitch) {
  auto engine = makeUiEngine();
  SettingSwitchTile plain(*engine, QStringLiteral("开机自启"), QString(), true, {});
  EXPECT_TRUE(plain.subtitleLabel()->isHidden());
  EXPECT_FALSE(plain.control()->isInteractive());
  EXPECT_EQ(plain.control()->accessibleName(), "开机自启");
  plain.resize(400, 60);
  plain.show();
  QTest::mouseClick(&plain, Qt::LeftButton, {}, QPoint(40, 20));
  EXPECT_EQ(plain.control()->value(), true) << "the row itself does not react";

  bool seen = false;
  SettingSwitchTile withSub(*engine, QStringLiteral("菜单栏时钟"), QStringLiteral("关闭后不显示"), true,
                            [&](bool v) { seen = !v; });
  EXPECT_FALSE(withSub.subtitleLabel()->isHidden());
  withSub.control()->toggle();
  EXPECT_TRUE(seen);
}

TEST(SettingRows, AHelpButtonOnlyWithAHelpText) {
  auto engine = makeUiEngine();
  SettingHelp noText = cliHelp();
  noText.text.clear();
  SettingSwitchTile without(*engine, QStringLiteral("MCP"), QString(), false, [](bool) {}, {}, noText);
  EXPECT_EQ(without.helpButton(), nullptr) << "a command or items alone give no button";
  SettingSwitchTile with(*engine, QStringLiteral("MCP"), QString(), false, [](bool) {}, {}, cliHelp());
  ASSERT_NE(with.helpButton(), nullptr);
  EXPECT_EQ(with.helpButton()->toolTip(), "命令行工具");
}

TEST(SettingRows, HelpDialogShowsTheBoxOnlyForItemsOrACommand) {
  auto engine = makeUiEngine();
  QWidget window;
  window.resize(800, 600);
  window.show();
  struct Case {
    QList<QPair<QString, QString>> items;
    QString command;
    QString commandLabel;
    bool box;
    QString caption;  // empty: no command block
  };
  const Case cases[] = {
      {{}, {}, {}, false, {}},
      {{{QStringLiteral("类型"), QStringLiteral("stdio")}}, {}, {}, true, {}},
      {{}, QStringLiteral("tavuri-cli"), {}, true, QStringLiteral("命令")},
      {{}, QStringLiteral("tavuri-mcp"), QStringLiteral("路径"), true, QStringLiteral("路径")},
  };
  for (const auto& c : cases) {
    SettingHelp help{.text = QStringLiteral("说明"), .title = {}, .command = c.command, .commandLabel = c.commandLabel,
                     .items = c.items};
    OvModalDialog* dialog = SettingHelpDialog::show(*engine, &window, help);
    QWidget* card = dialog->card();
    // The message reads at a line height of 1.65, its text escaped.
    auto* message = card->findChild<QLabel*>(QStringLiteral("help_message"));
    EXPECT_EQ(message->accessibleName(), "说明");
    EXPECT_EQ(message->text(), "<div style=\"line-height:23.10px\">说明</div>");  // 1.65 × 14 px
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("help_heading")) != nullptr, c.box);
    // The heading is marked by a short bar in the primary colour (a style sheet's border never drew).
    auto* bar = card->findChild<QWidget*>(QStringLiteral("help_heading_bar"));
    EXPECT_EQ(bar != nullptr, c.box);
    if (bar) {
      EXPECT_EQ(bar->size(), QSize(3, 14));
      EXPECT_TRUE(bar->autoFillBackground());
      EXPECT_EQ(bar->palette().color(QPalette::Window), engine->get<ThemeProvider>().scheme().primary);
    }
    auto* caption = card->findChild<QLabel*>(QStringLiteral("help_command_label"));
    EXPECT_EQ(caption ? caption->text() : QString(), c.caption);
    const auto titles = card->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(titles.begin(), titles.end(), [](QLabel* l) { return l->text() == "帮助说明"; }));
    QSignalSpy closed(dialog, &QDialog::finished);
    card->findChild<QPushButton*>(QStringLiteral("help_ok"))->click();
    EXPECT_TRUE(closed.count() == 1 || closed.wait(2000));
  }
}

TEST(SettingRows, CopyPutsTheCommandOnTheClipboardAndSaysSo) {
  auto engine = makeUiEngine();
  QWidget window;
  window.resize(800, 600);
  window.show();
  OvModalDialog* dialog = SettingHelpDialog::show(*engine, &window, cliHelp());
  auto* copy = dialog->card()->findChild<OvButton*>(QStringLiteral("help_copy"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->iconName(), "content_copy");  // a tonal button with a copy icon and "复制"
  EXPECT_EQ(copy->text(), "复制");
  copy->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "/opt/oruvelia/bin/tavuri-cli");
  EXPECT_EQ(engine->get<AdaptiveOperationFeedback>().currentMessage(), "路径已复制");
  dialog->closeWith(std::nullopt);
}

TEST(SettingRows, ALongSubtitleIsCutBesideTheControlAndWrapsWhenStacked) {
  auto engine = makeUiEngine();
  const QString longText = QStringLiteral("新建日程/待办等纯公历日期选择使用的交互样式，").repeated(4);
  struct Case {
    SettingOptionLayout layout;
    bool cut;
  };
  const Case cases[] = {{{}, true},
                        {{.controlHeight = 36, .stacked = true, .subtitleMaxLines = 1}, false},
                        {{.controlHeight = 36, .stacked = false, .subtitleMaxLines = std::nullopt}, false}};
  for (const auto& c : cases) {
    SettingOptionTile row(*engine, QStringLiteral("日期选择器风格"), longText, new QLabel(QStringLiteral("日历视图")), {},
                          {}, c.layout);
    row.resize(420, row.heightForWidth(420) > 0 ? row.heightForWidth(420) : 120);
    row.show();
    drainEvents();
    auto* subtitle = row.subtitleLabel();
    const int oneLine = QFontMetrics(subtitle->font()).height();
    EXPECT_EQ(subtitle->height() <= oneLine + 2, c.cut) << c.layout.stacked;
  }
}

TEST(SettingRows, AnOptionRowWithoutTapStillLetsItsControlWork) {
  auto engine = makeUiEngine();
  QVariant chosen;
  auto* group = new SettingToggleGroup(*engine, QStringLiteral("circle"),
                                       {{QStringLiteral("circle"), QStringLiteral("圆形")},
                                        {QStringLiteral("roundedRect"), QStringLiteral("矩形")}},
                                       [&](const QVariant& v) { chosen = v; });
  SettingOptionTile row(*engine, QStringLiteral("选中样式"), QString(), group);
  row.resize(420, 60);
  row.show();
  EXPECT_EQ(row.cursor().shape(), Qt::ArrowCursor);
  QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(20, 20));  // nothing happens
  OvSegmentedControl* segments = group->segments();
  QTest::mouseClick(segments, Qt::LeftButton, {}, QPoint(segments->width() / 4, segments->height() / 2));
  EXPECT_FALSE(chosen.isValid()) << "the selected segment tapped again reports nothing";
  QTest::mouseClick(segments, Qt::LeftButton, {}, QPoint(segments->width() * 3 / 4, segments->height() / 2));
  EXPECT_EQ(chosen, "roundedRect");

  int taps = 0;
  SettingOptionTile tappable(*engine, QStringLiteral("启动页面"), QString(), new QLabel(QStringLiteral("上次使用")),
                             [&] { ++taps; });
  tappable.resize(420, 60);
  tappable.show();
  QTest::mouseClick(&tappable, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(taps, 1);
}

TEST(SettingRows, AGroupDrawsADividerBetweenNeighbours) {
  auto engine = makeUiEngine();
  auto tile = [&](const QString& t) { return new SettingTile(*engine, QStringLiteral("settings_outlined"), t, [] {}); };
  SettingGroup one(*engine, {tile(QStringLiteral("关于软件"))});
  EXPECT_EQ(one.dividerCount(), 0);
  SettingGroup three(*engine, {tile(QStringLiteral("软件设置")), tile(QStringLiteral("云同步")), tile(QStringLiteral("外观设置"))});
  EXPECT_EQ(three.dividerCount(), 2);
}

TEST(SettingRows, Screenshots) {
  for (bool dark : {false, true}) {
    auto engine = makeUiEngine(dark);
    QWidget panel;
    panel.resize(560, 520);
    auto* column = new QVBoxLayout(&panel);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(0);
    const SettingRowStyle divided{.showDivider = true};
    column->addWidget(new SettingSwitchTile(*engine, QStringLiteral("开机自启"),
                                            QStringLiteral("开启后，系统启动时自动运行本软件"), true, [](bool) {}, divided));
    column->addWidget(new SettingSwitchTile(*engine, QStringLiteral("命令行工具"), QString(), false, [](bool) {},
                                            divided, cliHelp()));
    column->addWidget(new SettingOptionTile(
        *engine, QStringLiteral("日期选择器风格"), QStringLiteral("新建日程/待办等纯公历日期选择使用的交互样式"),
        new SettingToggleGroup(*engine, QStringLiteral("calendar"),
                               {{QStringLiteral("calendar"), QStringLiteral("日历视图")},
                                {QStringLiteral("dropdown"), QStringLiteral("下拉选择")}},
                               [](const QVariant&) {}),
        {}, divided));
    column->addWidget(new SettingOptionTile(*engine, QStringLiteral("启动页面"), QStringLiteral("启动 App 时默认显示的页面"),
                                            new QLabel(QStringLiteral("上次使用")), [] {}, divided,
                                            {.controlHeight = 36, .stacked = true, .subtitleMaxLines = 1}));
    auto tile = [&](const char* icon, const char* t) {
      return new SettingTile(*engine, QString::fromLatin1(icon), QString::fromUtf8(t), [] {});
    };
    column->addWidget(new SettingGroup(*engine, {tile("settings_outlined", "软件设置"), tile("sync", "云同步"),
                                                 tile("palette_outlined", "外观设置")}));
    column->addStretch(1);
    panel.show();
    drainEvents(50);
    const ColorScheme& s = engine->get<ThemeProvider>().theme().scheme;
    saveScreenshot(&panel, dark ? QStringLiteral("setting_rows_dark") : QStringLiteral("setting_rows_light"),
                   OvPanelColors::embeddedPage(s));

    QWidget window;
    window.resize(640, 560);
    window.show();
    OvModalDialog* dialog = SettingHelpDialog::show(*engine, &window, cliHelp());
    drainEvents(50);
    saveScreenshot(dialog->card(), dark ? QStringLiteral("setting_help_dark") : QStringLiteral("setting_help_light"),
                   s.surface);
    dialog->closeWith(std::nullopt);
  }
}

}  // namespace
