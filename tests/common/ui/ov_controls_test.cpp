#include "app/theme/app_color_preset.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_provider.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_spinner.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_choice_chip_group.h"
#include "common/ui/ov_compact_toolbar_button.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_filter_active_banner.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_modal_sheet_shell.h"
#include "common/ui/ov_nav_bar_selector.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/ov_radio_control.h"
#include "common/ui/ov_tabular_label.h"
#include "common/ui/ov_ripple.h"
#include "common/ui/ov_swipe_action.h"
#include "common/ui/ov_tooltip.h"
#include "common/ui/ov_view_mode_toggle.h"
#include "common/ui/styled_tab_bar.h"
#include "common/ui/ui_test_support.h"
#include "app/screen_checks.h"
#include "picker/ui/time_zone_picker.h"
#include "user/ui/account_panel_kit.h"
#include "settings/ui/home_widget_settings_widget.h"
#include "user/ui/account_widgets.h"
#include "support/event_loop.h"
#include "todo/ui/priority_menu.h"
#include "utils/color_ops.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QEnterEvent>
#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QBoxLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QGraphicsDropShadowEffect>
#include <QHelpEvent>
#include <set>
#include <QFontDatabase>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <QtMath>
#include <algorithm>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

TEST(OvBoolControl, TapReportsNegationAndMixedCountsAsOff) {
  auto engine = makeUiEngine();
  QList<bool> reported;
  OvBoolControl on(*engine, true, [&](bool v) { reported << v; });
  on.resize(on.sizeHint());
  leftClick(&on, on.rect().center());
  OvBoolControl mixed(*engine, std::nullopt, [&](bool v) { reported << v; });
  mixed.resize(mixed.sizeHint());
  leftClick(&mixed, mixed.rect().center());
  EXPECT_EQ(reported, (QList<bool>{false, true}));
  EXPECT_DOUBLE_EQ(mixed.position(), 0.5);
  EXPECT_NEAR(mixed.curvedPosition(), 0.875, 0.01);  // the resting mixed thumb sits about three quarters across
  // Keyboard: Space toggles too.
  QTest::keyClick(&on, Qt::Key_Space);
  EXPECT_EQ(reported.size(), 3);
}

TEST(OvBoolControl, DisabledIgnoresTapsAndValueSlides) {
  auto engine = makeUiEngine();
  OvBoolControl off(*engine, false, nullptr);
  off.resize(off.sizeHint());
  leftClick(&off, off.rect().center());  // nothing to call, nothing breaks
  EXPECT_FALSE(off.isInteractive());
  EXPECT_EQ(off.value(), std::optional<bool>(false));
  // Rebuilt with a new value it moves toward it (animations on: it takes time).
  engine->get<ThemeProvider>().setAnimationsEnabled(true);
  off.setValue(true);
  EXPECT_TRUE(off.isAnimating());
  EXPECT_TRUE(waitUntil([&] { return off.position() == 1.0; }, 1000));
  off.setValue(true);  // same value: no movement
  EXPECT_FALSE(off.isAnimating());
}

TEST(OvBoolTile, WholeRowTogglesUnlessDisabled) {
  auto engine = makeUiEngine();
  int calls = 0;
  bool last = false;
  OvBoolTile tile(*engine, QStringLiteral("时区"), false, [&](bool v) {
    ++calls;
    last = v;
  });
  tile.resize(300, 44);
  leftClick(&tile, QPointF(20, 22));  // on the title, not the switch
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(last);
  OvBoolTile disabled(*engine, QStringLiteral("时区"), true, nullptr);
  disabled.resize(300, 44);
  leftClick(&disabled, QPointF(20, 22));
  EXPECT_FALSE(disabled.control()->isInteractive());
  EXPECT_GE(tile.sizeHint().height(), 44);
}

TEST(OvRadio, SelectOnlyWhenUnselected) {
  auto engine = makeUiEngine();
  QList<QVariant> got;
  OvRadioControl a(*engine, "a", "b", [&](const QVariant& v) { got << v; });
  OvRadioControl b(*engine, "b", "b", [&](const QVariant& v) { got << v; });
  a.resize(20, 20);
  b.resize(20, 20);
  leftClick(&a, {10, 10});
  leftClick(&b, {10, 10});  // already selected
  EXPECT_EQ(got, QList<QVariant>{QVariant("a")});
  EXPECT_DOUBLE_EQ(b.dotScale(), 1.0);
  EXPECT_DOUBLE_EQ(a.dotScale(), 0.0);
  int taps = 0;
  OvRadioTile tile(*engine, QStringLiteral("普通班次"), "x", "x", [&](const QVariant& v) { got << v; });
  tile.setOnTap([&] { ++taps; });
  tile.resize(240, 44);
  leftClick(&tile, {120, 22});
  leftClick(&tile, {120, 22});
  EXPECT_EQ(taps, 2);  // onTap on every tap, never onChanged
  EXPECT_EQ(got.size(), 1);
  OvRadioTile inert(*engine, QStringLiteral("无"), 1, 2, nullptr);
  EXPECT_FALSE(inert.isRowEnabled());
  EXPECT_FALSE(inert.mark()->isInteractive());
}

// A screen reader hears a switch as a check box (a button that can be checked) and a
// radio mark as a radio button, with its checked state, and presses it as a tap does.
TEST(OvCheckableControls, AScreenReaderHearsTheCheckedStateAndPressesLikeATap) {
  auto engine = makeUiEngine();
  QList<bool> switched;
  OvBoolControl sw(*engine, false, [&](bool v) { switched << v; });
  sw.setSemanticLabel(QStringLiteral("按工作日计算"));
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&sw);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::CheckBox);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("按工作日计算"));
  EXPECT_TRUE(a->state().checkable);
  EXPECT_FALSE(a->state().checked);
  sw.setValue(true);
  EXPECT_TRUE(a->state().checked);
  sw.setValue(std::nullopt);
  EXPECT_TRUE(a->state().checkStateMixed);
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(switched, QList<bool>{true});
  OvBoolControl off(*engine, true, nullptr);
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(&off)->state().disabled);

  OvBoolTile tile(*engine, QStringLiteral("时区"), true, [&](bool v) { switched << v; });
  QAccessibleInterface* t = QAccessible::queryAccessibleInterface(&tile);
  EXPECT_EQ(t->role(), QAccessible::CheckBox);
  EXPECT_EQ(t->text(QAccessible::Name), QStringLiteral("时区"));
  EXPECT_TRUE(t->state().checked);
  tile.setValue(false);
  EXPECT_FALSE(t->state().checked);
  t->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(switched, (QList<bool>{true, true}));

  QList<QVariant> chosen;
  OvRadioControl mark(*engine, "a", "b", [&](const QVariant& v) { chosen << v; });
  QAccessibleInterface* m = QAccessible::queryAccessibleInterface(&mark);
  EXPECT_EQ(m->role(), QAccessible::RadioButton);
  EXPECT_FALSE(m->state().checked);
  m->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(chosen, QList<QVariant>{QVariant("a")});
  mark.setGroupValue("a");
  EXPECT_TRUE(m->state().checked);
  OvRadioTile row(*engine, QStringLiteral("普通班次"), 1, 2, [&](const QVariant& v) { chosen << v; });
  QAccessibleInterface* r = QAccessible::queryAccessibleInterface(&row);
  EXPECT_EQ(r->role(), QAccessible::RadioButton);
  EXPECT_EQ(r->text(QAccessible::Name), QStringLiteral("普通班次"));
  EXPECT_FALSE(r->state().checked);
  row.setGroupValue(1);
  EXPECT_TRUE(r->state().checked);
  OvRadioTile inert(*engine, QStringLiteral("无"), 1, 2, nullptr);
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(&inert)->state().disabled);
}

// A radio mark's ring eases to a new state's fill and border over 180 ms, as
// its dot does; without animations it takes them at once.
TEST(OvRadio, TheRingEasesToTheNewStatesColours) {
  auto engine = makeUiEngine();
  // Without animations the ring takes a new state's colours at once.
  engine->get<ThemeProvider>().setAnimationsEnabled(false);
  OvRadioControl still(*engine, "a", "b", [](const QVariant&) {});
  const QColor idleFill = still.ringFill(), idleBorder = still.ringBorder();
  still.setGroupValue("a");
  const QColor selectedFill = still.ringFill(), selectedBorder = still.ringBorder();
  EXPECT_NE(selectedFill, idleFill);
  EXPECT_NE(selectedBorder, idleBorder);
  still.setOnChanged(nullptr);
  const QColor disabledBorder = still.ringBorder();
  EXPECT_NE(disabledBorder, selectedBorder);

  engine->get<ThemeProvider>().setAnimationsEnabled(true);
  OvRadioControl mark(*engine, "a", "b", [](const QVariant&) {});
  mark.setGroupValue("a");
  EXPECT_EQ(mark.ringFill(), idleFill);  // it starts where it stood
  EXPECT_EQ(mark.ringBorder(), idleBorder);
  EXPECT_TRUE(waitUntil([&] { return mark.ringFill() == selectedFill && mark.ringBorder() == selectedBorder; }, 2000));
  // Disabled while selected: the ring eases to the disabled colours.
  mark.setOnChanged(nullptr);
  EXPECT_EQ(mark.ringBorder(), selectedBorder);
  EXPECT_TRUE(waitUntil([&] { return mark.ringBorder() == disabledBorder; }, 2000));
}

// A bool tile's own accessibility label names the row and its switch; a
// radio row takes the padding its screen gives.
TEST(OvCheckableControls, TileLabelAndRowPadding) {
  auto engine = makeUiEngine();
  OvBoolTile tile(*engine, QStringLiteral("时区"), true, [](bool) {});
  tile.setSemanticLabel(QStringLiteral("使用时区"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&tile)->text(QAccessible::Name), QStringLiteral("使用时区"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(tile.control())->text(QAccessible::Name), QStringLiteral("使用时区"));
  OvRadioTile row(*engine, QStringLiteral("普通班次"), 1, 2, [](const QVariant&) {}, OvRadioTile::Affinity::leading);
  row.resize(240, 44);
  row.show();
  EXPECT_EQ(row.mark()->x(), 12);
  row.setHorizontalPadding(8);
  QApplication::processEvents();
  row.layout()->activate();
  EXPECT_EQ(row.mark()->x(), 8);
}

// While the pointer is down on an enabled switch, mark or radio row, its press
// highlight shows; a disabled one shows none.
TEST(OvCheckableControls, ThePressHighlightShowsWhileThePointerIsDown) {
  auto engine = makeUiEngine();
  OvBoolControl sw(*engine, false, [](bool) {});
  sw.setPadding(QMarginsF(4, 4, 4, 4));
  OvRadioControl mark(*engine, "a", "b", [](const QVariant&) {});
  mark.resize(24, 24);
  OvRadioTile row(*engine, QStringLiteral("普通班次"), 1, 2, [](const QVariant&) {});
  row.resize(240, 44);
  OvBoolControl inert(*engine, false, nullptr);
  inert.setPadding(QMarginsF(4, 4, 4, 4));
  for (QWidget* w : std::initializer_list<QWidget*>{&sw, &mark, &row, &inert}) {
    if (w != &mark && w != &row) w->resize(w->sizeHint());
    w->show();
    const QImage idle = w->grab().toImage();
    const QPoint centre = w->rect().center();
    QTest::mousePress(w, Qt::LeftButton, {}, centre);
    const QImage pressed = w->grab().toImage();
    EXPECT_EQ(pressed != idle, w != &inert) << w->metaObject()->className();
    saveScreenshot(pressed, QStringLiteral("pressed_%1").arg(QString::fromLatin1(w->metaObject()->className()).toLower()));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_EQ(w->grab().toImage(), idle) << w->metaObject()->className();
  }
}

TEST(StyledTabBar, TapAnimatesControllerAndPillFollowsPosition) {
  auto engine = makeUiEngine();
  OvTabController controller(3);
  StyledTabBar bar(*engine, &controller, {QStringLiteral("公历"), QStringLiteral("农历"), QStringLiteral("动态")});
  bar.resize(340, 40);
  EXPECT_DOUBLE_EQ(bar.barWidth(500), 340);
  EXPECT_NEAR(bar.fullWidths(-1)[0], (340 - 8) / 3.0, 1e-9);
  QSignalSpy spy(&controller, &OvTabController::indexChanged);
  leftClick(&bar, bar.slotRect(2).center());
  EXPECT_EQ(controller.index(), 2);
  EXPECT_EQ(spy.count(), 1);
  // Pill slot for displayed widths 80, 60, 60.
  const QRectF at15 = StyledTabBar::pillSlot({80, 60, 60}, 1.5);
  EXPECT_DOUBLE_EQ(at15.left(), 110);
  EXPECT_DOUBLE_EQ(at15.width(), 60);
  EXPECT_DOUBLE_EQ(StyledTabBar::pillSlot({80, 60, 60}, 1.49).width(), 60);
  EXPECT_DOUBLE_EQ(StyledTabBar::pillSlot({80, 60, 60}, 1.2).width(), 60);
  EXPECT_DOUBLE_EQ(StyledTabBar::pillSlot({80, 70, 60}, 1.49).width(), 70);
  EXPECT_DOUBLE_EQ(StyledTabBar::pillSlot({80, 60, 60}, 2).left(), 140);  // no fraction added at n - 1
}

TEST(StyledTabBar, ContentFittedFoldsUnselectedTabs) {
  auto engine = makeUiEngine();
  OvTabController controller(3);
  StyledTabBar bar(*engine, &controller, {QStringLiteral("生日"), QStringLiteral("纪念日"), QStringLiteral("倒数日")},
                   {OvIcon::star, OvIcon::calendar, OvIcon::repeat}, true);
  const auto w = bar.displayedWidths(-1);
  EXPECT_GT(w[0], 34);
  EXPECT_DOUBLE_EQ(w[1], 34);
  EXPECT_DOUBLE_EQ(w[2], 34);
  EXPECT_DOUBLE_EQ(bar.barWidth(-1), w[0] + 68 + 8);
}

// A content-fitted tab's two forms cross-fade over 180 ms as the choice moves:
// the new tab fades its label in, the one left fades it out.
TEST(StyledTabBar, ContentFittedFormsCrossFade) {
  auto engine = makeUiEngine();
  engine->get<ThemeProvider>().setAnimationsEnabled(true);
  OvTabController controller(3);
  StyledTabBar bar(*engine, &controller, {QStringLiteral("生日"), QStringLiteral("纪念日"), QStringLiteral("倒数日")},
                   {OvIcon::star, OvIcon::calendar, OvIcon::repeat}, true);
  bar.resize(bar.sizeHint());
  bar.show();
  EXPECT_EQ(bar.labelForm(0), 1.0);
  EXPECT_EQ(bar.labelForm(1), 0.0);
  controller.setIndex(1);
  EXPECT_GT(bar.labelForm(0), 0.0);  // on its way, not gone at once
  EXPECT_LT(bar.labelForm(1), 1.0);
  EXPECT_TRUE(waitUntil([&] { return bar.labelForm(1) == 1.0 && bar.labelForm(0) == 0.0; }, 2000));
  EXPECT_EQ(bar.labelForm(2), 0.0);
  // Tabs without icons always show their label.
  StyledTabBar plain(*engine, &controller, {QStringLiteral("日"), QStringLiteral("周"), QStringLiteral("月")}, {}, true);
  EXPECT_EQ(plain.labelForm(0), 1.0);
  EXPECT_EQ(plain.labelForm(2), 1.0);
}

QImage controlsTestIconImage(const std::function<void(QPainter&)>& paint) {
  QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  paint(p);
  return image;
}

TEST(OvIconSource, PaintsTheLineIconOrTheNamedMaterialIcon) {
  const QRectF r(0, 0, 24, 24);
  const QColor c(Qt::black);
  const QImage blank = controlsTestIconImage([](QPainter&) {});
  const QImage gear = controlsTestIconImage([&](QPainter& p) { paintOvIcon(p, OvIcon::gear, r, c); });
  const QImage tune = controlsTestIconImage([&](QPainter& p) { paintMaterialIcon(p, QStringLiteral("tune"), r, c); });
  ASSERT_NE(gear, blank);
  ASSERT_NE(tune, blank);
  ASSERT_NE(tune, gear);
  // The holiday icon is the icon set's party popper, not a star outline of our own.
  const QImage popper =
      controlsTestIconImage([&](QPainter& p) { paintMaterialIcon(p, QStringLiteral("celebration"), r, c); });
  ASSERT_NE(popper, blank);
  const struct {
    OvIconSource source;
    const QImage& expected;
  } cases[] = {
      {OvIcon::gear, gear},
      {QStringLiteral("tune"), tune},
      {OvIcon::celebration, popper},
      {QStringLiteral("celebration"), popper},
      {OvIconSource(), blank},
      {QStringLiteral("no_such_icon"), blank},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(controlsTestIconImage([&](QPainter& p) { paintOvIcon(p, tc.source, r, c); }), tc.expected)
        << tc.source.materialName().toStdString();
  }
}

TEST(OvIconSource, TabBarAndActionButtonDrawTheCallersMaterialIcon) {
  auto engine = makeUiEngine();
  OvTabController controller(2);
  const auto grabBar = [&](QList<OvIconSource> icons) {
    StyledTabBar bar(*engine, &controller, {QStringLiteral("节日"), QStringLiteral("节气")}, std::move(icons));
    bar.resize(bar.sizeHint());
    return bar.grab().toImage();
  };
  const QImage lines = grabBar({OvIcon::shortText, OvIcon::shortText});
  const QImage material = grabBar({QStringLiteral("celebration"), QStringLiteral("eco_outlined")});
  EXPECT_EQ(lines.size(), material.size());  // the same layout, another drawing
  EXPECT_NE(lines, material);
  EXPECT_EQ(grabBar({QStringLiteral("eco_outlined"), QStringLiteral("eco_outlined")}).size(), lines.size());

  const auto grabButton = [&](OvIconSource icon) {
    std::unique_ptr<OvAppBarActionButton> b(
        OvAppBarActionButton::icon(*engine, std::move(icon), [] {}, QStringLiteral("管理节日")));
    b->resize(b->sizeHint());
    return b->grab().toImage();
  };
  const QImage gearButton = grabButton(OvIcon::gear);
  const QImage tuneButton = grabButton(QStringLiteral("tune"));
  const QImage emptyButton = grabButton(OvIconSource());
  EXPECT_NE(tuneButton, gearButton);
  EXPECT_NE(tuneButton, emptyButton);
}

// The app's buttons take the theme's button look: filled and outlined colours
// and the corner radius; the icon button's hover overlay and disabled colour.
TEST(ThemedControls, ButtonsReadTheThemesButtonLook) {
  auto engine = makeUiEngine();
  auto& themes = engine->get<ThemeProvider>();
  themes.setAnimationsEnabled(false);
  for (int mode : {1, 2}) {
    themes.setChoice(mode, QStringLiteral("rose"));
    const AppTheme& theme = themes.theme();
    OvButton filled(*engine, OvButton::Kind::filled, QStringLiteral("确定"));
    OvButton outlined(*engine, OvButton::Kind::outlined, QStringLiteral("取消"));
    for (OvButton* b : {&filled, &outlined}) {
      EXPECT_TRUE(b->styleSheet().contains(QStringLiteral("border-radius: 12px"))) << b->styleSheet().toStdString();
      b->resize(120, 40);
    }
    EXPECT_TRUE(filled.styleSheet().contains(colorops::css(theme.elevatedBackground)));
    EXPECT_TRUE(filled.styleSheet().contains(QStringLiteral("color: ") + colorops::css(theme.elevatedForeground)));
    EXPECT_TRUE(outlined.styleSheet().contains(colorops::css(theme.outlinedBorder)));
    EXPECT_EQ(filled.grab().toImage().pixelColor(6, 20).rgb(), theme.elevatedBackground.rgb());

    std::unique_ptr<OvAppBarActionButton> icon(
        OvAppBarActionButton::icon(*engine, OvIcon::search, [] {}, QStringLiteral("搜索")));
    icon->resize(icon->sizeHint());
    const QPoint spot(icon->width() / 2, 3);  // inside the face, away from the glyph
    const QColor ground = icon->grab().toImage().pixelColor(spot);
    QEnterEvent enter(QPointF(2, 2), icon->mapToGlobal(QPointF(2, 2)), icon->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(icon.get(), &enter);
    const QColor corner = icon->grab().toImage().pixelColor(spot);
    const QColor tint = mode == 2 ? theme.scheme.primary : theme.scheme.onSurface;
    const QColor want = colorops::over(colorops::at(tint, 0.08), ground);
    EXPECT_NEAR(corner.red(), want.red(), 2) << mode;
    EXPECT_NEAR(corner.green(), want.green(), 2) << mode;
    EXPECT_NEAR(corner.blue(), want.blue(), 2) << mode;
  }
}

// A button rings itself while the keyboard put the focus on it (Tab, Shift+Tab, a
// shortcut), for every kind; focus that a click, a popup, a window's activation
// or a dialog's opening gave it shows no ring.
TEST(ThemedControls, AButtonRingsItselfOnlyForTheKeyboardsFocus) {
  auto engine = makeUiEngine();
  engine->get<ThemeProvider>().setAnimationsEnabled(false);
  QWidget window;
  auto* row = new QHBoxLayout(&window);
  auto* elsewhere = new QPushButton(QStringLiteral("别处"));
  row->addWidget(elsewhere);
  QList<QWidget*> buttons;
  for (OvButton::Kind kind : {OvButton::Kind::text, OvButton::Kind::filled, OvButton::Kind::tonal, OvButton::Kind::outlined})
    buttons << new OvButton(*engine, kind, QStringLiteral("确定"));
  // The painted buttons that draw a ring of their own.
  buttons << new AccountRowButton(*engine, QStringLiteral("已绑定"), account_rows::Tone::primary)
          << new AccountRowButton(*engine, QStringLiteral("未绑定"), account_rows::Tone::neutral, AccountRowButton::Look::badge)
          << new HomeWidgetThemeCard(*engine, WidgetTheme::mint);
  buttons.last()->setFixedSize(120, 96);  // as the theme grid sizes its cards
  for (QWidget* button : buttons) row->addWidget(button);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  struct Case {
    Qt::FocusReason reason;
    bool ring;
  };
  const Case cases[] = {{Qt::TabFocusReason, true},          {Qt::BacktabFocusReason, true},
                        {Qt::ShortcutFocusReason, true},     {Qt::MouseFocusReason, false},
                        {Qt::PopupFocusReason, false},       {Qt::ActiveWindowFocusReason, false},
                        {Qt::OtherFocusReason, false}};
  for (QWidget* button : buttons)
    for (const Case& c : cases) {
      elsewhere->setFocus(Qt::OtherFocusReason);
      ASSERT_TRUE(waitUntil([&] { return elsewhere->hasFocus(); }, 1000));
      const QImage idle = button->grab().toImage();
      button->setFocus(c.reason);
      ASSERT_TRUE(waitUntil([&] { return button->hasFocus(); }, 1000));
      const QImage focused = button->grab().toImage();
      EXPECT_EQ(focused != idle, c.ring) << button->metaObject()->className() << " " << button->styleSheet().left(60).toStdString()
                                         << " reason " << int(c.reason);
    }
  // A click on the button, the road a pointer takes: no ring.
  QWidget* clicked = buttons[1];
  elsewhere->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(waitUntil([&] { return elsewhere->hasFocus(); }, 1000));
  QTest::mouseClick(clicked, Qt::LeftButton, {}, clicked->rect().center());
  EXPECT_TRUE(clicked->hasFocus());
  EXPECT_FALSE(ovpaint::hasKeyboardFocus(*clicked));
}

// A size the caller asks of a button holds as it shows and after the theme changes: the
// style sheet's own floor under the label never takes its place (a 44-high tap target
// painted 33 high). A button asked for nothing keeps the height its look gives it.
TEST(ThemedControls, AButtonKeepsTheSizeItsCallerAskedFor) {
  auto engine = makeUiEngine();
  auto& themes = engine->get<ThemeProvider>();
  themes.setAnimationsEnabled(false);
  enum class Ask { nothing, minimumHeight, minimumSize, fixedHeight };
  for (OvButton::Kind kind : {OvButton::Kind::text, OvButton::Kind::filled, OvButton::Kind::tonal, OvButton::Kind::outlined})
    for (int padding : {6, 2, 10})
      for (Ask ask : {Ask::nothing, Ask::minimumHeight, Ask::minimumSize, Ask::fixedHeight}) {
        QWidget host;
        auto* row = new QHBoxLayout(&host);
        auto* b = new OvButton(*engine, kind, QStringLiteral("08:00"));
        b->setPadding(padding, 8);
        switch (ask) {
          case Ask::nothing: break;
          case Ask::minimumHeight: b->setMinimumHeight(44); break;
          case Ask::minimumSize: b->setMinimumSize(44, 44); break;
          case Ask::fixedHeight: b->setFixedHeight(48); break;
        }
        row->addWidget(b);
        row->addStretch(1);
        host.resize(300, 120);
        host.show();
        QCoreApplication::processEvents();
        const QString where = QStringLiteral("kind %1 padding %2 ask %3").arg(int(kind)).arg(padding).arg(int(ask));
        for (int round = 0; round < 2; ++round) {
          const int natural = b->sizeHint().height();
          switch (ask) {
            case Ask::nothing:
              EXPECT_EQ(b->height(), natural) << where.toStdString();
              // The label never sits in less than the look's 20 pixels beside its padding.
              if (padding >= 6) EXPECT_GE(b->height(), 20 + 2 * padding) << where.toStdString();
              break;
            case Ask::minimumHeight: EXPECT_GE(b->height(), 44) << where.toStdString(); break;
            case Ask::minimumSize:
              EXPECT_GE(b->height(), 44) << where.toStdString();
              EXPECT_GE(b->width(), 44) << where.toStdString();
              break;
            case Ask::fixedHeight: EXPECT_EQ(b->height(), 48) << where.toStdString(); break;
          }
          themes.setChoice(round == 0 ? 2 : 1, QStringLiteral("rose"));  // the button styles itself again
          QCoreApplication::processEvents();
          host.layout()->activate();
        }
      }
}

TEST(OvNavBarSelector, AdaptiveMovesOptionsIntoMore) {
  auto engine = makeUiEngine();
  QList<OvNavBarOption> options;
  for (const char* l : {"日期", "优先级", "清单", "标签", "看板"}) options.push_back({QString::fromUtf8(l), QString::fromUtf8(l)});
  OvNavBarSelector::Options o;
  o.adaptive = true;
  QVariant got;
  OvNavBarSelector bar(*engine, options, QStringLiteral("标签"), [&](const QVariant& v) { got = v; }, o);
  // Wide: all fit, nothing hidden.
  auto wide = bar.layoutFor(2000);
  EXPECT_TRUE(wide.hidden.isEmpty());
  EXPECT_EQ(wide.items.size(), 5u);
  // Narrow: the last options other than the selected move into "更多", in order.
  const double one = bar.measureAdaptive(QStringLiteral("日期"), false, 8);
  auto narrow = bar.layoutFor(one * 4 + 2 * 3 + 8 + 4);
  ASSERT_FALSE(narrow.hidden.isEmpty());
  EXPECT_TRUE(std::is_sorted(narrow.hidden.begin(), narrow.hidden.end()));
  EXPECT_FALSE(narrow.hidden.contains(3));  // the selected option stays
  EXPECT_EQ(narrow.items.back().option, -1);
  EXPECT_EQ(narrow.items.back().label, QStringLiteral("更多"));
  // Too narrow for the selected option and "更多": one collapsed button.
  auto tiny = bar.layoutFor(60);
  EXPECT_TRUE(tiny.collapsed);
  ASSERT_EQ(tiny.items.size(), 1u);
  EXPECT_EQ(tiny.items[0].label, QStringLiteral("标签"));
  // Tapping an item reports its value; the selected one does nothing.
  bar.resize(2000, 32);
  leftClick(&bar, bar.itemRect(0).center());
  EXPECT_EQ(got, QVariant(QStringLiteral("日期")));
  got = {};
  leftClick(&bar, bar.itemRect(3).center());
  EXPECT_FALSE(got.isValid());
}

// Given the room its holder leaves, the adaptive bar asks for no more than that room
// and, laid out at what it asks for, shows the same items it lays out in the room.
TEST(OvNavBarSelector, AdaptiveAsksForWhatItLaysOutInItsRoom) {
  auto engine = makeUiEngine();
  QList<OvNavBarOption> options;
  for (const char* l : {"日期", "优先级", "清单", "标签", "看板", "四象限"})
    options.push_back({QString::fromUtf8(l), QString::fromUtf8(l), OvIcon::calendar});
  OvNavBarSelector::Options o;
  o.adaptive = true;
  OvNavBarSelector bar(*engine, options, QStringLiteral("标签"), [](const QVariant&) {}, o);
  const int natural = bar.sizeHint().width();
  for (const double room : {2000.0, double(natural), natural - 1.0, natural * 0.85, natural * 0.6, 150.0, 90.0}) {
    bar.setRoom(room);
    const QSize hint = bar.sizeHint();
    EXPECT_LE(hint.width(), room) << room;
    const auto inRoom = bar.layoutFor(room);
    const auto atHint = bar.layoutFor(hint.width());
    ASSERT_EQ(atHint.items.size(), inRoom.items.size()) << room;
    for (size_t i = 0; i < inRoom.items.size(); ++i) EXPECT_EQ(atHint.items[i].option, inRoom.items[i].option) << room;
    if (room >= natural + 4) EXPECT_TRUE(inRoom.hidden.isEmpty()) << room;
    if (room < natural * 0.7) EXPECT_FALSE(inRoom.hidden.isEmpty()) << room;
  }
}

// A screen reader finds each item as a button with the selected flag, and
// presses it as a tap does.
TEST(OvNavBarSelector, ItemsAreButtonsForAScreenReader) {
  auto engine = makeUiEngine();
  QList<OvNavBarOption> options;
  for (const char* l : {"日期", "优先级", "清单"}) options.push_back({QString::fromUtf8(l), QString::fromUtf8(l)});
  QVariant got;
  OvNavBarSelector bar(*engine, options, QStringLiteral("清单"), [&](const QVariant& v) { got = v; }, {});
  bar.resize(600, 32);
  bar.show();
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&bar);
  ASSERT_EQ(a->childCount(), 3);
  EXPECT_EQ(a->child(1)->text(QAccessible::Name), QStringLiteral("优先级"));
  EXPECT_EQ(a->child(1)->role(), QAccessible::Button);
  EXPECT_TRUE(a->child(2)->state().selected);
  EXPECT_FALSE(a->child(0)->state().selected);
  a->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(got, QVariant(QStringLiteral("日期")));
}

// A press lights its item until the release; a tap is a press and a release on one item.
TEST(OvNavBarSelector, APressLightsItsItemAndATapEndsWhereItStarted) {
  auto engine = makeUiEngine();
  QList<OvNavBarOption> options;
  for (const char* l : {"日期", "优先级", "清单"}) options.push_back({QString::fromUtf8(l), QString::fromUtf8(l)});
  QVariant got;
  OvNavBarSelector bar(*engine, options, QStringLiteral("清单"), [&](const QVariant& v) { got = v; }, {});
  bar.resize(bar.sizeHint());
  bar.show();
  const QRectF item = bar.itemRect(1);
  const QPoint edge(int(item.left()) + 3, int(item.center().y()));
  const QColor rest = bar.grab().toImage().pixelColor(edge);
  QTest::mousePress(&bar, Qt::LeftButton, {}, item.center().toPoint());
  EXPECT_EQ(bar.pressedItem(), 1);
  EXPECT_NE(bar.grab().toImage().pixelColor(edge), rest);
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, bar.itemRect(0).center().toPoint());
  EXPECT_EQ(bar.pressedItem(), -1);
  EXPECT_FALSE(got.isValid());  // pressed on one item, released on another
  EXPECT_EQ(bar.grab().toImage().pixelColor(edge), rest);
  QTest::mouseClick(&bar, Qt::LeftButton, {}, item.center().toPoint());
  EXPECT_EQ(got, QVariant(QStringLiteral("优先级")));
}

// A new choice eases in while the one it left eases out, over the same 180 ms.
TEST(OvNavBarSelector, TheItemLeftEasesOutAsTheNewOneEasesIn) {
  auto engine = makeUiEngine();
  engine->get<ThemeProvider>().setAnimationsEnabled(true);
  QList<OvNavBarOption> options;
  for (const char* l : {"日期", "优先级", "清单"}) options.push_back({QString::fromUtf8(l), QString::fromUtf8(l)});
  OvNavBarSelector bar(*engine, options, QStringLiteral("日期"), [](const QVariant&) {}, {});
  bar.resize(600, 32);
  bar.show();
  EXPECT_EQ(bar.itemProgress(0), 1.0);
  bar.setValue(QStringLiteral("清单"));
  EXPECT_GT(bar.itemProgress(0), 0.5);  // still mostly chosen at the start
  EXPECT_LT(bar.itemProgress(2), 0.5);
  EXPECT_NEAR(bar.itemProgress(0) + bar.itemProgress(2), 1.0, 1e-9);
  EXPECT_EQ(bar.itemProgress(1), 0.0);
  EXPECT_TRUE(waitUntil([&] { return bar.itemProgress(2) == 1.0; }, 2000));
  EXPECT_EQ(bar.itemProgress(0), 0.0);
}

TEST(OvNavBarSelector, FixedFormValueMatchingNothingSelectsFirst) {
  auto engine = makeUiEngine();
  QVariant got;
  OvNavBarSelector bar(*engine, {{1, QStringLiteral("月")}, {2, QStringLiteral("周")}}, 9,
                       [&](const QVariant& v) { got = v; }, {});
  bar.resize(bar.sizeHint());
  EXPECT_EQ(bar.layoutFor(bar.width()).selectedItem, 0);
  leftClick(&bar, bar.itemRect(0).center());  // drawn unselected, still tappable
  EXPECT_EQ(got, QVariant(1));
  OvNavBarSelector empty(*engine, {}, 0, nullptr, {});
  EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
}

TEST(OvPickerButton, OpensMenuAndReportsKey) {
  auto engine = makeUiEngine();
  QWidget window;
  window.resize(400, 400);
  auto* layout = new QVBoxLayout(&window);
  QString chosen;
  auto* picker = new OvPickerButton(*engine, QStringLiteral("不提醒"),
                                    {{"none", QStringLiteral("不提醒")}, {"0", QStringLiteral("准点提醒")}}, "none",
                                    [&](const QString& key) { chosen = key; });
  layout->addWidget(picker);
  window.show();
  picker->setFocus();
  QTest::keyClick(picker, Qt::Key_Return);
  ASSERT_NE(picker->openMenu(), nullptr);
  auto* menu = picker->openMenu();
  const int checked = menu->entryIndexOf(QStringLiteral("none"));
  ASSERT_GE(checked, 0);
  EXPECT_TRUE(menu->itemAt(checked)->checked);
  menu->choose(checked);  // the checked entry still reports its key
  EXPECT_EQ(chosen, QStringLiteral("none"));
  // No items: pressing opens nothing.
  OvPickerButton empty(*engine, QStringLiteral("空"), {}, {}, nullptr);
  empty.resize(empty.sizeHint());
  QTest::mousePress(&empty, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(empty.openMenu(), nullptr);
  // onTapDown replaces the menu.
  QPoint tapped;
  picker->setOnTapDown([&](QPoint p) { tapped = p; });
  QTest::mousePress(picker, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(tapped, picker->mapToGlobal(QPoint(5, 5)));
}

// A screen reader meets the picker as one button named by its label, whose action
// opens the menu; a drop-down field reads as a drop-down.
TEST(OvPickerButton, ReadsAsAButtonNamedByItsLabel) {
  auto engine = makeUiEngine();
  QWidget window;
  window.resize(300, 200);
  auto* picker = new OvPickerButton(*engine, QStringLiteral("准点提醒"),
                                    {{"0", QStringLiteral("准点提醒")}, {"5", QStringLiteral("提前5分钟")}}, "0",
                                    [](const QString&) {}, &window);
  picker->resize(picker->sizeHint());
  window.show();
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(picker);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role(), QAccessible::Button);
  EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("准点提醒"));
  EXPECT_EQ(node->childCount(), 0);
  ASSERT_NE(node->actionInterface(), nullptr);
  node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_NE(picker->openMenu(), nullptr);
  picker->openMenu()->dismiss();
  picker->setLabel(QStringLiteral("提前5分钟"), "5");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(picker)->text(QAccessible::Name), QStringLiteral("提前5分钟"));
  OvPickerButton::Options field;
  field.dropDown = true;
  picker->setOptions(field);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(picker)->role(), QAccessible::ComboBox);
}

// A drop-down field opens its list under itself at its own width, wherever it was
// pressed: a list opened at the pointer ran out of the dialog the field is in.
// The hover look and the primary border ease in and out over 150 ms; without
// animations they change at once.
TEST(OvPickerButton, DecorationEasesOverOneHundredFiftyMilliseconds) {
  auto engine = makeUiEngine();
  engine->get<ThemeProvider>().setAnimationsEnabled(true);
  OvPickerButton picker(*engine, QStringLiteral("全部"), {{QStringLiteral("a"), QStringLiteral("全部")}}, QStringLiteral("a"),
                        [](const QString&) {});
  picker.resize(120, 28);
  picker.show();
  QEnterEvent enter(QPointF(5, 5), picker.mapToGlobal(QPointF(5, 5)), picker.mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(&picker, &enter);
  EXPECT_TRUE(picker.isHovered());
  EXPECT_LT(picker.hoverProgress(), 1.0);  // on its way, not there at once
  EXPECT_TRUE(waitUntil([&] { return picker.hoverProgress() == 1.0 && picker.borderProgress() == 1.0; }, 2000));
  // Hovered, a shadow of the primary colour at 8 % falls 2 below the field, blurred by 4.
  auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(picker.graphicsEffect());
  ASSERT_TRUE(shadow);
  EXPECT_EQ(shadow->offset(), QPointF(0, 2));
  EXPECT_EQ(shadow->blurRadius(), 4);
  EXPECT_NEAR(shadow->color().alphaF(), 0.08, 0.01);
  EXPECT_EQ(shadow->color().rgb(), engine->get<ThemeProvider>().scheme().primary.rgb());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&picker, &leave);
  EXPECT_GT(picker.hoverProgress(), 0.0);
  EXPECT_TRUE(waitUntil([&] { return picker.hoverProgress() == 0.0 && picker.borderProgress() == 0.0; }, 2000));
  EXPECT_EQ(picker.graphicsEffect(), nullptr);  // none at rest
  engine->get<ThemeProvider>().setAnimationsEnabled(false);
  QApplication::sendEvent(&picker, &enter);
  EXPECT_EQ(picker.hoverProgress(), 1.0);
  // A compact picker tints on hover but casts no shadow.
  OvPickerButton::Options compact;
  compact.compact = true;
  picker.setOptions(compact);
  QApplication::sendEvent(&picker, &leave);
  QApplication::sendEvent(&picker, &enter);
  EXPECT_EQ(picker.hoverProgress(), 1.0);
  EXPECT_EQ(picker.graphicsEffect(), nullptr);
}

TEST(OvPickerButton, ADropDownOpensUnderItselfAtItsWidth) {
  auto engine = makeUiEngine();
  QWidget window;
  window.resize(600, 500);
  auto* picker = new OvPickerButton(*engine, QStringLiteral("第1节"),
                                    {{"1", QStringLiteral("第1节 · 08:00–08:45")}, {"2", QStringLiteral("第2节 · 08:50–09:35")}},
                                    "1", {}, &window);
  OvPickerButton::Options options;
  options.minWidth = 200;
  options.maxWidth = 200;
  options.height = 36;
  options.dropDown = true;
  options.menuMaxHeight = 360;
  picker->setOptions(options);
  picker->setGeometry(300, 100, 200, 36);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::mousePress(picker, Qt::LeftButton, {}, QPoint(150, 18));
  OvStyledMenu* menu = picker->openMenu();
  ASSERT_NE(menu, nullptr);
  const QRect list = menu->entryRect(0).translated(menu->mapToGlobal(QPoint(0, 0)));
  EXPECT_EQ(list.left(), picker->mapToGlobal(QPoint(0, 0)).x());
  EXPECT_EQ(list.width(), picker->width());
  EXPECT_GE(list.top(), picker->mapToGlobal(QPoint(0, picker->height())).y());
  menu->dismiss();
  // Without room below, above the field: never over it, where the press's release
  // would choose an entry.
  picker->setGeometry(300, 440, 200, 36);
  QTest::mousePress(picker, Qt::LeftButton, {}, QPoint(150, 18));
  menu = picker->openMenu();
  ASSERT_NE(menu, nullptr);
  const int last = menu->entries().size() - 1;
  const QRect entries = menu->entryRect(0).united(menu->entryRect(last)).translated(menu->mapToGlobal(QPoint(0, 0)));
  EXPECT_LT(entries.bottom(), picker->mapToGlobal(QPoint(0, 0)).y());
  menu->dismiss();
}

TEST(ContextMenu, EntriesHeadingsAndCallbacks) {
  auto engine = makeUiEngine();
  QWidget window;
  window.resize(500, 500);
  window.show();
  int ran = 0;
  bool closed = false;
  auto* menu = ContextMenuHelper::show(*engine, &window, window.mapToGlobal(QPoint(50, 50)),
                                       {{{{OvIcon::edit, {}, QStringLiteral("编辑"), [&] { ++ran; }}}},
                                        {{{OvIcon::deleteOutline, {}, QStringLiteral("删除"), [&] { ran += 10; }, true}}}},
                                       [&] { closed = true; });
  ASSERT_EQ(menu->entries().size(), 3);  // item, divider, item
  EXPECT_EQ(menu->entries()[1].kind, OvStyledMenu::Entry::dividerRow);
  menu->choose(2);
  EXPECT_EQ(ran, 10);
  EXPECT_TRUE(closed);
  // Escape: no callback.
  closed = false;
  auto* second = ContextMenuHelper::show(*engine, &window, window.mapToGlobal(QPoint(50, 50)),
                                         {{{{OvIcon::edit, {}, QStringLiteral("编辑"), [&] { ++ran; }}}}}, [&] { closed = true; });
  QTest::keyClick(second, Qt::Key_Escape);
  EXPECT_TRUE(closed);
  EXPECT_EQ(ran, 10);
  // Blank headings are not shown; a padded one is shown as given.
  OvStyledMenu titled(*engine, &window, {{QStringLiteral("   "), {{1, OvIcon::none, {}, QStringLiteral("一")}}},
                                         {QStringLiteral(" 排序 "), {{2, OvIcon::none, {}, QStringLiteral("二")}}}},
                      {}, nullptr);
  QList<OvStyledMenu::Entry::Kind> kinds;
  for (const auto& e : titled.entries()) kinds << e.kind;
  EXPECT_EQ(kinds, (QList<OvStyledMenu::Entry::Kind>{OvStyledMenu::Entry::itemRow, OvStyledMenu::Entry::dividerRow,
                                                      OvStyledMenu::Entry::headingRow, OvStyledMenu::Entry::itemRow}));
  // Anchored placement.
  EXPECT_EQ(ContextMenuHelper::anchoredPlacement(150, QRectF(100, 10, 40, 20), false).first, 134);
  EXPECT_EQ(ContextMenuHelper::anchoredPlacement(10, QRectF(0, 0, 5, 5), false).first, 0);
  EXPECT_EQ(ContextMenuHelper::anchoredPlacement(800, QRectF(0, 10, 40, 20), false).second, 8);
}

// A click on a dot of the menu's colour row, as the pointer makes it.
void clickMenuDot(OvStyledMenu* menu, int entry, int dot) {
  const QPoint at = menu->colorDotRects(entry).value(dot).center();
  QWidget* target = menu->childAt(at);
  ASSERT_TRUE(target);
  QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(menu, at));
}

TEST(ContextMenu, TheCheckedEntryScrollsIntoViewWhenTheMenuOpens) {
  auto engine = makeUiEngine();
  QWidget window;
  window.resize(500, 700);
  window.show();
  const struct {
    int checked;  // -1: none
    bool scrolls;
  } cases[] = {{2, false}, {-1, false}, {20, true}, {29, true}};
  for (const auto& c : cases) {
    OvMenuSection section;
    for (int i = 0; i < 30; ++i)
      section.items << OvMenuItem{.value = i, .label = QString::number(i), .checked = i == c.checked};
    auto* menu = new OvStyledMenu(*engine, &window, {section}, {.maxHeight = 320}, nullptr);
    menu->popupAt(window.mapToGlobal(QPoint(20, 20)));
    auto* bar = menu->findChild<QScrollArea*>()->verticalScrollBar();
    const int target = menu->checkedScrollTarget();
    EXPECT_EQ(target > 0, c.scrolls) << c.checked;
    if (c.scrolls) {
      ASSERT_TRUE(waitUntil([&] { return bar->value() == target; }, 2000)) << c.checked;
      // The checked entry stands 30 % of the free room below the top of the visible list.
      const QRect entry = menu->entryRect(menu->entryIndexOf(c.checked));
      const QRect list = menu->findChild<QScrollArea*>()->geometry();
      const double room = list.height() - entry.height();
      if (target < bar->maximum()) EXPECT_NEAR(entry.top() - list.top(), 0.3 * room, 1.5) << c.checked;
      else EXPECT_LE(entry.bottom(), list.bottom() + 1) << c.checked;
    } else {
      drainEvents(250);
      EXPECT_EQ(bar->value(), 0) << c.checked;
    }
    menu->dismiss();  // closes and deletes itself
  }
}

TEST(ContextMenu, ColourRowPicksADotOrAsksForAnyColour) {
  for (const bool dark : {false, true}) {
    auto engine = makeUiEngine(dark);
    QWidget window;
    window.resize(500, 500);
    window.show();
    const QList<QColor> colors{QColor(0xFFF44336u), QColor(0xFFE91E63u), QColor(0xFF2196F3u), QColor(0xFF4CAF50u),
                               QColor(0xFF9C27B0u), QColor(0xFF795548u), QColor(0xFF607D8Bu), QColor(0xFF000000u),
                               QColor(0xFFFF9800u)};
    QList<QColor> picked;
    int custom = 0, edits = 0;
    const auto open = [&] {
      return ContextMenuHelper::show(*engine, &window, window.mapToGlobal(QPoint(50, 50)),
                                     {{{{OvIcon::edit, {}, QStringLiteral("编辑"), [&] { ++edits; }}}},
                                      {{}, ContextMenuColorRow{colors, colors[2], [&](const QColor& c) { picked << c; },
                                                               [&] { ++custom; }}}});
    };
    auto* menu = open();
    QList<OvStyledMenu::Entry::Kind> kinds;
    for (const auto& e : menu->entries()) kinds << e.kind;
    EXPECT_EQ(kinds, (QList<OvStyledMenu::Entry::Kind>{OvStyledMenu::Entry::itemRow, OvStyledMenu::Entry::dividerRow,
                                                        OvStyledMenu::Entry::colorRow}));
    const QList<QRect> dots = menu->colorDotRects(2);
    ASSERT_EQ(dots.size(), 10);  // nine colours and "+"
    // The dots wrap inside the menu, five a line, and never overlap the entry above.
    EXPECT_GE(menu->width(), 144 + 24);
    EXPECT_EQ(dots[5].top() - dots[0].top(), 28);
    for (const QRect& dot : dots) {
      EXPECT_TRUE(menu->rect().contains(dot)) << dot.x() << "," << dot.y();
      EXPECT_GE(dot.top(), menu->entryRect(2).top());
    }
    EXPECT_GT(dots.last().top(), dots.first().top());
    drainEvents();
    saveScreenshot(menu->grab(), QStringLiteral("menu_color_row_%1").arg(dark ? "dark" : "light"));
    // The pointer on a dot picks its colour, once, and closes the menu.
    clickMenuDot(menu, 2, 3);
    EXPECT_EQ(picked, QList<QColor>{colors[3]});
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(custom, 0);
    // "+" asks for any colour; Enter on the highlighted entry still runs it.
    menu = open();
    clickMenuDot(menu, 2, 9);
    EXPECT_EQ(custom, 1);
    EXPECT_EQ(picked.size(), 1);
    menu = open();
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(edits, 1);
    // The keys reach the colour row too: they start on the chosen colour, the
    // arrows walk its dots and Return picks one, "+" included.
    menu = open();
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    EXPECT_EQ(menu->highlighted(), 2);
    QTest::keyClick(menu, Qt::Key_Right);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(picked, (QList<QColor>{colors[3], colors[3]}));
    menu = open();
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    for (int i = 0; i < 12; ++i) QTest::keyClick(menu, Qt::Key_Right);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(custom, 2);
    EXPECT_EQ(edits, 1);
  }
}

TEST(OvChips, ChoiceAndFilter) {
  auto engine = makeUiEngine();
  QVariant got;
  OvChoiceChipGroup group(*engine, {{0, QStringLiteral("全部时间")}, {7, QStringLiteral("最近 7 天")}}, 0,
                          [&](const QVariant& v) { got = v; });
  group.resize(400, group.heightForWidth(400));
  leftClick(&group, group.chipRect(0).center());
  EXPECT_FALSE(got.isValid());  // the selected chip
  leftClick(&group, group.chipRect(1).center());
  EXPECT_EQ(got, QVariant(7));
  got = {};
  OvChoiceChipGroup::Options disabled;
  disabled.enabled = false;
  group.setGroupOptions(disabled);
  leftClick(&group, group.chipRect(1).center());
  EXPECT_FALSE(got.isValid());
  // Wrapping: a narrow group puts the second chip on a new line.
  EXPECT_GT(group.chipRects(80)[1].top(), 0);
  // A leading mark stands 4 before the label.
  OvChoiceChipOption marked{1, QStringLiteral("中等")};
  marked.leadingMark = [](QPainter&, const QRectF&) {};
  marked.leadingMarkSize = 16;
  OvChoiceChipGroup levels(*engine, {{0, QStringLiteral("中等")}, marked}, 0, [](const QVariant&) {});
  levels.resize(400, levels.heightForWidth(400));
  EXPECT_DOUBLE_EQ(levels.chipRect(1).width() - levels.chipRect(0).width(), 16 + 4);

  int taps = 0;
  OvFilterChipButton chip(*engine, QStringLiteral("星标"), true, [&] { ++taps; });
  chip.resize(chip.sizeHint());
  leftClick(&chip, chip.rect().center());
  chip.setActive(false);
  leftClick(&chip, chip.rect().center());
  EXPECT_EQ(taps, 2);  // every tap, active or not
  EXPECT_DOUBLE_EQ(OvFilterChipButton::compactHeightOf(1.0), 24);
  EXPECT_NEAR(OvFilterChipButton::compactHeightOf(15.0 / 11.0), 29.6, 1e-9);
  chip.setCompact(true);
  EXPECT_EQ(chip.sizeHint().height(), 24);
  chip.setMinSize(44);
  EXPECT_EQ(chip.sizeHint().height(), 44);
}

// Each choice chip is a button with the selected and enabled flags; a filter
// chip is a button selected while active; a screen reader's press taps.
TEST(OvChips, AScreenReaderFindsEachChipAndItsState) {
  auto engine = makeUiEngine();
  QVariant got;
  OvChoiceChipGroup group(*engine, {{0, QStringLiteral("全部时间")}, {7, QStringLiteral("最近 7 天")}}, 0,
                          [&](const QVariant& v) { got = v; });
  group.resize(400, group.heightForWidth(400));
  group.show();
  QAccessibleInterface* g = QAccessible::queryAccessibleInterface(&group);
  ASSERT_EQ(g->childCount(), 2);
  EXPECT_EQ(g->child(1)->text(QAccessible::Name), QStringLiteral("最近 7 天"));
  EXPECT_EQ(g->child(1)->role(), QAccessible::Button);
  EXPECT_TRUE(g->child(0)->state().selected);
  EXPECT_FALSE(g->child(1)->state().selected);
  g->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(got, QVariant(7));
  OvChoiceChipGroup::Options disabled;
  disabled.enabled = false;
  group.setGroupOptions(disabled);
  EXPECT_TRUE(g->child(1)->state().disabled);

  OvFilterChipButton chip(*engine, QStringLiteral("星标"), true, [] {});
  QAccessibleInterface* c = QAccessible::queryAccessibleInterface(&chip);
  EXPECT_EQ(c->role(), QAccessible::Button);
  EXPECT_EQ(c->text(QAccessible::Name), QStringLiteral("星标"));
  EXPECT_TRUE(c->state().selected);
  EXPECT_FALSE(c->state().checkable);
  chip.setActive(false);
  EXPECT_FALSE(c->state().selected);
  OvFilterChipButton inert(*engine, QStringLiteral("星标"), false, nullptr);
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(&inert)->state().disabled);
}

// A filter chip eases into and out of its active look over 150 ms and shows a
// press highlight while the pointer is down.
TEST(OvChips, AFilterChipEasesItsLookAndHighlightsAPress) {
  auto engine = makeUiEngine();
  engine->get<ThemeProvider>().setAnimationsEnabled(true);
  OvFilterChipButton chip(*engine, QStringLiteral("星标"), false, [] {});
  chip.resize(chip.sizeHint());
  chip.show();
  EXPECT_EQ(chip.activeProgress(), 0.0);
  chip.setActive(true);
  EXPECT_LT(chip.activeProgress(), 1.0);
  EXPECT_TRUE(waitUntil([&] { return chip.activeProgress() == 1.0; }, 2000));
  const QImage idle = chip.grab().toImage();
  QTest::mousePress(&chip, Qt::LeftButton, {}, chip.rect().center());
  EXPECT_TRUE(chip.isPressed());
  EXPECT_NE(chip.grab().toImage(), idle);
  QTest::mouseRelease(&chip, Qt::LeftButton, {}, chip.rect().center());
  EXPECT_FALSE(chip.isPressed());
  OvFilterChipButton inert(*engine, QStringLiteral("星标"), false, nullptr);
  inert.resize(inert.sizeHint());
  QTest::mousePress(&inert, Qt::LeftButton, {}, inert.rect().center());
  EXPECT_FALSE(inert.isPressed());
  QTest::mouseRelease(&inert, Qt::LeftButton, {}, inert.rect().center());
}

// The face eases to a new state's colours over 150 ms.
TEST(OvCompactToolbar, TheFaceEasesToANewState) {
  auto engine = makeUiEngine();
  engine->get<ThemeProvider>().setAnimationsEnabled(true);
  OvCompactToolbarButton bold(*engine, OvIcon::edit, QStringLiteral("加粗"), Qt::blue, {32, 32}, [] {}, false);
  bold.show();
  const OvCompactFace idle = bold.shownFace();
  bold.setSelected(true);
  EXPECT_EQ(bold.shownFace().fill, idle.fill);  // it starts where it stood
  EXPECT_NE(bold.currentFace().fill, idle.fill);
  EXPECT_TRUE(waitUntil([&] { return bold.shownFace().fill == bold.currentFace().fill; }, 2000));
  EXPECT_EQ(bold.shownFace().border, bold.currentFace().border);
}

// A toolbar button given a selected state is a toggle with it; without one, a plain button.
TEST(OvCompactToolbar, ASelectedButtonIsAToggleForAScreenReader) {
  auto engine = makeUiEngine();
  int presses = 0;
  OvCompactToolbarButton bold(*engine, OvIcon::edit, QStringLiteral("加粗"), Qt::blue, {32, 32}, [&] { ++presses; }, false);
  QAccessibleInterface* b = QAccessible::queryAccessibleInterface(&bold);
  EXPECT_EQ(b->role(), QAccessible::CheckBox);
  EXPECT_EQ(b->text(QAccessible::Name), QStringLiteral("加粗"));
  EXPECT_TRUE(b->text(QAccessible::Description).isEmpty());  // the tooltip only repeats the name
  EXPECT_TRUE(b->state().checkable);
  EXPECT_FALSE(b->state().checked);
  bold.setSelected(true);
  EXPECT_TRUE(b->state().checked);
  b->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(presses, 1);
  OvCompactToolbarButton plain(*engine, OvIcon::edit, QStringLiteral("撤销"), Qt::blue, {32, 32}, [] {});
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(&plain)->state().checkable);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&plain)->role(), QAccessible::Button);
}

TEST(OvViewModeToggle, SelectAndListMenu) {
  auto engine = makeUiEngine();
  QStringList changes;
  int menus = 0;
  std::function<void()> finishMenu;
  OvViewModeToggle toggle(*engine, "grid", [&](const QString& m) { changes << m; }, false,
                          [&](QRect, std::function<void()> done) {
                            ++menus;
                            finishMenu = done;
                          });
  toggle.resize(toggle.sizeHint());
  EXPECT_EQ(toggle.width(), 84);
  leftClick(&toggle, toggle.segmentRect(false).center());  // grid already shown
  EXPECT_TRUE(changes.isEmpty());
  leftClick(&toggle, toggle.segmentRect(true).center());  // first tap only selects the list
  EXPECT_EQ(changes, QStringList{"list"});
  toggle.setMode("list");
  leftClick(&toggle, toggle.segmentRect(true).center());  // now it opens the menu
  EXPECT_EQ(menus, 1);
  EXPECT_TRUE(toggle.menuOpen());
  leftClick(&toggle, toggle.segmentRect(true).center());  // a second tap while open does nothing
  EXPECT_EQ(menus, 1);
  finishMenu();
  EXPECT_FALSE(toggle.menuOpen());
  EXPECT_DOUBLE_EQ(OvViewModeToggle::preferredWidth(false), 84);
  EXPECT_DOUBLE_EQ(OvViewModeToggle::preferredWidth(false, true), 68);
  EXPECT_DOUBLE_EQ(OvViewModeToggle::preferredWidth(true), 100);
  EXPECT_DOUBLE_EQ(OvViewModeToggle::preferredWidth(true, true), 92);
}

// A screen reader finds the two segments as buttons: their labels, which is
// selected, the list menu's hint and whether it is open; a press taps.
TEST(OvViewModeToggle, SegmentsAreButtonsForAScreenReader) {
  auto engine = makeUiEngine();
  QStringList changes;
  std::function<void()> finishMenu;
  OvViewModeToggle toggle(*engine, "grid", [&](const QString& m) { changes << m; }, false,
                          [&](QRect, std::function<void()> done) { finishMenu = done; });
  toggle.resize(toggle.sizeHint());
  toggle.show();
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&toggle);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->childCount(), 2);
  QAccessibleInterface* list = a->child(0);
  QAccessibleInterface* grid = a->child(1);
  EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("列表视图"));
  EXPECT_EQ(grid->text(QAccessible::Name), QStringLiteral("宫格视图"));
  EXPECT_EQ(list->role(), QAccessible::Button);
  EXPECT_FALSE(list->state().selected);
  EXPECT_TRUE(grid->state().selected);
  EXPECT_EQ(list->text(QAccessible::Description), QStringLiteral("切换到列表，再次点击调整显示方式"));
  EXPECT_FALSE(list->state().expandable);
  list->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(changes, QStringList{"list"});
  toggle.setMode("list");
  EXPECT_TRUE(list->state().selected);
  EXPECT_EQ(list->text(QAccessible::Description), QStringLiteral("点击调整摘要或紧凑列表"));
  EXPECT_TRUE(list->state().expandable);
  EXPECT_FALSE(list->state().expanded);
  list->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(list->state().expanded);
  finishMenu();
  EXPECT_FALSE(list->state().expanded);
  // Without a list menu there is no hint.
  OvViewModeToggle plain(*engine, "list", [](const QString&) {});
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(&plain)->child(0)->text(QAccessible::Description).isEmpty());
}

TEST(OvCompactToolbar, FaceStatesAndScroller) {
  const QColor c(0xFF336699u);
  auto face = ovCompactToolbarFace(c, {.disabled = true, .selected = true});
  EXPECT_EQ(face.fill.alpha(), 0);
  EXPECT_EQ(face.border.alpha(), 0);
  face = ovCompactToolbarFace(c, {.selected = true});
  EXPECT_NEAR(face.fill.alphaF(), 0.10, 0.01);
  EXPECT_NEAR(face.border.alphaF(), 0.16, 0.01);
  EXPECT_NEAR(ovCompactToolbarFace(c, {.hovered = true, .selected = true}).fill.alphaF(), 0.14, 0.01);
  EXPECT_NEAR(ovCompactToolbarFace(c, {.pressed = true, .selected = true}).fill.alphaF(), 0.16, 0.01);
  EXPECT_NEAR(ovCompactToolbarFace(c, {.dropdown = true}).fill.alphaF(), 0.04, 0.01);
  EXPECT_EQ(ovCompactToolbarFace(c, {.dropdown = true}).border.alpha(), 0);
  EXPECT_DOUBLE_EQ(ovCompactFaceHeight(40), 28);      // 13 × 1.2 + 8 = 23.6, floor 28
  EXPECT_DOUBLE_EQ(ovCompactFaceHeight(36, 3.0), 32);  // grows with text, stays 4 below the button

  auto engine = makeUiEngine();
  int presses = 0;
  OvCompactToolbarButton button(*engine, OvIcon::search, QStringLiteral("搜索"), c, QSize(36, 36), [&] { ++presses; });
  leftClick(&button, {18, 18});
  EXPECT_EQ(presses, 1);
  OvCompactToolbarButton disabled(*engine, OvIcon::search, QStringLiteral("搜索"), c, QSize(36, 36), nullptr, true);
  leftClick(&disabled, {18, 18});
  EXPECT_EQ(disabled.currentFace().fill.alpha(), 0);

  auto* row = new QWidget;
  row->setFixedSize(1000, 30);
  OvCompactHScroll scroller(*engine, row, engine->get<ThemeProvider>().scheme().surface);
  scroller.resize(300, 30);
  scroller.show();
  drainEvents();
  scroller.updateEnds();
  EXPECT_FALSE(scroller.showLeft());
  EXPECT_TRUE(scroller.showRight());
  scroller.scrollArea()->horizontalScrollBar()->setValue(scroller.scrollArea()->horizontalScrollBar()->maximum() - 100);
  EXPECT_EQ(scroller.stepTarget(1), scroller.scrollArea()->horizontalScrollBar()->maximum());
  scroller.scrollArea()->horizontalScrollBar()->setValue(60);
  EXPECT_EQ(scroller.stepTarget(-1), 0);
  scroller.updateEnds();
  EXPECT_TRUE(scroller.showLeft());
  EXPECT_TRUE(scroller.showRight());
  // A plain wheel turn moves the row sideways, as a mouse without a tilt wheel needs.
  QWidget* viewport = scroller.scrollArea()->viewport();
  const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
  QWheelEvent turn(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &turn);
  EXPECT_GT(scroller.scrollArea()->horizontalScrollBar()->value(), 60);
}

// The arc's gradient runs around the whole circle: at half a year, the arc
// near its end is about halfway from 0.7 to the full primary colour.
TEST(YearProgressArc, TheGradientRunsAroundTheWholeCircle) {
  auto engine = makeUiEngine();
  YearProgressArc arc(*engine, 0.5, 1, 2);
  arc.resize(60, 60);
  QImage shot(arc.size(), QImage::Format_ARGB32_Premultiplied);
  shot.fill(Qt::transparent);
  arc.render(&shot, {}, {}, QWidget::DrawChildren);
  // Radius 25 around (30, 30): a point of the arc at 150° clockwise from the top
  // (before the end dot at 180°), and one at 20°.
  const auto alphaAt = [&](double degrees) {
    const double a = qDegreesToRadians(degrees);
    return shot.pixelColor(QPoint(qRound(30 + 25 * std::sin(a)), qRound(30 - 25 * std::cos(a)))).alphaF();
  };
  // Over the track (on-surface at 0.10, or 0.18 when dark).
  const ColorScheme& s = engine->get<ThemeProvider>().scheme();
  const double track = s.onSurface.alphaF() * (s.isDark() ? 0.18 : 0.10);
  const auto expected = [&](double degrees) {
    const double a = s.primary.alphaF() * (0.7 + 0.3 * degrees / 360.0);
    return a + track * (1 - a);
  };
  EXPECT_NEAR(alphaAt(150), expected(150), 0.03);
  EXPECT_NEAR(alphaAt(20), expected(20), 0.03);
}

// With a hover colour a press spreads an ink splash of that colour at 0.18;
// the tap completes it and it fades.
TEST(OvSmallButtons, APressSpreadsASplashInTheHoverColour) {
  auto engine = makeUiEngine();
  OvAppBarActionButton::Options tinted;
  tinted.hoverColor = QColor(0xFF2196F3u);
  int presses = 0;
  auto* b = OvAppBarActionButton::icon(*engine, OvIcon::search, [&] { ++presses; }, QStringLiteral("搜索"), tinted);
  b->resize(b->sizeHint());
  b->show();
  QTest::mousePress(b, Qt::LeftButton, {}, b->rect().center());
  EXPECT_TRUE(b->splash()->isActive());
  QTest::mouseRelease(b, Qt::LeftButton, {}, b->rect().center());
  EXPECT_EQ(presses, 1);
  EXPECT_TRUE(waitUntil([&] { return !b->splash()->isActive(); }, 3000));
  delete b;
  // Without a hover colour the platform's press look stands alone.
  auto* plain = OvAppBarActionButton::icon(*engine, OvIcon::search, [] {}, QStringLiteral("搜索"));
  plain->resize(plain->sizeHint());
  QTest::mousePress(plain, Qt::LeftButton, {}, plain->rect().center());
  EXPECT_FALSE(plain->splash()->isActive());
  QTest::mouseRelease(plain, Qt::LeftButton, {}, plain->rect().center());
  delete plain;
}

TEST(OvSmallButtons, SizesBannerSwipeAndArc) {
  auto engine = makeUiEngine();
  int presses = 0;
  OvAppBarActionButton::Options dense;
  dense.density = OvAppBarActionDensity::dense;
  auto* b = OvAppBarActionButton::icon(*engine, OvIcon::search, [&] { ++presses; }, QStringLiteral("搜索"), dense);
  EXPECT_EQ(b->buttonSize(), QSize(32, 36));
  dense.buttonSize = 28;
  std::unique_ptr<OvAppBarActionButton> sized(
      OvAppBarActionButton::icon(*engine, OvIcon::search, nullptr, QStringLiteral("搜索"), dense));
  EXPECT_EQ(sized->buttonSize(), QSize(28, 28));
  b->resize(b->sizeHint());
  leftClick(b, b->rect().center());
  leftClick(sized.get(), {14, 14});  // disabled
  EXPECT_EQ(presses, 1);
  delete b;

  int cleared = 0;
  OvFilterActiveBanner banner(*engine, QStringLiteral("已筛选"), [&] { ++cleared; }, 3, std::nullopt);
  EXPECT_EQ(banner.text(), QStringLiteral("已筛选"));
  OvFilterActiveBanner counted(*engine, QStringLiteral("已筛选"), [&] { ++cleared; }, 3, 10);
  EXPECT_EQ(counted.text(), QStringLiteral("已筛选  ·  3/10"));
  counted.clearButton()->click();
  EXPECT_EQ(cleared, 1);
  // A long description takes two lines at most, the second cut with "…".
  OvFilterActiveBanner longer(*engine, QStringLiteral("已筛选：标签 工作、学习、家庭、健身、阅读、旅行，优先级 高、中，清单 收集箱"),
                              nullptr, 3, 10);
  longer.resize(220, longer.heightForWidth(220) > 0 ? longer.heightForWidth(220) : 60);
  longer.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(longer.label()->fullText(), longer.text());
  EXPECT_EQ(longer.label()->text().count(u'\n'), 1);
  EXPECT_TRUE(longer.label()->text().endsWith(QStringLiteral("…")));

  auto m40 = OvSwipeActionMetrics::forRowHeight(40);
  EXPECT_DOUBLE_EQ(m40.circle, 32);
  EXPECT_DOUBLE_EQ(m40.icon, 16);
  EXPECT_FALSE(m40.showLabel);
  auto m100 = OvSwipeActionMetrics::forRowHeight(100);
  EXPECT_DOUBLE_EQ(m100.circle, 40);
  EXPECT_DOUBLE_EQ(m100.icon, 20);
  EXPECT_TRUE(m100.showLabel);

  YearProgressArc arc(*engine, 0.996, 364, 365);
  arc.resize(60, 60);
  EXPECT_EQ(arc.percentText(), QStringLiteral("100%"));
  EXPECT_FALSE(arc.endDot().isNull());
  arc.setProgress(0.5, 1, 2);
  EXPECT_NEAR(arc.endDot().x(), 30, 1e-6);  // six o'clock
  EXPECT_NEAR(arc.endDot().y(), 30 + 25, 1e-6);
  arc.setProgress(1.0, 2, 2);
  EXPECT_TRUE(arc.endDot().isNull());
}

TEST(OvSwipeCell, DragRevealsActionsAndTapRunsOne) {
  auto engine = makeUiEngine();
  int edits = 0;
  auto* content = new QWidget;
  OvSwipeCell cell(*engine, content,
                   {ovSwipeAction(Qt::blue, OvIcon::edit, QStringLiteral("编辑"), [&] { ++edits; }),
                    ovSwipeAction(Qt::red, OvIcon::deleteOutline, QStringLiteral("删除"), nullptr)});
  cell.resize(300, 60);
  cell.show();
  QTest::mousePress(content, Qt::LeftButton, {}, QPoint(250, 30));
  QTest::mouseMove(content, QPoint(200, 30));
  QMouseEvent move(QEvent::MouseMove, QPointF(100, 30), content->mapToGlobal(QPointF(100, 30)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(content, &move);
  QTest::mouseRelease(content, Qt::LeftButton, {}, QPoint(100, 30));
  EXPECT_TRUE(cell.isOpen());
  leftClick(&cell, cell.actionRect(0).center());
  EXPECT_EQ(edits, 1);
  EXPECT_FALSE(cell.isOpen());
}

TEST(AdaptiveOperationFeedback, ReplacesAndExpires) {
  auto engine = makeUiEngine();
  QWidget window;
  window.resize(600, 400);
  window.show();
  auto& feedback = engine->get<AdaptiveOperationFeedback>();
  feedback.show(&window, QStringLiteral("   "));
  EXPECT_EQ(feedback.currentCard(), nullptr);
  feedback.success(&window, QStringLiteral("日程已移动"));
  QWidget* first = feedback.currentCard();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->objectName(), QStringLiteral("adaptive_operation_feedback_centered"));
  EXPECT_TRUE(first->testAttribute(Qt::WA_TransparentForMouseEvents));
  feedback.show(&window, QStringLiteral("   "));  // blank: the card stays
  EXPECT_EQ(feedback.currentCard(), first);
  feedback.error(&window, QStringLiteral("移动未完成，请重试"));
  EXPECT_NE(feedback.currentCard(), first);
  EXPECT_EQ(feedback.currentMessage(), QStringLiteral("移动未完成，请重试"));
  EXPECT_EQ(AdaptiveOperationFeedback::durationMs(AdaptiveOperationFeedbackType::success), 1600);
  EXPECT_EQ(AdaptiveOperationFeedback::durationMs(AdaptiveOperationFeedbackType::info), 2200);
  feedback.dismiss();
  EXPECT_EQ(feedback.currentCard(), nullptr);
  feedback.dismiss();  // nothing showing: nothing happens
  feedback.success(&window, QStringLiteral("已保存"));
  EXPECT_TRUE(waitUntil([&] { return feedback.currentCard() == nullptr; }, 3000));
}

// The progress overlay: a turning ring where the icon stands, over its text; no
// timer ends it: it goes when dismissed, when a message replaces it, or with
// the screen that showed it.
TEST(AdaptiveOperationFeedback, ProgressTurnsARingUntilItsWorkEnds) {
  auto engine = makeUiEngine();
  QWidget window;
  window.resize(600, 400);
  window.show();
  auto& feedback = engine->get<AdaptiveOperationFeedback>();
  auto ring = [&]() -> OvSpinner* {
    QWidget* card = feedback.currentCard();
    return card ? card->findChild<OvSpinner*>(QStringLiteral("adaptive_operation_feedback_spinner")) : nullptr;
  };
  feedback.success(&window, QStringLiteral("已保存"));
  EXPECT_EQ(ring(), nullptr);
  EXPECT_FALSE(feedback.showsProgress());

  auto* screen = new QWidget(&window);
  feedback.progress(screen, QStringLiteral("正在导入课程表…"));
  ASSERT_NE(ring(), nullptr);
  EXPECT_TRUE(feedback.showsProgress());
  EXPECT_EQ(feedback.currentMessage(), QStringLiteral("正在导入课程表…"));
  EXPECT_EQ(feedback.currentDurationMs(), 0);
  QWidget* card = feedback.currentCard();
  EXPECT_TRUE(card->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(ring()->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(ring()->isTurning());
  // The ring stands where a message's icon does: centred, 18 below the card's top.
  EXPECT_EQ(ring()->geometry(), QRect(card->width() / 2 - 14, 24 + 18, 28, 28));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(card)->role(), QAccessible::AlertMessage);
  saveScreenshot(window.grab(), QStringLiteral("toast_progress"));
  drainEvents(2300);  // longer than any message stays
  EXPECT_EQ(feedback.currentCard(), card);

  feedback.error(&window, QStringLiteral("导入失败：磁盘已满"));  // the outcome replaces it
  EXPECT_FALSE(feedback.showsProgress());
  EXPECT_EQ(ring(), nullptr);
  feedback.progress(screen, QStringLiteral("正在生成 PDF…"));
  ASSERT_TRUE(feedback.showsProgress());
  delete screen;  // the screen closed while it worked
  EXPECT_EQ(feedback.currentCard(), nullptr);
  feedback.success(&window, QStringLiteral("已保存"));
  EXPECT_NE(feedback.currentCard(), nullptr) << "a later message is not tied to the gone screen";
  feedback.dismiss();
}

// A screen that rebuilds its content while a message shows (a list switched
// to its edit mode) does not cover the message: the card stays on top.
TEST(AdaptiveOperationFeedback, StaysAboveContentAddedWhileItShows) {
  auto engine = makeUiEngine();
  QWidget window;
  window.resize(600, 400);
  window.show();
  auto& feedback = engine->get<AdaptiveOperationFeedback>();
  feedback.show(&window, QStringLiteral("最多添加 5 个天气城市"));
  QWidget* card = feedback.currentCard();
  ASSERT_NE(card, nullptr);
  auto* rebuilt = new QWidget(&window);
  rebuilt->setGeometry(window.rect());
  rebuilt->show();
  drainEvents(20);
  QWidget* top = nullptr;
  for (QObject* child : window.children())
    if (auto* w = qobject_cast<QWidget*>(child); w && w->isVisible()) top = w;
  EXPECT_EQ(top, card) << "the message is the topmost child of its window";
  feedback.dismiss();
}

// The card is an alert (a live region) a screen reader announces, and its
// message runs in lines 1.35 times the text's height.
TEST(AdaptiveOperationFeedback, AnnouncedAsAnAlertWithLinesOfOnePointThreeFive) {
  auto engine = makeUiEngine();
  QWidget window;
  window.resize(600, 400);
  window.show();
  auto& feedback = engine->get<AdaptiveOperationFeedback>();
  feedback.success(&window, QStringLiteral("已保存"));
  QWidget* card = feedback.currentCard();
  ASSERT_NE(card, nullptr);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(card);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::AlertMessage);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("已保存"));
  const int oneLine = card->height();
  feedback.success(&window, QStringLiteral("已保存\n已同步"));
  const int twoLines = feedback.currentCard()->height();
  // 1.35 times the 14 px text, never closer than the font's own line.
  const QFont font = engine->get<ThemeProvider>().font(14, 600);
  const double lineHeight = std::max(14 * 1.35, QFontMetricsF(font).height());
  EXPECT_NEAR(twoLines - oneLine, lineHeight, 2.0);
  saveScreenshot(window.grab(), QStringLiteral("toast_two_lines"));
  feedback.dismiss();
}

TEST(OvTooltip, TitleLinesScopeAndPlacement) {
  EXPECT_EQ(OvTooltipText({QStringLiteral("标题"), {}}).html(), QStringLiteral("<span style=\"font-weight:600\">标题</span>"));
  EXPECT_TRUE(OvTooltipText({QStringLiteral("标题"), QStringLiteral("内容")}).html().contains(QStringLiteral("<br>内容")));
  auto engine = makeUiEngine();
  QWidget window;
  window.resize(400, 300);
  auto* target = new QWidget(&window);
  target->setGeometry(100, 2, 40, 20);  // near the top edge
  window.show();
  OvTooltip tip(*engine, target, {{}, QStringLiteral("搜索")});
  tip.showNow({5, 5});
  ASSERT_TRUE(tip.isShowing());
  // No room above: placed below the control.
  EXPECT_GT(tip.popup()->geometry().center().y(), target->mapToGlobal(QPoint(0, 10)).y());
  tip.hide();
  OvTooltip::setScopeEnabled(&window, false);
  tip.showNow({5, 5});
  EXPECT_FALSE(tip.isShowing());
}

// A tooltip shows only while the app is in front; its message describes the
// control to a screen reader unless it is kept out.
TEST(OvTooltip, OnlyWhileTheAppIsActiveAndItDescribesItsControl) {
  auto engine = makeUiEngine();
  QWidget window;
  window.resize(400, 300);
  auto* target = new QWidget(&window);
  target->setGeometry(100, 100, 40, 20);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(waitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, 2000));
  OvTooltip tip(*engine, target, {QStringLiteral("提醒设置"), QStringLiteral("通知与提醒的默认方式")});
  EXPECT_EQ(target->accessibleDescription(), QStringLiteral("通知与提醒的默认方式"));
  tip.setExcludeFromSemantics(true);
  EXPECT_TRUE(target->accessibleDescription().isEmpty());
  tip.setExcludeFromSemantics(false);
  tip.setText({{}, QStringLiteral("搜索")});
  EXPECT_EQ(target->accessibleDescription(), QStringLiteral("搜索"));
  auto* described = new QWidget(&window);
  described->setAccessibleDescription(QStringLiteral("自己的说明"));
  OvTooltip own(*engine, described, {{}, QStringLiteral("搜索")});
  EXPECT_EQ(described->accessibleDescription(), QStringLiteral("自己的说明"));

  tip.showNow({5, 5});
  EXPECT_TRUE(tip.isShowing());
  tip.hide();
  for (const Qt::ApplicationState state : {Qt::ApplicationInactive, Qt::ApplicationHidden, Qt::ApplicationSuspended})
    EXPECT_FALSE(OvTooltip::allowedIn(state)) << int(state);
  EXPECT_TRUE(OvTooltip::allowedIn(Qt::ApplicationActive));
}

// A control's plain tooltip shows as the app's tooltip card, in the window the
// engine adopted, and follows the control's tooltip text; elsewhere Qt's stays.
TEST(OvTooltip, PlainTooltipsOfAnAdoptedWindowTakeTheAppsLook) {
  auto engine = makeUiEngine();
  QWidget window, other;
  window.resize(400, 300);
  other.resize(200, 100);
  auto* button = new QToolButton(&window);
  button->setGeometry(100, 100, 40, 30);
  button->setToolTip(QStringLiteral("搜索"));
  auto* outside = new QToolButton(&other);
  outside->setToolTip(QStringLiteral("设置"));
  window.show();
  other.show();
  window.activateWindow();
  ASSERT_TRUE(waitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, 2000));
  engine->get<OvPlainTooltips>().adopt(&window);
  const auto ask = [](QWidget* w) {
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
    return QCoreApplication::sendEvent(w, &help);
  };
  EXPECT_TRUE(ask(button));  // taken in place of Qt's own
  auto* card = window.findChild<OvTooltipPopup*>();
  ASSERT_TRUE(card);
  EXPECT_TRUE(card->isVisible());
  EXPECT_EQ(card->text().message, QStringLiteral("搜索"));
  button->setToolTip(QStringLiteral("搜索日程"));
  auto* tip = button->findChild<OvTooltip*>();
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->text().message, QStringLiteral("搜索日程"));
  tip->showNow({5, 5});
  EXPECT_EQ(card->text().message, QStringLiteral("搜索日程"));
  ask(outside);
  EXPECT_EQ(other.findChild<OvTooltipPopup*>(), nullptr);
  EXPECT_EQ(outside->findChild<OvTooltip*>(), nullptr);
}

// A painted view's tooltip for one of its parts: the app's card over that part,
// gone when the pointer leaves the view or presses.
TEST(OvTooltip, APaintedPartsTooltipIsTheAppsCardOverThePart) {
  auto engine = makeUiEngine();
  QWidget window;
  window.resize(400, 300);
  auto* view = new QWidget(&window);
  view->setGeometry(0, 0, 400, 300);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(waitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, 2000));
  const QRect badge(200, 150, 18, 18);
  OvTooltip::showText(*engine, view, view->mapToGlobal(badge.center()), QStringLiteral("小雨 13° ~ 19°"), badge);
  OvTooltipPopup* card = OvTooltip::shownText(view);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->text().message, QStringLiteral("小雨 13° ~ 19°"));
  EXPECT_LT(card->geometry().center().y(), view->mapToGlobal(badge.center()).y());  // above the part
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(view, &leave);
  EXPECT_EQ(OvTooltip::shownText(view), nullptr);
  OvTooltip::showText(*engine, view, view->mapToGlobal(badge.center()), QStringLiteral("晴"), badge);
  ASSERT_TRUE(OvTooltip::shownText(view));
  QTest::mousePress(view, Qt::LeftButton, {}, badge.center());
  EXPECT_EQ(OvTooltip::shownText(view), nullptr);
  OvTooltip::showText(*engine, view, view->mapToGlobal(badge.center()), QString(), badge);
  EXPECT_EQ(OvTooltip::shownText(view), nullptr);  // no text, no card
}

TEST(PriorityMenu, Placement) {
  EXPECT_EQ(priorityMenuPosition({50, 500}, {800, 600}), QPoint(50, 378));
  EXPECT_EQ(priorityMenuPosition({700, 50}, {800, 600}).x(), 800 - 188);
  EXPECT_EQ(priorityMenuPosition({100, 50}, {190, 600}).x(), 8);
  auto engine = makeUiEngine();
  QWidget window;
  window.resize(600, 600);
  window.show();
  std::optional<TodoPriority> chosen;
  QWidget* overlay = showPriorityOverlayMenu(*engine, &window, [&](TodoPriority p) { chosen = p; }, {100, 100},
                                             TodoPriority::none);
  leftClick(overlay, QPointF(100 + 90, 100 + 8 + 44 + 22));  // second entry
  EXPECT_EQ(chosen, TodoPriority::medium);
  // By keys: the arrows start from the current priority's entry, Return chooses.
  chosen.reset();
  overlay = showPriorityOverlayMenu(*engine, &window, [&](TodoPriority p) { chosen = p; }, {100, 100}, TodoPriority::low);
  QTest::keyClick(overlay, Qt::Key_Down);  // 低优先级 → 无优先级
  QTest::keyClick(overlay, Qt::Key_Down);  // wraps to 高优先级
  QTest::keyClick(overlay, Qt::Key_Return);
  EXPECT_EQ(chosen, TodoPriority::high);
}

TEST(OvModalSheetShell, HeightRules) {
  EXPECT_EQ(OvModalSheetShell::maxHeight(180, 0.9, std::nullopt, 200), 200);
  EXPECT_EQ(OvModalSheetShell::maxHeight(1000, 0.9, std::nullopt, 200), 900);
  EXPECT_EQ(OvModalSheetShell::maxHeight(1000, std::nullopt, 300, 200), 300);
  EXPECT_FALSE(OvModalSheetShell::maxHeight(1000, std::nullopt, std::nullopt, 200).has_value());
  EXPECT_DOUBLE_EQ(OvModalSheetShell::keyboardLiftOf(34, 34), 0);
  EXPECT_DOUBLE_EQ(OvModalSheetShell::keyboardLiftOf(35, 34), 35);
}

}  // namespace

// Each corner takes its own radius, 0 a square one, and none more than half the shorter side.
// Text cut to a number of lines: each fits the width and the last one ends
// in an ellipsis when text is left over (a menu entry's `maxLines`).
TEST(OvPaint, WrappedLinesCutToTheirNumberWithAnEllipsis) {
  QFont font;
  font.setPixelSize(14);
  const QString text = QStringLiteral("这是一个很长的菜单项标题，它放不下一行，也放不下两行，所以要省略").repeated(2);
  for (const int maxLines : {1, 2, 3}) {
    const QStringList lines = ovpaint::wrappedLines(text, font, 120, maxLines);
    ASSERT_EQ(lines.size(), maxLines);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << maxLines;
    for (const QString& line : lines) EXPECT_LE(ovpaint::textWidth(font, line), 120.5) << line.toStdString();
  }
  EXPECT_EQ(ovpaint::wrappedLines(QStringLiteral("短"), font, 120, 2), QStringList{QStringLiteral("短")});
  // A line break of the text ends its line, and counts towards the number.
  struct Case {
    const char* text;
    int maxLines;
    const char* lines;  // joined by "|"
  };
  const Case cases[] = {
      {"一\n二\n三\n四\n五", 3, "一|二|三…"},
      {"一\n二\n三", 3, "一|二|三"},
      {"一\n二", 1, "一…"},
      {"一\n\n二", 3, "一||二"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ovpaint::wrappedLines(QString::fromUtf8(c.text), font, 120, c.maxLines),
              QString::fromUtf8(c.lines).split(QLatin1Char('|')))
        << c.text;
}

TEST(OvPaint, RoundedCornersPathRoundsEachCornerByItsOwnRadius) {
  const QRectF r(0, 0, 100, 40);
  struct Case {
    double tl, tr, br, bl;
    QPointF point;
    bool inside;
  };
  for (const Case& c : {Case{16, 16, 4, 16, {2, 2}, false}, Case{16, 16, 4, 16, {98, 38}, true},
                        Case{16, 16, 4, 16, {2, 38}, false}, Case{0, 16, 16, 16, {0.5, 0.5}, true},
                        Case{30, 0, 0, 30, {3, 20}, true}, Case{30, 0, 0, 30, {3, 5}, false},
                        Case{30, 0, 0, 30, {50, 20}, true}}) {
    SCOPED_TRACE(testing::Message() << c.tl << "/" << c.tr << "/" << c.br << "/" << c.bl << " at " << c.point.x()
                                    << "," << c.point.y());
    const QPainterPath path = ovpaint::roundedCornersPath(r, c.tl, c.tr, c.br, c.bl);
    EXPECT_EQ(path.contains(c.point), c.inside);
    EXPECT_EQ(path.boundingRect(), r);
  }
}

// A field's clear button carries the app's close mark in the theme's colour, through
// every look the fields take (the app's input look, a style sheet of its own set
// afterwards, a theme change), shows once there is text and empties the field.
TEST(OvClearButton, CarriesTheAppsCloseMarkThroughEveryLook) {
  struct Case {
    const char* name;
    std::function<void(Engine&, QLineEdit*)> dress;
    bool dark;
  };
  const std::vector<Case> cases = {
      {"plain", [](Engine&, QLineEdit*) {}, false},
      {"app input look", [](Engine& e, QLineEdit* f) { styleOvLineEdit(e, f); }, false},
      {"own style sheet afterwards",
       [](Engine&, QLineEdit* f) { f->setStyleSheet(QStringLiteral("QLineEdit { padding: 0px 12px; border-radius: 10px; }")); }, false},
      {"theme turned dark", [](Engine& e, QLineEdit* f) { styleOvLineEdit(e, f); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto engine = makeUiEngine(false);
    QWidget host;
    host.resize(300, 60);
    auto* field = new QLineEdit(&host);
    field->setGeometry(10, 10, 280, 36);
    enableOvClearButton(*engine, field);
    c.dress(*engine, field);
    if (c.dark) engine->get<ThemeProvider>().setChoice(2, QStringLiteral("default"));
    host.show();
    drainEvents(20);
    QAction* clear = ovClearButtonAction(field);
    ASSERT_NE(clear, nullptr);
    const QColor ink = engine->get<ThemeProvider>().scheme().onSurfaceVariant;
    const QImage drawn = clear->icon().pixmap(QSize(16, 16), 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage mark = ovIconPixmap(OvIcon::close, 16, ink).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(drawn, mark);
    int inked = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) inked += qAlpha(drawn.pixel(x, y)) > 128;
    EXPECT_GT(inked, 20);
    // The button paints at the field's end once there is text, and empties it.
    const QImage empty = field->grab().toImage();
    field->setText(QStringLiteral("会议"));
    drainEvents(300);
    const QImage typed = field->grab().toImage();
    const int right = typed.width() - 40 * typed.devicePixelRatio();
    int changed = 0;
    for (int y = 0; y < typed.height(); ++y)
      for (int x = right; x < typed.width(); ++x) changed += typed.pixel(x, y) != empty.pixel(x, y);
    EXPECT_GT(changed, 20);
    QToolButton* button = nullptr;
    for (auto* b : field->findChildren<QToolButton*>())
      if (b->defaultAction() == clear) button = b;
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_GT(button->geometry().center().x(), field->width() / 2);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(field->text().isEmpty());
  }
}

// An eliding button shows its whole text at the width it asks for, and cuts it
// with "…" only when its row gives it less: every kind, size and script.
TEST(OvButtonElided, TheWholeTextShowsAtItsOwnWidthAndIsCutBelowIt) {
  auto engine = makeUiEngine();
  const QStringList texts = {QStringLiteral("2026年5月31日"), QStringLiteral("2026年3月2日"), QStringLiteral("默认"),
                             QStringLiteral("1月1日 周四 08:00"), QStringLiteral("Weekly review"),
                             QStringLiteral("农历三月初二 · 周四")};
  for (const OvButton::Kind kind : {OvButton::Kind::text, OvButton::Kind::tonal, OvButton::Kind::outlined}) {
    for (const double size : {12.0, 13.0, 14.0, 15.0}) {
      for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString() + " at " + std::to_string(size) + " kind " + std::to_string(int(kind)));
        OvButton button(*engine, kind, text);
        button.setFontSize(size);
        button.setElidesText(true);
        button.ensurePolished();
        button.resize(button.sizeHint());
        EXPECT_EQ(button.shownText(), text);
        button.resize(button.sizeHint().width() - button.fontMetrics().horizontalAdvance(text) / 2,
                      button.sizeHint().height());
        EXPECT_TRUE(button.shownText().endsWith(QStringLiteral("…"))) << button.shownText().toStdString();
      }
    }
  }
}

// Times set in figures of equal width: every time is as wide as every other, so a
// column of them lines up, and a narrow figure stands centred in a digit's cell.
TEST(OvButtonTabular, EveryTimeTakesTheSameWidth) {
  // A desktop font whose figures differ in width (many do; the toolkit's default here does not).
  const QFont before = QGuiApplication::font();
  const auto restore = qScopeGuard([&] { QGuiApplication::setFont(before); });
  const QString family = unequalFiguresFamily();
  ASSERT_FALSE(family.isEmpty()) << "no installed font with figures of unequal width";
  QGuiApplication::setFont(QFont(family));
  auto engine = makeUiEngine();
  for (const double size : {13.0, 14.0, 16.0}) {
    SCOPED_TRACE(size);
    std::set<int> widths;
    for (const QString& time : {QStringLiteral("11:11"), QStringLiteral("08:45"), QStringLiteral("00:00"), QStringLiteral("17:35")}) {
      OvButton button(*engine, OvButton::Kind::text, time);
      button.setFontSize(size);
      button.setTabularFigures(true);
      button.ensurePolished();
      widths.insert(button.sizeHint().width());
    }
    EXPECT_EQ(widths.size(), 1u);
    // "11:11" spreads over four digit cells: its ink is wider than in proportional figures.
    OvButton tabular(*engine, OvButton::Kind::text, QStringLiteral("11:11"));
    OvButton proportional(*engine, OvButton::Kind::text, QStringLiteral("11:11"));
    tabular.setTabularFigures(true);
    for (OvButton* b : {&tabular, &proportional}) {
      b->setFontSize(size);
      b->ensurePolished();
      b->resize(tabular.sizeHint());
    }
    const auto [tl, tr] = inkColumns(tabular);
    const auto [pl, pr] = inkColumns(proportional);
    ASSERT_GE(tr, tl);
    EXPECT_GT(tr - tl, pr - pl);
  }
}

// A label in figures of equal width asks for the same room for every time and
// draws it there, against the side its alignment names; with less room it cuts
// the text with "…"; turned off it is a plain label again.
TEST(OvTabularLabel, EveryTimeTakesTheSameRoomAndStandsWhereItsAlignmentSays) {
  const QFont before = QGuiApplication::font();
  const auto restore = qScopeGuard([&] { QGuiApplication::setFont(before); });
  const QString family = unequalFiguresFamily();
  ASSERT_FALSE(family.isEmpty()) << "no installed font with figures of unequal width";
  QGuiApplication::setFont(QFont(family));
  auto engine = makeUiEngine();
  for (const double size : {11.0, 13.0, 20.0}) {
    SCOPED_TRACE(size);
    const QFont font = engine->get<ThemeProvider>().font(size, 500);
    std::set<int> widths;
    for (const QString& time : {QStringLiteral("11:11"), QStringLiteral("08:45"), QStringLiteral("00:00")}) {
      OvTabularLabel label(time);
      label.setFont(font);
      widths.insert(label.sizeHint().width());
    }
    EXPECT_EQ(widths.size(), 1u);
    // In a wider room the two stand at the same place, whichever side it is.
    for (const Qt::Alignment align : {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter}) {
      SCOPED_TRACE(int(align));
      std::set<std::pair<int, int>> spans;
      int room = 0;
      for (const QString& time : {QStringLiteral("11:11"), QStringLiteral("10:01")}) {
        OvTabularLabel label(time);
        label.setFont(font);
        label.setAlignment(align | Qt::AlignVCenter);
        label.resize(label.sizeHint() + QSize(40, 0));
        room = label.width();
        spans.insert(inkColumns(label));
      }
      ASSERT_EQ(spans.size(), 1u);
      const auto [left, right] = *spans.begin();
      if (align == Qt::AlignLeft) EXPECT_LE(left, 3);
      if (align == Qt::AlignRight) EXPECT_GE(right, room - 4);
      if (align == Qt::AlignHCenter) EXPECT_NEAR((left + right) / 2.0, room / 2.0, 3);
    }
  }
  OvTabularLabel cut(QStringLiteral("2027年1月2日 11:11"));
  cut.resize(cut.sizeHint().width() / 2, cut.sizeHint().height());
  const auto [cutLeft, cutRight] = inkColumns(cut);
  EXPECT_LT(cutRight, cut.width());
  EXPECT_GT(cutRight, cutLeft);
  // Off, it asks for the font's own advances: 1001 is wider than 1111.
  OvTabularLabel ones(QStringLiteral("1111")), zeros(QStringLiteral("1001"));
  for (OvTabularLabel* label : {&ones, &zeros}) {
    label->setFont(engine->get<ThemeProvider>().font(20, 500));
    label->setTabularFigures(false);
  }
  EXPECT_LT(ones.sizeHint().width(), zeros.sizeHint().width());
}

// A tonal button's label is the primary on a tint of itself: in every colour preset,
// light and dark, it takes the primary's tone that reads at 3:1 on the tint over the
// page and over a card.
TEST(OvButtonTonal, TheLabelReadsOnItsTintInEveryPreset) {
  auto engine = makeUiEngine();
  for (const AppColorPreset& preset : appColorPresets()) {
    for (const ColorScheme* scheme : {&preset.light, &preset.dark}) {
      SCOPED_TRACE(preset.key.toStdString() + (scheme->isDark() ? " dark" : " light"));
      const AppTheme theme = scheme->isDark() ? buildDarkTheme(*scheme) : buildLightTheme(*scheme);
      OvButton button(*engine, OvButton::Kind::tonal, QStringLiteral("本月"));
      button.setThemeFilter([&theme](const AppTheme&) { return theme; });
      button.ensurePolished();
      const QColor ink = button.palette().color(QPalette::ButtonText);
      const QColor tint = colorops::at(scheme->primary, 0.12);
      for (const QColor& ground : {scheme->surface, scheme->surfaceContainerLow})
        EXPECT_GE(colorops::contrast(ink, colorops::over(tint, colorops::opaque(ground))), 3.0) << ground.name().toStdString();
      // The same hue as the primary, where it is not grey.
      if (scheme->primary.hsvSaturation() > 60) EXPECT_NEAR(ink.hsvHue(), scheme->primary.hsvHue(), 12);
    }
  }
}

// A theme change re-colours the app's styled fields and leaves their text size
// alone: a size the caller set after styling (the zone drop-down's 11 px value,
// the date picker's 14/500 entries, a smaller text field) survives a switch to
// dark and back, and a field without one keeps the helper's own.
TEST(OvStyledFields, AThemeChangeKeepsTheFontItsCallerSet) {
  struct Case {
    const char* name;
    std::function<QWidget*(Engine&, QWidget*)> make;  // the styled field
    std::optional<std::pair<double, int>> own;           // the caller's size and weight, set after
    std::pair<double, int> styled;                       // the helper's, without one
  };
  const auto dropDown = [](Engine& e, QWidget* host) -> QWidget* {
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("Shanghai (GMT+08:00)"), QStringLiteral("Tokyo (GMT+09:00)")});
    auto* shell = new OvDropdownShell(e, combo);
    shell->setParent(host);
    shell->setFieldSize(142, 32);
    return combo;
  };
  const auto lineEdit = [](Engine& e, QWidget* host) -> QWidget* {
    auto* edit = new QLineEdit(QStringLiteral("会议"), host);
    styleOvLineEdit(e, edit);
    return edit;
  };
  const auto textArea = [](Engine& e, QWidget* host) -> QWidget* {
    auto* edit = new QPlainTextEdit(QStringLiteral("描述"), host);
    styleOvTextArea(e, edit);
    return edit;
  };
  const std::vector<Case> cases = {
      {"zone drop-down, its value at 11", dropDown, std::pair{11.0, 400}, {13.5, 500}},
      {"date picker drop-down at 14/500", dropDown, std::pair{14.0, 500}, {13.5, 500}},
      {"drop-down without a size of its own", dropDown, std::nullopt, {13.5, 500}},
      {"text field at 12", lineEdit, std::pair{12.0, 400}, {14, 400}},
      {"text field without a size of its own", lineEdit, std::nullopt, {14, 400}},
      {"text area at 13", textArea, std::pair{13.0, 400}, {14, 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto engine = makeUiEngine(false);
    auto& themes = engine->get<ThemeProvider>();
    QWidget host;
    host.resize(300, 80);
    QWidget* field = c.make(*engine, &host);
    const auto [size, weight] = c.own.value_or(c.styled);
    if (c.own) field->setFont(themes.font(size, weight));
    host.show();
    drainEvents(10);
    const QFont expected = themes.font(size, weight);
    EXPECT_EQ(field->font().pixelSize(), expected.pixelSize());
    EXPECT_EQ(field->font().weight(), expected.weight());
    const QString lightSheet = field->styleSheet();
    for (int mode : {2, 1}) {
      themes.setChoice(mode, QStringLiteral("default"));
      drainEvents(10);
      SCOPED_TRACE(mode == 2 ? "dark" : "light again");
      EXPECT_EQ(field->font().pixelSize(), expected.pixelSize());
      EXPECT_EQ(field->font().weight(), expected.weight());
      // The colours do follow the theme (a text field's ink through its palette).
      if (qobject_cast<QLineEdit*>(field) || qobject_cast<QPlainTextEdit*>(field))
        EXPECT_EQ(field->palette().color(QPalette::Text), themes.scheme().onSurface);
      else
        EXPECT_TRUE(field->styleSheet().contains(colorops::css(themes.scheme().onSurface), Qt::CaseInsensitive))
            << field->styleSheet().toStdString();
      if (mode == 2) EXPECT_NE(field->styleSheet(), lightSheet);
    }
  }
}

// Every way the app dresses a text field, light and dark: empty, its hint reads at
// 4.5:1 on the field (a field's style sheet colour made the toolkit paint the hint
// in the text colour at half alpha, 2.96:1 on the app's input look); typed, its
// text reads too, in the colour the palette gives it.
TEST(OvTextFields, EveryFieldsHintAndTextReadInLightAndDark) {
  struct Kind {
    const char* name;
    QString hint;
    std::function<QWidget*(Engine&, QWidget*)> make;
  };
  const std::vector<Kind> kinds = {
      {"line edit, the app's input look", QStringLiteral("例如：教师出差"),
       [](Engine& e, QWidget* host) {
         auto* f = new QLineEdit(host);
         styleOvLineEdit(e, f);
         return f;
       }},
      {"text area, the app's input look", QStringLiteral("描述（可选）"),
       [](Engine& e, QWidget* host) {
         auto* f = new QPlainTextEdit(host);
         styleOvTextArea(e, f);
         return f;
       }},
      {"search field of the zone picker", QStringLiteral("搜索城市或时区"),
       [](Engine& e, QWidget* host) {
         auto* f = new QLineEdit(host);
         timeZoneFieldDecoration(e, host, f, QString(), QStringLiteral("search"), QString());
         return f;
       }},
      {"sign-in field", QStringLiteral("输入手机号"),
       [](Engine& e, QWidget* host) { return new account_ui::PanelField(e, QString(), false, host); }},
  };
  for (const bool dark : {false, true})
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(std::string(kind.name) + (dark ? ", dark" : ", light"));
      auto engine = makeUiEngine(dark);
      QWidget host;
      host.resize(320, 90);
      QWidget* field = kind.make(*engine, &host);
      field->setGeometry(10, 10, 300, 70);
      if (auto* line = qobject_cast<QLineEdit*>(field)) line->setPlaceholderText(kind.hint);
      if (auto* area = qobject_cast<QPlainTextEdit*>(field)) area->setPlaceholderText(kind.hint);
      host.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
      screen_checks::Options options;
      options.screenArea = QRect(QPoint(-4000, -4000), QSize(8000, 8000));
      const auto contrast = [&](double minimum) {
        options.minimumContrast = minimum;
        QStringList found;
        for (const auto& f : screen_checks::check(&host, options))
          if (f.kind == QLatin1String("contrast")) found << f.line();
        return found;
      };
      // The hint is painted and measured (nothing reaches 21:1), and reads.
      const QImage empty = field->grab().toImage();
      EXPECT_TRUE(contrast(21).join(u' ').contains(kind.hint.left(4)));
      QStringList found = contrast(4.5);
      EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
      if (auto* line = qobject_cast<QLineEdit*>(field)) line->setText(QStringLiteral("教师出差"));
      if (auto* area = qobject_cast<QPlainTextEdit*>(field)) area->setPlainText(QStringLiteral("教师出差"));
      drainEvents(10);
      EXPECT_NE(field->grab().toImage(), empty);
      EXPECT_TRUE(contrast(21).join(u' ').contains(QStringLiteral("教师出差")));
      found = contrast(4.5);
      EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
    }
}
