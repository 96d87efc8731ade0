#include "common/ov_panel_colors.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/name_color_form.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_choice_chip_group.h"
#include "common/ui/ov_compact_toolbar_button.h"
#include "common/ui/ov_filter_active_banner.h"
#include "common/ui/ov_nav_bar_selector.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/ov_radio_control.h"
#include "common/ui/ov_segmented_control.h"
#include "common/ui/ov_swipe_action.h"
#include "common/ui/ov_tooltip.h"
#include "common/ui/ov_view_mode_toggle.h"
#include "todo/ui/priority_menu.h"
#include "common/ui/reminder_mode_selector_row.h"
#include "common/ui/styled_tab_bar.h"
#include "common/ui/ui_test_support.h"
#include "support/event_loop.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

QLabel* caption(Engine& engine, const QString& text) {
  auto* l = new QLabel(text);
  l->setFont(engine.get<ThemeProvider>().font(12));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, engine.get<ThemeProvider>().scheme().onSurfaceVariant);
  l->setPalette(p);
  return l;
}

// Every shared control on one page, as a user would meet them.
QWidget* buildGallery(Engine& engine, OvTabController* tabs, OvTabController* tabs2) {
  auto* page = new QWidget;
  page->setAutoFillBackground(true);
  QPalette pal = page->palette();
  pal.setColor(QPalette::Window, OvPanelColors::desktopMainPanel(engine.get<ThemeProvider>().scheme()));
  page->setPalette(pal);
  auto* form = new QFormLayout(page);
  form->setContentsMargins(20, 20, 20, 20);
  form->setHorizontalSpacing(16);
  form->setVerticalSpacing(12);
  form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto row = [&](const QString& label, QWidget* w) { form->addRow(caption(engine, label), w); };

  QList<OvSegmentedOption> seg = {{0, QStringLiteral("跟随系统")}, {1, QStringLiteral("浅色")}, {2, QStringLiteral("深色")}};
  seg[2].tooltip = QStringLiteral("深色主题");
  row(QStringLiteral("分段选择"), new OvSegmentedControl(engine, seg, 1, nullptr));
  OvSegmentedControl::Config tonal;
  tonal.style = OvSegmentedStyle::tonal;
  tonal.enabled = false;
  row(QStringLiteral("分段(禁用)"),
      new OvSegmentedControl(engine, {{true, QStringLiteral("公历"), OvIcon::calendar}, {false, QStringLiteral("农历")}},
                             true, nullptr, tonal));
  row(QStringLiteral("导航选择"),
      new OvNavBarSelector(engine,
                           {{0, QStringLiteral("日"), OvIcon::calendar}, {1, QStringLiteral("周")}, {2, QStringLiteral("月")},
                            {3, QStringLiteral("年")}, {4, QStringLiteral("日程")}},
                           2, nullptr, {}));
  OvNavBarSelector::Options adaptive;
  adaptive.adaptive = true;
  auto* narrowNav = new OvNavBarSelector(
      engine,
      {{0, QStringLiteral("日期")}, {1, QStringLiteral("优先级")}, {2, QStringLiteral("清单")}, {3, QStringLiteral("标签")},
       {4, QStringLiteral("看板")}, {5, QStringLiteral("四象限")}},
      1, nullptr, adaptive);
  narrowNav->setFixedWidth(220);
  row(QStringLiteral("导航(窄)"), narrowNav);
  auto* picker = new OvPickerButton(engine, QStringLiteral("准点提醒"), {{"0", QStringLiteral("准点提醒")}}, "0", nullptr);
  auto* compactPicker = new OvPickerButton(engine, QStringLiteral("最近编辑"), {}, {}, nullptr);
  OvPickerButton::Options compact;
  compact.compact = true;
  compact.dotColor = QColor(0xFF3B82F6u);
  compactPicker->setOptions(compact);
  auto* pickers = new QWidget;
  auto* pl = new QHBoxLayout(pickers);
  pl->setContentsMargins(0, 0, 0, 0);
  pl->addWidget(picker);
  pl->addWidget(compactPicker);
  auto* combo = new QComboBox;
  combo->addItems({QStringLiteral("5月"), QStringLiteral("6月")});
  auto* shell = new OvDropdownShell(engine, combo);
  shell->setFixedSize(120, 34);
  pl->addWidget(shell);
  pl->addStretch();
  row(QStringLiteral("选择按钮"), pickers);
  auto* chips = new OvChoiceChipGroup(engine,
                                      {{0, QStringLiteral("全部时间")}, {7, QStringLiteral("最近 7 天")},
                                       {30, QStringLiteral("最近 30 天"), QColor(0xFFE06B7Au)},
                                       {90, QStringLiteral("轻微"), QColor(0xFF22C55Eu), QColor(0xFF22C55Eu)}},
                                      7, nullptr);
  row(QStringLiteral("选项芯片"), chips);
  auto* filters = new QWidget;
  auto* fl = new QHBoxLayout(filters);
  fl->setContentsMargins(0, 0, 0, 0);
  auto* f1 = new OvFilterChipButton(engine, QStringLiteral("星标"), true, nullptr);
  f1->setIcon(OvIcon::star);
  auto* f2 = new OvFilterChipButton(engine, QStringLiteral("#工作"), false, nullptr);
  auto* f3 = new OvFilterChipButton(engine, QStringLiteral("多选"), true, nullptr);
  f3->setCompact(true);
  auto* f4 = new OvFilterChipButton(engine, QStringLiteral("近6个月"), false, nullptr);
  f4->setCompact(true);
  for (auto* f : {f1, f2, f3, f4}) fl->addWidget(f);
  fl->addStretch();
  row(QStringLiteral("筛选芯片"), filters);
  auto* switches = new QWidget;
  auto* sl = new QHBoxLayout(switches);
  sl->setContentsMargins(0, 0, 0, 0);
  auto noop = [](bool) {};
  sl->addWidget(new OvBoolControl(engine, true, noop));
  sl->addWidget(new OvBoolControl(engine, false, noop));
  sl->addWidget(new OvBoolControl(engine, std::nullopt, noop));
  sl->addWidget(new OvBoolControl(engine, true, nullptr));
  sl->addWidget(new OvBoolControl(engine, false, nullptr));
  auto radioNoop = [](const QVariant&) {};
  sl->addSpacing(16);
  sl->addWidget(new OvRadioControl(engine, 1, 1, radioNoop));
  sl->addWidget(new OvRadioControl(engine, 2, 1, radioNoop));
  sl->addWidget(new OvRadioControl(engine, 1, 1, nullptr));
  sl->addStretch();
  row(QStringLiteral("开关与单选"), switches);
  auto* tile = new OvBoolTile(engine, QStringLiteral("显示任课教师"), true, noop);
  tile->setSubtitle(QStringLiteral("在课程格中显示任课教师信息"));
  tile->setLeadingIcon(OvIcon::info);
  tile->setFixedWidth(360);
  row(QStringLiteral("开关行"), tile);
  auto* radioTile = new OvRadioTile(engine, QStringLiteral("普通班次"), 1, 1, radioNoop);
  radioTile->setFixedWidth(360);
  row(QStringLiteral("单选行"), radioTile);
  auto* tabBar = new StyledTabBar(engine, tabs, {QStringLiteral("公历"), QStringLiteral("农历"), QStringLiteral("动态")});
  row(QStringLiteral("标签栏"), tabBar);
  auto* fitted = new StyledTabBar(engine, tabs2, {QStringLiteral("节日"), QStringLiteral("节气"), QStringLiteral("节假日")},
                                  {OvIcon::celebration, OvIcon::calendar, OvIcon::flag}, true, true);
  row(QStringLiteral("标签栏(边框)"), fitted);
  auto* modes = new QWidget;
  auto* ml = new QHBoxLayout(modes);
  ml->setContentsMargins(0, 0, 0, 0);
  ml->addWidget(new OvViewModeToggle(engine, "list", nullptr, false, [](QRect, std::function<void()>) {}));
  ml->addWidget(new OvViewModeToggle(engine, "grid", nullptr, true));
  const QColor tool = engine.get<ThemeProvider>().scheme().onSurface;
  ml->addSpacing(12);
  ml->addWidget(new OvCompactToolbarButton(engine, OvIcon::search, QStringLiteral("搜索"), tool, {36, 36}, [] {}));
  ml->addWidget(new OvCompactToolbarButton(engine, OvIcon::flag, QStringLiteral("标记"), tool, {36, 36}, [] {}, true));
  ml->addWidget(new OvCompactToolbarButton(engine, OvIcon::edit, QStringLiteral("编辑"), tool, {36, 36}, nullptr));
  ml->addSpacing(12);
  ml->addWidget(OvAppBarActionButton::icon(engine, OvIcon::search, [] {}, QStringLiteral("搜索")));
  ml->addWidget(OvAppBarActionButton::icon(engine, OvIcon::plus, [] {}, QStringLiteral("添加")));
  ml->addWidget(new OvArrowButton(engine, OvIcon::chevronRight, [] {}, 28));
  ml->addWidget(new YearProgressArc(engine, 0.62, 226, 365));
  ml->addStretch();
  row(QStringLiteral("按钮"), modes);
  auto* strip = new QWidget;
  auto* stl = new QHBoxLayout(strip);
  stl->setContentsMargins(0, 0, 0, 0);
  for (const char* t : {"加粗", "斜体", "下划线", "删除线", "标题一", "标题二", "列表", "引用", "代码", "链接"})
    stl->addWidget(new OvFilterChipButton(engine, QString::fromUtf8(t), false, nullptr));
  auto* hscroll = new OvCompactHScroll(engine, strip, OvPanelColors::desktopMainPanel(engine.get<ThemeProvider>().scheme()));
  hscroll->setFixedSize(360, 34);
  row(QStringLiteral("横向滚动"), hscroll);
  row(QStringLiteral("筛选提示"), new OvFilterActiveBanner(engine, QStringLiteral("已按标签筛选"), nullptr, 12, 40));
  row(QStringLiteral("提醒方式"),
      new ReminderModeSelectorRow(engine, QStringLiteral("提醒"), 0,
                                  {{0, QStringLiteral("默认")}, {1, QStringLiteral("不提醒")}, {2, QStringLiteral("自定义")}},
                                  nullptr, [] {}, true, QStringLiteral("提醒设置")));
  auto* cell = new OvSwipeCell(engine, caption(engine, QStringLiteral("  向左滑动显示操作")),
                               {ovSwipeAction(QColor(0xFF2196F3u), OvIcon::edit, QStringLiteral("编辑"), nullptr),
                                ovSwipeAction(QColor(0xFFF44336u), OvIcon::deleteOutline, QStringLiteral("删除"), nullptr)});
  cell->setFixedSize(360, 60);
  row(QStringLiteral("滑动操作"), cell);
  auto* name = new QLineEdit;
  name->setPlaceholderText(QStringLiteral("清单名称"));
  styleOvLineEdit(engine, name);
  auto* ncf = new NameColorForm(engine, {name}, QColor(0xFF3B82F6u), nullptr, nullptr);
  ncf->setFixedWidth(360);
  row(QStringLiteral("名称与颜色"), ncf);
  return page;
}

class ControlsScreenshot : public ::testing::TestWithParam<bool> {};

TEST_P(ControlsScreenshot, RendersEveryControl) {
  const bool dark = GetParam();
  auto engine = makeUiEngine(dark);
  OvTabController tabs(3, 1), tabs2(3, 0);
  std::unique_ptr<QWidget> page(buildGallery(*engine, &tabs, &tabs2));
  page->resize(560, page->sizeHint().height());
  page->show();
  drainEvents(50);
  // Open the swipe cell so its actions show.
  for (auto* cell : page->findChildren<OvSwipeCell*>()) cell->open();
  drainEvents();
  const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
  const QString path = saveScreenshot(page.get(), QStringLiteral("controls_") + suffix,
                                      engine->get<ThemeProvider>().theme().pageBackground, ScreenshotFile::always);
  EXPECT_GT(QFileInfo(path).size(), 10000);

  // Overlays: a menu, the delete confirmation, the text prompt and a toast, each on a window.
  QWidget window;
  window.resize(520, 420);
  window.setAutoFillBackground(true);
  QPalette pal = window.palette();
  pal.setColor(QPalette::Window, engine->get<ThemeProvider>().theme().pageBackground);
  window.setPalette(pal);
  window.show();
  auto* menu = ContextMenuHelper::showStyledMenu(
      *engine, &window,
      {{QStringLiteral("排序"),
        {{1, OvIcon::calendar, {}, QStringLiteral("最近编辑"), false, true},
         {2, OvIcon::none, {}, QStringLiteral("最近创建")},
         {3, OvIcon::none, {}, QStringLiteral("不可用"), false, false, false}}},
       {{}, {{4, OvIcon::deleteOutline, {}, QStringLiteral("删除"), true}}}},
      window.mapToGlobal(QPoint(20, 20)), nullptr);
  drainEvents();
  saveScreenshot(menu->grab(), QStringLiteral("menu_") + suffix);
  menu->dismiss();

  auto* confirm = CommonDialog::confirmDelete(*engine, &window, QStringLiteral("确定要删除「春节」吗？"),
                                              QStringLiteral("删除节日"), nullptr);
  drainEvents();
  saveScreenshot(confirm->grab(), QStringLiteral("dialog_delete_") + suffix);
  confirm->reject();
  auto* prompt = CommonDialog::textInput(*engine, &window, QString(), QStringLiteral("标签名称"),
                                         QStringLiteral("重命名标签"), nullptr, QStringLiteral("确定"), 20);
  drainEvents();
  prompt->findChild<OvTextInputForm*>()->submit();  // empty: shows the message
  drainEvents();
  saveScreenshot(prompt->grab(), QStringLiteral("dialog_text_") + suffix);
  prompt->reject();
  engine->get<AdaptiveOperationFeedback>().success(&window, QStringLiteral("课表设置已保存"));
  auto* tip = new OvTooltip(*engine, &window, {QStringLiteral("提醒设置"), QStringLiteral("通知与提醒的默认方式")});
  tip->showNow({260, 300});
  drainEvents();
  saveScreenshot(window.grab(), QStringLiteral("toast_") + suffix);
  saveScreenshot(tip->popup()->grab(), QStringLiteral("tooltip_") + suffix);
  QWidget* pm = showPriorityOverlayMenu(*engine, &window, nullptr, {40, 40}, TodoPriority::medium);
  drainEvents();
  saveScreenshot(window.grab(), QStringLiteral("priority_menu_") + suffix);
  delete pm;
}

INSTANTIATE_TEST_SUITE_P(Themes, ControlsScreenshot, ::testing::Values(false, true));

}  // namespace
