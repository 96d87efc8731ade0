#include "common/export/image_pdf_encoder.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

QByteArray rgbaOf(int width, int height, std::initializer_list<int> pixel) {
  QByteArray one;
  for (int v : pixel) one.append(char(v));
  return one.repeated(qsizetype(width) * height);
}

QByteArray between(const QByteArray& text, const QByteArray& from, const QByteArray& to) {
  const qsizetype start = text.indexOf(from);
  if (start < 0) return {};
  const qsizetype end = text.indexOf(to, start + from.size());
  return text.mid(start + from.size(), end - start - from.size());
}

// The image stream's pixels, inflated.
QByteArray imagePixels(const QByteArray& pdf, qsizetype rawSize) {
  const QByteArray marker = "/Filter /FlateDecode /Length ";
  const qsizetype at = pdf.indexOf(marker);
  const qsizetype lengthEnd = pdf.indexOf(' ', at + marker.size());
  const qsizetype length = pdf.mid(at + marker.size(), lengthEnd - at - marker.size()).toLongLong();
  const qsizetype dataStart = pdf.indexOf("stream\n", at) + 7;
  QByteArray out(rawSize, Qt::Uninitialized);
  uLongf outSize = uLongf(rawSize);
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &outSize,
                       reinterpret_cast<const Bytef*>(pdf.constData() + dataStart), uLong(length)),
            Z_OK);
  out.truncate(qsizetype(outSize));
  return out;
}

struct ToolResult {
  int exitCode;
  QByteArray output;
};

ToolResult runTool(const QString& program, const QStringList& args) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, args);
  if (!process.waitForFinished(30000)) return {-1, "timeout"};
  return {process.exitCode(), process.readAll()};
}

TEST(ImagePdfEncoder, SingleRedPixelOnLandscapeA4) {
  const auto result = ImagePdfEncoder::encodeRgba(rgbaOf(1, 1, {0xFF, 0, 0, 0xFF}), 1, 1);
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  const QByteArray& pdf = result.bytes;
  EXPECT_TRUE(pdf.startsWith(QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n")));
  EXPECT_TRUE(pdf.contains("/MediaBox [0 0 841.89 595.28]"));
  EXPECT_TRUE(pdf.contains("stream\nq\n547.280 0 0 547.280 147.305 24.000 cm\n/Im0 Do\nQ\n\nendstream"));
  EXPECT_TRUE(pdf.contains("5 0 obj\n<< /Length 50 >>\nstream\n"));
  EXPECT_TRUE(pdf.contains("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
                           "/BitsPerComponent 8 /Interpolate true /Filter /FlateDecode /Length "));
  EXPECT_EQ(imagePixels(pdf, 3), QByteArray("\xFF\x00\x00", 3));
  EXPECT_TRUE(pdf.endsWith("\n%%EOF\n"));
  EXPECT_FALSE(pdf.contains("/Info"));
  EXPECT_FALSE(pdf.contains("/ID"));
}

TEST(ImagePdfEncoder, CrossReferenceTablePointsAtEveryObject) {
  const auto result = ImagePdfEncoder::encodeRgba(rgbaOf(3, 5, {10, 20, 30, 255}), 3, 5);
  ASSERT_TRUE(result.ok());
  const QByteArray& pdf = result.bytes;
  const qsizetype xref = between(pdf, "startxref\n", "\n").toLongLong();
  ASSERT_TRUE(pdf.mid(xref).startsWith(QByteArray("xref\n0 6\n0000000000 65535 f \n")));
  EXPECT_TRUE(pdf.contains("trailer\n<< /Size 6 /Root 1 0 R >>"));
  const qsizetype entries = xref + QByteArray("xref\n0 6\n").size() + 20;
  for (int object = 1; object <= 5; ++object) {
    const QByteArray entry = pdf.mid(entries + (object - 1) * 20, 20);
    ASSERT_TRUE(entry.endsWith(" 00000 n \n")) << entry.toStdString();
    const qsizetype offset = entry.left(10).toLongLong();
    EXPECT_TRUE(pdf.mid(offset).startsWith(QByteArray(QByteArray::number(object) + " 0 obj\n"))) << object;
  }
  EXPECT_TRUE(pdf.contains("/MediaBox [0 0 595.28 841.89]"));  // taller than wide: portrait
}

TEST(ImagePdfEncoder, FlattensOntoWhite) {
  QByteArray rgba;
  for (int v : {0x12, 0x34, 0x56, 0, 0, 0, 0, 128, 0xFF, 0x80, 0x00, 0xFF, 200, 100, 50, 1}) rgba.append(char(v));
  const auto result = ImagePdfEncoder::encodeRgba(rgba, 4, 1);
  ASSERT_TRUE(result.ok());
  // alpha 0 -> white; black at 128 -> 7F; opaque copied; alpha 1: floor((C + 255*254 + 127)/255).
  const int last[3] = {(200 + 255 * 254 + 127) / 255, (100 + 255 * 254 + 127) / 255, (50 + 255 * 254 + 127) / 255};
  QByteArray expected("\xFF\xFF\xFF\x7F\x7F\x7F\xFF\x80\x00", 9);
  for (int v : last) expected.append(char(v));
  EXPECT_EQ(imagePixels(result.bytes, 12), expected);
}

TEST(ImagePdfEncoder, CustomPageAndMargin) {
  ImagePdfEncoder::Options options;
  options.margin = 0;
  options.pageWidthPoints = 100;
  options.pageHeightPoints = 50;
  const auto result = ImagePdfEncoder::encodeRgba(rgbaOf(200, 50, {0, 0, 0, 255}), 200, 50, options);
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result.bytes.contains("/MediaBox [0 0 100.0 50.0]"));
  EXPECT_TRUE(result.bytes.contains("q\n100.000 0 0 25.000 0.000 12.500 cm\n"));
}

TEST(ImagePdfEncoder, RejectsBadArguments) {
  const auto withPage = [](std::optional<double> w, std::optional<double> h, double margin = 24) {
    ImagePdfEncoder::Options o;
    o.pageWidthPoints = w;
    o.pageHeightPoints = h;
    o.margin = margin;
    return o;
  };
  const QByteArray pixel = rgbaOf(1, 1, {0, 0, 0, 255});
  const struct {
    QByteArray rgba;
    int width, height;
    ImagePdfEncoder::Options options;
    QString error;
  } cases[] = {
      {{}, 0, 1, {}, "图片尺寸必须大于 0"},
      {pixel, 1, -1, {}, "图片尺寸必须大于 0"},
      {rgbaOf(2, 2, {0, 0, 0, 255}).chopped(1), 2, 2, {}, "RGBA 数据长度不正确：应为 16，实际为 15"},
      {pixel, 1, 1, withPage(100, std::nullopt), "PDF 纸张尺寸无效"},
      {pixel, 1, 1, withPage(0, 100), "PDF 纸张尺寸无效"},
      {pixel, 1, 1, withPage(std::numeric_limits<double>::infinity(), 100), "PDF 纸张尺寸无效"},
      {rgbaOf(1, 2, {0, 0, 0, 255}), 1, 2, withPage(std::nullopt, std::nullopt, 300), "PDF 页边距无效"},
      {pixel, 1, 1, withPage(std::nullopt, std::nullopt, -1), "PDF 页边距无效"},
      {pixel, 1, 1, withPage(std::nullopt, std::nullopt, std::nan("")), "PDF 页边距无效"},
      {pixel, 1, 1, withPage(100, 50, 25), "PDF 页边距无效"},
  };
  for (const auto& c : cases) {
    const auto result = ImagePdfEncoder::encodeRgba(c.rgba, c.width, c.height, c.options);
    EXPECT_EQ(result.error, c.error);
    EXPECT_TRUE(result.bytes.isEmpty());
  }
}

TEST(ImagePdfEncoder, NumberForms) {
  EXPECT_EQ(ImagePdfEncoder::fixed3(0.0005), "0.001");
  EXPECT_EQ(ImagePdfEncoder::fixed3(-0.0005), "-0.001");
  EXPECT_EQ(ImagePdfEncoder::fixed3(12.5), "12.500");
  EXPECT_EQ(ImagePdfEncoder::shortestNumber(612), "612.0");
  EXPECT_EQ(ImagePdfEncoder::shortestNumber(841.89), "841.89");
  EXPECT_EQ(ImagePdfEncoder::shortestNumber(0.1 + 0.2), "0.30000000000000004");
}

// The file must satisfy a strict checker and render at its page size.
TEST(ImagePdfEncoder, PassesQpdfAndRendersWithPoppler) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A 40 x 20 image: left half blue, right half half-transparent green.
  QByteArray rgba;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x)
      rgba.append(x < 20 ? QByteArray("\x00\x00\xFF\xFF", 4) : QByteArray("\x00\xFF\x00\x80", 4));
  ImagePdfEncoder::Options options;
  options.margin = 0;
  options.pageWidthPoints = 144;
  options.pageHeightPoints = 72;
  const auto result = ImagePdfEncoder::encodeRgba(rgba, 40, 20, options);
  ASSERT_TRUE(result.ok());
  const QString path = dir.filePath("page.pdf");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(result.bytes);
  file.close();

  const auto check = runTool("qpdf", {"--check", path});
  EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
  EXPECT_TRUE(check.output.contains("No syntax or stream encoding errors found")) << check.output.toStdString();

  const auto render = runTool("pdftoppm", {"-r", "72", "-png", "-singlefile", path, dir.filePath("page")});
  ASSERT_EQ(render.exitCode, 0) << render.output.toStdString();
  QImage image(dir.filePath("page.png"));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(144, 72));
  EXPECT_EQ(QColor(image.pixel(36, 36)), QColor(0, 0, 255));
  const QColor right(image.pixel(108, 36));
  EXPECT_NEAR(right.red(), 127, 2);
  EXPECT_NEAR(right.green(), 255, 2);
  EXPECT_NEAR(right.blue(), 127, 2);
}

TEST(ImagePdfEncoder, A4PortraitRendersAtA4) {
  QTemporaryDir dir;
  const auto result = ImagePdfEncoder::encodeRgba(rgbaOf(10, 30, {255, 0, 0, 255}), 10, 30);
  ASSERT_TRUE(result.ok());
  QFile file(dir.filePath("a4.pdf"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(result.bytes);
  file.close();
  EXPECT_EQ(runTool("qpdf", {"--check", file.fileName()}).exitCode, 0);
  ASSERT_EQ(runTool("pdftoppm", {"-r", "72", "-png", "-singlefile", file.fileName(), dir.filePath("a4")}).exitCode, 0);
  QImage image(dir.filePath("a4.png"));
  EXPECT_EQ(image.size(), QSize(596, 842));
  EXPECT_EQ(QColor(image.pixel(298, 421)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(image.pixel(5, 421)), QColor(255, 255, 255));  // outside the drawn image
}

}  // namespace
