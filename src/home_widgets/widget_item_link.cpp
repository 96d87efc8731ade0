#include "home_widgets/widget_item_link.h"

#include "home_widgets/widget_hash.h"

QString widgetFormEncode(const QString& text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  QString out;
  const QByteArray bytes = text.toUtf8();
  out.reserve(bytes.size());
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
  return out;
}

QString widgetItemLink(const QString& type, const QString& id, const DateTime& dateIn) {
  const DateTime date = dateIn.isUtc() ? dateIn.toLocal() : dateIn;
  const auto param = [](const char* name, const QString& value) {
    const QString key = QString::fromLatin1(name);
    return value.isEmpty() ? key : key + u'=' + widgetFormEncode(value);
  };
  return QStringLiteral("tavurion://message?") + param("type", type) + u'&' + param("id", id) + u'&' +
         param("year", QString::number(date.year())) + u'&' + param("month", QString::number(date.month())) + u'&' +
         param("day", QString::number(date.day())) + QStringLiteral("&homeWidget");
}

qint64 widgetItemNumber(const QString& id) {
  const QStringView digits = id.startsWith(u'-') ? QStringView(id).mid(1) : QStringView(id);
  bool allDigits = !digits.isEmpty() && digits.size() <= 18;
  for (const QChar c : digits) allDigits = allDigits && c >= u'0' && c <= u'9';
  return allDigits ? id.toLongLong() : widgetHash(id);
}
