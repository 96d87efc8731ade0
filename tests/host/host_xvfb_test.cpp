// The real program in real X windows: a private X server, the first start
// (the consent over the splash) and a later one (the home page), each with a
// grab of the whole screen, and a later launch handing over a link meanwhile.

#include "host_process_helpers.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSet>

#include <xcb/xcb.h>

#include <cstdlib>
#include <iostream>
#include <memory>

#include <nlohmann/json.hpp>

namespace {

// The whole screen of `display`, read from the X server as a client of it.
QImage grabX11Screen(const QString& display) {
  xcb_connection_t* c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return {};
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const auto w = screen->width_in_pixels;
  const auto h = screen->height_in_pixels;
  QImage image;
  std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
      xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, w, h, ~0u), nullptr),
      &std::free);
  // A 24-bit screen comes as 32-bit pixels, blue first: Qt's RGB32 on this machine.
  if (reply && xcb_get_image_data_length(reply.get()) >= int(w) * h * 4)
    image = QImage(xcb_get_image_data(reply.get()), w, h, QImage::Format_RGB32).copy();
  xcb_disconnect(c);
  return image;
}

int distinctColours(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
  return int(colours.size());
}

TEST(HostXvfb, RealWindowsOnAPrivateDisplayWithTheWholeScreenGrabbed) {
  Xvfb x;
  if (!x.start(QStringLiteral("1600x1000x24"))) GTEST_SKIP() << "Xvfb is not available";
  const QString dir = QStringLiteral(SCREENSHOT_DIR) + "/host";
  QDir().mkpath(dir);

  HostProcess host;
  host.environmentOverrides = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.display}};
  // The first start: the consent over the splash, the start-up underneath.
  host.start();
  ASSERT_TRUE(host.waitForOutput("窗口显示完成")) << host.readOutput().toStdString();
  ASSERT_TRUE(host.waitForOutput("HomePage initState")) << host.readOutput().toStdString();
  drainEvents(1500);
  const QImage first = grabX11Screen(x.display);
  ASSERT_FALSE(first.isNull());
  EXPECT_TRUE(first.save(dir + "/oruvelia_xvfb_first_start.png"));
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
  ASSERT_TRUE(host.waitForOutput("tavurion://open?page=calendar"));
  drainEvents(1500);
  const QImage home = grabX11Screen(x.display);
  ASSERT_FALSE(home.isNull());
  EXPECT_TRUE(home.save(dir + "/oruvelia_xvfb_home.png"));
  EXPECT_GT(distinctColours(home), 50);
  host.terminateAndExpectCleanExit();
}

}  // namespace
