#pragma once

#include "utils/json.h"

#include <QString>

#include <concepts>
#include <functional>
#include <string>
#include <string_view>

namespace json {
// Appends the text json::dumpBytes gives to `out`: a caller that knows the
// size to expect reserves it once, and the text is never copied into a
// QByteArray.
void dumpInto(std::string& out, const Json& value);
}  // namespace json

// Writes compact JSON text straight into one string, without building a `Json`
// tree first: for documents of hundreds of thousands of members built on the
// main loop. The text is byte for byte what `json::dump` gives for the same
// values in the same order (no spaces, the same escapes, UTF-8 unescaped).
// Commas are placed by the writer; the caller keeps the nesting right.
class JsonTextWriter final {
 public:
  explicit JsonTextWriter(size_t reserveBytes = 0) { _out.reserve(reserveBytes); }

  JsonTextWriter& beginObject() { return open('{'); }
  JsonTextWriter& endObject() { return close('}'); }
  JsonTextWriter& beginArray() { return open('['); }
  JsonTextWriter& endArray() { return close(']'); }

  // A member name; the next value is its value. Names are UTF-8.
  JsonTextWriter& key(std::string_view name);
  JsonTextWriter& key(const char* name) { return key(std::string_view(name)); }
  JsonTextWriter& key(const std::string& name) { return key(std::string_view(name)); }
  JsonTextWriter& key(const QString& name);
  // A member name already written as a JSON string, quotes included.
  JsonTextWriter& rawKey(std::string_view quotedName);

  JsonTextWriter& value(const QString& text);
  JsonTextWriter& value(std::string_view utf8);
  JsonTextWriter& value(const char* utf8) { return value(std::string_view(utf8)); }
  JsonTextWriter& value(const std::string& utf8) { return value(std::string_view(utf8)); }
  JsonTextWriter& value(bool flag);
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  JsonTextWriter& value(T number) {
    return integer(static_cast<long long>(number), std::is_signed_v<T>);
  }
  JsonTextWriter& nullValue();
  // A value made elsewhere, written as json::dump writes it.
  JsonTextWriter& value(const Json& made);
  // A value already written as compact JSON text.
  JsonTextWriter& rawValue(std::string_view jsonText);

  template <typename V>
  JsonTextWriter& member(std::string_view name, V&& v) {
    key(name);
    return value(std::forward<V>(v));
  }

  [[nodiscard]] const std::string& text() const { return _out; }
  [[nodiscard]] std::string take() { return std::move(_out); }

  // `text` as a JSON string literal appended to `out`, quotes included.
  static void appendString(std::string& out, std::string_view utf8);
  // A member name with its colon (and the comma before it when `comma`).
  static void appendName(std::string& out, std::string_view name, bool comma);
  // The same literal handed to `put` a piece at a time, so that a text of
  // megabytes is written out without a second copy of it.
  static void writeString(std::string_view utf8, const std::function<void(std::string_view piece)>& put);

 private:
  JsonTextWriter& open(char bracket);
  JsonTextWriter& close(char bracket);
  // The comma before a value or a name, unless it opens its container or follows its name.
  void separate() {
    if (takeComma()) _out.push_back(',');
  }
  // Whether a comma goes before the next value or name; the value is then counted.
  bool takeComma() {
    const bool comma = !_afterKey && _needComma;
    _afterKey = false;
    _needComma = true;
    return comma;
  }
  JsonTextWriter& integer(long long number, bool isSigned);

  std::string _out;
  bool _needComma = false;
  bool _afterKey = false;
};
