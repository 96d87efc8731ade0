#include "common/export/png_resolution.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

QByteArray chunk(const QByteArray& type, const QByteArray& data) {
  QByteArray out;
  const quint32 length = quint32(data.size());
  for (int shift : {24, 16, 8, 0}) out.append(char(length >> shift));
  const QByteArray body = type + data;
  out.append(body);
  const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
  for (int shift : {24, 16, 8, 0}) out.append(char(crc >> shift));
  return out;
}

const QByteArray kSignature("\x89PNG\r\n\x1A\n", 8);
const QByteArray kStamp = QByteArray::fromHex("000000097048597300002e2300002e230178a53f76");

QByteArray realPng() {
  QImage image(3, 2, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

QList<QByteArray> chunkTypes(const QByteArray& png) {
  QList<QByteArray> types;
  qsizetype offset = 8;
  while (offset + 12 <= png.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(png.constData() + offset);
    const qsizetype length = (qsizetype(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    types.append(png.mid(offset + 4, 4));
    offset += 12 + length;
  }
  return types;
}

TEST(PngResolution, StampsAfterHeaderAndStaysReadable) {
  const auto result = withPngResolution(realPng());
  ASSERT_TRUE(result.ok());
  const QList<QByteArray> types = chunkTypes(result.bytes);
  ASSERT_GE(types.size(), 3);
  EXPECT_EQ(types[0], "IHDR");
  EXPECT_EQ(types[1], "pHYs");
  EXPECT_EQ(types.count("pHYs"), 1);
  EXPECT_EQ(result.bytes.mid(8 + 25, 21), kStamp);
  QImage image;
  ASSERT_TRUE(image.loadFromData(result.bytes, "PNG"));
  EXPECT_EQ(image.dotsPerMeterX(), 11811);
  EXPECT_EQ(image.dotsPerMeterY(), 11811);
  EXPECT_EQ(image.size(), QSize(3, 2));
}

TEST(PngResolution, ReplacesExistingPhysWhereverItIs) {
  const QByteArray header = chunk("IHDR", QByteArray(13, '\1'));
  const QByteArray oldPhys = chunk("pHYs", QByteArray::fromHex("000000010000000100"));
  const QByteArray end = chunk("IEND", {});
  for (const QByteArray& png : QList<QByteArray>{QByteArray(kSignature + oldPhys + header + end), QByteArray(kSignature + header + oldPhys + end)}) {
    const auto result = withPngResolution(png);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.bytes, kSignature + header + kStamp + end);
  }
}

TEST(PngResolution, NoHeaderMeansNoStamp) {
  const QByteArray png = kSignature + chunk("abcd", QByteArray(20, 'x')) + chunk("IEND", {});
  const auto result = withPngResolution(png);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.bytes, png);
}

TEST(PngResolution, Failures) {
  const QByteArray png = realPng();
  QByteArray wrongSignature = png;
  wrongSignature[1] = 'X';
  const QByteArray trailing = png + QByteArray("junk");  // walked as a chunk, too short
  const struct {
    QByteArray input;
    const char* error;
  } cases[] = {
      {png.left(32), "PNG 数据或分辨率无效"},
      {wrongSignature, "PNG 数据或分辨率无效"},
      {QByteArray(), "PNG 数据或分辨率无效"},
      {png.chopped(3), "PNG 数据不完整"},
      {trailing, "PNG 数据不完整"},
      {kSignature + chunk("IHDR", QByteArray(13, '\0')) + QByteArray::fromHex("ffffffff49454e44") + QByteArray(8, 0),
       "PNG 数据不完整"},
  };
  for (const auto& c : cases) {
    const auto result = withPngResolution(c.input);
    EXPECT_EQ(result.error, QString::fromUtf8(c.error));
    EXPECT_TRUE(result.bytes.isEmpty());
  }
  // Bytes after IEND that form whole chunks are copied like any other.
  const QByteArray extra = png + chunk("tEXt", "k\0v");
  EXPECT_TRUE(withPngResolution(extra).ok());
}

}  // namespace
