#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// The modules of a QR code, row by row (true: dark), without a quiet zone of its own.
struct QrCodeModules {
  int width = 0;
  std::vector<bool> dark;  // width × width

  [[nodiscard]] bool isDark(int row, int column) const { return dark[size_t(row) * size_t(width) + size_t(column)]; }
  // The code of `text` at error-correction level M; empty when it cannot be made.
  [[nodiscard]] static QrCodeModules encode(const QByteArray& text);
};

// The product's published texts, from the build settings. Each is empty unless the
// build sets it, and an empty one is neither printed nor offered.
struct ProductSite {
  QString address;  // the web site's root page; printed pages' QR codes point to it
  QString tagline;  // the printed calendar's one-line tagline
  QString weChatId;
  QString copyrightLine;
  QString icpNumber;

  [[nodiscard]] static ProductSite fromBuild();
  [[nodiscard]] bool operator==(const ProductSite&) const = default;
};

// The web site's address as printed pages and the about page use it.
[[nodiscard]] QString productSiteAddress();
[[nodiscard]] QString productSiteHost(const QString& address = productSiteAddress());
// A page of the site ("agreement.html"): the address and the page joined by
// one "/", whether or not the address ends in one; empty without an address.
[[nodiscard]] QString productSitePage(const QString& address, const QString& page);
