#include "common/export/image_pdf_encoder.h"

#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double kA4Long = 841.89;
constexpr double kA4Short = 595.28;

// Serialises numbered objects, remembering where each starts for the
// cross-reference table.
class PdfWriter final {
 public:
  PdfWriter() {
    writeAscii("%PDF-1.4\n%");
    // Four bytes above 127 mark the file as binary for transfer tools.
    writeBytes(QByteArray("\xE2\xE3\xCF\xD3", 4));
    writeAscii("\n");
  }

  void addObject(const QByteArray& body) {
    const int number = beginObject();
    writeAscii(QByteArray::number(number) + " 0 obj\n");
    writeBytes(body);
    writeAscii("\nendobj\n");
  }

  void addStream(const QByteArray& data, const QByteArray& dictionary) {
    const QByteArray trimmed = dictionary.trimmed();
    const QByteArray prefix = trimmed.isEmpty() ? QByteArray() : trimmed + ' ';
    const int number = beginObject();
    writeAscii(QByteArray::number(number) + " 0 obj\n<< " + prefix + "/Length " + QByteArray::number(data.size()) +
               " >>\nstream\n");
    writeBytes(data);
    writeAscii("\nendstream\nendobj\n");
  }

  QByteArray finish() {
    const qint64 xrefOffset = _length;
    const QByteArray size = QByteArray::number(qsizetype(_offsets.size()));
    writeAscii("xref\n0 " + size + "\n");
    writeAscii("0000000000 65535 f \n");
    for (size_t i = 1; i < _offsets.size(); ++i) {
      char entry[32];
      std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(_offsets[i]));
      writeAscii(entry);
    }
    writeAscii("trailer\n<< /Size " + size + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xrefOffset) +
               "\n%%EOF\n");
    return _out;
  }

 private:
  int beginObject() {
    _offsets.push_back(_length);
    return int(_offsets.size()) - 1;
  }
  void writeBytes(const QByteArray& bytes) {
    _out.append(bytes);
    _length += bytes.size();
  }
  void writeAscii(const QByteArray& text) { writeBytes(text); }

  QByteArray _out;
  qint64 _length = 0;
  std::vector<qint64> _offsets{0};  // entry 0 is the free object
};

// Composites over white with integer rounding: (C*A + 255*(255-A) + 127) / 255.
QByteArray flattenOnWhite(const QByteArray& rgba, qsizetype pixels) {
  QByteArray rgb(pixels * 3, Qt::Uninitialized);
  const auto* in = reinterpret_cast<const unsigned char*>(rgba.constData());
  auto* out = reinterpret_cast<unsigned char*>(rgb.data());
  for (qsizetype p = 0; p < pixels; ++p, in += 4, out += 3) {
    const unsigned a = in[3];
    if (a == 255) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      continue;
    }
    const unsigned white = 255 * (255 - a) + 127;
    for (int c = 0; c < 3; ++c) out[c] = static_cast<unsigned char>((in[c] * a + white) / 255);
  }
  return rgb;
}

std::optional<QByteArray> zlibCompress(const QByteArray& data) {
  uLongf capacity = compressBound(uLong(data.size()));
  QByteArray out(qsizetype(capacity), Qt::Uninitialized);
  const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &capacity,
                           reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()), 6);
  if (rc != Z_OK) return std::nullopt;
  out.truncate(qsizetype(capacity));
  return out;
}

bool validPageDimension(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

QByteArray ImagePdfEncoder::fixed3(double value) {
  const long long thousandths = std::llround(value * 1000.0);  // ties away from zero
  const unsigned long long magnitude = thousandths < 0 ? 0ULL - static_cast<unsigned long long>(thousandths)
                                                       : static_cast<unsigned long long>(thousandths);
  char text[48];
  std::snprintf(text, sizeof text, "%s%llu.%03llu", thousandths < 0 ? "-" : "", magnitude / 1000, magnitude % 1000);
  return QByteArray(text);
}

QByteArray ImagePdfEncoder::shortestNumber(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  QByteArray out(text, result.ptr - text);
  if (!out.contains('.') && !out.contains('e') && !out.contains("inf") && !out.contains("nan")) out += ".0";
  return out;
}

ExportBytesResult ImagePdfEncoder::encodeRgba(const QByteArray& rgba, int width, int height, const Options& options) {
  if (width < 1 || height < 1) return {{}, QStringLiteral("图片尺寸必须大于 0")};
  const qint64 expected = qint64(width) * height * 4;
  if (rgba.size() != expected) {
    return {{}, QStringLiteral("RGBA 数据长度不正确：应为 ") + QString::number(expected) + QStringLiteral("，实际为 ") +
                    QString::number(rgba.size())};
  }

  // Validate the page before spending time on pixels.
  double pageWidth = width >= height ? kA4Long : kA4Short;
  double pageHeight = width >= height ? kA4Short : kA4Long;
  if (options.pageWidthPoints.has_value() != options.pageHeightPoints.has_value()) {
    return {{}, QStringLiteral("PDF 纸张尺寸无效")};
  }
  if (options.pageWidthPoints) {
    pageWidth = *options.pageWidthPoints;
    pageHeight = *options.pageHeightPoints;
  }
  if (!validPageDimension(pageWidth) || !validPageDimension(pageHeight)) return {{}, QStringLiteral("PDF 纸张尺寸无效")};
  const double margin = options.margin;
  if (!std::isfinite(margin) || margin < 0 || 2 * margin >= pageWidth || 2 * margin >= pageHeight) {
    return {{}, QStringLiteral("PDF 页边距无效")};
  }

  const auto compressed = zlibCompress(flattenOnWhite(rgba, qsizetype(width) * height));
  if (!compressed) return {{}, QStringLiteral("PDF 图片压缩失败")};

  const double scale = std::min((pageWidth - 2 * margin) / width, (pageHeight - 2 * margin) / height);
  const double drawnWidth = width * scale;
  const double drawnHeight = height * scale;
  const double x = (pageWidth - drawnWidth) / 2;
  const double y = (pageHeight - drawnHeight) / 2;
  const QByteArray content = "q\n" + fixed3(drawnWidth) + " 0 0 " + fixed3(drawnHeight) + " " + fixed3(x) + " " +
                             fixed3(y) + " cm\n/Im0 Do\nQ\n";

  PdfWriter writer;
  writer.addObject("<< /Type /Catalog /Pages 2 0 R >>");
  writer.addObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  writer.addObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + shortestNumber(pageWidth) + " " +
                   shortestNumber(pageHeight) +
                   "] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>");
  writer.addStream(*compressed, "/Type /XObject /Subtype /Image /Width " + QByteArray::number(width) + " /Height " +
                                    QByteArray::number(height) +
                                    " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Interpolate true /Filter /FlateDecode");
  writer.addStream(content, "");
  return {writer.finish(), {}};
}
