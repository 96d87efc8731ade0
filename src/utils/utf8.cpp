#include "utils/utf8.h"

namespace utf8 {
namespace {

// The length of the well-formed sequence that starts with the byte at `p`,
// above 0x7F; 0 where none does.
int sequenceLength(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = *p;
  int length = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    if (p + 1 >= end) return 0;
    if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] > 0x9F)) return 0;
    length = 3;
  } else if (c >= 0xF0 && c <= 0xF4) {
    if (p + 1 >= end) return 0;
    if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] > 0x8F)) return 0;
    length = 4;
  } else {
    return 0;
  }
  if (end - p < length) return 0;
  for (int i = 1; i < length; ++i)
    if ((p[i] & 0xC0) != 0x80) return 0;
  return length;
}

}  // namespace

bool isWellFormed(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + s.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const int length = sequenceLength(p, end);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

qsizetype decodeWellFormed(std::string_view s, char16_t* const out) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + s.size();
  char16_t* to = out;
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      *to++ = c;
      ++p;
      continue;
    }
    const int length = sequenceLength(p, end);
    if (length == 0) return -1;
    char32_t u = 0;
    if (length == 2) u = char32_t(c & 0x1F) << 6 | (p[1] & 0x3F);
    else if (length == 3) u = char32_t(c & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    else u = char32_t(c & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
    if (u >= 0x10000) {
      // Four bytes, two units.
      *to++ = char16_t(0xD800 + ((u - 0x10000) >> 10));
      *to++ = char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
    } else {
      *to++ = char16_t(u);
    }
    p += length;
  }
  return to - out;
}

}  // namespace utf8
