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

// The product's web site (a build setting): the address printed pages point their
// QR codes to, and its host name as the footers show it.
[[nodiscard]] QString productSiteAddress();
[[nodiscard]] QString productSiteHost(const QString& address = productSiteAddress());
