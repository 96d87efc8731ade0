// The widget gallery: what it lists, the add buttons and their guide, the
// previews following the chosen look, and a picture of every family.
#include "home_widgets/ui/home_widget_catalog_gallery.h"

#include "common/ui/common_dialog.h"
#include "home_widgets/ui/home_widget_catalog_preview.h"
#include "home_widget_world.h"

#include "support/screenshots.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QMultiHash>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace hg = home_widget_guide;

namespace {

TEST(HomeWidgetGallery, ListsEveryAddableSizeOnceUnderItsCategory) {
  HomeWidgetWorld w;
  HomeWidgetCatalogGallery gallery(w.engine, WidgetTheme::system, 1.0, false, false);
  int expected = 0;
  for (const auto& g : homeWidgetCatalogGroups()) expected += int(hg::galleryItems(g).size());
  EXPECT_EQ(gallery.previews().size(), expected);
  EXPECT_EQ(gallery.addButtons().size(), expected);
  const QStringList headings = gallery.headings();
  // Lock-screen families and their category never show; each category heads one run.
  EXPECT_FALSE(headings.contains(QStringLiteral("锁屏小组件")));
  EXPECT_FALSE(headings.contains(QStringLiteral("时辰")));
  EXPECT_EQ(headings.count(QStringLiteral("日程与待办")), 1);
  EXPECT_EQ(headings.first(), QStringLiteral("日期与日历"));
  EXPECT_TRUE(headings.contains(QStringLiteral("超大号一周视图")));
  EXPECT_FALSE(headings.contains(QStringLiteral("整月日程")));
}

TEST(HomeWidgetGallery, AddButtonsAreKeyedByTheAndroidKindAndOpenTheGuide) {
  HomeWidgetWorld w;
  QWidget window;
  window.resize(900, 700);
  auto* gallery = new HomeWidgetCatalogGallery(w.engine, WidgetTheme::system, 1.0, false, false, &window);
  gallery->resize(900, 700);
  window.show();
  auto* button = gallery->findChild<QAbstractButton*>(QStringLiteral("add_CalendarWidget_large"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QStringLiteral("添加到桌面"));
  EXPECT_EQ(gallery->findChild<QAbstractButton*>(QStringLiteral("add_CalendarWidgetV2_large")), nullptr);
  button->click();
  auto* dialog = window.findChild<OvModalDialog*>(QStringLiteral("widget_guide_dialog"));
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  QStringList texts;
  for (auto* l : dialog->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("添加月历"))) << texts.join(u'|').toStdString();
  auto* body = dialog->findChild<QLabel*>(QStringLiteral("widget_guide_body"));
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->text(), hg::guideText(homeWidgetCatalogGroups()[2].items[1]));
  saveScreenshot(dialog->grab(), QStringLiteral("widget_guide_dialog"));
  auto* ok = dialog->findChild<QAbstractButton*>(QStringLiteral("widget_guide_ok"));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), QStringLiteral("知道了"));
  ok->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000));
}

TEST(HomeWidgetGallery, TheShiftFamilyIsNamedByItsKindInTheGuide) {
  HomeWidgetWorld w;
  QWidget window;
  window.resize(900, 700);
  auto* gallery = new HomeWidgetCatalogGallery(w.engine, WidgetTheme::system, 1.0, false, false, &window);
  window.show();
  auto* button = gallery->findChild<QAbstractButton*>(QStringLiteral("add_ArrangeWidgetMedium_medium"));
  ASSERT_NE(button, nullptr);
  button->click();
  auto* dialog = window.findChild<OvModalDialog*>(QStringLiteral("widget_guide_dialog"));
  ASSERT_NE(dialog, nullptr);
  QStringList texts;
  for (auto* l : dialog->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("添加七日排班")));
  EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("widget_guide_body"))->text().startsWith(QStringLiteral("“排班日历”中号")));
}

TEST(HomeWidgetGallery, ANewLookReachesEveryPreview) {
  HomeWidgetWorld w;
  HomeWidgetCatalogGallery gallery(w.engine, WidgetTheme::system, 1.0, false, false);
  gallery.setAppearance(WidgetTheme::frost, 0.4, true);
  for (auto* p : gallery.previews()) {
    EXPECT_EQ(p->inputs().theme, WidgetTheme::frost);
    EXPECT_DOUBLE_EQ(p->inputs().opacity, 0.4);
  }
}

TEST(HomeWidgetPreview, ShrinksToANarrowColumnAndNeverGrows) {
  HomeWidgetWorld w;
  HomeWidgetCatalogPreview preview(w.engine, QStringLiteral("calendar"), HomeWidgetShape::large, {});
  const int m = HomeWidgetCatalogPreview::kShadowMargin;
  preview.resize(160 + 2 * m, 400);
  EXPECT_DOUBLE_EQ(preview.scale(), 0.5);
  EXPECT_EQ(preview.heightForWidth(160 + 2 * m), int(std::ceil(preview.designSize().height() * 0.5)) + 2 * m);
  preview.resize(900, 900);
  EXPECT_DOUBLE_EQ(preview.scale(), 1.0);
  EXPECT_EQ(preview.heightForWidth(900), int(std::ceil(preview.designSize().height())) + 2 * m);
}

// Draws one preview at twice its design size on a neutral backdrop, as the
// preview paints itself or by `paint`.
QImage renderPreview(const HomeWidgetCatalogPreview& preview, const std::function<void(QPainter&)>& paint = {}) {
  const QSizeF d = preview.designSize();
  QImage image(QSize(int(d.width() + 40) * 2, int(d.height() + 40) * 2), QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(0xE8, 0xEA, 0xEE));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.scale(2, 2);
  p.translate(20, 14);
  if (paint)
    paint(p);
  else
    preview.paintDesign(p);
  return image;
}

TEST(HomeWidgetPreview, PicturesOfEveryFamily) {
  HomeWidgetWorld w;
  const struct {
    WidgetTheme theme;
    double opacity;
    bool dark;
    const char* name;
  } looks[] = {{WidgetTheme::light, 1.0, false, "light"}, {WidgetTheme::dark, 1.0, true, "dark"}};
  int drawn = 0;
  for (const auto& look : looks)
    for (const auto& group : homeWidgetCatalogGroups())
      for (const auto& item : hg::galleryItems(group)) {
        HomeWidgetCatalogPreview preview(w.engine, group.id, item.shape, {look.theme, look.opacity, look.dark});
        const QImage image = renderPreview(preview);
        // Something besides the frame was drawn: the content area is not one flat colour.
        const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
        bool varied = false;
        for (int y = 60; y < image.height() - 60 && !varied; y += 7)
          for (int x = 60; x < image.width() - 60 && !varied; x += 7) varied = image.pixelColor(x, y) != centre;
        EXPECT_TRUE(varied) << group.id.toStdString() << " " << homeWidgetShapeName(item.shape).toStdString();
        saveScreenshot(image, QStringLiteral("widget_%1_%2_%3")
                                  .arg(group.id, homeWidgetShapeName(item.shape), QString::fromLatin1(look.name)));
        ++drawn;
      }
  EXPECT_GT(drawn, 50);
  // The other themes once, and both ends of the opacity.
  const struct {
    WidgetTheme theme;
    double opacity;
    const char* name;
  } once[] = {{WidgetTheme::frost, 0.75, "frost"}, {WidgetTheme::nightBlue, 1.0, "nightBlue"}, {WidgetTheme::mint, 1.0, "mint"},
              {WidgetTheme::light, 0.0, "opacity0"}, {WidgetTheme::dark, 0.0, "dark_opacity0"}};
  for (const auto& look : once)
    for (const char* id : {"todo", "calendar", "info"}) {
      const HomeWidgetShape shape = QLatin1String(id) == "info" ? HomeWidgetShape::extraLarge : HomeWidgetShape::large;
      HomeWidgetCatalogPreview preview(w.engine, QString::fromLatin1(id), shape, {look.theme, look.opacity, false});
      saveScreenshot(renderPreview(preview),
                     QStringLiteral("widget_look_%1_%2").arg(QString::fromLatin1(look.name), QString::fromLatin1(id)));
    }
}

// The painted marks that carry meaning (work-state badges, the shift month's
// chevrons and its mark of a changed day) are named for a screen reader, where painted.
TEST(HomeWidgetPreview, PaintedMarksAreNamedForAScreenReader) {
  HomeWidgetWorld w(DateTime::local(2026, 10, 1, 9, 41));  // the National Day rest days
  QMultiHash<QString, QString> namedIn;
  for (const auto& group : homeWidgetCatalogGroups())
    for (const auto& item : hg::galleryItems(group)) {
      HomeWidgetCatalogPreview preview(w.engine, group.id, item.shape, {});
      preview.resize(preview.sizeHint());
      preview.grab();
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&preview);
      ASSERT_TRUE(a);
      for (int i = 0; i < a->childCount(); ++i) {
        QAccessibleInterface* child = a->child(i);
        ASSERT_TRUE(child);
        const QRect r = child->rect();
        EXPECT_TRUE(QRect(preview.mapToGlobal(QPoint(0, 0)), preview.size()).contains(r.center()))
            << child->text(QAccessible::Name).toStdString();
        namedIn.insert(child->text(QAccessible::Name), group.id);
      }
    }
  EXPECT_TRUE(namedIn.contains("休息日")) << "a rest day's badge";
  EXPECT_FALSE(namedIn.contains("休")) << "the badge is named by what it means";
  for (const char* name : {"上个月", "下个月", "自定义班次"}) EXPECT_TRUE(namedIn.contains(name)) << name;
}

TEST(HomeWidgetPreview, OpacityOnlyTouchesTheBackground) {
  HomeWidgetWorld w;
  HomeWidgetCatalogPreview clear(w.engine, QStringLiteral("today"), HomeWidgetShape::small, {WidgetTheme::dark, 0.0, false});
  HomeWidgetCatalogPreview over(w.engine, QStringLiteral("today"), HomeWidgetShape::small, {WidgetTheme::dark, 3.0, false});
  HomeWidgetCatalogPreview full(w.engine, QStringLiteral("today"), HomeWidgetShape::small, {WidgetTheme::dark, 1.0, false});
  // A corner of the content area: the backdrop shows through at 0, the dark fill at 1 and above.
  const QPoint probe(2 * (20 + 30), 2 * (14 + 8));
  EXPECT_EQ(renderPreview(clear).pixelColor(probe), QColor(0xE8, 0xEA, 0xEE));
  EXPECT_EQ(renderPreview(over).pixelColor(probe), QColor(0x21, 0x28, 0x37));
  EXPECT_EQ(renderPreview(full).pixelColor(probe), QColor(0x21, 0x28, 0x37));
}

// The preview as drawn straight, without its cached ink.
QImage renderDirect(HomeWidgetWorld& w, const HomeWidgetCatalogPreview& preview) {
  return renderPreview(preview, [&](QPainter& p) {
    home_widget_preview::PreviewPainter(p, w.engine.get<HomeWidgetPreviewData>(), preview.inputs()).paintFrame();
  });
}

// How far two drawings are apart: glyphs and icons rasterised into the cache
// differ a little along their edges, a wrong fill shows over a whole card.
struct DrawingDifference {
  double mean = 0;        // per channel, over every pixel
  double strongShare = 0;  // of pixels with a channel more than 48 apart
};

DrawingDifference differenceOf(const QImage& a, const QImage& b) {
  qint64 sum = 0, strong = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
      const int dr = std::abs(p.red() - q.red()), dg = std::abs(p.green() - q.green()), db = std::abs(p.blue() - q.blue());
      sum += dr + dg + db;
      strong += std::max({dr, dg, db}) > 48 ? 1 : 0;
    }
  const double pixels = double(a.width()) * a.height();
  return {double(sum) / (3 * pixels), double(strong) / pixels};
}

// An opacity step keeps the drawing inside the frame and recomposes it over the
// new background (the cards whose fill follows the opacity included): the
// result is the straight drawing at that opacity. A new theme draws it again.
TEST(HomeWidgetPreview, AnOpacityStepReusesTheCachedDrawing) {
  HomeWidgetWorld w;
  for (const auto& [id, shape] : {std::pair{"todo", HomeWidgetShape::large}, std::pair{"birthday", HomeWidgetShape::large},
                                  std::pair{"calendar", HomeWidgetShape::medium}, std::pair{"almanac", HomeWidgetShape::large}}) {
    SCOPED_TRACE(id);
    for (const bool dark : {false, true}) {
      const WidgetTheme theme = dark ? WidgetTheme::dark : WidgetTheme::light;
      HomeWidgetCatalogPreview preview(w.engine, QString::fromLatin1(id), shape, {theme, 1.0, false});
      EXPECT_FALSE(preview.inkCached());
      (void)renderPreview(preview);
      EXPECT_TRUE(preview.inkCached());
      for (const double opacity : {0.35, 0.0, 1.0}) {
        preview.setAppearance({theme, opacity, false});
        EXPECT_TRUE(preview.inkCached());
        const DrawingDifference d = differenceOf(renderPreview(preview), renderDirect(w, preview));
        EXPECT_LT(d.mean, 2.5) << opacity;  // a card without its fill is 15 or more
        EXPECT_LT(d.strongShare, 0.01) << opacity;
      }
      preview.setAppearance({WidgetTheme::mint, 1.0, false});
      EXPECT_FALSE(preview.inkCached());
    }
  }
}

TEST(HomeWidgetGallery, ScreenshotsWideAndAtTheWindowMinimum) {
  HomeWidgetWorld w;
  for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{900, 620}}) {
    HomeWidgetCatalogGallery gallery(w.engine, WidgetTheme::system, 1.0, false, true);
    gallery.resize(width, height);
    gallery.show();
    QTest::qWait(50);
    saveScreenshot(gallery.grab(), QStringLiteral("widget_gallery_%1").arg(width));
  }
}

}  // namespace
