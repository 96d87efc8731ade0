#include "support/text.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
}  // namespace

TEST(UtilsApp, DataDirectoryIsCreatedUnderXdgDataHome) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QByteArray old = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", (tmp.path() + q("/nested/share")).toUtf8());
  const QString dir = Utils::getUserDataDir();
  if (old.isNull()) qunsetenv("XDG_DATA_HOME");
  else qputenv("XDG_DATA_HOME", old);
  EXPECT_EQ(dir, tmp.path() + q("/nested/share/cn.morvane.tavurion"));
  EXPECT_TRUE(QFileInfo(dir).isDir());
}

TEST(UtilsApp, Layout) {
  EXPECT_FALSE(Utils::isPhoneLayout(640));
  EXPECT_TRUE(Utils::isPhoneLayout(639.5));
  EXPECT_TRUE(Utils::isDesktopLikeLayout(1200));
  EXPECT_FALSE(Utils::isDesktopLikeLayout(320));
}

TEST(UtilsApp, Md5) {
  EXPECT_EQ(Utils::md5String(QString()), q("d41d8cd98f00b204e9800998ecf8427e"));
  EXPECT_EQ(Utils::md5String(q("abc")), q("900150983cd24fb0d6963f7d28e17f72"));
  EXPECT_EQ(Utils::md5String(q("The quick brown fox jumps over the lazy dog")), q("9e107d9d372bb6826bd81d3542a419d6"));
  EXPECT_EQ(Utils::md5String(q("中")), q("aed1dfbc31703955e64806b799b67645"));  // of E4 B8 AD
}

TEST(UtilsApp, WordBreaks) {
  const QString zwsp(QChar(0x200B));
  EXPECT_EQ(Utils::addWordBreaks(q("ab c")), q("a") + zwsp + q("b") + zwsp + q(" c"));
  EXPECT_EQ(Utils::addWordBreaks(q("a")), q("a"));
  EXPECT_EQ(Utils::addWordBreaks(QString()), QString());
  EXPECT_EQ(Utils::addWordBreaks(q("日历")), q("日") + zwsp + q("历"));
  EXPECT_EQ(Utils::addWordBreaks(q("a\tb\nc")), q("a") + zwsp + q("\tb") + zwsp + q("\nc"));
  // A character outside the BMP stays whole.
  EXPECT_EQ(Utils::addWordBreaks(q("😀x")), q("😀") + zwsp + q("x"));
}

TEST(UtilsApp, ReadableTextColours) {
  const QColor fromWhite = Utils::readableEventTextColor(Qt::white, Utils::ThemeBrightness::light);
  EXPECT_LE(colorops::luminance(fromWhite), 0.3);
  // The first step that gets there: one step lighter would still be too bright.
  const QColor previous = QColor::fromHslF(fromWhite.hslHueF(), 0, fromWhite.lightnessF() + 0.02);
  EXPECT_GT(colorops::luminance(previous), 0.3);
  EXPECT_EQ(fromWhite.red(), fromWhite.blue());  // still a grey

  const QColor fromBlack = Utils::readableEventTextColor(Qt::black, Utils::ThemeBrightness::dark);
  EXPECT_GE(colorops::luminance(fromBlack), 0.25);
  EXPECT_LT(colorops::luminance(QColor::fromHslF(fromBlack.hslHueF(), 0, fromBlack.lightnessF() - 0.02)), 0.25);

  // A blue of luminance about 0.27 is readable in both themes as it is.
  const QColor blue = QColor::fromRgb(0x45, 0x8C, 0xE6);
  ASSERT_GT(colorops::luminance(blue), 0.25);
  ASSERT_LE(colorops::luminance(blue), 0.3);
  EXPECT_EQ(Utils::readableEventTextColor(blue, Utils::ThemeBrightness::light), blue);
  EXPECT_EQ(Utils::readableEventTextColor(blue, Utils::ThemeBrightness::dark), blue);

  // Alpha survives the change.
  const QColor translucent = Utils::readableEventTextColor(QColor(255, 230, 0, 128), Utils::ThemeBrightness::light);
  EXPECT_EQ(translucent.alpha(), 128);
  EXPECT_LE(colorops::luminance(translucent), 0.3);
}
