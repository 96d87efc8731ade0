#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Bytes produced by an exporter, or the reason it refused (nothing partial is returned).
struct ExportBytesResult {
  QByteArray bytes;
  QString error;
  [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

// Writes one rendered image as a one-page PDF: flattened onto white, zlib-compressed,
// centred and scaled to fit the page inside the margin.
class ImagePdfEncoder final {
 public:
  struct Options {
    double margin = 24;
    // Both or neither; without them the page is A4, landscape unless the image is taller than wide.
    std::optional<double> pageWidthPoints;
    std::optional<double> pageHeightPoints;
  };

  // `rgba`: 8-bit RGBA rows from the top, exactly width * height * 4 bytes.
  [[nodiscard]] static ExportBytesResult encodeRgba(const QByteArray& rgba, int width, int height, const Options& options);
  [[nodiscard]] static ExportBytesResult encodeRgba(const QByteArray& rgba, int width, int height) {
    return encodeRgba(rgba, width, height, Options{});
  }

  // Number forms of the file: page-content numbers with exactly three decimals
  // (ties away from zero), and the shortest round-trip form with ".0" on whole numbers.
  [[nodiscard]] static QByteArray fixed3(double value);
  [[nodiscard]] static QByteArray shortestNumber(double value);
};
