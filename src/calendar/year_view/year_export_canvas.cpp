#include "calendar/year_view/year_export_canvas.h"

#include "calendar/year_view/year_card_rules.h"
#include "common/export/image_pdf_encoder.h"
#include "common/export/png_resolution.h"
#include "common/export/site_qr_code.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace year_paper {

const char* const kPaperWeekdays[] = {"一", "二", "三", "四", "五", "六", "日"};
constexpr double kDesignWidth = 1600;
constexpr QRgb kPaperRed = 0xFFB14C49;
constexpr QRgb kPaperGrey = 0xFF696F78;

// The constants of one orientation.
struct Geometry {
  double pageHeight;
  int columns, rows;
  double gridAreaHeight;
  double band, logo, qr, nameSize;
  // month box
  double inset, titleTop, titleHeight, titleSize, weekdayTop, gridTop, gap, lunarBase, dayBaseLunar, dayBasePlain;
  double badgeSize, badgeText;
  double shrinkMargin;
  [[nodiscard]] double pitchX() const { return 1512.0 / columns; }
  [[nodiscard]] double boxWidth() const { return pitchX() - 24; }
  [[nodiscard]] double pitchY() const { return (gridAreaHeight + 24) / rows; }
  [[nodiscard]] double boxHeight() const { return pitchY() - 24; }
  [[nodiscard]] double sixRowHeight() const {
    return ((gridAreaHeight - (rows - 1) * 24) / rows - gridTop - inset) / 6;
  }
};

Geometry geometryOf(bool portrait) {
  if (portrait)
    return {2263, 3, 4, 2263 - 100 - 146, 118, 56, 88, 23, 20, 18, 30, 24, 56, 92, 5, 14, 26, 30, 24, 14, 10};
  return {1131, 4, 3, 1131 - 100 - 110, 84, 44, 64, 20, 16, 12, 26, 21, 43, 74, 2, 12, 19, 23, 18, 11, 4};
}

QFont fontOf(const YearPageAssets& assets, double size, int weight) {
  QFont f(assets.fontFamily.isEmpty() ? QStringLiteral("Noto Sans CJK SC") : assets.fontFamily);
  f.setPixelSize(std::max(1, int(std::lround(size))));
  f.setWeight(QFont::Weight(weight));
  return f;
}

// One line, elided, in the box.
void text(QPainter& p, const QRectF& box, const QString& s, const QFont& font, const QColor& color,
          Qt::Alignment align = Qt::AlignCenter) {
  p.setFont(font);
  p.setPen(color);
  p.drawText(box, align | Qt::AlignVCenter, QFontMetricsF(font).elidedText(s, Qt::ElideRight, box.width()));
}

void paintMonth(QPainter& p, const QRectF& box, const YearCalendarData& data, int month, const YearPrintAppearance& a,
                const Geometry& g, const YearPaperFonts& fonts, const YearPageAssets& assets) {
  const YearPaperPalette& pal = a.palette();
  p.save();
  p.translate(box.topLeft());
  const double w = box.width(), h = box.height();
  const bool cards = a.background == YearPaperBackground::cards;
  p.setPen(QPen(pal.line, 1));
  p.setBrush(cards ? QBrush(pal.tint) : QBrush(Qt::NoBrush));
  p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), cards ? 8 : 6, cards ? 8 : 6);
  text(p, QRectF(g.inset, g.titleTop, w - 2 * g.inset, g.titleHeight), QString::number(month) + QStringLiteral("月"),
       fontOf(assets, g.titleSize, 600), pal.accent, Qt::AlignLeft);
  const double col = (w - 2 * g.inset) / 7;
  const QFont weekdayFont = fontOf(assets, 14, 400);
  for (int i = 0; i < 7; ++i)
    text(p, QRectF(g.inset + i * col, g.weekdayTop, col, 22),
         QString::fromUtf8(kPaperWeekdays[(data.weekStart + i - 1) % 7]), weekdayFont, pal.muted);

  const QList<YearCalendarDay>& days = data.daysOf(month);
  const int leading = data.leadingCells(month);
  const int rows = yearPaperRows(data, month);
  const double rowHeight = (h - g.gridTop - g.inset) / rows;
  const QFont dayFont = fontOf(assets, fonts.daySize, 600);
  const QFont lunarFont = fontOf(assets, fonts.lunarSize, 400);
  const QFontMetricsF dayMetrics(dayFont);
  const bool mono = a.theme == YearPaperPalette::blackAndWhite;
  const double block = fonts.daySize + (a.showLunar ? g.gap + fonts.lunarSize : 10);
  for (int d = 0; d < days.size(); ++d) {
    const YearCalendarDay& day = days[d];
    const int cell = leading + d;
    const double x = g.inset + (cell % 7) * col;
    const double rowTop = g.gridTop + (cell / 7) * rowHeight;
    const double top = std::max(rowTop, rowTop + (rowHeight - block) / 2);
    QColor ink = pal.ink;
    if (!mono && day.workState != QStringLiteral("班") && (day.isWeekend() || day.workState == QStringLiteral("休")))
      ink = QColor(kPaperRed);
    const QString number = QString::number(day.date.day());
    text(p, QRectF(x, top, col, fonts.daySize), number, dayFont, ink);
    if (a.showLunar) {
      text(p, QRectF(x, top + fonts.daySize + g.gap, col, fonts.lunarSize), day.label, lunarFont,
           day.isHighlighted ? pal.accent : QColor(kPaperGrey));
    } else if (day.isLunarMonthStart) {
      const QPointF centre(x + col / 2, top + fonts.daySize + 6);
      p.setPen(Qt::NoPen);
      p.setBrush(pal.accent);
      if (day.isLunarNewYear) {
        p.save();
        p.translate(centre);
        p.rotate(45);
        p.drawRect(QRectF(-3, -3, 6, 6));
        p.restore();
      } else {
        p.drawEllipse(centre, 2, 2);
      }
    }
    if (a.showWorkBadges && !day.workState.isEmpty()) {
      year_cards::Badge b;
      b.text = day.workState;
      b.size = g.badgeSize;
      b.fontSize = g.badgeText;
      b.tinted = false;
      b.monochrome = mono;
      b.inkColor = pal.ink;
      const double bx = std::min(x + col / 2 + dayMetrics.horizontalAdvance(number) / 2 + 1, w - g.badgeSize - 4);
      const double by = std::max(top - g.badgeSize / 4, 4.0);
      year_cards::paintBadge(p, b, QPointF(bx, by), false, fontOf(assets, g.badgeText, 600));
    }
  }
  p.restore();
}

}  // namespace year_paper

YearPageAssets YearPageAssets::standard(const QString& fontFamily) {
  YearPageAssets assets;
  assets.logo = QImage(QStringLiteral(":/assets/images/logo_transparent.png"));
  const ProductSite site = ProductSite::fromBuild();
  assets.siteAddress = site.address;
  assets.tagline = site.tagline;
  assets.fontFamily = fontFamily;
  QrCodeModules qr = QrCodeModules::encode(assets.siteAddress.toUtf8());
  assets.qrWidth = qr.width;
  assets.qrModules = std::move(qr.dark);
  return assets;
}

YearPaperFonts yearPaperFonts(const YearPrintAppearance& a) {
  const year_paper::Geometry g = year_paper::geometryOf(a.portrait);
  const double factor = a.fontSize == 0 ? 0.9 : a.fontSize == 2 ? 1.1 : 1.0;
  int day = int(std::floor((a.showLunar ? g.dayBaseLunar : g.dayBasePlain) * factor + 1e-9));
  int lunar = int(std::floor(g.lunarBase * factor + 1e-9));
  if (a.showLunar) {
    const double room = g.sixRowHeight() - g.shrinkMargin;
    while ((day > 10 || lunar > 8) && day + g.gap + lunar > room) {
      if (day > 10 && (lunar <= 8 || day * 14 >= lunar * 26)) --day;
      else --lunar;
    }
  }
  return {day, lunar};
}

int yearPaperRows(const YearCalendarData& data, int month) {
  return (data.leadingCells(month) + int(data.daysOf(month).size()) + 6) / 7;
}

void paintYearExportPage(QPainter& p, const YearCalendarData& data, const YearPrintAppearance& a,
                         const YearPageAssets& assets) {
  using namespace year_paper;
  const Geometry g = geometryOf(a.portrait);
  const YearPaperPalette& pal = a.palette();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.scale(a.canvasWidth() / kDesignWidth, a.canvasHeight() / g.pageHeight);
  p.fillRect(QRectF(0, 0, kDesignWidth, g.pageHeight),
             a.background == YearPaperBackground::tinted ? pal.tint : QColor(Qt::white));

  // Header: the year, and the lunar year beside it, on one baseline.
  const QFont yearFont = fontOf(assets, a.centeredHeader() ? 52 : 42, 600);
  const QFont lunarFont = fontOf(assets, 22, 400);
  const QString yearText = QString::number(data.year) + QStringLiteral("年");
  const QFontMetricsF ym(yearFont), lm(lunarFont);
  double rowWidth = ym.horizontalAdvance(yearText);
  if (a.lunarInHeader()) rowWidth += 22 + lm.horizontalAdvance(data.lunarYearLabel);
  const QRectF header(56, 24, 1488, 56);
  const double startX = a.centeredHeader() ? header.center().x() - rowWidth / 2 : header.left();
  const double baseline = header.center().y() + (ym.ascent() - ym.descent()) / 2;
  p.setFont(yearFont);
  p.setPen(pal.accent);
  p.drawText(QPointF(startX, baseline), yearText);
  if (a.lunarInHeader()) {
    p.setFont(lunarFont);
    p.setPen(pal.muted);
    p.drawText(QPointF(startX + ym.horizontalAdvance(yearText) + 22, baseline), data.lunarYearLabel);
  }

  const YearPaperFonts fonts = yearPaperFonts(a);
  for (int i = 0; i < 12; ++i) {
    const QRectF box(56 + (i % g.columns) * g.pitchX(), 100 + (i / g.columns) * g.pitchY(), g.boxWidth(),
                     g.boxHeight());
    paintMonth(p, box, data, i + 1, a, g, fonts, assets);
  }

  // Footer.
  const double y0 = g.pageHeight - g.band + (g.band - 18) / 2;
  p.fillRect(QRectF(56, g.pageHeight - g.band - 10, 1488, 1), pal.line);
  if (!assets.logo.isNull()) {
    const QSizeF fitted = QSizeF(assets.logo.size()).scaled(QSizeF(g.logo, g.logo), Qt::KeepAspectRatio);
    p.drawImage(QRectF(60 + (g.logo - fitted.width()) / 2, y0 - fitted.height() / 2, fitted.width(), fitted.height()),
                assets.logo);
  }
  const double textX = 56 + g.logo + 20;
  const double textW = 744 - g.logo - 20;
  text(p, QRectF(textX, y0 - 26, textW, 26), QStringLiteral("Oruvelia"), fontOf(assets, g.nameSize, 600), pal.ink,
       Qt::AlignLeft);
  text(p, QRectF(textX, y0 + 4, textW, 20), assets.tagline, fontOf(assets, 14, 400), pal.muted, Qt::AlignLeft);
  if (assets.qrWidth > 0) {
    const QRectF qr = yearExportQrRect(a, assets);
    p.fillRect(qr, Qt::white);
    const QRectF inner = qr.adjusted(4, 4, -4, -4);
    const double module = inner.width() / assets.qrWidth;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (int r = 0; r < assets.qrWidth; ++r)
      for (int c = 0; c < assets.qrWidth; ++c)
        if (assets.qrModules[size_t(r * assets.qrWidth + c)])
          p.drawRect(QRectF(inner.left() + c * module, inner.top() + r * module, module + 0.02, module + 0.02));
  }
  const double rightW = 744 - g.qr - 20;
  // The invitation to scan stands only beside a code.
  if (assets.qrWidth > 0)
    text(p, QRectF(800, y0 - 24, rightW, 24), QStringLiteral("扫一扫，获取Oruvelia"), fontOf(assets, 15, 400), pal.ink,
         Qt::AlignRight);
  text(p, QRectF(800, y0 + 4, rightW, 20), QStringLiteral("日程 · 待办 · 便签 · 年历"), fontOf(assets, 13, 400),
       pal.muted, Qt::AlignRight);
  p.restore();
}

QRectF yearExportQrRect(const YearPrintAppearance& appearance, const YearPageAssets& assets) {
  if (assets.qrWidth <= 0) return {};
  const year_paper::Geometry g = year_paper::geometryOf(appearance.portrait);
  const double y0 = g.pageHeight - g.band + (g.band - 18) / 2;
  return QRectF(1544 - g.qr, y0 - g.qr / 2, g.qr, g.qr);
}

QImage renderYearExportPage(const YearCalendarData& data, const YearPrintAppearance& a, const YearPageAssets& assets) {
  QImage image(a.pixelWidth(), a.pixelHeight(), QImage::Format_RGBA8888);
  if (image.isNull()) return image;
  image.fill(Qt::white);
  QPainter p(&image);
  p.scale(YearPrintAppearance::outputPixelRatio, YearPrintAppearance::outputPixelRatio);
  paintYearExportPage(p, data, a, assets);
  return image;
}

YearPageFile encodeYearExportPage(const YearCalendarData& data, const YearPrintAppearance& a,
                                  const YearPageAssets& assets, bool asPdf) {
  YearPageFile out;
  QImage image = renderYearExportPage(data, a, assets);
  if (image.isNull()) {
    out.error = QStringLiteral("预览尚未完成，请稍后重试");
    return out;
  }
  out.pixelWidth = image.width();
  out.pixelHeight = image.height();
  if (asPdf) {
    const QByteArray rgba(reinterpret_cast<const char*>(image.constBits()), int(image.sizeInBytes()));
    image = QImage();  // released before the encoder's own buffers grow
    ImagePdfEncoder::Options options;
    options.margin = 0;
    options.pageWidthPoints = a.pageWidthPoints();
    options.pageHeightPoints = a.pageHeightPoints();
    const ExportBytesResult pdf = ImagePdfEncoder::encodeRgba(rgba, out.pixelWidth, out.pixelHeight, options);
    if (!pdf.ok()) out.error = pdf.error;
    else out.bytes = pdf.bytes;
    return out;
  }
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || png.isEmpty()) {
      out.error = QStringLiteral("图片编码失败");
      return out;
    }
  }
  image = QImage();
  const ExportBytesResult stamped = withPngResolution(png);
  if (!stamped.ok()) out.error = stamped.error;
  else out.bytes = stamped.bytes;
  return out;
}

QString yearExportFileName(int year, bool asPdf) {
  return QString::number(year) + QStringLiteral("年日历.") + (asPdf ? QStringLiteral("pdf") : QStringLiteral("png"));
}
