// The real program in real X windows: a private X server, the first start
// (the consent over the splash) and a later one (the home page), each with a
// grab of the whole screen, and a later launch handing over a link meanwhile.

#include "host_process_helpers.h"
#include "course/course_database.h"
#include "course/timetable_settings_model.h"
#include "platform/keyboard_simulator.h"
#include "platform/status_notifier_item.h"
#include "support/notification_server.h"
#include "support/event_loop.h"
#include "support/screenshots.h"
#include "support/x11_screen.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <iostream>
#include <optional>

#include <nlohmann/json.hpp>

namespace {

int distinctColours(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
  return int(colours.size());
}

// Preferences of a user past the first start: the policies accepted, and no
// first-use prompt over the window.
void writeSettledPreferences(HostProcess& host) {
  QDir().mkpath(host.home.path() + "/config/cn.morvane.tavurion");
  QFile prefs(host.home.path() + "/config/cn.morvane.tavurion/preferences.json");
  ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
  prefs.write(R"({"policiesAccepted": true, "macMenuBarTipShown": true, "macIcsDefaultAppPromptDisabled": true})");
  prefs.close();
}

TEST(HostXvfb, RealWindowsOnAPrivateDisplayWithTheWholeScreenGrabbed) {
  Xvfb x;
  if (!x.start(QStringLiteral("1600x1000x24"))) GTEST_SKIP() << "Xvfb is not available";

  HostProcess host;
  host.environmentOverrides = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.display}};
  // The first start: the consent over the splash, the start-up underneath.
  host.start();
  ASSERT_TRUE(host.waitForOutput("窗口显示完成")) << host.readOutput().toStdString();
  ASSERT_TRUE(host.waitForOutput("HomePage initState")) << host.readOutput().toStdString();
  drainEvents(1500);
  const QImage first = grabX11Screen(x.display);
  ASSERT_FALSE(first.isNull());
  saveScreenshot(first, "host/oruvelia_xvfb_first_start");
  EXPECT_GT(distinctColours(first), 50);  // painted windows, not an empty screen
  host.terminateAndExpectCleanExit();

  // A later start with the policies accepted shows the home page; a later
  // launch meanwhile hands over its link and ends.
  const QString prefsPath = host.home.path() + "/config/cn.morvane.tavurion/preferences.json";
  QFile prefs(prefsPath);
  ASSERT_TRUE(prefs.open(QIODevice::ReadOnly)) << prefsPath.toStdString();
  auto stored = nlohmann::ordered_json::parse(prefs.readAll().toStdString());
  prefs.close();
  stored["policiesAccepted"] = true;
  ASSERT_TRUE(prefs.open(QIODevice::WriteOnly | QIODevice::Truncate));
  prefs.write(QByteArray::fromStdString(stored.dump()));
  prefs.close();
  host.output.clear();
  host.start();
  ASSERT_TRUE(host.waitForOutput("HomePage initState")) << host.readOutput().toStdString();
  qint64 elapsed = 0;
  EXPECT_EQ(host.launchAgain({"tavurion://open?page=calendar"}, host.home.path(), &elapsed), 0);
  std::cout << "later launch under X ended after " << elapsed << " ms\n";
  ASSERT_TRUE(host.waitForOutput("tavurion://open ("));
  drainEvents(1500);
  const QImage home = grabX11Screen(x.display);
  ASSERT_FALSE(home.isNull());
  saveScreenshot(home, "host/oruvelia_xvfb_home");
  EXPECT_GT(distinctColours(home), 50);
  // The weather tool by its link: the weather page over the home page.
  EXPECT_EQ(host.launchAgain({"tavurion://widget?type=weather"}, host.home.path(), &elapsed), 0);
  // Links are logged without their query.
  ASSERT_TRUE(host.waitForOutput("tavurion://widget ("));
  drainEvents(1500);
  const QImage weather = grabX11Screen(x.display);
  ASSERT_FALSE(weather.isNull());
  saveScreenshot(weather, "host/oruvelia_xvfb_weather");
  EXPECT_NE(weather, home);
  host.terminateAndExpectCleanExit();
}

}  // namespace

namespace {

// An .ics file handed to the program from outside, in real X windows: the
// import dialog shows its preview over the calendar, Enter imports, and the
// events are stored.
TEST(HostXvfb, AnIcsFileFromOutsideIsPreviewedAndImported) {
  Xvfb x;
  if (!x.start(QStringLiteral("1600x1000x24"))) GTEST_SKIP() << "Xvfb is not available";
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is not installed";
  HostProcess host;
  host.environmentOverrides = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.display}};
  const QString prefsDir = host.home.path() + "/config/cn.morvane.tavurion";
  QDir().mkpath(prefsDir);
  QFile prefs(prefsDir + "/preferences.json");
  ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
  // The first-use tips stay away: the import dialog is the one window over the calendar.
  prefs.write(R"({"policiesAccepted": true, "macMenuBarTipShown": true, "macIcsDefaultAppPromptDisabled": true})");
  prefs.close();
  host.start({QStringLiteral(TEST_DATA_DIR "/ics/open/team_offsite_export.ics")});
  ASSERT_TRUE(host.waitForOutput("HomePage initState")) << host.readOutput().toStdString();
  drainEvents(4000);  // the parse on its worker, then the dialog
  const QImage dialog = grabX11Screen(x.display);
  ASSERT_FALSE(dialog.isNull());
  saveScreenshot(dialog, "host/oruvelia_xvfb_ics_import_dialog");
  EXPECT_FALSE(host.readOutput().contains(QStringLiteral("没有可用的导入对话框")));
  // "导入": the filled button in the primary colour at the bottom right of the
  // dialog's card, found on the screen and clicked as a user would.
  std::optional<QPoint> button;
  for (int y = dialog.height() - 1; y > 0 && !button; --y) {
    int run = 0;
    for (int x = dialog.width() / 2; x < dialog.width() * 3 / 4; ++x) {
      const QColor c = dialog.pixelColor(x, y);
      run = c.blue() > 200 && c.red() < 120 && c.green() > 80 && c.green() < 170 ? run + 1 : 0;
      if (run == 40) {
        button = QPoint(x - 20, y - 8);
        break;
      }
    }
  }
  ASSERT_TRUE(button.has_value()) << "no import button on the screen";
  QProcess click;
  click.setProcessEnvironment([&] {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.display);
    return env;
  }());
  click.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(button->x()),
                                          QString::number(button->y()), QStringLiteral("click"), QStringLiteral("1")});
  ASSERT_TRUE(click.waitForFinished(10000));
  ASSERT_TRUE(host.waitForOutput("CALL EventManager addEventListAsync 2")) << host.readOutput().toStdString();
  drainEvents(1500);
  const QImage after = grabX11Screen(x.display);
  EXPECT_FALSE(after.isNull());
  saveScreenshot(after, "host/oruvelia_xvfb_ics_imported");
  host.terminateAndExpectCleanExit();
}

}  // namespace

namespace {

// Preferences that open straight on the timetable tab, and a term holding
// today with a few lessons in the program's courses.db.
void seedTimetableTab(HostProcess& host) {
  QDir().mkpath(host.home.path() + "/config/cn.morvane.tavurion");
  QFile prefs(host.home.path() + "/config/cn.morvane.tavurion/preferences.json");
  ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
  // Straight to the timetable tab, without the first-use prompts over it.
  prefs.write(R"({"policiesAccepted": true, "macMenuBarTipShown": true, "macIcsDefaultAppPromptDisabled": true,
                  "homeTabMode": "course"})");
  prefs.close();
  const QString data = host.home.path() + "/data/cn.morvane.tavurion";
  QDir().mkpath(data);
  {
    const QDate today = QDate::currentDate();
    TimetableEntity term = courseNewTimetable(today, QStringLiteral("Asia/Shanghai"), QStringLiteral("term"));
    if (today < term.termStart) term.termStart = today.addDays(-30);
    term.termEnd = term.lastTeachingDay();
    term.name = QStringLiteral("秋季学期");
    QList<CourseSyncEntity> rows{term};
    const char16_t* names[] = {u"高等数学", u"大学英语", u"线性代数", u"程序设计", u"大学物理"};
    const char* colors[] = {"FF4C8EE8", "FFE91E63", "FF009688", "FFFF9800", "FF673AB7"};
    for (int i = 0; i < 5; ++i) {
      CourseEntity c;
      c.uuid = QStringLiteral("c%1").arg(i);
      c.timetableUuid = term.uuid;
      c.name = QString::fromUtf16(names[i]);
      c.teacher = QStringLiteral("王老师");
      c.defaultLocation = QStringLiteral("教学楼 A30%1").arg(i);
      c.colorArgb = QString::fromLatin1(colors[i]);
      c.meetings << CourseMeetingRule{c.uuid + "-a", 1 + i, 1 + 2 * (i % 4), 2 + 2 * (i % 4), QString(20, u'1'), {}}
                 << CourseMeetingRule{c.uuid + "-b", 1 + (i + 2) % 5, 5, 6, QString(20, u'1'), {}};
      rows << c;
    }
    CourseDatabase db(data + "/courses.db");
    bool written = false;
    db.putAll(rows, [&](const QString& error) {
      EXPECT_EQ(error, QString());
      written = true;
    });
    ASSERT_TRUE(waitUntil([&] { return written; }));
  }
}

// The timetable tab of the real program in a real X window: a term holding
// today with a few lessons, opened by its link, grabbed from the screen.
TEST(HostXvfb, TheTimetableTabInARealWindow) {
  Xvfb x;
  if (!x.start(QStringLiteral("1280x800x24"))) GTEST_SKIP() << "Xvfb is not available";
  HostProcess host;
  host.environmentOverrides = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.display}};
  seedTimetableTab(host);
  host.start();
  ASSERT_TRUE(host.waitForOutput("HomePage initState")) << host.readOutput().toStdString();
  qint64 elapsed = 0;
  EXPECT_EQ(host.launchAgain({"tavurion://open?page=course"}, host.home.path(), &elapsed), 0);
  ASSERT_TRUE(host.waitForOutput("tavurion://open ("));
  drainEvents(2000);
  const QImage tab = grabX11Screen(x.display);
  ASSERT_FALSE(tab.isNull());
  saveScreenshot(tab, "host/oruvelia_xvfb_timetable");
  EXPECT_GT(distinctColours(tab), 50);
  host.terminateAndExpectCleanExit();
}

// The timetable's export page in a real window: opened from the tab's menu by a
// click and the keyboard, its live picture grabbed from the screen.
TEST(HostXvfb, TheTimetableExportPageInARealWindow) {
  Xvfb x;
  if (!x.start(QStringLiteral("1280x800x24"))) GTEST_SKIP() << "Xvfb is not available";
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is not installed";
  HostProcess host;
  host.environmentOverrides = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.display}};
  seedTimetableTab(host);
  host.start();
  ASSERT_TRUE(host.waitForOutput("HomePage initState")) << host.readOutput().toStdString();
  EXPECT_EQ(host.launchAgain({"tavurion://open?page=course"}, host.home.path()), 0);
  ASSERT_TRUE(host.waitForOutput("tavurion://open ("));
  drainEvents(2000);
  const QImage tab = grabX11Screen(x.display);
  ASSERT_FALSE(tab.isNull());
  auto xdotool = [&](const QStringList& args) { return runXdotool(x.display, args); };
  // "更多操作" at the right end of the toolbar of the centred 1024 × 768 window, then "导出课表".
  ASSERT_TRUE(xdotool({"mousemove", "1115", "49", "click", "1"}));
  drainEvents(800);
  ASSERT_TRUE(xdotool({"key", "Down", "Down", "Return"}));
  drainEvents(3000);
  const QImage page = grabX11Screen(x.display);
  ASSERT_FALSE(page.isNull());
  saveScreenshot(page, "host/oruvelia_xvfb_course_export");
  // The page covers the tab, and its card holds the painted picture and controls
  // (a card left empty has a colour or two).
  int changed = 0, total = 0;
  for (int y = 20; y < 780; y += 8)
    for (int px = 130; px < 1150; px += 8) {
      ++total;
      changed += tab.pixel(px, y) != page.pixel(px, y);
    }
  EXPECT_GT(changed, total / 3);
  EXPECT_GT(distinctColours(page.copy(170, 60, 940, 680)), 60);
  EXPECT_EQ(host.process.state(), QProcess::Running);
  host.terminateAndExpectCleanExit();
}

}  // namespace

namespace {

// The almanac tools in real windows: 老黄历 and 择吉日 opened by their links over the home page.
TEST(HostXvfb, TheAlmanacToolsOpenInRealWindows) {
  Xvfb x;
  if (!x.start(QStringLiteral("1280x800x24"))) GTEST_SKIP() << "Xvfb is not available";
  HostProcess host;
  host.environmentOverrides = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.display}};
  const QString config = host.home.path() + "/config/cn.morvane.tavurion";
  QDir().mkpath(config);
  QFile prefs(config + "/preferences.json");
  ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
  prefs.write(R"({"policiesAccepted":true})");
  prefs.close();
  host.start();
  ASSERT_TRUE(host.waitForOutput("HomePage initState")) << host.readOutput().toStdString();
  drainEvents(1500);
  const QImage home = grabX11Screen(x.display);
  QStringList shots;
  for (const char* link : {"tavurion://widget?type=huangli", "tavurion://widget?type=huangli&action=auspicious"}) {
    EXPECT_EQ(host.launchAgain({QString::fromLatin1(link)}, host.home.path()), 0);
    ASSERT_TRUE(host.waitForOutput("tavurion://widget ("));
    host.output.clear();
    drainEvents(1500);
    const QImage shot = grabX11Screen(x.display);
    ASSERT_FALSE(shot.isNull());
    EXPECT_NE(shot, home);
    const QString name = QLatin1String(link).contains(QLatin1String("auspicious")) ? "auspicious" : "almanac";
    saveScreenshot(shot, "host/oruvelia_xvfb_" + name);
  }
  host.terminateAndExpectCleanExit();
}

}  // namespace

namespace {

// The columns of a screen row lit like a dialog's card above the dimmed window:
// the card's left and right edge (the barrier darkens everything else).
std::pair<int, int> brightSpan(const QImage& screen, int y) {
  int first = -1, last = -1;
  for (int x = 0; x < screen.width(); ++x) {
    const QColor c = screen.pixelColor(x, y);
    if (std::min({c.red(), c.green(), c.blue()}) < 200) continue;
    if (first < 0) first = x;
    last = x;
  }
  return {first, last};
}

// The almanac tools as a user opens them: the rail's "工具箱", then "老黄历",
// "择吉日" (and its search for 嫁娶) and "近期事件", each in its dialog of the
// size the home page gives it; once in the 1024-wide window and once at 900.
TEST(HostXvfb, TheAlmanacToolsOpenFromTheToolsPopover) {
  Xvfb x;
  if (!x.start(QStringLiteral("1280x800x24"))) GTEST_SKIP() << "Xvfb is not available";
  HostProcess host;
  host.environmentOverrides = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.display}};
  writeSettledPreferences(host);
  host.start();
  ASSERT_TRUE(host.waitForOutput("HomePage initState")) << host.readOutput().toStdString();
  drainEvents(1500);
  const bool canResize = !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
  // The 1024 × 768 window stands at (128, 16): the rail's "工具箱" near its
  // foot; in the pop-over the tools sit in rows of four (近期事件 the first of
  // the second row, 老黄历 and 择吉日 the first two of the fourth).
  const QPoint tools(159, 651), almanac(232, 584), auspicious(303, 584), upcoming(232, 448);
  struct Tool {
    const char* name;
    QPoint at;
    int width;
  };
  const Tool opened[] = {{"almanac", almanac, 520}, {"auspicious", auspicious, 520}, {"upcoming", upcoming, 480}};
  for (const int windowWidth : {1024, 900}) {
    if (windowWidth != 1024) {
      if (!canResize) break;
      QProcess tool;
      auto env = QProcessEnvironment::systemEnvironment();
      env.insert("DISPLAY", x.display);
      tool.setProcessEnvironment(env);
      tool.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "Oruvelia", "windowsize", "%1",
                                             QString::number(windowWidth), "768"});
      ASSERT_TRUE(tool.waitForFinished(10000));
      drainEvents(1500);
    }
    for (const Tool& t : opened) {
      ASSERT_TRUE(clickX11Screen(x.display, tools));
      drainEvents(1200);
      ASSERT_TRUE(clickX11Screen(x.display, t.at));
      drainEvents(2500);
      const QImage shot = grabX11Screen(x.display);
      ASSERT_FALSE(shot.isNull());
      const QString name = QStringLiteral("oruvelia_xvfb_tool_%1_%2").arg(QLatin1String(t.name)).arg(windowWidth);
      saveScreenshot(shot, "host/" + name);
      // The dialog is as wide as the home page makes it, centred on the window.
      const auto [left, right] = brightSpan(shot, 400);
      EXPECT_NEAR(right - left + 1, t.width, 6) << name.toStdString();
      EXPECT_NEAR((left + right) / 2, 128 + windowWidth / 2, 6) << name.toStdString();
      if (QLatin1String(t.name) == QLatin1String("auspicious")) {
        // "嫁娶", the first chip of "热门": its search over the next three months.
        ASSERT_TRUE(clickX11Screen(x.display, QPoint(128 + windowWidth / 2 - 177, 249)));
        drainEvents(3000);
        const QImage search = grabX11Screen(x.display);
        EXPECT_NE(search, shot);
        EXPECT_FALSE(search.isNull());
        saveScreenshot(search, "host/" + name + "_search");
      }
      // Escape closes the dialog (and with it a page pushed inside it).
      QProcess key;
      auto env = QProcessEnvironment::systemEnvironment();
      env.insert("DISPLAY", x.display);
      if (canResize) {
        key.setProcessEnvironment(env);
        key.start(QStringLiteral("xdotool"), {"key", "Escape"});
        key.waitForFinished(10000);
      } else {
        // Without the tool, a click on the barrier beside the card closes it.
        ASSERT_TRUE(clickX11Screen(x.display, QPoint(140, 780)));
      }
      drainEvents(1200);
    }
  }
  EXPECT_EQ(host.process.state(), QProcess::Running);
  host.terminateAndExpectCleanExit();
}

}  // namespace

namespace {

// The desktop widget settings in a real window: the settings dialog opened from
// the rail's gear and its "桌面小组件" section chosen, both by pointer clicks
// on the screen; the gallery and then the appearance tab grabbed.
TEST(HostXvfb, TheWidgetSettingsSectionInARealWindow) {
  Xvfb x;
  if (!x.start(QStringLiteral("1280x800x24"))) GTEST_SKIP() << "Xvfb is not available";
  HostProcess host;
  host.environmentOverrides = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.display}};
  writeSettledPreferences(host);
  host.start();
  ASSERT_TRUE(host.waitForOutput("HomePage initState")) << host.readOutput().toStdString();
  drainEvents(1500);
  const QImage home = grabX11Screen(x.display);
  ASSERT_FALSE(home.isNull());
  // The 1024 × 768 window is centred on the 1280 × 800 screen: the gear stands
  // at the rail's foot, the section row in the dialog's sidebar.
  ASSERT_TRUE(clickX11Screen(x.display, QPoint(159, 747)));
  drainEvents(1500);
  const QImage dialog = grabX11Screen(x.display);
  EXPECT_NE(dialog, home);
  EXPECT_FALSE(dialog.isNull());
  saveScreenshot(dialog, "host/oruvelia_xvfb_settings");
  ASSERT_TRUE(clickX11Screen(x.display, QPoint(407, 506)));
  drainEvents(2000);
  const QImage section = grabX11Screen(x.display);
  EXPECT_NE(section, dialog);
  EXPECT_FALSE(section.isNull());
  saveScreenshot(section, "host/oruvelia_xvfb_widget_settings");
  EXPECT_GT(distinctColours(section), 50);
  host.terminateAndExpectCleanExit();
}

}  // namespace

namespace {

// The popup almanac window by its hotkey on a desktop without a status item:
// Control+Alt+X shows it centred, inside the screen with its status bar in
// view, no taller than its share of the screen; the same keys hide it again.
TEST(HostXvfb, ThePopupHotkeyShowsThePopupInsideTheScreenAndHidesIt) {
  Xvfb x;
  if (!x.start(QStringLiteral("1280x800x24"))) GTEST_SKIP() << "Xvfb is not available";
  X11KeyboardSimulator keyboard(x.display);
  ASSERT_TRUE(keyboard.isConnected());
  HostProcess host;
  host.environmentOverrides = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.display}};
  writeSettledPreferences(host);
  host.start();
  ASSERT_TRUE(host.waitForOutput("HomePage initState")) << host.readOutput().toStdString();
  drainEvents(1500);
  const QList<QRect> before = mappedX11Windows(x.display);
  auto popup = [&]() -> std::optional<QRect> {
    for (const QRect& w : mappedX11Windows(x.display))
      if (!before.contains(w) && w.width() == 360) return w;
    return std::nullopt;
  };
  // Typed through the X server, as a keyboard would.
  auto press = [&] {
    return keyboard
        .press(HotKey::make(PhysicalKey::keyboard(hid::letter('X')), {HotKeyModifier::control, HotKeyModifier::alt}))
        .ok;
  };
  ASSERT_TRUE(press());
  ASSERT_TRUE(waitUntil([&] { return popup().has_value(); }, 15000)) << host.readOutput().toStdString();
  drainEvents(1500);  // its cards report their height; the window follows
  const QRect shown = *popup();
  const QImage screen = grabX11Screen(x.display);
  ASSERT_FALSE(screen.isNull());
  saveScreenshot(screen, "host/oruvelia_xvfb_popup_hotkey");
  const QImage window = screen.copy(shown);
  EXPECT_FALSE(window.isNull());
  saveScreenshot(window, "host/oruvelia_xvfb_popup_hotkey_window");
  // Inside the screen, 8 from its edges, centred across it (where it was made),
  // and no taller than 92 % of it: the bar along its bottom is in view.
  EXPECT_GE(shown.left(), 8);
  EXPECT_GE(shown.top(), 8);
  EXPECT_LE(shown.right() + 1, 1280 - 8);
  EXPECT_LE(shown.bottom() + 1, 800 - 8);
  EXPECT_LE(shown.height(), 800 * 0.92 + 0.5);
  EXPECT_NEAR(shown.center().x(), 640, 1);
  // The bar is painted: its strip holds the buttons' glyphs, not one flat colour.
  EXPECT_GT(distinctColours(screen.copy(shown.left(), shown.bottom() - 43, shown.width(), 44)), 3);
  ASSERT_TRUE(press());
  EXPECT_TRUE(waitUntil([&] { return !popup().has_value(); }, 10000));
  EXPECT_EQ(host.process.state(), QProcess::Running);
  // The popup's engine and window still exist, hidden: the exit takes them down
  // with the rest.
  host.terminateAndExpectCleanExit();
}

}  // namespace

namespace {


// The program with its clock on a status item of a private bus: a click on the
// item (the panel's Activate) shows the popup in a real window, a second hides
// it, and SIGTERM then ends the program cleanly, the item and its bus objects
// taken down with the engines.
TEST(HostXvfb, TheStatusItemTogglesThePopupAndTheProgramThenExitsCleanly) {
  if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
  Xvfb x;
  if (!x.start(QStringLiteral("1280x800x24"))) GTEST_SKIP() << "Xvfb is not available";
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  QDBusConnection panel = bus.connect(QStringLiteral("panel"));
  FakeStatusItemWatcher watcher;
  ASSERT_TRUE(panel.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher, QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(panel.registerService(StatusNotifierItem::watcherService));
  HostProcess host;
  host.environmentOverrides = {
      {"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.display}, {"DBUS_SESSION_BUS_ADDRESS", bus.address}};
  writeSettledPreferences(host);
  host.start();
  ASSERT_TRUE(host.waitForOutput("HomePage initState")) << host.readOutput().toStdString();
  ASSERT_TRUE(waitUntil([&] { return !watcher.registered.isEmpty(); }, 15000));
  drainEvents(1000);
  const QList<QRect> before = mappedX11Windows(x.display);
  auto popup = [&]() -> std::optional<QRect> {
    for (const QRect& w : mappedX11Windows(x.display))
      if (!before.contains(w) && w.width() == 360) return w;
    return std::nullopt;
  };
  auto click = [&] {
    QDBusMessage activate = QDBusMessage::createMethodCall(watcher.registered.first(), StatusNotifierItem::itemPath,
                                                           QStringLiteral("org.kde.StatusNotifierItem"),
                                                           QStringLiteral("Activate"));
    activate << 640 << 0;
    return panel.send(activate);
  };
  ASSERT_TRUE(click());
  ASSERT_TRUE(waitUntil([&] { return popup().has_value(); }, 15000)) << host.readOutput().toStdString();
  drainEvents(1000);
  ASSERT_TRUE(click());
  EXPECT_TRUE(waitUntil([&] { return !popup().has_value(); }, 10000));
  EXPECT_EQ(host.process.state(), QProcess::Running);
  host.terminateAndExpectCleanExit();
}

}  // namespace

namespace {

// The program on real screens smaller than its window: a 1024 x 768 one, and a
// full-HD one at twice the scale (960 x 540 to lay out in, under the window's
// minimum of 900 x 620). The window lies on the screen whole, its pages scroll.
TEST(HostXvfb, TheWindowFitsScreensSmallerThanItWants) {
  struct Screen {
    const char* name;
    const char* xvfb;
    const char* scale;
    QSize pixels;
  };
  for (const Screen& screen : {Screen{"1024x768", "1024x768x24", "1", QSize(1024, 768)},
                               Screen{"1920x1080_at_2x", "1920x1080x24", "2", QSize(1920, 1080)}}) {
    Xvfb x;
    if (!x.start(QString::fromLatin1(screen.xvfb))) GTEST_SKIP() << "Xvfb is not available";
    HostProcess host;
    writeSettledPreferences(host);
    host.environmentOverrides = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.display},
                                 {"QT_SCALE_FACTOR", QString::fromLatin1(screen.scale)}};
    host.start();
    ASSERT_TRUE(host.waitForOutput("HomePage initState")) << host.readOutput().toStdString();
    drainEvents(1500);
    const QImage shot = grabX11Screen(x.display);
    ASSERT_FALSE(shot.isNull());
    saveScreenshot(shot, QStringLiteral("host/oruvelia_xvfb_window_on_") + QString::fromLatin1(screen.name));
    EXPECT_GT(distinctColours(shot), 50);
    const QList<QRect> windows = mappedX11Windows(x.display);
    EXPECT_FALSE(windows.isEmpty());
    for (const QRect& w : windows)
      EXPECT_TRUE(QRect(QPoint(0, 0), screen.pixels).contains(w))
          << screen.name << ": a window at " << w.x() << "," << w.y() << " " << w.width() << "x" << w.height();
    host.terminateAndExpectCleanExit();
  }
}

}  // namespace
