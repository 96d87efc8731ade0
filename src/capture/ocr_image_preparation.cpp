#include "capture/ocr_image_preparation.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>

namespace {

QString tooLargeText() { return QStringLiteral("图片过大，请裁剪后重试。"); }
QString unreadableText() { return QStringLiteral("图片无法读取，请重新选择。"); }

bool hasAcceptedSignature(const QByteArray& bytes) {
  const auto at = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes.at(i)); };
  if (bytes.size() > 2 && at(0) == 0xFF && at(1) == 0xD8) return true;  // JPEG
  if (bytes.size() >= 8 && at(0) == 0x89 && at(1) == 0x50) return true;  // PNG
  return bytes.size() >= 2 && at(0) == 0x42 && at(1) == 0x4D;           // BMP
}

QByteArray jpegBytes(const QImage& image, int quality) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(quality);
  writer.setOptimizedWrite(true);
  if (!writer.write(image)) return {};
  return out;
}

}  // namespace

QByteArray OcrImagePreparation::formEncoded(const QByteArray& bytes) {
  const QByteArray base64 = bytes.toBase64();
  QByteArray out;
  out.reserve(base64.size() + base64.size() / 16 + 8);
  for (const char c : base64) {
    switch (c) {
      case '+': out.append("%2B"); break;
      case '/': out.append("%2F"); break;
      case '=': out.append("%3D"); break;
      default: out.append(c);
    }
  }
  return out;
}

bool OcrImagePreparation::fitsOcrRequest(const QByteArray& bytes) {
  if (bytes.size() > maxRequestBytes) return false;
  return formEncoded(bytes).size() <= maxRequestBytes;
}

QByteArray OcrImagePreparation::encodeOcrJpeg(const QImage& image, QString* error) {
  // Transparent parts become white, as the service sees no alpha.
  QImage canvas(image.size(), QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter painter(&canvas);
    painter.drawImage(0, 0, image);
  }
  for (const int quality : {88, 74}) {
    const QByteArray bytes = jpegBytes(canvas, quality);
    if (!bytes.isEmpty() && fitsOcrRequest(bytes)) return bytes;
  }
  if (error) *error = QStringLiteral("图片过大，请裁剪到课表区域后重试，保留星期和节次表头。");
  return {};
}

PreparedOcrImage OcrImagePreparation::prepare(const QString& path, const QString& tempDir) {
  PreparedOcrImage out;
  const QFileInfo info(path);
  if (info.size() > maxFileBytes) {
    out.error = tooLargeText();
    return out;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    out.error = unreadableText();
    return out;
  }
  QByteArray bytes = file.readAll();
  file.close();

  QBuffer headerSource(&bytes);
  headerSource.open(QIODevice::ReadOnly);
  QImageReader header(&headerSource);
  QSize size = header.size();
  if (!size.isValid()) {
    out.error = unreadableText();
    return out;
  }
  const int longest = std::max(size.width(), size.height());
  if (longest <= passThroughLongestSide && hasAcceptedSignature(bytes)) {
    QByteArray form = formEncoded(bytes);
    if (bytes.size() <= maxRequestBytes && form.size() <= maxRequestBytes) {
      out.path = path;
      out.formImage = std::move(form);
      return out;
    }
  }

  // Decoded straight at the target size: a 24-megapixel photo never lands whole in memory.
  QSize target = size;
  if (longest > targetLongestSide) {
    const double scale = double(targetLongestSide) / longest;
    target = QSize(std::max(1, int(std::lround(size.width() * scale))), std::max(1, int(std::lround(size.height() * scale))));
  }
  QBuffer source(&bytes);
  source.open(QIODevice::ReadOnly);
  QImageReader reader(&source);
  reader.setAutoTransform(true);
  if (target != size) reader.setScaledSize(target);
  const QImage image = reader.read();
  if (image.isNull()) {
    out.error = unreadableText();
    return out;
  }
  bytes.clear();
  QString encodeError;
  const QByteArray jpeg = encodeOcrJpeg(image, &encodeError);
  if (jpeg.isEmpty()) {
    out.error = encodeError;
    return out;
  }

  QTemporaryDir folder(QDir(tempDir).filePath(QStringLiteral("tavuri_ocr_XXXXXX")));
  if (!folder.isValid()) {
    out.error = QStringLiteral("临时文件夹无法创建：") + folder.errorString();
    return out;
  }
  const QString targetPath = folder.filePath(QStringLiteral("image.jpg"));
  QFile copy(targetPath);
  if (!copy.open(QIODevice::WriteOnly) || copy.write(jpeg) != jpeg.size() || !copy.flush()) {
    out.error = QStringLiteral("图片写入失败：") + copy.errorString();
    return out;  // the folder goes with `folder`
  }
  copy.close();
  folder.setAutoRemove(false);
  out.path = targetPath;
  out.formImage = formEncoded(jpeg);
  out.isCopy = true;
  return out;
}

void OcrImagePreparation::remove(const PreparedOcrImage& image) {
  if (!image.isCopy || image.path.isEmpty()) return;
  QFile::remove(image.path);
  QDir folder = QFileInfo(image.path).dir();
  if (folder.dirName().startsWith(QLatin1String("tavuri_ocr_"))) folder.removeRecursively();
}
