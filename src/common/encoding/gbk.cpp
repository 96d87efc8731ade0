#include "common/encoding/gbk.h"

namespace {

constexpr int kTrailsPerLead = 190;

// Generated from ICU; see tools/gbk_table.
constexpr char16_t kTable[126 * kTrailsPerLead] = {
#include "common/encoding/gbk_table.inc"
};

int trailColumn(int trail) {
  if (trail >= 0x40 && trail <= 0x7E) return trail - 0x40;
  if (trail >= 0x80 && trail <= 0xFE) return trail - 0x41;
  return -1;
}

}  // namespace

char16_t gbkTableLookup(int code) {
  const int lead = code >> 8;
  const int column = trailColumn(code & 0xFF);
  if (lead < 0x81 || lead > 0xFE || column < 0 || code > 0xFFFF) return 0;
  return kTable[(lead - 0x81) * kTrailsPerLead + column];
}

GbkDecodeResult decodeGbkStrict(const QByteArray& bytes) {
  GbkDecodeResult result;
  result.text.reserve(bytes.size());
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype size = bytes.size();
  qsizetype i = 0;
  while (i < size) {
    const int lead = data[i];
    if (lead < 0x80) {
      result.text.append(QChar(char16_t(lead)));
      ++i;
      continue;
    }
    if (i + 1 >= size) {
      result.error = FormatError{QStringLiteral("Unfinished GBK byte sequence"), bytes, i};
      break;
    }
    const int code = lead * 256 + data[i + 1];
    const char16_t ch = gbkTableLookup(code);
    if (ch == 0) {
      result.error = FormatError{QStringLiteral("Invalid GBK byte sequence 0x") + QString::number(code, 16), bytes, i};
      break;
    }
    result.text.append(QChar(ch));
    i += 2;
  }
  if (result.error) result.text.clear();
  return result;
}
