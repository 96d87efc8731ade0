#pragma once

#include "calendar/year_view/year_calendar_data.h"
#include "calendar/year_view/year_print_appearance.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>

#include <vector>

class QPainter;

// What the printed page needs besides the data and the look: the logo, the QR code
// of the site and the branding texts. Plain values, so a worker can paint with them.
struct YearPageAssets {
  QImage logo;
  std::vector<bool> qrModules;  // row by row, qrWidth × qrWidth
  int qrWidth = 0;
  QString siteAddress;
  QString tagline;
  QString fontFamily;

  // The app's logo, the QR code of the site address from the build settings, the tagline.
  [[nodiscard]] static YearPageAssets standard(const QString& fontFamily);
};

// The month boxes' fonts for a page: the day-number and lunar-label sizes in design
// units (every month of a page uses the same).
struct YearPaperFonts {
  int daySize = 0;
  int lunarSize = 0;
  bool operator==(const YearPaperFonts&) const = default;
};
[[nodiscard]] YearPaperFonts yearPaperFonts(const YearPrintAppearance& appearance);
// Rows a month needs on the page: 4, 5 or 6.
[[nodiscard]] int yearPaperRows(const YearCalendarData& data, int month);

// Paints the page at its logical size (canvasWidth × canvasHeight of the
// appearance) onto `p`; the caller scales for a preview or for 300 dpi.
void paintYearExportPage(QPainter& p, const YearCalendarData& data, const YearPrintAppearance& appearance,
                         const YearPageAssets& assets);

// Where the page shows the site's QR code, in page units; empty when the assets hold none.
[[nodiscard]] QRectF yearExportQrRect(const YearPrintAppearance& appearance, const YearPageAssets& assets);

// The page at 300 dpi (pixel ratio 3.125), painted afresh, not grabbed from a screen.
[[nodiscard]] QImage renderYearExportPage(const YearCalendarData& data, const YearPrintAppearance& appearance,
                                          const YearPageAssets& assets);

// The page's file: a PNG stamped 300 dpi, or a one-page PDF of the paper size holding
// the image. `error` says why nothing was made.
struct YearPageFile {
  QByteArray bytes;
  QString error;
  int pixelWidth = 0, pixelHeight = 0;
  [[nodiscard]] bool ok() const { return error.isEmpty(); }
};
[[nodiscard]] YearPageFile encodeYearExportPage(const YearCalendarData& data, const YearPrintAppearance& appearance,
                                                const YearPageAssets& assets, bool asPdf);
// The suggested file name: 2026年日历.pdf / .png.
[[nodiscard]] QString yearExportFileName(int year, bool asPdf);
