#pragma once

#include "utils/json.h"

#include <QString>

#include <concepts>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace json {
// Appends the text json::dumpBytes gives to `out`: a caller that knows the
// size to expect reserves it once, and the text is never copied into a
// QByteArray.
void dumpInto(std::string& out, const Json& value);
}  // namespace json

// A member name written in the code ("start"_name): checked when compiled to
// need no escape (printable ASCII without quotes or backslashes), and kept
// as it is written, quotes, colon and the comma before it included, so that
// writing it is one append.
class JsonName final {
 public:
  // The room a name is kept in: with its comma, this many bytes may be read
  // from the start of its written form whatever its size, so that a copy of
  // it has a size known when compiled.
  static constexpr size_t kRoom = 40;

  consteval explicit JsonName(std::string_view name) {
    if (name.size() + 4 > sizeof _text) throw "a name too long to keep in a JsonName";
    size_t n = 0;
    _text[n++] = ',';
    _text[n++] = '"';
    for (const char c : name) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x20 || u >= 0x80 || c == '"' || c == '\\') throw "a name that needs an escape";
      _text[n++] = c;
    }
    _text[n++] = '"';
    _text[n++] = ':';
    _size = n;
  }
  // The name with its quotes and colon, after a comma or not.
  [[nodiscard]] constexpr std::string_view written(bool comma) const {
    return comma ? std::string_view(_text, _size) : std::string_view(_text + 1, _size - 1);
  }

 private:
  char _text[kRoom] = {};
  size_t _size = 0;
};

namespace json_names {
consteval JsonName operator""_name(const char* text, size_t size) { return JsonName(std::string_view(text, size)); }
}  // namespace json_names

// Writes compact JSON text straight into one string, without building a `Json`
// tree first: for documents of hundreds of thousands of members built on the
// main loop. The text is byte for byte what `json::dump` gives for the same
// values in the same order (no spaces, the same escapes, UTF-8 unescaped).
// Commas are placed by the writer; the caller keeps the nesting right.
class JsonTextWriter final {
 public:
  // Takes the text a part at a time; answers false to have the writing stop.
  using PartSink = std::function<bool(std::string_view part)>;

  explicit JsonTextWriter(size_t reserveBytes = 0) { _out.reserve(reserveBytes); }
  // Hands the text to `sink` in parts of about `partBytes` instead of keeping
  // it: a document of megabytes is never whole in memory.
  JsonTextWriter(PartSink sink, size_t partBytes) : _sink(std::move(sink)), _partBytes(partBytes) {
    _out.reserve(partBytes + partBytes / 4);
  }

  // A point where the text may be cut (between two values): a full part goes
  // to the sink. False once the sink has asked to stop; the caller then ends.
  bool endPart() {
    if (!_sink || _out.size() < _partBytes) return !_stopped;
    return handOn();
  }
  // Hands the rest to the sink; false when it asked to stop.
  bool finish() { return !_sink || handOn(); }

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
  JsonTextWriter& key(const JsonName& name) {
    _out.append(name.written(_needComma));
    _afterKey = true;
    return *this;
  }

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
  // The same, given in pieces (a value made of a few texts is not joined first).
  JsonTextWriter& rawValue(std::initializer_list<std::string_view> pieces);
  // Members of the open object already written as compact JSON text, each
  // after its comma (",\"a\":1,\"b\":2"): they follow a member written here.
  JsonTextWriter& rawMembers(std::string_view commaLedMembers);

  template <typename V>
  JsonTextWriter& member(std::string_view name, V&& v) {
    key(name);
    return value(std::forward<V>(v));
  }
  template <typename V>
  JsonTextWriter& member(const JsonName& name, V&& v) {
    key(name);
    return value(std::forward<V>(v));
  }

  [[nodiscard]] const std::string& text() const { return _out; }
  [[nodiscard]] std::string take() { return std::move(_out); }

  // `text` as a JSON string literal appended to `out`, quotes included.
  static void appendString(std::string& out, std::string_view utf8);
  static void appendString(std::string& out, const QString& text);
  // A member name with its colon (and the comma before it when `comma`).
  static void appendName(std::string& out, std::string_view name, bool comma);
  // The same literal handed to `put` a piece at a time, so that a text of
  // megabytes is written out without a second copy of it.
  static void writeString(std::string_view utf8, const std::function<void(std::string_view piece)>& put);
  // The inner text of the literal of well-formed UTF-8 (escaped, without its
  // quotes) appended to `out`: a text given in parts cut between characters is
  // escaped part by part as it would be whole.
  static void appendStringContent(std::string& out, std::string_view utf8);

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
  bool handOn() {
    if (!_stopped && !_out.empty()) _stopped = !_sink(_out);
    _out.clear();
    return !_stopped;
  }

  std::string _out;
  PartSink _sink;
  size_t _partBytes = 0;
  bool _stopped = false;
  bool _needComma = false;
  bool _afterKey = false;
};

// A text made in parts where it is needed: each run hands the same text, part by
// part, to the sink it is given (and stops when the sink asks).
using JsonTextParts = std::function<void(const JsonTextWriter::PartSink& sink)>;
