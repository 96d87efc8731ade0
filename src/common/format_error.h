#pragma once

#include <QByteArray>
#include <QString>

// A decoding failure: what went wrong, in which input, and where (-1: nowhere in particular).
struct FormatError {
  QString message;
  QByteArray source;
  qsizetype offset = -1;
  bool operator==(const FormatError&) const = default;
};
