#pragma once

#include <QByteArray>
#include <QString>

class QImage;

// An image ready for the OCR service: the file sent, its bytes in the form field
// encoding (standard base64, then percent-encoded: "+/=" as %2B %2F %3D), and
// whether the file is a prepared copy ("image.jpg" in a "tavuri_ocr_" folder)
// that the caller removes with `OcrImagePreparation::remove`.
struct PreparedOcrImage {
  QString path;
  QByteArray formImage;
  bool isCopy = false;
  QString error;  // a text for the user; the rest is empty
  [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

// Keeps every OCR request within the service's limits (4 MiB of image, and 4 MiB
// of its encoded form): a JPEG, PNG or BMP with a longest side up to 4096 that
// fits goes as it is; anything else is decoded at a longest side of at most 3200
// (EXIF orientation applied), laid on white and sent as JPEG quality 88, or 74.
class OcrImagePreparation final {
 public:
  static constexpr qint64 maxFileBytes = 31'457'280;         // 30 MiB: refused unread
  static constexpr qsizetype maxRequestBytes = 4'194'304;    // 4 MiB
  static constexpr int passThroughLongestSide = 4096;
  static constexpr int targetLongestSide = 3200;

  // Blocking (file reads, decoding, encoding): call it on a worker. Copies go
  // into a new private folder "tavuri_ocr_…" under `tempDir`.
  [[nodiscard]] static PreparedOcrImage prepare(const QString& path, const QString& tempDir);
  // Deletes a prepared copy and its "tavuri_ocr_" folder; leaves a given file alone.
  static void remove(const PreparedOcrImage& image);

  [[nodiscard]] static QByteArray formEncoded(const QByteArray& bytes);
  [[nodiscard]] static bool fitsOcrRequest(const QByteArray& bytes);
  // The image on white as a baseline JPEG that fits a request; empty with
  // `error` set when even quality 74 is too large.
  [[nodiscard]] static QByteArray encodeOcrJpeg(const QImage& image, QString* error);
};
