#include "utils/utf8.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The decoder's answer as a text, or nothing where it found the bytes not well formed.
std::optional<QString> decoded(const std::string& bytes) {
  std::vector<char16_t> out(bytes.size() + 1);
  const qsizetype size = utf8::decodeWellFormed(bytes, out.data());
  if (size < 0) return std::nullopt;
  return QString(reinterpret_cast<const QChar*>(out.data()), size);
}

}  // namespace

// Every character the standard allows, as Qt decodes it, within the room of
// a unit per byte; and a text of all of them at once.
TEST(Utf8, EveryScalarValueDecodesAsQtDecodesIt) {
  std::string all;
  int differing = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string bytes = QString::fromUcs4(&c, 1).toStdString();
    all += bytes;
    const auto got = decoded(bytes);
    if (!got || *got != QString::fromStdString(bytes)) ++differing;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(decoded(all), QString::fromStdString(all));
  EXPECT_TRUE(utf8::isWellFormed(all));
}

// What the standard does not allow is refused, wherever it stands.
TEST(Utf8, WhatIsNotWellFormedIsRefused) {
  const std::string malformed[] = {
      "\x80",             // a continuation alone
      "\xC0\x80",         // an overlong null
      "\xC1\xBF",         // overlong
      "\xE0\x9F\xBF",     // overlong in three bytes
      "\xF0\x8F\xBF\xBF", // overlong in four bytes
      "\xED\xA0\x80",     // a surrogate
      "\xF4\x90\x80\x80", // past U+10FFFF
      "\xF5\x80\x80\x80", "\xFF", "\xFE",
      "\xE6\x97",         // cut short at the end
      "\xE6\x97x",        // cut short before another character
      "\xF0\x9F\x98",
  };
  for (const std::string& bad : malformed) {
    for (const std::string& text : {bad, "ab" + bad, bad + "日"}) {
      EXPECT_EQ(decoded(text), std::nullopt) << text;
      EXPECT_FALSE(utf8::isWellFormed(text)) << text;
    }
  }
  EXPECT_EQ(decoded(""), QString());
  EXPECT_TRUE(utf8::isWellFormed(""));
}
