#include "ai/service/ai_stream.h"

#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace {

// How many bytes a UTF-8 sequence has, from its first byte (1 for a stray byte,
// which the decoder then reports).
int sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// Where the bytes stop being whole characters: the start of a sequence cut off
// by the end of the piece, else the size.
qsizetype completePrefix(const QByteArray& bytes) {
  const qsizetype size = bytes.size();
  for (qsizetype i = size - 1; i >= 0 && i >= size - 4; --i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    return i + sequenceLength(byte) > size ? i : size;
  }
  return size;
}

// The length of an unfinished sequence (a lead and too few continuation bytes)
// at the end of bytes that are otherwise valid UTF-8, else 0. A stateful
// decoder keeps such a tail for the next piece rather than failing on it, so
// the failure it must come to (the next byte is a lead) is told one piece later.
qsizetype heldPartial(QByteArrayView bytes) {
  if (bytes.isValidUtf8()) return 0;
  for (qsizetype i = bytes.size() - 1; i >= 0 && i >= bytes.size() - 3; --i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if ((byte & 0xC0) == 0x80) continue;
    const bool unfinished = byte >= 0xC2 && byte <= 0xF4 && i + sequenceLength(byte) > bytes.size();
    return unfinished && bytes.first(i).isValidUtf8() ? bytes.size() - i : 0;
  }
  return 0;
}

// A code point's length from its lead byte, for text already known to be valid.
int validLength(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

char32_t codePointAt(QByteArrayView text, qsizetype at, int length) {
  const auto byte = [&](qsizetype i) { return char32_t(static_cast<unsigned char>(text[at + i])); };
  switch (length) {
    case 1: return byte(0);
    case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default: return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  }
}

// The blanks QString::trimmed takes away, on valid UTF-8: the text's leading
// and trailing characters that QChar::isSpace calls spaces.
qsizetype skipBlanks(QByteArrayView text, qsizetype from) {
  while (from < text.size()) {
    const int length = validLength(static_cast<unsigned char>(text[from]));
    if (!QChar::isSpace(codePointAt(text, from, length))) break;
    from += length;
  }
  return from;
}

QByteArrayView trimmed(QByteArrayView text) {
  const qsizetype from = skipBlanks(text, 0);
  qsizetype to = text.size();
  while (to > from) {
    qsizetype lead = to - 1;
    while (lead > from && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    if (!QChar::isSpace(codePointAt(text, lead, int(to - lead)))) break;
    to = lead;
  }
  return text.sliced(from, to - from);
}

// Calls `line` with each line of the text (split at "\n", as QString::split does).
template <class Line>
void eachLine(QByteArrayView text, Line line) {
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = text.indexOf('\n', from);
    if (at < 0) return line(text.sliced(from));
    line(text.sliced(from, at - from));
    from = at + 1;
  }
}

// The payload of one trimmed event: its "data:" lines without the prefix and
// the blanks after it, joined by line breaks; the whole event without any.
QByteArray payloadOf(QByteArrayView event) {
  QByteArray data;
  bool any = false;
  eachLine(event, [&](QByteArrayView line) {
    if (!line.startsWith("data:")) return;
    if (any) data.append('\n');
    data.append(line.sliced(skipBlanks(line, 5)));
    any = true;
  });
  return any ? data : event.toByteArray();
}

// An event of comment lines only (": keep-alive"): the server's way of saying it
// is still there, never part of the answer.
bool isComment(QByteArrayView event) {
  bool comment = true;
  eachLine(event, [&comment](QByteArrayView line) {
    if (!trimmed(line).isEmpty() && !line.startsWith(':')) comment = false;
  });
  return comment;
}

// The payload as text, a byte-order mark in it included (QString::fromUtf8
// would drop one at its start).
QString textOf(QByteArrayView payload) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
  return utf8.decode(payload);
}

bool hasNonBlank(const QString& text) {
  for (const QChar c : text)
    if (!c.isSpace()) return true;
  return false;
}

}  // namespace

AIStreamDecoder::Step AIStreamDecoder::feed(QByteArrayView bytes) {
  Step step;
  if (_done) return step;
  _pending.append(bytes.data(), bytes.size());
  qsizetype whole = completePrefix(_pending);
  if (!_invalid) whole -= heldPartial(QByteArrayView(_pending.constData(), whole));
  QByteArrayView text(_pending.constData(), whole);
  if (!_started && !text.isEmpty()) {
    _started = true;
    if (text.startsWith("\xEF\xBB\xBF")) text = text.sliced(3);
  }
  if (!_invalid && !text.isValidUtf8()) _invalid = true;
  if (_invalid) {
    _pending.remove(0, whole);
    step.error = AiError::format(QStringLiteral("Invalid UTF-8 in the reply"));
    return step;
  }
  _buffer.append(text);
  _pending.remove(0, whole);
  // Each separator is looked for once: the search goes on where it stopped,
  // a few bytes back, since a separator may straddle two pieces.
  for (qsizetype at = _scanFrom; !_done;) {
    at = _buffer.indexOf('\n', at);
    if (at < 0) break;
    qsizetype start = -1, length = 0;
    if (at + 1 < _buffer.size() && _buffer[at + 1] == '\n') {
      start = at, length = 2;
    } else if (at - 1 >= _eventStart && at + 2 < _buffer.size() && _buffer[at - 1] == '\r' &&
               _buffer[at + 1] == '\r' && _buffer[at + 2] == '\n') {
      start = at - 1, length = 4;
    } else {
      ++at;
      continue;
    }
    const QByteArrayView event = trimmed(QByteArrayView(_buffer).sliced(_eventStart, start - _eventStart));
    _eventStart = at = start + length;
    if (event.isEmpty() || isComment(event)) continue;
    handlePayload(payloadOf(event), step);
  }
  if (_done) {
    step.done = true;
    return step;
  }
  // What is read goes; a "\n" at the end (or "\r\n" or "\n\r") may still begin a separator.
  _buffer.remove(0, _eventStart);
  _eventStart = 0;
  _scanFrom = std::max<qsizetype>(0, _buffer.size() - 3);
  return step;
}

AIStreamDecoder::Step AIStreamDecoder::finish() {
  Step step;
  if (_done) {
    step.done = true;
    return step;
  }
  if (!_pending.isEmpty()) {
    step.error = AiError::format(QStringLiteral("Invalid UTF-8 in the reply: the body ends inside a character"));
    return step;
  }
  // A leftover is read whole; one that begins with "data:" is a last event
  // whose blank line never came, read like any other event.
  const QByteArray rest = trimmed(QByteArrayView(_buffer).sliced(_eventStart)).toByteArray();
  _buffer.clear();
  _eventStart = _scanFrom = 0;
  if (rest.isEmpty() || rest == "[DONE]") return step;
  if (isComment(rest)) return step;
  handlePayload(rest.startsWith("data:") ? payloadOf(rest) : rest, step);
  return step;
}

void AIStreamDecoder::handlePayload(QByteArrayView payload, Step& step) {
  if (payload == "[DONE]") {
    _done = true;
    _buffer.clear();
    _eventStart = _scanFrom = 0;
    return;
  }
  QString content;
  std::optional<Take> take = _quickExtract(payload, &content);
  if (!take) {
    const std::optional<Json> value = json::parse(std::string_view(payload.data(), size_t(payload.size())));
    take = value ? extractContent(*value, &content) : Take::failed;
  }
  if (take == Take::content) step.chunks.append(content);
  else if (take == Take::failed) step.chunks.append(textOf(payload));
}

AIStreamDecoder::Take AIStreamDecoder::extractContent(const Json& value, QString* content) {
  if (!value.is_object()) return Take::none;
  // choices[0].<key>.content: absent or null anywhere gives nothing; a wrong
  // shape (an empty list, a text where an object belongs) is a failed lookup.
  const auto choiceField = [&value](const char* key, bool* failed) -> const Json* {
    const auto choices = value.find("choices");
    if (choices == value.end() || choices->is_null()) return nullptr;
    if (!choices->is_array() || choices->empty()) {
      *failed = true;
      return nullptr;
    }
    const Json& first = (*choices)[0];
    if (first.is_null()) return nullptr;
    if (!first.is_object()) {
      *failed = true;
      return nullptr;
    }
    const auto inner = first.find(key);
    if (inner == first.end() || inner->is_null()) return nullptr;
    if (!inner->is_object()) {
      *failed = true;
      return nullptr;
    }
    const auto field = inner->find("content");
    return field == inner->end() || field->is_null() ? nullptr : &*field;
  };
  bool failed = false;
  const Json* taken = choiceField("delta", &failed);
  if (!taken && !failed) taken = choiceField("message", &failed);
  if (!taken && !failed) {
    if (const auto result = value.find("result"); result != value.end() && !result->is_null()) taken = &*result;
  }
  if (!taken && !failed) {
    if (const auto output = value.find("output"); output != value.end() && !output->is_null()) {
      if (!output->is_object()) {
        failed = true;
      } else if (const auto text = output->find("text"); text != output->end() && !text->is_null()) {
        taken = &*text;
      }
    }
  }
  if (failed) return Take::failed;
  if (!taken || !taken->is_string()) return Take::none;
  const QString text = taken->get<QString>();
  if (!hasNonBlank(text)) return Take::none;
  *content = text;
  return Take::content;
}

namespace {

// Reads a payload as json::parse and extractContent would, without building a
// document: every event of a stream pays for this. It validates the whole text
// and keeps only what the content lookup looks at. Whatever it is not sure of
// (a \u escape, a control character, a repeated key on the lookup's way, a
// fraction or a long number, deep nesting, a top level that is no object) it
// leaves to the full parse.
class AiQuickPayload {
 public:
  enum class Kind { absent, null, string, object, array, other };
  struct Leaf {
    Kind kind = Kind::absent;
    std::string text;
  };
  struct Holder {  // {"content": …} of a choice, {"text": …} of "output"
    Kind kind = Kind::absent;
    Leaf leaf;
  };
  struct Choice {
    Kind kind = Kind::absent;
    Holder delta, message;
  };

  explicit AiQuickPayload(QByteArrayView text) : _at(text.data()), _end(text.data() + text.size()) {}

  // False when the full parse has to decide.
  bool read() {
    if (_end - _at > 1 << 20 || !expect('{')) return false;
    bool choicesSeen = false, resultSeen = false, outputSeen = false;
    const bool read = members(1, [&](const std::string& key) {
      if (key == "choices") return once(choicesSeen) && choicesValue();
      if (key == "result") return once(resultSeen) && leafValue(2, result);
      if (key == "output") return once(outputSeen) && holderValue(2, "text", output);
      return skipValue(2);
    });
    if (!read) return false;
    blanks();
    return _at == _end;
  }

  Kind choicesKind = Kind::absent;
  bool choicesEmpty = true;
  Choice first;
  Leaf result;
  Holder output;

 private:
  static bool once(bool& seen) { return !std::exchange(seen, true); }
  void blanks() {
    while (_at < _end && (*_at == ' ' || *_at == '\t' || *_at == '\n' || *_at == '\r')) ++_at;
  }
  bool expect(char c) {
    blanks();
    if (_at == _end || *_at != c) return false;
    ++_at;
    return true;
  }
  [[nodiscard]] char next() {
    blanks();
    return _at == _end ? '\0' : *_at;
  }

  // An object's members after its "{": `member` reads each value.
  template <class Member>
  bool members(int depth, Member member) {
    if (depth > 32) return false;
    if (next() == '}') return ++_at, true;
    for (;;) {
      std::string key;
      if (!expect('"') || !string(&key) || !expect(':') || !member(key)) return false;
      if (expect(',')) continue;
      return expect('}');
    }
  }

  // A string's text after its opening quote, with the escapes JSON allows but \u.
  bool string(std::string* out) {
    for (const char* from = _at; _at < _end;) {
      const auto c = static_cast<unsigned char>(*_at);
      if (c == '"') {
        if (out) out->append(from, _at);
        ++_at;
        return true;
      }
      if (c < 0x20) return false;
      if (c != '\\') {
        ++_at;
        continue;
      }
      if (out) out->append(from, _at);
      if (++_at == _end) return false;
      static constexpr std::string_view escaped = "\"\\/bfnrt", meant = "\"\\/\b\f\n\r\t";
      const size_t which = escaped.find(*_at);
      if (which == std::string_view::npos) return false;
      if (out) out->push_back(meant[which]);
      from = ++_at;
    }
    return false;
  }

  // Whole numbers only, of at most 18 digits.
  bool number() {
    const char* from = _at;
    if (_at < _end && *_at == '-') ++_at;
    const char* digits = _at;
    while (_at < _end && *_at >= '0' && *_at <= '9') ++_at;
    const qsizetype count = _at - digits;
    if (count == 0 || count > 18 || (count > 1 && *digits == '0')) return false;
    return _at == _end || (*_at != '.' && *_at != 'e' && *_at != 'E') ? _at > from : false;
  }

  bool word(std::string_view w) {
    if (_end - _at < qsizetype(w.size()) || std::string_view(_at, w.size()) != w) return false;
    _at += w.size();
    return true;
  }

  // Any value: its kind, and a string's text when asked for.
  bool anyValue(int depth, Kind* kind, std::string* text) {
    switch (next()) {
      case '{': ++_at, *kind = Kind::object; return members(depth, [&](const std::string&) { return skipValue(depth + 1); });
      case '[': ++_at, *kind = Kind::array; return elements(depth, [&](int) { return skipValue(depth + 1); });
      case '"': ++_at, *kind = Kind::string; return string(text);
      case 't': *kind = Kind::other; return word("true");
      case 'f': *kind = Kind::other; return word("false");
      case 'n': *kind = Kind::null; return word("null");
      default: *kind = Kind::other; return number();
    }
  }
  bool skipValue(int depth) {
    Kind kind;
    return anyValue(depth, &kind, nullptr);
  }

  // An array's elements after its "[": `element` reads each, given its index.
  template <class Element>
  bool elements(int depth, Element element) {
    if (depth > 32) return false;
    if (next() == ']') return ++_at, true;
    for (int i = 0;; ++i) {
      if (!element(i)) return false;
      if (expect(',')) continue;
      return expect(']');
    }
  }

  bool leafValue(int depth, Leaf& leaf) { return anyValue(depth, &leaf.kind, &leaf.text); }

  bool holderValue(int depth, const char* key, Holder& holder) {
    if (next() != '{') return anyValue(depth, &holder.kind, nullptr);
    ++_at, holder.kind = Kind::object;
    bool seen = false;
    return members(depth, [&](const std::string& k) {
      return k == key ? once(seen) && leafValue(depth + 1, holder.leaf) : skipValue(depth + 1);
    });
  }

  bool choicesValue() {
    if (next() != '[') return anyValue(2, &choicesKind, nullptr);
    ++_at, choicesKind = Kind::array;
    return elements(2, [&](int i) {
      if (i > 0) return skipValue(3);
      choicesEmpty = false;
      if (next() != '{') return anyValue(3, &first.kind, nullptr);
      ++_at, first.kind = Kind::object;
      bool deltaSeen = false, messageSeen = false;
      return members(3, [&](const std::string& key) {
        if (key == "delta") return once(deltaSeen) && holderValue(4, "content", first.delta);
        if (key == "message") return once(messageSeen) && holderValue(4, "content", first.message);
        return skipValue(4);
      });
    });
  }

  const char* _at;
  const char* _end;
};

bool aiQuickPresent(AiQuickPayload::Kind kind) {
  return kind != AiQuickPayload::Kind::absent && kind != AiQuickPayload::Kind::null;
}

}  // namespace

std::optional<AIStreamDecoder::Take> AIStreamDecoder::_quickExtract(QByteArrayView payload, QString* content) {
  using Kind = AiQuickPayload::Kind;
  AiQuickPayload read(payload);
  if (!read.read()) return std::nullopt;
  // The lookups of extractContent, in its order.
  bool failed = false;
  const auto choiceField = [&read, &failed](const AiQuickPayload::Holder& inner) -> const AiQuickPayload::Leaf* {
    if (!aiQuickPresent(read.choicesKind)) return nullptr;
    if (read.choicesKind != Kind::array || read.choicesEmpty) return failed = true, nullptr;
    if (read.first.kind == Kind::null) return nullptr;
    if (read.first.kind != Kind::object) return failed = true, nullptr;
    if (!aiQuickPresent(inner.kind)) return nullptr;
    if (inner.kind != Kind::object) return failed = true, nullptr;
    return aiQuickPresent(inner.leaf.kind) ? &inner.leaf : nullptr;
  };
  const AiQuickPayload::Leaf* taken = choiceField(read.first.delta);
  if (!taken && !failed) taken = choiceField(read.first.message);
  if (!taken && !failed && aiQuickPresent(read.result.kind)) taken = &read.result;
  if (!taken && !failed && aiQuickPresent(read.output.kind)) {
    if (read.output.kind != Kind::object) failed = true;
    else if (aiQuickPresent(read.output.leaf.kind)) taken = &read.output.leaf;
  }
  if (failed) return Take::failed;
  if (!taken || taken->kind != Kind::string) return Take::none;
  const QString text = json::toQ(taken->text);
  if (!hasNonBlank(text)) return Take::none;
  *content = text;
  return Take::content;
}

AIStream::AIStream(QObject* parent) : QObject(parent) {}

AIStream::~AIStream() = default;

void AIStream::listen(QObject* context, Handlers handlers) {
  if (_listening || _unsubscribed) return;
  _listening = true;
  _context = context;
  _handlers = std::move(handlers);
  scheduleDelivery();
}

void AIStream::cancelSubscription() {
  _unsubscribed = true;
  _queue.clear();
  _handlers = {};
  finishIfSpent();
}

void AIStream::addChunk(const QString& chunk) {
  if (!_closed) push(chunk);
}

void AIStream::addError(const AiError& error) {
  if (!_closed) push(error);
}

void AIStream::close() {
  if (_closed) return;
  _closed = true;
  push(std::monostate{});
}

void AIStream::push(Event event) {
  if (_unsubscribed) {
    finishIfSpent();
    return;
  }
  _queue.append(std::move(event));
  scheduleDelivery();
}

void AIStream::scheduleDelivery() {
  if (!_listening || _deliveryScheduled || _queue.isEmpty()) return;
  _deliveryScheduled = true;
  QTimer::singleShot(0, this, [this] {
    _deliveryScheduled = false;
    deliver();
  });
}

void AIStream::deliver() {
  while (!_queue.isEmpty() && !_unsubscribed) {
    if (!_context) {  // the listener is gone: nobody hears the rest
      cancelSubscription();
      return;
    }
    const Event event = _queue.takeFirst();
    if (const auto* chunk = std::get_if<QString>(&event)) {
      const auto onChunk = _handlers.onChunk;  // a handler may cancel the subscription
      if (onChunk) onChunk(*chunk);
    } else if (const auto* error = std::get_if<AiError>(&event)) {
      const auto onError = _handlers.onError;
      if (onError) onError(*error);
    } else {
      _endDelivered = true;
      const auto onDone = _handlers.onDone;
      _handlers = {};
      if (onDone) onDone();
    }
  }
  finishIfSpent();
}

void AIStream::finishIfSpent() {
  if (_closed && (_endDelivered || _unsubscribed)) deleteLater();
}
