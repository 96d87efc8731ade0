#include "home_widgets/widget_item_link.h"

#include "home_widgets/widget_hash.h"

#include <charconv>

namespace widget_item_link_detail {

// Appends `text` form-encoded (letters, digits and "-._~" as they are, a
// space as "+", every other UTF-8 byte as %XX).
void appendFormEncoded(QString& out, const QString& text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  const QByteArray bytes = text.toUtf8();
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += QChar(c);
    } else if (c == ' ') {
      out += u'+';
    } else {
      out += u'%';
      out += QChar(hex[c >> 4]);
      out += QChar(hex[c & 0xF]);
    }
  }
}

// "&name=value", or "&name" alone for an empty value.
void appendParameter(QString& out, QLatin1String name, const QString& value) {
  out += u'&';
  out += name;
  if (value.isEmpty()) return;
  out += u'=';
  appendFormEncoded(out, value);
}

// "&name=number" (digits and a minus sign need no encoding).
void appendParameter(QString& out, QLatin1String name, int number) {
  out += u'&';
  out += name;
  out += u'=';
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out += QLatin1String(digits, end - digits);
}

}  // namespace widget_item_link_detail

namespace item_link = widget_item_link_detail;

QString widgetFormEncode(const QString& text) {
  QString out;
  out.reserve(text.size());
  item_link::appendFormEncoded(out, text);
  return out;
}

// Written into one string: the schedule document makes one link per item.
QString widgetItemLink(const QString& type, const QString& id, const DateTime& dateIn) {
  const DateTime date = dateIn.isUtc() ? dateIn.toLocal() : dateIn;
  QString out;
  out.reserve(64 + type.size() + 3 * id.size());
  out += QLatin1String("tavurion://message?type");
  if (!type.isEmpty()) {
    out += u'=';
    item_link::appendFormEncoded(out, type);
  }
  item_link::appendParameter(out, QLatin1String("id"), id);
  item_link::appendParameter(out, QLatin1String("year"), date.year());
  item_link::appendParameter(out, QLatin1String("month"), date.month());
  item_link::appendParameter(out, QLatin1String("day"), date.day());
  out += QLatin1String("&homeWidget");
  return out;
}

qint64 widgetItemNumber(const QString& id) {
  const QStringView digits = id.startsWith(u'-') ? QStringView(id).mid(1) : QStringView(id);
  bool allDigits = !digits.isEmpty() && digits.size() <= 18;
  for (const QChar c : digits) allDigits = allDigits && c >= u'0' && c <= u'9';
  return allDigits ? id.toLongLong() : widgetHash(id);
}
