#include "calendar/year_view/year_export_canvas.h"
#include "calendar/year_view/year_print_appearance.h"
#include "common/export/site_qr_code.h"
#include "../calendar_world.h"

#include "support/screenshots.h"

#include <QBuffer>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

using calendar_test::at;
using calendar_test::CalendarWorld;

TEST(YearPrintAppearance, DecodesEveryKeyOnItsOwn) {
  const YearPrintAppearance defaults = YearPrintAppearance::fromJson(Json::object());
  EXPECT_TRUE(defaults.showLunar);
  EXPECT_TRUE(defaults.showWorkBadges);
  EXPECT_FALSE(defaults.portrait);
  EXPECT_EQ(defaults.paper, YearPaperSize::a4);
  EXPECT_EQ(defaults.theme, 0);
  EXPECT_EQ(defaults.background, YearPaperBackground::white);
  EXPECT_EQ(defaults.fontSize, 1);
  EXPECT_EQ(defaults.headerStyle, 2);
  EXPECT_FALSE(defaults.centeredHeader());

  struct Case {
    Json stored;
    std::function<bool(const YearPrintAppearance&)> holds;
    const char* what;
  } const cases[] = {
      {{{"paper_size", 7}}, [](auto& a) { return a.paper == YearPaperSize::a3; }, "paper 7 → A3"},
      {{{"theme", -3}}, [](auto& a) { return a.theme == 0; }, "theme -3 → 0"},
      {{{"font_size", 1.9}}, [](auto& a) { return a.fontSize == 1; }, "font 1.9 → 1"},
      {{{"theme", "2"}}, [](auto& a) { return a.theme == 0; }, "theme text → 0"},
      {{{"header_style", std::numeric_limits<double>::infinity()}}, [](auto& a) { return a.headerStyle == 2; },
       "header non-finite → 2"},
      {{{"lunar", 0}}, [](auto& a) { return a.showLunar; }, "lunar 0 stays on"},
      {{{"lunar", "false"}}, [](auto& a) { return a.showLunar; }, "lunar text stays on"},
      {{{"lunar", false}}, [](auto& a) { return !a.showLunar; }, "lunar false"},
      {{{"work_badges", false}}, [](auto& a) { return !a.showWorkBadges; }, "badges false"},
      {{{"portrait", 1}}, [](auto& a) { return !a.portrait; }, "portrait 1 → landscape"},
      {{{"portrait", true}}, [](auto& a) { return a.portrait; }, "portrait true"},
      {{{"background", 9}}, [](auto& a) { return a.background == YearPaperBackground::cards; }, "background 9 → cards"},
      {{{"header_style", 3}}, [](auto& a) { return a.centeredHeader() && a.lunarInHeader(); }, "header 3"},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.holds(YearPrintAppearance::fromJson(c.stored))) << c.what;
}

TEST(YearPrintAppearance, RoundTripWithExactlyTheEightKeys) {
  YearPrintAppearance a;
  a.showLunar = false;
  a.portrait = true;
  a.paper = YearPaperSize::a3;
  a.theme = 3;
  a.background = YearPaperBackground::tinted;
  a.fontSize = 2;
  a.headerStyle = 1;
  const Json stored = a.toJson();
  QStringList keys;
  for (auto it = stored.begin(); it != stored.end(); ++it) keys << QString::fromStdString(it.key());
  EXPECT_EQ(keys, (QStringList{"lunar", "work_badges", "portrait", "paper_size", "theme", "background", "font_size",
                               "header_style"}));
  EXPECT_EQ(YearPrintAppearance::fromJson(stored), a);
  // Through the settings store's JSON text as well.
  EXPECT_EQ(YearPrintAppearance::fromJson(Json::parse(stored.dump())), a);
}

TEST(YearPrintAppearance, PaperGeometry) {
  struct Case {
    YearPaperSize paper;
    bool portrait;
    double wMm, hMm;
    int px, py;
  } const cases[] = {
      {YearPaperSize::a4, true, 210, 297, 2480, 3508},
      {YearPaperSize::a4, false, 297, 210, 3508, 2480},
      {YearPaperSize::a3, true, 297, 420, 3508, 4961},
      {YearPaperSize::a3, false, 420, 297, 4961, 3508},
  };
  for (const Case& c : cases) {
    YearPrintAppearance a;
    a.paper = c.paper;
    a.portrait = c.portrait;
    EXPECT_EQ(a.widthMm(), c.wMm);
    EXPECT_EQ(a.heightMm(), c.hMm);
    EXPECT_EQ(a.pixelWidth(), c.px);
    EXPECT_EQ(a.pixelHeight(), c.py);
    EXPECT_NEAR(a.canvasWidth() * YearPrintAppearance::outputPixelRatio, c.px, 1e-6);
  }
  YearPrintAppearance a3;
  a3.paper = YearPaperSize::a3;
  EXPECT_NEAR(a3.canvasWidth(), 1587.52, 1e-9);
  EXPECT_NEAR(a3.canvasHeight(), 1122.56, 1e-9);
  YearPrintAppearance a4;
  a4.portrait = true;
  EXPECT_NEAR(a4.pageWidthPoints(), 595.2756, 1e-4);
  EXPECT_NEAR(a4.pageHeightPoints(), 841.8898, 1e-4);
}

TEST(YearExportCanvas, FontShrinkTable) {
  struct Case {
    bool portrait, lunar;
    int fontSize;
    YearPaperFonts fonts;
  } const cases[] = {
      {false, true, 1, {18, 9}},  {false, true, 0, {17, 10}}, {false, true, 2, {18, 9}},
      {true, true, 1, {26, 14}},  {true, true, 2, {28, 15}},  {false, false, 1, {23, 12}},
      {true, false, 2, {33, 15}},
  };
  for (const Case& c : cases) {
    YearPrintAppearance a;
    a.portrait = c.portrait;
    a.showLunar = c.lunar;
    a.fontSize = c.fontSize;
    EXPECT_EQ(yearPaperFonts(a), c.fonts) << c.portrait << c.lunar << c.fontSize;
  }
}

TEST(YearExportCanvas, MonthRows) {
  CalendarWorld world(at(2026, 3, 18, 9));
  auto& settings = world.engine->get<SettingsManager>();
  settings.set(Setting::weekStart, 7);
  const auto sunday = YearCalendarData::build(*world.engine, 2026).data;
  EXPECT_EQ(yearPaperRows(*sunday, 2), 4);  // February 2026 from a Sunday, Sunday first
  settings.set(Setting::weekStart, 1);
  const auto monday = YearCalendarData::build(*world.engine, 2026).data;
  EXPECT_EQ(yearPaperRows(*monday, 3), 6);  // 31 days from the week's last day
  EXPECT_EQ(yearPaperRows(*monday, 6), 5);
  EXPECT_EQ(yearExportFileName(2026, true), QStringLiteral("2026年日历.pdf"));
  EXPECT_EQ(yearExportFileName(2026, false), QStringLiteral("2026年日历.png"));
}

namespace {

QString runTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(30000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The standard assets with a site, as a build that names one prints them.
YearPageAssets assetsWithSite() {
  YearPageAssets assets = YearPageAssets::standard(QStringLiteral("Noto Sans CJK SC"));
  assets.siteAddress = QStringLiteral("https://site.test/");
  assets.tagline = QStringLiteral("一页看全年");
  QrCodeModules qr = QrCodeModules::encode(assets.siteAddress.toUtf8());
  assets.qrWidth = qr.width;
  assets.qrModules = std::move(qr.dark);
  return assets;
}

}  // namespace

// A build without a site or tagline prints neither: no placeholder line, no code.
TEST(YearExportCanvas, UnsetSiteAndTaglinePrintNothing) {
  const YearPageAssets assets = YearPageAssets::standard(QStringLiteral("Noto Sans CJK SC"));
  EXPECT_EQ(assets.tagline, QString());
  EXPECT_EQ(assets.siteAddress, QString());
  EXPECT_EQ(assets.qrWidth, 0);
  EXPECT_TRUE(assets.qrModules.empty());
  EXPECT_EQ(QrCodeModules::encode({}).width, 0) << "an empty address makes no code";
}

TEST(YearExportCanvas, TheQrCodeSitsAtTheFootersRightEdge) {
  const YearPageAssets assets = assetsWithSite();
  for (bool portrait : {false, true}) {
    YearPrintAppearance a;
    a.portrait = portrait;
    const QRectF qr = yearExportQrRect(a, assets);
    ASSERT_FALSE(qr.isEmpty()) << portrait;
    EXPECT_DOUBLE_EQ(qr.right(), 1544) << portrait;
    EXPECT_DOUBLE_EQ(qr.width(), qr.height()) << portrait;
    EXPECT_TRUE(yearExportQrRect(a, YearPageAssets{}).isEmpty()) << "no site, no code";
  }
}

TEST(YearExportCanvas, FilesReadBack) {
  CalendarWorld world(at(2026, 3, 18, 9));
  const auto data = YearCalendarData::build(*world.engine, 2026).data;
  const YearPageAssets assets = assetsWithSite();
  ASSERT_GT(assets.qrWidth, 0);
  QTemporaryDir dir;

  // PNG, A4 landscape and A3 portrait, at 300 dpi.
  for (auto [paper, portrait, w, h] : {std::tuple{YearPaperSize::a4, false, 3508, 2480},
                                       std::tuple{YearPaperSize::a3, true, 3508, 4961}}) {
    YearPrintAppearance a;
    a.paper = paper;
    a.portrait = portrait;
    const YearPageFile png = encodeYearExportPage(*data, a, assets, false);
    ASSERT_TRUE(png.ok()) << png.error.toStdString();
    QImage image;
    ASSERT_TRUE(image.loadFromData(png.bytes, "PNG"));
    EXPECT_EQ(image.size(), QSize(w, h));
    EXPECT_EQ(image.dotsPerMeterX(), 11811);
    EXPECT_EQ(image.dotsPerMeterY(), 11811);
    const int pHYs = int(png.bytes.indexOf("pHYs"));
    EXPECT_EQ(pHYs, 8 + 25 + 4);  // right after IHDR
  }

  // PDF: one A4 landscape page holding one 3508 × 2480 image.
  YearPrintAppearance a;
  const YearPageFile pdf = encodeYearExportPage(*data, a, assets, true);
  ASSERT_TRUE(pdf.ok()) << pdf.error.toStdString();
  const QString path = dir.filePath(yearExportFileName(2026, true));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(pdf.bytes);
  file.close();
  const QString info = runTool(QStringLiteral("pdfinfo"), {path});
  if (info.isEmpty()) GTEST_SKIP() << "pdfinfo is not installed";
  EXPECT_TRUE(info.contains(QStringLiteral("Pages:           1"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("841.89 x 595.276 pts"))) << info.toStdString();
  const QString images = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
  const QStringList rows = images.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(rows.size(), 3) << images.toStdString();  // two header lines and one image
  EXPECT_TRUE(rows[2].contains(QStringLiteral("3508  2480"))) << images.toStdString();
}

TEST(YearExportCanvas, Screenshots) {
  CalendarWorld world(at(2026, 3, 18, 9));
  const auto data = YearCalendarData::build(*world.engine, 2026).data;
  const YearPageAssets assets = assetsWithSite();
  struct Look {
    const char* name;
    YearPaperBackground background;
    int theme;
    bool portrait;
    bool lunar;
  } const looks[] = {{"white", YearPaperBackground::white, 0, false, true},
                     {"tinted", YearPaperBackground::tinted, 1, false, true},
                     {"cards", YearPaperBackground::cards, 2, true, true},
                     {"mono", YearPaperBackground::white, 4, false, false}};
  for (const Look& look : looks) {
    YearPrintAppearance a;
    a.background = look.background;
    a.theme = look.theme;
    a.portrait = look.portrait;
    a.showLunar = look.lunar;
    a.headerStyle = look.portrait ? 3 : 2;
    QImage image(QSize(int(a.canvasWidth() * 2), int(a.canvasHeight() * 2)), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.scale(2, 2);
    paintYearExportPage(p, *data, a, assets);
    p.end();
    EXPECT_FALSE(image.isNull());
    saveScreenshot(image, QStringLiteral("year_export_canvas_%1").arg(look.name));
  }
}
