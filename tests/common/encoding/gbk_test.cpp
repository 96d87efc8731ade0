#include "common/encoding/gbk.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <memory>

namespace {

QByteArray bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(char(v));
  return out;
}

TEST(Gbk, EmptyAndAscii) {
  EXPECT_EQ(decodeGbkStrict({}).text, QString());
  EXPECT_TRUE(decodeGbkStrict({}).ok());
  const QByteArray ascii("Hello, world!\n\t~");
  EXPECT_EQ(decodeGbkStrict(ascii).text, QString::fromLatin1(ascii));
}

TEST(Gbk, DecodesKnownRows) {
  EXPECT_EQ(decodeGbkStrict(bytes({0xC4, 0xE3, 0xBA, 0xC3})).text, QStringLiteral("你好"));
  const struct {
    int code;
    char16_t expected;
  } rows[] = {
      {0x8140, 0x4E02}, {0xAAA1, 0xE000}, {0xA140, 0xE4C6}, {0xFEFE, 0xE4C5}, {0xA6D9, 0xE78D},
      {0xFE59, 0xE81E}, {0xA1A4, 0x00B7}, {0xA1AA, 0x2014}, {0xA2E3, 0x20AC}, {0xA844, 0x2015},
      {0xA8BF, 0x01F9},
  };
  for (const auto& row : rows) {
    const auto result = decodeGbkStrict(bytes({row.code >> 8, row.code & 0xFF}));
    ASSERT_TRUE(result.ok()) << std::hex << row.code;
    EXPECT_EQ(result.text, QString(QChar(row.expected))) << std::hex << row.code;
  }
  EXPECT_EQ(decodeGbkStrict(bytes({'a', 0xC4, 0xE3, 'b'})).text, QStringLiteral("a你b"));
}

TEST(Gbk, Errors) {
  const struct {
    QByteArray input;
    const char* message;
    qsizetype offset;
  } cases[] = {
      {bytes({0x80}), "Unfinished GBK byte sequence", 0},
      {bytes({0x41, 0xC4}), "Unfinished GBK byte sequence", 1},
      {bytes({0x80, 0x41}), "Invalid GBK byte sequence 0x8041", 0},
      {bytes({0xA1, 0x7F}), "Invalid GBK byte sequence 0xa17f", 0},
      {bytes({0x81, 0x30, 0x81, 0x30}), "Invalid GBK byte sequence 0x8130", 0},
      {bytes({0xFF, 0xA1}), "Invalid GBK byte sequence 0xffa1", 0},
      {bytes({0xC4, 0xE3, 0xA1, 0xFF}), "Invalid GBK byte sequence 0xa1ff", 2},
      {bytes({0x41, 0x42, 0x81, 0x00}), "Invalid GBK byte sequence 0x8100", 2},
  };
  for (const auto& c : cases) {
    const auto result = decodeGbkStrict(c.input);
    ASSERT_FALSE(result.ok()) << c.message;
    EXPECT_EQ(result.error->message, QString::fromLatin1(c.message));
    EXPECT_EQ(result.error->offset, c.offset) << c.message;
    EXPECT_EQ(result.error->source, c.input);
    EXPECT_TRUE(result.text.isEmpty());
  }
}

// Every two-byte code of the table against ICU's own GB18030 converter, and
// every byte pair outside it must be rejected.
TEST(Gbk, AllCodesAgreeWithIcu) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open("gb18030", &status), &ucnv_close);
  ASSERT_TRUE(U_SUCCESS(status));
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);

  int valid = 0;
  int privateUse = 0;
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int trail = 0x00; trail <= 0xFF; ++trail) {
      const QByteArray input = bytes({lead, trail});
      const auto ours = decodeGbkStrict(input);
      const bool inTable = lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
      if (!inTable) {
        ASSERT_FALSE(ours.ok()) << std::hex << lead << ' ' << trail;
        continue;
      }
      ASSERT_TRUE(ours.ok()) << std::hex << lead << ' ' << trail;
      UChar icu[4];
      UErrorCode error = U_ZERO_ERROR;
      ucnv_resetToUnicode(converter.get());
      const int length = ucnv_toUChars(converter.get(), icu, 4, input.constData(), 2, &error);
      ASSERT_TRUE(U_SUCCESS(error));
      ASSERT_EQ(length, 1);
      ASSERT_EQ(ours.text, QString(QChar(icu[0]))) << std::hex << lead << ' ' << trail;
      ++valid;
      if (icu[0] >= 0xE000 && icu[0] <= 0xF8FF) ++privateUse;
    }
  }
  EXPECT_EQ(valid, 23940);
  // GB18030-2005 moved 0xA8BC from U+E7C7 to U+1E3F, leaving 2,067 private-use rows.
  EXPECT_EQ(privateUse, 2067);
  EXPECT_EQ(gbkTableLookup(0xA8BC), u'\u1E3F');
}

}  // namespace
