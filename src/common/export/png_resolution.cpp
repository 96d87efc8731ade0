#include "common/export/png_resolution.h"

#include <zlib.h>

namespace {

constexpr quint32 kPixelsPerMetre = 11811;  // 300 / 0.0254, rounded

void appendBigEndian(QByteArray& out, quint32 value) {
  out.append(char(value >> 24));
  out.append(char(value >> 16));
  out.append(char(value >> 8));
  out.append(char(value));
}

quint32 readBigEndian(const unsigned char* p) {
  return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

QByteArray physChunk() {
  QByteArray typeAndData("pHYs");
  appendBigEndian(typeAndData, kPixelsPerMetre);
  appendBigEndian(typeAndData, kPixelsPerMetre);
  typeAndData.append(char(1));  // unit: metre
  QByteArray chunk;
  appendBigEndian(chunk, 9);
  chunk.append(typeAndData);
  appendBigEndian(chunk, quint32(crc32(0, reinterpret_cast<const Bytef*>(typeAndData.constData()), 13)));
  return chunk;
}

}  // namespace

ExportBytesResult withPngResolution(const QByteArray& png) {
  static const QByteArray kSignature("\x89PNG\r\n\x1A\n", 8);
  if (png.size() <= 32 || !png.startsWith(kSignature)) return {{}, QStringLiteral("PNG 数据或分辨率无效")};

  const QByteArray stamp = physChunk();
  QByteArray out;
  out.reserve(png.size() + stamp.size());
  out.append(kSignature);
  const auto* data = reinterpret_cast<const unsigned char*>(png.constData());
  const qint64 size = png.size();
  qint64 offset = 8;
  while (offset < size) {
    if (size - offset < 12) return {{}, QStringLiteral("PNG 数据不完整")};
    const qint64 chunkSize = 12 + qint64(readBigEndian(data + offset));
    if (offset + chunkSize > size) return {{}, QStringLiteral("PNG 数据不完整")};
    const QByteArray type = png.mid(offset + 4, 4);
    if (type != "pHYs") out.append(png.constData() + offset, chunkSize);
    if (type == "IHDR") out.append(stamp);
    offset += chunkSize;
  }
  return {out, {}};
}
