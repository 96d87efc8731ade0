#include "home_widgets/widget_item_link.h"

#include "home_widgets/widget_hash.h"

#include <array>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace widget_item_link_detail {

// Letters, digits and "-._~", as a table: the schedule document encodes the
// type and id of every item it links.
constexpr std::array<bool, 256> kUnreserved = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[size_t(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
  return table;
}();

// Inline, so that the look-up is not a call: links are written a byte at a time.
inline bool isUnreserved(unsigned char c) { return kUnreserved[c]; }

// The UTF-8 bytes of a text that is form-encoded: its units themselves when
// all are ASCII, as ids and types are, without converting it.
class FormBytes final {
 public:
  explicit FormBytes(const QString& text) : _text(text) {
    // Whether it is ASCII and its encoded size as such, in one pass.
    for (const QChar ch : text) {
      const char16_t u = ch.unicode();
      _ascii &= u < 0x80;
      _encodedSize += u < 0x80 && (isUnreserved(static_cast<unsigned char>(u)) || u == ' ') ? 1 : 3;
    }
    if (_ascii) return;
    _utf8 = text.toUtf8();
    _encodedSize = 0;
    forEach([this](unsigned char c) { _encodedSize += isUnreserved(c) || c == ' ' ? 1 : 3; });
  }

  template <typename F>
  void forEach(F&& f) const {
    if (_ascii) {
      for (const QChar ch : _text) f(static_cast<unsigned char>(ch.unicode()));
    } else {
      for (const char ch : _utf8) f(static_cast<unsigned char>(ch));
    }
  }
  [[nodiscard]] qsizetype encodedSize() const { return _encodedSize; }

 private:
  const QString& _text;
  QByteArray _utf8;
  bool _ascii = true;
  qsizetype _encodedSize = 0;
};

// ASCII written into bytes on the stack (on the heap when long), made a
// QString at once: the conversion of a whole text runs many bytes a step.
class LinkText final {
 public:
  explicit LinkText(qsizetype bound) {
    if (bound > qsizetype(sizeof _small)) {
      _large.resize(size_t(bound));
      _at = _large.data();
    }
  }

  void put(std::string_view ascii) {
    std::memcpy(_at, ascii.data(), ascii.size());
    _at += ascii.size();
  }
  void putNumber(qint64 number) { _at = std::to_chars(_at, _at + 24, number).ptr; }
  // Letters, digits and "-._~" as they are, a space as "+", every other byte as %XX.
  void putEncoded(const FormBytes& bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    bytes.forEach([this](unsigned char c) {
      if (isUnreserved(c)) {
        *_at++ = char(c);
      } else if (c == ' ') {
        *_at++ = '+';
      } else {
        *_at++ = '%';
        *_at++ = hex[c >> 4];
        *_at++ = hex[c & 0xF];
      }
    });
  }
  // "&name=value", or "&name" alone for an empty value.
  void putParameter(std::string_view name, const FormBytes& value) {
    put(name);
    if (value.encodedSize() == 0) return;
    put("=");
    putEncoded(value);
  }

  QString take() const {
    const char* begin = _large.empty() ? _small : _large.data();
    Q_ASSERT(_at <= begin + std::max(sizeof _small, _large.size()));
    return QString::fromLatin1(begin, qsizetype(_at - begin));
  }

 private:
  char _small[256];
  std::string _large;
  char* _at = _small;
};

}  // namespace widget_item_link_detail

namespace item_link = widget_item_link_detail;

QString widgetFormEncode(const QString& text) {
  const item_link::FormBytes bytes(text);
  item_link::LinkText out(bytes.encodedSize());
  out.putEncoded(bytes);
  return out.take();
}

// Written into one string: the schedule document makes one link per item.
QString widgetItemLink(const QString& type, const QString& id, const DateTime& dateIn) {
  const DateTime date = dateIn.isUtc() ? dateIn.toLocal() : dateIn;
  const DateTime::Civil day = DateTime::civilFromDays(DateTime::fromWallMicros(0).calendarDaysTo(date));
  const item_link::FormBytes typeBytes(type), idBytes(id);
  // The fixed text and three numbers take under 128 characters.
  item_link::LinkText out(128 + typeBytes.encodedSize() + idBytes.encodedSize());
  out.put("tavurion://message?");
  out.putParameter("type", typeBytes);
  out.putParameter("&id", idBytes);
  out.put("&year=");
  out.putNumber(int(day.year));
  out.put("&month=");
  out.putNumber(day.month);
  out.put("&day=");
  out.putNumber(day.day);
  out.put("&homeWidget");
  return out.take();
}

qint64 widgetItemNumber(const QString& id) {
  const QStringView digits = id.startsWith(u'-') ? QStringView(id).mid(1) : QStringView(id);
  bool allDigits = !digits.isEmpty() && digits.size() <= 18;
  for (const QChar c : digits) allDigits = allDigits && c >= u'0' && c <= u'9';
  return allDigits ? id.toLongLong() : widgetHash(id);
}
