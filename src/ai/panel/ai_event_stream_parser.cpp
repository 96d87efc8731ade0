#include "ai/panel/ai_event_stream_parser.h"

void AiEventStreamParser::feed(const QString& chunk) {
  _buffer += chunk;
  scan();
}

void AiEventStreamParser::scan() {
  static const QString key = QStringLiteral("\"events\"");
  while (_stage != Stage::done) {
    if (_stage == Stage::key) {
      const qsizetype at = _buffer.indexOf(key, _pos);
      if (at < 0) {
        // The key may be cut by the chunk's end: look again from its possible start.
        _pos = std::max<qsizetype>(0, _buffer.size() - (key.size() - 1));
        return;
      }
      _pos = at + key.size();
      _stage = Stage::bracket;
    }
    if (_stage == Stage::bracket) {
      const qsizetype at = _buffer.indexOf(u'[', _pos);
      if (at < 0) {
        _pos = _buffer.size();
        return;
      }
      _pos = at + 1;
      _stage = Stage::array;
    }
    if (_stage == Stage::array) {
      const QChar* data = _buffer.constData();
      const qsizetype size = _buffer.size();
      for (; _pos < size; ++_pos) {
        const QChar c = data[_pos];
        if (c == u'{') {
          if (_depth == 0) _objectStart = _pos;
          ++_depth;
        } else if (c == u'}') {
          if (_depth == 1 && _objectStart >= 0) {
            add(_buffer.mid(_objectStart, _pos - _objectStart + 1));
            _objectStart = -1;
          }
          --_depth;
        } else if (c == u']' && _depth == 0) {
          _stage = Stage::done;
          ++_pos;
          return;
        }
      }
      return;
    }
  }
}

void AiEventStreamParser::add(const QString& candidate) {
  if (int(_events.size()) > maxEvents) return;
  const std::optional<Json> value = json::parse(candidate);
  if (!value || !value->is_object()) return;
  const QString encoded = json::dump(*value);
  if (_seen.contains(encoded)) return;
  _seen.insert(encoded);
  _events.push_back(*value);
}
