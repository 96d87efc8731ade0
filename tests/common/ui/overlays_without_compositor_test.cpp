// Overlays where nothing composites translucent windows (X11 without a compositing
// manager): the dialog shows its window dimmed under the barrier, the popups are
// opaque windows cut to their rounded shape. Headless with the helper's switch, and
// once on a private X server without a compositor, grabbed from the server.

#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/ov_anchored_popover.h"
#include "common/ui/ov_tooltip.h"
#include "platform/x11_compositing.h"
#include "support/event_loop.h"
#include "support/x11_screen.h"
#include "support/xvfb.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>

#include <functional>

namespace {

constexpr auto kOnX11Variable = "ORUVELIA_OVERLAYS_ON_X11";

// A window painted in one colour, which a test can change.
class PlainWindow final : public QWidget {
 public:
  QColor colour{0x2E, 0x7D, 0x32};
  PlainWindow() { resize(640, 420); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), colour);
  }
};

// `c` under the dialogs' barrier (38 % black).
QColor dimmed(const QColor& c) { return QColor::fromRgbF(c.redF() * 0.62, c.greenF() * 0.62, c.blueF() * 0.62); }

bool near(QRgb a, const QColor& b, int tolerance = 3) {
  return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
         std::abs(qBlue(a) - b.blue()) <= tolerance;
}

QString describe(QRgb c) { return QColor(c).name(); }

TEST(X11Compositing, EveryPlatformButX11ComposesAndTheSwitchOverridesIt) {
  auto engine = makeUiEngine();
  auto& compositing = engine->get<X11Compositing>();
  ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"));
  EXPECT_TRUE(compositing.isActive());
  compositing.setOverride(false);
  EXPECT_FALSE(compositing.isActive());
  compositing.setOverride(std::nullopt);
  EXPECT_TRUE(compositing.isActive());
}

TEST(OverlaysWithoutCompositor, TheDialogPaintsItsWindowDimmedAndFollowsItsRepaints) {
  for (const bool composited : {true, false}) {
    SCOPED_TRACE(composited ? "compositor" : "no compositor");
    auto engine = makeUiEngine();
    engine->get<X11Compositing>().setOverride(composited);
    PlainWindow window;
    window.show();
    std::optional<bool> answer;
    auto* dialog = CommonDialog::confirmDelete(*engine, &window, QStringLiteral("删除这个日程？"),
                                               QStringLiteral("删除日程"), [&](bool ok) { answer = ok; });
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
    EXPECT_EQ(dialog->testAttribute(Qt::WA_TranslucentBackground), composited);
    if (composited) {
      dialog->reject();
      continue;
    }
    EXPECT_EQ(dialog->geometry(), window.geometry());
    const QImage first = dialog->grab().toImage();
    EXPECT_TRUE(near(first.pixel(8, 8), dimmed(window.colour))) << describe(first.pixel(8, 8)).toStdString();
    // The card stays itself: the picture lies under it, not over it.
    const QPoint cardCentre = dialog->card()->geometry().center();
    EXPECT_FALSE(near(first.pixel(cardCentre), dimmed(window.colour)));
    saveScreenshot(dialog, QStringLiteral("overlays_dialog_without_compositor"), Qt::black);

    // The window repaints underneath (data arriving): the picture follows.
    window.colour = QColor(0x15, 0x65, 0xC0);
    window.update();
    EXPECT_TRUE(waitUntil([&] { return near(dialog->grab().toImage().pixel(8, 8), dimmed(window.colour)); }))
        << describe(dialog->grab().toImage().pixel(8, 8)).toStdString();
    // And its size.
    window.resize(700, 460);
    EXPECT_TRUE(waitUntil([&] {
      const QImage now = dialog->grab().toImage();
      return dialog->size() == window.size() && near(now.pixel(690, 450), dimmed(window.colour));
    }));
    dialog->reject();
    EXPECT_EQ(answer, false);
  }
}

// Each popup, opened over `window`.
struct PopupCase {
  const char* name;
  std::function<QWidget*(Engine&, QWidget* window)> open;
  std::function<int(Engine&)> margin;  // its shadow margin when composited
};

const PopupCase kPopupCases[] = {
    {"menu",
     [](Engine& e, QWidget* w) -> QWidget* {
       ContextMenuSection section;
       section.items = {{OvIcon::none, {}, QStringLiteral("编辑"), {}}, {OvIcon::none, {}, QStringLiteral("删除"), {}, true}};
       return ContextMenuHelper::show(e, w, w->mapToGlobal(QPoint(40, 40)), {section});
     },
     [](Engine&) { return 6; }},
    {"popover",
     [](Engine& e, QWidget* w) -> QWidget* {
       auto* anchor = new QLabel(QStringLiteral("锚点"), w);
       anchor->setGeometry(10, 10, 60, 20);
       anchor->show();
       auto* popover =
           new OvAnchoredPopover(e, anchor, new QWidget, {.background = Qt::white, .radius = 14, .height = 120});
       popover->popup();
       return popover;
     },
     [](Engine&) { return 0; }},
    {"popover with a shadow",
     [](Engine& e, QWidget* w) -> QWidget* {
       auto* anchor = new QLabel(QStringLiteral("锚点"), w);
       anchor->setGeometry(10, 10, 60, 20);
       anchor->show();
       OvAnchoredPopover::Options options{.background = Qt::white, .radius = 16, .height = 120};
       options.shadow = OvAnchoredPopover::Options::Shadow{.color = QColor(0, 0, 0, 40), .offsetY = 4, .blur = 24};
       auto* popover = new OvAnchoredPopover(e, anchor, new QWidget, options);
       popover->popup();
       return popover;
     },
     [](Engine&) { return 16; }},
    {"tooltip",
     [](Engine& e, QWidget* w) -> QWidget* {
       auto* target = new QLabel(QStringLiteral("目标"), w);
       target->setGeometry(200, 200, 60, 20);
       target->show();
       auto* tip = OvTooltip::install(e, target, QStringLiteral("今天有三个日程"));
       tip->showNow(QPoint(5, 5));
       return tip->popup();
     },
     [](Engine& e) { return int(e.get<ThemeProvider>().theme().tooltip.shadowBlur); }},
};

TEST(OverlaysWithoutCompositor, PopupsDropTheirShadowMarginAndAreCutToTheirShape) {
  for (const PopupCase& c : kPopupCases) {
    SCOPED_TRACE(c.name);
    QSize withShadow;
    for (const bool composited : {true, false}) {
      auto engine = makeUiEngine();
      engine->get<X11Compositing>().setOverride(composited);
      PlainWindow window;
      window.show();
      QWidget* popup = c.open(*engine, &window);
      ASSERT_TRUE(waitUntil([&] { return popup->isVisible(); }));
      EXPECT_EQ(popup->testAttribute(Qt::WA_TranslucentBackground), composited);
      if (composited) {
        withShadow = popup->size();
        EXPECT_TRUE(popup->mask().isEmpty());
      } else {
        const int margin = c.margin(*engine);
        EXPECT_EQ(popup->size() + QSize(2 * margin, 2 * margin), withShadow);
        const QRegion mask = popup->mask();
        const QRect r = popup->rect();
        for (const QPoint corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
          EXPECT_FALSE(mask.contains(corner));
        EXPECT_TRUE(mask.contains(r.center()));
        EXPECT_TRUE(mask.contains(QPoint(r.center().x(), 0)));
        // Along the edges, where the shadow and the corners were, all that shows is painted.
        const QImage image = popup->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
          for (int x = 0; x < image.width(); ++x) {
            const bool edge = x < 4 || y < 4 || x >= image.width() - 4 || y >= image.height() - 4;
            if (edge && mask.contains(QPoint(x, y)) && qGray(image.pixel(x, y)) < 8)
              ADD_FAILURE() << "black at " << x << "," << y;
          }
        saveScreenshot(popup, QStringLiteral("overlays_%1_without_compositor").arg(QLatin1String(c.name)), Qt::black);
      }
      popup->close();
    }
  }
}

// The X server part runs in a child of this program on the xcb platform.
TEST(OverlaysWithoutCompositor, OnAnXServerWithoutCompositorTheScreenShowsNoBlack) {
  if (qEnvironmentVariableIsSet(kOnX11Variable)) GTEST_SKIP() << "the child's own run";
  Xvfb x;
  if (!x.start(QStringLiteral("1000x700x24"))) GTEST_SKIP() << "Xvfb is not available";
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("DISPLAY"), x.display);
  env.insert(QString::fromLatin1(kOnX11Variable), QStringLiteral("1"));
  env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
  env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
  env.remove(QStringLiteral("GTEST_OUTPUT"));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=OverlaysOnX11.*")});
  ASSERT_TRUE(child.waitForStarted(5000));
  ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 90000));
  const QString out = QString::fromUtf8(child.readAll());
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
  EXPECT_FALSE(out.contains(QStringLiteral("SKIPPED"))) << out.toStdString();
}

TEST(OverlaysOnX11, TheDialogShowsItsWindowDimmedTheMenuHasNoBlackCornersAndEveryFirstClickCounts) {
  if (!qEnvironmentVariableIsSet(kOnX11Variable) || QGuiApplication::platformName() != QStringLiteral("xcb"))
    GTEST_SKIP() << "runs on a private X server, started by the test above";
  const QString display = qEnvironmentVariable("DISPLAY");
  auto engine = makeUiEngine();
  // The real question to the server: nobody owns _NET_WM_CM_S0 on a bare Xvfb.
  ASSERT_FALSE(engine->get<X11Compositing>().isActive());

  PlainWindow window;
  window.move(60, 50);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QPoint origin = window.mapToGlobal(QPoint(0, 0));
  ASSERT_TRUE(waitUntil([&] {
    const QImage screen = grabX11Screen(display);
    return !screen.isNull() && near(screen.pixel(origin + QPoint(8, 8)), window.colour);
  }));

  std::optional<bool> answer;
  auto* dialog = CommonDialog::confirmDelete(*engine, &window, QStringLiteral("删除这个日程？"),
                                             QStringLiteral("删除日程"), [&](bool ok) { answer = ok; });
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  QImage screen;
  // Around the card: the window, dimmed, never black.
  const QRect card(dialog->card()->mapToGlobal(QPoint(0, 0)), dialog->card()->size());
  const QList<QPoint> around = {origin + QPoint(8, 8), card.topLeft() - QPoint(12, 12),
                                card.bottomRight() + QPoint(12, 12), QPoint(card.center().x(), card.top() - 12)};
  EXPECT_TRUE(waitUntil([&] {
    screen = grabX11Screen(display);
    for (const QPoint p : around)
      if (!near(screen.pixel(p), dimmed(window.colour))) return false;
    return true;
  })) << describe(screen.pixel(around[0])).toStdString();
  saveScreenshot(screen.copy(QRect(origin, window.size())), QStringLiteral("overlays/x11_dialog"));

  // One click on "取消" closes it: the first one counts.
  auto* form = dialog->card()->findChild<DeleteConfirmDialog*>();
  ASSERT_NE(form, nullptr);
  QWidget* cancel = form->cancelButton();
  ASSERT_TRUE(clickX11Screen(display, cancel->mapToGlobal(cancel->rect().center())));
  EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }, 3000));
  EXPECT_EQ(answer, false);

  // A context menu: opaque, rounded, its corners show the window.
  bool menuClosed = false;
  ContextMenuSection section;
  section.items = {{OvIcon::none, {}, QStringLiteral("编辑"), {}}, {OvIcon::none, {}, QStringLiteral("删除"), {}, true}};
  auto* menu = ContextMenuHelper::show(*engine, &window, origin + QPoint(100, 80), {section}, [&] { menuClosed = true; });
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  const QRect m = menu->geometry();
  const QList<QPoint> corners = {m.topLeft(), m.topRight(), m.bottomLeft(), m.bottomRight()};
  EXPECT_TRUE(waitUntil([&] {
    screen = grabX11Screen(display);
    for (const QPoint p : corners)
      if (!near(screen.pixel(p), window.colour)) return false;
    return !near(screen.pixel(m.center()), window.colour) && qGray(screen.pixel(m.center())) > 100;
  })) << describe(screen.pixel(corners[0])).toStdString() << " " << describe(screen.pixel(m.center())).toStdString();
  saveScreenshot(screen.copy(m.adjusted(-20, -20, 20, 20)).scaled(m.width() * 3 + 120, m.height() * 3 + 120),
                 QStringLiteral("overlays/x11_menu"));
  menu->dismiss();
  EXPECT_TRUE(menuClosed);

  // With both gone nothing holds the pointer: the next click reaches the window.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  QPushButton button(QStringLiteral("今天"), &window);
  button.setGeometry(20, 20, 80, 32);
  button.show();
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
  ASSERT_TRUE(waitUntil([&] { return button.isVisible(); }));
  drainEvents(100);
  ASSERT_TRUE(clickX11Screen(display, button.mapToGlobal(button.rect().center())));
  EXPECT_TRUE(waitUntil([&] { return clicks == 1; }, 3000));
}

}  // namespace
