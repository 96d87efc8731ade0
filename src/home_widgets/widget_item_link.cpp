#include "home_widgets/widget_item_link.h"

#include "home_widgets/widget_hash.h"

#include <charconv>
#include <string>
#include <string_view>

namespace widget_item_link_detail {

// Appends `text` form-encoded (letters, digits and "-._~" as they are, a
// space as "+", every other UTF-8 byte as %XX). The encoded text is ASCII:
// it is written as bytes and made a QString once.
void appendFormEncodedByte(std::string& out, unsigned char c) {
  static constexpr char hex[] = "0123456789ABCDEF";
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
      c == '_' || c == '~') {
    out.push_back(char(c));
  } else if (c == ' ') {
    out.push_back('+');
  } else {
    const char escaped[] = {'%', hex[c >> 4], hex[c & 0xF]};
    out.append(escaped, sizeof escaped);
  }
}

void appendFormEncoded(std::string& out, const QString& text) {
  bool ascii = true;
  for (const QChar ch : text) ascii = ascii && ch.unicode() < 0x80;
  if (ascii) {  // its UTF-8 bytes are its units: ids and types are
    for (const QChar ch : text) appendFormEncodedByte(out, static_cast<unsigned char>(ch.unicode()));
    return;
  }
  const QByteArray bytes = text.toUtf8();
  for (const char ch : bytes) appendFormEncodedByte(out, static_cast<unsigned char>(ch));
}

// "&name=value", or "&name" alone for an empty value.
void appendParameter(std::string& out, std::string_view name, const QString& value) {
  out.push_back('&');
  out.append(name);
  if (value.isEmpty()) return;
  out.push_back('=');
  appendFormEncoded(out, value);
}

// "&name=number" (digits and a minus sign need no encoding).
void appendParameter(std::string& out, std::string_view name, qint64 number) {
  out.push_back('&');
  out.append(name);
  out.push_back('=');
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

QString latin1Of(const std::string& text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

}  // namespace widget_item_link_detail

namespace item_link = widget_item_link_detail;

QString widgetFormEncode(const QString& text) {
  std::string out;
  out.reserve(size_t(text.size()));
  item_link::appendFormEncoded(out, text);
  return item_link::latin1Of(out);
}

// Written into one string: the schedule document makes one link per item.
QString widgetItemLink(const QString& type, const QString& id, const DateTime& dateIn) {
  const DateTime date = dateIn.isUtc() ? dateIn.toLocal() : dateIn;
  const DateTime::Civil day = DateTime::civilFromDays(DateTime::fromWallMicros(0).calendarDaysTo(date));
  std::string out;
  out.reserve(64 + size_t(type.size()) + 3 * size_t(id.size()));
  out.append("tavurion://message?type");
  if (!type.isEmpty()) {
    out.push_back('=');
    item_link::appendFormEncoded(out, type);
  }
  item_link::appendParameter(out, "id", id);
  item_link::appendParameter(out, "year", qint64(int(day.year)));
  item_link::appendParameter(out, "month", day.month);
  item_link::appendParameter(out, "day", day.day);
  out.append("&homeWidget");
  return item_link::latin1Of(out);
}

qint64 widgetItemNumber(const QString& id) {
  const QStringView digits = id.startsWith(u'-') ? QStringView(id).mid(1) : QStringView(id);
  bool allDigits = !digits.isEmpty() && digits.size() <= 18;
  for (const QChar c : digits) allDigits = allDigits && c >= u'0' && c <= u'9';
  return allDigits ? id.toLongLong() : widgetHash(id);
}
