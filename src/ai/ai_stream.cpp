#include "ai/ai_stream.h"

#include <QTimer>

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

// The separator that comes first, with its length; -1 when none.
qsizetype nextSeparator(const QString& buffer, qsizetype* length) {
  const qsizetype lf = buffer.indexOf(QLatin1String("\n\n"));
  const qsizetype crlf = buffer.indexOf(QLatin1String("\r\n\r\n"));
  if (lf < 0 && crlf < 0) return -1;
  if (crlf >= 0 && (lf < 0 || crlf < lf)) {
    *length = 4;
    return crlf;
  }
  *length = 2;
  return lf;
}

// The payload of one trimmed event: its "data:" lines without the prefix and
// the blanks after it, joined by line breaks; the whole event without any.
QString payloadOf(const QString& event) {
  QStringList data;
  for (const QString& line : event.split(QLatin1Char('\n'))) {
    if (!line.startsWith(QLatin1String("data:"))) continue;
    qsizetype from = 5;
    while (from < line.size() && line.at(from).isSpace()) ++from;
    data.append(line.mid(from));
  }
  return data.isEmpty() ? event : data.join(QLatin1Char('\n'));
}

// An event of comment lines only (": keep-alive"): the server's way of saying it
// is still there, never part of the answer.
bool isComment(const QString& event) {
  for (const QString& line : event.split(QLatin1Char('\n')))
    if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1Char(':'))) return false;
  return true;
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
  const qsizetype whole = completePrefix(_pending);
  const QString text = _utf8.decode(QByteArrayView(_pending.constData(), whole));
  _pending.remove(0, whole);
  if (_utf8.hasError()) {
    step.error = AiError::format(QStringLiteral("Invalid UTF-8 in the reply"));
    return step;
  }
  _buffer.append(text);
  qsizetype separatorLength = 0;
  for (qsizetype at = nextSeparator(_buffer, &separatorLength); at >= 0 && !_done;
       at = nextSeparator(_buffer, &separatorLength)) {
    const QString event = _buffer.left(at).trimmed();
    _buffer.remove(0, at + separatorLength);
    if (event.isEmpty() || isComment(event)) continue;
    handlePayload(payloadOf(event), step);
  }
  step.done = _done;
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
  const QString rest = _buffer.trimmed();
  _buffer.clear();
  if (rest.isEmpty() || rest == QLatin1String("[DONE]")) return step;
  if (isComment(rest)) return step;
  handlePayload(rest.startsWith(QLatin1String("data:")) ? payloadOf(rest) : rest, step);
  return step;
}

void AIStreamDecoder::handlePayload(const QString& payload, Step& step) {
  if (payload == QLatin1String("[DONE]")) {
    _done = true;
    _buffer.clear();
    return;
  }
  const std::optional<Json> value = json::parse(payload);
  QString content;
  const Take take = value ? extractContent(*value, &content) : Take::failed;
  if (take == Take::content) step.chunks.append(content);
  else if (take == Take::failed) step.chunks.append(payload);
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
