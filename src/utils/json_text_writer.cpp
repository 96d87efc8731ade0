#include "utils/json_text_writer.h"

#include "utils/utf8.h"

#include <QByteArray>

#include <charconv>
#include <cstdint>
#include <cstring>

namespace json_text_writer_detail {

// Eight bytes at a time: the texts of stored documents run to hundreds of
// kilobytes. Each test is exact for "some byte of the word": a borrow only
// runs on from a byte that matched already.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

std::uint64_t wordAt(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}
// High bits of the bytes below `n` (n <= 128) or equal to zero respectively.
constexpr std::uint64_t bytesBelow(std::uint64_t x, unsigned n) { return (x - kOnes * n) & ~x & kHighs; }
constexpr std::uint64_t zeroBytes(std::uint64_t x) { return (x - kOnes) & ~x & kHighs; }

bool isAscii(std::string_view s) {
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8)
    if (wordAt(s.data() + i) & kHighs) return false;
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  return true;
}

// Printable ASCII without a quote or a backslash: nothing to escape or check.
bool isPlainAscii(std::string_view s) {
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    const std::uint64_t x = wordAt(s.data() + i);
    if ((x & kHighs) | bytesBelow(x, 0x20) | zeroBytes(x ^ (kOnes * '"')) | zeroBytes(x ^ (kOnes * '\\'))) return false;
  }
  bool plain = true;
  for (; i < s.size(); ++i) {
    const auto u = static_cast<unsigned char>(s[i]);
    plain &= u >= 0x20 && u < 0x80 && u != '"' && u != '\\';
  }
  return plain;
}

// Escapes as the JSON library's serializer does: the two-letter escapes it
// knows, \u00xx (lower-case hex) for the other control characters, every
// other byte as it is.
void appendEscaped(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  size_t plainFrom = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + plainFrom, i - plainFrom);
    plainFrom = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(s.data() + plainFrom, s.size() - plainFrom);
}

}  // namespace json_text_writer_detail

namespace jtw = json_text_writer_detail;

void JsonTextWriter::appendString(std::string& out, std::string_view utf8) {
  // Most names and values are printable ASCII without quotes or backslashes:
  // one scan tells, and they are copied as they are.
  if (jtw::isPlainAscii(utf8)) {
    // A short one, as nearly all are, with its quotes as one append: each
    // append is a call into the standard library.
    if (utf8.size() <= 62) {
      char text[64];
      text[0] = '"';
      std::memcpy(text + 1, utf8.data(), utf8.size());
      text[utf8.size() + 1] = '"';
      out.append(text, utf8.size() + 2);
      return;
    }
    out.push_back('"');
    out.append(utf8);
    out.push_back('"');
    return;
  }
  if (!jtw::isAscii(utf8) && !utf8::isWellFormed(utf8)) {
    // Bytes that are not UTF-8: the library's own rules (invalid sequences
    // replaced), so the text stays what json::dump would give.
    out.append(Json(std::string(utf8)).dump(-1, ' ', false, Json::error_handler_t::replace));
    return;
  }
  out.push_back('"');
  jtw::appendEscaped(out, utf8);
  out.push_back('"');
}

void JsonTextWriter::writeString(std::string_view utf8, const std::function<void(std::string_view)>& put) {
  if (jtw::isPlainAscii(utf8)) {
    put("\"");
    put(utf8);
    put("\"");
    return;
  }
  if (!jtw::isAscii(utf8) && !utf8::isWellFormed(utf8)) {
    std::string whole;
    appendString(whole, utf8);
    put(whole);
    return;
  }
  // Only ASCII bytes are escaped, so well-formed UTF-8 may be cut anywhere.
  constexpr size_t pieceBytes = 64 * 1024;
  std::string piece;
  piece.reserve(pieceBytes + pieceBytes / 8);
  piece.push_back('"');
  for (size_t at = 0; at < utf8.size(); at += pieceBytes) {
    jtw::appendEscaped(piece, utf8.substr(at, pieceBytes));
    put(piece);
    piece.clear();
  }
  put("\"");
}

void JsonTextWriter::appendStringContent(std::string& out, std::string_view utf8) {
  Q_ASSERT(utf8::isWellFormed(utf8));
  jtw::appendEscaped(out, utf8);
}

JsonTextWriter& JsonTextWriter::open(char bracket) {
  separate();
  _out.push_back(bracket);
  _needComma = false;
  return *this;
}

JsonTextWriter& JsonTextWriter::close(char bracket) {
  _out.push_back(bracket);
  _needComma = true;
  _afterKey = false;
  return *this;
}

void JsonTextWriter::appendName(std::string& out, std::string_view name, bool comma) {
  // A short plain name, as nearly all are, goes in with its comma, quotes and
  // colon as one append: each append is a call into the standard library.
  if (name.size() <= 60 && jtw::isPlainAscii(name)) {
    char text[64];
    size_t n = 0;
    if (comma) text[n++] = ',';
    text[n++] = '"';
    std::memcpy(text + n, name.data(), name.size());
    n += name.size();
    text[n++] = '"';
    text[n++] = ':';
    out.append(text, n);
  } else {
    if (comma) out.push_back(',');
    appendString(out, name);
    out.push_back(':');
  }
}

JsonTextWriter& JsonTextWriter::key(std::string_view name) {
  appendName(_out, name, _needComma);
  _afterKey = true;
  return *this;
}

JsonTextWriter& JsonTextWriter::rawKey(std::string_view quotedName) {
  if (_needComma) _out.push_back(',');
  _out.append(quotedName);
  _out.push_back(':');
  _afterKey = true;
  return *this;
}

JsonTextWriter& JsonTextWriter::key(const QString& name) {
  const QByteArray utf8 = name.toUtf8();
  return key(std::string_view(utf8.constData(), size_t(utf8.size())));
}

namespace json_text_writer_detail {

// `text` as a JSON string literal from `to` on, quotes included: at most
// 3 bytes a UTF-16 unit and 2 for the quotes. Gives the end, or nothing for a
// text that needs an escape or holds a surrogate that is not half of a pair
// (the general way takes those).
char* writeQuotedUtf8(const QString& text, char* to) {
  const QChar* p = text.constData();
  const QChar* const end = p + text.size();
  *to++ = '"';
  // Printable ASCII without quotes or backslashes, as links, kinds and ids
  // are: copied unit for byte in one pass without branches that also tells
  // whether they are; anything else is written again below.
  unsigned special = 0;
  char* const from = to;
  for (const QChar* q = p; q < end; ++q) {
    const char16_t u = q->unicode();
    special |= unsigned(u >= 0x80) | unsigned(u < 0x20) | unsigned(u == '"') | unsigned(u == '\\');
    *to++ = char(u);
  }
  if (special == 0) {
    *to++ = '"';
    return to;
  }
  to = from;
  for (; p < end; ++p) {
    const char16_t u = p->unicode();
    if (u < 0x80) {
      if (u < 0x20 || u == '"' || u == '\\') return nullptr;
      *to++ = char(u);
    } else if (u < 0x800) {
      *to++ = char(0xC0 | (u >> 6));
      *to++ = char(0x80 | (u & 0x3F));
    } else if (u < 0xD800 || u > 0xDFFF) {
      *to++ = char(0xE0 | (u >> 12));
      *to++ = char(0x80 | ((u >> 6) & 0x3F));
      *to++ = char(0x80 | (u & 0x3F));
    } else if (u <= 0xDBFF && p + 1 < end && p[1].isLowSurrogate()) {
      const char32_t c = QChar::surrogateToUcs4(u, p[1].unicode());
      *to++ = char(0xF0 | (c >> 18));
      *to++ = char(0x80 | ((c >> 12) & 0x3F));
      *to++ = char(0x80 | ((c >> 6) & 0x3F));
      *to++ = char(0x80 | (c & 0x3F));
      ++p;
    } else {
      return nullptr;
    }
  }
  *to++ = '"';
  return to;
}

}  // namespace json_text_writer_detail

void JsonTextWriter::appendString(std::string& out, const QString& text) {
  // Encoded straight into the text, in one pass. A short text, as titles,
  // ids and links are, goes through a buffer on the stack and in as one
  // append; a longer one into room made at the end of the text.
  const size_t bound = 3 * size_t(text.size()) + 2;
  char buffer[512];
  if (bound <= sizeof buffer) {
    if (const char* end = jtw::writeQuotedUtf8(text, buffer)) {
      out.append(buffer, size_t(end - buffer));
      return;
    }
  } else {
    const size_t start = out.size();
    out.resize(start + bound);
    if (const char* end = jtw::writeQuotedUtf8(text, out.data() + start)) {
      out.resize(size_t(end - out.data()));
      return;
    }
    out.resize(start);
  }
  // Qt's own encoding of a lone surrogate, and the library's escapes.
  const QByteArray utf8 = text.toUtf8();
  out.push_back('"');
  jtw::appendEscaped(out, std::string_view(utf8.constData(), size_t(utf8.size())));
  out.push_back('"');
}

JsonTextWriter& JsonTextWriter::value(const QString& text) {
  separate();
  appendString(_out, text);
  return *this;
}

JsonTextWriter& JsonTextWriter::value(std::string_view utf8) {
  separate();
  appendString(_out, utf8);
  return *this;
}

JsonTextWriter& JsonTextWriter::value(bool flag) {
  separate();
  _out.append(flag ? "true" : "false");
  return *this;
}

JsonTextWriter& JsonTextWriter::nullValue() {
  separate();
  _out.append("null");
  return *this;
}

JsonTextWriter& JsonTextWriter::value(const Json& made) {
  separate();
  _out.append(made.dump(-1, ' ', false, Json::error_handler_t::replace));
  return *this;
}

JsonTextWriter& JsonTextWriter::rawValue(std::string_view jsonText) {
  separate();
  _out.append(jsonText);
  return *this;
}

JsonTextWriter& JsonTextWriter::rawValue(std::initializer_list<std::string_view> pieces) {
  separate();
  for (const std::string_view piece : pieces) _out.append(piece);
  return *this;
}

JsonTextWriter& JsonTextWriter::rawMembers(std::string_view commaLedMembers) {
  Q_ASSERT(_needComma && !_afterKey && (commaLedMembers.empty() || commaLedMembers.front() == ','));
  _out.append(commaLedMembers);
  return *this;
}

JsonTextWriter& JsonTextWriter::integer(long long number, bool isSigned) {
  // The comma and the digits as one append, as key() does.
  char buffer[32];
  char* at = buffer;
  if (takeComma()) *at++ = ',';
  at = isSigned ? std::to_chars(at, buffer + sizeof buffer, number).ptr
                : std::to_chars(at, buffer + sizeof buffer, static_cast<unsigned long long>(number)).ptr;
  _out.append(buffer, at);
  return *this;
}
