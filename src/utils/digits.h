#pragma once

#include <QString>
#include <QStringView>

namespace Utils {

// "05", "12": a date or time field padded to two digits (more digits stay as they are).
[[nodiscard]] inline QString twoDigits(qint64 value) { return QString::number(value).rightJustified(2, u'0'); }

// Whether every character is an ASCII digit 0-9 (true for empty text).
[[nodiscard]] inline bool allDigits(QStringView text) {
  for (const QChar c : text)
    if (c < u'0' || c > u'9') return false;
  return true;
}

}  // namespace Utils
