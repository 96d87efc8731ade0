#pragma once

#include <QString>

// The stable numeric id a desktop widget gives an item whose own id is text:
// FNV-1a over the id's UTF-8 bytes, kept to 31 bits so every widget kind can
// carry it as a positive integer.
[[nodiscard]] inline qint64 widgetHash(const QString& id) {
  quint32 h = 2166136261u;
  for (const char c : id.toUtf8()) {
    h ^= static_cast<quint8>(c);
    h *= 16777619u;
  }
  return static_cast<qint64>(h & 0x7fffffffu);
}
