#include <QApplication>

#include <gtest/gtest.h>

// Every test program runs with a QApplication on the offscreen platform, so
// event loops, timers and widgets work without a display.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The device zone is read once, on first use: pin it so that results do not
  // depend on the machine. A caller may still choose another through TZ.
  if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", "Asia/Shanghai");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
