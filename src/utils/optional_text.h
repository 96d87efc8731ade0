#pragma once

#include <QString>

#include <optional>
#include <ostream>
#include <utility>

// An optional text in a QString's three words, for an item's description, which
// most items carry: std::optional<QString> adds a fourth word for its flag.
//
// "None" is the null QString; a value that is a null QString is kept as an empty
// one, which reads and compares the same (Qt counts a null text equal to an empty
// one, and both are written as ""). Reads, assigns and compares like
// std::optional<QString>, and converts to one where a function asks for it.
class OptionalText final {
 public:
  OptionalText() = default;
  OptionalText(std::nullopt_t) {}
  OptionalText(const QString& value) : _text(present(value)) {}
  OptionalText(QString&& value) : _text(present(std::move(value))) {}
  OptionalText(const char* utf8) : _text(present(QString::fromUtf8(utf8))) {}
  OptionalText(const std::optional<QString>& value) : _text(value ? present(*value) : QString()) {}
  OptionalText(std::optional<QString>&& value) : _text(value ? present(std::move(*value)) : QString()) {}
  template <class A, class B>
  OptionalText(const QStringBuilder<A, B>& value) : OptionalText(QString(value)) {}

  [[nodiscard]] bool has_value() const { return !_text.isNull(); }
  explicit operator bool() const { return has_value(); }
  operator std::optional<QString>() const { return has_value() ? std::optional<QString>(_text) : std::nullopt; }

  [[nodiscard]] const QString& operator*() const { return _text; }
  [[nodiscard]] const QString* operator->() const { return &_text; }
  [[nodiscard]] const QString& value() const {
    if (!has_value()) throw std::bad_optional_access();
    return _text;
  }
  [[nodiscard]] QString value_or(const QString& fallback) const { return has_value() ? _text : fallback; }
  void reset() { _text = QString(); }
  const QString& emplace(QString value) { return _text = present(std::move(value)); }

  friend bool operator==(const OptionalText& a, const OptionalText& b) {
    return a.has_value() == b.has_value() && a._text == b._text;
  }
  friend bool operator==(const OptionalText& a, const QString& b) { return a.has_value() && a._text == b; }
  friend bool operator==(const OptionalText& a, const char* b) { return a.has_value() && a._text == QString::fromUtf8(b); }
  friend bool operator==(const OptionalText& a, QLatin1StringView b) { return a.has_value() && a._text == b; }
  template <class A, class B>
  friend bool operator==(const OptionalText& a, const QStringBuilder<A, B>& b) {
    return a.has_value() && a._text == QString(b);
  }
  friend bool operator==(const OptionalText& a, std::nullopt_t) { return !a.has_value(); }
  friend bool operator==(const OptionalText& a, const std::optional<QString>& b) { return a == OptionalText(b); }

 private:
  static QString present(QString value) { return value.isNull() ? QString(QLatin1String("")) : std::move(value); }

  QString _text;
};

// Readable values in test failure messages.
inline void PrintTo(const OptionalText& value, std::ostream* os) {
  if (value)
    *os << '"' << value->toStdString() << '"';
  else
    *os << "nullopt";
}
